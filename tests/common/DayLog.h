#pragma once
// Reading back the day logs of a run directory ("Log/<day>/log.txt").
#include <filesystem>
#include <string>
#include <vector>

namespace vkr::test {

// Every line of every day's log, "[h:m]#LEVEL#message" in CP936 as written; a
// message holding "\r\n" stays one line.
std::vector<std::string> LogLines(const std::filesystem::path& runDirectory);

// The same lines as "LEVEL#message" (the time stripped), converted to UTF-8.
std::vector<std::string> LogEntries(const std::filesystem::path& runDirectory);

// The lines that contain part.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part);

}  // namespace vkr::test
