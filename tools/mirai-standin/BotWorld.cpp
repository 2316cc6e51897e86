#include "tools/mirai-standin/BotWorld.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <fstream>

#include "tools/mirai-standin/ApiError.h"
#include "tools/mirai-standin/ConsoleOutput.h"
#include "tools/mirai-standin/MessageChain.h"

namespace vkr::standin {

namespace {

// A session that never verifies is dropped 180 seconds after Auth, counted from creation, not from
// last use.
constexpr auto kUnverifiedLifetime = std::chrono::seconds(180);
// Verified sessions expire after 30 minutes without a call; sessions with websocket on never
// expire through either limit.
constexpr auto kIdleLifetime = std::chrono::minutes(30);
// The plug-in's cache limit, whatever the settings file says.
constexpr size_t kDefaultCacheLimit = 4096;
// Upper bound for ChainTextSize of an outgoing chain; Send answers anything larger with state 30.
constexpr size_t kMaxMessageBytes = 5000;
// Thirty days in seconds, 2592000, the largest duration Mute accepts.
constexpr int32_t kMaxMuteSeconds = 30 * 24 * 3600;
constexpr const char* kIdentity = "stand-in";

// Wall-clock seconds, used for message times and mute deadlines; session ages use Clock instead.
int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

// The file-name part of an uploaded name, whichever separator the client used.
std::string BaseName(const std::string& name) {
    // Either separator counts, so "a/b\\c.png" yields "c.png" and "dir/" yields "", which
    // SaveUpload refuses.
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Wraps console-typed text as a one-element chain, the shape ReceiveMessage stores.
Json PlainChain(const std::string& text) {
    Json chain = Json::array();
    chain.push_back(Json{{"type", "Plain"}, {"text", text}});
    return chain;
}

// Upper-cases only the first byte, so "friend" becomes "Friend"; an empty noun is returned
// unchanged.
std::string CapitalisedNoun(std::string noun) {
    if (!noun.empty()) noun.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(noun.front())));
    return noun;
}

// Linear search by id; the pointer is only valid until the vector is next resized or erased from.
template <typename Contact>
Contact* FindById(std::vector<Contact>& contacts, int64_t id) {
    auto found = std::find_if(contacts.begin(), contacts.end(), [&](const Contact& c) { return c.id == id; });
    return found == contacts.end() ? nullptr : &*found;
}

// noun: "friend" or "group", as the console's answers name the list.
template <typename Contact>
CommandOutcome AddContact(std::vector<Contact>& contacts, Contact contact, const std::string& noun) {
    const std::string id = std::to_string(contact.id);
    // Ids of zero or below and ids already in the list are refused, e.g. adding friend 123 twice
    // gives "Cannot add friend 123" the second time.
    if (contact.id <= 0 || FindById(contacts, contact.id) != nullptr) return {false, "Cannot add " + noun + " " + id};
    contacts.push_back(std::move(contact));
    return {true, CapitalisedNoun(noun) + " " + id + " added"};
}

template <typename Contact>
CommandOutcome RemoveContact(std::vector<Contact>& contacts, int64_t id, const std::string& noun) {
    // erase_if returns the number removed, so zero means the id was not in the list.
    if (std::erase_if(contacts, [&](const Contact& c) { return c.id == id; }) == 0) {
        return {false, "No " + noun + " " + std::to_string(id)};
    }
    return {true, CapitalisedNoun(noun) + " " + std::to_string(id) + " removed"};
}

// Text shared by Verify's log line and Login's answer once a bot number is set.
std::string SimulatedBotText(int64_t qq) {
    return "Bot(" + std::to_string(qq) +
           ") is simulated by this stand-in: no QQ login takes place, contacts are demo data.";
}

}  // namespace

// A fixed bot number from the caller wins over the world's botId; botFixed_ records whether either
// gave one before any verify.
BotWorld::BotWorld(ConsoleOutput& console, std::filesystem::path dataDir, World world, SessionDefaults defaults,
                   std::optional<int64_t> fixedBot)
    : console_(console),
      dataDir_(std::move(dataDir)),
      defaults_(defaults),
      botNickname_(world.botNickname),
      bot_(fixedBot ? fixedBot : world.botId),
      botFixed_(bot_.has_value()),
      random_(std::random_device{}()),
      friends_(std::move(world.friends)),
      groups_(std::move(world.groups)) {
    // World messages are converted one by one; one that fails conversion is logged with its index
    // and left out while the rest load.
    for (size_t i = 0; i < world.messages.size(); ++i) {
        try {
            // No sessions exist yet, so StoreMessage caches nothing here; history_ is what Verify
            // later copies into each new session.
            history_.push_back(HistoryEntry(world.messages[i]));
        } catch (const ApiError& error) {
            console_.Log(LogLevel::Warning, kIdentity,
                         "World message " + std::to_string(i) + " left out: " + error.body);
        }
    }
}

// Turns a world message into a stored one through the same chain conversion as outgoing messages,
// with the world's image and voice folders.
StoredMessage BotWorld::HistoryEntry(const HistoryMessage& entry) {
    // Friend messages need no group; for group and temp messages a missing group leaves the
    // context's group null.
    Group* group = entry.kind == MessageKind::Friend ? nullptr : FindGroup(entry.groupId);
    ChainContext context{entry.kind, group, dataDir_ / "images", dataDir_ / "voices"};
    Json content = ConvertChain(ParseOutgoingChain(entry.messageChain), context);
    if (content.empty()) throw ApiError::Internal("java.lang.IllegalArgumentException", "message is empty");
    // A senderId of 0 marks a message the bot sent.
    bool fromBot = entry.senderId == 0;
    // A bot message in a group is stored with peer 0, since SenderJson then answers with the bot
    // itself; friend and temp messages keep the peer either way.
    int64_t peer = entry.kind == MessageKind::Group && fromBot ? 0 : entry.peerId;
    return StoreMessage(entry.kind, entry.groupId, peer, fromBot, content, std::nullopt);
}

// ---------------------------------------------------------------- sessions

std::string BotWorld::Auth() {
    // 62 characters; sizeof counts the terminating null, hence the "- 2" below to get the last
    // index 61.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::lock_guard lock(mutex_);
    // Expired sessions are swept on each Auth, so keys of dead sessions become free again.
    DropExpiredSessions();
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string key;
    // Draws 8 random characters and draws again while the key is already taken, so keys are unique
    // among live sessions.
    do {
        key.clear();
        for (int i = 0; i < 8; ++i) key += kAlphabet[pick(random_)];
    } while (sessions_.count(key) != 0);
    // A fresh session starts unverified; Verify fills in its bot, settings and cache.
    Session& session = sessions_[key];
    session.created = session.lastUse = Clock::now();
    return key;
}

// Called under mutex_ by Auth and EnqueueEvent; websocket sessions are kept regardless of age.
void BotWorld::DropExpiredSessions() {
    Clock::time_point now = Clock::now();
    std::erase_if(sessions_, [&](const auto& entry) {
        const Session& session = entry.second;
        if (session.websocket) return false;
        return session.verified ? now - session.lastUse > kIdleLifetime : now - session.created > kUnverifiedLifetime;
    });
}

// Caller must hold mutex_. Unknown keys and expired sessions both give state 3; an expired session
// is erased on the spot, so a second call with the same key also gets 3.
BotWorld::Session& BotWorld::SessionFor(const std::string& key, bool mustBeVerified) {
    auto found = sessions_.find(key);
    if (found == sessions_.end()) throw ApiError::State(3);
    Session& session = found->second;
    // The same expiry rule as DropExpiredSessions, applied to this one key without sweeping the
    // rest.
    Clock::time_point now = Clock::now();
    bool expired = !session.websocket && (session.verified ? now - session.lastUse > kIdleLifetime
                                                           : now - session.created > kUnverifiedLifetime);
    if (expired) {
        sessions_.erase(found);
        throw ApiError::State(3);
    }
    // State 3 is checked before state 4, so an expired unverified session reports 3.
    if (mustBeVerified && !session.verified) throw ApiError::State(4);
    // Each successful lookup renews the idle timer, including lookups that only read.
    session.lastUse = now;
    return session;
}

void BotWorld::RequireVerified(const std::string& key) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
}

// Verifying an already verified session returns at once, keeping its settings and cache.
void BotWorld::Verify(const std::string& key, int64_t qq) {
    std::lock_guard lock(mutex_);
    Session& session = SessionFor(key, false);
    if (session.verified) return;
    // State 2 for a non-positive number or one other than the bot already known, e.g. bot 111
    // verified, then 222 is refused.
    if (qq <= 0 || (bot_ && *bot_ != qq)) throw ApiError::State(2);
    // With no bot yet the first verified number becomes the bot for the rest of the run.
    if (!bot_) {
        bot_ = qq;
        console_.Log(LogLevel::Info, kIdentity, SimulatedBotText(qq));
    }
    session.verified = true;
    session.bot = qq;
    // Settings come from the configured defaults; the limit actually enforced starts at 4096
    // whatever cacheSize says, and only SetSessionConfig changes it.
    session.websocket = defaults_.enableWebsocket;
    session.reportedCacheSize = defaults_.cacheSize;
    session.cacheLimit = kDefaultCacheLimit;
    // The new session sees the world's messages by id at once, so they can be quoted, recalled or
    // fetched.
    for (const StoredMessage& message : history_) CacheMessage(session, message);
}

// The number must be the bot (state 2) and the one this session verified with (state 5); on
// success the key stops working at once.
void BotWorld::Release(const std::string& key, int64_t qq) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    if (!bot_ || *bot_ != qq) throw ApiError::State(2);
    if (session.bot != qq) throw ApiError::State(5);
    sessions_.erase(key);
}

// ---------------------------------------------------------------- contacts

Friend* BotWorld::FindFriend(int64_t id) { return FindById(friends_, id); }

Group* BotWorld::FindGroup(int64_t id) { return FindById(groups_, id); }

// Missing groups and, below, missing members both report state 5.
Group& BotWorld::RequireGroup(int64_t id) {
    Group* group = FindGroup(id);
    if (group == nullptr) throw ApiError::State(5);
    return *group;
}

Member& BotWorld::RequireMember(Group& group, int64_t id) {
    Member* member = group.FindMember(id);
    if (member == nullptr) throw ApiError::State(5);
    return *member;
}

// Administrator and owner pass; only a plain member bot is refused with state 10.
void BotWorld::RequireBotAdmin(const Group& group) {
    if (group.botPermission == Permission::Member) throw ApiError::State(10);
}

// The bot is not in members, so it is built here from the group's bot permission and bot mute; its
// id is 0 while no bot is known.
Json BotWorld::BotAsMember(const Group& group) const {
    Member bot{bot_.value_or(0), botNickname_, "", "", group.botPermission, group.botMutedUntil};
    return MemberJson(bot, group);
}

// null both when no operator was given and when the id is not a member of the group.
Json BotWorld::OperatorJson(const Group& group, std::optional<int64_t> operatorId) {
    if (!operatorId) return nullptr;
    const Member* member = group.FindMember(*operatorId);
    return member ? MemberJson(*member, group) : Json(nullptr);
}

Json BotWorld::FriendList(const std::string& key) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Json list = Json::array();
    for (const Friend& contact : friends_) list.push_back(FriendJson(contact));
    return list;
}

Json BotWorld::GroupList(const std::string& key) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Json list = Json::array();
    for (const Group& group : groups_) list.push_back(GroupJson(group));
    return list;
}

Json BotWorld::MemberList(const std::string& key, int64_t groupId) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    // Unknown group gives state 5 after the session check has passed.
    const Group& group = RequireGroup(groupId);
    Json list = Json::array();
    for (const Member& member : group.members) list.push_back(MemberJson(member, group));
    return list;
}

// ---------------------------------------------------------------- messages

StoredMessage BotWorld::StoreMessage(MessageKind kind, int64_t groupId, int64_t peer, bool fromBot, const Json& content,
                                     const std::optional<Json>& quote) {
    // Messages are numbered from nextMessageId_ in storage order, shared by all kinds and all
    // sessions.
    StoredMessage message;
    message.id = nextMessageId_++;
    message.time = Now();
    message.kind = kind;
    message.groupId = groupId;
    message.peerId = peer;
    message.fromBot = fromBot;
    message.chain = Json::array();
    // Every stored chain starts with a Source element carrying the id and time, then the quote if
    // any, then the content.
    message.chain.push_back(Json{{"type", "Source"}, {"id", message.id}, {"time", message.time}});
    if (quote) message.chain.push_back(*quote);
    for (const Json& element : content) message.chain.push_back(element);
    // Every verified session caches every message of its bot from verify on.
    for (auto& [key, session] : sessions_) {
        if (session.verified) CacheMessage(session, message);
    }
    return message;
}

// cache maps id to message and cacheOrder keeps ids oldest first; both must change together.
void BotWorld::CacheMessage(Session& session, const StoredMessage& message) {
    session.cache[message.id] = message;
    session.cacheOrder.push_back(message.id);
    // One entry out per entry in, so a lowered limit is reached gradually.
    if (session.cacheOrder.size() > session.cacheLimit) {
        session.cache.erase(session.cacheOrder.front());
        session.cacheOrder.pop_front();
    }
}

Json BotWorld::SenderJson(const StoredMessage& message) {
    if (message.kind == MessageKind::Friend) {
        Friend* contact = FindFriend(message.peerId);
        return FriendJson(contact ? *contact : Friend{message.peerId, "", ""});
    }
    Group* group = FindGroup(message.groupId);
    // Placeholder for a removed group: empty name and announcement, bot as plain member, not
    // muted, no members.
    Group fallback{message.groupId, "", "", true, false, Permission::Member, 0, {}};
    const Group& where = group ? *group : fallback;
    // Bot group messages were stored with peer 0, so the sender is the bot itself rather than a
    // member lookup.
    if (message.kind == MessageKind::Group && message.fromBot) return BotAsMember(where);
    const Member* member = where.FindMember(message.peerId);
    return MemberJson(member ? *member : Member{message.peerId, "", "", "", Permission::Member, 0}, where);
}

// The event shape used both for messages received by the bot and for fetching a cached message by
// id.
Json BotWorld::MessageEventJson(const StoredMessage& message) {
    Json event;
    event["type"] = MessageTypeName(message.kind);
    event["messageChain"] = message.chain;
    event["sender"] = SenderJson(message);
    return event;
}

int32_t BotWorld::Send(Session& session, MessageKind kind, Group* group, int64_t peer, std::optional<int32_t> quote,
                       const std::vector<Json>& elements) {
    std::optional<Json> quoteElement;
    // A quote must name a message in this session's cache; anything else, including one already
    // dropped from the cache, gives state 5.
    if (quote) {
        auto found = session.cache.find(*quote);
        if (found == session.cache.end()) throw ApiError::State(5);
        const StoredMessage& origin = found->second;
        bool inGroup = origin.kind == MessageKind::Group;
        Json element;
        element["type"] = "Quote";
        element["id"] = origin.id;
        // For a friend message from 123 to bot 999: senderId 123, targetId 999, groupId 0; for a
        // bot message to 123 the two ids swap.
        element["senderId"] = origin.fromBot ? *bot_ : origin.peerId;
        element["targetId"] = inGroup ? origin.groupId : (origin.fromBot ? origin.peerId : *bot_);
        element["groupId"] = inGroup ? origin.groupId : 0;
        element["origin"] = origin.chain;
        quoteElement = element;
    }
    ChainContext context{kind, group, dataDir_ / "images", dataDir_ / "voices"};
    // Conversion runs before the mute and length checks, so an empty or invalid chain fails first.
    Json content = ConvertChain(elements, context);
    if (content.empty()) throw ApiError::Internal("java.lang.IllegalArgumentException", "message is empty");
    // Muting silences the bot in the group itself; temporary chats go on.
    if (kind == MessageKind::Group && group->BotIsMuted(Now())) throw ApiError::State(20);
    // Checked after mute, so a muted bot gets state 20 even for an overlong message.
    if (ChainTextSize(content) > kMaxMessageBytes) throw ApiError::State(30);
    // Recorded as sent by the bot in every verified session's cache; the returned id is what the
    // client can quote or recall.
    int32_t id = StoreMessage(kind, group ? group->id : 0, peer, true, content, quoteElement).id;
    // Log target reads e.g. "Friend(123)", "Group(456)" or "Temp(456/123)".
    std::string where = kind == MessageKind::Friend ? "Friend(" + std::to_string(peer) + ")"
                        : kind == MessageKind::Group
                            ? "Group(" + std::to_string(group->id) + ")"
                            : "Temp(" + std::to_string(group->id) + "/" + std::to_string(peer) + ")";
    console_.Log(LogLevel::Info, kIdentity, where + " <- " + ChainSummary(content));
    return id;
}

int32_t BotWorld::SendFriendMessage(const std::string& key, std::optional<int64_t> target, std::optional<int32_t> quote,
                                    const std::vector<Json>& chain) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    // A missing target and an unknown friend both give state 5.
    Friend* contact = target ? FindFriend(*target) : nullptr;
    if (contact == nullptr) throw ApiError::State(5);
    return Send(session, MessageKind::Friend, nullptr, contact->id, quote, chain);
}

int32_t BotWorld::SendGroupMessage(const std::string& key, std::optional<int64_t> target, std::optional<int32_t> quote,
                                   const std::vector<Json>& chain) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    Group* group = target ? FindGroup(*target) : nullptr;
    if (group == nullptr) throw ApiError::State(5);
    return Send(session, MessageKind::Group, group, 0, quote, chain);
}

int32_t BotWorld::SendTempMessage(const std::string& key, std::optional<int64_t> qq, std::optional<int64_t> groupId,
                                  std::optional<int32_t> quote, const std::vector<Json>& chain) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    // Both the member number and the group are needed; the member must currently be in the group.
    if (!qq || !groupId) throw ApiError::State(5);
    Group& group = RequireGroup(*groupId);
    RequireMember(group, *qq);
    return Send(session, MessageKind::Temp, &group, *qq, quote, chain);
}

// Looks the message up in this session's cache only; state 5 if it is absent.
void BotWorld::Recall(const std::string& key, int32_t messageId) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    auto found = session.cache.find(messageId);
    if (found == session.cache.end()) throw ApiError::State(5);
    const StoredMessage& message = found->second;
    // The recalled flag is set in every session's cache, so a message recalled from one session is
    // refused here from all.
    if (message.recalled) {
        throw ApiError::BadRequest("[mirai:source:" + std::to_string(messageId) + "] had already been recalled.");
    }
    Group* group = message.kind == MessageKind::Group ? FindGroup(message.groupId) : nullptr;
    // The bot may recall its own messages anywhere; someone else's only in a group where the bot
    // outranks the author, an unknown author counting as a plain member.
    if (!message.fromBot) {
        if (message.kind != MessageKind::Group) throw ApiError::BadRequest("can only recall a message sent by bot");
        if (group == nullptr) throw ApiError::State(5);
        const Member* author = group->FindMember(message.peerId);
        Permission authorRank = author ? author->permission : Permission::Member;
        if (!Outranks(group->botPermission, authorRank)) throw ApiError::State(10);
    }
    // Copied before MarkRecalled so the event below is built from the stored fields.
    StoredMessage recalled = message;
    MarkRecalled(messageId);
    console_.Log(LogLevel::Info, kIdentity, "Recalled message " + std::to_string(messageId));
    // Only group recalls produce an event; friend and temp recalls are only logged.
    if (group != nullptr) {
        Json event;
        event["type"] = "GroupRecallEvent";
        event["authorId"] = recalled.fromBot ? *bot_ : recalled.peerId;
        event["messageId"] = recalled.id;
        // Only the low 16 bits of the time are sent, e.g. 70000 becomes 4464.
        event["time"] = recalled.time & 0xFFFF;
        event["group"] = GroupJson(*group);
        event["operator"] = nullptr;
        EnqueueEvent(event);
    }
}

// Peek (remove false) requires a positive count; fetch (remove true) accepts 0 and returns an
// empty list, and a negative count fails with the capacity message.
Json BotWorld::ReadQueue(const std::string& key, int count, bool newestFirst, bool remove) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    if (!remove && count <= 0) {
        throw ApiError::Internal("java.lang.IllegalArgumentException",
                                 "Requested element count " + std::to_string(count) + " should be positive");
    }
    if (count < 0)
        throw ApiError::Internal("java.lang.IllegalArgumentException", "Illegal Capacity: " + std::to_string(count));
    Json data = Json::array();
    // At most the queue length, e.g. count 10 on 3 events takes 3.
    size_t taken = std::min(static_cast<size_t>(count), session.events.size());
    for (size_t i = 0; i < taken; ++i) {
        // With 5 events and count 3, newestFirst yields events 4, 3, 2 and otherwise 0, 1, 2.
        data.push_back(newestFirst ? session.events[session.events.size() - 1 - i] : session.events[i]);
    }
    // Fetching removes exactly the entries returned, from the same end they were read.
    if (remove) {
        if (newestFirst)
            session.events.erase(session.events.end() - static_cast<std::ptrdiff_t>(taken), session.events.end());
        else
            session.events.erase(session.events.begin(), session.events.begin() + static_cast<std::ptrdiff_t>(taken));
    }
    // Answered in the code, errorMessage and data shape directly rather than as a bare result.
    Json answer;
    answer["code"] = 0;
    answer["errorMessage"] = "";
    answer["data"] = std::move(data);
    return answer;
}

Json BotWorld::CountMessage(const std::string& key) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    Json answer;
    answer["code"] = 0;
    answer["errorMessage"] = "";
    answer["data"] = session.events.size();
    return answer;
}

Json BotWorld::GetSessionConfig(const std::string& key) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    Json config;
    config["sessionKey"] = key;
    config["cacheSize"] = session.reportedCacheSize;
    config["enableWebsocket"] = session.websocket;
    return config;
}

void BotWorld::SetSessionConfig(const std::string& key, std::optional<int32_t> cacheSize,
                                std::optional<bool> websocket) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    if (cacheSize) {
        // The reported size keeps the value as given, while the enforced limit is at least 1, so 0
        // or -5 both limit the cache to 1.
        session.reportedCacheSize = *cacheSize;
        session.cacheLimit = static_cast<size_t>(std::max(*cacheSize, 1));
    }
    if (websocket) {
        // Switching on empties the queue; from then on events only go to channels.
        if (*websocket && !session.websocket) session.events.clear();
        session.websocket = *websocket;
    }
}

Json BotWorld::MessageFromId(const std::string& key, int32_t messageId) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    // Only this session's cache is searched, so messages stored before it verified are found only
    // if they came from the world file.
    auto found = session.cache.find(messageId);
    if (found == session.cache.end()) throw ApiError::State(5);
    Json answer;
    answer["code"] = 0;
    answer["errorMessage"] = "";
    answer["data"] = MessageEventJson(found->second);
    return answer;
}

// ---------------------------------------------------------------- administration

void BotWorld::SetMuteAll(const std::string& key, int64_t groupId, bool mute) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    // Needs administrator or owner; state 10 otherwise.
    RequireBotAdmin(group);
    bool origin = group.muteAll;
    group.muteAll = mute;
    console_.Log(LogLevel::Info, kIdentity,
                 "Group(" + std::to_string(groupId) + ") mute all: " + (mute ? "on" : "off"));
    // The change is logged even when the value is unchanged, but an event is sent only on a real
    // change.
    if (origin == mute) return;
    Json event;
    event["type"] = "GroupMuteAllEvent";
    event["origin"] = origin;
    event["new"] = mute;
    event["current"] = mute;
    event["group"] = GroupJson(group);
    event["operator"] = nullptr;
    EnqueueEvent(event);
}

void BotWorld::Mute(const std::string& key, int64_t groupId, int64_t memberId, int32_t seconds) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    // Refusing the bot itself comes before the member lookup, since the bot is never in members.
    if (bot_ && memberId == *bot_) throw ApiError::BadRequest("A bot can't mute itself.");
    Member& member = RequireMember(group, memberId);
    // Rank is checked before the duration, so a too-long mute on a higher-ranked member reports
    // state 10.
    if (!Outranks(group.botPermission, member.permission)) throw ApiError::State(10);
    if (seconds < 1 || seconds > kMaxMuteSeconds) {
        throw ApiError::Internal("java.lang.IllegalArgumentException", "durationSeconds must be in 1.." +
                                                                           std::to_string(kMaxMuteSeconds) +
                                                                           ", but was " + std::to_string(seconds));
    }
    // The deadline is absolute wall-clock seconds; a later call overwrites it rather than
    // extending it.
    member.mutedUntil = Now() + seconds;
    console_.Log(LogLevel::Info, kIdentity,
                 "Group(" + std::to_string(groupId) + ") muted " + std::to_string(memberId) + " for " +
                     std::to_string(seconds) + "s");
    Json event;
    event["type"] = "MemberMuteEvent";
    event["durationSeconds"] = seconds;
    event["member"] = MemberJson(member, group);
    event["operator"] = nullptr;
    EnqueueEvent(event);
}

void BotWorld::Unmute(const std::string& key, int64_t groupId, int64_t memberId) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    Member& member = RequireMember(group, memberId);
    // Unlike Mute, there is no self check; the bot id is not a member, so it gives state 5.
    if (!Outranks(group.botPermission, member.permission)) throw ApiError::State(10);
    member.mutedUntil = 0;
    console_.Log(LogLevel::Info, kIdentity,
                 "Group(" + std::to_string(groupId) + ") unmuted " + std::to_string(memberId));
    Json event;
    event["type"] = "MemberUnmuteEvent";
    event["member"] = MemberJson(member, group);
    event["operator"] = nullptr;
    EnqueueEvent(event);
}

void BotWorld::Kick(const std::string& key, int64_t groupId, int64_t memberId, const std::string& message) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    Member& member = RequireMember(group, memberId);
    if (!Outranks(group.botPermission, member.permission)) throw ApiError::State(10);
    // The event is built before the member is erased, because the member reference is gone
    // afterwards.
    Json event;
    event["type"] = "MemberLeaveEventKick";
    event["member"] = MemberJson(member, group);
    event["operator"] = nullptr;
    // The kick message appears only in the log line.
    std::erase_if(group.members, [&](const Member& m) { return m.id == memberId; });
    console_.Log(LogLevel::Info, kIdentity,
                 "Group(" + std::to_string(groupId) + ") kicked " + std::to_string(memberId) +
                     (message.empty() ? "" : ": " + message));
    EnqueueEvent(event);
}

Json BotWorld::GetGroupConfig(const std::string& key, int64_t groupId) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    const Group& group = RequireGroup(groupId);
    Json config;
    config["name"] = group.name;
    config["announcement"] = group.announcement;
    // These three flags are always reported false; SetGroupConfig does not store them.
    config["confessTalk"] = false;
    config["allowMemberInvite"] = group.allowMemberInvite;
    config["autoApprove"] = false;
    config["anonymousChat"] = false;
    return config;
}

void BotWorld::SetGroupConfig(const std::string& key, int64_t groupId, const GroupConfigChange& change) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    // Any change at all needs administrator or owner, even a name-only change.
    RequireBotAdmin(group);
    if (change.name) group.name = *change.name;
    if (change.announcement) group.announcement = *change.announcement;
    if (change.allowMemberInvite) group.allowMemberInvite = *change.allowMemberInvite;
    console_.Log(LogLevel::Info, kIdentity, "Group(" + std::to_string(groupId) + ") config changed");
}

Json BotWorld::GetMemberInfo(const std::string& key, int64_t groupId, int64_t memberId) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    const Member& member = RequireMember(group, memberId);
    Json info;
    info["name"] = member.card;
    info["specialTitle"] = member.specialTitle;
    return info;
}

void BotWorld::SetMemberInfo(const std::string& key, int64_t groupId, int64_t memberId,
                             const MemberInfoChange& change) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    Member& member = RequireMember(group, memberId);
    // Both rights are checked before anything is written, so a request with a name and a title
    // either changes both or neither.
    if (change.name && !Outranks(group.botPermission, member.permission)) throw ApiError::State(10);
    // Special titles need the bot to be owner; a card needs only that the bot outranks the member.
    if (change.specialTitle && group.botPermission != Permission::Owner) throw ApiError::State(10);
    if (change.name) member.card = *change.name;
    if (change.specialTitle) member.specialTitle = *change.specialTitle;
    console_.Log(LogLevel::Info, kIdentity,
                 "Group(" + std::to_string(groupId) + ") member " + std::to_string(memberId) + " info changed");
}

// Caller must hold mutex_. Unknown or expired keys still give state 3, but a live unverified
// session gets a Java cast exception instead of state 4.
void BotWorld::RequireUploadSession(const std::string& key) {
    Session& session = SessionFor(key, false);
    if (!session.verified) {
        throw ApiError::Internal("java.lang.ClassCastException",
                                 "class net.mamoe.mirai.api.http.data.TempSession cannot be cast to class "
                                 "net.mamoe.mirai.api.http.data.AuthedSession");
    }
}

std::optional<std::filesystem::path> BotWorld::SaveUpload(const char* folderName, const std::string& fileName,
                                                          const std::string& bytes) {
    // Only the last path component is kept, so client names cannot point outside the folder.
    std::string name = BaseName(fileName);
    if (name.empty() || name == "." || name == "..") throw ApiError::BadRequest();
    std::filesystem::path folder = dataDir_ / folderName;
    std::error_code error;
    // Folder errors are not reported here; if the folder is missing the write below fails and
    // nullopt results.
    std::filesystem::create_directories(folder, error);
    std::filesystem::path saved = std::filesystem::absolute(folder / name, error);
    // An existing file of the same name is overwritten.
    std::ofstream out(saved, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // close flushes, so the stream state checked here also covers the flushed bytes.
    if (!out) return std::nullopt;
    return saved;
}

Json BotWorld::UploadImage(const std::string& key, const std::string& type, const std::string& fileName,
                           const std::string& bytes) {
    std::lock_guard lock(mutex_);
    RequireUploadSession(key);
    // Friend and temp uploads need at least one friend, group uploads at least one group; every
    // failure gets the same error text.
    bool throughFriend = type == "friend" || type == "temp";
    if (!throughFriend && type != "group") throw ApiError::BadRequest("图片上传错误");
    if (throughFriend ? friends_.empty() : groups_.empty()) throw ApiError::BadRequest("图片上传错误");
    std::optional<std::filesystem::path> saved = SaveUpload("images", fileName, bytes);
    if (!saved) throw ApiError::BadRequest("图片上传错误");
    // The id is derived from the file's bytes, not its name.
    std::string imageId = ImageIdFor(bytes);
    console_.Log(LogLevel::Info, kIdentity, "Image uploaded: " + imageId + " (" + saved->filename().string() + ")");
    Json answer;
    answer["imageId"] = imageId;
    answer["url"] = ImageUrlFor(imageId);
    answer["path"] = saved->string();
    return answer;
}

Json BotWorld::UploadVoice(const std::string& key, const std::string& type, const std::string& fileName,
                           const std::string& bytes) {
    std::lock_guard lock(mutex_);
    RequireUploadSession(key);
    // The plug-in stores the file before it looks at the type.
    std::optional<std::filesystem::path> saved = SaveUpload("voices", fileName, bytes);
    // A bad type or empty group list still leaves the saved file in place.
    if (!saved || type != "group" || groups_.empty()) throw ApiError::BadRequest("语音上传错误");
    std::string voiceId = VoiceIdFor(bytes);
    console_.Log(LogLevel::Info, kIdentity, "Voice uploaded: " + voiceId + " (" + saved->filename().string() + ")");
    Json answer;
    answer["voiceId"] = voiceId;
    answer["url"] = nullptr;
    answer["path"] = saved->string();
    return answer;
}

std::vector<std::string> BotWorld::SendImageMessage(const std::string& key, std::optional<int64_t> target,
                                                    std::optional<int64_t> qq, std::optional<int64_t> groupId,
                                                    const std::vector<std::string>& urls) {
    std::lock_guard lock(mutex_);
    Session& session = VerifiedSession(key);
    MessageKind kind = MessageKind::Friend;
    Group* group = nullptr;
    int64_t peer = 0;
    // A target is tried as a friend first and only then as a group, so an id in both lists is sent
    // to the friend.
    if (target) {
        if (Friend* contact = FindFriend(*target)) {
            peer = contact->id;
        } else {
            kind = MessageKind::Group;
            group = &RequireGroup(*target);
        }
    } else if (qq && groupId) {
        kind = MessageKind::Temp;
        group = &RequireGroup(*groupId);
        peer = RequireMember(*group, *qq).id;
    } else if (qq) {
        Friend* contact = FindFriend(*qq);
        if (contact == nullptr) throw ApiError::State(5);
        peer = contact->id;
    } else if (groupId) {
        kind = MessageKind::Group;
        group = &RequireGroup(*groupId);
    } else {
        throw ApiError::BadRequest("target、qq、group不可全为null");
    }
    std::vector<Json> images;
    std::vector<std::string> imageIds;
    for (const std::string& url : urls) {
        // Nothing is downloaded; a text that is no URL fails as the download would.
        if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
            throw ApiError::Internal("java.net.MalformedURLException", "no protocol: " + url);
        }
        images.push_back(Json{{"type", "Image"}, {"url", url}});
        // Returned ids come from the URL text, one per URL in the given order.
        imageIds.push_back(ImageIdFor(url));
    }
    // Images go out as one message through the usual checks, so a muted bot still fails with state
    // 20.
    Send(session, kind, group, peer, std::nullopt, images);
    return imageIds;
}

// ---------------------------------------------------------------- simulated QQ side

BotWorld::Delivery BotWorld::EnqueueEvent(const Json& event) {
    // Sessions nobody uses any more must not collect events for ever.
    DropExpiredSessions();
    // Counts where the event went, for Delivered to report.
    Delivery delivery;
    for (auto& [key, session] : sessions_) {
        // Only verified sessions with websocket off queue events; websocket sessions get them
        // through channels instead.
        if (!session.verified || session.websocket) continue;
        session.events.push_back(event);
        ++delivery.sessions;
    }
    const std::string type = event.value("type", "");
    bool isMessage = type == "FriendMessage" || type == "GroupMessage" || type == "TempMessage";
    std::string text;
    for (auto& [id, channel] : channels_) {
        // An All channel takes everything; a Message channel takes only the three message types,
        // and any other channel only the rest.
        if (channel.kind != ChannelKind::All && (channel.kind == ChannelKind::Message) != isMessage) continue;
        // Serialised at most once per event and only if some channel takes it; invalid UTF-8 is
        // replaced rather than throwing.
        if (text.empty()) text = event.dump(-1, ' ', false, Json::error_handler_t::replace);
        // Sinks are called with mutex_ held.
        channel.sink(text);
        ++delivery.channels;
    }
    return delivery;
}

CommandOutcome BotWorld::Delivered(const std::string& what, Delivery delivery) {
    // E.g. "NudgeEvent queued for 2 session(s), sent to 1 channel(s)"; the channel part is left
    // out when there were none.
    std::string text = what + " queued for " + std::to_string(delivery.sessions) + " session(s)";
    if (delivery.channels > 0) text += ", sent to " + std::to_string(delivery.channels) + " channel(s)";
    return {true, text};
}

int64_t BotWorld::NextEventId() {
    // Request ids are Long and unique for the run, like QQ's.
    lastEventId_ = std::max(lastEventId_ + 1, Now() * 1000);
    return lastEventId_;
}

// ---------------------------------------------------------------- websocket channels

int BotWorld::ChannelRefusal(const std::string& key) {
    // Returns 0 when a channel may open, 10 when the session is verified but websocket is off, or
    // the session's own state code otherwise.
    std::lock_guard lock(mutex_);
    try {
        Session& session = VerifiedSession(key);
        return session.websocket ? 0 : 10;
    } catch (const ApiError& error) {
        return error.stateCode;
    }
}

int BotWorld::OpenChannel(ChannelKind kind, ChannelSink sink) {
    std::lock_guard lock(mutex_);
    // Channel ids increase for the run and are never reused.
    int id = nextChannelId_++;
    channels_.emplace(id, Channel{kind, std::move(sink)});
    return id;
}

void BotWorld::CloseChannel(int id) {
    std::lock_guard lock(mutex_);
    // Closing an unknown id does nothing.
    channels_.erase(id);
}

CommandOutcome BotWorld::Login(int64_t qq) {
    std::lock_guard lock(mutex_);
    // Console counterpart of verify: refuses numbers below 1 and any number other than an existing
    // bot.
    if (qq <= 0) return {false, "Not a QQ number: " + std::to_string(qq)};
    if (bot_ && *bot_ != qq) return {false, "The stand-in simulates one bot only: " + std::to_string(*bot_)};
    bot_ = qq;
    return {true, SimulatedBotText(qq)};
}

CommandOutcome BotWorld::ReceiveMessage(MessageKind kind, int64_t groupId, int64_t qq, const std::string& text) {
    std::lock_guard lock(mutex_);
    // Group and temp messages both need the group and a member in it; a temp message still records
    // the group id.
    if (kind == MessageKind::Friend) {
        if (FindFriend(qq) == nullptr) return {false, "No friend " + std::to_string(qq)};
    } else {
        Group* group = FindGroup(groupId);
        if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
        if (group->FindMember(qq) == nullptr) return {false, "No member " + std::to_string(qq)};
    }
    // Stored as not from the bot, so it is cached in every verified session and then announced as
    // a message event.
    StoredMessage message = StoreMessage(kind, groupId, qq, false, PlainChain(text), std::nullopt);
    return Delivered(MessageTypeName(kind) + " " + std::to_string(message.id), EnqueueEvent(MessageEventJson(message)));
}

// Cached copy of a message in any session, for recall events injected by hand.
const StoredMessage* BotWorld::FindCached(int32_t messageId) {
    for (auto& [key, session] : sessions_) {
        auto found = session.cache.find(messageId);
        if (found != session.cache.end()) return &found->second;
    }
    return nullptr;
}

void BotWorld::MarkRecalled(int32_t messageId) {
    for (auto& [key, session] : sessions_) {
        auto found = session.cache.find(messageId);
        if (found != session.cache.end()) found->second.recalled = true;
    }
}

// Caller must hold mutex_. Marks the message recalled in every cache even when none holds it, and
// uses the cached time when one is found, otherwise now.
Json BotWorld::RecallEvent(const char* type, int64_t authorId, int32_t messageId) {
    const StoredMessage* message = FindCached(messageId);
    int64_t time = message ? message->time : Now();
    MarkRecalled(messageId);
    Json event;
    event["type"] = type;
    event["authorId"] = authorId;
    event["messageId"] = messageId;
    event["time"] = time & 0xFFFF;
    return event;
}

CommandOutcome BotWorld::FriendRecall(int64_t qq, int32_t messageId) {
    std::lock_guard lock(mutex_);
    if (FindFriend(qq) == nullptr) return {false, "No friend " + std::to_string(qq)};
    Json event = RecallEvent("FriendRecallEvent", qq, messageId);
    // A friend recall is always by the friend itself.
    event["operator"] = qq;
    return Delivered("FriendRecallEvent", EnqueueEvent(event));
}

CommandOutcome BotWorld::GroupRecall(int64_t groupId, int64_t authorId, int32_t messageId,
                                     std::optional<int64_t> operatorId) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    // An operator, when given, must be a member; the author need not be.
    if (operatorId && group->FindMember(*operatorId) == nullptr)
        return {false, "No member " + std::to_string(*operatorId)};
    Json event = RecallEvent("GroupRecallEvent", authorId, messageId);
    event["group"] = GroupJson(*group);
    event["operator"] = OperatorJson(*group, operatorId);
    return Delivered("GroupRecallEvent", EnqueueEvent(event));
}

CommandOutcome BotWorld::MuteAllChanged(int64_t groupId, bool on, std::optional<int64_t> operatorId) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    if (operatorId && group->FindMember(*operatorId) == nullptr)
        return {false, "No member " + std::to_string(*operatorId)};
    Json event;
    event["type"] = "GroupMuteAllEvent";
    // origin is read before the new value is stored, and unlike SetMuteAll the event is sent even
    // when nothing changes.
    event["origin"] = group->muteAll;
    event["new"] = on;
    event["current"] = on;
    group->muteAll = on;
    event["group"] = GroupJson(*group);
    event["operator"] = OperatorJson(*group, operatorId);
    return Delivered("GroupMuteAllEvent", EnqueueEvent(event));
}

CommandOutcome BotWorld::MemberJoined(int64_t groupId, int64_t qq, const std::string& nickname) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    // The bot's own number cannot join as a member.
    if (group->FindMember(qq) != nullptr || (bot_ && *bot_ == qq)) {
        return {false, "Already a member: " + std::to_string(qq)};
    }
    group->members.push_back(Member{qq, nickname, "", "", Permission::Member, 0});
    Json event;
    event["type"] = "MemberJoinEvent";
    event["member"] = MemberJson(group->members.back(), *group);
    return Delivered("MemberJoinEvent", EnqueueEvent(event));
}

CommandOutcome BotWorld::MemberLeft(int64_t groupId, int64_t qq, bool kicked, std::optional<int64_t> operatorId) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    const Member* member = group->FindMember(qq);
    if (member == nullptr) return {false, "No member " + std::to_string(qq)};
    if (operatorId && group->FindMember(*operatorId) == nullptr)
        return {false, "No member " + std::to_string(*operatorId)};
    // Built before the member is erased, since member points into the vector being changed.
    Json event;
    event["type"] = kicked ? "MemberLeaveEventKick" : "MemberLeaveEventQuit";
    event["member"] = MemberJson(*member, *group);
    // Only a kick names an operator; a quit event has no operator field.
    if (kicked) event["operator"] = OperatorJson(*group, operatorId);
    std::erase_if(group->members, [&](const Member& m) { return m.id == qq; });
    return Delivered(event["type"].get<std::string>(), EnqueueEvent(event));
}

CommandOutcome BotWorld::MemberMuteChanged(int64_t groupId, int64_t qq, int32_t seconds,
                                           std::optional<int64_t> operatorId) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    Member* member = group->FindMember(qq);
    if (member == nullptr) return {false, "No member " + std::to_string(qq)};
    if (operatorId && group->FindMember(*operatorId) == nullptr)
        return {false, "No member " + std::to_string(*operatorId)};
    // Zero or negative seconds unmute; no upper bound is applied here, unlike Mute.
    member->mutedUntil = seconds > 0 ? Now() + seconds : 0;
    Json event;
    event["type"] = seconds > 0 ? "MemberMuteEvent" : "MemberUnmuteEvent";
    if (seconds > 0) event["durationSeconds"] = seconds;
    event["member"] = MemberJson(*member, *group);
    event["operator"] = OperatorJson(*group, operatorId);
    return Delivered(event["type"].get<std::string>(), EnqueueEvent(event));
}

CommandOutcome BotWorld::BotMuteChanged(int64_t groupId, int32_t seconds, int64_t operatorId) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    // Unlike the other injected events the operator is required and must be a member.
    const Member* by = group->FindMember(operatorId);
    if (by == nullptr) return {false, "No member " + std::to_string(operatorId)};
    group->botMutedUntil = seconds > 0 ? Now() + seconds : 0;
    Json event;
    event["type"] = seconds > 0 ? "BotMuteEvent" : "BotUnmuteEvent";
    if (seconds > 0) event["durationSeconds"] = seconds;
    event["operator"] = MemberJson(*by, *group);
    return Delivered(event["type"].get<std::string>(), EnqueueEvent(event));
}

CommandOutcome BotWorld::BotStateEvent(const std::string& type) {
    static const std::vector<std::string> kTypes = {"BotOnlineEvent", "BotOfflineEventActive", "BotOfflineEventForce",
                                                    "BotOfflineEventDropped", "BotReloginEvent"};
    std::lock_guard lock(mutex_);
    if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) return {false, "Unknown bot event " + type};
    // Needs a bot number, set by a verify or Login.
    if (!bot_) return {false, "No bot account yet: verify a session first"};
    Json event;
    event["type"] = type;
    event["qq"] = *bot_;
    return Delivered(type, EnqueueEvent(event));
}

// ---------------------------------------------------------------- leaving, nudges, requests

void BotWorld::Quit(const std::string& key, int64_t groupId) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    Group& group = RequireGroup(groupId);
    // An owner bot cannot leave; administrators and members can.
    if (group.botPermission == Permission::Owner) {
        throw ApiError::BadRequest("An owner cannot quit from a owning group");
    }
    // Built before the group is erased, since the reference becomes invalid afterwards.
    Json event;
    event["type"] = "BotLeaveEventActive";
    event["group"] = GroupJson(group);
    std::erase_if(groups_, [&](const Group& g) { return g.id == groupId; });
    console_.Log(LogLevel::Info, kIdentity, "Left Group(" + std::to_string(groupId) + ")");
    EnqueueEvent(event);
}

void BotWorld::SendNudge(const std::string& key, int64_t target, int64_t subject, const std::string& kind) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    // The bot counts as a friend of itself and as a member of every group.
    auto isFriend = [&](int64_t id) { return FindFriend(id) != nullptr || (bot_ && *bot_ == id); };
    if (kind == "Friend") {
        if (!isFriend(target) || !isFriend(subject)) throw ApiError::State(5);
    } else if (kind == "Group") {
        Group& group = RequireGroup(subject);
        if (group.FindMember(target) == nullptr && !(bot_ && *bot_ == target)) throw ApiError::State(5);
    } else {
        throw ApiError::Internal("java.lang.IllegalArgumentException", "戳一戳类型 " + kind + " 不存在");
    }
    // A nudge is only logged; no event is queued.
    console_.Log(LogLevel::Info, kIdentity,
                 kind + "(" + std::to_string(subject) + ") <- nudge " + std::to_string(target));
}

void BotWorld::RespondToRequest(RequestKind kind, const std::string& key, int64_t eventId, int64_t fromId,
                                int64_t groupId, int32_t operate) {
    std::lock_guard lock(mutex_);
    VerifiedSession(key);
    // operate 0 accepts and anything else refuses, except that even nonzero values on a join
    // request count as ignored, e.g. operate 2 is ignored and 1 refused.
    const char* verdict = operate == 0 ? "accepted" : "refused";
    if (kind == RequestKind::MemberJoin && operate != 0 && operate % 2 == 0) verdict = "ignored";
    console_.Log(LogLevel::Info, kIdentity,
                 "Request " + std::to_string(eventId) + " from " + std::to_string(fromId) + " " + verdict +
                     " (operate " + std::to_string(operate) + ")");
    // QQ answers nothing; an accepted request that was really made changes the world.
    auto pending = pendingRequests_.find(eventId);
    // The answer must match a pending request in id, kind, sender and group; otherwise only the
    // log line above remains.
    if (pending == pendingRequests_.end() || pending->second.kind != kind || pending->second.fromId != fromId ||
        pending->second.groupId != groupId) {
        return;
    }
    PendingRequest request = pending->second;
    // An ignored request stays pending, so a later answer can still accept it.
    if (std::string(verdict) != "ignored") pendingRequests_.erase(pending);
    if (operate != 0) return;
    Json event;
    if (kind == RequestKind::NewFriend) {
        // Accepting again after the contact already exists adds nothing and sends no event.
        if (FindFriend(fromId) != nullptr) return;
        friends_.push_back(Friend{fromId, request.nick, ""});
        event["type"] = "FriendAddEvent";
        event["friend"] = FriendJson(friends_.back());
    } else if (kind == RequestKind::MemberJoin) {
        Group* group = FindGroup(groupId);
        if (group == nullptr || group->FindMember(fromId) != nullptr) return;
        group->members.push_back(Member{fromId, request.nick, "", "", Permission::Member, 0});
        event["type"] = "MemberJoinEvent";
        event["member"] = MemberJson(group->members.back(), *group);
    } else {
        if (FindGroup(groupId) != nullptr) return;
        // An accepted invitation adds the group with the bot as a plain member and no members.
        groups_.push_back(Group{groupId, request.groupName, "", true, false, Permission::Member, 0, {}});
        event["type"] = "BotJoinGroupEvent";
        event["group"] = GroupJson(groups_.back());
    }
    EnqueueEvent(event);
}

CommandOutcome BotWorld::Nudge(std::optional<int64_t> groupId, int64_t fromId, int64_t target) {
    std::lock_guard lock(mutex_);
    Json subject;
    // With a group the sender must be a member and the subject is the group; without one the
    // sender must be a friend and is its own subject.
    if (groupId) {
        Group* group = FindGroup(*groupId);
        if (group == nullptr) return {false, "No group " + std::to_string(*groupId)};
        if (group->FindMember(fromId) == nullptr) return {false, "No member " + std::to_string(fromId)};
        subject["id"] = *groupId;
        subject["kind"] = "Group";
    } else {
        if (FindFriend(fromId) == nullptr) return {false, "No friend " + std::to_string(fromId)};
        subject["id"] = fromId;
        subject["kind"] = "Friend";
    }
    Json event;
    event["type"] = "NudgeEvent";
    event["fromId"] = fromId;
    event["target"] = target;
    event["subject"] = subject;
    event["action"] = "戳了戳";
    event["suffix"] = "";
    return Delivered("NudgeEvent", EnqueueEvent(event));
}

CommandOutcome BotWorld::FriendRequest(int64_t qq, const std::string& nick, const std::string& message) {
    std::lock_guard lock(mutex_);
    if (FindFriend(qq) != nullptr) return {false, "Already a friend: " + std::to_string(qq)};
    int64_t eventId = NextEventId();
    // Kept until answered, so RespondToRequest can add the friend with this nickname.
    pendingRequests_[eventId] = PendingRequest{RequestKind::NewFriend, qq, 0, nick, ""};
    Json event;
    event["type"] = "NewFriendRequestEvent";
    event["eventId"] = eventId;
    event["message"] = message;
    event["fromId"] = qq;
    event["groupId"] = 0;
    event["nick"] = nick;
    return Delivered("NewFriendRequestEvent " + std::to_string(eventId), EnqueueEvent(event));
}

CommandOutcome BotWorld::JoinRequest(int64_t groupId, int64_t qq, const std::string& nick, const std::string& message) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    if (group->FindMember(qq) != nullptr) return {false, "Already a member: " + std::to_string(qq)};
    int64_t eventId = NextEventId();
    // The group name is kept with the request although only the invitation uses it on acceptance.
    pendingRequests_[eventId] = PendingRequest{RequestKind::MemberJoin, qq, groupId, nick, group->name};
    Json event;
    event["type"] = "MemberJoinRequestEvent";
    event["eventId"] = eventId;
    event["message"] = message;
    event["fromId"] = qq;
    event["groupId"] = groupId;
    event["groupName"] = group->name;
    event["nick"] = nick;
    return Delivered("MemberJoinRequestEvent " + std::to_string(eventId), EnqueueEvent(event));
}

CommandOutcome BotWorld::Invitation(int64_t groupId, int64_t inviterId, const std::string& groupName) {
    std::lock_guard lock(mutex_);
    const Friend* inviter = FindFriend(inviterId);
    // Only a friend can invite, and the bot must not already be in the group.
    if (inviter == nullptr) return {false, "No friend " + std::to_string(inviterId)};
    if (FindGroup(groupId) != nullptr) return {false, "Already in group " + std::to_string(groupId)};
    int64_t eventId = NextEventId();
    pendingRequests_[eventId] =
        PendingRequest{RequestKind::BotInvited, inviterId, groupId, inviter->nickname, groupName};
    Json event;
    event["type"] = "BotInvitedJoinGroupRequestEvent";
    event["eventId"] = eventId;
    event["message"] = "";
    event["fromId"] = inviterId;
    event["groupId"] = groupId;
    event["groupName"] = groupName;
    event["nick"] = inviter->nickname;
    return Delivered("BotInvitedJoinGroupRequestEvent " + std::to_string(eventId), EnqueueEvent(event));
}

// ---------------------------------------------------------------- editing the world

CommandOutcome BotWorld::AddFriend(int64_t qq, const std::string& nickname) {
    std::lock_guard lock(mutex_);
    // New friends get an empty remark; the bot's own number is not checked here, unlike AddMember.
    return AddContact(friends_, Friend{qq, nickname, ""}, "friend");
}

CommandOutcome BotWorld::RemoveFriend(int64_t qq) {
    std::lock_guard lock(mutex_);
    return RemoveContact(friends_, qq, "friend");
}

CommandOutcome BotWorld::AddGroup(int64_t groupId, Permission botPermission, const std::string& name) {
    std::lock_guard lock(mutex_);
    // A new group starts with an empty announcement, member invites allowed, mute-all off, the bot
    // unmuted and no members.
    return AddContact(groups_, Group{groupId, name, "", true, false, botPermission, 0, {}}, "group");
}

CommandOutcome BotWorld::RemoveGroup(int64_t groupId) {
    std::lock_guard lock(mutex_);
    return RemoveContact(groups_, groupId, "group");
}

CommandOutcome BotWorld::AddMember(int64_t groupId, int64_t qq, Permission permission, const std::string& nickname) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    // The bot's own number and numbers below 1 are refused along with duplicates.
    if (qq <= 0 || group->FindMember(qq) != nullptr || (bot_ && *bot_ == qq)) {
        return {false, "Cannot add member " + std::to_string(qq)};
    }
    // A group has at most one owner: if the bot or any member is owner, another owner is refused.
    bool ownerTaken = group->botPermission == Permission::Owner ||
                      std::any_of(group->members.begin(), group->members.end(),
                                  [](const Member& m) { return m.permission == Permission::Owner; });
    if (permission == Permission::Owner && ownerTaken)
        return {false, "Group " + std::to_string(groupId) + " has an owner"};
    group->members.push_back(Member{qq, nickname, "", "", permission, 0});
    return {true, "Member " + std::to_string(qq) + " added to group " + std::to_string(groupId)};
}

CommandOutcome BotWorld::RemoveMember(int64_t groupId, int64_t qq) {
    std::lock_guard lock(mutex_);
    Group* group = FindGroup(groupId);
    if (group == nullptr) return {false, "No group " + std::to_string(groupId)};
    if (std::erase_if(group->members, [&](const Member& m) { return m.id == qq; }) == 0) {
        return {false, "No member " + std::to_string(qq)};
    }
    return {true, "Member " + std::to_string(qq) + " removed from group " + std::to_string(groupId)};
}

std::vector<std::string> BotWorld::Describe() {
    std::lock_guard lock(mutex_);
    int verified = 0;
    // Counts sessions that are verified among all live ones, expired but unswept sessions
    // included.
    for (const auto& [key, session] : sessions_) verified += session.verified ? 1 : 0;
    std::vector<std::string> lines;
    lines.push_back("Bot: " + (bot_ ? std::to_string(*bot_) : std::string("none yet (the first verify picks it)")) +
                    ", simulated, not logged in to QQ");
    lines.push_back("Sessions: " + std::to_string(sessions_.size()) + " (" + std::to_string(verified) + " verified)");
    for (const Friend& contact : friends_) {
        lines.push_back("Friend " + std::to_string(contact.id) + " " + contact.nickname);
    }
    for (const Group& group : groups_) {
        std::string members;
        // Member ids are joined with a leading space each, so a group with no members ends in
        // "members:".
        for (const Member& member : group.members) members.append(" ").append(std::to_string(member.id));
        lines.push_back("Group " + std::to_string(group.id) + " " + group.name + " (bot " +
                        PermissionName(group.botPermission) + (group.BotIsMuted(Now()) ? ", muted" : "") +
                        "), members:" + members);
    }
    return lines;
}

}  // namespace vkr::standin
