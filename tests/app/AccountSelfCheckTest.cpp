// "初始化自检" end to end: the program's own wiring launches the Mirai stand-in
// (as "java" on PATH) and, at the end of the launch, enables account
// management for the stored account with pane lines instead of message boxes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Application.h"
#include "console/ConsoleHost.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "tests/common/FreePort.h"
#include "tests/common/TempDir.h"
#include "tools/screenshots/MessageBoxAnswerer.h"

namespace vkr {
namespace {

// Each case sets the stored account, the one account the test server verifies, the pane line that
// must appear, and the request paths the server records, in order.
struct SelfCheckCase {
    const char* name;
    const char* account;                // "" : no account stored
    const char* botQq;                  // the only account the stand-in verifies; "" : any
    const char* expectedLine;           // in the pane; "" : no line at all
    std::vector<std::string> requests;  // the close steps release the session
};

// Lets gtest print a failing case by its name instead of as raw bytes.
void PrintTo(const SelfCheckCase& c, std::ostream* out) { *out << c.name; }

class AccountSelfCheck : public testing::TestWithParam<SelfCheckCase> {
protected:
    // Builds the run folder: the Log, MConfig and libs folders, a setting.yml with a free port and
    // the key, the AccountSelfCheck switch turned on, and QQ.vkr only when the case has an
    // account. VKR_STANDIN_BIN is put first on PATH so the launch's "java" resolves to the test
    // server.
    void SetUp() override {
        for (const char* folder : {"Log", "MConfig", "libs"}) ASSERT_TRUE(CreateFolder(run.path() / folder));
        std::filesystem::create_directories(run.path() / "config" / "net.mamoe.mirai-api-http");
        ASSERT_TRUE(WriteWholeFile(
            run.path() / "config" / "net.mamoe.mirai-api-http" / "setting.yml",
            "host: 0.0.0.0\nport: " + std::to_string(test::FreePort()) + "\nauthKey: SELFCHECK-KEY-1\n"));
        ASSERT_TRUE(WriteProfileString(run.path() / "MConfig" / "setting.vkr", "Settings", "AccountSelfCheck", "1"));
        if (*GetParam().account) {
            ASSERT_TRUE(WriteProfileString(run.path() / "MConfig" / "QQ.vkr", "QQ", "Account", GetParam().account));
        }
        Remember("PATH", std::string(VKR_STANDIN_BIN) + ":" + std::getenv("PATH"));
        Remember("VKR_STANDIN_RECORD", (run.path() / "record.jsonl").string());
        Remember("VKR_STANDIN_BOT_QQ", GetParam().botQq);
    }
    // Puts back every variable that Remember changed, restoring its old value or unsetting it if
    // it had none.
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    // Saves the previous value before changing it. An empty value unsets the variable, so an empty
    // botQq leaves the server accepting any account.
    void Remember(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // Each line of record.jsonl is one JSON object naming a request's path. A missing file yields
    // an empty list, which is what NoAccountSet expects.
    std::vector<std::string> RecordedPaths() const {
        std::vector<std::string> paths;
        std::ifstream recorded(run.path() / "record.jsonl");
        for (std::string line; std::getline(recorded, line);) {
            paths.push_back(nlohmann::json::parse(line)["path"].get<std::string>());
        }
        return paths;
    }

    test::TempDir run;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_P(AccountSelfCheck, EnablesAccountManagementAtTheEndOfTheLaunch) {
    MessageBoxAnswerer answerer;
    Application application(run.path());
    application.Host().Launch();
    const std::string pane = application.PaneModel().Text();
    application.RunCloseSteps();

    const std::string expected = GetParam().expectedLine;
    if (expected.empty()) {
        EXPECT_EQ(pane.find("account management"), std::string::npos) << pane;
    } else {
        const size_t at = pane.find(expected);
        ASSERT_NE(at, std::string::npos) << pane;
        EXPECT_GT(at, pane.find("[VKR]VKR started.Listening to the more command...")) << "at the end of the launch";
        EXPECT_EQ(application.Server().Get().ip, "127.0.0.1") << "0.0.0.0 is reached on loopback";
    }
    EXPECT_EQ(RecordedPaths(), GetParam().requests);
    // MessageBoxAnswerer records every box shown, so an empty list means results went only to the
    // pane.
    EXPECT_TRUE(answerer.Answered().empty()) << "pane lines, no message boxes";
}

// NotTheBot stores 10002 while the server verifies only 10001, so the code 2 warning appears but
// the session is still released. NoAccountSet sends no request at all.
INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountSelfCheck,
    testing::Values(
        SelfCheckCase{
            "Verified", "10001", "", "[VKR]VKR account management enabled for 10001", {"/auth", "/verify", "/release"}},
        SelfCheckCase{"NotTheBot",
                      "10002",
                      "10001",
                      "[WARN]VKR account management could not be enabled for 10002, code 2: "
                      "the qq given is not a bot logged in to the console",
                      {"/auth", "/verify", "/release"}},
        SelfCheckCase{"NoAccountSet", "", "", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vkr
