// quorvel's composition root. The only code that decides which backends run.
#include "app/app.h"
#include "app/game_app.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "app/autopilot.h"
#include "app/floopy_bot.h"
#include "hud/ui_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_system.h"
#include "platform/backend/null/null_audio_device.h"
#include "platform/backend/render_backends.h"
#include "platform/backend/screen_bridge.h"
#include "platform/backend/window_input.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/screen.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/input/key_bindings.h"
#include "platform/input/script.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/services/local_clock.h"
#include "platform/services/leaderboard_store.h"
#include "platform/services/links.h"
#include "platform/services/local_games_service.h"
#include "platform/services/main_thread_queue.h"
#include "platform/services/notifications.h"
#include "platform/services/push_channel.h"
#include "platform/services/analytics.h"
#include "platform/services/clip_video.h"
#include "platform/services/remote_config.h"
#include "platform/services/rewarded_video.h"
#include "platform/services/web_request.h"
#include "platform/render/render_system.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/prefs.h"
#include "platform/ui/ui_system.h"
#include "run/game_manager.h"
#include "scenes/scenes.h"
#include "scenes/sounds.h"
#include "services/build_settings.h"
#if QV_HAVE_OPENAL
#include "platform/backend/openal/openal_audio_device.h"
#endif
#if QV_HAVE_CURL
#include "platform/backend/curl/curl_web_client.h"
#endif
#if QV_HAVE_WEB
#include "platform/backend/web/fetch_web_client.h"
#include "platform/backend/web/web_links.h"
#endif
#if QV_HAVE_DESKTOP
#include "platform/backend/desktop/xdg_links.h"
#endif
#if QV_HAVE_LIBNOTIFY
#include "platform/backend/desktop/libnotify_presenter.h"
#endif

namespace qv {

namespace {
// The signal handler does nothing but set this flag, since volatile sig_atomic_t is the kind of
// object a handler may write to. run() tests it before each frame, so an interrupt lets the
// current frame finish and run_app still prints, dumps and tears down as usual.
volatile std::sig_atomic_t g_interrupted = 0;
void on_signal(int) { g_interrupted = 1; }

// Writes the preferences as one JSON object, key to number. Keeps a reference to the store, so the
// store has to outlive the dump section; in Parts it is declared first.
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

// Asks for the current clock when the dump is made, so a clock set through the options shows here
// with the time it has reached by then.
class ClockDump final : public DumpSection {
public:
    const char* dump_name() const override { return "clock"; }
    void dump(JsonWriter& w) override {
        w.begin_object();
        w.key("now").value(LocalClock::current().now().to_string());
        w.end_object();
    }
};

// Each platform service's state, for --dump.
class ServicesDump final : public DumpSection {
public:
    const char* dump_name() const override { return "services"; }
    void dump(JsonWriter& w) override {
        w.begin_object();
        if (videos) {
            w.key("videos");
            videos->dump(w);
        }
        if (games) {
            w.key("games");
            games->dump(w);
        }
        if (config) {
            w.key("config");
            config->dump(w);
        }
        if (analytics) {
            w.key("analytics");
            analytics->dump(w);
        }
        if (push) {
            w.key("push");
            push->dump(w);
        }
        if (notifications) {
            w.key("notifications");
            notifications->dump(w);
        }
        w.end_object();
    }
    // Borrowed pointers, filled in by begin() and owned by Parts. One that is still null leaves
    // its key out of the JSON, which is the case for push in a browser build.
    const ClipVideoService* videos = nullptr;
    const LocalGamesService* games = nullptr;
    const HttpRemoteConfig* config = nullptr;
    const JsonLinesAnalytics* analytics = nullptr;
    const LocalPushChannel* push = nullptr;
    const ScheduledNotifications* notifications = nullptr;
};

// A window shows notifications through the desktop's server when one answers; headless
// runs, and desktops without one, log them.
std::unique_ptr<NotificationPresenter> make_presenter(const Options& opt) {
#if QV_HAVE_LIBNOTIFY
    if (!opt.headless) {
        std::string why;
        // A failed open is not an error: the reason is logged and control falls through to the
        // logging presenter, so the caller gets a presenter either way.
        if (auto p = LibnotifyPresenter::open(why)) return p;
        debug_log("Notifications: %s; they go to the log", why.c_str());
    }
#endif
    (void)opt;
    return std::make_unique<LoggedNotifications>();
}

// Reads the whole file as raw bytes. False means it could not be opened, and then out is left as
// it was; an empty file gives an empty string and true.
bool read_text(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Returns the exit status for a failure, so that run_app can print the reason and leave with a
// single return statement.
int fail(const std::string& msg) {
    std::fprintf(stderr, "quorvel: %s\n", msg.c_str());
    return 2;
}

// A window that loses focus pauses a run, as the pause button would.
void pause_on_focus_loss(bool focused, bool& was_focused) {
    // Acts only on the change from focused to unfocused. Later unfocused frames find was_focused
    // already false, so a run resumed in the background is not paused again. Both managers can be
    // null when no run is loaded, and a paused or finished run is left alone.
    if (!focused && was_focused && UIManager::uiMan && GameManager::gameMan && !GameManager::gameMan->IsPaused &&
        !GameManager::gameMan->GameOver)
        UIManager::uiMan->Pause();
    was_focused = focused;
}

std::unique_ptr<AudioDevice> make_audio_device(const Options& opt) {
#if QV_HAVE_OPENAL
    if (!opt.mute && !opt.headless) {
        std::string why;
        // The device stays closed for muted and headless runs. When opening fails the game goes on
        // with the null device, so the audio system has a device to talk to in each case.
        if (auto dev = OpenAlAudioDevice::open({}, &why)) return dev;
        debug_log("Sound: %s; playing on without sound", why.c_str());
    }
#endif
    (void)opt;
    return std::make_unique<NullAudioDevice>();
}

// A scene object's screen point for scripts: the middle of its collider or drawn box seen
// by the main camera, in input pixels. Scripts only: it searches the scene by name.
bool locate_object(std::string_view name, Vec2& out) {
    Camera* cam = Camera::main();
    if (!cam || !Engine::exists()) return false;
    GameObject* obj = nullptr;  // the first one showing: the garage's ten cars share names
    Engine::current().world().for_each_live([&](GameObject& o) {
        // The walk cannot stop early, so the null test on obj keeps the first match and ignores
        // the later ones. Objects switched off, themselves or through a parent, do not count.
        if (!obj && o.active_in_hierarchy() && o.name() == name) obj = &o;
    });
    if (!obj) return false;
    Vec3 centre = obj->transform().position();
    // The collider's centre is in its own local space and has to be transformed to world space;
    // the renderer's bounds are used as they are. With neither, or with bounds that are not valid,
    // the object's own position stands.
    if (Collider* col = obj->get_component_in_children<Collider>())
        centre = col->transform().transform_point(col->center());
    else if (MeshRenderer* r = obj->get_component_in_children<MeshRenderer>(); r && r->bounds().valid())
        centre = r->bounds().center();
    Vec3 s = cam->world_to_screen_point(centre);
    // A point level with or behind the camera still projects to some x and y, but a tap there
    // would hit something else, so it counts as not found.
    if (s.z <= 0) return false;
    const Input& in = Input::current();
    // The camera may draw at another size than the input's screen. With a target 640 wide and a
    // screen 1280 wide the factor is 2, so x = 100 becomes 200. A target without a size leaves the
    // point unscaled instead of dividing by zero.
    float sx = cam->target_width() > 0 ? float(in.screen_width()) / float(cam->target_width()) : 1.0f;
    float sy = cam->target_height() > 0 ? float(in.screen_height()) / float(cam->target_height()) : 1.0f;
    out = {s.x * sx, s.y * sy};
    return true;
}

std::unique_ptr<WebClient> make_web_client(MainThreadQueue& queue) {
#if QV_HAVE_WEB
    // The backend is fixed when the program is built: the browser's fetch comes before curl, and a
    // build with neither gets the offline client. Each is given the queue, so the queue has to be
    // made first.
    return std::make_unique<FetchWebClient>(queue);
#elif QV_HAVE_CURL
    return std::make_unique<CurlWebClient>(queue);
#else
    return std::make_unique<OfflineWebClient>(&queue);
#endif
}

// Headless runs keep the links they would open; a window hands them to the desktop.
std::unique_ptr<LinkOpener> make_links(const Options& opt) {
#if QV_HAVE_WEB
    (void)opt;
    return std::make_unique<WebLinks>();  // a new tab
#else
#if QV_HAVE_DESKTOP
    if (!opt.headless) return std::make_unique<XdgLinks>();
#endif
    (void)opt;
    return std::make_unique<RecordingLinks>();
#endif
}
}  // namespace

// Declared in the order they are made; destroyed in reverse, the engine before its modules.
struct GameApp::Parts {
    Prefs prefs;
    std::unique_ptr<PrefsDump> prefs_dump;
    std::unique_ptr<AudioSystem> audio;
    std::unique_ptr<RenderSystem> render;
    std::unique_ptr<UiSystem> ui;
    std::unique_ptr<AnimationSystem> animation;
    SoundSet sounds;
    // Declared ahead of window_input, which is made from these bindings, so they are still there
    // when it is destroyed.
    KeyBindings keys;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<Input> input;
    std::unique_ptr<ScreenBridge> bridge;
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<ScriptInput> script;
    std::unique_ptr<InputDevice> window_input;
    std::unique_ptr<Autopilot> pilot;
    std::unique_ptr<SetClock> clock;
    ClockDump clock_dump;
    // Platform services; their callbacks reach the game through the queue.
    std::unique_ptr<MainThreadQueue> queue;
    std::unique_ptr<WebClient> web;
    std::unique_ptr<LinkOpener> links;
    std::unique_ptr<FloopyBot> floopy_bot;
    std::unique_ptr<ClipVideoService> videos;
    // The games service is built on this store by reference, so it must stay declared before
    // games.
    SqliteLeaderboards boards;
    std::unique_ptr<LocalGamesService> games;
    std::unique_ptr<HttpRemoteConfig> config;
    std::unique_ptr<JsonLinesAnalytics> analytics;
    std::unique_ptr<LocalPushChannel> push;
    // The notification scheduler is given a reference to this, so it is declared first and
    // outlives it.
    std::unique_ptr<NotificationPresenter> presenter;
    std::unique_ptr<ScheduledNotifications> notifications;
    ServicesDump services_dump;
    // Focus as of the previous frame. It starts true, so a window that opens without focus counts
    // as having just lost it.
    bool was_focused = true;

    // Takes down by hand what the reverse member order would get wrong. It also runs when open()
    // fails halfway, so members that may not have been made yet are tested before use.
    ~Parts() {
        // The installed clock is a plain pointer to the member, and headless its function reads
        // the engine's time. It has to be out of use before the engine goes.
        if (clock) LocalClock::install(nullptr);
        if (input) {
            // Input holds bare pointers to these devices, which other members own. They are taken
            // out while both sides still exist; the casts only give the list one element type.
            for (InputDevice* d : {static_cast<InputDevice*>(script.get()), window_input.get(),
                                   static_cast<InputDevice*>(pilot.get()), static_cast<InputDevice*>(floopy_bot.get())})
                if (d) input->remove_device(d);
        }
        // The scene goes first, while the interface, physics, sound and installed services are all
        // still there for objects that use them as they are destroyed.
        if (engine) engine->world().destroy_all();
        if (ui) ui->detach();
        // Physics was built on the engine, and the bridge on the input and the render device, so
        // both go before the things they refer to.
        physics.reset();
        bridge.reset();
        engine.reset();
        input.reset();
        // The installed services are global pointers into this struct. Clearing them keeps later
        // code from reaching an object that has been destroyed.
        RewardedVideoService::install(nullptr);
        GamesService::install(nullptr);
        RemoteConfigService::install(nullptr);
        AnalyticsService::install(nullptr);
        PushService::install(nullptr);
        NotificationService::install(nullptr);
        push.reset();  // its thread posts to the queue
        config.reset();  // it may hold a request of the web client
        LinkOpener::install(nullptr);
        WebClient::install(nullptr);
        web.reset();  // its worker posts to the queue: gone first
    }
};

GameApp::GameApp() = default;
GameApp::~GameApp() {
    // Parts goes first, so that whatever its teardown logs or traces still has somewhere to go.
    p_.reset();
    trace().close();
    set_log_file(nullptr);
}

// These accessors look straight into Parts, so they may be called only after open() has succeeded.
Engine& GameApp::engine() { return *p_->engine; }
Input& GameApp::input() { return *p_->input; }
RenderSystem& GameApp::render() { return *p_->render; }
const SoundSet& GameApp::sounds() const { return p_->sounds; }
const FloopyBot* GameApp::floopy_bot() const { return p_->floopy_bot.get(); }

// The whole start-up in one call: open() builds the engine and its devices, the sounds are
// started, then begin() adds the services and loads the first scene. The stages are separate
// methods, but begin() relies on what open() made.
bool GameApp::start(const Options& opt, std::string& error) {
    if (!open(opt, error)) return false;
    p_->sounds.start();
    begin();
    return true;
}

// Makes sounds within a time budget in milliseconds and passes on the set's answer. The set lives
// in Parts, so open() must have come first.
bool GameApp::make_sounds(double budget_ms) { return p_->sounds.make_some(budget_ms); }

bool GameApp::open(const Options& opt, std::string& error) {
    // Kept because begin() and run() read the options later, when the caller's object is no longer
    // passed in.
    opt_ = opt;
    std::string data_dir = default_data_folder(opt.data_dir);
    if (!prepare_data_folder(data_dir, error)) return false;
    set_persistent_data_path(data_dir);
    // Opened for appending, so the lines of earlier runs stay in the file.
    set_log_file(std::fopen((data_dir + "/quorvel.log").c_str(), "a"));
    if (!opt.trace.empty()) {
        std::FILE* tf = std::fopen(opt.trace.c_str(), "w");
        if (!tf) {
            error = "cannot write the trace file " + opt.trace;
            return false;
        }
        // Opened before Parts is built, so the start-up below can be traced as well.
        trace().open(tf);
    }
    // The script is read and parsed before Parts exists, so a mistake in it is reported without a
    // preference store or a window having been opened.
    std::vector<ScriptAction> actions;
    if (!opt.script.empty()) {
        std::string text;
        if (!read_text(opt.script, text)) {
            error = "cannot read the script " + opt.script;
            return false;
        }
        ScriptError se;
        if (!parse_script(text, actions, se)) {
            error = "script " + opt.script + " line " + std::to_string(se.line) + ": " + se.message;
            return false;
        }
    }

    // From here on a failed return leaves a half-built Parts behind; its destructor copes with the
    // missing members.
    p_ = std::make_unique<Parts>();
    Parts& p = *p_;
    if (!p.prefs.open(data_dir + "/prefs.db")) {
        error = "cannot open the preference store in " + data_dir;
        return false;
    }
    p.prefs.make_current();
    // Values from the command line go in before the engine and the scenes exist, so code that
    // reads a preference at start-up already finds them.
    for (const auto& [k, v] : opt.prefs) p.prefs.set_int(k, v);

    p.engine = std::make_unique<Engine>();
    Engine& engine = *p.engine;
    // Seeding must come before anything draws random numbers, or two runs with the same seed would
    // differ. Without a given seed the generator keeps the state it was made with.
    if (opt.seed_given) engine.random().reseed(opt.seed);
    p.input = std::make_unique<Input>();
    p.prefs_dump = std::make_unique<PrefsDump>(p.prefs);
    engine.add_dump_section(p.prefs_dump.get());
    if (!opt.clock.empty()) {
        LocalDateTime start;
        parse_local_date_time(opt.clock, start);
        // Headless the clock runs on game time, so a run replays to the same second.
        std::function<double()> elapsed;
        // Capturing the engine by reference works because it lives on the heap and the clock is
        // uninstalled before it is reset.
        if (opt.headless) elapsed = [&engine] { return engine.time().unscaled_time; };
        p.clock = std::make_unique<SetClock>(start, std::move(elapsed));
        LocalClock::install(p.clock.get());
        debug_log("Local clock set to %s", start.to_string().c_str());
    }
    engine.add_dump_section(&p.clock_dump);

    // Drawing: a window, or the null device headless (real pixels when a screenshot is asked).
    RenderDeviceOptions ro;
    ro.headless = opt.headless;
    ro.pixels = opt.headless && !opt.screenshot.empty();
    ro.width = opt.width;
    ro.height = opt.height;
    ro.fullscreen = opt.fullscreen;
    std::string render_log;
    p.render = std::make_unique<RenderSystem>(make_render_device(ro, render_log));
    if (!render_log.empty()) debug_log("%s", render_log.c_str());
    // A window holds its frame rate by drawing the scene smaller when it must; headless
    // pictures stay the same from run to run.
    p.render->set_dynamic_resolution(!opt.headless);
    // The bridge first, so input and scripted taps see this frame's screen size.
    p.bridge = std::make_unique<ScreenBridge>(p.render->device(), p.input.get());
    engine.add_module(p.bridge.get());
    Screen::current().lock_resolution(opt.size_given);
    engine.add_module(p.input.get());
    if (!opt.script.empty()) {
        p.script = std::make_unique<ScriptInput>(std::move(actions));
        p.input->add_device(p.script.get());
    }
    // The bindings are loaded before the window input is made from them. That input may come back
    // null, in which case only the other devices feed the game.
    p.keys.load(data_dir + "/keys.cfg");
    p.window_input = make_window_input(p.render->device(), p.keys);
    if (p.window_input) p.input->add_device(p.window_input.get());

    p.ui = std::make_unique<UiSystem>();
    if (!p.ui->start({}, error)) return false;
    p.ui->attach(engine, *p.input);
    if (p.script) {
        // The script keeps a bare pointer to the interface. The script is declared later in Parts,
        // so it is destroyed first and the pointer stays good.
        UiSystem* ui = p.ui.get();
        p.script->set_locator([ui](std::string_view n, Vec2& c) { return ui->locate(n, c); });
        p.script->set_object_locator(locate_object);
    }
    p.physics = std::make_unique<PhysicsWorld>(engine);
    p.animation = std::make_unique<AnimationSystem>();
    engine.add_module(p.animation.get());
    engine.add_module(p.render.get());
    engine.add_dump_section(p.render.get());
    p.audio = std::make_unique<AudioSystem>(make_audio_device(opt));
    engine.add_module(p.audio.get());
    engine.add_dump_section(p.audio.get());
    return true;
}

// Second half of the start-up, after a successful open(). Unlike open() it has no failure result:
// leaderboards or a push channel that cannot open are logged and the game goes on.
void GameApp::begin() {
    Parts& p = *p_;
    Engine& engine = *p.engine;
    // Made before the services because the web client, videos, leaderboards, remote config and
    // push channel are each handed it.
    p.queue = std::make_unique<MainThreadQueue>();
    engine.add_module(p.queue.get());
    p.web = make_web_client(*p.queue);
    WebClient::install(p.web.get());
    p.links = make_links(opt_);
    LinkOpener::install(p.links.get());
    p.videos = std::make_unique<ClipVideoService>(p.queue.get());
    RewardedVideoService::install(p.videos.get());
    std::string why;
    if (!p.boards.open(persistent_data_path() + "/boards.db", &why))
        debug_log("Leaderboards: %s; kept in memory until the game ends", why.c_str());
    p.games = std::make_unique<LocalGamesService>(
        p.boards,
        std::vector<std::string>{std::string(build_settings::leaderboard_best_drivers()),
                                 std::string(build_settings::leaderboard_kings_of_flippy_car())},
        p.queue.get());
    // A bot at the wheel cannot answer the name prompt, and the run would wait behind it.
    p.games->set_interactive((!opt_.headless && !opt_.autopilot) || opt_.sign_in_prompt);
    // Signing in before the service is installed means the first scene already finds the named
    // player.
    if (!opt_.player.empty()) p.games->sign_in_as(opt_.player);
    GamesService::install(p.games.get());
    // A URL in the options replaces the built-in one; an empty option means the built-in one is
    // used.
    const std::string config_url =
        opt_.config_url.empty() ? std::string(build_settings::remote_config_url()) : opt_.config_url;
    // It is given the engine's unscaled time as its clock, so in a headless run its seconds are
    // simulated ones and do not depend on how fast the machine is.
    p.config = std::make_unique<HttpRemoteConfig>(*p.web, config_url, p.queue.get(),
                                                  [&engine] { return engine.time().unscaled_time; });
    RemoteConfigService::install(p.config.get());
    p.analytics = std::make_unique<JsonLinesAnalytics>(persistent_data_path() + "/analytics.jsonl");
    AnalyticsService::install(p.analytics.get());
#if QV_HAVE_WEB
    // A page has no socket to listen on and no thread to listen with.
    debug_log("Push channel: not available in a browser; no push messages this run");
#else
    p.push = std::make_unique<LocalPushChannel>(*p.queue);
    // The channel is installed even when it could not listen, so code that asks for the push
    // service still gets an object.
    if (!p.push->listen(push_socket_path(), why)) debug_log("Push channel: %s; no push messages this run", why.c_str());
    PushService::install(p.push.get());
#endif
    p.presenter = make_presenter(opt_);
    p.notifications = std::make_unique<ScheduledNotifications>(*p.presenter, engine);
    engine.add_module(p.notifications.get());
    NotificationService::install(p.notifications.get());
    p.services_dump.push = p.push.get();
    p.services_dump.notifications = p.notifications.get();
    p.services_dump.videos = p.videos.get();
    p.services_dump.config = p.config.get();
    p.services_dump.analytics = p.analytics.get();
    p.services_dump.games = p.games.get();
    engine.add_dump_section(&p.services_dump);

    // Hands the options on to the scenes. The sounds go as a pointer into Parts, so the scenes
    // must not outlive it; ~Parts destroys the world first.
    GameSetup setup;
    setup.sounds = &p.sounds;
    setup.selected_car = opt_.car;
    setup.invincible = opt_.invincible;
    setup.play = opt_.play;
    setup.play_every_visit = opt_.autopilot;
    setup.floopy = opt_.floopy;
    register_scenes(engine, setup);
    if (opt_.autopilot) {
        Autopilot::Config pc;
        pc.runs = opt_.runs;
        pc.seed = opt_.seed;
        // The report is printed only for a fixed number of runs; with zero, no report stream is
        // set here.
        if (opt_.runs > 0) pc.report = stdout;
        p.pilot = std::make_unique<Autopilot>(pc);
        // The autopilot joins as one more input device, so it drives through the same path as a
        // keyboard or a script.
        p.input->add_device(p.pilot.get());
    }
    // Off unless a positive number is given. Once the bot says it is done, run() leaves its loop
    // and run_app prints the scores.
    if (opt_.floopy_bot > 0) {
        p.floopy_bot = std::make_unique<FloopyBot>(opt_.floopy_bot);
        p.input->add_device(p.floopy_bot.get());
    }
    // Comes last, so that the services are installed, the scenes registered and the bots connected
    // before any scene code runs.
    engine.load_scene_now(0);
}

// Gives an interface element's place as fractions of the frame, measured from the top left. In a
// 1280 by 720 frame the point (320, 180) gives fx = 0.25 and fy = 1 - 0.25 = 0.75. False for an
// unknown name or a frame without a size, with fx and fy untouched.
bool GameApp::locate(std::string_view name, float& fx, float& fy) {
    Vec2 c;
    const RenderDevice& dev = p_->render->device();
    const int w = dev.frame_width(), h = dev.frame_height();
    if (!p_->ui->locate(name, c) || w <= 0 || h <= 0) return false;
    fx = c.x / float(w);
    fy = 1.0f - c.y / float(h);  // Input's y runs up from the bottom
    return true;
}

// Both steps before step_frame need to be there: the capture request has to be in place when the
// frame is drawn, and a pause on lost focus then holds from this frame on. An empty capture path
// means no picture.
void GameApp::frame(double dt, const std::string& capture) {
    if (!capture.empty()) p_->render->request_capture(capture);
    pause_on_focus_loss(p_->bridge->focused(), p_->was_focused);
    p_->engine->step_frame(dt);
}

void GameApp::run() {
    Engine& engine = *p_->engine;
    const bool realtime = !opt_.headless;
    // The frame count for headless runs, -1 for no limit. Rounding matters because the division
    // may land just under a whole number: 10 s at 1/60 s should be 600 frames, not 599.
    const long long frames = opt_.seconds > 0 ? (long long)std::llround(opt_.seconds / opt_.dt) : -1;
    using clock = std::chrono::steady_clock;
    auto last = clock::now();
    const auto paced_start = last;
    auto next_frame = last;  // when the frame cap lets the next frame start
    double real_elapsed = 0;
    for (long long f = 0; !engine.quit_requested() && !g_interrupted && !(p_->floopy_bot && p_->floopy_bot->done()); ++f) {
        double dt = opt_.dt;
        if (realtime) {
            auto now = clock::now();
            // A stall of 2 s counts as 0.1 s, so the game never jumps far in one step, and a step
            // is at least 0.0001 s, which is about what the first frame gets. real_elapsed adds up
            // these limited steps, so after a stall it runs behind the wall clock.
            dt = std::clamp(std::chrono::duration<double>(now - last).count(), 1e-4, 0.1);
            last = now;
            real_elapsed += dt;
        }
        // Decided before the frame is stepped, because the screenshot has to be asked for in
        // advance. With 600 headless frames, f = 599 is the last. The small 1e-9 keeps rounding in
        // the sum from adding a frame.
        bool last_frame = realtime ? (opt_.seconds > 0 && real_elapsed + 1e-9 >= opt_.seconds)
                                   : (frames >= 0 && f + 1 >= frames);
        frame(dt, last_frame ? opt_.screenshot : std::string());
        if (last_frame) break;
        // A game that quits on its own (a script, the autopilot's last run) leaves its
        // screenshot too: one more frame, captured.
        if (engine.quit_requested() && !opt_.screenshot.empty() && !g_interrupted) {
            // This extra frame uses the fixed step even with a window, as no wall time was
            // measured for it. An interrupted run skips it and leaves no picture.
            frame(opt_.dt, opt_.screenshot);
            break;
        }
        // --realtime: headless frames keep their fixed length but wait for the wall clock.
        if (opt_.headless && opt_.realtime) {
            // The end is reckoned from the start of the run, not from the previous frame, so
            // errors do not add up: at 1/60 s, f = 59 ends at 1 s. After a slow frame the
            // following ones do not wait until they have caught up.
            auto end = paced_start + std::chrono::duration_cast<clock::duration>(
                                         std::chrono::duration<double>(double(f + 1) * opt_.dt));
            if (clock::now() < end) std::this_thread::sleep_until(end);
        }
        // Vsync paces the window; the target frame rate caps a faster display. Frames keep
        // to a schedule instead of each waiting a whole period from its own start, so that
        // the sleep's overshoot and a frame late now and then cost no frames; one more
        // than a period behind starts the schedule again.
        int target = engine.time().target_frame_rate;
        // Read again on each pass, so a change of target takes effect at the next frame. Zero or
        // less means no cap.
        if (realtime && target > 0) {
            const auto period =
                std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / target));
            next_frame += period;
            auto now = clock::now();
            // At 60 frames per second the period is about 16.7 ms. A frame 5 ms late does not
            // sleep and leaves the schedule alone, so the next one makes up the time. One 40 ms
            // late moves the schedule to now; otherwise a burst of unpaced frames would follow.
            if (now < next_frame) std::this_thread::sleep_until(next_frame);
            else if (now - next_frame > period) next_frame = now;
        }
    }
}

// Writes the engine's dump, with every section registered in open() and begin(). It needs the
// engine alive, so run_app calls it after run() but before the app is destroyed.
bool GameApp::write_dump(const std::string& path) {
    std::ofstream df(path, std::ios::binary);
    if (!df) return false;
    df << p_->engine->dump_json() << "\n";
    return bool(df);
}

// Returns the process exit status, 0 or 2. Exporting sounds and sending a push message are
// one-shot jobs that return before a GameApp is made, so they open no window, log or preference
// store.
int run_app(const Options& opt) {
    if (!opt.export_sounds.empty()) {
        SoundSet set;
        set.synthesize();
        std::string why;
        int n = set.export_wav(opt.export_sounds, &why);
        // A negative count is the failure signal, with the reason in why; otherwise n is the
        // number of files written.
        if (n < 0) return fail("cannot export the sounds: " + why);
        std::printf("wrote %d sounds to %s\n", n, opt.export_sounds.c_str());
        return 0;
    }
    if (opt.push) {
        std::string why, path = push_socket_path();
        if (path.empty()) return fail("cannot send: XDG_RUNTIME_DIR is not set");
        // Sends to the same socket path that begin() listens on, so the message reaches a game
        // already running in another process.
        if (!send_push_message(path, opt.push_title, opt.push_body, why)) return fail("cannot send: " + why);
        return 0;
    }
    GameApp app;
    std::string error;
    if (!app.start(opt, error)) return fail(error);
    // Installed only after start-up has succeeded. Until then an interrupt has its default effect
    // and ends the process at once, since no loop is there yet to look at the flag.
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    app.run();
    if (const FloopyBot* bot = app.floopy_bot()) {
        std::printf("floopy bot: %zu games, scores", bot->scores().size());
        for (int sc : bot->scores()) std::printf(" %d", sc);
        std::printf(", median %g\n", FloopyBot::median(bot->scores()));
    }
    // A dump that cannot be written turns an otherwise good run into exit status 2, so a calling
    // script can tell that the file is missing.
    if (!opt.dump.empty() && !app.write_dump(opt.dump)) {
        std::fprintf(stderr, "quorvel: cannot write the dump file %s\n", opt.dump.c_str());
        return 2;
    }
    return 0;
}

}  // namespace qv
