/*
 * Implements JsonDocument's reads and writes by path, built on the json_internal helpers. Each
 * method turns the caller's path into a full expression (FullExpression), compiles it into steps
 * bound to VariableName() (CompileFull), and then walks or changes Value() along those steps. The
 * work runs inside Safely, whose first argument is the result given when it fails. Texts go in
 * through ToUtf8 and come out through FromUtf8, and a stored backslash is held in the tree as a
 * marker: WithMarkers adds it when SetValue stores a text, and WithoutMarkers removes it when
 * GetText or GetElementText reads one.
 */
#include "support/JsonDocument.h"

#include "support/JsonPath.h"
#include "support/JsonText.h"

#include "platform/StringHelpers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace vkr {

using namespace json_internal;

namespace {

// A caller's backslash is stored as U+2400 so that GetText can give the text
// back as written while ToText writes the escape sequence it starts.
std::string WithMarkers(std::string_view utf8) {
    // Scanning byte by byte is enough, because in UTF-8 no byte of a multibyte character equals
    // the backslash byte, so only real backslashes are replaced.
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\\')
            out += kBackslashMarker;
        else
            out += c;
    }
    return out;
}

std::string WithoutMarkers(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        // The marker spans several bytes, so it is matched whole at each position and skipped as a
        // unit; a U+2400 stored by any other route also reads back as a backslash here.
        if (utf8.substr(pos).starts_with(kBackslashMarker)) {
            out += '\\';
            pos += kBackslashMarker.size();
        } else {
            out += utf8[pos++];
        }
    }
    return out;
}

// Merges source into target: an array takes source's elements; an object
// takes each member of source, merging into members that hold an object or
// an array and replacing the others. Anything else keeps its value.
void Merge(Json& target, const Json& source) {
    // Arrays append: target [1] with source [2,3] becomes [1,2,3]; a source that is not an array
    // leaves the target as it was.
    if (target.is_array()) {
        if (source.is_array()) {
            for (const Json& element : source) target.push_back(element);
        }
        return;
    }
    // A scalar target, or an object target given a non-object source, is left unchanged.
    if (!target.is_object() || !source.is_object()) return;
    for (const auto& [name, member] : source.items()) {
        auto existing = target.find(name);
        // Recursion only goes into a structured target member, where a mismatched source member
        // changes nothing: {"a":{"x":1}} merged with {"a":5} stays the same, while {"b":2} merged
        // with {"b":3} becomes {"b":3}.
        if (existing != target.end() && existing->is_structured())
            Merge(*existing, member);
        else
            target[name] = member;
    }
}

bool IsTruthyText(std::string_view text) {
    // Case is ignored for "true"; any other text must parse as a non-zero number, so "TRUE" and
    // "2.5" are true and "0" is false.
    if (EqualsIgnoreCase(text, "true")) return true;
    std::optional<double> number = ParseNumberText(text);
    return number && *number != 0;
}

// --- paths: how a caller's path becomes the expression evaluated ----------

// ResolvePath's rule: a full expression of an existing value is taken as it
// is; otherwise the variable name is put in front.
std::string FullExpression(const Json& root, const std::string& varName, std::string_view path) {
    // Starting with the variable name is only a text test: "data.x" compiles to the variable
    // "data", which is not "da", so it falls through and becomes "da.data.x".
    if (path.starts_with(varName)) {
        std::optional<Expression> expression = CompileExpression(ToUtf8(path));
        // The full form is kept only when it compiles, names this document's variable and reaches
        // a value other than null; "da.x" with x missing becomes "da.da.x".
        if (expression && expression->variable == varName && !IsNullOrAbsent(Find(root, expression->steps))) {
            return std::string(path);
        }
    }
    if (path.empty()) return varName;
    // A subscript path is joined without a dot, so "[0]" becomes "da[0]".
    if (path.front() == '[') return varName + std::string(path);
    return varName + "." + std::string(path);
}

std::optional<std::vector<PathStep>> CompileFull(const std::string& varName, std::string_view fullExpression) {
    std::optional<Expression> expression = CompileExpression(ToUtf8(fullExpression));
    // Any other variable is unknown to the document: evaluating it fails.
    if (!expression || expression->variable != varName) return std::nullopt;
    return std::move(expression->steps);
}

std::optional<std::vector<PathStep>> StepsOf(const Json& root, const std::string& varName, std::string_view path) {
    return CompileFull(varName, FullExpression(root, varName, path));
}

std::optional<std::vector<PathStep>> ElementStepsOf(const Json& root, const std::string& varName, int index,
                                                    std::string_view path) {
    std::optional<std::vector<PathStep>> steps = StepsOf(root, varName, path);
    // The index becomes one more step keyed by its decimal text. MakeStep gives that step an array
    // index only when the index is non-negative, so -1 reaches only an object member named "-1".
    if (steps) steps->push_back(MakeStep(std::to_string(index)));
    return steps;
}

ConstLocation Locate(const Json& root, const std::string& varName, std::string_view path) {
    return FindCompiled(root, StepsOf(root, varName, path));
}

// --- values ----------------------------------------------------------------

std::string ReadAsText(const ConstLocation& location) {
    if (location.reach != Reach::Found) return {};
    return ValueText(*location.value, NumberStyle::Shortest);
}

std::string JsonOf(const ConstLocation& location) { return JsonTextAt(location, Markers::Backslash); }

// A document of its own made from the value's JSON text, so that escape
// sequences a caller typed are decoded there; null when nothing is there.
JsonDocument Reparsed(const ConstLocation& location) {
    JsonDocument document;
    document.Parse(JsonOf(location));
    return document;
}

}  // namespace

std::string JsonDocument::ToText() const {
    // Markers::Backslash makes the writer turn each stored marker back into a backslash in the
    // JSON text.
    return Safely(std::string(), [&] { return FromUtf8(WriteJson(Value(), Markers::Backslash)); });
}

bool JsonDocument::SetValue(std::string_view path, std::string_view value, bool asJson) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        if (!steps) return false;
        // In text form the value is stored as a JSON string, with its backslashes replaced by
        // markers, whatever the target held before.
        if (!asJson) return Assign(Value(), *steps, Json(WithMarkers(ToUtf8(value))));
        Location target = Find(Value(), *steps);
        // Only an existing, non-null target is merged into; a missing or null target is assigned
        // the parsed text instead.
        if (target.reach == Reach::Found && !target.value->is_null()) {
            // An empty value merges {}, which changes nothing yet returns true; a value that is
            // not JSON returns false and changes nothing.
            std::optional<Json> source = ParseJson(ToUtf8(value.empty() ? "{}" : value));
            if (!source) return false;
            Merge(*target.value, *source);
            return true;
        }
        return AssignJsonText(Value(), *steps, value);
    });
}

bool JsonDocument::SetJson(std::string_view path, std::string_view json) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        return steps && AssignJsonText(Value(), *steps, json);
    });
}

bool JsonDocument::ResolvePath(std::string& path) const {
    return Safely(false, [&] {
        // path is overwritten with the full expression even when the result is false, so the
        // caller sees what was evaluated.
        path = FullExpression(Value(), VariableName(), path);
        return !IsNullOrAbsent(FindCompiled(Value(), CompileFull(VariableName(), path)));
    });
}

int JsonDocument::TypeOf(std::string_view path) const {
    return Safely(kTypeOther, [&] { return TypeCode(Locate(Value(), VariableName(), path)); });
}

std::string JsonDocument::GetText(std::string_view path, bool asJson) const {
    if (asJson) return GetJson(path);
    return Safely(std::string(),
                  [&] { return FromUtf8(WithoutMarkers(ReadAsText(Locate(Value(), VariableName(), path)))); });
}

int JsonDocument::MemberNames(std::vector<std::string>& names, std::string_view path) const {
    // names is cleared outside Safely, so a failure still leaves it empty.
    names.clear();
    return Safely(0, [&] {
        ConstLocation location = Locate(Value(), VariableName(), path);
        if (location.reach != Reach::Found || !location.value->is_object()) return 0;
        for (const auto& [name, member] : location.value->items()) names.push_back(FromUtf8(name));
        return CountToInt(names.size());
    });
}

int JsonDocument::Count(std::string_view path) const {
    return Safely(0, [&] {
        ConstLocation location = Locate(Value(), VariableName(), path);
        bool isArray = location.reach == Reach::Found && location.value->is_array();
        return isArray ? CountToInt(location.value->size()) : 0;
    });
}

JsonDocument JsonDocument::GetObject(std::string_view path) const {
    return Safely(JsonDocument(), [&] { return Reparsed(Locate(Value(), VariableName(), path)); });
}

bool JsonDocument::Push(std::string_view value, std::string_view path, bool raw) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        return steps && PushValue(Value(), *steps, value, raw);
    });
}

JsonDocument JsonDocument::GetElementObject(int index, std::string_view path) const {
    return Safely(JsonDocument(), [&] {
        return Reparsed(FindCompiled(Value(), ElementStepsOf(Value(), VariableName(), index, path)));
    });
}

std::string JsonDocument::GetElementText(int index, std::string_view path, bool asJson) const {
    return Safely(std::string(), [&] {
        ConstLocation element = FindCompiled(Value(), ElementStepsOf(Value(), VariableName(), index, path));
        if (asJson) return JsonOf(element);
        // Only a text element reads as text here; anything else gives nothing.
        if (element.reach != Reach::Found || !element.value->is_string()) return std::string();
        // Markers are removed here as they are in GetText, so a stored backslash reads back as the
        // caller typed it.
        return FromUtf8(WithoutMarkers(element.value->get_ref<const std::string&>()));
    });
}

bool JsonDocument::SetElement(int index, std::string_view path, std::string_view value, bool raw) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = ElementStepsOf(Value(), VariableName(), index, path);
        if (!steps) return false;
        // ValueFromCaller parses JSON when raw is true and decodes a script literal otherwise; if
        // either fails, the array is untouched and the result is false.
        std::optional<Json> element = ValueFromCaller(value, raw);
        return element && Assign(Value(), *steps, std::move(*element));
    });
}

bool JsonDocument::RemoveElement(int index, std::string_view path) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        if (!steps) return false;
        Location target = Find(Value(), *steps);
        if (target.reach != Reach::Found || !target.value->is_array()) return false;
        // SpliceOne counts a negative index from the end and clamps it at the first element. For
        // [a,b,c], -1 removes c and -5 removes a; index 3 removes nothing, but the result is still
        // true.
        SpliceOne(*target.value, index);
        return true;
    });
}

bool JsonDocument::Remove(std::string_view path) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        // Delete returns false for an empty step list, so the whole value is never removed this
        // way.
        return steps && Delete(Value(), *steps);
    });
}

bool JsonDocument::SetNumber(std::string_view path, double value) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        // AssignNumber13g rounds the number through its "%.13g" text and refuses NaN and
        // infinities.
        return steps && AssignNumber13g(Value(), *steps, value);
    });
}

bool JsonDocument::SetBool(std::string_view path, bool value) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        return steps && Assign(Value(), *steps, Json(value));
    });
}

bool JsonDocument::SetLong(std::string_view path, std::int64_t value) {
    return Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Value(), VariableName(), path);
        // The value is stored as a 64-bit integer, so no digit is lost the way it could be through
        // a double.
        return steps && Assign(Value(), *steps, Json(value));
    });
}

double JsonDocument::GetNumber(std::string_view path) const {
    return Safely(0.0, [&] { return NumberOf(Locate(Value(), VariableName(), path)); });
}

bool JsonDocument::GetBool(std::string_view path) const {
    return Safely(false, [&] {
        ConstLocation location = Locate(Value(), VariableName(), path);
        if (location.reach != Reach::Found) return false;
        const Json& value = *location.value;
        if (value.is_boolean()) return value.get<bool>();
        if (value.is_number()) return value.get<double>() != 0;
        if (value.is_string()) return IsTruthyText(value.get_ref<const std::string&>());
        return false;
    });
}

std::string JsonDocument::GetJson(std::string_view path) const {
    return Safely(std::string(), [&] { return JsonOf(Locate(Value(), VariableName(), path)); });
}

const nlohmann::ordered_json& JsonDocument::Engine() const { return Value(); }

std::string JsonDocument::EvalText(std::string_view path) const {
    // The only difference from GetText's text form is that WithoutMarkers is not applied.
    return Safely(std::string(), [&] { return FromUtf8(ReadAsText(Locate(Value(), VariableName(), path))); });
}

}  // namespace vkr
