// Share services. Children are reaped without waiting, whenever the next share starts.
#include "platform/services/share_service.h"

#include <spawn.h>
#include <sys/wait.h>

#include "platform/core/log.h"
#include "platform/core/trace.h"

// Turns a share intent into a started program or a recorded copy. The desktop service builds an
// argument vector from the intent's extras, spawns it and keeps the child's pid until a later
// share or the destructor finds it ended. A true result means the program started, not that
// anything was sent.
extern char** environ;

namespace qv {

namespace {
ShareService* g_installed = nullptr;

RecordingShare& fallback() {
    static RecordingShare r;
    return r;
}

void trace_share(const char* how, const ShareIntent& in) {
    Trace& t = trace();
    if (!t.enabled()) return;
    JsonLine l = t.begin("share");
    l.str("via", how).str("type", in.type()).str("stream", in.extra(intent::kExtraStream));
    t.emit(l);
}

// A picture named by a file URI or a plain path, as a path.
std::string path_of(std::string_view stream) {
    constexpr std::string_view kFile = "file://";
    if (stream.substr(0, kFile.size()) == kFile) stream.remove_prefix(kFile.size());
    return std::string(stream);
}
}  // namespace

void ShareIntent::put_extra(std::string_view key, std::string_view value) {
    for (Extra& e : extras_)
        if (e.key == key) {
            e.value = value;
            return;
        }
    extras_.push_back({std::string(key), std::string(value)});
}

const std::string& ShareIntent::extra(std::string_view key) const {
    // Static, so the reference returned for an absent key stays valid after the call.
    static const std::string none;
    for (const Extra& e : extras_)
        if (e.key == key) return e.value;
    return none;
}

ShareService& ShareService::current() { return g_installed ? *g_installed : fallback(); }
void ShareService::install(ShareService* s) { g_installed = s; }

bool RecordingShare::start_activity(const ShareIntent& in) {
    requests_.push_back(in);
    trace_share("recording", in);
    return true;
}

// [SECTION] Desktop

std::vector<std::string> DesktopShare::mail_command(const ShareIntent& in) {
    std::vector<std::string> argv = {"xdg-email", "--subject", in.extra(intent::kExtraSubject), "--body",
                                     in.extra(intent::kExtraText)};
    std::string picture = path_of(in.extra(intent::kExtraStream));
    if (!picture.empty()) {
        argv.push_back("--attach");
        argv.push_back(picture);
    }
    return argv;
}

std::vector<std::string> DesktopShare::folder_command(const ShareIntent& in) {
    std::string picture = path_of(in.extra(intent::kExtraStream));
    size_t slash = picture.rfind('/');
    // "/pics/a.jpg" gives "/pics", "/a.jpg" gives "/", and a bare name or no picture gives the
    // current folder.
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : picture.substr(0, slash);
    return {"xdg-open", folder};
}

DesktopShare::~DesktopShare() { reap(); }

void DesktopShare::reap() {
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        // WNOHANG yields 0 while the child still runs; its pid or an error both mean there is
        // nothing left to wait for. The last entry then fills the gap, and i stays put so that
        // entry is checked too.
        if (waitpid(children_[i], &status, WNOHANG) != 0) {
            children_[i] = children_.back();
            children_.pop_back();
        } else {
            ++i;
        }
    }
}

bool DesktopShare::spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // These pointers borrow the strings in args, which must outlive the spawn call; the null after
    // them ends the vector.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // Searches PATH and returns the error number itself instead of setting errno.
    int err = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (err != 0) return false;
    children_.push_back(pid);
    return true;
}

bool DesktopShare::start_activity(const ShareIntent& in) {
    reap();
    // Any other type goes straight to the folder, as does a JPEG whose mail program cannot be
    // started.
    if (in.type() == "image/jpeg" && spawn(mail_command(in))) {
        trace_share("xdg-email", in);
        return true;
    }
    if (spawn(folder_command(in))) {
        debug_log("Sharing: no mail hand-off; opened the picture's folder");
        trace_share("xdg-open", in);
        return true;
    }
    debug_log("Sharing: neither xdg-email nor xdg-open could be started");
    return false;
}

}  // namespace qv
