#pragma once
// What the two JSON values read and written by path (JsonDocument, JsonView)
// share: the value tree, owned, so that a copy is independent of its source
// and shares nothing with it; the type codes; the variable name "da" that
// paths are appended to; and starting over or reading a JSON text in.
//
// Texts in are CP936. No operation throws. A value belongs to one thread at a time.
#include <nlohmann/json_fwd.hpp>

#include <memory>
#include <string>
#include <string_view>

namespace vkr {

class JsonValue {
public:
    // Type codes returned by TypeOf.
    static constexpr int kTypeNull = 0;  // null or not present
    static constexpr int kTypeLogical = 1;
    static constexpr int kTypeNumber = 2;
    static constexpr int kTypeObject = 4;
    static constexpr int kTypeArray = 5;
    static constexpr int kTypeText = 6;
    static constexpr int kTypeOther = -1;  // the path cannot be evaluated

    // Starts over with an empty object.
    void InitEngine();
    // Replaces the value by the JSON text's value. False, leaving null
    // (ToText "null"), when the text is not JSON or denotes null.
    bool Parse(std::string_view json);
    // The value becomes an empty object.
    bool Clear();

protected:
    // A fresh value holds an empty object ({}).
    JsonValue();
    ~JsonValue();
    JsonValue(const JsonValue& other);
    JsonValue& operator=(const JsonValue& other);
    JsonValue(JsonValue&& other);                      // leaves other holding {}
    JsonValue& operator=(JsonValue&& other) noexcept;  // swaps the two values

    nlohmann::ordered_json& Value() { return *value_; }
    const nlohmann::ordered_json& Value() const { return *value_; }
    // The name every path is appended to ("da").
    static const std::string& VariableName();

private:
    std::unique_ptr<nlohmann::ordered_json> value_;
};

}  // namespace vkr
