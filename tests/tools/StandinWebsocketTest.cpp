// The websocket channels against a real stand-in, with a real websocket
// client: what a bot with websockets on sees from login to reply.
#include <map>

#include "tests/tools/StandinApiFixture.h"
#include "tests/tools/WebsocketClient.h"

namespace vkr::test {
namespace {

class StandinWebsocket : public StandinApi {
protected:
    // Switches websockets on for every test of this fixture. Tests on the plain StandinApi fixture
    // keep the default, which the last test in this file shows to be off.
    std::string ExtraSettings() const override { return "enableWebsocket: true\n"; }

    // Opens a channel and waits until the stand-in has it registered.
    std::unique_ptr<WebsocketClient> Open(const std::string& target) {
        // Construction starts the connection at once. The client's own thread runs it, so the
        // waits below only block this test thread.
        auto client = std::make_unique<WebsocketClient>(port_, target);
        // EXPECT rather than ASSERT: a failed open is reported, but the client is still returned,
        // and later reads on it come back empty.
        EXPECT_TRUE(client->WaitOpen()) << target;
        // The log line names the path without its query, so the text before '?' is the key:
        // "/all?sessionKey=k" becomes "/all". The pre-increment makes a second "/all" channel wait
        // for the line's second occurrence instead of matching the first one again.
        EXPECT_TRUE(standin_->WaitForCount("Websocket channel " + target.substr(0, target.find('?')) + " opened",
                                           ++opened_[target.substr(0, target.find('?'))]));
        return client;
    }

    // Channels opened so far by this fixture, keyed by path without query.
    std::map<std::string, int> opened_;
};

// Walks the whole bot flow: /about, session, config echo, live events on /all, an HTTP reply
// quoting a pushed message, and empty queue endpoints.
TEST_F(StandinWebsocket, BotLogsInReceivesOverAllRepliesAndReadsAbout) {
    Answer about = Get("/about");
    EXPECT_EQ(about.body, R"({"code":0,"errorMessage":"","data":{"version":"1.10.0"}})");
    std::string key = VerifiedSession();
    EXPECT_EQ(Get(WithKey("/config?sessionKey=$K", key)).body,
              WithKey(R"({"sessionKey":"$K","cacheSize":4096,"enableWebsocket":true})", key));
    auto all = Open("/all?sessionKey=" + key);

    // Injection order is delivery order on /all, so the first frame read is the friend message and
    // the second is the group message.
    Inject("event friend 10002 你好");
    Inject("event group 20001 10001 ping");
    // value_or("null") turns a missing frame into JSON null, so the checks below fail visibly
    // instead of the parse failing on empty text.
    Json friendMessage = Json::parse(all->Next().value_or("null"));
    Json groupMessage = Json::parse(all->Next().value_or("null"));
    EXPECT_EQ(friendMessage["type"], "FriendMessage");
    EXPECT_EQ(friendMessage["sender"].dump(), R"({"id":10002,"nickname":"小明","remark":"同学"})");
    // Index 1 holds the text because index 0 carries the message id, as the quote step below reads
    // it.
    EXPECT_EQ(friendMessage["messageChain"][1].dump(), R"({"type":"Plain","text":"你好"})");
    // ASSERT, because the reply below reads this frame's message id.
    ASSERT_EQ(groupMessage["type"], "GroupMessage");
    EXPECT_EQ(groupMessage["sender"]["memberName"], "爱丽丝");
    // Pushed frames are the bare event objects, unlike HTTP answers, which carry code and data.
    EXPECT_FALSE(groupMessage.contains("code")) << "bare events, no wrapper";

    // Replies go over HTTP and may quote what came over the channel.
    int32_t ping = groupMessage["messageChain"][0]["id"];
    Answer reply =
        Post("/sendGroupMessage", WithKey(R"({"sessionKey":"$K","target":20001,"quote":)" + std::to_string(ping) +
                                              R"(,"messageChain":[{"type":"Plain","text":"pong"}]})",
                                          key));
    EXPECT_EQ(reply.json()["code"], 0);
    EXPECT_TRUE(standin_->WaitForOutput("Group(20001) <- pong"));
    EXPECT_EQ(Get(WithKey("/messageFromId?sessionKey=$K&id=" + std::to_string(ping), key)).json()["code"], 0);

    // With websockets on, nothing is queued and the queue endpoints stay empty.
    EXPECT_EQ(Get(WithKey("/fetchMessage?sessionKey=$K&count=10", key)).body,
              R"({"code":0,"errorMessage":"","data":[]})");
    // countMessage agrees with fetchMessage: zero queued even though two events were injected.
    EXPECT_EQ(Get(WithKey("/countMessage?sessionKey=$K", key)).body, R"({"code":0,"errorMessage":"","data":0})");
}

// Checks that /event gets only events, /message only messages, /all both in injection order, and
// that none of them replays anything from before it opened.
TEST_F(StandinWebsocket, EachChannelCarriesItsKindOfEventsFromItsOpeningOn) {
    std::string key = VerifiedSession();
    // With a backlog, /all would begin with two mute events and the FriendMessage check would
    // fail, so the frame order below proves there is none.
    Inject("event muteall 20001 on 10001");  // before any channel: no backlog
    auto all = Open("/all?sessionKey=" + key);
    auto messages = Open("/message?sessionKey=" + key);
    auto events = Open("/event?sessionKey=" + key);
    Inject("event muteall 20001 off 10001");
    Inject("event friend 10001 hello");

    // A timed-out read maps to "(none)", so a missing frame shows as a readable mismatch.
    auto typeOf = [](const std::optional<std::string>& frame) {
        return frame ? Json::parse(*frame).value("type", "") : std::string("(none)");
    };
    EXPECT_EQ(typeOf(events->Next()), "GroupMuteAllEvent");
    EXPECT_EQ(typeOf(messages->Next()), "FriendMessage");
    EXPECT_EQ(typeOf(all->Next()), "GroupMuteAllEvent");
    EXPECT_EQ(typeOf(all->Next()), "FriendMessage");
    // 300 ms is long enough here, because the friend message was injected before the other
    // channels were read and had already reached them.
    EXPECT_EQ(events->Next(std::chrono::milliseconds(300)), std::nullopt) << "no message on /event";
}

// A refused channel still completes the upgrade, receives one JSON frame with code and msg, and is
// then closed by the server.
TEST_F(StandinWebsocket, RefusedKeysGetOneStateFrameAndTheirCloseCode) {
    std::string unverified = Auth();
    std::string switchedOff = VerifiedSession();
    // A verified session that switched websockets off for itself is refused with code 10.
    Post("/config", WithKey(R"({"sessionKey":"$K","enableWebsocket":false})", switchedOff));
    struct Case {
        std::string target;
        std::string frame;
        int closeCode;
        std::string reason;
    };
    // A missing sessionKey on /all and a missing authKey on /command both give 400 with a normal
    // close. Unverified and switched-off sessions use the API code itself as the close code.
    const Case cases[] = {
        {"/all", R"({"code":400,"msg":"参数格式错误"})", 1000, "参数格式错误"},
        {"/message?sessionKey=nosuchkey", R"({"code":3,"msg":"Session失效或不存在"})", 1000, "Session失效或不存在"},
        {"/event?sessionKey=" + unverified, R"({"code":4,"msg":"Session未认证"})", 4, "Session未认证"},
        {"/all?sessionKey=" + switchedOff, R"({"code":10,"msg":"无操作权限"})", 10, "无操作权限"},
        {"/command", R"({"code":400,"msg":"参数格式错误"})", 1000, "参数格式错误"},
        {"/command?authKey=wrong-key", R"({"code":1,"msg":"Auth Key错误"})", 1000, "Auth Key错误"},
    };
    for (const Case& c : cases) {
        WebsocketClient client(port_, c.target);
        EXPECT_TRUE(client.WaitOpen()) << c.target << ": the upgrade itself is always accepted";
        EXPECT_EQ(client.Next().value_or("(none)"), c.frame) << c.target;
        EXPECT_EQ(client.WaitClosed(), c.closeCode) << c.target;
        if (c.closeCode == 1000) {
            EXPECT_EQ(client.CloseReason(), c.reason) << c.target;
        }
    }
    // Codes 4 and 10 are outside the client library's valid range, so the
    // reasons are checked in the record.
    std::vector<std::string> closes;
    // The record keeps close frames in the order the cases ran, so the expected list follows the
    // table. Each entry is reason and code joined by a slash.
    for (const Json& line : RecordedLines()) {
        if (line.value("frame", "") == "close")
            closes.push_back(line["reason"].get<std::string>() + "/" + line["code"].dump());
    }
    EXPECT_EQ(closes, (std::vector<std::string>{"参数格式错误/1000", "Session失效或不存在/1000", "Session未认证/4",
                                                "无操作权限/10", "参数格式错误/1000", "Auth Key错误/1000"}));
}

// Without an Upgrade header the channel paths answer a plain 404 with an empty body, even with a
// valid session key.
TEST_F(StandinWebsocket, ChannelPathsWithoutAnUpgradeAreNotFound) {
    std::string key = VerifiedSession();
    for (const char* path : {"/all", "/message", "/event", "/command"}) {
        Answer answer = Get(std::string(path) + "?sessionKey=" + key);
        EXPECT_EQ(answer.status, 404) << path;
        EXPECT_EQ(answer.body, "") << path;
    }
}

TEST_F(StandinWebsocket, ClientFramesAreEchoedAndPingsAnswered) {
    std::string key = VerifiedSession();
    auto all = Open("/all?sessionKey=" + key);
    all->Send("hello server");
    EXPECT_EQ(all->Next(), "hello server");
    // The length 3 keeps the bytes after the zero byte, which a plain C string would cut off. true
    // sends the payload as a binary frame.
    all->Send(std::string("\x00\xFF\x01", 3), true);
    EXPECT_EQ(all->Next(), std::string("\x00\xFF\x01", 3));
    all->Ping();
    EXPECT_TRUE(all->WaitPong());
    // A client-started normal close: WaitClosed reports the code the server closes with, here
    // 1000.
    all->Close();
    EXPECT_EQ(all->WaitClosed(), 1000);
}

// /release ends the session over HTTP, yet the already open channel keeps receiving events.
TEST_F(StandinWebsocket, OpenChannelOutlivesReleaseAndKeepsTheSessionAlive) {
    std::string key = VerifiedSession();
    auto all = Open("/all?sessionKey=" + key);
    EXPECT_EQ(Post("/release", WithKey(R"({"sessionKey":"$K","qq":12345})", key)).body,
              R"({"code":0,"msg":"success"})");
    Inject("event group 20002 10003 still here");
    std::optional<std::string> frame = all->Next();
    ASSERT_TRUE(frame.has_value()) << "the server never closes a channel on its own";
    EXPECT_EQ(Json::parse(*frame)["messageChain"][1]["text"], "still here");
}

// /command authenticates with authKey in the query, not a session. The frames it receives are only
// logged.
TEST_F(StandinWebsocket, CommandChannelStaysSilentAndLogsWhatItGets) {
    WebsocketClient commands(port_, "/command?authKey=velkorin-key");
    ASSERT_TRUE(commands.WaitOpen());
    commands.Send("{\"name\":\"help\"}");
    // "buffer len = 15" is the byte length of {"name":"help"}: 1 brace + 6 for "name" + 1 colon +
    // 6 for "help" + 1 brace.
    EXPECT_TRUE(standin_->WaitForOutput(
        "I/net.mamoe.mirai-api-http: command websocket send Frame TEXT (fin=true, buffer len = 15)"));
    EXPECT_EQ(commands.Next(std::chrono::milliseconds(300)), std::nullopt) << "not echoed, nothing sent";
}

// The test expects the upgrade as the third recorded line, with status 101, and the first pushed
// frame right after it.
TEST_F(StandinWebsocket, RecordShowsTheUpgradeAndEveryFrameSent) {
    std::string key = VerifiedSession();
    auto all = Open("/all?sessionKey=" + key);
    Inject("event friend 10003 recorded");
    ASSERT_TRUE(all->Next().has_value());
    std::vector<Json> lines = RecordedLines();
    ASSERT_GE(lines.size(), 4u);
    // The query is recorded as sent, session key included.
    EXPECT_EQ(lines[2].dump(), R"({"method":"GET","path":"/all","query":"sessionKey=)" + key +
                                   R"(","status":101,"websocket":"upgrade"})");
    EXPECT_EQ(lines[3]["websocket"], "/all");
    EXPECT_EQ(lines[3]["frame"], "text");
    // The record stores the frame's text as a string, so it is parsed a second time to reach the
    // message.
    EXPECT_EQ(Json::parse(lines[3]["data"].get<std::string>())["messageChain"][1]["text"], "recorded");
}

TEST_F(StandinWebsocket, StopEndsOpenChannels) {
    std::string key = VerifiedSession();
    auto all = Open("/all?sessionKey=" + key);
    standin_->WriteLine("stop");
    EXPECT_EQ(standin_->WaitForExit(), 0);
    EXPECT_TRUE(all->WaitClosed().has_value());
}

// Uses the plain fixture, where websockets are off, so events are queued. Turning them on through
// /config empties the queue, and turning them off again resumes queueing.
TEST_F(StandinApi, WebsocketOffByDefaultAndSwitchedOnPerSession) {
    std::string key = VerifiedSession();
    Inject("event friend 10001 queued");
    EXPECT_EQ(Get(WithKey("/countMessage?sessionKey=$K", key)).body, R"({"code":0,"errorMessage":"","data":1})");
    EXPECT_EQ(Post("/config", WithKey(R"({"sessionKey":"$K","enableWebsocket":true})", key)).body,
              R"({"code":0,"msg":"success"})");
    EXPECT_EQ(Get(WithKey("/countMessage?sessionKey=$K", key)).body, R"({"code":0,"errorMessage":"","data":0})")
        << "switching on empties the queue";
    WebsocketClient all(port_, "/all?sessionKey=" + key);
    ASSERT_TRUE(all.WaitOpen());
    // Waiting for the registration line makes sure the injected event arrives after the channel is
    // registered. This fixture has no Open helper.
    ASSERT_TRUE(standin_->WaitForOutput("Websocket channel /all opened"));
    Inject("event friend 10001 live");
    EXPECT_EQ(Json::parse(all.Next().value_or("null"))["messageChain"][1]["text"], "live");
    Post("/config", WithKey(R"({"sessionKey":"$K","enableWebsocket":false})", key));
    Inject("event friend 10001 queued again");
    EXPECT_EQ(Get(WithKey("/countMessage?sessionKey=$K", key)).body, R"({"code":0,"errorMessage":"","data":1})");
}

}  // namespace
}  // namespace vkr::test
