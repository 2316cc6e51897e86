/*
 * Wires the account page's buttons to AccountManager through lambdas that read the boxes when
 * clicked. Text is converted between Qt strings and CP936 here, so the manager only sees CP936
 * byte strings.
 */
#include "app/AccountTab.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/AccountManager.h"
#include "app/QtText.h"

namespace vkr {
namespace {

// The whole box text, converted to CP936.
std::string TextOf(const QLineEdit* box) { return ToCp936(box->text()); }

}  // namespace

AccountTab::AccountTab(const AccountPageControls& controls, AccountManager& manager)
    : QObject(controls.page), manager_(manager) {
    QLabel* accountLabel = controls.account;
    // Only the label pointer is captured, since the controls reference does not outlive the
    // constructor.
    connect(controls.enable, &QPushButton::clicked, this, [this, accountLabel] {
        manager_.Enable([accountLabel](const std::string& account) { accountLabel->setText(FromCp936(account)); });
    });
    connect(controls.disable, &QPushButton::clicked, this, [this] { manager_.Disable(); });
    const SendBoxControls& toFriend = controls.toFriend;
    const SendBoxControls& toGroup = controls.toGroup;
    connect(toFriend.sendText, &QPushButton::clicked, this,
            [this, toFriend] { manager_.SendFriendText(TextOf(toFriend.receiver), TextOf(toFriend.text)); });
    connect(toGroup.sendText, &QPushButton::clicked, this,
            [this, toGroup] { manager_.SendGroupText(TextOf(toGroup.receiver), TextOf(toGroup.text)); });
    // The image goes to the friend named in the friend box.
    QPlainTextEdit* imageUrl = controls.imageUrl;
    connect(controls.sendImage, &QPushButton::clicked, this, [this, toFriend, imageUrl] {
        manager_.SendFriendImage(TextOf(toFriend.receiver), ToCp936(imageUrl->toPlainText()));
    });
    // The picture-sending buttons have no action.
}

}  // namespace vkr
