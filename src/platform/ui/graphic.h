// Widgets that draw: the Graphic base, Panel (an image: solid or rounded, optionally
// textured), RawImage, and CanvasGroup (alpha over a subtree). Widgets only describe;
// the canvas lays them out and turns them into overlay quads.
#pragma once

#include <vector>

#include "platform/core/game_object.h"
#include "platform/render/render_types.h"

namespace qv {

class UiSystem;

// What the canvas knows about a widget when it lays it out and draws it.
struct UiDrawContext {
    Rect rect;              // window pixels
    Vec2 scale{1, 1};       // pixels per canvas unit here
    float canvas_scale = 1; // pixels per canvas unit at the canvas
    float alpha = 1;        // canvas groups above
    Color tint{1, 1, 1, 1}; // a selectable's state
    Rect scissor;           // w < 0: none
    UiSystem* ui = nullptr;
    std::vector<OverlayQuad>* out = nullptr;
};

class Graphic : public Behaviour {
public:
    Color color() const { return color_; }
    void set_color(Color c) { color_ = c; }
    float alpha() const { return color_.a; }
    void set_alpha(float a) { color_.a = a; }
    // Takes pointers (the topmost such widget under a pointer is what it is over).
    bool raycast_target = true;

    // Layout pass (text lays out and rasterises here), then the draw pass.
    virtual void prepare(const UiDrawContext&) {}
    virtual void emit(const UiDrawContext& ctx) = 0;

protected:
    Color final_color(const UiDrawContext& ctx) const;
    Color color_{1, 1, 1, 1};
};

class Panel : public Graphic {
public:
    float corner_radius = 0;  // canvas units; half the shorter side gives a pill or a circle
    TextureHandle texture;    // none: plain colour
    Rect uv{0, 0, 1, 1};
    void emit(const UiDrawContext& ctx) override;
};

// A texture as it is (a decoded screenshot, a render target).
class RawImage : public Graphic {
public:
    TextureHandle texture;
    Rect uv_rect{0, 0, 1, 1};
    void emit(const UiDrawContext& ctx) override;
};

class CanvasGroup : public Behaviour {
public:
    float alpha = 1;
    bool blocks_raycasts = true;
    void set_alpha(float a) { alpha = a; }
};

}  // namespace qv
