// RemoteConfig. Continuations hold the instance weakly: one that is gone when an answer
// arrives is skipped. A fetch also goes into the trace as {"ev":"config","ok":..}.
#include "services/remote_config.h"

#include <cstdio>

#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace qv {

namespace {
// Start-up runs from a dependency check to setting the defaults, while a fetch followed by
// activation runs separately on request. Each step continues in a callback, and the alive_ token,
// dropped in on_destroy(), tells those callbacks whether the object may still be touched.
// FetchDataAsync() also returns a task that the caller can poll.
RemoteConfigService* service() { return RemoteConfigService::current(); }

void trace_config(bool ok, const char* what) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("config");
    l.boolean("ok", ok).str("what", what);
    t.emit(l);
}
}  // namespace

void RemoteConfig::start() {
    RemoteConfigService* s = service();
    if (!s) {
        debug_log("Could not resolve all RemoteConfig dependencies: %s",
                  dependency_status_name(DependencyStatus::kUnavailableMissing));
        // Leaves dependencyStatus and isRemoteConfigReady at their initial values.
        return;
    }
    // The callback must capture a weak copy: a shared one would keep the token alive by itself,
    // and expired() would never become true.
    std::weak_ptr<bool> alive = alive_;
    s->check_dependencies([this, alive](DependencyStatus status) {
        if (alive.expired()) return;
        dependencyStatus = status;
        if (status == DependencyStatus::kAvailable)
            InitializeRemoteConfig();
        else
            debug_log("Could not resolve all RemoteConfig dependencies: %s", dependency_status_name(status));
    });
}

// Pending callbacks hold only weak copies, so dropping the token here makes them return before
// they use this.
void RemoteConfig::on_destroy() { alive_.reset(); }

void RemoteConfig::InitializeRemoteConfig() {
    std::weak_ptr<bool> alive = alive_;
    // Readiness is set in the continuation, so isRemoteConfigReady is still false if the service
    // answers after this method returns.
    service()->set_defaults({}, [this, alive] {
        if (alive.expired()) return;
        debug_log("RemoteConfig configured and ready!");
        isRemoteConfigReady = true;
    });
}

void RemoteConfig::FetchRemoteConfig() { FetchDataAsync(); }

// Not guarded by isRemoteConfigReady: the service is asked even when the start-up check failed.
std::shared_ptr<FetchTask> RemoteConfig::FetchDataAsync() {
    debug_log("Fetching data...");
    auto task = std::make_shared<FetchTask>();
    RemoteConfigService* s = service();
    if (!s) {
        debug_log("Remote configuration: no service in this build; nothing is fetched");
        // This task keeps kPending and done == false, so those values alone do not prove that a
        // fetch is under way.
        return task;
    }
    std::weak_ptr<bool> alive = alive_;
    s->fetch(0, [this, alive, task](TaskOutcome outcome) {
        // The outcome is stored first because FetchComplete() reads it from the task. done comes
        // last, so whoever sees it set knows the handling has run, and it is set even when the
        // object is gone. Activation may still be pending at that point.
        task->outcome = outcome;
        if (!alive.expired()) FetchComplete(task);
        task->done = true;
    });
    return task;
}

void RemoteConfig::FetchComplete(const std::shared_ptr<FetchTask>& fetchTask) {
    // The task's outcome only chooses a log line; the service's own fetch status below decides
    // about activation. For example, kCompleted together with a kFailure status logs a completed
    // fetch, then takes the failure branch and activates nothing.
    switch (fetchTask->outcome) {
        case TaskOutcome::kCanceled: debug_log("Fetch canceled."); break;
        case TaskOutcome::kFaulted: debug_log("Fetch encountered an error."); break;
        case TaskOutcome::kCompleted: debug_log("Fetch completed successfully!"); break;
        case TaskOutcome::kPending: break;
    }
    RemoteConfigService* s = service();
    const FetchInfo info = s->info();
    switch (info.status) {
        case LastFetchStatus::kPending: debug_log("Latest Fetch call still pending."); break;
        case LastFetchStatus::kFailure:
            if (info.reason == FetchFailureReason::kThrottled)
                debug_log("Fetch throttled until %s", info.throttled_until.to_string().c_str());
            else if (info.reason == FetchFailureReason::kError)
                debug_log("Fetch failed for unknown reason");
            // An invalid fetch has no log line above but is still traced; a reason that is neither
            // throttled nor invalid is traced as "error".
            trace_config(false, info.reason == FetchFailureReason::kThrottled ? "throttled"
                                : info.reason == FetchFailureReason::kInvalid ? "invalid"
                                                                              : "error");
            break;
        case LastFetchStatus::kSuccess: {
            std::weak_ptr<bool> alive = alive_;
            // Formatted now and copied into the callback, because info is a local that may be gone
            // when activation answers.
            const std::string when = info.last_success.to_string();
            s->activate([alive, when](bool) {
                if (alive.expired()) return;
                debug_log("Remote data loaded and ready (last fetch time %s).", when.c_str());
                trace_config(true, "activated");
            });
            break;
        }
    }
}

void RemoteConfig::ShowData() {
    RemoteConfigService* s = service();
    // Without a service the dump shows 0 and False, so these lines alone do not tell a missing
    // service from real values of 0 and false.
    const double version = s ? s->get_double("force_update_current_version") : 0;
    const bool required = s && s->get_bool("force_update_required");
    debug_log("force_update_current_version: %g", version);
    debug_log("force_update_required: %s", required ? "True" : "False");
}

}  // namespace qv
