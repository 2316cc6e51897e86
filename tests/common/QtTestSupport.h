#pragma once
// Shared by the GUI tests: finding named controls, checking where a window's
// layout puts them, and waiting for queued UI work without spinning.
#include <gtest/gtest.h>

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

#include "app/TabControl.h"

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

// A control on a page of a tab control: where the layout puts it and what it shows.
struct PlacedControl {
    int page;
    const char* groupBox;  // nullptr: placed on the page itself
    const char* name;
    QRect geometry;    // relative to the tab control (page layer) or its group box
    const char* text;  // caption or text
};

// Each control is a direct child of its page or group box, at its place, showing its text.
inline void ExpectPlaced(const TabControl& tabs, const std::vector<PlacedControl>& controls) {
    for (const PlacedControl& c : controls) {
        QWidget* page = tabs.Page(c.page);
        QWidget* parent = c.groupBox ? Named(page, c.groupBox) : page;
        ASSERT_NE(parent, nullptr) << c.groupBox;
        QWidget* control = Named(parent, c.name);
        ASSERT_NE(control, nullptr) << c.name;
        EXPECT_EQ(control->parentWidget(), parent) << c.name;
        EXPECT_EQ(control->geometry(), c.geometry) << c.name;
        EXPECT_EQ(CaptionOf(control), QString::fromUtf8(c.text)) << c.name;
    }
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
