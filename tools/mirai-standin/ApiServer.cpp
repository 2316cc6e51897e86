/*
 * Serves an HTTP API with cpp-httplib that answers the way the plug-in does. Most routes read the
 * body or the query, call one BotWorld method and send the result back as JSON. Handlers signal
 * failure by throwing ApiError; Guarded turns that, or any other exception, into a status and
 * body, and logs an exception line for 500s. The constructor sets up the thread pool, the socket
 * options and a post-routing hook that records each answered request, then registers every route
 * group. Bind must succeed before Start; Stop, which the destructor also calls, ends the listening
 * thread. Websocket paths go to ChannelServer.
 */
#include "tools/mirai-standin/ApiServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tools/mirai-standin/ApiError.h"
#include "tools/mirai-standin/BotWorld.h"
#include "tools/mirai-standin/ChannelServer.h"
#include "tools/mirai-standin/ConsoleOutput.h"
#include "tools/mirai-standin/MessageChain.h"
#include "tools/mirai-standin/RequestBody.h"
#include "tools/mirai-standin/RequestQuery.h"
#include "tools/mirai-standin/RequestRecorder.h"
#include "tools/mirai-standin/UpgradableServer.h"

namespace vkr::standin {

namespace {

using Request = httplib::Request;
using JsonHandler = std::function<Json(const Request&)>;
using RawHandler = std::function<void(const Request&, httplib::Response&)>;

constexpr const char* kJsonType = "application/json; charset=UTF-8";
constexpr const char* kPluginIdentity = "net.mamoe.mirai-api-http";
constexpr const char* kPluginVersion = "1.10.0";
// The same fixed stack lines follow every logged 500 exception line, whatever exception actually
// occurred.
constexpr const char* kStackTrace =
    "\tat net.mamoe.mirai.api.http.route.RouteKt$intercept$1.invokeSuspend(Route.kt:119)\n"
    "\tat kotlin.coroutines.jvm.internal.BaseContinuationImpl.resumeWith(ContinuationImpl.kt:33)";

// Compact output. Invalid UTF-8 from a handler's value is replaced rather than thrown, so it
// cannot abort the answer.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Same members as StateBody, but returned as a Json value so a caller can add more, as sent does
// with messageId.
Json StateJson(int code) {
    Json json;
    json["code"] = code;
    json["msg"] = StateMessage(code);
    return json;
}

Json Success() { return StateJson(0); }

// {"code":0,"errorMessage":"","data":...}
Json Wrapped(Json data) {
    Json answer;
    answer["code"] = 0;
    answer["errorMessage"] = "";
    answer["data"] = std::move(data);
    return answer;
}

// Maps the errno left by a failed bind to the exception text the plug-in prints; for example
// EADDRINUSE gives "Address already in use". A failure that set no errno is reported as an
// unresolved address.
std::string BindFailureText(int error) {
    switch (error) {
        case EADDRINUSE: return "java.net.BindException: Address already in use";
        case EADDRNOTAVAIL: return "java.net.BindException: Cannot assign requested address";
        case EACCES: return "java.net.SocketException: Permission denied";
        case 0: return "java.nio.channels.UnresolvedAddressException";
        default: return std::string("java.net.SocketException: ") + std::strerror(error);
    }
}

// Runs a handler and turns an ApiError into the answer the plug-in gives;
// nothing escapes to the library.
RawHandler Guarded(ConsoleOutput& console, RawHandler handler) {
    // console is captured by reference, so it must outlive the server; handler is captured by
    // copy.
    return [&console, handler](const Request& request, httplib::Response& response) {
        ApiError failure;
        try {
            handler(request, response);
            // On success the response is left exactly as the handler wrote it.
            return;
        } catch (const ApiError& error) {
            failure = error;
        } catch (const std::exception& error) {
            // Any other exception becomes a 500 whose body is its what() text, logged under the
            // IllegalStateException name.
            failure = ApiError::Internal("java.lang.IllegalStateException", error.what());
        }
        response.status = failure.httpStatus;
        response.set_content(failure.body, failure.contentType.c_str());
        // Only Internal answers set loggedException, so state and 400 answers write nothing to the
        // console.
        if (failure.loggedException) console.LogException(kPluginIdentity, *failure.loggedException, kStackTrace);
    };
}

RawHandler AsJson(JsonHandler handler) {
    return [handler](const Request& request, httplib::Response& response) {
        // The handler's value becomes the whole body. A throw skips set_content and reaches the
        // surrounding Guarded.
        response.set_content(Dump(handler(request)), kJsonType);
    };
}

}  // namespace

ApiServer::ApiServer(BotWorld& world, ConsoleOutput& console, std::string authKey, RequestRecorder* recorder,
                     bool verbose, CommandRunner runCommand)
    : world_(world),
      console_(console),
      authKey_(std::move(authKey)),
      recorder_(recorder),
      verbose_(verbose),
      runCommand_(std::move(runCommand)),
      server_(std::make_unique<UpgradableServer>()),
      channels_(std::make_unique<ChannelServer>(world, console, authKey_, recorder)) {
    // Clients keep one connection per API object open, and every websocket
    // channel keeps one too; each holds a pool thread while it lives.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    // A very high cap, so long-lived client connections are not closed after some number of
    // requests.
    server_->set_keep_alive_max_count(1000000);
    server_->set_tcp_nodelay(true);
    // Only SO_REUSEADDR: a second server on a taken port must fail to bind.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Called just before an answer is written, for every request: unknown
    // paths and refused bodies included. A taken-over connection (101) is
    // recorded by its channel.
    server_->set_post_routing_handler([this](const Request& request, httplib::Response& response) {
        if (response.status == 101) return;
        // recorder_ may be null; in that case only the verbose console line, if enabled, is
        // written.
        if (recorder_) recorder_->RecordRequest(request, response.status);
        if (verbose_) {
            console_.Log(LogLevel::Debug, "stand-in",
                         request.method + " " + request.target + " " + std::to_string(response.status));
        }
    });
    // All routes are registered here in the constructor, so they exist before Bind or Start can be
    // called.
    AddSessionRoutes();
    AddMessageRoutes();
    AddQueueRoutes();
    AddGroupRoutes();
    AddUploadRoutes();
    AddRequestRoutes();
    AddCommandRoutes();
    AddChannelRoutes();
}

// Stopping here joins the listening thread before server_ and channels_ are destroyed after this
// body.
ApiServer::~ApiServer() { Stop(); }

std::optional<std::string> ApiServer::Bind(const std::string& host, int port) {
    // Ports outside 0..65535 never reach the library; for example, 70000 yields "port out of
    // range:70000".
    if (port < 0 || port > 65535)
        return "java.lang.IllegalArgumentException: port out of range:" + std::to_string(port);
    // errno is cleared first, so a failure that sets none maps to the 0 case instead of a stale
    // value.
    errno = 0;
    if (server_->bind_to_port(host, port)) return std::nullopt;
    return BindFailureText(errno);
}

void ApiServer::Start() {
    // loopEnded_ is set whenever listen_after_bind returns, even if it fails at once, so the wait
    // below cannot spin forever.
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        loopEnded_ = true;
    });
    // The library ignores a stop that arrives before its listening loop has
    // begun, and that loop would then never end: return once it runs.
    while (!server_->is_running() && !loopEnded_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ApiServer::Stop() {
    // A server that was never started has no thread. After a join the thread is no longer
    // joinable, so a second Stop, such as the destructor's, does nothing.
    if (!thread_.joinable()) return;
    // The loop must be told to end before joining; otherwise join would wait on a thread that
    // never returns.
    server_->StopAll();
    thread_.join();
}

void ApiServer::AddSessionRoutes() {
    // Every route here is wrapped twice: AsJson writes the value as the body, and Guarded turns a
    // throw into an answer.
    auto post = [this](const char* path, JsonHandler handler) {
        server_->Post(path, Guarded(console_, AsJson(handler)));
    };
    auto get = [this](const char* path, JsonHandler handler) {
        server_->Get(path, Guarded(console_, AsJson(handler)));
    };

    post("/auth", [this](const Request& request) {
        RequestBody body(request);
        // A wrong authKey gets state 1 inside a 200 answer, not an HTTP error status.
        if (body.String("authKey") != authKey_) throw ApiError::State(1);
        Json answer;
        answer["code"] = 0;
        answer["session"] = world_.Auth();
        return answer;
    });
    post("/verify", [this](const Request& request) {
        RequestBody body(request);
        world_.Verify(body.String("sessionKey"), body.Long("qq"));
        return Success();
    });
    post("/release", [this](const Request& request) {
        RequestBody body(request);
        world_.Release(body.String("sessionKey"), body.Long("qq"));
        return Success();
    });
    get("/about", [](const Request&) { return Wrapped(Json{{"version", kPluginVersion}}); });
    get("/config",
        [this](const Request& request) { return world_.GetSessionConfig(RequestQuery(request).SessionKey()); });
    post("/config", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        // Either member may be absent from the body; it then reaches SetSessionConfig as nullopt.
        std::optional<int32_t> cacheSize = body.OptInt("cacheSize");
        std::optional<bool> websocket = body.OptBool("enableWebsocket");
        world_.SetSessionConfig(key, cacheSize, websocket);
        return Success();
    });
}

void ApiServer::AddMessageRoutes() {
    auto post = [this](const char* path, JsonHandler handler) {
        server_->Post(path, Guarded(console_, AsJson(handler)));
    };
    auto get = [this](const char* path, JsonHandler handler) {
        server_->Get(path, Guarded(console_, AsJson(handler)));
    };
    // Adds messageId to a success state, so the answer carries code, msg and messageId.
    auto sent = [](int32_t messageId) {
        Json answer = Success();
        answer["messageId"] = messageId;
        return answer;
    };
    // "target" wins over the alternative member when both are present.
    auto targetOr = [](const RequestBody& body, const char* alternative) {
        std::optional<int64_t> target = body.OptLong("target");
        std::optional<int64_t> other = body.OptLong(alternative);
        // For example, {"target":1,"qq":2} yields 1, {"qq":2} yields 2, and a body with neither
        // yields nullopt, which is passed on to the world.
        return target ? target : other;
    };
    post("/sendFriendMessage", [this, sent, targetOr](const Request& request) {
        // Each member is read in its own statement, so the reads run in this fixed order;
        // arguments in a single call would not guarantee an order.
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        std::optional<int64_t> target = targetOr(body, "qq");
        std::optional<int32_t> quote = body.OptInt("quote");
        std::vector<Json> chain = ParseOutgoingChain(body.Array("messageChain"));
        return sent(world_.SendFriendMessage(key, target, quote, chain));
    });
    post("/sendGroupMessage", [this, sent, targetOr](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        std::optional<int64_t> target = targetOr(body, "group");
        std::optional<int32_t> quote = body.OptInt("quote");
        std::vector<Json> chain = ParseOutgoingChain(body.Array("messageChain"));
        return sent(world_.SendGroupMessage(key, target, quote, chain));
    });
    post("/sendTempMessage", [this, sent](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        std::optional<int64_t> qq = body.OptLong("qq");
        std::optional<int64_t> group = body.OptLong("group");
        std::optional<int32_t> quote = body.OptInt("quote");
        std::vector<Json> chain = ParseOutgoingChain(body.Array("messageChain"));
        return sent(world_.SendTempMessage(key, qq, group, quote, chain));
    });
    post("/sendImageMessage", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        std::optional<int64_t> target = body.OptLong("target");
        std::optional<int64_t> qq = body.OptLong("qq");
        std::optional<int64_t> group = body.OptLong("group");
        std::vector<std::string> urls = body.Strings("urls");
        // The world's result is sent as the body with no state wrapper.
        return Json(world_.SendImageMessage(key, target, qq, group, urls));
    });
    post("/recall", [this](const Request& request) {
        RequestBody body(request);
        world_.Recall(body.String("sessionKey"), body.Int("target"));
        return Success();
    });
    post("/sendNudge", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        int64_t target = body.Long("target");
        int64_t subject = body.Long("subject");
        world_.SendNudge(key, target, subject, body.String("kind"));
        return Success();
    });
    get("/messageFromId", [this](const Request& request) {
        RequestQuery query(request);
        std::string key = query.SessionKey();
        // Verification is checked before the id is read, so an unverified session fails before a
        // bad id can.
        world_.RequireVerified(key);
        return world_.MessageFromId(key, query.Int("id"));
    });
}

void ApiServer::AddQueueRoutes() {
    // One GET route per queue path. The two flags go to ReadQueue unchanged; the calls below show
    // which path sets which.
    auto queue = [this](const char* path, bool newestFirst, bool remove) {
        server_->Get(path, Guarded(console_, AsJson([this, newestFirst, remove](const Request& request) {
                                       RequestQuery query(request);
                                       std::string key = query.SessionKey();
                                       world_.RequireVerified(key);
                                       return world_.ReadQueue(key, query.Int("count"), newestFirst, remove);
                                   })));
    };
    queue("/fetchMessage", false, true);
    queue("/fetchLatestMessage", true, true);
    queue("/peekMessage", false, false);
    queue("/peakMessage", false, false);  // sic: 1.10's alias of peekMessage
    queue("/peekLatestMessage", true, false);
    // Unlike the queue routes, no RequireVerified runs first here; the session key goes straight
    // to CountMessage.
    server_->Get("/countMessage", Guarded(console_, AsJson([this](const Request& request) {
                                              return world_.CountMessage(RequestQuery(request).SessionKey());
                                          })));
}

void ApiServer::AddGroupRoutes() {
    auto post = [this](const char* path, JsonHandler handler) {
        server_->Post(path, Guarded(console_, AsJson(handler)));
    };
    auto get = [this](const char* path, JsonHandler handler) {
        server_->Get(path, Guarded(console_, AsJson(handler)));
    };

    get("/friendList",
        [this](const Request& request) { return world_.FriendList(RequestQuery(request).SessionKey()); });
    get("/groupList", [this](const Request& request) { return world_.GroupList(RequestQuery(request).SessionKey()); });
    get("/memberList", [this](const Request& request) {
        RequestQuery query(request);
        std::string key = query.SessionKey();
        world_.RequireVerified(key);
        return world_.MemberList(key, query.Long("target"));
    });
    post("/muteAll", [this](const Request& request) {
        RequestBody body(request);
        world_.SetMuteAll(body.String("sessionKey"), body.Long("target"), true);
        return Success();
    });
    post("/unmuteAll", [this](const Request& request) {
        RequestBody body(request);
        world_.SetMuteAll(body.String("sessionKey"), body.Long("target"), false);
        return Success();
    });
    post("/mute", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        int64_t group = body.Long("target");
        // A missing memberId or time is passed as 0 rather than refused.
        world_.Mute(key, group, body.OptLong("memberId").value_or(0), body.OptInt("time").value_or(0));
        return Success();
    });
    post("/unmute", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        int64_t group = body.Long("target");
        world_.Unmute(key, group, body.OptLong("memberId").value_or(0));
        return Success();
    });
    post("/kick", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        int64_t group = body.Long("target");
        int64_t member = body.Long("memberId");
        // msg is optional and defaults to the empty string.
        world_.Kick(key, group, member, body.OptString("msg").value_or(""));
        return Success();
    });
    post("/quit", [this](const Request& request) {
        RequestBody body(request);
        world_.Quit(body.String("sessionKey"), body.Long("target"));
        return Success();
    });
    get("/groupConfig", [this](const Request& request) {
        RequestQuery query(request);
        std::string key = query.SessionKey();
        world_.RequireVerified(key);
        return world_.GetGroupConfig(key, query.Long("target"));
    });
    post("/groupConfig", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        int64_t group = body.Long("target");
        const Json& config = body.Object("config");
        // Each change member is nullopt when the config object lacks it.
        GroupConfigChange change{RequestBody::OptStringOf(config, "name"),
                                 RequestBody::OptStringOf(config, "announcement"),
                                 RequestBody::OptBoolOf(config, "allowMemberInvite")};
        // Accepted but not applied, as the plug-in does; their types still count.
        for (const char* ignored : {"confessTalk", "autoApprove", "anonymousChat"}) {
            RequestBody::OptBoolOf(config, ignored);
        }
        world_.SetGroupConfig(key, group, change);
        return Success();
    });
    get("/memberInfo", [this](const Request& request) {
        RequestQuery query(request);
        std::string key = query.SessionKey();
        world_.RequireVerified(key);
        int64_t group = query.Long("target");
        return world_.GetMemberInfo(key, group, query.Long("memberId"));
    });
    post("/memberInfo", [this](const Request& request) {
        RequestBody body(request);
        std::string key = body.String("sessionKey");
        int64_t group = body.Long("target");
        int64_t member = body.Long("memberId");
        const Json& info = body.Object("info");
        MemberInfoChange change{RequestBody::OptStringOf(info, "name"), RequestBody::OptStringOf(info, "specialTitle")};
        world_.SetMemberInfo(key, group, member, change);
        return Success();
    });
}

void ApiServer::AddUploadRoutes() {
    using Upload = Json (BotWorld::*)(const std::string&, const std::string&, const std::string&, const std::string&);
    auto upload = [this](const char* path, const char* filePart, Upload store) {
        server_->Post(path, Guarded(console_, AsJson([this, filePart, store](const Request& request) {
                                        // A body that is not multipart carries none of the three parts.
                                        for (const char* part : {"sessionKey", "type", filePart}) {
                                            if (!request.has_file(part)) throw ApiError::BadRequest();
                                        }
                                        httplib::MultipartFormData file = request.get_file_value(filePart);
                                        // A file part with no filename is refused with 400 and the
                                        // unknown-error text instead of the default message.
                                        if (file.filename.empty()) throw ApiError::BadRequest("未知错误");
                                        // Each text field is taken from its own multipart part's
                                        // content, then store selects which BotWorld method
                                        // receives them.
                                        return (world_.*store)(request.get_file_value("sessionKey").content,
                                                               request.get_file_value("type").content, file.filename,
                                                               file.content);
                                    })));
    };
    upload("/uploadImage", "img", &BotWorld::UploadImage);
    upload("/uploadVoice", "voice", &BotWorld::UploadVoice);
}

void ApiServer::AddRequestRoutes() {
    auto respond = [this](const char* path, RequestKind kind) {
        server_->Post(path, Guarded(console_, AsJson([this, kind](const Request& request) {
                                        RequestBody body(request);
                                        std::string key = body.String("sessionKey");
                                        int64_t eventId = body.Long("eventId");
                                        int64_t fromId = body.Long("fromId");
                                        int64_t groupId = body.Long("groupId");
                                        int32_t operate = body.Int("operate");
                                        body.String("message");  // required, then ignored
                                        // groupId is required for every request kind, friend
                                        // requests included.
                                        world_.RespondToRequest(kind, key, eventId, fromId, groupId, operate);
                                        return Success();
                                    })));
    };
    respond("/resp/newFriendRequestEvent", RequestKind::NewFriend);
    respond("/resp/memberJoinRequestEvent", RequestKind::MemberJoin);
    respond("/resp/botInvitedJoinGroupRequestEvent", RequestKind::BotInvited);
}

void ApiServer::AddCommandRoutes() {
    server_->Post("/command/register", Guarded(console_, AsJson([this](const Request& request) {
                                                   RequestBody body(request);
                                                   // The name is read before the key is checked, so
                                                   // checks on the name run even when the key is wrong.
                                                   bool rightKey = body.String("authKey") == authKey_;
                                                   body.String("name");
                                                   if (!rightKey) throw ApiError::State(1);
                                                   Json answer;
                                                   // Even a correct key gets code -1, because
                                                   // registering commands is answered as unsupported.
                                                   answer["code"] = -1;
                                                   answer["msg"] = "未支持操作";
                                                   return answer;
                                               })));
    server_->Post(
        "/command/send", Guarded(console_, [this](const Request& request, httplib::Response& response) {
            RequestBody body(request);
            bool rightKey = body.String("authKey") == authKey_;
            std::string line = body.String("name");
            // args may be absent; the line is then the name alone.
            std::vector<std::string> args = body.Has("args") ? body.Strings("args") : std::vector<std::string>{};
            if (!rightKey) throw ApiError::State(1);
            // For example, name "/help" with args ["a","b"] gives "/help a b", and runCommand_
            // receives "help a b".
            for (const std::string& arg : args) line += " " + arg;
            // Console commands need their prefix here.
            std::optional<std::string> reply = line.rfind('/', 0) == 0 ? runCommand_(line.substr(1)) : std::nullopt;
            // A line without the leading slash, or one runCommand_ gives no reply for, is answered
            // with state 5.
            if (!reply) throw ApiError::State(5);
            response.set_content(*reply, "text/plain; charset=UTF-8");
        }));
    server_->Get("/managers", Guarded(console_, AsJson([](const Request& request) {
                                          // Without a qq query parameter the answer is 400; with
                                          // one, the answer is always an empty array.
                                          if (!request.has_param("qq")) throw ApiError::BadRequest();
                                          return Json::array();
                                      })));
}

void ApiServer::AddChannelRoutes() {
    auto events = [this](const char* path, ChannelKind kind) {
        // Channel routes skip Guarded: ChannelServer writes the answer itself, including a 101
        // that takes over the connection.
        server_->Get(path, [this, kind](const Request& request, httplib::Response& response) {
            channels_->ServeEvents(request, response, kind);
        });
    };
    events("/message", ChannelKind::Message);
    events("/event", ChannelKind::Event);
    events("/all", ChannelKind::All);
    server_->Get("/command", [this](const Request& request, httplib::Response& response) {
        channels_->ServeCommands(request, response);
    });
}

}  // namespace vkr::standin
