// Spatial math shared by every device, so null and OpenAL agree on what a voice sounds like.
#include "platform/audio/audio_device.h"

#include <algorithm>

namespace qv {

SpatialMix spatial_mix(const ListenerPose& listener, const VoiceParams& p) {
    SpatialMix m;
    const float blend = clamp01(p.spatial_blend);
    if (blend <= 0.0f) return m;
    const Vec3 d = p.position - listener.position;
    const float dist = length(d);
    const float lo = std::max(p.min_distance, 1e-4f);
    const float hi = std::max(p.max_distance, lo);
    const float atten = lo / std::clamp(dist, lo, hi);
    m.gain = 1.0f + (atten - 1.0f) * blend;
    if (dist > 1e-6f) m.direction = (listener.rotation.inverse() * d) * (blend / dist);
    return m;
}

float effective_gain(const ListenerPose& listener, const VoiceParams& p) {
    if (p.pitch < 0.01f) return 0.0f;
    return std::max(p.gain, 0.0f) * spatial_mix(listener, p).gain;
}

}  // namespace qv
