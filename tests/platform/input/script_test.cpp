// Script parsing (every action and its errors) and playback into Input.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/input/script.h"

namespace qv {
namespace {

TEST(Script, ParsesEveryAction) {
    const char* text =
        "# a drive\n"
        "0 key down Up\n"
        "0.5 key up up   # trailing comment\n"
        "\n"
        "1 touch down 3 0.25 0.5\n"
        "1.1 touch move 3 0.3 0.5\n"
        "1.2 touch up 3\n"
        "2 tap 0.5 0.5\n"
        "2 press run\n"
        "2.5 hold left\n"
        "3 release left\n"
        "4 quit\n";
    std::vector<ScriptAction> a;
    ScriptError e;
    ASSERT_TRUE(parse_script(text, a, e)) << e.line << ": " << e.message;
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[0].key, Key::kUp);
    EXPECT_EQ(a[1].kind, ScriptAction::Kind::kKeyUp);
    EXPECT_EQ(a[2].id, 3);
    EXPECT_FLOAT_EQ(a[2].at.x, 0.25f);
    EXPECT_EQ(a[7].name, "left");
    EXPECT_EQ(a[9].kind, ScriptAction::Kind::kQuit);
    EXPECT_EQ(a[9].line, 12);
}

TEST(Script, ErrorsNameTheLine) {
    // Each case gives the text, the line to be blamed and a fragment of the message, so the full
    // wording can change. In the sixth, quit at 0 after quit at 1 goes back in time; equal times
    // are fine, as the playback test uses 0.1 twice.
    struct Case { const char* text; int line; const char* contains; } cases[] = {
        {"0 key down Up\nx key down Up\n", 2, "bad time"},
        {"0 key sideways Up\n", 1, "key down|up"},
        {"0 key down Jetpack\n", 1, "unknown key"},
        {"0 touch down 1 1.5 0.5\n", 1, "fractions"},
        {"0 touch up\n", 1, "touch"},
        {"1 quit\n0 quit\n", 2, "backwards"},
        {"0 dance\n", 1, "unknown action"},
        {"0 press\n", 1, "press NAME"},
        {"0\n", 1, "missing action"},
    };
    for (const auto& c : cases) {
        std::vector<ScriptAction> a;
        ScriptError e;
        EXPECT_FALSE(parse_script(c.text, a, e)) << c.text;
        EXPECT_EQ(e.line, c.line) << c.text;
        EXPECT_NE(e.message.find(c.contains), std::string::npos) << e.message;
    }
}

TEST(Script, PlaysKeysAndTapsOnUnscaledTime) {
    Engine engine;
    Input in;
    engine.add_module(&in);
    std::vector<ScriptAction> a;
    ScriptError e;
    ASSERT_TRUE(parse_script("0.05 key down up\n0.1 key up up\n0.1 tap 0.25 0.75\n", a, e));
    ScriptInput script(std::move(a));
    in.add_device(&script);
    engine.time().time_scale = 0;  // a paused game still gets its inputs
    engine.step_frame(0.05f);
    EXPECT_TRUE(in.key(Key::kUp));
    EXPECT_TRUE(in.key_down(Key::kUp));
    // The clock reaches 0.1, so the key release and the tap both happen in this frame.
    engine.step_frame(0.05f);
    EXPECT_TRUE(in.key_up(Key::kUp));
    ASSERT_EQ(in.touch_count(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::kBegan);
    EXPECT_FLOAT_EQ(in.touch(0).position.x, 0.25f * 1920);
    // Scripts measure y from the top and Input from the bottom: 0.75 down is 0.25 up, or 270 of
    // 1080 pixels.
    EXPECT_FLOAT_EQ(in.touch(0).position.y, 0.25f * 1080) << "y counts from the bottom";
    EXPECT_TRUE(in.pointer_down());
    // A tap spans two frames, began then ended, and its touch is gone in the third. Game code thus
    // sees both phases even though the script has one line.
    engine.step_frame(0.05f);
    ASSERT_EQ(in.touch_count(), 1);
    EXPECT_EQ(in.touch(0).phase, TouchPhase::kEnded);
    EXPECT_TRUE(in.pointer_up());
    engine.step_frame(0.05f);
    EXPECT_EQ(in.touch_count(), 0);
    EXPECT_TRUE(script.finished());
}

TEST(InputState, TouchMovesAccumulateAndPressAndReleaseInOneFrameBothCount) {
    Engine engine;
    Input in;
    engine.add_module(&in);
    // Opens a frame first. Events posted after it can be read at once and belong to that frame.
    engine.step_frame(0.02f);
    in.post_touch_down(1, {10, 10});
    // The press and release fall between two frames. The held state ends up false, but both edges
    // must be kept, or a quick key press would be lost.
    in.post_key(Key::kA, true);
    in.post_key(Key::kA, false);
    EXPECT_TRUE(in.key_down(Key::kA));
    EXPECT_TRUE(in.key_up(Key::kA));
    EXPECT_FALSE(in.key(Key::kA));
    engine.step_frame(0.02f);
    in.post_touch_move(1, {15, 10});
    // Deltas add up within a frame: x moves 5 and then 5, y moves 0 and then 2, giving (10, 2)
    // rather than just the last move.
    in.post_touch_move(1, {20, 12});
    const Touch* t = in.find_touch(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->phase, TouchPhase::kMoved);
    EXPECT_FLOAT_EQ(t->delta.x, 10);
    EXPECT_FLOAT_EQ(t->delta.y, 2);
}

}  // namespace
}  // namespace qv

#include "platform/input/key_bindings.h"

namespace qv {
namespace {

TEST(KeyBindingsFile, DefaultsDriveWithArrowsAndWadAndAFileReplacesAKeysList) {
    KeyBindings kb;
    std::vector<Key> out;
    kb.keys_for("w", out);
    // W stands for itself and also for the up arrow it drives with.
    EXPECT_EQ(out, (std::vector<Key>{Key::kUp, Key::kW}));
    out.clear();
    kb.keys_for("Left Alt", out);
    EXPECT_EQ(out, (std::vector<Key>{Key::kLeftAlt}));
    // The result 1 matches the single line that is no binding; the good lines around it still take
    // effect.
    EXPECT_EQ(kb.parse("up = I   # a custom throttle\nnonsense\nleft = J Left\n", "keys.cfg"), 1);
    out.clear();
    kb.keys_for("W", out);
    EXPECT_EQ(out, (std::vector<Key>{Key::kW})) << "W no longer drives once up is rebound";
    out.clear();
    kb.keys_for("i", out);
    EXPECT_EQ(out, (std::vector<Key>{Key::kUp}));
    out.clear();
    kb.keys_for("A", out);
    // The file's list for left replaces the default one as a whole. It names J and Left but not A,
    // so A is now only itself.
    EXPECT_EQ(out, (std::vector<Key>{Key::kA}));
    KeyBindings back;
    // Despite its name, default_file_text writes the bindings kb holds now, changes included, so J
    // comes back as left in a fresh KeyBindings.
    back.parse(kb.default_file_text(), "round trip");
    out.clear();
    back.keys_for("j", out);
    EXPECT_EQ(out, (std::vector<Key>{Key::kLeft}));
}

}  // namespace
}  // namespace qv
