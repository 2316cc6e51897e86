/*
 * Carries out the account page's actions against the bot core. Enable reads the stored account
 * through AccountActivation and activates it with an AccountLink from LinkTo, whose connect
 * function calls BotCore::Connect and whose code meanings come from ResultCodeMeaning. Each send
 * method reads the receiver number, builds a fresh one-element chain and passes the send result to
 * Report, which writes one pane line and one log line.
 */
#include "app/AccountManager.h"

#include "api/BotCore.h"
#include "api/ResultCode.h"
#include "console/ConsolePaneModel.h"
#include "console/ServerInfo.h"
#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"

namespace vkr {
namespace {}  // namespace

AccountManager::AccountManager(BotCore& core, ServerInfo& serverInfo, DialogService& dialogs, ConsolePaneModel& pane,
                               const LogWriter& log, RunDirectory runDirectory)
    : core_(core), activation_(serverInfo, std::move(runDirectory)), dialogs_(dialogs), pane_(pane), log_(log) {}

AccountLink AccountManager::LinkTo(BotCore& core) {
    // core is captured by reference, so the returned link must not outlive the BotCore.
    return {[&core](const std::string& baseUrl, const std::string& key, std::int64_t account) {
                return core.Connect(baseUrl, key, account);
            },
            ResultCodeMeaning};
}

void AccountManager::Enable(const std::function<void(const std::string&)>& showAccount) {
    const std::string account = activation_.ReadAccount();
    showAccount(account);
    // An empty account still reaches the label first; the user is told to set one, and no
    // activation is tried.
    if (account.empty()) {
        dialogs_.ShowMessage(Utf8ToCp936("请先使用vkr setQQ [QQ]来确定你的QQ账号"), "");
        return;
    }
    // Only kCodeSuccess counts as initialised; any other code shows the failure message without
    // the code.
    const bool initialised = activation_.Activate(account, LinkTo(core_)) == kCodeSuccess;
    dialogs_.ShowMessage(Utf8ToCp936(initialised ? "初始化成功！" : "初始化失败！"), "");
}

void AccountManager::Disable() { core_.StopPolling(); }

void AccountManager::SendFriendText(std::string_view qqText, const std::string& text) {
    // The number ReadNumber gives is used as the target as it is.
    const std::int64_t qq = AccountActivation::ReadNumber(qqText);
    MessageChain chain;
    chain.AddPlain(text);
    Report("Friend message", qq, core_.GetFriend(qq).SendFriendMessage(chain));
}

void AccountManager::SendGroupText(std::string_view groupText, const std::string& text) {
    const std::int64_t group = AccountActivation::ReadNumber(groupText);
    MessageChain chain;
    chain.AddPlain(text);
    Report("Group message", group, core_.GetGroup(group).SendGroupMessage(chain));
}

void AccountManager::SendFriendImage(std::string_view qqText, const std::string& imageUrl) {
    const std::int64_t qq = AccountActivation::ReadNumber(qqText);
    MessageChain chain;
    chain.AddImageByUrl(imageUrl);
    Report("Friend image", qq, core_.GetFriend(qq).SendFriendMessage(chain));
}

void AccountManager::Report(const char* what, std::int64_t target, const SendResult& result) {
    std::string line = std::string(what) + " to " + std::to_string(target);
    if (result.Succeeded()) {
        line += " sent, messageId " + std::to_string(result.messageId);
        // The leading "\r\n" starts a new pane line; the log line carries no tag.
        pane_.Append("\r\n[VKR]" + line);
        log_.Write(line);
        return;
    }
    // Example: code 5 for friend 123 gives "Friend message to 123 failed, code 5: " followed by
    // ResultCodeMeaning(5).
    line += " failed, code " + std::to_string(result.code) + ": " + ResultCodeMeaning(result.code);
    pane_.Append("\r\n[WARN]" + line);
    log_.Write(line, LogLevel::Warn);
}

}  // namespace vkr
