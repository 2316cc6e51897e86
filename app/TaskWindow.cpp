/*
 * Edits the list of commands sent at launch. The constructor loads the saved list, or an empty one
 * when loading yields nothing, into a text box. The confirm button converts the text to CP936,
 * parses it into a TaskList, saves it under the run directory, hands it to the saved handler and
 * closes the dialog.
 */
#include "app/TaskWindow.h"

#include "app/Controls.h"
#include "app/QtText.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"

namespace vkr {

TaskWindow::TaskWindow(DialogService& dialogs, std::filesystem::path runDirectory, SavedHandler onSaved,
                       QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), runDirectory_(std::move(runDirectory)), onSaved_(std::move(onSaved)) {
    setWindowTitle(QStringLiteral("Task"));
    setGeometry(50, 50, 380, 164);
    MakeLabel(this, "透明标签1",
              "键入的命令会已持久化储存的形式保存，在每次Mirai启动的时候会发送执行这些命令（一行一命令)", 8, 8, 352,
              32);
    commands_ = Place(new QPlainTextEdit(this), "编辑框1", 8, 40, 360, 56);
    commands_->setPlainText(FromCp936(TaskList::Load(runDirectory_).value_or(TaskList()).Text()));
    QPushButton* ok = MakeButton(this, "按钮1", "确定", 192, 96, 176, 32);
    QPushButton* cancel = MakeButton(this, "按钮2", "取消", 15, 96, 176, 32);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TaskWindow::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TaskWindow::Confirm() {
    const TaskList tasks = TaskList::FromText(ToCp936(commands_->toPlainText()));
    // A failed save returns before accept(), so the window stays open with the typed text still in
    // it.
    if (!tasks.Save(runDirectory_)) {
        dialogs_.ShowMessage(Utf8ToCp936("启动计划未能保存：MConfig\\task.vkr 无法读取或写入，原文件保持不变。"),
                             "Velkorin");
        return;
    }
    if (onSaved_) onSaved_(tasks);
    accept();
}

}  // namespace vkr
