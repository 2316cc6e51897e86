#include "console/AccountActivation.h"

#include <limits>

#include "console/ServerInfo.h"
#include "platform/IniFile.h"
#include "platform/RunDirectory.h"

namespace vkr {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

AccountActivation::AccountActivation(ServerInfo& serverInfo, RunDirectory runDirectory)
    : serverInfo_(serverInfo), runDirectory_(std::move(runDirectory)) {}

std::string AccountActivation::ReadAccount() const {
    return ReadProfileString(runDirectory_.Path(kAccountFile), "QQ", "Account").value_or("");
}

std::int32_t AccountActivation::Activate(const std::string& account, const AccountLink& link) {
    if (serverInfo_.Get().ip == "0.0.0.0") serverInfo_.SetIp("127.0.0.1");
    const ServerAddress server = serverInfo_.Get();
    return link.connect("http://" + server.ip + ":" + server.port, server.key, ReadNumber(account));
}

std::int64_t AccountActivation::ReadNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && IsBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    // Accumulated as a negative number so the smallest value fits too.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // (kMin + digit) / 10 rounds toward zero, which is up for a negative value, so this is the
        // smallest value that can still take the digit without passing kMin; the test runs before
        // the multiply, so it never overflows.
        if (value < (kMin + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return saturated ? kMin : value;
    // Exactly kMin means the input was one past the largest positive value, e.g.
    // "9223372036854775808", whose negation does not fit, so it saturates to max.
    if (saturated || value == kMin) return std::numeric_limits<std::int64_t>::max();
    return -value;
}

}  // namespace vkr
