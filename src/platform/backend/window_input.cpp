// Picks the SDL input device when the drawing device is the SDL window.
#include "platform/backend/window_input.h"

#if QV_HAVE_SDL_GL
#include "platform/backend/sdl_gl/sdl_gl_device.h"
#include "platform/backend/sdl_gl/sdl_input_device.h"
#endif

namespace qv {

std::unique_ptr<InputDevice> make_window_input(RenderDevice& device, const KeyBindings& keys) {
#if QV_HAVE_SDL_GL
    if (auto* win = dynamic_cast<SdlGlDevice*>(&device)) {
        auto in = std::make_unique<SdlInputDevice>(win);
        in->set_bindings(keys);
        return in;
    }
#endif
    (void)device;
    (void)keys;
    return nullptr;
}

}  // namespace qv
