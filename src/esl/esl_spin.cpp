#include "esl/esl_spin.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <sched.h>
#include <string>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

// Off: on the machines measured so far spinning did not win everywhere (one
// processor, and downloads on a busy machine, lost up to a quarter).
const ESL_Spin_Mode esl_default_spin_mode = ESL_Spin_Mode::Never;
const long esl_lock_spin_ns = 50000;

namespace {

constexpr int unset_mode = -1;
constexpr auto sample_interval = std::chrono::milliseconds(100);

std::atomic<int> mode_{unset_mode};
std::atomic<bool> spare_processors_{false};

ESL_Spin_Mode mode_from_environment()
{
    const char* text = std::getenv("ESL_SPIN");
    if (!text)
        return esl_default_spin_mode;
    if (std::strcmp(text, "on") == 0)
        return ESL_Spin_Mode::Always;
    if (std::strcmp(text, "off") == 0)
        return ESL_Spin_Mode::Never;
    return ESL_Spin_Mode::Automatic;
}

// "max 100000" or "<quota> <period>" (cgroup v2 cpu.max); 0 without a limit.
int processors_of_cpu_max(const std::string& path)
{
    std::ifstream file(path);
    std::string quota;
    long period = 0;
    if (!(file >> quota >> period) || quota == "max" || period <= 0)
        return 0;
    const long limit = std::strtol(quota.c_str(), nullptr, 10);
    return limit > 0 ? static_cast<int>((limit + period - 1) / period) : 0;
}

// The smallest quota on the way from this process's cgroup (v2) to the root.
int cgroup_processor_limit()
{
    std::ifstream cgroups("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(cgroups, line))
        if (line.rfind("0::", 0) == 0)
            path = line.substr(3);
    int limit = 0;
    for (;;)
    {
        const int here = processors_of_cpu_max("/sys/fs/cgroup" + path + "/cpu.max");
        if (here > 0)
            limit = limit > 0 ? std::min(limit, here) : here;
        if (path.empty() || path == "/")
            break;
        path.erase(path.find_last_of('/'));
    }
    return limit;
}

bool processors_to_spare()
{
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return esl_usable_processors() >= 2 && online > 0 && esl_runnable_threads() <= online;
}

class Sampler;
Sampler& sampler();

// A plain system thread, not an ESL_Thread: the thread manager may not run
// yet or any more while the sync objects exist.
class Sampler
{
public:
    void start()
    {
        static const bool fork_handlers = ::pthread_atfork(nullptr, nullptr, &Sampler::after_fork_in_child) == 0;
        (void)fork_handlers;
        std::lock_guard<std::mutex> serial(lifecycle_);
        if (running_)
            return;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            stopping_ = false;
        }
        spare_processors_.store(processors_to_spare(), std::memory_order_relaxed);
        running_ = ::pthread_create(&thread_, nullptr, &Sampler::entry, this) == 0;
    }

    // Held to the end of the join, so that a start can't replace the thread
    // being joined with one that was never asked to stop.
    void stop()
    {
        std::lock_guard<std::mutex> serial(lifecycle_);
        if (running_)
        {
            {
                std::lock_guard<std::mutex> guard(mutex_);
                stopping_ = true;
            }
            wake_.notify_all();
            ::pthread_join(thread_, nullptr);
            running_ = false;
        }
        spare_processors_.store(false, std::memory_order_relaxed);
    }

private:
    // A child made by fork has no sampler thread, and its copies of the
    // mutexes and the condition variable may be held, or waited on, by
    // threads that it does not have: nothing may be done with them, not even
    // destroying them. A new sampler is made in their place, not running,
    // with no finding.
    static void after_fork_in_child()
    {
        new (&sampler()) Sampler;
        spare_processors_.store(false, std::memory_order_relaxed);
    }

    static void* entry(void* self)
    {
        ::pthread_setname_np(::pthread_self(), "esl_spin_sample");
        static_cast<Sampler*>(self)->run();
        return nullptr;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, sample_interval, [this] { return stopping_; }))
        {
            lock.unlock();
            spare_processors_.store(processors_to_spare(), std::memory_order_relaxed);
            lock.lock();
        }
    }

    // Serialises start and stop; never taken by the sampler thread.
    std::mutex lifecycle_;
    pthread_t thread_{};
    bool running_ = false;
    // Between stop and the sampler thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

Sampler& sampler()
{
    static Sampler* const the_sampler = new Sampler;
    return *the_sampler;
}

} // namespace

ESL_Spin_Mode esl_spin_mode()
{
    int mode = mode_.load(std::memory_order_relaxed);
    if (mode == unset_mode)
    {
        const int from_environment = static_cast<int>(mode_from_environment());
        mode_.compare_exchange_strong(mode, from_environment, std::memory_order_relaxed);
        mode = mode_.load(std::memory_order_relaxed);
    }
    return static_cast<ESL_Spin_Mode>(mode);
}

void esl_set_spin_mode(ESL_Spin_Mode mode)
{
    mode_.store(static_cast<int>(mode), std::memory_order_relaxed);
    if (mode != ESL_Spin_Mode::Automatic)
        return;
    spare_processors_.store(processors_to_spare(), std::memory_order_relaxed);
    sampler().start();
}

const char* esl_spin_mode_name(ESL_Spin_Mode mode)
{
    switch (mode)
    {
    case ESL_Spin_Mode::Automatic: return "auto";
    case ESL_Spin_Mode::Always: return "on";
    case ESL_Spin_Mode::Never: return "off";
    }
    return "?";
}

bool esl_spinning_allowed()
{
    switch (esl_spin_mode())
    {
    case ESL_Spin_Mode::Always: return true;
    case ESL_Spin_Mode::Never: return false;
    case ESL_Spin_Mode::Automatic: break;
    }
    return spare_processors_.load(std::memory_order_relaxed);
}

// The fourth field of /proc/loadavg, "0.50 0.40 0.30 3/512 4711".
long esl_runnable_threads()
{
    std::ifstream file("/proc/loadavg");
    std::string field;
    for (int i = 0; i < 4 && file >> field; ++i)
    {}
    return std::strtol(field.c_str(), nullptr, 10);
}

int esl_usable_processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The process's own mask (its first thread's), not the calling thread's.
    int processors = ::sched_getaffinity(::getpid(), sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    const int limit = cgroup_processor_limit();
    if (limit > 0)
        processors = std::min(processors, limit);
    return std::max(processors, 1);
}

void esl_start_spin_sampler()
{
    if (esl_spin_mode() == ESL_Spin_Mode::Automatic)
        sampler().start();
}

void esl_stop_spin_sampler()
{
    sampler().stop();
}

long long esl_spin_detail::now_ns()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

ESL_Spin_Budget::ESL_Spin_Budget() : budget_ns_(esl_lock_spin_ns) {}

long ESL_Spin_Budget::next_ns()
{
    return esl_spinning_allowed() ? planned_ns() : 0;
}

long ESL_Spin_Budget::planned_ns()
{
    const long budget = budget_ns_.load(std::memory_order_relaxed);
    if (budget >= min_spin_ns)
        return budget;
    return skipped_.fetch_add(1, std::memory_order_relaxed) % probe_interval == probe_interval - 1 ? esl_lock_spin_ns
                                                                                                   : 0;
}

void ESL_Spin_Budget::spun(bool saw_event)
{
    const long budget = budget_ns_.load(std::memory_order_relaxed);
    budget_ns_.store(saw_event ? esl_lock_spin_ns : budget - budget / 8, std::memory_order_relaxed);
}
