#pragma once
// The account page's controls as the main window builds them: the account tab
// wires them to the account manager without looking them up by name.
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace vkr {

// A "私聊" box: who receives, what is sent, and the two send buttons.
struct SendBoxControls {
    QLineEdit* receiver = nullptr;
    QLineEdit* text = nullptr;
    QPushButton* sendText = nullptr;
    QPushButton* sendPicture = nullptr;  // picture sending has no action
};

struct AccountPageControls {
    QWidget* page = nullptr;
    QLabel* account = nullptr;  // shows the account being managed
    QPushButton* enable = nullptr;
    QPushButton* disable = nullptr;
    SendBoxControls toFriend;
    SendBoxControls toGroup;
    QPlainTextEdit* imageUrl = nullptr;
    QPushButton* sendImage = nullptr;  // to the friend of the friend box
};

}  // namespace vkr
