#pragma once
// Tells whether a marker has occurred in text that arrives piece by piece; the
// marker may straddle pieces. Work per piece is proportional to the piece.
#include <string>
#include <string_view>

namespace vkr {

class MarkerWatch {
public:
    explicit MarkerWatch(std::string_view marker) : marker_(marker) {}
    // True once the marker has been seen in everything fed so far.
    bool Feed(std::string_view piece);
    bool Seen() const { return seen_; }

private:
    std::string marker_;
    std::string tail_;  // the last marker-length-minus-one bytes fed
    bool seen_ = false;
};

}  // namespace vkr
