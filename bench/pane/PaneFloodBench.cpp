// A real child (pane_flood_writer) floods Mirai-like coloured lines through a
// real pipe and the real reader into the real pane widget (offscreen). All
// figures come from one run and are reported as counters:
//   PaneFlood:  200,000 lines. The longest wait of a call queued to the UI
//               thread during the flood (one is posted every ms), what the
//               pane holds at the end, and the time until the last line is
//               shown against the time of the reader path alone (pipe,
//               reader, model, ANSI decoding; no widget), over a few rounds.
//   PaneMemory: resident memory after 100,000 and after 1,000,000 lines with
//               the default line limit.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ConsolePane.h"
#include "console/ConsolePaneModel.h"
#include "console/ConsolePipe.h"
#include "console/ConsoleReader.h"
#include "console/PaneUpdateQueue.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kFloodLines = 200000;
constexpr long kMemoryLinesBefore = 100000;
constexpr long kMemoryLines = 1000000;
constexpr int kProbeEveryMs = 1;
constexpr int kRounds = 5;
constexpr int kReaderPatienceMs = 600000;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of this process (all its threads) in ms: on a shared machine the
// wall-clock figures carry other programs' load, this one does not.
double ProcessCpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

std::string WriterCommand(long count, long pauseAfter = -1) {
    std::string command = std::string(VKR_FLOOD_WRITER) + " " + std::to_string(count);
    if (pauseAfter >= 0) command += " " + std::to_string(pauseAfter);
    return command;
}

// The part of line index that only that line holds.
QString LineMark(long index) { return QString::fromUtf8("第%1条消息").arg(index); }

// The last line with text (a finished line is followed by an empty one).
QString LastLineShown(const vkr::ConsolePane& pane) {
    QTextBlock block = pane.document()->lastBlock();
    if (block.length() <= 1 && block.previous().isValid()) block = block.previous();
    return block.text();
}

int LinesShown(const vkr::ConsolePane& pane) {
    const QTextDocument& document = *pane.document();
    return document.blockCount() - (document.lastBlock().length() <= 1 ? 1 : 0);
}

bool StartsInMiraisGreen(const QTextBlock& block) {
    const QTextCharFormat format = block.begin().fragment().charFormat();
    return format.foreground().color() == QColor(0, 255, 0);
}

double ResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmRSS:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}

// Serves the UI thread's events until done() holds, while another thread
// posts a timestamped call to it every few ms; each call notes how long it
// waited and looks at done(). Returns the longest wait in ms.
double ServeUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    double longestWaitMs = 0;
    std::atomic<bool> stop = false;
    std::thread probe([&] {
        while (!stop) {
            const Clock::time_point posted = Clock::now();
            QMetaObject::invokeMethod(
                qApp,
                [&, posted] {
                    longestWaitMs = std::max(longestWaitMs, MillisecondsSince(posted));
                    if (done()) loop.quit();
                },
                Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(kProbeEveryMs));
        }
    });
    loop.exec();
    stop = true;
    probe.join();
    QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);  // the last probes, while what they use lives
    return longestWaitMs;
}

struct PathTimes {
    double wallMs = 0;
    double cpuMs = 0;
};

// The reader path alone: its listener decodes every change into the pane's
// queue as the pane does, so the widget is the only difference.
PathTimes ReaderAlone(long lines) {
    vkr::ConsolePipe pipe;
    vkr::ConsolePaneModel model;
    std::mutex queueMutex;
    vkr::PaneUpdateQueue queue;
    model.SetListener([&](const vkr::PaneChange& change) {
        std::lock_guard lock(queueMutex);
        if (change.kind == vkr::PaneChange::Kind::Replaced) {
            queue.AddReplacement(change.text);
        } else {
            queue.AddAppended(change.text);
        }
    });
    vkr::ConsoleReader reader(pipe, model);
    const Clock::time_point start = Clock::now();
    const double cpuStart = ProcessCpuMs();
    pipe.Start(WriterCommand(lines));
    reader.Start();
    reader.WaitUntilEnded(kReaderPatienceMs);
    const PathTimes times{MillisecondsSince(start), ProcessCpuMs() - cpuStart};
    pipe.Close();
    return times;
}

// The user's path: the child's output through the pipe and the reader into
// the pane widget, shown at the main window's size. Started by Start.
struct PanePath {
    vkr::ConsolePipe pipe;
    vkr::ConsolePaneModel model;
    vkr::ConsolePane pane{model};
    vkr::ConsoleReader reader{pipe, model};

    PanePath() {
        pane.resize(504, 215);
        pane.show();
    }
    ~PanePath() {
        reader.Stop();
        pipe.Close();
    }
    PanePath(const PanePath&) = delete;
    PanePath& operator=(const PanePath&) = delete;

    void Start(const std::string& command) {
        pipe.Start(command);
        reader.Start();
    }
};

struct FloodResult {
    double longestWaitMs = 0;
    double readerEndedMs = 0;
    double shownMs = 0;
    double shownCpuMs = 0;
    int linesHeld = 0;
    bool firstHeldIsRight = false;
    bool coloured = false;
};

FloodResult FloodIntoPane(long lines) {
    PanePath path;
    const QString lastMark = LineMark(lines - 1);
    FloodResult result;
    const Clock::time_point start = Clock::now();
    const double cpuStart = ProcessCpuMs();
    path.Start(WriterCommand(lines));
    result.longestWaitMs = ServeUntil([&] {
        if (path.reader.IsReading()) return false;
        if (result.readerEndedMs == 0) result.readerEndedMs = MillisecondsSince(start);
        return LastLineShown(path.pane).contains(lastMark);
    });
    result.shownMs = MillisecondsSince(start);
    result.shownCpuMs = ProcessCpuMs() - cpuStart;
    const QTextDocument& document = *path.pane.document();
    result.linesHeld = LinesShown(path.pane);
    result.firstHeldIsRight = document.firstBlock().text().contains(LineMark(lines - vkr::PaneOptions{}.maxLines));
    result.coloured =
        StartsInMiraisGreen(document.firstBlock()) && StartsInMiraisGreen(document.lastBlock().previous());
    return result;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine is shared, so the two paths take turns and each figure is the
// median of its rounds; the longest UI wait is the longest of all rounds.
void PaneFlood(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> aloneMs, aloneCpuMs, shownMs, shownCpuMs, readerEndedMs;
        FloodResult last;
        double longestWaitMs = 0;
        for (int round = 0; round < kRounds; ++round) {
            const PathTimes alone = ReaderAlone(kFloodLines);
            aloneMs.push_back(alone.wallMs);
            aloneCpuMs.push_back(alone.cpuMs);
            last = FloodIntoPane(kFloodLines);
            shownMs.push_back(last.shownMs);
            shownCpuMs.push_back(last.shownCpuMs);
            readerEndedMs.push_back(last.readerEndedMs);
            longestWaitMs = std::max(longestWaitMs, last.longestWaitMs);
        }
        state.counters["longest_ui_wait_ms"] = longestWaitMs;
        state.counters["lines_held"] = last.linesHeld;
        state.counters["first_held_is_line_190000"] = last.firstHeldIsRight;
        state.counters["first_and_last_coloured"] = last.coloured;
        state.counters["reader_alone_ms"] = Median(aloneMs);
        state.counters["reader_ended_with_pane_ms"] = Median(readerEndedMs);
        state.counters["fully_shown_ms"] = Median(shownMs);
        state.counters["shown_to_reader_alone_ratio"] = Median(shownMs) / Median(aloneMs);
        state.counters["shown_to_reader_alone_cpu_ratio"] = Median(shownCpuMs) / Median(aloneCpuMs);
    }
}
BENCHMARK(PaneFlood)->Iterations(1)->Unit(benchmark::kMillisecond);

void PaneMemory(benchmark::State& state) {
    for (auto _ : state) {
        PanePath path;
        path.Start(WriterCommand(kMemoryLines, kMemoryLinesBefore));
        const QString pauseMark = LineMark(kMemoryLinesBefore - 1);
        ServeUntil([&] { return LastLineShown(path.pane).contains(pauseMark); });
        const double before = ResidentMb();

        std::string go = "go";
        path.pipe.WriteLine(go);
        const QString lastMark = LineMark(kMemoryLines - 1);
        ServeUntil([&] { return !path.reader.IsReading() && LastLineShown(path.pane).contains(lastMark); });
        const double after = ResidentMb();

        state.counters["rss_after_100k_lines_mb"] = before;
        state.counters["rss_after_1m_lines_mb"] = after;
        state.counters["rss_growth_mb"] = after - before;
        state.counters["lines_held"] = LinesShown(path.pane);
    }
}
BENCHMARK(PaneMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
