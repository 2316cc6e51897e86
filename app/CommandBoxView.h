#pragma once
// The console host's handle on the command box: enabling and disabling it
// from any thread (a call off the UI thread is queued to it), giving it the
// focus back when it is enabled in the active window, and Up/Down through the
// lines entered before.
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include "console/CommandHistory.h"
#include "console/ConsoleView.h"

namespace vkr {

class CommandBoxView : public QObject, public ConsoleView {
    Q_OBJECT
public:
    // Call before anything else connects to the box's returnPressed, so the
    // entered line is remembered before it is cleared.
    void SetCommandBox(QLineEdit* box);
    void SetCommandBoxEnabled(bool enabled) override;
    // The focus goes to the box when it is enabled, shown and its window is
    // active; also whenever that window becomes active.
    void FocusIfUsable();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Remember();
    void Walk(bool older);

    QPointer<QLineEdit> box_;
    CommandHistory history_;
};

}  // namespace vkr
