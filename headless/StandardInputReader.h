#pragma once
// Standard input as the command box: each line (UTF-8, "\n" or "\r\n" ended;
// a last line without one counts too) is handed on as CP936, like Enter in the
// box. While the console host has the box disabled (a launch, a restart),
// lines wait and are handed on in order once it is enabled again. A handler
// that serves events while it runs never receives the next line inside it.
//
// Lives on the thread of the QCoreApplication; SetCommandBoxEnabled may come
// from any thread.
#include <QObject>
#include <QSocketNotifier>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "console/ConsoleView.h"

namespace vkr {

class StandardInputReader : public ConsoleView {
public:
    using LineHandler = std::function<void(const std::string& cp936Line)>;
    using EndHandler = std::function<void()>;

    StandardInputReader(LineHandler onLine, EndHandler onEnd);

    // Starts watching standard input.
    void Start();
    // No more lines are handed on (the program is closing).
    void Stop();

    void SetCommandBoxEnabled(bool enabled) override;

private:
    void OnReadable();
    void SetEnabledOnOwnThread(bool enabled);
    void DeliverWaitingLines();
    void TakeLines(const std::string& bytes);

    LineHandler onLine_;
    EndHandler onEnd_;
    QObject context_;  // queued calls from other threads run on this object's thread
    std::unique_ptr<QSocketNotifier> notifier_;
    std::string partial_;
    std::deque<std::string> waiting_;
    bool enabled_ = true;
    bool ended_ = false;
    bool stopped_ = false;
    bool delivering_ = false;
};

}  // namespace vkr
