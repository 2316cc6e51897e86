#pragma once
// Message boxes and the clipboard on Qt. A call from another thread waits on a
// blocking queued call to the UI thread, so the box is always modal over the
// main window.
#include <QObject>

#include <string>

#include "platform/DialogService.h"

class QWidget;

namespace vkr {

class QtDialogService : public QObject, public DialogService {
    Q_OBJECT
public:
    explicit QtDialogService(QWidget* parentWindow = nullptr);

    void ShowMessage(const std::string& text, const std::string& title) override;
    void SetClipboardText(const std::string& text) override;

    void SetParentWindow(QWidget* window) { parentWindow_ = window; }

private:
    void ShowOnUiThread(const std::string& text, const std::string& title);

    QWidget* parentWindow_;
};

}  // namespace vkr
