// Measures the tick timer against steady_clock: long-run rate drift and how late each tick arrives.
//
//   tick_drift [--ticks N] [--json FILE]
//
// The timer's observer notes when its thread counts each tick; that is the clock itself. A consumer
// thread also waits on the counter the way the game's main loop does and notes when it wakes up to
// each tick, which adds the scheduling of an ordinary thread. Drift compares the span from the
// first to the last counted tick with the nominal span of the periods between them, and a line
// fitted through every tick's lateness (counted time minus deadline).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/tick_timer.h"

namespace {

using std::chrono::steady_clock;

struct Options {
    std::int32_t ticks = 6000;  // about 70 s: long enough for a drift of 1 ppm to show as 70 µs
    std::string jsonPath;
};

[[noreturn]] void Usage(const char* program) {
    std::fprintf(stderr, "usage: %s [--ticks N] [--json FILE]   (N >= 2, default 6000)\n", program);
    std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ticks") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 2 || n > 100'000'000) {
                Usage(argv[0]);
            }
            options.ticks = static_cast<std::int32_t>(n);
        } else if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
            options.jsonPath = argv[++i];
        } else {
            Usage(argv[0]);
        }
    }
    return options;
}

double Microseconds(steady_clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Nearest-rank percentile of sorted values.
double Percentile(const std::vector<double>& sorted, double p) {
    const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Mean(std::vector<double>::const_iterator first, std::vector<double>::const_iterator last) {
    double sum = 0;
    for (auto it = first; it != last; ++it) {
        sum += *it;
    }
    return sum / static_cast<double>(last - first);
}

// One series of tick times against their deadlines.
struct Series {
    double spanSeconds = 0, rateHz = 0, driftPpm = 0, fittedDriftPpm = 0;
    double minimum = 0, p50 = 0, p99 = 0, maximum = 0, firstTenthMean = 0, lastTenthMean = 0;
};

Series Measure(const std::vector<steady_clock::time_point>& at, steady_clock::time_point start,
               std::int32_t n) {
    Series s;
    std::vector<double> lateness;
    lateness.reserve(static_cast<std::size_t>(n));
    for (std::int32_t k = 1; k <= n; ++k) {
        lateness.push_back(
            Microseconds(at[static_cast<std::size_t>(k)] - (start + TickTimer::Deadline(k))));
    }
    // Early and late stretches of the run: with absolute deadlines their lateness is the same;
    // a timer that slept relative periods would show the gap growing.
    const std::size_t tenth = lateness.size() / 10;
    s.firstTenthMean = Mean(lateness.begin(), lateness.begin() + tenth);
    s.lastTenthMean = Mean(lateness.end() - tenth, lateness.end());

    const auto nominal = TickTimer::Deadline(n) - TickTimer::Deadline(1);
    const auto measured = at[static_cast<std::size_t>(n)] - at[1];
    s.spanSeconds = std::chrono::duration<double>(measured).count();
    s.driftPpm = 1e6 * static_cast<double>((measured - nominal).count()) /
                 static_cast<double>(nominal.count());
    s.rateHz = (n - 1) / s.spanSeconds;

    // The endpoints carry one tick's wake-up noise each; a straight line fitted through every
    // tick's lateness against its deadline gives the same rate error without that noise.
    double sumT = 0, sumL = 0, sumTT = 0, sumTL = 0;
    for (std::int32_t k = 1; k <= n; ++k) {
        const double t = std::chrono::duration<double>(TickTimer::Deadline(k)).count();
        const double l = lateness[static_cast<std::size_t>(k - 1)];
        sumT += t;
        sumL += l;
        sumTT += t * t;
        sumTL += t * l;
    }
    // Lateness in microseconds against time in seconds: the slope is already in ppm.
    s.fittedDriftPpm = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);

    std::sort(lateness.begin(), lateness.end());
    s.p50 = Percentile(lateness, 0.50);
    s.p99 = Percentile(lateness, 0.99);
    s.minimum = lateness.front();
    s.maximum = lateness.back();
    return s;
}

void Print(const char* name, const Series& s) {
    std::printf("%-21s %10.1f %10.1f %10.1f %10.1f %14.1f %14.1f\n", name, s.minimum, s.p50, s.p99,
                s.maximum, s.firstTenthMean, s.lastTenthMean);
}

std::string Json(const Series& s) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "{\"min\": %.3f, \"p50\": %.3f, \"p99\": %.3f, \"max\": %.3f, "
                  "\"first_tenth_mean\": %.3f, \"last_tenth_mean\": %.3f}",
                  s.minimum, s.p50, s.p99, s.maximum, s.firstTenthMean, s.lastTenthMean);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::int32_t n = options.ticks;
    if (n < 5000) {
        std::fprintf(stderr, "note: fewer than 5000 ticks; the drift figure is rough\n");
    }

    // counted[k] is when the timer's thread counted tick k, seen[k] when the consumer woke up to
    // it (1-based; slot 0 unused). Preallocated so that both threads do nothing but read the clock.
    std::vector<steady_clock::time_point> counted(static_cast<std::size_t>(n) + 1);
    std::vector<steady_clock::time_point> seen(static_cast<std::size_t>(n) + 1);
    std::int32_t batched = 0;  // ticks seen together with an earlier one in the same wake-up
    std::atomic<std::int32_t> pendingTicks{0};

    std::thread consumer([&] {
        std::int32_t last = 0;
        while (last < n) {
            pendingTicks.wait(last);
            const std::int32_t now = std::min(pendingTicks.load(), n);
            const steady_clock::time_point at = steady_clock::now();
            batched += now - last - 1;
            for (std::int32_t k = last + 1; k <= now; ++k) {
                seen[static_cast<std::size_t>(k)] = at;
            }
            last = now;
        }
    });

    std::printf("measuring %d ticks (about %.0f s)\n", n,
                std::chrono::duration<double>(TickTimer::Deadline(n)).count());
    std::fflush(stdout);
    TickTimer timer;
    timer.SetObserver([&counted, n](std::int64_t k, steady_clock::time_point at) {
        if (k <= n) {
            counted[static_cast<std::size_t>(k)] = at;
        }
    });
    timer.Start(pendingTicks);
    consumer.join();
    const bool realTime = timer.RealTime();
    timer.Stop();

    const Series clock = Measure(counted, timer.StartTime(), n);
    const Series woken = Measure(seen, timer.StartTime(), n);

    std::printf("ticks                 %d (tick 1 to tick %d: %.3f s)\n", n, n, clock.spanSeconds);
    std::printf("rate                  %.6f Hz (nominal %.6f Hz)\n", clock.rateHz,
                static_cast<double>(kClockHz) / static_cast<double>(kTickCycles));
    std::printf("tick thread           %s\n",
                realTime ? "real-time (SCHED_FIFO)" : "normal priority (no real-time privilege)");
    std::printf("drift                 %+.3f ppm (first to last tick), %+.3f ppm (fit over all)\n",
                clock.driftPpm, clock.fittedDriftPpm);
    std::printf("lateness (us)         %10s %10s %10s %10s %14s %14s\n", "min", "p50", "p99", "max",
                "first 10% avg", "last 10% avg");
    Print("  tick counted", clock);
    Print("  waiter woken", woken);
    std::printf("ticks seen in a batch %d\n", batched);

    if (!options.jsonPath.empty()) {
        std::ofstream json(options.jsonPath);
        json.precision(12);
        json << "{\n"
             << "  \"ticks\": " << n << ",\n"
             << "  \"period_ns\": " << static_cast<double>(kTickCycles) * 1e9 / kClockHz << ",\n"
             << "  \"real_time\": " << (realTime ? "true" : "false") << ",\n"
             << "  \"measured_span_s\": " << clock.spanSeconds << ",\n"
             << "  \"drift_ppm\": " << clock.driftPpm << ",\n"
             << "  \"fitted_drift_ppm\": " << clock.fittedDriftPpm << ",\n"
             << "  \"lateness_us\": " << Json(clock) << ",\n"
             << "  \"woken_lateness_us\": " << Json(woken) << ",\n"
             << "  \"batched_ticks\": " << batched << "\n"
             << "}\n";
        if (!json) {
            std::fprintf(stderr, "cannot write %s\n", options.jsonPath.c_str());
            return 1;
        }
    }
    return 0;
}
