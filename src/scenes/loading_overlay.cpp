// The loading cover: a full-screen panel in the sky's colour with the game's name, that
// fades in over the 0.25 s the loader waits and out after the new scene's first frame.
#include "scenes/loading_overlay.h"

#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/ui/ui_builder.h"

namespace qv {

// Builds a full-screen cover under the scene loader, leaves it inactive and hands it to an
// Animator on the canvas root. The clips switch only the child "Cover" on and off, so the root
// that holds the Animator stays active while nothing shows. "LoadingIn" starts the fade-in from
// any state, "LoadingOut" is taken from "In", and the fade-out then goes back to "Hidden" without
// a trigger.
void build_loading_overlay(World& w, GameObject& scene_loader) {
    using namespace ui_color;
    UiBuilder ui(w);
    Canvas& canvas = ui.canvas("LoadingCanvas", 100);
    GameObject& root = canvas.game_object();
    root.transform().set_parent(&scene_loader.transform());
    Panel& cover = ui.panel(root, "Cover", Box::fill(), Color::hex(0x6EC6FF));
    GameObject& c = cover.game_object();
    LabelStyle title;
    title.size = 150;
    title.color = kWhite;
    title.outline = kInk;
    title.outline_width = 6;
    ui.label(c, "Title", Box::at(Anchor::kCenter, {0, 60}, {1400, 220}), "QUORVEL", title);
    LabelStyle hint = title;
    hint.size = 56;
    hint.outline_width = 3;
    ui.label(c, "Hint", Box::at(Anchor::kCenter, {0, -110}, {1400, 100}), "加载中…", hint);
    c.set_active(false);

    ClipPtr hidden = AnimationClip("Hidden").active("Cover", {{0, false}}).build();
    ClipPtr in = AnimationClip("In")
                     .active("Cover", {{0, true}})
                     .alpha("Cover", color_of<Panel>(), {{0, 0}, {0.22f, 1, Ease::kOut}})
                     .build();
    // The alpha reaches 0 at 0.3 s and the object goes off at that same moment; an earlier key
    // would cut the fade short.
    ClipPtr out = AnimationClip("Out")
                      .alpha("Cover", color_of<Panel>(), {{0, 1}, {0.3f, 0, Ease::kIn}})
                      .active("Cover", {{0.3f, false}})
                      .build();
    auto& anim = root.add_component<Animator>(AnimatorController()
                                                  .state("Hidden", hidden)
                                                  .state("In", in)
                                                  .state("Out", out)
                                                  .any("LoadingIn", "In")
                                                  .on("In", "LoadingOut", "Out")
                                                  .after("Out", "Hidden")
                                                  .build());
    // On unscaled time the fade still runs when the game's time scale is 0, as in a pause.
    anim.set_update_mode(AnimatorUpdateMode::kUnscaledTime);
}

}  // namespace qv
