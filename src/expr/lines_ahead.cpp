// Lines of points evaluated by a compiled program ahead of their use, on the
// machine's other cores: the iso-lines of a redraw, the rows of a mesh. The
// program raises nothing and touches only its own buffers, so a line may be
// evaluated by any thread at any time before it is used; everything that
// shows (the stop check, the stored samples, the drawing, the file, a fault
// and its message) still happens on the asking thread, line after line.
//
// The hand-offs cost nothing next to the work: the helpers are started once
// and kept, woken once per job list rather than once per line, take lines in
// blocks of about the same work, and tell a line is done by an atomic flag
// that the asking thread watches without a lock or a system call. Whoever
// waits spins a little first, since what it waits for usually comes within
// microseconds. The asking thread never sleeps on a helper: a line a helper
// has not finished soon (its core taken by other work) it evaluates itself.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "expr/expr.h"

namespace {

// Most helper threads; the asking thread keeps one core busy.
constexpr unsigned MaxWorkers = 3;

// Below this much work (points times operations) the lines are evaluated on
// the asking thread alone: waking helpers and handing lines over would cost
// more than they save (a torus mesh of 100 x 100 with normals, some 300,000,
// was slower with them).
constexpr std::size_t MinPointOperations = 1000000;

// The work of a block a helper takes at once (points times operations), some
// tens of microseconds: one take then costs a thousandth of it.
constexpr std::size_t BlockPointOperations = 50000;

// Lines the helpers take at most beyond the one asked for last, so that
// what waits to be used stays a few rows however large the grid; the asking
// thread wakes sleeping helpers each quarter of it.
constexpr int MaxLinesAhead = 64;
constexpr int WakeEvery = MaxLinesAhead / 4;

// How long a waiting thread spins before it sleeps, and how long the asking
// thread waits for a line a helper has taken before it evaluates it itself:
// a few lines' worth of work.
constexpr auto SpinTime = std::chrono::microseconds(50);
constexpr auto TakeOverTime = std::chrono::microseconds(100);

enum ExprLineState { LineWaiting, LineReady, LineHandedBack };

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Spins until done() or for at most limit; whether done() came true.
template <class Done>
bool SpinFor(std::chrono::microseconds limit, Done done)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
            CpuRelax();
        }
        if (std::chrono::steady_clock::now() >= end)
            return done();
    }
}

// Waits until value is no longer old: spinning first, then asleep until a
// notify_all on it.
void AwaitChange(const std::atomic<int>& value, int old)
{
    if (!SpinFor(SpinTime, [&] { return value.load(std::memory_order_acquire) != old; }))
        value.wait(old, std::memory_order_acquire);
}

// Waits until value is at least wanted, or stop is set: spinning first,
// then asleep between the notify_all calls on value.
void AwaitAtLeast(const std::atomic<int>& value, int wanted, const std::atomic<bool>& stop)
{
    auto done = [&] { return value.load(std::memory_order_acquire) >= wanted || stop.load(std::memory_order_acquire); };
    if (SpinFor(SpinTime, done))
        return;
    for (int seen = value.load(std::memory_order_acquire); !done(); seen = value.load(std::memory_order_acquire))
        value.wait(seen, std::memory_order_acquire);
}

}  // namespace

// The helper threads, kept from the first job list large enough for them
// until the process ends, asleep between job lists.
struct ExprHelperPool {
    std::mutex mutex;                  // guards current and joining it
    ExprLinesAhead* current = nullptr; // the job list the helpers work on, if any
    std::atomic<int> generation{0};    // changed whenever current is set
    std::atomic<int> working{0};       // helpers inside current
    unsigned helpers = 0;              // threads started

    // Each helper: wait for a job list, help with it, and again.
    void Run()
    {
        int seen = 0;
        for (;;) {
            AwaitChange(generation, seen);
            seen = generation.load(std::memory_order_acquire);
            ExprLinesAhead* job = nullptr;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                job = current;
                if (job != nullptr)
                    working.fetch_add(1, std::memory_order_relaxed);
            }
            if (job == nullptr)
                continue;
            job->Help();
            working.fetch_sub(1, std::memory_order_release);
            working.notify_all();
        }
    }
};

namespace {

// The pool, made with its threads by the first job list that wants helpers
// and never destroyed: its threads may be asleep in it while the program exits.
ExprHelperPool* HelperPool = nullptr;
std::once_flag HelperPoolMade;

ExprHelperPool& TheHelperPool()
{
    std::call_once(HelperPoolMade, [] {
        HelperPool = new ExprHelperPool;
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned wanted = cores > 1 ? std::min(cores - 1, MaxWorkers) : 0;
        try {
            for (; HelperPool->helpers < wanted; ++HelperPool->helpers)
                std::thread([] { HelperPool->Run(); }).detach();
        } catch (const std::system_error&) {
            // No more threads to be had: the others do what these would have.
        }
    });
    return *HelperPool;
}

}  // namespace

ExprLinesAhead::ExprLinesAhead(const ExprProgram& program, std::vector<ExprLineJob> jobs)
    : source_(program), program_(program), jobs_(std::move(jobs)), count_(static_cast<int>(jobs_.size())),
      lines_(jobs_.size()), state_(jobs_.size())
{
    std::size_t points = 0;
    for (const ExprLineJob& job : jobs_)
        points += job.Along.size();
    const std::size_t work = points * static_cast<std::size_t>(program.Operations());
    if (work < MinPointOperations || count_ < 2)
        return;
    ExprHelperPool& pool = TheHelperPool();
    if (pool.helpers == 0)
        return;
    const std::size_t lineWork = std::max<std::size_t>(work / jobs_.size(), 1);
    block_ = static_cast<int>(std::clamp<std::size_t>(BlockPointOperations / lineWork, 1, WakeEvery));
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.current != nullptr || pool.working.load(std::memory_order_relaxed) != 0) {
            block_ = 0;  // the helpers are another job list's
            return;
        }
        pool.current = this;
    }
    pool.generation.fetch_add(1, std::memory_order_release);
    pool.generation.notify_all();
}

ExprLinesAhead::~ExprLinesAhead()
{
    if (block_ == 0)
        return;
    stop_.store(true, std::memory_order_release);
    // Helpers held back by the bound look again, and see the stop.
    asked_.store(count_ + MaxLinesAhead, std::memory_order_release);
    asked_.notify_all();
    ExprHelperPool& pool = *HelperPool;
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        pool.current = nullptr;
    }
    for (int working = pool.working.load(std::memory_order_acquire); working != 0;
         working = pool.working.load(std::memory_order_acquire))
        AwaitChange(pool.working, working);
}

const ExprEvaluatedLine& ExprLinesAhead::Line(int q)
{
    // The line before is done with: its values go, unless a helper may still
    // be writing them (the asking thread took it over).
    if (q > 0 && !ownLast_)
        lines_[static_cast<std::size_t>(q - 1)] = ExprEvaluatedLine{};
    ownLast_ = false;
    if (block_ > 0) {
        asked_.store(q, std::memory_order_release);
        if (q % WakeEvery == 0)
            asked_.notify_all();
    }
    ExprEvaluatedLine& line = lines_[static_cast<std::size_t>(q)];
    // Lines are taken in order and asked for in order: one not taken yet is the next.
    int untaken = q;
    if (next_.compare_exchange_strong(untaken, q + 1, std::memory_order_acq_rel)) {
        Evaluate(program_, q, line);
        return line;
    }
    std::atomic<int>& state = state_[static_cast<std::size_t>(q)];
    if (SpinFor(TakeOverTime, [&] { return state.load(std::memory_order_acquire) != LineWaiting; }) &&
        state.load(std::memory_order_acquire) == LineReady)
        return line;
    // The helper is slow (its core busy with other work) or could not finish.
    Evaluate(program_, q, own_);
    ownLast_ = true;
    return own_;
}

void ExprLinesAhead::Evaluate(ExprProgram& program, int index, ExprEvaluatedLine& line) const
{
    const ExprLineJob& job = jobs_[static_cast<std::size_t>(index)];
    ExprParams params{};
    params[static_cast<std::size_t>(job.FixedLetter)] = job.Fixed;
    line.Result = program.EvalLine(params, job.AlongLetter, job.Along);
    line.Values.resize(static_cast<std::size_t>(program.Trees()));
    const auto good = static_cast<std::size_t>(line.Result.FaultAt);
    for (std::size_t k = 0; k < line.Values.size(); ++k) {
        const std::span<const double> values = program.Values(static_cast<int>(k)).first(good);
        line.Values[k].assign(values.begin(), values.end());
    }
}

// A helper's part: blocks of lines, taken in order, until none are left or
// the caller is done.
void ExprLinesAhead::Help()
{
    try {
        ExprProgram program = source_;
        while (!stop_.load(std::memory_order_acquire)) {
            int first = next_.load(std::memory_order_acquire);
            if (first >= count_)
                return;
            if (first >= asked_.load(std::memory_order_acquire) + MaxLinesAhead) {
                // Far enough ahead: on again once the caller has used a quarter.
                AwaitAtLeast(asked_, first - MaxLinesAhead + WakeEvery, stop_);
                continue;
            }
            const int end = std::min(first + block_, count_);
            if (!next_.compare_exchange_weak(first, end, std::memory_order_acq_rel))
                continue;
            for (int i = first; i < end; ++i) {
                try {
                    Evaluate(program, i, lines_[static_cast<std::size_t>(i)]);
                } catch (const std::bad_alloc&) {
                    // Short of memory: the rest of the block goes back to the
                    // asking thread, where a failure is what it would be
                    // without helpers.
                    for (int j = i; j < end; ++j)
                        state_[static_cast<std::size_t>(j)].store(LineHandedBack, std::memory_order_release);
                    return;
                }
                state_[static_cast<std::size_t>(i)].store(LineReady, std::memory_order_release);
            }
        }
    } catch (const std::bad_alloc&) {
        // No room for the helper's own program: it takes no lines.
    }
}
