#pragma once
// The one libcurl transport under every HTTP front end of the program (the API
// client, page fetch, raw requests, file transfers): one process-wide init,
// one owned handle, and the defaults every request starts from.
//
// HTTPS peers are always verified. A run-time CA bundle (environment variable
// VKR_CA_BUNDLE, a PEM file) replaces the system store when it is set, so
// tests and the demo can trust their own certificate without switching
// verification off. Redirects, when a front end follows them, stop after
// kMaxRedirects. Timeouts are always finite.
#include <curl/curl.h>

#include <string>
#include <string_view>

namespace vkr {

// Where a front end's requests may go: each front end states its rule where
// it configures the transport.
enum class ProxyRule {
    Direct,       // never through a proxy; the proxy variables are not read
    SystemProxy,  // the system setting: http_proxy, https_proxy, all_proxy, no_proxy
};

// Seconds; below 1 means the transport's default for that phase.
struct TransportTimeouts {
    int connectSeconds = 0;  // name lookup and connecting
    int stallSeconds = 0;    // any stretch without a byte moving, waiting for the answer included
};

class CurlSession {
public:
    static constexpr long kMaxRedirects = 10;
    static constexpr int kDefaultConnectSeconds = 30;
    static constexpr int kDefaultStallSeconds = 60;

    explicit CurlSession(ProxyRule rule);
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // Readies the handle for the next request: the previous request's options
    // are cleared (an open connection stays for reuse) and the defaults set.
    // False when libcurl cannot start or refuses a default.
    bool Begin(const TransportTimeouts& timeouts);

    CURL* handle() const { return handle_; }

    // timeouts with every phase below 1 replaced by the transport's default.
    static TransportTimeouts Effective(const TransportTimeouts& timeouts);

private:
    ProxyRule rule_;
    CURL* handle_ = nullptr;
};

// A URL goes out as written, except for bytes that cannot stand in one
// (blanks, controls, non-ASCII, and the few characters URLs never carry
// bare), which are percent-encoded. Input and output are UTF-8.
// "/a b|你" => "/a%20b%7C%E4%BD%A0"
std::string EscapeUrlBytes(std::string_view utf8);

}  // namespace vkr
