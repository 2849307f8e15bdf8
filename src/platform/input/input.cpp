// Input state: edges are kept per frame, so a press and release inside one frame still count.
#include "platform/input/input.h"

#include <algorithm>
#include <cassert>
#include <cctype>

namespace qv {

namespace {
// Turns what devices post into one picture per frame of keys, touches and a pointer. begin_frame
// clears the last frame's edges, ages the touches, lets each device post, then derives the pointer
// and asks the key owners. That order matters: edges cleared after polling would be lost, and the
// pointer is worked out from what the poll left behind. Keys keep a held state beside separate
// pressed and released flags, while touches sit packed at the front of an array and move through
// phases.
Input* g_input = nullptr;
constexpr std::string_view kKeyNames[] = {
    "none", "up", "down", "left", "right", "w", "a", "s", "d", "c", "p", "m",
    "escape", "space", "enter", "tab", "backspace", "f11", "leftalt"};
// Checks the count only. The names must also stand in the order of Key, because both lookups
// convert directly between table index and enum value.
static_assert(std::size(kKeyNames) == size_t(Key::kCount));
}  // namespace

std::string_view key_name(Key k) { return kKeyNames[size_t(k)]; }

Key key_from_name(std::string_view name) {
    char buf[32];
    // The lower-case copy goes into buf, so a longer name is turned away before it can overrun it;
    // 31 characters still fit.
    if (name.size() >= sizeof buf) return Key::kNone;
    for (size_t i = 0; i < name.size(); ++i) buf[i] = char(std::tolower((unsigned char)name[i]));
    std::string_view n(buf, name.size());
    if (n == "back" || n == "esc") return Key::kEscape;
    if (n == "return") return Key::kEnter;
    for (size_t i = 1; i < std::size(kKeyNames); ++i)
        if (kKeyNames[i] == n) return Key(i);
    return Key::kNone;
}

Input::Input() {
    assert(!g_input);
    g_input = this;
    devices_.reserve(4);
    owners_.reserve(4);
}
Input::~Input() {
    if (g_input == this) g_input = nullptr;
}
Input& Input::current() {
    assert(g_input);
    return *g_input;
}

void Input::remove_device(InputDevice* d) {
    devices_.erase(std::remove(devices_.begin(), devices_.end(), d), devices_.end());
}

void Input::remove_key_owner(KeyOwner* o) {
    owners_.erase(std::remove(owners_.begin(), owners_.end(), o), owners_.end());
}

bool Input::any_key_down() const {
    if (keys_taken_) return false;
    return std::any_of(pressed_.begin(), pressed_.end(), [](bool b) { return b; });
}

const Touch* Input::find_touch(int id) const {
    for (int i = 0; i < touch_count_; ++i)
        if (touches_[size_t(i)].id == id) return &touches_[size_t(i)];
    return nullptr;
}

Touch* Input::touch_slot(int id) {
    for (int i = 0; i < touch_count_; ++i)
        if (touches_[size_t(i)].id == id) return &touches_[size_t(i)];
    return nullptr;
}

void Input::post_text(std::string_view utf8) {
    // All or nothing, so a multi-byte character is not cut in half. With 120 of the 128 bytes
    // used, an 8-byte piece fits and a 9-byte one is dropped.
    if (utf8.size() > text_.size() - text_len_) return;
    std::copy(utf8.begin(), utf8.end(), text_.begin() + long(text_len_));
    text_len_ += utf8.size();
}

void Input::begin_frame() {
    pressed_.fill(false);
    released_.fill(false);
    pointer_down_ = pointer_up_ = false;
    text_len_ = 0;
    // Drop touches that ended last frame, age the rest.
    int w = 0;
    for (int i = 0; i < touch_count_; ++i) {
        Touch t = touches_[size_t(i)];
        // Read before the writes to slot w, which may be this same slot and clears the flag.
        bool end_now = end_next_frame_[size_t(i)];
        if (t.phase == TouchPhase::kEnded || t.phase == TouchPhase::kCanceled) continue;
        t.delta = {};
        t.phase = end_now ? TouchPhase::kEnded : TouchPhase::kStationary;
        // w never passes i, so packing in place overwrites only entries already read. If the first
        // of three touches has ended, the second moves to slot 0 and the third to slot 1.
        touches_[size_t(w)] = t;
        end_next_frame_[size_t(w)] = false;
        ++w;
    }
    touch_count_ = w;
    for (InputDevice* d : devices_) d->poll(*this);
    refresh_pointer();
    keys_taken_ = std::any_of(owners_.begin(), owners_.end(), [](const KeyOwner* o) { return o->owns_keys(); });
}

void Input::refresh_pointer() {
    // Still the previous frame's state; comparing it with the new one yields the down and up
    // edges.
    bool was = pointer_held_;
    if (touch_count_ > 0) {
        const Touch& t = touches_[0];
        pointer_pos_ = t.position;
        pointer_held_ = t.phase != TouchPhase::kEnded && t.phase != TouchPhase::kCanceled;
        if (t.phase == TouchPhase::kBegan) pointer_down_ = true;
    } else {
        pointer_pos_ = mouse_pos_;
        pointer_held_ = mouse_held_;
    }
    if (pointer_held_ && !was) pointer_down_ = true;
    if (!pointer_held_ && was) pointer_up_ = true;
}

void Input::post_key(Key k, bool down) {
    size_t i = size_t(k);
    // A repeat of the current state makes no edge, so keyboard auto-repeat does not look like new
    // presses. Down then up in one frame leaves held_ false with both edge flags set.
    if (k == Key::kNone || held_[i] == down) return;
    held_[i] = down;
    (down ? pressed_ : released_)[i] = true;
}

void Input::post_touch_down(int id, Vec2 pos) {
    // An id still in use means its lift was not seen: the old touch is canceled and the new one
    // takes its own slot.
    if (touch_slot(id)) post_touch_up(id, true);
    if (touch_count_ >= kMaxTouches) return;
    touches_[size_t(touch_count_)] = Touch{id, pos, {}, TouchPhase::kBegan};
    end_next_frame_[size_t(touch_count_)] = false;
    ++touch_count_;
}

void Input::post_touch_move(int id, Vec2 pos) {
    Touch* t = touch_slot(id);
    if (!t || t->phase == TouchPhase::kEnded || t->phase == TouchPhase::kCanceled) return;
    // Adds up over the frame: moves from x 10 to 14 and then to 20 give a delta of 10.
    t->delta = t->delta + (pos - t->position);
    t->position = pos;
    // A touch that began this frame stays kBegan, otherwise a quick move would hide its start.
    if (t->phase != TouchPhase::kBegan) t->phase = TouchPhase::kMoved;
}

void Input::post_touch_up(int id, bool canceled) {
    Touch* t = touch_slot(id);
    if (!t) return;
    // A touch that began this frame ends next frame, so its begin is seen.
    if (t->phase == TouchPhase::kBegan) {
        end_next_frame_[size_t(t - touches_.data())] = true;
        return;
    }
    t->phase = canceled ? TouchPhase::kCanceled : TouchPhase::kEnded;
}

void Input::post_mouse_button(bool down, Vec2 pos) {
    mouse_pos_ = pos;
    if (down == mouse_held_) return;
    mouse_held_ = down;
    if (down)
        post_touch_down(kMouseTouchId, pos);
    else
        post_touch_up(kMouseTouchId);
}

void Input::post_mouse_move(Vec2 pos) {
    mouse_pos_ = pos;
    if (mouse_held_) post_touch_move(kMouseTouchId, pos);
}

void Input::release_all() {
    for (size_t i = 0; i < held_.size(); ++i)
        if (held_[i]) post_key(Key(i), false);
    // post_touch_up changes phases and flags but not touch_count_, so the loop bounds hold. A
    // mouse drag is lifted here too, through its touch; with mouse_held_ then cleared, the later
    // real button release is ignored.
    for (int i = 0; i < touch_count_; ++i) post_touch_up(touches_[size_t(i)].id, true);
    mouse_held_ = false;
}

}  // namespace qv
