// Remote configuration as the game talks to it: a dependency check, in-app defaults, a fetch
// with a cache expiry, the last fetch's information, activation, and typed reads. Every
// answer reaches the caller on the main thread. The desktop one fetches a JSON object over
// HTTP(S) from an address that is a setting; without one it fetches nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/services/flat_json.h"
#include "platform/services/local_clock.h"
#include "platform/services/web_request.h"

namespace qv {

class JsonWriter;
class MainThreadQueue;

enum class DependencyStatus : uint8_t { kAvailable, kUnavailableDisabled, kUnavailableMissing, kUnavailableOther };
const char* dependency_status_name(DependencyStatus s);

enum class LastFetchStatus : uint8_t { kSuccess, kFailure, kPending };
enum class FetchFailureReason : uint8_t { kNone, kInvalid, kThrottled, kError };

struct FetchInfo {
    LastFetchStatus status = LastFetchStatus::kPending;
    FetchFailureReason reason = FetchFailureReason::kNone;
    LocalDateTime throttled_until{};
    LocalDateTime last_success{};  // zero before the first
};

// What a fetch's task ended as.
enum class TaskOutcome : uint8_t { kPending, kCanceled, kFaulted, kCompleted };

class RemoteConfigService {
public:
    virtual ~RemoteConfigService() = default;
    virtual void check_dependencies(std::function<void(DependencyStatus)> done) = 0;
    virtual void set_defaults(FlatObject defaults, std::function<void()> done) = 0;
    // `done` gets the outcome once the fetch has ended; never, when it cannot start at all.
    virtual void fetch(int cache_expiry_seconds, std::function<void(TaskOutcome)> done) = 0;
    virtual FetchInfo info() const = 0;
    virtual void activate(std::function<void(bool)> done) = 0;
    // Active values, then defaults; 0 and false when neither has the key.
    virtual double get_double(std::string_view key) const = 0;
    virtual bool get_bool(std::string_view key) const = 0;

    // The one the app installed; null when the game runs without one.
    static RemoteConfigService* current();
    static void install(RemoteConfigService* s);
};

// The desktop service on a web client. A fetch within kThrottleSeconds of the last one is
// throttled; a page that is not a flat JSON object is refused (the active values stay).
class HttpRemoteConfig final : public RemoteConfigService {
public:
    static constexpr int kThrottleSeconds = 10;
    static constexpr int kTimeoutMs = 4000;

    // `now` is the seconds clock throttling runs on (game time in the app).
    HttpRemoteConfig(WebClient& web, std::string url, MainThreadQueue* queue, std::function<double()> now,
                     int timeout_ms = kTimeoutMs);

    void check_dependencies(std::function<void(DependencyStatus)> done) override;
    void set_defaults(FlatObject defaults, std::function<void()> done) override;
    void fetch(int cache_expiry_seconds, std::function<void(TaskOutcome)> done) override;
    FetchInfo info() const override { return info_; }
    void activate(std::function<void(bool)> done) override;
    double get_double(std::string_view key) const override;
    bool get_bool(std::string_view key) const override;

    const std::string& url() const { return url_; }
    void set_url(std::string url) { url_ = std::move(url); }
    bool fetching() const { return request_ != nullptr; }
    size_t active_count() const { return active_.size(); }
    void dump(JsonWriter& w) const;

private:
    void later(std::function<void()> fn);
    void finished(const WebRequest& r, const std::function<void(TaskOutcome)>& done);
    const FlatValue* find(std::string_view key) const;

    WebClient& web_;
    std::string url_;
    MainThreadQueue* queue_;
    std::function<double()> now_;
    int timeout_ms_;
    FlatObject defaults_, fetched_, active_;
    bool have_fetched_ = false;
    FetchInfo info_;
    WebRequestPtr request_;
    double last_fetch_ = -1e9;
    int fetches_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace qv
