/*
 * Builds and reads a message chain kept in two JSON documents: chainDoc_ holds the array, and
 * elementDoc_ is a scratch object shared by every builder and reader. Each Add method clears
 * elementDoc_, sets "type" and at most one member, and hands its text to AppendElement to be
 * pushed onto the chain. The readers walk the array by index, loading each element into
 * elementDoc_ through ReadElement and checking its type. Because both paths reuse elementDoc_, a
 * builder call overwrites whatever element was read last.
 */
#include "api/MessageChain.h"

#include <array>

#include "api/ClampedNumber.h"

namespace vkr {

namespace {

// The names the plug-in's core knows, by kind: poke, show love, like,
// heartbroken, 666, big move. An unknown name would arrive as a plain poke.
constexpr std::array<const char*, 6> kPokeNames = {"ChuoYiChuo", "BiXin",     "DianZan",
                                                   "XinSui",     "LiuLiuLiu", "FangDaZhao"};

}  // namespace

// Callers read the element's other members from elementDoc_ right after this call; the next
// ReadElement or builder call replaces it.
std::string MessageChain::ReadElement(int index) {
    elementDoc_ = chainDoc_.GetElementObject(index);
    return elementDoc_.GetText("type");
}

std::string MessageChain::GetPlainText() {
    std::string text;
    const int count = chainDoc_.Count();
    for (int i = 0; i < count; ++i)
        if (ReadElement(i) == "Plain") text += elementDoc_.GetText("text");
    return text;
}

std::int64_t MessageChain::GetSourceId() {
    const int count = chainDoc_.Count();
    for (int i = 0; i < count; ++i)
        if (ReadElement(i) == "Source") return TruncateClamped<std::int64_t>(elementDoc_.GetNumber("id"));
    // Session::RecallMessage passes this -1 on unchanged.
    return -1;
}

void MessageChain::Load(const std::string& json) {
    chainDoc_.Clear();
    chainDoc_.Parse(json);
    // Reset before the scan, so a text without "Quote" leaves quote id 0 rather than the previous
    // chain's.
    quoteId_ = 0;
    const int count = chainDoc_.Count();
    for (int i = 0; i < count; ++i) {
        if (ReadElement(i) == "Quote") {
            quoteId_ = TruncateClamped<std::int64_t>(elementDoc_.GetNumber("id"));
            // Only the first "Quote" counts; later ones are ignored.
            return;
        }
    }
}

// An empty optional gives 0, the same no-quote value that Load and Reset use.
void MessageChain::SetQuoteId(std::optional<std::int32_t> id) { quoteId_ = id.value_or(0); }

std::int64_t MessageChain::QuoteSource() {
    // Overwritten even without a "Source", so quoteId_ then becomes -1, not 0.
    quoteId_ = GetSourceId();
    return quoteId_;
}

std::string MessageChain::ToText() const { return chainDoc_.ToText(); }

void MessageChain::Reset() {
    ClearChain();
    quoteId_ = 0;
}

void MessageChain::ClearChain() { chainDoc_.Clear(); }

void MessageChain::AddPlain(const std::string& text) { AppendTextElement("Plain", "text", text); }
void MessageChain::AddImageById(const std::string& imageId) { AppendTextElement("Image", "imageId", imageId); }
void MessageChain::AddImageByUrl(const std::string& url) { AppendTextElement("Image", "url", url); }
void MessageChain::AddImageByPath(const std::string& path) { AppendTextElement("Image", "path", path); }
void MessageChain::AddFlashImageById(const std::string& imageId) {
    AppendTextElement("FlashImage", "imageId", imageId);
}
void MessageChain::AddFlashImageByUrl(const std::string& url) { AppendTextElement("FlashImage", "url", url); }
void MessageChain::AddFlashImageByPath(const std::string& path) { AppendTextElement("FlashImage", "path", path); }
void MessageChain::AddXml(const std::string& xml) { AppendTextElement("Xml", "xml", xml); }
void MessageChain::AddJson(const std::string& json) { AppendTextElement("Json", "json", json); }
void MessageChain::AddApp(const std::string& content) { AppendTextElement("App", "content", content); }

void MessageChain::AddPoke(std::optional<std::int32_t> kind) {
    const std::int32_t k = kind.value_or(0);
    elementDoc_.Clear();
    elementDoc_.SetValue("type", "Poke");
    // An empty optional picks kind 0; a kind such as -1 or 6 skips "name", leaving an element with
    // only "type".
    if (k >= 0 && k < static_cast<std::int32_t>(kPokeNames.size())) elementDoc_.SetValue("name", kPokeNames[k]);
    AppendElement();
}

void MessageChain::AddAt(std::int64_t target) { AppendNumberElement("At", "target", target); }

void MessageChain::AddAtAll() {
    elementDoc_.Clear();
    elementDoc_.SetValue("type", "AtAll");
    AppendElement();
}

void MessageChain::AddFace(std::int32_t faceId) { AppendNumberElement("Face", "faceId", faceId); }

// The element object is rebuilt from scratch, so no member of the previous element leaks into this
// one.
void MessageChain::AppendTextElement(const std::string& type, const std::string& member, const std::string& value) {
    elementDoc_.Clear();
    elementDoc_.SetValue("type", type);
    elementDoc_.SetValue(member, value);
    AppendElement();
}

// SetLong keeps "target" and "faceId" as JSON numbers rather than text; AddFace widens its int32
// id to fit here.
void MessageChain::AppendNumberElement(const std::string& type, const std::string& member, std::int64_t value) {
    elementDoc_.Clear();
    elementDoc_.SetValue("type", type);
    elementDoc_.SetLong(member, value);
    AppendElement();
}

// The element's JSON is read back by the push, which decodes the typed
// backslash sequences once.
void MessageChain::AppendElement() { chainDoc_.Push(elementDoc_.ToText(), "", true); }

}  // namespace vkr
