// Page glue in JavaScript through EM_JS. The page (index.html) may define
// Module.qvProgress and Module.qvError to show them; without it they go to the console.
#include "platform/backend/web/web_page.h"

#include <emscripten.h>

#include <cstdlib>

// clang-format off
EM_JS(char*, qv_js_query, (), {
    var words = [];
    new URLSearchParams(location.search).forEach(function(value, key) {
        words.push(value === "" ? "--" + key : "--" + key + "=" + value);
    });
    var s = words.join("\n");
    var n = lengthBytesUTF8(s) + 1;
    var p = _malloc(n);
    stringToUTF8(s, p, n);
    return p;
});

EM_JS(int, qv_js_loopback, (), {
    var h = location.hostname;
    return h === "127.0.0.1" || h === "localhost" || h === "[::1]" ? 1 : 0;
});

EM_JS(void, qv_js_unlock_audio, (), {
    var resume = function() {
        var all = (typeof AL !== "undefined" && AL.contexts) ? AL.contexts : {};
        for (var id in all) {
            var c = all[id];
            if (c && c.audioCtx && c.audioCtx.state === "suspended") c.audioCtx.resume();
        }
    };
    // The events browsers count as a user's gesture; touchstart is not one of them.
    ["pointerup", "touchend", "mousedown", "keydown", "click"].forEach(function(ev) {
        window.addEventListener(ev, resume, {capture: true, passive: true});
    });
});

EM_JS(void, qv_js_progress, (double f), {
    if (Module.qvProgress) Module.qvProgress(f);
});

EM_JS(void, qv_js_error, (const char* msg), {
    var m = UTF8ToString(msg);
    console.error("quorvel: " + m);
    if (Module.qvError) Module.qvError(m);
});
// clang-format on

namespace qv::web {

std::vector<std::string> page_arguments() {
    char* raw = qv_js_query();
    std::vector<std::string> out;
    std::string all = raw ? raw : "";
    std::free(raw);
    size_t at = 0;
    while (at < all.size()) {
        size_t nl = all.find('\n', at);
        if (nl == std::string::npos) nl = all.size();
        out.push_back(all.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

bool served_from_loopback() { return qv_js_loopback() != 0; }

void unlock_audio_on_gesture() { qv_js_unlock_audio(); }
void show_progress(double fraction) { qv_js_progress(fraction); }
void show_error(const std::string& message) { qv_js_error(message.c_str()); }

}  // namespace qv::web
