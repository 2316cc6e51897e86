/*
 * Turns an httplib request's query parameters into typed values and throws ApiError when one is
 * missing or malformed. SessionKey and the two number getters fail differently: a bare 400 for a
 * missing key, a 400 naming the parameter and type for a missing number, and an internal
 * NumberFormatException-style error for bad text. Only a reference to the request is held, so the
 * object must not outlive it.
 */
#pragma once
// Query access for GET routes: the session key first (400 when absent), then
// numbers, which fail the way Java's parser does.
#include <httplib.h>

#include <charconv>
#include <cstdint>
#include <string>

#include "tools/mirai-standin/ApiError.h"

namespace vkr::standin {

class RequestQuery {
public:
    explicit RequestQuery(const httplib::Request& request) : request_(request) {}

    std::string SessionKey() const {
        if (!request_.has_param("sessionKey")) throw ApiError::BadRequest();
        return request_.get_param_value("sessionKey");
    }
    int32_t Int(const char* name) const {
        int64_t value = Number(name, "Int");
        // The value is parsed as 64-bit first, so "3000000000" parses but lies above INT32_MAX and
        // fails with the original text echoed back.
        if (value < INT32_MIN || value > INT32_MAX) throw NotANumber(request_.get_param_value(name));
        return static_cast<int32_t>(value);
    }
    int64_t Long(const char* name) const { return Number(name, "Long"); }

private:
    int64_t Number(const char* name, const char* typeName) const {
        if (!request_.has_param(name)) {
            throw ApiError::BadRequest(std::string("Illegal param. A ") + typeName + " is required for `" + name +
                                       "` while `null` is given");
        }
        std::string text = request_.get_param_value(name);
        int64_t value = 0;
        // Java's parser takes one leading '+' as well as a '-'.
        bool plus = text.size() > 1 && text[0] == '+' && text[1] != '-';
        const char* begin = text.data() + (plus ? 1 : 0);
        auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        // The end check rejects trailing text, so "12a" fails even though "12" parsed.
        if (text.empty() || error != std::errc() || end != text.data() + text.size()) throw NotANumber(text);
        return value;
    }
    static ApiError NotANumber(const std::string& text) {
        return ApiError::Internal("java.lang.NumberFormatException", "For input string: \"" + text + "\"");
    }

    const httplib::Request& request_;
};

}  // namespace vkr::standin
