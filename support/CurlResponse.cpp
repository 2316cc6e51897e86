/*
 * Gathers the response through four static libcurl callbacks, each forwarding to a member through
 * the this pointer that Attach registers. Header lines and body chunks refresh a last-activity
 * tick, which the progress callback compares with the stall limit. The pre-request callback
 * refuses a repeat of a non-idempotent request. Every stop goes through Halt, which records the
 * first reason and returns false, so callers return its result to make libcurl abort.
 */
#include "support/CurlResponse.h"

#include <charconv>
#include <exception>

#include "platform/Clock.h"
#include "support/CurlSession.h"
#include "support/TextHelpers.h"

namespace vkr {
namespace {

// The announced body length of a "Content-Length:" line; -1 for any other line.
int64_t AnnouncedLength(std::string_view line) {
    constexpr std::string_view kName = "content-length:";
    if (line.size() <= kName.size() || FindBytes(line.substr(0, kName.size()), kName, 0, true) != 0) return -1;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // Parsing stops at the first non-digit, so "Content-Length: 42\r\n" gives 42; a value with no
    // leading digit leaves -1.
    int64_t length = -1;
    std::from_chars(value.data(), value.data() + value.size(), length);
    return length;
}

}  // namespace

CurlResponse::CurlResponse(int stallSeconds, size_t maxBodyBytes, bool idempotent)
    : stallMs_(CurlSession::Effective({0, stallSeconds}).stallSeconds * 1000),
      maxBodyBytes_(maxBodyBytes),
      idempotent_(idempotent) {}

bool CurlResponse::Attach(CURL* handle) {
    // The stall clock starts here, so connecting and waiting for the answer count from the moment
    // of attaching.
    lastMoveAt_ = TickCount();
    bool ok = curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &CurlResponse::OnHeader) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERDATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CurlResponse::OnBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, this) == CURLE_OK;
    // libcurl calls the progress callback only when NOPROGRESS is cleared, and the stall and
    // cancel checks depend on that callback.
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &CurlResponse::OnProgress) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &CurlResponse::OnPrerequest) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PREREQDATA, this) == CURLE_OK;
    return ok;
}

// The static callbacks return libcurl's "stop" value on any exception.
size_t CurlResponse::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto& response = *static_cast<CurlResponse*>(self);
    try {
        // Returning fewer bytes than given makes libcurl abort the transfer with a write error.
        return response.TakeHeaderLine(std::string_view(data, size * count)) ? size * count : 0;
    } catch (...) {
        response.Halt(Stop::CallbackFailed);
        return 0;
    }
}

size_t CurlResponse::OnBody(char* data, size_t size, size_t count, void* self) {
    auto& response = *static_cast<CurlResponse*>(self);
    try {
        return response.TakeBody(std::string_view(data, size * count)) ? size * count : 0;
    } catch (...) {
        response.Halt(Stop::CallbackFailed);
        return 0;
    }
}

int CurlResponse::OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
    auto& response = *static_cast<CurlResponse*>(self);
    try {
        // Upload and download counts are summed, so movement in either direction resets the stall
        // clock.
        return response.KeepGoing(static_cast<int64_t>(downloaded + uploaded)) ? 0 : 1;
    } catch (...) {
        response.Halt(Stop::CallbackFailed);
        return 1;
    }
}

int CurlResponse::OnPrerequest(void* self, char*, char*, int, int) {
    auto& response = *static_cast<CurlResponse*>(self);
    try {
        return response.MaySend() ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
    } catch (...) {
        response.Halt(Stop::CallbackFailed);
        return CURL_PREREQFUNC_ABORT;
    }
}

bool CurlResponse::TakeHeaderLine(std::string_view line) {
    lastMoveAt_ = TickCount();
    if (cancelCheck_ && cancelCheck_()) return Halt(Stop::Cancelled);
    if (line.starts_with("HTTP/")) {
        // Each status line, whether from a redirect or a 1xx, drops the earlier block and shows
        // that the request was answered.
        headers_.clear();
        headersComplete_ = false;
        awaitingAnswer_ = false;
    }
    if (line == "\r\n" || line == "\n") headersComplete_ = true;
    const int64_t announced = AnnouncedLength(line);
    // An announced length over the cap halts before any body arrives: with a cap of 1000,
    // "Content-Length: 5000" stops here.
    if (maxBodyBytes_ != kNoCap && announced > static_cast<int64_t>(maxBodyBytes_)) return Halt(Stop::TooLarge);
    headers_.append(line);
    return true;
}

bool CurlResponse::TakeBody(std::string_view chunk) {
    lastMoveAt_ = TickCount();
    // Bytes handed to a sink count too, so the cap also applies when the body is streamed.
    bodyBytes_ += chunk.size();
    if (maxBodyBytes_ != kNoCap && bodyBytes_ > maxBodyBytes_) return Halt(Stop::TooLarge);
    if (sink_) return sink_(chunk) || Halt(Stop::SinkRefused);
    body_.append(chunk);
    return true;
}

// Asked by libcurl at least once a second while a transfer runs.
bool CurlResponse::KeepGoing(int64_t moved) {
    const uint64_t now = TickCount();
    if (moved != lastMoved_) {
        lastMoved_ = moved;
        lastMoveAt_ = now;
    }
    if (cancelCheck_ && cancelCheck_()) return Halt(Stop::Cancelled);
    // With stallMs_ at 60000, 60 seconds without a header, a body chunk or a change in the moved
    // total halts as Stalled.
    if (now - lastMoveAt_ >= static_cast<uint64_t>(stallMs_)) return Halt(Stop::Stalled);
    return true;
}

// Asked right before each request goes out (the first, each redirect, and
// libcurl's own retry after a kept-alive connection died unanswered).
bool CurlResponse::MaySend() {
    // A redirect's status line has cleared awaitingAnswer_, so only a resend that got no answer at
    // all is refused, and only for a non-idempotent method.
    if (awaitingAnswer_ && !idempotent_) return Halt(Stop::NotResent);
    awaitingAnswer_ = true;
    return true;
}

bool CurlResponse::Halt(Stop reason) {
    // A later reason never overwrites the first.
    if (stop_ == Stop::None) stop_ = reason;
    return false;
}

}  // namespace vkr
