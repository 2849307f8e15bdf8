// The main light's settings; the render system picks the first enabled one each frame.
#include "platform/render/light.h"

#include "platform/core/game_object.h"
#include "platform/render/render_system.h"

namespace qv {

Light::Light(const Light& o)
    : Component(o),
      color_(o.color_),
      intensity_(o.intensity_),
      shadow_strength_(o.shadow_strength_),
      shadows_(o.shadows_) {}

LightDesc Light::desc() const {
    LightDesc d;
    d.enabled = true;
    d.direction = normalize(transform().forward());
    d.color = color_;
    d.intensity = intensity_;
    d.shadows = shadows_;
    d.shadow_strength = shadow_strength_;
    return d;
}

void Light::on_enable() {
    if (RenderSystem* rs = RenderSystem::find()) rs->add(*this);
}

void Light::on_disable() {
    if (RenderSystem* rs = RenderSystem::find()) rs->remove(*this);
}

}  // namespace qv
