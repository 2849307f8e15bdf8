// VideoPanel: poses the clip's pieces from the elapsed time alone, so any frame rate shows
// the same clip. The countdown text changes once a second, not every frame.
#include "services/video_panel.h"

#include <cmath>
#include <cstdio>

#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace qv {

// The panel registers as the clip service's view and plays a clip when play_clip() is called.
// update() adds unscaled time to t_ and passes it to pose() until the clip runs out or is closed.
// Both ways lead through end(), which tells the service whether the clip was watched. playing_
// also decides whether the panel owns the keys.
void VideoPanel::awake() {
    // With any other kind of video service the cast gives null, and the panel is never attached as
    // a view.
    service_ = dynamic_cast<ClipVideoService*>(&RewardedVideoService::current());
    if (service_) service_->attach_view(this);
    if (panel) panel->set_active(false);
    input_ = &Input::current();
    input_->add_key_owner(this);
}

void VideoPanel::on_destroy() {
    if (input_) input_->remove_key_owner(this);
    // Detaches only if this panel is still the view, so one attached later is left alone. A clip
    // cut off here counts as not watched.
    if (service_ && service_->view() == this) {
        if (playing_) service_->clip_ended(false);
        service_->attach_view(nullptr);
    }
}

void VideoPanel::visit_refs(RefVisitor& v) {
    v(panel);
    v(countdown);
    for (auto& c : cars) v(c);
    for (auto& c : coins) v(c);
    v(title);
    v(source);
}

void VideoPanel::play_clip() {
    playing_ = true;
    t_ = 0;
    // No countdown value is -1 while a clip runs, so the first pose always writes the text.
    shown_left_ = -1;
    if (panel) panel->set_active(true);
    if (input_) input_->take_keys();
    if (source && jingle) source->play_one_shot(*jingle);
    pose(0);
    Trace& tr = trace();
    if (tr.enabled()) {
        JsonLine l = tr.begin("clip");
        l.str("what", "play").num("seconds", clipSeconds);
        tr.emit(l);
    }
}

void VideoPanel::update() {
    if (!playing_) return;
    if (input_ && input_->owned_key_down(Key::kEscape)) {
        // Spent while the panel still owns the keys; Close() ends that ownership.
        input_->spend_key(Key::kEscape);
        Close();
        return;
    }
    t_ += game_time().unscaled_delta;
    // Ends without another pose, so the countdown goes from 1 straight to hidden and never shows
    // 0.
    if (t_ >= clipSeconds) {
        end(true);
        return;
    }
    pose(t_);
}

void VideoPanel::Close() {
    // A press after the clip has ended does nothing, so the service gets one result per clip.
    if (playing_) end(false);
}

void VideoPanel::end(bool watched) {
    playing_ = false;
    if (source) source->stop();
    if (panel) panel->set_active(false);
    Trace& tr = trace();
    if (tr.enabled()) {
        JsonLine l = tr.begin("clip");
        l.str("what", watched ? "end" : "close").num("at", t_);
        tr.emit(l);
    }
    // Told last, when the panel is hidden and playing_ is false, so a new clip started from inside
    // this call is not undone by the lines above.
    if (service_) service_->clip_ended(watched);
}

// Cars race in from the left one after another and bounce on their springs; coins spin
// (their width follows a cosine) and bob; the title pops in with a little overshoot.
void VideoPanel::pose(float t) {
    // Rounded up: with 5 seconds, t = 0.1 leaves 4.9 and shows 5, and t = 4.2 leaves 0.8 and shows
    // 1.
    const int left = int(std::ceil(clipSeconds - t));
    if (countdown && left != shown_left_) {
        shown_left_ = left;
        char buf[8];
        std::snprintf(buf, sizeof buf, "%d", left);
        countdown->set_text(buf);
    }
    for (int i = 0; i < kCars; ++i) {
        if (!cars[i]) continue;
        const float start = 0.35f * float(i);
        // Car i waits 0.35 * i seconds; until then u stays 0 and the car holds its starting x.
        const float u = std::max(0.0f, t - start);
        const float x = -900.0f + 520.0f * u - 40.0f * float(i);
        const float lane = -235.0f - 85.0f * float(i % 2);
        const float bounce = std::fabs(std::sin(u * 9.0f + float(i))) * 10.0f;
        // Wraps x into -1000..1000. Car 0 at t = 4 has x = 1180, which becomes 2180, then 180,
        // then -820, so it enters again from the left.
        cars[i]->set_anchored_position({std::fmod(x + 1000.0f, 2000.0f) - 1000.0f, lane + bounce});
    }
    for (int i = 0; i < kCoins; ++i) {
        if (!coins[i]) continue;
        const float phase = t * 5.0f + float(i) * 0.9f;
        const float w = 70.0f * std::fabs(std::cos(phase));
        RectTransform& rt = *coins[i];
        // The floor of 8 keeps a coin visible when it is edge-on and the cosine is near 0.
        rt.size_delta = {std::max(8.0f, w), 70.0f};
        Vec2 p = rt.anchored_position();
        rt.set_anchored_position({p.x, 40.0f + 18.0f * std::sin(t * 3.0f + float(i))});
    }
    if (title) {
        const float k = std::min(1.0f, t / 0.4f);
        // Both halves give 1.15 at t = 0.4, so there is no jump; after that the swing dies away
        // towards 1.
        const float s = k < 1 ? k * 1.15f : 1.0f + 0.15f * std::exp(-(t - 0.4f) * 6.0f) * std::cos((t - 0.4f) * 14.0f);
        title->transform().set_local_scale({s, s, 1});
    }
}

}  // namespace qv
