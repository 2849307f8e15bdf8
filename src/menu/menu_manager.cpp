// MenuManager. The flags are the state; the trace names each view as it changes. Taps on
// scene objects and the back key are read only outside the car view and while the menu
// may be interacted with.
#include "menu/menu_manager.h"

#include <cstdio>

#include "menu/camera_handler.h"
#include "menu/cars_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/constant_force.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/render/particle_system.h"
#include "platform/storage/prefs.h"
#include "platform/ui/event_system.h"
#include "platform/ui/text.h"
#include "progress/bank.h"
#include "progress/gift_manager.h"
#include "progress/progress_manager.h"
#include "run/player_maker.h"
#include "services/advert_manager.h"

namespace qv {

namespace {
// Moves the menu between its views and runs the gift chest. A view opens only from the zoomed-out
// idle state: its method fires the animations, clears IsZoomedOut and, except for the settings,
// sets a flag of its own. GoToIdle() reads those flags to undo what the view started, then clears
// them. trace_view() reports the name derived from the flags, so it is called after they change.
// CheckGift() compares the stored driving time with giftTime, and TakeGift() pays out and
// schedules the effects that follow.
void fire(Ref<Animator>& a, const char* trigger) {
    if (a) a->set_trigger(trigger);
}
}  // namespace

void MenuManager::visit_refs(RefVisitor& v) {
    v(camAnim);
    v(ToDoAnim);
    v(uiAnim);
    v(TappyWings);
    v(camHandler);
    v(rig);
    v(cForce);
    v(carMan);
    v(menuUi);
    v(radio);
    v(giftCoinPs);
}

void MenuManager::awake() { Engine::current().add_dump_section(this); }

void MenuManager::on_destroy() {
    if (Engine::exists()) Engine::current().remove_dump_section(this);
}

void MenuManager::start() {
    // The menu must not depend on the time scale the previous scene ended with.
    game_time().time_scale = 1;
    camAnim = game_object().get_component<Animator>();
    camHandler = game_object().get_component<CameraHandler>();
    rig = game_object().get_component<Rigidbody>();
    cForce = game_object().get_component<ConstantForce>();
    // The pose update() returns to, so it is taken before any drag can turn the rig.
    startRot = transform().rotation();
    if (GameObject* ui = world().find_with_tag("UI")) {
        menuUi = ui->get_component<MenuUIManager>();
        if (menuUi) menuUi->menuMan = this;
    }
    PlayerMaker::pMaker->HideLoading();
    // Comes after the lookup of menuUi, because without it the chest's texts would not be filled
    // in.
    CheckGift();
    trace_view();
}

void MenuManager::update() {
    float dt = game_time().delta_time();
    if (!freeRoatation && CanInteract) {
        TapObjects();
        // Eases out whatever turn the car view left behind. While that view is open the test above
        // skips this, so it does not fight the physics.
        transform().set_rotation(rotation_blend(transform().rotation(), startRot, 5 * dt));
        BackButton();
    }
    RotateWings();
    // Blended a little on each frame, so the radio fades out on entering the Floopy view and back
    // in on leaving it.
    if (radio) radio->set_volume(blend(radio->volume(), AtFlappy ? 0.0f : 1.0f, dt));
}

void MenuManager::TapObjects() {
    const Input& in = input();
    if (!in.pointer_down()) return;
    // A press on an on-screen control is that control's, not the scenery's behind it.
    if (in.touch_count() > 0 && EventSystem::current().is_pointer_over_ui(in.touch(0).id)) return;
    Camera* cam = Camera::main();
    PhysicsWorld* physics = PhysicsWorld::find();
    if (!cam || !physics) return;
    RaycastHit hit;
    // Trigger colliders count as hits too, so a tappable object does not have to be solid.
    if (!physics->raycast(cam->screen_point_to_ray(in.pointer_position()), kInfiniteDistance, kAllLayers, &hit,
                          QueryTriggers::kCollide))
        return;
    GameObject& o = hit.collider->game_object();
    if (o.compare_tag("CarBody")) {
        ActivatFreeRotation();
    } else if (o.compare_tag("Gift")) {
        // The first tap goes to the chest, and a later one opens it if it is ready. From another
        // open view GoToGift() returns without doing anything.
        if (!AtGift)
            GoToGift();
        else if (CanTakeGift)
            TakeGift();
    }
}

void MenuManager::RotateWings() {
    if (TappyWings) TappyWings->transform().rotate(transform().up() * (game_time().delta_time() * 600));
}

void MenuManager::BackButton() {
    if (input().key_down(Key::kEscape)) Back();
}

void MenuManager::Back() {
    // An open view is closed first. In the idle view one press asks about leaving and the next
    // withdraws the question.
    if (!IsZoomedOut) {
        if (menuUi) {
            menuUi->All_UI_In();
            menuUi->BackSound();
        }
        if (carMan) carMan->ShowSelectedCar();
        GoToIdle();
    } else if (!AtExit) {
        AtExit = true;
        if (menuUi) menuUi->AskExit();
        trace_view();
    } else {
        if (menuUi) menuUi->Exit(false);
        AtExit = false;
        trace_view();
    }
}

// [SECTION] Views

void MenuManager::ActivatFreeRotation() {
    if (!IsZoomedOut) return;
    fire(camAnim, "GoToCar");
    fire(uiAnim, "AllOut");
    fire(uiAnim, "CarsIn");
    fire(ToDoAnim, "TapOut");
    freeRoatation = true;
    IsZoomedOut = false;
    if (camHandler) camHandler->set_enabled(true);
    if (cForce) cForce->set_enabled(true);
    // A kinematic body ignores torque, so the rig has to be released before a drag can turn it.
    if (rig) rig->set_is_kinematic(false);
    if (carMan) carMan->DisableUnWantedButtons();
    trace_view();
}

void MenuManager::DeactivatFreeRotation() {
    freeRoatation = false;
    if (camHandler) camHandler->set_enabled(false);
    if (cForce) cForce->set_enabled(false);
    // Kinematic again, so no remaining torque turns the rig while update() eases it back to
    // startRot.
    if (rig) rig->set_is_kinematic(true);
    fire(uiAnim, "AllIn");
    fire(uiAnim, "CarsOut");
    fire(ToDoAnim, "TapIn");
}

void MenuManager::GoToSettings() {
    if (!IsZoomedOut) return;
    fire(camAnim, "GoToSettings");
    IsZoomedOut = false;
    trace_view();
}

void MenuManager::GoToTasks() {
    if (!IsZoomedOut) return;
    fire(camAnim, "GoToTasks");
    fire(ToDoAnim, "PopUp");
    IsZoomedOut = false;
    ToDoActive = true;
    trace_view();
}

void MenuManager::GoToShop() {
    if (!IsZoomedOut) return;
    fire(camAnim, "GoToShop");
    IsZoomedOut = false;
    AtShop = true;
    trace_view();
}

void MenuManager::GoToFloopy() {
    if (!IsZoomedOut) return;
    fire(camAnim, "GoToFloopy");
    fire(uiAnim, "CoinsOut");
    fire(uiAnim, "TicketIn");
    IsZoomedOut = false;
    AtFlappy = true;
    trace_view();
}

void MenuManager::GoToGift() {
    if (!IsZoomedOut) return;
    fire(camAnim, "Gift");
    if (menuUi) {
        menuUi->Click_UI();
        // GoToIdle() repeats this test before it calls GiftButton(false), so the two have to stay
        // in step.
        if (!CanTakeGift) menuUi->GiftButton(true);
    }
    IsZoomedOut = false;
    AtGift = true;
    trace_view();
}

void MenuManager::GoToIdle() {
    if (IsZoomedOut) return;
    fire(camAnim, "GoToIdle");
    // These branches read the view flags to choose the closing animations, so they must run before
    // the flags are cleared below.
    if (ToDoActive) {
        fire(ToDoAnim, "Hide");
        ToDoActive = false;
    } else if (freeRoatation) {
        DeactivatFreeRotation();
    }
    if (AtFlappy) {
        fire(uiAnim, "CoinsIn");
        fire(uiAnim, "TicketOut");
    } else if (AtGift && !CanTakeGift) {
        if (menuUi) menuUi->GiftButton(false);
    }
    AtGift = false;
    AtFlappy = false;
    AtShop = false;
    // Set before trace_view(), which would otherwise still see an open view.
    IsZoomedOut = true;
    trace_view();
}

void MenuManager::PlayGame() { PlayerMaker::pMaker->LoadScene(2); }

const char* MenuManager::view_name() const {
    if (IsZoomedOut) return AtExit ? "Exit" : "Idle";
    if (freeRoatation) return "Car";
    if (ToDoActive) return "Tasks";
    if (AtShop) return "Shop";
    if (AtFlappy) return "Floopy";
    if (AtGift) return "Gift";
    // The settings have no flag: this is the name for zoomed in with no other flag set. A further
    // view needs a flag tested before this line, or it will be reported as the settings.
    return "Settings";
}

void MenuManager::trace_view() {
    const char* v = view_name();
    // Compares pointers, not characters. This works because view_name() returns string literals; a
    // name built in a buffer would break it. Repeated calls in one view write nothing.
    if (v == view_) return;
    view_ = v;
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("menu");
    l.str("view", v);
    t.emit(l);
}

// [SECTION] The gift chest

void MenuManager::CheckGift() {
    int total = Prefs::current()->get_int("TotalDriveTime", 0);
    // With a giftTime of 60, a total of 59 shows 1 left and a total of 60 makes the chest ready.
    if (total < giftTime)
        ShowGiftTime(total);
    else
        MakeGiftAvailable();
}

void MenuManager::ShowGiftTime(int t) {
    int r = giftTime - t;
    if (!menuUi) return;
    if (menuUi->giftHeaderT) menuUi->giftHeaderT->set_text("金币宝箱");
    GiftManager::FormatTimeLeft(r, buf_, sizeof buf_);
    if (menuUi->giftText) menuUi->giftText->set_text(buf_);
}

void MenuManager::MakeGiftAvailable() {
    // GiftGauge compares this flag on each update and aims for a full bar once it is set.
    CanTakeGift = true;
    if (menuUi) {
        if (menuUi->giftHeaderT) menuUi->giftHeaderT->set_text("打开宝箱");
        if (menuUi->giftText) menuUi->giftText->set_text("");
    }
    fire(ToDoAnim, "GiftBounce");
    if (menuUi) menuUi->GiftButton(false);
}

void MenuManager::TakeGift() {
    // Checked here as well as in TapObjects(), so a call from elsewhere cannot pay for a chest
    // that is not ready.
    if (!AtGift || !CanTakeGift) return;
    Prefs::current()->set_int("TotalDriveTime", 0);
    // Cleared together with the stored total: the flag stops a second tap from paying again, and
    // the total makes the next wait start from zero.
    CanTakeGift = false;
    fire(ToDoAnim, "OpenGift");
    scheduler().invoke(this, &MenuManager::PlayGiftCoinPs, "PlayGiftCoinPs", 0.6f);
    // Paid at once, while the coin effect waits 0.6 and the doubling offer 3, so the payment does
    // not depend on either of them running.
    GiftManager::PayGift(GiftManager::kGiftCoins);
    if (menuUi) menuUi->UpdateCoinsText();
    // Stays in force until HideGiftDoubler() calls BackActive().
    if (menuUi) menuUi->BackDeActive();
    scheduler().invoke(this, &MenuManager::ShowGiftDoubler, "ShowGiftDoubler", 3.0f);
}

void MenuManager::ShowGiftDoubler() {
    if (menuUi) menuUi->Gift2x(true);
}

void MenuManager::PlayGiftCoinPs() {
    if (giftCoinPs) giftCoinPs->play();
    if (menuUi) menuUi->CoinRainSound();
}

void MenuManager::DoubleGiftCoins() {
    // Only requests the video; no coins are added here.
    if (AdvertManager::adMan) AdvertManager::adMan->ShowNonSkippableVideo(false, false, false, true);
}

void MenuManager::HideGiftDoubler() {
    // TakeGift() has set the stored total to 0, so the full giftTime is shown as left.
    ShowGiftTime(0);
    if (menuUi) {
        menuUi->GiftButton(true);
        menuUi->Gift2x(false);
        menuUi->BackActive();
    }
}

// [SECTION] Dump

void MenuManager::dump(JsonWriter& w) {
    w.begin_object();
    // The name is derived from the flags written after it, and the first match wins, so the raw
    // values show what the name alone leaves out.
    w.key("view").value(view_name());
    w.key("IsZoomedOut").value(IsZoomedOut);
    w.key("CanInteract").value(CanInteract);
    w.key("freeRoatation").value(freeRoatation);
    w.key("ToDoActive").value(ToDoActive);
    w.key("AtFlappy").value(AtFlappy);
    w.key("AtShop").value(AtShop);
    w.key("AtGift").value(AtGift);
    w.key("AtExit").value(AtExit);
    w.key("CanTakeGift").value(CanTakeGift);
    w.end_object();
}

}  // namespace qv
