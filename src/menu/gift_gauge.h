// GiftGauge: the gift chest's fill bar, and the chest's "gift" section of the dump. Reads
// the stored driving total only when the chest's state changes, never every frame.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class MenuManager;

class GiftGauge : public Behaviour, public DumpSection {
public:
    Ref<MenuManager> menu;
    Ref<GameObject> fill;  // scaled along y from 0 (empty) to 1 (ready)
    float easing = 4;      // how fast the bar follows, per second

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // The bar's target: the share of the gift time driven, 1 once the chest is ready.
    float target() const { return target_; }

    const char* dump_name() const override { return "gift"; }
    void dump(JsonWriter& w) override;

private:
    void refresh();
    float target_ = 0;
    bool ready_ = false;
};

}  // namespace qv
