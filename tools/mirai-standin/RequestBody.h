#pragma once
// Typed access to a POST body as the plug-in's parser reads it: decoded by
// the charset its Content-Type names, then every member checked on use.
#include <httplib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/mirai-standin/ApiError.h"
#include "tools/mirai-standin/Contacts.h"

namespace vkr::standin {

// Decodes text in charset to UTF-8; nullopt for an unknown charset or bad bytes.
std::optional<std::string> ToUtf8(const std::string& text, const std::string& charset);
// The charset named in a Content-Type header, lower case; "utf-8" when none is named.
std::string CharsetOf(const httplib::Request& request);

// Typed access to a POST body; any missing required member or wrong type
// makes the whole body unparseable (HTTP 400), as with the plug-in's parser.
class RequestBody {
public:
    explicit RequestBody(const httplib::Request& request) {
        std::optional<std::string> text = ToUtf8(request.body, CharsetOf(request));
        if (!text) throw ApiError::BadRequest();
        json_ = Json::parse(*text, nullptr, false);
        if (!json_.is_object()) throw ApiError::BadRequest();
    }

    std::string String(const char* name) const { return Required(OptString(name)); }
    int64_t Long(const char* name) const { return Required(OptLong(name)); }
    int32_t Int(const char* name) const { return Required(OptInt(name)); }
    const Json& Object(const char* name) const {
        const Json* value = Find(name);
        if (value == nullptr || !value->is_object()) throw ApiError::BadRequest();
        return *value;
    }
    const Json& Array(const char* name) const {
        const Json* value = Find(name);
        if (value == nullptr || !value->is_array()) throw ApiError::BadRequest();
        return *value;
    }

    std::optional<std::string> OptString(const char* name) const { return OptStringOf(json_, name); }
    std::optional<bool> OptBool(const char* name) const { return OptBoolOf(json_, name); }
    bool Has(const char* name) const { return Find(name) != nullptr; }
    // An array of strings; any other element type makes the body unparseable.
    std::vector<std::string> Strings(const char* name) const {
        std::vector<std::string> strings;
        for (const Json& item : Array(name)) {
            if (!item.is_string()) throw ApiError::BadRequest();
            strings.push_back(item.get<std::string>());
        }
        return strings;
    }
    std::optional<int64_t> OptLong(const char* name) const {
        const Json* value = Find(name);
        if (value == nullptr) return std::nullopt;
        if (!value->is_number_integer() || (value->is_number_unsigned() && value->get<uint64_t>() > INT64_MAX)) {
            throw ApiError::BadRequest();
        }
        return value->get<int64_t>();
    }
    std::optional<int32_t> OptInt(const char* name) const {
        std::optional<int64_t> value = OptLong(name);
        if (value && (*value < INT32_MIN || *value > INT32_MAX)) throw ApiError::BadRequest();
        return value ? std::optional<int32_t>(static_cast<int32_t>(*value)) : std::nullopt;
    }

    static std::optional<std::string> OptStringOf(const Json& object, const char* name) {
        auto found = object.find(name);
        if (found == object.end() || found->is_null()) return std::nullopt;
        if (!found->is_string()) throw ApiError::BadRequest();
        return found->get<std::string>();
    }
    static std::optional<bool> OptBoolOf(const Json& object, const char* name) {
        auto found = object.find(name);
        if (found == object.end() || found->is_null()) return std::nullopt;
        if (!found->is_boolean()) throw ApiError::BadRequest();
        return found->get<bool>();
    }

private:
    const Json* Find(const char* name) const {
        auto found = json_.find(name);
        return found == json_.end() || found->is_null() ? nullptr : &*found;
    }
    template <typename T>
    static T Required(const std::optional<T>& value) {
        if (!value) throw ApiError::BadRequest();
        return *value;
    }

    Json json_;
};

}  // namespace vkr::standin
