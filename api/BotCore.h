#pragma once
// The API client's core object: owns the Session, forwards the program's
// requests to it, and runs the event-polling thread, which fetches the
// account's events ("fetchMessage") and hands each to the handler
// registered for its type.
//
// Polling is cooperative: StopPolling asks the thread to stop, which it sees
// during every wait and inside every fetch (an exchange in flight is
// abandoned), and returns once the thread has ended.
//
// Threads: every operation may be called from any thread, handlers included.
// The session's operations (Initialize, Shutdown's release, the requests) run
// one at a time; the polling thread works on a copy of the connection taken
// when it starts. A handler may start, restart or stop polling: its own thread
// then ends once the handler returns. StopPolling on the UI thread serves the
// window's events while it waits (SetEventPump), so a handler that waits for
// the UI thread, as a message box does, can finish.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "api/FriendApi.h"
#include "api/GroupApi.h"
#include "api/MemberApi.h"
#include "api/MessageChain.h"
#include "api/Session.h"

namespace vkr {

class EventPump;

class BotCore {
public:
    // Handlers run on the polling thread with the loop's own objects, which
    // the next event reloads: a handler that keeps one makes a copy.
    using FriendMessageHandler = std::function<void(const MessageChain&, const FriendApi&)>;
    using GroupMessageHandler = std::function<void(const MessageChain&, const MemberApi&)>;
    using GroupRecallHandler = std::function<void(std::int64_t messageId, const MemberApi& op)>;
    using FriendRecallHandler = std::function<void(std::int64_t messageId, const FriendApi& author)>;
    using MemberHandler = std::function<void(const MemberApi&)>;
    using MemberKickHandler = std::function<void(const MemberApi& member, const MemberApi& op)>;
    // How the polling thread waits: returns after milliseconds or as soon as
    // stop is requested. Replaceable so tests can observe the waits.
    using WaitFunction = std::function<void(int milliseconds, std::stop_token stop)>;

    static constexpr int kDefaultIntervalMs = 1000;
    static constexpr int kDefaultCount = 5;

    explicit BotCore(WaitFunction wait = {});
    // Stops polling; the session is not released (Shutdown does that).
    ~BotCore();
    BotCore(const BotCore&) = delete;
    BotCore& operator=(const BotCore&) = delete;

    BotCore& Self() { return *this; }
    // What StopPolling serves while it waits for a polling thread; nullptr
    // (the default): it just waits. The pump must outlive the polling.
    void SetEventPump(EventPump* pump);
    // StopPolling, then the session's Release; returns Release's code.
    std::int32_t Shutdown();
    // SetServer(baseUrl), Auth(key), Verify(account). True only when both
    // auth and verify succeed.
    bool Initialize(const std::string& baseUrl, const std::string& key, std::int64_t account);
    // Initialize with the first failing code (auth's or verify's); 0 on success.
    std::int32_t Connect(const std::string& baseUrl, const std::string& key, std::int64_t account);
    // Starts (or restarts) the polling thread on a copy of the session's
    // connection. Left out: 1000 ms and 5 events; given values, 0 included,
    // are used as they are. From a handler whose polling a StopPolling of
    // another thread is ending: does nothing (that stop wins).
    void StartPolling(std::optional<int> intervalMs = {}, std::optional<int> count = {});
    // Ends the polling threads, if any run, and waits for them (from a
    // handler: asks them to end, its own once the handler returns).
    void StopPolling();
    bool IsPolling() const;

    FriendApi GetFriend(std::int64_t qq) const;
    GroupApi GetGroup(std::int64_t group) const;

    void SetFriendMessageHandler(FriendMessageHandler handler);
    void SetFriendRecallHandler(FriendRecallHandler handler);
    void SetGroupMessageHandler(GroupMessageHandler handler);
    void SetGroupRecallHandler(GroupRecallHandler handler);
    void SetGroupMuteAllHandler(MemberHandler handler);
    void SetMemberJoinHandler(MemberHandler handler);
    void SetMemberQuitHandler(MemberHandler handler);
    void SetMemberKickHandler(MemberKickHandler handler);

    std::string UploadFriendImage(const std::string& imageBytes);
    std::string UploadGroupImage(const std::string& imageBytes);
    std::int32_t Recall(std::int64_t messageId);
    std::int32_t RecallMessage(MessageChain& chain);
    MessageChain MessageFromId(std::int64_t messageId);
    void FriendList(std::vector<FriendApi>& list);
    void GroupList(std::vector<GroupApi>& list);

private:
    struct Handlers {
        FriendMessageHandler friendMessage;
        FriendRecallHandler friendRecall;
        GroupMessageHandler groupMessage;
        GroupRecallHandler groupRecall;
        MemberHandler groupMuteAll;
        MemberHandler memberJoin;
        MemberHandler memberQuit;
        MemberKickHandler memberKick;
    };
    class PollLoop;
    struct PollThread;

    Handlers CurrentHandlers() const;
    template <typename Handler>
    void Register(Handler Handlers::*slot, Handler handler);
    // The generation of the polling thread of this core that calls; 0 on any other thread.
    std::uint64_t CallingGeneration() const;
    // Waits until the thread's loop has ended, serving the pump meanwhile.
    void AwaitEnd(PollThread& poll);

    mutable std::mutex sessionMutex_;  // held by every operation on session_
    Session session_;
    WaitFunction wait_;
    std::atomic<EventPump*> pump_{nullptr};
    std::atomic<int> intervalMs_{kDefaultIntervalMs};
    std::atomic<int> count_{kDefaultCount};
    mutable std::mutex handlersMutex_;
    Handlers handlers_;

    // The polling threads: the running one, and those asked to stop from
    // their own handlers, which no thread has joined yet. Generations count
    // the threads started; a StopPolling from outside ends every generation
    // up to stoppedUpTo_, which its handlers may no longer restart.
    mutable std::mutex pollMutex_;
    std::shared_ptr<PollThread> current_;
    std::vector<std::shared_ptr<PollThread>> retired_;
    std::uint64_t nextGeneration_ = 1;
    std::uint64_t stoppedUpTo_ = 0;
};

}  // namespace vkr
