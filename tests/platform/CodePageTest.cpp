/*
 * Checks conversions among UTF-8, UTF-16 and CP936. A two-character word goes both ways, and ASCII
 * passes unchanged. Each character with no CP936 form, and each invalid byte, becomes one "?".
 * Utf8StreamDecoder takes UTF-8 in pieces, holds an unfinished character until its remaining bytes
 * arrive, and Finish turns any leftover tail into "?".
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

namespace vkr {
namespace {

const std::string kNiHaoGbk = "\xC4\xE3\xBA\xC3";  // 你好
const std::string kNiHaoUtf8 = "\xE4\xBD\xA0\xE5\xA5\xBD";

TEST(CodePage, ConvertsBetweenUtf8AndCp936BothWays) {
    EXPECT_EQ(Utf8ToCp936(kNiHaoUtf8), kNiHaoGbk);
    EXPECT_EQ(Cp936ToUtf8(kNiHaoGbk), kNiHaoUtf8);
    EXPECT_EQ(Utf8ToCp936("plain ascii"), "plain ascii");
    EXPECT_EQ(Cp936ToUtf16(kNiHaoGbk), u"你好");
    EXPECT_EQ(Utf16ToCp936(u"你好"), kNiHaoGbk);
}

TEST(CodePage, CharacterMissingFromTargetBecomesQuestionMark) {
    // U+1F600 (emoji) has no CP936 form; text around it survives.
    EXPECT_EQ(Utf8ToCp936("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");
    EXPECT_EQ(Utf16ToCp936(u"a\u0E01b"), "a?b");      // Thai letter
    // A surrogate pair is one character, so it gives a single "?" rather than two.
    EXPECT_EQ(Utf16ToCp936(u"a\U0001F600b"), "a?b");  // surrogate pair, one character
    EXPECT_EQ(Utf8ToCp936("a\xFF"
                          "b"),
              "a?b");  // invalid UTF-8 byte
}

TEST(CodePage, StreamDecoderCompletesCharacterSplitAcrossPieces) {
    Utf8StreamDecoder decoder;
    std::string out;
    // The 6 bytes are fed as 1, 3 and 2+1. The first character is split across the first two
    // pieces and the second across the last two.
    out += decoder.Decode(kNiHaoUtf8.substr(0, 1));
    out += decoder.Decode(kNiHaoUtf8.substr(1, 3));
    out += decoder.Decode(kNiHaoUtf8.substr(4) + "!");
    EXPECT_EQ(out, kNiHaoGbk + "!");
    EXPECT_EQ(decoder.Finish(), "");
}

TEST(CodePage, StreamDecoderReportsUnfinishedTailAtEnd) {
    Utf8StreamDecoder decoder;
    // Only the first 2 bytes of a 3-byte character follow "x". Decode returns just "x" and holds
    // them, and Finish reports them as one "?".
    EXPECT_EQ(decoder.Decode(std::string("x").append(kNiHaoUtf8, 0, 2)), "x");
    EXPECT_EQ(decoder.Finish(), "?");
}

}  // namespace
}  // namespace vkr
