#pragma once
// The Settings window: the pane's colour mode and line limit, the two
// self-checks and the auto restart. Opening shows what "\MConfig\setting.vkr"
// holds; "保存设置" stores every control and hands the settings on, so they
// apply at once. The "?" button of the "开发" page explains the mode.
#include <QDialog>

#include <filesystem>
#include <functional>

#include "console/ProgramSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vkr {

class DialogService;

class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    using SavedHandler = std::function<void(const ProgramSettings&)>;

    SettingsWindow(DialogService& dialogs, std::filesystem::path runDirectory, SavedHandler onSaved,
                   QWidget* parent = nullptr);

private:
    void BuildRenderingPage(QWidget* page);
    void BuildSecurityPage(QWidget* page);
    void Show(const ProgramSettings& settings);
    ProgramSettings Collect() const;
    void Save();
    void ShowDevelopmentModeMessage();

    DialogService& dialogs_;
    std::filesystem::path runDirectory_;
    SavedHandler onSaved_;
    QComboBox* colourMode_ = nullptr;
    QLineEdit* maxLines_ = nullptr;
    QCheckBox* portSelfCheck_ = nullptr;
    QCheckBox* accountSelfCheck_ = nullptr;
    QCheckBox* autoRestart_ = nullptr;
};

}  // namespace vkr
