#pragma once
// Answers every message box the desktop program opens, as a user pressing OK
// would, and keeps what each box said: the program runs unattended on the
// screenshot road and in the GUI tests while its dialog service shows real
// boxes. Made on the UI thread, where every box is shown (a box asked for from
// another thread is handed to it).
#include <QObject>

#include <string>
#include <vector>

namespace vkr {

struct AnsweredBox {
    std::string text;  // CP936, as the program gave it
    std::string title;
    bool operator==(const AnsweredBox&) const = default;
};

class MessageBoxAnswerer : public QObject {
public:
    MessageBoxAnswerer();  // answers from now on, until destroyed
    ~MessageBoxAnswerer() override;
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // The boxes answered so far, oldest first.
    const std::vector<AnsweredBox>& Answered() const { return answered_; }
    void Clear() { answered_.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<AnsweredBox> answered_;
};

}  // namespace vkr
