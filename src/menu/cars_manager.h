// CarsManager: the garage. One car model on show at a time, arrows to step through them,
// one button that buys (with coins) or selects (for the next run). Rebuilt from the garage
// file and "SelectedCar" at every visit to the menu.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/engine.h"

namespace qv {

class CarMenuId;
class MenuUIManager;

class CarsManager : public Behaviour {
public:
    float maxSpeed = 1, maxSteer = 1, maxAcc = 1, maxBrake = 1;
    std::vector<Ref<GameObject>> allCars;  // the models, garage order
    Ref<GameObject> nextBut, prevBut;
    std::vector<Ref<CarMenuId>> carIds;
    int currentCar = 0;
    int selectedCar = 0;
    int totalBoughtCars = 0;
    Ref<MenuUIManager> menuUi;
    // The command line's car: handed to the scene loader over the stored selection.
    int forcedCar = -1;

    void start() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    void ChangeCar(bool next);
    void BuyCar();
    void ShowSelectedCar();
    void DisableUnWantedButtons();

    // The caption the buy/select button shows now ("" before the first frame).
    std::string_view caption() const;

private:
    void LoadCar();
    void NextCar();
    void PreviousCar();
    void UpdateSelectButton();
    void UpdatePropertiesUI();
    static void show(Ref<GameObject>& obj, bool on);

    char caption_[32] = {};
};

}  // namespace qv
