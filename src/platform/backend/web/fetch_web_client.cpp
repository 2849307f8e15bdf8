// fetch() through EM_JS; the script calls back qv_fetch_answer with the request's number.
#include "platform/backend/web/fetch_web_client.h"

#include <emscripten.h>

#include "platform/services/main_thread_queue.h"

namespace qv {
namespace {
FetchWebClient* g_fetch = nullptr;  // the browser has one thread, and one client is made
}
}  // namespace qv

extern "C" EMSCRIPTEN_KEEPALIVE void qv_fetch_answer(int id, int status, const char* body, int len, const char* error) {
    if (qv::g_fetch)
        qv::g_fetch->answer(id, status, body && len > 0 ? std::string(body, size_t(len)) : std::string(),
                            error ? std::string(error) : std::string());
}

// clang-format off
EM_JS(void, qv_js_fetch, (int id, const char* url_p, int timeout_ms, int max_bytes), {
    var url = UTF8ToString(url_p);
    var reply = function(status, bytes, error) {
        var n = bytes ? bytes.length : 0;
        var body = n ? _malloc(n) : 0;
        if (n) HEAPU8.set(bytes, body);
        var e = 0;
        if (error) {
            var m = lengthBytesUTF8(error) + 1;
            e = _malloc(m);
            stringToUTF8(error, e, m);
        }
        _qv_fetch_answer(id, status, body, n, e);
        if (body) _free(body);
        if (e) _free(e);
    };
    var ctl = typeof AbortController !== "undefined" ? new AbortController() : null;
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; if (ctl) ctl.abort(); }, timeout_ms);
    fetch(url, {signal: ctl ? ctl.signal : undefined, cache: "no-store", credentials: "omit", redirect: "follow"})
        .then(function(r) {
            return r.arrayBuffer().then(function(buf) {
                clearTimeout(timer);
                if (buf.byteLength > max_bytes) {
                    reply(r.status, null, "the answer is larger than " + max_bytes + " bytes");
                    return;
                }
                reply(r.status, new Uint8Array(buf), r.status >= 400 ? "HTTP " + r.status : "");
            });
        })
        .catch(function(err) {
            clearTimeout(timer);
            if (timedOut) {
                reply(0, null, "timed out after " + timeout_ms + " ms");
                return;
            }
            // An unreachable server and one that refuses this page's origin fail alike; a
            // probe whose answer the page may not read tells them apart, for the log.
            var probe = new Promise(function(ok, no) {
                setTimeout(no, timeout_ms);
                fetch(url, {mode: "no-cors", cache: "no-store", credentials: "omit"}).then(ok, no);
            });
            probe.then(function() { reply(0, null, "the server does not let this page read its answer (CORS)"); },
                       function() { reply(0, null, "network error (" + (err && err.name || "error") + ")"); });
        });
});
// clang-format on

namespace qv {

FetchWebClient::FetchWebClient(MainThreadQueue& queue) : queue_(queue) { g_fetch = this; }

FetchWebClient::~FetchWebClient() {
    if (g_fetch == this) g_fetch = nullptr;
}

WebRequestPtr FetchWebClient::get(const std::string& url, int timeout_ms) {
    auto r = std::make_shared<WebRequest>(url);
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web) {
        queue_.post([r] { r->complete(0, {}, "only http and https links are fetched"); });
        return r;
    }
    const int id = next_id_++;
    pending_.emplace(id, r);
    qv_js_fetch(id, url.c_str(), timeout_ms > 0 ? timeout_ms : kDefaultTimeoutMs, kMaxBodyBytes);
    return r;
}

void FetchWebClient::answer(int id, int status, std::string body, std::string error) {
    auto it = pending_.find(id);
    if (it == pending_.end()) return;
    WebRequestPtr r = std::move(it->second);
    pending_.erase(it);
    // Fetch answers land between frames already; the queue keeps the desktop's order
    // (delivered at the start of the next frame).
    queue_.post([r, status, body = std::move(body), error = std::move(error)]() mutable {
        r->complete(status, std::move(body), std::move(error));
    });
}

}  // namespace qv
