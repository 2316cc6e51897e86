#include "log/LogWriter.h"

#include <mutex>

#include "log/TimeFormat.h"
#include "platform/FileSystem.h"

namespace vkr {
namespace {

// One lock for every writer of the process: all of them append to the same day file.
std::mutex logMutex;

}  // namespace

LogWriter::LogWriter(RunDirectory runDirectory) : runDirectory_(std::move(runDirectory)) {}

std::string LogWriter::LevelName(LogLevel level) {
    // Scripts pass plain numbers, so values outside the list arrive here too.
    switch (static_cast<int>(level)) {
        case 0:
        case static_cast<int>(LogLevel::Info): return "INFO";
        case static_cast<int>(LogLevel::Notice): return "NOTICE";
        case static_cast<int>(LogLevel::Warn): return "WARN";
        case static_cast<int>(LogLevel::Error): return "ERROR";
        case static_cast<int>(LogLevel::Debug): return "DEBUG";
        default: return "";
    }
}

std::filesystem::path LogWriter::DayFile(const std::tm& moment) const {
    return runDirectory_.Folder() / "Log" / TimeFormat::FormatAt(1, moment) / "log.txt";
}

void LogWriter::Write(const std::string& message, LogLevel level) const {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WriteAt(message, level, local);
}

void LogWriter::WriteAt(const std::string& message, LogLevel level, const std::tm& moment) const {
    const std::filesystem::path file = DayFile(moment);
    // Appended piece by piece: '"[" + temporary' trips GCC 12's -Wrestrict at -O3.
    std::string line = "[";
    line.append(TimeFormat::FormatAt(233, moment)).append("]#").append(LevelName(level)).append("#");
    line.append(message).append("\r\n");
    std::lock_guard lock(logMutex);
    // Only the day folder is created; "Log" itself comes from the installation.
    if (!PathExists(file)) CreateFolder(file.parent_path());
    AppendToFile(file, line);
}

}  // namespace vkr
