// quorvel in a browser: the same GameApp, driven by the browser's animation frames
// instead of a blocking loop. Start-up is spread over frames so the page never freezes:
// saved data is read in from IndexedDB, the sound set is synthesized a slice per frame
// (no threads: they would need a cross-origin-isolated server), then scene 0 loads.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/options.h"
#include "platform/backend/web/web_page.h"
#include "platform/backend/web/web_storage.h"
#include "platform/core/engine.h"
#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/services/web_request.h"

namespace qv {
namespace {

constexpr const char* kDataDir = "/quorvel";
constexpr const char* kFont = "/font/ui.ttf";  // packed into the page's data
// Sound synthesis per frame while loading: most of a 60 Hz frame, the rest for the page.
constexpr double kSoundSliceMs = 12.0;

enum class Stage { kStorage, kOpen, kSounds, kPlaying, kFailed };

struct Host {
    Options options;
    GameApp app;
    // Requests the page's console asked for through quorvel.get, by ticket.
    std::vector<WebRequestPtr> console_requests;
    std::string console_answer;
    Stage stage = Stage::kStorage;
    double last_ms = 0;
    double first_frame_ms = -1;  // page time (from the address being opened) of the first frame drawn
    int sound_slices = 0;
    // Page times of the start-up steps, for the figures: saved data read in, sounds made.
    double storage_ms = -1, sounds_begin_ms = -1, sounds_ms = -1;
    double longest_slice_ms = 0;
    std::string dump;
};

Host* g_host = nullptr;

void fail(Host& h, const std::string& message) {
    h.stage = Stage::kFailed;
    web::show_error(message);
    emscripten_cancel_main_loop();
}

void frame(void* arg) {
    Host& h = *static_cast<Host*>(arg);
    const double now = emscripten_get_now();
    switch (h.stage) {
        case Stage::kStorage:
            if (!web::storage_ready()) return;
            h.storage_ms = now;
            h.stage = Stage::kOpen;
            return;
        case Stage::kOpen: {
            std::string error;
            // Before open(): it writes the address's preferences.
            web::sync_after_writes();
            if (!h.app.open(h.options, error)) return fail(h, error);
            web::unlock_audio_on_gesture();
            h.stage = Stage::kSounds;
            web::show_progress(0.1);
            return;
        }
        case Stage::kSounds: {
            if (h.sounds_begin_ms < 0) h.sounds_begin_ms = now;
            ++h.sound_slices;
            const bool whole = h.app.make_sounds(kSoundSliceMs);
            h.longest_slice_ms = std::max(h.longest_slice_ms, emscripten_get_now() - now);
            if (!whole) {
                web::show_progress(std::min(0.9, 0.1 + 0.02 * h.sound_slices));
                return;
            }
            h.sounds_ms = emscripten_get_now();
            h.app.begin();
            h.stage = Stage::kPlaying;
            h.last_ms = now;
            return;
        }
        case Stage::kPlaying: {
            // The same clamp as the desktop loop: a tab in the background comes back to
            // one long frame, not a burst of them.
            double dt = std::clamp((now - h.last_ms) / 1000.0, 1e-4, 0.1);
            h.last_ms = now;
            h.app.frame(dt);
            if (h.first_frame_ms < 0) {
                h.first_frame_ms = emscripten_get_now();
                web::show_progress(1.0);
            }
            if (h.app.engine().quit_requested()) emscripten_cancel_main_loop();
            return;
        }
        case Stage::kFailed:
            return;
    }
}

}  // namespace
}  // namespace qv

// Hooks for the page and its tests: the same JSON --dump writes, and the start-up state.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* qv_dump() {
    qv::Host* h = qv::g_host;
    if (!h || h->stage != qv::Stage::kPlaying) return "null";
    h->dump = h->app.engine().dump_json();
    return h->dump.c_str();
}

// 0 reading saved data, 1 opening, 2 making sounds, 3 playing, 4 failed.
EMSCRIPTEN_KEEPALIVE int qv_stage() { return qv::g_host ? int(qv::g_host->stage) : 0; }
// Page time in milliseconds of the game's first frame, -1 before it.
EMSCRIPTEN_KEEPALIVE double qv_first_frame_ms() { return qv::g_host ? qv::g_host->first_frame_ms : -1; }
// Start-up in page milliseconds (from the address being opened), as JSON.
EMSCRIPTEN_KEEPALIVE const char* qv_startup() {
    qv::Host* h = qv::g_host;
    if (!h) return "null";
    qv::JsonWriter w;
    w.begin_object().key("storageReadyMs").value(h->storage_ms).key("soundsStartMs").value(h->sounds_begin_ms);
    w.key("soundsDoneMs").value(h->sounds_ms).key("soundSlices").value(h->sound_slices);
    w.key("longestSliceMs").value(h->longest_slice_ms).key("firstFrameMs").value(h->first_frame_ms).end_object();
    h->console_answer = w.str();
    return h->console_answer.c_str();
}

// A GET through the game's web client (what the game's own requests use), for the console
// and tests: a ticket to poll with qv_web_answer.
EMSCRIPTEN_KEEPALIVE int qv_web_get(const char* url) {
    qv::Host* h = qv::g_host;
    if (!h || !url) return -1;
    h->console_requests.push_back(qv::WebClient::current().get(url));
    return int(h->console_requests.size()) - 1;
}
// {"status":..,"ok":..,"body":"..","error":".."} once answered, "null" before.
EMSCRIPTEN_KEEPALIVE const char* qv_web_answer(int ticket) {
    qv::Host* h = qv::g_host;
    if (!h || ticket < 0 || size_t(ticket) >= h->console_requests.size()) return "null";
    const qv::WebRequest& r = *h->console_requests[size_t(ticket)];
    if (!r.done()) return "null";
    qv::JsonWriter w;
    w.begin_object().key("status").value(r.status()).key("ok").value(r.ok());
    w.key("body").value(r.body()).key("error").value(r.error()).end_object();
    h->console_answer = w.str();
    return h->console_answer.c_str();
}

// Where the control `name` shows, as fractions of the canvas from the top left, in a
// static pair the page reads right away; 0 when it does not show.
EMSCRIPTEN_KEEPALIVE int qv_locate(const char* name, float* out) {
    qv::Host* h = qv::g_host;
    if (!h || h->stage != qv::Stage::kPlaying || !name || !out) return 0;
    return h->app.locate(name, out[0], out[1]) ? 1 : 0;
}
// Writes not yet in IndexedDB; a page about to reload waits for 0.
EMSCRIPTEN_KEEPALIVE int qv_storage_pending() { return qv::web::storage_pending(); }
}

int main() {
    using namespace qv;
    auto* h = new Host();  // lives as long as the page
    g_host = h;

    std::vector<std::string> words = web::page_arguments();
    std::vector<const char*> argv{"quorvel"};
    const bool loopback = web::served_from_loopback();
    for (const std::string& w : words) {
        if (address_option_allowed(w, loopback))
            argv.push_back(w.c_str());
        else
            std::printf("quorvel: the address's %s is only taken from a page on this machine\n", w.c_str());
    }
    std::string error;
    if (!parse_options(int(argv.size()), argv.data(), h->options, error)) {
        web::show_error("bad address: " + error);
        return 0;
    }
    if (h->options.data_dir.empty()) h->options.data_dir = kDataDir;
    h->options.headless = false;
    setenv("QV_FONT", kFont, 0);
    web::mount_storage(h->options.data_dir);
    // Animation frames: the browser paces the game to the display.
    emscripten_set_main_loop_arg(frame, h, 0, false);
    return 0;
}
