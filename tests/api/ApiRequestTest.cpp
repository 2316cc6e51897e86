// Every endpoint's request as the stand-in received it (method, path, query,
// body byte for byte) and the code the client reports for its answer.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "api/BotCore.h"
#include "api/ResultCode.h"
#include "tests/common/StandinServer.h"

namespace vkr {
namespace {

// These ids and the bot's qq 900001 are the ones the test server's data knows; the expected bodies
// below spell them out.
constexpr std::int64_t kOwnedGroup = 20001;  // the bot owns it
constexpr std::int64_t kFriend = 10001;
constexpr std::int64_t kMember = 30001;

MessageChain Plain(const std::string& text) {
    MessageChain chain;
    chain.AddPlain(text);
    return chain;
}

class ApiRequests : public ::testing::Test {
protected:
    // ASSERT in SetUp ends the test before its body, so every test starts with a ready server and
    // a verified session. The key is read from a friend object, which carries the core's key.
    void SetUp() override {
        ASSERT_TRUE(standin.Ready()) << standin.Output();
        ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
        key = core.GetFriend(0).GetSessionKey();
        ASSERT_FALSE(key.empty());
    }

    MemberApi Member(std::int64_t qq) { return core.GetGroup(kOwnedGroup).GetMember(qq); }

    test::StandinServer standin;
    BotCore core;
    std::string key;
};

TEST_F(ApiRequests, SessionStartsWithAuthThenVerify) {
    // Initialize's first two requests are auth and then verify, and their bodies are compared byte
    // for byte.
    const auto requests = standin.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/auth");
    EXPECT_EQ(requests[0].body, std::string("{\"authKey\":\"") + test::StandinServer::kAuthKey + "\"}");
    EXPECT_EQ(requests[1].path, "/verify");
    // The qq is sent as an unquoted number after the key.
    EXPECT_EQ(requests[1].body, "{\"sessionKey\":\"" + key + "\",\"qq\":900001}");
}

TEST_F(ApiRequests, EveryEndpointSendsItsMembersInOrder) {
    struct Case {
        const char* name;
        std::function<std::optional<std::int32_t>()> call;  // the reported code, when the call reports one
        std::string method, path, query, body;              // "$K" stands for the session key
        std::optional<std::int32_t> code;
    };
    // The negative quote id is sent unchanged as "quote", placed after the chain, and the server
    // answers such a quote with 5.
    MessageChain quoting = Plain("q");
    quoting.SetQuoteId(-3);
    const std::string hi = R"("messageChain":[{"type":"Plain","text":"hi"}])";
    // Positional fields, in the order the body lists them: name, announcement, confessTalk,
    // allowMemberInvite, autoApprove, anonymousChat.
    GroupConfig config{"n", "", false, true, false, true};
    // The rows fix details of each request. An empty chain is sent as the object {}.
    // SendTempMessage puts qq and group after the chain, while SendTempMessageWithQq puts group
    // and qq before it. A member sent a friend message still adds memberId. A group kick carries
    // no member and is answered 400. A mute of -5 keeps its sign.
    const Case cases[] = {
        {"friend message", [&] { return core.GetFriend(kFriend).SendFriendMessage(Plain("hi")).code; }, "POST",
         "/sendFriendMessage", "", R"({"sessionKey":"$K","target":10001,)" + hi + "}", 0},
        {"quote last, negative kept", [&] { return core.GetFriend(kFriend).SendFriendMessage(quoting).code; }, "POST",
         "/sendFriendMessage", "",
         R"({"sessionKey":"$K","target":10001,"messageChain":[{"type":"Plain","text":"q"}],"quote":-3})", 5},
        {"empty chain is an object", [&] { return core.GetFriend(kFriend).SendFriendMessage(MessageChain()).code; },
         "POST", "/sendFriendMessage", "", R"({"sessionKey":"$K","target":10001,"messageChain":{}})", std::nullopt},
        {"group message", [&] { return core.GetGroup(kOwnedGroup).SendGroupMessage(Plain("hi")).code; }, "POST",
         "/sendGroupMessage", "", R"({"sessionKey":"$K","target":20001,)" + hi + "}", 0},
        {"temp message adds qq and group", [&] { return Member(kMember).SendTempMessage(Plain("hi")).code; }, "POST",
         "/sendTempMessage", "",
         R"({"sessionKey":"$K","target":20001,"memberId":30001,)" + hi + R"(,"qq":30001,"group":20001})", 0},
        {"temp message with qq", [&] { return Member(kMember).SendTempMessageWithQq(Plain("hi")).code; }, "POST",
         "/sendTempMessage", "",
         R"({"sessionKey":"$K","target":20001,"memberId":30001,"group":20001,"qq":30001,)" + hi + "}", 0},
        {"member as friend", [&] { return Member(kFriend).SendFriendMessage(Plain("hi")).code; }, "POST",
         "/sendFriendMessage", "", R"({"sessionKey":"$K","target":10001,"memberId":10001,)" + hi + "}", 0},
        {"recall", [&] { return core.Recall(999999); }, "POST", "/recall", "", R"({"sessionKey":"$K","target":999999})",
         5},
        {"recall of a chain without source",
         [&] {
             // This chain has no Source item, so RecallMessage sends target -1, and the server
             // answers 5.
             MessageChain none;
             return core.RecallMessage(none);
         },
         "POST", "/recall", "", R"({"sessionKey":"$K","target":-1})", 5},
        {"mute all", [&] { return core.GetGroup(kOwnedGroup).MuteAll(true); }, "POST", "/muteAll", "",
         R"({"sessionKey":"$K","target":20001})", 0},
        {"unmute all, same body", [&] { return core.GetGroup(kOwnedGroup).MuteAll(false); }, "POST", "/unmuteAll", "",
         R"({"sessionKey":"$K","target":20001})", 0},
        {"group kick has no member", [&] { return core.GetGroup(kOwnedGroup).Kick(); }, "POST", "/kick", "",
         R"({"sessionKey":"$K","target":20001})", 400},
        {"mute", [&] { return Member(kMember).Mute(60); }, "POST", "/mute", "",
         R"({"sessionKey":"$K","target":20001,"memberId":30001,"time":60})", 0},
        {"mute keeps the sign", [&] { return Member(kMember).Mute(-5); }, "POST", "/mute", "",
         R"({"sessionKey":"$K","target":20001,"memberId":30001,"time":-5})", std::nullopt},
        {"unmute", [&] { return Member(kMember).Unmute(); }, "POST", "/unmute", "",
         R"({"sessionKey":"$K","target":20001,"memberId":30001})", 0},
        {"set group config, all six", [&] { return core.GetGroup(kOwnedGroup).SetGroupConfig(config); }, "POST",
         "/groupConfig", "",
         R"({"sessionKey":"$K","target":20001,"config":{"name":"n","announcement":"","confessTalk":false,)"
         R"("allowMemberInvite":true,"autoApprove":false,"anonymousChat":true}})",
         0},
        {"get group config",
         [&] {
             // Only the request is checked here; the config read back is ignored, so the row gives
             // no code.
             core.GetGroup(kOwnedGroup).GetGroupConfig();
             return std::nullopt;
         },
         "GET", "/groupConfig", "sessionKey=$K&target=20001", "", std::nullopt},
        {"set member info, config and info",
         [&] {
             // The member info is sent twice, under "config" and under "info", with the same two
             // fields.
             return Member(kMember).SetMemberInfo({"card", "title"});
         },
         "POST", "/memberInfo", "",
         R"({"sessionKey":"$K","target":20001,"memberId":30001,"config":{"name":"card","specialTitle":"title"},)"
         R"("info":{"name":"card","specialTitle":"title"}})",
         0},
        {"get member info",
         [&] {
             Member(kMember).GetMemberInfo();
             return std::nullopt;
         },
         "GET", "/memberInfo", "sessionKey=$K&target=20001&memberId=30001", "", std::nullopt},
        {"member kick with empty message", [&] { return Member(10002).Kick(""); }, "POST", "/kick", "",
         R"({"sessionKey":"$K","target":20001,"memberId":10002,"msg":""})", 0},
        {"message from id",
         [&] {
             // The id travels in the query after the key.
             core.MessageFromId(77);
             return std::nullopt;
         },
         "GET", "/messageFromId", "sessionKey=$K&id=77", "", std::nullopt},
        {"friend list",
         [&] {
             // The list calls are checked only for their query; their results are dropped.
             std::vector<FriendApi> list;
             core.FriendList(list);
             return std::nullopt;
         },
         "GET", "/friendList", "sessionKey=$K", "", std::nullopt},
        {"group list",
         [&] {
             std::vector<GroupApi> list;
             core.GroupList(list);
             return std::nullopt;
         },
         "GET", "/groupList", "sessionKey=$K", "", std::nullopt},
        {"member list",
         [&] {
             std::vector<MemberApi> list;
             core.GetGroup(kOwnedGroup).MemberList(list);
             return std::nullopt;
         },
         "GET", "/memberList", "sessionKey=$K&target=20001", "", std::nullopt},
        {"release", [&] { return core.Shutdown(); }, "POST", "/release", "", R"({"sessionKey":"$K","qq":900001})", 0},
    };
    // Each call must add exactly one request, and the last one recorded is compared. WithKey puts
    // the real key where the expected texts write "$K".
    for (const auto& c : cases) {
        const size_t before = standin.Requests().size();
        const std::optional<std::int32_t> code = c.call();
        const auto requests = standin.Requests();
        // ASSERT stops the whole test at the first call that sends no request or more than one,
        // since the later comparisons would then compare the wrong request.
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        const auto& sent = requests.back();
        EXPECT_EQ(sent.method, c.method) << c.name;
        EXPECT_EQ(sent.path, c.path) << c.name;
        EXPECT_EQ(sent.query, test::WithKey(c.query, key)) << c.name;
        EXPECT_EQ(sent.body, test::WithKey(c.body, key)) << c.name;
        // A reported code is compared only for rows that give one.
        if (c.code) {
            EXPECT_EQ(code, c.code) << c.name;
        }
    }
}

// The exact multipart bytes are HttpClient's (tested there); here the
// stand-in parses the three parts and stores the image under its file name.
TEST_F(ApiRequests, UploadSendsThreePartsAndReturnsTheImageId) {
    // The length 12 is given because the bytes hold a NUL. The CR, LF and "--" look like multipart
    // framing, so an identical stored file shows that the bytes arrived unchanged.
    const std::string image("\xFF\xD8\xFF\x00jpeg\r\n--", 12);
    EXPECT_FALSE(core.UploadFriendImage(image).empty());
    // The server stores the upload under this path with the file name abc.jpg.
    const auto saved = standin.WorkDir() / "data" / "net.mamoe.mirai-api-http" / "images" / "abc.jpg";
    std::ifstream in(saved, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), image);
    EXPECT_EQ(standin.Requests().back().path, "/uploadImage");

    EXPECT_FALSE(core.UploadGroupImage("").empty());  // an empty image still sends all three parts
}

TEST_F(ApiRequests, AnswersAreReadBack) {
    // A sent message is read back by its id, checked and then recalled.
    const SendResult sent = core.GetFriend(kFriend).SendFriendMessage(Plain("round trip"));
    ASSERT_TRUE(sent.Succeeded()) << ResultCodeMeaning(sent.code);
    MessageChain stored = core.MessageFromId(sent.messageId);  // the server nests it under "data"
    EXPECT_EQ(stored.GetPlainText(), "round trip");
    // The stored chain's Source id equals the id the send reported.
    EXPECT_EQ(stored.GetSourceId(), sent.messageId);
    EXPECT_EQ(core.RecallMessage(stored), 0);
    EXPECT_EQ(core.MessageFromId(424242).ToText(), "null");  // unknown id: an empty chain

    // The list starts with one entry, so three entries afterwards means it was replaced. Every
    // friend carries the core's session key.
    std::vector<FriendApi> friends{FriendApi()};
    core.FriendList(friends);
    ASSERT_EQ(friends.size(), 3u);
    EXPECT_EQ(friends[1].GetTarget(), 10002);
    EXPECT_EQ(friends[1].GetNickname(), "\xD0\xA1\xC3\xF7");  // 小明 in CP936
    EXPECT_EQ(friends[1].GetSessionKey(), key);

    std::vector<GroupApi> groups;
    core.GroupList(groups);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].GetTarget(), kOwnedGroup);
    EXPECT_EQ(groups[0].GetPermission(), "OWNER");

    std::vector<MemberApi> members;
    groups[0].MemberList(members);
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].GetTarget(), 10001);
    EXPECT_EQ(members[0].GetPermission(), "ADMINISTRATOR");
    // Each member carries its group's id and the session key.
    EXPECT_EQ(members[0].GetGroup().GetTarget(), kOwnedGroup);
    EXPECT_EQ(members[0].GetGroup().GetSessionKey(), key);

    GroupApi group = core.GetGroup(kOwnedGroup);
    // Setting and then reading the config shows that the server stored the values, which differ
    // from the first test's.
    ASSERT_EQ(group.SetGroupConfig({"renamed", "notice", true, false, true, true}), 0);
    const GroupConfig config = group.GetGroupConfig();
    EXPECT_EQ(config.name, "renamed");
    EXPECT_EQ(config.announcement, "notice");
    EXPECT_FALSE(config.allowMemberInvite);

    MemberApi member = group.GetMember(kMember);
    ASSERT_EQ(member.SetMemberInfo({"card", "title"}), 0);
    const MemberInfo info = member.GetMemberInfo();
    EXPECT_EQ(info.name, "card");
    EXPECT_EQ(info.specialTitle, "title");

    // The list starts non-empty; an unknown group's answer is a code, not an array, and leaves the
    // list empty.
    std::vector<MemberApi> none{MemberApi()};
    core.GetGroup(99).MemberList(none);  // unknown group: a code, not an array
    EXPECT_TRUE(none.empty());
}

TEST_F(ApiRequests, SessionFailuresKeepWhatTheyHad) {
    // A session of its own on the same server, apart from the fixture's core.
    Session session;
    session.SetServer(standin.BaseUrl());
    // A failed Auth leaves the key as it was: empty before the first success, the first key after
    // it.
    EXPECT_FALSE(session.Auth("wrong-key-123"));
    EXPECT_EQ(session.GetSessionKey(), "");
    ASSERT_TRUE(session.Auth(test::StandinServer::kAuthKey));
    const std::string first = session.GetSessionKey();
    EXPECT_FALSE(session.Auth("wrong-key-123"));
    EXPECT_EQ(session.GetSessionKey(), first);

    // Verify with a qq that is not the bot reports 2, yet the target is still set to 123.
    EXPECT_EQ(session.Verify(123), 2);  // not the bot
    EXPECT_EQ(session.GetTarget(), 123);

    BotCore other;
    // Initialize fails when either step fails: here verify with the wrong qq, then auth with the
    // wrong key.
    EXPECT_FALSE(other.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, 123));  // verify fails
    EXPECT_FALSE(other.Initialize(standin.BaseUrl(), "wrong-key-123", test::StandinServer::kBotQq));
}

// The stand-in's core knows only the 2.x poke names and takes any other for
// a plain poke: each kind must arrive as the poke it names.
TEST_F(ApiRequests, EveryPokeKindArrivesAsItsOwnPoke) {
    MessageChain pokes;
    // Kinds 0 to 5 add one Poke each, and the server's stored chain lists them in that order.
    for (int kind = 0; kind <= 5; ++kind) pokes.AddPoke(kind);
    const SendResult sent = core.GetFriend(kFriend).SendFriendMessage(pokes);
    ASSERT_EQ(sent.code, 0);

    // The stored chain begins with its Source item, so only the tail after it is compared.
    const std::string stored = core.MessageFromId(sent.messageId).ToText();  // after its "Source"
    EXPECT_TRUE(stored.ends_with(
        R"(},{"type":"Poke","name":"ChuoYiChuo"},{"type":"Poke","name":"BiXin"},{"type":"Poke","name":"DianZan"},)"
        R"({"type":"Poke","name":"XinSui"},{"type":"Poke","name":"LiuLiuLiu"},{"type":"Poke","name":"FangDaZhao"}])"))
        << stored;
}

}  // namespace
}  // namespace vkr
