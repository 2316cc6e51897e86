#pragma once
// The local update servers (tools/update-servers) as a child process over a
// test's temporary folder: HTTPS update server and resolution service, HTTP
// file host and FTP server, with a certificate made for this run.
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/common/ChildUnderTest.h"

namespace vkr::test {

class UpdateServers {
public:
    // Waits (at most 30 s) for the servers' first line, which names their ports and certificate.
    explicit UpdateServers(const std::filesystem::path& root)
        : root_(root), process_(ServersLaunch(root), std::chrono::seconds(30)) {
        if (!process_.WaitForOutput("\n")) return;
        const std::string output = process_.Output();
        const auto info = nlohmann::json::parse(output.substr(0, output.find('\n')), nullptr, false);
        if (!info.is_object()) return;
        https_ = info.value("https", 0);
        http_ = info.value("http", 0);
        ftp_ = info.value("ftp", 0);
        ca_ = info.value("ca", std::string());
    }
    // The servers serve until they are told to stop.
    ~UpdateServers() { process_.Signal(SIGTERM); }

    bool ready() const { return https_ > 0 && http_ > 0 && ftp_ > 0; }
    std::string UpdateHost() const { return "127.0.0.1:" + std::to_string(https_); }
    std::string FileUrl(const std::string& nameAndQuery) const {
        return "http://127.0.0.1:" + std::to_string(http_) + "/files/" + nameAndQuery;
    }
    int ftpPort() const { return ftp_; }
    const std::string& caBundle() const { return ca_; }

    void WriteFile(const std::filesystem::path& relative, const std::string& bytes) const {
        std::filesystem::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative, std::ios::binary) << bytes;
    }
    void RemoveFile(const std::filesystem::path& relative) const { std::filesystem::remove(root_ / relative); }
    // The file host's and resolver's requests so far, one JSON object each; a
    // line still being written is left for the next call.
    std::vector<nlohmann::json> Requests() const {
        std::vector<nlohmann::json> all;
        std::ifstream log(root_ / "requests.log");
        for (std::string line; std::getline(log, line);)
            if (auto request = nlohmann::json::parse(line, nullptr, false); request.is_object())
                all.push_back(std::move(request));
        return all;
    }

private:
    static ChildUnderTest::Launch ServersLaunch(const std::filesystem::path& root) {
        ChildUnderTest::Launch launch;
        launch.program = "/usr/bin/python3";
        launch.arguments = {VKR_UPDATE_SERVERS_SCRIPT, "serve", "--root", root.string()};
        return launch;
    }

    std::filesystem::path root_;
    ChildUnderTest process_;
    int https_ = 0;
    int http_ = 0;
    int ftp_ = 0;
    std::string ca_;
};

}  // namespace vkr::test
