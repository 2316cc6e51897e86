/*
 * Initialises libcurl once per process and owns one easy handle. Before each request it resets the
 * handle, then sets verified TLS, an optional CA bundle, the proxy rule, a redirect limit and a
 * connect timeout. The stall time is not set here: Effective supplies the value that CurlResponse
 * enforces itself.
 */
#include "support/CurlSession.h"

#include <cstdlib>

namespace vkr {
namespace {

bool EnsureCurlReady() {
    // The static local makes curl_global_init run once, on first use; a failure is remembered, and
    // every later session then gets no handle.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

bool SetProxyRule(CURL* handle, ProxyRule rule) {
    // An empty proxy switches off the one libcurl would take from the
    // environment; leaving it unset lets libcurl read the proxy variables.
    if (rule == ProxyRule::Direct) return curl_easy_setopt(handle, CURLOPT_PROXY, "") == CURLE_OK;
    return true;
}

}  // namespace

CurlSession::CurlSession(ProxyRule rule) : rule_(rule) {
    // Without a handle, Begin returns false for every request.
    if (EnsureCurlReady()) handle_ = curl_easy_init();
}

CurlSession::~CurlSession() {
    if (handle_) curl_easy_cleanup(handle_);
}

TransportTimeouts CurlSession::Effective(const TransportTimeouts& timeouts) {
    return {timeouts.connectSeconds > 0 ? timeouts.connectSeconds : kDefaultConnectSeconds,
            timeouts.stallSeconds > 0 ? timeouts.stallSeconds : kDefaultStallSeconds};
}

bool CurlSession::Begin(const TransportTimeouts& timeouts) {
    if (!handle_) return false;
    curl_easy_reset(handle_);
    const TransportTimeouts effective = Effective(timeouts);
    // NOSIGNAL stops libcurl from using signals, such as for name-lookup timeouts.
    bool ok = curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // The value 2 requires the certificate to match the host name.
    ok = ok && curl_easy_setopt(handle_, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    if (const char* bundle = std::getenv("VKR_CA_BUNDLE"); bundle && *bundle)
        ok = ok && curl_easy_setopt(handle_, CURLOPT_CAINFO, bundle) == CURLE_OK;
    ok = ok && SetProxyRule(handle_, rule_);
    ok = ok && curl_easy_setopt(handle_, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
    ok = ok &&
         curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, static_cast<long>(effective.connectSeconds)) == CURLE_OK;
    return ok;
}

std::string EscapeUrlBytes(std::string_view utf8) {
    static const std::string kAllowed =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%";
    static const char* const kHex = "0123456789ABCDEF";
    std::string escaped;
    for (unsigned char c : utf8) {
        // '%' is in the allowed set, so an already escaped "%20" passes through unchanged.
        if (kAllowed.find(static_cast<char>(c)) != std::string::npos) {
            escaped += static_cast<char>(c);
        } else {
            escaped += '%';
            // Any other byte becomes two upper-case hex digits: 0xE4 gives "%E4" and a space gives
            // "%20".
            escaped += kHex[c >> 4];
            escaped += kHex[c & 0x0F];
        }
    }
    return escaped;
}

}  // namespace vkr
