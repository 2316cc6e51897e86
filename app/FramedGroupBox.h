#pragma once
// A group box drawn the way the program's layouts were made for: the caption
// sits on the frame's top line (the line runs through its middle and breaks
// for it), so the box's whole inside, from its caption's height down, is free
// for the controls placed at their given positions.
//
// The layouts put some controls close under the top line, where a caption at
// the usual indent would cover their text. The caption then moves right along
// the line, past them, to the first place where it meets no control.
#include <QGroupBox>

namespace vkr {

class FramedGroupBox : public QGroupBox {
    Q_OBJECT
public:
    static constexpr int kCaptionIndent = 8;

    FramedGroupBox(const QString& title, QWidget* parent);

    // Where the caption is drawn, in the box's coordinates.
    QRect CaptionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The first control in the way of a caption at rect (with its gap on the
    // line); an empty rect when none is.
    QRect ControlInTheWay(const QRect& caption) const;
};

}  // namespace vkr
