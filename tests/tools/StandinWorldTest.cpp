// The world the stand-in simulates: a world file given with --world, its
// checks, message history, and console commands that change it at run time.
#include <fstream>

#include "tests/tools/StandinApiFixture.h"

namespace vkr::test {
namespace {

// A world with a fixed bot, one friend, and one group with two members, one of whom has no
// memberName or permission so the defaults get checked. It also holds two history messages.
const char* kWorld = R"({
  "bot": {"id": 12345, "nickname": "Helper"},
  "friends": [{"id": 501, "nickname": "Erin", "remark": "老师"}],
  "groups": [
    {"id": 601, "name": "Bots", "permission": "ADMINISTRATOR",
     "members": [
       {"id": 501, "nickname": "Erin", "memberName": "班长", "specialTitle": "元老", "permission": "OWNER"},
       {"id": 502, "nickname": "Finn"}
     ]}
  ],
  "messages": [
    {"type": "GroupMessage", "group": 601, "sender": 502, "messageChain": [{"type": "Plain", "text": "早"}]},
    {"type": "FriendMessage", "target": 501, "messageChain": [{"type": "Plain", "text": "hi Erin"}]}
  ]
})";

class StandinWorldFile : public StandinApi {
protected:
    void SetUp() override {
        // The file is written before the base SetUp runs. Its name in ExtraArgs is relative to
        // that directory.
        std::ofstream(dir_.path() / "my-world.json") << kWorld;
        StandinApi::SetUp();
    }
    std::vector<std::string> ExtraArgs() const override { return {"--world", "my-world.json"}; }
};

TEST_F(StandinWorldFile, ContactsComeFromTheFileWithTheApisNames) {
    // The startup line counts the contacts taken from the file.
    EXPECT_TRUE(standin_->WaitForOutput("I/stand-in: World: my-world.json (1 friends, 1 groups)"));
    std::string key = VerifiedSession();
    // friendList answers a bare array, with no code wrapper.
    EXPECT_EQ(Get(WithKey("/friendList?sessionKey=$K", key)).body, R"([{"id":501,"nickname":"Erin","remark":"老师"}])");
    EXPECT_EQ(Get(WithKey("/groupList?sessionKey=$K", key)).body,
              R"([{"id":601,"name":"Bots","permission":"ADMINISTRATOR"}])");
    Json members = Get(WithKey("/memberList?sessionKey=$K&target=601", key)).json();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]["memberName"], "班长");
    EXPECT_EQ(members[0]["permission"], "OWNER");
    // A member without memberName falls back to the nickname, and one without permission defaults
    // to MEMBER.
    EXPECT_EQ(members[1]["memberName"], "Finn") << "no card: the nickname";
    EXPECT_EQ(members[1]["permission"], "MEMBER");
    EXPECT_EQ(Get(WithKey("/memberInfo?sessionKey=$K&target=601&memberId=501", key)).body,
              R"({"name":"班长","specialTitle":"元老"})");
    // An administrator bot may mute members but not the owner.
    EXPECT_EQ(
        Post("/mute", WithKey(R"({"sessionKey":"$K","target":601,"memberId":502,"time":60})", key)).json()["code"], 0);
    // The same mute against the owner, 501, is refused with 10 because the bot is only an
    // administrator.
    EXPECT_EQ(
        Post("/mute", WithKey(R"({"sessionKey":"$K","target":601,"memberId":501,"time":60})", key)).json()["code"], 10);
}

// The bot's id comes from the world file, so verifying another QQ number fails with code 2.
TEST_F(StandinWorldFile, TheBotIsFixedAndHistoryIsCachedForEverySession) {
    std::string other = Auth();
    EXPECT_EQ(Post("/verify", WithKey(R"({"sessionKey":"$K","qq":999})", other)).json()["code"], 2);
    std::string key = VerifiedSession();
    // History messages take ids 1 and 2 in file order. Their chains gain an element at index 0, so
    // the text sits at index 1.
    Json first = Get(WithKey("/messageFromId?sessionKey=$K&id=1", key)).json();
    EXPECT_EQ(first["data"]["type"], "GroupMessage");
    EXPECT_EQ(first["data"]["sender"]["id"], 502);
    EXPECT_EQ(first["data"]["messageChain"][1]["text"], "早");
    Json second = Get(WithKey("/messageFromId?sessionKey=$K&id=2", key)).json();
    // A FriendMessage given with "target" is one the bot sent, and its sender field names that
    // friend.
    EXPECT_EQ(second["data"]["sender"]["id"], 501) << "a friend message the bot sent names the friend";
    Answer reply =
        Post("/sendGroupMessage",
             WithKey(R"({"sessionKey":"$K","target":601,"quote":1,"messageChain":[{"type":"Plain","text":"早上好"}]})",
                     key));
    // The new message gets id 3, the next after the two history entries. Its Quote element records
    // 502, the sender of quoted message 1.
    int id = reply.json().value("messageId", 0);
    EXPECT_EQ(id, 3) << "new ids follow the history";
    Json quoted = Get(WithKey("/messageFromId?sessionKey=$K&id=3", key)).json()["data"]["messageChain"][1];
    EXPECT_EQ(quoted["type"], "Quote");
    EXPECT_EQ(quoted["senderId"], 502);
    // History is cached for lookup but never enters the fetch queue.
    EXPECT_EQ(Get(WithKey("/fetchMessage?sessionKey=$K&count=5", key)).json()["data"].size(), 0u)
        << "history is not news";
}

TEST(StandinWorldErrors, ABadWorldFileStopsTheStartWithAClearLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    // "two owners" fails because the group's own permission OWNER is the bot's, so an OWNER member
    // would be a second one. Sender 7 in the last case is not in the friends list.
    const Case cases[] = {
        {"not json", "{", "not valid JSON"},
        {"unknown member", R"({"friend":[]})", "the world: unknown member \"friend\""},
        {"id not a number", R"({"friends":[{"id":"501"}]})", "friends[0]: \"id\" must be a positive whole number"},
        {"friend twice", R"({"friends":[{"id":1},{"id":1}]})", "friends[1]: friend listed twice"},
        {"bad permission", R"({"groups":[{"id":1,"permission":"ADMIN"}]})",
         "groups[0]: \"permission\" must be OWNER, ADMINISTRATOR or MEMBER"},
        {"two owners", R"({"groups":[{"id":1,"permission":"OWNER","members":[{"id":2,"permission":"OWNER"}]}]})",
         "groups[0]: a group has one owner, the bot included"},
        {"card not text", R"({"groups":[{"id":1,"members":[{"id":2,"memberName":3}]}]})",
         "groups[0].members[0]: \"memberName\" must be a string"},
        {"message from a stranger",
         R"({"messages":[{"type":"FriendMessage","sender":7,"messageChain":[{"type":"Plain","text":"x"}]}]})",
         "messages[0]: no friend 7"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Each case gets a fresh directory, settings and free port, so no case sees another's
        // file.
        WriteSettings(dir.path(), FreePort(), "velkorin-key");
        std::ofstream(dir.path() / "bad.json") << c.text;
        StandinProcess standin(dir.path(), {{"VKR_STANDIN_STARTUP_MS", "0"}},
                               {"-cp", "./libs/*", "Main", "--world", "bad.json"});
        EXPECT_EQ(standin.WaitForExit(), 1) << c.name;
        std::string output = standin.Output();
        EXPECT_NE(
            output.find("E/stand-in: Cannot use the world file " + (dir.path() / "bad.json").string() + ": " + c.error),
            std::string::npos)
            << c.name << "\n"
            << output;
        // The server-start line must not appear at all, which shows the check runs before startup.
        EXPECT_EQ(output.find("Starting Mirai HTTP Server"), std::string::npos) << c.name;
    }
    // The missing file has no settings written beside it, and the test expects a "cannot read "
    // line and exit code 1.
    TempDir dir;
    StandinProcess missing(dir.path(), {{"VKR_STANDIN_STARTUP_MS", "0"}}, {"--world", "none.json"});
    EXPECT_EQ(missing.WaitForExit(), 1);
    EXPECT_NE(missing.Output().find("cannot read "), std::string::npos);
}

// Console commands change the default world while it runs. Duplicates, a group that already has an
// owner, unknown permissions, removing a missing group and unknown subcommands all answer with W/
// lines.
TEST_F(StandinApi, ConsoleCommandsChangeFriendsGroupsAndMembers) {
    std::string key = VerifiedSession();
    struct Case {
        const char* command;
        const char* answer;
    };
    const Case cases[] = {
        {"friend add 40001 New Friend", "I/stand-in: Friend 40001 added"},
        {"friend add 40001 Again", "W/stand-in: Cannot add friend 40001"},
        {"friend remove 10003", "I/stand-in: Friend 10003 removed"},
        {"group add 20009 ADMINISTRATOR 新 群", "I/stand-in: Group 20009 added"},
        {"member add 20009 40001 OWNER New Friend", "I/stand-in: Member 40001 added to group 20009"},
        {"member add 20009 40002 OWNER Second", "W/stand-in: Group 20009 has an owner"},
        {"member add 20009 40002 BOSS Second",
         "W/stand-in: Usage: member add <group> <qq> OWNER|ADMINISTRATOR|MEMBER <nickname>"},
        {"member remove 20001 30001", "I/stand-in: Member 30001 removed from group 20001"},
        {"group remove 20002", "I/stand-in: Group 20002 removed"},
        {"group remove 20002", "W/stand-in: No group 20002"},
        {"friend delete 1", "W/stand-in: Usage: friend add|remove ...; type help for the list"},
    };
    // Each answer is awaited before the next command is written, so the answers can be matched to
    // their commands.
    for (const Case& c : cases) {
        standin_->WriteLine(c.command);
        EXPECT_TRUE(standin_->WaitForOutput(c.answer)) << c.command;
    }
    Json friends = Get(WithKey("/friendList?sessionKey=$K", key)).json();
    EXPECT_EQ(friends.back().dump(), R"({"id":40001,"nickname":"New Friend","remark":""})");
    // Three friends after one add and one removal means the default world starts with three.
    EXPECT_EQ(friends.size(), 3u);
    Json groups = Get(WithKey("/groupList?sessionKey=$K", key)).json();
    // Everything after the permission becomes the name, so the space inside it survives.
    EXPECT_EQ(groups.back().dump(), R"({"id":20009,"name":"新 群","permission":"ADMINISTRATOR"})");
    Json members = Get(WithKey("/memberList?sessionKey=$K&target=20009", key)).json();
    // Only the first OWNER is a member; both later "Second" adds were refused.
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0]["permission"], "OWNER");
    // Group 20001 keeps two members after 30001 was removed.
    EXPECT_EQ(Get(WithKey("/memberList?sessionKey=$K&target=20001", key)).json().size(), 2u);
    Inject("event group 20009 40001 hello");  // the new member can speak at once
}

}  // namespace
}  // namespace vkr::test
