// Device choice with fallback, and window access through the devices' own screen side.
// Must not be included by scene code: it names the backends.
#include "platform/backend/render_backends.h"

#include <cstdlib>

#include "platform/backend/null/null_render_device.h"
#include "platform/render/window_screen.h"
#if QV_HAVE_SDL_GL
#include <SDL.h>

#include "platform/backend/sdl_gl/sdl_gl_device.h"
#endif

namespace qv {

namespace {

// Picks a render device for the given options and reaches the window behind a device. The null
// device serves headless runs without pixels and is also the fallback when there is no display,
// when SDL/GL fails or when it is not built in; log tells which case applied. The window functions
// look for the device's screen side with a dynamic_cast, and without one they return false or do
// nothing. An environment variable set to empty text counts as unset.
bool has_env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

std::unique_ptr<RenderDevice> make_render_device(const RenderDeviceOptions& o, std::string& log) {
    if (o.headless && !o.pixels) {
        log = "drawing: null device (headless)";
        return std::make_unique<NullRenderDevice>(o.width, o.height);
    }
#if QV_HAVE_SDL_GL
#if defined(__EMSCRIPTEN__)
    const bool display = true;  // the page's canvas
#else
    const bool display = has_env("DISPLAY") || has_env("WAYLAND_DISPLAY");
#endif
    // An explicitly chosen SDL driver overrides the display check, since it may need no display.
    const bool driver_chosen = has_env("SDL_VIDEODRIVER");
    if (!display && !driver_chosen) {
        // A headless run gets this far only when pixels are wanted, so it goes on to GL instead of
        // falling back.
        if (!o.headless) {
            log = "drawing: null device (no display; set SDL_VIDEODRIVER=offscreen for pixels)";
            return std::make_unique<NullRenderDevice>(o.width, o.height);
        }
        // Pixels without a display: SDL's offscreen driver draws through EGL.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
    }
    WindowDesc desc;
    desc.title = o.title;
    desc.width = o.width;
    desc.height = o.height;
    // The window of a headless run stays hidden, so it takes neither fullscreen nor vsync.
    desc.fullscreen = o.fullscreen && !o.headless;
    desc.hidden = o.headless;
    desc.vsync = o.vsync && !o.headless;
#if defined(__EMSCRIPTEN__)
    desc.prefer_es = true;  // WebGL 2 is GLES 3.0
#endif
    std::string error;
    // A failure is not final: its reason goes into log and the null device at the end takes over.
    if (auto gl = SdlGlDevice::create(desc, &error)) {
        log = "drawing: " + gl->context_info();
        return gl;
    }
    log = "drawing: null device (" + error + ")";
#else
    log = "drawing: null device (built without SDL/GL)";
#endif
    return std::make_unique<NullRenderDevice>(o.width, o.height);
}

std::unique_ptr<RenderDevice> make_render_device(bool headless, int w, int h, bool fullscreen,
                                                 std::string& log) {
    // Options not set below keep the defaults of RenderDeviceOptions.
    RenderDeviceOptions o;
    o.headless = headless;
    o.width = w;
    o.height = h;
    o.fullscreen = fullscreen;
    return make_render_device(o, log);
}

bool window_state(RenderDevice& device, WindowState& out) {
    // Casts sideways between two bases of the same object, as NullRenderDevice has them.
    auto* s = dynamic_cast<WindowScreen*>(&device);
    if (!s) return false;
    out.pixel_width = s->pixel_width();
    out.pixel_height = s->pixel_height();
    out.fullscreen = s->fullscreen();
    out.focused = s->focused();
    // These stay zero for a device other than SdlGlDevice, and the display size also when SDL
    // cannot report the mode.
    out.display_width = out.display_height = 0;
    out.memory_mb = 0;
#if QV_HAVE_SDL_GL
    if (auto* gl = dynamic_cast<SdlGlDevice*>(&device)) {
        SDL_DisplayMode mode;
        int index = SDL_GetWindowDisplayIndex(gl->window());
        // SDL gives a negative index when it cannot tell the window's display; display 0 is asked
        // instead.
        if (SDL_GetDesktopDisplayMode(index < 0 ? 0 : index, &mode) == 0) {
            out.display_width = mode.w;
            out.display_height = mode.h;
        }
        out.memory_mb = s->system_memory_mb();
    }
#endif
    return true;
}

void window_set_resolution(RenderDevice& device, int width, int height, bool fullscreen) {
    if (auto* s = dynamic_cast<WindowScreen*>(&device)) s->set_resolution(width, height, fullscreen);
}

bool window_open_url(RenderDevice& device, const std::string& url) {
    auto* s = dynamic_cast<WindowScreen*>(&device);
    return s && s->open_url(url);
}

}  // namespace qv
