// MyObjectPool: pools of character models, enemy bullets and coins made at its first
// frame, and five ready-made power-box lists the scene fills. Same rules as the world
// pools: free = inactive, getters do not activate, only canGrow makes more.
#pragma once

#include <span>
#include <vector>

#include "platform/core/engine.h"

namespace qv {

class MyObjectPool : public Behaviour {
public:
    static inline MyObjectPool* myPool = nullptr;
    bool canGrow = false;

    Ref<GameObject> enemyBullet;
    int pooledEnemyBulletAmount = 10;
    Ref<GameObject> runner;
    int pooledRunnerAmount = 5;
    Ref<GameObject> popo;
    int pooledPopoAmount = 5;
    Ref<GameObject> builder;
    int pooledBuilderAmount = 5;
    Ref<GameObject> simple;
    int pooledSimpleAmount = 5;
    Ref<GameObject> punk;
    int pooledPunkAmount = 5;
    Ref<GameObject> giant;
    int pooledGiantAmount = 5;
    Ref<GameObject> citizen;
    int pooledCitizenAmount = 5;
    Ref<GameObject> emo;
    int pooledEmoAmount = 5;
    Ref<GameObject> beard;
    int pooledBeardAmount = 5;
    Ref<GameObject> nerd;
    int pooledNerdAmount = 5;
    Ref<GameObject> cool;
    int pooledCoolAmount = 5;
    Ref<GameObject> sheriff;
    int pooledSheriffAmount = 5;
    Ref<GameObject> coin;
    int pooledCoinAmount = 5;
    Ref<GameObject> coinRed;
    int pooledCoinRedAmount = 5;

    // Ready-made power boxes: the scene fills these; never copied, never grown.
    std::vector<Ref<GameObject>> pooledXlr8, pooledBomb, pooledHealth, pooledSloMo, pooledShield;

    void awake() override;
    void start() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // Each returns the first inactive copy, a grown one (active, with canGrow) or null.
    GameObject* GetEnemyBullet();
    GameObject* GetRunner();
    GameObject* GetPopo();
    GameObject* GetBuilder();
    GameObject* GetSimple();
    GameObject* GetPunk();
    GameObject* GetGiant();
    GameObject* GetCitizen();
    GameObject* GetEmo();
    GameObject* GetBeard();
    GameObject* GetNerd();
    GameObject* GetCool();
    // Null outside the scenes that have sheriffs (build index 6 or 8).
    GameObject* GetSheriff();
    GameObject* GetCoin();
    GameObject* GetCoinRed();
    GameObject* GetXlr8();
    GameObject* GetBomb();
    GameObject* GetHealth();
    GameObject* GetSloMo();
    GameObject* GetShield();

    bool has_sheriffs() const { return sheriffListMade; }
    std::span<const Ref<GameObject>> pooled_runners() const { return pooledRunner; }

private:
    GameObject* get(const Ref<GameObject>& tmpl, std::vector<Ref<GameObject>>& pooled);

    std::vector<Ref<GameObject>> pooledEnemyBullets, pooledRunner, pooledPopo, pooledBuilder,
        pooledSimple, pooledPunk, pooledGiant, pooledCitizen, pooledEmo, pooledBeard, pooledNerd,
        pooledCool, pooledSheriff, pooledCoin, pooledCoinRed;
    bool sheriffListMade = false;
};

}  // namespace qv
