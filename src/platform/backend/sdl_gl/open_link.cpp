// xdg-open with an argument vector (never a shell, so the link stays one argument), or
// window.open in the browser.
#include "platform/backend/sdl_gl/open_link.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>

// clang-format off
EM_JS(int, qv_js_open_tab, (const char* url_p), {
    var url = UTF8ToString(url_p);
    // Web pages and mail only: a "javascript:" link would run in a tab of this origin.
    if (!/^(https?|mailto):/i.test(url)) return 0;
    var w = window.open(url, "_blank");
    if (!w) return 0;
    w.opener = null;
    return 1;
});
// clang-format on

namespace qv {

bool open_link_outside(const std::string& url) { return !url.empty() && qv_js_open_tab(url.c_str()) != 0; }

}  // namespace qv

#else
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace qv {

bool open_link_outside(const std::string& url) {
    // Reap earlier openers.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    if (url.empty()) return false;
    std::string arg0 = "xdg-open", arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid;
    return posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) == 0;
}

}  // namespace qv
#endif
