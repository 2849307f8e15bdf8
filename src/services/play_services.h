// PlayServices: signs the player in to the games service and publishes the two best scores
// (distance and Floopy) when the leaderboards are opened, never at the end of a game.
// One instance, app-wide, reached through Instance.
#pragma once

#include <string_view>

#include "platform/core/engine.h"

namespace qv {

class PlayServices : public Behaviour {
public:
    static inline PlayServices* Instance = nullptr;

    // The games service's leaderboard identifiers: settings of the build.
    static std::string_view leaderboard_best_drivers();
    static std::string_view leaderboard_kings_of_flippy_car();

    bool isConnectedToGamesService = false;

    void awake() override;
    void start() override;
    void on_destroy() override;

    void signInToGamesService();
    void ReportHighScore();
    // The menu's leaderboard button.
    void OpenLeaderBoard();
};

}  // namespace qv
