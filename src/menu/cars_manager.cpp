// CarsManager. The arrows never check the ends: the arrow that would step past one is
// hidden. Every press of the buy/select button writes both save files.
#include "menu/cars_manager.h"

#include <cstdio>

#include "menu/car_menu_id.h"
#include "menu/menu_ui_manager.h"
#include "platform/core/trace.h"
#include "platform/ui/text.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"
#include "run/player_maker.h"

namespace qv {

// Runs the garage by index: currentCar is the model on show, selectedCar the one chosen for the
// next run, and both index allCars and carIds, which LoadCar() keeps the same length. start()
// loads ownership and the stored selection before it fills in the caption and the stat values.
// ChangeCar() moves currentCar and refreshes both. BuyCar() buys or selects the car on show,
// passes a new selection on to PlayerMaker, and saves.
void CarsManager::visit_refs(RefVisitor& v) {
    v(allCars);
    v(nextBut);
    v(prevBut);
    v(carIds);
    v(menuUi);
}

// Skips null and calls set_active() only on a real change, so callers can simply state the wanted
// state for an object, even in a loop over the models.
void CarsManager::show(Ref<GameObject>& obj, bool on) {
    if (obj && obj->active_self() != on) obj->set_active(on);
}

void CarsManager::start() {
    if (GameObject* ui = world().find_with_tag("UI")) menuUi = ui->get_component<MenuUIManager>();
    LoadCar();
    UpdateSelectButton();
    UpdatePropertiesUI();
    if (ProgressManager::progress) ProgressManager::progress->garage_view = this;
}

void CarsManager::on_destroy() {
    // Cleared only if it still points here, so the registration of another garage is not lost.
    if (ProgressManager::progress && ProgressManager::progress->garage_view.get() == this)
        ProgressManager::progress->garage_view.reset();
}

void CarsManager::LoadCar() {
    carIds.clear();
    for (size_t i = 0; i < allCars.size(); ++i) {
        CarMenuId* c = allCars[i] ? allCars[i]->get_component<CarMenuId>() : nullptr;
        if (c) c->id = int(i);
        // A model without a CarMenuId still gets a null entry, so carIds[i] goes on matching
        // allCars[i]. This is why the entries are tested before use.
        carIds.emplace_back(c);
    }
    ProgressManager& pm = *ProgressManager::progress;
    // The list is handed over before LoadData(), and the bought flags are read only after it.
    // Judging the stored selection earlier would use flags that are not loaded yet.
    pm.cars = carIds;
    pm.LoadData();
    int a = Prefs::current()->get_int("SelectedCar", 0);
    // A stored car that is not (or no longer) bought leaves the first car selected, so the
    // caption and the loader agree on the car the next run drives.
    if (a < 0 || size_t(a) >= carIds.size() || !carIds[size_t(a)] || !carIds[size_t(a)]->bought) a = 0;
    // If the first car is missing or not bought either, this block is skipped and both indices
    // keep their old values.
    if (!carIds.empty() && carIds[size_t(a)] && carIds[size_t(a)]->bought) {
        carIds[size_t(a)]->selected = true;
        for (size_t i = 0; i < allCars.size(); ++i) show(allCars[i], int(i) == a);
        currentCar = a;
        selectedCar = a;
        PlayerMaker::pMaker->selectedCarId = a;
    }
    totalBoughtCars = 0;
    for (size_t i = 0; i < carIds.size(); ++i) {
        if (!carIds[i]) continue;
        // Clears leftover flags, so at most one car ends up selected.
        if (int(i) != selectedCar) carIds[i]->selected = false;
        if (carIds[i]->bought) ++totalBoughtCars;
    }
    if (menuUi) menuUi->ShowRatingsButton();
    // Only the loader's id changes: selectedCar, the caption and the stored preference keep the
    // player's own choice. The default of -1 fails the test and forces nothing.
    if (forcedCar >= 0 && size_t(forcedCar) < PlayerMaker::pMaker->realCars.size())
        PlayerMaker::pMaker->selectedCarId = forcedCar;
}

void CarsManager::UpdateSelectButton() {
    if (currentCar < 0 || size_t(currentCar) >= carIds.size() || !carIds[size_t(currentCar)]) return;
    const CarMenuId& c = *carIds[size_t(currentCar)];
    if (c.bought)
        std::snprintf(caption_, sizeof caption_, "%s", c.selected ? "已选择" : "选择");
    else
        std::snprintf(caption_, sizeof caption_, "买%d", c.price);
    if (menuUi) menuUi->UpdateSelectButton(caption_);
    DisableUnWantedButtons();
}

void CarsManager::UpdatePropertiesUI() {
    if (!menuUi || currentCar < 0 || size_t(currentCar) >= carIds.size() || !carIds[size_t(currentCar)]) return;
    const CarMenuId& c = *carIds[size_t(currentCar)];
    MenuUIManager& ui = *menuUi;
    // The values are percentages of the garage's maxima: a speed of 30 with a maxSpeed of 40 gives
    // 75. The maxima must not be zero.
    ui.speed = c.speed / maxSpeed * 100;
    ui.steer = c.steering / maxSteer * 100;
    ui.acc = c.acceleration / maxAcc * 100;
    ui.brake = c.brakePower / maxBrake * 100;
    if (ui.carNameText) ui.carNameText->set_text(c.carName);
    if (ui.carSpecialtyText) ui.carSpecialtyText->set_text(c.speciality);
}

void CarsManager::ChangeCar(bool next) {
    if (next)
        NextCar();
    else
        PreviousCar();
    UpdateSelectButton();
    UpdatePropertiesUI();
}

void CarsManager::NextCar() {
    if (size_t(currentCar) < allCars.size()) show(allCars[size_t(currentCar)], false);
    ++currentCar;
    // With four cars, stepping from 2 to 3 hides the next arrow, while stepping from 0 to 1 brings
    // the previous one back.
    if (currentCar == int(allCars.size()) - 1)
        show(nextBut, false);
    else
        show(prevBut, true);
    if (size_t(currentCar) < allCars.size()) show(allCars[size_t(currentCar)], true);
}

void CarsManager::PreviousCar() {
    if (size_t(currentCar) < allCars.size()) show(allCars[size_t(currentCar)], false);
    --currentCar;
    if (currentCar == 0)
        show(prevBut, false);
    else
        show(nextBut, true);
    if (currentCar >= 0 && size_t(currentCar) < allCars.size()) show(allCars[size_t(currentCar)], true);
}

void CarsManager::BuyCar() {
    if (currentCar < 0 || size_t(currentCar) >= carIds.size() || !carIds[size_t(currentCar)]) return;
    CarMenuId& c = *carIds[size_t(currentCar)];
    Bank& bank = *Bank::myBank;
    if (c.bought) {
        c.selected = true;
        if (menuUi) menuUi->SelectSound();
        for (size_t i = 0; i < carIds.size(); ++i)
            if (int(i) != currentCar && carIds[i]) carIds[i]->selected = false;
        selectedCar = currentCar;
        // The preference carries the choice to the next visit to the menu, the id below to the
        // next run. They have to change together.
        Prefs::current()->set_int("SelectedCar", currentCar);
        PlayerMaker::pMaker->selectedCarId = currentCar;
    } else if (bank.myMoney >= c.price) {
        // A price that matches the balance is enough: 500 coins buy a car at 500 and leave 0.
        // Buying does not select the car, which takes another press.
        bank.myMoney -= c.price;
        c.bought = true;
        if (menuUi) menuUi->BuySound();
        Trace& t = trace();
        if (t.enabled()) {
            JsonLine l = t.begin("buy");
            l.integer("car", currentCar).integer("price", c.price);
            t.emit(l);
        }
    }
    // With too few coins neither branch has run, so the steps from here on show and save an
    // unchanged state.
    UpdateSelectButton();
    ProgressManager::progress->SaveData();
    ProgressManager::progress->SaveCoins();
    if (menuUi) menuUi->UpdateCoinsText();
}

void CarsManager::ShowSelectedCar() {
    for (size_t i = 0; i < allCars.size(); ++i) show(allCars[i], int(i) == selectedCar);
    // Browsing is dropped: when MenuManager::Back() closes a view, the garage returns to the car
    // chosen for the run.
    currentCar = selectedCar;
    std::snprintf(caption_, sizeof caption_, "%s", "已选择");
    if (menuUi) menuUi->UpdateSelectButton(caption_);
    UpdatePropertiesUI();
    // Arrows are only switched on here. Hiding the one at an end is left to
    // DisableUnWantedButtons(), which runs when the car view is opened.
    if (currentCar < int(allCars.size()) - 1) show(nextBut, true);
    if (currentCar > 0) show(prevBut, true);
}

void CarsManager::DisableUnWantedButtons() {
    if (currentCar == int(allCars.size()) - 1)
        show(nextBut, false);
    else if (currentCar == 0)
        show(prevBut, false);
}

// The view points into caption_, so the next caption overwrites what it shows. Copy the text to
// keep it.
std::string_view CarsManager::caption() const { return caption_; }

}  // namespace qv
