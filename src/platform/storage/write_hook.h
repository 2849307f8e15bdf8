// One callback after every durable write of the data folder (a preference, a save file),
// for a platform whose files live in memory until it copies them out (the browser's
// IndexedDB). Called on the writing thread; must not write to storage itself.
#pragma once

namespace qv {

using StorageWrittenFn = void (*)(void* user);

// Installs the callback (null removes it).
void set_storage_written_hook(StorageWrittenFn fn, void* user);
// Called by the preference store and the file writer after each write that succeeded.
void storage_written();

}  // namespace qv
