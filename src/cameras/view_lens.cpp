// ViewLens. Runs after the rig's own late step (it joins the list later), so a view shows
// this frame's zoom.
#include "cameras/view_lens.h"

#include "platform/render/camera.h"

namespace qv {

void ViewLens::start() {
    view = game_object().get_component<Camera>();
    if (view) base_ = view->orthographic() ? view->orthographic_size() : view->field_of_view();
}

void ViewLens::late_update() {
    if (!view || !lens || lens_rest <= 0) return;
    float share = lens->orthographic_size() / lens_rest;
    if (view->orthographic())
        view->set_orthographic_size(base_ * share);
    else
        view->set_field_of_view(std::clamp(base_ * share, 20.0f, 100.0f));
}

}  // namespace qv
