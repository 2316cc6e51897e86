/*
 * Implements GroupApi's requests, each of which starts with BeginTargetRequest, so the body holds
 * the session key and the group's number as "target". Sends and configuration changes are POSTed;
 * the member list and the configuration are read with GET queries built from those same fields.
 * LoadGroup fills the object from a group's JSON.
 */
#include "api/GroupApi.h"

#include "api/MemberApi.h"

namespace vkr {

std::unique_ptr<ApiBase> GroupApi::Clone() const { return std::make_unique<GroupApi>(*this); }

SendResult GroupApi::SendGroupMessage(const MessageChain& chain) {
    BeginTargetRequest();
    SetChainFields(chain);
    return PostSend("sendGroupMessage");
}

void GroupApi::LoadGroup(const std::string& json) {
    LoadDocument(json);
    // The group's number becomes the target, so later requests address this group.
    SetTarget(GetLongField("id"));
    name_ = GetTextField("name");
    permission_ = GetTextField("permission");
}

void GroupApi::MemberList(std::vector<MemberApi>& list) {
    BeginTargetRequest();
    GetRequest("memberList?" + FieldQuery({"sessionKey", "target"}));
    // Each member first copies this group; LoadMember then reloads that group from the element's
    // "group" member.
    ReadItems(list, [this](MemberApi& member, const std::string& json) {
        member.SetGroup(*this);
        member.LoadMember(json);
    });
}

// Builds the member locally without any request; it gets this group's connection.
MemberApi GroupApi::GetMember(std::int64_t qq) const {
    MemberApi member;
    member.SetTarget(qq);
    member.SetConnection(GetConnection());
    member.SetGroup(*this);
    return member;
}

std::int32_t GroupApi::MuteAll(bool mute) {
    BeginTargetRequest();
    return PostRequest(mute ? "muteAll" : "unmuteAll");
}

std::int32_t GroupApi::Kick() {
    BeginTargetRequest();
    return PostRequest("kick");
}

std::int32_t GroupApi::SetGroupConfig(const GroupConfig& config) {
    BeginTargetRequest();
    JsonDocument body;
    body.SetValue("name", config.name);
    body.SetValue("announcement", config.announcement);
    body.SetBool("confessTalk", config.confessTalk);
    body.SetBool("allowMemberInvite", config.allowMemberInvite);
    body.SetBool("autoApprove", config.autoApprove);
    body.SetBool("anonymousChat", config.anonymousChat);
    SetJsonField("config", body.ToText());
    return PostRequest("groupConfig");
}

GroupConfig GroupApi::GetGroupConfig() {
    BeginTargetRequest();
    // The GET's result code is not checked; the fields are read from whatever the answer holds.
    GetRequest("groupConfig?" + FieldQuery({"sessionKey", "target"}));
    GroupConfig config;
    config.name = GetTextField("name");
    config.announcement = GetTextField("announcement");
    config.confessTalk = GetLogicalField("confessTalk");
    config.allowMemberInvite = GetLogicalField("allowMemberInvite");
    config.autoApprove = GetLogicalField("autoApprove");
    config.anonymousChat = GetLogicalField("anonymousChat");
    return config;
}

}  // namespace vkr
