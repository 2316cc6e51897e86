#pragma once
// The commands of the Task window: "\MConfig\task.vkr", one command a line,
// CP936. They are sent to Mirai at every launch, in order; empty lines are
// skipped then but kept in the file, as the user typed them.
//
// Like the settings file: missing means no commands; an existing file that
// cannot be read is never replaced by a save.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

class TaskList {
public:
    static constexpr const char* kFile = "\\MConfig\\task.vkr";

    // Lines of text, split at "\r\n", "\n" or "\r"; "" gives no lines.
    static TaskList FromText(std::string_view text);
    // Reads runDirectory's file: no lines when it is missing, std::nullopt
    // when it exists but cannot be read.
    static std::optional<TaskList> Load(const std::filesystem::path& runDirectory);

    // One line each, joined with "\r\n". False (nothing changed) when the
    // file exists but cannot be read, or when the write fails.
    bool Save(const std::filesystem::path& runDirectory) const;

    const std::vector<std::string>& Lines() const { return lines_; }
    // The lines to send: the empty ones left out.
    std::vector<std::string> Commands() const;
    std::string Text() const;

private:
    std::vector<std::string> lines_;
};

}  // namespace vkr
