// The desktop games service's face: the sign-in prompt that asks for a player name, and the
// leaderboard screen with both boards side by side (rank, name, score, the player's own row
// marked). A scene object that survives scene loads; the service fills it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/core/engine.h"
#include "platform/input/input.h"
#include "platform/services/local_games_service.h"

namespace qv {

class AudioClip;
class AudioSource;
class Panel;
class Text;

class GamesPanel : public Behaviour, public GamesServiceUi, public KeyOwner {
public:
    static constexpr int kRowSlots = LocalGamesService::kRowsShown + 1;  // the best, then the player's own
    static constexpr int kColumns = 2;

    struct Row {
        Ref<GameObject> row;
        Ref<Panel> back;
        Ref<Text> rank, name, score;
    };
    struct Column {
        std::string board;       // the leaderboard identifier shown here
        const char* unit = "";   // after each score
        Ref<Text> empty;         // shown when nobody has a score yet
        std::array<Row, kRowSlots> rows;
    };

    Ref<GameObject> prompt;
    Ref<Text> nameField;
    Ref<GameObject> screen;
    Ref<Text> playerText;
    std::array<Column, kColumns> columns;
    Ref<AudioSource> source;
    const AudioClip* click = nullptr;

    void awake() override;
    void update() override;
    void on_destroy() override;
    void visit_refs(RefVisitor& v) override;

    // [SECTION] Buttons
    void OkName();
    void CancelName();
    void CloseBoards();
    void SignOut();

    void ask_player_name(std::string_view suggested, std::function<void(std::string)> done) override;
    void show_boards(std::string_view player, const std::vector<BoardView>& boards) override;

    bool prompt_shown() const;
    bool screen_shown() const;
    bool owns_keys() const override { return prompt_shown() || screen_shown(); }
    const std::string& typed() const { return name_; }

private:
    bool clip_over() const;
    void answer(std::string name);
    void show_name();
    void open_prompt();
    void sound();

    LocalGamesService* service_ = nullptr;
    Input* input_ = nullptr;
    std::function<void(std::string)> done_;
    std::string name_;
    bool asking_later_ = false;  // asked during the title card: shown once the next scene is up
};

}  // namespace qv
