#pragma once
// The console pane: a read-only text view mirroring ConsolePaneModel.
//
// The model's listener runs on whichever thread changed the model; it decodes
// the change there (ANSI colours, lines) into a queue bounded by the line
// limit and posts one call to the UI thread. The UI thread shows the queue in
// steps of a bounded number of lines, posting itself again while more is
// waiting, so other events are served between steps however fast output
// arrives. While output keeps arriving the steps are small and a short pause
// apart: most of what they show leaves the pane again before the flood ends.
// Each step appends at the end (or overwrites the last line after a lone
// "\r"), colours the "[VKR]" (orange) and "[WARN]" (red) tags it touched, lets
// the oldest lines go beyond the limit and, when the view was at the bottom,
// scrolls to the bottom again (a user who scrolled up to read keeps the text
// in view): its cost does not grow with the pane.
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>

#include <cstdint>
#include <mutex>
#include <string>

#include "console/ConsolePaneModel.h"
#include "console/PaneOptions.h"
#include "console/PaneUpdateQueue.h"

namespace vkr {

class ConsolePane : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr size_t kLinesPerStep = 2000;
    static constexpr size_t kLinesPerFloodStep = 100;
    static constexpr uint64_t kFloodStepPauseMs = 20;
    static constexpr uint64_t kQuietAfterFloodMs = 5;  // output quiet this long: the flood is over

    explicit ConsolePane(ConsolePaneModel& model, QWidget* parent = nullptr);
    ~ConsolePane() override;

    // Colour mode and line limit take effect at once: the model keeps the new
    // number of lines, and a new mode shows the kept text again.
    void ApplyOptions(const PaneOptions& options);

    // Shows everything still queued (tests and the close steps use it to see
    // the pane as the model is now).
    void ApplyPendingChanges();

private:
    void OnModelChange(const PaneChange& change);
    void ApplyQueuedStep();
    // Text waiting to be inserted at the end in one style.
    struct PendingRun {
        std::string text;  // CP936, line breaks as "\n"
        AnsiStyle style;
        bool hasText = false;  // more than line breaks: style is the text's
    };

    void Show(const PaneStep& step);
    void AppendRun(QTextCursor& cursor, PendingRun& run, QString& shown);
    void Overwrite(QTextCursor& cursor, const PanePiece& piece);
    QTextCharFormat FormatOf(const AnsiStyle& style) const;
    QString TextFrom(int position) const;
    void ColourTags(int from, const QString& text);
    void KeepLineLimit();
    bool AtBottom() const;
    void ScrollToBottom();

    ConsolePaneModel& model_;
    std::mutex queueMutex_;
    PaneUpdateQueue queue_;
    bool callPosted_ = false;
    uint64_t lastArrivalMs_ = 0;    // TickCount of the last change
    uint64_t lastFloodStepMs_ = 0;  // UI thread only

    int maxLines_ = PaneOptions{}.maxLines;  // UI thread only
    int overwriteColumn_ = -1;  // after a lone "\r": where the next text overwrites the last line; -1 appends
};

}  // namespace vkr
