// Layout, hit testing and drawing over the flat node list. Per frame nothing is searched
// or allocated: the list is walked in order and subtrees that are off are skipped whole.
#include "platform/ui/canvas.h"

#include <cmath>

#include "platform/ui/selectable.h"
#include "platform/ui/ui_system.h"

namespace qv {

namespace {
// The left and top edges are inside, the right and bottom ones are not, so a point on the border
// of two touching rectangles belongs to one of them.
bool contains(const Rect& r, Vec2 p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

// Rectangles that do not meet give size 0, never a negative one, because a negative width means
// "no clip" elsewhere. Spans 0 to 10 and 20 to 30 give 10 - 20 = -10, raised to 0.
Rect intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}
// Wholly outside its clip: nothing of it would show.
bool clipped_out(const Canvas::Node& n) {
    // A negative width marks a node that nothing clips.
    if (n.clip.w < 0) return false;
    Rect r = intersect(n.clip, n.screen);
    return r.w <= 0 || r.h <= 0;
}
}  // namespace

void Canvas::on_enable() {
    if (UiSystem* ui = UiSystem::find()) join(*ui);
}

void Canvas::join(UiSystem& ui) {
    // A canvas inside another one is drawn as part of it.
    Transform* p = transform().parent();
    // The search starts at the parent, or the canvas would find itself.
    nested_ = p && p->game_object().get_component_in_parent<Canvas>();
    // Done for a nested canvas too, since its nodes sit in the outer canvas's list.
    ui.mark_structure_dirty();
    if (!nested_) ui.add_canvas(*this);
}

void Canvas::on_disable() {
    if (UiSystem* ui = UiSystem::find()) ui->remove_canvas(*this);
}

// Flattens the tree so that a parent comes before its children and a subtree is the run from its
// index up to `end`. A root with children A and B, where A has a child A1, gives root 0, A 1, A1
// 2, B 3; A ends at 3 and the root at 4. The other walks rely on this to skip whole subtrees.
void Canvas::rebuild() {
    nodes_.clear();
    effects_.clear();
    // Depth first, children in sibling order: the drawing order.
    std::vector<Item>& todo = todo_;
    todo.clear();
    todo.push_back({&transform(), -1});
    while (!todo.empty()) {
        Item it = todo.back();
        todo.pop_back();
        GameObject& o = it.t->game_object();
        Node n;
        n.obj = &o;
        n.parent = it.parent;
        // Both counts are kept so that layout() can notice a tree that changed after the list was
        // built.
        n.child_count = it.t->child_count();
        n.component_count = int(o.components().size());
        n.effects_begin = int(effects_.size());
        for (Component* c : o.components()) {
            // The first component of each kind wins, and one component may fill several roles.
            // Effects are the exception: all are kept, as a range in effects_.
            if (!n.rt) n.rt = dynamic_cast<RectTransform*>(c);
            if (!n.graphic) n.graphic = dynamic_cast<Graphic*>(c);
            if (!n.selectable) n.selectable = dynamic_cast<Selectable*>(c);
            if (!n.group) n.group = dynamic_cast<CanvasGroup*>(c);
            if (auto* e = dynamic_cast<GraphicEffect*>(c)) effects_.push_back(e);
            if (dynamic_cast<PointerHandler*>(c)) n.control = true;
        }
        n.effects_end = int(effects_.size());
        int index = int(nodes_.size());
        nodes_.push_back(n);
        // Every ancestor's subtree now reaches past this node.
        for (int i = it.parent; i >= 0; i = nodes_[size_t(i)].parent) nodes_[size_t(i)].end = index + 1;
        nodes_.back().end = index + 1;
        // Pushed last to first because the stack gives back the latest item, so the first child is
        // handled next.
        for (int c = it.t->child_count() - 1; c >= 0; --c) todo.push_back({&it.t->child(c), index});
    }
    built_gen_ = UiSystem::find() ? UiSystem::find()->structure_generation() : 0;
}

// Without a UiSystem only an empty list counts as stale; layout() still compares the counts of
// each node it reaches.
bool Canvas::stale() const {
    if (nodes_.empty()) return true;
    UiSystem* ui = UiSystem::find();
    return ui && ui->structure_generation() != built_gen_;
}

// Computes every visible node's rectangle, clip and alpha from its parent's. If a count differs
// from the list, the pass stops, the list is rebuilt and a second pass starts over. Two passes
// bound the work: a tree that changes again in the second is rebuilt and laid out at the next
// call.
void Canvas::layout(UiSystem& ui, int w, int h, bool prepare) {
    if (stale()) rebuild();
    for (int pass = 0; pass < 2; ++pass) {
        bool changed = false;
        scale_ = canvas_scale_factor({float(w), float(h)}, reference_resolution, scale_mode, match);
        size_ = {float(w) / scale_, float(h) / scale_};
        const Rect none{0, 0, -1, -1};
        for (size_t i = 0; i < nodes_.size(); ++i) {
            Node& n = nodes_[i];
            if (n.obj->transform().child_count() != n.child_count ||
                int(n.obj->components().size()) != n.component_count) {
                changed = true;
                break;
            }
            // The root fills the whole target whatever its own transform says. With w 1920 and
            // scale_ 2, size_.x is 960 units and the screen rectangle is 1920 pixels wide.
            if (i == 0) {
                n.local = {0, 0, size_.x, size_.y};
                n.s = {scale_, scale_};
                n.o = {0, 0};
                n.turned = false;
                n.angle = 0;
                n.ca = 1;
                n.sa = 0;
                n.t = {0, 0};
                n.screen = {0, 0, float(w), float(h)};
                n.clip = none;
                n.child_clip = none;
                n.alpha = n.group ? n.group->alpha : 1.0f;
                n.raycast = !n.group || n.group->blocks_raycasts;
                n.visible = n.obj->active_in_hierarchy();
            } else {
                // Parents come earlier in the list, so this one is already laid out in this pass.
                const Node& p = nodes_[size_t(n.parent)];
                n.visible = p.visible && n.obj->active_self();
                if (!n.visible) {
                    // Skip the subtree; its nodes keep their old layout but are marked off.
                    for (int k = int(i) + 1; k < n.end; ++k) nodes_[size_t(k)].visible = false;
                    // The loop's own increment then lands on n.end, the first node after the
                    // subtree.
                    i = size_t(n.end - 1);
                    continue;
                }
                // A node without a RectTransform takes its parent's rectangle whole.
                n.local = n.rt ? n.rt->local_rect(p.local) : p.local;
                Vec3 ls = n.obj->transform().local_scale();
                float sq = n.selectable ? n.selectable->squash() : 1.0f;
                Vec2 k{ls.x * sq, ls.y * sq};
                Vec2 pv = n.rt ? n.rt->pivot : Vec2{0.5f, 0.5f};
                Vec2 piv{n.local.x + n.local.w * pv.x, n.local.y + n.local.h * pv.y};
                n.s = {p.s.x * k.x, p.s.y * k.y};
                // Screen position is s * local + o, and o is chosen so that scaling leaves the
                // pivot in place. With parent scale 1, parent offset 0, pivot 50 and k 0.5, s is
                // 0.5 and o is 25: the pivot stays at 50, and a span of 0 to 100 becomes 25 to 75.
                n.o = {p.s.x * piv.x * (1 - k.x) + p.o.x, p.s.y * piv.y * (1 - k.y) + p.o.y};
                float x0 = n.s.x * n.local.x + n.o.x, x1 = n.s.x * (n.local.x + n.local.w) + n.o.x;
                float y0 = n.s.y * n.local.y + n.o.y, y1 = n.s.y * (n.local.y + n.local.h) + n.o.y;
                // A negative scale swaps the edges, so the smaller one is taken as the origin and
                // the size is kept positive.
                n.screen = {std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
                // A turn about z on this node, about its pivot, on top of its parent's.
                const Quat q = n.obj->transform().local_rotation();
                // For a turn about z alone, z is the sine and w the cosine of half the angle.
                // Equal values of about 0.707 give 2 * 45, or 90 degrees. Exactly zero skips the
                // trigonometry below for upright nodes.
                const float own = q.z != 0 ? 2 * std::atan2(q.z, q.w) : 0.0f;
                n.turned = p.turned || own != 0;
                if (n.turned) {
                    n.angle = p.angle + own;
                    n.ca = std::cos(n.angle);
                    n.sa = std::sin(n.angle);
                    const float oc = std::cos(own), os = std::sin(own);
                    // P is the pivot on screen before any turn, and d is the shift that keeps it
                    // in place under the node's own turn. For 90 degrees and P (10, 0), the turned
                    // P is (0, 10), so d is (10, -10) and brings it back. The parent's turn and
                    // shift are then applied to d. n.screen stays unturned; emit() turns the
                    // finished quads.
                    Vec2 P{n.s.x * piv.x + n.o.x, n.s.y * piv.y + n.o.y};
                    Vec2 d{P.x - (oc * P.x - os * P.y), P.y - (os * P.x + oc * P.y)};  // P - R_own P
                    n.t = {p.ca * d.x - p.sa * d.y + p.t.x, p.sa * d.x + p.ca * d.y + p.t.y};
                } else {
                    n.angle = 0;
                    n.ca = 1;
                    n.sa = 0;
                    n.t = {0, 0};
                }
                // A node is cut by its ancestors' clips, while its own clip_children affects only
                // what lies below it. Nested clips narrow to their common part.
                n.clip = p.child_clip;
                n.child_clip = n.clip;
                if (n.rt && n.rt->clip_children)
                    n.child_clip = n.clip.w >= 0 ? intersect(n.clip, n.screen) : n.screen;
                n.alpha = p.alpha * (n.group ? n.group->alpha : 1.0f);
                n.raycast = p.raycast && (!n.group || n.group->blocks_raycasts);
            }
            if (n.rt) {
                n.rt->screen_ = n.screen;
                n.rt->scale_ = {std::fabs(n.s.x), std::fabs(n.s.y)};
            }
            // Runs once the node's rectangle is known, in drawing order. The context has no output
            // list yet, and alpha, clip and tint are filled in only by emit().
            if (prepare && n.graphic && n.graphic->is_active_and_enabled()) {
                UiDrawContext ctx;
                ctx.rect = n.screen;
                ctx.scale = {std::fabs(n.s.x), std::fabs(n.s.y)};
                ctx.canvas_scale = scale_;
                ctx.ui = &ui;
                n.graphic->prepare(ctx);
            }
        }
        if (!changed) return;
        rebuild();
    }
}

// Moves each quad's centre through the node's turn and adds the angle; the size stays, since the
// quad carries its own rotation. With ca 0, sa 1 and no shift, a centre at (10, 0) goes to (0,
// 10). `from` keeps quads of earlier nodes out of it.
void Canvas::turn(const Node& n, std::vector<OverlayQuad>& q, size_t from) {
    for (size_t i = from; i < q.size(); ++i) {
        Rect& r = q[i].rect;
        float cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
        r.x = n.ca * cx - n.sa * cy + n.t.x - r.w * 0.5f;
        r.y = n.sa * cx + n.ca * cy + n.t.y - r.h * 0.5f;
        q[i].angle += n.angle;
    }
}

// Returns the index of the control under p, or -1. over_ui is set as soon as any graphic is hit,
// even one with no control above it, and is never cleared here, so the caller must start it at
// false.
int Canvas::raycast(Vec2 p, bool& over_ui) const {
    int hit = -1;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& n = nodes_[i];
        if (!n.visible || !n.raycast) {
            i = size_t(n.end - 1);
            continue;
        }
        // No early exit: later nodes are drawn on top, so the last hit is the one the player sees.
        if (n.graphic && n.graphic->raycast_target && n.graphic->is_active_and_enabled() && contains(n.screen, p) &&
            (n.clip.w < 0 || contains(n.clip, p)))
            hit = int(i);
    }
    if (hit < 0) return -1;
    over_ui = true;
    // Starts at the hit node itself, so a label inside a button gives the button.
    for (int i = hit; i >= 0; i = nodes_[size_t(i)].parent)
        if (nodes_[size_t(i)].control) return i;
    return -1;
}

// Appends quads to `out` in drawing order, using what layout() left in the nodes. `scratch` is
// working space whose contents are lost.
void Canvas::emit(UiSystem& ui, std::vector<OverlayQuad>& out, std::vector<OverlayQuad>& scratch) {
    const Color rings[2] = {ui.focus_ring_outer(), ui.focus_ring_inner()};
    const float pads[2] = {9, 5};
    for (size_t i = 0; i < nodes_.size(); ++i) {
        Node& n = nodes_[i];
        // Alpha is multiplied down the tree, so an invisible node takes its subtree with it.
        if (!n.visible || n.alpha <= 0.001f) {
            i = size_t(n.end - 1);
            continue;
        }
        Graphic* g = n.graphic;
        // Only this node is passed over, not its subtree: children may lie outside its rectangle
        // and still show.
        if (!g || !g->is_active_and_enabled() || clipped_out(n)) continue;
        UiDrawContext ctx;
        ctx.rect = n.screen;
        ctx.scale = {std::fabs(n.s.x), std::fabs(n.s.y)};
        ctx.canvas_scale = scale_;
        ctx.alpha = n.alpha;
        ctx.scissor = n.clip;
        ctx.ui = &ui;
        // A selectable tints its target widget: its own unless it names another.
        for (int a = int(i); a >= 0; a = nodes_[size_t(a)].parent) {
            Selectable* s = nodes_[size_t(a)].selectable;
            if (s && s->is_active_and_enabled()) {
                Graphic* target = s->target_graphic.get();
                // A selectable that names no target tints only a graphic on its own node.
                if (target == g || (!target && a == int(i))) {
                    ctx.tint = s->tint();
                    if (s->focus_ring && s->focused()) {
                        auto* panel = dynamic_cast<Panel*>(g);  // only the focused one: rare
                        for (int r = 0; r < 2; ++r) {
                            if (rings[r].a <= 0) continue;
                            // At scale 2 the outer ring reaches 18 pixels out and the inner one
                            // 10. The outer goes first, so the inner covers its middle, and the
                            // graphic that follows covers both.
                            float pad = pads[r] * ctx.scale.y;
                            OverlayQuad q;
                            q.rect = {n.screen.x - pad, n.screen.y - pad, n.screen.w + 2 * pad, n.screen.h + 2 * pad};
                            q.color = {rings[r].r, rings[r].g, rings[r].b, rings[r].a * n.alpha};
                            // The radius grows by the padding so the ring keeps an even width
                            // round the corners: a panel radius of 8 at scale 2 with padding 18
                            // gives 34.
                            q.corner_radius = panel ? panel->corner_radius * ctx.scale.y + pad : pad;
                            q.scissor = n.clip;
                            out.push_back(q);
                        }
                    }
                }
                // The nearest enabled selectable settles it. Outer ones are not asked, even when
                // this one's target is another graphic.
                break;
            }
        }
        if (n.effects_end == n.effects_begin) {
            ctx.out = &out;
            // Marks where this node's quads begin, so turn() leaves everything already in the list
            // alone.
            size_t from = out.size();
            g->emit(ctx);
            if (n.turned) turn(n, out, from);
            continue;
        }
        // Effect copies must lie under the graphic but are made from its quads, so the graphic is
        // drawn to the side first and appended after them.
        scratch.clear();
        ctx.out = &scratch;
        g->emit(ctx);
        // Turned before copying, so the effect offsets keep their screen directions however the
        // node is turned.
        if (n.turned) turn(n, scratch, 0);
        for (int e = n.effects_begin; e < n.effects_end; ++e) {
            GraphicEffect* fx = effects_[size_t(e)];
            if (!fx->is_active_and_enabled()) continue;
            // Room for eight: offsets() must not write more, and the count it returns says how
            // many are used.
            Vec2 off[8];
            int count = fx->offsets(ctx.scale, off);
            for (int k = 0; k < count; ++k)
                for (const OverlayQuad& src : scratch) {
                    OverlayQuad q = src;
                    q.rect.x += off[k].x;
                    q.rect.y += off[k].y;
                    // An effect alpha of 0.5 over a quad of alpha 0.8 gives 0.4. Without
                    // use_graphic_alpha the node's alpha takes the quad's place, so the copy still
                    // fades with its group.
                    float a = fx->effect_color.a * (fx->use_graphic_alpha ? src.color.a : n.alpha);
                    q.color = {fx->effect_color.r, fx->effect_color.g, fx->effect_color.b, a};
                    out.push_back(q);
                }
        }
        out.insert(out.end(), scratch.begin(), scratch.end());
    }
}

}  // namespace qv
