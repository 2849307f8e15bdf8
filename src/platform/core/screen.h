// The screen as the game sees it: the display's resolution, the render resolution,
// full screen, the device's memory, and the wish to change them. A display backend
// (window) carries out requests; headless, they just take effect.
#pragma once

#include <string>

namespace qv {

class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    virtual void apply_resolution(int width, int height, bool fullscreen) = 0;
    virtual bool open_url(const std::string& url) = 0;
};

class Screen {
public:
    static Screen& current();

    int width() const { return width_; }    // render resolution, pixels
    int height() const { return height_; }
    bool fullscreen() const { return fullscreen_; }
    // The display's own resolution (the desktop mode), not the window's.
    int display_width() const { return display_w_; }
    int display_height() const { return display_h_; }
    int system_memory_mb() const { return memory_mb_; }

    void set_resolution(int width, int height, bool fullscreen);
    // A window size given on the command line wins over the game's resolution requests
    // (tests, benchmarks, screenshots of a known size); they are logged, not applied.
    void lock_resolution(bool locked) { locked_ = locked; }
    bool resolution_locked() const { return locked_; }
    bool open_url(const std::string& url);

    // Backend side.
    void set_backend(ScreenBackend* b) { backend_ = b; }
    void set_size(int w, int h) {
        width_ = w;
        height_ = h;
    }
    void set_display(int w, int h) {
        display_w_ = w;
        display_h_ = h;
    }
    void set_memory_mb(int mb) { memory_mb_ = mb; }
    void set_fullscreen_flag(bool f) { fullscreen_ = f; }

private:
    ScreenBackend* backend_ = nullptr;
    int width_ = 1920, height_ = 1080;
    int display_w_ = 1920, display_h_ = 1080;
    int memory_mb_ = 4096;
    bool fullscreen_ = false;
    bool locked_ = false;
};

}  // namespace qv
