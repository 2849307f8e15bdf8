// MyObjectPool. Every list is made at the first frame; growth is the only later copy.
#include "world/my_object_pool.h"

#include "world/my_pool_new.h"

namespace qv {

// Reusable copies are kept in one list per kind and handed out on request. start() fills the lists
// from their templates, and get() looks for a free copy before it grows a list, if canGrow allows
// that. Getters can return null, so callers have to check. myPool gives access to the instance
// whose awake() ran last.
void MyObjectPool::visit_refs(RefVisitor& v) {
    for (Ref<GameObject>* t : {&enemyBullet, &runner, &popo, &builder, &simple, &punk, &giant, &citizen,
                               &emo, &beard, &nerd, &cool, &sheriff, &coin, &coinRed})
        v(*t);
    for (auto* l : {&pooledXlr8, &pooledBomb, &pooledHealth, &pooledSloMo, &pooledShield, &pooledEnemyBullets,
                    &pooledRunner, &pooledPopo, &pooledBuilder, &pooledSimple, &pooledPunk, &pooledGiant,
                    &pooledCitizen, &pooledEmo, &pooledBeard, &pooledNerd, &pooledCool, &pooledSheriff,
                    &pooledCoin, &pooledCoinRed})
        v(*l);
}

void MyObjectPool::awake() { myPool = this; }

void MyObjectPool::on_destroy() {
    // Another pool may have replaced this one in its awake(), and its pointer must survive.
    if (myPool == this) myPool = nullptr;
}

void MyObjectPool::start() {
    // The members are references, so filling k.list fills the pool's own vector. The sheriff check
    // in the loop also depends on this, because it compares addresses.
    struct Kind {
        const Ref<GameObject>& tmpl;
        int amount;
        std::vector<Ref<GameObject>>& list;
    };
    // The order the copies are made in (citizens before giants).
    Kind kinds[] = {{enemyBullet, pooledEnemyBulletAmount, pooledEnemyBullets},
                    {runner, pooledRunnerAmount, pooledRunner},
                    {popo, pooledPopoAmount, pooledPopo},
                    {builder, pooledBuilderAmount, pooledBuilder},
                    {simple, pooledSimpleAmount, pooledSimple},
                    {punk, pooledPunkAmount, pooledPunk},
                    {citizen, pooledCitizenAmount, pooledCitizen},
                    {giant, pooledGiantAmount, pooledGiant},
                    {emo, pooledEmoAmount, pooledEmo},
                    {beard, pooledBeardAmount, pooledBeard},
                    {nerd, pooledNerdAmount, pooledNerd},
                    {cool, pooledCoolAmount, pooledCool},
                    {sheriff, pooledSheriffAmount, pooledSheriff},
                    {coin, pooledCoinAmount, pooledCoin},
                    {coinRed, pooledCoinRedAmount, pooledCoinRed}};
    const int scene = world().current_scene();
    // Set before the loop, which uses it to skip the sheriff list; GetSheriff() relies on the same
    // flag later.
    sheriffListMade = scene == 6 || scene == 8;
    for (Kind& k : kinds) {
        if (&k.list == &pooledSheriff && !sheriffListMade) continue;
        k.list.clear();
        // A negative amount is raised to 0 before the cast, since it would otherwise turn into a
        // huge size. The 4 spare places let a list grow a little without moving: an amount of 10
        // reserves 14.
        k.list.reserve(size_t(std::max(k.amount, 0)) + 4);
        // A kind without a template gets an empty list, and get() then returns null for it even
        // when canGrow is set.
        for (int i = 0; i < k.amount; ++i)
            if (k.tmpl) k.list.emplace_back(&pool::make_pooled_copy(*k.tmpl));
    }
}

GameObject* MyObjectPool::get(const Ref<GameObject>& tmpl, std::vector<Ref<GameObject>>& pooled) {
    if (GameObject* o = pool::first_free(pooled)) return o;
    if (!canGrow || !tmpl) return nullptr;
    // Growth uses instantiate() directly, not make_pooled_copy() as start() does. The copy joins
    // the list so that later scans can find it again, and nothing here shrinks the list
    // afterwards.
    GameObject& grown = world().instantiate(*tmpl);
    pooled.emplace_back(&grown);
    // Returns the object itself and not the list entry, so it does not matter if the vector has
    // just moved its contents.
    return &grown;
}

// Each getter must pair a template with its own list; a wrong pair would put grown copies of one
// kind among those of another.
GameObject* MyObjectPool::GetEnemyBullet() { return get(enemyBullet, pooledEnemyBullets); }
GameObject* MyObjectPool::GetRunner() { return get(runner, pooledRunner); }
GameObject* MyObjectPool::GetPopo() { return get(popo, pooledPopo); }
GameObject* MyObjectPool::GetBuilder() { return get(builder, pooledBuilder); }
GameObject* MyObjectPool::GetSimple() { return get(simple, pooledSimple); }
GameObject* MyObjectPool::GetPunk() { return get(punk, pooledPunk); }
GameObject* MyObjectPool::GetGiant() { return get(giant, pooledGiant); }
GameObject* MyObjectPool::GetCitizen() { return get(citizen, pooledCitizen); }
GameObject* MyObjectPool::GetEmo() { return get(emo, pooledEmo); }
GameObject* MyObjectPool::GetBeard() { return get(beard, pooledBeard); }
GameObject* MyObjectPool::GetNerd() { return get(nerd, pooledNerd); }
GameObject* MyObjectPool::GetCool() { return get(cool, pooledCool); }
GameObject* MyObjectPool::GetSheriff() {
    // Outside the sheriff scenes the list does not exist: nothing to scan or grow.
    return sheriffListMade ? get(sheriff, pooledSheriff) : nullptr;
}
GameObject* MyObjectPool::GetCoin() { return get(coin, pooledCoin); }
GameObject* MyObjectPool::GetCoinRed() { return get(coinRed, pooledCoinRed); }

// These five kinds have no template here: start() does not fill their lists, canGrow has no effect
// on them, and they skip get() altogether. What is in the list is all there is, so when no entry
// is free there is nothing to fall back on.
GameObject* MyObjectPool::GetXlr8() { return pool::first_free(pooledXlr8); }
GameObject* MyObjectPool::GetBomb() { return pool::first_free(pooledBomb); }
GameObject* MyObjectPool::GetHealth() { return pool::first_free(pooledHealth); }
GameObject* MyObjectPool::GetSloMo() { return pool::first_free(pooledSloMo); }
GameObject* MyObjectPool::GetShield() { return pool::first_free(pooledShield); }

}  // namespace qv
