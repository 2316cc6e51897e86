/*
 * Names permissions and message kinds for JSON, finds group members, and decides mute state and
 * rank between permissions. FriendJson, GroupJson and MemberJson build the shapes the plug-in
 * sends, and MemberJson nests GroupJson for the member's group.
 */
#include "tools/mirai-standin/Contacts.h"

namespace vkr::standin {

std::string PermissionName(Permission permission) {
    switch (permission) {
        case Permission::Owner: return "OWNER";
        case Permission::Administrator: return "ADMINISTRATOR";
        case Permission::Member: return "MEMBER";
    }
    return "MEMBER";
}

// A linear scan that returns the first member with this id, or nullptr; the bot itself is never
// found here.
Member* Group::FindMember(int64_t memberId) {
    for (Member& member : members) {
        if (member.id == memberId) return &member;
    }
    return nullptr;
}

const Member* Group::FindMember(int64_t memberId) const { return const_cast<Group*>(this)->FindMember(memberId); }

bool Group::BotIsMuted(int64_t now) const {
    // Either a timed mute still running, or a mute-all that only plain members feel: with muteAll
    // set and the bot an Administrator, it is muted only while botMutedUntil > now.
    return botMutedUntil > now || (muteAll && botPermission == Permission::Member);
}

std::string MessageTypeName(MessageKind kind) {
    switch (kind) {
        case MessageKind::Friend: return "FriendMessage";
        case MessageKind::Group: return "GroupMessage";
        case MessageKind::Temp: return "TempMessage";
    }
    return "FriendMessage";
}

Json FriendJson(const Friend& contact) {
    Json json;
    json["id"] = contact.id;
    json["nickname"] = contact.nickname;
    json["remark"] = contact.remark;
    return json;
}

Json GroupJson(const Group& group) {
    Json json;
    json["id"] = group.id;
    json["name"] = group.name;
    json["permission"] = PermissionName(group.botPermission);
    return json;
}

Json MemberJson(const Member& member, const Group& group) {
    Json json;
    json["id"] = member.id;
    // An empty card falls back to the nickname.
    json["memberName"] = member.card.empty() ? member.nickname : member.card;
    json["permission"] = PermissionName(member.permission);
    json["group"] = GroupJson(group);
    return json;
}

bool Outranks(Permission actor, Permission target) {
    // Owner over Owner is false, and so is Administrator over Administrator; a Member outranks no
    // one.
    if (actor == Permission::Owner) return target != Permission::Owner;
    if (actor == Permission::Administrator) return target == Permission::Member;
    return false;
}

}  // namespace vkr::standin
