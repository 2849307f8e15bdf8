// Canvas: the root of a tree of widgets drawn over the views. It keeps a flat list of its
// nodes (rebuilt only when the tree changes), lays them out, finds what a pointer is over
// and turns the widgets into overlay quads, parents before children.
#pragma once

#include <vector>

#include "platform/core/game_object.h"
#include "platform/render/render_types.h"
#include "platform/ui/graphic.h"
#include "platform/ui/outline.h"
#include "platform/ui/rect_transform.h"

namespace qv {

class Selectable;
class UiSystem;

class Canvas : public Behaviour {
public:
    int sort_order = 0;  // higher draws later, on top
    Vec2 reference_resolution{1920, 1080};
    ScaleMode scale_mode = ScaleMode::kExpand;
    float match = 0.5f;  // for kMatchWidthOrHeight

    // Pixels per canvas unit at the last layout, and the canvas's size in its units.
    float scale_factor() const { return scale_; }
    Vec2 size() const { return size_; }

    void on_enable() override;
    void on_disable() override;

    // [SECTION] For the UI system.
    void join(UiSystem& ui);
    struct Node {
        GameObject* obj = nullptr;
        RectTransform* rt = nullptr;
        Graphic* graphic = nullptr;
        Selectable* selectable = nullptr;
        CanvasGroup* group = nullptr;
        int effects_begin = 0, effects_end = 0;
        int parent = -1, end = 0;  // this node's subtree is [index, end)
        int child_count = 0, component_count = 0;
        bool control = false;  // has a PointerHandler
        // Last layout.
        Rect local;
        Vec2 s{1, 1}, o{0, 0};  // canvas units to pixels: p = s * local + o
        // Turned widgets (a z rotation on them or above): pixels p end at R * p + t, with R
        // the total turn by `angle` (radians, anticlockwise).
        bool turned = false;
        float angle = 0, ca = 1, sa = 0;
        Vec2 t{0, 0};
        Rect screen, clip, child_clip;  // clips: w < 0 none, else the area (may be empty)
        float alpha = 1;
        bool raycast = true;
        bool visible = false;
    };
    // Lays everything out for a window of w x h pixels; `prepare` lets widgets lay out
    // their contents (text). Rebuilds the node list first when the tree changed.
    void layout(UiSystem& ui, int w, int h, bool prepare);
    void emit(UiSystem& ui, std::vector<OverlayQuad>& out, std::vector<OverlayQuad>& scratch);
    // The topmost control under `p` (pixels); -1 when none. `over_ui` says whether any
    // widget that takes pointers is there at all.
    int raycast(Vec2 p, bool& over_ui) const;
    const std::vector<Node>& nodes() const { return nodes_; }

private:
    void rebuild();
    bool stale() const;
    // Moves quads [from, end) of `q` to where a turned node draws them.
    static void turn(const Node& n, std::vector<OverlayQuad>& q, size_t from);

    struct Item {
        Transform* t;
        int parent;
    };
    std::vector<Node> nodes_;
    std::vector<GraphicEffect*> effects_;
    std::vector<Item> todo_;  // rebuild's work list, kept for its capacity
    uint32_t built_gen_ = ~0u;
    float scale_ = 1;
    Vec2 size_{};
    bool nested_ = false;
};

}  // namespace qv
