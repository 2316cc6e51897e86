/*
 * HTTP client for the API. Callers pass CP936 text; the Transport converts URLs and bodies to
 * UTF-8 and runs one libcurl exchange on a session it keeps, connecting directly. The text entry
 * points convert the answer back. Each exchange sets the result that LastResult reports. The path
 * methods prefix the base URL, the multipart methods build a boundary-delimited body, and the
 * document methods parse the answer into a JsonDocument.
 */
#include "support/HttpClient.h"

#include <exception>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/StringHelpers.h"
#include "support/CurlRequest.h"
#include "support/CurlResponse.h"
#include "support/CurlSession.h"
#include "support/JsonDocument.h"

namespace vkr {

namespace {

// The header text cut at "\r\n" into "Name: value" lines; pieces without a
// colon are skipped. The value is everything after the first colon.
std::vector<std::string> HeaderLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // Using <= also takes a final piece without a CRLF; text that ends in a CRLF adds one empty
    // piece, which is skipped because it has no colon.
    while (start <= text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) end = text.size();
        std::string piece = text.substr(start, end - start);
        if (piece.find(':') != std::string::npos) lines.push_back(piece);
        start = end + 2;
    }
    return lines;
}

std::string HeaderName(const std::string& line) { return line.substr(0, line.find(':')); }

// The answer text up to its first zero byte, converted from UTF-8 to CP936.
std::string AnswerText(const std::string& bytes) { return Utf8ToCp936(std::string_view(bytes.c_str())); }

}  // namespace

// The transport of one client; kept between calls so the connection stays open.
class HttpClient::Transport {
public:
    std::function<bool()> cancelCheck;  // see HttpClient::SetCancelCheck
    int lastResult = kExchanged;

    std::string Exchange(const std::string& url, const HttpRequestOptions& options) {
        // Raw bodyBytes are sent untouched; otherwise the CP936 body is converted to UTF-8.
        const std::string wireBody = options.bodyBytes.empty() ? Cp936ToUtf8(options.body) : options.bodyBytes;
        const char* method = options.method == HttpMethod::Post ? "POST" : "GET";
        const TransportTimeouts timeouts = Timeouts(options.timeoutSeconds);
        // The result is marked failed before any step, so each early return below reports failure
        // without setting it again.
        lastResult = kExchangeFailed;
        if (!session_.Begin(timeouts)) return {};
        CurlRequest request(session_.handle());
        // Of the two methods used here only GET is idempotent, so a POST is never resent after a
        // dead connection.
        CurlResponse response(timeouts.stallSeconds, kMaxAnswerBytes, CurlRequest::IsIdempotent(method));
        response.SetCancelCheck(cancelCheck);
        const std::string wireUrl = Cp936ToUtf8(url);
        // A POST always carries a body, even an empty one; a GET sends one only when there are
        // bytes.
        const bool sendsBody = options.method == HttpMethod::Post || !wireBody.empty();
        if (!request.SetUrl(wireUrl) || !SetHeaders(request, wireUrl, options.headers) ||
            !request.SetMethod(method, sendsBody ? std::optional<std::string_view>(wireBody) : std::nullopt) ||
            !response.Attach(session_.handle()))
            return {};
        const CURLcode code = curl_easy_perform(session_.handle());
        // This is checked before the result code because a cap stop also makes libcurl fail, and
        // the too-large result must remain.
        if (response.stop() == CurlResponse::Stop::TooLarge) lastResult = kAnswerTooLarge;
        if (code != CURLE_OK) return {};
        lastResult = kExchanged;
        // The answer is raw bytes here; each caller decides whether to convert it.
        return response.body();
    }

private:
    // -1: the transport's defaults; otherwise the same limit for each phase.
    static TransportTimeouts Timeouts(const std::optional<int>& timeoutSeconds) {
        // -1 gives zero timeouts, which Begin and CurlResponse turn into 30 and 60 seconds.
        if (timeoutSeconds == -1) return {};
        // Unset or below 1 takes kDefaultTimeoutMs in whole seconds; 15 gives 15 seconds for both
        // connecting and stalling.
        const int seconds = timeoutSeconds.value_or(0) < 1 ? kDefaultTimeoutMs / 1000 : *timeoutSeconds;
        return {seconds, seconds};
    }

    // Referer first, then the given lines (or the default block) in order.
    // curl's own Accept, Content-Type and Expect are suppressed when the lines
    // do not name them, so nothing but these lines (plus Host and
    // Content-Length) goes out.
    static bool SetHeaders(CurlRequest& request, const std::string& url, const std::optional<std::string>& given) {
        // The Referer always names the request's own URL.
        const std::string text = given ? "Referer: " + url + "\r\n" + *given : "Referer: " + url + kDefaultHeaders;
        for (const std::string& line : HeaderLines(text)) {
            // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
            const bool emptyValue = line.back() == ':' && line.find(':') == line.size() - 1;
            if (!request.AddHeader(emptyValue ? HeaderName(line) + ";" : line)) return false;
        }
        return request.SuppressOwnHeadersUnlessGiven({"Accept", "Content-Type", "Expect"}) && request.ApplyHeaders();
    }

    // The API client connects directly, always: no proxy variable is read.
    CurlSession session_{ProxyRule::Direct};
};

HttpClient::HttpClient() : transport_(std::make_unique<Transport>()) {}
HttpClient::~HttpClient() = default;
// A copy gets its own fresh transport and connection; only the base URL is copied, not the cancel
// check or the last result.
HttpClient::HttpClient(const HttpClient& other) : baseUrl_(other.baseUrl_), transport_(std::make_unique<Transport>()) {}

HttpClient& HttpClient::operator=(const HttpClient& other) {
    // Assignment keeps this object's own transport, cancel check and last result.
    baseUrl_ = other.baseUrl_;
    return *this;
}

std::string HttpClient::Request(const std::string& url, const HttpRequestOptions& options) {
    try {
        return transport_->Exchange(url, options);
    } catch (const std::exception&) {
        transport_->lastResult = kExchangeFailed;
        return {};
    }
}

// The answer is cut at its first zero byte and converted to CP936.
std::string HttpClient::Get(const std::string& url) { return AnswerText(Request(url)); }

std::string HttpClient::Post(const std::string& url, const std::string& body) {
    HttpRequestOptions options;
    options.method = HttpMethod::Post;
    options.body = body;
    return AnswerText(Request(url, options));
}

std::string HttpClient::PostRaw(const std::string& url, const std::string& body, const std::string& bodyBytes) {
    HttpRequestOptions options;
    options.method = HttpMethod::Post;
    options.body = body;
    options.bodyBytes = bodyBytes;
    options.headers = kMultipartHeaders;
    // Returns the raw answer bytes, unlike Post.
    return Request(url, options);
}

std::string HttpClient::BuildMultipartBody(const std::vector<FormPart>& parts) {
    const std::string crlf = "\r\n";
    // The body opens with a CRLF before the first boundary line. Each part is its boundary line,
    // its headers, a blank line, its data and a CRLF, and a closing "--boundary--" line ends the
    // body.
    std::string body = crlf;
    for (const FormPart& part : parts) {
        body += "--" + std::string(kBoundary) + crlf;
        body += "Content-Disposition: form-data; name=\"" + part.fieldName + "\"";
        if (!part.fileName.empty()) body += "; filename=\"" + part.fileName + "\"";
        body += crlf;
        body += "Content-Type: " + part.contentType + crlf;
        body += "Content-Transfer-Encoding: " + part.transferEncoding + crlf;
        body += crlf;
        body += part.partData;
        body += crlf;
    }
    body += "--" + std::string(kBoundary) + "--" + crlf;
    return body;
}

std::string HttpClient::PostMultipart(const std::string& url, const std::vector<FormPart>& parts) {
    HttpRequestOptions options;
    options.method = HttpMethod::Post;
    options.bodyBytes = BuildMultipartBody(parts);
    std::string headers = kMultipartHeaders;
    // Every ${boundary} placeholder in the header template gets the same kBoundary that delimits
    // the body.
    ReplaceAll(headers, "${boundary}", kBoundary);
    options.headers = headers;
    return Request(url, options);
}

void HttpClient::SetCancelCheck(std::function<bool()> check) { transport_->cancelCheck = std::move(check); }

int HttpClient::LastResult() const { return transport_->lastResult; }

void HttpClient::SetBaseUrl(const std::string& url) {
    baseUrl_ = url;
    if (baseUrl_.empty() || baseUrl_.back() != '/') baseUrl_ += '/';
}

std::string HttpClient::GetBaseUrl() const { return baseUrl_; }

std::string HttpClient::GetPath(const std::string& path) { return Get(baseUrl_ + path); }

std::string HttpClient::PostPath(const std::string& path, const std::string& body) {
    return Post(baseUrl_ + path, body);
}

std::string HttpClient::PostRawPath(const std::string& path, const std::string& body, const std::string& bodyBytes) {
    return PostRaw(baseUrl_ + path, body, bodyBytes);
}

std::string HttpClient::PostMultipartPath(const std::string& path, const std::vector<FormPart>& parts) {
    return PostMultipart(baseUrl_ + path, parts);
}

JsonDocument HttpClient::GetDocument(const std::string& path) {
    JsonDocument answer;
    answer.Parse(GetPath(path));
    return answer;
}

JsonDocument HttpClient::PostDocument(const std::string& path, const JsonDocument& document) {
    JsonDocument answer;
    answer.Parse(PostPath(path, document.ToText()));
    return answer;
}

void HttpClient::ExchangeDocument(const std::string& path, JsonDocument& document) {
    // This and GetIntoDocument parse into the caller's document instead of a new one.
    document.Parse(PostPath(path, document.ToText()));
}

void HttpClient::GetIntoDocument(const std::string& path, JsonDocument& document) { document.Parse(GetPath(path)); }

}  // namespace vkr
