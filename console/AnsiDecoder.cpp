#include "console/AnsiDecoder.h"

#include <algorithm>
#include <array>

namespace vkr {
namespace {

constexpr char kEscape = '\x1b';
// Longer parameter lists are not SGR that anyone writes; they are skipped
// rather than kept, so a stray sequence cannot make the decoder grow.
constexpr size_t kMaxParameterBytes = 64;
constexpr size_t kMaxCodes = 32;
constexpr int kMaxCodeValue = 100000;

bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsParameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsCsiFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }
bool IsEscapeFinal(unsigned char c) { return c >= 0x30 && c <= 0x7E; }

struct SgrCodes {
    std::array<int, kMaxCodes> values{};
    size_t count = 0;
};

// "1;38;5;208" => {1, 38, 5, 208}; an empty field is 0. False for anything
// but digits and separators (a private sequence such as "?25").
bool ParseCodes(std::string_view parameters, SgrCodes& codes) {
    int value = 0;
    for (char c : parameters) {
        if (c >= '0' && c <= '9') {
            value = std::min(value * 10 + (c - '0'), kMaxCodeValue);
        } else if (c == ';' || c == ':') {
            if (codes.count < kMaxCodes) codes.values[codes.count++] = value;
            value = 0;
        } else {
            return false;
        }
    }
    if (codes.count < kMaxCodes) codes.values[codes.count++] = value;
    return true;
}

AnsiColour PaletteColour(int index) { return AnsiColour{AnsiColour::Kind::Palette, static_cast<uint8_t>(index), {}}; }

// The colour after a 38 or 48 at codes[at]: "5;n" or "2;r;g;b". Returns how
// many codes it used; 0 when they do not form a colour.
size_t ReadExtendedColour(const SgrCodes& codes, size_t at, AnsiColour& colour) {
    auto inRange = [&](size_t i) { return i < codes.count && codes.values[i] <= 255; };
    if (at < codes.count && codes.values[at] == 5 && inRange(at + 1)) {
        colour = PaletteColour(codes.values[at + 1]);
        return 2;
    }
    if (at < codes.count && codes.values[at] == 2 && inRange(at + 1) && inRange(at + 2) && inRange(at + 3)) {
        colour = AnsiColour{AnsiColour::Kind::Direct, 0,
                            Rgb{static_cast<uint8_t>(codes.values[at + 1]), static_cast<uint8_t>(codes.values[at + 2]),
                                static_cast<uint8_t>(codes.values[at + 3])}};
        return 4;
    }
    return 0;
}

}  // namespace

Rgb PaletteRgb(uint8_t index) {
    static constexpr std::array<Rgb, 16> kBasic = {{
        {0, 0, 0},
        {205, 0, 0},
        {0, 205, 0},
        {205, 205, 0},
        {0, 0, 238},
        {205, 0, 205},
        {0, 205, 205},
        {229, 229, 229},
        {127, 127, 127},
        {255, 0, 0},
        {0, 255, 0},
        {255, 255, 0},
        {92, 92, 255},
        {255, 0, 255},
        {0, 255, 255},
        {255, 255, 255},
    }};
    if (index < 16) return kBasic[index];
    if (index >= 232) {
        const auto grey = static_cast<uint8_t>(8 + 10 * (index - 232));
        return {grey, grey, grey};
    }
    static constexpr std::array<uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const int cube = index - 16;
    return {kLevels[static_cast<size_t>(cube / 36)], kLevels[static_cast<size_t>(cube / 6 % 6)],
            kLevels[static_cast<size_t>(cube % 6)]};
}

std::vector<AnsiSpan> AnsiDecoder::Decode(std::string_view piece) {
    std::vector<AnsiSpan> spans;
    Feed(piece, [&](std::string_view text) {
        if (!spans.empty() && spans.back().style == style_) {
            spans.back().text.append(text);
        } else {
            spans.push_back(AnsiSpan{std::string(text), style_});
        }
    });
    return spans;
}

std::string AnsiDecoder::Strip(std::string_view piece) {
    std::string text;
    text.reserve(piece.size());
    Feed(piece, [&](std::string_view run) { text.append(run); });
    return text;
}

std::string AnsiDecoder::StripSequences(std::string_view text) {
    AnsiDecoder decoder;
    return decoder.Strip(text);
}

void AnsiDecoder::Reset() {
    state_ = State::Text;
    parameters_.clear();
    overlong_ = false;
    style_ = {};
}

// Hands each run of text between sequences to onText, with style_ as it
// applies to that run.
template <typename OnText>
void AnsiDecoder::Feed(std::string_view piece, OnText&& onText) {
    size_t runStart = 0;
    size_t i = 0;
    while (i < piece.size()) {
        if (state_ == State::Text) {
            if (piece[i] == kEscape) {
                if (i > runStart) onText(piece.substr(runStart, i - runStart));
                state_ = State::Escape;
                runStart = i + 1;
            }
            ++i;
        } else if (TakeSequenceByte(piece[i])) {
            runStart = ++i;
        } else {
            runStart = i;  // the sequence broke off; this byte is read again as text
        }
    }
    if (state_ == State::Text && runStart < piece.size()) onText(piece.substr(runStart));
}

// A byte that cannot continue the sequence (a line break, another escape)
// ends it unfinished: the sequence is dropped and the byte is text again.
bool AnsiDecoder::TakeSequenceByte(char byte) {
    const auto c = static_cast<unsigned char>(byte);
    if (state_ == State::Escape) {
        if (byte == '[') {
            state_ = State::Csi;
            parameters_.clear();
            overlong_ = false;
            return true;
        }
        if (IsIntermediate(c)) return true;
        state_ = State::Text;
        return IsEscapeFinal(c);
    }
    if (IsParameter(c) || IsIntermediate(c)) {
        if (parameters_.size() < kMaxParameterBytes) {
            parameters_ += byte;
        } else {
            overlong_ = true;
        }
        return true;
    }
    state_ = State::Text;
    if (!IsCsiFinal(c)) return false;
    FinishCsi(byte);
    return true;
}

// Only SGR changes anything; every other sequence is just hidden.
void AnsiDecoder::FinishCsi(char finalByte) {
    if (finalByte == 'm' && !overlong_) ApplySgr(parameters_);
}

void AnsiDecoder::ApplySgr(std::string_view parameters) {
    SgrCodes codes;
    if (!ParseCodes(parameters, codes)) return;
    for (size_t i = 0; i < codes.count; ++i) {
        const int code = codes.values[i];
        if (code == 0) {
            style_ = {};
        } else if (code == 1) {
            style_.bold = true;
        } else if (code == 22) {
            style_.bold = false;
        } else if (code >= 30 && code <= 37) {
            style_.foreground = PaletteColour(code - 30);
        } else if (code >= 90 && code <= 97) {
            style_.foreground = PaletteColour(code - 90 + 8);
        } else if (code == 39) {
            style_.foreground = {};
        } else if (code >= 40 && code <= 47) {
            style_.background = PaletteColour(code - 40);
        } else if (code >= 100 && code <= 107) {
            style_.background = PaletteColour(code - 100 + 8);
        } else if (code == 49) {
            style_.background = {};
        } else if (code == 38 || code == 48) {
            AnsiColour colour;
            const size_t used = ReadExtendedColour(codes, i + 1, colour);
            if (used == 0) return;  // what follows cannot be told apart from colour arguments
            (code == 38 ? style_.foreground : style_.background) = colour;
            i += used;
        }
    }
}

}  // namespace vkr
