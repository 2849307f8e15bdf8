// Keeps Screen (what the game reads and asks) in step with the drawing device's window:
// carries out resolution requests and link opening, and copies size, full screen and
// the display's resolution back at the start of every frame (and the size into Input, so
// scripted taps headless land in the same pixels cameras use). No allocation per frame.
#pragma once

#include <string>

#include "platform/core/engine.h"
#include "platform/core/screen.h"
#include "platform/input/input.h"
#include "platform/render/render_device.h"

namespace qv {

class ScreenBridge final : public ScreenBackend, public EngineModule {
public:
    // Installs itself as Screen::current()'s backend and takes the window's state now.
    explicit ScreenBridge(RenderDevice& device, Input* input = nullptr);
    ~ScreenBridge() override;
    ScreenBridge(const ScreenBridge&) = delete;
    ScreenBridge& operator=(const ScreenBridge&) = delete;

    void apply_resolution(int width, int height, bool fullscreen) override;
    bool open_url(const std::string& url) override;
    void begin_frame() override { sync(); }
    // Focus as the window last reported it (the game pauses on losing it).
    bool focused() const { return focused_; }

private:
    void sync();
    RenderDevice& device_;
    Input* input_;
    bool focused_ = true;
};

}  // namespace qv
