// The menu's interface on a 1920 x 1080 canvas, the HUD's rules: coins (or tickets) at
// the top left beside the back button, the best distance and the rating button at the top
// right, the view buttons and the play button along the bottom; the garage panel, the exit
// prompt, the gift buttons and the rating dialog come and go by the interface's animator,
// one layer each. Objects are named after the members and handlers that use them, so
// scripts press them by name.
#include "menu/cars_manager.h"
#include "menu/email_sender.h"
#include "menu/menu_manager.h"
#include "menu/menu_ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/audio/audio_source.h"
#include "platform/ui/ui_builder.h"
#include "platform/input/input.h"
#include "scenes/menu/menu_scene.h"
#include "scenes/sounds.h"
#include "services/build_settings.h"

namespace qv {

namespace {

using namespace ui_color;

// The common text look of the menu: labels and button captions both go through here, so a change
// shows on all of them. It returns a plain struct, which a caller may adjust before use, as the
// car card does to thin the outline from 4 to 3 for its specialty line.
LabelStyle number_style(float size, Color c = kWhite) {
    LabelStyle s;
    s.size = size;
    s.color = c;
    s.outline = kInk;
    s.outline_width = 4;
    s.shadow = Color{0, 0, 0, 0.35f};
    return s;
}

ButtonStyle button_style(Color face, float caption = 48) {
    ButtonStyle s;
    s.face = face;
    s.caption = number_style(caption);
    return s;
}

// [SECTION] Animations: one layer per panel, each in or out on its own

// A panel that pops in (scale up from small) and shrinks out, starting shown or hidden.
void in_out(AnimatorController& c, const char* layer, const char* path, const char* in, const char* out,
            bool shown) {
    // State names come from the layer's name, so "Cars" gives CarsIn, CarsOut, CarsShown and
    // CarsHidden. The trigger names are passed separately because they need not follow that
    // pattern: the exit prompt uses Exit and DontExit.
    std::string base(layer);
    // The panel is switched on at time 0, or the pop would play on an inactive object. kOutBack
    // carries the scale slightly past 1 before it settles at 0.25 s.
    ClipPtr show = AnimationClip(base + "In")
                       .active(path, {{0, true}})
                       .scale(path, {{0, {0.6f, 0.6f, 1}}, {0.25f, {1, 1, 1}, Ease::kOutBack}})
                       .build();
    // The panel goes inactive at 0.15 s, the moment the shrink ends; switching it off at 0 would
    // hide the movement.
    ClipPtr hide = AnimationClip(base + "Out")
                       .scale(path, {{0, {1, 1, 1}}, {0.15f, {0.6f, 0.6f, 1}, Ease::kIn}})
                       .active(path, {{0.15f, false}})
                       .build();
    // The hidden pose leaves the scale alone. A panel that shrank to 0.6 may stay so while
    // inactive, because the In clip starts at 0.6 and the Shown pose sets 1 again.
    ClipPtr held_out = AnimationClip(base + "Hidden").active(path, {{0, false}}).build();
    ClipPtr held_in = AnimationClip(base + "Shown").active(path, {{0, true}}).scale(path, {{0, {1, 1, 1}}}).build();
    std::string s_in = base + "In", s_out = base + "Out", s_shown = base + "Shown", s_hidden = base + "Hidden";
    // "Main" opens no layer of its own and puts its states in the one the controller begins with,
    // so it has to be added before the others. The std::string makes this a comparison of text,
    // not of pointers.
    if (layer != std::string("Main")) c.layer(layer);
    // The two branches differ only in order: the state added first is the one the layer starts in,
    // and this is all that `shown` decides.
    if (shown)
        c.state(s_shown, held_in).state(s_hidden, held_out);
    else
        c.state(s_hidden, held_out).state(s_shown, held_in);
    // A panel can turn round halfway: `in` during Out goes to In, and `out` during In goes to Out,
    // without waiting for the held pose. The four keep lines cover a trigger that asks for what
    // the panel already shows or is moving to, such as CarsIn while in CarsShown. When a moving
    // clip ends, after passes on to the matching held pose.
    c.state(s_in, show)
        .state(s_out, hide)
        .on(s_hidden, in, s_in)
        .on(s_out, in, s_in)
        .on(s_shown, out, s_out)
        .on(s_in, out, s_out)
        .keep(s_shown, in)
        .keep(s_in, in)
        .keep(s_hidden, out)
        .keep(s_out, out)
        .after(s_in, s_shown)
        .after(s_out, s_hidden);
}

// The rating dialog: one card whose text and button captions change with the step.
void fun_layer(AnimatorController& c) {
    // Builds the clip for step k. It sets all nine texts and captions, not just those that change,
    // so a step looks right whichever step came before. With k = 1, Rate, Y1 and N1 go on while
    // the entries at 0 and 2 go off.
    auto step = [](const char* name, int k) {
        AnimationClip clip(name);
        clip.active("FunPanel", {{0, true}});
        // The three arrays run in parallel by step. The paths are plain strings that must match
        // the object names given in build_menu_ui, including the Y0 to Y2 and N0 to N2 labels made
        // in a loop there.
        const char* parts[] = {"FunPanel/Question", "FunPanel/Rate", "FunPanel/Feedback"};
        const char* yes[] = {"FunPanel/funYes/Y0", "FunPanel/funYes/Y1", "FunPanel/funYes/Y2"};
        const char* no[] = {"FunPanel/funNo/N0", "FunPanel/funNo/N1", "FunPanel/funNo/N2"};
        for (int i = 0; i < 3; ++i) {
            clip.active(parts[i], {{0, i == k}});
            clip.active(yes[i], {{0, i == k}});
            clip.active(no[i], {{0, i == k}});
        }
        // Clears a network message left over from an earlier step, which no other clip here
        // switches off.
        clip.active("FunPanel/NoNet", {{0, false}});
        clip.scale("FunPanel", {{0, {0.8f, 0.8f, 1}}, {0.25f, {1, 1, 1}, Ease::kOutBack}});
        return clip.build();
    };
    ClipPtr hidden = AnimationClip("FunHidden").active("FunPanel", {{0, false}}).build();
    // Keys only the message, not the card or its texts, since it appears on top of a step that is
    // already showing.
    ClipPtr no_net = AnimationClip("FunNoNet")
                         .active("FunPanel/NoNet", {{0, true}})
                         .scale("FunPanel/NoNet", {{0, {0.5f, 0.5f, 1}}, {0.2f, {1, 1, 1}, Ease::kOutBack}})
                         .build();
    // The triggers work from any state, so the dialog can jump between steps or close from any of
    // them. FunHidden is added first and is therefore the starting state.
    c.layer("Fun")
        .state("FunHidden", hidden)
        .state("FunAsk", step("FunAsk", 0))
        .state("FunRate", step("FunRate", 1))
        .state("FunFeedback", step("FunFeedback", 2))
        .state("FunRateNoNet", no_net)
        .any("ShowFun", "FunAsk")
        .any("Ask4Rating", "FunRate")
        .any("Ask4Feedback", "FunFeedback")
        .any("ShowMessage", "FunRateNoNet")
        .any("HideFun", "FunHidden");
}

// The last argument of each in_out must agree with how build_menu_ui leaves that object: Main and
// Coins stay active there, while the other five are set inactive. The second string is the
// object's path under the canvas root, so renaming an object means changing it here too.
ControllerPtr ui_controller() {
    AnimatorController c;
    in_out(c, "Main", "MainPanel", "AllIn", "AllOut", true);
    in_out(c, "Cars", "CarsPanel", "CarsIn", "CarsOut", false);
    in_out(c, "Coins", "CoinsPanel", "CoinsIn", "CoinsOut", true);
    in_out(c, "Ticket", "TicketPanel", "TicketIn", "TicketOut", false);
    in_out(c, "Exit", "ExitPanel", "Exit", "DontExit", false);
    in_out(c, "FreeGift", "freeGiftButton", "FreeGiftIn", "FreeGiftOut", false);
    in_out(c, "Gift2x", "Gift2xPanel", "Gift2xIn", "Gift2xOut", false);
    fun_layer(c);
    return c.build();
}

// Desktop keys in the car view: the arrows step through the cars and Enter buys or
// selects, each exactly as a press of the button on screen (which must be showing).
class GarageKeys final : public Behaviour {
public:
    Ref<MenuManager> menu;
    Ref<Button> prev, next, buy;
    // The keys are separate tests, so two pressed in one frame both act, in the order left, right,
    // Enter. Outside the car view freeRoatation is false and nothing is read.
    void update() override {
        if (!menu || !menu->freeRoatation) return;
        const Input& in = input();
        if (in.key_down(Key::kLeft)) press(prev);
        if (in.key_down(Key::kRight)) press(next);
        if (in.key_down(Key::kEnter)) press(buy);
    }
    // Hands over all four Refs held by this class; a Ref added later needs its own line here.
    void visit_refs(RefVisitor& v) override {
        v(menu);
        v(prev);
        v(next);
        v(buy);
    }

private:
    // Checks the whole hierarchy, so a button inside an inactive CarsPanel is refused even if its
    // own flag is on. Going through press() runs the button's handlers, and with them the arrows'
    // sound.
    static void press(Ref<Button>& b) {
        if (b && b->game_object().active_in_hierarchy()) b->press();
    }
};

// [SECTION] Pieces

Button& labelled(UiBuilder& ui, GameObject& parent, const char* name, const Box& box, const char* caption,
                 Color face, float size = 48) {
    return ui.button(parent, name, box, caption, button_style(face, size));
}

// The coin and ticket counters share one place and size, so showing both at once would lay one
// over the other. The x of 230 clears the back button, which starts at 30 and is 180 wide, by 20.
GameObject& counter(UiBuilder& ui, GameObject& root, const char* panel, const char* mark, Color mark_color,
                    Color value, Ref<Text>& out) {
    GameObject& p = ui.node(root, panel, Box::at(Anchor::kTopLeft, {230, -30}, {360, 110})).game_object();
    ui.panel(p, "Back", Box::fill(), kPanel, 55);
    ui.panel(p, "Icon", Box::at(Anchor::kLeft, {18, 0}, {80, 80}), mark_color, 40);
    ui.label(p, "Mark", Box::at(Anchor::kLeft, {18, 0}, {80, 80}), mark, number_style(44, kInk));
    // The text object's name follows the panel: CoinsPanel gives coinsText and any other name
    // gives ticketText. `out` receives the label so that the manager can write the amount later.
    out = &ui.label(p, panel == std::string("CoinsPanel") ? "coinsText" : "ticketText",
                    Box::at(Anchor::kRight, {-30, 0}, {230, 100}), "0", number_style(72, value));
    return p;
}

// y is measured down from the top of the card, so it is negative. The slider sits 8 lower than the
// label to share its middle: at y = -190 the label spans -190 to -250 and the slider -198 to -242,
// both centred on -220. Values run from 0 to 100 and start at 0.
void stat_bar(UiBuilder& ui, GameObject& card, const char* label, const char* name, float y, Color fill,
              Ref<Slider>& out) {
    ui.label(card, std::string(name) + "Label", Box::at(Anchor::kTopLeft, {36, y}, {170, 60}), label,
             number_style(40));
    SliderStyle st;
    st.fill = fill;
    out = &ui.slider(card, name, Box::at(Anchor::kTopLeft, {220, y - 8}, {430, 44}), 0, 100, 0, st);
}

}  // namespace

// The manager is created before any button because the handlers bind to it, and the animator comes
// last, once the panels its clips name exist. Handlers also bind to `menu` and `garage`, so both
// must live as long as this canvas.
MenuUIManager& build_menu_ui(World& w, const SoundSet& snd, MenuManager& menu, CarsManager& garage) {
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("MenuUI", 10);
    GameObject& root = canvas.game_object();
    root.set_tag("UI");
    root.add_component<AudioSource>();
    auto& m = root.add_component<MenuUIManager>();
    auto& mail = root.add_component<EmailSender>();
    mail.emailAdress = std::string(build_settings::feedback_mail());
    mail.subject = "Quorvel 意见反馈";
    mail.body = "你好！我想说：";
    m.connectivityPage = std::string(build_settings::connectivity_page());
    m.click = snd.find("menuClick");
    m.jump = snd.find("jump");
    m.floopyPipe = snd.find("floopyPipe");
    m.floopyStart = snd.find("floopyStart");
    m.floopyDie = snd.find("floopyDie");
    m.coinRain = snd.find("coinRain");
    m.buy = snd.find("buy");
    m.carNav = snd.find("carNav");
    m.back = snd.find("back");
    m.ticketCollect = snd.find("ticketCollect");
    m.play = snd.find("play");
    m.selectsound = snd.find("selectsound");
    m.wobble = snd.find("wobble");
    // One handler shared by the buttons with the ordinary click sound. It is added ahead of the
    // button's action; play and the car arrows bind their own sounds instead.
    auto click = Handler::bind<&MenuUIManager::Click_UI>(m);

    // [SECTION] Always there: back, coins, tickets
    Button& back = labelled(ui, root, "backbutton", Box::at(Anchor::kTopLeft, {30, -30}, {180, 110}), "返回", kPink);
    back.on_click(Handler::bind<&MenuManager::Back>(menu));
    m.backbutton = &back.game_object();
    counter(ui, root, "CoinsPanel", "币", kCoinGold, kCoinGold, m.coinsText);
    GameObject& tickets = counter(ui, root, "TicketPanel", "票", kPink, kWhite, m.ticketText);
    // A child of the ticket panel, so it comes and goes with it and needs no layer. It hangs below
    // the panel with a gap of 20: 120 down, less its height of 100.
    labelled(ui, tickets, "freeTicketButton", Box::at(Anchor::kBottomLeft, {0, -120}, {360, 100}), "看视频 +1票",
             kOrange, 40)
        .on_click(click)
        .on_click(Handler::bind<&MenuUIManager::GetFreeTicket>(m));
    tickets.set_active(false);

    // [SECTION] The idle overview's panel
    GameObject& main = ui.node(root, "MainPanel", Box::fill()).game_object();
    GameObject& best = ui.node(main, "BestPanel", Box::at(Anchor::kTopRight, {-30, -30}, {420, 110})).game_object();
    ui.panel(best, "Back", Box::fill(), kPanel, 55);
    ui.label(best, "BestLabel", Box::at(Anchor::kLeft, {24, 0}, {150, 90}), "最远", number_style(44, kOrange));
    m.longestDistText = &ui.label(best, "longestDistText", Box::at(Anchor::kRight, {-24, 0}, {240, 100}), "0 KM",
                                  number_style(60));
    // No animator clip touches this button, so once it is set inactive below, showing it is left
    // to whoever uses m.ratingsButton.
    Button& rate = labelled(ui, main, "ratingsButton", Box::at(Anchor::kTopRight, {-30, -160}, {220, 100}), "评分 ★",
                            kCoinGold, 42);
    rate.on_click(click).on_click(Handler::bind<&MenuUIManager::AskHavingFun>(m));
    m.ratingsButton = &rate.game_object();
    rate.game_object().set_active(false);
    labelled(ui, main, "leaderboardButton", Box::at(Anchor::kTopRight, {-270, -160}, {220, 100}), "排行榜", kPink, 42)
        .on_click(click)
        .on_click(Handler::bind<&MenuUIManager::ShowLeaderBoard>(m));
    // On a narrow canvas (a window held upright) the chest's clock goes under the coins,
    // the view buttons take two rows and the garage's card stands over the buy button.
    RectTransform& gift_rt = ui.node(main, "GiftLabel", Box::at(Anchor::kTop, {0, -30}, {420, 110}));
    // The narrow offset is added to the normal one: x becomes 0 + 240 and y becomes -30 - 130 =
    // -160, which is 20 below the coin panel's lower edge at -140.
    gift_rt.place_when_narrow(Anchor::kTopLeft, {240, -130});
    GameObject& gift = gift_rt.game_object();
    ui.panel(gift, "Back", Box::fill(), kPanel, 55);
    m.giftHeaderT = &ui.label(gift, "giftHeaderT", Box::at(Anchor::kTop, {0, -6}, {400, 56}), "金币宝箱",
                              number_style(40, kCoinGold));
    m.giftText = &ui.label(gift, "giftText", Box::at(Anchor::kBottom, {0, 6}, {400, 50}), "", number_style(36));

    struct ViewButton {
        const char* name;
        const char* caption;
        Color face;
        Handler h;
    };
    ViewButton views[] = {
        {"garageButton", "车库", Color::hex(0x4361EE), Handler::bind<&MenuManager::ActivatFreeRotation>(menu)},
        {"shopButton", "商店", Color::hex(0x2EC4B6), Handler::bind<&MenuManager::GoToShop>(menu)},
        {"tasksButton", "任务", Color::hex(0x8E6CEF), Handler::bind<&MenuManager::GoToTasks>(menu)},
        {"floopyButton", "小鸟", kPink, Handler::bind<&MenuManager::GoToFloopy>(menu)},
        {"giftButton", "宝箱", kCoinGold, Handler::bind<&MenuManager::GoToGift>(menu)},
        {"settingsButton", "设置", Color::hex(0x6C7A89), Handler::bind<&MenuManager::GoToSettings>(menu)},
    };
    // The position in the table sets the place in the row: 185 wide plus a gap of 20 makes the
    // step of 205. The sixth button starts at 30 + 205 * 5 = 1055 and ends at 1240, short of the
    // play button, which begins at 1470 on the 1920 canvas. The count of 6 must follow the table.
    for (int i = 0; i < 6; ++i) {
        ViewButton& v = views[i];
        Button& b = labelled(ui, main, v.name, Box::at(Anchor::kBottomLeft, {30 + 205 * float(i), 30}, {185, 120}),
                             v.caption, v.face, 46);
        // The last three move back by three steps and up by 150. Button 3 goes from x = 645 to 30,
        // under the same column as button 0, and its bottom from 30 to 180, above the first row's
        // top at 150.
        if (i >= 3) b.game_object().get_component<RectTransform>()->place_when_narrow(Anchor::kBottomLeft, {-205 * 3, 150});
        b.on_click(click);
        // The arcade's game takes taps anywhere: nothing of the overview may be under them.
        // Its game over brings everything back in.
        if (v.name == std::string_view("floopyButton")) b.on_click(Handler::bind<&MenuUIManager::All_UI_Out>(m));
        // The view change is added last, so for the arcade the order is click, All_UI_Out,
        // GoToFloopy; the other five have just the click and the view.
        b.on_click(v.h);
    }
    Button& play = labelled(ui, main, "playButton", Box::at(Anchor::kBottomRight, {-30, 30}, {420, 170}), "开始 ▶",
                            kOrange, 76);
    play.on_click(Handler::bind<&MenuUIManager::PlaySound>(m)).on_click(Handler::bind<&MenuManager::PlayGame>(menu));

    // [SECTION] The garage's panel (car view)
    GameObject& cars = ui.node(root, "CarsPanel", Box::fill()).game_object();
    // Raised 60 above the middle so that it clears the car card: on a canvas 1080 high its lower
    // edge is at 500 and the card's top at 490. ChangeCar takes 0 for this arrow and 1 for the
    // other.
    Button& prev = labelled(ui, cars, "prevBut", Box::at(Anchor::kLeft, {40, 60}, {150, 200}), "◀", kPanel, 90);
    prev.on_click(Handler::bind<&MenuUIManager::CarNavButtonSound>(m))
        .on_click(Handler::bind<&CarsManager::ChangeCar>(garage, 0));
    Button& next = labelled(ui, cars, "nextBut", Box::at(Anchor::kRight, {-40, 60}, {150, 200}), "▶", kPanel, 90);
    next.on_click(Handler::bind<&MenuUIManager::CarNavButtonSound>(m))
        .on_click(Handler::bind<&CarsManager::ChangeCar>(garage, 1));
    // The garage gets the same objects that GarageKeys presses, so if it makes an arrow inactive,
    // the matching key stops working too.
    garage.prevBut = &prev.game_object();
    garage.nextBut = &next.game_object();
    RectTransform& card_rt = ui.node(cars, "CarCard", Box::at(Anchor::kBottomLeft, {30, 30}, {700, 460}));
    // Added to the normal offset, this puts the card's bottom at 230, above the buy button's top
    // at 200. Side by side they would need 700 + 420 of width plus margins.
    card_rt.place_when_narrow(Anchor::kBottomLeft, {0, 200});
    GameObject& card = card_rt.game_object();
    ui.panel(card, "Back", Box::fill(), kPanel, 40);
    m.carNameText = &ui.label(card, "carNameText", Box::at(Anchor::kTop, {0, -20}, {660, 90}), "", number_style(72, kOrange));
    LabelStyle line = number_style(38);
    line.outline_width = 3;
    m.carSpecialtyText = &ui.label(card, "carSpecialtyText", Box::at(Anchor::kTop, {0, -105}, {660, 60}), "", line);
    // The rows are 65 apart and the labels 60 high, so the last one ends at -445, inside the
    // card's height of 460.
    stat_bar(ui, card, "速度", "speedSlider", -190, kPink, m.speedSlider);
    stat_bar(ui, card, "加速", "accSlider", -255, kOrange, m.accSlider);
    stat_bar(ui, card, "转向", "steerSlider", -320, Color::hex(0x4CC9F0), m.steerSlider);
    stat_bar(ui, card, "刹车", "brakeSlider", -385, Color::hex(0x2EC4B6), m.brakeSlider);
    Button& buy = labelled(ui, cars, "buyButton", Box::at(Anchor::kBottomRight, {-30, 30}, {420, 170}), "选择",
                           kOrange, 72);
    buy.on_click(Handler::bind<&CarsManager::BuyCar>(garage));
    // Relies on the button's caption being a child object named "Text". The manager keeps it
    // because this caption changes, unlike those of the other buttons.
    m.selectBuy = buy.game_object().transform().find("Text")->game_object().get_component<Text>();
    cars.set_active(false);

    // [SECTION] The exit prompt
    GameObject& exit = ui.panel(root, "ExitPanel", Box::at(Anchor::kCenter, {0, 0}, {820, 480}), kPanel, 48).game_object();
    ui.label(exit, "Question", Box::at(Anchor::kTop, {0, -60}, {760, 120}), "要离开游戏吗？", number_style(72));
    labelled(ui, exit, "exitYes", Box::at(Anchor::kBottom, {-190, 50}, {330, 130}), "离开", kPink)
        .on_click(click)
        .on_click(Handler::bind<&MenuUIManager::Exit>(m, 1));
    // Staying needs two calls, Exit with 0 on the interface and UnAtExit on the menu, while
    // leaving needs only Exit with 1.
    labelled(ui, exit, "exitNo", Box::at(Anchor::kBottom, {190, 50}, {330, 130}), "再玩一会", Color::hex(0x2EC4B6))
        .on_click(click)
        .on_click(Handler::bind<&MenuUIManager::Exit>(m, 0))
        .on_click(Handler::bind<&MenuManager::UnAtExit>(menu));
    exit.set_active(false);

    // [SECTION] The gift chest's buttons
    Button& free_gift = labelled(ui, root, "freeGiftButton", Box::at(Anchor::kBottom, {0, 190}, {640, 140}),
                                 "看视频 立刻打开", kCoinGold, 52);
    free_gift.on_click(click).on_click(Handler::bind<&MenuUIManager::GetFreeGift>(m));
    free_gift.game_object().set_active(false);
    GameObject& doubler =
        ui.panel(root, "Gift2xPanel", Box::at(Anchor::kCenter, {0, -80}, {760, 420}), kPanel, 48).game_object();
    ui.label(doubler, "Offer", Box::at(Anchor::kTop, {0, -50}, {700, 110}), "再领150金币？", number_style(70, kCoinGold));
    labelled(ui, doubler, "gift2xButton", Box::at(Anchor::kBottom, {-170, 45}, {360, 130}), "看视频", kOrange)
        .on_click(click)
        .on_click(Handler::bind<&MenuManager::DoubleGiftCoins>(menu));
    // The centres are uneven because the widths differ: the buttons span -350 to 10 and 50 to 350,
    // which leaves equal margins at the sides.
    labelled(ui, doubler, "gift2xClose", Box::at(Anchor::kBottom, {200, 45}, {300, 130}), "不用了", kPink)
        .on_click(click)
        .on_click(Handler::bind<&MenuManager::HideGiftDoubler>(menu));
    doubler.set_active(false);

    // [SECTION] The rating dialog
    GameObject& fun = ui.panel(root, "FunPanel", Box::at(Anchor::kCenter, {0, 0}, {900, 560}), kPanel, 48).game_object();
    ui.label(fun, "Question", Box::at(Anchor::kTop, {0, -70}, {840, 120}), "玩得开心吗？", number_style(76));
    ui.label(fun, "Rate", Box::at(Anchor::kTop, {0, -60}, {840, 160}), "给我们打个五星吧！\n送你300金币", number_style(60));
    ui.label(fun, "Feedback", Box::at(Anchor::kTop, {0, -60}, {840, 160}), "哪里不好玩？\n写信告诉我们吧", number_style(60));
    Text& no_net = ui.label(fun, "NoNet", Box::at(Anchor::kCenter, {0, -40}, {840, 70}), "没有网络连接，请稍后再试",
                            number_style(44, kPink));
    no_net.game_object().set_active(false);
    // The built-in captions of both buttons stay empty, since the words for the three steps are
    // separate labels switched by the dialog's clips.
    Button& yes = labelled(ui, fun, "funYes", Box::at(Anchor::kBottom, {-200, 50}, {360, 130}), "", Color::hex(0x2EC4B6));
    Button& no = labelled(ui, fun, "funNo", Box::at(Anchor::kBottom, {200, 50}, {360, 130}), "", kPink);
    const char* yes_caps[] = {"开心！", "去评分", "写邮件"};
    const char* no_caps[] = {"不开心", "以后再说", "算了"};
    // i is the step number used by fun_layer. Step 0 starts active, to match the first question.
    for (int i = 0; i < 3; ++i) {
        ui.label(yes.game_object(), "Y" + std::to_string(i), Box::fill(), yes_caps[i], number_style(52))
            .game_object()
            .set_active(i == 0);
        ui.label(no.game_object(), "N" + std::to_string(i), Box::fill(), no_caps[i], number_style(52))
            .game_object()
            .set_active(i == 0);
    }
    // The same two handlers serve all three steps, so the button does not say which question was
    // answered; the manager has to know the current step.
    yes.on_click(click).on_click(Handler::bind<&MenuUIManager::I_Love_It>(m));
    no.on_click(click).on_click(Handler::bind<&MenuUIManager::I_Hate_It>(m));
    fun.set_active(false);

    // Sits on the canvas root because the clip paths, such as "FunPanel/Rate", start from there.
    root.add_component<Animator>(ui_controller());
    auto& keys = root.add_component<GarageKeys>();
    keys.menu = &menu;
    keys.prev = &prev;
    keys.next = &next;
    keys.buy = &buy;
    return m;
}

}  // namespace qv
