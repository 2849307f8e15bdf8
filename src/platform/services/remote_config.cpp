// HttpRemoteConfig. The transfer runs on the web client's worker; its answer is read here
// on the main thread, where the waiting routine of the request delivers it.
#include "platform/services/remote_config.h"

#include <cmath>
#include <cstdlib>

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/services/main_thread_queue.h"

namespace qv {

namespace {
// Fetches a flat JSON page of settings and answers typed lookups from it. A page passes through
// two stages: finished stores a good one in fetched_, and lookups see it only after activate moves
// it to active_; keys missing there fall back to defaults_. A fetch that fails or brings a bad
// page leaves both stages as they were, and info_ records how the last attempt ended.
RemoteConfigService* g_RemoteConfigService = nullptr;
}

RemoteConfigService* RemoteConfigService::current() { return g_RemoteConfigService; }
void RemoteConfigService::install(RemoteConfigService* s) { g_RemoteConfigService = s; }

const char* dependency_status_name(DependencyStatus s) {
    switch (s) {
        case DependencyStatus::kAvailable: return "Available";
        case DependencyStatus::kUnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::kUnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::kUnavailableOther: return "UnavailableOther";
    }
    // Reached only by a value outside the enum.
    return "UnavailableOther";
}

HttpRemoteConfig::HttpRemoteConfig(WebClient& web, std::string url, MainThreadQueue* queue,
                                   std::function<double()> now, int timeout_ms)
    : web_(web), url_(std::move(url)), queue_(queue), now_(std::move(now)), timeout_ms_(timeout_ms) {}

// Without a queue the callback runs before the calling method returns, so callers must not count
// on it coming later.
void HttpRemoteConfig::later(std::function<void()> fn) {
    if (queue_)
        queue_->post(std::move(fn));
    else
        fn();
}

// Everything the desktop service needs is in the game itself.
void HttpRemoteConfig::check_dependencies(std::function<void(DependencyStatus)> done) {
    later([done] { done(DependencyStatus::kAvailable); });
}

void HttpRemoteConfig::set_defaults(FlatObject defaults, std::function<void()> done) {
    // Replaces the whole set and takes effect at once; only the callback waits for the queue.
    defaults_ = std::move(defaults);
    later(std::move(done));
}

void HttpRemoteConfig::fetch(int, std::function<void(TaskOutcome)> done) {
    // The cache is never used: every fetch that is not throttled asks the server.
    if (url_.empty()) {
        debug_log("Remote configuration: no address is set; nothing is fetched");
        return;
    }
    const double now = now_ ? now_() : 0;
    if (request_ || now - last_fetch_ < kThrottleSeconds) {
        info_.status = LastFetchStatus::kFailure;
        info_.reason = FetchFailureReason::kThrottled;
        // Rounded up so that the wait is not cut short: with a window of 60, a last fetch at 100
        // and now at 130.5, 29.5 seconds remain and 30 are used.
        info_.throttled_until = LocalClock::current().now_plus_seconds(
            int64_t(std::ceil(last_fetch_ + kThrottleSeconds - now)));
        later([done] { done(TaskOutcome::kFaulted); });
        return;
    }
    // Counted from the start of the attempt, so a fetch that fails also holds back the next one.
    last_fetch_ = now;
    ++fetches_;
    info_.status = LastFetchStatus::kPending;
    info_.reason = FetchFailureReason::kNone;
    request_ = web_.get(url_, timeout_ms_);
    // The web client delivers on the main thread; poll its request from a queued step each
    // frame until it is done (a fetch is rare, the check is a flag read).
    std::weak_ptr<bool> alive = alive_;
    // The step holds its own reference because finished clears request_ while still reading the
    // answer.
    WebRequestPtr r = request_;
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [this, alive, r, done, poll] {
        // The step may outlive the service in the queue, so this test must come before any use of
        // a member.
        if (alive.expired()) return;
        if (!r->done()) {
            if (queue_) queue_->post(*poll);
            return;
        }
        finished(*r, done);
        *poll = nullptr;  // breaks the cycle
    };
    if (r->done() || !queue_)
        finished(*r, done);
    else
        queue_->post(*poll);
}

void HttpRemoteConfig::finished(const WebRequest& r, const std::function<void(TaskOutcome)>& done) {
    // Cleared first so that done finds no fetch in flight.
    request_ = nullptr;
    if (!r.ok()) {
        debug_log("Remote configuration: the fetch from %s failed: %s", url_.c_str(), r.error().c_str());
        info_.status = LastFetchStatus::kFailure;
        info_.reason = FetchFailureReason::kError;
        done(TaskOutcome::kFaulted);
        return;
    }
    // Parsed into a local, so a bad page does not disturb one fetched earlier and not yet
    // activated.
    FlatObject page;
    std::string why;
    if (!parse_flat_json(r.body(), page, why)) {
        debug_log("Remote configuration: refused the page from %s (%s); the active values stay", url_.c_str(),
                  why.c_str());
        info_.status = LastFetchStatus::kFailure;
        info_.reason = FetchFailureReason::kInvalid;
        done(TaskOutcome::kFaulted);
        return;
    }
    fetched_ = std::move(page);
    have_fetched_ = true;
    info_.status = LastFetchStatus::kSuccess;
    info_.reason = FetchFailureReason::kNone;
    info_.last_success = LocalClock::current().now();
    done(TaskOutcome::kCompleted);
}

void HttpRemoteConfig::activate(std::function<void(bool)> done) {
    // True when a page was waiting, even if its values equal the old ones; a second activate after
    // one fetch reports false.
    bool changed = have_fetched_;
    if (have_fetched_) {
        // The page replaces the old one whole, so a key it lacks falls back to its default.
        active_ = std::move(fetched_);
        fetched_.clear();
        have_fetched_ = false;
    }
    later([done, changed] { done(changed); });
}

// An active value hides the default of the same name. The pointer leads into the map, so it must
// not be kept across set_defaults or activate.
const FlatValue* HttpRemoteConfig::find(std::string_view key) const {
    if (auto it = active_.find(key); it != active_.end()) return &it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return &it->second;
    return nullptr;
}

double HttpRemoteConfig::get_double(std::string_view key) const {
    const FlatValue* v = find(key);
    if (!v) return 0;
    if (auto* d = std::get_if<double>(v)) return *d;
    if (auto* b = std::get_if<bool>(v)) return *b ? 1 : 0;
    const std::string& s = std::get<std::string>(*v);
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    // The whole string must be a number: "2.5" gives 2.5, while "2.5x" gives 0.
    return !s.empty() && end && *end == 0 ? d : 0;
}

bool HttpRemoteConfig::get_bool(std::string_view key) const {
    const FlatValue* v = find(key);
    if (!v) return false;
    if (auto* b = std::get_if<bool>(v)) return *b;
    if (auto* d = std::get_if<double>(v)) return *d != 0;
    const std::string& s = std::get<std::string>(*v);
    // An exact match, so "TRUE" and "yes" are both false.
    return s == "true" || s == "1";
}

void HttpRemoteConfig::dump(JsonWriter& w) const {
    w.begin_object();
    w.key("url").value(url_);
    w.key("fetches").value(fetches_);
    w.key("fetching").value(request_ != nullptr);
    const char* st = info_.status == LastFetchStatus::kSuccess   ? "success"
                     : info_.status == LastFetchStatus::kFailure ? "failure"
                                                                 : "pending";
    w.key("lastFetch").value(st);
    w.key("active").begin_object();
    // Defaults and a page not yet activated are left out.
    for (const auto& [k, v] : active_) {
        w.key(k);
        if (auto* d = std::get_if<double>(&v)) w.value(*d);
        else if (auto* b = std::get_if<bool>(&v)) w.value(*b);
        else w.value(std::get<std::string>(v));
    }
    w.end_object();
    w.end_object();
}

}  // namespace qv
