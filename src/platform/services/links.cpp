// The link locator and the traced open.
#include "platform/services/links.h"

#include "platform/core/trace.h"

namespace qv {

namespace {
// Traces a URL when tracing is on, then passes it to the installed opener, or to a static recorder
// while none is installed. The opener is borrowed and must outlive its use.
LinkOpener* g_opener = nullptr;
}

LinkOpener& LinkOpener::current() {
    static RecordingLinks recorder;
    return g_opener ? *g_opener : recorder;
}

void LinkOpener::install(LinkOpener* opener) { g_opener = opener; }

bool open_link(const std::string& url) {
    Trace& t = trace();
    if (t.enabled()) {
        JsonLine l = t.begin("link");
        l.str("url", url);
        t.emit(l);
    }
    return LinkOpener::current().open(url);
}

}  // namespace qv
