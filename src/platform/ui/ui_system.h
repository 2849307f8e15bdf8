// The interface's engine module: the font and glyph atlas, the live canvases, pointer
// routing (every touch, the mouse's included, is its own pointer), keyboard focus, the
// "texts" dump and the locator scripts use to press controls by name.
// Add it to the engine after Input, so it reads this frame's touches.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/render/render_device.h"
#include "platform/render/render_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/font.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text_layout.h"

namespace qv {

struct UiSettings {
    std::string font_path;  // empty: $QV_FONT, then the known CJK fonts
    int font_face = 0;      // face index inside a collection
    int atlas_width = 1024, atlas_height = 512;
};

class UiSystem final : public EngineModule, public DumpSection, public WorldListener, public RenderContributor {
public:
    // device may be null: attach() then takes the running RenderSystem's, if any; with
    // neither (headless tests) the atlas stays in memory.
    explicit UiSystem(RenderDevice* device = nullptr);
    ~UiSystem() override;
    UiSystem(const UiSystem&) = delete;
    UiSystem& operator=(const UiSystem&) = delete;
    // The running one; find() is null when there is none.
    static UiSystem* find();
    static UiSystem& current();

    // Finds and opens the font. False with a message naming the package to install.
    bool start(const UiSettings& settings, std::string& error);
    // Joins the engine's loop (after `input`, whose touches it reads), its dump, its world
    // and the running RenderSystem's frame (as a contributor of overlay quads).
    void attach(Engine& engine, Input& input);
    void detach();

    Font* font() { return font_.get(); }
    TextLayouter& layouter() { return layouter_; }

    // [SECTION] Frame.
    // Layout, then pointers, then keys: handlers run before the behaviours' update.
    void begin_frame() override;
    // Appends this frame's widgets, laid out for a w x h window, as overlay quads. The
    // drawing module calls it while it fills the RenderFrame.
    void build_overlay(int w, int h, std::vector<OverlayQuad>& out);
    // The RenderSystem's hook: the overlay for the device's frame size.
    void contribute(RenderFrame& frame) override;

    // [SECTION] Focus. One control at a time; Enter/Space press it, arrows move it.
    Selectable* focus() const { return focus_.get(); }
    void set_focus(Selectable* s) { focus_.reset(s); }
    // Drawn around the focused control: a dark rim outside a light one, so it shows on
    // light panels and dark ones alike. Alpha 0 draws none.
    Color focus_ring_outer() const { return ring_outer_; }
    Color focus_ring_inner() const { return ring_inner_; }
    void set_focus_ring(Color outer, Color inner) {
        ring_outer_ = outer;
        ring_inner_ = inner;
    }

    // [SECTION] Queries.
    // Window-pixel centre (Input's coordinates) of the active control called `name`
    // (or whose path ends in it); for scripts' press / hold / release.
    bool locate(std::string_view name, Vec2& centre);
    // Whether that touch is over a widget that takes pointers.
    bool pointer_over_ui(int touch_id) const;

    const char* dump_name() const override { return "texts"; }
    void dump(JsonWriter& w) override;

    // [SECTION] Internal: canvases and controls register as they go live.
    void add_canvas(Canvas& c);
    void remove_canvas(Canvas& c);
    void add_selectable(Selectable& s);
    void remove_selectable(Selectable& s);
    void mark_structure_dirty() { ++structure_gen_; }
    uint32_t structure_generation() const { return structure_gen_; }
    void on_object_destroyed(GameObject&) override { ++structure_gen_; }

private:
    struct Pointer {
        int id = 0;
        bool live = false, seen = false, over_ui = false;
        Ref<GameObject> hovered, pressed;
    };
    struct Hit {
        GameObject* control = nullptr;
        bool over_ui = false;
    };
    void layout(int w, int h, bool prepare);
    Hit raycast(Vec2 px);
    void route_pointers(const Input& in);
    void route_keys(const Input& in);
    void navigate(Vec2 dir);
    void finish(Pointer& p, Vec2 pos, bool canceled);
    static void send(GameObject* obj, void (PointerHandler::*ev)(const PointerEvent&), const PointerEvent& e);
    Vec2 to_layout(Vec2 input_px) const;

    RenderDevice* device_;
    Engine* engine_ = nullptr;
    Input* input_ = nullptr;
    RenderSystem* render_ = nullptr;
    bool borrowed_device_ = false;
    std::unique_ptr<Font> font_;
    TextLayouter layouter_;
    std::vector<Canvas*> canvases_;
    std::vector<Selectable*> selectables_;
    std::array<Pointer, Input::kMaxTouches + 2> pointers_{};
    std::vector<OverlayQuad> scratch_;
    Ref<Selectable> focus_;
    Color ring_outer_ = Color::hex(0x1B2230, 0.9f);
    Color ring_inner_ = Color::hex(0xFFFFFF);
    uint32_t structure_gen_ = 1;
    int layout_w_ = 0, layout_h_ = 0;
    Vec2 input_scale_{1, 1};
};

}  // namespace qv
