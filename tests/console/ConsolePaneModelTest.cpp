/*
 * Tests ConsolePaneModel, the text buffer behind the console pane. Append adds program messages,
 * AppendOutput adds the child's output, Replace swaps the whole text, and a listener receives each
 * change as a numbered PaneChange. The cases cover how messages and output share line breaks, a
 * line limit set through ApplyOptions, text stored in 1 MiB blocks with Find working across their
 * seams, concurrent appends, and resending the whole text.
 */
#include "console/ConsolePaneModel.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vkr {
namespace {

TEST(ConsolePaneModel, ChangesReachListenerInOrderAndEmptyAppendIsSilent) {
    ConsolePaneModel pane;
    std::vector<PaneChange> seen;
    pane.SetListener([&](const PaneChange& change) { seen.push_back(change); });
    pane.Append("\r\nA");
    pane.Append("");
    // An empty Append sends nothing, but an empty Replace is still reported.
    pane.Replace("");
    pane.Append("[VKR]x");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, PaneChange::Kind::Appended);
    EXPECT_EQ(seen[1].kind, PaneChange::Kind::Replaced);
    EXPECT_EQ(seen[2].text, "[VKR]x");
    // The sequence counts delivered changes: Appended, Replaced, Appended gives 3. Find returns 5
    // because "[VKR]" is five bytes.
    EXPECT_EQ(seen[2].sequence, 3u);
    EXPECT_EQ(pane.Text(), "[VKR]x");
    EXPECT_EQ(pane.Find("x"), 5u);
}

TEST(ConsolePaneModel, AppendsFromSeveralThreadsAreNeverLost) {
    ConsolePaneModel pane;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) pane.Append("0123456789");
        });
    for (auto& thread : threads) thread.join();
    // 4 threads × 1000 appends × 10 bytes gives 40000.
    EXPECT_EQ(pane.Size(), 40000u);
}

TEST(ConsolePaneModel, LargeTextKeepsEveryByteAndFindsTagsAcrossBlockSeams) {
    // Several megabytes in odd-sized pieces, with tags placed on and around the
    // internal block boundaries (every 1 MiB).
    ConsolePaneModel pane;
    std::string expected;
    const std::string piece(997, 'x');
    // 997-byte pieces keep appends off the block boundaries; the loop ends past 3 MiB + 5000, so
    // the text spans four blocks.
    while (expected.size() < 3 * (1u << 20) + 5000) {
        pane.Append(piece);
        expected += piece;
    }
    pane.Replace(expected);  // a replacement larger than one block
    const size_t seam = 1u << 20;
    // The tag at seam-3 crosses the first boundary, the one at 2*seam-6 ends exactly on the
    // second, and the one at 2*seam+1 starts just after it.
    for (size_t at : {seam - 3, 2 * seam - 6, 2 * seam + 1}) expected.replace(at, 6, "[WARN]");
    pane.Replace(expected);
    pane.Append("tail[VKR]");
    expected += "tail[VKR]";

    EXPECT_EQ(pane.Text(), expected);
    EXPECT_EQ(pane.Size(), expected.size());
    struct Case {
        std::string needle;
        size_t from;
    } cases[] = {{"[WARN]", 0},
                 {"[WARN]", seam - 2},
                 {"[WARN]", 2 * seam - 6},
                 {"[WARN]", 2 * seam - 5},
                 {"[VKR]", 0},
                 {"x[WARN]x", 0},
                 {"absent", 0},
                 {"[WARN]", expected.size()},
                 {"", 17}};
    // Each result is compared with std::string::find. Starting at seam-2 skips the tag at seam-3,
    // starting at the end gives npos, and an empty needle from 17 gives 17.
    for (const auto& c : cases)
        EXPECT_EQ(pane.Find(c.needle, c.from), expected.find(c.needle, c.from)) << c.needle << " from " << c.from;
}

// One addition to the model: a program message, the child's output or a replacement.
struct Step {
    enum class Kind { Message, Output, Replace } kind;
    std::string text;
};
constexpr auto kMessage = Step::Kind::Message;
constexpr auto kOutput = Step::Kind::Output;
constexpr auto kReplace = Step::Kind::Replace;

struct TextCase {
    const char* name;
    int maxLines;
    std::vector<Step> steps;
    std::string text;  // what the model holds afterwards
};

class ConsolePaneModelText : public testing::TestWithParam<TextCase> {};

TEST_P(ConsolePaneModelText, HoldsLinesAsPrintedWithinTheLimit) {
    const TextCase& c = GetParam();
    ConsolePaneModel pane;
    // maxLines 0 means no limit, as the last case shows.
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, c.maxLines});
    for (const Step& step : c.steps) {
        if (step.kind == kMessage) pane.Append(step.text);
        if (step.kind == kOutput) pane.AppendOutput(step.text);
        if (step.kind == kReplace) pane.Replace(step.text);
    }
    EXPECT_EQ(pane.Text(), c.text) << c.name;
    EXPECT_EQ(pane.Size(), c.text.size()) << c.name;
}

// After a finished line, a message's leading "\r\n" is dropped: "A\n" then "\r\n[VKR]x" gives
// "A\n[VKR]x". Output after a message or after a non-empty Replace gets a "\r\n" in front. Output
// after Replace("") starts at the top. With limit 3, an unfinished "4" counts as a line, so
// "1\n2\n3\n" then "4" keeps "2\n3\n4".
INSTANTIATE_TEST_SUITE_P(
    Lines, ConsolePaneModelText,
    testing::Values(
        TextCase{"output chunks join as printed",
                 0,
                 {{kOutput, "A\r\nB"}, {kOutput, "C\r\n"}, {kOutput, "D"}},
                 "A\r\nBC\r\nD"},
        TextCase{
            "message at the start keeps its break", 0, {{kMessage, "\r\n[VKR]VKR Start..."}}, "\r\n[VKR]VKR Start..."},
        TextCase{"message after a finished line adds no empty line",
                 0,
                 {{kOutput, "A\n"}, {kMessage, "\r\n[VKR]x"}, {kMessage, "\r\n[VKR]y\r\n"}, {kMessage, "\r\n[WARN]z"}},
                 "A\n[VKR]x\r\n[VKR]y\r\n[WARN]z"},
        TextCase{"message after an unfinished line starts a new one",
                 0,
                 {{kOutput, "> "}, {kMessage, "\r\n[VKR]x"}},
                 "> \r\n[VKR]x"},
        TextCase{"output after a message starts a new line",
                 0,
                 {{kMessage, "\r\n[VKR]x"}, {kOutput, "B\n"}, {kOutput, "C"}},
                 "\r\n[VKR]x\r\nB\nC"},
        TextCase{"output after a cleared pane's line starts a new line",
                 0,
                 {{kOutput, "old\n"}, {kReplace, "[VKR]Clear all the information had been output"}, {kOutput, "B"}},
                 "[VKR]Clear all the information had been output\r\nB"},
        TextCase{"output into an emptied pane starts at its top",
                 0,
                 {{kOutput, "old"}, {kReplace, ""}, {kOutput, "B"}},
                 "B"},
        TextCase{"limit keeps the newest lines", 3, {{kOutput, "1\n2\n3\n4\n5\n"}}, "3\n4\n5\n"},
        TextCase{"an unfinished last line counts once it holds text",
                 3,
                 {{kOutput, "1\n2\n3\n"}, {kOutput, "4"}},
                 "2\n3\n4"},
        TextCase{"a line in pieces is one line",
                 2,
                 {{kOutput, "1\nlo"}, {kOutput, "ng"}, {kOutput, " line\n2\n"}},
                 "long line\n2\n"},
        TextCase{"messages count like output",
                 2,
                 {{kOutput, "1\n"}, {kMessage, "\r\n[VKR]x"}, {kMessage, "\r\n[VKR]y"}},
                 "[VKR]x\r\n[VKR]y"},
        TextCase{"one line longer than the limit is kept whole",
                 1,
                 {{kOutput, std::string(5000, 'x')}},
                 std::string(5000, 'x')},
        TextCase{"no limit keeps everything", 0, {{kOutput, "1\n2\n3\n4\n"}}, "1\n2\n3\n4\n"}),
    [](const testing::TestParamInfo<TextCase>& info) { return "Case" + std::to_string(info.index); });

TEST(ConsolePaneModel, LimitAppliedLaterTrimsAtOnceAndFindsInWhatIsKept) {
    // Lines of 700 KiB spread over the 1 MiB blocks, so the kept text starts
    // inside a block and the oldest blocks are let go.
    ConsolePaneModel pane;
    // Five lines of 700 KiB plus "\n" come to about 3.4 MiB, so the two kept lines start partway
    // into a block.
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, 0});
    std::vector<std::string> lines;
    for (char tag = 'a'; tag <= 'e'; ++tag) {
        std::string line(700 * 1024, tag);
        line.replace(line.size() / 2, 6, "[WARN]");
        line += "\n";
        lines.push_back(line);
        pane.AppendOutput(line);
    }
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, 2});
    const std::string kept = lines[3] + lines[4];
    ASSERT_EQ(pane.Text(), kept);
    for (size_t from : {size_t{0}, kept.find("[WARN]") + 1, kept.size()})
        EXPECT_EQ(pane.Find("[WARN]", from), kept.find("[WARN]", from)) << "from " << from;
    // "c\nd" spans a dropped line and a kept one, so it is not found.
    EXPECT_EQ(pane.Find("c\nd"), std::string::npos) << "the lines that left are not searched";
    // With the limit still 2, one more line pushes out the d line.
    pane.AppendOutput("f\n");
    EXPECT_EQ(pane.Text(), lines[4] + "f\n");
}

TEST(ConsolePaneModel, ResendHandsTheListenerTheWholeTextAsAReplacement) {
    ConsolePaneModel pane;
    pane.AppendOutput("\x1b[92mA\x1b[0m\n");
    std::vector<PaneChange> seen;
    pane.SetListener([&](const PaneChange& change) { seen.push_back(change); });
    // The listener was set after the append, so only the resend reaches it, as a Replaced change
    // carrying the escape codes unchanged.
    pane.ResendToListener();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, PaneChange::Kind::Replaced);
    EXPECT_EQ(seen[0].text, "\x1b[92mA\x1b[0m\n");
}

}  // namespace
}  // namespace vkr
