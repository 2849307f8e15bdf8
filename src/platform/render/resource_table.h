// Slot table behind render handles: index + generation packed into the id, so a stale
// handle misses instead of hitting a reused slot. Backends keep their resources in it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/render/render_types.h"

namespace qv {

template <class Handle, class T>
class ResourceTable {
public:
    Handle add(T value) {
        uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = uint32_t(slots_.size());
            slots_.push_back({});
        }
        Slot& s = slots_[index];
        s.value = std::move(value);
        s.live = true;
        return Handle{(index + 1) | (uint32_t(s.generation) << kIndexBits)};
    }
    T* get(Handle h) {
        uint32_t i = index_of(h);
        return i < slots_.size() && slots_[i].live && slots_[i].generation == gen_of(h)
                   ? &slots_[i].value
                   : nullptr;
    }
    const T* get(Handle h) const { return const_cast<ResourceTable*>(this)->get(h); }
    // Returns the removed value's slot content for the caller to release, or false.
    bool remove(Handle h, T* out = nullptr) {
        T* v = get(h);
        if (!v) return false;
        uint32_t i = index_of(h);
        if (out) *out = std::move(*v);
        slots_[i].value = T{};
        slots_[i].live = false;
        slots_[i].generation = uint16_t((slots_[i].generation + 1) & kGenMask);
        free_.push_back(i);
        return true;
    }
    // Dense index of a live handle (for per-frame arrays keyed by resource).
    uint32_t slot(Handle h) const { return index_of(h); }
    size_t capacity() const { return slots_.size(); }
    size_t live_count() const { return slots_.size() - free_.size(); }
    template <class F>
    void for_each(F&& f) {
        for (Slot& s : slots_)
            if (s.live) f(s.value);
    }

private:
    static constexpr uint32_t kIndexBits = 20;
    static constexpr uint32_t kGenMask = (1u << (32 - kIndexBits)) - 1;
    static uint32_t index_of(Handle h) { return (h.id & ((1u << kIndexBits) - 1)) - 1; }
    static uint16_t gen_of(Handle h) { return uint16_t(h.id >> kIndexBits); }
    struct Slot {
        T value{};
        uint16_t generation = 0;
        bool live = false;
    };
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
};

}  // namespace qv
