/*
 * Gives JsonView its operations. Each joins the variable name "da" and a caller's CP936 path under
 * one of four Rules, converts the result to UTF-8 and compiles it to steps, then finds, assigns or
 * removes through the JsonPath functions. Reads turn the UTF-8 result back into CP936, and numbers
 * read as text take the 13-significant-digit form. Each body runs inside Safely with a default
 * result; a setter's true or false goes to Safely, not to the caller. Element operations add the
 * index as a last step, and GetObject and GetElementObject return a separate view made by
 * reparsing the JSON text found.
 */
#include "support/JsonView.h"

#include "support/JsonPath.h"
#include "support/JsonText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace vkr {

using namespace json_internal;

namespace {

// How an operation joins the variable name n and a path p (see the header).
enum class Rule { Dot, Bracket, RootOrDot, RootOrBracket };

// With varName "da": Bracket with "[0]" gives "da[0]", Dot with "[0]" gives "da.[0]", and Dot with
// "x" gives "da.x". An empty path gives "da" under the Root rules and "da." otherwise, which does
// not compile.
std::string JoinPath(Rule rule, const std::string& varName, std::string_view path) {
    bool rootWhenEmpty = rule == Rule::RootOrDot || rule == Rule::RootOrBracket;
    bool bracketJoins = rule == Rule::Bracket || rule == Rule::RootOrBracket;
    if (path.empty()) return rootWhenEmpty ? varName : varName + ".";  // "da." designates nothing
    if (path.front() == '[' && bracketJoins) return varName + std::string(path);
    return varName + "." + std::string(path);
}

std::optional<std::vector<PathStep>> StepsOf(Rule rule, const std::string& varName, std::string_view path) {
    std::optional<Expression> expression = CompileExpression(ToUtf8(JoinPath(rule, varName, path)));
    if (!expression) return std::nullopt;
    return std::move(expression->steps);
}

std::optional<std::vector<PathStep>> ElementStepsOf(Rule rule, const std::string& varName, int index,
                                                    std::string_view path) {
    std::optional<std::vector<PathStep>> steps = StepsOf(rule, varName, path);
    // The index becomes one more step, made from its decimal text, after the path's steps; a
    // failed compile stays nullopt.
    if (steps) steps->push_back(MakeStep(std::to_string(index)));
    return steps;
}

ConstLocation Locate(const Json& root, Rule rule, const std::string& varName, std::string_view path) {
    return FindCompiled(root, StepsOf(rule, varName, path));
}

std::string JsonOf(const ConstLocation& location) { return JsonTextAt(location, Markers::Plain); }

// The view reads numbers as text itself, by "%.13g".
std::string TextOf(const ConstLocation& location) {
    // Missing and Failed both read as an empty text, and so does null, for which ValueText gives
    // nothing.
    if (location.reach != Reach::Found) return {};
    return FromUtf8(ValueText(*location.value, NumberStyle::Format13g));
}

// Going through JSON text gives a view that shares nothing with this one. When nothing is found
// the text is empty, Parse fails, and the view holds null.
JsonView Reparsed(const ConstLocation& location) {
    JsonView view;
    view.Parse(JsonOf(location));
    return view;
}

// A path ending in a numeric subscript, split into the array's path and the index.
struct ElementPath {
    std::string arrayPath;
    long long index = 0;
};

// "list[3]" gives "list" and 3, and "a[1][-2]" gives "a[1]" and -2 because the last bracket is
// taken. At most nine digits keeps stoll in range. A subscript that is not an integer, or a path
// whose only bracket is its first character, gives nullopt.
std::optional<ElementPath> SplitElementPath(std::string_view path) {
    size_t open = path.rfind('[');
    if (open == std::string_view::npos || open == 0 || !path.ends_with("]")) return std::nullopt;
    std::string_view digits = path.substr(open + 1, path.size() - open - 2);
    bool negative = digits.starts_with("-");
    if (negative) digits.remove_prefix(1);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    long long index = std::stoll(std::string(digits));
    return ElementPath{std::string(path.substr(0, open)), negative ? -index : index};
}

}  // namespace

std::string JsonView::ToText() const {
    return Safely(std::string(), [&] { return FromUtf8(WriteJson(Value(), Markers::Plain)); });
}

void JsonView::SetValue(std::string_view path, std::string_view value, bool asJson) {
    Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Rule::Dot, VariableName(), path);
        if (!steps) return false;
        // With asJson an empty value stands for an empty object; otherwise the value is a JSON
        // text or the content of a single-quoted literal.
        std::optional<Json> parsed = ValueFromCaller(asJson && value.empty() ? "{}" : value, asJson);
        return parsed && Assign(Value(), *steps, std::move(*parsed));
    });
}

void JsonView::SetJson(std::string_view path, std::string_view json) {
    Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Rule::Dot, VariableName(), path);
        return steps && AssignJsonText(Value(), *steps, json);
    });
}

void JsonView::SetNumber(std::string_view path, double value) {
    Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Rule::Dot, VariableName(), path);
        return steps && AssignNumber13g(Value(), *steps, value);
    });
}

double JsonView::GetNumber(std::string_view path) const {
    return Safely(0.0, [&] { return NumberOf(Locate(Value(), Rule::Dot, VariableName(), path)); });
}

std::string JsonView::GetJson(std::string_view path) const {
    return Safely(std::string(), [&] { return JsonOf(Locate(Value(), Rule::Dot, VariableName(), path)); });
}

std::string JsonView::GetText(std::string_view path, bool asJson) const {
    return Safely(std::string(), [&] {
        // Rule::Bracket makes a leading subscript read from the root itself; an empty path
        // designates nothing, so the result is empty.
        ConstLocation location = Locate(Value(), Rule::Bracket, VariableName(), path);
        return asJson ? JsonOf(location) : TextOf(location);
    });
}

JsonView JsonView::GetObject(std::string_view path) const {
    return Safely(JsonView(), [&] { return Reparsed(Locate(Value(), Rule::Bracket, VariableName(), path)); });
}

int JsonView::Count(std::string_view path) const {
    return Safely(0, [&] {
        ConstLocation location = Locate(Value(), Rule::RootOrBracket, VariableName(), path);
        // Only objects and arrays are counted, so a scalar, null or unreachable place counts 0; an
        // empty path counts the root.
        bool counted = location.reach == Reach::Found && location.value->is_structured();
        return counted ? CountToInt(location.value->size()) : 0;
    });
}

void JsonView::Push(std::string_view value, std::string_view path, bool raw) {
    Safely(false, [&] {
        std::optional<std::vector<PathStep>> steps = StepsOf(Rule::RootOrDot, VariableName(), path);
        return steps && PushValue(Value(), *steps, value, raw);
    });
}

JsonView JsonView::GetElementObject(int index, std::string_view path) const {
    return Safely(JsonView(), [&] {
        // Under Rule::RootOrDot an empty path addresses the root, so index 2 with "" reads the
        // root's element 2.
        return Reparsed(FindCompiled(Value(), ElementStepsOf(Rule::RootOrDot, VariableName(), index, path)));
    });
}

std::string JsonView::GetElementText(int index, std::string_view path, bool asJson) const {
    return Safely(std::string(), [&] {
        ConstLocation element = FindCompiled(Value(), ElementStepsOf(Rule::RootOrDot, VariableName(), index, path));
        return asJson ? JsonOf(element) : TextOf(element);
    });
}

void JsonView::SetElement(int index, std::string_view value, bool raw) {
    Safely(false, [&] {
        std::optional<Json> element = ValueFromCaller(value, raw);
        // The single step applies to the root: an array root takes the element, growing as Assign
        // allows, and an object root takes a member named by the index's text.
        return element && Assign(Value(), {MakeStep(std::to_string(index))}, std::move(*element));
    });
}

void JsonView::RemoveElement(int index) {
    Safely(false, [&] {
        if (!Value().is_array()) return false;
        // Acts only on an array root; SpliceOne counts a negative index from the end.
        SpliceOne(Value(), index);
        return true;
    });
}

void JsonView::RemovePathElement(std::string_view path) {
    Safely(false, [&] {
        std::optional<ElementPath> element = SplitElementPath(path);
        // "[1]" alone, or "[0][1]", names no array by both rules the removal uses.
        if (!element || element->arrayPath.front() == '[') return false;
        // The array part is joined by the Dot rule, so "a[1]" becomes "da.a[1]".
        std::optional<std::vector<PathStep>> steps = StepsOf(Rule::Dot, VariableName(), element->arrayPath);
        if (!steps) return false;
        Location array = Find(Value(), *steps);
        // Removal needs an existing array; a missing place or a value that is not an array changes
        // nothing.
        if (array.reach != Reach::Found || !array.value->is_array()) return false;
        SpliceOne(*array.value, element->index);
        return true;
    });
}

void JsonView::Reset(int kind) {
    Safely(false, [&] {
        // Codes 0 and 4 give {} and 5 gives []; any other code leaves the value as it is.
        if (kind == kTypeNull || kind == kTypeObject)
            Value() = Json::object();
        else if (kind == kTypeArray)
            Value() = Json::array();
        return true;
    });
}

void JsonView::SetRoot(std::string_view value, bool raw) {
    Safely(false, [&] {
        std::optional<Json> root = ValueFromCaller(value, raw);
        // An invalid value leaves the root unchanged.
        if (root) Value() = std::move(*root);
        return root.has_value();
    });
}

bool JsonView::Exists(std::string_view path) const {
    // Missing, Failed and null all count as not existing.
    return Safely(false, [&] { return !IsNullOrAbsent(Locate(Value(), Rule::Dot, VariableName(), path)); });
}

int JsonView::MemberNames(std::vector<std::string>& names, std::string_view path) const {
    // Cleared first, so no names from an earlier call remain; a scalar or unreachable place leaves
    // it empty and returns 0.
    names.clear();
    return Safely(0, [&] {
        ConstLocation location = Locate(Value(), Rule::RootOrBracket, VariableName(), path);
        if (location.reach != Reach::Found) return 0;
        const Json& value = *location.value;
        if (value.is_object()) {
            for (const auto& [name, member] : value.items()) names.push_back(FromUtf8(name));
        } else if (value.is_array()) {
            // Array elements are named by their indexes as text: "0", "1", and so on.
            for (std::size_t i = 0; i < value.size(); ++i) names.push_back(std::to_string(i));
        }
        return CountToInt(names.size());
    });
}

int JsonView::TypeOf(std::string_view path) const {
    // An empty path gives the root's type; a path that cannot be compiled or followed gives
    // kTypeOther (-1).
    return Safely(kTypeOther, [&] { return TypeCode(Locate(Value(), Rule::RootOrDot, VariableName(), path)); });
}

}  // namespace vkr
