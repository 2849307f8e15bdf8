// Picks the scale of the 3D views from how long the last frames took, so a slow GPU holds
// the target frame rate by drawing fewer pixels. Pure arithmetic: no clock, no device.
#pragma once

namespace qv {

class ResolutionGovernor {
public:
    // Scales move in steps of this much, so the picture changes rarely and visibly once.
    static constexpr float kStep = 0.05f;

    void set_range(float lowest, float highest);
    float lowest() const { return lowest_; }
    float highest() const { return highest_; }

    // busy: seconds the last frame spent working (not waiting for the frame cap);
    // budget: seconds a frame may take (1 / target rate). Returns the scale for the next frame.
    float update(double busy, double budget);
    float scale() const { return scale_; }
    void reset();

private:
    float lowest_ = 0.6f, highest_ = 1.0f;
    float scale_ = 1.0f;
    double smoothed_ = -1;  // seconds; < 0 before the first frame
    int over_ = 0;          // frames in a row over the budget
    int under_ = 0;         // frames in a row with room to grow
    bool last_long_ = false;
};

}  // namespace qv
