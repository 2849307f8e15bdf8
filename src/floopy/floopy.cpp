// Floopy. Only the running state moves pipes and ground; a crash freezes them where they
// are until the reset 2 s later. Tickets are spent at the start, coins paid at the crash,
// and both reach the save file at the crash.
#include "floopy/floopy.h"

#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/light.h"
#include "platform/render/particle_system.h"
#include "platform/storage/prefs.h"
#include "progress/bank.h"
#include "progress/progress_manager.h"

namespace qv {

using namespace floopy_layout;

// Runs one round of the mini-game from ticket to payout. The play button opens a panel that stops
// time, a tap on it starts the round, and the update then slides pipes and ground while the bird
// reports gaps and crashes. A crash pays the score out and schedules the reset that makes the next
// round possible. The running state, built from two flags, decides which half of the update
// applies. The gap table here answers only to exact scores, which works because the score grows in
// tens.
float floopy_gap_for_score(int s) {
    switch (s) {
        case 100: return 0.76f;
        case 200: return 0.72f;
        case 300: return 0.68f;
        case 400: return 0.65f;
        case 500: return 0.625f;
        default: return -1;
    }
}

bool floopy_tap() {
    const Input& in = input();
    return in.pointer_down() || in.key_down(Key::kSpace) || in.key_down(Key::kUp);
}

namespace {
// The key is the one in existing saves; another spelling would lose the stored best score.
int32_t best_score() {
    Prefs* p = Prefs::current();
    return p ? p->get_int("FlippyScore", 0) : 0;
}
}  // namespace

void Floopy::visit_refs(RefVisitor& v) {
    v(pipes);
    v(Upipe);
    v(Lpipe);
    v(ground);
    v(bird);
    v(playButton);
    v(backButton);
    v(hideSprites);
    v(howTo);
    v(birdRig);
    v(menuUI);
    v(menuMan);
    v(coinPs);
    v(light);
}

void Floopy::awake() { Engine::current().add_dump_section(this); }

void Floopy::on_destroy() {
    // The engine may already be gone at shutdown, and then there is no list left to leave.
    if (Engine::exists()) Engine::current().remove_dump_section(this);
}

void Floopy::start() { birdRig = bird ? bird->get_component<Rigidbody>() : nullptr; }

void Floopy::update() {
    // Checked first, so a round or panel left behind by the camera ends before this frame's tap or
    // movement is handled.
    if (!menuMan->AtFlappy && ((howTo && howTo->active_self()) || running())) LeftTheArcade();

    const float dt = game_time().delta_time();
    if (howTo && howTo->active_self() && game_time().frame_count != howto_frame_ && floopy_tap()) {
        howTo->set_active(false);
        // Time must run again before the round starts, since the pipes and ground move by delta
        // time.
        game_time().time_scale = 1;
        StartGame();
    }
    if (running()) {
        ControlPipes();
        MoveGround();
        return;
    }
    // The phase restarts at 0 with each round and grows by 2 a second, but only outside a round.
    // It passes 5 about 2.5 seconds after a crash, later than the 2 second reset, so the bob never
    // lifts a crashed bird.
    if (h > 5 && bird) {
        // The added height runs from 0 to 0.06, so the bird never dips below its home.
        bird->transform().set_local_position(kBirdHome + Vec3{0, 0.03f * std::sin(h) + 0.03f, 0});
    }
    h += 2 * dt;
}

// [SECTION] Starting a game.

void Floopy::StartHowTo() {
    if (!menuMan->AtFlappy || Bank::myBank->myTickets <= 0) return;
    if (howTo) howTo->set_active(true);
    if (playButton) playButton->set_active(false);
    game_time().time_scale = 0;
    // A key or button that opened the panel must not also close it in the same frame.
    howto_frame_ = game_time().frame_count;
    // Undoes the narrowing left by the previous round.
    SetPipes(kNewGameGap);
}

void Floopy::StartGame() {
    if (!menuMan->AtFlappy || Bank::myBank->myTickets <= 0) return;
    PlayGame();
    Bank::myBank->myTickets -= 1;
    menuUI->UpdateTicketText();
    menuUI->FloopyStartSound();
    trace_event("start");
}

void Floopy::PlayGame() {
    scheduler().invoke_repeating(this, &Floopy::SpawnAPipe, "SpawnAPipe", 3, spawnDelay);
    if (birdRig) birdRig->set_is_kinematic(false);
    IsDead = false;
    gameOn = true;
    h = 0;
    if (backButton) backButton->set_active(false);
    if (hideSprites) hideSprites->set_active(true);
    if (light) light->set_shadows(ShadowMode::none);
}

// [SECTION] The running game.

void Floopy::SetPipes(float g) {
    gap_ = g;
    // The halves sit at plus and minus the gap value, so 0.78 puts them 1.56 apart. Lists shorter
    // than three are fine.
    for (size_t i = 0; i < 3; ++i) {
        if (i < Upipe.size() && Upipe[i]) Upipe[i]->transform().set_local_position({0, g, 0});
        if (i < Lpipe.size() && Lpipe[i]) Lpipe[i]->transform().set_local_position({0, -g, 0});
    }
}

// Reuses the first hidden pair. At the default speed a pair crosses its 0.7 units in 2.8 seconds,
// so with a spawn every 2 seconds no more than two are out together.
void Floopy::SpawnAPipe() {
    for (Ref<GameObject>& p : pipes) {
        if (!p || p->active_self()) continue;
        float r = rng().range(-kPipeCentreRange, kPipeCentreRange);
        // Placed before it is shown, so it does not appear for a moment where it was last
        // recycled.
        p->transform().set_local_position({kPipeSpawnX, r, 0});
        p->set_active(true);
        return;
    }
    // Every pair still in view: this spawn is skipped.
}

void Floopy::ControlPipes() {
    const float dx = pipeSpeed * game_time().delta_time();
    for (Ref<GameObject>& p : pipes) {
        if (!p || !p->active_self()) continue;
        Transform& t = p->transform();
        t.set_local_position(t.local_position() + Vec3{dx, 0, 0});
        if (t.local_position().x > kPipeRecycleX) p->set_active(false);
    }
}

void Floopy::MoveGround() {
    if (!ground) return;
    Transform& t = ground->transform();
    t.set_local_position(t.local_position() + Vec3{pipeSpeed * game_time().delta_time(), 0, 0});
    // Back to the start once it passes 0, about every 4.5 seconds at the default speed.
    if (t.local_position().x > 0) t.set_local_position({kGroundStartX, 0, 0});
}

void Floopy::AddScore() {
    // Ten points per gap, so the tenth reaches 100 and narrows the gap to 0.76. An increment that
    // skips the table's scores would leave the gap unchanged.
    score += 10;
    menuUI->UpdateFloopyText(score);
    menuUI->PipeSound();
    ManageDifficulty(score);
    trace_event("pipe");
}

void Floopy::ManageDifficulty(int score_now) {
    float g = floopy_gap_for_score(score_now);
    // Between steps the table returns -1 and the last gap stays. A new gap also applies to pairs
    // already on screen.
    if (g > 0) SetPipes(g);
}

// [SECTION] The end of a game.

void Floopy::GameOver() {
    // Set first: it stops the movement and makes the bird ignore further hits, so a round is paid
    // once.
    IsDead = true;
    scheduler().cancel_invoke(*this, "SpawnAPipe");
    if (hideSprites) hideSprites->set_active(false);
    scheduler().invoke(this, &Floopy::ResetGame, "ResetGame", 2);
    trace_event("die");
    if (coinPs) coinPs->emit(score);
    if (best_score() < score) Prefs::current()->set_int("FlippyScore", score);
    Bank::myBank->myMoney += score;
    // Cleared only after the trace, the coin burst, the best score and the payout have read it.
    score = 0;
    menuUI->UpdateCoinsText();
    menuUI->UpdateFloopyText(0);
    menuUI->FloopyDieSound();
    menuUI->CoinRainSound();
    if (backButton) backButton->set_active(true);
    if (!menuMan->IsZoomedOut) {
        menuMan->GoToIdle();
        menuUI->All_UI_In();
    }
    // Has to follow the payout above, or the new coins would miss this save.
    ProgressManager::progress->SaveCoins();
    if (ProgressManager::progress->IsShadowOn && light) light->set_shadows(ShadowMode::hard);
}

void Floopy::ResetGame() {
    for (Ref<GameObject>& p : pipes) {
        if (!p) continue;
        p->transform().set_local_position({kPipeSpawnX, 0, 0});
        p->set_active(false);
    }
    if (ground) ground->transform().set_local_position({kGroundStartX, 0, 0});
    if (bird) bird->transform().set_local_pose(kBirdHome, Quat{});
    if (birdRig) {
        birdRig->set_is_kinematic(true);
        birdRig->set_velocity({});
        // A flap restores the bird's own drag. Without one, Bird::update takes this 10 down to 0
        // in about a second, so the next round begins with a slow fall.
        birdRig->set_drag(10);
    }
    // Hidden since the panel opened and shown again only now, so the button cannot start a round
    // before the reset.
    if (playButton) playButton->set_active(true);
}

// Under the how-to panel the menu is frozen and under a game the bird flies unseen; both
// end here, the game as a crash that pays what it scored.
void Floopy::LeftTheArcade() {
    if (howTo && howTo->active_self()) {
        howTo->set_active(false);
        // Without this the menu would stay frozen after the panel is gone.
        game_time().time_scale = 1;
        if (playButton) playButton->set_active(true);
    }
    if (running()) GameOver();
}

// [SECTION] Observability.

void Floopy::trace_event(const char* what) const {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("floopy");
    l.str("what", what);
    l.integer("score", score);
    t.emit(l);
}

void Floopy::dump(JsonWriter& w) {
    int active = 0;
    for (Ref<GameObject>& p : pipes)
        if (p && p->active_self()) ++active;
    w.begin_object();
    w.key("running").value(running());
    w.key("score").value(score);
    w.key("best").value(best_score());
    w.key("tickets").value(Bank::myBank ? Bank::myBank->myTickets : 0);
    w.key("howTo").value(howTo && howTo->active_self());
    w.key("gap").value(double(gap_));
    w.key("pipes").value(active);
    if (bird) {
        Vec3 b = bird->transform().local_position();
        w.key("bird").begin_array().value(double(b.x)).value(double(b.y)).end_array();
    }
    w.end_object();
}

}  // namespace qv
