// The main-thread queue: a swap under the lock, the callbacks run outside it.
#include "platform/services/main_thread_queue.h"

namespace qv {

MainThreadQueue::MainThreadQueue() {
    queued_.reserve(16);
    running_.reserve(16);
}

void MainThreadQueue::post(std::function<void()> fn) {
    if (!fn) return;
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(fn));
    count_.store(queued_.size(), std::memory_order_release);
}

size_t MainThreadQueue::drain() {
    if (count_.load(std::memory_order_acquire) == 0) return 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_.swap(queued_);
        count_.store(0, std::memory_order_release);
    }
    // A callback may post again: that goes to queued_, for the next frame.
    size_t n = running_.size();
    for (auto& fn : running_) fn();
    running_.clear();
    return n;
}

}  // namespace qv
