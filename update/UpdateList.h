#pragma once
// The update-source list ("\MConfig\source.vkr", CP936 INI text):
//
//   [Task]
//    Number=2
//   [1]
//   Durl=<share link>
//   DFiles=<file name>
//   Sha256=<64 lower-case hex digits, optional>
//
// Reading is lenient, as the download run always was (a missing key reads as
// ""); Problem() is the strict check a refreshed list must pass before it may
// replace the stored one.
#include <string>

namespace vkr {

struct UpdateEntry {
    std::string shareLink;  // "Durl"
    std::string fileName;   // "DFiles"
    std::string sha256;     // "Sha256"; "" when the list publishes no digest
};

class UpdateList {
public:
    explicit UpdateList(std::string text) : text_(std::move(text)) {}

    // "Task"/"Number"; 0 when missing or not a decimal number.
    int EntryCount() const;
    // Entry number (1-based); missing keys read as "".
    UpdateEntry Entry(int number) const;
    // "" for a usable list, otherwise what is wrong with it (CP936 words):
    // no "Task"/"Number", a count that is not a number, an announced entry
    // without its section, link or file name, or a malformed digest.
    std::string Problem() const;

private:
    std::string text_;
};

}  // namespace vkr
