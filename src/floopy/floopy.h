// Floopy: the flapping mini-game on the menu's arcade. Runs a game per ticket (pipes,
// ground, score, game over, payout, reset) on the root of its own little world; only
// while the menu's camera is at the arcade. Positions are local to that root: x along the
// screen (pipes move towards +x), y up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/math.h"

namespace qv {

class Light;
class MenuManager;
class MenuUIManager;
class ParticleSystem;
class Rigidbody;

// The game's layout, in the root's local units.
namespace floopy_layout {
inline constexpr Vec3 kBirdHome{0.155f, 0.184f, 0};
inline constexpr float kPipeSpawnX = -0.3f;
inline constexpr float kPipeRecycleX = 0.4f;
inline constexpr float kPipeCentreRange = 0.15f;  // centre heights drawn in [-r, r]
inline constexpr float kGroundStartX = -1.135f;
inline constexpr float kFlapCeiling = 0.25f;  // no flap at or above this height
inline constexpr float kNewGameGap = 0.78f;
}  // namespace floopy_layout

// The gap of the difficulty table for a score that reaches a step exactly; < 0 otherwise.
float floopy_gap_for_score(int score);

// A tap this frame: a press of the primary pointer (touch or mouse), Space or Up.
bool floopy_tap();

class Floopy : public Behaviour, public DumpSection {
public:
    // [SECTION] Members, in the order the scene data knows them.
    std::vector<Ref<GameObject>> pipes;  // pipe pairs, recycled; at least one
    std::vector<Ref<GameObject>> Upipe;  // upper pipe of each of the first three pairs
    std::vector<Ref<GameObject>> Lpipe;  // lower pipe of each of the first three pairs
    Ref<GameObject> ground;
    float pipeSpeed = 0.25f;  // local units per second towards +x
    float spawnDelay = 2;     // seconds between pipe spawns
    int32_t score = 0;
    bool IsDead = false;
    bool gameOn = false;  // a game has been started (stays true after the first)
    Ref<GameObject> bird;
    Ref<GameObject> playButton;
    Ref<GameObject> backButton;
    Ref<GameObject> hideSprites;  // shown only while a game runs
    Ref<GameObject> howTo;
    Ref<Rigidbody> birdRig;  // found at the first frame
    Ref<MenuUIManager> menuUI;
    Ref<MenuManager> menuMan;
    Ref<ParticleSystem> coinPs;
    Ref<Light> light;
    float h = 0;  // phase of the idle bob

    // [SECTION] Handlers.
    void StartHowTo();  // the play button
    void StartGame();   // the how-to panel tapped away
    void AddScore();    // the bird passed a gap
    void GameOver();    // the bird hit a pipe or the ground

    // A game runs: started and not crashed.
    bool running() const { return gameOn && !IsDead; }
    // The current gap of the first three pairs.
    float gap() const { return gap_; }

    void awake() override;
    void start() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    const char* dump_name() const override { return "floopy"; }
    void dump(JsonWriter& w) override;

private:
    void PlayGame();
    void ControlPipes();
    void MoveGround();
    void SpawnAPipe();
    void ResetGame();
    void ManageDifficulty(int score_now);
    void SetPipes(float gap);
    // The camera left the arcade under a game or the how-to panel.
    void LeftTheArcade();
    void trace_event(const char* what) const;

    float gap_ = floopy_layout::kNewGameGap;
    int64_t howto_frame_ = -1;  // the frame the panel opened in: that frame's tap opened it
};

}  // namespace qv
