// Trace writer and the debug log (which feeds it).
#include "platform/core/trace.h"

#include <cstdarg>

#include "platform/core/log.h"

namespace qv {

// Writes events as JSON lines to one shared trace, and sends each log message to stderr, the log
// file and that trace, as far as each is switched on. Events carry the time and frame last given
// to set_clock.
Trace& trace() {
    static Trace t;
    return t;
}

void Trace::close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

JsonLine Trace::begin(const char* ev) const {
    JsonLine l;
    l.num("t", t_).integer("frame", frame_).str("ev", ev);
    return l;
}

void Trace::emit(JsonLine& line) {
    if (!file_) return;
    std::string_view s = line.finish();
    std::fwrite(s.data(), 1, s.size(), file_);
    std::fputc('\n', file_);
}

namespace {
std::FILE* g_log_file = nullptr;
bool g_log_quiet = false;
}  // namespace

void set_log_file(std::FILE* f) {
    // The log owns its file and closes it when replaced; setting the same file again keeps it
    // open.
    if (g_log_file && g_log_file != f) std::fclose(g_log_file);
    g_log_file = f;
}
void set_log_quiet(bool quiet) { g_log_quiet = quiet; }

void debug_log(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    // vsnprintf returns the untruncated length, so a message of 2000 bytes is written as its first
    // 1023.
    size_t len = size_t(n) < sizeof buf ? size_t(n) : sizeof buf - 1;
    if (!g_log_quiet) {
        std::fwrite(buf, 1, len, stderr);
        std::fputc('\n', stderr);
    }
    if (g_log_file) {
        std::fwrite(buf, 1, len, g_log_file);
        std::fputc('\n', g_log_file);
        std::fflush(g_log_file);
    }
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("log");
        l.str("msg", std::string_view(buf, len));
        t.emit(l);
    }
}

}  // namespace qv
