#pragma once
// Collects what one request of a CurlSession brings back: the status and
// header lines of the final response (a redirect or an interim 1xx answer
// starts the block afresh) and its body, kept in memory up to a cap or handed
// to a sink chunk by chunk.
//
// It also decides, from inside the transfer, when to stop one:
//   - the cancel check says so (asked while waiting, and between redirects),
//   - no byte moved for the stall time (waiting for the answer included),
//   - the body outgrows the cap (or the announced length already does),
//   - a non-idempotent request (POST) would be sent again because the
//     connection died before any answer: the first copy may have reached the
//     server, so the request is reported failed instead of repeated,
//   - the sink refuses a chunk, or anything throws inside a callback (no
//     exception ever crosses libcurl's C frames).
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vkr {

class CurlResponse {
public:
    enum class Stop {
        None,
        Cancelled,
        Stalled,
        TooLarge,
        NotResent,  // a non-idempotent request was about to go out a second time
        SinkRefused,
        CallbackFailed,  // an exception inside a callback
    };
    // Receives the body in the order it arrives; false stops the transfer.
    using BodySink = std::function<bool(std::string_view chunk)>;

    static constexpr size_t kNoCap = 0;

    // stallSeconds below 1: the transport's default. maxBodyBytes kNoCap: no cap.
    CurlResponse(int stallSeconds, size_t maxBodyBytes, bool idempotent);
    CurlResponse(const CurlResponse&) = delete;
    CurlResponse& operator=(const CurlResponse&) = delete;

    void SetCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    // With a sink the body is not kept.
    void SetBodySink(BodySink sink) { sink_ = std::move(sink); }

    // Installs the callbacks on handle (after CurlSession::Begin); false when refused.
    bool Attach(CURL* handle);

    const std::string& headers() const { return headers_; }
    const std::string& body() const { return body_; }
    // The blank line that ends the final response's header block arrived.
    bool headersComplete() const { return headersComplete_; }
    Stop stop() const { return stop_; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnProgress(void* self, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded);
    static int OnPrerequest(void* self, char*, char*, int, int);

    bool TakeHeaderLine(std::string_view line);
    bool TakeBody(std::string_view chunk);
    bool KeepGoing(int64_t moved);
    bool MaySend();
    bool Halt(Stop reason);

    int stallMs_;
    size_t maxBodyBytes_;
    bool idempotent_;
    std::function<bool()> cancelCheck_;
    BodySink sink_;
    std::string headers_;
    std::string body_;
    size_t bodyBytes_ = 0;
    bool headersComplete_ = false;
    bool awaitingAnswer_ = false;  // a request went out and no status line came back yet
    int64_t lastMoved_ = -1;
    uint64_t lastMoveAt_ = 0;
    Stop stop_ = Stop::None;
};

}  // namespace vkr
