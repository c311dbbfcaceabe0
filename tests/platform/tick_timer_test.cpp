// Tests of the tick timer: deadline arithmetic, delivery, stopping, catching up after a stall.
#include "platform/tick_timer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <random>
#include <utility>
#include <vector>

namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;
using namespace std::chrono_literals;

__extension__ typedef __int128 Wide;  // exact products for checking the 64-bit arithmetic

constexpr std::int64_t kCyclesNs = kTickCycles * 1'000'000'000;

// The compiler evaluates it too, so a constant schedule costs nothing at run time.
static_assert(TickTimer::Deadline(kClockHz) == nanoseconds(kCyclesNs));

// Deadline(k) must be the exact k × period rounded down: never above it, less than 1 ns below.
void ExpectExactFloor(std::int64_t k) {
    const Wide ns = TickTimer::Deadline(k).count();
    const Wide exact = Wide{k} * kCyclesNs;  // k × period, in units of 1 / kClockHz ns
    EXPECT_TRUE(ns * kClockHz <= exact && exact < (ns + 1) * kClockHz) << "k = " << k;
}

TEST(TickDeadline, KnownValues) {
    const struct {
        std::int64_t k;
        std::int64_t ns;
    } cases[] = {
        {0, 0},
        {1, 11'764'350},
        {2, 23'528'701},
        {85, 999'969'828},
        {1'193'181, 14'037'000'000'000},
        {1'000'000'000, 11'764'350'924'126'347},
        {700'000'000'000, 8'235'045'646'888'443'580},  // 260 years of ticks
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TickTimer::Deadline(c.k).count(), c.ns) << "k = " << c.k;
    }
}

TEST(TickDeadline, IsTheExactScheduleRoundedDownAndStepsByWholePeriods) {
    constexpr std::int64_t kWholeNs = kCyclesNs / kClockHz;
    std::vector<std::int64_t> ks;
    for (std::int64_t k = 0; k <= 3 * kClockHz; ++k) {
        ks.push_back(k);  // three full cycles of the rounding pattern
    }
    std::mt19937_64 rng(85);
    std::uniform_int_distribution<std::int64_t> anyK(0, 780'000'000'000);  // up to ~290 years
    for (int n = 0; n < 100000; ++n) {
        ks.push_back(anyK(rng));
    }
    for (const std::int64_t k : ks) {
        ExpectExactFloor(k);
        // Consecutive deadlines are one period apart, give or take the rounding nanosecond.
        const std::int64_t step = (TickTimer::Deadline(k + 1) - TickTimer::Deadline(k)).count();
        ASSERT_TRUE(step == kWholeNs || step == kWholeNs + 1) << "k = " << k << ", step " << step;
    }
}

// How many ticks are due by `now`: the k ≥ 1 with start + Deadline(k) ≤ now.
std::int64_t TicksDueBy(steady_clock::time_point start, steady_clock::time_point now) {
    const std::int64_t elapsed = (now - start).count();
    std::int64_t k = static_cast<std::int64_t>(Wide{elapsed} * kClockHz / kCyclesNs);
    while (TickTimer::Deadline(k + 1).count() <= elapsed) {
        ++k;
    }
    while (k > 0 && TickTimer::Deadline(k).count() > elapsed) {
        --k;
    }
    return k;
}

// Every tick due by now has arrived, give or take the one whose deadline is passing this very
// moment, and none came early. The timer thread gets a generous while to be scheduled; a timer
// that has fallen behind for good stays behind however long it is given.
void ExpectCaughtUp(const std::atomic<std::int32_t>& pending, steady_clock::time_point start) {
    std::int64_t behind = 0;
    const auto giveUp = steady_clock::now() + 5s;
    do {
        const std::int32_t count = pending.load();
        const std::int64_t due = TicksDueBy(start, steady_clock::now());
        ASSERT_LE(count, due) << "a tick came before its time";
        behind = due - count;
        if (behind <= 1) {
            break;
        }
        std::this_thread::sleep_for(1ms);
    } while (steady_clock::now() < giveUp);
    EXPECT_LE(behind, 1) << "ticks behind the schedule";
}

TEST(TickTimer, DeliversTicksNoEarlierThanDueAndStopsForGood) {
    std::atomic<std::int32_t> pending{0};
    TickTimer timer;
    timer.Start(pending);
    ASSERT_TRUE(timer.Running());
    for (std::int32_t seen = 0; seen < 20;) {
        pending.wait(seen);
        seen = pending.load();
        EXPECT_LE(seen, TicksDueBy(timer.StartTime(), steady_clock::now()));
    }
    timer.Stop();
    EXPECT_FALSE(timer.Running());
    const std::int32_t stopped = pending.load();
    std::this_thread::sleep_for(5 * TickTimer::Deadline(1));
    EXPECT_EQ(pending.load(), stopped);

    // Started again, it ticks again.
    timer.Start(pending);
    pending.wait(stopped);
    timer.Stop();

    // Going out of scope stops it just the same.
    {
        TickTimer scoped;
        scoped.Start(pending);
        pending.wait(pending.load());
    }
    const std::int32_t afterScope = pending.load();
    std::this_thread::sleep_for(5 * TickTimer::Deadline(1));
    EXPECT_EQ(pending.load(), afterScope);
}

// The benchmarks time the clock through its observer, so it must report each tick once, in order,
// after the counter has it and never before its deadline.
TEST(TickTimer, TheObserverHearsEveryTickInOrderNoEarlierThanItsDeadline) {
    std::atomic<std::int32_t> pending{0};
    std::vector<std::pair<std::int64_t, steady_clock::time_point>> heard;
    heard.reserve(64);
    TickTimer timer;
    timer.SetObserver([&](std::int64_t k, steady_clock::time_point at) {
        if (heard.size() < heard.capacity()) {
            heard.emplace_back(k, at);
            EXPECT_GE(pending.load(), k);
        }
    });
    timer.Start(pending);
    for (std::int32_t seen = 0; seen < 10;) {
        pending.wait(seen);
        seen = pending.load();
    }
    timer.Stop();
    ASSERT_GE(heard.size(), 10u);
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].first, static_cast<std::int64_t>(i) + 1);
        EXPECT_GE(heard[i].second, timer.StartTime() + TickTimer::Deadline(heard[i].first));
    }
}

TEST(TickTimer, WithNobodyConsumingTheCounterHoldsEveryDeadlinePassed) {
    std::atomic<std::int32_t> pending{0};
    TickTimer timer;
    timer.Start(pending);
    std::this_thread::sleep_for(300ms);
    ExpectCaughtUp(pending, timer.StartTime());
}

// The whole process is frozen with SIGSTOP, as a debugger, a suspended terminal job or an
// overloaded machine would; on resuming, the ticks of the frozen time must all arrive.
TEST(TickTimer, AfterTheProcessWasFrozenEveryMissedDeadlineCountsOneTick) {
    struct Shared {
        std::atomic<std::int32_t> pending{0};
        std::atomic<std::int64_t> startNs{0};
        std::atomic<bool> started{false};
    };
    static_assert(std::atomic<std::int32_t>::is_always_lock_free);
    void* memory =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    Shared* shared = new (memory) Shared;

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        TickTimer timer;
        timer.Start(shared->pending);
        shared->startNs = timer.StartTime().time_since_epoch().count();
        shared->started = true;
        for (;;) {
            ::pause();
        }
    }
    const auto giveUp = steady_clock::now() + 10s;
    while ((!shared->started || shared->pending < 5) && steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(shared->started && shared->pending >= 5) << "the timer in the child never ticked";
    const steady_clock::time_point start{nanoseconds(shared->startNs.load())};

    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status));
    const std::int32_t frozen = shared->pending;
    std::this_thread::sleep_for(500ms);  // about 42 periods
    EXPECT_EQ(shared->pending, frozen) << "the child was not frozen";
    ASSERT_EQ(::kill(child, SIGCONT), 0);

    ExpectCaughtUp(shared->pending, start);

    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    shared->~Shared();
    ::munmap(memory, sizeof(Shared));
}

}  // namespace
