/*
 * Drives the main window through the demo road and saves one PNG per tab. Walk enters the commands
 * and then greets the friend when one is given. SavePictures is meant to run after Walk: it
 * settles pending events before each grab and returns to the first tab at the end.
 */
#include "tools/screenshots/ScreenshotRoad.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>

#include "app/ConsolePane.h"
#include "app/MainWindow.h"
#include "app/TabControl.h"

namespace vkr {
namespace {

// Lets queued pane updates and pending paints through before a grab.
void Settle() {
    // Each of the five rounds handles events for at most 100 ms, so one settle is bounded by about
    // half a second.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    }
}

}  // namespace

void ScreenshotRoad::Walk(MainWindow& window) const {
    QLineEdit* box = window.CommandBox();
    for (const std::string& command : commands) {
        box->setText(QString::fromUtf8(command.c_str()));
        // Emitting the signal runs whatever is connected to Enter in the box, with no key event
        // needed.
        emit box->returnPressed();
    }
    if (!friendQq.empty()) GreetFriend(window);
}

bool ScreenshotRoad::SavePictures(MainWindow& window, const std::filesystem::path& folder) const {
    Settle();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool saved = !error;
    for (int tab = 0; tab < window.Tabs()->Bar()->count(); ++tab) {
        window.Tabs()->SetCurrentPage(tab);
        window.Pane()->ApplyPendingChanges();
        Settle();
        const std::filesystem::path file = folder / ("tab-" + std::to_string(tab + 1) + ".png");
        // saved is on the right of the &&, so a failed folder or an earlier failed picture does
        // not skip the later grabs.
        saved = window.grab().save(QString::fromStdString(file.string()), "PNG") && saved;
    }
    window.Tabs()->SetCurrentPage(0);
    return saved;
}

void ScreenshotRoad::GreetFriend(MainWindow& window) const {
    const AccountPageControls& page = window.AccountControls();
    page.enable->click();
    page.toFriend.receiver->setText(QString::fromStdString(friendQq));
    page.toFriend.text->setText(QString::fromUtf8(greeting.c_str()));
    page.toFriend.sendText->click();
}

}  // namespace vkr
