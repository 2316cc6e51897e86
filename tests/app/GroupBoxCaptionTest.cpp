// Group box captions sit on the frame line, clear of the controls placed in
// the box; message boxes always have a title.
#include <gtest/gtest.h>

#include <QImage>

#include "app/FramedGroupBox.h"
#include "app/MainWindow.h"
#include "app/QtDialogService.h"
#include "app/SettingsWindow.h"
#include "console/ConsolePaneModel.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

// Checks every FramedGroupBox under the window: the count matches boxCount, each caption has width
// and ends inside its box, and it meets none of the box's direct children. Direct children have
// geometry in the box's coordinates, the same frame the caption is compared in.
void ExpectCaptionsLeaveTheirControlsFree(const QWidget& window, qsizetype boxCount) {
    const QList<FramedGroupBox*> boxes = window.findChildren<FramedGroupBox*>();
    EXPECT_EQ(boxes.size(), boxCount);
    for (FramedGroupBox* box : boxes) {
        const QRect caption = box->CaptionRect();
        EXPECT_GT(caption.width(), 0);
        // QRect::right() is width minus one, so the caption may reach the last column but no
        // further.
        EXPECT_LE(caption.right(), box->width() - 1);
        for (QWidget* control : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            EXPECT_FALSE(caption.intersects(control->geometry()))
                << box->title().toStdString() << " meets " << control->objectName().toStdString();
        }
    }
}

// The controls stay where the layouts put them, some close under the top line.
TEST(GroupBoxCaption, CaptionsLeaveTheControlsOfEveryWindowFree) {
    test::TempDir run;
    QtDialogService dialogs;
    // The settings window has two framed boxes, the main window three.
    SettingsWindow settings(dialogs, run.path(), {});
    ExpectCaptionsLeaveTheirControlsFree(settings, 2);
    ConsolePaneModel model;
    MainWindow main(model);
    ExpectCaptionsLeaveTheirControlsFree(main, 3);
}

// In a 136 by 48 box with no children the caption sits at kCaptionIndent. A child spanning the
// full width just under the top leaves no free place, so the caption keeps that indent.
TEST(GroupBoxCaption, StaysAtItsIndentWhenNothingIsInTheWayOrNoPlaceIsFree) {
    QWidget parent;
    FramedGroupBox box(QStringLiteral("HTTP-API"), &parent);
    box.setGeometry(0, 0, 136, 48);
    EXPECT_EQ(box.CaptionRect().left(), FramedGroupBox::kCaptionIndent);
    QWidget wide(&box);
    wide.setGeometry(0, 4, 136, 20);
    EXPECT_EQ(box.CaptionRect().left(), FramedGroupBox::kCaptionIndent);
}

// Rendered: the frame's top line runs at the caption's middle and breaks for it.
TEST(GroupBoxCaption, CaptionIsDrawnOnTheFrameLine) {
    QWidget parent;
    parent.resize(200, 100);
    FramedGroupBox box(QStringLiteral("HTTP-API"), &parent);
    box.setGeometry(0, 0, 136, 48);
    QImage image(box.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    box.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // no window background

    const QRect caption = box.CaptionRect();
    // The frame line is expected at the caption's vertical centre, so that row is sampled.
    const int lineY = caption.center().y();
    auto inked = [&](int x, int y) { return qAlpha(image.pixel(x, y)) != 0; };
    int lineInk = 0;
    // Samples the row from 4 past the caption to 4 before the right edge. If caption.right() were
    // 70 in this 136-wide box, x runs 74 to 131, 58 pixels, and (136-70-8)/2 = 29 means at least
    // 30 must be inked.
    for (int x = caption.right() + 4; x < box.width() - 4; ++x) lineInk += inked(x, lineY) ? 1 : 0;
    EXPECT_GT(lineInk, (box.width() - caption.right() - 8) / 2) << "the line runs right of the caption";
    bool inkAboveLine = false;
    // Scans rows above lineY-1 in an 8-pixel strip near the right edge, where only the frame could
    // draw.
    for (int y = 0; y < lineY - 1; ++y) {
        for (int x = box.width() - 10; x < box.width() - 2; ++x) inkAboveLine = inkAboveLine || inked(x, y);
    }
    EXPECT_FALSE(inkAboveLine) << "nothing of the frame above its line";
}

TEST(MessageBoxTitle, ABoxWithoutATitleIsTitledVelkorin) {
    MessageBoxAnswerer answerer;
    QtDialogService dialogs;
    // Text comes first and the title is empty; the answerer records the title as Velkorin.
    dialogs.ShowMessage("text", "");
    EXPECT_EQ(answerer.Answered(), (std::vector<AnsweredBox>{{"text", "Velkorin"}}));
}

}  // namespace
}  // namespace vkr
