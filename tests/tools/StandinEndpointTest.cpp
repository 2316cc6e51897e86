// The endpoints beyond messaging and administration: the other queue
// readers, image messages, voices, leaving a group, nudges, answers to
// requests and the console-command endpoints.
#include <openssl/evp.h>

#include "tests/tools/StandinApiFixture.h"

namespace vkr::test {
namespace {

const std::string kSuccess = R"({"code":0,"msg":"success"})";
const std::string kNoTarget = R"({"code":5,"msg":"指定对象不存在"})";
const std::string kBadBody = R"({"code":400,"msg":"参数格式错误"})";

// Takes the text of element 1 of each event's messageChain, skipping element 0, so every event
// must be a message whose second element holds text.
std::vector<std::string> Texts(const Json& data) {
    std::vector<std::string> texts;
    for (const Json& event : data) texts.push_back(event["messageChain"][1]["text"]);
    return texts;
}

// Three friend messages m1, m2 and m3 are queued in this order, and each case reads at most two of
// them.
TEST_F(StandinApi, QueueReadersTakeFromEitherEndAndPeekLeavesEventsQueued) {
    std::string key = VerifiedSession();
    for (const char* text : {"m1", "m2", "m3"}) Inject(std::string("event friend 10001 ") + text);
    auto read = [&](const std::string& path, const std::string& count) {
        return Get(WithKey(path + "?sessionKey=$K&count=" + count, key));
    };
    auto count = [&] { return Get(WithKey("/countMessage?sessionKey=$K", key)).json()["data"]; };
    struct Case {
        const char* path;
        std::vector<std::string> texts;
        int left;
    };
    // Cases share the queue: the peeks take the oldest (m1, m2) or newest-first (m3, m2) and leave
    // all 3; fetchLatest then takes m3 and m2, leaving 1; and fetchMessage with count 2 gets only
    // m1, leaving 0. "/peakMessage" answers just like "/peekMessage".
    const Case cases[] = {
        {"/peekMessage", {"m1", "m2"}, 3},
        {"/peakMessage", {"m1", "m2"}, 3},
        {"/peekLatestMessage", {"m3", "m2"}, 3},
        {"/fetchLatestMessage", {"m3", "m2"}, 1},
        {"/fetchMessage", {"m1"}, 0},
    };
    for (const Case& c : cases) {
        Json answer = read(c.path, "2").json();
        EXPECT_EQ(answer["code"], 0) << c.path;
        EXPECT_EQ(answer["errorMessage"], "") << c.path;
        EXPECT_EQ(Texts(answer["data"]), c.texts) << c.path;
        EXPECT_EQ(count(), c.left) << c.path;
    }
    // A count of 0 is refused with 500 and a plain-text message, not with a state object.
    for (const char* path : {"/peekMessage", "/peekLatestMessage"}) {
        Answer zero = read(path, "0");
        EXPECT_EQ(zero.status, 500) << path;
        EXPECT_EQ(zero.body, "Requested element count 0 should be positive") << path;
    }
    // Without a key, /countMessage gives 400; an unknown key gives code 3 even though it isn't
    // eight characters long.
    EXPECT_EQ(Get("/countMessage").status, 400);
    EXPECT_EQ(Get("/countMessage?sessionKey=nosuchkey").body, R"({"code":3,"msg":"Session失效或不存在"})");
}

TEST_F(StandinApi, ConfigIsPerSessionAndNeedsAVerifiedSession) {
    std::string key = VerifiedSession();
    std::string other = VerifiedSession();
    // Config belongs to each session: cacheSize 10 on one key leaves the other at 4096.
    EXPECT_EQ(Post("/config", WithKey(R"({"sessionKey":"$K","cacheSize":10})", key)).body, kSuccess);
    // The read answer puts sessionKey first and includes enableWebsocket, which defaults to false.
    EXPECT_EQ(Get(WithKey("/config?sessionKey=$K", key)).body,
              WithKey(R"({"sessionKey":"$K","cacheSize":10,"enableWebsocket":false})", key));
    EXPECT_EQ(Get(WithKey("/config?sessionKey=$K", other)).json()["cacheSize"], 4096);
    EXPECT_EQ(Get("/config?sessionKey=" + Auth()).body, R"({"code":4,"msg":"Session未认证"})");
    EXPECT_EQ(Post("/config", WithKey(R"({"sessionKey":"$K","enableWebsocket":"yes"})", key)).body, kBadBody);
}

TEST_F(StandinApi, ImageMessagesPickTheirTargetByTheFirstRuleThatApplies) {
    std::string key = VerifiedSession();
    const std::string urls = R"("urls":["http://example.com/a.png","https://example.com/b.jpg"])";
    struct Case {
        const char* name;
        std::string members;
        int status;
        std::string body;
        const char* consoleLine;
    };
    // The first rule that applies wins: target is looked up as a friend or a group (a qq next to a
    // group target is ignored), qq with group means temp, qq alone means friend, and group alone
    // means group. A null consoleLine marks the cases that must fail.
    const Case cases[] = {
        {"target is a friend", R"("target":10001,)" + urls, 200, "", "Friend(10001) <- [mirai:image:"},
        {"target is a group", R"("target":20001,"qq":10001,)" + urls, 200, "", "Group(20001) <- [mirai:image:"},
        {"qq and group: temp", R"("qq":10002,"group":20001,)" + urls, 200, "", "Temp(20001/10002) <- [mirai:image:"},
        {"qq alone: friend", R"("qq":10003,)" + urls, 200, "", "Friend(10003) <- [mirai:image:"},
        {"group alone", R"("group":20002,)" + urls, 200, "", "Group(20002) <- [mirai:image:"},
        {"unknown target", R"("target":99,)" + urls, 200, kNoTarget, nullptr},
        {"unknown temp member", R"("qq":99,"group":20001,)" + urls, 200, kNoTarget, nullptr},
        {"no target at all", urls, 400, R"({"code":400,"msg":"target、qq、group不可全为null"})", nullptr},
        {"no urls member", R"("target":10001)", 400, kBadBody, nullptr},
        {"empty urls", R"("target":10001,"urls":[])", 500, "message is empty", nullptr},
        {"not a url", R"("target":10001,"urls":["a.png"])", 500, "no protocol: a.png", nullptr},
        {"bot muted", R"("group":20003,)" + urls, 200, R"({"code":20,"msg":"Bot被禁言"})", nullptr},
    };
    for (const Case& c : cases) {
        // The members string is put between the key prefix and the closing brace, so each case
        // supplies only the members after sessionKey.
        Answer answer = Post("/sendImageMessage", WithKey(R"({"sessionKey":"$K",)", key) + c.members + "}");
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (c.consoleLine == nullptr) {
            EXPECT_EQ(answer.body, c.body) << c.name;
            continue;
        }
        // A successful send answers with a bare array of two distinct image ids, and the console
        // line must show them in the order of the urls.
        Json ids = answer.json();
        ASSERT_TRUE(ids.is_array()) << c.name << ": " << answer.body;
        ASSERT_EQ(ids.size(), 2u) << c.name;
        EXPECT_NE(ids[0], ids[1]) << c.name;
        EXPECT_TRUE(standin_->WaitForOutput(c.consoleLine + ids[0].get<std::string>() +
                                            "][mirai:image:" + ids[1].get<std::string>() + "]"))
            << c.name;
    }
}

// Writes the MD5 digest as uppercase hex, high nibble first, two characters per byte; e.g. byte
// 0xAB gives "AB", so a 16-byte MD5 gives 32 characters.
std::string Md5Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += "0123456789ABCDEF"[digest[i] >> 4];
        hex += "0123456789ABCDEF"[digest[i] & 15];
    }
    return hex;
}

TEST_F(StandinApi, VoicesAreUploadedForGroupsAndSentInGroupChainsOnly) {
    std::string key = VerifiedSession();
    // The explicit length of 14 keeps the embedded NUL, which would otherwise cut the string
    // short.
    const std::string bytes("#!AMR\n\0\x01voice", 14);
    // Sends a multipart upload with the file under the part name "voice". If the request fails, an
    // Answer with status 0 is returned.
    auto upload = [&](const std::string& type, const std::string& fileName) {
        httplib::MultipartFormDataItems items{
            {"sessionKey", key, "", ""}, {"type", type, "", ""}, {"voice", bytes, fileName, "audio/amr"}};
        httplib::Result result = client_->Post("/uploadVoice", items);
        return result ? Answer{result->status, result->body, ""} : Answer{};
    };
    std::filesystem::path voices = dir_.path() / "data" / "net.mamoe.mirai-api-http" / "voices";
    Json uploaded = upload("group", "hello.amr").json();
    // The voiceId is the uppercase MD5 hex of the uploaded bytes plus ".amr", while the path keeps
    // the client's file name inside the voices folder.
    const std::string voiceId = Md5Hex(bytes) + ".amr";
    EXPECT_EQ(uploaded.dump(),
              Json({{"voiceId", voiceId}, {"url", nullptr}, {"path", (voices / "hello.amr").string()}}).dump());

    Answer refused = upload("friend", "refused.amr");
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.body, R"({"code":400,"msg":"语音上传错误"})");
    EXPECT_TRUE(std::filesystem::exists(voices / "refused.amr")) << "saved before the type is checked";

    struct Case {
        const char* name;
        const char* path;
        std::string chain;
        int status;
        std::string body;  // empty: a message id is expected
    };
    // Sending by path resolves to the same uploaded file, so both group cases are expected to
    // store the same MD5-based voiceId. A friend chain drops the voice and ends up empty, hence
    // 500.
    const Case cases[] = {
        {"group, by id", "/sendGroupMessage", R"([{"type":"Voice","voiceId":")" + voiceId + R"("}])", 200, ""},
        {"group, by path", "/sendGroupMessage", R"([{"type":"Voice","path":"hello.amr"}])", 200, ""},
        {"group, missing file", "/sendGroupMessage", R"([{"type":"Voice","path":"none.amr"}])", 200,
         R"({"code":6,"msg":"文件不存在：)" + (voices / "none.amr").string() + R"("})"},
        {"friend: dropped", "/sendFriendMessage", R"([{"type":"Voice","voiceId":"x.amr"}])", 500, "message is empty"},
        {"wrong member type", "/sendGroupMessage", R"([{"type":"Voice","voiceId":1}])", 400, kBadBody},
    };
    for (const Case& c : cases) {
        // Group cases send to 20001 and the friend case to 10001.
        std::string target = std::string(c.path) == "/sendGroupMessage" ? "20001" : "10001";
        Answer answer = Post(
            c.path, WithKey(R"({"sessionKey":"$K","target":)" + target + R"(,"messageChain":)", key) + c.chain + "}");
        EXPECT_EQ(answer.status, c.status) << c.name;
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body) << c.name;
            continue;
        }
        // The id of the sent message is read back through /messageFromId; if messageId is missing,
        // 0 is used and the stored-chain check fails.
        int id = answer.json().value("messageId", 0);
        Json stored = Get(WithKey("/messageFromId?sessionKey=$K&id=" + std::to_string(id), key)).json();
        EXPECT_EQ(stored["data"]["messageChain"][1].dump(),
                  R"({"type":"Voice","voiceId":")" + voiceId + R"(","url":null,"path":null})")
            << c.name;
    }
}

TEST_F(StandinApi, QuitLeavesAGroupUnlessTheBotOwnsIt) {
    std::string key = VerifiedSession();
    // The bot owns 20001, so quitting it is refused with 400.
    Answer owner = Post("/quit", WithKey(R"({"sessionKey":"$K","target":20001})", key));
    EXPECT_EQ(owner.status, 400);
    EXPECT_EQ(owner.body, R"({"code":400,"msg":"An owner cannot quit from a owning group"})");
    EXPECT_EQ(Post("/quit", WithKey(R"({"sessionKey":"$K","target":99})", key)).body, kNoTarget);
    // Leaving 20002 queues a BotLeaveEventActive, drops the group from the list, and from then on
    // the group counts as unknown for sends.
    EXPECT_EQ(Post("/quit", WithKey(R"({"sessionKey":"$K","target":20002})", key)).body, kSuccess);
    EXPECT_EQ(Get(WithKey("/fetchMessage?sessionKey=$K&count=5", key)).json()["data"].dump(),
              R"([{"type":"BotLeaveEventActive","group":{"id":20002,"name":"闲聊群","permission":"MEMBER"}}])");
    EXPECT_EQ(Get(WithKey("/groupList?sessionKey=$K", key)).json().size(), 2u);
    EXPECT_EQ(Post("/sendGroupMessage",
                   WithKey(R"({"sessionKey":"$K","target":20002,"messageChain":[{"type":"Plain","text":"x"}]})", key))
                  .body,
              kNoTarget);
}

TEST_F(StandinApi, NudgesNeedKnownContactsAndAKnownKind) {
    std::string key = VerifiedSession();
    struct Case {
        const char* name;
        const char* members;
        int status;
        std::string body;
    };
    // The bot's own QQ can be a target in a friend chat and in a group. In a group, the target
    // must be a member of that subject. An unknown kind gives a 500 plain-text message, and a
    // missing kind gives 400.
    const Case cases[] = {
        {"friend", R"("target":10001,"subject":10001,"kind":"Friend")", 200, kSuccess},
        {"the bot itself in a friend chat", R"("target":12345,"subject":10002,"kind":"Friend")", 200, kSuccess},
        {"member", R"("target":30001,"subject":20001,"kind":"Group")", 200, kSuccess},
        {"the bot in a group", R"("target":12345,"subject":20002,"kind":"Group")", 200, kSuccess},
        {"unknown friend", R"("target":99,"subject":99,"kind":"Friend")", 200, kNoTarget},
        {"not a member there", R"("target":10003,"subject":20001,"kind":"Group")", 200, kNoTarget},
        {"unknown group", R"("target":10001,"subject":99,"kind":"Group")", 200, kNoTarget},
        {"unknown kind", R"("target":10001,"subject":10001,"kind":"Stranger")", 500, "戳一戳类型 Stranger 不存在"},
        {"no kind", R"("target":10001,"subject":10001)", 400, kBadBody},
    };
    for (const Case& c : cases) {
        Answer answer = Post("/sendNudge", WithKey(R"({"sessionKey":"$K",)", key) + c.members + "}");
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.body) << c.name;
    }
    // Only the member nudge is checked on the console; its line names the group and the member.
    EXPECT_TRUE(standin_->WaitForOutput("Group(20001) <- nudge 30001"));
}

TEST_F(StandinApi, ReceivedNudgesAndRequestsHaveThePluginsShape) {
    std::string key = VerifiedSession();
    // All five events are queued before one fetch, which returns them in the order they were
    // injected.
    Inject({"event nudge 10001 12345", "event groupnudge 20001 10002 30001",
            "event friendrequest 40001 Carol 我是 Carol", "event joinrequest 20001 40002 Dave 请让我进群",
            "event invite 20009 10003 新的群"});
    Json data = FetchedEvents(key);
    ASSERT_EQ(data.size(), 5u);
    EXPECT_EQ(
        data[0].dump(),
        R"({"type":"NudgeEvent","fromId":10001,"target":12345,"subject":{"id":10001,"kind":"Friend"},"action":"戳了戳","suffix":""})");
    EXPECT_EQ(data[1]["subject"].dump(), R"({"id":20001,"kind":"Group"})");
    std::vector<std::string> types, keys;
    for (size_t i = 2; i < 5; ++i) {
        std::string order;
        // Items come in insertion order because Json is ordered_json, so the collected names
        // record the exact member order of each request event.
        for (const auto& [name, value] : data[i].items()) order += name + ",";
        keys.push_back(order);
        EXPECT_GT(data[i]["eventId"].get<int64_t>(), 0);
    }
    // The friend request has no groupName member; the join request and the invitation carry one.
    EXPECT_EQ(keys, (std::vector<std::string>{"type,eventId,message,fromId,groupId,nick,",
                                              "type,eventId,message,fromId,groupId,groupName,nick,",
                                              "type,eventId,message,fromId,groupId,groupName,nick,"}));
    EXPECT_EQ(data[2]["message"], "我是 Carol");
    // A friend request carries groupId 0.
    EXPECT_EQ(data[2]["groupId"], 0);
    EXPECT_EQ(data[3]["groupName"], "Velkorin 测试群");
    EXPECT_EQ(data[4]["message"], "") << "an invitation carries no text";
    // The nick is "Bob" though the invite line gives only the QQ 10003, so the name comes from the
    // server's data for that contact.
    EXPECT_EQ(data[4]["nick"], "Bob");
}

TEST_F(StandinApi, AnsweredRequestsAreAcceptedWhateverTheIdsAndAcceptingOnesChangeTheWorld) {
    std::string key = VerifiedSession();
    Inject("event friendrequest 40001 Carol hi");
    Inject("event joinrequest 20001 40002 Dave hi");
    Inject("event invite 20009 10003 新的群");
    Json requests = FetchedEvents(key);
    ASSERT_EQ(requests.size(), 3u);
    // Builds the answer from the event's own ids; operate 0 accepts and operate 1 is used below on
    // ids that match no request.
    auto respond = [&](const char* path, const Json& event, int operate) {
        Json body{{"sessionKey", key},           {"eventId", event["eventId"]}, {"fromId", event["fromId"]},
                  {"groupId", event["groupId"]}, {"operate", operate},          {"message", ""}};
        return Post(path, body.dump());
    };
    EXPECT_EQ(respond("/resp/newFriendRequestEvent", requests[0], 0).body, kSuccess);
    EXPECT_EQ(respond("/resp/memberJoinRequestEvent", requests[1], 0).body, kSuccess);
    EXPECT_EQ(respond("/resp/botInvitedJoinGroupRequestEvent", requests[2], 0).body, kSuccess);
    Json unknown{{"eventId", 1}, {"fromId", 2}, {"groupId", 0}};
    // Unknown ids are accepted too, and since operate is 1 here, the follow-up fetch still holds
    // only the three events from the accepted requests.
    EXPECT_EQ(respond("/resp/newFriendRequestEvent", unknown, 1).body, kSuccess) << "ids are not checked";
    EXPECT_EQ(Post("/resp/newFriendRequestEvent",
                   WithKey(R"({"sessionKey":"$K","eventId":1,"fromId":2,"groupId":0,"operate":0})", key))
                  .body,
              kBadBody)
        << "message is required";

    // Each accepted request queues an event and changes the data: Carol becomes a friend, Dave
    // joins 20001, and the bot joins 20009.
    Json follow = FetchedEvents(key);
    ASSERT_EQ(follow.size(), 3u);
    EXPECT_EQ(follow[0].dump(), R"({"type":"FriendAddEvent","friend":{"id":40001,"nickname":"Carol","remark":""}})");
    EXPECT_EQ(follow[1]["type"], "MemberJoinEvent");
    EXPECT_EQ(follow[1]["member"]["id"], 40002);
    EXPECT_EQ(follow[2].dump(),
              R"({"type":"BotJoinGroupEvent","group":{"id":20009,"name":"新的群","permission":"MEMBER"}})");
    // After the accepted requests the friend list and the member list of 20001 each hold four
    // entries.
    EXPECT_EQ(Get(WithKey("/friendList?sessionKey=$K", key)).json().size(), 4u);
    EXPECT_EQ(Get(WithKey("/memberList?sessionKey=$K&target=20001", key)).json().size(), 4u);
}

TEST_F(StandinApi, CommandEndpointsCheckTheKeyAndRunConsoleCommands) {
    struct Case {
        const char* name;
        const char* path;
        const char* body;
        int status;
        std::string answer;
    };
    // These endpoints check authKey instead of a session. A command name needs the leading "/",
    // and an unknown command or bad arguments both give code 5. A successful send answers with the
    // command's output as plain text; here no session exists yet, hence "0 session(s)".
    const Case cases[] = {
        {"register, wrong key", "/command/register", R"({"authKey":"wrong-key1","name":"x"})", 200,
         R"({"code":1,"msg":"Auth Key错误"})"},
        {"register", "/command/register", R"({"authKey":"velkorin-key","name":"x","alias":["y"]})", 200,
         R"({"code":-1,"msg":"未支持操作"})"},
        {"register without name", "/command/register", R"({"authKey":"velkorin-key"})", 400, kBadBody},
        {"send, wrong key", "/command/send", R"({"authKey":"wrong-key1","name":"/status","args":[]})", 200,
         R"({"code":1,"msg":"Auth Key错误"})"},
        {"send without the prefix", "/command/send", R"({"authKey":"velkorin-key","name":"status","args":[]})", 200,
         kNoTarget},
        {"send an unknown command", "/command/send", R"({"authKey":"velkorin-key","name":"/nosuch","args":[]})", 200,
         kNoTarget},
        {"send with bad arguments", "/command/send", R"({"authKey":"velkorin-key","name":"/event","args":["friend"]})",
         200, kNoTarget},
        {"send", "/command/send", R"({"authKey":"velkorin-key","name":"/event","args":["friend","10001","hi"]})", 200,
         "FriendMessage 1 queued for 0 session(s)"},
    };
    for (const Case& c : cases) {
        Answer answer = Post(c.path, c.body);
        EXPECT_EQ(answer.status, c.status) << c.name;
        EXPECT_EQ(answer.body, c.answer) << c.name;
    }
    // The reply is plain text even when "args" is left out.
    EXPECT_EQ(Post("/command/send", R"({"authKey":"velkorin-key","name":"/status"})").contentType,
              "text/plain; charset=UTF-8");
    EXPECT_EQ(Get("/managers?qq=12345").body, "[]");
    EXPECT_EQ(Get("/managers").body, kBadBody);
    // The HTTP answer comes back with 200 before the process exits, and the exit code is checked
    // afterwards.
    EXPECT_EQ(Post("/command/send", R"({"authKey":"velkorin-key","name":"/stop","args":[]})").status, 200);
    EXPECT_EQ(standin_->WaitForExit(), 0) << "stop given over HTTP stops the console";
}

TEST_F(StandinApi, RecordListsMultipartPartsWithSizeAndDigest) {
    std::string key = VerifiedSession();
    httplib::MultipartFormDataItems items{
        {"sessionKey", key, "", ""}, {"type", "group", "", ""}, {"img", "abc", "a.png", "image/png"}};
    // A multipart request is recorded with a "parts" array instead of a body.
    ASSERT_TRUE(client_->Post("/uploadImage", items));
    // Relies on the upload being the last request, since back() takes the newest record line.
    Json line = RecordedLines().back();
    EXPECT_EQ(line["path"], "/uploadImage");
    EXPECT_FALSE(line.contains("body"));
    // A file part is recorded with its size and SHA-256 digest, a text part with its value. The
    // img part comes first in the record even though it was sent last.
    EXPECT_EQ(
        line["parts"].dump(),
        R"([{"name":"img","filename":"a.png","size":3,"sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},)"
        R"({"name":"sessionKey","value":")" +
            key + R"("},{"name":"type","value":"group"}])");
    EXPECT_EQ(line["status"], 200);
}

}  // namespace
}  // namespace vkr::test
