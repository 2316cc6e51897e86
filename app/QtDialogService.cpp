/*
 * Shows message boxes and sets the clipboard text from any thread. A call already on the object's
 * thread runs directly; any other call waits on a blocking queued call into that thread. Text and
 * titles arrive as CP936 bytes and become QString through FromCp936 before Qt sees them.
 */
#include "app/QtDialogService.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QThread>

#include "app/QtText.h"

namespace vkr {

QtDialogService::QtDialogService(QWidget* parentWindow) : parentWindow_(parentWindow) {}

void QtDialogService::ShowMessage(const std::string& text, const std::string& title) {
    if (QThread::currentThread() == thread()) {
        ShowOnUiThread(text, title);
        return;
    }
    // The thread check above is needed because a blocking queued call made from the object's own
    // thread would deadlock. The lambda holds its own copies of text and title.
    QMetaObject::invokeMethod(
        this, [this, text, title] { ShowOnUiThread(text, title); }, Qt::BlockingQueuedConnection);
}

void QtDialogService::SetClipboardText(const std::string& text) {
    // The conversion is done once on the calling thread, so the lambda carries a ready QString.
    const QString converted = FromCp936(text);
    auto put = [converted] { QApplication::clipboard()->setText(converted); };
    if (QThread::currentThread() == thread()) {
        put();
    } else {
        QMetaObject::invokeMethod(this, put, Qt::BlockingQueuedConnection);
    }
}

// A box without a title of its own is titled with the program's name.
void QtDialogService::ShowOnUiThread(const std::string& text, const std::string& requestedTitle) {
    const std::string title = requestedTitle.empty() ? "Velkorin" : requestedTitle;
    QMessageBox box(QMessageBox::NoIcon, FromCp936(title), FromCp936(text), QMessageBox::Ok, parentWindow_);
    box.exec();
}

}  // namespace vkr
