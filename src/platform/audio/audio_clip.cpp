// AudioClip storage and level figures.
#include "platform/audio/audio_clip.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qv {

// Holds a clip's samples in one of two vectors, with format_ telling which one is filled. The
// factories move the caller's samples in, and every reader branches on format_, so the two must
// change together.
AudioClip AudioClip::from_float(std::string name, int channels, int sample_rate,
                                std::vector<float> samples) {
    assert(channels == 1 || channels == 2);
    AudioClip c;
    c.name_ = std::move(name);
    c.channels_ = channels;
    c.sample_rate_ = sample_rate;
    c.format_ = SampleFormat::kFloat32;
    c.f32_ = std::move(samples);
    return c;
}

AudioClip AudioClip::from_int16(std::string name, int channels, int sample_rate,
                                std::vector<int16_t> samples) {
    assert(channels == 1 || channels == 2);
    AudioClip c;
    c.name_ = std::move(name);
    c.channels_ = channels;
    c.sample_rate_ = sample_rate;
    c.format_ = SampleFormat::kInt16;
    c.i16_ = std::move(samples);
    return c;
}

size_t AudioClip::frames() const {
    size_t n = format_ == SampleFormat::kFloat32 ? f32_.size() : i16_.size();
    // Integer division ignores an incomplete last frame: 5 stereo samples count as 2 frames.
    return n / size_t(channels_);
}

float AudioClip::length() const { return float(double(frames()) / double(sample_rate_)); }

float AudioClip::sample(size_t frame, int channel) const {
    size_t i = frame * size_t(channels_) + size_t(channel);
    if (format_ == SampleFormat::kFloat32) return f32_[i];
    // Dividing by 32768 maps -32768 to exactly -1, while 32767 ends just below 1.
    return float(i16_[i]) / 32768.0f;
}

void AudioClip::to_int16(std::vector<int16_t>& out) const {
    if (format_ == SampleFormat::kInt16) {
        out = i16_;
        return;
    }
    out.resize(f32_.size());
    for (size_t i = 0; i < f32_.size(); ++i) {
        // Clamping comes before scaling so that the rounded value fits int16_t: 1.5 becomes 32767
        // and -1.5 becomes -32767.
        float v = std::clamp(f32_[i], -1.0f, 1.0f) * 32767.0f;
        out[i] = int16_t(std::lrint(v));
    }
}

float AudioClip::peak() const {
    float p = 0;
    if (format_ == SampleFormat::kFloat32) {
        for (float v : f32_) p = std::max(p, std::fabs(v));
    } else {
        for (int16_t v : i16_) p = std::max(p, std::fabs(float(v) / 32768.0f));
    }
    return p;
}

float AudioClip::rms() const {
    size_t n = frames() * size_t(channels_);
    // An empty clip would otherwise divide zero by zero below.
    if (n == 0) return 0;
    double acc = 0;
    for (size_t i = 0; i < n; ++i) {
        // Squares are summed in double, so a long clip doesn't lose its quiet samples to rounding.
        double v = format_ == SampleFormat::kFloat32 ? f32_[i] : i16_[i] / 32768.0;
        acc += v * v;
    }
    return float(std::sqrt(acc / double(n)));
}

}  // namespace qv
