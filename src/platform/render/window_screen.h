// The window as the game sees it: resolution, full screen, vsync, focus, memory size and
// opening links. The SDL device and the null device implement it; scene code uses this.
#pragma once

#include <string>

namespace qv {

class WindowScreen {
public:
    virtual ~WindowScreen() = default;
    // Window size in screen units and the drawable's size in pixels (they differ on
    // high-DPI displays).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual int pixel_width() const = 0;
    virtual int pixel_height() const = 0;
    virtual bool fullscreen() const = 0;
    // Window size (or the full-screen mode's resolution) and full screen on or off.
    virtual void set_resolution(int width, int height, bool fullscreen) = 0;
    virtual void toggle_fullscreen() = 0;
    virtual void set_vsync(bool on) = 0;
    virtual bool focused() const = 0;
    virtual int system_memory_mb() const = 0;
    // Hands the link to the desktop; false when that could not be started.
    virtual bool open_url(const std::string& url) = 0;
};

}  // namespace qv
