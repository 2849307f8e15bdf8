// Rewarded videos: the advertising service as the game talks to it. The service calls its
// listeners on the main thread only (a service whose SDK calls back elsewhere posts to the
// main-thread queue first). The local one here has no videos to show and says so.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class MainThreadQueue;

// What the service tells about rewarded videos.
class RewardedVideoListener {
public:
    virtual ~RewardedVideoListener() = default;
    virtual void onRewardedVideoLoaded(bool precache) = 0;
    virtual void onRewardedVideoFailedToLoad() = 0;
    virtual void onRewardedVideoShowFailed() = 0;
    virtual void onRewardedVideoShown() = 0;
    // The service's own reward, which the game does not use.
    virtual void onRewardedVideoFinished(double amount, std::string_view name) = 0;
    virtual void onRewardedVideoClosed(bool finished) = 0;
    virtual void onRewardedVideoExpired() = 0;
    virtual void onRewardedVideoClicked() = 0;
};

// One answer per runtime permission; 0 means granted.
class PermissionListener {
public:
    virtual ~PermissionListener() = default;
    virtual void writeExternalStorageResponse(int result) = 0;
    virtual void accessCoarseLocationResponse(int result) = 0;
};

class RewardedVideoService {
public:
    static constexpr int kRewardedVideo = 128;  // ad type for initialize()

    virtual ~RewardedVideoService() = default;
    // The service's own permission checks, switched off before it starts.
    virtual void disable_write_external_storage_check() = 0;
    virtual void disable_location_permission_check() = 0;
    // Asks the device for the permissions the service uses; answers go to `listener`.
    virtual void request_permissions(PermissionListener* listener) = 0;
    virtual void initialize(std::string_view app_key, int ad_types) = 0;
    // Null stops the notifications (the listener is going away).
    virtual void set_rewarded_video_listener(RewardedVideoListener* listener) = 0;
    virtual void set_testing(bool on) = 0;
    // Asks for a video; what happens is told to the listener.
    virtual void show_rewarded_video() = 0;

    // The one the app installed, or one with no videos and no queue.
    static RewardedVideoService& current();
    static void install(RewardedVideoService* service);
};

// What the local services share: notifications arrive at the start of the next frame
// through `queue` (at once without one), and the desktop has no runtime permissions to
// refuse, so both are granted.
class LocalVideoService : public RewardedVideoService {
public:
    explicit LocalVideoService(MainThreadQueue* queue);

    void disable_write_external_storage_check() override {}
    void disable_location_permission_check() override {}
    void request_permissions(PermissionListener* listener) override;
    void set_rewarded_video_listener(RewardedVideoListener* listener) override;
    void set_testing(bool on) override { testing_ = on; }

    bool testing() const { return testing_; }
    bool initialized() const { return initialized_; }
    const std::string& app_key() const { return app_key_; }

protected:
    // What queued notifications reach; they hold it weakly, so a service gone meanwhile
    // (or a listener unset) drops them.
    struct Targets {
        RewardedVideoListener* video = nullptr;
        PermissionListener* permissions = nullptr;
    };
    // Calls `f` with the targets on the main thread's next turn.
    template <class F>
    void later(F f) {
        std::weak_ptr<Targets> weak = targets_;
        post([weak, f]() {
            if (auto t = weak.lock()) f(*t);
        });
    }

    std::string app_key_;
    bool initialized_ = false;
    bool testing_ = false;

private:
    void post(std::function<void()> run);

    MainThreadQueue* queue_;
    std::shared_ptr<Targets> targets_;
};

// A service with no videos: loading fails once it is initialised and every show fails.
class NoVideoService final : public LocalVideoService {
public:
    explicit NoVideoService(MainThreadQueue* queue = nullptr) : LocalVideoService(queue) {}

    void initialize(std::string_view app_key, int ad_types) override;
    void show_rewarded_video() override;
};

}  // namespace qv
