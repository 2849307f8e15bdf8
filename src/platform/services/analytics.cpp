// JsonLinesAnalytics: {"time":"YYYY-MM-DDTHH:MM:SS","event":NAME} a line.
#include "platform/services/analytics.h"

#include <cstdio>

#include "platform/core/json.h"
#include "platform/core/log.h"
#include "platform/services/local_clock.h"
#include "platform/storage/write_hook.h"

namespace qv {

namespace {
// Held as a bare pointer and not deleted here: whoever installs a service keeps it alive, and
// installs null before destroying it.
AnalyticsService* g_AnalyticsService = nullptr;
}

AnalyticsService* AnalyticsService::current() { return g_AnalyticsService; }
void AnalyticsService::install(AnalyticsService* s) { g_AnalyticsService = s; }

void JsonLinesAnalytics::log_event(std::string_view name) {
    // An event refused by the switch and one lost to a failed write below both land in dropped_.
    if (!enabled_) {
        ++dropped_;
        return;
    }
    std::string line = "{\"time\":";
    json_escape(line, LocalClock::current().now().to_string());
    line += ",\"event\":";
    json_escape(line, name);
    line += "}\n";
    std::FILE* f = std::fopen(path_.c_str(), "a");
    // fwrite may leave the bytes in stdio's buffer, so a full disk can show up first at fclose;
    // the line counts as written when both succeed.
    bool ok = f && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
        ++dropped_;
        debug_log("Analytics: cannot append to %s", path_.c_str());
        return;
    }
    storage_written();
    ++written_;
}

void JsonLinesAnalytics::dump(JsonWriter& w) const {
    w.begin_object();
    w.key("collection").value(enabled_);
    w.key("written").value(written_);
    w.key("dropped").value(dropped_);
    w.end_object();
}

}  // namespace qv
