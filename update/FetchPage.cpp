/*
 * Performs one HTTP(S) request through libcurl for FetchPage and turns its result into CP936 page
 * text plus numbered failure messages. FetchPage builds a PageFetch over the caller's URL, options
 * and outputs. Run opens a session that follows the system proxy, and Prepare then sets the URL,
 * proxy, method, credentials, cookies, redirects and headers in that order, each step returning
 * its own failure number. curl_easy_perform fills the CurlResponse, and Run sorts a failed perform
 * into 711, 712 or 713. Finish copies headers, status, Location, cookies and body into the outputs
 * and re-decodes the page by its meta charset.
 */
#include "update/FetchPage.h"

#include <array>
#include <memory>

#include "platform/CodePage.h"
#include "platform/EventPump.h"
#include "platform/StringHelpers.h"
#include "support/CurlRequest.h"
#include "support/CurlResponse.h"
#include "support/CurlSession.h"
#include "support/TextHelpers.h"
#include "update/Cookies.h"
#include "update/RegexMatcher.h"
#include "update/TextCodec.h"

namespace vkr {
namespace {

// Used when options.timeoutSeconds is 0 or less, both as the connect limit and as the stall limit.
constexpr int kDefaultTimeoutSeconds = 30;
// Only this many leading bytes of the page text are searched for a meta charset declaration.
constexpr size_t kCharsetWindow = 1024;

// Maps a stage number to its message converted to CP936; a number without a case gives the
// conversion of an empty text.
std::string FailureMessage(int code) {
    const char* utf8 = "";
    switch (code) {
        case 700: utf8 = "700 当前系统不支持WinHttp服务!"; break;
        case 701: utf8 = "701 解析URL地址失败!"; break;
        case 702: utf8 = "702 创建WinHttp会话失败!"; break;
        case 703: utf8 = "703 创建WinHttp连接失败!"; break;
        case 704: utf8 = "704 创建WinHttp请求失败!"; break;
        case 705: utf8 = "705 设置超时时间失败!"; break;
        case 707: utf8 = "707 设置代理凭证失败!"; break;
        case 708: utf8 = "708 禁止自动设置Cookies失败!"; break;
        case 709: utf8 = "709 重定向设置失败!"; break;
        case 710: utf8 = "710 设置协议头失败!"; break;
        case 711: utf8 = "711 发送请求失败!"; break;
        case 712: utf8 = "712 服务器未响应!"; break;
        case 713: utf8 = "713 读取数据失败!"; break;
        case 714: utf8 = "714 返回数据过大!"; break;
    }
    return Utf8ToCp936(utf8);
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
    return FindBytes(text, word, 0, true) != std::string_view::npos;
}

// Replaces every occurrence, resuming the search after the inserted text so the replacement is not
// scanned again; with "content-type" to "Content-Type" each lower-case name is rewritten once.
std::string ReplaceExact(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Failures that happen before the request is on the wire.
bool IsSendFailure(CURLcode code, CURL* handle) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SEND_ERROR:
        case CURLE_UNSUPPORTED_PROTOCOL: return true;
        // A time-out counts as a send failure only when no connection was made, read as a connect
        // time of 0; a time-out after connecting falls to 712 or 713 in Run.
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
            return connected == 0;
        }
        default: return false;
    }
}

// True when the held headers are a 3xx answer with a Location line that redirect following acts
// on, so no final answer arrived; in "HTTP/1.1 302 Found" index 9 is the '3'. Fewer than 12 bytes
// cannot hold a status line with its code.
bool IsFollowedRedirect(const std::string& headers, bool noRedirect) {
    if (noRedirect || headers.size() < 12) return false;
    return headers[9] == '3' && ContainsIgnoringCase(headers, "\nLocation:");
}

// The URL (CP936) as an http or https URL in UTF-8; "" when it does not parse,
// names another scheme or no host.
std::string ToHttpUrl(std::string_view url, bool* secure) {
    // The CP936 text is converted to UTF-8 and its bytes escaped before libcurl parses it; the URL
    // returned is libcurl's own rendering of the parsed form.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, EscapeUrlBytes(Cp936ToUtf8(url)).c_str(), 0) != CURLUE_OK)
        return {};
    char* scheme = nullptr;
    char* host = nullptr;
    std::string result;
    if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK && *host) {
        const std::string schemeText = scheme;
        if (schemeText == "http" || schemeText == "https") {
            *secure = schemeText == "https";
            char* full = nullptr;
            if (curl_url_get(parsed.get(), CURLUPART_URL, &full, 0) == CURLUE_OK) result = full;
            curl_free(full);
        }
    }
    curl_free(scheme);
    curl_free(host);
    return result;
}

// The body FetchPage sends, if any: POST always, other methods when postData is not empty.
std::optional<std::string_view> SentBody(const FetchPageOptions& options) {
    // POST sends a body even when postData is empty; other methods send one only when there is
    // data.
    if (MethodText(options.method) == "POST" || !options.postData.empty()) return options.postData;
    return std::nullopt;
}

// The page text re-decoded from the charset its meta tag declares.
std::string DecodePage(const std::string& pageText, const std::string& bodyBytes) {
    RegexMatcher matcher;
    // The non-greedy pattern takes the first charset= after a meta tag, allowing one non-word
    // character such as a quote before the name.
    if (!matcher.Search("<meta.+?charset=[^\\w]?([-\\w]+)", pageText.substr(0, kCharsetWindow))) return pageText;
    const std::string charset = matcher.GetSubmatch(1, 1);
    // A page declaring no usable name, gbk or gb2312 is taken as already in CP936 and returned
    // unchanged.
    if (charset.empty() || charset == "gbk" || charset == "gb2312") return pageText;
    std::optional<std::string> decoded = DecodeCharset(bodyBytes, charset);
    if (!decoded) return pageText;  // a charset the converter does not know: as received
    // The decoded text ends at its first zero byte, as the raw page text does.
    if (size_t zero = decoded->find('\0'); zero != std::string::npos) decoded->resize(zero);
    return *decoded;
}

// Holds references to the caller's URL, options and outputs, so it lives only for the FetchPage
// call that builds it.
class PageFetch {
public:
    // The response is bounded by the stall time and kMaxBodyBytes, and is told whether the method
    // is idempotent.
    PageFetch(std::string_view url, const FetchPageOptions& options, FetchPageOutputs& out)
        : url_(url),
          options_(options),
          out_(out),
          response_(StallSeconds(options), FetchPageOutputs::kMaxBodyBytes,
                    CurlRequest::IsIdempotent(MethodText(options.method))) {}

    std::string Run();

private:
    static int StallSeconds(const FetchPageOptions& options) {
        return options.timeoutSeconds > 0 ? options.timeoutSeconds : kDefaultTimeoutSeconds;
    }
    int Prepare(CurlSession& session, CurlRequest& request);
    int PrepareCredentials(CURL* handle) const;
    int PrepareHeaders(CurlRequest& request) const;
    std::string Finish(bool brokeOff);

    std::string_view url_;
    const FetchPageOptions& options_;
    FetchPageOutputs& out_;
    CurlResponse response_;
};

// The size check comes before the result code, so an answer over kMaxBodyBytes reports 714 and
// nothing else, even though libcurl also failed.
std::string PageFetch::Run() {
    // Page fetch follows the system proxy setting unless the caller names a proxy.
    CurlSession session(ProxyRule::SystemProxy);
    if (!session.handle()) {
        out_.statusText = FailureMessage(700);
        return {};
    }
    CurlRequest request(session.handle());
    if (int failure = Prepare(session, request); failure != 0) {
        out_.statusText = FailureMessage(failure);
        return {};
    }
    const CURLcode code = curl_easy_perform(session.handle());
    if (response_.stop() == CurlResponse::Stop::TooLarge) {
        out_.statusText = FailureMessage(714);
        return {};
    }
    if (code != CURLE_OK) {
        // With complete headers that are not a followed redirect, the final status line arrived,
        // so the failure is a broken body: 713 is set and Finish still processes what came.
        const bool responded =
            response_.headersComplete() && !IsFollowedRedirect(response_.headers(), options_.noRedirect);
        if (!responded) {
            // Without a final answer, IsSendFailure separates 711 (never sent) from 712 (sent, no
            // answer).
            out_.statusText = FailureMessage(IsSendFailure(code, session.handle()) ? 711 : 712);
            return {};
        }
        out_.statusText = FailureMessage(713);
    }
    return Finish(code != CURLE_OK);
}

// Returns 0 when every step succeeded, else the number of the first failing step; the URL is
// checked before the session is begun.
int PageFetch::Prepare(CurlSession& session, CurlRequest& request) {
    bool secure = false;
    const std::string url = ToHttpUrl(url_, &secure);
    if (url.empty()) return 701;
    const int seconds = StallSeconds(options_);
    CURL* handle = session.handle();
    // The same seconds serve the connect limit and the stall limit.
    if (!session.Begin({seconds, seconds})) return 702;
    if (!options_.proxy.empty()) {
        // A named proxy serves the URL's own scheme only, like "http=host:port" for plain URLs.
        if (!request.SetProxy(Cp936ToUtf8(options_.proxy))) return 702;
        // Keeps a tunnelling proxy's CONNECT answer out of the header text, whose first line
        // Finish reads as the status.
        if (curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) != CURLE_OK) return 702;
    }
    if (!request.SetUrl(url)) return 701;
    // HTTP/1.1 keeps the status line in the form "HTTP/1.1 200 OK", whose code starts at index 9
    // as IsFollowedRedirect and Finish expect.
    if (curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) != CURLE_OK) return 703;
    if (!request.SetMethod(MethodText(options_.method), SentBody(options_))) return 704;
    if (int failure = PrepareCredentials(handle); failure != 0) return failure;
    // Supplied cookies switch the transport's cookie engine on, so cookies set
    // along a redirect chain travel on; otherwise no cookie is kept at all.
    if (options_.requestCookies && curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") != CURLE_OK) return 708;
    if (!request.SetFollowRedirects(!options_.noRedirect)) return 709;
    if (int failure = PrepareHeaders(request); failure != 0) return failure;
    // Attaching the response callbacks is the last step, after every option is set.
    if (!response_.Attach(handle)) return 711;
    return 0;
}

// Basic credentials are set for the server and the proxy independently, each only when both name
// and password are non-empty, converted from CP936 to UTF-8.
int PageFetch::PrepareCredentials(CURL* handle) const {
    if (!options_.userName.empty() && !options_.password.empty()) {
        if (curl_easy_setopt(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_USERNAME, Cp936ToUtf8(options_.userName).c_str()) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_PASSWORD, Cp936ToUtf8(options_.password).c_str()) != CURLE_OK)
            return 707;
    }
    if (!options_.proxyUserName.empty() && !options_.proxyPassword.empty()) {
        if (curl_easy_setopt(handle, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_PROXYUSERNAME, Cp936ToUtf8(options_.proxyUserName).c_str()) != CURLE_OK ||
            curl_easy_setopt(handle, CURLOPT_PROXYPASSWORD, Cp936ToUtf8(options_.proxyPassword).c_str()) != CURLE_OK)
            return 707;
    }
    return 0;
}

int PageFetch::PrepareHeaders(CurlRequest& request) const {
    // The caller's lines come first and the defaults fill the gaps.
    const std::string block = FetchPageHeaderBlock(options_.extraHeaders, options_.method, options_.requestCookies);
    if (!request.AddHeaderBlock(block)) return 710;
    // libcurl would add its own lines for a body; the block alone decides.
    if (SentBody(options_) && !request.SuppressOwnHeadersUnlessGiven({"Content-Type", "Expect"})) return 710;
    return request.ApplyHeaders() ? 0 : 710;
}

// brokeOff comes from Run so a 713 message is not overwritten; with no headers the outputs stay
// untouched and "" is returned.
std::string PageFetch::Finish(bool brokeOff) {
    if (response_.headers().empty()) return {};
    const std::string& headers = response_.headers();
    out_.responseHeaders = headers;
    // A body that broke off keeps its 713 message: the status line alone would
    // pass a truncated page off as a success.
    if (!brokeOff) {
        // The status text is the rest of the first line after "HTTP/1.1 ": "HTTP/1.1 404 Not
        // Found\r\n…" gives "404 Not Found".
        const size_t lineEnd = headers.find("\r\n", 9);
        out_.statusText = headers.size() > 9
                              ? headers.substr(9, lineEnd == std::string::npos ? std::string::npos : lineEnd - 9)
                              : std::string();
    }
    size_t from = 0;
    // Walks the header lines, serving the event pump after each; a later Location line overwrites
    // an earlier one, and the match needs the "Location: " prefix with one space, in any case.
    while (from < headers.size()) {
        size_t end = headers.find("\r\n", from);
        if (end == std::string::npos) end = headers.size();
        const std::string_view line(headers.data() + from, end - from);
        constexpr std::string_view kLocation = "Location: ";
        if (EqualsIgnoreCase(line.substr(0, kLocation.size()), kLocation))
            out_.location = std::string(line.substr(kLocation.size()));
        if (options_.eventPump) options_.eventPump->ServePendingEvents(0);
        // Skips the two line-break bytes; after the last line from passes the end and the loop
        // stops.
        from = end + 2;
    }
    // This response's cookies are merged with the supplied request cookies only when mergeCookies
    // is set and cookies were supplied.
    out_.responseCookies = ResponseCookies(headers);
    if (options_.mergeCookies && options_.requestCookies)
        out_.responseCookies = MergeCookies(*options_.requestCookies, out_.responseCookies);
    out_.responseBody = response_.body();
    // The page text stops at the first zero byte while responseBody keeps every byte; DecodePage
    // searches the text but decodes the full body.
    std::string page = response_.body().substr(0, response_.body().find('\0'));
    page = DecodePage(page, response_.body());
    if (options_.eventPump) options_.eventPump->ServePendingEvents(0);
    return page;
}

}  // namespace

// Indexes outside 0..7, such as -1 or 8, fall back to GET.
std::string MethodText(int method) {
    static const std::array<const char*, 8> kMethods = {"GET",     "POST",   "HEAD",  "PUT",
                                                        "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    return method >= 0 && method < 8 ? kMethods[method] : "GET";
}

// Starts from the caller's lines plus a closing line break, then appends each default whose "Name:
// " text the block does not already contain, compared without case.
std::string FetchPageHeaderBlock(const std::string& extraHeaders, int method, const std::string* requestCookies) {
    std::string block = extraHeaders.empty() ? std::string() : extraHeaders + "\r\n";
    auto appendUnlessPresent = [&block](std::string_view search, std::string_view line) {
        if (!ContainsIgnoringCase(block, search)) block += line;
    };
    appendUnlessPresent("User-Agent: ",
                        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n");
    appendUnlessPresent("Accept: ", "Accept: text/html, application/xhtml+xml, */*\r\n");
    appendUnlessPresent("Accept-Encoding: ", "Accept-Encoding: gbk, GB2312\r\n");
    appendUnlessPresent("Accept-Language: ", "Accept-Language: zh-cn\r\n");
    // For POST a lower-case content-type name is first recast so the exact search below finds it,
    // and the form type is added only when no Content-Type line exists.
    if (method == 1) {
        if (block.find("content-type:") != std::string::npos)
            block = ReplaceExact(block, "content-type", "Content-Type");
        if (block.find("Content-Type:") == std::string::npos)
            block += "Content-Type: application/x-www-form-urlencoded\r\n";
    }
    appendUnlessPresent("Cache-Control: ", "Cache-Control: no-cache\r\n");
    // A Cookie line is added only for non-empty supplied cookies and only when the caller wrote
    // none.
    if (requestCookies && !requestCookies->empty())
        appendUnlessPresent("Cookie: ", "Cookie: " + *requestCookies + "\r\n");
    return block;
}

// A null outputs pointer routes results into a local scratch that is dropped on return.
std::string FetchPage(std::string_view url, const FetchPageOptions& options, FetchPageOutputs* outputs) {
    FetchPageOutputs scratch;
    FetchPageOutputs& out = outputs ? *outputs : scratch;
    // Any standard exception from the fetch becomes the 713 message with an empty result.
    try {
        return PageFetch(url, options, out).Run();
    } catch (const std::exception&) {
        out.statusText = FailureMessage(713);
        return {};
    }
}

}  // namespace vkr
