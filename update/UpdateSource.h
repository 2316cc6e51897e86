#pragma once
// The update-source refresh behind the menu command "更新源": fetches the list
// from the update server and stores it, in CP936, as "\MConfig\source.vkr".
//
// Only a successful (2xx) answer that is an update list (UpdateList::Problem)
// replaces the stored list, and the replacement is atomic; on any failure the old list stays, an ERROR line is
// logged and the user is told that the refresh failed (instead of the
// success message).
#include <filesystem>
#include <string>

#include "platform/RunDirectory.h"

namespace vkr {

class DialogService;
class EventPump;
class LogWriter;
struct UpdateEndpoints;

// runDirectory: the tree holding "MConfig".
// eventPump: when given, the request runs beside the window, which keeps
// serving its events until the answer is in.
// timeoutSeconds: 0 or less means the page fetch's 30 seconds.
// Returns true when the list was stored.
bool RefreshUpdateSource(DialogService& dialogs, LogWriter& log, const UpdateEndpoints& endpoints,
                         const RunDirectory& runDirectory, EventPump* eventPump = nullptr, int timeoutSeconds = 0);

}  // namespace vkr
