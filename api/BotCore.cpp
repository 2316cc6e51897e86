/*
 * Runs BotCore's polling threads and forwards session calls under sessionMutex_. Each StartPolling
 * creates a PollThread record with a new generation and a jthread that runs a PollLoop on a copy
 * of the session's connection. The loop fetches events, snapshots the handlers, dispatches each
 * event and waits the interval between steps. Replaced or stopped records move to retired_, where
 * a thread other than their own joins them. Thread-local variables tell a handler which generation
 * it runs on; that decides whether StopPolling may wait and whether a StartPolling has been
 * overruled.
 */
#include "api/BotCore.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "api/ClampedNumber.h"
#include "api/ResultCode.h"
#include "platform/EventPump.h"
#include "support/JsonDocument.h"

namespace vkr {

namespace {

// How long StopPolling waits for a thread between two servings of the pump.
constexpr auto kServeEvery = std::chrono::milliseconds(20);

// The core and generation of the polling thread that runs here, if any.
thread_local const BotCore* pollingCore = nullptr;
thread_local std::uint64_t pollingGeneration = 0;

// Sleeps on a private condition variable whose predicate is never true, so it returns only when
// the timeout expires or stop is requested; 0 or negative milliseconds return at once.
void WaitUnlessStopped(int milliseconds, std::stop_token stop) {
    if (milliseconds <= 0) return;
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    wakeUp.wait_for(lock, stop, std::chrono::milliseconds(milliseconds), [] { return false; });
}

}  // namespace

// The body of the polling thread, with the objects that live as long as it:
// its own copy of the connection, the chain and the contacts it reloads for
// every event.
class BotCore::PollLoop {
public:
    PollLoop(BotCore& core, ApiConnection connection, std::stop_token stop)
        : core_(core), connection_(std::move(connection)), stop_(std::move(stop)) {
        // Lets the HTTP client abandon a fetch in flight once stop is requested; the lambda
        // captures this, so the loop object must outlive its requests.
        connection_.httpClient.SetCancelCheck([this] { return stop_.stop_requested(); });
    }

    void Run() {
        while (!stop_.stop_requested()) {
            const JsonDocument answer = Fetch();
            // A fetch cut short by a stop request is not dispatched; the loop leaves before
            // touching any handler.
            if (stop_.stop_requested()) return;
            const std::string data = answer.GetJson("data");
            // An answer without "data" (a failed or empty fetch) dispatches nothing but still
            // waits, so a failing server is polled at the interval, not in a tight loop.
            if (!data.empty()) DispatchAll(data);
            Wait();
        }
    }

private:
    JsonDocument Fetch() {
        JsonDocument answer;
        connection_.httpClient.GetIntoDocument(
            "fetchMessage?sessionKey=" + connection_.sessionKey + "&count=" + std::to_string(core_.count_.load()),
            answer);
        return answer;
    }

    void DispatchAll(const std::string& data) {
        JsonDocument events;
        events.Parse(data);
        const int count = events.Count();
        // Stop is rechecked between events, so a stop requested by a handler skips the rest of the
        // batch; each event is followed by a full interval wait.
        for (int i = 0; i < count && !stop_.stop_requested(); ++i) {
            Dispatch(events.GetElementObject(i));
            Wait();
        }
    }

    void Wait() { core_.wait_(core_.intervalMs_.load(), stop_); }

    void Dispatch(const JsonDocument& event) {
        // Copies the handlers for each event under handlersMutex_, so a handler registered
        // meanwhile takes effect from the next event and no lock is held while user code runs.
        const Handlers handlers = core_.CurrentHandlers();
        const std::string type = event.GetText("type");
        // Events of other types, or whose handler is empty, are skipped without loading anything.
        if (type == "FriendMessage" && handlers.friendMessage) {
            chain_.Load(event.GetJson("messageChain"));
            LoadFriend(event.GetJson("sender"));
            handlers.friendMessage(chain_, friend_);
        } else if (type == "GroupMessage" && handlers.groupMessage) {
            chain_.Load(event.GetJson("messageChain"));
            LoadMember(member1_, event.GetJson("sender"));
            handlers.groupMessage(chain_, member1_);
        } else if (type == "GroupRecallEvent" && handlers.groupRecall) {
            LoadMember(member1_, event.GetJson("operator"));
            handlers.groupRecall(MessageId(event), member1_);
        } else if (type == "FriendRecallEvent" && handlers.friendRecall) {
            LoadRecallAuthor(event);
            handlers.friendRecall(MessageId(event), friend_);
        } else if (type == "GroupMuteAllEvent" && handlers.groupMuteAll) {
            LoadMember(member1_, event.GetJson("operator"));
            handlers.groupMuteAll(member1_);
        } else if (type == "MemberJoinEvent" && handlers.memberJoin) {
            // The server names the newcomer "member"; "sender" is honoured first.
            const std::string sender = event.GetJson("sender");
            LoadMember(member1_, sender.empty() ? event.GetJson("member") : sender);
            handlers.memberJoin(member1_);
        } else if (type == "MemberLeaveEventKick" && handlers.memberKick) {
            LoadMember(member1_, event.GetJson("member"));
            LoadMember(member2_, event.GetJson("operator"));
            handlers.memberKick(member1_, member2_);
        } else if (type == "MemberLeaveEventQuit" && handlers.memberQuit) {
            LoadMember(member1_, event.GetJson("member"));
            handlers.memberQuit(member1_);
        }
    }

    static std::int64_t MessageId(const JsonDocument& event) {
        return TruncateClamped<std::int64_t>(event.GetNumber("messageId"));
    }

    void LoadFriend(const std::string& json) {
        friend_.SetConnection(connection_);
        friend_.LoadFriend(json);
    }

    // The connection is set before loading, so the reloaded object makes its requests on this
    // loop's connection.
    void LoadMember(MemberApi& member, const std::string& json) {
        member.SetConnection(connection_);
        member.LoadMember(json);
    }

    // A friend's recall carries the author as the number "authorId" and no
    // "sender"; a "sender" object, when present, is used as it is.
    void LoadRecallAuthor(const JsonDocument& event) {
        const std::string sender = event.GetJson("sender");
        LoadFriend(sender);
        // With no "sender", LoadFriend gets empty text and the author's number comes from
        // "authorId" instead.
        if (sender.empty()) friend_.SetTarget(TruncateClamped<std::int64_t>(event.GetNumber("authorId")));
    }

    BotCore& core_;
    ApiConnection connection_;
    std::stop_token stop_;
    MessageChain chain_;
    FriendApi friend_;
    MemberApi member1_;
    MemberApi member2_;
};

// One polling thread. The thread itself holds no reference to this record:
// whoever takes it out of the core joins it, never the thread itself.
struct BotCore::PollThread {
    explicit PollThread(std::uint64_t generation) : generation(generation) {}

    const std::uint64_t generation;
    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;  // the loop has returned
    std::jthread thread;
};

// An empty wait function falls back to WaitUnlessStopped.
BotCore::BotCore(WaitFunction wait) : wait_(wait ? std::move(wait) : WaitFunction(&WaitUnlessStopped)) {}

BotCore::~BotCore() { StopPolling(); }

void BotCore::SetEventPump(EventPump* pump) { pump_ = pump; }

std::int32_t BotCore::Shutdown() {
    // Not under the session's lock: a handler being waited for may still use the session.
    StopPolling();
    std::lock_guard lock(sessionMutex_);
    return session_.Release();
}

bool BotCore::Initialize(const std::string& baseUrl, const std::string& key, std::int64_t account) {
    return Connect(baseUrl, key, account) == kCodeSuccess;
}

std::int32_t BotCore::Connect(const std::string& baseUrl, const std::string& key, std::int64_t account) {
    std::lock_guard lock(sessionMutex_);
    session_.SetServer(baseUrl);
    const std::int32_t auth = session_.Authenticate(key);
    // Verify runs only after a successful authentication; otherwise authentication's code is
    // returned.
    if (auth != kCodeSuccess) return auth;
    return session_.Verify(account);
}

// Matches both the core and the thread, so a handler of another BotCore counts as an outside
// caller and gets 0.
std::uint64_t BotCore::CallingGeneration() const { return pollingCore == this ? pollingGeneration : 0; }

void BotCore::StartPolling(std::optional<int> intervalMs, std::optional<int> count) {
    const std::uint64_t caller = CallingGeneration();
    // From outside, every thread is stopped and joined before the start; from a handler, joining
    // would wait on itself, so the old thread is only retired below.
    if (caller == 0) StopPolling();  // a handler cannot wait for its own thread
    ApiConnection connection;
    {
        std::lock_guard lock(sessionMutex_);
        // Copied under the session lock and then used without it: the new thread never touches
        // session_.
        connection = session_.GetConnection();
    }
    std::lock_guard lock(pollMutex_);
    // An outside StopPolling already covered this generation, so its handler may not restart
    // polling. Example: generations 1 to 3 have started and StopPolling sets stoppedUpTo_ to 3; a
    // handler of generation 3 calling StartPolling returns here.
    if (caller != 0 && caller <= stoppedUpTo_) return;
    intervalMs_ = intervalMs.value_or(kDefaultIntervalMs);
    count_ = count.value_or(kDefaultCount);
    if (current_) {
        current_->thread.request_stop();
        retired_.push_back(std::move(current_));
    }
    // Threads retired earlier whose loops have returned are joined here: the
    // joins are immediate and the list stays short.
    std::erase_if(retired_, [caller](const std::shared_ptr<PollThread>& poll) {
        std::lock_guard ended(poll->mutex);
        if (!poll->finished || poll->generation == caller) return false;
        poll->thread.join();
        return true;
    });
    auto poll = std::make_shared<PollThread>(nextGeneration_++);
    // The lambda holds a raw record pointer; the shared_ptr in current_ or retired_ keeps the
    // record alive until whoever joins the thread drops it.
    poll->thread = std::jthread([this, record = poll.get(), connection = std::move(connection)](std::stop_token stop) {
        pollingCore = this;
        pollingGeneration = record->generation;
        // The thread-local values are set first, so the handlers this loop runs see their own
        // generation.
        PollLoop(*this, connection, std::move(stop)).Run();
        {
            std::lock_guard ended(record->mutex);
            record->finished = true;
        }
        // finished is set under the record's mutex before the notification, so AwaitEnd cannot
        // miss the wake-up.
        record->ended.notify_all();
    });
    current_ = std::move(poll);
}

void BotCore::StopPolling() {
    const std::uint64_t caller = CallingGeneration();
    std::vector<std::shared_ptr<PollThread>> stopping;
    {
        std::lock_guard lock(pollMutex_);
        if (current_) {
            current_->thread.request_stop();
            retired_.push_back(std::move(current_));
        }
        // From a handler: every thread has been asked to stop; the handler's
        // own ends when it returns, and a later StopPolling joins them.
        if (caller != 0) return;
        // Every generation started so far counts as stopped, so later StartPolling calls from
        // their handlers do nothing.
        stoppedUpTo_ = nextGeneration_ - 1;
        stopping = retired_;
    }
    // Waits outside pollMutex_, so handlers of the ending threads can still call StartPolling or
    // StopPolling.
    for (const auto& poll : stopping) AwaitEnd(*poll);  // each was asked to stop when it was retired
    std::lock_guard lock(pollMutex_);
    for (const auto& poll : stopping) {
        // A StopPolling of another thread may have joined it meanwhile.
        auto at = std::find(retired_.begin(), retired_.end(), poll);
        if (at == retired_.end()) continue;
        retired_.erase(at);
        poll->thread.join();
    }
}

// With a pump, waits in slices of kServeEvery and serves the pump's pending events between them,
// with the record's mutex released meanwhile; without one it blocks until finished. The pump is
// reread on each round.
void BotCore::AwaitEnd(PollThread& poll) {
    std::unique_lock lock(poll.mutex);
    while (!poll.finished) {
        EventPump* pump = pump_;
        if (pump == nullptr) {
            poll.ended.wait(lock, [&] { return poll.finished; });
            return;
        }
        if (poll.ended.wait_for(lock, kServeEvery, [&] { return poll.finished; })) return;
        lock.unlock();
        pump->ServePendingEvents(0);
        lock.lock();
    }
}

bool BotCore::IsPolling() const {
    std::lock_guard lock(pollMutex_);
    return current_ != nullptr;
}

// Every session call holds sessionMutex_, so requests from handlers and from other threads run one
// at a time.
FriendApi BotCore::GetFriend(std::int64_t qq) const {
    std::lock_guard lock(sessionMutex_);
    return session_.GetFriend(qq);
}
GroupApi BotCore::GetGroup(std::int64_t group) const {
    std::lock_guard lock(sessionMutex_);
    return session_.GetGroup(group);
}

BotCore::Handlers BotCore::CurrentHandlers() const {
    std::lock_guard lock(handlersMutex_);
    return handlers_;
}

template <typename Handler>
void BotCore::Register(Handler Handlers::*slot, Handler handler) {
    std::lock_guard lock(handlersMutex_);
    handlers_.*slot = std::move(handler);
}

void BotCore::SetFriendMessageHandler(FriendMessageHandler handler) {
    Register(&Handlers::friendMessage, std::move(handler));
}
void BotCore::SetFriendRecallHandler(FriendRecallHandler handler) {
    Register(&Handlers::friendRecall, std::move(handler));
}
void BotCore::SetGroupMessageHandler(GroupMessageHandler handler) {
    Register(&Handlers::groupMessage, std::move(handler));
}
void BotCore::SetGroupRecallHandler(GroupRecallHandler handler) {
    Register(&Handlers::groupRecall, std::move(handler));
}
void BotCore::SetGroupMuteAllHandler(MemberHandler handler) { Register(&Handlers::groupMuteAll, std::move(handler)); }
void BotCore::SetMemberJoinHandler(MemberHandler handler) { Register(&Handlers::memberJoin, std::move(handler)); }
void BotCore::SetMemberQuitHandler(MemberHandler handler) { Register(&Handlers::memberQuit, std::move(handler)); }
void BotCore::SetMemberKickHandler(MemberKickHandler handler) { Register(&Handlers::memberKick, std::move(handler)); }

std::string BotCore::UploadFriendImage(const std::string& imageBytes) {
    std::lock_guard lock(sessionMutex_);
    return session_.UploadImage(imageBytes, "friend");
}
std::string BotCore::UploadGroupImage(const std::string& imageBytes) {
    std::lock_guard lock(sessionMutex_);
    return session_.UploadImage(imageBytes, "group");
}
std::int32_t BotCore::Recall(std::int64_t messageId) {
    std::lock_guard lock(sessionMutex_);
    return session_.Recall(messageId);
}
std::int32_t BotCore::RecallMessage(MessageChain& chain) {
    std::lock_guard lock(sessionMutex_);
    return session_.RecallMessage(chain);
}
MessageChain BotCore::MessageFromId(std::int64_t messageId) {
    std::lock_guard lock(sessionMutex_);
    return session_.MessageFromId(messageId);
}
void BotCore::FriendList(std::vector<FriendApi>& list) {
    std::lock_guard lock(sessionMutex_);
    session_.FriendList(list);
}
void BotCore::GroupList(std::vector<GroupApi>& list) {
    std::lock_guard lock(sessionMutex_);
    session_.GroupList(list);
}

}  // namespace vkr
