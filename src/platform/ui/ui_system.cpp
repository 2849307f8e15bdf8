// Pointer routing and focus. A pointer's targets are kept as checked handles, so a
// control switched off or destroyed under a finger is simply no longer told anything.
#include "platform/ui/ui_system.h"

#include <algorithm>

#include <cassert>
#include <cmath>

#include "platform/core/log.h"
#include "platform/ui/text.h"

namespace qv {

namespace {
// Runs the interface in two steps per frame. begin_frame() lays out the canvases, routes touches
// to the controls under them and keys to the focused one, then eases each control's state;
// contribute() lays out again with text prepared and emits the quads to draw. Both rely on
// canvases_ being sorted into draw order by layout(), which raycast() and locate() walk backwards
// to meet the topmost first. Controls find the system through this pointer to register and leave,
// so one system exists at a time.
UiSystem* g_ui = nullptr;
}

// Visible to find() from here on, so controls enabled before attach() can already register. The
// device may be null, in which case attach() borrows the render system's.
UiSystem::UiSystem(RenderDevice* device) : device_(device) {
    assert(!g_ui && "one UI system at a time");
    g_ui = this;
    canvases_.reserve(16);
    selectables_.reserve(128);
    scratch_.reserve(1024);
}

UiSystem::~UiSystem() {
    // A device borrowed from the render system may already be gone with it.
    bool device_alive = !borrowed_device_ || (render_ && RenderSystem::find() == render_);
    if (font_ && device_alive) font_->atlas().release(device_);
    // Comes after the device check above, because detach() clears render_.
    detach();
    // Controls can outlive the system. Back at -1 they count as unregistered, so add_selectable()
    // on a later system takes them in instead of returning early.
    for (Selectable* s : selectables_) s->slot_ = -1;
    if (g_ui == this) g_ui = nullptr;
}

UiSystem* UiSystem::find() { return g_ui; }

UiSystem& UiSystem::current() {
    assert(g_ui);
    return *g_ui;
}

// Returns false when no font file is found or it cannot be opened; missing Chinese glyphs are only
// logged. Text draws nothing while there is no font.
bool UiSystem::start(const UiSettings& settings, std::string& error) {
    std::string path;
    if (!find_font_file(settings.font_path, path, error)) return false;
    font_ = Font::open(path, settings.font_face, &error, settings.atlas_width, settings.atlas_height);
    if (!font_) return false;
    if (!font_->has_codepoint(0x91D1))  // 金: a font without CJK would show boxes
        debug_log("The interface font %s has no Chinese glyphs", path.c_str());
    return true;
}

// Detaches first, so a second call moves the system to another engine without registering twice.
// Engine and input are kept as plain pointers and must live until detach().
void UiSystem::attach(Engine& engine, Input& input) {
    detach();
    engine_ = &engine;
    input_ = &input;
    engine.add_module(this);
    engine.add_dump_section(this);
    engine.world().add_listener(this);
    // Made after the scene: take what is already live (set-up only).
    engine.world().for_each_live([&](GameObject& o) {
        if (!o.active_in_hierarchy()) return;
        for (Component* c : o.components()) {
            if (!c->is_active_and_enabled()) continue;
            if (auto* cv = dynamic_cast<Canvas*>(c)) cv->join(*this);
            // Controls that registered themselves on being enabled are here too; their slot makes
            // this call do nothing.
            if (auto* s = dynamic_cast<Selectable*>(c)) add_selectable(*s);
        }
    });
    if ((render_ = RenderSystem::find())) {
        render_->add_contributor(this);
        if (!device_) {
            device_ = &render_->device();
            // Read by the destructor, which uses a borrowed device only while the render system it
            // came from is still the current one.
            borrowed_device_ = true;
        }
    }
}

// Does nothing when not attached, so attach() and the destructor call it without asking. The
// render system may be gone first, so it is compared with the current one before use. Canvases and
// controls stay listed.
void UiSystem::detach() {
    if (!engine_) return;
    engine_->remove_module(this);
    engine_->remove_dump_section(this);
    engine_->world().remove_listener(this);
    if (render_ && RenderSystem::find() == render_) render_->remove_contributor(this);
    render_ = nullptr;
    engine_ = nullptr;
    input_ = nullptr;
}

// [SECTION] Registration.

void UiSystem::add_canvas(Canvas& c) {
    for (Canvas* k : canvases_)
        if (k == &c) return;
    canvases_.push_back(&c);
}

void UiSystem::remove_canvas(Canvas& c) {
    for (size_t i = 0; i < canvases_.size(); ++i)
        if (canvases_[i] == &c) {
            // Erased rather than swapped with the last, because canvases of equal sort order draw
            // in the order they went live.
            canvases_.erase(canvases_.begin() + long(i));
            return;
        }
}

// slot_ is the control's index in selectables_, or -1 when unregistered, so adding twice is
// harmless and removal needs no search.
void UiSystem::add_selectable(Selectable& s) {
    if (s.slot_ >= 0) return;
    s.slot_ = int(selectables_.size());
    selectables_.push_back(&s);
}

void UiSystem::remove_selectable(Selectable& s) {
    if (s.slot_ < 0) return;
    Selectable* last = selectables_.back();
    selectables_[size_t(s.slot_)] = last;
    last->slot_ = s.slot_;
    selectables_.pop_back();
    // Cleared last: when s is itself the final entry, the lines above write its old slot back into
    // it.
    s.slot_ = -1;
}

// [SECTION] Layout and drawing.

void UiSystem::layout(int w, int h, bool prepare) {
    // Draw order by sort order, then by when they went live (insertion sort: no heap).
    for (size_t i = 1; i < canvases_.size(); ++i)
        for (size_t j = i; j > 0 && canvases_[j - 1]->sort_order > canvases_[j]->sort_order; --j)
            std::swap(canvases_[j - 1], canvases_[j]);
    // Kept for locate(), and for contribute() when there is no device to ask.
    layout_w_ = w;
    layout_h_ = h;
    for (size_t i = 0; i < canvases_.size(); ++i) canvases_[i]->layout(*this, w, h, prepare);
}

void UiSystem::build_overlay(int w, int h, std::vector<OverlayQuad>& out) {
    layout(w, h, true);
    // Preparing text looks up the glyphs it needs, so the atlas is synced after that and before
    // quads using its texture are emitted.
    if (font_) font_->atlas().sync(device_);
    for (size_t i = 0; i < canvases_.size(); ++i) canvases_[i]->emit(*this, out, scratch_);
}

void UiSystem::contribute(RenderFrame& frame) {
    int w = device_ ? device_->frame_width() : layout_w_;
    int h = device_ ? device_->frame_height() : layout_h_;
    build_overlay(w, h, frame.overlay);
}

// From window pixels to the frame pixels of the layout: with a frame 1600 wide in a window of 800,
// x 100 becomes 200.
Vec2 UiSystem::to_layout(Vec2 p) const { return {p.x * input_scale_.x, p.y * input_scale_.y}; }

UiSystem::Hit UiSystem::raycast(Vec2 px) {
    Hit h;
    for (size_t i = canvases_.size(); i-- > 0;) {
        Canvas& c = *canvases_[i];
        bool over = false;
        int n = c.raycast(px, over);
        if (over) {  // the topmost canvas with a widget there takes the pointer
            h.over_ui = true;
            // A widget that is not a control still blocks the pointer: over_ui is true, control is
            // null, and canvases beneath are not tried.
            h.control = n >= 0 ? c.nodes()[size_t(n)].obj : nullptr;
            return h;
        }
    }
    return h;
}

// [SECTION] Pointers.

void UiSystem::send(GameObject* obj, void (PointerHandler::*ev)(const PointerEvent&), const PointerEvent& e) {
    // Null is expected here: it is what a handle gives once its target is gone, or when no control
    // was hit.
    if (!obj || !obj->active_in_hierarchy()) return;
    const auto& comps = obj->components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i];
        // Asked just before each call, so a handler that disables a later component keeps the
        // event from it.
        if (!c->is_active_and_enabled()) continue;
        if (auto* h = dynamic_cast<PointerHandler*>(c)) (h->*ev)(e);
    }
}

// Ends a pointer with up, then click, then exit. A canceled one gets no click, but up and exit
// still go out so that the press and hover counts of a Selectable come back down.
void UiSystem::finish(Pointer& p, Vec2 pos, bool canceled) {
    PointerEvent e{p.id, pos};
    GameObject* pressed = p.pressed.get();
    GameObject* hovered = p.hovered.get();
    // The slot is freed before any handler runs, so they find this pointer no longer live; the
    // event and both targets are copied out first because this wipes them.
    p = Pointer{};
    send(pressed, &PointerHandler::on_pointer_up, e);
    if (!canceled && pressed && pressed == hovered) send(pressed, &PointerHandler::on_pointer_click, e);
    send(hovered, &PointerHandler::on_pointer_exit, e);
}

void UiSystem::route_pointers(const Input& in) {
    // Set again for each touch found below; a live pointer still unseen at the end lost its touch
    // without an end phase and is canceled.
    for (Pointer& p : pointers_) p.seen = false;
    for (int i = 0; i < in.touch_count(); ++i) {
        const Touch& t = in.touch(i);
        Vec2 pos = to_layout(t.position);
        Pointer* p = nullptr;
        for (Pointer& q : pointers_)
            if (q.live && q.id == t.id) p = &q;
        if (t.phase == TouchPhase::kBegan) {
            if (p) finish(*p, pos, true);  // an id reused without its end
            p = nullptr;
            for (Pointer& q : pointers_)
                if (!q.live) {
                    p = &q;
                    break;
                }
            // Every slot is taken, so the touch is ignored; its later phases find no pointer
            // either.
            if (!p) continue;
            Hit h = raycast(pos);
            // Filled in before the events go out, so a handler calling pointer_over_ui() gets the
            // right answer for this touch.
            p->live = true;
            p->seen = true;
            p->id = t.id;
            p->over_ui = h.over_ui;
            p->hovered.reset(h.control);
            // Stays put until finish() while hovered follows the pointer; comparing the two tells
            // a click from a release elsewhere.
            p->pressed.reset(h.control);
            // A touch that begins over a control enters it, then presses it.
            PointerEvent e{t.id, pos};
            send(h.control, &PointerHandler::on_pointer_enter, e);
            send(h.control, &PointerHandler::on_pointer_down, e);
            continue;
        }
        if (!p) continue;  // began before this system looked
        p->seen = true;
        Hit h = raycast(pos);
        p->over_ui = h.over_ui;
        GameObject* before = p->hovered.get();
        if (h.control != before) {
            // Sliding from one control onto another: leave the first, enter the second.
            PointerEvent e{t.id, pos};
            p->hovered.reset(h.control);
            send(before, &PointerHandler::on_pointer_exit, e);
            send(h.control, &PointerHandler::on_pointer_enter, e);
        }
        // Hover is already up to date, so the click is judged by where the pointer was released.
        if (t.phase == TouchPhase::kEnded || t.phase == TouchPhase::kCanceled)
            finish(*p, pos, t.phase == TouchPhase::kCanceled);
    }
    for (Pointer& p : pointers_)
        if (p.live && !p.seen) finish(p, {}, true);
}

// Answers from the last routing; a touch that is not tracked counts as not over the interface.
bool UiSystem::pointer_over_ui(int touch_id) const {
    for (const Pointer& p : pointers_)
        if (p.live && p.id == touch_id) return p.over_ui;
    return false;
}

// [SECTION] Keys and focus.

void UiSystem::route_keys(const Input& in) {
    Selectable* f = focus_.get();
    // With nothing focused the arrows do nothing: the first focus has to be set by code.
    if (!f || !f->is_active_and_enabled()) return;
    if (in.key_down(Key::kEnter) || in.key_down(Key::kSpace)) f->submit();
    // navigate() reads the focus afresh, so it starts from wherever submit() may have moved it,
    // and two arrows in one frame make two steps.
    if (in.key_down(Key::kUp)) navigate({0, 1});
    if (in.key_down(Key::kDown)) navigate({0, -1});
    if (in.key_down(Key::kLeft)) navigate({-1, 0});
    if (in.key_down(Key::kRight)) navigate({1, 0});
}

// The candidate most in line with the direction and nearest wins: dot / distance².
void UiSystem::navigate(Vec2 dir) {
    Selectable* f = focus_.get();
    RectTransform* rt = f ? f->game_object().get_component<RectTransform>() : nullptr;
    if (!rt) return;
    Rect r = rt->screen_rect();
    // The middle of the edge facing the direction: for up, the top centre.
    Vec2 from{r.x + r.w * 0.5f * (1 + dir.x), r.y + r.h * 0.5f * (1 + dir.y)};
    Selectable* best = nullptr;
    float best_score = 0;
    for (Selectable* s : selectables_) {
        if (s == f || !s->navigable || !s->interactable) continue;
        RectTransform* srt = s->game_object().get_component<RectTransform>();
        if (!srt || srt->screen_rect().w <= 0) continue;
        Vec2 c = srt->screen_center();
        Vec2 v = c - from;
        float d = v.x * dir.x + v.y * dir.y;
        // Level with or behind the starting edge. Past this test the distance cannot be zero, so
        // the division below is sound.
        if (d <= 0) continue;
        // Straight ahead by 100 scores 0.01; ahead by 100 and aside by 100 scores 100 / 20000, or
        // 0.005, and loses.
        float score = d / (v.x * v.x + v.y * v.y);
        if (score > best_score) {
            best_score = score;
            best = s;
        }
    }
    if (best) focus_.reset(best);
}

void UiSystem::begin_frame() {
    if (!input_) return;
    const Input& in = *input_;
    int w = device_ ? device_->frame_width() : in.screen_width();
    int h = device_ ? device_->frame_height() : in.screen_height();
    // Must be set before routing, since to_layout() uses it; a window size of 0 falls back to 1
    // instead of dividing by zero.
    input_scale_ = {in.screen_width() > 0 ? float(w) / float(in.screen_width()) : 1.0f,
                    in.screen_height() > 0 ? float(h) / float(in.screen_height()) : 1.0f};
    // Gives the hit tests this frame's rectangles; text is left unprepared until drawing.
    layout(w, h, false);
    route_pointers(in);
    route_keys(in);
    // Unscaled, so controls keep easing while game time is slowed or paused.
    float dt = engine_ ? engine_->time().unscaled_delta : 0.0f;
    for (size_t i = 0; i < selectables_.size(); ++i) selectables_[i]->animate_state(dt);
}

// [SECTION] Queries.

bool UiSystem::locate(std::string_view name, Vec2& centre) {
    // Lays out afresh at the last size so the answer is current, or at the window's size when no
    // layout has run yet.
    if (layout_w_ <= 0 && input_) layout(input_->screen_width(), input_->screen_height(), false);
    else layout(layout_w_, layout_h_, false);
    auto matches = [&](const GameObject& o) {
        if (o.name() == name) return true;
        if (name.find('/') == std::string_view::npos) return false;
        // A partial path matches from a slash only: "Menu/Play" fits "Root/Menu/Play" but not
        // "Root/SubMenu/Play".
        std::string p = o.path();  // scripts only: not a frame's work
        return p.size() >= name.size() && p.compare(p.size() - name.size(), name.size(), name) == 0 &&
               (p.size() == name.size() || p[p.size() - name.size() - 1] == '/');
    };
    // The first pass takes controls only and the second any visible widget, so a button wins over
    // a plain node of the same name.
    for (int want_control = 1; want_control >= 0; --want_control)
        for (size_t ci = canvases_.size(); ci-- > 0;) {
            const auto& nodes = canvases_[ci]->nodes();
            for (size_t i = 0; i < nodes.size(); ++i) {
                const Canvas::Node& n = nodes[i];
                if (!n.visible) {
                    // end is one past the node's subtree; with the loop's own step this skips the
                    // hidden node's children too.
                    i = size_t(n.end - 1);
                    continue;
                }
                if ((want_control && !n.control) || !matches(*n.obj)) continue;
                Vec2 c{n.screen.x + n.screen.w * 0.5f, n.screen.y + n.screen.h * 0.5f};
                // The inverse of to_layout(): the result is in window pixels, like a touch
                // position.
                centre = {c.x / input_scale_.x, c.y / input_scale_.y};
                return true;
            }
        }
    return false;
}

// Labels by object name (a button's caption, named "Text", by the button's); a name seen
// before is written by its path instead, so no label is lost.
void UiSystem::dump(JsonWriter& w) {
    w.begin_object();
    std::vector<std::string> seen;
    for (Canvas* c : canvases_)
        for (size_t i = 0; i < c->nodes().size(); ++i) {
            const Canvas::Node& n = c->nodes()[i];
            // The node list dates from the last layout, so activity is asked of the object itself.
            if (!n.obj->active_in_hierarchy()) {
                i = size_t(n.end - 1);
                continue;
            }
            // A node with no graphic passes through as null and is skipped below.
            auto* t = dynamic_cast<Text*>(n.graphic);
            if (!t || !t->is_active_and_enabled()) continue;
            const Transform* parent = n.obj->transform().parent();
            std::string key = n.obj->name() == "Text" && parent ? parent->game_object().name() : n.obj->name();
            if (std::find(seen.begin(), seen.end(), key) != seen.end()) key = n.obj->path();
            seen.push_back(key);
            w.key(key).value(t->text());
        }
    w.end_object();
}

}  // namespace qv
