/*
 * Sets options, one aspect of the request per call, on a libcurl easy handle it does not own.
 * Header lines collect in a curl_slist that only ApplyHeaders hands to the handle. Each URL is
 * checked with libcurl's URL parser before it is set, and the destructor detaches the header list
 * from the handle and frees it.
 */
#include "support/CurlRequest.h"

#include <memory>

#include "support/TextHelpers.h"

namespace vkr {
namespace {

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

bool HasSchemeAndHost(const std::string& url) {
    CurlUrl parsed(curl_url(), &curl_url_cleanup);
    if (!parsed) return false;
    // No scheme guessing: a URL must name its scheme to be taken as one.
    if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE) !=
        CURLUE_OK)
        return false;
    char* host = nullptr;
    // A parsed URL with no host, or an empty one, is refused.
    const bool named = curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
    // curl_free accepts the null pointer left when no host was returned.
    curl_free(host);
    return named;
}

}  // namespace

CurlRequest::~CurlRequest() {
    // Otherwise the handle would keep pointing at the freed list if it were reused for another
    // request.
    if (headers_) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers_);
}

bool CurlRequest::SetUrl(const std::string& utf8Url) {
    return HasSchemeAndHost(utf8Url) && curl_easy_setopt(handle_, CURLOPT_URL, utf8Url.c_str()) == CURLE_OK;
}

bool CurlRequest::SetMethod(std::string_view method, std::optional<std::string_view> body) {
    const std::string name(method);
    // HEAD ignores any body it is given.
    if (name == "HEAD") return curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (!body) {
        if (name == "GET") return curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        return curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, name.c_str()) == CURLE_OK;
    }
    // COPYPOSTFIELDS copies exactly POSTFIELDSIZE bytes, zero bytes included.
    const std::string bytes(*body);
    bool ok = curl_easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size())) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle_, CURLOPT_COPYPOSTFIELDS, bytes.c_str()) == CURLE_OK;
    // POST with a body needs no custom name; any other method with a body, such as PUT, is sent by
    // name over the POST body.
    if (name != "POST") ok = ok && curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, name.c_str()) == CURLE_OK;
    return ok;
}

bool CurlRequest::IsIdempotent(std::string_view method) {
    for (std::string_view safe : {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"})
        if (method == safe) return true;
    return false;
}

bool CurlRequest::AddHeader(const std::string& line) {
    curl_slist* grown = curl_slist_append(headers_, line.c_str());
    if (!grown) return false;
    headers_ = grown;
    return true;
}

bool CurlRequest::AddHeaderBlock(std::string_view block) {
    size_t from = 0;
    while (from < block.size()) {
        size_t end = block.find("\r\n", from);
        if (end == std::string_view::npos) end = block.size();
        // Empty pieces, between two CRLFs or after a trailing one, are skipped: "A: 1\r\n\r\nB: 2"
        // adds two lines.
        if (end > from && !AddHeader(std::string(block.substr(from, end - from)))) return false;
        // After the last piece this steps past the end of the block, which ends the loop.
        from = end + 2;
    }
    return true;
}

bool CurlRequest::HasHeader(std::string_view name) const {
    for (const curl_slist* item = headers_; item; item = item->next) {
        const std::string_view line(item->data);
        // A line counts only when it starts with name and the next character is ':' or ';', so
        // "Accept-Encoding: x" does not count for "Accept".
        if (line.size() > name.size() && FindBytes(line.substr(0, name.size()), name, 0, true) == 0 &&
            (line[name.size()] == ':' || line[name.size()] == ';'))
            return true;
    }
    return false;
}

bool CurlRequest::SuppressOwnHeadersUnlessGiven(std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (!HasHeader(name) && !AddHeader(std::string(name) + ":")) return false;
    return true;
}

bool CurlRequest::ApplyHeaders() { return curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_) == CURLE_OK; }

bool CurlRequest::SetFollowRedirects(bool follow) {
    return curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) == CURLE_OK;
}

bool CurlRequest::SetProxy(const std::string& utf8HostPort) {
    const std::string proxy = "http://" + utf8HostPort;
    return curl_easy_setopt(handle_, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK;
}

}  // namespace vkr
