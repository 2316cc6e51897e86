#pragma once
// Shared by the GUI tests: finding named controls and waiting for queued UI
// work without spinning.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vkr::test {

template <typename Control = QWidget>
Control* Named(const QObject* parent, const char* name) {
    return parent->findChild<Control*>(QString::fromUtf8(name));
}

// The text a control shows: caption, title or content.
inline QString CaptionOf(const QWidget* control) {
    if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control)) return group->title();
    if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->text();
    if (auto* pane = qobject_cast<const QTextEdit*>(control)) return pane->toPlainText();
    if (auto* pane = qobject_cast<const QPlainTextEdit*>(control)) return pane->toPlainText();
    return {};
}

// Serves events until done() holds or timeoutMs passes; each wait blocks.
inline bool ServeEventsUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace vkr::test
