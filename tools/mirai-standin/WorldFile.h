#pragma once
// The simulated account's world as a JSON file: the bot, its friends, its
// groups with their members, and optionally earlier messages. Members are
// named after the API's own objects; README.md documents the format.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/mirai-standin/Contacts.h"

namespace vkr::standin {

// A message from before the start, cached for every session at its verify.
struct HistoryMessage {
    MessageKind kind = MessageKind::Friend;
    int64_t groupId = 0;
    int64_t senderId = 0;  // 0 in a friend or group message: the bot sent it
    int64_t peerId = 0;    // the friend or temp member the bot talked with
    Json messageChain;     // elements as a client sends them
};

struct World {
    std::optional<int64_t> botId;  // unset: the first verified number
    std::string botNickname = "Velkorin stand-in";
    std::vector<Friend> friends;
    std::vector<Group> groups;
    std::vector<HistoryMessage> messages;
};

struct WorldLoad {
    std::optional<World> world;
    std::string error;  // says where the file is wrong when world is unset
};

// The demo world shipped beside the program.
constexpr const char* kDefaultWorldFile = "demo-world.json";

WorldLoad LoadWorld(const std::filesystem::path& file, int64_t now);
// now: epoch seconds, for the remaining mute times.
WorldLoad ParseWorld(const std::string& text, int64_t now);

// "OWNER", "ADMINISTRATOR" or "MEMBER"; nullopt for anything else.
std::optional<Permission> ParsePermission(const std::string& name);

}  // namespace vkr::standin
