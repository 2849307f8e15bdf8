// Light component: the scene's directional main light, shining along its transform's
// forward (+z). The first enabled light is the main one; others are kept but not drawn.
#pragma once

#include <cstdint>

#include "platform/core/component.h"
#include "platform/render/render_types.h"

namespace qv {

class RenderSystem;

class Light final : public Component {
public:
    Light() = default;
    Light(const Light& o);

    Color color() const { return color_; }
    void set_color(Color c) { color_ = c; }
    float intensity() const { return intensity_; }
    void set_intensity(float i) { intensity_ = i; }
    // The settings screen switches these; the render system's global switch can still
    // lower them (off, or hard instead of soft).
    ShadowMode shadows() const { return shadows_; }
    void set_shadows(ShadowMode m) { shadows_ = m; }
    float shadow_strength() const { return shadow_strength_; }  // 0..1
    void set_shadow_strength(float s) { shadow_strength_ = s; }

    // The light as the device wants it, before the global shadow switch.
    LightDesc desc() const;

    void on_enable() override;
    void on_disable() override;

private:
    friend class RenderSystem;
    Color color_ = Color::hex(0xFFF4E0);
    float intensity_ = 1.0f;
    float shadow_strength_ = 0.55f;
    ShadowMode shadows_ = ShadowMode::soft;
    int32_t slot_ = -1;
    uint64_t seq_ = 0;
};

}  // namespace qv
