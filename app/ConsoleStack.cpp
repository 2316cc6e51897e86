/*
 * Builds the whole stack through its member initializers, in declaration order, and passes the
 * front end's one-off actions (greeting, update-source refresh, Java check, closing) on to the
 * parts that carry them out. services_ is filled from paneModel_, eventPump_, log_ and
 * runDirectory_, which are declared before it and so already built. The host and the parts after
 * it are then given services_. The stop source closing_ links BeginClosing to a running Java check
 * through its token.
 */
#include "app/ConsoleStack.h"

#include "app/FirstRun.h"
#include "console/EnvironmentCheck.h"
#include "update/UpdateSource.h"

namespace vkr {

// The host's shutdown hook calls botCore_.Shutdown(). botCore_ is declared first, so it is built
// before every holder of that hook and destroyed after all of them.
ConsoleStack::ConsoleStack(const RunDirectory& runDirectory, UpdateEndpoints endpoints, ConsoleView& view,
                           DialogService& dialogs)
    : runDirectory_(runDirectory),
      log_(runDirectory_),
      updateEndpoints_(std::move(endpoints)),
      services_{paneModel_, view, dialogs, eventPump_, log_, runDirectory_},
      host_(pipe_, serverInfo_, services_, [this] { botCore_.Shutdown(); }),
      keyRewrite_(host_, services_),
      portRepair_(host_, services_),
      launchRoutine_(host_, portRepair_, serverInfo_, services_, AccountManager::LinkTo(botCore_),
                     runDirectory_.Folder()),
      commandHandler_(host_, keyRewrite_, portRepair_, services_),
      accountManager_(botCore_, serverInfo_, dialogs, paneModel_, log_, runDirectory_) {
    botCore_.SetEventPump(&eventPump_);  // a handler's message box is served while polling stops
}

void ConsoleStack::Greet() { FirstRun(runDirectory_, services_.dialogs, log_).OnMainWindowCreated(); }

void ConsoleStack::RefreshUpdateSource() {
    vkr::RefreshUpdateSource(services_.dialogs, log_, updateEndpoints_, runDirectory_, &eventPump_);
}

// The check gets closing_'s token, so a later BeginClosing ends a check that is still waiting.
void ConsoleStack::CheckEnvironment() { EnvironmentCheck(services_, closing_.get_token()).Run(); }

void ConsoleStack::BeginClosing() { closing_.request_stop(); }

// The stop is requested first, so a waiting Java check sees it before the launch routine, the key
// rewrite and then the host are stopped, in that order.
void ConsoleStack::RunCloseSteps() {
    BeginClosing();
    launchRoutine_.Shutdown();
    keyRewrite_.Shutdown();
    host_.Stop();
}

}  // namespace vkr
