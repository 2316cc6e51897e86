/*
 * Checks JsonDocument through a table of cases. Each case runs on a fresh document and writes its
 * result as one text, which is compared with the case's expected text. Further tests check that
 * copies, assignments and moves stay independent, that ToText gives strict JSON for awkward typed
 * text, and that Engine exposes the value tree. IsStrictJson uses nlohmann's accept as a check on
 * ToText that does not depend on the document's own reader.
 */
#include "support/JsonDocument.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <string>

#include "tests/support/JsonCaseText.h"

namespace vkr {
namespace {

using test::Flag;
using test::Joined;

// A strict reader's view of a JSON text: whether it is valid at all.
bool IsStrictJson(const std::string& text) { return nlohmann::json::accept(text); }

const char* const kNi = "\xC4\xE3";     // "你" in CP936
const char* const kZhong = "\xD6\xD0";  // "中" in CP936

// One table row: the name is streamed on failure, run gets the fresh document and returns the text
// that must equal expected.
struct Case {
    const char* name;
    std::function<std::string(JsonDocument&)> run;
    std::string expected;
};

TEST(JsonDocument, Cases) {
    const Case cases[] = {
        // A fresh document.
        {"fresh text", [](JsonDocument& d) { return d.ToText(); }, "{}"},
        {"fresh count and type",
         [](JsonDocument& d) { return std::to_string(d.Count()) + " " + std::to_string(d.TypeOf()); }, "0 4"},

        // Texts: quotes, line breaks and the caller's backslash sequences.
        {"quote, apostrophe, line feed",
         [](JsonDocument& d) {
             // A real line feed, apostrophe and quote are stored as plain text; ToText escapes
             // only the line feed and the quote, and GetText gives back exactly what was stored.
             d.SetValue("text", "a\nb'c\"d");
             return d.ToText() + " " + Flag(d.GetText("text") == "a\nb'c\"d");
         },
         R"({"text":"a\nb'c\"d"} true)"},
        {"typed backslash-t reads back, shows as written, decodes in a copy",
         [](JsonDocument& d) {
             // The C++ literal is the typed text x\ty. GetText returns it as typed, and ToText
             // passes \t through as a JSON escape. The copy from GetObject reads that escape, so
             // it holds a real tab.
             d.SetValue("path", "x\\ty");
             return d.GetText("path") + " " + d.ToText() + " " + Flag(d.GetObject().GetText("path") == "x\ty");
         },
         R"(x\ty {"path":"x\ty"} true)"},
        {"backslash before an ordinary letter and at the end stays literal",
         [](JsonDocument& d) {
             // \q is not a JSON escape and the final backslash escapes nothing, so ToText doubles
             // both backslashes; the strict reader accepts the result, and the copy reads them
             // back as single backslashes.
             d.SetValue("p", "a\\qb\\");
             std::string text = d.ToText();
             return text + " " + Flag(IsStrictJson(text)) + " " + d.GetObject().GetText("p");
         },
         R"({"p":"a\\qb\\"} true a\qb\)"},
        {"typed escaped quote and double backslash",
         [](JsonDocument& d) {
             d.SetValue("p", "say \\\"hi\\\" c:\\\\x");
             return d.ToText() + " " + d.GetObject().GetText("p");
         },
         R"({"p":"say \"hi\" c:\\x"} say "hi" c:\x)"},
        {"typed unicode escape decodes to the character",
         [](JsonDocument& d) {
             // The escape passes through ToText as typed; the copy from GetObject decodes it, and
             // its GetText gives the character in CP936, matching kZhong.
             d.SetValue("u", "\\u4e2d");
             return d.ToText() + " " + Flag(d.GetObject().GetText("u") == kZhong);
         },
         R"({"u":"\u4e2d"} true)"},
        {"half a surrogate pair or short hex is not an escape",
         [](JsonDocument& d) {
             d.SetValue("a", "\\ud800x");
             d.SetValue("b", "\\u12");
             std::string text = d.ToText();
             return text + " " + Flag(IsStrictJson(text));
         },
         R"({"a":"\\ud800x","b":"\\u12"} true)"},
        {"typed surrogate pair stays a pair",
         [](JsonDocument& d) {
             // A high and a low surrogate escape typed together are kept as the escaped pair
             // rather than being doubled.
             d.SetValue("e", "\\ud83d\\ude00");
             return d.ToText();
         },
         R"({"e":"\ud83d\ude00"})"},
        {"control characters and stringify's invisible characters are escaped",
         [](JsonDocument& d) {
             d.Parse(R"({"c":"\u0001\u007f\u200c\u2028\t"})");
             return d.ToText();
         },
         R"({"c":"\u0001\u007f\u200c\u2028\t"})"},
        {"CP936 text in and out",
         [](JsonDocument& d) {
             d.SetValue("name", kNi);
             // ToText carries the CP936 bytes unchanged, and Parse accepts them back, so both the
             // text form and GetText survive the round trip.
             d.Parse(d.ToText());
             return Flag(d.ToText() == std::string("{\"name\":\"") + kNi + "\"}") + " " +
                    Flag(d.GetText("name") == kNi);
         },
         "true true"},

        // Numbers.
        {"13 digits by SetLong and SetNumber, 14 digits by both",
         [](JsonDocument& d) {
             // SetNumber keeps 13 significant digits: 1234567890123 fits exactly, while
             // 12345678901234 becomes 12345678901230. SetLong writes every digit. Members appear
             // in insertion order: l13, n13, n14, l14.
             d.SetLong("l13", 1234567890123);
             d.SetNumber("n13", 1234567890123.0);
             d.SetNumber("n14", 12345678901234.0);
             d.SetLong("l14", 12345678901234);
             return d.ToText();
         },
         R"({"l13":1234567890123,"n13":1234567890123,"n14":12345678901230,"l14":12345678901234})"},
        {"SetNumber keeps 13 significant digits of a fraction",
         [](JsonDocument& d) {
             // 2/3 is 0.6666…, and rounding to 13 significant digits gives 0.6666666666667. 1.5 is
             // written without trailing zeros.
             d.SetNumber("x", 2.0 / 3.0);
             d.SetNumber("y", 1.5);
             return d.ToText();
         },
         R"({"x":0.6666666666667,"y":1.5})"},
        {"numbers read as text",
         [](JsonDocument& d) {
             // GetText of numbers keeps every digit of an integer, including the 18-digit c. It
             // writes 1e21 as 1e+21 and keeps 0.000001 and 1e-7 as they are. 2.50 becomes 2.5.
             d.Parse(R"({"a":200,"b":1.5,"c":123456789012345678,"d":1e21,"e":0.000001,"f":1e-7,"g":-0.5,"h":2.50})");
             std::string out;
             // A space follows each value, so the expected text ends with a space.
             for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) out += d.GetText(name) + " ";
             return out;
         },
         "200 1.5 123456789012345678 1e+21 0.000001 1e-7 -0.5 2.5 "},
        {"a large id reads whole as text, as a number and as JSON",
         [](JsonDocument& d) {
             // The nearest double to 9007199254740993 is 9007199254740992, so GetNumber loses the
             // last unit. GetText and GetJson keep the integer's own digits.
             d.Parse(R"({"id":9007199254740993})");
             return d.GetText("id") + " " + d.GetJson("id") + " " + Flag(d.GetNumber("id") == 9007199254740992.0);
         },
         "9007199254740993 9007199254740993 true"},
        {"numbers that are not finite are refused",
         [](JsonDocument& d) {
             // SetNumber returns false for infinity, and the document keeps its empty object.
             bool written = d.SetNumber("x", std::numeric_limits<double>::infinity());
             return Flag(written) + " " + d.ToText();
         },
         "false {}"},

        // Counts and member names.
        {"count of an object and of an array",
         [](JsonDocument& d) {
             // As this case expects, Count gives 0 for the object member o, the element count 3
             // for the array l, and 0 for a missing member.
             d.Parse(R"({"o":{"a":1,"b":2},"l":[1,2,3]})");
             return std::to_string(d.Count("o")) + " " + std::to_string(d.Count("l")) + " " +
                    std::to_string(d.Count("missing"));
         },
         "0 3 0"},
        {"member names in insertion order; none for an array",
         [](JsonDocument& d) {
             d.SetValue("type", "Plain");
             d.SetValue("text", "hi");
             // The vector starts with a stale entry to show that MemberNames empties it before
             // filling it. After an array is parsed, it returns 0 and leaves the vector empty.
             std::vector<std::string> names{"stale"};
             int objectCount = d.MemberNames(names);
             std::string objectNames = Joined(names);
             d.Parse("[1,2]");
             int arrayCount = d.MemberNames(names);
             return std::to_string(objectCount) + " " + objectNames + " " + std::to_string(arrayCount) + " [" +
                    Joined(names) + "]";
         },
         "2 type,text 0 []"},

        // Paths.
        {"ResolvePath of da.x with and without x",
         [](JsonDocument& d) {
             std::string without = "da.x";
             // ResolvePath rewrites its argument in place. While x is missing, da.x is read as a
             // member path and prefixed, becoming da.da.x and reporting false. Once x exists, da.x
             // stays as it is and reports true.
             bool foundWithout = d.ResolvePath(without);
             d.SetValue("x", "1");
             std::string with = "da.x";
             bool foundWith = d.ResolvePath(with);
             return without + " " + Flag(foundWithout) + " " + with + " " + Flag(foundWith);
         },
         "da.da.x false da.x true"},
        {"ResolvePath of other forms",
         [](JsonDocument& d) {
             d.Parse(R"({"data":[{"id":1}]})");
             // Traced: the empty path becomes da, [0] becomes da[0] (false, because the root is an
             // object), data[0].id becomes da.data[0].id, data becomes da.data, and da stays da. A
             // bracket is joined directly to da, a member name with a dot.
             std::string paths[] = {"", "[0]", "data[0].id", "data", "da"};
             std::string out;
             for (std::string& path : paths) {
                 bool found = d.ResolvePath(path);
                 out += Flag(found) + ":" + path + " ";
             }
             return out;
         },
         "true:da false:da[0] true:da.data[0].id true:da.data true:da "},
        {"quoted subscripts and a full expression",
         [](JsonDocument& d) {
             d.Parse(R"({"a b":{"c":"x"},"list":[{"t":"y"}]})");
             // Double- or single-quoted subscripts name members that contain spaces. The da.
             // prefix is accepted, and a quoted '0' still indexes an array. The four reads
             // concatenate to xxyy.
             return d.GetText("[\"a b\"].c") + d.GetText("['a b']['c']") + d.GetText("da.list[0].t") +
                    d.GetText("list['0'].t");
         },
         "xxyy"},
        {"a missing parent is not created",
         [](JsonDocument& d) {
             // SetValue does not create the missing parent a, so it returns false and the document
             // stays {}.
             bool written = d.SetValue("a.b", "1");
             return Flag(written) + " " + d.ToText();
         },
         "false {}"},
        {"parents made first, then the member",
         [](JsonDocument& d) {
             // SetJson creates a as an empty object first, so the write to a.b then has a parent
             // to write into.
             d.SetJson("a", "{}");
             d.SetValue("a.b", "1");
             return d.ToText();
         },
         R"({"a":{"b":"1"}})"},
        {"type codes, missing member and path through it",
         [](JsonDocument& d) {
             d.Parse(R"({"s":"t","n":1,"b":true,"z":null,"o":{},"l":[]})");
             std::string out;
             // Code 6 is text, 2 a number, 1 a logical value, 0 null or a missing member, 4 an
             // object and 5 an array. A path through a missing or null member, or one with an
             // empty step, gives -1.
             for (const char* path : {"s", "n", "b", "z", "o", "l", "missing", "missing.x", "z.x", "a..b"})
                 out += std::to_string(d.TypeOf(path)) + " ";
             return out;
         },
         "6 2 1 0 4 5 0 -1 -1 -1 "},
        {"reads through a missing member give empty values",
         [](JsonDocument& d) {
             // Every reader gives its empty value for a missing path. std::to_string writes the 0
             // from GetNumber as 0.000000.
             return std::string("[") + d.GetText("a.b") + d.GetJson("a.b") + d.EvalText("a.b") + "]" +
                    std::to_string(d.GetNumber("a.b")) + Flag(d.GetBool("a.b"));
         },
         "[]0.000000false"},

        // Arrays.
        {"Push creates the array",
         [](JsonDocument& d) {
             // Push with a non-raw value creates the missing member list as an array holding the
             // text.
             d.Push("x", "list");
             return d.ToText();
         },
         R"({"list":["x"]})"},
        {"Push onto a member that is not an array replaces it",
         [](JsonDocument& d) {
             d.SetValue("list", "old");
             // The third argument makes Push parse the text as JSON. The text member list is
             // replaced by a new array holding the object.
             d.Push(R"({"type":"Plain"})", "list", true);
             return d.ToText();
         },
         R"({"list":[{"type":"Plain"}]})"},
        {"Push of an element document's text onto the whole value",
         [](JsonDocument& d) {
             JsonDocument element;
             element.SetValue("type", "Plain");
             element.SetValue("text", "a\\nb");
             // The empty path pushes onto the root. The fresh empty object becomes an array, so
             // Count gives 2. The typed \n in the element reaches the output as a JSON escape.
             d.Push(element.ToText(), "", true);
             d.Push(element.ToText(), "", true);
             return std::to_string(d.Count()) + " " + d.ToText();
         },
         R"(2 [{"type":"Plain","text":"a\nb"},{"type":"Plain","text":"a\nb"}])"},
        {"non-raw Push refuses an apostrophe and a line break",
         [](JsonDocument& d) {
             // Non-raw Push refuses both texts, and a refused Push creates no member, so the
             // document stays {}.
             bool apostrophe = d.Push("it's", "l");
             bool lineBreak = d.Push("a\nb", "l");
             return Flag(apostrophe) + Flag(lineBreak) + " " + d.ToText();
         },
         "falsefalse {}"},
        {"non-raw Push decodes script escapes",
         [](JsonDocument& d) {
             d.Push("it\\'s\\x41\\u4e2d", "l");
             return Flag(d.GetElementText(0, "l") == std::string("it'sA") + kZhong);
         },
         "true"},
        {"raw Push refuses what is not JSON",
         [](JsonDocument& d) {
             // Raw Push returns false for text that is not JSON and creates nothing.
             bool pushed = d.Push("alert(1)", "l", true);
             return Flag(pushed) + " " + d.ToText();
         },
         "false {}"},
        {"element texts",
         [](JsonDocument& d) {
             d.Parse(R"({"l":[5,"s",{"k":1}]})");
             // Without the JSON form, the number element gives empty text while the text element
             // gives s. With the JSON form, the number gives 5 and the object its JSON text. Index
             // 9 is out of range and gives empty text.
             return std::string("[") + d.GetElementText(0, "l") + "][" + d.GetElementText(0, "l", true) + "][" +
                    d.GetElementText(1, "l") + "][" + d.GetElementText(2, "l", true) + "][" +
                    d.GetElementText(9, "l", true) + "]";
         },
         R"([][5][s][{"k":1}][])"},
        {"element documents",
         [](JsonDocument& d) {
             d.Parse(R"([{"type":"FriendMessage","sender":{"id":1234567890123}}])");
             // GetElementObject returns a separate document for the element. An out-of-range index
             // gives a document whose text is null. The 13-digit id is read as whole digits.
             JsonDocument element = d.GetElementObject(0);
             JsonDocument missing = d.GetElementObject(3);
             return element.EvalText("type") + " " + element.GetText("sender.id") + " " + missing.ToText();
         },
         "FriendMessage 1234567890123 null"},
        {"SetElement, RemoveElement and Remove",
         [](JsonDocument& d) {
             d.Parse(R"({"l":[1,2,3],"k":"v","o":{"x":1}})");
             // Traced: l becomes [1,"two",3]. Setting index 4 pads index 3 with null, giving
             // [1,"two",3,null,[5]]. Removing index 0 and then index -1, which is the last
             // element, leaves ["two",3,null].
             d.SetElement(1, "l", "two");
             d.SetElement(4, "l", "[5]", true);
             d.RemoveElement(0, "l");
             d.RemoveElement(-1, "l");
             d.Remove("k");
             d.Remove("o.x");
             // RemoveElement on an object member and Remove of the empty path both return false
             // and change nothing.
             bool fromObject = d.RemoveElement(0, "o");
             bool whole = d.Remove("");
             return d.ToText() + " " + Flag(fromObject) + Flag(whole);
         },
         R"({"l":["two",3,null],"o":{}} falsefalse)"},

        // JSON forms of writing.
        {"SetJson and the JSON form of SetValue",
         [](JsonDocument& d) {
             d.SetJson("config", R"({"name":"g","mute":false})");
             // SetJson replaces config. The JSON form of SetValue then merges into it: name is
             // kept, mute is overwritten and extra is added. On a missing member, fresh, it simply
             // creates the value.
             d.SetValue("config", R"({"mute":true,"extra":[1]})", true);
             d.SetValue("fresh", R"([1,2])", true);
             return d.ToText();
         },
         R"({"config":{"name":"g","mute":true,"extra":[1]},"fresh":[1,2]})"},
        {"the JSON form merges into arrays and nested objects",
         [](JsonDocument& d) {
             d.Parse(R"({"l":[1],"o":{"in":{"a":1},"n":5}})");
             // The merge appends array elements ([1] plus [2,3]), merges nested objects member by
             // member, and overwrites the number n.
             d.SetValue("l", "[2,3]", true);
             d.SetValue("o", R"({"in":{"b":2},"n":6})", true);
             return d.ToText();
         },
         R"({"l":[1,2,3],"o":{"in":{"a":1,"b":2},"n":6}})"},
        {"SetJson refuses what is not JSON; an empty text removes the member",
         [](JsonDocument& d) {
             d.SetValue("keep", "1");
             // A SetJson that is refused returns false and keeps the old value of keep. SetJson
             // with empty text removes gone altogether.
             bool script = d.SetJson("keep", "new Date()");
             d.SetValue("gone", "1");
             d.SetJson("gone", "");
             return Flag(script) + " " + d.ToText();
         },
         R"(false {"keep":"1"})"},
        {"logical values",
         [](JsonDocument& d) {
             d.SetBool("t", true);
             d.SetBool("f", false);
             d.SetValue("s", "true");
             // GetBool reads the text "true" as true, as well as a real logical value. GetText of
             // a logical value gives "true".
             return d.ToText() + " " + Flag(d.GetBool("t")) + Flag(d.GetBool("f")) + Flag(d.GetBool("s")) + " " +
                    d.GetText("t");
         },
         R"({"t":true,"f":false,"s":"true"} truefalsetrue true)"},

        // Parsing.
        {"invalid text leaves null",
         [](JsonDocument& d) {
             // A failed Parse returns false and leaves the whole value null: ToText gives null and
             // TypeOf gives 0.
             bool parsed = d.Parse("not json");
             return Flag(parsed) + " " + d.ToText() + " " + std::to_string(d.TypeOf());
         },
         "false null 0"},
        {"a script expression is not evaluated",
         [](JsonDocument& d) {
             // Arithmetic and single-quoted member names are both rejected as JSON rather than
             // evaluated.
             bool sum = d.Parse("1+1");
             bool quoted = d.Parse("{'a':1}");
             return Flag(sum) + Flag(quoted) + " " + d.ToText();
         },
         "falsefalse null"},
        {"JSON null parses but reports no value",
         [](JsonDocument& d) {
             // Parse returns false for a top-level null even though the text is valid JSON.
             bool parsed = d.Parse(" null ");
             return Flag(parsed) + " " + d.ToText();
         },
         "false null"},
        {"nesting too deep to trust is refused",
         [](JsonDocument& d) {
             // Parse refuses 100000 levels of nested arrays, returns false and leaves null.
             std::string deep = std::string(100000, '[') + std::string(100000, ']');
             bool parsed = d.Parse(deep);
             return Flag(parsed) + " " + d.ToText();
         },
         "false null"},
        {"duplicate members keep their first place and last value",
         [](JsonDocument& d) {
             // The second a overwrites the value but keeps a's first position, ahead of b.
             d.Parse(R"({"a":1,"b":2,"a":3})");
             return d.ToText();
         },
         R"({"a":3,"b":2})"},
        {"Clear after a failed parse",
         [](JsonDocument& d) {
             d.Parse("x");
             // Clear resets the null left by a failed parse to an empty object, so SetValue has an
             // object to write into.
             d.Clear();
             d.SetValue("k", "v");
             return d.ToText();
         },
         R"({"k":"v"})"},
    };
    for (const Case& c : cases) {
        JsonDocument document;
        // A new document per case keeps one case's writes from reaching the next.
        EXPECT_EQ(c.run(document), c.expected) << c.name;
    }
}

TEST(JsonDocument, CopyIsIndependent) {
    JsonDocument original;
    original.SetValue("k", "v");
    // A copy made by construction, assignment or move keeps the same text, and later changes on
    // either side do not reach the other.
    JsonDocument copy = original;
    copy.SetValue("k", "changed");
    copy.Push("x", "list");
    EXPECT_EQ(original.ToText(), R"({"k":"v"})");
    EXPECT_EQ(copy.ToText(), R"({"k":"changed","list":["x"]})");

    JsonDocument assigned;
    assigned = original;
    // Clearing the source after assignment must leave the assigned document untouched.
    original.Clear();
    EXPECT_EQ(assigned.ToText(), R"({"k":"v"})");

    JsonDocument moved = std::move(assigned);
    EXPECT_EQ(moved.ToText(), R"({"k":"v"})");
}

// For each typed text, three things must hold: ToText is strict JSON, GetText gives back exactly
// what was typed, and the decoded copy still sees a text (kTypeText), not some other type.
TEST(JsonDocument, ProducedJsonIsAlwaysValid) {
    // Whatever a caller types, the JSON text stays readable by a strict reader.
    const char* typed[] = {"\\",      "\\\\\\",         "a\\",  "\\x41",        "\\u",     "\\uZZZZ",
                           "\\udc00", "\\ud800\\u0041", "\\\"", "\\/\\b\\f\\r", "\x01\x1f"};
    for (const char* text : typed) {
        JsonDocument document;
        document.SetValue("v", text);
        std::string json = document.ToText();
        EXPECT_TRUE(IsStrictJson(json)) << text << " => " << json;
        EXPECT_EQ(document.GetText("v"), text);
        EXPECT_EQ(document.GetObject().TypeOf("v"), JsonDocument::kTypeText) << text;
    }
}

TEST(JsonDocument, EngineIsTheValueTree) {
    JsonDocument document;
    document.SetLong("target", 42);
    document.SetValue("p", "a\\b");
    // Engine exposes the nlohmann tree itself: SetLong stores an integer, and the typed backslash
    // before b is held as U+2400, while the b after it stays.
    const auto& tree = document.Engine();
    EXPECT_EQ(tree.at("target").get<long long>(), 42);
    EXPECT_EQ(tree.at("p").get<std::string>(),
              "a\xE2\x90\x80"
              "b");
    EXPECT_EQ(document.EvalText("p"), "a?b");  // U+2400 has no CP936 form
}

}  // namespace
}  // namespace vkr
