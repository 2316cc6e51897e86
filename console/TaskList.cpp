/*
 * Keeps the Task window's commands as lines of a file under the run directory. FromText splits the
 * file's text and Text joins the lines with "\r\n", so a load followed by a save keeps every line,
 * empty ones included.
 */
#include "console/TaskList.h"

#include "platform/FileSystem.h"
#include "platform/RunDirectory.h"

namespace vkr {

TaskList TaskList::FromText(std::string_view text) {
    TaskList list;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            list.lines_.emplace_back(text.substr(start));
            break;
        }
        list.lines_.emplace_back(text.substr(start, end - start));
        // "\r\n" counts as one break, and a lone "\r" or "\n" as one: "a\r\nb" gives "a", "b". A
        // break at the very end adds no empty last line, because the loop stops at the text's
        // size.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return list;
}

std::optional<TaskList> TaskList::Load(const std::filesystem::path& runDirectory) {
    const std::filesystem::path file = NativePath(runDirectory, kFile);
    // A file that exists but cannot be read gives std::nullopt instead of an empty list, so that
    // no caller saves over it. A missing file, or a failed read, gives no lines.
    if (ExistsButUnreadable(file)) return std::nullopt;
    return FromText(ReadWholeFile(file).value_or(""));
}

bool TaskList::Save(const std::filesystem::path& runDirectory) const {
    const std::filesystem::path file = NativePath(runDirectory, kFile);
    if (ExistsButUnreadable(file)) return false;
    // Creates the folder, so a fresh run directory can take its first save.
    CreateFolder(file.parent_path());
    return WriteWholeFile(file, Text());
}

std::vector<std::string> TaskList::Commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : lines_) {
        if (!line.empty()) commands.push_back(line);
    }
    return commands;
}

std::string TaskList::Text() const {
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += lines_[i];
    }
    return text;
}

}  // namespace vkr
