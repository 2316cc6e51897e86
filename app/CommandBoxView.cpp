#include "app/CommandBoxView.h"

#include <QKeyEvent>

#include "app/QtText.h"

namespace vkr {

void CommandBoxView::SetCommandBox(QLineEdit* box) {
    box_ = box;
    if (box == nullptr) return;
    box->installEventFilter(this);
    box->window()->installEventFilter(this);
    connect(box, &QLineEdit::returnPressed, this, &CommandBoxView::Remember);
}

void CommandBoxView::SetCommandBoxEnabled(bool enabled) {
    QLineEdit* box = box_.data();
    if (box == nullptr) return;
    // With the box as context the call runs directly on the UI thread and is
    // queued from any other; it is dropped if the box is gone by then.
    QMetaObject::invokeMethod(
        box,
        [this, box, enabled] {
            box->setEnabled(enabled);
            FocusIfUsable();
        },
        Qt::AutoConnection);
}

void CommandBoxView::FocusIfUsable() {
    QLineEdit* box = box_.data();
    if (box == nullptr || !box->isEnabled() || !box->isVisible() || !box->isActiveWindow()) return;
    box->setFocus(Qt::OtherFocusReason);
}

bool CommandBoxView::eventFilter(QObject* watched, QEvent* event) {
    // The event's type first: while the window is being destroyed, other
    // events still pass here and the box may be half gone.
    if (event->type() == QEvent::WindowActivate && box_ && watched == box_->window()) FocusIfUsable();
    if (event->type() == QEvent::KeyPress && watched == box_.data()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Walk(key == Qt::Key_Up);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void CommandBoxView::Remember() {
    if (box_) history_.Add(ToCp936(box_->text()));
}

void CommandBoxView::Walk(bool older) {
    const std::optional<std::string> line = older ? history_.Older(ToCp936(box_->text())) : history_.Newer();
    if (line) box_->setText(FromCp936(*line));
}

}  // namespace vkr
