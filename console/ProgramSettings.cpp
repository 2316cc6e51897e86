/*
 * Reads and writes the settings as key and value pairs of one section through profile-string
 * helpers. Load starts from the defaults and replaces only the values whose parser understands the
 * stored text. Save writes every key, and refuses a file that exists but cannot be read, so the
 * user's file is never replaced by defaults.
 */
#include "console/ProgramSettings.h"

#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/RunDirectory.h"

namespace vkr {
namespace {

// Section and key names are stored as they are; changing them orphans values already saved under
// the old ones.
constexpr const char* kSection = "Settings";
constexpr const char* kColourModeKey = "ColourMode";
constexpr const char* kMaxLinesKey = "MaxLines";
constexpr const char* kPortSelfCheckKey = "PortSelfCheck";
constexpr const char* kAccountSelfCheckKey = "AccountSelfCheck";
constexpr const char* kAutoRestartKey = "AutoRestart";

// Stored names of the colour modes, in the enumeration's order.
constexpr std::array<std::string_view, 3> kColourModeNames = {"Colour", "Mono", "Raw"};

std::optional<ColourMode> ParseColourMode(std::string_view text) {
    for (size_t i = 0; i < kColourModeNames.size(); ++i) {
        // A name's index is its enumerator, e.g. "Mono" at index 1 gives ColourMode::Mono; Save
        // indexes the same array, so its order must follow ColourMode's. Matching is
        // case-sensitive.
        if (text == kColourModeNames[i]) return static_cast<ColourMode>(i);
    }
    return std::nullopt;
}

// "" means no limit, like "0"; anything but a whole non-negative number is not understood.
std::optional<int> ParseMaxLines(std::string_view text) {
    // "500" gives 500; "-3", "12a", " 5" or a number past int's range give std::nullopt, and Load
    // keeps the default.
    if (text.empty()) return 0;
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::optional<bool> ParseSwitch(std::string_view text) {
    // Only exactly "1" or "0"; "true" or "1 " are not understood and keep the default.
    if (text == "1") return true;
    if (text == "0") return false;
    return std::nullopt;
}

const char* SwitchText(bool on) { return on ? "1" : "0"; }

}  // namespace

ProgramSettings::Loaded ProgramSettings::Load(const std::filesystem::path& runDirectory) {
    Loaded loaded;
    const std::filesystem::path file = NativePath(runDirectory, kFile);
    // A missing file returns the defaults with state Missing.
    if (!PathExists(file)) return loaded;
    if (ExistsButUnreadable(file)) {
        loaded.state = FileState::Unreadable;
        return loaded;
    }
    loaded.state = FileState::Read;
    ProgramSettings& settings = loaded.settings;
    // An absent key yields no value, leaving its default in place.
    auto read = [&](const char* key) { return ReadProfileString(file, kSection, key); };
    if (auto text = read(kColourModeKey))
        settings.pane.colourMode = ParseColourMode(*text).value_or(settings.pane.colourMode);
    if (auto text = read(kMaxLinesKey)) settings.pane.maxLines = ParseMaxLines(*text).value_or(settings.pane.maxLines);
    if (auto text = read(kPortSelfCheckKey))
        settings.portSelfCheck = ParseSwitch(*text).value_or(settings.portSelfCheck);
    if (auto text = read(kAccountSelfCheckKey)) {
        settings.accountSelfCheck = ParseSwitch(*text).value_or(settings.accountSelfCheck);
    }
    if (auto text = read(kAutoRestartKey)) settings.autoRestart = ParseSwitch(*text).value_or(settings.autoRestart);
    return loaded;
}

bool ProgramSettings::Save(const std::filesystem::path& runDirectory) const {
    const std::filesystem::path file = NativePath(runDirectory, kFile);
    // The same guard as Load: an unreadable file is left untouched.
    if (ExistsButUnreadable(file)) return false;
    // Creates the MConfig folder so the first save of a fresh run directory can write.
    CreateFolder(file.parent_path());
    const std::string colourMode(kColourModeNames[static_cast<size_t>(pane.colourMode)]);
    // && stops at the first write that fails and returns false.
    return WriteProfileString(file, kSection, kColourModeKey, colourMode) &&
           WriteProfileString(file, kSection, kMaxLinesKey, std::to_string(pane.maxLines)) &&
           WriteProfileString(file, kSection, kPortSelfCheckKey, SwitchText(portSelfCheck)) &&
           WriteProfileString(file, kSection, kAccountSelfCheckKey, SwitchText(accountSelfCheck)) &&
           WriteProfileString(file, kSection, kAutoRestartKey, SwitchText(autoRestart));
}

}  // namespace vkr
