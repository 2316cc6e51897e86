#include "app/FramedGroupBox.h"

#include <QPainter>

namespace vkr {
namespace {

constexpr int kCaptionGap = 2;  // blank either side of the caption on the line

QRect WithGap(const QRect& caption) { return caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0); }

}  // namespace

FramedGroupBox::FramedGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

// Each move goes right past a control, so the search ends; a box too narrow
// for a free place keeps the caption at its indent.
QRect FramedGroupBox::CaptionRect() const {
    const QFontMetrics metrics(font());
    const QRect atIndent(kCaptionIndent, 0, metrics.horizontalAdvance(title()), metrics.height());
    QRect caption = atIndent;
    for (QRect control = ControlInTheWay(caption); !control.isEmpty(); control = ControlInTheWay(caption)) {
        caption.moveLeft(control.right() + 1 + 2 * kCaptionGap);
        if (WithGap(caption).right() >= width() - 1) return atIndent;
    }
    return caption;
}

QRect FramedGroupBox::ControlInTheWay(const QRect& caption) const {
    for (const QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (WithGap(caption).intersects(control->geometry())) return control->geometry();
    }
    return {};
}

void FramedGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect caption = CaptionRect();
    const int lineY = caption.center().y();

    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(WithGap(caption)));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(0, lineY, width() - 1, height() - lineY - 1);
    painter.restore();

    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title());
}

}  // namespace vkr
