/*
 * Reads the update-source list from its INI text through profile-string lookups. Entry count and
 * entries are read leniently, with missing keys read as "" or 0. Problem walks the same keys
 * strictly and returns the first fault it finds as CP936 text.
 */
#include "update/UpdateList.h"

#include <algorithm>
#include <charconv>

#include "platform/CodePage.h"
#include "platform/IniFile.h"

namespace vkr {
namespace {

constexpr size_t kSha256HexLength = 64;

// Only the whole value as a non-negative decimal int passes: "12" gives 12, while "", " 12", "+3",
// "12a", "-1" or a value beyond int give nullopt.
std::optional<int> ParseCount(const std::string& value) {
    int count = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc() || end != value.data() + value.size() || count < 0) return std::nullopt;
    return count;
}

// Exactly 64 characters, each 0-9 or a-f, so upper-case hex is rejected.
bool IsLowerHexDigest(const std::string& text) {
    return text.size() == kSha256HexLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace

int UpdateList::EntryCount() const {
    // The key is published as " Number"; the profile reader trims keys, so it is looked up trimmed.
    return ParseCount(FindProfileString(text_, "Task", "Number").value_or("")).value_or(0);
}

UpdateEntry UpdateList::Entry(int number) const {
    // The section name is the plain decimal number, so Entry(2) reads section "[2]".
    const std::string section = std::to_string(number);
    return {FindProfileString(text_, section, "Durl").value_or(""),
            FindProfileString(text_, section, "DFiles").value_or(""),
            FindProfileString(text_, section, "Sha256").value_or("")};
}

std::string UpdateList::Problem() const {
    const auto countText = FindProfileString(text_, "Task", "Number");
    if (!countText) return Utf8ToCp936("没有 [Task] 节的 Number 项，不是更新源列表");
    const auto count = ParseCount(*countText);
    if (!count) return Utf8ToCp936("Number 不是条目数：") + *countText;
    // Entries 1 to count are checked in order, and the first fault ends the check. A count of 0
    // passes with no sections, and sections past the count are never looked at.
    for (int number = 1; number <= *count; ++number) {
        const std::string section = std::to_string(number);
        const auto link = FindProfileString(text_, section, "Durl");
        const auto fileName = FindProfileString(text_, section, "DFiles");
        if (!link || link->empty() || !fileName || fileName->empty())
            return Utf8ToCp936("缺少第") + section + Utf8ToCp936("项（需要 Durl 和 DFiles）");
        const auto digest = FindProfileString(text_, section, "Sha256");
        // A missing Sha256 key is allowed, but one that is present, even with an empty value, must
        // be a full digest.
        if (digest && !IsLowerHexDigest(*digest))
            return Utf8ToCp936("第") + section + Utf8ToCp936("项的 Sha256 不是 64 位小写十六进制");
    }
    return {};
}

}  // namespace vkr
