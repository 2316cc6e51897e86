/*
 * Tests MessageChain as both a JSON builder and a reader of received chains. Each Add call appends
 * one element object to an array that ToText serializes, and a chain with no elements serializes
 * as "{}". Load parses a received array, and GetSourceId, GetQuoteId and GetPlainText then read
 * from the loaded elements. The quote id is kept apart from the elements: SetQuoteId and
 * QuoteSource set it, Load replaces it from the chain, and Reset clears both. Each case builds on
 * a fresh chain and is named in its failure message.
 */
#include "api/MessageChain.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace vkr {
namespace {

// Each case starts from an empty chain, so the expected text is exactly one element inside
// brackets. AddJson stores its argument as an escaped string value, not as a nested object.
// AddPoke with no argument matches AddPoke(0), and the ids 7 and -1 give a Poke element with no
// name field.
TEST(MessageChain, EachBuilderAppendsItsElement) {
    struct Case {
        const char* name;
        std::function<void(MessageChain&)> add;
        std::string element;
    } cases[] = {
        {"Plain", [](MessageChain& c) { c.AddPlain("hi"); }, R"({"type":"Plain","text":"hi"})"},
        {"ImageById", [](MessageChain& c) { c.AddImageById("{A}.mirai"); },
         R"({"type":"Image","imageId":"{A}.mirai"})"},
        {"ImageByUrl", [](MessageChain& c) { c.AddImageByUrl("http://x/a.png"); },
         R"({"type":"Image","url":"http://x/a.png"})"},
        {"ImageByPath", [](MessageChain& c) { c.AddImageByPath("a.png"); }, R"({"type":"Image","path":"a.png"})"},
        {"FlashById", [](MessageChain& c) { c.AddFlashImageById("i"); }, R"({"type":"FlashImage","imageId":"i"})"},
        {"FlashByUrl", [](MessageChain& c) { c.AddFlashImageByUrl("u"); }, R"({"type":"FlashImage","url":"u"})"},
        {"FlashByPath", [](MessageChain& c) { c.AddFlashImageByPath("p"); }, R"({"type":"FlashImage","path":"p"})"},
        {"Xml", [](MessageChain& c) { c.AddXml("<a x=\"1\"/>"); }, R"({"type":"Xml","xml":"<a x=\"1\"/>"})"},
        {"Json as text", [](MessageChain& c) { c.AddJson(R"({"k":1})"); }, R"({"type":"Json","json":"{\"k\":1}"})"},
        {"App", [](MessageChain& c) { c.AddApp("c"); }, R"({"type":"App","content":"c"})"},
        {"Poke default", [](MessageChain& c) { c.AddPoke(); }, R"({"type":"Poke","name":"ChuoYiChuo"})"},
        {"Poke 0", [](MessageChain& c) { c.AddPoke(0); }, R"({"type":"Poke","name":"ChuoYiChuo"})"},
        {"Poke 1", [](MessageChain& c) { c.AddPoke(1); }, R"({"type":"Poke","name":"BiXin"})"},
        {"Poke 2", [](MessageChain& c) { c.AddPoke(2); }, R"({"type":"Poke","name":"DianZan"})"},
        {"Poke 3", [](MessageChain& c) { c.AddPoke(3); }, R"({"type":"Poke","name":"XinSui"})"},
        {"Poke 4", [](MessageChain& c) { c.AddPoke(4); }, R"({"type":"Poke","name":"LiuLiuLiu"})"},
        {"Poke 5", [](MessageChain& c) { c.AddPoke(5); }, R"({"type":"Poke","name":"FangDaZhao"})"},
        {"Poke 7", [](MessageChain& c) { c.AddPoke(7); }, R"({"type":"Poke"})"},
        {"Poke -1", [](MessageChain& c) { c.AddPoke(-1); }, R"({"type":"Poke"})"},
        {"At ten digits", [](MessageChain& c) { c.AddAt(1234567890); }, R"({"type":"At","target":1234567890})"},
        {"AtAll", [](MessageChain& c) { c.AddAtAll(); }, R"({"type":"AtAll"})"},
        {"Face negative", [](MessageChain& c) { c.AddFace(-2); }, R"({"type":"Face","faceId":-2})"},
    };
    for (const auto& c : cases) {
        MessageChain chain;
        c.add(chain);
        EXPECT_EQ(chain.ToText(), "[" + c.element + "]") << c.name;
    }
}

// The empty form is an object, not an empty array. Once an element is added it becomes an array in
// insertion order, and ClearChain returns it to "{}".
TEST(MessageChain, EmptyUntilTheFirstElementThenAnArrayInOrder) {
    MessageChain chain;
    EXPECT_EQ(chain.ToText(), "{}");
    chain.AddPlain("a");
    chain.AddAt(1);
    EXPECT_EQ(chain.ToText(), R"([{"type":"Plain","text":"a"},{"type":"At","target":1}])");
    chain.ClearChain();
    EXPECT_EQ(chain.ToText(), "{}");
}

// Whatever the user types, the chain's JSON stays valid and loses nothing:
// JSON escapes are decoded once, any other backslash stays literal.
TEST(MessageChain, TypedTextAlwaysGivesValidJson) {
    // typed is what AddPlain receives; sent is the text field after the output is parsed. For
    // example, typed "a\nb" (backslash, n) arrives as a real newline, while "C:\qq\zz" keeps both
    // backslashes because \q and \z are not JSON escapes.
    struct Case {
        std::string typed, sent;
    } cases[] = {
        {"line\nbreak 'quote' \"double\"", "line\nbreak 'quote' \"double\""},
        {"a\\nb", "a\nb"},
        {"tab\\t", "tab\t"},
        {"C:\\qq\\zz", "C:\\qq\\zz"},
        {"form\\f", "form\f"},
        {"ends in \\", "ends in \\"},
        {"\\\\", "\\"},
    };
    for (const auto& c : cases) {
        MessageChain chain;
        chain.AddPlain(c.typed);
        const std::string text = chain.ToText();
        // accept is checked before parse, so invalid output fails here with the text printed
        // instead of parse throwing.
        ASSERT_TRUE(nlohmann::json::accept(text)) << c.typed << " => " << text;
        const auto parsed = nlohmann::json::parse(text);
        ASSERT_EQ(parsed.size(), 1u) << c.typed;
        EXPECT_EQ(parsed[0]["text"], c.sent) << c.typed;
    }
}

// The quote id comes from the Quote element's own id (45), not from the Source inside its origin
// (9). Plain text joins only the Plain elements, giving "ab" and skipping the Image. QuoteSource
// copies the source id into the quote id, so GetQuoteId moves from 45 to 123, and Reset brings the
// quote back to 0 and the text back to "{}".
TEST(MessageChain, ReadsReceivedChains) {
    MessageChain chain;
    chain.Load(R"([{"type":"Source","id":123,"time":1},{"type":"Quote","id":45,"senderId":1,"targetId":2,"groupId":0,)"
               R"("origin":[{"type":"Source","id":9}]},{"type":"Plain","text":"a"},{"type":"Image","imageId":"i",)"
               R"("url":"u","path":null},{"type":"Plain","text":"b"}])");
    EXPECT_EQ(chain.GetSourceId(), 123);
    EXPECT_EQ(chain.GetQuoteId(), 45);
    EXPECT_EQ(chain.GetPlainText(), "ab");
    EXPECT_EQ(chain.QuoteSource(), 123);
    EXPECT_EQ(chain.GetQuoteId(), 123);
    chain.Reset();
    EXPECT_EQ(chain.GetQuoteId(), 0);
    EXPECT_EQ(chain.ToText(), "{}");

    // The -7 set beforehand does not survive Load. A chain with no Quote gives a quote id of 0,
    // and one with no Source gives a source id of -1.
    chain.SetQuoteId(-7);
    chain.Load(R"([{"type":"Plain","text":"no source"}])");
    EXPECT_EQ(chain.GetQuoteId(), 0);  // Load takes the quote from the chain alone
    EXPECT_EQ(chain.GetSourceId(), -1);

    // Unparseable input leaves no plain text and a source id of -1, rather than keeping the
    // earlier chain's values.
    chain.Load("not json");
    EXPECT_EQ(chain.GetPlainText(), "");
    EXPECT_EQ(chain.GetSourceId(), -1);
}

// Ids far outside 64 bits are clamped to its bounds, never cast as they are.
TEST(MessageChain, HostileIdsAreClamped) {
    // 1e300 and -1e300 arrive as doubles and are clamped to the int64 maximum and minimum.
    MessageChain chain;
    chain.Load(R"([{"type":"Source","id":1e300,"time":1},{"type":"Quote","id":-1e300,"origin":[]}])");
    EXPECT_EQ(chain.GetSourceId(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(chain.GetQuoteId(), std::numeric_limits<std::int64_t>::min());
    // QuoteSource copies the source id after it has been clamped, so the quote id becomes the
    // int64 minimum, not the Quote element's clamped maximum.
    chain.Load(R"([{"type":"Source","id":-1e300},{"type":"Quote","id":1e300}])");
    EXPECT_EQ(chain.QuoteSource(), std::numeric_limits<std::int64_t>::min());
}

// SetQuoteId with no argument sets 0 on the copy, and neither that nor the copy's extra Plain
// element reaches the original.
TEST(MessageChain, CopiesAreIndependent) {
    MessageChain original;
    original.AddPlain("a");
    original.SetQuoteId(3);
    MessageChain copy = original;
    copy.AddPlain("b");
    copy.SetQuoteId();
    EXPECT_EQ(original.ToText(), R"([{"type":"Plain","text":"a"}])");
    EXPECT_EQ(original.GetQuoteId(), 3);
    EXPECT_EQ(copy.GetQuoteId(), 0);
}

}  // namespace
}  // namespace vkr
