/*
 * Lays out the Download dialog at fixed positions and serves as the DownloadView of the
 * DownloadRun it owns, so the run's calls update the labels and the progress bar. The run is given
 * its own QtEventPump, made in the member list before the run, to serve events between chunks.
 * "下载" runs the run synchronously through StartDownload. "取消" cancels a running run or otherwise
 * rejects the dialog. Text from the run arrives as CP936 and goes through FromCp936 before it is
 * shown.
 */
#include "app/DownloadWindow.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include "app/Controls.h"
#include "app/QtEventPump.h"
#include "app/QtText.h"

namespace vkr {

DownloadWindow::DownloadWindow(DialogService& dialogs, LogWriter& log, UpdateEndpoints endpoints,
                               RunDirectory runDirectory, QWidget* parent)
    : QDialog(parent), eventPump_(std::make_unique<QtEventPump>()) {
    setWindowTitle(QStringLiteral("Download"));
    setModal(true);
    setFixedSize(420, 200);

    MakeLabel(this, "透明标签1", "下载地址：", 16, 16, 80, 20);
    fileLabel_ = MakeLabel(this, "透明标签2", "暂时无直接下载对象", 96, 16, 310, 40);
    MakeLabel(this, "透明标签3", "下载进度：", 16, 64, 80, 20);
    progressBar_ = Place(new QProgressBar(this), "进度条", 96, 64, 230, 20);
    // A range of 0 to 10000 holds percent with two decimals: the value is percent times 100, so
    // 12.34% becomes 1234.
    progressBar_->setRange(0, 10000);
    progressBar_->setTextVisible(false);
    percentLabel_ = MakeLabel(this, "透明标签4", "00.00%", 334, 64, 76, 20);
    MakeLabel(this, "透明标签6", "下载列队：", 16, 96, 80, 20);
    queueLabel_ = MakeLabel(this, "透明标签5", "0/0", 96, 96, 120, 20);
    MakeLabel(this, "透明标签7", "下载状态：", 16, 128, 80, 20);
    statusLabel_ = MakeLabel(this, "透明标签8", "未完成", 96, 128, 120, 20);
    downloadButton_ = MakeButton(this, "按钮1", "下载", 230, 156, 80, 28);
    cancelButton_ = MakeButton(this, "按钮2", "取消", 320, 156, 80, 28);

    // run_ is declared last, so it is destroyed before the window's DownloadView base, and the
    // view it is handed stays valid for the run's whole life.
    DownloadView& view = *this;
    run_ =
        std::make_unique<DownloadRun>(view, dialogs, *eventPump_, log, std::move(endpoints), std::move(runDirectory));
    connect(downloadButton_, &QPushButton::clicked, this, [this] { StartDownload(); });
    // The same button means cancel while a run is going and close the dialog otherwise. Cancel
    // only asks the run to stop; the window stays open.
    connect(cancelButton_, &QPushButton::clicked, this, [this] {
        if (run_->running())
            run_->Cancel();
        else
            reject();
    });
}

DownloadWindow::~DownloadWindow() = default;

DownloadOutcome DownloadWindow::StartDownload() {
    // The run serves events between chunks; a second click must not start a second run.
    downloadButton_->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    const DownloadOutcome outcome = run_->Run();
    QGuiApplication::restoreOverrideCursor();
    downloadButton_->setEnabled(true);
    return outcome;
}

void DownloadWindow::SetQueueText(const std::string& text) { queueLabel_->setText(FromCp936(text)); }

void DownloadWindow::SetProgress(const std::string& text, double percent) {
    percentLabel_->setText(FromCp936(text));
    // A negative percent marks an unknown total length.
    if (percent < 0) {
        progressBar_->setRange(0, 0);  // no length announced: a busy indicator
    } else {
        // The range is set again because an earlier busy state may have left it at 0..0.
        progressBar_->setRange(0, 10000);
        // The value is truncated, not rounded: 45.678 becomes 4567.
        progressBar_->setValue(static_cast<int>(percent * 100.0));
    }
}

void DownloadWindow::SetFileName(const std::string& text) {
    // List names may be percent-encoded like the links they came from; long ones keep both ends.
    const QString name = QUrl::fromPercentEncoding(FromCp936(text).toUtf8());
    fileLabel_->setToolTip(name);
    // The name is elided to the label's current width, keeping its start and end; the tooltip
    // always carries the full name.
    fileLabel_->setText(fileLabel_->fontMetrics().elidedText(name, Qt::ElideMiddle, fileLabel_->width()));
}

void DownloadWindow::SetStatusText(const std::string& text) { statusLabel_->setText(FromCp936(text)); }

// accept() makes exec() return Accepted, which tells a finished run apart from a cancel-button
// close, which rejects.
void DownloadWindow::CloseWindow() { accept(); }

}  // namespace vkr
