/*
 * Implements the session calls by filling the request document inherited from ApiObject and
 * sending one endpoint per method. Authenticate stores the returned "session" as the key that
 * later requests use, and Verify stores the account as the target that Release reads back.
 * GetFriend and GetGroup build their objects from this session's connection without sending
 * anything. The list calls and MessageFromId parse the answer of the GetRequest just before them.
 */
#include "api/Session.h"

#include "api/ResultCode.h"

namespace vkr {

// Copies the whole session, stored key and target included, for code that holds it as ApiBase.
std::unique_ptr<ApiBase> Session::Clone() const { return std::make_unique<Session>(*this); }

std::int32_t Session::Release() {
    BeginSessionRequest();
    // The account is the target Verify set.
    SetLongField("qq", GetTarget());
    return PostRequest("release");
}

void Session::SetServer(const std::string& baseUrl) { SetServerAddress(baseUrl); }

bool Session::Auth(const std::string& authKey) { return Authenticate(authKey) == kCodeSuccess; }

std::int32_t Session::Authenticate(const std::string& authKey) {
    ClearDocument();
    SetTextField("authKey", authKey);
    const std::int32_t code = PostRequest("auth");
    if (code != kCodeSuccess) return code;
    const std::string session = GetTextField("session");
    // A success without "session" is reported as kCodeIncomplete, and the stored key is left as it
    // was.
    if (session.empty()) return kCodeIncomplete;
    SetSessionKey(session);
    return kCodeSuccess;
}

std::int32_t Session::Verify(std::int64_t qq) {
    SetTarget(qq);
    BeginSessionRequest();
    SetLongField("qq", qq);
    return PostRequest("verify");
}

FriendApi Session::GetFriend(std::int64_t qq) const {
    FriendApi friendApi;
    friendApi.SetTarget(qq);
    friendApi.SetConnection(GetConnection());
    return friendApi;
}

GroupApi Session::GetGroup(std::int64_t group) const {
    GroupApi groupApi;
    groupApi.SetTarget(group);
    groupApi.SetConnection(GetConnection());
    return groupApi;
}

std::int32_t Session::Recall(std::int64_t messageId) {
    BeginSessionRequest();
    SetLongField("target", messageId);
    return PostRequest("recall");
}

MessageChain Session::MessageFromId(std::int64_t messageId) {
    BeginSessionRequest();
    // The key and the id travel in the query string of the GET.
    GetRequest("messageFromId?sessionKey=" + GetSessionKey() + "&id=" + std::to_string(messageId));
    std::string chainJson = GetJsonField("messageChain");
    // The top level is tried first, then "data"; when both are empty, Load gets empty text, giving
    // no elements and quote id 0.
    if (chainJson.empty()) chainJson = GetJsonField("data.messageChain");
    MessageChain chain;
    chain.Load(chainJson);
    return chain;
}

// Without a "Source" the id is -1, and that value is sent to recall as is.
std::int32_t Session::RecallMessage(MessageChain& chain) { return Recall(chain.GetSourceId()); }

void Session::FriendList(std::vector<FriendApi>& list) {
    GetRequest("friendList?sessionKey=" + GetSessionKey());
    // ReadItems feeds each item's JSON to the lambda, which loads it into one FriendApi.
    ReadItems(list, [](FriendApi& friendApi, const std::string& json) { friendApi.LoadFriend(json); });
}

void Session::GroupList(std::vector<GroupApi>& list) {
    GetRequest("groupList?sessionKey=" + GetSessionKey());
    ReadItems(list, [](GroupApi& group, const std::string& json) { group.LoadGroup(json); });
}

std::string Session::UploadImage(const std::string& imageBytes, const std::string& kind) {
    // The image is always labelled "abc.jpg" and image/jpeg, whatever its bytes are.
    const std::vector<FormPart> parts = {
        {"sessionKey", "", "8bit", "text/plain; charset=UTF-8", GetSessionKey()},
        {"type", "", "8bit", "text/plain; charset=UTF-8", kind},
        {"img", "abc.jpg", "binary", "image/jpeg", imageBytes},
    };
    JsonDocument answer;
    // Sent straight through the connection's HTTP client, so the answer is parsed into a local
    // document rather than the inherited one.
    answer.Parse(Connection().httpClient.PostMultipartPath("uploadImage", parts));
    return answer.GetText("imageId");
}

}  // namespace vkr
