// Screen state and requests.
#include "platform/core/screen.h"

#include "platform/core/log.h"

namespace qv {

// Holds the one screen state, created on first use, and passes resolution and link requests to the
// backend if one is set. Without one, a resolution is stored directly and a link is only logged.
Screen& Screen::current() {
    static Screen s;
    return s;
}

void Screen::set_resolution(int width, int height, bool fullscreen) {
    if (width <= 0 || height <= 0) return;
    if (locked_) {
        debug_log("Resolution %dx%d not applied: the window size was given on the command line", width, height);
        return;
    }
    if (backend_) {
        // The stored size does not change here; it does when set_size is called.
        backend_->apply_resolution(width, height, fullscreen);
    } else {
        width_ = width;
        height_ = height;
        fullscreen_ = fullscreen;
    }
}

bool Screen::open_url(const std::string& url) {
    if (backend_) return backend_->open_url(url);
    debug_log("Would open %s", url.c_str());
    return false;
}

}  // namespace qv
