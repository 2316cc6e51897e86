#pragma once
// The Mirai stand-in serving the HTTP API: started as "java" in a temporary
// run directory whose settings name a free port on 127.0.0.1, with its
// request record read back as parsed lines and console commands (events from
// the simulated QQ side) typed into its standard input.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/common/StandinProcess.h"
#include "tests/common/TempDir.h"

namespace vkr::test {

class StandinServer {
public:
    static constexpr const char* kAuthKey = "TESTKEY-api-0001";
    static constexpr std::int64_t kBotQq = 900001;

    struct Options {
        std::string authKey = kAuthKey;
        std::optional<std::int64_t> botQq = kBotQq;  // none: the first verify binds the bot
        std::string extraSettings;                   // lines appended to setting.yml, each ending in "\n"
        StandinProcess::Env env;                     // wins over the stand-in settings the server sets itself
    };

    struct Recorded {
        std::string method, path, query, body;
    };

    StandinServer();
    explicit StandinServer(const Options& options);

    // True once the console has said it started.
    bool Ready() const { return ready_; }
    int port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Output() { return process_->Output(); }
    const std::filesystem::path& WorkDir() const { return dir_.path(); }
    StandinProcess& Process() { return *process_; }

    // Types a console command and waits until the console has answered it.
    bool Command(const std::string& line);
    std::vector<Recorded> Requests() const;
    // Where the stand-in appends one JSON line per request.
    std::filesystem::path RecordPath() const { return dir_.path() / "record.jsonl"; }

private:
    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<StandinProcess> process_;
    bool ready_ = false;
};

// text with every "$K" replaced by key: expected requests name the session
// key before it is known.
std::string WithKey(std::string text, const std::string& key);

}  // namespace vkr::test
