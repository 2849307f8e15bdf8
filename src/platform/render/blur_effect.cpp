// Blur effect: tells its camera it is there; the camera reads it when its view is built.
#include "platform/render/blur_effect.h"

#include "platform/core/game_object.h"
#include "platform/render/camera.h"

namespace qv {

void BlurEffect::on_enable() {
    if (Camera* cam = game_object().get_component<Camera>()) cam->blur_ = this;
}

void BlurEffect::on_disable() {
    if (Camera* cam = game_object().get_component<Camera>())
        if (cam->blur_ == this) cam->blur_ = nullptr;
}

}  // namespace qv
