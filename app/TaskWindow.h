#pragma once
// The Task window: the commands sent to Mirai at every launch, one a line.
// Opening shows what "\MConfig\task.vkr" holds; "确定" stores the lines,
// hands them on and closes the window; "取消" closes it without storing.
#include <QDialog>

#include <filesystem>
#include <functional>

#include "console/TaskList.h"

class QPlainTextEdit;

namespace vkr {

class DialogService;

class TaskWindow : public QDialog {
    Q_OBJECT
public:
    using SavedHandler = std::function<void(const TaskList&)>;

    TaskWindow(DialogService& dialogs, std::filesystem::path runDirectory, SavedHandler onSaved,
               QWidget* parent = nullptr);

private:
    void Confirm();

    DialogService& dialogs_;
    std::filesystem::path runDirectory_;
    SavedHandler onSaved_;
    QPlainTextEdit* commands_ = nullptr;
};

}  // namespace vkr
