/*
 * Checks that ConsolePane shows what its ConsolePaneModel holds: tags coloured, escape sequences
 * handled by colour mode, lines joined and rewritten as a terminal would, and old lines trimmed.
 * Most tests write to the model, call ApplyPendingChanges to move the queued change into the
 * widget, and then read back the QTextDocument character by character or as runs of equal format.
 * Append carries program messages that start with "\r\n", and AppendOutput carries the child's
 * output. The model keeps the raw text as it arrived, trimmed to the same line limit as the
 * widget. One test writes from another thread and lets the event loop deliver the text, and one
 * scrolls to check that a reader keeps their place.
 */
#include "app/ConsolePane.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string>
#include <thread>
#include <vector>

#include "tests/common/CaseName.h"
#include "tests/common/QtTestSupport.h"

namespace vkr {
namespace {

// The tag colours every expectation below compares against, orange for "[VKR]" and red for
// "[WARN]".
const QColor kOrange(255, 128, 0);
const QColor kRed(255, 0, 0);

QColor ColourAt(const QTextDocument& document, int position) {
    QTextCursor cursor(const_cast<QTextDocument*>(&document));
    // A cursor at position p reports the character at p−1, so p+1 reads the character at p;
    // position 0 reads the first character.
    cursor.setPosition(position + 1);  // the format of the character before the cursor
    const QTextCharFormat format = cursor.charFormat();
    // A format without a foreground brush reads as an invalid QColor, the same value
    // ExpectedColours leaves for untagged characters.
    return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
}

// What a whole-text recolouring shows: every tag of the final text in its colour.
std::vector<QColor> ExpectedColours(const QString& text) {
    // Default-constructed entries are invalid colours and stand for plain text.
    std::vector<QColor> colours(static_cast<size_t>(text.size()));
    auto paint = [&](QLatin1StringView tag, const QColor& colour) {
        // Each search restarts one past the last match, so adjacent tags such as "[WARN][WARN]"
        // are each painted.
        for (qsizetype at = text.indexOf(tag); at >= 0; at = text.indexOf(tag, at + 1)) {
            for (qsizetype i = at; i < at + tag.size(); ++i) colours[static_cast<size_t>(i)] = colour;
        }
    };
    // indexOf is case-sensitive here, so "[vkr]" or "[Warn]" stay unpainted.
    paint(QLatin1StringView("[VKR]"), kOrange);
    paint(QLatin1StringView("[WARN]"), kRed);
    return colours;
}

struct PaneCase {
    const char* name;
    std::vector<std::string> appends;  // applied in order, each shown before the next
    // When set, the whole text is replaced after the appends, and appendsAfterReplace then go
    // after the replacement.
    std::optional<std::string> replaceAfterAppends;
    std::vector<std::string> appendsAfterReplace;
    const char* shownText;  // what the pane shows (line breaks as "\n")
    // These are counts of tags, not characters; the test multiplies by 5 for "[VKR]" and 6 for
    // "[WARN]", so three WARN tags mean 18 red characters.
    int orangeCount;
    int redCount;
};

class ConsolePaneColouring : public testing::TestWithParam<PaneCase> {};

TEST_P(ConsolePaneColouring, ShowsWhatWholeRecolouringWould) {
    const PaneCase& c = GetParam();
    ConsolePaneModel model;
    ConsolePane pane(model);
    for (const std::string& text : c.appends) {
        model.Append(text);
        // Applying after each append makes the pane colour bit by bit, so a tag split over appends
        // must still come out coloured as a whole.
        pane.ApplyPendingChanges();
    }
    if (c.replaceAfterAppends) {
        model.Replace(*c.replaceAfterAppends);
        pane.ApplyPendingChanges();
    }
    for (const std::string& text : c.appendsAfterReplace) {
        model.Append(text);
        pane.ApplyPendingChanges();
    }
    const QString shown = pane.toPlainText();
    ASSERT_EQ(shown, QString::fromUtf8(c.shownText));
    const std::vector<QColor> expected = ExpectedColours(shown);
    int orange = 0, red = 0;
    for (int i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('\n')) continue;  // a block break carries no character format
        const QColor actual = ColourAt(*pane.document(), i);
        EXPECT_EQ(actual, expected[static_cast<size_t>(i)]) << "at " << i << " in " << c.name;
        orange += actual == kOrange;
        red += actual == kRed;
    }
    EXPECT_EQ(orange, c.orangeCount * 5);
    EXPECT_EQ(red, c.redCount * 6);
}

// Shown text follows terminal rules: "\r\n" is one line break, and a lone "\r" goes back to the
// line start so later text overwrites it, as "abcdefg\r" then "[VKR]" leaves "[VKR]fg". A
// message's leading "\r\n" adds no empty line when the text already ends at a break, so
// "\r\nA\r\nB\r\n" then "\r\nC" shows "\nA\nB\nC".
INSTANTIATE_TEST_SUITE_P(
    Tags, ConsolePaneColouring,
    testing::Values(
        PaneCase{"tag at position 0", {"[VKR]cleared"}, {}, {}, "[VKR]cleared", 1, 0},
        PaneCase{
            "other letter case is not a tag", {"[vkr] [Warn] [warn] [VKr]"}, {}, {}, "[vkr] [Warn] [warn] [VKr]", 0, 0},
        PaneCase{"three WARN tags, six characters each",
                 {"\r\n[WARN]a[WARN][WARN]b"},
                 {},
                 {},
                 "\n[WARN]a[WARN][WARN]b",
                 0,
                 3},
        PaneCase{"tag straddling the old end", {"x[VK", "R]y"}, {}, {}, "x[VKR]y", 1, 0},
        PaneCase{"tag spread over three appends", {"[WA", "R", "N]!"}, {}, {}, "[WARN]!", 0, 1},
        PaneCase{"text after a tag keeps the default colour", {"[VKR]", "plain"}, {}, {}, "[VKR]plain", 1, 0},
        PaneCase{"tag written over a line after a lone return", {"abcdefg\r", "[VKR]"}, {}, {}, "[VKR]fg", 1, 0},
        PaneCase{"tags after a rewrite in the same append",
                 {"abc\r[VKR]def\nnext [WARN]"},
                 {},
                 {},
                 "[VKR]def\nnext [WARN]",
                 1,
                 1},
        PaneCase{"replacement drops old colours and colours its own",
                 {"[VKR] old"},
                 "b[WARN]",
                 {"[VKR]"},
                 "b[WARN][VKR]",
                 1,
                 1},
        PaneCase{
            "message after a finished line: no empty line", {"\r\nA\r\nB\r\n", "\r\nC"}, {}, {}, "\nA\nB\nC", 0, 0},
        PaneCase{"line break split between appends stays one", {"A\r", "\nB"}, {}, {}, "A\nB", 0, 0},
        PaneCase{"empty append changes nothing", {"[VKR]", ""}, {}, {}, "[VKR]", 1, 0}),
    test::NameFromDescription());

// The writer is joined before any event is served, so the pane catches up only while
// ServeEventsUntil runs the event loop; the count shows that no line is lost or doubled.
TEST(ConsolePane, AppendsFromAnotherThreadArriveWholeAndScrollToTheBottom) {
    ConsolePaneModel model;
    ConsolePane pane(model);
    pane.resize(300, 100);
    pane.show();
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) model.Append("\r\n[VKR] line " + std::to_string(i));
    });
    writer.join();
    const QString last = QStringLiteral("[VKR] line 1999");
    ASSERT_TRUE(test::ServeEventsUntil([&] { return pane.toPlainText().endsWith(last); }));
    EXPECT_EQ(pane.toPlainText().count(QStringLiteral("[VKR] line ")), 2000);
    EXPECT_EQ(pane.verticalScrollBar()->value(), pane.verticalScrollBar()->maximum());
    // A maximum above 0 shows that the text overflows the 100-pixel pane, so the equality above is
    // more than 0 == 0.
    EXPECT_GT(pane.verticalScrollBar()->maximum(), 0);
}

TEST(ConsolePane, ShowsTheModelsTextFromBeforeItWasMadeAndDetachesOnDestruction) {
    ConsolePaneModel model;
    model.Append("[WARN] early");
    {
        // The pane is made after the text exists, so it shows and colours the model's current text
        // at construction, without ApplyPendingChanges.
        ConsolePane pane(model);
        EXPECT_EQ(pane.toPlainText(), QStringLiteral("[WARN] early"));
        EXPECT_EQ(ColourAt(*pane.document(), 0), kRed);
    }
    model.Append("after the pane is gone");  // must not reach a destroyed widget
    EXPECT_EQ(model.Text(), "[WARN] earlyafter the pane is gone");
}

// One run of characters of one format as the widget holds it; "\n" stands
// for a line break.
struct FormatRun {
    QString text;
    QColor foreground{};  // invalid: the default
    QColor background{};
    // Set when the font weight is at least QFont::Bold.
    bool bold = false;
};

std::string Describe(const FormatRun& run) {
    auto colour = [](const QColor& c) { return c.isValid() ? c.name().toStdString() : std::string("-"); };
    return "\"" + run.text.toStdString() + "\" fg " + colour(run.foreground) + " bg " + colour(run.background) +
           (run.bold ? " bold" : "");
}

// The widget's text as runs of equal character format, read from its fragments.
std::vector<std::string> RunsShown(const QTextDocument& document) {
    std::vector<FormatRun> runs;
    auto add = [&](const FormatRun& run) {
        // Neighbouring pieces with equal colours and weight merge, so the result does not depend
        // on how the document splits its fragments.
        if (!runs.empty() && runs.back().foreground == run.foreground && runs.back().background == run.background &&
            runs.back().bold == run.bold) {
            runs.back().text += run.text;
        } else {
            runs.push_back(run);
        }
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Blocks are joined by a "\n" run of default format, because a block break is not a
        // fragment.
        if (block != document.begin()) add(FormatRun{QStringLiteral("\n"), {}, {}, false});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            add(FormatRun{it.fragment().text(),
                          format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor(),
                          format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor(),
                          format.fontWeight() >= QFont::Bold});
        }
    }
    std::vector<std::string> described;
    for (const FormatRun& run : runs) described.push_back(Describe(run));
    return described;
}

std::vector<std::string> Described(const std::vector<FormatRun>& runs) {
    std::vector<std::string> described;
    for (const FormatRun& run : runs) described.push_back(Describe(run));
    return described;
}

struct RenderCase {
    const char* name;
    ColourMode mode;
    std::vector<std::string> chunks;  // Mirai's output, each shown before the next
    std::vector<FormatRun> runs;
};

class ConsolePaneRendering : public testing::TestWithParam<RenderCase> {};

// Colour applies SGR sequences, Mono hides them without colouring, and Raw shows them as text. In
// every mode tags get their own colour, which wins over the line's colour.
TEST_P(ConsolePaneRendering, ShowsMiraisSequencesAsTheModeSays) {
    const RenderCase& c = GetParam();
    ConsolePaneModel model;
    ConsolePane pane(model);
    // The second field is the line limit, and 10000 is far above what any case here writes.
    pane.ApplyOptions(PaneOptions{c.mode, 10000});
    for (const std::string& chunk : c.chunks) {
        model.AppendOutput(chunk);
        pane.ApplyPendingChanges();
    }
    EXPECT_EQ(RunsShown(*pane.document()), Described(c.runs)) << c.name;
    // Rendering leaves the stored text alone: model.Text() still holds every escape sequence.
    EXPECT_EQ(model.Text(), [&] {
        std::string all;
        for (const std::string& chunk : c.chunks) all += chunk;
        return all;
    }()) << "the model keeps the text as it arrived";
}

const QColor kGreen(0, 255, 0);

// The 16-colour values are the xterm defaults. Codes 16-231 of the 256 form a 6×6×6 cube with
// levels 0, 95, 135, 175, 215 and 255: 208 = 16 + 36·5 + 6·2 gives (255,135,0), and 22 = 16 + 6·1
// gives (0,95,0). Codes 232-255 are greys 8 + 10·(n−232), so 244 gives 128. SGR 22 ends bold, "0"
// and the empty "\x1b[m" reset everything, and a sequence split over chunks is held until it is
// complete.
INSTANTIATE_TEST_SUITE_P(
    Modes, ConsolePaneRendering,
    testing::Values(
        RenderCase{"a Mirai line",
                   ColourMode::Colour,
                   {"\x1b[92m2026-12-12 18:04:52 I/main: hi\x1b[0m\x1b[m\n"},
                   {{"2026-12-12 18:04:52 I/main: hi", kGreen}, {"\n", {}}}},
        RenderCase{"16 colours, text and background",
                   ColourMode::Colour,
                   {"\x1b[31mr\x1b[0m \x1b[37;44mw"},
                   {{"r", QColor(205, 0, 0)}, {" ", {}}, {"w", QColor(229, 229, 229), QColor(0, 0, 238)}}},
        RenderCase{"bright colours, text and background",
                   ColourMode::Colour,
                   {"\x1b[93my\x1b[0;104mb"},
                   {{"y", QColor(255, 255, 0)}, {"b", {}, QColor(92, 92, 255)}}},
        RenderCase{
            "256 colours: cube and grey",
            ColourMode::Colour,
            {"\x1b[38;5;208ma\x1b[48;5;22mb\x1b[0;38;5;244mc"},
            {{"a", QColor(255, 135, 0)}, {"b", QColor(255, 135, 0), QColor(0, 95, 0)}, {"c", QColor(128, 128, 128)}}},
        RenderCase{"24-bit colours",
                   ColourMode::Colour,
                   {"\x1b[38;2;1;2;3mx\x1b[48;2;250;128;9my"},
                   {{"x", QColor(1, 2, 3)}, {"y", QColor(1, 2, 3), QColor(250, 128, 9)}}},
        RenderCase{"bold", ColourMode::Colour, {"\x1b[1mB\x1b[22mn"}, {{"B", {}, {}, true}, {"n", {}}}},
        RenderCase{"reset ends every attribute",
                   ColourMode::Colour,
                   {"\x1b[1;31;42mx\x1b[0my\x1b[32mz\x1b[mw"},
                   {{"x", QColor(205, 0, 0), QColor(0, 205, 0), true}, {"y", {}}, {"z", QColor(0, 205, 0)}, {"w", {}}}},
        RenderCase{"sequence split across chunks", ColourMode::Colour, {"a\x1b[9", "2mb"}, {{"a", {}}, {"b", kGreen}}},
        RenderCase{"unknown sequences hidden", ColourMode::Colour, {"\x1b[2Ka\x1b[?25lb\x1b[5Ac"}, {{"abc", {}}}},
        RenderCase{"tags keep their colour inside a coloured line",
                   ColourMode::Colour,
                   {"\x1b[92m[VKR]x[WARN]\x1b[0m"},
                   {{"[VKR]", kOrange}, {"x", kGreen}, {"[WARN]", kRed}}},
        RenderCase{"mono: sequences hidden, no colours, tags coloured",
                   ColourMode::Mono,
                   {"\x1b[1;92mI/main [VKR]\x1b[0m\n"},
                   {{"I/main ", {}}, {"[VKR]", kOrange}, {"\n", {}}}},
        RenderCase{"raw: sequences shown, tags coloured",
                   ColourMode::Raw,
                   {"\x1b[92m[WARN]\x1b[0m"},
                   {{"\x1b[92m", {}}, {"[WARN]", kRed}, {"\x1b[0m", {}}}}),
    test::NameFromDescription());

// A mode switch redraws from the model's kept raw text: Raw brings back the sequences that Colour
// had used up, and switching back restores the green run.
TEST(ConsolePane, NewModeShowsTheKeptTextAgainAtOnce) {
    ConsolePaneModel model;
    ConsolePane pane(model);
    model.AppendOutput("\x1b[92mok\x1b[0m\n");
    pane.ApplyPendingChanges();
    ASSERT_EQ(RunsShown(*pane.document()), Described({{"ok", kGreen}, {"\n", {}}}));
    pane.ApplyOptions(PaneOptions{ColourMode::Raw, 10000});
    pane.ApplyPendingChanges();
    EXPECT_EQ(pane.toPlainText(), QString::fromLatin1("\x1b[92mok\x1b[0m\n"));
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, 10000});
    pane.ApplyPendingChanges();
    EXPECT_EQ(RunsShown(*pane.document()), Described({{"ok", kGreen}, {"\n", {}}}));
}

// Each addition is the child's output, or a program message when it starts with "\r\n".
struct LinesCase {
    const char* name;
    std::vector<std::string> additions;  // each shown before the next
    const char* shown;
};

class ConsolePaneLines : public testing::TestWithParam<LinesCase> {};

TEST_P(ConsolePaneLines, ShowsLinesAsPrinted) {
    const LinesCase& c = GetParam();
    ConsolePaneModel model;
    ConsolePane pane(model);
    for (const std::string& addition : c.additions) {
        if (addition.starts_with("\r\n")) {
            model.Append(addition);
        } else {
            model.AppendOutput(addition);
        }
        pane.ApplyPendingChanges();
    }
    EXPECT_EQ(pane.toPlainText(), QString::fromUtf8(c.shown)) << c.name;
}

// A lone "\r" touches only the last line and overwrites character by character, so "abcdef\rXY"
// shows "XYcdef". A "\r" ending one chunk and a "\n" starting the next still make one break. A
// message after unfinished output starts a line of its own, as "B" then "\r\n[WARN]y" shows.
INSTANTIATE_TEST_SUITE_P(
    Joining, ConsolePaneLines,
    testing::Values(LinesCase{"a line in two chunks is one line", {"I/ma", "in: hi\n"}, "I/main: hi\n"},
                    LinesCase{"no empty line between chunks", {"A\r\n", "B\r\n", "C"}, "A\nB\nC"},
                    LinesCase{
                        "a lone return rewrites the line", {"Downloading 10%\rDownloading 55%"}, "Downloading 55%"},
                    LinesCase{"a shorter rewrite leaves the rest standing", {"abcdef\rXY"}, "XYcdef"},
                    LinesCase{"a rewrite spread over chunks", {"abc\r", "xy", "z1234\n", "next"}, "xyz1234\nnext"},
                    LinesCase{"a rewrite touches only the last line", {"one\ntwo\rTWO"}, "one\nTWO"},
                    LinesCase{"return and line feed split across chunks", {"A\r", "\nB"}, "A\nB"},
                    LinesCase{"messages and output each on lines of their own",
                              {"A\n", "\r\n[VKR]x", "B", "\r\n[WARN]y", "\r\n[VKR]z"},
                              "A\n[VKR]x\nB\n[WARN]y\n[VKR]z"}),
    test::NameFromDescription());

// One green output line that ends in reset sequences and "\n"; the index tells the lines apart.
std::string ColouredLine(int index) {
    return "\x1b[92m2026-12-12 18:04:52 I/Bot.10001: line " + std::to_string(index) + "\x1b[0m\x1b[m\n";
}

TEST(ConsolePane, KeepsTheNewestLinesInWidgetAndModelAlike) {
    ConsolePaneModel model;
    ConsolePane pane(model);
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, 100});
    // More lines than the limit wait before the UI thread gets to them, in
    // pieces that cut lines and sequences.
    std::string flood;
    for (int i = 0; i < 1000; ++i) flood += ColouredLine(i);
    // 777-byte pieces cut lines and escape sequences at arbitrary points, and all of them are
    // queued before a single ApplyPendingChanges.
    for (size_t at = 0; at < flood.size(); at += 777) model.AppendOutput(flood.substr(at, 777));
    pane.ApplyPendingChanges();

    const QTextDocument& document = *pane.document();
    EXPECT_EQ(document.blockCount(), 101) << "100 lines and the empty line after the last";
    EXPECT_EQ(document.firstBlock().text(), QStringLiteral("2026-12-12 18:04:52 I/Bot.10001: line 900"));
    // The first run is the whole first line in green, so trimming left no partial text or stray
    // format before it.
    EXPECT_EQ(RunsShown(document).front(), Describe(FormatRun{document.firstBlock().text(), kGreen}));
    EXPECT_EQ(model.Text().rfind(ColouredLine(900), 0), 0u);

    pane.ApplyOptions(PaneOptions{ColourMode::Colour, 2});
    EXPECT_EQ(pane.toPlainText(), QStringLiteral("2026-12-12 18:04:52 I/Bot.10001: line 998\n"
                                                 "2026-12-12 18:04:52 I/Bot.10001: line 999\n"));
    EXPECT_EQ(model.Text(), ColouredLine(998) + ColouredLine(999));
}

// A user who scrolled up to read keeps reading the same line while output
// arrives, also when old lines leave the top; one at the bottom follows it.
class ConsolePaneReadingBack : public testing::TestWithParam<int> {};

TEST_P(ConsolePaneReadingBack, ScrolledUpViewStaysOnItsLine) {
    const int maxLines = GetParam();
    ConsolePaneModel model;
    ConsolePane pane(model);
    pane.ApplyOptions(PaneOptions{ColourMode::Colour, maxLines});
    pane.resize(300, 100);
    pane.show();
    auto addLines = [&](int from, int to) {
        std::string lines;
        for (int i = from; i < to; ++i) lines += ColouredLine(i);
        model.AppendOutput(lines);
        pane.ApplyPendingChanges();
    };
    // Reads the block under the view's top-left pixel, that is, the first visible line.
    auto topLine = [&] { return pane.cursorForPosition(QPoint(0, 0)).block().text().toStdString(); };
    QScrollBar& bar = *pane.verticalScrollBar();

    addLines(0, 100);
    ASSERT_EQ(bar.value(), bar.maximum());
    // Scrolled half way up, so the view is no longer at the bottom.
    bar.setValue(bar.maximum() / 2);
    const std::string reading = topLine();
    addLines(100, 130);
    EXPECT_EQ(topLine(), reading);
    EXPECT_LT(bar.value(), bar.maximum());

    bar.setValue(bar.maximum());
    addLines(130, 140);
    EXPECT_EQ(bar.value(), bar.maximum());
    EXPECT_EQ(pane.document()->lastBlock().previous().text(),
              QStringLiteral("2026-12-12 18:04:52 I/Bot.10001: line 139"));
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutTrimming, ConsolePaneReadingBack, testing::Values(0, 100));

}  // namespace
}  // namespace vkr
