#include "app/ConsolePane.h"

#include <QColor>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>

#include "app/QtText.h"
#include "platform/Clock.h"

namespace vkr {
namespace {

struct Tag {
    QLatin1StringView text;
    QColor colour;
};

const std::array<Tag, 2> kTags = {{
    {QLatin1StringView("[VKR]"), QColor(255, 128, 0)},
    {QLatin1StringView("[WARN]"), QColor(255, 0, 0)},
}};

QColor ToQColor(const AnsiColour& colour) {
    const Rgb rgb = colour.ToRgb();
    return QColor(rgb.red, rgb.green, rgb.blue);
}

}  // namespace

ConsolePane::ConsolePane(ConsolePaneModel& model, QWidget* parent) : QPlainTextEdit(parent), model_(model) {
    setReadOnly(true);
    setUndoRedoEnabled(false);  // the undo stack would keep every addition
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    model_.SetListener([this](const PaneChange& change) { OnModelChange(change); });
    model_.ResendToListener();
    ApplyPendingChanges();
}

ConsolePane::~ConsolePane() {
    // SetListener takes the model's lock, so no listener call is running after it.
    model_.SetListener({});
}

void ConsolePane::ApplyOptions(const PaneOptions& options) {
    model_.ApplyOptions(options);
    maxLines_ = std::max(options.maxLines, 0);
    bool modeChanged = false;
    {
        std::lock_guard lock(queueMutex_);
        modeChanged = queue_.Mode() != options.colourMode;
        queue_.ApplyOptions(options);
    }
    if (modeChanged) model_.ResendToListener();  // queues the kept text again, to be shown in the new mode
    KeepLineLimit();
}

void ConsolePane::OnModelChange(const PaneChange& change) {
    std::lock_guard lock(queueMutex_);
    if (change.kind == PaneChange::Kind::Replaced) {
        queue_.AddReplacement(change.text);
    } else {
        queue_.AddAppended(change.text);
    }
    lastArrivalMs_ = TickCount();
    if (callPosted_) return;
    callPosted_ = true;
    QMetaObject::invokeMethod(this, &ConsolePane::ApplyQueuedStep, Qt::QueuedConnection);
}

// While output keeps arriving, steps are small and kFloodStepPauseMs apart:
// lines shown now are mostly gone again before the flood ends, and the reader
// needs the CPU more. Whether the flood goes on is looked at more often than
// that, so the rest is shown soon after it ends: in larger steps, one right
// after the other. (Whether anything arrived since the last step says too
// little: the reader hands over its chunks with short gaps even in a flood.)
void ConsolePane::ApplyQueuedStep() {
    PaneStep step;
    const uint64_t now = TickCount();
    bool flooding = false;
    {
        std::lock_guard lock(queueMutex_);
        flooding = now - lastArrivalMs_ < kQuietAfterFloodMs;
        if (!flooding) {
            step = queue_.Take(kLinesPerStep);
        } else if (now - lastFloodStepMs_ >= kFloodStepPauseMs) {
            step = queue_.Take(kLinesPerFloodStep);
            lastFloodStepMs_ = now;
        }
    }
    Show(step);
    {
        std::lock_guard lock(queueMutex_);
        callPosted_ = !queue_.Empty();
        if (!callPosted_) return;
    }
    if (flooding) {
        QTimer::singleShot(std::chrono::milliseconds(kQuietAfterFloodMs), this, &ConsolePane::ApplyQueuedStep);
    } else {
        QMetaObject::invokeMethod(this, &ConsolePane::ApplyQueuedStep, Qt::QueuedConnection);
    }
}

void ConsolePane::ApplyPendingChanges() {
    PaneStep step;
    {
        std::lock_guard lock(queueMutex_);
        step = queue_.Take(std::numeric_limits<size_t>::max());
    }
    Show(step);
}

// Text of one style is inserted in one go, line breaks included (a break has
// no look of its own), so a flood of lines in one colour costs one insertion
// and one conversion per step rather than per line.
void ConsolePane::Show(const PaneStep& step) {
    if (!step.clearFirst && step.pieces.empty()) return;
    const bool followEnd = AtBottom();
    if (step.clearFirst) {
        clear();
        overwriteColumn_ = -1;
    }
    const QTextBlock lastLine = document()->lastBlock();
    const int touched = lastLine.position();
    // The text from touched on while the step only appends: where tags can be.
    QString touchedText = lastLine.text();
    bool appendedOnly = true;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    PendingRun run;
    for (const PanePiece& piece : step.pieces) {
        switch (piece.kind) {
            case PanePiece::Kind::Text:
                if (overwriteColumn_ >= 0) {
                    AppendRun(cursor, run, touchedText);
                    Overwrite(cursor, piece);
                    appendedOnly = false;
                } else {
                    if (run.hasText && !(run.style == piece.style)) AppendRun(cursor, run, touchedText);
                    if (!run.hasText) run.style = piece.style;
                    run.text += piece.text;
                    run.hasText = true;
                }
                break;
            case PanePiece::Kind::Return:
                AppendRun(cursor, run, touchedText);
                overwriteColumn_ = 0;
                break;
            case PanePiece::Kind::Break:
                run.text += '\n';
                overwriteColumn_ = -1;
                break;
        }
    }
    AppendRun(cursor, run, touchedText);
    cursor.endEditBlock();
    ColourTags(touched, appendedOnly ? touchedText : TextFrom(touched));
    KeepLineLimit();
    if (followEnd) ScrollToBottom();
}

// An explicit format even when plain: text must not inherit the colour before it.
void ConsolePane::AppendRun(QTextCursor& cursor, PendingRun& run, QString& shown) {
    if (run.text.empty()) return;
    const QString text = FromCp936(run.text);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text, FormatOf(run.style));
    shown += text;
    run = PendingRun();
}

// After a lone "\r" the last line is overwritten from the column reached, as a
// terminal does (a shorter text leaves the rest standing).
void ConsolePane::Overwrite(QTextCursor& cursor, const PanePiece& piece) {
    const QString text = FromCp936(piece.text);
    const QTextBlock line = document()->lastBlock();
    const int lineEnd = line.position() + line.length() - 1;
    const int start = std::min(line.position() + overwriteColumn_, lineEnd);
    cursor.setPosition(start);
    cursor.setPosition(std::min(start + static_cast<int>(text.size()), lineEnd), QTextCursor::KeepAnchor);
    cursor.insertText(text, FormatOf(piece.style));
    overwriteColumn_ += static_cast<int>(text.size());
    if (overwriteColumn_ >= document()->lastBlock().length() - 1) overwriteColumn_ = -1;
}

QTextCharFormat ConsolePane::FormatOf(const AnsiStyle& style) const {
    QTextCharFormat format;
    if (style.foreground.kind != AnsiColour::Kind::Default) format.setForeground(ToQColor(style.foreground));
    if (style.background.kind != AnsiColour::Kind::Default) format.setBackground(ToQColor(style.background));
    if (style.bold) format.setFontWeight(QFont::Bold);
    return format;
}

// One character per document position, line breaks included.
QString ConsolePane::TextFrom(int position) const {
    QTextCursor cursor(document());
    cursor.setPosition(position);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    return cursor.selectedText();
}

// Tags never hold a line break, so the lines a step touched are all that can
// hold a new or changed one; text is what they hold from position from on.
void ConsolePane::ColourTags(int from, const QString& text) {
    QTextCursor cursor(document());
    for (const Tag& tag : kTags) {
        QTextCharFormat format;
        format.setForeground(tag.colour);
        for (qsizetype at = text.indexOf(tag.text); at >= 0; at = text.indexOf(tag.text, at + 1)) {
            cursor.setPosition(from + static_cast<int>(at));
            cursor.setPosition(from + static_cast<int>(at + tag.text.size()), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(format);
        }
    }
}

// The same count as the model's: an empty last line is not a line yet. The
// view moves up with the lines that leave, so it keeps showing the same text.
void ConsolePane::KeepLineLimit() {
    if (maxLines_ == 0) return;
    QTextDocument* doc = document();
    const int lines = doc->blockCount() - (doc->lastBlock().length() <= 1 ? 1 : 0);
    const int excess = lines - maxLines_;
    if (excess <= 0) return;
    const QTextBlock firstKept = doc->findBlockByNumber(excess);
    const int viewLinesLeaving = firstKept.firstLineNumber();
    const int viewTop = verticalScrollBar()->value();
    QTextCursor cursor(doc);
    cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    verticalScrollBar()->setValue(viewTop - viewLinesLeaving);
}

bool ConsolePane::AtBottom() const {
    const QScrollBar* bar = verticalScrollBar();
    return bar->value() == bar->maximum();
}

void ConsolePane::ScrollToBottom() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

}  // namespace vkr
