/*
 * Reads the charset a request's Content-Type names and decodes the body to UTF-8 with iconv before
 * RequestBody parses it as JSON.
 */
#include "tools/mirai-standin/RequestBody.h"

#include <iconv.h>

#include <cctype>

namespace vkr::standin {

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string CharsetOf(const httplib::Request& request) {
    std::string type = Lower(request.get_header_value("Content-Type"));
    size_t at = type.find("charset=");
    if (at == std::string::npos) return "utf-8";
    // The header is already lower case. For example, `text/plain; Charset="GBK"` gives "gbk" once
    // the quotes are stripped.
    std::string charset = type.substr(at + 8);
    size_t end = charset.find_first_of("; ");
    charset = charset.substr(0, end);
    if (charset.size() >= 2 && charset.front() == '"') charset = charset.substr(1, charset.size() - 2);
    return charset;
}

std::optional<std::string> ToUtf8(const std::string& text, const std::string& charset) {
    // UTF-8 bodies are passed through as they are, without any check of their bytes.
    if (charset == "utf-8" || charset == "utf8") return text;
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string input = text;
    // Allows four output bytes per input byte plus slack; a conversion that needs more fails like
    // bad input.
    std::string output(text.size() * 4 + 16, '\0');
    char* in = input.data();
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    size_t result = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1)) return std::nullopt;
    // Keeps only the bytes iconv actually wrote.
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace vkr::standin
