// GameManager: one per run. Places the car, eases the time scale, pauses on the back
// key, flies milestone heroes past the car and closes the run at game over.
#pragma once

#include <vector>

#include "platform/core/engine.h"

namespace qv {

class FollowCam;

class GameManager : public Behaviour, public DumpSection {
public:
    // Set in awake and cleared in on_destroy, so it is null outside a run; test it before use, as
    // CarController does.
    static inline GameManager* gameMan = nullptr;

    Ref<GameObject> SpawnPos;
    // How far the time scale may move per second of delta time.
    float timeScaleEasing = 1;
    int coinPower = 1;
    Ref<GameObject> player;
    Ref<GameObject> hero;
    Ref<GameObject> bestScore;
    Ref<GameObject> doubler;
    Ref<GameObject> newBest;
    Ref<GameObject> shareImage;
    // Shown in turn; index 4 has its own motion in FlyHero.
    std::vector<Ref<GameObject>> allHeroes;
    float heroSpeed = 0;
    bool IsPaused = false;
    bool GameOver = false;
    // Switched by CarController; the manager only reports it in the dump.
    bool coinMagnet = false;
    Ref<FollowCam> folCam;

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    void SpawnCar();
    void SpawnBestScore();
    void SpawnHero(Vec3 pos);
    void FlyHero();
    void TimeHandler();
    void SlowMo(float timeScale, float duration);
    void NormalTime();
    void GameIsOver();

    float target_time_scale() const { return theTimeScale; }
    int hero_id() const { return heroId; }
    bool hero_flying() const { return HeroFlying; }

    const char* dump_name() const override { return "game"; }
    void dump(JsonWriter& w) override;

private:
    // A section has one name, and the manager's is "game", so the car's data needs a second
    // section object.
    class CarDump final : public DumpSection {
    public:
        GameManager* owner = nullptr;
        const char* dump_name() const override { return "car"; }
        void dump(JsonWriter& w) override;
    };
    CarDump car_dump_;
    // The scale aimed for; the actual one lags behind while TimeHandler eases it.
    float theTimeScale = 1;
    float df = 0;
    // The hero shown last, kept between flights so the next one follows on.
    int heroId = 0;
    bool HeroFlying = false;
};

}  // namespace qv
