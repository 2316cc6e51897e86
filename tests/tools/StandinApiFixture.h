#pragma once
// One stand-in per test, started in a temporary run directory on a free port,
// with a real HTTP client and its request record. The simulated bot is QQ 12345.
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/common/FreePort.h"
#include "tests/common/StandinProcess.h"
#include "tests/common/TempDir.h"

namespace vkr::test {

using Json = nlohmann::ordered_json;

struct Answer {
    int status = 0;
    std::string body;
    std::string contentType;

    Json json() const { return Json::parse(body, nullptr, false); }
};

class StandinApi : public ::testing::Test {
protected:
    static constexpr const char* kKey = "velkorin-key";
    static constexpr int64_t kBot = 12345;

    void SetUp() override;
    virtual StandinProcess::Env ExtraEnv() const { return {}; }
    virtual std::string ExtraSettings() const { return ""; }
    // Arguments after the usual java ones, e.g. {"--world", "w.json"}.
    virtual std::vector<std::string> ExtraArgs() const { return {}; }

    Answer Post(const std::string& path, const std::string& body, const std::string& contentType = "application/json");
    Answer Get(const std::string& path);
    // "$K" in text is replaced by key.
    static std::string WithKey(std::string text, const std::string& key);

    std::string Auth();
    std::string VerifiedSession();
    // Types an "event ..." line and waits until the console confirms it.
    void Inject(const std::string& command);
    void Inject(std::initializer_list<std::string> commands);
    // The "data" array of the session's next /fetchMessage (up to ten events).
    Json FetchedEvents(const std::string& key);
    // The record's lines so far (VKR_STANDIN_RECORD).
    std::vector<Json> RecordedLines() const;
    std::filesystem::path RecordFile() const { return dir_.path() / "requests.jsonl"; }

    TempDir dir_;
    int port_ = 0;
    std::unique_ptr<StandinProcess> standin_;
    std::unique_ptr<httplib::Client> client_;
    int injected_ = 0;
};

}  // namespace vkr::test
