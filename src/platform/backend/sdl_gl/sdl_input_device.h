// Real input from SDL: keys, the mouse (primary pointer, and one touch where there is no
// touch screen), touch fingers with phases, game controllers mapped onto the game's keys.
// It pumps SDL's event queue once per frame and gives window events to the device first.
#pragma once

#include <array>
#include <unordered_map>
#include <cstdint>

#include "platform/input/input.h"
#include "platform/input/key_bindings.h"

union SDL_Event;
struct _SDL_GameController;

namespace qv {

class SdlGlDevice;

class SdlInputDevice final : public InputDevice {
public:
    // window may be null (events then only feed input); quit requests go to the Engine.
    explicit SdlInputDevice(SdlGlDevice* window);
    ~SdlInputDevice() override;
    SdlInputDevice(const SdlInputDevice&) = delete;
    SdlInputDevice& operator=(const SdlInputDevice&) = delete;

    void poll(Input& in) override;
    // One event, as poll() handles it (tests feed synthetic events here).
    void handle(const SDL_Event& e, Input& in);
    bool quit_requested() const { return quit_; }
    // Physical keys to game keys; without bindings the built-in map is used. `keys` must
    // outlive the device.
    void set_bindings(const KeyBindings& keys) { bindings_ = &keys; }

private:
    enum Source { kPad, kStick, kSourceCount };
    void set_pad_key(Input& in, Key k, int source, bool held);
    int finger_slot(int64_t finger, bool create);
    Vec2 to_pixels(float x, float y) const;  // window units from the top left

    void post_bound_key(Input& in, int keycode, bool down);

    SdlGlDevice* window_;
    const KeyBindings* bindings_ = nullptr;
    // Game keys each physical key gives, found on its first press.
    std::unordered_map<int, std::array<Key, 4>> bound_;
    // How many physical keys hold each game key (W and Up both drive).
    std::array<uint8_t, size_t(Key::kCount)> key_holders_{};
    bool quit_ = false;
    bool controllers_ready_ = false;
    std::array<_SDL_GameController*, 4> pads_{};
    // Per key, which controller sources hold it, so the d-pad and stick combine.
    std::array<uint8_t, size_t(Key::kCount)> pad_held_{};
    std::array<int64_t, Input::kMaxTouches> fingers_{};
    std::array<bool, Input::kMaxTouches> finger_live_{};
};

}  // namespace qv
