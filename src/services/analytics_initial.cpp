// AnalyticsInitial. The dependency check is the remote configuration service's; without one
// the family counts as missing.
#include "services/analytics_initial.h"

#include "platform/core/log.h"
#include "platform/services/analytics.h"
#include "platform/services/push.h"
#include "platform/services/remote_config.h"

namespace qv {

// Sends the login event, turns on push token registration and asks for the dependency check, whose
// answer enables data collection whatever its status. Only an available status sets app.
void AnalyticsInitial::start() {
    if (AnalyticsService* a = AnalyticsService::current()) a->log_event("login");
    if (PushService* p = PushService::current()) p->set_token_registration_on_init(true);
    // The answer may arrive after this object is destroyed. on_destroy drops alive_, so the
    // expired weak pointer stops the callback before it touches a member.
    auto answered = [this, alive = std::weak_ptr<bool>(alive_)](DependencyStatus status) {
        if (alive.expired()) return;
        if (AnalyticsService* a = AnalyticsService::current()) a->set_collection_enabled(true);
        if (status == DependencyStatus::kAvailable)
            app = true;
        else
            debug_log("Could not resolve all dependencies: %s", dependency_status_name(status));
    };
    if (RemoteConfigService* rc = RemoteConfigService::current())
        rc->check_dependencies(answered);
    else
        answered(DependencyStatus::kUnavailableMissing);
}

}  // namespace qv
