#include "console/MarkerWatch.h"

namespace vkr {

bool MarkerWatch::Feed(std::string_view piece) {
    if (seen_ || marker_.empty()) return seen_ = true;
    // Only the seam needs the kept tail; the piece itself is searched in place.
    const size_t keep = marker_.size() - 1;
    std::string seam = tail_;
    seam.append(piece.substr(0, keep));
    if (seam.find(marker_) != std::string::npos || piece.find(marker_) != std::string_view::npos) {
        seen_ = true;
        tail_.clear();
        return true;
    }
    if (piece.size() >= keep) {
        tail_.assign(piece.substr(piece.size() - keep));
    } else {
        tail_.append(piece);
        if (tail_.size() > keep) tail_.erase(0, tail_.size() - keep);
    }
    return false;
}

}  // namespace vkr
