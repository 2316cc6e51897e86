/*
 * Reads the HTTP API's port from Mirai's settings file and asks the platform which process listens
 * on it. A holder of this run directory is cleared through PortRepair::ClearLeftovers without a
 * restart, since the launch follows anyway. Any other holder, or one that cannot be seen, only
 * gets a warning in the pane and the log.
 */
#include "console/PortSelfCheck.h"

#include <charconv>
#include <string>

#include "console/ConsolePaneModel.h"
#include "console/PortRepair.h"
#include "log/LogWriter.h"
#include "platform/FileSystem.h"
#include "platform/PortUse.h"
#include "platform/RunDirectory.h"

namespace vkr {
namespace {

constexpr std::string_view kPortKey = "port:";
constexpr int kHighestPort = 65535;

// Strips spaces, tabs and "\r" (left by CRLF lines); all blanks give an empty view, which
// from_chars then rejects.
std::string_view TrimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

PortSelfCheck::PortSelfCheck(PortRepair& repair, ConsoleServices services, std::filesystem::path runDirectory)
    : repair_(repair), services_(services), runDirectory_(std::move(runDirectory)) {}

void PortSelfCheck::Run() {
    const std::optional<std::string> settings =
        ReadWholeFile(NativePath(runDirectory_, "\\config\\net.mamoe.mirai-api-http\\setting.yml"));
    const std::optional<int> port = settings ? ReadPort(*settings) : std::nullopt;
    if (!port) return;  // Mirai makes the file with its default port on first start
    const PortUse use = FindPortUse(*port);
    if (!use.listening) return;
    // Without holder details the port is treated as foreign and reported as held by "a process VKR
    // cannot see".
    if (use.holder && repair_.BelongsToRunDirectory(*use.holder)) {
        repair_.ClearLeftovers();
        return;
    }
    const std::string holder =
        use.holder ? "PID " + std::to_string(use.holder->pid) + ", " + use.holder->name : "a process VKR cannot see";
    const std::string line = "The HTTP API's port " + std::to_string(*port) + " is already held by another program (" +
                             holder + "); Mirai's HTTP API may fail to start.";
    services_.pane.Append("\r\n[WARN]" + line);
    services_.log.Write(line, LogLevel::Warn);
}

// Only lines that start at column 0 with "port:" match, so an indented port of a nested block is
// skipped. The first match decides: a bad value returns std::nullopt without looking further.
std::optional<int> PortSelfCheck::ReadPort(std::string_view settingsText) {
    size_t start = 0;
    while (start < settingsText.size()) {
        size_t end = settingsText.find('\n', start);
        if (end == std::string_view::npos) end = settingsText.size();
        const std::string_view line = settingsText.substr(start, end - start);
        start = end + 1;
        if (line.substr(0, kPortKey.size()) != kPortKey) continue;
        const std::string_view value = TrimBlanks(line.substr(kPortKey.size()));
        int port = 0;
        auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), port);
        // "port: 8080 # web" fails because stop is not at the end; "0" and "70000" fail the range
        // test.
        if (error != std::errc() || stop != value.data() + value.size() || port <= 0 || port > kHighestPort) {
            return std::nullopt;
        }
        return port;
    }
    return std::nullopt;
}

}  // namespace vkr
