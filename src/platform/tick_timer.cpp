// The tick thread: absolute steady_clock deadlines, one counter increment per deadline passed.
#include "platform/tick_timer.h"

#include <pthread.h>
#include <sched.h>

namespace {

// The thread does almost nothing, but when the drawing and the X server keep every core busy a
// normal-priority thread wakes milliseconds late. A real-time class lets it preempt them for the
// few microseconds it needs. It needs a privilege most players lack, so a refusal is expected and
// silent.
bool RaiseToRealTime() {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace

void TickTimer::Start(std::atomic<std::int32_t>& pendingTicks) {
    Stop();
    stopRequested_ = false;
    realTime_ = false;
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
    realTime_ = RaiseToRealTime();
    std::unique_lock lock(mutex_);
    for (std::int64_t k = 1;; ++k) {
        // A deadline already passed (the process was stopped or starved) returns at once, so each
        // missed period still yields its own tick.
        if (wake_.wait_until(lock, start_ + Deadline(k), [this] { return stopRequested_; })) {
            return;
        }
        pendingTicks.fetch_add(1);
        if (observer_) {
            observer_(k, std::chrono::steady_clock::now());
        }
        pendingTicks.notify_all();
    }
}
