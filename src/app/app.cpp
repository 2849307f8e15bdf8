// quorvel's composition root. The only file that decides which backends run.
#include "app/app.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/backend/null/null_audio_device.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "app/autopilot.h"
#include "platform/backend/window_input.h"
#include "hud/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/backend/render_backends.h"
#include "platform/backend/screen_bridge.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/physics/physics_world.h"
#include "platform/render/render_system.h"
#include "platform/ui/ui_system.h"
#include "run/game_manager.h"
#include "platform/input/script.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/prefs.h"
#include "scenes/scenes.h"
#include "scenes/sounds.h"
#if QV_HAVE_OPENAL
#include "platform/backend/openal/openal_audio_device.h"
#endif

namespace qv {

namespace {
volatile std::sig_atomic_t g_interrupted = 0;
void on_signal(int) { g_interrupted = 1; }

class PrefsDump final : public DumpSection {
public:
    explicit PrefsDump(Prefs& p) : prefs_(p) {}
    const char* dump_name() const override { return "prefs"; }
    void dump(JsonWriter& w) override {
        w.begin_object();
        prefs_.for_each([&](const std::string& k, int32_t v) { w.key(k).value(int64_t(v)); });
        w.end_object();
    }

private:
    Prefs& prefs_;
};

bool read_text(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

int fail(const std::string& msg) {
    std::fprintf(stderr, "quorvel: %s\n", msg.c_str());
    return 2;
}
}  // namespace

namespace {
// A window that loses focus pauses a run, as the pause button would.
void pause_on_focus_loss(bool focused) {
    static bool was_focused = true;
    if (!focused && was_focused && UIManager::uiMan && GameManager::gameMan && !GameManager::gameMan->IsPaused &&
        !GameManager::gameMan->GameOver)
        UIManager::uiMan->Pause();
    was_focused = focused;
}

std::unique_ptr<AudioDevice> make_audio_device(const Options& opt) {
#if QV_HAVE_OPENAL
    if (!opt.mute && !opt.headless) {
        std::string why;
        if (auto dev = OpenAlAudioDevice::open({}, &why)) return dev;
        debug_log("Sound: %s; playing on without sound", why.c_str());
    }
#endif
    (void)opt;
    return std::make_unique<NullAudioDevice>();
}
}  // namespace

int run_app(const Options& opt) {
    if (!opt.export_sounds.empty()) {
        SoundSet set;
        set.synthesize();
        std::string why;
        int n = set.export_wav(opt.export_sounds, &why);
        if (n < 0) return fail("cannot export the sounds: " + why);
        std::printf("wrote %d sounds to %s\n", n, opt.export_sounds.c_str());
        return 0;
    }
    std::string data_dir = default_data_folder(opt.data_dir);
    std::string err;
    if (!prepare_data_folder(data_dir, err)) return fail(err);
    set_persistent_data_path(data_dir);

    set_log_file(std::fopen((data_dir + "/quorvel.log").c_str(), "a"));
    if (!opt.trace.empty()) {
        std::FILE* tf = std::fopen(opt.trace.c_str(), "w");
        if (!tf) return fail("cannot write the trace file " + opt.trace);
        trace().open(tf);
    }

    std::vector<ScriptAction> actions;
    if (!opt.script.empty()) {
        std::string text;
        if (!read_text(opt.script, text)) return fail("cannot read the script " + opt.script);
        ScriptError se;
        if (!parse_script(text, actions, se))
            return fail("script " + opt.script + " line " + std::to_string(se.line) + ": " + se.message);
    }

    Prefs prefs;
    if (!prefs.open(data_dir + "/prefs.db")) return fail("cannot open the preference store in " + data_dir);
    prefs.make_current();
    for (const auto& [k, v] : opt.prefs) prefs.set_int(k, v);

    auto engine = std::make_unique<Engine>();
    if (opt.seed_given) engine->random().reseed(opt.seed);
    Input input;
    engine->add_module(&input);
    std::unique_ptr<ScriptInput> script;
    if (!opt.script.empty()) {
        script = std::make_unique<ScriptInput>(std::move(actions));
        input.add_device(script.get());
    }
    PrefsDump prefs_dump(prefs);
    engine->add_dump_section(&prefs_dump);

    // Drawing: a window, or the null device headless (real pixels when a screenshot is asked).
    RenderDeviceOptions ro;
    ro.headless = opt.headless;
    ro.pixels = opt.headless && !opt.screenshot.empty();
    ro.width = opt.width;
    ro.height = opt.height;
    ro.fullscreen = opt.fullscreen;
    std::string render_log;
    auto render = std::make_unique<RenderSystem>(make_render_device(ro, render_log));
    if (!render_log.empty()) debug_log("%s", render_log.c_str());
    ScreenBridge bridge(render->device(), &input);
    engine->add_module(&bridge);
    engine->remove_module(&input);
    engine->add_module(&input);  // after the bridge, so scripted taps use this frame's size

    KeyBindings keys;
    keys.load(data_dir + "/keys.cfg");
    std::unique_ptr<InputDevice> window_input = make_window_input(render->device(), keys);
    if (window_input) input.add_device(window_input.get());

    UiSystem ui;
    if (!ui.start({}, err)) return fail(err);
    ui.attach(*engine, input);
    if (script) script->set_locator([&ui](std::string_view n, Vec2& c) { return ui.locate(n, c); });

    PhysicsWorld physics(*engine);
    AnimationSystem animation;
    engine->add_module(&animation);
    engine->add_module(render.get());
    engine->add_dump_section(render.get());

    auto audio = std::make_unique<AudioSystem>(make_audio_device(opt));
    engine->add_module(audio.get());
    engine->add_dump_section(audio.get());
    SoundSet sounds;
    sounds.start();

    GameSetup setup;
    setup.sounds = &sounds;
    setup.selected_car = opt.car;
    setup.autopilot = opt.autopilot;
    register_scenes(*engine, setup);
    std::unique_ptr<Autopilot> pilot;
    if (opt.autopilot) {
        pilot = std::make_unique<Autopilot>();
        input.add_device(pilot.get());
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    const bool realtime = !opt.headless;
    const long long frames = opt.seconds > 0 ? (long long)std::llround(opt.seconds / opt.dt) : -1;
    engine->load_scene_now(0);
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    double real_elapsed = 0;
    for (long long f = 0; !engine->quit_requested() && !g_interrupted; ++f) {
        double dt = opt.dt;
        if (realtime) {
            auto now = clock::now();
            dt = std::min(0.1, std::chrono::duration<double>(now - last).count());
            last = now;
            if (dt <= 0) dt = 1e-4;
            real_elapsed += dt;
        }
        bool last_frame = realtime ? (opt.seconds > 0 && real_elapsed + 1e-9 >= opt.seconds)
                                   : (frames >= 0 && f + 1 >= frames);
        if (last_frame && !opt.screenshot.empty()) render->request_capture(opt.screenshot);
        pause_on_focus_loss(bridge.focused());
        engine->step_frame(dt);
        if (last_frame) break;
        if (realtime) {
            // Vsync paces the window; the target frame rate caps a faster display.
            int target = engine->time().target_frame_rate;
            if (target > 0) {
                auto frame_end = last + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / target));
                if (clock::now() < frame_end) std::this_thread::sleep_until(frame_end);
            }
        }
    }

    int code = 0;
    if (!opt.dump.empty()) {
        std::ofstream df(opt.dump, std::ios::binary);
        if (!df) {
            std::fprintf(stderr, "quorvel: cannot write the dump file %s\n", opt.dump.c_str());
            code = 2;
        } else {
            df << engine->dump_json() << "\n";
        }
    }
    input.remove_device(window_input.get());
    if (pilot) input.remove_device(pilot.get());
    if (script) input.remove_device(script.get());
    engine.reset();
    audio.reset();
    trace().close();
    set_log_file(nullptr);
    return code;
}

}  // namespace qv
