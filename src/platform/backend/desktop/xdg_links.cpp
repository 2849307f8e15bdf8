// xdg-open and xdg-email return once they have handed the link on; their children are
// reaped on the next open and at exit, and only theirs (waitpid on each pid).
#include "platform/backend/desktop/xdg_links.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

#include "platform/core/log.h"

extern char** environ;

namespace qv {

XdgLinks::~XdgLinks() {
    for (pid_t p : children_) waitpid(p, nullptr, WNOHANG);
}

void XdgLinks::reap() {
    for (size_t i = 0; i < children_.size();)
        if (waitpid(children_[i], nullptr, WNOHANG) != 0)
            children_.erase(children_.begin() + long(i));
        else
            ++i;
}

bool XdgLinks::open(const std::string& url) {
    reap();
    bool mail = url.compare(0, 7, "mailto:") == 0;
    // Web pages and mail only: nothing that the tools could read as an option or a file.
    if (!mail && url.compare(0, 7, "http://") != 0 && url.compare(0, 8, "https://") != 0) {
        debug_log("Not a web or mail link, not opened: %s", url.c_str());
        return false;
    }
    std::string tool = mail ? "xdg-email" : "xdg-open";
    std::string arg = url;
    char* argv[] = {tool.data(), arg.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        debug_log("Cannot start %s: %s", tool.c_str(), std::strerror(rc));
        return false;
    }
    children_.push_back(pid);
    return true;
}

}  // namespace qv
