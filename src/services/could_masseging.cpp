// CouldMasseging. The token is a credential of the push service: it is never written out.
#include "services/could_masseging.h"

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/services/local_clock.h"
#include "platform/services/notifications.h"
#include "platform/services/push.h"

namespace qv {

// Subscribes to push tokens and messages and registers the notification channel; each message then
// passes through OnMessageReceived, which traces it and sends a local notification on that
// channel. Either service may be absent, and its part is then skipped.
void CouldMasseging::start() {
    // The callbacks hold this reference instead of a bare this, and test it before each call.
    Ref<CouldMasseging> self(this);
    if (PushService* push = PushService::current()) {
        push->on_token_received([self](std::string_view token) {
            if (CouldMasseging* c = self.get()) c->OnTokenReceived(token);
        });
        push->on_message_received([self](const PushMessage& m) {
            if (CouldMasseging* c = self.get()) c->OnMessageReceived(m);
        });
    }
    if (NotificationService* n = NotificationService::current()) {
        NotificationChannel ch;
        // Must stay equal to the id given to send() in OnMessageReceived.
        ch.id = "channel_id";
        ch.name = "Default Channel";
        ch.description = "Generic notifications";
        ch.importance = Importance::kHigh;
        ch.can_bypass_dnd = false;
        ch.can_show_badge = false;
        ch.enable_lights = false;
        ch.enable_vibration = false;
        ch.lock_screen = LockScreenVisibility::kPrivate;
        n->register_channel(ch);
    }
}

void CouldMasseging::on_destroy() {
    if (PushService* push = PushService::current()) {
        push->on_token_received(nullptr);
        push->on_message_received(nullptr);
    }
}

// The parameter is left unnamed, so the log line cannot contain the token.
void CouldMasseging::OnTokenReceived(std::string_view) { debug_log("Received Registration Token: "); }

void CouldMasseging::OnMessageReceived(const PushMessage& e) {
    debug_log("Received a new message from: %s", e.from.c_str());
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("push");
        l.str("title", e.from);
        t.emit(l);
    }
    NotificationService* ns = NotificationService::current();
    if (!ns) return;
    Notification n;
    n.title = e.from;
    n.text = e.from;
    n.fire_time = LocalClock::current().now_plus_seconds(1);
    const int id = ns->send(n, "channel_id");
    // A notification still waiting is cancelled along with any other pending one, then sent again.
    // n is unchanged, so the second copy keeps the same fire time.
    if (ns->status(id) == NotificationStatus::kScheduled) {
        ns->cancel_all();
        ns->send(n, "channel_id");
    }
}

}  // namespace qv
