#pragma once
// Everything the simulated Mirai account holds: sessions with their event
// queues and message caches, friends, groups and members. Every public
// operation locks once; API operations report failures as ApiError.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/mirai-standin/Contacts.h"
#include "tools/mirai-standin/WorldFile.h"

namespace vkr::standin {

class ConsoleOutput;

struct StoredMessage {
    int32_t id = 0;
    int64_t time = 0;  // epoch seconds
    MessageKind kind = MessageKind::Friend;
    int64_t groupId = 0;  // group and temp messages
    int64_t peerId = 0;   // the friend, or the member who sent / receives it
    bool fromBot = false;
    Json chain;  // Source first
    bool recalled = false;
};

struct GroupConfigChange {
    std::optional<std::string> name;
    std::optional<std::string> announcement;
    std::optional<bool> allowMemberInvite;
};

struct MemberInfoChange {
    std::optional<std::string> name;
    std::optional<std::string> specialTitle;
};

// What each session starts with at its verify, from the settings file.
struct SessionDefaults {
    int cacheSize = 4096;  // only reported by GET /config
    bool enableWebsocket = false;
};

// Which events a websocket channel carries.
enum class ChannelKind { Message, Event, All };

enum class RequestKind { NewFriend, MemberJoin, BotInvited };

// What a console command did, for its answer line.
struct CommandOutcome {
    bool ok = false;
    std::string message;
};

class BotWorld {
public:
    using Clock = std::chrono::steady_clock;

    // fixedBot: the only account verify accepts; without it the first verified
    // QQ number becomes the simulated account.
    BotWorld(ConsoleOutput& console, std::filesystem::path dataDir, World world, SessionDefaults defaults,
             std::optional<int64_t> fixedBot);

    // --- HTTP API (throw ApiError) ---
    std::string Auth();
    void Verify(const std::string& key, int64_t qq);
    void Release(const std::string& key, int64_t qq);
    void RequireVerified(const std::string& key);

    int32_t SendFriendMessage(const std::string& key, std::optional<int64_t> target, std::optional<int32_t> quote,
                              const std::vector<Json>& chain);
    int32_t SendGroupMessage(const std::string& key, std::optional<int64_t> target, std::optional<int32_t> quote,
                             const std::vector<Json>& chain);
    int32_t SendTempMessage(const std::string& key, std::optional<int64_t> qq, std::optional<int64_t> group,
                            std::optional<int32_t> quote, const std::vector<Json>& chain);
    void Recall(const std::string& key, int32_t messageId);

    // The queue endpoints: from the oldest or the newest end, removing or not.
    Json ReadQueue(const std::string& key, int count, bool newestFirst, bool remove);
    Json CountMessage(const std::string& key);
    Json GetSessionConfig(const std::string& key);
    void SetSessionConfig(const std::string& key, std::optional<int32_t> cacheSize, std::optional<bool> websocket);
    Json MessageFromId(const std::string& key, int32_t messageId);
    Json FriendList(const std::string& key);
    Json GroupList(const std::string& key);
    Json MemberList(const std::string& key, int64_t groupId);

    void SetMuteAll(const std::string& key, int64_t groupId, bool mute);
    void Mute(const std::string& key, int64_t groupId, int64_t memberId, int32_t seconds);
    void Unmute(const std::string& key, int64_t groupId, int64_t memberId);
    void Kick(const std::string& key, int64_t groupId, int64_t memberId, const std::string& message);
    Json GetGroupConfig(const std::string& key, int64_t groupId);
    void SetGroupConfig(const std::string& key, int64_t groupId, const GroupConfigChange& change);
    Json GetMemberInfo(const std::string& key, int64_t groupId, int64_t memberId);
    void SetMemberInfo(const std::string& key, int64_t groupId, int64_t memberId, const MemberInfoChange& change);

    // Sends the images of urls as one message; the image ids in url order.
    std::vector<std::string> SendImageMessage(const std::string& key, std::optional<int64_t> target,
                                              std::optional<int64_t> qq, std::optional<int64_t> group,
                                              const std::vector<std::string>& urls);
    void Quit(const std::string& key, int64_t groupId);
    void SendNudge(const std::string& key, int64_t target, int64_t subject, const std::string& kind);
    void RespondToRequest(RequestKind kind, const std::string& key, int64_t eventId, int64_t fromId, int64_t groupId,
                          int32_t operate);

    // --- websocket channels ---
    // 0 when key may open a channel, else the state code to refuse it with.
    int ChannelRefusal(const std::string& key);
    // sink gets every matching event as one compact JSON text, called with the
    // world locked. Returns the id for CloseChannel.
    using ChannelSink = std::function<void(const std::string& event)>;
    int OpenChannel(ChannelKind kind, ChannelSink sink);
    void CloseChannel(int id);

    // type is "friend", "group" or "temp"; only an unverified session is
    // answered differently from the other API calls (HTTP 500).
    Json UploadImage(const std::string& key, const std::string& type, const std::string& fileName,
                     const std::string& bytes);
    // type must be "group"; the file is saved before that is checked.
    Json UploadVoice(const std::string& key, const std::string& type, const std::string& fileName,
                     const std::string& bytes);

    // --- console commands: events from the simulated QQ side ---
    // Picks the simulated account before any verify; no QQ login takes place.
    CommandOutcome Login(int64_t qq);
    // A plain-text message from a friend (groupId unused) or a group member.
    CommandOutcome ReceiveMessage(MessageKind kind, int64_t groupId, int64_t qq, const std::string& text);
    CommandOutcome FriendRecall(int64_t qq, int32_t messageId);
    // No operatorId: the bot itself recalled it (operator null).
    CommandOutcome GroupRecall(int64_t groupId, int64_t authorId, int32_t messageId, std::optional<int64_t> operatorId);
    CommandOutcome MuteAllChanged(int64_t groupId, bool on, std::optional<int64_t> operatorId);
    CommandOutcome MemberJoined(int64_t groupId, int64_t qq, const std::string& nickname);
    // MemberLeaveEventKick when kicked, else MemberLeaveEventQuit.
    CommandOutcome MemberLeft(int64_t groupId, int64_t qq, bool kicked, std::optional<int64_t> operatorId);
    // MemberMuteEvent for seconds > 0, else MemberUnmuteEvent.
    CommandOutcome MemberMuteChanged(int64_t groupId, int64_t qq, int32_t seconds, std::optional<int64_t> operatorId);
    // BotMuteEvent for seconds > 0 (sends to the group then fail with 20), else BotUnmuteEvent.
    CommandOutcome BotMuteChanged(int64_t groupId, int32_t seconds, int64_t operatorId);
    // BotOnlineEvent, BotOfflineEventActive/Force/Dropped, BotReloginEvent.
    CommandOutcome BotStateEvent(const std::string& type);

    CommandOutcome Nudge(std::optional<int64_t> groupId, int64_t fromId, int64_t target);
    CommandOutcome FriendRequest(int64_t qq, const std::string& nick, const std::string& message);
    CommandOutcome JoinRequest(int64_t groupId, int64_t qq, const std::string& nick, const std::string& message);
    CommandOutcome Invitation(int64_t groupId, int64_t inviterId, const std::string& groupName);

    // --- console commands: editing the world, no events ---
    CommandOutcome AddFriend(int64_t qq, const std::string& nickname);
    CommandOutcome RemoveFriend(int64_t qq);
    CommandOutcome AddGroup(int64_t groupId, Permission botPermission, const std::string& name);
    CommandOutcome RemoveGroup(int64_t groupId);
    CommandOutcome AddMember(int64_t groupId, int64_t qq, Permission permission, const std::string& nickname);
    CommandOutcome RemoveMember(int64_t groupId, int64_t qq);

    // Lines for the "status" command.
    std::vector<std::string> Describe();

private:
    struct Session {
        bool verified = false;
        int64_t bot = 0;
        Clock::time_point created;
        Clock::time_point lastUse;
        bool websocket = false;
        int reportedCacheSize = 4096;
        size_t cacheLimit = 4096;
        std::deque<Json> events;
        std::deque<int32_t> cacheOrder;
        std::unordered_map<int32_t, StoredMessage> cache;
    };

    Session& SessionFor(const std::string& key, bool mustBeVerified);
    Session& VerifiedSession(const std::string& key) { return SessionFor(key, true); }
    void DropExpiredSessions();
    Friend* FindFriend(int64_t id);
    Group* FindGroup(int64_t id);
    Group& RequireGroup(int64_t id);
    Member& RequireMember(Group& group, int64_t id);
    Json BotAsMember(const Group& group) const;
    Json OperatorJson(const Group& group, std::optional<int64_t> operatorId);

    int32_t Send(Session& session, MessageKind kind, Group* group, int64_t peer, std::optional<int32_t> quote,
                 const std::vector<Json>& elements);
    StoredMessage StoreMessage(MessageKind kind, int64_t groupId, int64_t peer, bool fromBot, const Json& content,
                               const std::optional<Json>& quote);
    void CacheMessage(Session& session, const StoredMessage& message);
    void RequireUploadSession(const std::string& key);
    // Saves under dataDir/folderName by the file-name part of fileName only;
    // nullopt when the file cannot be written.
    std::optional<std::filesystem::path> SaveUpload(const char* folderName, const std::string& fileName,
                                                    const std::string& bytes);
    const StoredMessage* FindCached(int32_t messageId);
    StoredMessage HistoryEntry(const HistoryMessage& entry);
    void MarkRecalled(int32_t messageId);
    // Marks the message recalled and starts its recall event: type, author,
    // id and the time it was sent (now when it is no longer cached).
    Json RecallEvent(const char* type, int64_t authorId, int32_t messageId);
    Json SenderJson(const StoredMessage& message);
    Json MessageEventJson(const StoredMessage& message);
    struct Delivery {
        int sessions = 0;
        int channels = 0;
    };
    // Queues the event for every verified session without websocket and sends
    // it to every matching channel.
    Delivery EnqueueEvent(const Json& event);
    int64_t NextEventId();
    CommandOutcome Delivered(const std::string& what, Delivery delivery);
    void RequireBotAdmin(const Group& group);

    struct Channel {
        ChannelKind kind;
        ChannelSink sink;
    };
    struct PendingRequest {
        RequestKind kind;
        int64_t fromId;
        int64_t groupId;
        std::string nick;
        std::string groupName;
    };

    ConsoleOutput& console_;
    std::filesystem::path dataDir_;
    SessionDefaults defaults_;
    std::string botNickname_;
    std::optional<int64_t> bot_;
    bool botFixed_;
    std::mutex mutex_;
    std::mt19937_64 random_;
    int32_t nextMessageId_ = 1;
    std::map<std::string, Session> sessions_;
    std::vector<Friend> friends_;
    std::vector<Group> groups_;
    std::vector<StoredMessage> history_;
    std::map<int, Channel> channels_;
    int nextChannelId_ = 1;
    int64_t lastEventId_ = 0;
    std::map<int64_t, PendingRequest> pendingRequests_;
};

}  // namespace vkr::standin
