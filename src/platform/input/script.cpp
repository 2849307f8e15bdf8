// Script parsing and playback.
#include "platform/input/script.h"

#include <charconv>
#include <cstdlib>

#include "platform/core/log.h"

namespace qv {

namespace {
// Turns a text script into a list of timed actions and plays that list into Input as touches, keys
// and text. parse_script checks each line in full and stops at the first bad one, so playback can
// rely on well-formed actions in time order. ScriptInput::poll then walks the list with next_,
// running whatever has come due. Taps and presses are lifted on the following poll through
// pending_up_, while holds stay down in holds_ until a release names them.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool to_double(std::string_view s, double& v) {
    // strtod needs a terminated string, which a view into the script is not. The end check then
    // demands that the whole token was used, so "1.5s" fails.
    std::string tmp(s);
    char* end = nullptr;
    v = std::strtod(tmp.c_str(), &end);
    return end && *end == 0 && !tmp.empty();
}

bool to_int(std::string_view s, int& v) {
    // The pointer check rejects trailing characters such as "7a"; from_chars also refuses a
    // leading '+'.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool to_frac(std::string_view s, float& v) {
    double d;
    if (!to_double(s, d) || d < 0 || d > 1) return false;
    v = float(d);
    return true;
}
}  // namespace

// Actions are appended to out as they are read, so after a failure it still holds those from the
// lines before the bad one. err is written only on failure.
bool parse_script(std::string_view text, std::vector<ScriptAction>& out, ScriptError& err) {
    int line_no = 0;
    double last_time = 0;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++line_no;
        if (size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        // split breaks on spaces and tabs only, so the '\r' of a Windows line ending would
        // otherwise stick to the last word and spoil a key name or number.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto w = split(line);
        if (w.empty()) continue;
        // Returns false so that each check can report and leave parse_script in one statement.
        auto fail = [&](std::string msg) {
            err = {line_no, std::move(msg)};
            return false;
        };
        ScriptAction a;
        a.line = line_no;
        if (!to_double(w[0], a.time) || a.time < 0) return fail("bad time '" + std::string(w[0]) + "'");
        // Equal times are allowed and run in file order. Going backwards is refused because poll
        // stops at the first action not yet due, and an earlier one behind it would run late.
        if (a.time < last_time) return fail("times must not go backwards");
        last_time = a.time;
        if (w.size() < 2) return fail("missing action");
        std::string_view verb = w[1];
        size_t n = w.size();
        if (verb == "key") {
            if (n != 4 || (w[2] != "down" && w[2] != "up")) return fail("expected: T key down|up KEY");
            a.kind = w[2] == "down" ? ScriptAction::Kind::kKeyDown : ScriptAction::Kind::kKeyUp;
            a.key = key_from_name(w[3]);
            if (a.key == Key::kNone) return fail("unknown key '" + std::string(w[3]) + "'");
        } else if (verb == "touch") {
            if (n < 4) return fail("expected: T touch down|move|up ID [X Y]");
            if (!to_int(w[3], a.id)) return fail("bad touch id '" + std::string(w[3]) + "'");
            if (w[2] == "up") {
                if (n != 4) return fail("expected: T touch up ID");
                a.kind = ScriptAction::Kind::kTouchUp;
            } else if (w[2] == "down" || w[2] == "move") {
                if (n != 6) return fail("expected: T touch down|move ID X Y");
                a.kind = w[2] == "down" ? ScriptAction::Kind::kTouchDown : ScriptAction::Kind::kTouchMove;
                if (!to_frac(w[4], a.at.x) || !to_frac(w[5], a.at.y))
                    return fail("X and Y must be fractions from 0 to 1");
            } else {
                return fail("unknown touch action '" + std::string(w[2]) + "'");
            }
        } else if (verb == "tap") {
            if (n != 4) return fail("expected: T tap X Y");
            a.kind = ScriptAction::Kind::kTap;
            if (!to_frac(w[2], a.at.x) || !to_frac(w[3], a.at.y))
                return fail("X and Y must be fractions from 0 to 1");
        } else if (verb == "press" || verb == "hold" || verb == "release") {
            if (n != 3) return fail("expected: T " + std::string(verb) + " NAME");
            a.kind = verb == "press"  ? ScriptAction::Kind::kPress
                     : verb == "hold" ? ScriptAction::Kind::kHold
                                      : ScriptAction::Kind::kRelease;
            a.name = w[2];
        } else if (verb == "type") {
            // The text is a single word, since split has already broken the line at spaces.
            if (n != 3) return fail("expected: T type TEXT");
            a.kind = ScriptAction::Kind::kType;
            a.name = w[2];
        } else if (verb == "tapobj") {
            if (n != 3) return fail("expected: T tapobj NAME");
            a.kind = ScriptAction::Kind::kTapObject;
            a.name = w[2];
        } else if (verb == "quit") {
            if (n != 2) return fail("expected: T quit");
            a.kind = ScriptAction::Kind::kQuit;
        } else {
            return fail("unknown action '" + std::string(verb) + "'");
        }
        out.push_back(std::move(a));
    }
    return true;
}

ScriptInput::ScriptInput(std::vector<ScriptAction> actions) : actions_(std::move(actions)) {
    pending_up_.reserve(8);
    holds_.reserve(8);
}

Vec2 ScriptInput::to_pixels(const Input& in, Vec2 f) const {
    // Flips y, as scripts count from the top and Input from the bottom. On a 1920 by 1080 screen,
    // (0.25, 0.1) becomes (480, 972). The size is read when the action plays, so a resize during
    // the run is followed.
    return {f.x * float(in.screen_width()), (1.0f - f.y) * float(in.screen_height())};
}

void ScriptInput::poll(Input& in) {
    // Lifts come before new actions. begin_frame has already aged these touches past kBegan, so
    // they end in this frame: a tap begins in one frame and ends in the next.
    for (int id : pending_up_) in.post_touch_up(id);
    pending_up_.clear();
    double now = Engine::current().time().unscaled_time;
    // Runs everything due, so a long frame may play several actions at once. The small slack keeps
    // rounding in the summed clock from pushing an action to the next frame.
    while (next_ < actions_.size() && actions_[next_].time <= now + 1e-9) {
        // next_ moves on before the action runs, so a press whose control is not found is logged
        // and skipped, not tried again.
        const ScriptAction& a = actions_[next_++];
        using K = ScriptAction::Kind;
        switch (a.kind) {
            case K::kKeyDown: in.post_key(a.key, true); break;
            case K::kKeyUp: in.post_key(a.key, false); break;
            case K::kTouchDown: in.post_touch_down(a.id, to_pixels(in, a.at)); break;
            case K::kTouchMove: in.post_touch_move(a.id, to_pixels(in, a.at)); break;
            case K::kTouchUp: in.post_touch_up(a.id); break;
            case K::kTap: {
                // A fresh id for each generated touch lets taps overlap holds without canceling
                // them.
                int id = next_touch_id_++;
                in.post_touch_down(id, to_pixels(in, a.at));
                pending_up_.push_back(id);
                break;
            }
            case K::kPress:
            case K::kHold: {
                Vec2 c;
                // Looked up when the action plays, so a control is found where it is at that
                // moment. With no locator set, the action is logged and skipped.
                if (!locator_ || !locator_(a.name, c)) {
                    debug_log("script line %d: no on-screen control named '%s'", a.line, a.name.c_str());
                    break;
                }
                int id = next_touch_id_++;
                in.post_touch_down(id, c);
                // Both kinds start the same touch; they differ only in which list remembers the id
                // for lifting it.
                if (a.kind == K::kPress)
                    pending_up_.push_back(id);
                else
                    holds_.push_back({a.name, id});
                break;
            }
            case K::kTapObject: {
                Vec2 c;
                if (!object_locator_ || !object_locator_(a.name, c)) {
                    debug_log("script line %d: no scene object named '%s' on screen", a.line, a.name.c_str());
                    break;
                }
                int id = next_touch_id_++;
                in.post_touch_down(id, c);
                pending_up_.push_back(id);
                break;
            }
            case K::kRelease:
                // Ends the oldest hold of that name only, so two holds of one control need two
                // releases. With no match nothing happens.
                for (size_t i = 0; i < holds_.size(); ++i)
                    if (holds_[i].name == a.name) {
                        in.post_touch_up(holds_[i].id);
                        holds_.erase(holds_.begin() + long(i));
                        break;
                    }
                break;
            case K::kType: in.post_text(a.name); break;
            // Leaves only the switch: other actions due in this poll still run.
            case K::kQuit: Engine::current().quit(); break;
        }
    }
}

}  // namespace qv
