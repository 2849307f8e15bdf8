// Render system: registration of drawing components, the per-frame RenderFrame, the
// visibility notifications and screen captures.
#include "platform/render/render_system.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/render/blur_effect.h"
#include "platform/render/camera.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"

namespace qv {

namespace {

// Set by the constructor and cleared by the destructor, so it is null before the first render
// system is made and again after the last one goes.
RenderSystem* g_render = nullptr;

// Exact float comparison on purpose: the slightest change in a mesh's bounds must count as a
// change, since build_renderers() uses this to decide whether a cached world box still holds.
bool same_box(const Aabb& a, const Aabb& b) { return a.min == b.min && a.max == b.max; }

// Masking with 31 keeps the shift below the width of the type, where a larger one would be
// undefined. Layer 3 gives 8; layer 33 wraps to 1 and gives 2, the same bit as layer 1.
uint32_t layer_bit(int layer) { return 1u << (uint32_t(layer) & 31u); }

// The steady clock never runs backwards, unlike wall time, but its starting point is arbitrary.
// Only the difference of two readings means anything.
double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

RenderSystem::RenderSystem(std::unique_ptr<RenderDevice> device) : device_(std::move(device)) {
    assert(device_);
    assert(!g_render && "one render system at a time");
    g_render = this;
    // Must exist before adopt_live_components() below, because key_of() puts this handle into the
    // batch key of each renderer that has no material.
    default_material_ = device_->create_material(MaterialDesc{});
    // Room for a busy run scene, so frames reuse rather than grow.
    cameras_.reserve(16);
    sorted_cameras_.reserve(16);
    view_info_.reserve(16);
    lights_.reserve(8);
    particles_.reserve(256);
    buckets_.reserve(256);
    moved_.reserve(64);
    notices_.reserve(512);
    frame_.views.reserve(16);
    frame_.items.reserve(16);
    frame_.batches.reserve(256);
    frame_.particles.reserve(256);
    frame_.overlay.reserve(512);
    // Without an engine there is no world to ask for tags or components. main_tag_ then stays
    // kUntagged, and main_camera() looks the tag up later.
    if (Engine::exists()) {
        main_tag_ = Engine::current().world().tag_id("MainCamera");
        adopt_live_components();
    }
}

RenderSystem::~RenderSystem() {
    // Components outlive us in the world; leave them unregistered, not pointing here.
    for (Camera* c : cameras_) c->slot_ = -1;
    for (Light* l : lights_) l->slot_ = -1;
    for (ParticleSystem* p : particles_) p->slot_ = -1;
    for (Bucket& b : buckets_)
        for (MeshRenderer* r : b.members) {
            r->bucket_ = -1;
            r->index_ = -1;
            r->visible_ = false;
        }
    // Runs while device_ is still alive, as members are destroyed only after this body ends.
    device_->destroy_material(default_material_);
    if (g_render == this) g_render = nullptr;
}

RenderSystem* RenderSystem::find() { return g_render; }

RenderSystem& RenderSystem::current() {
    assert(g_render);
    return *g_render;
}

void RenderSystem::adopt_live_components() {
    // Made after the scene: pick up what is already enabled (setup only).
    Engine::current().world().for_each_live([&](GameObject& obj) {
        // Inactive objects and disabled components are skipped. The add() overloads ignore a
        // component that is registered already, so meeting one twice does no harm.
        if (!obj.active_in_hierarchy()) return;
        for (Component* c : obj.components()) {
            if (!c->is_active_and_enabled()) continue;
            if (auto* cam = dynamic_cast<Camera*>(c)) add(*cam);
            else if (auto* l = dynamic_cast<Light*>(c)) add(*l);
            else if (auto* r = dynamic_cast<MeshRenderer*>(c)) add(*r);
            else if (auto* p = dynamic_cast<ParticleSystem*>(c)) add(*p);
        }
    });
}

void RenderSystem::remove_contributor(RenderContributor* c) {
    // Drops every entry equal to `c`, so a contributor added twice goes completely; an unknown
    // pointer changes nothing.
    contributors_.erase(std::remove(contributors_.begin(), contributors_.end(), c), contributors_.end());
}

// [SECTION] Registration

template <class T>
void RenderSystem::list_add(std::vector<T*>& list, T& c) {
    if (c.slot_ >= 0) return;
    c.slot_ = int32_t(list.size());
    list.push_back(&c);
}

// Constant-time removal: the last element fills the hole, so the list does not keep its order.
// With slots A0 B1 C2, removing A gives C0 B1. Whoever needs the order of enabling has to compare
// seq_ instead of list positions.
template <class T>
bool RenderSystem::list_remove(std::vector<T*>& list, T& c) {
    int32_t s = c.slot_;
    // Besides the range, this checks that the slot really holds `c`, so a component that is not in
    // this list is refused and nothing moves.
    if (s < 0 || size_t(s) >= list.size() || list[size_t(s)] != &c) return false;
    list[size_t(s)] = list.back();
    list[size_t(s)]->slot_ = s;
    list.pop_back();
    // Has to come after the moved element gets its slot: when `c` is itself the last element, the
    // line above writes `s` back into `c`, and this must overwrite it.
    c.slot_ = -1;
    return true;
}

void RenderSystem::add(Camera& c) {
    // Tested before seq_ is touched, so a repeated call does not move the camera to the back of
    // the tie-break order. Disabling and enabling again does give it a new, later number.
    if (c.slot_ >= 0) return;
    c.seq_ = ++seq_;
    list_add(cameras_, c);
    main_dirty_ = true;
}

void RenderSystem::remove(Camera& c) {
    if (!list_remove(cameras_, c)) return;
    // The cached pointer is dropped at once, so main_camera() cannot hand out a camera that is no
    // longer registered.
    if (main_ == &c) main_ = nullptr;
    main_dirty_ = true;
}

void RenderSystem::add(Light& l) {
    if (l.slot_ >= 0) return;
    l.seq_ = ++seq_;
    list_add(lights_, l);
}

void RenderSystem::remove(Light& l) { list_remove(lights_, l); }

void RenderSystem::add(ParticleSystem& p) { list_add(particles_, p); }

void RenderSystem::remove(ParticleSystem& p) { list_remove(particles_, p); }

// Renderers with equal keys share one instanced batch, so whatever the device takes per batch
// belongs in here. Tint and transform are kept per instance and stay out. No material and an
// explicit default material give the same key.
RenderSystem::BatchKey RenderSystem::key_of(const MeshRenderer& r) const {
    BatchKey k;
    k.mesh = r.mesh_;
    k.material = r.material_ ? r.material_ : default_material_;
    k.layer = r.game_object().layer();
    k.cast = r.cast_;
    k.receive = r.receive_;
    return k;
}

void RenderSystem::bucket_in(MeshRenderer& r) {
    BatchKey key = key_of(r);
    // Linear over a few dozen batches, and only when a renderer is switched on or changed.
    size_t b = 0;
    while (b < buckets_.size() && !(buckets_[b].key == key)) ++b;
    if (b == buckets_.size()) {
        // Buckets are never erased, even when their last member leaves, so the indices held in
        // bucket_ stay valid and a returning key finds its old arrays.
        buckets_.emplace_back();
        buckets_.back().key = key;
    }
    Bucket& bucket = buckets_[b];
    bucket.members.push_back(&r);
    // Growing these along with the member list moves the allocation to registration time; the
    // resize() calls in build_renderers() then fit into existing capacity.
    bucket.models.reserve(bucket.members.capacity());
    bucket.tints.reserve(bucket.members.capacity());
    r.bucket_ = int32_t(b);
    r.index_ = int32_t(bucket.members.size() - 1);
    r.layer_ = key.layer;
}

void RenderSystem::bucket_out(MeshRenderer& r) {
    if (r.bucket_ < 0 || size_t(r.bucket_) >= buckets_.size()) return;
    auto& members = buckets_[size_t(r.bucket_)].members;
    size_t i = size_t(r.index_);
    if (i < members.size() && members[i] == &r) {
        members[i] = members.back();
        // The moved member learns its new index before the pop. If `r` was the last one this
        // writes to `r` itself, which the resets below then undo.
        members[i]->index_ = int32_t(i);
        members.pop_back();
    }
    r.bucket_ = -1;
    r.index_ = -1;
}

void RenderSystem::add(MeshRenderer& r) {
    if (r.bucket_ >= 0) return;
    bucket_in(r);
    ++renderer_count_;
}

void RenderSystem::remove(MeshRenderer& r) {
    if (r.bucket_ < 0) return;
    bucket_out(r);
    --renderer_count_;
    if (r.visible_) {
        r.visible_ = false;
        // Only the renderer went off: its object still runs and hears it. A deactivated
        // object hears nothing and starts unseen when it comes back.
        if (r.game_object().active_in_hierarchy()) notify(r.game_object(), false);
    }
}

// Goes through the bucket helpers, not remove() and add(), so renderer_count_ and visible_ stay as
// they are and no visibility notice is sent for a mere change of batch.
void RenderSystem::rebatch(MeshRenderer& r) {
    if (r.bucket_ < 0) return;
    bucket_out(r);
    bucket_in(r);
}

// [SECTION] Queries

Camera* RenderSystem::main_camera() {
    if (main_tag_ == kUntagged && Engine::exists())
        main_tag_ = Engine::current().world().tag_id("MainCamera");
    // A cached main camera stays until cameras change or it loses its tag. With none, the
    // few live cameras are looked over again (a tag id compare each), so one tagged after
    // it was enabled is still found.
    if (!main_dirty_ && main_ && main_->game_object().compare_tag(main_tag_)) return main_;
    main_ = nullptr;
    for (Camera* c : cameras_) {
        if (!c->game_object().compare_tag(main_tag_)) continue;
        // Lowest depth wins, then the camera enabled first. Comparing seq_ is needed because
        // removals shuffle cameras_.
        if (!main_ || c->depth_ < main_->depth_ || (c->depth_ == main_->depth_ && c->seq_ < main_->seq_))
            main_ = c;
    }
    main_dirty_ = false;
    return main_;
}

// The light enabled longest ago is the main one. With A at 1 and B at 2, A is main; switch A off
// and on and it gets 3, so B takes over and keeps the role.
Light* RenderSystem::main_light() const {
    Light* best = nullptr;
    for (Light* l : lights_)
        if (!best || l->seq_ < best->seq_) best = l;
    return best;
}

// [SECTION] The frame

void RenderSystem::animate() {
    if (!Engine::exists()) return;
    const Time& t = Engine::current().time();
    for (size_t i = 0; i < particles_.size(); ++i) {
        ParticleSystem* p = particles_[i];
        // Systems flagged for unscaled time step on the real frame time, so slowing or stopping
        // the game clock does not hold them back.
        if (p->is_alive()) p->simulate(p->s_.use_unscaled_time ? t.unscaled_delta : t.delta);
    }
}

void RenderSystem::build_light() {
    Light* l = main_light();
    if (l) {
        frame_.light = l->desc();
    } else {
        frame_.light = LightDesc{};
        // A default LightDesc is enabled, so a scene with no light must switch it off explicitly.
        frame_.light.enabled = false;
    }
    LightDesc& d = frame_.light;
    // The quality switches only ever lower what the light asks for: soft may become hard or none,
    // hard may become none, and a light without shadows stays without.
    if (!shadows_on_) d.shadows = ShadowMode::none;
    else if (!soft_shadows_ && d.shadows == ShadowMode::soft) d.shadows = ShadowMode::hard;
    d.shadow_distance = settings_.shadow_distance;
    d.shadow_resolution = shadow_resolution_;
    frame_.ambient = settings_.ambient;
    frame_.fog = settings_.fog;
    frame_.sky = settings_.sky;
}

void RenderSystem::build_views() {
    // Sorts a copy, since slot_ indexes into cameras_ and reordering that list would break
    // list_remove().
    sorted_cameras_.assign(cameras_.begin(), cameras_.end());
    // Few cameras: insertion sort by depth, then by when they were enabled.
    for (size_t i = 1; i < sorted_cameras_.size(); ++i) {
        Camera* c = sorted_cameras_[i];
        size_t j = i;
        while (j > 0) {
            Camera* p = sorted_cameras_[j - 1];
            if (p->depth_ < c->depth_ || (p->depth_ == c->depth_ && p->seq_ < c->seq_)) break;
            sorted_cameras_[j] = p;
            --j;
        }
        sorted_cameras_[j] = c;
    }
    view_info_.clear();
    Camera* main = main_camera();
    for (Camera* c : sorted_cameras_) {
        int tw = c->target_ ? device_->texture_desc(c->target_).width : device_->frame_width();
        int th = c->target_ ? device_->texture_desc(c->target_).height : device_->frame_height();
        Rect px = viewport_pixels(c->rect_, tw, th);
        if (px.w < 1 || px.h < 1) continue;  // no such target, or an empty rectangle
        ViewDesc v;
        v.camera = c->desc();
        v.viewport = c->rect_;
        // The view's rank replaces the camera's own depth. Cameras at -1, 0 and 5 become 0, 1 and
        // 2, and one skipped above leaves no gap, so the device's order is exactly the one sorted
        // here.
        v.depth = int(frame_.views.size());
        v.clear = c->clear_;
        v.clear_color = c->background_;
        v.target = c->target_;
        if (BlurEffect* b = c->blur()) {
            v.blur = true;
            v.blur_radius = b->radius();
        }
        v.cull_mask = c->cull_mask_;
        v.shadows = c->shadows_;
        // Read before the push, so the size is the index this view is about to get. If the main
        // camera draws to a texture or is skipped, the -1 from clear() stays and the device falls
        // back to its own choice.
        if (c == main && !c->target_) frame_.shadow_view = int(frame_.views.size());
        frame_.views.push_back(v);
        view_info_.push_back({Frustum::from_matrix(view_projection(v.camera, px.w / px.h)), c->cull_mask_});
    }
}

// Needs view_info_ from build_views() of the same frame. One walk over the buckets refreshes world
// boxes, fills the instance arrays, judges visibility against every view and queues a notice for
// each change.
void RenderSystem::build_renderers() {
    // Layer changes seen last frame move their renderers now, outside the walk below.
    for (MeshRenderer* r : moved_)
        if (r->bucket_ >= 0) rebatch(*r);
    moved_.clear();

    int visible = 0;
    for (size_t bi = 0; bi < buckets_.size(); ++bi) {
        Bucket& b = buckets_[bi];
        const size_t n = b.members.size();
        if (n == 0) continue;
        b.models.resize(n);
        b.tints.resize(n);
        for (size_t i = 0; i < n; ++i) {
            MeshRenderer* r = b.members[i];
            GameObject& obj = r->game_object();
            const Transform& t = obj.transform();
            const Mat4& m = t.local_to_world();
            Aabb local = device_->mesh_bounds(r->mesh_);
            // The world box is recomputed only if the transform's version or the mesh's local box
            // changed, so a renderer standing still costs two comparisons.
            if (t.version() != r->version_ || !same_box(local, r->local_)) {
                r->local_ = local;
                r->world_ = transform_aabb(local, m);
                r->version_ = t.version();
            }
            b.models[i] = m;
            b.tints[i] = r->tint_;
            // Only noted here: rebatching now would change the member list being walked and could
            // reallocate buckets_, leaving `b` dangling.
            if (obj.layer() != r->layer_) moved_.push_back(r);

            bool seen = false;
            // A renderer whose box is invalid counts as unseen by every view.
            if (r->world_.valid()) {
                const uint32_t bit = layer_bit(obj.layer());
                for (const ViewInfo& v : view_info_)
                    if ((v.mask & bit) && v.frustum.intersects(r->world_)) {
                        seen = true;
                        break;
                    }
            }
            if (seen != r->visible_) {
                r->visible_ = seen;
                // Only changes are queued, not states. The generation is stored so that
                // dispatch_notices() can tell this object from a later one reusing the same
                // memory.
                notices_.push_back({r, &obj, obj.generation(), seen});
            }
            visible += seen ? 1 : 0;
        }
        InstanceBatch batch;
        batch.mesh = b.key.mesh;
        batch.material = b.key.material;
        // The span points into the bucket's own array, which therefore must not change until the
        // device has finished with the frame.
        batch.models = std::span<const Mat4>(b.models.data(), n);
        batch.tints = std::span<const Color>(b.tints.data(), n);
        batch.layer_mask = layer_bit(b.key.layer);
        batch.cast_shadows = b.key.cast;
        batch.receive_shadows = b.key.receive;
        frame_.batches.push_back(batch);
    }
    stats_.visible_renderers = visible;
}

void RenderSystem::build_particles() {
    int systems = 0, count = 0;
    for (ParticleSystem* p : particles_) {
        ParticleBatch b;
        if (!p->fill_batch(b)) continue;
        frame_.particles.push_back(b);
        ++systems;
        count += int(b.particles.size());
    }
    stats_.particle_systems = systems;
    stats_.particles = count;
}

void RenderSystem::notify(GameObject& obj, bool visible) {
    // Index loop: a handler may add components.
    const auto& comps = obj.components();
    for (size_t i = 0; i < comps.size(); ++i) {
        if (visible) comps[i]->on_become_visible();
        else comps[i]->on_become_invisible();
    }
}

void RenderSystem::dispatch_notices() {
    int shown = 0, hidden = 0;
    // Handlers may switch renderers on and off; notices_ is not touched by that.
    for (size_t i = 0; i < notices_.size(); ++i) {
        const Notice n = notices_[i];
        // An earlier handler may have destroyed the object, or its slot may already serve a new
        // one; both cases drop the notice.
        if (!n.object->alive() || n.object->generation() != n.generation) continue;
        if (n.renderer->visible_ != n.visible) continue;  // overtaken inside this dispatch
        notify(*n.object, n.visible);
        (n.visible ? shown : hidden) += 1;
    }
    notices_.clear();
    stats_.became_visible = shown;
    stats_.became_invisible = hidden;
}

void RenderSystem::set_dynamic_resolution(bool on, float lowest) {
    dynamic_resolution_ = on;
    governor_.set_range(lowest, 1.0f);
    governor_.reset();
    // Switched off, the scale is pinned to the lower end of the range, so off with `lowest` 1
    // draws at full size and off with 0.5 stays at half. end_of_frame() adjusts it only while this
    // is on.
    view_scale_ = on ? governor_.scale() : governor_.lowest();
}

void RenderSystem::begin_frame() { frame_start_ = now_seconds(); }

void RenderSystem::render() {
    frame_.clear();
    frame_.view_scale = device_->scales_views() ? view_scale_ : 1.0f;
    notices_.clear();
    build_light();
    build_views();
    build_renderers();
    build_particles();
    for (RenderContributor* c : contributors_) c->contribute(frame_);
    // Contributors have added their part by now. Notices wait until after this call because
    // handlers may switch renderers on or off, which alters the buckets the batch spans point
    // into.
    device_->render(frame_);
    drawn_this_frame_ = true;
    stats_.cameras = int(frame_.views.size());
    stats_.renderers = renderer_count_;
    stats_.batches = int(frame_.batches.size());
    ++stats_.frames;
    dispatch_notices();
}

// [SECTION] Capture and present

void RenderSystem::request_capture(const std::string& path) {
    capture_path_ = path;
    capture_pending_ = true;
}

bool RenderSystem::capture_now(Image& out) {
    if (!device_->capture(out)) return false;
    // Alpha is every fourth byte, starting at 3: a two-pixel image has bytes 3 and 7 set to 255.
    for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    return true;
}

void RenderSystem::end_of_frame() {
    if (capture_pending_) {
        // Cleared before the attempt, so a failed capture is logged once and not tried again each
        // frame.
        capture_pending_ = false;
        // A capture asked for in a frame that drew nothing draws one now. That also sets
        // drawn_this_frame_, so the picture is presented below as well.
        if (!drawn_this_frame_) render();
        bool ok = capture_now(capture_image_) && write_image(capture_path_, capture_image_);
        if (ok) {
            ++captures_written_;
            Trace& t = trace();
            if (t.enabled()) {
                JsonLine l = t.begin("capture");
                l.str("path", capture_path_).integer("w", capture_image_.width).integer("h", capture_image_.height);
                t.emit(l);
            }
        } else {
            debug_log("Screen capture to %s failed (%s device)", capture_path_.c_str(), device_->name());
        }
    }
    // Comes after the capture, because once buffers are swapped the drawn image may no longer be
    // there to read back.
    if (drawn_this_frame_) device_->present();
    drawn_this_frame_ = false;
    if (dynamic_resolution_ && device_->scales_views() && frame_start_ >= 0 && Engine::exists()) {
        // The work of the frame, not the wait for the display; a capture's file writing
        // would read as slow drawing.
        double busy = now_seconds() - frame_start_ - device_->stats().present_wait_ms * 1e-3;
        int rate = Engine::current().time().target_frame_rate;
        if (!capture_pending_ && captures_written_ == last_captures_)
            view_scale_ = governor_.update(busy, 1.0 / (rate > 0 ? rate : 60));
        last_captures_ = captures_written_;
    }
    // Marks the clock as not started, so a frame end without a begin_frame() before it leaves the
    // governor alone.
    frame_start_ = -1;
}

void RenderSystem::scene_unloading(int) {
    // Only the scene-wide look is reset. Shadow switches, shadow resolution and dynamic resolution
    // belong to the player's settings and carry over.
    reset_settings();
    main_dirty_ = true;
}

void RenderSystem::scene_loaded(int) { main_dirty_ = true; }

// [SECTION] Dump

void RenderSystem::dump(JsonWriter& w) {
    const RenderStats& d = device_->stats();
    w.begin_object();
    w.key("device").value(device_->name());
    w.key("width").value(device_->frame_width());
    w.key("height").value(device_->frame_height());
    Camera* main = main_camera();
    w.key("mainCamera").value(main ? std::string_view(main->game_object().path()) : std::string_view());
    w.key("cameras").begin_array();
    for (Camera* c : sorted_cameras_) {
        if (c->slot_ < 0) continue;
        w.begin_object();
        w.key("obj").value(c->game_object().path());
        w.key("depth").value(double(c->depth_));
        w.key("orthographic").value(c->ortho_);
        w.key(c->ortho_ ? "size" : "fov").value(double(c->ortho_ ? c->ortho_size_ : c->fov_));
        w.key("blur").value(c->blur() != nullptr);
        w.key("toTexture").value(bool(c->target_));
        w.end_object();
    }
    w.end_array();
    Light* l = main_light();
    w.key("light").value(l ? std::string_view(l->game_object().path()) : std::string_view());
    w.key("shadows").value(frame_.light.shadows == ShadowMode::none   ? "none"
                           : frame_.light.shadows == ShadowMode::hard ? "hard"
                                                                      : "soft");
    // Counts in stats_ date from the last render(), so a renderer enabled since then shows up here
    // only after the next one.
    w.key("renderers").value(stats_.renderers);
    w.key("visibleRenderers").value(stats_.visible_renderers);
    w.key("batches").value(stats_.batches);
    w.key("particleSystems").value(stats_.particle_systems);
    w.key("particles").value(stats_.particles);
    w.key("drawCalls").value(d.draw_calls);
    w.key("shadowDrawCalls").value(d.shadow_draw_calls);
    w.key("instancesSubmitted").value(d.instances_submitted);
    w.key("instancesDrawn").value(d.instances_drawn);
    w.key("triangles").value(d.triangles);
    w.key("frames").value(stats_.frames);
    w.key("viewScale").value(double(frame_.view_scale));
    w.key("captures").value(captures_written_);
    w.end_object();
}

}  // namespace qv
