// Drawing cost on a fill-bound GPU goes with the pixel count, the square of the scale:
// steps down are sized from that and taken quickly, steps up one at a time and only when
// the frame would still fit, so the scale does not swing between two values.
#include "platform/render/resolution_governor.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double kAim = 0.8;       // of the budget, after a step down
constexpr double kOver = 0.92;     // smoothed time past this is too slow
constexpr double kGrowFit = 0.82;  // a step up must be predicted to stay under this
constexpr int kOverFrames = 3;
constexpr int kUnderFrames = 40;
constexpr int kSettleFrames = 8;   // after a change, before the next look

float snap(float s) { return std::round(s / ResolutionGovernor::kStep) * ResolutionGovernor::kStep; }

}  // namespace

void ResolutionGovernor::set_range(float lowest, float highest) {
    lowest_ = std::clamp(snap(lowest), kStep, 1.0f);
    highest_ = std::clamp(snap(highest), lowest_, 1.0f);
    scale_ = std::clamp(scale_, lowest_, highest_);
}

void ResolutionGovernor::reset() {
    scale_ = highest_;
    smoothed_ = -1;
    over_ = under_ = 0;
    last_long_ = false;
}

float ResolutionGovernor::update(double busy, double budget) {
    if (!(budget > 0) || !(busy >= 0)) return scale_;
    // A lone hitch far past the budget (a scene load, the window being moved) says
    // nothing about the drawing; a run of them does.
    bool long_frame = busy > budget * 4;
    bool lone = long_frame && !last_long_;
    last_long_ = long_frame;
    if (lone) return scale_;
    busy = std::min(busy, budget * 4);
    if (smoothed_ < 0) smoothed_ = busy;
    // Quick to see a slowdown, slow to trust a speedup.
    smoothed_ += (busy > smoothed_ ? 0.3 : 0.1) * (busy - smoothed_);
    if (over_ < 0) {  // settling after a change
        ++over_;
        return scale_;
    }
    if (smoothed_ > budget * kOver) {
        under_ = 0;
        if (++over_ >= kOverFrames && scale_ > lowest_) {
            double want = scale_ * std::sqrt(budget * kAim / smoothed_);
            float next = std::floor(float(want) / kStep + 1e-3f) * kStep;
            next = std::clamp(std::min(next, scale_ - kStep), lowest_, highest_);
            // What the frame should cost at the new scale, so the next look starts there.
            smoothed_ *= double(next * next) / double(scale_ * scale_);
            scale_ = next;
            over_ = -kSettleFrames;
        }
        return scale_;
    }
    over_ = 0;
    if (scale_ < highest_) {
        float next = std::min(scale_ + kStep, highest_);
        double predicted = smoothed_ * double(next * next) / double(scale_ * scale_);
        if (predicted < budget * kGrowFit) {
            if (++under_ >= kUnderFrames) {
                smoothed_ = predicted;
                scale_ = next;
                under_ = 0;
                over_ = -kSettleFrames;
            }
        } else {
            under_ = 0;
        }
    }
    return scale_;
}

}  // namespace qv
