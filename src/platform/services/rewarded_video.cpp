// The service locator for rewarded videos and the local service without videos.
#include "platform/services/rewarded_video.h"

#include "platform/services/main_thread_queue.h"

namespace qv {

namespace {
// Requests to the local service come back as listener calls: each wraps a lambda in later(), and
// post() gives it to the main-thread queue or, without one, runs it before the request returns.
// The lambda looks its listener up when it runs, so a replacement set meanwhile gets the answer.
RewardedVideoService* g_service = nullptr;
}

RewardedVideoService& RewardedVideoService::current() {
    static NoVideoService none;
    return g_service ? *g_service : none;
}

void RewardedVideoService::install(RewardedVideoService* service) { g_service = service; }

LocalVideoService::LocalVideoService(MainThreadQueue* queue) : queue_(queue), targets_(std::make_shared<Targets>()) {}

void LocalVideoService::post(std::function<void()> run) {
    if (queue_)
        queue_->post(std::move(run));
    else
        run();
}

void LocalVideoService::request_permissions(PermissionListener* listener) {
    // Stored before later(), because without a queue the lambda runs at once and reads it.
    targets_->permissions = listener;
    later([](Targets& t) {
        if (!t.permissions) return;
        t.permissions->writeExternalStorageResponse(0);
        t.permissions->accessCoarseLocationResponse(0);
    });
}

void LocalVideoService::set_rewarded_video_listener(RewardedVideoListener* listener) { targets_->video = listener; }

void NoVideoService::initialize(std::string_view app_key, int ad_types) {
    app_key_ = app_key;
    initialized_ = true;
    // A bit mask: 132 & 128 is nonzero, so combined types also report the failed load.
    if (ad_types & kRewardedVideo)
        later([](Targets& t) {
            if (t.video) t.video->onRewardedVideoFailedToLoad();
        });
}

void NoVideoService::show_rewarded_video() {
    later([](Targets& t) {
        if (t.video) t.video->onRewardedVideoShowFailed();
    });
}

}  // namespace qv
