// AudioClip: a named PCM buffer (mono or stereo, int16 or float, interleaved).
// Plain data: it never talks to a device; the audio system keeps its device buffer id here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv {

enum class SampleFormat : uint8_t { kInt16, kFloat32 };

class AudioClip {
public:
    AudioClip() = default;
    // Samples interleaved by channel; channels is 1 or 2.
    static AudioClip from_float(std::string name, int channels, int sample_rate,
                                std::vector<float> samples);
    static AudioClip from_int16(std::string name, int channels, int sample_rate,
                                std::vector<int16_t> samples);

    const std::string& name() const { return name_; }
    int channels() const { return channels_; }
    int sample_rate() const { return sample_rate_; }
    SampleFormat format() const { return format_; }
    size_t frames() const;
    float length() const;  // seconds
    bool empty() const { return frames() == 0; }

    std::span<const float> float_samples() const { return f32_; }
    std::span<const int16_t> int16_samples() const { return i16_; }
    // Sample of one channel as float in [-1, 1], whatever the storage.
    float sample(size_t frame, int channel) const;
    // Converts (or copies) to int16, rounding to nearest and clamping.
    void to_int16(std::vector<int16_t>& out) const;

    // Level figures over all channels.
    float peak() const;
    float rms() const;

    // Set by the audio system when the clip is uploaded; 0 = not on the device.
    uint32_t device_buffer() const { return device_buffer_; }
    void set_device_buffer(uint32_t id) const { device_buffer_ = id; }

private:
    std::string name_;
    std::vector<float> f32_;
    std::vector<int16_t> i16_;
    int channels_ = 1;
    int sample_rate_ = 44100;
    SampleFormat format_ = SampleFormat::kFloat32;
    mutable uint32_t device_buffer_ = 0;
};

}  // namespace qv
