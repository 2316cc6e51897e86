/*
 * Keeps the pane's text in a deque of fixed-size blocks, with a second deque holding the length of
 * each finished line, so dropping old lines only moves a front offset and frees whole blocks. Each
 * public change takes the mutex and works through the Locked helpers in a fixed order: store the
 * bytes, count the lines, then trim to the limit. It then notifies the listener and the watchers
 * while still holding the lock, with sequence_ raised once per change. messageLineOpen_ links
 * Append and AppendOutput: it records that the text ends in an unfinished program message, so the
 * next output chunk starts on a fresh line.
 */
#include "console/ConsolePaneModel.h"

#include <algorithm>

namespace vkr {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

}  // namespace

void ConsolePaneModel::Append(std::string_view text) {
    std::lock_guard lock(mutex_);
    // The leading "\r\n" is dropped only when the kept text already ends in "\n". For example,
    // text "a\n" followed by "\r\nhi" stores just "hi". If nothing is left after that, the method
    // returns here without a sequence bump.
    if (text.starts_with(kLineBreak) && EndsWithLineBreakLocked()) text.remove_prefix(kLineBreak.size());
    if (text.empty()) return;
    AppendLocked(text);
    messageLineOpen_ = !text.ends_with('\n');
    Notify(PaneChange{PaneChange::Kind::Appended, std::string(text), ++sequence_});
}

void ConsolePaneModel::AppendOutput(std::string_view chunk) {
    if (chunk.empty()) return;
    std::lock_guard lock(mutex_);
    std::string added;
    added.reserve(kLineBreak.size() + chunk.size());
    // Output that follows an unfinished message line gets "\r\n" first. For example, after
    // Append("\r\n[VKR]x"), a chunk "ok\n" is stored and sent as "\r\nok\n".
    if (messageLineOpen_) added = kLineBreak;
    added.append(chunk);
    AppendLocked(added);
    messageLineOpen_ = false;
    Notify(PaneChange{PaneChange::Kind::Appended, std::move(added), ++sequence_});
}

void ConsolePaneModel::Replace(std::string_view text) {
    std::lock_guard lock(mutex_);
    ClearLocked();
    AppendLocked(text);
    // An empty replacement leaves no open message line, so the next output chunk is not preceded
    // by "\r\n".
    messageLineOpen_ = !text.empty() && !text.ends_with('\n');
    Notify(PaneChange{PaneChange::Kind::Replaced, std::string(text), ++sequence_});
}

void ConsolePaneModel::ApplyOptions(const PaneOptions& options) {
    std::lock_guard lock(mutex_);
    // Zero and negative maxLines both mean no limit. A new limit trims at once and may drop many
    // lines in this one call.
    maxLines_ = options.maxLines > 0 ? static_cast<size_t>(options.maxLines) : 0;
    TrimLocked();
}

void ConsolePaneModel::AppendLocked(std::string_view text) {
    // size_ and the line counts are updated before the bytes are copied; the TrimLocked call at
    // the end depends on both.
    size_ += text.size();
    CountLinesLocked(text);
    while (!text.empty()) {
        // A block is appended to only until it holds kBlockSize bytes, so earlier blocks never
        // reallocate. A 3 MiB addition to an empty model fills three blocks.
        if (blocks_.empty() || blocks_.back().size() == kBlockSize) {
            blocks_.emplace_back();
            blocks_.back().reserve(kBlockSize);
        }
        std::string& block = blocks_.back();
        size_t take = std::min(kBlockSize - block.size(), text.size());
        block.append(text.substr(0, take));
        text.remove_prefix(take);
    }
    TrimLocked();
}

void ConsolePaneModel::CountLinesLocked(std::string_view text) {
    size_t lineStart = 0;
    for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', lineStart)) {
        // A finished line's length includes the bytes carried over from the open line. For
        // example, with openLineLength_ 3, the text "ab\ncd" pushes 3+2+1=6 and leaves
        // openLineLength_ at 2.
        lineLengths_.push_back(openLineLength_ + end + 1 - lineStart);
        openLineLength_ = 0;
        lineStart = end + 1;
    }
    openLineLength_ += text.size() - lineStart;
}

void ConsolePaneModel::TrimLocked() {
    if (maxLines_ == 0) return;
    // The open line counts as one more line once it holds a byte. With maxLines_ 2, lengths [4,5]
    // and an open length of 1, the 4-byte line is dropped. Only finished lines ever leave, so an
    // open line alone is never trimmed.
    while (!lineLengths_.empty() && lineLengths_.size() + (openLineLength_ > 0 ? 1 : 0) > maxLines_) {
        DropFrontLocked(lineLengths_.front());
        lineLengths_.pop_front();
    }
}

void ConsolePaneModel::DropFrontLocked(size_t bytes) {
    // front_ may pass the end of the first block. Each block it passes is freed, and what is left
    // over becomes the offset into the next block.
    front_ += bytes;
    size_ -= bytes;
    while (!blocks_.empty() && front_ >= blocks_.front().size()) {
        front_ -= blocks_.front().size();
        blocks_.pop_front();
    }
}

void ConsolePaneModel::ClearLocked() {
    blocks_.clear();
    front_ = 0;
    size_ = 0;
    lineLengths_.clear();
    openLineLength_ = 0;
}

// When size_ is above zero, the last block holds the last kept byte, so back() is only reached on
// a non-empty block.
bool ConsolePaneModel::EndsWithLineBreakLocked() const { return size_ > 0 && blocks_.back().back() == '\n'; }

std::string ConsolePaneModel::Text() const {
    std::lock_guard lock(mutex_);
    return TextLocked();
}

std::string ConsolePaneModel::TextLocked() const {
    std::string text;
    text.reserve(size_);
    // Only the first block is read from front_ on; the later blocks are copied whole.
    for (size_t i = 0; i < blocks_.size(); ++i) text.append(blocks_[i], i == 0 ? front_ : 0);
    return text;
}

size_t ConsolePaneModel::Size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

size_t ConsolePaneModel::Find(std::string_view needle, size_t from) const {
    std::lock_guard lock(mutex_);
    return FindLocked(needle, from);
}

// Searches block by block: first the matches that lie inside a block, then
// those that start in its last bytes and run on into the next blocks.
// Positions inside the blocks count the bytes that have left the front too.
size_t ConsolePaneModel::FindLocked(std::string_view needle, size_t from) const {
    if (from > size_) return std::string::npos;
    if (needle.empty()) return from;
    // start counts from the beginning of the first block, so it includes the bytes already trimmed
    // away in front of the kept text.
    const size_t start = front_ + from;
    size_t blockStart = 0;
    for (size_t i = 0; i < blocks_.size(); blockStart += blocks_[i].size(), ++i) {
        const std::string& block = blocks_[i];
        if (blockStart + block.size() <= start) continue;
        size_t localFrom = start > blockStart ? start - blockStart : 0;
        size_t inside = block.find(needle, localFrom);
        // Subtracting front_ turns a block position back into a position in the kept text.
        if (inside != std::string::npos) return blockStart + inside - front_;
        // The seam: the block's last needle-1 bytes followed by what comes after.
        size_t seamStart =
            std::max(localFrom, block.size() >= needle.size() - 1 ? block.size() - (needle.size() - 1) : 0);
        std::string seam = block.substr(seamStart);
        // Takes up to needle-1 bytes from each following block until the seam is twice the
        // needle's length, so a match spread over several short blocks can still be found.
        for (size_t j = i + 1; j < blocks_.size() && seam.size() < 2 * needle.size(); ++j)
            seam.append(blocks_[j], 0, needle.size() - 1);
        size_t across = seam.find(needle);
        // Only matches that start inside this block are accepted here; a match that starts later
        // is found when the loop reaches its own block.
        if (across != std::string::npos && across < block.size() - seamStart)
            return blockStart + seamStart + across - front_;
    }
    return std::string::npos;
}

void ConsolePaneModel::SetListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void ConsolePaneModel::ResendToListener() {
    std::lock_guard lock(mutex_);
    // Sends the current sequence_ without raising it, so the next change's number follows on
    // directly from this one.
    if (listener_) listener_(PaneChange{PaneChange::Kind::Replaced, TextLocked(), sequence_});
}

int ConsolePaneModel::AddWatcher(Listener watcher) {
    std::lock_guard lock(mutex_);
    // Ids start at 1 and are never handed out twice by this counter.
    int id = nextWatcherId_++;
    watchers_.emplace(id, std::move(watcher));
    return id;
}

void ConsolePaneModel::RemoveWatcher(int id) {
    std::lock_guard lock(mutex_);
    watchers_.erase(id);
}

void ConsolePaneModel::Notify(const PaneChange& change) {
    if (listener_) listener_(change);
    // Runs under the caller's lock. The listener is called first, then the watchers in ascending
    // id order.
    for (const auto& [id, watcher] : watchers_) watcher(change);
}

}  // namespace vkr
