// FloopyBot. It reads the game's state like a player reads the screen and only ever
// answers with taps; the play button and the arcade view it reaches through their handlers.
#include "app/floopy_bot.h"

#include <algorithm>

#include "floopy/floopy.h"
#include "menu/menu_manager.h"
#include "platform/core/engine.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/button.h"
#include "progress/bank.h"

namespace qv {

double FloopyBot::median(std::vector<int> s) {
    if (s.empty()) return 0;
    std::sort(s.begin(), s.end());
    size_t n = s.size();
    return n % 2 ? s[n / 2] : 0.5 * (s[n / 2 - 1] + s[n / 2]);
}

bool FloopyBot::wants_flap(const Floopy& game) const {
    const Vec3 bird = game.bird->transform().local_position();
    // The nearest pair whose far side has not passed the bird yet.
    float target = 0.0f, nearest = -1e9f;
    for (const Ref<GameObject>& p : game.pipes) {
        if (!p || !p->active_self()) continue;
        Vec3 at = p->transform().local_position();
        if (at.x - 0.08f < bird.x && at.x > nearest) {
            nearest = at.x;
            target = at.y;
        }
    }
    const float rising = game.birdRig ? game.birdRig->velocity().y : 0.0f;
    return bird.y < target - 0.03f && rising <= 0;
}

void FloopyBot::poll(Input& in) {
    if (mouse_down_) {
        in.post_mouse_button(false, in.pointer_position());
        mouse_down_ = false;
        return;
    }
    World& w = Engine::current().world();
    if (scene_ != w.current_scene() || !game_) {
        scene_ = w.current_scene();
        GameObject* root = w.find("Floopy");  // once per scene
        game_ = root ? root->get_component<Floopy>() : nullptr;
        GameObject* button = w.find("floopyButton");
        arcade_button_ = button ? button->get_component<Button>() : nullptr;
        playing_ = false;
    }
    Floopy* g = game_.get();
    if (!g || !Bank::myBank) return;
    auto tap = [&] {
        Vec2 centre{float(in.screen_width()) * 0.5f, float(in.screen_height()) * 0.5f};
        in.post_mouse_button(true, centre);
        mouse_down_ = true;
    };
    if (playing_ && !g->running()) {
        playing_ = false;
        scores_.push_back(Bank::myBank->myMoney - money_at_start_);
    }
    if (g->running()) {
        if (wants_flap(*g)) tap();
        return;
    }
    if (g->howTo && g->howTo->active_self()) {
        tap();
        playing_ = true;
        money_at_start_ = Bank::myBank->myMoney;
        return;
    }
    if (done()) return;
    MenuManager* mm = g->menuMan.get();
    if (!mm || !mm->started()) return;  // its camera is not its own before its first frame
    const bool ready = g->playButton && g->playButton->active_self();  // back after the reset
    if (!mm->AtFlappy && mm->IsZoomedOut && ready) {
        if (arcade_button_) arcade_button_->press();
        else mm->GoToFloopy();
    }
    if (mm->AtFlappy && ready) {
        // The bot brings its own tickets: it measures the game, not the economy.
        if (games_ > 0 && Bank::myBank->myTickets <= 0) Bank::myBank->myTickets = 1;
        g->StartHowTo();
    }
}

}  // namespace qv
