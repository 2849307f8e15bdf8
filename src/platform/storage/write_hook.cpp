/*
 * Keeps one process-wide callback with its user pointer; storage_written() does nothing while none
 * is set.
 */
#include "platform/storage/write_hook.h"

namespace qv {

namespace {
StorageWrittenFn g_fn = nullptr;
void* g_user = nullptr;
}  // namespace

void set_storage_written_hook(StorageWrittenFn fn, void* user) {
    g_fn = fn;
    g_user = user;
}

void storage_written() {
    if (g_fn) g_fn(g_user);
}

}  // namespace qv
