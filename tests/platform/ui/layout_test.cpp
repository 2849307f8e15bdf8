// Anchor and scaling maths, and a tree laid out on the screen shapes the game meets.
#include <gtest/gtest.h>

#include "platform/ui/ui_fixture.h"

namespace qv {
namespace {

// Checks layout numbers first through plain functions on rects and screen sizes, then on live
// widget trees. The tree tests build widgets, run a frame, and compare screen_rect or the quads
// from build_overlay with values worked out by hand; after changing a screen size, scale, turn or
// position they run another frame before reading. Screen y grows upwards. This helper compares
// field by field within 1e-3, so a failure shows which field is off and, through what, in which
// case.
void expect_rect(const Rect& r, Rect want, const char* what) {
    EXPECT_NEAR(r.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(r.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(r.w, want.w, 1e-3f) << what;
    EXPECT_NEAR(r.h, want.h, 1e-3f) << what;
}

TEST(Layout, RectFromAnchorsPivotAndOffsets) {
    const Rect parent{100, 50, 400, 200};
    struct Case {
        const char* what;
        // The anchors mark out a box in the parent, size is added to that box, and the pivot is
        // the point of the result that sits at the anchor point plus pos. Top right: corner (500,
        // 250) plus (-10, -20) is (490, 230), and taking off 80 x 30 gives (410, 200).
        Vec2 amin, amax, pivot, pos, size;
        // With stretched anchors a negative size is a margin: 400 - 30 is 370 and 200 - 20 is 180.
        // Centred on (300 + 5, 150), that starts at (120, 60).
        Rect want;
    } cases[] = {
        {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {250, 130, 100, 40}},
        {"top right corner, inset", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {80, 30}, {410, 200, 80, 30}},
        {"bottom left, pivot at centre", {0, 0}, {0, 0}, {0.5f, 0.5f}, {50, 50}, {20, 20}, {140, 90, 20, 20}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-30, -20}, {120, 60, 370, 180}},
        {"stretched across, fixed height at the top", {0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {0, 60}, {100, 180, 400, 60}},
        {"left third (a slider fill at 1/3)", {0, 0}, {1.0f / 3, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 50, 400.0f / 3, 200}},
    };
    for (const Case& c : cases) expect_rect(layout_rect(parent, c.amin, c.amax, c.pivot, c.pos, c.size), c.want, c.what);
}

TEST(Layout, CanvasScaleKeepsTheReferenceOnScreen) {
    const Vec2 ref{1920, 1080};
    struct Case {
        Vec2 screen;
        // Expand takes the smaller of the width and height ratios and shrink the larger: 1440 x
        // 1080 has the ratios 0.75 and 1.
        ScaleMode mode;
        // A match of 0 takes the width's ratio and 1 the height's. For 3840 x 1080 these are 2 and
        // 1, and halfway is the square root of 2, not 1.5.
        float match, want;
    } cases[] = {
        {{1920, 1080}, ScaleMode::kExpand, 0, 1.0f},
        {{1280, 720}, ScaleMode::kExpand, 0, 2.0f / 3},
        {{2340, 1080}, ScaleMode::kExpand, 0, 1.0f},    // 19.5:9: the canvas widens
        {{1440, 1080}, ScaleMode::kExpand, 0, 0.75f},   // 4:3: the canvas grows taller
        {{1440, 1080}, ScaleMode::kShrink, 0, 1.0f},
        {{2340, 1080}, ScaleMode::kMatchWidthOrHeight, 0, 2340.0f / 1920},
        {{2340, 1080}, ScaleMode::kMatchWidthOrHeight, 1, 1.0f},
        {{3840, 1080}, ScaleMode::kMatchWidthOrHeight, 0.5f, 1.4142135f},  // halfway in log space
        {{800, 600}, ScaleMode::kConstantPixelSize, 0, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(canvas_scale_factor(c.screen, ref, c.mode, c.match), c.want, 1e-4f)
            << c.screen.x << "x" << c.screen.y << " mode " << int(c.mode);
}

class LayoutTree : public UiFixture {};

TEST_F(LayoutTree, CornerWidgetsAndAReferencePanelHoldOnEveryAspect) {
    Canvas& canvas = build.canvas("HUD");
    GameObject& hud = canvas.game_object();
    // Its inset of 40 and size of 120 are canvas units: at 1280 x 720 the scale is 2/3, which
    // gives about 26.7 and 80 pixels.
    RectTransform& pause =
        rect_of(build.panel(hud, "Pause", Box::at(Anchor::kTopRight, {-40, -40}, {120, 120}), ui_color::kOrange));
    // A little smaller than the 1920 x 1080 reference. On 1024 x 768 the width's ratio, 0.533,
    // makes it 960 wide; the height's, 0.711, would make it 1280 and push it off the screen.
    RectTransform& menu = rect_of(build.panel(hud, "Menu", Box::at(Anchor::kCenter, {}, {1800, 1000}), ui_color::kPanel));
    const int screens[][2] = {{1920, 1080}, {1280, 720}, {2340, 1080}, {2400, 1080}, {1024, 768}, {1440, 1080}};
    for (const auto& s : screens) {
        input.set_screen_size(s[0], s[1]);
        frame();
        // Read after the frame that follows the new screen size, so that it belongs to the rects
        // checked below.
        float k = canvas.scale_factor();
        Rect p = pause.screen_rect();
        EXPECT_NEAR(p.x + p.w, float(s[0]) - 40 * k, 1e-2f) << s[0] << "x" << s[1];
        EXPECT_NEAR(p.y + p.h, float(s[1]) - 40 * k, 1e-2f);
        EXPECT_NEAR(p.w, 120 * k, 1e-2f);
        Rect m = menu.screen_rect();
        EXPECT_GE(m.x, 0);
        EXPECT_GE(m.y, 0);
        EXPECT_LE(m.x + m.w, float(s[0]) + 1e-2f) << "the reference-sized panel fits the screen";
        EXPECT_LE(m.y + m.h, float(s[1]) + 1e-2f);
    }
}

TEST_F(LayoutTree, ScaleGrowsAroundThePivotAndCarriesChildren) {
    GameObject& hud = build.canvas("HUD").game_object();
    Panel& button = build.panel(hud, "Left", Box::at(Anchor::kBottomLeft, {100, 100}, {200, 100}), ui_color::kPink);
    Panel& icon = build.panel(button.game_object(), "Icon", Box::fill(20), ui_color::kWhite);
    Panel& hidden = build.panel(button.game_object(), "Hidden", Box::fill(), ui_color::kWhite);
    RectTransform* brt = &rect_of(button);
    brt->pivot = {0.5f, 0.5f};
    // The anchored position says where the pivot goes, and the centre is at 100 + 200 / 2 and 100
    // + 100 / 2. Changing the pivot alone would shift the box.
    brt->set_anchored_position({200, 150});  // pivot at the centre: same place as before
    hidden.game_object().set_active(false);
    frame();
    expect_rect(brt->screen_rect(), {100, 100, 200, 100}, "at scale 1");

    button.game_object().transform().set_local_scale({1.2f, 1.2f, 1});
    frame();
    // 200 x 100 becomes 240 x 120, and half of the growth, 20 and 10, goes to each side.
    expect_rect(brt->screen_rect(), {80, 90, 240, 120}, "grown about its centre");
    // The icon was 160 x 60 inside margins of 20. Scaled, the margins are 24, so it starts at 80 +
    // 24 and 90 + 24.
    expect_rect(rect_of(icon).screen_rect(), {104, 114, 192, 72},
                "a child scales with it, margins too");

    std::vector<OverlayQuad> quads;
    ui.build_overlay(1920, 1080, quads);
    EXPECT_EQ(quads.size(), 2u) << "button and icon; the inactive child draws nothing";
    EXPECT_EQ(quads[0].color, ui_color::kPink) << "parents draw before children";

    // No frame runs after this: the very next overlay build must already leave the canvas out.
    hud.get_component<Canvas>()->set_enabled(false);
    quads.clear();
    ui.build_overlay(1920, 1080, quads);
    EXPECT_TRUE(quads.empty());
}

TEST_F(LayoutTree, ClippingParentsScissorTheirChildrenAndHideWhatLiesOutside) {
    GameObject& hud = build.canvas("HUD").game_object();
    Panel& list = build.panel(hud, "List", Box::at(Anchor::kBottomLeft, {100, 100}, {400, 200}), ui_color::kPanel);
    rect_of(list).clip_children = true;
    // The list ends at x 500. Half covers 400 to 600 and is cut there, while Gone begins at 600,
    // past the edge.
    build.panel(list.game_object(), "Half", Box::at(Anchor::kBottomLeft, {300, 50}, {200, 100}), ui_color::kPink);
    build.panel(list.game_object(), "Gone", Box::at(Anchor::kBottomLeft, {500, 50}, {100, 100}), ui_color::kOrange);
    frame();
    std::vector<OverlayQuad> quads;
    ui.build_overlay(1920, 1080, quads);
    ASSERT_EQ(quads.size(), 2u) << "the child wholly outside is not drawn";
    // A negative scissor width means the quad is not clipped.
    EXPECT_LT(quads[0].scissor.w, 0) << "the list itself is not clipped";
    // The scissor is the list's whole rect, not the visible part of the child, which would begin
    // at x 400.
    expect_rect(quads[1].scissor, {100, 100, 400, 200}, "the half-out child is cut at the list's edge");
    // Nor does it take pointers where it is cut off.
    Panel& gone = *engine.world().find("Gone")->get_component<Panel>();
    gone.game_object().add_component<Button>();
    rect_of(gone).set_anchored_position({350, 100});  // now half in, its centre outside
    frame();
    bool over = false;
    // A negative result means no hit. (560, 200) lies within Half's own rect but beyond the list's
    // edge at 500; (460, 200) is inside the list.
    EXPECT_LT(hud.get_component<Canvas>()->raycast({560, 200}, over), 0);
    EXPECT_GE(hud.get_component<Canvas>()->raycast({460, 200}, over), 0);
}


// A turned parent carries its children round its pivot, and each quad turns with the sum
// of the turns above it (the game-over rays: a spinning holder of beams at fixed angles).
TEST_F(LayoutTree, TurnedWidgetsCarryTheirChildrenRoundThePivot) {
    GameObject& hud = build.canvas("HUD").game_object();
    Panel& holder = build.panel(hud, "Holder", Box::at(Anchor::kBottomLeft, {500, 300}, {200, 200}), ui_color::kPanel);
    // Its centre is 50 right of the holder's, at (650, 400), so its 40 x 20 box starts at (630,
    // 390).
    Panel& beam = build.panel(holder.game_object(), "Beam", Box::at(Anchor::kCenter, {50, 0}, {40, 20}), ui_color::kPink);
    beam.game_object().transform().set_local_rotation(Quat::euler(0, 0, 30));
    frame();
    std::vector<OverlayQuad> quads;
    ui.build_overlay(1920, 1080, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[0].angle, 0.0f) << "an unturned widget stays as it was";
    expect_rect(quads[1].rect, {630, 390, 40, 20}, "a child turned about its own centre stays in place");
    EXPECT_NEAR(quads[1].angle, kDeg2Rad * 30, 1e-4f);

    holder.game_object().transform().set_local_rotation(Quat::euler(0, 0, 90));
    frame();
    quads.clear();
    ui.build_overlay(1920, 1080, quads);
    ASSERT_EQ(quads.size(), 2u);
    expect_rect(quads[0].rect, {500, 300, 200, 200}, "the holder turns in place");
    EXPECT_NEAR(quads[0].angle, kDeg2Rad * 90, 1e-4f);
    // The beam's centre, 50 to the right of the holder's (600, 400), goes 50 up.
    expect_rect(quads[1].rect, {580, 440, 40, 20}, "the child goes round the holder's pivot");
    // 30 degrees of its own plus 90 from the holder.
    EXPECT_NEAR(quads[1].angle, kDeg2Rad * 120, 1e-4f);
}

}  // namespace
}  // namespace qv
