// Screen <-> window: requests go to the device, its state comes back each frame.
#include "platform/backend/screen_bridge.h"

#include "platform/backend/render_backends.h"

namespace qv {

ScreenBridge::ScreenBridge(RenderDevice& device, Input* input) : device_(device), input_(input) {
    Screen::current().set_backend(this);
    WindowState w;
    if (window_state(device_, w)) {
        // Zero stands for unknown, so Screen keeps the value it had rather than a 0 x 0 display.
        if (w.display_width > 0 && w.display_height > 0)
            Screen::current().set_display(w.display_width, w.display_height);
        if (w.memory_mb > 0) Screen::current().set_memory_mb(w.memory_mb);
    }
    sync();
}

// Screen must not be left calling into a destroyed bridge.
ScreenBridge::~ScreenBridge() { Screen::current().set_backend(nullptr); }

void ScreenBridge::sync() {
    WindowState w;
    Screen& s = Screen::current();
    if (window_state(device_, w)) {
        s.set_fullscreen_flag(w.fullscreen);
        focused_ = w.focused;
    }
    // Outside the branch on purpose: a device without a window still has a frame size.
    s.set_size(device_.frame_width(), device_.frame_height());
    if (input_) input_->set_screen_size(device_.frame_width(), device_.frame_height());
}

void ScreenBridge::apply_resolution(int width, int height, bool fullscreen) {
    window_set_resolution(device_, width, height, fullscreen);
    // Syncing at once gives the caller the size the device ended up with, without waiting for the
    // next frame.
    sync();
}

bool ScreenBridge::open_url(const std::string& url) { return window_open_url(device_, url); }

}  // namespace qv
