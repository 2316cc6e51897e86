#pragma once
// Connects the account page's buttons to the AccountManager; reads the edit
// boxes' whole texts and shows the account in the page's label.
#include <QObject>

#include "app/AccountPageControls.h"

namespace vkr {

class AccountManager;

class AccountTab : public QObject {
    Q_OBJECT
public:
    // Owned by the page.
    AccountTab(const AccountPageControls& controls, AccountManager& manager);

private:
    AccountManager& manager_;
};

}  // namespace vkr
