// Scenario scripts: timed inputs for headless runs and tests, one action per line.
//   T key down KEY | T key up KEY | T touch down ID X Y | T touch move ID X Y |
//   T touch up ID | T tap X Y | T press NAME | T hold NAME | T release NAME |
//   T tapobj NAME | T quit
// T is seconds of unscaled game time; X, Y are fractions of the screen from the top left.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input/input.h"

namespace qv {

struct ScriptAction {
    enum class Kind : uint8_t {
        kKeyDown, kKeyUp, kTouchDown, kTouchMove, kTouchUp, kTap, kPress, kHold, kRelease, kTapObject, kType, kQuit
    };
    double time = 0;
    Kind kind = Kind::kQuit;
    Key key = Key::kNone;
    int id = 0;
    Vec2 at;           // fractions, top-left origin
    std::string name;  // on-screen control (press / hold / release) or scene object (tapobj)
    int line = 0;
};

struct ScriptError {
    int line = 0;
    std::string message;
};

// Parses a whole script; on failure returns false and says which line and why.
bool parse_script(std::string_view text, std::vector<ScriptAction>& out, ScriptError& err);

// Finds the screen centre (pixels, bottom-left origin) of an on-screen control by name.
using ControlLocator = std::function<bool(std::string_view name, Vec2& centre)>;

// Plays a parsed script into Input as game time passes.
class ScriptInput final : public InputDevice {
public:
    explicit ScriptInput(std::vector<ScriptAction> actions);
    void set_locator(ControlLocator l) { locator_ = std::move(l); }
    // Where a scene object is on screen, for tapobj: a tap there, as a finger would.
    void set_object_locator(ControlLocator l) { object_locator_ = std::move(l); }
    void poll(Input& in) override;
    bool finished() const { return next_ >= actions_.size() && pending_up_.empty(); }

private:
    Vec2 to_pixels(const Input& in, Vec2 frac) const;
    std::vector<ScriptAction> actions_;
    size_t next_ = 0;
    std::vector<int> pending_up_;  // taps lift one frame later
    struct Held {
        std::string name;
        int id;
    };
    std::vector<Held> holds_;
    int next_touch_id_ = 500;
    ControlLocator locator_;
    ControlLocator object_locator_;
};

}  // namespace qv
