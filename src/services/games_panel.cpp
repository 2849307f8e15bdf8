// GamesPanel. The name field takes typed text, Backspace removes the last character, Enter
// confirms and the back key says "later"; its label changes only when the name does. The back
// key closes the boards. A clip playing over the panel has the keys first.
#include "services/games_panel.h"

#include <cstdio>

#include "platform/audio/audio_source.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/services/clip_video.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_builder.h"

namespace qv {

// Shows the name question and the leaderboards for the local games service and reads their keys.
// The service attaches this panel in awake, then calls ask_player_name or show_boards; update
// handles typing until OkName or CancelName passes the result to the stored callback through
// answer. The prompt and the boards are never opened together: opening one hides the other.
void GamesPanel::awake() {
    // Null when another kind of games service is current; the later uses of service_ test for
    // that.
    service_ = dynamic_cast<LocalGamesService*>(&GamesService::current());
    if (service_) service_->attach_ui(this);
    name_.reserve(LocalGamesService::kMaxNameBytes + 8);
    if (prompt) prompt->set_active(false);
    if (screen) screen->set_active(false);
    input_ = &Input::current();
    input_->add_key_owner(this);
}

void GamesPanel::on_destroy() {
    if (input_) input_->remove_key_owner(this);
    // Detaches only if the service still points here, so a panel attached later keeps its place.
    if (service_ && service_->ui() == this) service_->attach_ui(nullptr);
}

void GamesPanel::visit_refs(RefVisitor& v) {
    v(prompt);
    v(nameField);
    v(screen);
    v(playerText);
    for (Column& c : columns) {
        v(c.empty);
        for (Row& r : c.rows) {
            v(r.row);
            v(r.back);
            v(r.rank);
            v(r.name);
            v(r.score);
        }
    }
    v(source);
}

bool GamesPanel::clip_over() const {
    const auto* clips = dynamic_cast<const ClipVideoService*>(&RewardedVideoService::current());
    return clips && clips->view() && clips->view()->clip_playing();
}

bool GamesPanel::prompt_shown() const { return prompt && prompt->active_self(); }
bool GamesPanel::screen_shown() const { return screen && screen->active_self(); }

void GamesPanel::sound() {
    if (source && click) source->play_one_shot(*click);
}

void GamesPanel::ask_player_name(std::string_view suggested, std::function<void(std::string)> done) {
    done_ = std::move(done);
    // Copies the text, since the caller's view need not outlive this call and the prompt may open
    // much later.
    name_.assign(suggested);
    // The title card is the first thing a player sees: the question waits for the next scene.
    if (world().current_scene() == 0) {
        asking_later_ = true;
        return;
    }
    open_prompt();
}

void GamesPanel::open_prompt() {
    asking_later_ = false;
    if (screen) screen->set_active(false);
    if (prompt) prompt->set_active(true);
    if (input_) input_->take_keys();
    show_name();
}

void GamesPanel::show_name() {
    // An empty name is drawn as "_" so the field stays visible; name_ itself remains empty.
    if (nameField) nameField->set_text(name_.empty() ? std::string_view("_") : std::string_view(name_));
}

void GamesPanel::update() {
    // Comes before the key ownership test because a postponed prompt takes the keys only when it
    // opens.
    if (asking_later_ && world().current_scene() != 0) open_prompt();
    if (!input_ || !owns_keys()) return;
    if (clip_over()) return;  // the clip over us owns these keys
    const Input& in = *input_;
    if (!prompt_shown()) {
        if (in.owned_key_down(Key::kEscape)) CloseBoards();
        return;
    }
    if (in.owned_key_down(Key::kEscape)) {
        CancelName();
        return;
    }
    bool changed = false;
    std::string_view typed = in.owned_text_typed();
    // The limit is in bytes, and typed text is taken whole or not at all, so no multi-byte
    // character is cut in half.
    if (!typed.empty() && name_.size() + typed.size() <= LocalGamesService::kMaxNameBytes) {
        name_.append(typed);
        changed = true;
    }
    if (in.owned_key_down(Key::kBackspace) && !name_.empty()) {
        // Bytes of the form 10xxxxxx continue a character. For "aé" (61 C3 A9) cut starts at 2,
        // steps back over A9 to 1, stops at C3, and the name becomes "a".
        size_t cut = name_.size() - 1;  // back to the start of the last UTF-8 character
        while (cut > 0 && (static_cast<unsigned char>(name_[cut]) & 0xC0) == 0x80) --cut;
        name_.resize(cut);
        changed = true;
    }
    if (changed) show_name();
    // Read last, so text typed in the same frame as Enter is part of the name.
    if (in.owned_key_down(Key::kEnter)) OkName();
}

void GamesPanel::OkName() {
    // The cleaned name is only tested here; the callback receives name_ as typed.
    if (LocalGamesService::clean_name(name_).empty()) return;  // nothing to sign in with yet
    sound();
    answer(name_);
}

// An empty string tells the callback that no name was given.
void GamesPanel::CancelName() {
    sound();
    answer({});
}

void GamesPanel::answer(std::string name) {
    if (prompt) prompt->set_active(false);
    // The callback is moved out and the member emptied before the call, so a callback that asks
    // again can store a new one without it being wiped.
    auto done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(name));
}

void GamesPanel::show_boards(std::string_view player, const std::vector<BoardView>& boards) {
    using namespace ui_color;
    if (playerText) {
        std::string line = "玩家：";
        line += player;
        playerText->set_text(line);
    }
    for (Column& col : columns) {
        const BoardView* view = nullptr;
        // Boards are matched to columns by id; if two share an id, the later one is shown.
        for (const BoardView& b : boards)
            if (b.id == col.board) view = &b;
        const size_t n = view ? view->rows.size() : 0;
        bool own_listed = false;
        for (size_t i = 0; i < col.rows.size(); ++i) {
            Row& r = col.rows[i];
            const BoardRow* row = nullptr;
            // The first kRowsShown rows come from the board. The one after them shows the player's
            // own entry, and only if it was not already met above: with a limit of 10, indices 0
            // to 9 are the list and index 10 is that extra row.
            if (i < n && i < size_t(LocalGamesService::kRowsShown)) row = &view->rows[i];
            else if (i == size_t(LocalGamesService::kRowsShown) && view && view->own && !own_listed) row = &*view->own;
            if (r.row) r.row->set_active(row != nullptr);
            if (!row) continue;
            // An empty player name matches no row, so nothing is highlighted when nobody is signed
            // in.
            const bool own = !player.empty() && row->name == player;
            own_listed = own_listed || own;
            char buf[40];
            std::snprintf(buf, sizeof buf, "%d", row->rank);
            r.rank->set_text(buf);
            r.name->set_text(own ? row->name + "（你）" : row->name);
            std::snprintf(buf, sizeof buf, "%lld%s", static_cast<long long>(row->score), col.unit);
            r.score->set_text(buf);
            if (r.back) r.back->set_color(own ? kCoinGold : Color::hex(0xFFFFFF, 0.12f));
            const Color ink = own ? kInk : kWhite;
            for (Text* t : {r.rank.get(), r.name.get(), r.score.get()}) t->set_color(ink);
        }
        // The empty notice appears both for a board without rows and for a column whose board was
        // not delivered.
        if (col.empty) col.empty->game_object().set_active(n == 0);
    }
    if (prompt) prompt->set_active(false);
    if (screen) screen->set_active(true);
    if (input_) input_->take_keys();
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("boards");
        l.str("player", player).integer("boards", int64_t(boards.size()));
        t.emit(l);
    }
}

void GamesPanel::CloseBoards() {
    sound();
    if (screen) screen->set_active(false);
}

void GamesPanel::SignOut() {
    sound();
    if (service_) service_->sign_out();
    if (screen) screen->set_active(false);
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("signout");
        t.emit(l);
    }
}

}  // namespace qv
