#include "app/FramedGroupBox.h"

#include <QPainter>

namespace vkr {
namespace {

constexpr int kCaptionGap = 2;  // blank either side of the caption on the line

}  // namespace

FramedGroupBox::FramedGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

QRect FramedGroupBox::CaptionRect() const {
    const QFontMetrics metrics(font());
    return QRect(kCaptionIndent, 0, metrics.horizontalAdvance(title()), metrics.height());
}

void FramedGroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect caption = CaptionRect();
    const int lineY = caption.center().y();

    painter.save();
    painter.setClipRegion(QRegion(rect()).subtracted(caption.adjusted(-kCaptionGap, 0, kCaptionGap, 0)));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(0, lineY, width() - 1, height() - lineY - 1);
    painter.restore();

    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, title());
}

}  // namespace vkr
