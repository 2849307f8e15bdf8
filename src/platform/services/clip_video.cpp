// ClipVideoService. A clip that ends is told once: finished then closed(true) when it was
// watched to the end, closed(false) when the player shut it before.
#include "platform/services/clip_video.h"

#include "platform/core/json.h"

namespace qv {

void ClipVideoService::initialize(std::string_view app_key, int ad_types) {
    app_key_ = app_key;
    initialized_ = (ad_types & kRewardedVideo) != 0;
    // The clip is part of the game: loaded as soon as the service starts.
    if (initialized_)
        later([](Targets& t) {
            if (t.video) t.video->onRewardedVideoLoaded(false);
        });
}

void ClipVideoService::show_rewarded_video() {
    if (!initialized_ || !view_ || showing_ || view_->clip_playing()) {
        ++failed_;
        later([](Targets& t) {
            if (t.video) t.video->onRewardedVideoShowFailed();
        });
        return;
    }
    showing_ = true;
    ++shown_;
    view_->play_clip();
    later([](Targets& t) {
        if (t.video) t.video->onRewardedVideoShown();
    });
}

void ClipVideoService::clip_ended(bool watched) {
    if (!showing_) return;  // one ending per show
    showing_ = false;
    if (watched) {
        ++finished_;
        later([](Targets& t) {
            if (t.video) t.video->onRewardedVideoFinished(1, "reward");
            if (t.video) t.video->onRewardedVideoClosed(true);
        });
    } else {
        ++closed_early_;
        later([](Targets& t) {
            if (t.video) t.video->onRewardedVideoClosed(false);
        });
    }
}

void ClipVideoService::dump(JsonWriter& w) const {
    w.begin_object();
    w.key("kind").value("clip");
    w.key("initialized").value(initialized_);
    w.key("testing").value(testing_);
    w.key("panel").value(view_ != nullptr);
    w.key("playing").value(showing_);
    w.key("shown").value(shown_);
    w.key("finished").value(finished_);
    w.key("closed_early").value(closed_early_);
    w.key("failed").value(failed_);
    w.end_object();
}

}  // namespace qv
