// Picks the drawing device for the app: SDL/GL when a window (or an offscreen context)
// can be made, else the null device with a log line. Also the window calls the screen
// bridge needs, so no scene-side header has to name a backend's window type.
#pragma once

#include <memory>
#include <string>

#include "platform/render/render_device.h"

namespace qv {

struct RenderDeviceOptions {
    bool headless = false;    // no window; the null device unless `pixels` asks otherwise
    bool pixels = false;      // headless but with real pixels (captures): a hidden GL window,
                              // on SDL's offscreen driver when there is no display
    int width = 1280, height = 720;
    bool fullscreen = false;
    bool vsync = true;
    std::string title = "Quorvel";
};

std::unique_ptr<RenderDevice> make_render_device(const RenderDeviceOptions& options, std::string& log);
// The null device when headless, otherwise a window; `log` says what was picked and why.
std::unique_ptr<RenderDevice> make_render_device(bool headless, int w, int h, bool fullscreen,
                                                 std::string& log);

// [SECTION] The device's window, for whoever keeps Screen up to date. Harmless on a device
// without one (the null device keeps a size and nothing else).
struct WindowState {
    int pixel_width = 0, pixel_height = 0;
    bool fullscreen = false;
    bool focused = true;
    int display_width = 0, display_height = 0;  // 0 when unknown
    int memory_mb = 0;                          // 0 when unknown
};
bool window_state(RenderDevice& device, WindowState& out);
void window_set_resolution(RenderDevice& device, int width, int height, bool fullscreen);
bool window_open_url(RenderDevice& device, const std::string& url);

}  // namespace qv
