// Hazard scene objects. Tags are the contract with the car's body: "NPC" (set by the
// animals themselves), "Train", "Tree", "Biome", "Jump", and "Hole" for the road works'
// saw and bombs, which kill as a hole does.
#include "scenes/world/hazard_scene.h"

#include <string>

#include "cameras/follow_cam.h"
#include "hazards/animal_control.h"
#include "hazards/biome_fx.h"
#include "hazards/bomb.h"
#include "hazards/helicopter.h"
#include "hazards/physics_object.h"
#include "hazards/train_control.h"
#include "hud/fx_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "scenes/sounds.h"
#include "scenes/world/hazard_assets.h"
#include "scenes/world/world_assets.h"
#include "scenes/world/world_layouts.h"
#include "world/npc_spawner.h"

namespace qv {

namespace {

// `pos` and `rot` are local to the parent, so a piece moves, turns and hides with whatever it is
// built under. The parent has to exist first, which is why each builder below works from the root
// outwards.
GameObject& child(World& w, GameObject& parent, const char* name, Vec3 pos, Quat rot = {}) {
    GameObject& o = w.create(name, &parent.transform());
    o.transform().set_local_pose(pos, rot);
    return o;
}

// Returns the renderer so a caller can keep it, as the helicopter does with its body. Leaving out
// `mat` passes an empty material handle.
MeshRenderer& draw(GameObject& o, MeshHandle mesh, MaterialHandle mat = {}, bool shadows = true) {
    MeshRenderer& r = o.add_component<MeshRenderer>(mesh, mat);
    r.set_cast_shadows(shadows);
    return r;
}

BoxCollider& box(GameObject& o, Vec3 size, Vec3 center, bool trigger) {
    BoxCollider& c = o.add_component<BoxCollider>();
    c.set_size(size);
    c.set_center(center);
    c.set_is_trigger(trigger);
    return c;
}

// Null when there is no sound set or no name. critter() relies on the second case: people have a
// null voice name, so their clip comes out null.
const AudioClip* clip(const SoundSet* s, const char* name) { return s && name ? s->find(name) : nullptr; }

// [SECTION] Crossing animals

// One model of a spawner, hidden until its spawner shows it. It stands half a unit off
// the spawner (a non-zero place, so every laying shifts it again) facing across the road.
GameObject& critter(World& w, GameObject& spawner, CritterKind kind, float facing, const HazardAssets& h,
                    const SoundSet* sounds) {
    const CritterShape& s = critter_shape(kind);
    // `facing` is a yaw of 90 or -90, which turns the model's +z along world x, across a road that
    // runs along z.
    GameObject& o = child(w, spawner, s.name, {0.5f, 0, 0}, Quat::euler(0, facing, 0));
    // The shadow is the root's renderer: when a camera sees it, the animal hears of it.
    draw(o, h.critter_shadow, h.shadow, false);
    o.transform().set_local_scale(Vec3::one());
    // The centre is half the height up, so the trigger's bottom rests on the ground whatever the
    // kind's size.
    box(o, s.box, {0, s.box.y * 0.5f, 0}, true);
    Animator& anim = o.add_component<Animator>(critter_controller(kind));
    anim.apply_root_motion = true;
    GameObject& body = child(w, o, "Body", {});
    draw(child(w, body, "Torso", {}), h.critter_body[size_t(kind)]);
    // Bit 0 of the index mirrors x and the next bit mirrors z: leg 0 is front right, 1 front left,
    // 2 back right, 3 back left. With two legs `i >> 1` stays 0, so both keep the hip's own z.
    for (int i = 0; i < s.legs; ++i) {
        float x = (i & 1) ? -s.hip.x : s.hip.x;
        float z = (i >> 1) ? -s.hip.z : s.hip.z;
        std::string name = "Leg" + std::to_string(i);
        draw(child(w, body, name.c_str(), {x, s.hip.y, z}), h.critter_leg[size_t(kind)]);
    }
    if (s.arms)
        for (int i = 0; i < 2; ++i) {
            std::string name = "Arm" + std::to_string(i);
            draw(child(w, body, name.c_str(), {i ? -0.28f : 0.28f, s.hip.y + 0.58f, 0}), h.critter_arm[size_t(kind)]);
        }
    // The Animator was added before Body and the limbs existed, so it is bound again now that the
    // whole hierarchy stands. Parts added below this line would miss that binding.
    anim.rebind();
    AnimalControl& ac = o.add_component<AnimalControl>();
    ac.body = &body;
    // A null clip marks a kind that uses the people voice, and the test below adds an AudioSource
    // on that ground. With no sound set the animals come out null too and get the source as well.
    ac.voice = clip(sounds, s.voice);
    // The people voice's source, ready for the first frame to set up.
    if (!ac.voice) o.add_component<AudioSource>();
    o.set_active(false);
    return o;
}

void crossing_spot(World& w, GameObject& root, const NpcSpot& spot, const HazardAssets& h, const SoundSet* sounds) {
    // Indexed by the spot's group, so the order must follow that enum and a new group needs a row
    // here.
    static const std::vector<CritterKind> kGroups[] = {
        {CritterKind::kCow, CritterKind::kSheep, CritterKind::kPig},
        {CritterKind::kChicken, CritterKind::kDuck},
        {CritterKind::kDog, CritterKind::kWalker, CritterKind::kSheep},
        {CritterKind::kWalker, CritterKind::kLady, CritterKind::kDog},
        {CritterKind::kWorker, CritterKind::kWalker},
    };
    GameObject& sp = child(w, root, "NPCSpawner", spot.pos);
    NPCSpawner& spawner = sp.add_component<NPCSpawner>();
    int i = 0;
    // The counter alternates the facing: the first model looks along +x, the second along -x, the
    // third along +x again. All models of a group share the spawner's spot, which is harmless
    // while they are hidden.
    for (CritterKind k : kGroups[int(spot.group)])
        spawner.npcs.emplace_back(&critter(w, sp, k, (i++ % 2) ? -90.0f : 90.0f, h, sounds));
    // The pens: fences the animals' line test sees, so they pace to and fro over the road.
    for (float s : {-1.0f, 1.0f}) {
        // The pens stand at x = -pen and +pen on the spot's own z. Each is thin in x and long in
        // z, so it lies square across the animals' way, and it is solid where the animals
        // themselves are triggers.
        GameObject& fence = child(w, root, "Pen", {s * spot.pen, 0, spot.pos.z});
        box(fence, {0.2f, 1.0f, 3.0f}, {0, 0.5f, 0}, false);
        fence.transform().set_local_scale({1, 1, 1.5f});
        draw(fence, h.fence);
    }
}

// [SECTION] Train

void train(World& w, GameObject& root, const LandLayout& L, const HazardAssets& h, const SoundSet* sounds) {
    const Vec3 start{-60, 0, L.rail_z};
    // The yaw of 90 turns the train's +z to world +x. Wagons set at negative local z therefore
    // trail behind the locomotive: wagon 2 starts at x = -60 - 10 = -70.
    GameObject& t = child(w, root, "Train", start, Quat::euler(0, 90, 0));
    AudioSource& aud = t.add_component<AudioSource>();
    aud.set_clip(clip(sounds, "train"));
    aud.set_spatial_blend(0.8f);
    aud.set_distances(6, 70);
    aud.set_volume(0.9f);
    TrainControl& tc = t.add_component<TrainControl>();
    // The same position the train is created at, local to the land's root, so the two must change
    // together.
    tc.iniPos = start;
    tc.aud = &aud;
    tc.lightZ = 0.6f;  // a wig-wag the length of the cab roof
    for (int k = 0; k < TrainControl::kWagons; ++k) {
        GameObject& wagon = child(w, t, k ? "Wagon" : "Locomotive", {0, 0, -5.0f * float(k)});
        // The tag goes on each wagon and not on the train's root, because the wagons carry the
        // colliders the car meets.
        wagon.set_tag("Train");
        draw(wagon, k ? h.wagon : h.locomotive);
        Rigidbody& rb = wagon.add_component<Rigidbody>();
        // Kinematic, so a collision does not push a wagon off the rails; it moves when code moves
        // it.
        rb.set_is_kinematic(true);
        rb.set_mass(40);
        box(wagon, {2.1f, 2.2f, 4.6f}, {0, 1.2f, 0}, false);
        wagon.add_component<Dabba>();
        // Pushed in building order, so rigs[0] is the locomotive.
        tc.rigs.emplace_back(&rb);
    }
    GameObject& lamp = child(w, t, "TrainLight", {0, 2.45f, -tc.lightZ});
    draw(lamp, h.train_lamp, h.glow, false);
    tc.light = &lamp;
}

// [SECTION] Road works

void saw(World& w, GameObject& root, const LandLayout& L, const HazardAssets& h) {
    GameObject& holder = child(w, root, "RoadSaw", {0, 0, L.saw_z});
    draw(holder, h.saw_slot, {}, false);
    // The blade is an object of its own below the holder. The slot in the road stays where it is
    // and carries no tag; the blade alone has the killing trigger.
    GameObject& blade = child(w, holder, "Saw", {0, 0.45f, 0});
    blade.set_tag("Hole");
    draw(blade, h.saw);
    box(blade, {0.3f, 1.1f, 0.4f}, {0, 0.1f, 0}, true);
    Blade& b = holder.add_component<Blade>();
    b.blade = &blade;
    b.speed = 1.6f;
}

void mortar(World& w, GameObject& root, Vec3 pos, const HazardAssets& h) {
    // Everything on the mortar is laid out towards its local +x. At x = -4 it keeps yaw 0 and
    // fires towards +x; at x = 4 the half turn points the same parts towards -x.
    float s = pos.x < 0 ? 1.0f : -1.0f;  // fires over the road
    GameObject& m = child(w, root, "Mortar", pos, Quat::euler(0, s > 0 ? 0.0f : 180.0f, 0));
    draw(m, h.mortar);
    GameObject& aim = child(w, m, "Aim", {0.45f, 1.0f, 0}, Quat::euler(-50, 90, 0));
    // A child of the mortar, not of the aim. This local pose is also the one BombMortar records at
    // start and puts the bomb back to.
    GameObject& bomb = child(w, m, "Bomb", {0.5f, 1.05f, 0});
    bomb.set_tag("Hole");
    draw(bomb, h.bomb);
    Rigidbody& rb = bomb.add_component<Rigidbody>();
    rb.set_mass(0.5f);
    bomb.add_component<SphereCollider>().set_radius(0.28f);
    bomb.add_component<Bomb>().aim = &aim;
    // The timer sits on the mortar because Reload switches the bomb off and on. On the bomb
    // itself, that switching would cancel and restart its own timer through on_disable.
    m.add_component<BombMortar>().bomb = &bomb;
}

void beacon(World& w, GameObject& root, Vec3 pos, const HazardAssets& h) {
    draw(child(w, root, "Beacon", pos), h.beacon_post);
    // The lamp is a sibling of the post, so turning it leaves the post still. Its uneven scale
    // makes the turning visible.
    GameObject& lamp = child(w, root, "BeaconLamp", pos + Vec3{0, 1.2f, 0});
    draw(lamp, h.train_lamp, h.glow, false);
    lamp.transform().set_local_scale({1.2f, 0.8f, 0.5f});
    lamp.add_component<Rotate>();
}

void jump_pad(World& w, GameObject& root, const LandLayout& L, const HazardAssets& h) {
    // The pad's trigger object carries the spring the car body fires ("JumpPad").
    GameObject* pad = nullptr;
    // Looks through the root's direct children, so the pad object must already be there when the
    // hazards are added. Without one nothing is built.
    for (int i = 0; i < root.transform().child_count(); ++i)
        if (root.transform().child(i).game_object().name() == "JumpPad") pad = &root.transform().child(i).game_object();
    if (!pad) return;
    float l = L.pad.z1 - L.pad.z0;
    GameObject& plate = child(w, *pad, "Plate", {0, 0.6f, l * 0.5f - 1.0f});
    draw(plate, h.pad_plate);
    // Added after the plate, so the Animator meets a complete hierarchy; critter() adds its own
    // first and rebinds instead.
    pad->add_component<Animator>(jump_pad_controller());
}

}  // namespace

// [SECTION] Props

GameObject& build_prop(World& w, GameObject& parent, const WorldAssets& a, const PropSpot& ps,
                       const SoundSet* sounds) {
    // `size` is the collider's box and has to agree with the mesh from prop_mesh(), whose origin
    // is on the ground. A new PropKind needs a case below, or its name stays null and its size and
    // mass zero.
    struct Def {
        MeshHandle mesh;
        Vec3 size;
        float mass;
        const char* name;
    };
    Def d{};
    switch (ps.kind) {
        case PropKind::kCone: d = {a.cone, {0.45f, 0.75f, 0.45f}, 1.0f, "Cone"}; break;
        case PropKind::kBarrel: d = {a.barrel, {0.6f, 0.9f, 0.6f}, 3.0f, "Barrel"}; break;
        case PropKind::kCrate: d = {a.crate, {0.8f, 0.8f, 0.8f}, 3.0f, "Crate"}; break;
        case PropKind::kBin: d = {a.bin, {0.55f, 0.88f, 0.55f}, 2.0f, "Bin"}; break;
        case PropKind::kFence: d = {a.fence, {0.2f, 0.85f, 2.0f}, 2.0f, "Fence"}; break;
    }
    GameObject& prop = child(w, parent, d.name, ps.pos);
    draw(prop, d.mesh);
    box(prop, d.size, {0, d.size.y * 0.5f, 0}, false);
    Rigidbody& rb = prop.add_component<Rigidbody>();
    rb.set_mass(d.mass);
    rb.set_drag(0.2f);
    rb.set_angular_drag(0.5f);
    AudioSource& aud = prop.add_component<AudioSource>();
    aud.set_distances(2, 30);
    aud.set_volume(0.8f);
    prop.add_component<PhysicsObject>().hit = clip(sounds, "knock");
    return prop;
}

// [SECTION] A land's hazards

void add_land_hazards(World& w, GameObject& root, const LandLayout& L, const WorldAssets& a,
                      const SoundSet* sounds) {
    const HazardAssets& h = shared_hazard_assets();
    for (const NpcSpot& s : L.npcs) crossing_spot(w, root, s, h, sounds);
    if (L.rail) train(w, root, L, h, sounds);
    // The box is centred 1.5 along the tree's local x and 1.4 wide, so it covers 0.8 to 2.2 out
    // from the trunk. A tree at x = -4 reaches from -3.2 to -1.8; the half turn mirrors that for
    // one at x = 4.
    for (Vec3 p : L.road_trees) {
        // The crown leans over the road: brushing it is the car body's "Tree".
        float s = p.x < 0 ? 1.0f : -1.0f;
        GameObject& t = child(w, root, "RoadTree", p, Quat::euler(0, s > 0 ? 0.0f : 180.0f, 0));
        t.set_tag("Tree");
        draw(t, h.road_tree);
        box(t, {1.4f, 1.6f, 1.8f}, {1.5f, 1.2f, 0}, true);
    }
    if (L.mud) {
        GameObject& biome = child(w, root, "Biome", {});
        biome.set_tag("Biome");
        // Covers the full width and length of the land's road, from the ground to 2 high. A
        // trigger, so the car drives through it.
        box(biome, {2 * kRoadHalf, 2, L.length}, {0, 1, L.length * 0.5f}, true);
        BiomeFx& fx = biome.add_component<BiomeFx>();
        fx.sandColor = Color::hex(0x7A5532);
        fx.skidColor = Color::hex(0x5C3D22, 0.85f);
    }
    if (L.works) saw(w, root, L, h);
    for (Vec3 p : L.mortars) mortar(w, root, p, h);
    for (Vec3 p : L.beacons) beacon(w, root, p, h);
    if (L.has_pad) jump_pad(w, root, L, h);
    // Props on lands without a crossing: no traffic manager puts these back.
    if (L.crossings.empty() && !L.props.empty()) {
        // The restorer sits on the holder and the props hang below it. Poses are recorded relative
        // to the holder, so they stay right when the land is laid somewhere else.
        GameObject& holder = child(w, root, "Props", {});
        PropRestorer& r = holder.add_component<PropRestorer>();
        for (const PropSpot& ps : L.props) r.props.emplace_back(&build_prop(w, holder, a, ps, sounds));
    }
}

// [SECTION] Helicopter

GameObject& add_helicopter_to_run_scene(World& w, FxManager& fx, FollowCam& rig, const SoundSet& sounds) {
    const HazardAssets& h = shared_hazard_assets();
    GameObject& heli = w.create("Helicopter");
    heli.transform().set_position({0, 6, -40});
    AudioSource& rotor_sound = heli.add_component<AudioSource>();
    rotor_sound.set_clip(sounds.find("rotor"));
    rotor_sound.set_loop(true);
    rotor_sound.set_play_on_awake(true);
    rotor_sound.set_spatial_blend(0.7f);
    rotor_sound.set_distances(4, 60);
    rotor_sound.set_volume(0.7f);
    // The body the camera's ray meets: a trigger, so the rocket leaving it hits nothing.
    // A toy a little smaller than the cars' scale: it hangs close over the chase view.
    const float k = 0.75f;
    // The scale is on the body and not on the helicopter's root, so the rocket keeps its full
    // size. The rotors, siblings of the body, take the scale themselves and have their offsets
    // multiplied by k: 1.2 becomes 0.9.
    GameObject& body = child(w, heli, "HeliBody", {});
    body.transform().set_local_scale({k, k, k});
    MeshRenderer& body_rend = draw(body, h.heli_body, h.heli_main);
    box(body, {1.6f, 1.5f, 4.6f}, {0, 0, -1.0f}, true);
    GameObject& rotor = child(w, heli, "Rotor", {0, 1.2f * k, 0});
    rotor.transform().set_local_scale({k, k, k});
    draw(rotor, h.heli_rotor, {}, false);
    GameObject& tail = child(w, heli, "TailRotor", Vec3{0.12f, 0.6f, -3.6f} * k);
    tail.transform().set_local_scale({k, k, k});
    draw(tail, h.heli_tail_rotor, {}, false);

    GameObject& r = child(w, heli, "Rocket", {0, 0.2f, 0.9f});
    draw(r, h.rocket, {}, false);
    Rigidbody& rb = r.add_component<Rigidbody>();
    // Without gravity the rocket does not drop away from its course.
    rb.set_use_gravity(false);
    rb.set_mass(1);
    r.add_component<SphereCollider>().set_radius(0.2f);
    Rocket& rocket = r.add_component<Rocket>();
    r.set_active(false);

    Helicopter& hc = heli.add_component<Helicopter>();
    // `wings` is the main rotor and `bomb` the rocket, unrelated to the mortar's Bomb. The tail
    // rotor is not handed over.
    hc.wings = &rotor;
    hc.bomb = &rocket;
    hc.wingSpeed = 1500;  // a rotor that reads as spinning
    heli.set_active(false);

    // `mainTex` takes a material handle, despite its name. The rig gets the body's renderer alone,
    // so swapping glass and main material leaves the rotors and the rocket as they are.
    fx.helicopter = &heli;
    fx.mainTex = h.heli_main;
    rig.heliRend = &body_rend;
    rig.glassMat = h.heli_glass;
    rig.mainMat = h.heli_main;
    return heli;
}

// [SECTION] Scene glue

void PropRestorer::start() {
    // An empty reference still gets a placeholder entry, which keeps index i the same prop in all
    // three lists.
    pos_.clear();
    rot_.clear();
    for (auto& p : props) {
        pos_.push_back(p ? p->transform().local_position() : Vec3{});
        rot_.push_back(p ? p->transform().local_rotation() : Quat{});
    }
    recorded_ = true;
}

void PropRestorer::on_enable() {
    // The first enabling can come before start(), when there is no pose to go back to. Without
    // this test nothing would mark the lists as unfilled.
    if (!recorded_) return;
    for (size_t i = 0; i < props.size() && i < pos_.size(); ++i) {
        GameObject* p = props[i].get();
        if (!p) continue;
        p->transform().set_local_pose(pos_[i], rot_[i]);
        if (Rigidbody* rb = p->get_component<Rigidbody>()) {
            // Moving the body does not stop it: a prop knocked away would carry its old speed on
            // from the restored place.
            rb->set_velocity({});
            rb->set_angular_velocity({});
        }
    }
}

void BombMortar::start() {
    // Taken before the first launch can be undone, so it is the pose the builder gave the bomb.
    if (bomb) muzzle_ = bomb->transform().local_position();
    recorded_ = true;
}

void BombMortar::on_enable() { scheduler().invoke_repeating(this, &BombMortar::Reload, "Reload", interval, interval); }

// Without this, every return of the land to play would stack one more repeating timer.
void BombMortar::on_disable() { scheduler().cancel_invoke(*this); }

// Off, moved, stopped, then on, in that order. The switch from off to on is what launches the
// bomb, so one still in flight must be switched off first, and its old velocity must be gone
// before it goes live again.
void BombMortar::Reload() {
    if (!bomb || !recorded_) return;
    bomb->set_active(false);
    bomb->transform().set_local_pose(muzzle_, Quat{});
    if (Rigidbody* rb = bomb->get_component<Rigidbody>()) {
        rb->set_velocity({});
        rb->set_angular_velocity({});
    }
    bomb->set_active(true);  // the bomb launches itself along its aim
}

}  // namespace qv
