// The streamed world's objects. Layers: side walls only touch the car ("Player") and a
// jumping car ("OnlySideWall"); the traffic walls and the traffic never touch the car's root.
#include "scenes/world/world_scene.h"

#include <string>

#include "hazards/biome_fx.h"
#include "hazards/pickup.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "run/missile.h"
#include "scenes/world/hazard_scene.h"
#include "scenes/world/pool_warmer.h"
#include "scenes/world/world_layouts.h"
#include "world/land_manager.h"
#include "world/my_pool_new.h"
#include "world/traffic_car.h"
#include "world/traffic_manager.h"

namespace qv {

namespace {

void draw(GameObject& o, MeshHandle mesh, bool shadows = true, MaterialHandle mat = {}) {
    MeshRenderer& r = o.add_component<MeshRenderer>(mesh, mat);
    r.set_cast_shadows(shadows);
}

// A short flame and smoke behind a flying missile, left in the world as it goes.
void add_missile_trail(World& w, GameObject& m) {
    GameObject& o = w.create("Trail", &m.transform());
    o.transform().set_local_position({0, -0.6f, 0});
    o.transform().set_local_rotation(Quat::euler(90, 0, 0));
    ParticleSettings s;
    s.looping = true;
    s.lifetime_min = 0.25f;
    s.lifetime_max = 0.45f;
    s.speed_min = 0.5f;
    s.speed_max = 1.5f;
    s.size_min = 0.18f;
    s.size_max = 0.3f;
    s.end_size = 2.2f;
    s.start_color = Color::hex(0xFFB300, 0.95f);
    s.end_color = Color{0.6f, 0.6f, 0.65f, 0};
    s.rate_over_time = 60;
    s.shape = EmitShape::cone;
    s.angle = 10;
    s.radius = 0.04f;
    s.space = SimulationSpace::world;
    s.emission_enabled = true;
    o.add_component<ParticleSystem>(s, 40);
}

BoxCollider& box(GameObject& o, Vec3 size, Vec3 center, bool trigger) {
    BoxCollider& c = o.add_component<BoxCollider>();
    c.set_size(size);
    c.set_center(center);
    c.set_is_trigger(trigger);
    return c;
}

GameObject& child(World& w, GameObject& parent, const char* name, Vec3 pos, Quat rot = {}) {
    GameObject& o = w.create(name, &parent.transform());
    o.transform().set_local_pose(pos, rot);
    return o;
}

// Solid ground for wrecks and props: the land's width and length, open over the holes.
void floor(World& w, GameObject& root, const LandLayout& L) {
    GameObject& f = child(w, root, "Floor", {});
    std::vector<std::pair<float, float>> cuts;
    for (const Hole& h : L.holes) cuts.push_back({h.z0, h.z1});
    std::sort(cuts.begin(), cuts.end());
    float z = 0;
    auto slab = [&](float x0, float x1, float z0, float z1) {
        if (x1 - x0 > 0.01f && z1 - z0 > 0.01f)
            box(f, {x1 - x0, 1, z1 - z0}, {(x0 + x1) * 0.5f, -0.5f, (z0 + z1) * 0.5f}, false);
    };
    for (auto [a, b] : cuts) {
        slab(-kGroundHalf, kGroundHalf, z, a);
        z = std::max(z, b);
    }
    slab(-kGroundHalf, kGroundHalf, z, L.length);
    for (const Hole& h : L.holes) {
        slab(-kGroundHalf, h.x0, h.z0, h.z1);
        slab(h.x1, kGroundHalf, h.z0, h.z1);
        // The bottom of the pit, so a wreck that drops in comes to rest in view.
        box(f, {h.x1 - h.x0, 1, h.z1 - h.z0}, {(h.x0 + h.x1) * 0.5f, -kPitDepth - 0.5f, (h.z0 + h.z1) * 0.5f}, false);
    }
}

GameObject& land_template(World& w, const WorldAssets& a, const LandLayout& L, const SoundSet* sounds) {
    int side_wall = w.layer_id("SideWall");
    int traffic_wall = w.layer_id("TrafficWall");
    GameObject& root = w.create_template(L.name);
    root.set_tag("Ground");
    draw(root, a.land[size_t(L.kind)]);
    // The recycling marker: a thin trigger under the land's far end, so a land leaves play
    // only once the trailing trigger (and so the car) is past all of it.
    box(root, {8, 1, 1}, {0, -1.5f, L.length - 0.5f}, true);
    floor(w, root, L);
    for (float s : {-1.0f, 1.0f}) {
        // The object stands where the wall does: the car reads the wall's x for its sparks.
        GameObject& wall = child(w, root, s < 0 ? "SideWallL" : "SideWallR",
                                 {s * (kRoadHalf + 0.1f), 1.5f, L.length * 0.5f});
        wall.set_tag("Wall");
        wall.set_layer(side_wall);
        box(wall, {0.2f, 3, L.length}, {}, false);
    }
    for (const Hole& h : L.holes) {
        GameObject& hole = child(w, root, "Hole", {(h.x0 + h.x1) * 0.5f, 0, (h.z0 + h.z1) * 0.5f});
        hole.set_tag("Hole");
        box(hole, {h.x1 - h.x0, 1, h.z1 - h.z0}, {0, 0.5f, 0}, true);
    }
    if (L.has_pad) {
        const Hole& p = L.pad;
        GameObject& pad = child(w, root, "JumpPad", {(p.x0 + p.x1) * 0.5f, 0, (p.z0 + p.z1) * 0.5f});
        pad.set_tag("Jump");
        box(pad, {p.x1 - p.x0, 0.6f, p.z1 - p.z0}, {0, 0.3f, 0}, true);
    }
    if (L.sand) {
        GameObject& biome = child(w, root, "Biome", {});
        biome.set_tag("Biome");
        box(biome, {2 * kRoadHalf, 2, L.length}, {0, 1, L.length * 0.5f}, true);
        BiomeFx& fx = biome.add_component<BiomeFx>();
        fx.sandColor = Color::hex(0xE8D29A);
        fx.skidColor = Color::hex(0xB89A5E, 0.8f);
    }
    if (L.rail) child(w, root, "TrainSpot", {0, 0, L.rail_z});

    std::vector<Ref<GameObject>> spots;
    for (Vec3 p : L.obstacle_spots) spots.emplace_back(&child(w, root, "ObstacleSpot", p));
    // One spawner per land: it sends cars in from the left at its first crossing and from
    // the right at its last, and lays the land's one obstacle.
    TrafficManager* tm = nullptr;
    for (size_t i = 0; i < L.crossings.size(); ++i) {
        float c = L.crossings[i];
        GameObject& x = child(w, root, "Crossing", {0, 0, c});
        for (float s : {-1.0f, 1.0f}) {
            GameObject& tw = child(w, x, "TrafficWall", {});
            tw.set_tag("Wall");
            tw.set_layer(traffic_wall);
            box(tw, {1, 3, 2 * kCrossHalf + 2}, {s * (kTrafficWallX + 0.5f), 1.5f, 0}, false);
        }
        // Drive on the right: the car from the left takes the near lane.
        GameObject& s1 = child(w, x, "Spawn1", {-kSpawnX, 0, -1.5f}, Quat::euler(0, 90, 0));
        GameObject& s2 = child(w, x, "Spawn2", {kSpawnX, 0, 1.5f}, Quat::euler(0, -90, 0));
        if (i == 0) {
            tm = &x.add_component<TrafficManager>();
            tm->spawnPos1 = &s1;
            tm->obstacleSpawn = spots;
        }
        tm->spawnPos2 = &s2;
    }
    if (tm && !L.props.empty()) {
        GameObject& holder = child(w, root, "Props", {});
        tm->physixParent = &holder;
        for (const PropSpot& ps : L.props) tm->phyzixObjects.emplace_back(&build_prop(w, holder, a, ps, sounds));
    }
    add_land_hazards(w, root, L, a, sounds);
    return root;
}

}  // namespace

WorldTemplates build_world_templates(World& w, const WorldAssets& a, const SoundSet* sounds) {
    WorldTemplates t;
    for (int i = 0; i < int(LandKind::kCount); ++i) {
        const LandLayout& L = land_layout(LandKind(i));
        GameObject& g = land_template(w, a, L, sounds);
        (L.size == 'B' ? t.big : L.size == 'M' ? t.mid : t.small).push_back(&g);
    }

    GameObject& coin = w.create_template("Coin");
    coin.set_tag("Coin");
    draw(coin, a.coin, true, a.shiny);
    coin.add_component<SphereCollider>().set_radius(0.45f);
    coin.get_component<SphereCollider>()->set_is_trigger(true);
    coin.add_component<Pickup>().IsCoin = true;
    t.coin = &coin;

    GameObject& pb = w.create_template("PowerBox");
    pb.set_tag("Pick");
    draw(pb, a.power_box, true, a.shiny);
    box(pb, {0.8f, 0.8f, 0.8f}, {0, 0.38f, 0}, true);
    pb.add_component<Pickup>();
    t.power_box = &pb;

    // The car turns a missile by Euler (90, yaw, 0) to send it off level: its nose is the
    // local up axis. Its own layer keeps it off the car that fires it and off its pair.
    GameObject& m = w.create_template("Missile");
    m.set_tag("Missile");
    m.set_layer("Missile");
    GameObject& model = w.create("Model", &m.transform());
    model.transform().set_local_rotation(Quat::euler(-90, 0, 0));
    draw(model, a.missile);
    Rigidbody& rb = m.add_component<Rigidbody>();
    rb.set_use_gravity(false);
    rb.set_mass(1);
    CapsuleCollider& cc = m.add_component<CapsuleCollider>();
    cc.set_radius(0.15f);
    cc.set_height(1.1f);
    cc.set_direction(1);
    m.add_component<Missile>();
    add_missile_trail(w, m);
    t.missile = &m;
    return t;
}

namespace {
struct CarDims {
    float length, width, height, clearance;
};
// Collider boxes matching the eight models of the asset sheet, in the same order.
constexpr CarDims kCarDims[kTrafficModels] = {
    {4.0f, 1.8f, 1.4f, 0.18f}, {3.4f, 1.7f, 1.5f, 0.18f}, {4.4f, 1.9f, 1.6f, 0.2f},
    {4.6f, 1.9f, 1.6f, 0.3f},  {5.6f, 2.1f, 2.4f, 0.3f},  {6.6f, 2.2f, 2.3f, 0.3f},
    {4.0f, 1.85f, 1.1f, 0.12f}, {4.0f, 1.9f, 1.9f, 0.35f},
};
}  // namespace

std::vector<GameObject*> build_traffic_cars(World& w, const WorldAssets& a, int per_model) {
    std::vector<GameObject*> cars;
    int layer = w.layer_id("Traffic");
    // Interleaved by model so the pool's list order mixes shapes and colours.
    for (int k = 0; k < per_model; ++k)
        for (int m = 0; m < kTrafficModels; ++m) {
            const CarDims& d = kCarDims[m];
            std::string name = "TrafficCar" + std::to_string(m);
            GameObject& car = w.create(name);
            car.set_tag("TrafficCar");
            car.set_layer(layer);
            car.transform().set_position({0, -100, float(k * kTrafficModels + m) * 8});
            Rigidbody& rb = car.add_component<Rigidbody>();
            rb.set_mass(2);
            rb.set_use_gravity(false);
            rb.set_constraints(RigidbodyConstraints::kFreezeRotation);
            rb.set_drag(0.5f);
            rb.set_angular_drag(1.0f);
            // Floats a hair above the road so a driving car has no ground contact.
            box(car, {d.width, d.height - 0.1f, d.length}, {0, 0.1f + d.height * 0.5f, 0}, false);
            TrafficCar& tc = car.add_component<TrafficCar>();
            draw(child(w, car, "Body", {}), a.car_body[size_t(m)]);
            float r = a.car_wheel_radius[size_t(m)];
            float wx = d.width * 0.5f - 0.12f, wz = d.length * 0.5f - r - 0.35f;
            for (float sz : {1.0f, -1.0f})
                for (float sx : {-1.0f, 1.0f}) {
                    GameObject& wheel = child(w, car, "Wheel", {sx * wx, r, sz * wz});
                    wheel.transform().set_local_scale({0.26f, r, r});
                    draw(wheel, a.wheel);
                    tc.allWheels.emplace_back(&wheel);
                }
            car.set_active(false);
            cars.push_back(&car);
        }
    return cars;
}

std::vector<GameObject*> build_obstacles(World& w, const WorldAssets& a) {
    struct Def {
        const char* name;
        Vec3 size;
    };
    const Def defs[kObstacleModels] = {{"ABarrier", {3.0f, 1.0f, 0.5f}},
                                       {"Cones", {2.3f, 0.8f, 0.6f}},
                                       {"AWorks", {2.4f, 1.8f, 0.4f}},
                                       {"Crates", {1.9f, 1.7f, 1.0f}},
                                       {"Drums", {2.1f, 1.0f, 0.7f}}};
    std::vector<GameObject*> out;
    for (int i = 0; i < kObstacleModels; ++i) {
        GameObject& o = w.create(defs[i].name);
        // Deadly like a car, and knocked away when hit (the car body makes it solid then).
        o.set_tag("TrafficCar");
        o.transform().set_position({0, -100, -20 - 5.0f * float(i)});
        draw(o, a.obstacle[size_t(i)]);
        Rigidbody& rb = o.add_component<Rigidbody>();
        rb.set_is_kinematic(true);
        rb.set_mass(1.5f);
        box(o, defs[i].size, {0, defs[i].size.y * 0.5f, 0}, true);
        o.set_active(false);
        out.push_back(&o);
    }
    return out;
}

WorldScene add_world_to_run_scene(World& w, const WorldOptions& o) {
    return add_world_to_run_scene(w, shared_world_assets(), o);
}

WorldScene add_world_to_run_scene(World& w, const WorldAssets& a, const WorldOptions& o) {
    WorldScene s;
    int player = w.layer_id("Player");
    int only_side = w.layer_id("OnlySideWall");
    int side_wall = w.layer_id("SideWall");
    int traffic_wall = w.layer_id("TrafficWall");
    int traffic = w.layer_id("Traffic");
    int missile = w.layer_id("Missile");
    if (PhysicsWorld* pw = PhysicsWorld::find()) {
        for (int l = 0; l < kMaxLayers; ++l) {
            pw->set_layer_collision(side_wall, l, l == player || l == only_side);
            pw->set_layer_collision(only_side, l, l == side_wall);
        }
        pw->set_layer_collision(traffic_wall, player, false);
        pw->set_layer_collision(traffic, player, false);
        pw->set_layer_collision(missile, player, false);
        pw->set_layer_collision(missile, missile, false);
    }

    s.templates = build_world_templates(w, a, o.sounds);
    s.cars = build_traffic_cars(w, a, o.carsPerModel);
    s.obstacles = build_obstacles(w, a);

    MyPoolNew& pool = w.create("MyPoolNew").add_component<MyPoolNew>();
    pool.traffic = o.traffic;
    pool.canGrow = true;  // a safety net only: the counts below are never exceeded
    pool.landPoolAmount = o.landPoolAmount;
    for (GameObject* g : s.templates.big) pool.Lands_Big.emplace_back(g);
    for (GameObject* g : s.templates.mid) pool.Lands_Mid.emplace_back(g);
    for (GameObject* g : s.templates.small) pool.Lands_Small.emplace_back(g);
    pool.land_Big_Diff = 36;
    pool.land_Mid_Diff = 24;
    pool.land_Small_Diff = 12;
    pool.coin = s.templates.coin;
    pool.powerBox = s.templates.power_box;
    pool.missile = s.templates.missile;
    for (GameObject* c : s.cars) pool.cars.emplace_back(c);
    for (GameObject* ob : s.obstacles) pool.obstacles.emplace_back(ob);
    s.pool = &pool;

    PoolWarmer& warm = w.create("PoolWarmer").add_component<PoolWarmer>();
    warm.coins = o.coins;
    warm.powerBoxes = o.powerBoxes;

    GameObject& lm = w.create("LandManager");
    // Well behind the first land until it starts trailing the car.
    lm.transform().set_position({0, 0, o.firstSpawnPos + o.triggerOffset - 10});
    Rigidbody& rb = lm.add_component<Rigidbody>();
    rb.set_is_kinematic(true);
    rb.set_use_gravity(false);
    box(lm, {12, 3, 2}, {0, -1, 0}, true);
    LandManager& land = lm.add_component<LandManager>();
    land.firstSpawnPos = o.firstSpawnPos;
    land.landsAtStart = o.landsAtStart;
    land.bigPerc = o.bigPerc;
    land.midPerc = o.midPerc;
    lm.add_component<TrailPlayer>().offset = o.triggerOffset;
    s.lands = &land;
    return s;
}

}  // namespace qv
