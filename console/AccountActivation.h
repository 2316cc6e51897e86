#pragma once
// Enabling account management, shared by the account page's button and the
// account self-check: the account of "\MConfig\QQ.vkr", the address Mirai
// reported ("0.0.0.0" taken as "127.0.0.1", for later readers too), and the
// API client's auth and verify. The client is the front end's: console/ does
// not reach the API client itself, so it is handed in as AccountLink.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/RunDirectory.h"

namespace vkr {

class ServerInfo;

struct AccountLink {
    // Auth with key and verify account at baseUrl: 0, or the first failing code.
    std::function<std::int32_t(const std::string& baseUrl, const std::string& key, std::int64_t account)> connect;
    // What a code means, for pane and log lines.
    std::function<std::string(std::int32_t code)> describe;
};

class AccountActivation {
public:
    AccountActivation(ServerInfo& serverInfo, RunDirectory runDirectory);

    // The stored account text; empty when none is set.
    std::string ReadAccount() const;
    // Connects the client for account (read as a number): 0, or the failing code.
    std::int32_t Activate(const std::string& account, const AccountLink& link);

    // Leading white space skipped, an optional sign, then decimal digits up to
    // the first other character; no digits gives 0, too many saturate.
    // "  42abc" => 42, "-7" => -7, "abc" => 0, "" => 0.
    static std::int64_t ReadNumber(std::string_view text);

private:
    ServerInfo& serverInfo_;
    RunDirectory runDirectory_;
};

}  // namespace vkr
