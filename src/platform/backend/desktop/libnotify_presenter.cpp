// LibnotifyPresenter. The server is asked synchronously over D-Bus: once per notification,
// never per frame.
#include "platform/backend/desktop/libnotify_presenter.h"

#include <libnotify/notify.h>

#include "platform/core/log.h"

namespace qv {

// Connects to the desktop's notification server, shows notifications there and keeps the handles
// needed to withdraw them later. Instances come from open(), so a presenter exists only after
// libnotify has started and a server has answered. show() puts one reference per accepted
// notification into shown_, and close_all() or the destructor gives those references back.
std::unique_ptr<LibnotifyPresenter> LibnotifyPresenter::open(std::string& why) {
    if (!notify_is_initted() && !notify_init("Quorvel")) {
        why = "libnotify could not start";
        return nullptr;
    }
    char *name = nullptr, *vendor = nullptr, *version = nullptr, *spec = nullptr;
    if (!notify_get_server_info(&name, &vendor, &version, &spec)) {
        why = "no notification server answers";
        notify_uninit();
        return nullptr;
    }
    // The query hands over four allocated strings; only the fact that a server answered matters,
    // so they are freed unread.
    g_free(name);
    g_free(vendor);
    g_free(version);
    g_free(spec);
    return std::unique_ptr<LibnotifyPresenter>(new LibnotifyPresenter());
}

LibnotifyPresenter::~LibnotifyPresenter() {
    // Releases the references without asking the server to close anything; that is the job of
    // close_all().
    for (void* p : shown_) g_object_unref(G_OBJECT(p));
    if (notify_is_initted()) notify_uninit();
}

bool LibnotifyPresenter::show(const Notification& n, const NotificationChannel& channel) {
    NotifyNotification* note = notify_notification_new(n.title.c_str(), n.text.c_str(), nullptr);
    notify_notification_set_urgency(note, channel.importance == Importance::kHigh  ? NOTIFY_URGENCY_CRITICAL
                                          : channel.importance == Importance::kLow ? NOTIFY_URGENCY_LOW
                                                                                   : NOTIFY_URGENCY_NORMAL);
    notify_notification_set_category(note, "im.received");
    GError* err = nullptr;
    if (!notify_notification_show(note, &err)) {
        debug_log("Notifications: the server refused one (%s)", err ? err->message : "no reason");
        if (err) g_error_free(err);
        // A refused notification never enters shown_, so its only reference is dropped here.
        g_object_unref(G_OBJECT(note));
        return false;
    }
    shown_.push_back(note);
    return true;
}

void LibnotifyPresenter::close_all() {
    for (void* p : shown_) {
        auto* note = static_cast<NotifyNotification*>(p);
        notify_notification_close(note, nullptr);
        g_object_unref(G_OBJECT(note));
    }
    // Without this, a second close_all() or the destructor would release the same references
    // again.
    shown_.clear();
}

}  // namespace qv
