/*
 * Routes what is entered in the command box. Enter splits a text into lines, logs each and passes
 * it to Handle. Handle refuses a line holding CR, LF or NUL, then runs the first matching vkr
 * command or else sends the line to Mirai through the host. The vkr commands print to the pane,
 * read the host's server values, save the account, hand key changes to KeyRewrite, run the port
 * repair, or stop and relaunch Mirai.
 */
#include "console/CommandHandler.h"

#include <string_view>

#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "console/ConsoleView.h"
#include "console/KeyRewrite.h"
#include "console/PortRepair.h"
#include "log/LogWriter.h"
#include "platform/IniFile.h"
#include "platform/RunDirectory.h"

namespace vkr {
namespace {

constexpr std::string_view kSetAccount = "vkr setQQ ";
constexpr std::string_view kFixHttp = "vkr fixhttp";

// Compares the first prefix.size() bytes (fewer when the command is shorter).
bool StartsWith(const std::string& command, std::string_view prefix) {
    return std::string_view(command).substr(0, prefix.size()) == prefix;
}

}  // namespace

CommandHandler::CommandHandler(ConsoleHost& host, KeyRewrite& keyRewrite, PortRepair& portRepair,
                               ConsoleServices services)
    : host_(host), keyRewrite_(keyRewrite), portRepair_(portRepair), services_(services) {}

bool CommandHandler::OnKeyPressed(int keyCode, const std::string& boxText) {
    if (keyCode != kEnterKey) return false;
    Enter(boxText);
    return true;
}

void CommandHandler::Enter(const std::string& text) {
    size_t start = 0;
    // An empty text still runs the loop once, handling one empty line; a text without any break
    // also runs once, since start jumps past its end.
    do {
        const size_t end = text.find_first_of("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // CRLF is skipped as one break. For "a\r\nb\n": "a" ends at 1, so start becomes 3; "b"
        // ends at 4, so start becomes 5, the size, and the loop stops without an empty line.
        start = end == std::string::npos ? text.size() + 1 : end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        services_.log.Write("vkr input:" + line);
        Handle(line);
    } while (start < text.size());
}

void CommandHandler::Handle(const std::string& command) {
    ConsolePaneModel& pane = services_.pane;
    // The view is built with length 3 so that the NUL is one of the searched bytes; Enter already
    // split on CR and LF, so this guards direct callers of Handle and embedded NULs.
    if (command.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        pane.Append("\r\n[WARN]VKR ignored a command holding a line break or a NUL character.");
        services_.log.Write("command refused: it holds a line break or a NUL character", LogLevel::Warn);
        return;
    }
    if (command == "vkr start") {
        pane.Append("\r\n[VKR]VKR Start...");
        host_.Launch();
    } else if (command == "vkr getServerIP") {
        pane.Append("\r\n[VKR]ServerIP is :" + host_.Server().ip);
    } else if (command == "vkr getServerPort") {
        pane.Append("\r\n[VKR]ServerPort is :" + host_.Server().port);
    } else if (command == "vkr getServerKey") {
        pane.Append("\r\n[VKR]ServerKey is :" + host_.Server().key);
        pane.Append("\r\n[WARN]Please protect your key carefully.");
    } else if (command == "vkr clear") {
        pane.Replace("[VKR]Clear all the information had been output");
    } else if (command == "vkr help") {
        ShowHelp();
    } else if (StartsWith(command, kSetAccount)) {
        SetAccount(command);
    } else if (StartsWith(command, KeyRewrite::kCommandPrefix)) {
        HandOverKey(command);
    } else if (command == "vkr restart") {
        Restart();
    } else if (StartsWith(command, kFixHttp)) {
        portRepair_.Run();
    } else {
        // Anything else, an unknown vkr command included, goes to Mirai's standard input as typed.
        host_.SendLine(command);
    }
}

void CommandHandler::ShowHelp() {
    services_.pane.Append("\r\n[VKR]vkr help   Get Help from VKR");
    services_.pane.Append("\r\n[VKR]vkr getServerKey/gerServerPort/getServerIP   Get Information about HTTPApi");
    services_.pane.Append("\r\n[VKR]vkr start   Start VKR");
}

// The account is everything after the prefix, untrimmed; the file's other
// sections and keys stay as they were.
void CommandHandler::SetAccount(const std::string& command) {
    services_.pane.Append("\r\n[VKR]VKR set QQ , you can manage your QQ in VKR.");
    // "vkr setQQ 12345" saves "12345"; "vkr setQQ " alone saves an empty account.
    const std::string account = command.substr(kSetAccount.size());
    // On a failed write the user gets a warning, yet the NOTICE line below is written either way.
    if (!WriteProfileString(services_.runDirectory.Path(kAccountFile), "QQ", "Account", account)) {
        services_.pane.Append("\r\n[WARN]VKR could not save the QQ account in MConfig\\QQ.vkr.");
    }
    services_.log.Write("VKR has received the QQset", LogLevel::Notice);
}

void CommandHandler::HandOverKey(const std::string& command) {
    if (!keyRewrite_.Accepts(command)) return;  // the user has been told why
    services_.pane.Append("\r\n[VKR]VKR set the HTTP Key");
    keyRewrite_.Start(command);
}

void CommandHandler::Restart() {
    services_.pane.Append("\r\n[VKR]VKR will restart Mirai.Please Wait for a while.");
    services_.pane.Append("\r\n[VKR]It will take some time to deal with.");
    // Launch enables the box again when its sequence ends.
    services_.view.SetCommandBoxEnabled(false);
    services_.log.Write("lock the command box.", LogLevel::Notice);
    // Stop runs even when Mirai has already ended, so the core's Shutdown and the pipe close come
    // before the new launch; that launch gets no stop token and serves window events during its
    // wait.
    host_.Stop();
    host_.Launch();
    services_.log.Write("VKR restarted");
}

}  // namespace vkr
