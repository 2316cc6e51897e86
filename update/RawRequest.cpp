/*
 * Sends one HTTP request through libcurl and returns its body as raw bytes. RawRequest wraps
 * Request and turns any exception into an empty result. Request builds the header block with
 * RawRequestHeaderBlock, lets Configure set the transfer options, performs the exchange, then cuts
 * the response headers and cookies. UrlHost, UrlPort and UrlPath split the URL loosely, adding a
 * missing scheme and trailing slash. RequestUrl joins those parts again, always writing the port.
 */
#include "update/RawRequest.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/CodePage.h"
#include "platform/StringHelpers.h"
#include "support/CurlRequest.h"
#include "support/CurlResponse.h"
#include "support/CurlSession.h"
#include "support/TextHelpers.h"
#include "update/Cookies.h"
#include "update/FetchPage.h"

namespace vkr {
namespace {

// Response headers past this many bytes are dropped, and cookies are read only from what remains.
constexpr size_t kHeaderLimit = 5000;
constexpr int kStallSeconds = 60;

// Strips spaces only, not tabs; text made only of spaces gives an empty string.
std::string Trim(std::string_view text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

bool IsSecure(std::string_view url) { return LowerAscii(url.substr(0, 8)) == "https://"; }

// Takes the user agent from the caller's User-Agent line when the block has one. Appending "\r\n"
// lets a line that ends the block be cut like the others.
std::string AgentText(const std::string& extraHeaders) {
    if (FindBytes(extraHeaders, "User-Agent:", 0, true) == std::string::npos)
        return "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    std::string agent = Trim(TextBetween(extraHeaders + "\r\n", "User-Agent:", "\r\n"));
    if (agent.empty()) agent = Trim(std::string_view(extraHeaders).substr(extraHeaders.find(':') + 1));
    return agent;
}

std::string RequestUrl(std::string_view url) {
    const std::string authority = UrlHost(url) + ":" + std::to_string(UrlPort(url));
    return (IsSecure(url) ? "https://" : "http://") + Cp936ToUtf8(authority) +
           EscapeUrlBytes(Cp936ToUtf8(UrlPath(url)));
}

// The body RawRequest sends: every method but GET and HEAD sends one, even empty.
std::optional<std::string_view> SentBody(const std::string& method, const std::string& body) {
    if (method == "GET" || method == "HEAD") return std::nullopt;
    return body;
}

// Each step runs only while every earlier one succeeded, so the first failing option fails the
// whole setup and later options are not set.
bool Configure(CurlSession& session, CurlRequest& request, std::string_view url, const RawRequestOptions& options,
               const std::string& block, const std::string& body) {
    const std::string method = MethodText(options.method);
    CURL* handle = session.handle();
    bool ok = session.Begin({kStallSeconds, kStallSeconds});
    if (!options.proxy.empty()) ok = ok && request.SetProxy(Cp936ToUtf8(options.proxy));
    ok = ok && request.SetUrl(RequestUrl(url));
    // PATH_AS_IS keeps "/../" and "/./" in the path as given instead of letting libcurl squash
    // them.
    ok = ok && curl_easy_setopt(handle, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_USERAGENT, AgentText(block).c_str()) == CURLE_OK;
    ok = ok && request.SetFollowRedirects(!options.noRedirect);
    ok = ok && request.SetMethod(method, SentBody(method, body));
    ok = ok && request.AddHeaderBlock(block);
    // libcurl would add its own lines for a body; the block alone decides.
    if (SentBody(method, body)) ok = ok && request.SuppressOwnHeadersUnlessGiven({"Content-Type", "Expect"});
    return ok && request.ApplyHeaders();
}

std::string Request(std::string_view url, const RawRequestOptions& options, RawRequestOutputs& out) {
    // Raw requests follow the system proxy setting unless the caller names a proxy.
    CurlSession session(ProxyRule::SystemProxy);
    CurlRequest request(session.handle());
    const std::string method = MethodText(options.method);
    CurlResponse response(kStallSeconds, CurlResponse::kNoCap, CurlRequest::IsIdempotent(method));
    if (options.cancelCheck) response.SetCancelCheck(options.cancelCheck);

    // The caller's extraHeaders and postBody are used in place when supplied; otherwise local
    // strings take their place, so the code below can write to either.
    std::string ownHeaders;
    std::string& headerText = options.extraHeaders ? *options.extraHeaders : ownHeaders;
    const std::string block = RawRequestHeaderBlock(headerText, url, options.method, options.requestCookies);
    std::string ownBody;
    std::string& body = options.postBody ? *options.postBody : ownBody;
    const bool isGet = method == "GET";
    // GET sends no body; other methods send postBody, or postData when postBody is empty. HEAD
    // gets a text here too, but SentBody drops it.
    const std::string sentBody = isGet ? std::string() : (body.empty() ? options.postData : body);

    if (!Configure(session, request, url, options, block, sentBody) || !response.Attach(session.handle())) return {};
    // Written back only after setup succeeded, so a failed setup leaves the caller's headers and
    // body untouched.
    headerText = block;
    if (!isGet && body.empty()) body = options.postData;

    curl_easy_perform(session.handle());  // a failed exchange shows as what arrived, possibly nothing
    // A cancelled request returns empty and leaves the outputs unset.
    if (response.stop() == CurlResponse::Stop::Cancelled) return {};
    out.responseHeaders = response.headers().substr(0, kHeaderLimit);
    out.responseCookies = ResponseCookies(out.responseHeaders);
    if (options.mergeCookies && options.requestCookies)
        out.responseCookies = MergeCookies(*options.requestCookies, out.responseCookies);
    return response.body();
}

}  // namespace

std::string RawRequestHeaderBlock(std::string block, std::string_view url, int method,
                                  const std::string* requestCookies) {
    if (block.empty())
        block = "Accept: */*";
    else if (block.find("Accept:") == std::string::npos)
        block += "\r\nAccept: */*";
    if (block.find("Referer:") == std::string::npos) block += "\r\nReferer: " + std::string(url);
    if (block.find("Accept-Language:") == std::string::npos) block += "\r\nAccept-Language: zh-cn";
    if (method == 1 && block.find("Content-Type:") == std::string::npos)
        block += "\r\nContent-Type: application/x-www-form-urlencoded";
    if (requestCookies && !requestCookies->empty()) {
        if (requestCookies->find("Cookie:") == std::string::npos)
            block += "\r\nCookie: " + *requestCookies;
        else
            block += "\r\n" + *requestCookies;
    }
    return block;
}

std::string UrlHost(std::string_view url, bool keepPort) {
    std::string text = LowerAscii(url);
    if (!text.ends_with('/')) text += '/';
    std::string scheme = "https://";
    if (!text.starts_with("https://")) {
        if (text.find("http://") == std::string::npos) text = "http://" + text;
        scheme = "http://";
    }
    std::string host = TextBetween(text, scheme, "/");
    if (!keepPort) host = host.substr(0, host.find(':'));
    return host;
}

int UrlPort(std::string_view url) {
    const std::string host = UrlHost(url, true);
    if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        try {
            return std::stoi(host.substr(colon + 1));
        } catch (const std::exception&) {
            return 0;
        }
    }
    return LowerAscii(url).starts_with("https") ? 443 : 80;
}

std::string UrlPath(std::string_view url) {
    const std::string host = UrlHost(url);
    size_t at = FindBytes(url, host, 0, true);
    if (at == std::string::npos) return "/";
    size_t slash = url.find('/', at);
    return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
}

// With no outputs requested, a scratch record takes them; any std::exception gives an empty body.
std::string RawRequest(std::string_view url, const RawRequestOptions& options, RawRequestOutputs* outputs) {
    RawRequestOutputs scratch;
    try {
        return Request(url, options, outputs ? *outputs : scratch);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace vkr
