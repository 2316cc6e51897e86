#include "update/InetTransfer.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "support/CurlRequest.h"
#include "support/CurlResponse.h"
#include "support/CurlSession.h"

namespace vkr {
namespace {

// Progress and cancellation work in chunks of 10240 bytes; the socket is read
// in larger pieces (as the curl tool does), which are cut into such chunks.
constexpr size_t kChunkBytes = 10240;
constexpr long kReceiveBufferBytes = 102400;
constexpr int kTemporaryNameAttempts = 16;
const char* const kFtpDefaultUser = "Anonymous";
const char* const kFtpDefaultPassword = "Kaltin@";

int64_t ExistingSize(const std::filesystem::path& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

// Where the bytes of one transfer go: a temporary file beside the target that
// replaces it at the end, or (a honoured resume) the target itself, appended.
class DownloadSink {
public:
    DownloadSink(std::filesystem::path target, TransferProgress progress, const std::atomic<bool>& cancel)
        : target_(std::move(target)), progress_(std::move(progress)), cancel_(cancel) {}
    ~DownloadSink() { Discard(); }

    // appendAt: the resume offset when the server honoured the range, else nullopt.
    bool Open(std::optional<int64_t> appendAt, int64_t announcedLength) {
        offset_ = appendAt.value_or(0);
        announced_ = announcedLength;
        total_ = (announcedLength > 0 ? announcedLength : 0) + offset_;
        started_ = TickCount();
        file_ = appendAt ? std::fopen(target_.c_str(), "ab") : CreateTemporary();
        if (file_) std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);
        return file_ != nullptr;
    }

    bool opened() const { return file_ != nullptr; }

    bool Write(const char* data, size_t size) {
        if (cancel_) {
            cancelled_ = true;
            return false;
        }
        if (std::fwrite(data, 1, size, file_) != size) {
            writeFailed_ = true;
            return false;
        }
        written_ += static_cast<int64_t>(size);
        if (progress_) {
            const int64_t elapsed = static_cast<int64_t>(TickCount() - started_);
            progress_(total_, offset_ + written_, elapsed == 0 ? 10 : elapsed, written_);
        }
        return true;
    }

    // Closes the file; a fresh download replaces the target only when complete.
    bool Commit() {
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        const bool complete = closed && (announced_ < 0 || written_ == announced_);
        if (temp_.empty()) return complete;
        std::error_code error;
        if (complete) std::filesystem::rename(temp_, target_, error);
        if (!complete || error) Discard();
        temp_.clear();
        return complete && !error;
    }

    // Closes and removes a temporary file; an appended target keeps what arrived.
    void Discard() {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!temp_.empty()) {
            std::error_code error;
            std::filesystem::remove(temp_, error);
            temp_.clear();
        }
    }

    bool cancelled() const { return cancelled_; }
    bool writeFailed() const { return writeFailed_; }

private:
    // A new file beside the target under an unused name, created with the
    // usual permissions (0666 less the umask), as the target itself would be.
    std::FILE* CreateTemporary() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
            const std::filesystem::path name = target_.string() + ".part-" + std::to_string(random() % 1000000000);
            if (std::FILE* file = std::fopen(name.c_str(), "wbx")) {  // "x": never an existing file
                temp_ = name;
                return file;
            }
        }
        return nullptr;
    }

    std::filesystem::path target_;
    std::filesystem::path temp_;
    TransferProgress progress_;
    const std::atomic<bool>& cancel_;
    std::FILE* file_ = nullptr;
    int64_t offset_ = 0;
    int64_t announced_ = -1;
    int64_t total_ = 0;
    int64_t written_ = 0;
    uint64_t started_ = 0;
    bool cancelled_ = false;
    bool writeFailed_ = false;
};

// One transfer's state as seen from the body sink.
struct TransferState {
    CURL* handle = nullptr;
    DownloadSink* sink = nullptr;
    std::optional<int64_t> resumeFrom;  // effective offset in resume mode
    bool isHttp = true;
    int failure = 0;  // the result code decided inside the sink
};

int64_t AnnouncedLength(CURL* handle) {
    curl_off_t length = -1;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return length;
}

long ResponseCode(CURL* handle) {
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

// Opens the sink once the answer is known to be the file.
bool OpenSinkFor(TransferState& state) {
    std::optional<int64_t> appendAt;
    if (state.isHttp) {
        const long status = ResponseCode(state.handle);
        if (status < 200 || status > 299) {
            state.failure = InetTransfer::kUrlFailed;
            return false;
        }
        if (state.resumeFrom && status == 206) appendAt = state.resumeFrom;
    } else {
        appendAt = state.resumeFrom;
    }
    if (!state.sink->Open(appendAt, AnnouncedLength(state.handle))) {
        state.failure = state.isHttp ? InetTransfer::kLocalFileFailed : InetTransfer::kFtpLocalFileFailed;
        return false;
    }
    return true;
}

bool TakeChunk(TransferState& state, std::string_view data) {
    if (!state.sink->opened() && !OpenSinkFor(state)) return false;
    for (size_t done = 0; done < data.size(); done += kChunkBytes) {
        if (!state.sink->Write(data.data() + done, std::min(kChunkBytes, data.size() - done))) {
            state.failure = state.sink->cancelled() ? InetTransfer::kCancelled : InetTransfer::kReadFailed;
            return false;
        }
    }
    return true;
}

// One transfer's parts, made alike for both protocols: a session following
// the system proxy setting with its default time-outs and redirect cap, and
// the body streamed to the sink until the transfer is cancelled.
class Transfer {
public:
    // isHttp: the answer's status decides whether the body is the file.
    // resumeOffset: resume mode, which continues from the local file's real size.
    Transfer(const std::filesystem::path& path, TransferProgress progress, const std::atomic<bool>& cancel, bool isHttp,
             std::optional<int64_t> resumeOffset)
        : session_(ProxyRule::SystemProxy),
          request_(session_.handle()),
          response_(0, CurlResponse::kNoCap, true),
          sink_(path, std::move(progress), cancel),
          state_{session_.handle(), &sink_, std::nullopt, isHttp, 0} {
        response_.SetCancelCheck([&cancel] { return cancel.load(); });
        if (resumeOffset) state_.resumeFrom = ExistingSize(path);
    }
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    bool HasHandle() const { return state_.handle != nullptr; }
    CURL* Handle() const { return state_.handle; }
    CurlRequest& Request() { return request_; }
    const TransferState& State() const { return state_; }

    bool Prepare(const std::string& url) {
        response_.SetBodySink([this](std::string_view chunk) { return TakeChunk(state_, chunk); });
        bool ok = session_.Begin({});
        ok = ok && request_.SetUrl(url);
        ok = ok && curl_easy_setopt(Handle(), CURLOPT_BUFFERSIZE, kReceiveBufferBytes) == CURLE_OK;
        return ok && response_.Attach(Handle());
    }

    // Runs the transfer and settles the sink; returns 0 or the failure decided so far.
    int Perform(CURLcode* code) {
        *code = curl_easy_perform(Handle());
        if (state_.failure != 0) return state_.failure;
        if (response_.stop() == CurlResponse::Stop::Cancelled) return InetTransfer::kCancelled;
        if (*code != CURLE_OK) return 0;
        // An empty body never reached the callback: the file is still to be made.
        if (!sink_.opened() && !OpenSinkFor(state_)) return state_.failure;
        return sink_.Commit() ? 0 : InetTransfer::kReadFailed;
    }

private:
    CurlSession session_;
    CurlRequest request_;
    CurlResponse response_;
    DownloadSink sink_;
    TransferState state_;
};

int HttpFailure(CURLcode code, const TransferState& state) {
    // Once the answer was accepted a failure is a broken read, before it the URL did not open.
    return state.sink->opened() || code == CURLE_PARTIAL_FILE ? InetTransfer::kReadFailed : InetTransfer::kUrlFailed;
}

int FtpFailure(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_LOGIN_DENIED:
        case CURLE_FTP_WEIRD_SERVER_REPLY:
        case CURLE_FTP_ACCESS_DENIED:
        case CURLE_OPERATION_TIMEDOUT: return InetTransfer::kFtpConnectFailed;
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_FTP_COULDNT_RETR_FILE: return InetTransfer::kFtpFileNotFound;
        case CURLE_BAD_DOWNLOAD_RESUME:
        case CURLE_FTP_COULDNT_USE_REST:
        case CURLE_RANGE_ERROR: return InetTransfer::kFtpResumeFailed;
        default: return InetTransfer::kReadFailed;
    }
}

}  // namespace

FtpUrlParts SplitFtpUrl(std::string_view url) {
    FtpUrlParts parts;
    std::string rest(url);
    const size_t lastSlash = rest.rfind('/');
    const std::string fileName = lastSlash == std::string::npos ? rest : rest.substr(lastSlash + 1);
    constexpr std::string_view kFtpScheme = "ftp://";
    if (rest.starts_with(kFtpScheme)) rest.erase(0, kFtpScheme.size());
    rest.resize(rest.size() - std::min(rest.size(), fileName.size()));
    const size_t slash = rest.find('/');
    const std::string hostPart = rest.substr(0, slash);
    const std::string directory = slash == std::string::npos ? std::string() : rest.substr(slash);
    parts.host = hostPart.substr(0, hostPart.find(':'));
    if (size_t colon = hostPart.rfind(':'); colon != std::string::npos) {
        try {
            parts.port = std::stoi(hostPart.substr(colon + 1));
        } catch (const std::exception&) {
            parts.port = 0;
        }
    }
    parts.remotePath = directory + fileName;
    return parts;
}

int InetTransfer::HttpDownload(std::string_view url, const std::filesystem::path& path, TransferProgress progress,
                               std::optional<int64_t> resumeOffset) {
    url_ = std::string(url);
    cancelRequested_ = false;
    lastHttpStatus_ = 0;
    try {
        Transfer transfer(path, std::move(progress), cancelRequested_, true, resumeOffset);
        if (!transfer.HasHandle()) return kInternetFailed;
        if (!transfer.Prepare(EscapeUrlBytes(Cp936ToUtf8(url)))) return kUrlFailed;
        CurlRequest& request = transfer.Request();
        bool ok = request.AddHeader("Accept: */*") && request.AddHeader("Accept-Language: zh-cn") &&
                  request.AddHeader("Accept-Encoding: gzip, deflate") &&
                  request.AddHeader(
                      "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)");
        const std::optional<int64_t>& resumeFrom = transfer.State().resumeFrom;
        if (resumeFrom) ok = ok && request.AddHeader("Range:bytes=" + std::to_string(*resumeFrom) + "-");
        ok = ok && request.ApplyHeaders() && request.SetFollowRedirects(true);
        ok = ok && curl_easy_setopt(transfer.Handle(), CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        if (!ok) return kInternetFailed;

        CURLcode code = CURLE_OK;
        const int result = transfer.Perform(&code);
        lastHttpStatus_ = ResponseCode(transfer.Handle());
        if (result != 0 || code == CURLE_OK) return result;
        return HttpFailure(code, transfer.State());
    } catch (const std::exception&) {
        return kReadFailed;
    }
}

int InetTransfer::FtpDownload(std::string_view url, const std::filesystem::path& path,
                              std::optional<std::string> userName, std::optional<std::string> password,
                              TransferProgress progress, std::optional<int64_t> resumeOffset) {
    url_ = std::string(url);
    cancelRequested_ = false;
    try {
        Transfer transfer(path, std::move(progress), cancelRequested_, false, resumeOffset);
        if (!transfer.HasHandle()) return kInternetFailed;
        const FtpUrlParts parts = SplitFtpUrl(url);
        const std::string ftpUrl = "ftp://" + Cp936ToUtf8(parts.host) + ":" + std::to_string(parts.port) +
                                   EscapeUrlBytes(Cp936ToUtf8(parts.remotePath));
        if (!transfer.Prepare(ftpUrl)) return kFtpConnectFailed;
        CURL* handle = transfer.Handle();
        bool ok = curl_easy_setopt(handle, CURLOPT_USERNAME, Cp936ToUtf8(userName.value_or(kFtpDefaultUser)).c_str()) ==
                  CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_PASSWORD,
                                    Cp936ToUtf8(password.value_or(kFtpDefaultPassword)).c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "ftp") == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_TRANSFERTEXT, 0L) == CURLE_OK;
        if (const std::optional<int64_t>& resumeFrom = transfer.State().resumeFrom)
            ok = ok &&
                 curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(*resumeFrom)) == CURLE_OK;
        if (!ok) return kInternetFailed;

        CURLcode code = CURLE_OK;
        const int result = transfer.Perform(&code);
        if (result != 0 || code == CURLE_OK) return result;
        return FtpFailure(code);
    } catch (const std::exception&) {
        return kReadFailed;
    }
}

void InetTransfer::Cancel() { cancelRequested_ = true; }

}  // namespace vkr
