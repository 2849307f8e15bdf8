// The data folder in the browser: an in-memory folder mounted on IndexedDB (IDBFS),
// read in once before the game starts and copied out after every preference or save
// write, so a reload keeps coins, cars and settings. Only the web build has it.
#pragma once

#include <string>

namespace qv::web {

// Mounts IndexedDB at `dir` and starts reading it in; ready() turns true once done.
void mount_storage(const std::string& dir);
bool storage_ready();
// Writes still being copied out (0 when IndexedDB holds everything written).
int storage_pending();
// Copies out now, or right after the copy under way; one write or a burst of them.
void sync_storage();
// Installs sync_storage() as the storage layer's after-write callback.
void sync_after_writes();

}  // namespace qv::web
