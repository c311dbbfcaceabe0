// The tick thread: absolute steady_clock deadlines, one counter increment per deadline passed.
#include "platform/tick_timer.h"

void TickTimer::Start(std::atomic<std::int32_t>& pendingTicks) {
    Stop();
    stopRequested_ = false;
    start_ = std::chrono::steady_clock::now();
    thread_ = std::thread([this, &pendingTicks] { Run(pendingTicks); });
}

void TickTimer::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TickTimer::Run(std::atomic<std::int32_t>& pendingTicks) {
    std::unique_lock lock(mutex_);
    for (std::int64_t k = 1;; ++k) {
        // A deadline already passed (the process was stopped or starved) returns at once, so each
        // missed period still yields its own tick.
        if (wake_.wait_until(lock, start_ + Deadline(k), [this] { return stopRequested_; })) {
            return;
        }
        pendingTicks.fetch_add(1);
        pendingTicks.notify_all();
    }
}
