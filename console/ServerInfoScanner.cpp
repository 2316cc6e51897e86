/*
 * Watches console output, piece by piece, for the HTTP server's address, its key and a bind
 * failure; every piece goes to one marker scanner each. A marker scanner first keeps only a short
 * tail while it looks for its marker, then gathers text up to the value end and stores it once;
 * after that it ignores further pieces. The getters drop the escape byte before the value end and
 * split the address into host and port.
 */
#include "console/ServerInfoScanner.h"

namespace vkr {
namespace {

// Removes the escape byte that sits just before "[0m"; an empty text stays empty.
std::string WithoutLastByte(std::string text) {
    if (!text.empty()) text.pop_back();
    return text;
}

}  // namespace

HostAndPort SplitAddress(std::string_view address) {
    size_t first = address.find(':');
    if (first == std::string_view::npos) return {std::string(address), ""};
    std::string_view rest = address.substr(first + 1);
    rest = rest.substr(0, rest.find(':'));
    return {std::string(address.substr(0, first)), WithoutLastByte(std::string(rest))};
}

MarkerValueScanner::MarkerValueScanner(std::string_view marker) : marker_(marker) {}

void MarkerValueScanner::Feed(std::string_view piece) {
    if (raw_ || piece.empty()) return;
    pending_.append(piece);
    if (!inValue_) {
        size_t at = pending_.find(marker_);
        if (at == std::string::npos) {
            // Keep only what could still be the start of a marker.
            size_t keep = marker_.size() - 1;
            if (pending_.size() > keep) pending_.erase(0, pending_.size() - keep);
            return;
        }
        pending_.erase(0, at + marker_.size());
        inValue_ = true;
        searchFrom_ = 0;
    }
    size_t end = pending_.find(kValueEnd, searchFrom_);
    if (end == std::string::npos) {
        // The next search resumes just before the end of the buffer, so a "[0m" split across
        // pieces is still found without rescanning the value; with 10 bytes pending it restarts at
        // 8.
        searchFrom_ = pending_.size() >= kValueEnd.size() ? pending_.size() - (kValueEnd.size() - 1) : 0;
        return;
    }
    raw_ = pending_.substr(0, end);
    // Once raw_ is set, Feed returns at once, so the buffer can be freed.
    pending_.clear();
    pending_.shrink_to_fit();
}

void ServerInfoScanner::Feed(std::string_view piece) {
    address_.Feed(piece);
    key_.Feed(piece);
    // The failure needs only its marker, so feeding stops once the marker is seen; otherwise its
    // scanner would keep buffering while it looked for a "[0m".
    if (!bindFailure_.MarkerSeen()) bindFailure_.Feed(piece);
}

HostAndPort ServerInfoScanner::Address() const {
    return HasAddress() ? SplitAddress(*address_.RawValue()) : HostAndPort{};
}

ServerAddress ServerInfoScanner::Server() const {
    HostAndPort address = Address();
    return {std::move(address.ip), std::move(address.port), Key()};
}

std::string ServerInfoScanner::Key() const { return HasKey() ? WithoutLastByte(*key_.RawValue()) : std::string(); }

}  // namespace vkr
