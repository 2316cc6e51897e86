// The event-polling thread against the stand-in: every dispatched type with
// its handler's arguments, the waits after events and fetches, and stopping.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "api/BotCore.h"
#include "platform/EventPump.h"
#include "tests/common/CaseName.h"
#include "tests/common/RecordingServer.h"
#include "tests/common/StandinServer.h"

namespace vkr {
namespace {

// Stands in for the polling thread's waits: records each one, returns at once
// until the blockAt-th, which holds the thread until polling is stopped, so
// the numbers of fetches and waits can be compared without any timing.
class WaitRecorder {
public:
    explicit WaitRecorder(size_t blockAt) : blockAt_(blockAt) {}

    BotCore::WaitFunction Function() {
        return [this](int milliseconds, std::stop_token stop) {
            std::unique_lock lock(mutex_);
            waits_.push_back(milliseconds);
            changed_.notify_all();
            if (waits_.size() >= blockAt_) changed_.wait(lock, stop, [] { return false; });
        };
    }

    // True once count waits have begun (false after 20 s: the test then fails).
    bool AwaitWaits(size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return waits_.size() >= count; });
    }

    std::vector<int> Waits() {
        std::lock_guard lock(mutex_);
        return waits_;
    }

private:
    size_t blockAt_;
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<int> waits_;
};

// Handler calls in arrival order, as text.
class CallLog {
public:
    void Add(std::string entry) {
        {
            std::lock_guard lock(mutex_);
            entries_.push_back(std::move(entry));
        }
        added_.notify_all();
    }
    std::vector<std::string> Entries() {
        std::lock_guard lock(mutex_);
        return entries_;
    }

    // True once an entry equal to entry has been added (false after 20 s: the test then fails).
    bool AwaitEntry(const std::string& entry) {
        std::unique_lock lock(mutex_);
        return added_.wait_for(lock, std::chrono::seconds(20),
                               [&] { return std::find(entries_.begin(), entries_.end(), entry) != entries_.end(); });
    }

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::vector<std::string> entries_;
};

std::string Describe(const MemberApi& member) {
    return std::to_string(member.GetTarget()) + "@" + std::to_string(member.GetGroup().GetTarget());
}

// The window thread of a GUI, played by the test's own thread: calls posted
// from other threads run only when that thread serves its events, and a
// blocking call (a message box shown from a worker) waits until then.
class WindowThread : public EventPump {
public:
    void ServePendingEvents(int) override {
        if (std::this_thread::get_id() != owner_) return;
        std::unique_lock lock(mutex_);
        while (!calls_.empty()) {
            std::function<void()> call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
            lock.lock();
        }
    }

    // Runs call on the window thread and returns once it has run.
    void BlockingCall(std::function<void()> call) {
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back([&] {
                call();
                std::lock_guard doneLock(doneMutex);
                done = true;
                doneChanged.notify_all();
            });
        }
        std::unique_lock doneLock(doneMutex);
        doneChanged.wait(doneLock, [&] { return done; });
    }

private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

size_t CountFetches(const std::vector<test::StandinServer::Recorded>& requests, const std::string& query) {
    size_t fetches = 0;
    for (const auto& request : requests)
        if (request.path == "/fetchMessage") {
            ++fetches;
            EXPECT_EQ(request.query, query);
        }
    return fetches;
}

void RegisterAll(BotCore& core, CallLog& log) {
    core.SetFriendMessageHandler([&](const MessageChain& chain, const FriendApi& sender) {
        MessageChain copy = chain;
        log.Add("FriendMessage " + copy.GetPlainText() + " " + std::to_string(sender.GetTarget()) + " " +
                sender.GetNickname());
    });
    core.SetGroupMessageHandler([&](const MessageChain& chain, const MemberApi& sender) {
        MessageChain copy = chain;
        log.Add("GroupMessage " + copy.GetPlainText() + " " + Describe(sender) + " " + sender.GetMemberName());
    });
    core.SetGroupRecallHandler([&](std::int64_t id, const MemberApi& op) {
        log.Add("GroupRecall " + std::to_string(id) + " " + Describe(op));
    });
    core.SetFriendRecallHandler([&](std::int64_t id, const FriendApi& author) {
        log.Add("FriendRecall " + std::to_string(id) + " " + std::to_string(author.GetTarget()));
    });
    core.SetGroupMuteAllHandler([&](const MemberApi& op) { log.Add("MuteAll " + Describe(op)); });
    core.SetMemberJoinHandler(
        [&](const MemberApi& member) { log.Add("Join " + Describe(member) + " " + member.GetMemberName()); });
    core.SetMemberKickHandler([&](const MemberApi& member, const MemberApi& op) {
        log.Add("Kick " + Describe(member) + " by " + Describe(op));
    });
    core.SetMemberQuitHandler([&](const MemberApi& member) { log.Add("Quit " + Describe(member)); });
}

TEST(BotCorePolling, DispatchesEveryEventTypeToItsHandler) {
    test::StandinServer standin;
    ASSERT_TRUE(standin.Ready()) << standin.Output();
    // 10 events in fetches of 5: 5 + 1 waits, 5 + 1 waits, then an empty fetch and its wait.
    WaitRecorder waits(13);
    BotCore core(waits.Function());
    ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
    CallLog log;
    RegisterAll(core, log);
    for (const char* command :
         {"event friend 10001 hello", "event group 20001 10002 hi all", "event grouprecall 20001 10002 41 10001",
          "event friendrecall 10001 42", "event mute 20001 10002 60", "event muteall 20001 on 10001",
          "event join 20001 40001 Newbie", "event bot online", "event kick 20001 30001 10001",
          "event quit 20001 10002"})
        ASSERT_TRUE(standin.Command(command)) << command;

    core.StartPolling(7, 5);
    ASSERT_TRUE(waits.AwaitWaits(13));
    core.StopPolling();
    EXPECT_FALSE(core.IsPolling());

    EXPECT_EQ(log.Entries(), (std::vector<std::string>{
                                 "FriendMessage hello 10001 Alice",
                                 "GroupMessage hi all 10002@20001 \xD0\xA1\xC3\xF7",
                                 "GroupRecall 41 10001@20001",
                                 "FriendRecall 42 10001",  // from "authorId": the event has no "sender"
                                 "MuteAll 10001@20001",
                                 "Join 40001@20001 Newbie",  // from "member": the event has no "sender"
                                 "Kick 30001@20001 by 10001@20001",
                                 "Quit 10002@20001",
                             }));
    EXPECT_EQ(waits.Waits(), std::vector<int>(13, 7));
    const std::string key = core.GetFriend(0).GetSessionKey();
    EXPECT_EQ(CountFetches(standin.Requests(), "sessionKey=" + key + "&count=5"), 3u);
}

TEST(BotCorePolling, UnregisteredTypesAndMissingMembersStillWait) {
    test::StandinServer standin;
    ASSERT_TRUE(standin.Ready()) << standin.Output();
    WaitRecorder waits(4);  // two events and their fetch: 2 + 1, then the next fetch's wait
    BotCore core(waits.Function());
    ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
    CallLog log;
    core.SetGroupRecallHandler([&](std::int64_t id, const MemberApi& op) {
        log.Add("GroupRecall " + std::to_string(id) + " " + Describe(op));
    });
    ASSERT_TRUE(standin.Command("event grouprecall 20001 10002 9"));  // no operator: null, the bot did it
    ASSERT_TRUE(standin.Command("event friend 10001 nobody listens"));

    core.StartPolling(3, 5);
    ASSERT_TRUE(waits.AwaitWaits(4));
    core.StopPolling();
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"GroupRecall 9 0@0"});
    EXPECT_EQ(CountFetches(standin.Requests(), "sessionKey=" + core.GetFriend(0).GetSessionKey() + "&count=5"), 2u);
}

struct FetchCase {
    const char* name;
    int status;
    std::string body;
    std::optional<int> interval, count;
    int expectedInterval;
    std::string expectedCount;
};

class BotCorePollingAnswers : public testing::TestWithParam<FetchCase> {};

// Whatever the answer, every fetch is followed by one wait: no hot loop.
TEST_P(BotCorePollingAnswers, EveryFetchWaitsOnce) {
    const FetchCase& c = GetParam();
    test::RecordingServer server(test::ServerAnswer{c.status, c.body});
    WaitRecorder waits(3);
    BotCore core(waits.Function());
    core.Initialize(server.Url(), "key-12345", 1);
    const size_t before = server.Requests().size();
    core.StartPolling(c.interval, c.count);
    ASSERT_TRUE(waits.AwaitWaits(3));
    core.StopPolling();
    const auto requests = server.Requests();
    EXPECT_EQ(requests.size() - before, 3u);
    EXPECT_EQ(requests.back().requestLine, "GET /fetchMessage?sessionKey=&count=" + c.expectedCount + " HTTP/1.1");
    EXPECT_EQ(waits.Waits(), std::vector<int>(3, c.expectedInterval));
}

const std::string kEmptyData = R"({"code":0,"errorMessage":"","data":[]})";

INSTANTIATE_TEST_SUITE_P(Answers, BotCorePollingAnswers,
                         testing::Values(FetchCase{"empty data", 200, kEmptyData, 20, 3, 20, "3"},
                                         FetchCase{"no data", 200, R"({"code":3,"msg":"Session失效或不存在"})", 20, 3,
                                                   20, "3"},
                                         FetchCase{"not json", 500, "boom", 20, 3, 20, "3"},
                                         FetchCase{"defaults", 200, kEmptyData, std::nullopt, std::nullopt, 1000, "5"},
                                         FetchCase{"zero kept", 200, kEmptyData, 0, 0, 0, "0"}),
                         test::NameFromDescription());

TEST(BotCorePolling, StopEndsAFetchInFlightAndAWait) {
    // Answers auth and verify, then never the fetch.
    test::RecordingServer silent({200, R"({"code":0,"session":"S"})", true, 2});
    BotCore core;  // the real waits
    ASSERT_TRUE(core.Initialize(silent.Url(), "key-12345", 1));
    core.StartPolling(60000, 5);
    while (silent.Requests().size() < 3)  // auth, verify, then the fetch that never gets an answer
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    core.StopPolling();
    EXPECT_FALSE(core.IsPolling());

    test::StandinServer standin;
    ASSERT_TRUE(standin.Ready()) << standin.Output();
    ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
    core.StartPolling(60000, 5);
    core.StartPolling(60000, 5);  // replaces the running thread
    EXPECT_TRUE(core.IsPolling());
    EXPECT_EQ(core.Shutdown(), 0);  // stops polling, then releases the session
    EXPECT_FALSE(core.IsPolling());
}

TEST(BotCorePolling, AHandlerMayStopPolling) {
    test::StandinServer standin;
    ASSERT_TRUE(standin.Ready()) << standin.Output();
    WaitRecorder waits(100);
    BotCore core(waits.Function());
    ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
    CallLog log;
    core.SetFriendMessageHandler([&](const MessageChain&, const FriendApi&) {
        log.Add("stop");
        core.StopPolling();
    });
    ASSERT_TRUE(standin.Command("event friend 10001 one"));
    ASSERT_TRUE(standin.Command("event friend 10001 two"));
    core.StartPolling(1, 5);
    ASSERT_TRUE(waits.AwaitWaits(1));
    core.StopPolling();  // collects the thread that stopped itself
    EXPECT_EQ(log.Entries(), std::vector<std::string>{"stop"});
}

// Restarting from a handler replaces the handler's own thread, which ends
// once the handler returns; polling goes on in the new one.
TEST(BotCorePolling, AHandlerMayRestartPolling) {
    test::StandinServer standin;
    ASSERT_TRUE(standin.Ready()) << standin.Output();
    BotCore core;  // the real waits
    ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
    CallLog log;
    int restarts = 0;
    core.SetFriendMessageHandler([&](const MessageChain& chain, const FriendApi&) {
        MessageChain copy = chain;
        log.Add(copy.GetPlainText());
        if (restarts++ < 2) core.StartPolling(5, 1);
    });
    core.StartPolling(5, 1);
    for (const std::string text : {"one", "two", "three"}) {
        ASSERT_TRUE(standin.Command("event friend 10001 " + text));
        ASSERT_TRUE(log.AwaitEntry(text)) << text;
        EXPECT_TRUE(core.IsPolling()) << text;
    }
    core.StopPolling();
    EXPECT_FALSE(core.IsPolling());
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"one", "two", "three"}));
}

// The window thread waits in StopPolling while a handler waits for the window
// thread to show a message box: the wait serves the window's events.
TEST(BotCorePolling, StoppingServesAMessageBoxThatAHandlerWaitsFor) {
    test::StandinServer standin;
    ASSERT_TRUE(standin.Ready()) << standin.Output();
    WindowThread window;
    BotCore core;
    core.SetEventPump(&window);
    ASSERT_TRUE(core.Initialize(standin.BaseUrl(), test::StandinServer::kAuthKey, test::StandinServer::kBotQq));
    CallLog log;
    core.SetFriendMessageHandler([&](const MessageChain&, const FriendApi&) {
        log.Add("handler waits");
        window.BlockingCall([&] { log.Add("box shown"); });
        log.Add("handler returns");
    });
    ASSERT_TRUE(standin.Command("event friend 10001 hello"));
    core.StartPolling(5, 5);
    ASSERT_TRUE(log.AwaitEntry("handler waits"));

    core.StopPolling();
    EXPECT_FALSE(core.IsPolling());
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{"handler waits", "box shown", "handler returns"}));
}

// An answer's numbers far outside 64 bits reach the handlers clamped, not
// through an undefined cast.
TEST(BotCorePolling, HostileNumbersInEventsAreClamped) {
    test::RecordingServer server(
        {200, R"({"code":0,"session":"S","data":[)"
              R"({"type":"FriendRecallEvent","authorId":1e300,"messageId":-1e300,"time":1,"operator":1},)"
              R"({"type":"GroupRecallEvent","authorId":1,"messageId":1e300,"time":1,"group":{"id":1e300},)"
              R"("operator":{"id":-1e300,"memberName":"m","permission":"MEMBER","group":{"id":2}}}]})"});
    WaitRecorder waits(3);  // the two events, then the fetch: then held
    BotCore core(waits.Function());
    ASSERT_TRUE(core.Initialize(server.Url(), "key-12345", 1));
    CallLog log;
    core.SetFriendRecallHandler([&](std::int64_t id, const FriendApi& author) {
        log.Add(std::to_string(id) + " by " + std::to_string(author.GetTarget()));
    });
    core.SetGroupRecallHandler(
        [&](std::int64_t id, const MemberApi& op) { log.Add(std::to_string(id) + " by " + Describe(op)); });
    core.StartPolling(1, 5);
    ASSERT_TRUE(waits.AwaitWaits(3));
    core.StopPolling();
    const std::string low = std::to_string(std::numeric_limits<std::int64_t>::min());
    const std::string high = std::to_string(std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(log.Entries(), (std::vector<std::string>{low + " by " + high, high + " by " + low + "@2"}));
}

// The key rewrite's thread shuts the core down while the window thread
// initialises it, and polling threads (whose handlers use the session and
// restart polling) come and go: nothing may race (run under ThreadSanitizer).
TEST(BotCoreThreads, InitializeShutdownAndPollingMayOverlap) {
    test::RecordingServer server(
        {200, R"({"code":0,"session":"S","messageId":7,"data":[)"
              R"({"type":"FriendMessage","messageChain":[{"type":"Source","id":3}],"sender":{"id":5}}]})"});
    BotCore core([](int, std::stop_token) {});  // no waits: the threads overlap as much as they can
    std::atomic<int> handled = 0;
    core.SetFriendMessageHandler([&](const MessageChain& chain, const FriendApi& sender) {
        MessageChain copy = chain;
        core.RecallMessage(copy);
        core.GetFriend(sender.GetTarget());
        if (++handled % 4 == 0) core.StartPolling(0, 1);
    });
    constexpr int kRounds = 20;
    std::thread window([&] {
        for (int i = 0; i < kRounds; ++i) {
            core.Initialize(server.Url(), "key-12345", 1);
            core.StartPolling(0, 1);
            std::vector<FriendApi> friends;
            core.FriendList(friends);
        }
    });
    std::thread rewrite([&] {
        for (int i = 0; i < kRounds; ++i) core.Shutdown();
    });
    window.join();
    rewrite.join();
    core.Shutdown();
    EXPECT_FALSE(core.IsPolling());
    for (const auto& request : server.Requests()) {
        const std::string& line = request.requestLine;
        EXPECT_TRUE(line.starts_with("POST /auth ") || line.starts_with("POST /verify ") ||
                    line.starts_with("POST /release ") || line.starts_with("POST /recall ") ||
                    line.starts_with("GET /fetchMessage?") || line.starts_with("GET /friendList?"))
            << line;
    }
}

}  // namespace
}  // namespace vkr
