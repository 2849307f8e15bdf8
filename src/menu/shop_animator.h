// ShopAnimator: on the shop's animated model; its wobble animation event plays the wobble
// sound, but only while the camera is at the shop.
#pragma once

#include "platform/core/engine.h"

namespace qv {

class MenuManager;
class MenuUIManager;

class ShopAnimator : public Behaviour {
public:
    Ref<MenuManager> menuMan;
    Ref<MenuUIManager> menuUi;

    void start() override;
    void visit_refs(RefVisitor& v) override {
        v(menuMan);
        v(menuUi);
    }
    void Wobble();
};

}  // namespace qv
