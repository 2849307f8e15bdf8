// Object paths for trace lines, written into the caller's buffer.
#include "platform/anim/handler.h"

#include <cstring>

namespace qv {

// Gathers the object and its ancestors leaf first, then writes the names root first, so no string
// is built. Beyond 64 levels the ones nearest the root are left out.
std::string_view object_path(const GameObject& obj, char* buf, size_t cap) {
    if (cap == 0) return {};
    const Transform* chain[64];
    int n = 0;
    for (const Transform* t = &obj.transform(); t && n < 64; t = t->parent()) chain[n++] = t;
    size_t len = 0;
    for (int i = n - 1; i >= 0; --i) {
        const std::string& name = chain[i]->game_object().name();
        if (i != n - 1 && len + 1 < cap) buf[len++] = '/';
        // One byte stays reserved for the terminator.
        size_t k = std::min(name.size(), cap - 1 - len);
        std::memcpy(buf + len, name.data(), k);
        len += k;
    }
    buf[len] = 0;
    return {buf, len};
}

}  // namespace qv
