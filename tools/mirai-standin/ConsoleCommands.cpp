/*
 * Parses console lines into actions on the BotWorld. Execute normalises the line and dispatches on
 * the first word, and each handler reports through Say, which logs the text and also fills the
 * CommandResult being built. Event and world commands come from two static tables that feed both
 * lookup and help; a handler checks the word count for the chosen command and parses every number
 * through Args. The stored action runs only if every number parsed, and its outcome becomes the
 * reply. A mutex serialises whole commands, so current_ points at one result at a time.
 */
#include "tools/mirai-standin/ConsoleCommands.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "tools/mirai-standin/BotWorld.h"

namespace vkr::standin {

namespace {

// Identity shown on replies about the simulated world; general messages use "main".
constexpr const char* kIdentity = "stand-in";

struct CommandUsage {
    const char* usage;
    const char* description;
};

// Kept in one table so "help" and the README list the same commands.
const std::map<std::string, CommandUsage>& EventCommands() {
    // A std::map, so help lists the commands sorted by name rather than in the order written here.
    static const std::map<std::string, CommandUsage> commands = {
        {"friend", {"event friend <qq> <text>", "FriendMessage from a friend"}},
        {"group", {"event group <group> <qq> <text>", "GroupMessage from a member"}},
        {"temp", {"event temp <group> <qq> <text>", "TempMessage from a member"}},
        {"friendrecall", {"event friendrecall <qq> <messageId>", "FriendRecallEvent"}},
        {"grouprecall",
         {"event grouprecall <group> <authorQq> <messageId> [operatorQq]", "GroupRecallEvent (no operator: the bot)"}},
        {"muteall", {"event muteall <group> on|off [operatorQq]", "GroupMuteAllEvent"}},
        {"join", {"event join <group> <qq> [nickname]", "MemberJoinEvent (adds the member)"}},
        {"quit", {"event quit <group> <qq>", "MemberLeaveEventQuit (removes the member)"}},
        {"kick", {"event kick <group> <qq> [operatorQq]", "MemberLeaveEventKick (removes the member)"}},
        {"mute", {"event mute <group> <qq> <seconds> [operatorQq]", "MemberMuteEvent"}},
        {"unmute", {"event unmute <group> <qq> [operatorQq]", "MemberUnmuteEvent"}},
        {"botmute", {"event botmute <group> <seconds> <operatorQq>", "BotMuteEvent (sends there get code 20)"}},
        {"botunmute", {"event botunmute <group> <operatorQq>", "BotUnmuteEvent"}},
        {"bot",
         {"event bot online|offline-active|offline-force|offline-dropped|relogin",
          "BotOnlineEvent, BotOfflineEvent*, BotReloginEvent"}},
        {"nudge", {"event nudge <qq> <targetQq>", "NudgeEvent from a friend"}},
        {"groupnudge", {"event groupnudge <group> <qq> <targetQq>", "NudgeEvent from a member"}},
        {"friendrequest", {"event friendrequest <qq> <nick> [message]", "NewFriendRequestEvent"}},
        {"joinrequest", {"event joinrequest <group> <qq> <nick> [message]", "MemberJoinRequestEvent"}},
        {"invite", {"event invite <group> <friendQq> <groupName>", "BotInvitedJoinGroupRequestEvent"}},
    };
    return commands;
}

// The commands that change who the bot knows, without any event.
const std::map<std::string, CommandUsage>& WorldCommands() {
    static const std::map<std::string, CommandUsage> commands = {
        {"friend add", {"friend add <qq> <nickname>", "adds a friend"}},
        {"friend remove", {"friend remove <qq>", "removes a friend"}},
        {"group add",
         {"group add <group> OWNER|ADMINISTRATOR|MEMBER <name>", "adds a group with the bot's permission"}},
        {"group remove", {"group remove <group>", "removes a group"}},
        {"member add", {"member add <group> <qq> OWNER|ADMINISTRATOR|MEMBER <nickname>", "adds a member to a group"}},
        {"member remove", {"member remove <group> <qq>", "removes a member from a group"}},
    };
    return commands;
}

// Splits on any whitespace and drops empty words, e.g. "a  b\tc" gives three words.
std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word) words.push_back(word);
    return words;
}

// The text after the first `count` words, spaces inside it kept.
std::string RestAfter(const std::string& line, size_t count) {
    // Skips one word per round, and only ' ' counts as a separator. For "event friend 123 hello
    // world" with count 3 the rounds stop at indexes 5, 12 and 16, and the result is "hello
    // world"; with fewer words than count it is empty.
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        at = line.find_first_not_of(' ', at);
        at = line.find(' ', at);
        if (at == std::string::npos) return "";
    }
    size_t begin = line.find_first_not_of(' ', at);
    return begin == std::string::npos ? "" : line.substr(begin);
}

template <typename T>
std::optional<T> Number(const std::string& text) {
    // The whole text must be a number in T's range: "12a", "" and an overflowing value all give
    // nullopt, and from_chars takes a leading '-' but not '+'.
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Reads the numbers at the given word positions; nullopt when one is not a number.
struct Args {
    // References the caller's word list, so an Args must not outlive it.
    const std::vector<std::string>& words;
    // Cleared by the first missing or malformed number and never set back.
    bool ok = true;

    int64_t Long(size_t index) { return Get<int64_t>(index); }
    int32_t Int(size_t index) { return Get<int32_t>(index); }
    std::optional<int64_t> OptLong(size_t index) {
        // A missing word is a valid absence and leaves ok alone; a present word that is not a
        // number clears ok and yields 0.
        if (index >= words.size()) return std::nullopt;
        return Long(index);
    }

    template <typename T>
    T Get(size_t index) {
        // A missing word or a non-number gives T{}, i.e. 0, so callers must check ok before using
        // the values.
        std::optional<T> value = index < words.size() ? Number<T>(words[index]) : std::nullopt;
        if (!value) ok = false;
        return value.value_or(T{});
    }
};

}  // namespace

ConsoleCommands::ConsoleCommands(BotWorld& world, ConsoleOutput& console) : world_(world), console_(console) {}

CommandResult ConsoleCommands::Execute(std::string line) {
    // Held for the whole command, so concurrent callers never share current_.
    std::lock_guard lock(mutex_);
    CommandResult result;
    // Accepts a trailing CR, leading spaces or tabs and an optional '/' prefix, so "  /status\r"
    // runs status.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t begin = line.find_first_not_of(" \t");
    // A blank line returns the default result with no reply.
    if (begin == std::string::npos) return result;
    line = line.substr(begin);
    if (line[0] == '/') line = line.substr(1);
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) return result;
    const std::string& name = words[0];
    if (name == "stop") {
        // stop returns before current_ is set, so it prints nothing and only clears keepRunning.
        result.keepRunning = false;
        return result;
    }
    // From here every Say also writes into this result until current_ is reset below.
    current_ = &result;
    if (name == "help")
        Help();
    else if (name == "status")
        Status();
    else if (name == "event")
        Event(words, line);
    else if (name == "login")
        Login(words);
    else if (name == "friend" || name == "group" || name == "member")
        EditWorld(words, line);
    else
        Say(LogLevel::Warning, "main", "未知指令: " + name + ", 输入 help 获取帮助");
    current_ = nullptr;
    return result;
}

void ConsoleCommands::Say(LogLevel level, const char* identity, const std::string& text) {
    console_.Log(level, identity, text);
    if (current_ == nullptr) return;
    // A Warning reply marks the command failed; firstReply keeps only the first text, e.g. the
    // usage line or the world's message.
    if (level == LogLevel::Warning) current_->ok = false;
    if (current_->firstReply.empty()) current_->firstReply = text;
}

void ConsoleCommands::Help() {
    Say(LogLevel::Info, "main", "help    -- this list");
    Say(LogLevel::Info, "main", "status  -- the simulated account, sessions, friends and groups");
    Say(LogLevel::Info, "main", "stop    -- shut the console down");
    Say(LogLevel::Info, "main", "login <qq> [password]  -- pick the simulated bot (no QQ login happens)");
    // Event commands come first, then the world-editing commands, each table in key order.
    for (const auto* table : {&EventCommands(), &WorldCommands()}) {
        for (const auto& [name, command] : *table) {
            Say(LogLevel::Info, "main", std::string(command.usage) + "  -- " + command.description);
        }
    }
}

void ConsoleCommands::Login(const std::vector<std::string>& words) {
    // A missing or non-numeric qq gives the usage; any password word is ignored.
    std::optional<int64_t> qq = words.size() >= 2 ? Number<int64_t>(words[1]) : std::nullopt;
    if (!qq) {
        Say(LogLevel::Warning, kIdentity, "Usage: login <qq> [password]");
        return;
    }
    CommandOutcome outcome = world_.Login(*qq);
    Say(outcome.ok ? LogLevel::Info : LogLevel::Warning, kIdentity, outcome.message);
}

void ConsoleCommands::Status() {
    for (const std::string& line : world_.Describe()) Say(LogLevel::Info, kIdentity, line);
}

void ConsoleCommands::Event(const std::vector<std::string>& words, const std::string& line) {
    // The kind must be in the table before any count check, so an unknown kind gets a generic
    // warning, while a known one with wrong arguments gets its own usage line.
    auto command = words.size() > 1 ? EventCommands().find(words[1]) : EventCommands().end();
    if (command == EventCommands().end()) {
        Say(LogLevel::Warning, kIdentity, "Unknown event; type help for the list");
        return;
    }
    const std::string& kind = words[1];
    Args args{words};
    // Numbers are parsed first; the world is only touched when all of them parsed.
    std::function<CommandOutcome()> action;
    // More than three words means the text is required; it is taken from the raw line so its
    // spacing survives, e.g. "event friend 10 hi  there" sends "hi  there".
    if (kind == "friend" && words.size() > 3) {
        int64_t qq = args.Long(2);
        action = [=, this] { return world_.ReceiveMessage(MessageKind::Friend, 0, qq, RestAfter(line, 3)); };
    } else if ((kind == "group" || kind == "temp") && words.size() > 4) {
        MessageKind type = kind == "group" ? MessageKind::Group : MessageKind::Temp;
        int64_t group = args.Long(2), qq = args.Long(3);
        action = [=, this] { return world_.ReceiveMessage(type, group, qq, RestAfter(line, 4)); };
    } else if (kind == "friendrecall" && words.size() == 4) {
        int64_t qq = args.Long(2);
        int32_t id = args.Int(3);
        action = [=, this] { return world_.FriendRecall(qq, id); };
    } else if (kind == "grouprecall" && (words.size() == 5 || words.size() == 6)) {
        int64_t group = args.Long(2), author = args.Long(3);
        int32_t id = args.Int(4);
        // The sixth word is optional; when absent the operator stays nullopt.
        std::optional<int64_t> by = args.OptLong(5);
        action = [=, this] { return world_.GroupRecall(group, author, id, by); };
    } else if (kind == "muteall" && (words.size() == 4 || words.size() == 5) &&
               (words[3] == "on" || words[3] == "off")) {
        int64_t group = args.Long(2);
        bool on = words[3] == "on";
        std::optional<int64_t> by = args.OptLong(4);
        action = [=, this] { return world_.MuteAllChanged(group, on, by); };
    } else if (kind == "join" && words.size() >= 4) {
        int64_t group = args.Long(2), qq = args.Long(3);
        std::string nickname = RestAfter(line, 4);
        // Without a nickname the qq word itself is used, e.g. "event join 100 200" joins member
        // 200 named "200".
        if (nickname.empty()) nickname = words[3];
        action = [=, this] { return world_.MemberJoined(group, qq, nickname); };
    } else if ((kind == "quit" && words.size() == 4) || (kind == "kick" && (words.size() == 4 || words.size() == 5))) {
        int64_t group = args.Long(2), qq = args.Long(3);
        std::optional<int64_t> by = args.OptLong(4);
        bool kicked = kind == "kick";
        action = [=, this] { return world_.MemberLeft(group, qq, kicked, by); };
    } else if ((kind == "mute" && (words.size() == 5 || words.size() == 6)) ||
               (kind == "unmute" && (words.size() == 4 || words.size() == 5))) {
        bool mute = kind == "mute";
        int64_t group = args.Long(2), qq = args.Long(3);
        int32_t seconds = mute ? args.Int(4) : 0;
        // A zero or negative duration fails like a malformed number and gives the usage.
        if (mute && seconds <= 0) args.ok = false;
        // The optional operator sits after the seconds for mute and right after the qq for unmute.
        std::optional<int64_t> by = args.OptLong(mute ? 5 : 4);
        action = [=, this] { return world_.MemberMuteChanged(group, qq, seconds, by); };
    } else if ((kind == "botmute" && words.size() == 5) || (kind == "botunmute" && words.size() == 4)) {
        bool mute = kind == "botmute";
        int64_t group = args.Long(2);
        int32_t seconds = mute ? args.Int(3) : 0;
        if (mute && seconds <= 0) args.ok = false;
        // Unlike the member commands, the operator here is required, at word 4 for botmute and
        // word 3 for botunmute.
        int64_t by = args.Long(mute ? 4 : 3);
        action = [=, this] { return world_.BotMuteChanged(group, seconds, by); };
    } else if (kind == "bot" && words.size() == 3) {
        static const std::map<std::string, std::string> kTypes = {{"online", "BotOnlineEvent"},
                                                                  {"offline-active", "BotOfflineEventActive"},
                                                                  {"offline-force", "BotOfflineEventForce"},
                                                                  {"offline-dropped", "BotOfflineEventDropped"},
                                                                  {"relogin", "BotReloginEvent"}};
        auto type = kTypes.find(words[2]);
        // An unknown state name leaves action empty, which falls through to the usage line.
        if (type != kTypes.end()) action = [=, this] { return world_.BotStateEvent(type->second); };
    } else if (kind == "nudge" && words.size() == 4) {
        int64_t from = args.Long(2), target = args.Long(3);
        action = [=, this] { return world_.Nudge(std::nullopt, from, target); };
    } else if (kind == "groupnudge" && words.size() == 5) {
        int64_t group = args.Long(2), from = args.Long(3), target = args.Long(4);
        action = [=, this] { return world_.Nudge(group, from, target); };
    } else if (kind == "friendrequest" && words.size() >= 4) {
        int64_t qq = args.Long(2);
        std::string nick = words[3], message = RestAfter(line, 4);
        action = [=, this] { return world_.FriendRequest(qq, nick, message); };
    } else if (kind == "joinrequest" && words.size() >= 5) {
        int64_t group = args.Long(2), qq = args.Long(3);
        std::string nick = words[4], message = RestAfter(line, 5);
        action = [=, this] { return world_.JoinRequest(group, qq, nick, message); };
    } else if (kind == "invite" && words.size() >= 5) {
        int64_t group = args.Long(2), inviter = args.Long(3);
        std::string groupName = RestAfter(line, 4);
        action = [=, this] { return world_.Invitation(group, inviter, groupName); };
    }
    // Reached both when no branch matched the word count and when a number failed; in either case
    // the world is not touched.
    if (!action || !args.ok) {
        Say(LogLevel::Warning, kIdentity, std::string("Usage: ") + command->second.usage);
        return;
    }
    CommandOutcome outcome = action();
    // The world's own message becomes the reply; a failed outcome is logged as a Warning and so
    // marks the result failed.
    Say(outcome.ok ? LogLevel::Info : LogLevel::Warning, kIdentity, outcome.message);
}

void ConsoleCommands::EditWorld(const std::vector<std::string>& words, const std::string& line) {
    // Commands are keyed by their first two words; with a single word the key ends in a space and
    // matches nothing.
    std::string name = words[0] + " " + (words.size() > 1 ? words[1] : "");
    auto command = WorldCommands().find(name);
    if (command == WorldCommands().end()) {
        Say(LogLevel::Warning, kIdentity, "Usage: " + words[0] + " add|remove ...; type help for the list");
        return;
    }
    Args args{words};
    std::optional<Permission> permission;
    std::function<CommandOutcome()> action;
    if (name == "friend add" && words.size() >= 4) {
        int64_t qq = args.Long(2);
        std::string nickname = RestAfter(line, 3);
        action = [=, this] { return world_.AddFriend(qq, nickname); };
    } else if (name == "friend remove" && words.size() == 3) {
        int64_t qq = args.Long(2);
        action = [=, this] { return world_.RemoveFriend(qq); };
    } else if (name == "group add" && words.size() >= 5 && (permission = ParsePermission(words[3]))) {
        int64_t group = args.Long(2);
        // The group name is everything after the rank word, spaces kept.
        std::string groupName = RestAfter(line, 4);
        Permission bot = *permission;
        action = [=, this] { return world_.AddGroup(group, bot, groupName); };
    } else if (name == "group remove" && words.size() == 3) {
        int64_t group = args.Long(2);
        action = [=, this] { return world_.RemoveGroup(group); };
    } else if (name == "member add" && words.size() >= 6 && (permission = ParsePermission(words[4]))) {
        int64_t group = args.Long(2), qq = args.Long(3);
        // The nickname is everything after the rank word; the size check requires at least one
        // word there.
        std::string nickname = RestAfter(line, 5);
        Permission rank = *permission;
        action = [=, this] { return world_.AddMember(group, qq, rank, nickname); };
    } else if (name == "member remove" && words.size() == 4) {
        int64_t group = args.Long(2), qq = args.Long(3);
        action = [=, this] { return world_.RemoveMember(group, qq); };
    }
    if (!action || !args.ok) {
        Say(LogLevel::Warning, kIdentity, std::string("Usage: ") + command->second.usage);
        return;
    }
    CommandOutcome outcome = action();
    Say(outcome.ok ? LogLevel::Info : LogLevel::Warning, kIdentity, outcome.message);
}

}  // namespace vkr::standin
