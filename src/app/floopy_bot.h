// A bot that plays Floopy with the mouse a player would use: it presses the arcade button
// and the play button (through their handlers) and taps whenever the bird is falling
// below the centre of the next gap.
// --floopy-bot and the tests use it to show the game can be played and its gaps are fair.
#pragma once

#include <vector>

#include "platform/core/game_object.h"
#include "platform/input/input.h"

namespace qv {

class Button;
class Floopy;

class FloopyBot final : public InputDevice {
public:
    // Stops starting games once `games` have ended (0: plays on).
    explicit FloopyBot(int games = 0) : games_(games) { scores_.reserve(size_t(games > 0 ? games : 16)); }

    void poll(Input& in) override;

    // The coins each finished game paid, which is its score.
    const std::vector<int>& scores() const { return scores_; }
    bool done() const { return games_ > 0 && int(scores_.size()) >= games_; }
    // The middle score (the mean of the middle two for an even count); 0 with none.
    static double median(std::vector<int> scores);

private:
    bool wants_flap(const Floopy& game) const;
    Ref<Floopy> game_;
    Ref<Button> arcade_button_;  // the overview's way to the arcade
    int games_ = 0;
    int scene_ = -1;
    int money_at_start_ = 0;
    bool playing_ = false;
    bool mouse_down_ = false;
    std::vector<int> scores_;
};

}  // namespace qv
