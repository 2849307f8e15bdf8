// The notification schedule. Entries are few (one a push message); delivered ones stay
// listed for their status until cancel_all.
#include "platform/services/notifications.h"

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"

namespace qv {

namespace {
// Turns a wall-clock fire time into a due moment on the engine's clock and hands the notification
// to the presenter once that moment has passed. A channel must be registered before anything is
// sent on it, since send stores the channel's index in the entry. after_update walks the entries
// and moves the due ones from scheduled to delivered, while status, scheduled and dump read the
// same state.
NotificationService* g_notifications = nullptr;
}

NotificationService* NotificationService::current() { return g_notifications; }
void NotificationService::install(NotificationService* s) { g_notifications = s; }

bool LoggedNotifications::show(const Notification& n, const NotificationChannel& channel) {
    debug_log("Notification on %s: %s - %s", channel.id.c_str(), n.title.c_str(), n.text.c_str());
    shown.push_back(n);
    return true;
}

ScheduledNotifications::ScheduledNotifications(NotificationPresenter& presenter, Engine& engine)
    : presenter_(presenter), engine_(engine) {
    entries_.reserve(16);
}

void ScheduledNotifications::register_channel(const NotificationChannel& c) {
    for (NotificationChannel& have : channels_)
        if (have.id == c.id) {
            // Overwriting in place keeps the indexes held by entries valid, so a waiting
            // notification is shown with the channel's newer settings.
            have = c;
            return;
        }
    channels_.push_back(c);
}

const NotificationChannel* ScheduledNotifications::channel(std::string_view id) const {
    for (const NotificationChannel& c : channels_)
        if (c.id == id) return &c;
    return nullptr;
}

int ScheduledNotifications::send(const Notification& n, std::string_view channel_id) {
    size_t ch = channels_.size();
    for (size_t i = 0; i < channels_.size(); ++i)
        if (channels_[i].id == channel_id) ch = i;
    if (ch == channels_.size()) {
        debug_log("Notifications: no channel %.*s", int(channel_id.size()), channel_id.data());
        return -1;
    }
    // A wait in clock seconds is added to game time: sent at 10:00:00 for 10:05:00 with
    // unscaled_time at 12.5, it is due at 312.5. A fire time already past gives a wait of 0 and is
    // shown at the next after_update.
    const int64_t wait = to_seconds(n.fire_time) - to_seconds(LocalClock::current().now());
    const double due = engine_.time().unscaled_time + double(wait > 0 ? wait : 0);
    entries_.push_back({next_id_, due, n, ch, NotificationStatus::kScheduled});
    // cancel_all does not reset the counter, so an old id cannot match a newer notification.
    return next_id_++;
}

NotificationStatus ScheduledNotifications::status(int id) const {
    for (const Entry& e : entries_)
        if (e.id == id) return e.status;
    return NotificationStatus::kUnknown;
}

void ScheduledNotifications::cancel_all() {
    entries_.clear();
    presenter_.close_all();
}

size_t ScheduledNotifications::scheduled() const {
    size_t n = 0;
    for (const Entry& e : entries_) n += e.status == NotificationStatus::kScheduled;
    return n;
}

void ScheduledNotifications::after_update() {
    const double now = engine_.time().unscaled_time;
    for (Entry& e : entries_) {
        if (e.status != NotificationStatus::kScheduled || e.due > now + 1e-9) continue;
        // Marked before showing and whatever show returns, so a notification that could not be
        // shown is not tried again and still counts as delivered.
        e.status = NotificationStatus::kDelivered;
        const bool shown = presenter_.show(e.n, channels_[e.channel]);
        ++delivered_;
        Trace& t = trace();
        if (t.enabled()) {
            JsonLine l = t.begin("notify");
            l.str("title", e.n.title).str("channel", channels_[e.channel].id).str("via", presenter_.name());
            l.boolean("shown", shown);
            t.emit(l);
        }
    }
}

void ScheduledNotifications::dump(JsonWriter& w) const {
    w.begin_object();
    w.key("presenter").value(presenter_.name());
    w.key("channels").begin_array();
    for (const NotificationChannel& c : channels_) w.value(c.id);
    w.end_array();
    w.key("scheduled").value(int64_t(scheduled()));
    // Survives cancel_all, unlike the scheduled count, which is taken from the list.
    w.key("delivered").value(delivered_);
    w.end_object();
}

}  // namespace qv
