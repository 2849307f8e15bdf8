// IDBFS through Emscripten's FS. At most one copy-out runs at a time; writes that land
// meanwhile ask for one more, so bursts (a save of several files) cost two syncs at most.
#include "platform/backend/web/web_storage.h"

#include <emscripten.h>

#include "platform/storage/write_hook.h"

// clang-format off
EM_JS(void, qv_js_mount_storage, (const char* dir), {
    var path = UTF8ToString(dir);
    Module.qvStorage = {ready: false, busy: false, again: false, pending: 0, failed: ""};
    try { FS.mkdirTree(path); } catch (e) {}
    FS.mount(IDBFS, {}, path);
    FS.syncfs(true, function(err) {
        if (err) {
            Module.qvStorage.failed = String(err);
            console.warn("quorvel: saved data could not be read: " + err);
        }
        Module.qvStorage.ready = true;
    });
});

EM_JS(void, qv_js_sync_storage, (), {
    var s = Module.qvStorage;
    if (!s || !s.ready) return;
    s.pending++;
    if (s.busy) { s.again = true; return; }
    var run = function() {
        s.busy = true;
        s.again = false;
        var taken = s.pending;
        FS.syncfs(false, function(err) {
            if (err) console.warn("quorvel: saved data could not be written: " + err);
            s.pending -= taken;
            s.busy = false;
            if (s.again) run();
        });
    };
    run();
});

EM_JS(int, qv_js_storage_ready, (), { return Module.qvStorage && Module.qvStorage.ready ? 1 : 0; });
EM_JS(int, qv_js_storage_pending, (), { return Module.qvStorage ? Module.qvStorage.pending : 0; });
// clang-format on

namespace qv::web {

void mount_storage(const std::string& dir) { qv_js_mount_storage(dir.c_str()); }
bool storage_ready() { return qv_js_storage_ready() != 0; }
int storage_pending() { return qv_js_storage_pending(); }
void sync_storage() { qv_js_sync_storage(); }

void sync_after_writes() {
    set_storage_written_hook([](void*) { sync_storage(); }, nullptr);
}

}  // namespace qv::web
