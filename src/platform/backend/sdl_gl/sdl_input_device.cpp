// SDL events -> Input. Positions become drawable pixels from the bottom left.
#include "platform/backend/sdl_gl/sdl_input_device.h"

#include <SDL.h>

#include "platform/backend/sdl_gl/sdl_gl_device.h"
#include "platform/core/engine.h"

namespace qv {

namespace {

// Matches SDL keycodes, which follow the keyboard layout, so kW is the key labelled W wherever it
// sits. handle() comes here only while bindings_ is null, and drops a kNone result.
Key map_key(SDL_Keycode k) {
    switch (k) {
        case SDLK_UP: return Key::kUp;
        case SDLK_DOWN: return Key::kDown;
        case SDLK_LEFT: return Key::kLeft;
        case SDLK_RIGHT: return Key::kRight;
        case SDLK_w: return Key::kW;
        case SDLK_a: return Key::kA;
        case SDLK_s: return Key::kS;
        case SDLK_d: return Key::kD;
        case SDLK_c: return Key::kC;
        case SDLK_p: return Key::kP;
        case SDLK_m: return Key::kM;
        case SDLK_ESCAPE:
        case SDLK_AC_BACK: return Key::kEscape;
        case SDLK_SPACE: return Key::kSpace;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return Key::kEnter;
        case SDLK_TAB: return Key::kTab;
        case SDLK_BACKSPACE: return Key::kBackspace;
        case SDLK_F11: return Key::kF11;
        case SDLK_LALT: return Key::kLeftAlt;
        default: return Key::kNone;
    }
}

// Pad buttons land on the same game keys as the left stick; set_pad_key() merges the two and
// ignores kNone.
Key map_button(uint8_t b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::kUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::kDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::kLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::kRight;
        case SDL_CONTROLLER_BUTTON_A: return Key::kUp;  // throttle
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK: return Key::kEscape;
        case SDL_CONTROLLER_BUTTON_START: return Key::kEnter;
        default: return Key::kNone;
    }
}

// SDL axes run from -32768 to 32767. The compares are strict, so 16000 still counts as rest and
// 16001 as a push.
constexpr int kStickThreshold = 16000;  // about half way

}  // namespace

SdlInputDevice::SdlInputDevice(SdlGlDevice* window) : window_(window) {
    // A failure here only leaves the pads out; the flag also keeps the destructor from quitting a
    // subsystem that was never started.
    controllers_ready_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (controllers_ready_)
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_IsGameController(i))
                for (auto& p : pads_)
                    if (!p) {
                        // An open that fails leaves null, so the slot stays free for the next
                        // controller. Once all the slots are taken, further controllers are
                        // ignored.
                        p = SDL_GameControllerOpen(i);
                        break;
                    }
}

SdlInputDevice::~SdlInputDevice() {
    // The pads have to be closed while the controller subsystem is still running.
    for (auto* p : pads_)
        if (p) SDL_GameControllerClose(p);
    if (controllers_ready_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Scales window units to drawable pixels and flips y. With a 1280x720 window and a 2560x1440
// drawable, (100, 50) becomes (200, 1440 - 100) = (200, 1340). Without a window the point comes
// back unchanged, not even flipped.
Vec2 SdlInputDevice::to_pixels(float x, float y) const {
    if (!window_) return {x, y};
    float sx = window_->width() > 0 ? float(window_->pixel_width()) / float(window_->width()) : 1.0f;
    float sy = window_->height() > 0 ? float(window_->pixel_height()) / float(window_->height()) : 1.0f;
    return {x * sx, float(window_->pixel_height()) - y * sy};
}

// Gives an SDL finger id a small slot that stays the same until the finger lifts. Live slots are
// searched first, so a finger already known never takes a second one; -1 means unknown, or no slot
// free.
int SdlInputDevice::finger_slot(int64_t finger, bool create) {
    for (int i = 0; i < Input::kMaxTouches; ++i)
        if (finger_live_[size_t(i)] && fingers_[size_t(i)] == finger) return i;
    if (!create) return -1;
    for (int i = 0; i < Input::kMaxTouches; ++i)
        if (!finger_live_[size_t(i)]) {
            finger_live_[size_t(i)] = true;
            fingers_[size_t(i)] = finger;
            return i;
        }
    return -1;
}

// Each source owns one bit of the key's mask, and only a change between zero and non-zero is
// posted. D-pad left makes 1 and posts a press, the stick pushed left makes 3, letting go of the
// d-pad leaves 2, and centring the stick gives 0 and posts the release.
void SdlInputDevice::set_pad_key(Input& in, Key k, int source, bool held) {
    if (k == Key::kNone) return;
    uint8_t& bits = pad_held_[size_t(k)];
    bool before = bits != 0;
    bits = uint8_t(held ? bits | (1u << source) : bits & ~(1u << source));
    if ((bits != 0) != before) in.post_key(k, bits != 0);
}

void SdlInputDevice::poll(Input& in) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e, in);
    // Set after the queue is drained, so a resize handled in this poll already counts.
    if (window_) in.set_screen_size(window_->pixel_width(), window_->pixel_height());
}

void SdlInputDevice::handle(const SDL_Event& e, Input& in) {
    if (window_ && window_->handle_window_event(e)) {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) in.release_all();
        if (e.type == SDL_QUIT) {
            quit_ = true;
            // quit_ is set whether or not an Engine exists, so quit_requested() works without one.
            if (Engine::exists()) Engine::current().quit();
        }
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            quit_ = true;
            if (Engine::exists()) Engine::current().quit();
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Auto-repeat must not get through: each repeat would add a holder in
            // post_bound_key(), while the single key-up takes only one away.
            if (!e.key.repeat) {
                if (bindings_) {
                    post_bound_key(in, int(e.key.keysym.sym), e.type == SDL_KEYDOWN);
                } else {
                    Key k = map_key(e.key.keysym.sym);
                    if (k != Key::kNone) in.post_key(k, e.type == SDL_KEYDOWN);
                }
            }
            break;
        case SDL_TEXTINPUT: in.post_text(e.text.text); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // Touches arrive on their own; SDL's copies of them as mouse events are skipped.
            if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
                in.post_mouse_button(e.type == SDL_MOUSEBUTTONDOWN, to_pixels(float(e.button.x), float(e.button.y)));
            break;
        case SDL_MOUSEMOTION:
            if (e.motion.which != SDL_TOUCH_MOUSEID)
                in.post_mouse_move(to_pixels(float(e.motion.x), float(e.motion.y)));
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Only a finger-down may claim a slot. A finger that found none gets -1 for its later
            // moves and its lift too, and is ignored throughout.
            int slot = finger_slot(int64_t(e.tfinger.fingerId), e.type == SDL_FINGERDOWN);
            if (slot < 0) break;
            float pw = window_ ? float(window_->pixel_width()) : 1.0f;
            float ph = window_ ? float(window_->pixel_height()) : 1.0f;
            // Finger positions are fractions of the window from the top left, so they skip
            // to_pixels(). At 1280x720, (0.25, 0.25) becomes (320, 540).
            Vec2 pos{e.tfinger.x * pw, (1.0f - e.tfinger.y) * ph};
            int id = slot + 1;
            if (e.type == SDL_FINGERDOWN) in.post_touch_down(id, pos);
            else if (e.type == SDL_FINGERMOTION) in.post_touch_move(id, pos);
            else {
                // post_touch_up() takes no position, so the place where the finger lifted is sent
                // as a last move.
                in.post_touch_move(id, pos);
                in.post_touch_up(id);
                finger_live_[size_t(slot)] = false;
            }
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            for (auto& p : pads_)
                if (!p) {
                    // For an added controller `which` is a device index, as
                    // SDL_GameControllerOpen() wants; for a removed one it is an instance id,
                    // hence the different lookup below.
                    p = SDL_GameControllerOpen(e.cdevice.which);
                    break;
                }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            for (auto& p : pads_)
                if (p && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == e.cdevice.which) {
                    SDL_GameControllerClose(p);
                    p = nullptr;
                }
            in.release_all();
            // A bit left set would make the key's next press look like one already held, and
            // nothing would be posted.
            pad_held_.fill(0);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            set_pad_key(in, map_button(e.cbutton.button), kPad, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            int v = e.caxis.value;
            // Every motion event updates both directions, so a jump from -20000 to 20000 releases
            // kLeft before it presses kRight.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                set_pad_key(in, Key::kLeft, kStick, v < -kStickThreshold);
                set_pad_key(in, Key::kRight, kStick, v > kStickThreshold);
            } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                // SDL's vertical axis is negative when pushed up.
                set_pad_key(in, Key::kUp, kStick, v < -kStickThreshold);
                set_pad_key(in, Key::kDown, kStick, v > kStickThreshold);
            }
            break;
        }
        default:
            break;
    }
}

void SdlInputDevice::post_bound_key(Input& in, int keycode, bool down) {
    auto it = bound_.find(keycode);
    // The name lookup runs once per keycode; a key bound to nothing is cached as well, so it is
    // not looked up again.
    if (it == bound_.end()) {
        std::vector<Key> keys;
        bindings_->keys_for(SDL_GetKeyName(SDL_Keycode(keycode)), keys);
        std::array<Key, 4> list{};
        // Game keys past the fourth are dropped.
        for (size_t i = 0; i < keys.size() && i < list.size(); ++i) list[i] = keys[i];
        it = bound_.emplace(keycode, list).first;
    }
    for (Key k : it->second) {
        if (k == Key::kNone) continue;
        uint8_t& n = key_holders_[size_t(k)];
        if (down) {
            // Only the first holder posts the press and only the last one the release. The n > 0
            // test keeps a key-up that had no key-down from wrapping the count to 255.
            if (n++ == 0) in.post_key(k, true);
        } else if (n > 0 && --n == 0) {
            in.post_key(k, false);
        }
    }
}

}  // namespace qv
