// Service callbacks handed to the main thread. Worker threads and service SDKs post; the
// engine drains the queue once per frame, at its start, so every callback runs between
// frames on the thread that owns the scene. Posting may allocate; an empty drain does not.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/core/engine.h"

namespace qv {

class MainThreadQueue final : public EngineModule {
public:
    MainThreadQueue();
    MainThreadQueue(const MainThreadQueue&) = delete;
    MainThreadQueue& operator=(const MainThreadQueue&) = delete;

    // Any thread. Runs `fn` on the main thread at the start of the next frame.
    void post(std::function<void()> fn);
    // Main thread. Runs everything posted before the call, in posting order; callbacks
    // posted meanwhile wait for the next drain. Returns how many ran.
    size_t drain();
    size_t pending() const { return count_.load(std::memory_order_acquire); }

    void begin_frame() override { drain(); }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> queued_;
    std::vector<std::function<void()>> running_;
    std::atomic<size_t> count_{0};
};

}  // namespace qv
