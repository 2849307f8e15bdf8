// Rewarded videos on a desktop: the game's own short clip, played in a full-screen panel
// with a countdown and a close button. The service keeps the protocol (loaded, shown,
// finished, closed); the panel, a scene object, plays the clip and says how it ended.
#pragma once

#include <memory>
#include <string>

#include "platform/services/rewarded_video.h"

namespace qv {

class JsonWriter;

// The panel that plays the clip.
class VideoClipView {
public:
    virtual ~VideoClipView() = default;
    // Shows the clip from its start; it ends through ClipVideoService::clip_ended.
    virtual void play_clip() = 0;
    virtual bool clip_playing() const = 0;
};

class ClipVideoService final : public LocalVideoService {
public:
    explicit ClipVideoService(MainThreadQueue* queue = nullptr) : LocalVideoService(queue) {}

    void initialize(std::string_view app_key, int ad_types) override;
    // Fails when the service is not initialised, no panel is there or a clip is playing.
    void show_rewarded_video() override;

    // The panel, when it is made and when it goes (null).
    void attach_view(VideoClipView* view) { view_ = view; }
    VideoClipView* view() const { return view_; }
    // From the panel: the clip ran to its end (`watched`) or was closed before.
    void clip_ended(bool watched);

    int shown() const { return shown_; }
    int finished() const { return finished_; }
    int closed_early() const { return closed_early_; }
    void dump(JsonWriter& w) const;

private:
    VideoClipView* view_ = nullptr;
    bool showing_ = false;
    int shown_ = 0, finished_ = 0, closed_early_ = 0, failed_ = 0;
};

}  // namespace qv
