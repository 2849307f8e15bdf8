// The HUD's hold buttons under a real finger: held while the pointer is over them, so a
// finger slides from one to the other without a gap; drawn at 1.2 times their size.
#include "platform/ui/ui_system.h"
#include "run_test_fixture.h"

namespace qv::test {
namespace {

class HoldButtonsTest : public RunTest {
protected:
    Vec2 centre_of(const char* control) {
        Vec2 c;
        EXPECT_TRUE(UiSystem::current().locate(control, c)) << control;
        return c;
    }
    static float size_of(TouchControls& b) { return b.transform().local_scale().x; }
};

TEST_F(HoldButtonsTest, FingerSlidesFromLeftToRightWithoutAGap) {
    ASSERT_NO_FATAL_FAILURE(start_run());
    run_for(0.5);  // the loading cover has gone and lets pointers through
    TouchControls& left = *hud().left;
    TouchControls& right = *hud().right;
    const Vec2 on_left = centre_of("left"), on_right = centre_of("right");
    // One thumb holds the throttle throughout; the other does the steering.
    touch_down(9, centre_of("run"));
    run_for(0.5);
    ASSERT_TRUE(hud().run->pressed);
    ASSERT_GT(car().fwd_speed(), 5.0f);

    touch_down(7, on_left);
    frame();
    EXPECT_TRUE(left.pressed);
    EXPECT_FALSE(right.pressed);
    EXPECT_FLOAT_EQ(size_of(left), 1.2f);
    EXPECT_FLOAT_EQ(size_of(right), 1.0f);
    run_for(0.4);
    EXPECT_LT(car().turn_value(), -1.0f);

    // Still down, onto the right button: left lets go and right takes over in one frame.
    touch_move(7, on_right);
    frame();
    EXPECT_FALSE(left.pressed);
    EXPECT_TRUE(right.pressed);
    EXPECT_FLOAT_EQ(size_of(left), 1.0f);
    EXPECT_FLOAT_EQ(size_of(right), 1.2f);
    run_for(0.6);
    EXPECT_TRUE(right.pressed);
    EXPECT_GT(car().turn_value(), 1.0f);

    // Off every button and lifted there: nothing stays held.
    touch_move(7, at(0.5f, 0.5f));
    frame();
    EXPECT_FALSE(right.pressed);
    touch_up(7);
    frame();
    EXPECT_FALSE(left.pressed);
    EXPECT_FALSE(right.pressed);
    EXPECT_FLOAT_EQ(size_of(right), 1.0f);

    // Lifted over the button, it lets go too.
    touch_down(8, on_right);
    frame();
    EXPECT_TRUE(right.pressed);
    touch_up(8);
    frame();
    EXPECT_FALSE(right.pressed);
    EXPECT_FLOAT_EQ(size_of(right), 1.0f);
    EXPECT_TRUE(hud().run->pressed) << "the other thumb never let go";
    touch_up(9);
    frame();
    EXPECT_FALSE(car().run);
}

}  // namespace
}  // namespace qv::test
