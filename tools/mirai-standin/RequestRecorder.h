#pragma once
// Appends one JSON line per HTTP request, websocket upgrade and frame the
// server sends to a file, so tests elsewhere can check exactly what a client
// asked and what it was told:
// {"method":"POST","path":"/auth","query":"","body":"{\"authKey\":\"...\"}","status":200}
// Multipart bodies are listed part by part instead of "body":
// "parts":[{"name":"img","filename":"a.png","size":120,"sha256":"..."}]
// ({"name":"type","value":"group"} for a part without a file name).
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace vkr::standin {

class RequestRecorder {
public:
    explicit RequestRecorder(const std::string& file);
    bool IsOpen() const { return out_.is_open(); }

    void RecordRequest(const httplib::Request& request, int status);
    // The request line of an accepted upgrade, as "status":101 with
    // "websocket":"upgrade".
    void RecordUpgrade(const httplib::Request& request);
    // {"websocket":"/all","frame":"text","data":"..."} ("binary" for binary frames)
    void RecordFrame(const std::string& path, const std::string& payload, bool text = true);
    // {"websocket":"/all","frame":"close","code":4,"reason":"..."}
    void RecordClose(const std::string& path, int code, const std::string& reason);

private:
    void Write(const nlohmann::ordered_json& line);

    std::mutex mutex_;
    std::ofstream out_;
};

// The raw text after "?" in a request target.
std::string QueryOf(const httplib::Request& request);

}  // namespace vkr::standin
