#include "tests/common/StandinServer.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/StringHelpers.h"
#include "tests/common/FreePort.h"

namespace vkr::test {

StandinServer::StandinServer() : StandinServer(Options{}) {}

StandinServer::StandinServer(const Options& options) : port_(FreePort()) {
    WriteSettings(dir_.path(), port_, options.authKey, options.extraSettings);
    // Options.env is applied after these entries and the bot number, so a test's own values
    // override them.
    StandinProcess::Env env = {{"VKR_STANDIN_RECORD", RecordPath().string()}, {"VKR_STANDIN_STARTUP_MS", "0"}};
    if (options.botQq) env["VKR_STANDIN_BOT_QQ"] = std::to_string(*options.botQq);
    for (const auto& [name, value] : options.env) env[name] = value;
    process_ = std::make_unique<StandinProcess>(dir_.path(), env);
    // Waits at most 20 s. A failed start is not an error here; Ready() reports it.
    ready_ = process_->WaitForOutput("mirai-console started successfully.", std::chrono::seconds(20));
}

bool StandinServer::Command(const std::string& line) {
    // The output length before writing is passed as the start, so a line break printed earlier
    // does not count as the answer.
    const size_t before = process_->Output().size();
    process_->WriteLine(line);
    return process_->WaitForOutput("\n", std::chrono::seconds(10), before);
}

// The file is read again on each call. Lines that are not valid JSON, such as a line still being
// written, are skipped, and missing fields become "".
std::vector<StandinServer::Recorded> StandinServer::Requests() const {
    std::vector<Recorded> requests;
    std::ifstream in(RecordPath());
    for (std::string line; std::getline(in, line);) {
        const auto item = nlohmann::json::parse(line, nullptr, false);
        if (item.is_discarded()) continue;
        requests.push_back(
            {item.value("method", ""), item.value("path", ""), item.value("query", ""), item.value("body", "")});
    }
    return requests;
}

std::string WithKey(std::string text, const std::string& key) {
    ReplaceAll(text, "$K", key);
    return text;
}

}  // namespace vkr::test
