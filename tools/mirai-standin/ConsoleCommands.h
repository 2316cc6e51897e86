#pragma once
// The console's command line: "help", "status", "stop", the "event ..."
// commands that play the QQ side (messages, recalls, member changes,
// requests) into the queues and channels, and "friend", "group" and "member"
// commands that edit the world. Each command answers with console lines.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/mirai-standin/ConsoleOutput.h"

namespace vkr::standin {

class BotWorld;

struct CommandResult {
    bool keepRunning = true;  // false: the line asks the console to stop
    bool ok = true;           // false: unknown, misused or refused
    std::string firstReply;   // the first line it answered with, if any
};

class ConsoleCommands {
public:
    ConsoleCommands(BotWorld& world, ConsoleOutput& console);

    // Runs one input line (a trailing "\r" and a leading "/" are ignored).
    // Safe to call from several threads; lines run one at a time.
    CommandResult Execute(std::string line);

private:
    void Say(LogLevel level, const char* identity, const std::string& text);
    void Help();
    void Status();
    void Login(const std::vector<std::string>& words);
    void Event(const std::vector<std::string>& words, const std::string& line);
    void EditWorld(const std::vector<std::string>& words, const std::string& line);

    BotWorld& world_;
    ConsoleOutput& console_;
    std::mutex mutex_;
    CommandResult* current_ = nullptr;  // the result of the line being run
};

}  // namespace vkr::standin
