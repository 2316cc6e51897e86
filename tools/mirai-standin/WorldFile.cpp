/*
 * Turns the JSON text of a world file into a World, or into one error message that says where the
 * file is wrong. Each JSON object is wrapped in a Reader, which rejects unknown members and checks
 * each member's type as it is read. A failed check throws a WorldError labelled with the member's
 * path, and ParseWorld catches it and returns its text. Friends and groups are read before
 * messages, because each message is checked against the contacts already collected. Remaining mute
 * times become absolute end times by adding the caller's now.
 */
#include "tools/mirai-standin/WorldFile.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace vkr::standin {

namespace {

// Thrown inside the parser only, with the path of the faulty member.
struct WorldError {
    std::string text;
};

class Reader {
public:
    // Validation happens here: a non-object, or any member name outside allowed, throws before a
    // single value is read. A misspelt member is therefore reported instead of being silently
    // ignored.
    Reader(const Json& object, std::string where, std::set<std::string> allowed)
        : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) throw WorldError{where_ + " must be an object"};
        for (const auto& [name, value] : object_.items()) {
            if (allowed.count(name) == 0) throw WorldError{where_ + ": unknown member \"" + name + "\""};
        }
    }

    // A required member: absent or null throws, and so does anything but an integer above zero, so
    // 0, 1.5 or "123" are all rejected.
    int64_t Id(const char* name) const {
        const Json* value = Find(name);
        if (value == nullptr) throw WorldError{where_ + ": \"" + name + "\" is missing"};
        if (!value->is_number_integer() || value->get<int64_t>() <= 0) {
            throw WorldError{where_ + ": \"" + name + "\" must be a positive whole number"};
        }
        return value->get<int64_t>();
    }
    // An absent or null member gives nullopt. A present one still goes through Id, so it must be
    // positive.
    std::optional<int64_t> OptId(const char* name) const {
        return Find(name) ? std::optional<int64_t>(Id(name)) : std::nullopt;
    }
    // Absent means 0 seconds; a negative or fractional value throws.
    int64_t Seconds(const char* name) const {
        const Json* value = Find(name);
        if (value == nullptr) return 0;
        if (!value->is_number_integer() || value->get<int64_t>() < 0) {
            throw WorldError{where_ + ": \"" + name + "\" must be a whole number of seconds"};
        }
        return value->get<int64_t>();
    }
    std::string Text(const char* name, const std::string& fallback = "") const {
        const Json* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_string()) throw WorldError{where_ + ": \"" + name + "\" must be a string"};
        return value->get<std::string>();
    }
    bool Flag(const char* name, bool fallback) const {
        const Json* value = Find(name);
        if (value == nullptr) return fallback;
        if (!value->is_boolean()) throw WorldError{where_ + ": \"" + name + "\" must be true or false"};
        return value->get<bool>();
    }
    // Reads through Text with "MEMBER" as the fallback, so a missing permission makes an ordinary
    // member. Any other spelling than the three names throws.
    Permission Rank(const char* name) const {
        std::optional<Permission> permission = ParsePermission(Text(name, "MEMBER"));
        if (!permission) throw WorldError{where_ + ": \"" + name + "\" must be OWNER, ADMINISTRATOR or MEMBER"};
        return *permission;
    }
    // An absent array comes back as one shared static empty array, so callers can loop over it
    // without a special case. The static lives for the whole program, so the returned reference
    // stays valid.
    const Json& List(const char* name) const {
        static const Json kEmpty = Json::array();
        const Json* value = Find(name);
        if (value == nullptr) return kEmpty;
        if (!value->is_array()) throw WorldError{where_ + ": \"" + name + "\" must be an array"};
        return *value;
    }
    const std::string& Where() const { return where_; }

private:
    // A JSON null counts exactly as a missing member, so each reader's fallback applies to null
    // too.
    const Json* Find(const char* name) const {
        auto found = object_.find(name);
        return found == object_.end() || found->is_null() ? nullptr : &*found;
    }

    const Json& object_;
    std::string where_;
};

// Builds the path used in error messages, e.g. Item("groups", 2) gives "groups[2]".
std::string Item(const std::string& list, size_t index) { return list + "[" + std::to_string(index) + "]"; }

Friend ReadFriend(const Json& json, const std::string& where) {
    Reader reader(json, where, {"id", "nickname", "remark"});
    return Friend{reader.Id("id"), reader.Text("nickname"), reader.Text("remark")};
}

Member ReadMember(const Json& json, const std::string& where, int64_t now) {
    Reader reader(json, where, {"id", "nickname", "memberName", "specialTitle", "permission", "muteTimeRemaining"});
    int64_t muted = reader.Seconds("muteTimeRemaining");
    // With now 1000 and a muteTimeRemaining of 60, the member stores 1060 as the mute's end; 0 or
    // an absent value stores 0.
    return Member{reader.Id("id"),           reader.Text("nickname"),
                  reader.Text("memberName"), reader.Text("specialTitle"),
                  reader.Rank("permission"), muted > 0 ? now + muted : 0};
}

Group ReadGroup(const Json& json, const std::string& where, int64_t now) {
    Reader reader(json, where,
                  {"id", "name", "permission", "announcement", "allowMemberInvite", "muteAll", "botMuteTimeRemaining",
                   "members"});
    int64_t muted = reader.Seconds("botMuteTimeRemaining");
    Group group{reader.Id("id"),
                reader.Text("name"),
                reader.Text("announcement"),
                reader.Flag("allowMemberInvite", true),
                reader.Flag("muteAll", false),
                reader.Rank("permission"),
                muted > 0 ? now + muted : 0,
                {}};
    const Json& members = reader.List("members");
    // The bot counts toward the single owner allowed, so where the bot is OWNER no listed member
    // may be OWNER.
    int owners = group.botPermission == Permission::Owner ? 1 : 0;
    for (size_t i = 0; i < members.size(); ++i) {
        Member member = ReadMember(members[i], Item(where + ".members", i), now);
        // Checked against the members pushed so far, so the second occurrence of an id is the one
        // reported.
        if (group.FindMember(member.id)) throw WorldError{Item(where + ".members", i) + ": member listed twice"};
        owners += member.permission == Permission::Owner ? 1 : 0;
        group.members.push_back(member);
    }
    // E.g. a bot that is OWNER plus one OWNER member makes owners 2, and the group fails.
    if (owners > 1) throw WorldError{where + ": a group has one owner, the bot included"};
    return group;
}

HistoryMessage ReadMessage(const Json& json, const std::string& where, const World& world) {
    Reader reader(json, where, {"type", "group", "sender", "target", "messageChain"});
    HistoryMessage message;
    std::string type = reader.Text("type");
    if (type == "FriendMessage")
        message.kind = MessageKind::Friend;
    else if (type == "GroupMessage")
        message.kind = MessageKind::Group;
    else if (type == "TempMessage")
        message.kind = MessageKind::Temp;
    else
        throw WorldError{where + ": \"type\" must be FriendMessage, GroupMessage or TempMessage"};
    std::optional<int64_t> sender = reader.OptId("sender");
    std::optional<int64_t> target = reader.OptId("target");
    bool inGroup = message.kind == MessageKind::Group;
    // Three shapes are rejected: both sender and target, a group message with a target, and a
    // friend or temp message with neither. A group message therefore has a sender (received) or
    // nothing (the bot sent it), and the other kinds have exactly one of the two.
    if ((sender && target) || (inGroup && target) || (!inGroup && !sender && !target)) {
        throw WorldError{where + (inGroup ? ": give \"sender\", or nothing when the bot sent it"
                                          : ": give \"sender\" (received) or \"target\" (sent by the bot)")};
    }
    message.senderId = sender.value_or(0);
    // peerId is whoever the bot talked with: the sender when the message was received, otherwise
    // the target. In a group message sent by the bot, both ids stay 0.
    message.peerId = sender ? *sender : target.value_or(0);
    if (message.kind != MessageKind::Friend) {
        message.groupId = reader.Id("group");
        auto group = std::find_if(world.groups.begin(), world.groups.end(),
                                  [&](const Group& g) { return g.id == message.groupId; });
        if (group == world.groups.end()) throw WorldError{where + ": no group " + std::to_string(message.groupId)};
        // Only the bot's own group message has no peer to look up. Every other group or temp
        // message needs its peer to be a member of that group, and that includes a temp message's
        // target.
        bool botInGroup = inGroup && !sender;
        if (!botInGroup && group->FindMember(message.peerId) == nullptr) {
            throw WorldError{where + ": no member " + std::to_string(message.peerId)};
        }
    } else if (std::none_of(world.friends.begin(), world.friends.end(),
                            [&](const Friend& f) { return f.id == message.peerId; })) {
        throw WorldError{where + ": no friend " + std::to_string(message.peerId)};
    }
    // An absent chain reads as the empty array and fails here; the elements themselves are stored
    // unchecked.
    message.messageChain = reader.List("messageChain");
    if (message.messageChain.empty()) throw WorldError{where + ": \"messageChain\" is empty"};
    return message;
}

World ReadWorld(const Json& json, int64_t now) {
    Reader reader(json, "the world", {"bot", "friends", "groups", "messages"});
    World world;
    // The bot object is optional; without it botId stays unset and the default nickname is kept.
    if (json.contains("bot")) {
        Reader bot(json["bot"], "bot", {"id", "nickname"});
        world.botId = bot.OptId("id");
        world.botNickname = bot.Text("nickname", world.botNickname);
    }
    const Json& friends = reader.List("friends");
    for (size_t i = 0; i < friends.size(); ++i) {
        Friend contact = ReadFriend(friends[i], Item("friends", i));
        for (const Friend& known : world.friends) {
            if (known.id == contact.id) throw WorldError{Item("friends", i) + ": friend listed twice"};
        }
        world.friends.push_back(contact);
    }
    const Json& groups = reader.List("groups");
    for (size_t i = 0; i < groups.size(); ++i) {
        Group group = ReadGroup(groups[i], Item("groups", i), now);
        for (const Group& known : world.groups) {
            if (known.id == group.id) throw WorldError{Item("groups", i) + ": group listed twice"};
        }
        world.groups.push_back(group);
    }
    // Messages come last because ReadMessage looks up friends and groups in the world built so
    // far.
    const Json& messages = reader.List("messages");
    for (size_t i = 0; i < messages.size(); ++i)
        world.messages.push_back(ReadMessage(messages[i], Item("messages", i), world));
    return world;
}

}  // namespace

// Exact string comparison against the name PermissionName gives for each of the three ranks.
std::optional<Permission> ParsePermission(const std::string& name) {
    for (Permission permission : {Permission::Owner, Permission::Administrator, Permission::Member}) {
        if (name == PermissionName(permission)) return permission;
    }
    return std::nullopt;
}

WorldLoad ParseWorld(const std::string& text, int64_t now) {
    // With exceptions turned off, a syntax error yields a discarded value instead of throwing, so
    // only WorldError needs catching below.
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) return {std::nullopt, "not valid JSON"};
    try {
        return {ReadWorld(json, now), ""};
    } catch (const WorldError& error) {
        return {std::nullopt, error.text};
    }
}

WorldLoad LoadWorld(const std::filesystem::path& file, int64_t now) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {std::nullopt, "cannot read " + file.string()};
    std::ostringstream text;
    text << in.rdbuf();
    WorldLoad load = ParseWorld(text.str(), now);
    // Errors get the file's path in front, as in "demo-world.json: groups[0]: ...".
    if (!load.world) load.error = file.string() + ": " + load.error;
    return load;
}

}  // namespace vkr::standin
