// Whether a thread may spin a short while before it waits, for how long, and
// the one loop that does it. A spin only pays while the thread it waits for
// runs on another processor: a process held to one processor (by its
// affinity or its cgroup's CPU quota), or a machine with more runnable
// threads than processors, never spins.
#pragma once

#include <atomic>

enum class ESL_Spin_Mode
{
    Automatic, // spins while the sampler finds processors to spare
    Always,    // spins whatever the machine does (tests)
    Never
};

// What a process does unless told otherwise.
extern const ESL_Spin_Mode esl_default_spin_mode;

// The process-wide mode: set by esl_set_spin_mode, else by the environment
// variable ESL_SPIN ("auto", "on" or "off"), else the default. Any thread.
ESL_Spin_Mode esl_spin_mode();
// Setting Automatic takes a sample at once.
void esl_set_spin_mode(ESL_Spin_Mode mode);
const char* esl_spin_mode_name(ESL_Spin_Mode mode);

// Whether a spin may start now: one atomic load. In Automatic mode it is the
// last finding of a sampler thread (every 100 ms), so no lock path ever
// reads a file or makes a system call to decide it; false until the first.
bool esl_spinning_allowed();

// The processors this process may run on: its affinity mask, cut to its
// cgroup's CPU quota (rounded up). At least 1.
int esl_usable_processors();
// The threads runnable now on the whole machine (its load of the moment):
// the automatic mode's measure of a busy machine.
long esl_runnable_threads();

// The base library starts the sampler with its sync objects and stops it
// (joined) with them; a mode set to Automatic in between starts it too. Any
// thread, at any time. A child made by fork has no sampler running (and no
// finding) until it starts one.
void esl_start_spin_sampler();
void esl_stop_spin_sampler();

// The longest a contended lock or a spinning wait spins before it parks, in
// nanoseconds: a few times what waking a thread costs on a quiet machine, and
// far below a scheduler's time slice.
extern const long esl_lock_spin_ns;

// How long the next spin of one lock or wait may last. A spin that ends
// without its event takes an eighth off it and one that sees its event makes
// it whole again, so that spinning stops where it seldom pays; every 32nd
// wait then tries a whole spin again, which brings it back. On a cache line
// of its own, away from the lock word its owner writes. Any thread.
class alignas(64) ESL_Spin_Budget
{
public:
    ESL_Spin_Budget();
    ESL_Spin_Budget(const ESL_Spin_Budget&) = delete;
    ESL_Spin_Budget& operator=(const ESL_Spin_Budget&) = delete;

    // Nanoseconds the next spin may last; 0: wait at once.
    long next_ns();
    // What next_ns gives while spinning is allowed.
    long planned_ns();
    void spun(bool saw_event);

    // Below this a spin is not worth its clock reads.
    static constexpr long min_spin_ns = 2000;
    static constexpr unsigned probe_interval = 32;

private:
    std::atomic<long> budget_ns_;
    std::atomic<unsigned> skipped_{0};
};

namespace esl_spin_detail {

long long now_ns();

inline void cpu_relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

} // namespace esl_spin_detail

// The one spin loop: spins until ready() or the budget's time has passed,
// tells the budget whether ready() came, and returns it. False at once when
// no spin is allowed; the caller then waits the usual way. The clock is read
// every 16 rounds; a round is ready() and a pause of the processor.
template <class Ready>
bool esl_spin_until(ESL_Spin_Budget& budget, Ready ready)
{
    const long spin_ns = budget.next_ns();
    if (spin_ns == 0)
        return false;
    const long long deadline = esl_spin_detail::now_ns() + spin_ns;
    bool seen = false;
    for (unsigned round = 1;; ++round)
    {
        if (ready())
        {
            seen = true;
            break;
        }
        esl_spin_detail::cpu_relax();
        if (round % 16 == 0 && esl_spin_detail::now_ns() > deadline)
            break;
    }
    budget.spun(seen);
    return seen;
}
