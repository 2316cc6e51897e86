#pragma once
// The day's log: "<run directory>/Log/<year-month-day>/log.txt", one line per
// Write: "[9:5]#INFO#message\r\n", CP936 bytes.
//
// Each Write opens the file, appends its line in one write and closes it, so
// the cost of a line does not grow with the day's log, nothing stays open
// while Mirai runs, and a zero byte or an unreadable file never loses lines.
// Writes from all threads (and all LogWriter objects) are serialised.
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/RunDirectory.h"

namespace vkr {

// The level written between the time and the message. A value outside the
// list (a number from a script) is written with an empty level name.
enum class LogLevel { Info = 1, Notice = 2, Warn = 3, Error = 4, Debug = 5 };

class LogWriter {
public:
    // runDirectory: the tree holding "Log".
    explicit LogWriter(RunDirectory runDirectory);

    // Failures are not reported (the line is lost).
    void Write(const std::string& message, LogLevel level = LogLevel::Info) const;

    // The same line stamped with a given local time (tests of the day boundary).
    void WriteAt(const std::string& message, LogLevel level, const std::tm& moment) const;

    // "INFO" for Info and for 0, "NOTICE", "WARN", "ERROR", "DEBUG"; "" for any other value.
    static std::string LevelName(LogLevel level);
    std::filesystem::path DayFile(const std::tm& moment) const;

private:
    RunDirectory runDirectory_;
};

}  // namespace vkr
