// Spinning in the process's own mode (ESL_SPIN, else the default) against
// spinning turned off, for the benchmarks that measure both in one run: the
// mode in force, how often the automatic mode let a spin start while its side
// was measured (a busy machine or one processor turns it off by itself), and
// the verdicts on the bounds with how far a figure falls short.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "esl/esl_spin.h"
#include "median.h"

namespace bench {

// Spinning must keep at least this share of the throughput it has when off.
constexpr double kSpinBound = 0.97;

// Each run's quotient a[i] / b[i] (of runs taken in turns).
inline std::vector<double> quotients(const std::vector<double>& a, const std::vector<double>& b)
{
    std::vector<double> result;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        result.push_back(a[i] / b[i]);
    return result;
}

// "met", or by how much value falls short of target, in per cent of the
// target; what names the target ("target", "bound").
inline std::string verdict(double value, double target, const char* what = "target")
{
    if (value >= target)
        return "met";
    char text[80];
    std::snprintf(text, sizeof text, "not met, short of the %s by %.1f %%", what, (1 - value / target) * 100);
    return text;
}

// The process's own mode and spinning off, taken in turns; while either side
// is measured a thread wakes every 10 ms (on both, so that its wake-ups cost
// the sides alike) and on the own side samples whether a spin may start; it
// sleeps otherwise, so an idle measurement does not count it.
class SpinSides
{
public:
    SpinSides() : _own(esl_spin_mode()), _watch([this] { watch(); }) {}
    ~SpinSides()
    {
        setWatching(Watch::Stop);
        _watch.join();
    }
    SpinSides(const SpinSides&) = delete;
    SpinSides& operator=(const SpinSides&) = delete;

    ESL_Spin_Mode own() const { return _own; }
    const char* name(bool spinning) const { return esl_spin_mode_name(spinning ? _own : ESL_Spin_Mode::Never); }

    // Sets the process's mode for one side (spinning: its own mode).
    void use(bool spinning)
    {
        esl_set_spin_mode(spinning ? _own : ESL_Spin_Mode::Never);
        setWatching(spinning ? Watch::Own : Watch::Off);
    }
    // Back to the own mode, without sampling, for what follows the sides.
    void restore()
    {
        esl_set_spin_mode(_own);
        setWatching(Watch::None);
    }

    // The share of the samples taken on the own side that allowed a spin.
    double allowedShare() const
    {
        const long samples = _samples;
        return samples > 0 ? static_cast<double>(_allowed) / static_cast<double>(samples) : 0;
    }

    void printMode() const
    {
        const char* environment = std::getenv("ESL_SPIN");
        std::printf("spin mode %s (ESL_SPIN %s, default %s): spinning allowed now %s, %d usable processors, "
                    "%ld online, %ld runnable threads\n",
                    esl_spin_mode_name(_own), environment ? environment : "unset",
                    esl_spin_mode_name(esl_default_spin_mode), esl_spinning_allowed() ? "yes" : "no",
                    esl_usable_processors(), sysconf(_SC_NPROCESSORS_ONLN), esl_runnable_threads());
    }

    // "spin auto / off 0.98 (runs 0.95-1.02), bound >= 0.97: met; ..." from
    // the runs' ratios of off's seconds to spin's.
    void printRatio(const char* what, std::vector<double> ratios) const
    {
        if (ratios.empty())
        {
            std::printf("%s spin %s / off: no runs\n", what, esl_spin_mode_name(_own));
            return;
        }
        std::sort(ratios.begin(), ratios.end());
        const double middle = bench::median(ratios);
        std::printf("%s spin %s / off: %.2f (runs %.2f-%.2f), bound >= %.2f: %s; spinning allowed in %.0f %% of the "
                    "spin side's samples\n",
                    what, esl_spin_mode_name(_own), middle, ratios.front(), ratios.back(), kSpinBound,
                    verdict(middle, kSpinBound, "bound").c_str(), allowedShare() * 100);
    }

private:
    enum class Watch
    {
        None,
        Own,
        Off,
        Stop
    };

    void setWatching(Watch watch)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _watching = watch;
        _wake.notify_all();
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(_mutex);
        while (_watching != Watch::Stop)
        {
            if (_watching == Watch::None)
            {
                _wake.wait(lock, [this] { return _watching != Watch::None; });
                continue;
            }
            if (_watching == Watch::Own)
            {
                _allowed += esl_spinning_allowed() ? 1 : 0;
                ++_samples;
            }
            _wake.wait_for(lock, std::chrono::milliseconds(10), [this] { return _watching == Watch::Stop; });
        }
    }

    const ESL_Spin_Mode _own;
    std::mutex _mutex;
    std::condition_variable _wake;
    Watch _watching = Watch::None;
    std::atomic<long> _samples{0};
    std::atomic<long> _allowed{0};
    std::thread _watch;
};

} // namespace bench
