// xdg-open (xdg-email for mail) with an argument vector (never a shell, so the link stays
// one argument), or window.open in the browser; web and mail links only, either way.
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

#include <vector>

extern char** environ;

namespace qv {

namespace {
std::vector<pid_t> g_openers;  // only our own children are reaped
}

bool open_link_outside(const std::string& url) {
    for (size_t i = 0; i < g_openers.size();)
        if (waitpid(g_openers[i], nullptr, WNOHANG) != 0)
            g_openers.erase(g_openers.begin() + long(i));
        else
            ++i;
    // Web pages and mail only: nothing the tools could read as an option or a file.
    bool mail = url.compare(0, 7, "mailto:") == 0;
    if (!mail && url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) return false;
    std::string arg0 = mail ? "xdg-email" : "xdg-open", arg1 = url;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, arg0.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    g_openers.push_back(pid);
    return true;
}

}  // namespace qv
#endif
