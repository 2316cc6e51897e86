/*
 * Runs once the main window exists. It shows the welcome box and logs the start, then installs the
 * run directory unless its "\Install.lock" marker already exists. Installing creates four working
 * folders and writes the empty marker, then tests for "\Core". If "\Core" is there, two first-use
 * notices are shown. If it is missing, a warning is shown and an error is logged.
 */
#include "app/FirstRun.h"

#include "log/LogWriter.h"
#include "platform/CodePage.h"
#include "platform/DialogService.h"
#include "platform/FileSystem.h"
#include "platform/RunDirectory.h"

namespace vkr {
FirstRun::FirstRun(RunDirectory runDirectory, DialogService& dialogs, const LogWriter& log)
    : runDirectory_(std::move(runDirectory)), dialogs_(dialogs), log_(log) {}

void FirstRun::OnMainWindowCreated() {
    dialogs_.ShowMessage(Cp936("欢迎使用Velkorin\r\n本软件由Orrindel个人开发及维护\r\n"
                               "本软件基于Mirai制作，旨在更好地使用Mirai"),
                         Cp936("信息"));
    log_.Write("Velkorin started");
    // With the marker present, each later start ends here after the greeting and the log line.
    if (PathExists(runDirectory_.Path("\\Install.lock"))) return;
    log_.Write(Cp936("VKR未被安装，正在执行安装操作"));
    Install();
}

void FirstRun::Install() {
    // Folders are created in the run directory through its Path, with the leading backslash
    // included in each name.
    for (const char* folder : {"\\MConfig", "\\libs", "\\Log", "\\plugins"}) {
        CreateFolder(runDirectory_.Path(folder));
    }
    // Written before the "\Core" test, so the installation and its messages run once.
    WriteWholeFile(runDirectory_.Path("\\Install.lock"), "");
    if (PathExists(runDirectory_.Path("\\Core"))) {
        dialogs_.ShowMessage(Cp936("首次使用建议更新源\r\n输入vkr help来获取相关信息"), Cp936("提示"));
        dialogs_.ShowMessage(
            Cp936("为了您能够继续正常的使用，请详细阅读以下内容：\r\n"
                  "受于HTTP-API所限，VKR为了尽可能确保用户的隐私，您需要手动第一次设置您的ServerKey！\r\n"
                  "在第一次正常启动后输入vkr editServerKey [您喜欢的Key(英文)]\r\n"
                  "如：vkr editServerKey QtrmbLavoXekunP\r\n谢谢！本消息仅会提醒一次！"),
            Cp936("警告！请仔细阅读！"));
        return;
    }
    // This point is reached only when "\Core" is missing, yet the marker already exists, so later
    // starts treat the directory as installed.
    dialogs_.ShowMessage(Cp936("软件未能成功的安装或者全部安装所有的数据文件"), Cp936("警告"));
    log_.Write("VKR is not permitted to create new file", LogLevel::Error);
}

}  // namespace vkr
