#pragma once
// What the account page's buttons do, without Qt: enable the API client for
// the account of "\MConfig\QQ.vkr" on the address Mirai reported, stop its
// event polling, and send a text to a friend or a group or an online image to
// a friend. Each send leaves one pane line and one log line: "[VKR]" with the
// message id, or "[WARN]" with the server's code and what it means.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "console/AccountActivation.h"

namespace vkr {

class BotCore;
class ConsolePaneModel;
class DialogService;
class LogWriter;
class ServerInfo;
struct SendResult;

class AccountManager {
public:
    AccountManager(BotCore& core, ServerInfo& serverInfo, DialogService& dialogs, ConsolePaneModel& pane,
                   const LogWriter& log, RunDirectory runDirectory);

    // Reads the account, hands it to showAccount (the page's label), and
    // initialises the core when there is one; tells the user the outcome.
    void Enable(const std::function<void(const std::string&)>& showAccount);
    void Disable();

    // Texts are CP936, numbers read by AccountActivation::ReadNumber.
    void SendFriendText(std::string_view qqText, const std::string& text);
    void SendGroupText(std::string_view groupText, const std::string& text);
    void SendFriendImage(std::string_view qqText, const std::string& imageUrl);

    // The API client as the console's account activation uses it.
    static AccountLink LinkTo(BotCore& core);

private:
    void Report(const char* what, std::int64_t target, const SendResult& result);

    BotCore& core_;
    AccountActivation activation_;
    DialogService& dialogs_;
    ConsolePaneModel& pane_;
    const LogWriter& log_;
};

}  // namespace vkr
