/*
 * Compiles member expressions such as da.data[0]["key"] into a variable name and a list of steps,
 * then reads and changes a Json tree along those steps. Each step holds a member key and, when the
 * key is a canonical non-negative integer, an array index, so one step can reach either an object
 * member or an array element. FindIn walks the steps and tells a found value apart from a missing
 * last step (Missing) and from a path that breaks earlier (Failed). Assign, Delete and PushValue
 * find the parent with every step but the last and act on that parent.
 */
#include "support/JsonPath.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace vkr::json_internal {
namespace {

// Identifier characters: letters, digits, "_" and "$"; bytes of non-ASCII
// characters count as letters, as script identifiers may hold them.
bool IsIdentifierStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    // Any byte from 0x80 up counts as a letter, so each byte of a multibyte character is accepted
    // as part of a name.
    return std::isalpha(u) || c == '_' || c == '$' || u >= 0x80;
}
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Array indexes are written canonically: "0", "7", "12" (no sign, no leading zero).
std::optional<std::size_t> ArrayIndex(std::string_view key) {
    // At most nine digits keeps index*10 from overflowing; keys such as "07" or "-1" get no index
    // and so can only name object members.
    if (key.empty() || key.size() > 9) return std::nullopt;
    if (key.size() > 1 && key[0] == '0') return std::nullopt;
    std::size_t index = 0;
    for (char c : key) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        index = index * 10 + static_cast<std::size_t>(c - '0');
    }
    return index;
}

class ExpressionReader {
public:
    explicit ExpressionReader(std::string_view text) : text_(text) {}

    std::optional<Expression> Read() {
        Expression expression;
        std::optional<std::string> variable = Identifier();
        if (!variable) return std::nullopt;
        expression.variable = std::move(*variable);
        while (true) {
            SkipBlanks();
            if (pos_ == text_.size()) return expression;
            // kMaxDepth bounds the step count, so a longer expression fails as a whole instead of
            // being evaluated.
            if (expression.steps.size() >= static_cast<std::size_t>(kMaxDepth)) return std::nullopt;
            // After the variable, only "." or "[" may start a step, so "da x" fails as a whole.
            std::optional<PathStep> step = text_[pos_] == '.'   ? Member()
                                           : text_[pos_] == '[' ? Subscript()
                                                                : std::nullopt;
            if (!step) return std::nullopt;
            expression.steps.push_back(std::move(*step));
        }
    }

private:
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
    }

    std::optional<std::string> Identifier() {
        SkipBlanks();
        if (pos_ == text_.size() || !IsIdentifierStart(text_[pos_])) return std::nullopt;
        std::size_t start = pos_;
        while (pos_ < text_.size() && IsIdentifierPart(text_[pos_])) ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    std::optional<PathStep> Member() {
        // Blanks are allowed on both sides of the dot, because SkipBlanks runs before it and
        // Identifier skips blanks after it.
        ++pos_;  // "."
        std::optional<std::string> name = Identifier();
        if (!name) return std::nullopt;
        return MakeStep(std::move(*name));
    }

    // "[" blanks (integer | quoted key) blanks "]"
    std::optional<PathStep> Subscript() {
        ++pos_;  // "["
        SkipBlanks();
        if (pos_ == text_.size()) return std::nullopt;
        std::optional<std::string> key = text_[pos_] == '\'' || text_[pos_] == '"' ? QuotedKey() : IntegerKey();
        SkipBlanks();
        if (!key || pos_ == text_.size() || text_[pos_] != ']') return std::nullopt;
        ++pos_;
        return MakeStep(std::move(*key));
    }

    std::optional<std::string> QuotedKey() {
        char quote = text_[pos_++];
        std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] != quote) {
            // A backslash skips the next byte, so an escaped quote does not end the key; the
            // content is then decoded by DecodeScriptLiteral with the same quote character.
            if (text_[pos_] == '\\') ++pos_;
            ++pos_;
        }
        if (pos_ >= text_.size()) return std::nullopt;
        std::string_view content = text_.substr(start, pos_ - start);
        ++pos_;  // closing quote
        return DecodeScriptLiteral(content, quote);
    }

    // A number in a subscript names the member spelled by its decimal value.
    std::optional<std::string> IntegerKey() {
        bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        std::size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
        std::string_view digits = text_.substr(start, pos_ - start);
        // Fifteen digits stay well inside long long, so stoll cannot overflow; a lone "-" leaves
        // no digits and fails.
        if (digits.empty() || digits.size() > 15) return std::nullopt;
        std::string value = std::to_string(std::stoll(std::string(digits)));
        // The key is the normalised decimal: [007] names "7", [-0] names "0", and [-3] names "-3",
        // which has no array index.
        return negative && value != "0" ? "-" + value : value;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

template <typename Value>
BasicLocation<Value> FindIn(Value& root, const std::vector<PathStep>& steps) {
    Value* current = &root;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        bool last = i + 1 == steps.size();
        const PathStep& step = steps[i];
        // A step into null ends the walk with a default location rather than with Missing or
        // Failed.
        if (current->is_null()) return {};  // a member of null
        Value* next = nullptr;
        if (current->is_object()) {
            auto found = current->find(step.key);
            if (found != current->end()) next = &*found;
        } else if (current->is_array() && step.index && *step.index < current->size()) {
            next = &(*current)[*step.index];
        }
        // For {"a":{}}, a.b is Missing because only its last step is absent, while a.b.c is
        // Failed. Writers can create a Missing member but never a Failed path.
        if (next == nullptr) return {last ? Reach::Missing : Reach::Failed, nullptr};
        current = next;
    }
    return {Reach::Found, current};
}

}  // namespace

PathStep MakeStep(std::string key) {
    PathStep step{std::move(key), std::nullopt};
    step.index = ArrayIndex(step.key);
    return step;
}

std::optional<Expression> CompileExpression(std::string_view expression) { return ExpressionReader(expression).Read(); }

Location Find(Json& root, const std::vector<PathStep>& steps) { return FindIn(root, steps); }

ConstLocation Find(const Json& root, const std::vector<PathStep>& steps) { return FindIn(root, steps); }

ConstLocation FindCompiled(const Json& root, const std::optional<std::vector<PathStep>>& steps) {
    if (!steps) return {};
    return Find(root, *steps);
}

bool Assign(Json& root, const std::vector<PathStep>& steps, Json value) {
    if (steps.empty()) {
        // An empty step list replaces the whole root.
        root = std::move(value);
        return true;
    }
    std::vector<PathStep> parentSteps(steps.begin(), steps.end() - 1);
    Location parent = Find(root, parentSteps);
    if (parent.reach != Reach::Found) return false;
    const PathStep& last = steps.back();
    if (parent.value->is_object()) {
        (*parent.value)[last.key] = std::move(value);
        return true;
    }
    if (!parent.value->is_array() || !last.index) return false;
    Json& array = *parent.value;
    // An array grows only by fewer than kMaxArrayGrowth slots, and the gap is filled with null:
    // setting index 4 of [1,2] gives [1,2,null,null,v] when the limit allows it.
    if (*last.index >= array.size() + kMaxArrayGrowth) return false;
    while (array.size() <= *last.index) array.push_back(nullptr);
    array[*last.index] = std::move(value);
    return true;
}

bool Delete(Json& root, const std::vector<PathStep>& steps) {
    if (steps.empty()) return false;
    std::vector<PathStep> parentSteps(steps.begin(), steps.end() - 1);
    Location parent = Find(root, parentSteps);
    // The result is true whenever the parent exists and is not null, whether or not anything was
    // removed; an array element is set to null, so later indexes keep their positions.
    if (parent.reach != Reach::Found || parent.value->is_null()) return false;
    const PathStep& last = steps.back();
    if (parent.value->is_object()) {
        parent.value->erase(last.key);
    } else if (parent.value->is_array() && last.index && *last.index < parent.value->size()) {
        (*parent.value)[*last.index] = nullptr;
    }
    return true;
}

void SpliceOne(Json& array, long long index) {
    long long size = static_cast<long long>(array.size());
    // A negative index counts from the end and is clamped at 0; a start at or past the end removes
    // nothing.
    long long start = index < 0 ? std::max(size + index, 0LL) : index;
    if (start >= size) return;
    array.erase(array.begin() + start);
}

bool AssignJsonText(Json& root, const std::vector<PathStep>& steps, std::string_view json) {
    if (json.empty()) {
        // Empty text removes the member, or sets the root to null when the path is the whole
        // value, and still returns false.
        if (steps.empty())
            root = nullptr;
        else
            Delete(root, steps);
        return false;
    }
    std::optional<Json> parsed = ParseJson(ToUtf8(json));
    return parsed && Assign(root, steps, std::move(*parsed));
}

std::optional<Json> ValueFromCaller(std::string_view value, bool raw) {
    if (raw) return ParseJson(ToUtf8(value));
    std::optional<std::string> text = DecodeScriptLiteral(ToUtf8(value));
    if (!text) return std::nullopt;
    return Json(std::move(*text));
}

bool PushValue(Json& root, const std::vector<PathStep>& steps, std::string_view value, bool raw) {
    // A path that breaks before its last step is refused before the value is parsed, so nothing
    // changes.
    if (Find(root, steps).reach == Reach::Failed) return false;
    std::optional<Json> element;
    // A raw empty value still turns the target into an array, but appends nothing to it.
    if (!raw || !value.empty()) {  // raw and empty pushes nothing
        element = ValueFromCaller(value, raw);
        if (!element) return false;
    }
    Location target = Find(root, steps);
    if (target.reach != Reach::Found || !target.value->is_array()) {
        if (!Assign(root, steps, Json::array())) return false;
        // The target is looked up again because the assignment has just created or replaced it.
        target = Find(root, steps);
    }
    if (element) target.value->push_back(std::move(*element));
    return true;
}

std::string JsonTextAt(const ConstLocation& location, Markers markers) {
    if (location.reach != Reach::Found) return {};
    return FromUtf8(WriteJson(*location.value, markers));
}

int TypeCode(const ConstLocation& location) {
    // The codes are -1 for a broken path or an unknown kind, 0 for null or missing, 1 for a
    // boolean, 2 for a number, 4 for an object, 5 for an array and 6 for a text.
    if (location.reach == Reach::Failed) return -1;
    if (IsNullOrAbsent(location)) return 0;
    const Json& value = *location.value;
    if (value.is_boolean()) return 1;
    if (value.is_number()) return 2;
    if (value.is_object()) return 4;
    if (value.is_array()) return 5;
    if (value.is_string()) return 6;
    return -1;
}

double NumberOf(const ConstLocation& location) {
    if (location.reach != Reach::Found) return 0.0;
    const Json& value = *location.value;
    if (value.is_number()) return value.get<double>();
    if (value.is_boolean()) return value.get<bool>() ? 1.0 : 0.0;
    // A text that does not parse as a number gives 0.
    if (value.is_string()) return ParseNumberText(value.get_ref<const std::string&>()).value_or(0.0);
    return 0.0;
}

bool AssignNumber13g(Json& root, const std::vector<PathStep>& steps, double value) {
    if (!std::isfinite(value)) return false;
    // Storing the parsed "%.13g" text keeps only 13 significant digits, so 0.1+0.2 is stored as
    // 0.3.
    std::optional<double> written = ParseNumberText(Format13g(value));
    return written && Assign(root, steps, Json(*written));
}

// Counts beyond INT_MAX are clamped to it rather than wrapped.
int CountToInt(std::size_t count) { return static_cast<int>(std::min<std::size_t>(count, INT_MAX)); }

bool IsNullOrAbsent(const ConstLocation& location) {
    return location.reach != Reach::Found || location.value->is_null();
}

}  // namespace vkr::json_internal
