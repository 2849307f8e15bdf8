// GiftGauge. The total changes in the menu only where the chest's ready flag changes too
// (opened, won by video), so the flag is what the bar watches.
#include "menu/gift_gauge.h"

#include <algorithm>

#include "menu/menu_manager.h"
#include "progress/gift_manager.h"

namespace qv {

// Shows how close the gift chest is to opening as the y scale of fill. refresh() turns the stored
// driving total into target_ and remembers the chest's flag in ready_. update() calls it again
// only when the flag differs, and eases the bar towards the target. start() sets the scale
// outright, so the bar does not slide in from elsewhere.
void GiftGauge::visit_refs(RefVisitor& v) {
    v(menu);
    v(fill);
}

void GiftGauge::awake() { Engine::current().add_dump_section(this); }

void GiftGauge::on_destroy() {
    // The engine may already be gone at shutdown.
    if (Engine::exists()) Engine::current().remove_dump_section(this);
}

void GiftGauge::start() {
    refresh();
    if (GameObject* f = fill.get()) f->transform().set_local_scale({1, target_, 1});
}

void GiftGauge::refresh() {
    MenuManager* m = menu.get();
    ready_ = m && m->CanTakeGift;
    const int gift_time = m ? m->giftTime : 60;
    // 15 of 60 gives 0.25, and a total beyond the gift time stays at 1. Testing gift_time first
    // keeps zero out of the division.
    target_ = ready_ || gift_time <= 0 ? 1.0f : std::clamp(float(GiftManager::StoredTotal()) / float(gift_time), 0.0f, 1.0f);
}

void GiftGauge::update() {
    MenuManager* m = menu.get();
    if (m && m->CanTakeGift != ready_) refresh();
    GameObject* f = fill.get();
    if (!f) return;
    Vec3 s = f->transform().local_scale();
    s.y = blend(s.y, target_, game_time().delta_time() * easing);
    f->transform().set_local_scale(s);
}

void GiftGauge::dump(JsonWriter& w) {
    MenuManager* m = menu.get();
    const int gift_time = m ? m->giftTime : 60;
    w.begin_object();
    w.key("CanTakeGift").value(m && m->CanTakeGift);
    w.key("TotalDriveTime").value(GiftManager::StoredTotal());
    w.key("secondsLeft").value(GiftManager::SecondsLeft(gift_time));
    w.key("giftTime").value(gift_time);
    w.end_object();
}

}  // namespace qv
