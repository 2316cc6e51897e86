/*
 * Tests AnsiDecoder against a table of escape-sequence cases. Each case feeds its pieces to one
 * decoder, so style and half-read sequences must carry across calls. Actual and expected spans are
 * both turned into text by Describe before comparing, so a failure prints readable text and
 * colours. Separate tests cover stripping sequences from a whole text or a stream, and Reset.
 */
#include "console/AnsiDecoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vkr {
namespace {

AnsiColour Palette(int index) { return {AnsiColour::Kind::Palette, static_cast<uint8_t>(index), {}}; }
AnsiColour Direct(uint8_t r, uint8_t g, uint8_t b) { return {AnsiColour::Kind::Direct, 0, {r, g, b}}; }
// The other colour stays Default and bold stays off.
AnsiStyle Fg(AnsiColour colour) { return {colour, {}, false}; }
AnsiStyle Bg(AnsiColour colour) { return {{}, colour, false}; }
const AnsiStyle kPlain{};
const AnsiStyle kBold{{}, {}, true};

struct Expected {
    std::string text;
    AnsiStyle style;
};

struct DecodeCase {
    const char* name;
    std::vector<std::string> pieces;  // fed one after the other to one decoder
    std::vector<Expected> spans;      // all pieces' spans, in order
};

// std::to_string promotes the uint8_t fields to int, so they print as numbers rather than
// characters.
std::string Describe(const AnsiColour& colour) {
    if (colour.kind == AnsiColour::Kind::Default) return "default";
    if (colour.kind == AnsiColour::Kind::Palette) return "palette " + std::to_string(colour.index);
    return "rgb " + std::to_string(colour.direct.red) + "," + std::to_string(colour.direct.green) + "," +
           std::to_string(colour.direct.blue);
}

std::string Describe(const std::string& text, const AnsiStyle& style) {
    return "\"" + text + "\" fg " + Describe(style.foreground) + " bg " + Describe(style.background) +
           (style.bold ? " bold" : "");
}

class AnsiDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(AnsiDecoding, GivesTheTextInSpansOfItsStyle) {
    const DecodeCase& c = GetParam();
    AnsiDecoder decoder;
    std::vector<std::string> actual;
    // The lists are compared whole, so the way text is split into spans is part of each
    // expectation: "abcde" must come out as one span.
    for (const std::string& piece : c.pieces)
        for (const AnsiSpan& span : decoder.Decode(piece)) actual.push_back(Describe(span.text, span.style));
    std::vector<std::string> expected;
    for (const Expected& span : c.spans) expected.push_back(Describe(span.text, span.style));
    EXPECT_EQ(actual, expected) << c.name;
}

// Bright codes map 90–97 to palette 8–15 (92 gives 10) and 100–107 likewise (103 gives 11); a
// background set earlier persists until a reset. "\x1b" and "7e" are separate literals because a
// \x escape consumes every hex digit that follows it. The cases are named by index because their
// descriptions contain characters not allowed in test names; the description is printed on
// failure.
INSTANTIATE_TEST_SUITE_P(
    Sequences, AnsiDecoding,
    testing::Values(
        DecodeCase{"plain text, control characters kept", {"a\tb\r\nc\r"}, {{"a\tb\r\nc\r", kPlain}}},
        DecodeCase{"a Mirai line",
                   {"\x1b[92m2026-12-12 18:04:52 I/main: hi\x1b[0m\x1b[m\n"},
                   {{"2026-12-12 18:04:52 I/main: hi", Fg(Palette(10))}, {"\n", kPlain}}},
        DecodeCase{"standard colours, text and background",
                   {"\x1b[31mr\x1b[44mb\x1b[37;40mw"},
                   {{"r", Fg(Palette(1))},
                    {"b", AnsiStyle{Palette(1), Palette(4), false}},
                    {"w", AnsiStyle{Palette(7), Palette(0), false}}}},
        DecodeCase{"bright colours, text and background",
                   {"\x1b[97mw\x1b[0;103my"},
                   {{"w", Fg(Palette(15))}, {"y", Bg(Palette(11))}}},
        DecodeCase{
            "256 colours", {"\x1b[38;5;208ma\x1b[0;48;5;22mb"}, {{"a", Fg(Palette(208))}, {"b", Bg(Palette(22))}}},
        DecodeCase{"24-bit colours",
                   {"\x1b[38;2;1;2;3ma\x1b[0m\x1b[48;2;250;128;0mb"},
                   {{"a", Fg(Direct(1, 2, 3))}, {"b", Bg(Direct(250, 128, 0))}}},
        DecodeCase{"bold on and off, colour kept",
                   {"\x1b[1;32mB\x1b[22mn"},
                   {{"B", AnsiStyle{Palette(2), {}, true}}, {"n", Fg(Palette(2))}}},
        DecodeCase{"reset forms: 0, empty, default colour codes",
                   {"\x1b[1;31;42ma\x1b[39mb\x1b[49mc\x1b[md"},
                   {{"a", AnsiStyle{Palette(1), Palette(2), true}},
                    {"b", AnsiStyle{{}, Palette(2), true}},
                    {"c", kBold},
                    {"d", kPlain}}},
        DecodeCase{"sequence split inside its parameters", {"a\x1b[3", "1mb"}, {{"a", kPlain}, {"b", Fg(Palette(1))}}},
        DecodeCase{"sequence split after the escape", {"a\x1b", "[", "93mb"}, {{"a", kPlain}, {"b", Fg(Palette(11))}}},
        DecodeCase{
            "style carries over to the next piece", {"\x1b[35mx", "y"}, {{"x", Fg(Palette(5))}, {"y", Fg(Palette(5))}}},
        DecodeCase{"unknown sequences hidden, style unchanged",
                   {"\x1b[31ma\x1b[2Kb\x1b[?25lc\x1b(Bd\x1b"
                    "7e"},
                   {{"abcde", Fg(Palette(1))}}},
        DecodeCase{"unknown SGR codes ignored", {"\x1b[4;31;5mu"}, {{"u", Fg(Palette(1))}}},
        DecodeCase{"incomplete extended colours change nothing",
                   {"\x1b[38;5ma\x1b[38;2;300;0;0mb\x1b[48;2;1;2mc"},
                   {{"abc", kPlain}}},
        DecodeCase{"sequence broken by a line break: dropped, break kept", {"\x1b[31\nx"}, {{"\nx", kPlain}}},
        DecodeCase{"escape followed by an escape starts again", {"\x1b\x1b[32mg"}, {{"g", Fg(Palette(2))}}},
        DecodeCase{"overlong parameters hidden and ignored", {"\x1b[" + std::string(200, '1') + "mz"}, {{"z", kPlain}}},
        DecodeCase{"CP936 text around sequences",
                   {"\xc4\xe3\x1b[31m\xba\xc3"},
                   {{"\xc4\xe3", kPlain}, {"\xba\xc3", Fg(Palette(1))}}}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return "Case" + std::to_string(info.index); });

TEST(AnsiDecoder, StripsSequencesFromWholeTextsAndStreams) {
    // A sequence left unfinished at the end of a whole text is dropped.
    EXPECT_EQ(AnsiDecoder::StripSequences("\x1b[92mI/main: ok\x1b[0m\x1b[m\r\nnext\x1b[3"), "I/main: ok\r\nnext");
    AnsiDecoder stream;
    // The stream form holds a partial sequence: "\x1b[9" is held and then completed by "2m", and a
    // lone trailing escape is held until "[0m" completes it.
    EXPECT_EQ(stream.Strip("a\x1b[9"), "a");
    EXPECT_EQ(stream.Strip("2mb\x1b"), "b");
    EXPECT_EQ(stream.Strip("[0mc"), "c");
}

TEST(AnsiDecoder, ResetForgetsStyleAndHeldSequence) {
    AnsiDecoder decoder;
    decoder.Decode("\x1b[1;31mx\x1b[4");
    decoder.Reset();
    // After Reset the held "\x1b[4" is gone, so "2m" is plain text, and the bold red style is gone
    // too.
    const std::vector<AnsiSpan> spans = decoder.Decode("2mtext");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].text, "2mtext");
    EXPECT_EQ(spans[0].style, AnsiStyle{});
}

}  // namespace
}  // namespace vkr
