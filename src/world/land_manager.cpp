// LandManager and its trailing trigger carrier.
#include "world/land_manager.h"

#include "platform/core/log.h"
#include "platform/physics/collider.h"
#include "world/my_pool_new.h"

namespace qv {

// Lands are laid one after another along z, and one more is laid each time an object tagged
// "Ground" enters this trigger. currSpawnPos carries the state between calls: it is where the next
// land goes, and SpawnLand() moves it on by the spacing of the chosen size. MyPoolNew::poolNew
// must be set before start() runs.
void LandManager::awake() { ground_tag_ = world().tag_id("Ground"); }

void LandManager::start() {
    currSpawnPos = firstSpawnPos;
    for (int i = 0; i < landsAtStart; ++i) SpawnLand();
}

void LandManager::on_trigger_enter(Collider& other) {
    GameObject& o = other.game_object();
    if (!o.compare_tag(ground_tag_)) return;
    // Put away first, so this land is already inactive when SpawnLand() asks the pools for one.
    o.set_active(false);
    SpawnLand();
}

void LandManager::SpawnLand() {
    MyPoolNew& pool = *MyPoolNew::poolNew;
    // With bigPerc 30 and midPerc 70, a draw of 10 gives a big land, 50 a mid one and 80 a small
    // one. If midPerc is not above bigPerc, no mid land is ever chosen.
    int r = rng().range(0, 100);
    GameObject* land;
    float spacing;
    // Both thresholds count from 0: midPerc is not added to bigPerc.
    if (bigPerc > float(r)) {
        land = pool.Get_Land_Big();
        spacing = pool.land_Big_Diff;
    } else if (midPerc > float(r)) {
        land = pool.Get_Land_Mid();
        spacing = pool.land_Mid_Diff;
    } else {
        land = pool.Get_Land_Small();
        spacing = pool.land_Small_Diff;
    }
    if (!land) {
        // Pools too small and not allowed to grow. Leaving the spawn point where it is
        // keeps the road closed: the next recycle fills this place.
        debug_log("No Land");
        return;
    }
    Vec3 pos{0, 0, currSpawnPos};
    land->transform().set_position(pos);
    land->set_active(true);
    SpawnCoins(pos);
    SpawnPower(pos);
    currSpawnPos += spacing;
}

void LandManager::SpawnCoins(Vec3 posOfLand) {
    MyPoolNew& pool = *MyPoolNew::poolNew;
    int a = rng().range(-15, -5);
    int b = rng().range(-2, 2);
    // The offsets are subtracted, so signs flip: a = -10 and b = 1 start the row at x - 1, y + 0.8
    // and z + 10 from the land.
    Vec3 start = posOfLand - Vec3{float(b), -0.8f, float(a)};
    int n = rng().range(2, 8);
    for (int i = 0; i < n; ++i) {
        GameObject* c = pool.GetCoin();
        // i still advances, so a coin the pool cannot give leaves a gap in the row.
        if (!c) continue;
        float f = rng().range(-0.7f, 0.7f);
        c->transform().set_position(start + Vec3{f, 0, float(i)});
        c->set_active(true);
    }
}

void LandManager::SpawnPower(Vec3 pos) {
    if (rng().range(0, 100) >= 20) return;
    MyPoolNew& pool = *MyPoolNew::poolNew;
    const Vec3 offsets[3] = {{0, 0.1f, 0}, {-2, 0.1f, 0}, {2, 0.1f, 0}};
    for (Vec3 off : offsets) {
        GameObject* box = pool.GetPower();
        if (!box) continue;
        box->transform().set_position(pos + off);
        box->set_active(true);
    }
}

// [SECTION] TrailPlayer

void TrailPlayer::start() { player = pool::run_player(); }

void TrailPlayer::update() {
    // The car is looked up once, in start(); if none was found, this object stays where it is.
    if (!player) return;
    Transform& t = transform();
    Vec3 p = t.position();
    // With the car at z = 100 and the default offset of -25, this object sits at z = 75.
    t.set_position({p.x, p.y, player->transform().position().z + offset});
}

}  // namespace qv
