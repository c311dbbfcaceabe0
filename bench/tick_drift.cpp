// Measures the tick timer against steady_clock: long-run rate drift and how late each tick arrives.
//
//   tick_drift [--ticks N] [--json FILE]
//
// A consumer thread waits on the counter the way the game's main loop does and notes the time of
// every increment it sees. Drift compares the span from the first to the last observed tick with
// the nominal span of the periods between them; lateness is each tick's observed time minus its
// deadline, so it includes the wake-up of the waiting thread, which is what the game sees.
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

}  // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const std::int32_t n = options.ticks;
    if (n < 5000) {
        std::fprintf(stderr, "note: fewer than 5000 ticks; the drift figure is rough\n");
    }

    // observed[k] is when the consumer saw tick k (1-based; slot 0 unused). Preallocated so the
    // consumer does nothing but read the clock between waits.
    std::vector<steady_clock::time_point> observed(static_cast<std::size_t>(n) + 1);
    std::int32_t batched = 0;  // ticks seen together with an earlier one in the same wake-up
    std::atomic<std::int32_t> pendingTicks{0};

    std::thread consumer([&] {
        std::int32_t seen = 0;
        while (seen < n) {
            pendingTicks.wait(seen);
            const std::int32_t now = std::min(pendingTicks.load(), n);
            const steady_clock::time_point at = steady_clock::now();
            batched += now - seen - 1;
            for (std::int32_t k = seen + 1; k <= now; ++k) {
                observed[static_cast<std::size_t>(k)] = at;
            }
            seen = now;
        }
    });

    std::printf("measuring %d ticks (about %.0f s)\n", n,
                std::chrono::duration<double>(TickTimer::Deadline(n)).count());
    std::fflush(stdout);
    TickTimer timer;
    timer.Start(pendingTicks);
    consumer.join();
    timer.Stop();

    const steady_clock::time_point start = timer.StartTime();
    std::vector<double> lateness;
    lateness.reserve(static_cast<std::size_t>(n));
    for (std::int32_t k = 1; k <= n; ++k) {
        lateness.push_back(
            Microseconds(observed[static_cast<std::size_t>(k)] - (start + TickTimer::Deadline(k))));
    }
    // Early and late stretches of the run: with absolute deadlines their lateness is the same;
    // a timer that slept relative periods would show the gap growing.
    const std::size_t tenth = lateness.size() / 10;
    const double firstTenthMean = Mean(lateness.begin(), lateness.begin() + tenth);
    const double lastTenthMean = Mean(lateness.end() - tenth, lateness.end());

    const auto nominal = TickTimer::Deadline(n) - TickTimer::Deadline(1);
    const auto measured = observed[static_cast<std::size_t>(n)] - observed[1];
    const double driftPpm = 1e6 * static_cast<double>((measured - nominal).count()) /
                            static_cast<double>(nominal.count());
    const double rateHz = (n - 1) / std::chrono::duration<double>(measured).count();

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
    const double fittedDriftPpm = (n * sumTL - sumT * sumL) / (n * sumTT - sumT * sumT);

    std::vector<double> sorted = lateness;
    std::sort(sorted.begin(), sorted.end());
    const double p50 = Percentile(sorted, 0.50);
    const double p99 = Percentile(sorted, 0.99);
    const double minimum = sorted.front();
    const double maximum = sorted.back();

    std::printf("ticks                 %d (tick 1 to tick %d: %.3f s)\n", n, n,
                std::chrono::duration<double>(measured).count());
    std::printf("rate                  %.6f Hz (nominal %.6f Hz)\n", rateHz,
                static_cast<double>(kClockHz) / static_cast<double>(kTickCycles));
    std::printf("drift                 %+.3f ppm (first to last tick), %+.3f ppm (fit over all)\n",
                driftPpm, fittedDriftPpm);
    std::printf("lateness min          %.1f us\n", minimum);
    std::printf("lateness p50          %.1f us\n", p50);
    std::printf("lateness p99          %.1f us\n", p99);
    std::printf("lateness max          %.1f us\n", maximum);
    std::printf("lateness mean         first tenth %.1f us, last tenth %.1f us\n", firstTenthMean,
                lastTenthMean);
    std::printf("ticks seen in a batch %d\n", batched);

    if (!options.jsonPath.empty()) {
        std::ofstream json(options.jsonPath);
        json.precision(12);
        json << "{\n"
             << "  \"ticks\": " << n << ",\n"
             << "  \"period_ns\": " << static_cast<double>(kTickCycles) * 1e9 / kClockHz << ",\n"
             << "  \"measured_span_s\": " << std::chrono::duration<double>(measured).count()
             << ",\n"
             << "  \"drift_ppm\": " << driftPpm << ",\n"
             << "  \"fitted_drift_ppm\": " << fittedDriftPpm << ",\n"
             << "  \"lateness_us\": {\"min\": " << minimum << ", \"p50\": " << p50
             << ", \"p99\": " << p99 << ", \"max\": " << maximum
             << ", \"first_tenth_mean\": " << firstTenthMean
             << ", \"last_tenth_mean\": " << lastTenthMean << "},\n"
             << "  \"batched_ticks\": " << batched << "\n"
             << "}\n";
        if (!json) {
            std::fprintf(stderr, "cannot write %s\n", options.jsonPath.c_str());
            return 1;
        }
    }
    return 0;
}
