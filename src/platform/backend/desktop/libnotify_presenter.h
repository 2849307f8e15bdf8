// Notifications on a Linux desktop through libnotify (the freedesktop notification server).
// Made only when a server answers; otherwise the game logs its notifications instead.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/services/notifications.h"

namespace qv {

class LibnotifyPresenter final : public NotificationPresenter {
public:
    // Null with the reason when libnotify cannot start or no server answers.
    static std::unique_ptr<LibnotifyPresenter> open(std::string& why);
    ~LibnotifyPresenter() override;

    const char* name() const override { return "libnotify"; }
    bool show(const Notification& n, const NotificationChannel& channel) override;
    void close_all() override;

private:
    LibnotifyPresenter() = default;
    std::vector<void*> shown_;  // NotifyNotification*, closed and unref'd by close_all
};

}  // namespace qv
