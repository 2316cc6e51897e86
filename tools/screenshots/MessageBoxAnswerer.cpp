#include "tools/screenshots/MessageBoxAnswerer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>

#include "app/QtText.h"

namespace vkr {

MessageBoxAnswerer::MessageBoxAnswerer() { QCoreApplication::instance()->installEventFilter(this); }

MessageBoxAnswerer::~MessageBoxAnswerer() { QCoreApplication::instance()->removeEventFilter(this); }

// The box is answered once its own event loop runs: closing it while it is
// being shown would end the loop before it started.
bool MessageBoxAnswerer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            answered_.push_back({ToCp936(box->text()), ToCp936(box->windowTitle())});
            QMetaObject::invokeMethod(box, &QMessageBox::accept, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vkr
