#pragma once
// Reads the ANSI escape sequences in Mirai's output as a stream: text comes
// out in spans that carry the SGR style in force (colours, bold), and every
// escape sequence is taken out of the text. A sequence split across pieces is
// held back until its end arrives.
//
// Works on CP936 and UTF-8 bytes alike: the escape character and the bytes of
// a sequence are ASCII, which never occurs inside a multi-byte character of
// either encoding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vkr {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const Rgb&) const = default;
};

// The 256-colour palette: 0-7 standard, 8-15 bright, then the 6x6x6 cube and
// 24 greys.
Rgb PaletteRgb(uint8_t index);

struct AnsiColour {
    enum class Kind : uint8_t { Default, Palette, Direct };
    Kind kind = Kind::Default;
    uint8_t index = 0;  // Palette
    Rgb direct;         // Direct (24-bit)
    bool operator==(const AnsiColour&) const = default;
    // The colour to paint; meaningless for Default.
    Rgb ToRgb() const { return kind == Kind::Palette ? PaletteRgb(index) : direct; }
};

struct AnsiStyle {
    AnsiColour foreground;
    AnsiColour background;
    bool bold = false;
    bool operator==(const AnsiStyle&) const = default;
};

struct AnsiSpan {
    std::string text;
    AnsiStyle style;
};

class AnsiDecoder {
public:
    // The piece's text without its sequences, in spans of one style each
    // (adjacent text of the same style is one span). Text after the end of a
    // held-back sequence continues the earlier piece's style.
    std::vector<AnsiSpan> Decode(std::string_view piece);
    // As Decode, keeping only the text.
    std::string Strip(std::string_view piece);
    // A whole text without its sequences; a sequence cut off at the end is dropped.
    static std::string StripSequences(std::string_view text);

    // Default style, nothing held back (the text before is gone).
    void Reset();
    const AnsiStyle& Style() const { return style_; }

private:
    enum class State : uint8_t { Text, Escape, Csi };

    template <typename OnText>
    void Feed(std::string_view piece, OnText&& onText);
    // True when byte was taken by a sequence; false when it is text.
    bool TakeSequenceByte(char byte);
    void FinishCsi(char finalByte);
    void ApplySgr(std::string_view parameters);

    State state_ = State::Text;
    std::string parameters_;  // of the CSI sequence being read
    bool overlong_ = false;   // its parameters exceeded the limit and are ignored
    AnsiStyle style_;
};

}  // namespace vkr
