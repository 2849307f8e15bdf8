// ShopAnimator.
#include "menu/shop_animator.h"

#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"

namespace qv {

// Looks up the interface by tag once; Wobble() stays silent when a reference it needs is missing.
void ShopAnimator::start() {
    if (GameObject* ui = world().find_with_tag("UI")) menuUi = ui->get_component<MenuUIManager>();
}

void ShopAnimator::Wobble() {
    if (menuMan && menuMan->AtShop && menuUi) menuUi->WobbleSound();
}

}  // namespace qv
