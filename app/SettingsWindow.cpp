/*
 * Builds the Settings dialog as three tabs and fills its controls from the stored settings at
 * construction. The save button gathers every control into a ProgramSettings, writes it under the
 * run directory and passes it to the saved handler. The build steps must run before Show, because
 * Show writes through the control pointers they set. A failed write reports itself through the
 * dialog service and leaves the handler uncalled.
 */
#include "app/SettingsWindow.h"

#include <QIntValidator>

#include <limits>

#include "app/Controls.h"
#include "app/TabControl.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"

namespace vkr {
namespace {

// The items of "颜色渲染", in the order of ColourMode.
constexpr const char* kColourModeItems[] = {"彩色", "单色", "原样"};

}  // namespace

SettingsWindow::SettingsWindow(DialogService& dialogs, std::filesystem::path runDirectory, SavedHandler onSaved,
                               QWidget* parent)
    : QDialog(parent), dialogs_(dialogs), runDirectory_(std::move(runDirectory)), onSaved_(std::move(onSaved)) {
    setWindowTitle(QString::fromUtf8("设置"));
    setGeometry(50, 50, 406, 260);
    auto* tabs = new TabControl(this, "选择夹1", 2, 3, 398, 229);
    BuildRenderingPage(tabs->AddPage("渲染"));

    QWidget* development = tabs->AddPage("开发");
    MakeLabel(development, "透明标签3", "本程序不是以“开发适用库”模式安装的", 6, 25, 384, 24);
    QPushButton* help = MakeButton(development, "按钮1", "?", 335, 25, 32, 24);
    help->setAutoDefault(false);
    connect(help, &QPushButton::clicked, this, &SettingsWindow::ShowDevelopmentModeMessage);

    BuildSecurityPage(tabs->AddPage("安全"));
    // This runs last because every control it fills is created by the build steps above, and only
    // the settings part of the load result is used.
    Show(ProgramSettings::Load(runDirectory_).settings);
}

void SettingsWindow::BuildRenderingPage(QWidget* page) {
    MakeLabel(page, "透明标签1", "颜色渲染：", 6, 29, 56, 24);
    colourMode_ = Place(new QComboBox(page), "组合框1", 63, 30, 96, 20);
    // Items are added in ColourMode order, so the combo index and the enum value are the same
    // number, which both Show and Collect rely on.
    for (const char* item : kColourModeItems) colourMode_->addItem(QString::fromUtf8(item));
    MakeLabel(page, "透明标签2", "最大行数：", 7, 60, 56, 24);
    maxLines_ = MakeEditBox(page, "编辑框1", 62, 59, 96, 24);
    // The 0 to INT_MAX range keeps minus signs out, but an empty field can still remain, and
    // Collect maps that to 0.
    maxLines_->setValidator(new QIntValidator(0, std::numeric_limits<int>::max(), maxLines_));
}

void SettingsWindow::BuildSecurityPage(QWidget* page) {
    QGroupBox* httpApi = MakeGroupBox(page, "分组框1", "HTTP-API", 6, 29, 136, 48);
    portSelfCheck_ = Place(new QCheckBox(QString::fromUtf8("端口占用自检"), httpApi), "选择框1", 8, 16, 96, 24);
    QGroupBox* account = MakeGroupBox(page, "分组框2", "VKR账户管理", 7, 84, 136, 49);
    accountSelfCheck_ = Place(new QCheckBox(QString::fromUtf8("初始化自检"), account), "选择框2", 8, 16, 96, 24);
    MakeLabel(page, "透明标签4", "", 8, 24, 56, 24);
    // Below the two group boxes, where the page was empty.
    autoRestart_ = Place(new QCheckBox(QString::fromUtf8("Mirai意外退出时自动重启"), page), "选择框3", 8, 144, 240, 24);
    QPushButton* save = MakeButton(page, "按钮2", "保存设置", 310, 181, 88, 48);
    // With auto-default off, pressing Enter in the line edit does not trigger Save.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, &SettingsWindow::Save);
}

void SettingsWindow::Show(const ProgramSettings& settings) {
    colourMode_->setCurrentIndex(static_cast<int>(settings.pane.colourMode));
    maxLines_->setText(QString::number(settings.pane.maxLines));
    portSelfCheck_->setChecked(settings.portSelfCheck);
    accountSelfCheck_->setChecked(settings.accountSelfCheck);
    autoRestart_->setChecked(settings.autoRestart);
}

// An empty "最大行数" means no limit, as 0 does; the validator lets only digits in.
ProgramSettings SettingsWindow::Collect() const {
    ProgramSettings settings;
    settings.pane.colourMode = static_cast<ColourMode>(colourMode_->currentIndex());
    bool isNumber = false;
    const int maxLines = maxLines_->text().toInt(&isNumber);
    // For example, "250" gives 250, while "" fails toInt and gives 0. A number past INT_MAX also
    // fails toInt and falls back to 0.
    settings.pane.maxLines = isNumber && maxLines >= 0 ? maxLines : 0;
    settings.portSelfCheck = portSelfCheck_->isChecked();
    settings.accountSelfCheck = accountSelfCheck_->isChecked();
    settings.autoRestart = autoRestart_->isChecked();
    return settings;
}

void SettingsWindow::Save() {
    const ProgramSettings settings = Collect();
    // On a failed write the handler is not called, so the running settings stay as they were. The
    // window stays open whether or not the write succeeds.
    if (!settings.Save(runDirectory_)) {
        dialogs_.ShowMessage(Utf8ToCp936("设置未能保存：MConfig\\setting.vkr 无法读取或写入，原文件保持不变。"),
                             "Velkorin");
        return;
    }
    // The handler may be empty, and calling an empty std::function would throw bad_function_call.
    if (onSaved_) onSaved_(settings);
}

void SettingsWindow::ShowDevelopmentModeMessage() {
    dialogs_.ShowMessage(Utf8ToCp936("Velkorin提供给第三方软件更加方面的使用，仅聚焦于他们应该开发的内容\r\n"
                                     "若此处为是且红色字样，说明你的VKR为第三方软件自动安装所致\r\n"
                                     "你可以询问这些软件的开发者或者自己启动本软件，但是你可能没有某些权限\r\n"
                                     "本软件仅用于托管Mirai，与程序内容有关请联系第三方作者，Mirai及Zorbel"),
                         Utf8ToCp936("信息："));
}

}  // namespace vkr
