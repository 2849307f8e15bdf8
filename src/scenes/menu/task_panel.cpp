// Task panel: a paper card in the interface's look; the tick is a green "完成" badge and the
// ticket button a pink "+1 票" that squashes when pressed.
#include "scenes/menu/task_panel.h"

#include <string>

#include "platform/ui/ui_builder.h"

namespace qv {

namespace {
using namespace ui_color;

constexpr Color kPaper = Color::hex(0xFFF8EC);
constexpr Color kRow = Color::hex(0xF3E6D0);
constexpr Color kGreen = Color::hex(0x43AA4B);

// The outline stays at LabelStyle's default here; a caller that wants one sets it on the returned
// copy, as the title does.
LabelStyle text(float size, Color c, TextAlign a = TextAlign::kMiddleLeft) {
    LabelStyle s;
    s.size = size;
    s.color = c;
    s.align = a;
    return s;
}
}  // namespace

// Builds title and rows under one card, and hands back pointers to the parts that change later.
// Ticks, ticket buttons and the card are switched off at the end of their own set-up, so a caller
// has to activate both the card and the part inside it before either shows.
TaskPanel build_task_panel(World& w, Transform& parent) {
    UiBuilder ui(w);
    TaskPanel p;
    Canvas& canvas = ui.canvas("TaskCanvas", 5);
    canvas.transform().set_parent(&parent, false);
    GameObject& root = canvas.game_object();
    GameObject& card = ui.panel(root, "TaskPanel", Box::at(Anchor::kRight, {-70, -20}, {900, 640}), kPaper, 44)
                           .game_object();
    p.root = &card;
    GameObject& title = ui.panel(card, "Title", Box::at(Anchor::kTop, {0, 40}, {420, 100}), kOrange, 50).game_object();
    LabelStyle title_style = text(56, kWhite, TextAlign::kMiddleCenter);
    title_style.outline = kInk;
    ui.label(title, "TitleText", Box::fill(), "每日任务", title_style);

    ButtonStyle ticket;
    ticket.face = kPink;
    ticket.radius = 34;
    ticket.caption = LabelStyle{40, kWhite, TextAlign::kMiddleCenter, false, kInk, 3};
    // Rows step down by 165 and are 145 tall, which leaves 20 between them: the offsets are -120,
    // -285 and -450. The count must match the three-element arrays in TaskPanel.
    for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        GameObject& row = ui.panel(card, "Row" + n, Box::at(Anchor::kTop, {0, -120 - 165 * float(i)}, {840, 145}), kRow, 30)
                              .game_object();
        p.tasks[size_t(i)] = &ui.label(row, "tasks" + n, Box::at(Anchor::kLeft, {30, 0}, {500, 120}), " ", text(44, kInk));
        p.taskProgs[size_t(i)] = &ui.label(row, "taskProgs" + n, Box::at(Anchor::kRight, {-40, 0}, {250, 100}), "0/0",
                                           text(44, Color::hex(0x6B5B45), TextAlign::kMiddleRight));
        GameObject& tick = ui.panel(row, "ticks" + n, Box::at(Anchor::kRight, {-200, 0}, {130, 84}), kGreen, 42)
                               .game_object();
        ui.label(tick, "Text", Box::fill(), "完成", text(38, kWhite, TextAlign::kMiddleCenter));
        tick.set_active(false);
        p.ticks[size_t(i)] = &tick;
        // The button covers the right end of the row, where the progress text also sits, so the
        // two overlap once it is shown.
        Button& b = ui.button(row, "ticketButtons" + n, Box::at(Anchor::kRight, {-24, 0}, {160, 100}), "+1 票", ticket);
        b.game_object().set_active(false);
        p.buttons[size_t(i)] = &b;
        // The same object as buttons[i], kept a second time so it can be shown or hidden without
        // going through the Button.
        p.ticketButtons[size_t(i)] = &b.game_object();
    }
    card.set_active(false);
    return p;
}

}  // namespace qv
