/*
 * Turns standard input into command-box lines. The notifier calls OnReadable, which splits bytes
 * into queued lines, and DeliverWaitingLines hands them to the line handler only while the box is
 * enabled. End of input reaches the end handler only after every queued line has gone out, and
 * Stop silences both.
 */
#include "headless/StandardInputReader.h"

#include <QThread>

#include "platform/CodePage.h"
#include "platform/StandardStreams.h"

namespace vkr {

StandardInputReader::StandardInputReader(LineHandler onLine, EndHandler onEnd)
    : onLine_(std::move(onLine)), onEnd_(std::move(onEnd)) {}

void StandardInputReader::Start() {
    notifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(StandardStream::Input), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &context_, [this] { OnReadable(); });
}

void StandardInputReader::Stop() {
    stopped_ = true;
    waiting_.clear();
    if (notifier_) notifier_->setEnabled(false);
}

void StandardInputReader::SetCommandBoxEnabled(bool enabled) {
    // From another thread, the call is queued to context_'s thread, so enabled_ and the queue are
    // only touched there.
    if (QThread::currentThread() == context_.thread()) {
        SetEnabledOnOwnThread(enabled);
        return;
    }
    QMetaObject::invokeMethod(
        &context_, [this, enabled] { SetEnabledOnOwnThread(enabled); }, Qt::QueuedConnection);
}

// Waiting lines are handed on from the event loop, never from inside the
// call that enabled the box (which may be in the middle of a launch).
void StandardInputReader::SetEnabledOnOwnThread(bool enabled) {
    enabled_ = enabled;
    if (enabled)
        QMetaObject::invokeMethod(
            &context_, [this] { DeliverWaitingLines(); }, Qt::QueuedConnection);
}

void StandardInputReader::OnReadable() {
    // Once stopped or ended, further readiness is ignored.
    if (stopped_ || ended_) return;
    const InputChunk chunk = ReadStandardInput();
    TakeLines(chunk.bytes);
    if (chunk.ended) {
        ended_ = true;
        notifier_->setEnabled(false);
        // A last line without "\n" still counts; it is queued after the complete ones.
        if (!partial_.empty()) waiting_.push_back(Utf8ToCp936(std::exchange(partial_, {})));
    }
    DeliverWaitingLines();
}

void StandardInputReader::TakeLines(const std::string& bytes) {
    partial_ += bytes;
    size_t start = 0;
    // Example: "ab\r\ncd" queues "ab" and keeps "cd" until its "\n" or the end of input arrives.
    for (size_t end = partial_.find('\n'); end != std::string::npos; end = partial_.find('\n', start)) {
        std::string_view line(partial_.data() + start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        waiting_.push_back(Utf8ToCp936(line));
        start = end + 1;
    }
    partial_.erase(0, start);
}

void StandardInputReader::DeliverWaitingLines() {
    // A handler that serves events can come back here; the guard keeps the lines in order and out
    // of that handler.
    if (delivering_) return;  // the outer call goes on with the next line
    delivering_ = true;
    while (enabled_ && !stopped_ && !waiting_.empty()) {
        const std::string line = std::move(waiting_.front());
        waiting_.pop_front();
        onLine_(line);
    }
    delivering_ = false;
    if (ended_ && waiting_.empty() && !stopped_) {
        // Set before the call, so the end handler runs only once.
        stopped_ = true;
        onEnd_();
    }
}

}  // namespace vkr
