/*
 * Checks outgoing message chains and converts them into the form in which they are stored and
 * later handed back. ParseOutgoingChain runs each element against a table of per-type member rules
 * and rejects the whole chain on the first bad element. ConvertChain then rewrites each element
 * for its ChainContext and drops elements with nothing to send. Images, flash images and voices
 * can name a file under a folder, whose bytes are hashed into the id. ChainSummary and
 * ChainTextSize read converted chains for console lines and size checks.
 */
#include "tools/mirai-standin/MessageChain.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tools/mirai-standin/ApiError.h"
#include "tools/mirai-standin/Digest.h"

namespace vkr::standin {

namespace {

// The index is the faceId, so FaceName and FaceIdByName both depend on this order.
constexpr std::array<const char*, 15> kFaceNames = {"惊讶", "撇嘴", "色",   "发呆", "得意", "流泪", "害羞", "闭嘴",
                                                    "睡",   "大哭", "尴尬", "发怒", "调皮", "呲牙", "微笑"};

// Any Poke name outside this list is sent as the first entry.
constexpr std::array<const char*, 16> kPokeNames = {
    "ChuoYiChuo",  "BiXin",    "DianZan", "XinSui",  "LiuLiuLiu", "FangDaZhao", "BaoBeiQiu", "Rose",
    "ZhaoHuanShu", "RangNiPi", "JieYin",  "ShouLei", "GouYin",    "ZhuaYiXia",  "SuiPing",   "QiaoMen"};

// The faceId given to a Face that has no faceId and either no name or a name not in the table.
constexpr int kUnknownFace = 255;

std::string FaceName(int faceId) {
    if (faceId >= 0 && faceId < static_cast<int>(kFaceNames.size())) return kFaceNames[faceId];
    return "未知表情";
}

int FaceIdByName(const std::string& name) {
    for (size_t i = 0; i < kFaceNames.size(); ++i) {
        if (name == kFaceNames[i]) return static_cast<int>(i);
    }
    return kUnknownFace;
}

bool IsKnownPoke(const std::string& name) {
    for (const char* poke : kPokeNames) {
        if (name == poke) return true;
    }
    return false;
}

bool IsLong(const Json& value) { return value.is_number_integer(); }

// Unsigned values are checked separately because get<int64_t> cannot hold them all; for example
// 2147483648 fails and -2147483648 passes.
bool IsInt(const Json& value) {
    if (!value.is_number_integer()) return false;
    if (value.is_number_unsigned()) return value.get<uint64_t>() <= INT32_MAX;
    int64_t number = value.get<int64_t>();
    return number >= INT32_MIN && number <= INT32_MAX;
}

using Check = bool (*)(const Json&);

// One member of an element: its checker, and whether it must be present.
struct MemberRule {
    const char* name;
    Check check;
    bool required;
};

// The member rules of one element type; members not listed are never looked at.
struct ElementRule {
    const char* type;
    std::vector<MemberRule> members;
};

bool IsString(const Json& value) { return value.is_string(); }
bool Anything(const Json&) { return true; }

// Quote and Source have no rules, so any object with those types passes CheckElement.
const std::vector<ElementRule>& ElementRules() {
    static const std::vector<ElementRule> rules = {
        {"Plain", {{"text", IsString, true}}},
        {"Image", {{"imageId", IsString, false}, {"url", IsString, false}, {"path", IsString, false}}},
        {"FlashImage", {{"imageId", IsString, false}, {"url", IsString, false}, {"path", IsString, false}}},
        {"At", {{"target", IsLong, true}, {"display", Anything, false}}},
        {"AtAll", {{"target", IsLong, false}}},
        {"Face", {{"faceId", IsInt, false}, {"name", IsString, false}}},
        {"Xml", {{"xml", IsString, true}}},
        {"Json", {{"json", IsString, true}}},
        {"App", {{"content", IsString, true}}},
        {"Poke", {{"name", IsString, true}}},
        {"Voice", {{"voiceId", IsString, false}, {"url", IsString, false}, {"path", IsString, false}}},
        {"Quote", {}},
        {"Source", {}},
    };
    return rules;
}

// A missing or null member counts as absent. For example, an At without "target", or with
// "target":"1", is a 400, and so is any type not in the table.
void CheckElement(const Json& element) {
    if (!element.is_object() || !element.contains("type") || !element["type"].is_string()) {
        throw ApiError::BadRequest();
    }
    const std::string type = element["type"].get<std::string>();
    for (const ElementRule& rule : ElementRules()) {
        if (type != rule.type) continue;
        for (const MemberRule& member : rule.members) {
            auto found = element.find(member.name);
            bool absent = found == element.end() || found->is_null();
            if (absent ? member.required : !member.check(*found)) throw ApiError::BadRequest();
        }
        return;
    }
    throw ApiError::BadRequest();
}

// Anything missing or not a string reads as empty.
std::string TextOr(const Json& element, const char* name) {
    auto found = element.find(name);
    return found != element.end() && found->is_string() ? found->get<std::string>() : "";
}

// Empty or whitespace-only text is blank.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

Json ImageElement(const std::string& type, const std::string& imageId, const std::string& url) {
    Json image;
    image["type"] = type;
    image["imageId"] = imageId;
    image["url"] = url;
    image["path"] = nullptr;
    return image;
}

// The file an element names by "path", under its folder; one that cannot be
// read is the plug-in's state code 6.
std::string ReadMediaFile(const std::filesystem::path& folder, const std::string& path) {
    // folder / path keeps the folder only for a relative path; an absolute path replaces it.
    std::filesystem::path file = std::filesystem::absolute(folder / path);
    std::optional<std::string> bytes = ReadFile(file);
    // A directory also counts as a missing file.
    if (!bytes || std::filesystem::is_directory(file)) {
        throw ApiError::State(6, "文件不存在：" + file.string());
    }
    return *bytes;
}

// nullopt: the element carries nothing to send and is dropped.
std::optional<Json> ConvertImage(const std::string& type, const Json& element, const ChainContext& context) {
    // The first non-blank source wins: imageId, then url, then path. A url's id is hashed from the
    // url text itself, not from the image it points to.
    std::string imageId = TextOr(element, "imageId");
    if (!IsBlank(imageId)) return ImageElement(type, imageId, ImageUrlFor(imageId));
    std::string url = TextOr(element, "url");
    if (!IsBlank(url)) return ImageElement(type, ImageIdFor(url), url);
    std::string path = TextOr(element, "path");
    if (IsBlank(path)) return std::nullopt;
    imageId = ImageIdFor(ReadMediaFile(context.imagesDir, path));
    return ImageElement(type, imageId, ImageUrlFor(imageId));
}

Json VoiceElement(const std::string& voiceId, const Json& url) {
    Json voice;
    voice["type"] = "Voice";
    voice["voiceId"] = voiceId;
    voice["url"] = url;
    voice["path"] = nullptr;
    return voice;
}

// Voices reach groups only; elsewhere the element is dropped without a word.
std::optional<Json> ConvertVoice(const Json& element, const ChainContext& context) {
    if (context.kind != MessageKind::Group) return std::nullopt;
    std::string voiceId = TextOr(element, "voiceId");
    // A given voiceId keeps a null url.
    if (!IsBlank(voiceId)) return VoiceElement(voiceId, nullptr);
    std::string url = TextOr(element, "url");
    if (!IsBlank(url)) return VoiceElement(VoiceIdFor(url), url);
    std::string path = TextOr(element, "path");
    if (IsBlank(path)) return std::nullopt;
    return VoiceElement(VoiceIdFor(ReadMediaFile(context.voicesDir, path)), nullptr);
}

Json ConvertAt(const Json& element, const ChainContext& context) {
    // Outside groups the error mirrors the JVM cast failure and becomes HTTP 500, not a state
    // code.
    if (context.kind != MessageKind::Group) {
        const char* contact = context.kind == MessageKind::Friend ? "FriendImpl" : "MemberImpl";
        throw ApiError::Internal("java.lang.ClassCastException",
                                 std::string("class net.mamoe.mirai.internal.contact.") + contact +
                                     " cannot be cast to class net.mamoe.mirai.contact.Group");
    }
    int64_t target = element["target"].get<int64_t>();
    // The bot is not in members, so an At of the bot's own id also gives state 5.
    if (context.group == nullptr || context.group->FindMember(target) == nullptr) throw ApiError::State(5);
    Json at;
    at["type"] = "At";
    at["target"] = target;
    at["display"] = "";
    return at;
}

Json ConvertFace(const Json& element) {
    // CheckElement has already limited faceId to the int range, so get<int> cannot overflow here.
    int faceId =
        element.contains("faceId") && element["faceId"].is_number_integer() ? element["faceId"].get<int>() : -1;
    if (faceId < 0) {
        std::string name = TextOr(element, "name");
        // A faceId past the table stays as given and only its name falls back; for example, faceId
        // 20 keeps 20 with the fallback name.
        faceId = name.empty() ? kUnknownFace : FaceIdByName(name);
    }
    Json face;
    face["type"] = "Face";
    face["faceId"] = faceId;
    face["name"] = FaceName(faceId);
    return face;
}

Json TextElement(const char* type, const char* member, const std::string& text) {
    Json element;
    element["type"] = type;
    element[member] = text;
    return element;
}

std::optional<Json> ConvertElement(const Json& element, const ChainContext& context) {
    const std::string type = element["type"].get<std::string>();
    if (type == "Plain") return TextElement("Plain", "text", TextOr(element, "text"));
    if (type == "Image" || type == "FlashImage") return ConvertImage(type, element, context);
    if (type == "At") return ConvertAt(element, context);
    if (type == "Voice") return ConvertVoice(element, context);
    // The target is always 0, whatever the client sent.
    if (type == "AtAll") return Json{{"type", "AtAll"}, {"target", 0}};
    if (type == "Face") return ConvertFace(element);
    // Every service message comes back as Xml, JSON cards included.
    if (type == "Xml") return TextElement("Xml", "xml", TextOr(element, "xml"));
    if (type == "Json") return TextElement("Xml", "xml", TextOr(element, "json"));
    if (type == "App") return TextElement("App", "content", TextOr(element, "content"));
    if (type == "Poke") {
        std::string name = TextOr(element, "name");
        return TextElement("Poke", "name", IsKnownPoke(name) ? name : "ChuoYiChuo");
    }
    return std::nullopt;  // Quote and Source: replies use the request's "quote"
}

uint64_t Fnv1a(const std::string& bytes, uint64_t seed) {
    // The seed is XORed into the offset basis, so two seeds give two unrelated 64-bit hashes of
    // the same bytes.
    uint64_t hash = 14695981039346656037ull ^ seed;
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    return hash;
}

}  // namespace

std::vector<Json> ParseOutgoingChain(const Json& chain) {
    if (!chain.is_array()) throw ApiError::BadRequest();
    std::vector<Json> elements;
    // Elements are copied unchanged; only CheckElement's verdict matters here.
    for (const Json& element : chain) {
        CheckElement(element);
        elements.push_back(element);
    }
    return elements;
}

Json ConvertChain(const std::vector<Json>& elements, const ChainContext& context) {
    Json chain = Json::array();
    for (const Json& element : elements) {
        // Order is kept, and elements converted to nothing leave no gap.
        if (std::optional<Json> converted = ConvertElement(element, context)) chain.push_back(*converted);
    }
    return chain;
}

std::string ChainSummary(const Json& chain) {
    std::string text;
    for (const Json& element : chain) {
        const std::string type = element.value("type", "");
        // Types not listed here, such as Source, add nothing to the summary.
        if (type == "Plain")
            text += element.value("text", "");
        else if (type == "Image")
            text += "[mirai:image:" + element.value("imageId", "") + "]";
        else if (type == "FlashImage")
            text += "[mirai:flash:" + element.value("imageId", "") + "]";
        else if (type == "At")
            text += "[mirai:at:" + std::to_string(element.value("target", int64_t{0})) + "]";
        else if (type == "AtAll")
            text += "[mirai:atall]";
        else if (type == "Face")
            text += "[mirai:face:" + std::to_string(element.value("faceId", 0)) + "]";
        else if (type == "Xml")
            text += "[mirai:service:60," + element.value("xml", "") + "]";
        else if (type == "App")
            text += "[mirai:app:" + element.value("content", "") + "]";
        else if (type == "Poke")
            text += "[mirai:poke:" + element.value("name", "") + "]";
        else if (type == "Voice")
            text += "[mirai:voice:" + element.value("voiceId", "") + "]";
    }
    std::string shown;
    // "\r" is dropped and "\n" becomes the two characters \n, so "a\r\nb" shows as a\nb on one
    // line.
    for (char c : text) {
        if (c == '\n')
            shown += "\\n";
        else if (c != '\r')
            shown += c;
    }
    return shown;
}

size_t ChainTextSize(const Json& chain) {
    size_t size = 0;
    for (const Json& element : chain) {
        // Counts these members on every element whatever its type, in UTF-8 bytes, so "你好" counts
        // 6.
        for (const char* member : {"text", "xml", "content"}) size += TextOr(element, member).size();
    }
    return size;
}

std::string ImageIdFor(const std::string& bytes) {
    char id[64];
    // Two seeds give 128 bits. high fills the first three groups (32, 16 and 16 bits), the top 16
    // bits of low the fourth, and the low 48 bits of low the twelve-digit last group.
    uint64_t high = Fnv1a(bytes, 0);
    uint64_t low = Fnv1a(bytes, 0x9E3779B97F4A7C15ull);
    std::snprintf(id, sizeof id, "{%08X-%04X-%04X-%04X-%012llX}.mirai", static_cast<unsigned>(high >> 32),
                  static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                  static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFull));
    return id;
}

std::string VoiceIdFor(const std::string& bytes) { return Md5UpperHex(bytes) + ".amr"; }

std::string ImageUrlFor(const std::string& imageId) {
    // The hex digits of the id's name part: "{0A1B-...}.mirai" gives "0A1B...".
    std::string hex;
    // Without a '.', find returns npos and the whole id is used.
    for (char c : imageId.substr(0, imageId.find('.'))) {
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    }
    return "http://gchat.qpic.cn/gchatpic_new/0/0-0-" + hex + "/0?term=2";
}

}  // namespace vkr::standin
