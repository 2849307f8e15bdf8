// The sign-in card (a name field between two buttons) and the leaderboard screen: two
// boards side by side, a row each for the best eight and one more for the player's own.
#include "scenes/games_panel_view.h"

#include "platform/audio/audio_source.h"
#include "platform/ui/ui_builder.h"
#include "scenes/sounds.h"
#include "services/build_settings.h"
#include "services/games_panel.h"

namespace qv {

namespace {

// Builds the sign-in card and the leaderboard screen under one canvas and hands the pieces a
// GamesPanel needs over to it. The panel component goes on the owner first, since button handlers
// bind to it and the board columns live inside it. The column builder then runs once per board,
// filling that column's row and label references. Texts that depend on the player or the scores
// start blank, and both screens end up inactive, so nothing shows until one of them is activated.
LabelStyle style(float size, Color c = ui_color::kWhite, TextAlign a = TextAlign::kMiddleCenter) {
    LabelStyle s;
    s.size = size;
    s.color = c;
    s.align = a;
    return s;
}

// Fills `col` in place: each slot gets a backing panel with rank, name and score labels, whose
// references are stored at the same index as the slot. `board` is copied into a string, so the
// column does not depend on the caller's view staying alive.
void build_column(UiBuilder& ui, GameObject& parent, GamesPanel::Column& col, float x, const char* title,
                  std::string_view board, const char* unit) {
    using namespace ui_color;
    Panel& card = ui.panel(parent, "Board", Box::at(Anchor::kCenter, {x, -30}, {800, 760}), kInk, 36);
    GameObject& c = card.game_object();
    LabelStyle head = style(60, kCoinGold);
    head.outline = Color::hex(0x000000, 0.5f);
    ui.label(c, "BoardTitle", Box::at(Anchor::kTop, {0, -20}, {760, 80}), title, head);
    col.board = std::string(board);
    col.unit = unit;
    // Rows are 58 high at a pitch of 66, which leaves 8 between neighbours; the extra 14 widens
    // the gap above the last row to 22.
    for (int i = 0; i < GamesPanel::kRowSlots; ++i) {
        // The own row below the best eight sits a little apart.
        const float y = -120.0f - 66.0f * float(i) - (i == GamesPanel::kRowSlots - 1 ? 14.0f : 0.0f);
        Panel& back = ui.panel(c, "BoardRow", Box::at(Anchor::kTop, {0, y}, {740, 58}), Color::hex(0xFFFFFF, 0.12f), 16);
        GameObject& r = back.game_object();
        GamesPanel::Row& row = col.rows[size_t(i)];
        row.row.reset(&r);
        row.back.reset(&back);
        row.rank.reset(&ui.label(r, "Rank", Box::at(Anchor::kLeft, {14, 0}, {80, 54}), "", style(38)));
        row.name.reset(&ui.label(r, "Name", Box::at(Anchor::kLeft, {110, 0}, {420, 54}), "",
                                 style(38, kWhite, TextAlign::kMiddleLeft)));
        row.score.reset(&ui.label(r, "Score", Box::at(Anchor::kRight, {-18, 0}, {200, 54}), "",
                                  style(38, kWhite, TextAlign::kMiddleRight)));
        // Rows start hidden with blank texts, while the empty-board label below is left active, so
        // a board without results already reads correctly.
        r.set_active(false);
    }
    Text& empty = ui.label(c, "BoardEmpty", Box::at(Anchor::kCenter, {0, 0}, {700, 80}), "还没有成绩", style(44));
    col.empty.reset(&empty);
}

}  // namespace

GamesPanel& build_games_panel(World& w, GameObject& owner, const SoundSet* sounds) {
    using namespace ui_color;
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("GamesCanvas", 115);
    GameObject& root = canvas.game_object();
    // Parenting the canvas to the owner makes both screens part of the owner's hierarchy.
    root.transform().set_parent(&owner.transform());
    auto& panel = owner.add_component<GamesPanel>();

    // [SECTION] Sign-in: a dimmed screen and a card.
    Panel& dim = ui.panel(root, "SignInPrompt", Box::fill(), Color::hex(0x000000, 0.55f));
    // The card is a child of the dimmed backdrop, so toggling the backdrop alone shows or hides
    // the whole prompt.
    Panel& card = ui.panel(dim.game_object(), "SignInCard", Box::at(Anchor::kCenter, {}, {1000, 560}), kInk, 40);
    GameObject& c = card.game_object();
    LabelStyle head = style(64, kCoinGold);
    ui.label(c, "SignInTitle", Box::at(Anchor::kTop, {0, -40}, {900, 90}), "登录排行榜", head);
    ui.label(c, "SignInHint", Box::at(Anchor::kTop, {0, -140}, {900, 60}), "输入你的名字，按回车确认", style(40));
    Panel& field = ui.panel(c, "NameFieldBack", Box::at(Anchor::kCenter, {0, -10}, {780, 110}), kWhite, 24);
    Text& name = ui.label(field.game_object(), "NameField", Box::fill(10), "_", style(56, kInk));
    ButtonStyle ok;
    ok.face = kOrange;
    Button& yes = ui.button(c, "signInOk", Box::at(Anchor::kBottom, {190, 50}, {320, 110}), "确定", ok);
    // Copied from the confirm style, so only the face colour differs.
    ButtonStyle later = ok;
    later.face = Color::hex(0x5B6478);
    Button& no = ui.button(c, "signInLater", Box::at(Anchor::kBottom, {-190, 50}, {320, 110}), "以后再说", later);
    yes.on_click(Handler::bind<&GamesPanel::OkName>(panel));
    no.on_click(Handler::bind<&GamesPanel::CancelName>(panel));
    panel.prompt.reset(&dim.game_object());
    panel.nameField.reset(&name);

    // [SECTION] The leaderboard screen.
    Panel& screen = ui.panel(root, "LeaderboardScreen", Box::fill(), Color::hex(0x1E3A5F, 0.96f));
    GameObject& s = screen.game_object();
    LabelStyle big = style(76, kCoinGold);
    big.outline = kInk;
    big.outline_width = 5;
    ui.label(s, "LeaderboardTitle", Box::at(Anchor::kTop, {0, -30}, {1200, 100}), "排行榜", big);
    Text& who = ui.label(s, "PlayerName", Box::at(Anchor::kTop, {0, -120}, {1200, 60}), "", style(40));
    panel.playerText.reset(&who);
    // At x -430 and 430 with a width of 800, the boards span -830 to -30 and 30 to 830, leaving 60
    // between them. The kilometre unit carries its own leading space; the other board has no unit.
    build_column(ui, s, panel.columns[0], -430, "最佳车手", build_settings::leaderboard_best_drivers(), " km");
    build_column(ui, s, panel.columns[1], 430, "Floopy 之王", build_settings::leaderboard_kings_of_flippy_car(), "");
    ButtonStyle close;
    close.face = kOrange;
    Button& shut = ui.button(s, "leaderboardClose", Box::at(Anchor::kTopRight, {-40, -40}, {240, 100}), "关闭", close);
    ButtonStyle out = close;
    out.face = Color::hex(0x5B6478);
    Button& leave = ui.button(s, "signOutButton", Box::at(Anchor::kTopLeft, {40, -40}, {300, 100}), "退出登录", out);
    shut.on_click(Handler::bind<&GamesPanel::CloseBoards>(panel));
    leave.on_click(Handler::bind<&GamesPanel::SignOut>(panel));
    panel.screen.reset(&s);

    // Without a sound set the panel gets neither an audio source nor a click sound.
    if (sounds) {
        panel.source.reset(&owner.add_component<AudioSource>());
        panel.click = sounds->find("menuClick");
    }
    // Hidden only after everything is wired. The GamesPanel sits on the owner, not on these
    // objects, so deactivating them does not deactivate it.
    dim.game_object().set_active(false);
    s.set_active(false);
    return panel;
}

}  // namespace qv
