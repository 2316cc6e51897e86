/*
 * Builds the main window's widgets in a fixed order: the menus, then a client widget holding the
 * tab control, then the console page (pane and command box), then the account page with two send
 * boxes and a network box. Pointers to the controls are kept in members and in account_, so the
 * wiring code reaches them through the getters. Closing runs the hook given to SetCloseSteps at
 * most once and always accepts the event.
 */
#include "app/MainWindow.h"

#include <QCloseEvent>
#include <QMenuBar>

#include "app/ConsolePane.h"
#include "app/Controls.h"
#include "app/TabControl.h"

namespace vkr {
namespace {

// The index of the console page. It is added first, so it is page 0, and it is the page shown at
// start.
constexpr int kConsolePage = 0;

// Where a "私聊" box sits and the names of what it holds.
struct SendBoxLayout {
    const char* box;
    int x;
    int y;
    const char* receiverLabel;
    const char* receiverCaption;
    const char* receiver;
    const char* textLabel;
    const char* text;
    const char* sendText;
    const char* sendPicture;
};

// Both send boxes share the size and the inner positions; the layout only varies the object names,
// the receiver caption and the box position. Inner coordinates are relative to the box.
SendBoxControls BuildSendBox(QWidget* page, const SendBoxLayout& layout) {
    QGroupBox* box = MakeGroupBox(page, layout.box, "私聊", layout.x, layout.y, 176, 212);
    SendBoxControls controls;
    MakeLabel(box, layout.receiverLabel, layout.receiverCaption, 8, 8, 52, 24);
    controls.receiver = MakeEditBox(box, layout.receiver, 13, 31, 144, 24);
    MakeLabel(box, layout.textLabel, "发送内容：", 8, 57, 52, 24);
    controls.text = MakeEditBox(box, layout.text, 13, 85, 144, 24);
    controls.sendText = MakeButton(box, layout.sendText, "发送文字消息", 16, 123, 136, 32);
    controls.sendPicture = MakeButton(box, layout.sendPicture, "选择图片发送", 15, 159, 136, 32);
    return controls;
}

}  // namespace

// Pages are indexed in the order they are added (console 0, account 1), so both must exist before
// SetCurrentPage.
MainWindow::MainWindow(ConsolePaneModel& paneModel, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Velkorin"));
    BuildMenus();
    auto* client = new QWidget(this);
    setCentralWidget(client);
    tabs_ = new TabControl(client, "选择夹1", 0, 0, 528, 288);
    BuildConsolePage(paneModel);
    BuildAccountPage();
    tabs_->SetCurrentPage(kConsolePage);
    // The window's client area, under the menu bar, holds the tab control.
    setGeometry(50, 50, 527, 331);
}

void MainWindow::BuildMenus() {
    QMenu* program = menuBar()->addMenu(QString::fromUtf8("程序"));
    update_ = program->addAction(QString::fromUtf8("更新"));
    updateSource_ = program->addAction(QString::fromUtf8("更新源"));
    environmentCheck_ = program->addAction(QString::fromUtf8("环境检测"));
    QMenu* plan = menuBar()->addMenu(QString::fromUtf8("计划"));
    task_ = plan->addAction(QString::fromUtf8("启动计划"));
    QMenu* settings = menuBar()->addMenu(QString::fromUtf8("设置"));
    settings_ = settings->addAction(QString::fromUtf8("软件设置"));
}

void MainWindow::BuildConsolePage(ConsolePaneModel& paneModel) {
    QWidget* page = tabs_->AddPage("主界面");
    // The pane is given the model directly and mirrors it from then on; nothing else in this
    // window feeds it text.
    pane_ = Place(new ConsolePane(paneModel, page), "超级编辑框1", 8, 25, 504, 215);
    commandBox_ = MakeEditBox(page, "编辑框1", 8, 250, 504, 24);
}

void MainWindow::BuildAccountPage() {
    QWidget* page = tabs_->AddPage("账户管理");
    account_.page = page;
    MakeLabel(page, "透明标签1", "内置管理QQ:", 8, 32, 72, 24);
    account_.account = MakeLabel(page, "透明标签2", "未设置", 76, 32, 52, 24);
    account_.disable = MakeButton(page, "按钮2", "关闭VKR账户管理", 304, 32, 104, 24);
    account_.enable = MakeButton(page, "按钮1", "启用VKR账户管理", 408, 32, 104, 24);
    // The friend box sits at 16,60 and the group box at 208,56; apart from that, only their names
    // and receiver caption differ.
    account_.toFriend = BuildSendBox(
        page, {"分组框1", 16, 60, "透明标签3", "发送QQ：", "编辑框2", "透明标签4", "编辑框3", "按钮3", "按钮4"});
    account_.toGroup = BuildSendBox(
        page, {"分组框2", 208, 56, "透明标签6", "发送群：", "编辑框5", "透明标签5", "编辑框4", "按钮6", "按钮5"});
    BuildNetworkBox();
}

void MainWindow::BuildNetworkBox() {
    // The network box is placed on the account page. The positions of its label, text edit and
    // button are relative to the box.
    QGroupBox* networkBox = MakeGroupBox(account_.page, "分组框3", "网络", 392, 56, 120, 208);
    MakeLabel(networkBox, "透明标签7", "在线图片地址：", 8, 11, 80, 24);
    account_.imageUrl = Place(new QPlainTextEdit(networkBox), "编辑框6", 8, 40, 104, 72);
    account_.sendImage = MakeButton(networkBox, "按钮7", "发送给好友", 16, 128, 88, 64);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The close is never refused; the steps run once even if close is asked twice.
    if (!closed_) {
        closed_ = true;
        // Without a hook, a close only marks the window closed and accepts.
        if (closeSteps_) closeSteps_();
    }
    event->accept();
}

}  // namespace vkr
