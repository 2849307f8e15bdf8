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

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/trace.h"
#include "platform/input/input.h"
#include "platform/input/script.h"
#include "platform/storage/data_folder.h"
#include "platform/storage/prefs.h"
#include "scenes/scenes.h"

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

int run_app(const Options& opt) {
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

    GameSetup setup;
    setup.selected_car = opt.car;
    setup.autopilot = opt.autopilot;
    register_scenes(*engine, setup);

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);

    if (!opt.headless) debug_log("No window backend in this build; running headless in real time");
    const bool realtime = !opt.headless;
    const double dt = realtime ? 1.0 / 60.0 : double(opt.dt);
    const long long frames = opt.seconds > 0 ? (long long)std::llround(opt.seconds / dt) : -1;

    engine->load_scene_now(0);
    auto next = std::chrono::steady_clock::now();
    for (long long f = 0; (frames < 0 || f < frames) && !engine->quit_requested() && !g_interrupted; ++f) {
        engine->step_frame(float(dt));
        if (realtime) {
            next += std::chrono::microseconds((long long)(dt * 1e6));
            std::this_thread::sleep_until(next);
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
    engine.reset();
    trace().close();
    set_log_file(nullptr);
    return code;
}

}  // namespace qv
