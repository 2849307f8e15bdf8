// Local notifications as the game talks to them: one registered channel, notifications sent
// on it with a fire time, their status, and cancelling all. The desktop one keeps the
// schedule itself and hands each due notification to a presenter: the freedesktop
// notification server through libnotify when there is one, the log otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/local_clock.h"

namespace qv {

class JsonWriter;

enum class Importance : uint8_t { kNone, kLow, kDefault, kHigh };
enum class LockScreenVisibility : uint8_t { kSecret, kPrivate, kPublic };
enum class NotificationStatus : uint8_t { kUnavailable, kUnknown, kScheduled, kDelivered };

struct NotificationChannel {
    std::string id, name, description;
    Importance importance = Importance::kDefault;
    bool can_bypass_dnd = false, can_show_badge = false, enable_lights = false, enable_vibration = false;
    LockScreenVisibility lock_screen = LockScreenVisibility::kPrivate;
};

struct Notification {
    std::string title, text;
    LocalDateTime fire_time;
    std::string small_icon, large_icon;  // empty: the app's own
};

class NotificationService {
public:
    virtual ~NotificationService() = default;
    virtual void register_channel(const NotificationChannel& channel) = 0;
    // The notification's id; -1 when the channel is not registered.
    virtual int send(const Notification& n, std::string_view channel_id) = 0;
    virtual NotificationStatus status(int id) const = 0;
    // Every notification of the app: those shown and those still waiting.
    virtual void cancel_all() = 0;

    static NotificationService* current();
    static void install(NotificationService* s);
};

// Where a due notification is shown.
class NotificationPresenter {
public:
    virtual ~NotificationPresenter() = default;
    virtual const char* name() const = 0;
    // False when it could not be shown.
    virtual bool show(const Notification& n, const NotificationChannel& channel) = 0;
    virtual void close_all() = 0;
};

// Writes each notification to the debug log: a desktop without a notification server,
// headless runs and tests. It keeps what it showed.
class LoggedNotifications final : public NotificationPresenter {
public:
    const char* name() const override { return "log"; }
    bool show(const Notification& n, const NotificationChannel& channel) override;
    void close_all() override { ++closed; }
    std::vector<Notification> shown;
    int closed = 0;
};

// The schedule: due notifications are shown after the frame's update, on the main thread.
// Fire times are read on the local clock when sent and waited out on game time, so a
// headless run replays them to the frame.
class ScheduledNotifications final : public NotificationService, public EngineModule {
public:
    ScheduledNotifications(NotificationPresenter& presenter, Engine& engine);

    void register_channel(const NotificationChannel& channel) override;
    int send(const Notification& n, std::string_view channel_id) override;
    NotificationStatus status(int id) const override;
    void cancel_all() override;
    void after_update() override;

    const NotificationChannel* channel(std::string_view id) const;
    size_t scheduled() const;
    int delivered() const { return delivered_; }
    void dump(JsonWriter& w) const;

private:
    struct Entry {
        int id;
        double due;  // unscaled game seconds
        Notification n;
        size_t channel;
        NotificationStatus status;
    };
    NotificationPresenter& presenter_;
    Engine& engine_;
    std::vector<NotificationChannel> channels_;
    std::vector<Entry> entries_;
    int next_id_ = 1;
    int delivered_ = 0;
};

}  // namespace qv
