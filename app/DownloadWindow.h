#pragma once
// The Download window (menu "更新"): shows the download run's queue, the
// current file, its progress and the run's status; "下载" starts the run (with
// a busy cursor), "取消" stops a running one between chunks and closes the
// window when nothing runs. Open it with exec().
#include <QDialog>

#include <filesystem>
#include <memory>

#include "update/DownloadRun.h"
#include "update/DownloadView.h"
#include "update/UpdateEndpoints.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace vkr {

class DialogService;
class LogWriter;
class QtEventPump;

class DownloadWindow : public QDialog, public DownloadView {
    Q_OBJECT
public:
    DownloadWindow(DialogService& dialogs, LogWriter& log, UpdateEndpoints endpoints, RunDirectory runDirectory,
                   QWidget* parent = nullptr);
    ~DownloadWindow() override;

    // The "下载" button's action; returns how the run ended.
    DownloadOutcome StartDownload();

private:
    void SetQueueText(const std::string& text) override;
    void SetProgress(const std::string& text, double percent) override;
    void SetFileName(const std::string& text) override;
    void SetStatusText(const std::string& text) override;
    void CloseWindow() override;

    QLabel* fileLabel_;
    QLabel* percentLabel_;
    QLabel* queueLabel_;
    QLabel* statusLabel_;
    QProgressBar* progressBar_;
    QPushButton* downloadButton_;
    QPushButton* cancelButton_;
    std::unique_ptr<QtEventPump> eventPump_;
    std::unique_ptr<DownloadRun> run_;
};

}  // namespace vkr
