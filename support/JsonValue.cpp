/*
 * Holds the value tree through a unique_ptr that every constructor fills, so value_ is never null.
 * Copying copies the tree, while moving swaps the pointers; the move constructor first builds an
 * empty object for the source to take. Each public operation passes its work to Safely along with
 * a default result.
 */
#include "support/JsonValue.h"

#include <utility>

#include "support/JsonText.h"

namespace vkr {

using namespace json_internal;

JsonValue::JsonValue() : value_(std::make_unique<Json>(Json::object())) {}

JsonValue::~JsonValue() = default;

JsonValue::JsonValue(const JsonValue& other) : value_(std::make_unique<Json>(*other.value_)) {}

JsonValue& JsonValue::operator=(const JsonValue& other) {
    if (this != &other) *value_ = *other.value_;
    return *this;
}

JsonValue::JsonValue(JsonValue&& other) : JsonValue() { std::swap(value_, other.value_); }

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
}

void JsonValue::InitEngine() { Clear(); }

bool JsonValue::Parse(std::string_view json) {
    return Safely(false, [&] {
        *value_ = nullptr;
        std::optional<Json> parsed = ParseJson(ToUtf8(json));
        if (parsed) *value_ = std::move(*parsed);
        return !value_->is_null();
    });
}

bool JsonValue::Clear() {
    return Safely(false, [&] {
        *value_ = Json::object();
        return true;
    });
}

const std::string& JsonValue::VariableName() {
    // Built once on first use and shared by every value.
    static const std::string name = "da";
    return name;
}

}  // namespace vkr
