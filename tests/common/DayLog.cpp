/*
 * Reads back a run's day logs: LogLines splits each log.txt under Log into entries, LogEntries
 * strips the time prefix and converts to UTF-8, and LinesWith filters by substring.
 */
#include "tests/common/DayLog.h"

#include "platform/CodePage.h"
#include "platform/FileSystem.h"

namespace vkr::test {

std::vector<std::string> LogLines(const std::filesystem::path& runDirectory) {
    std::vector<std::string> lines;
    std::error_code error;
    // With error_code a missing Log folder ends the iteration at once and yields no lines; files
    // come in directory order, unsorted.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runDirectory / "Log", error)) {
        if (entry.path().filename() != "log.txt") continue;
        const std::string all = ReadWholeFile(entry.path()).value_or("");
        // A line starts with "[": a "\r\n" followed by anything else belongs to the message.
        size_t from = 0;
        while (from < all.size()) {
            // "[1:2]#I#a\r\nb\r\n[1:3]#I#c\r\n" splits into "[1:2]#I#a\r\nb" and "[1:3]#I#c",
            // since only a "\r\n" before "[" separates lines.
            const size_t next = all.find("\r\n[", from);
            std::string line = all.substr(from, (next == std::string::npos ? all.size() : next) - from);
            if (line.ends_with("\r\n")) line.resize(line.size() - 2);
            lines.push_back(std::move(line));
            from = next == std::string::npos ? all.size() : next + 2;
        }
    }
    return lines;
}

std::vector<std::string> LogEntries(const std::filesystem::path& runDirectory) {
    std::vector<std::string> entries;
    for (const std::string& line : LogLines(runDirectory)) {
        // A line without "]#" is kept whole.
        const size_t afterTime = line.find("]#");
        entries.push_back(Cp936ToUtf8(afterTime == std::string::npos ? line : line.substr(afterTime + 2)));
    }
    return entries;
}

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

}  // namespace vkr::test
