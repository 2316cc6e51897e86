/*
 * Changes the HTTP API server key when the user types the edit command. Start checks the new key;
 * a worker thread then disables the command box, replaces the authKey line in the settings file,
 * restarts the host and enables the box again. Every refusal goes through Refuse, which reports to
 * both the pane and the log. Shutdown requests a stop and serves window events until the worker
 * has finished, because the worker may need the UI thread.
 */
#include "console/KeyRewrite.h"

#include <string_view>
#include <system_error>

#include "console/ConsoleHost.h"
#include "console/ConsolePaneModel.h"
#include "console/ConsoleView.h"
#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/EventPump.h"
#include "platform/FileSystem.h"
#include "platform/RunDirectory.h"
#include "platform/StringHelpers.h"

namespace vkr {
namespace {

constexpr int kShutdownServeMs = 20;
constexpr const char* kKeyLineStart = "authKey: ";

// The command's text after "vkr editServerKey ", untrimmed.
std::string NewKeyOf(const std::string& command) {
    constexpr size_t kPrefixLength = KeyRewrite::kCommandPrefix.size();
    // Takes everything after the prefix length without checking the prefix itself; a command of
    // exactly the prefix gives "".
    return command.size() > kPrefixLength ? command.substr(kPrefixLength) : "";
}

}  // namespace

KeyRewrite::KeyRewrite(ConsoleHost& host, ConsoleServices services, std::filesystem::path settingsFile)
    : host_(host),
      services_(services),
      settingsFile_(settingsFile.empty() ? services.runDirectory.Path("\\config\\net.mamoe.mirai-api-http\\setting.yml")
                                         : std::move(settingsFile)) {}

KeyRewrite::~KeyRewrite() { Shutdown(); }

bool KeyRewrite::Accepts(const std::string& pendingKeyCommand) {
    const std::string newKey = NewKeyOf(pendingKeyCommand);
    if (newKey.empty()) {
        Refuse("The new ServerKey is empty.");
        return false;
    }
    // The explicit length 3 includes the NUL; a plain "\r\n\0" literal would end at the NUL.
    if (newKey.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        Refuse("The new ServerKey holds a line break or a NUL character.");
        return false;
    }
    return true;
}

void KeyRewrite::Start(const std::string& pendingKeyCommand) {
    if (!Accepts(pendingKeyCommand)) return;
    // A previous rewrite is joined before the new command is stored, so that rewrite never reads
    // the new key.
    Wait();
    {
        std::lock_guard lock(mutex_);
        pendingKeyCommand_ = pendingKeyCommand;
    }
    // finished_ is cleared before the thread starts and set when Run returns; Shutdown stops
    // serving events once it is set.
    finished_ = false;
    try {
        thread_ = std::jthread([this](std::stop_token stop) {
            Run(stop);
            finished_ = true;
        });
    } catch (const std::system_error&) {
        finished_ = true;
        Refuse("VKR could not start the key change.");
    }
}

void KeyRewrite::Wait() {
    if (thread_.joinable()) thread_.join();
}

// Serves window events while waiting: the thread may be showing a message
// box through the UI thread, which is this thread when the window closes.
void KeyRewrite::Shutdown() {
    thread_.request_stop();
    while (thread_.joinable() && !finished_) services_.pump.ServePendingEvents(kShutdownServeMs);
    Wait();
}

std::string KeyRewrite::PendingKeyCommand() const {
    std::lock_guard lock(mutex_);
    return pendingKeyCommand_;
}

void KeyRewrite::Run(std::stop_token stop) {
    services_.view.SetCommandBoxEnabled(false);
    services_.log.Write("Ban The input box", LogLevel::Notice);
    // The current key comes from the host's server record. A failed rewrite enables the box again
    // and skips the restart.
    if (!RewriteSettings(host_.Server().key, NewKeyOf(PendingKeyCommand()))) {
        services_.view.SetCommandBoxEnabled(true);
        return;
    }
    services_.log.Write("Edited new ServerKey", LogLevel::Notice);
    host_.Stop();
    host_.Launch(stop);
    services_.log.Write("VKR restarted");
    services_.log.Write("Refresh new ServerKey");
    services_.view.SetCommandBoxEnabled(true);
    services_.pane.Append("\r\n[VKR]New ServerKey has been set!Please protect your ServerKey carefully.");
    services_.pane.Append("\r\n[WARN]Use 'vkr getServerKey' to get new SevrerKey.");
}

bool KeyRewrite::RewriteSettings(const std::string& currentKey, const std::string& newKey) {
    if (currentKey.empty()) {
        Refuse("VKR does not know the current ServerKey. Start Mirai with 'vkr start' first, then set the key.");
        return false;
    }
    std::optional<std::string> content = ReadWholeFile(settingsFile_);
    if (!content) {
        Refuse("The HTTP API settings file (config/net.mamoe.mirai-api-http/setting.yml) cannot be read.");
        return false;
    }
    // Both keys are converted to UTF-8 to match the file, and every matching line is replaced. A
    // count of 0 means no line holds the current key.
    if (ReplaceAll(*content, kKeyLineStart + Cp936ToUtf8(currentKey), kKeyLineStart + Cp936ToUtf8(newKey)) == 0) {
        Refuse("The settings file does not hold the ServerKey Mirai reported (edited by hand?).");
        return false;
    }
    if (!WriteWholeFile(settingsFile_, *content)) {
        Refuse("The HTTP API settings file cannot be written.");
        return false;
    }
    return true;
}

void KeyRewrite::Refuse(const std::string& reason) {
    // The message starts with "\r\n" so Append places it on a line of its own.
    services_.pane.Append("\r\n[WARN]" + reason + " The ServerKey was not changed.");
    services_.log.Write("ServerKey not changed: " + reason, LogLevel::Warn);
}

}  // namespace vkr
