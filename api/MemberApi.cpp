/*
 * Implements MemberApi, which addresses a member through its group. The override of
 * BeginTargetRequest writes the group's number as "target" and the member's own number as
 * "memberId". Variants add "qq" and "group" for temporary messages, or write the member's number
 * into "target" for a friend send. LoadMember fills the member and its group from event or list
 * JSON.
 */
#include "api/MemberApi.h"

namespace vkr {

std::unique_ptr<ApiBase> MemberApi::Clone() const { return std::make_unique<MemberApi>(*this); }

void MemberApi::BeginTargetRequest() {
    BeginSessionRequest();
    SetLongField("target", group_.GetTarget());
    SetLongField("memberId", GetTarget());
}

SendResult MemberApi::SendTempMessage(const MessageChain& chain) {
    BeginTargetRequest();
    SetChainFields(chain);
    // The server reads the member from "qq" and "group" only.
    SetLongField("qq", GetTarget());
    SetLongField("group", group_.GetTarget());
    return PostSend("sendTempMessage");
}

void MemberApi::BeginTempRequest() {
    BeginTargetRequest();
    SetLongField("group", group_.GetTarget());
    SetLongField("qq", GetTarget());
}

void MemberApi::BeginMemberRequest() {
    BeginTargetRequest();
    // Writes "target" a second time, now with the member's own number, for the friend-message
    // endpoint.
    SetLongField("target", GetTarget());
}

void MemberApi::SetGroup(const GroupApi& group) { group_ = group; }

void MemberApi::LoadMember(const std::string& json) {
    LoadDocument(json);
    SetTarget(GetLongField("id"));
    memberName_ = GetTextField("memberName");
    permission_ = GetTextField("permission");
    const std::string group = GetJsonField("group");
    group_.LoadGroup(group);
    // LoadGroup reloads the group from JSON, so the member's connection is copied onto it
    // afterwards.
    group_.SetConnection(GetConnection());
}

std::int32_t MemberApi::Mute(std::int32_t seconds) {
    BeginTargetRequest();
    // seconds is widened to 64 bits; no range is checked here.
    SetLongField("time", seconds);
    return PostRequest("mute");
}

std::int32_t MemberApi::Unmute() {
    BeginTargetRequest();
    return PostRequest("unmute");
}

std::int32_t MemberApi::Kick(const std::string& message) {
    BeginTargetRequest();
    SetTextField("msg", message);
    return PostRequest("kick");
}

std::int32_t MemberApi::SetMemberInfo(const MemberInfo& info) {
    BeginTargetRequest();
    JsonDocument body;
    body.SetValue("name", info.name);
    body.SetValue("specialTitle", info.specialTitle);
    SetJsonField("config", body.ToText());
    // The server reads the object under "info".
    SetJsonField("info", body.ToText());
    return PostRequest("memberInfo");
}

MemberInfo MemberApi::GetMemberInfo() {
    BeginTargetRequest();
    // All three fields go into the query, and target and memberId are read back from the body just
    // built.
    GetRequest("memberInfo?" + FieldQuery({"sessionKey", "target", "memberId"}));
    MemberInfo info;
    info.name = GetTextField("name");
    info.specialTitle = GetTextField("specialTitle");
    return info;
}

SendResult MemberApi::SendFriendMessage(const MessageChain& chain) {
    BeginMemberRequest();
    SetChainFields(chain);
    return PostSend("sendFriendMessage");
}

SendResult MemberApi::SendTempMessageWithQq(const MessageChain& chain) {
    BeginTempRequest();
    SetChainFields(chain);
    return PostSend("sendTempMessage");
}

}  // namespace vkr
