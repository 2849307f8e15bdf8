// The storage notice: above the loading cover, so it is seen even between scenes.
#include "scenes/storage_notice_view.h"

#include "platform/audio/audio_source.h"
#include "platform/ui/ui_builder.h"
#include "progress/storage_notice.h"
#include "scenes/sounds.h"

namespace qv {

StorageNotice& build_storage_notice(World& w, GameObject& owner, const SoundSet* sounds) {
    using namespace ui_color;
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("StorageNoticeCanvas", 110);
    GameObject& root = canvas.game_object();
    root.transform().set_parent(&owner.transform());
    Panel& strip = ui.panel(root, "StorageNotice", Box::at(Anchor::kTop, {0, -36}, {1180, 112}), kPanel, 28);
    LabelStyle style;
    style.size = 50;
    style.color = kCoinGold;
    style.outline = kInk;
    style.outline_width = 3;
    Text& label = ui.label(strip.game_object(), "Text", Box::fill(12), "", style);
    auto& notice = owner.add_component<StorageNotice>();
    notice.panel.reset(&strip.game_object());
    notice.label.reset(&label);
    if (sounds) {
        // The menu's soft two-note "back" blip: noticed, not alarming.
        notice.source.reset(&owner.add_component<AudioSource>());
        notice.sound = sounds->find("back");
    }
    strip.game_object().set_active(false);
    return notice;
}

}  // namespace qv
