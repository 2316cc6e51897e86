/*
 * Creates each kind of control under its parent with its UTF-8 caption turned into a QString, then
 * hands it to Place for its object name and geometry.
 */
#include "app/Controls.h"

#include "app/FramedGroupBox.h"

namespace vkr {
namespace {

// One text line's height. A label 32 or more tall counts as multi-line: height 24 stays on one
// line, 40 wraps.
constexpr int kOneLineHeight = 16;

}  // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width, int height) {
    auto* label = Place(new QLabel(QString::fromUtf8(text), parent), name, x, y, width, height);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // One-line labels clip like a static control; taller ones wrap their long text.
    label->setWordWrap(height >= 2 * kOneLineHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y, int width, int height) {
    return Place(new QPushButton(QString::fromUtf8(text), parent), name, x, y, width, height);
}

QLineEdit* MakeEditBox(QWidget* parent, const char* name, int x, int y, int width, int height) {
    return Place(new QLineEdit(parent), name, x, y, width, height);
}

// This creates a FramedGroupBox but returns it as a QGroupBox, so callers place controls in it as
// usual while its caption is drawn on the frame line.
QGroupBox* MakeGroupBox(QWidget* parent, const char* name, const char* title, int x, int y, int width, int height) {
    return Place(new FramedGroupBox(QString::fromUtf8(title), parent), name, x, y, width, height);
}

}  // namespace vkr
