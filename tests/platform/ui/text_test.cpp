// Text: UTF-8 decoding, the glyph atlas growing without disturbing earlier glyphs, line
// breaking for Latin and Chinese, crisp placement, the font error and the "texts" dump.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/ui/ui_fixture.h"

namespace qv {
namespace {

// Follows text from bytes to quads: decoding, finding a font file, packing glyphs into the atlas,
// breaking and placing lines, and finally labels on a canvas. The atlas and line tests open a font
// directly through open_font and stop at an assertion if there is none; the widget tests go
// through UiFixture. A glyph is known by an index obtained from a character and a pixel size, so a
// test that compares indices must ask with the size the text was laid out at.
TEST(Utf8, DecodesAndReplacesBadBytes) {
    struct Case {
        // For 金, the bytes E9 87 91 give 0x9000 + 0x1C0 + 0x11 = 0x91D1. The colon's bytes and
        // "42" are separate literals because a hex escape would swallow the digits after it.
        std::string in;
        // The malformed sequences here yield one U+FFFD each, even those of two or three bytes,
        // and the x after the stray byte survives.
        std::vector<uint32_t> want;
    } cases[] = {
        {"Ab", {'A', 'b'}},
        {"\xE9\x87\x91\xE5\xB8\x81", {0x91D1, 0x5E01}},          // 金币
        {"\xEF\xBC\x9A" "42", {0xFF1A, '4', '2'}},                // fullwidth colon
        {"\xF0\x9F\x9A\x97", {0x1F697}},                          // four bytes
        {"\xC3", {0xFFFD}},                                       // cut short
        {"\xC0\xAF", {0xFFFD}},                                   // overlong
        {"\xED\xA0\x80", {0xFFFD}},                               // a surrogate
        {"\x80x", {0xFFFD, 'x'}},                                 // stray continuation
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> got;
        // next_codepoint moves i on through a reference. It must do so for bad bytes too, or this
        // loop would never end.
        for (size_t i = 0; i < c.in.size();) got.push_back(next_codepoint(c.in, i));
        EXPECT_EQ(got, c.want) << c.in;
    }
}

TEST(FontFile, MissingFontNamesThePackageToInstall) {
    std::string path, err;
    // The empty candidate list forces the failure even where a font is installed.
    EXPECT_FALSE(find_font_file("", std::span<const char* const>{}, path, err));
    EXPECT_NE(err.find("fonts-wqy-microhei"), std::string::npos) << err;
    // A named file that is missing is an error in itself; no other font is taken in its place.
    EXPECT_FALSE(find_font_file("no/such/font.ttc", path, err));
    EXPECT_NE(err.find("no/such/font.ttc"), std::string::npos) << err;
}

// Returns null when no font is found and drops the error text, so callers assert on the pointer.
// The atlas size is theirs to choose: small to force growth, larger for plain layout.
std::unique_ptr<Font> open_font(int atlas_w, int atlas_h) {
    std::string path, err;
    if (!find_font_file("", path, err)) return nullptr;
    return Font::open(path, 0, &err, atlas_w, atlas_h);
}

TEST(GlyphAtlas, GrowsWithoutDisturbingEarlierGlyphs) {
    auto font = open_font(256, 32);
    ASSERT_TRUE(font) << "install fonts-wqy-microhei";
    const char32_t first[] = U"金币选择已新纪录";
    // Holds copies of the place and pixels, so that the comparison does not depend on what the
    // atlas does later.
    struct Snap {
        uint32_t glyph;
        GlyphInfo info;
        std::vector<uint8_t> pixels;
    };
    std::vector<Snap> snaps;
    // Going through a string view leaves out the array's terminating zero.
    for (char32_t cp : std::u32string_view(first)) {
        uint32_t g = font->glyph_index(uint32_t(cp), 40);
        const GlyphInfo& gi = font->glyph(g);
        Snap s{g, gi, {}};
        for (int y = 0; y < gi.h; ++y)
            for (int x = 0; x < gi.w; ++x) s.pixels.push_back(font->atlas().at(gi.x + x, gi.y + y));
        snaps.push_back(std::move(s));
    }
    // Read once the first glyphs are in, so growth they caused is not counted.
    const uint32_t gen = font->atlas().generation();
    // Enough new glyphs at several sizes to grow the atlas more than once.
    const char32_t more[] = U"打开宝箱纪录金币选择已0123456789KMkmh/：";
    // Characters already present at size 40 are separate glyphs at each of these four sizes, so
    // they take up new room too.
    for (int px : {24, 48, 72, 96})
        for (char32_t cp : std::u32string_view(more)) font->glyph_index(uint32_t(cp), px);
    EXPECT_GE(font->atlas().generation(), gen + 2) << "the atlas grew";

    for (const Snap& s : snaps) {
        const GlyphInfo& gi = font->glyph(s.glyph);
        EXPECT_EQ(gi.x, s.info.x);
        EXPECT_EQ(gi.y, s.info.y);
        // k walks the saved pixels in the same row by row order in which they were stored.
        size_t k = 0, diff = 0;
        for (int y = 0; y < gi.h; ++y)
            for (int x = 0; x < gi.w; ++x) diff += font->atlas().at(gi.x + x, gi.y + y) != s.pixels[k++];
        EXPECT_EQ(diff, 0u) << "glyph " << s.glyph;
        EXPECT_EQ(font->glyph_index(0x91D1, 40), snaps[0].glyph) << "asked again, not rasterised again";
    }
    // No glyph overlaps another.
    std::vector<uint8_t> owner(size_t(font->atlas().width()) * size_t(font->atlas().height()), 0);
    // owner has one counter per atlas pixel. The post-increment yields the count before the
    // current glyph, so a pixel counts as an overlap from its second claim on.
    size_t overlaps = 0;
    for (size_t g = 0; g < font->glyph_count(); ++g) {
        const GlyphInfo& gi = font->glyph(uint32_t(g));
        for (int y = 0; y < gi.h; ++y)
            for (int x = 0; x < gi.w; ++x) overlaps += owner[size_t(gi.y + y) * size_t(font->atlas().width()) + size_t(gi.x + x)]++ > 0;
    }
    EXPECT_EQ(overlaps, 0u);
}

class Layouts : public ::testing::Test {
protected:
    void SetUp() override {
        font = open_font(1024, 512);
        ASSERT_TRUE(font) << "install fonts-wqy-microhei";
    }
    // The glyphs of each line, by baseline.
    std::vector<std::vector<uint32_t>> lines(std::string_view s, float box_w, TextAlign align = TextAlign::kUpperLeft) {
        // px must equal the 32 used in g() and advance(), or the glyph indices and widths would
        // not match. A box_w of 0 turns wrapping off.
        TextLayoutParams p;
        p.px = 32;
        p.box_w = box_w;
        p.box_h = 400;
        p.align = align;
        // out and ext are members so that a test can look at positions and width after the call.
        out.clear();
        ext = layouter.layout(*font, s, p, out);
        std::vector<std::vector<uint32_t>> ls;
        // Far from any real baseline, so the first glyph opens a line and ls.back() is valid.
        float last_y = 1e9f;
        for (const LaidGlyph& g : out) {
            // g.y is the lower edge of the bitmap; adding its height and taking off top gives the
            // baseline. A glyph 30 high with a top of 26 hangs 4 below, so its baseline is y + 4.
            float base = g.y + float(font->glyph(g.glyph).h) - float(font->glyph(g.glyph).top);
            if (std::fabs(base - last_y) > 1) ls.emplace_back();
            last_y = base;
            ls.back().push_back(g.glyph);
        }
        return ls;
    }
    uint32_t g(uint32_t cp) { return font->glyph_index(cp, 32); }
    // Rounded because the pen moves in whole pixels.
    float advance(uint32_t cp) { return std::round(font->glyph(g(cp)).advance); }

    std::unique_ptr<Font> font;
    TextLayouter layouter;
    std::vector<LaidGlyph> out;
    TextExtent ext;
};

TEST_F(Layouts, LatinWrapsAtSpacesChineseBetweenCharactersButNotBeforeClosingMarks) {
    const float cjk = advance(0x91D1);
    // Room for a, b and the space with one pixel to spare, so "cd" moves down. The space does not
    // open the second line.
    auto ab = lines("ab cd", advance('a') + advance('b') + advance(' ') + 1);
    ASSERT_EQ(ab.size(), 2u);
    EXPECT_EQ(ab[1][0], g('c'));

    // Room for four of the six characters.
    auto zh = lines("金币金币金币", cjk * 4 + 1);
    ASSERT_EQ(zh.size(), 2u);
    EXPECT_EQ(zh[0].size(), 4u);

    // 金币金，币 in a box of three: "，" may not begin a line, so 金 goes down with it.
    auto mark = lines("金币金\xEF\xBC\x8C币", cjk * 3 + 1);
    // The lines are 金币 and 金，币, not 金币金 and ，币.
    ASSERT_EQ(mark.size(), 2u);
    EXPECT_EQ(mark[0].size(), 2u);
    EXPECT_EQ(mark[1][0], g(0x91D1));

    EXPECT_EQ(lines("新纪录\n42 KM", 0).size(), 2u) << "newlines break without wrapping";
    EXPECT_EQ(lines("a very long line that never wraps", 0).size(), 1u);
}

TEST_F(Layouts, AlignmentPlacesLinesInTheBox) {
    const float box = 600;
    lines("87 km/h", box, TextAlign::kUpperRight);
    const GlyphInfo& h = font->glyph(out.back().glyph);
    // left is the distance from the pen to the ink, so taking it off gives the pen position, and
    // the advance then reaches the end of the line.
    EXPECT_NEAR(out.back().x - float(h.left) + advance('h'), box, 1.0f) << "right edge on the box";
    lines("87 km/h", box, TextAlign::kMiddleCenter);
    float left = out.front().x - float(font->glyph(out.front().glyph).left);
    EXPECT_NEAR(left, (box - ext.width) * 0.5f, 1.0f);
    for (const LaidGlyph& lg : out) {
        EXPECT_EQ(lg.x, std::round(lg.x)) << "pen positions on whole pixels";
        EXPECT_EQ(lg.y, std::round(lg.y));
    }
}

class TextWidgets : public UiFixture {};

TEST_F(TextWidgets, RasterisedAtTheirOnScreenSizeAtEveryCanvasScale) {
    need_font();
    GameObject& hud = build.canvas("HUD").game_object();
    // The offset of 0.3 would leave glyphs between pixels if their positions were not rounded.
    Text& t = build.label(hud, "speedText", Box::at(Anchor::kCenter, {0.3f, 0.3f}, {600, 120}), "87 km/h", {60});
    for (auto size : {std::array<int, 2>{1920, 1080}, {1280, 720}, {2340, 1080}}) {
        input.set_screen_size(size[0], size[1]);
        frame();
        std::vector<OverlayQuad> quads;
        ui.build_overlay(size[0], size[1], quads);
        // "87 km/h" has seven characters, but the space draws nothing.
        ASSERT_EQ(quads.size(), 6u) << "one quad per visible glyph";
        float k = hud.get_component<Canvas>()->scale_factor();
        // The scale is 1, 2/3 and 1 on the three screens, so the glyph is asked for at 60, 40 and
        // 60 pixels.
        uint32_t g8 = ui.font()->glyph_index('8', int(std::lround(60 * k)));
        const GlyphInfo& gi = ui.font()->glyph(g8);
        EXPECT_EQ(quads[0].rect.w, float(gi.w)) << "one texel per pixel at " << size[0] << "x" << size[1];
        EXPECT_EQ(quads[0].rect.x, std::round(quads[0].rect.x));
        EXPECT_EQ(quads[0].texture, ui.font()->atlas().texture());
    }
    EXPECT_GT(t.rendered_size().x, 100);
}

TEST_F(TextWidgets, OutlineAndShadowDrawBehindInTheirColours) {
    need_font();
    GameObject& hud = build.canvas("HUD").game_object();
    LabelStyle s{60, ui_color::kCoinGold};
    s.outline = ui_color::kInk;
    s.shadow = {0, 0, 0, 0.5f};
    Text& t = build.label(hud, "coinsText", Box::at(Anchor::kCenter, {}, {400, 100}), "42", s);
    frame();
    std::vector<OverlayQuad> quads;
    ui.build_overlay(1920, 1080, quads);
    // With two glyphs, quads 0 and 1 are the shadow, 2 to 17 the outline, and 18 and 19 the text
    // itself.
    ASSERT_EQ(quads.size(), 2u * (1 + 8 + 1)) << "shadow, eight outline copies, the glyphs";
    EXPECT_EQ(quads[0].color, (Color{0, 0, 0, 0.5f}));
    EXPECT_EQ(quads[2].color, ui_color::kInk);
    EXPECT_EQ(quads[18].color, ui_color::kCoinGold);
    EXPECT_NEAR(quads[2].rect.x - quads[18].rect.x, 3.0f, 1e-3f) << "outline offset by its width";

    // The outline's colour is settable (the speed text turns it grey or red).
    t.game_object().get_component<Outline>()->set_color(Color::hex(0xE53935));
    quads.clear();
    ui.build_overlay(1920, 1080, quads);
    EXPECT_EQ(quads[2].color, Color::hex(0xE53935));
}

TEST_F(TextWidgets, DumpListsTheTextOfEveryActiveLabelByName) {
    GameObject& hud = build.canvas("HUD").game_object();
    GameObject& pause = build.node(hud, "PauseMenu", Box::fill()).game_object();
    build.label(hud, "bestScore", Box::fill(), "新纪录：42 KM");
    build.label(pause, "Title", Box::fill(), "暂停");
    build.button(hud, "Open", Box::at(Anchor::kBottom, {0, 40}, {300, 100}), "打开宝箱");
    GameObject& side = build.node(hud, "Side", Box::fill()).game_object();
    // Shares its name with the first label, which keeps the short key while this one is listed by
    // path.
    build.label(side, "bestScore", Box::fill(), "again");
    // Title itself is not switched off; it drops out of the dump because its parent is inactive.
    pause.set_active(false);
    frame();
    std::string json = engine.dump_json();
    EXPECT_NE(json.find(R"("texts":{)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("bestScore":"新纪录：42 KM")"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("Open":"打开宝箱")"), std::string::npos) << "a caption goes by its button's name";
    EXPECT_NE(json.find(R"("HUD/Side/bestScore":"again")"), std::string::npos) << "a repeated name goes by path";
    EXPECT_EQ(json.find("暂停"), std::string::npos) << "inactive labels are left out";
}

}  // namespace
}  // namespace qv
