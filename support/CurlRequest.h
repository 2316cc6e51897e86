#pragma once
// Builds one request on a CurlSession's handle (after Begin): the URL, the
// method and body, the header lines, redirects and an explicit proxy. Each
// setter returns false when the request cannot be built that way. The
// builder owns the header list, so it lives until the transfer has run.
#include <curl/curl.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vkr {

class CurlRequest {
public:
    explicit CurlRequest(CURL* handle) : handle_(handle) {}
    ~CurlRequest();
    CurlRequest(const CurlRequest&) = delete;
    CurlRequest& operator=(const CurlRequest&) = delete;

    // The URL (UTF-8) goes out as written. One without a scheme or a host
    // ("release", "/auth", "host:80/x") is refused here, before anything is
    // looked up: libcurl would otherwise guess a host from it.
    bool SetUrl(const std::string& utf8Url);

    // "HEAD" asks for no body; a given body is sent as its bytes under any
    // method; "GET" without one is a plain GET; any other method is sent by name.
    bool SetMethod(std::string_view method, std::optional<std::string_view> body);
    // GET, HEAD, PUT, DELETE, OPTIONS and TRACE may be repeated safely.
    static bool IsIdempotent(std::string_view method);

    // One header line as given ("Name: value"; "Name;" sends an empty value).
    bool AddHeader(const std::string& line);
    // The non-empty pieces of a "\r\n"-separated block, in order.
    bool AddHeaderBlock(std::string_view block);
    // Stops libcurl adding its own line for each name the lines so far do not carry.
    bool SuppressOwnHeadersUnlessGiven(std::initializer_list<std::string_view> names);
    // Hands the lines to the handle; call once, after the last line.
    bool ApplyHeaders();

    bool SetFollowRedirects(bool follow);
    // An explicit "host:port" proxy for this request (instead of the session's rule).
    bool SetProxy(const std::string& utf8HostPort);

private:
    bool HasHeader(std::string_view name) const;

    CURL* handle_;
    curl_slist* headers_ = nullptr;
};

}  // namespace vkr
