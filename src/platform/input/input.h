// Input as the game reads it: keys, the primary pointer and touches, one frame at a time.
// Devices (SDL, a script) post events; the game only reads. Pixels, origin bottom-left.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace qv {

enum class Key : uint8_t {
    kNone,
    kUp, kDown, kLeft, kRight,
    kW, kA, kS, kD, kC, kP, kM,
    kEscape,  // the back key
    kSpace, kEnter, kTab, kBackspace, kF11, kLeftAlt,
    kCount
};
std::string_view key_name(Key k);
Key key_from_name(std::string_view name);  // kNone when unknown; case-insensitive

enum class TouchPhase : uint8_t { kBegan, kMoved, kStationary, kEnded, kCanceled };

struct Touch {
    int id = 0;
    Vec2 position;
    Vec2 delta;  // movement since the last frame
    TouchPhase phase = TouchPhase::kBegan;
};

class Input;

// A full-screen overlay (a video, a prompt) that takes the keys while it shows, as its cover
// takes the taps: the game below reads none of them.
class KeyOwner {
public:
    virtual ~KeyOwner() = default;
    virtual bool owns_keys() const = 0;
};

// Posts this frame's events into Input at the start of each frame.
class InputDevice {
public:
    virtual ~InputDevice() = default;
    virtual void poll(Input& in) = 0;
};

class Input final : public EngineModule {
public:
    static constexpr int kMaxTouches = 10;
    static constexpr int kMouseTouchId = 1000;

    Input();
    ~Input() override;
    static Input& current();

    // [SECTION] Reading (the game). While a key owner holds the keys these read nothing.
    bool key(Key k) const { return !keys_taken_ && held_[size_t(k)]; }
    bool key_down(Key k) const { return !keys_taken_ && pressed_[size_t(k)]; }  // went down this frame
    bool key_up(Key k) const { return !keys_taken_ && released_[size_t(k)]; }   // went up this frame
    bool any_key_down() const;
    // Text typed this frame, UTF-8 (what the keyboard layout produced, for name fields).
    std::string_view text_typed() const { return keys_taken_ ? std::string_view() : owned_text_typed(); }

    // [SECTION] Key owners. Asked at the start of each frame, so the keys are theirs for the
    // whole frame whatever order the behaviours update in.
    void add_key_owner(KeyOwner* o) { owners_.push_back(o); }
    void remove_key_owner(KeyOwner* o);
    // An owner that opens mid-frame takes the rest of this frame's keys too.
    void take_keys() { keys_taken_ = true; }
    bool keys_taken() const { return keys_taken_; }
    // What the owners read, past the block.
    bool owned_key_down(Key k) const { return pressed_[size_t(k)]; }
    std::string_view owned_text_typed() const { return {text_.data(), text_len_}; }
    // An owner that acted on a press spends it, so an overlay under it does not act too.
    void spend_key(Key k) { pressed_[size_t(k)] = false; }

    // The primary pointer: the mouse, or the first touch.

    bool pointer_held() const { return pointer_held_; }
    bool pointer_down() const { return pointer_down_; }
    bool pointer_up() const { return pointer_up_; }
    Vec2 pointer_position() const { return pointer_pos_; }
    int touch_count() const { return touch_count_; }
    const Touch& touch(int i) const { return touches_[size_t(i)]; }
    const Touch* find_touch(int id) const;

    int screen_width() const { return screen_w_; }
    int screen_height() const { return screen_h_; }
    void set_screen_size(int w, int h) {
        screen_w_ = w;
        screen_h_ = h;
    }

    // [SECTION] Posting (devices).
    void add_device(InputDevice* d) { devices_.push_back(d); }
    void remove_device(InputDevice* d);
    void post_key(Key k, bool down);
    void post_touch_down(int id, Vec2 pos);
    void post_touch_move(int id, Vec2 pos);
    void post_touch_up(int id, bool canceled = false);
    // The mouse also counts as one touch, so drags and taps work on a desktop.
    void post_mouse_button(bool down, Vec2 pos);
    void post_mouse_move(Vec2 pos);
    // Typed text; what does not fit this frame's buffer is dropped whole.
    void post_text(std::string_view utf8);
    // Releases everything held (focus lost, scene tools).
    void release_all();

    void begin_frame() override;

private:
    Touch* touch_slot(int id);
    void refresh_pointer();

    std::array<bool, size_t(Key::kCount)> held_{}, pressed_{}, released_{};
    std::array<Touch, kMaxTouches> touches_{};
    std::array<bool, kMaxTouches> end_next_frame_{};
    int touch_count_ = 0;
    bool mouse_held_ = false;
    bool pointer_held_ = false, pointer_down_ = false, pointer_up_ = false;
    Vec2 pointer_pos_;
    Vec2 mouse_pos_;
    int screen_w_ = 1920, screen_h_ = 1080;
    std::vector<InputDevice*> devices_;
    std::vector<KeyOwner*> owners_;
    bool keys_taken_ = false;
    std::array<char, 128> text_{};
    size_t text_len_ = 0;
};

inline Input& input() { return Input::current(); }

}  // namespace qv
