/*
 * Builds one insertion-ordered JSON object per request, upgrade, frame or close, so keys appear in
 * the order set. Write serializes it and appends it as one line. Calls may come from several
 * threads; the mutex only guards the stream.
 */
#include "tools/mirai-standin/RequestRecorder.h"

#include "tools/mirai-standin/Digest.h"

namespace vkr::standin {

namespace {

using Json = nlohmann::ordered_json;

Json RequestLine(const httplib::Request& request) {
    Json line;
    line["method"] = request.method;
    line["path"] = request.path;
    // The raw query text is stored rather than the parsed parameters, so encoding and order stay
    // exactly as the client sent them.
    line["query"] = QueryOf(request);
    return line;
}

Json Parts(const httplib::MultipartFormDataMap& files) {
    Json parts = Json::array();
    for (const auto& [name, part] : files) {
        Json entry;
        entry["name"] = part.name;
        // Parts without a file name are kept by value. File parts are kept by size and SHA-256, so
        // the record never holds the uploaded bytes.
        if (part.filename.empty()) {
            entry["value"] = part.content;
        } else {
            entry["filename"] = part.filename;
            entry["size"] = part.content.size();
            entry["sha256"] = Sha256Hex(part.content);
        }
        parts.push_back(entry);
    }
    return parts;
}

}  // namespace

std::string QueryOf(const httplib::Request& request) {
    // "/send?a=1&b=2" gives "a=1&b=2"; a target without '?' gives "".
    size_t mark = request.target.find('?');
    return mark == std::string::npos ? "" : request.target.substr(mark + 1);
}

// Opened in append mode, so earlier records in the file are kept.
RequestRecorder::RequestRecorder(const std::string& file) : out_(file, std::ios::binary | std::ios::app) {}

void RequestRecorder::RecordRequest(const httplib::Request& request, int status) {
    Json line = RequestLine(request);
    if (request.is_multipart_form_data())
        line["parts"] = Parts(request.files);
    else
        line["body"] = request.body;
    line["status"] = status;
    Write(line);
}

void RequestRecorder::RecordUpgrade(const httplib::Request& request) {
    Json line = RequestLine(request);
    line["status"] = 101;
    line["websocket"] = "upgrade";
    Write(line);
}

void RequestRecorder::RecordFrame(const std::string& path, const std::string& payload, bool text) {
    Json line;
    line["websocket"] = path;
    line["frame"] = text ? "text" : "binary";
    line["data"] = payload;
    Write(line);
}

void RequestRecorder::RecordClose(const std::string& path, int code, const std::string& reason) {
    Json line;
    line["websocket"] = path;
    line["frame"] = "close";
    line["code"] = code;
    line["reason"] = reason;
    Write(line);
}

void RequestRecorder::Write(const Json& line) {
    // Binary upload bodies are not UTF-8; their odd bytes become U+FFFD.
    std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Only the write is locked, so serialization runs outside the lock. Flushing each line lets a
    // reader see whole lines as they are written.
    std::lock_guard lock(mutex_);
    out_ << text << '\n';
    out_.flush();
}

}  // namespace vkr::standin
