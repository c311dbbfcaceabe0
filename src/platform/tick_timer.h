// The game's 85 Hz logic clock: a thread that counts elapsed tick periods into pendingTicks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

// The period is kTickCycles cycles of the PC timer chip's 1,193,181 Hz clock, the unit the game's
// timing was designed in: 85.0026 ticks a second, one every 11.764 ms.
inline constexpr std::int64_t kTickCycles = 14037;
inline constexpr std::int64_t kClockHz = 1193181;

// Start and Stop are called from one controlling thread (the game's main thread); only the
// counter is shared with the tick thread.
class TickTimer {
public:
    TickTimer() = default;
    ~TickTimer() { Stop(); }
    TickTimer(const TickTimer&) = delete;
    TickTimer& operator=(const TickTimer&) = delete;

    // Time of tick k (k ≥ 0) after the start, rounded down to whole nanoseconds: exact for every k
    // whose result fits the clock's 64-bit nanoseconds (about 292 years), so the rate never drifts.
    static constexpr std::chrono::nanoseconds Deadline(std::int64_t k) {
        // k × kTickCycles × 10^9 / kClockHz overflows 64 bits after two hours of ticks, so it is
        // split: with k = q × kClockHz + r, the q part is a whole number of nanoseconds, and the r
        // part is r × (whole ns per period) plus r × (remainder) / kClockHz, all well inside range.
        constexpr std::int64_t kCyclesNs = kTickCycles * 1'000'000'000;
        constexpr std::int64_t kPeriodWholeNs = kCyclesNs / kClockHz;
        constexpr std::int64_t kPeriodRemainder = kCyclesNs % kClockHz;
        const std::int64_t q = k / kClockHz;
        const std::int64_t r = k % kClockHz;
        return std::chrono::nanoseconds(q * kCyclesNs + r * kPeriodWholeNs +
                                        r * kPeriodRemainder / kClockHz);
    }

    // Starts the thread: for k = 1, 2, … it waits until StartTime() + Deadline(k) and then adds one
    // to `pendingTicks` and wakes its waiters. Deadlines are absolute, so a thread that was held up
    // delivers every tick it missed at once, as the game's catch-up expects. The counter belongs to
    // the caller and must outlive the timer. A running timer is stopped first.
    void Start(std::atomic<std::int32_t>& pendingTicks);

    // Ends the thread without waiting out the current period, and joins it. No tick arrives after
    // Stop returns. Safe to call when not running.
    void Stop();

    bool Running() const { return thread_.joinable(); }

    // True once the running thread got a real-time scheduling class. Without the privilege for it
    // the thread runs at normal priority and ticks may arrive late while every core is busy; the
    // count stays exact either way.
    bool RealTime() const { return realTime_.load(); }

    // Called on the tick thread right after tick k is counted, with the time it was counted; for
    // measuring the clock. Set before Start.
    using Observer = std::function<void(std::int64_t k, std::chrono::steady_clock::time_point)>;
    void SetObserver(Observer observer) { observer_ = std::move(observer); }

    // The instant deadlines count from; fixed before Start returns.
    std::chrono::steady_clock::time_point StartTime() const { return start_; }

private:
    void Run(std::atomic<std::int32_t>& pendingTicks);

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by mutex_
    std::chrono::steady_clock::time_point start_{};
    std::atomic<bool> realTime_{false};
    Observer observer_;
    std::thread thread_;
};
