// MyPoolOld: the earlier world pool, six fixed land templates plus chickens and broken
// cars. Same rules as MyPoolNew; the land streaming does not draw from it.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class MyPoolOld : public Behaviour {
public:
    bool traffic = true;  // kept for the scenes; nothing reads it
    static inline MyPoolOld* poolOld = nullptr;
    bool canGrow = false;
    Ref<GameObject> Land_100, Land_50, LAND_50_Double, LAND_50_TRAIN, LAND_50_BrokenTrain,
        LAND_50_Broken;
    float land_100_Diff = 0, land_50_Diff = 0, land_50_Double_Diff = 0, land_50_Train_Diff = 0;
    int landPoolAmount = 4;
    Ref<GameObject> brokenCar;
    Ref<GameObject> chicken;
    int animalPoolAmount = 4;
    int obsPoolAmount = 4;
    std::vector<Ref<GameObject>> cars;
    std::vector<Ref<GameObject>> physicsObjects;

    void awake() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    GameObject* Get_Land_100();
    GameObject* Get_Land_50();
    GameObject* Get_Land_50_Double();
    GameObject* Get_Land_50_Train();
    GameObject* Get_Land_50_BrokenTr();
    GameObject* Get_Land_50_Broken();
    GameObject* GetChicken();
    GameObject* GetObstacle();
    GameObject* GetRandomCar();
    // Always a brand-new copy that no list holds.
    GameObject* GiveRandomAnimal();
    GameObject* GiveRandomObstacle();

    void DisablePhyzixObjects();

    size_t pooled_count() const;

private:
    GameObject* get(const Ref<GameObject>& tmpl, std::vector<Ref<GameObject>>& pooled);

    std::vector<Ref<GameObject>> pooled_Land_100, pooled_Land_50, pooled_Land_50_Double,
        pooled_Land_50_Train, pooled_LAND_50_BrokenTrain, pooled_LAND_50_Broken;
    std::vector<Ref<GameObject>> pooledChicken, pooledBrokenCar;
    Ref<GameObject> player;
};

}  // namespace qv
