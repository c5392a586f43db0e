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
// microseconds. The asking thread never sleeps on a helper: a line of a
// block that its helper has not started yet it takes over, and one that a
// helper has not finished soon (its core taken by other work) it evaluates
// itself too. Nor does it wait for the helpers when it is done: what they
// use (the jobs with their values, the lines) is shared with them and goes
// with the last of them, so a helper whose core was taken in the middle of a
// line finishes it later without holding the caller up.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "expr/expr.h"
#include "platform/platform.h"

namespace {

// Most helper threads; the asking thread keeps one core busy.
constexpr unsigned MaxWorkers = 3;

// Below this much work (points times operations) the lines are evaluated on
// the asking thread alone: waking helpers and handing lines over would cost
// more than they save (a torus mesh of 100 x 100 with normals, some 300,000,
// was slower with them).
constexpr std::size_t MinPointOperations = 1000000;

// A helper's line is of use only when evaluating it costs the asking thread
// more than reading its values from the helper's core: where each value
// handed over (a tree's at a point) comes of fewer operations than this, as
// a surface of products of terms kept from line to line does (the torus:
// two multiplications for its three values), the asking thread is quicker
// alone, whatever the number of points (ExprHelpersPay).
constexpr std::size_t HandOverWork = 2;

// The work of a block a helper takes at once (points times operations), some
// tens of microseconds: one take then costs a thousandth of it.
constexpr std::size_t BlockPointOperations = 50000;

// Lines the helpers take at most beyond the one asked for last, so that
// what waits to be used stays a few rows however large the grid; the asking
// thread wakes sleeping helpers each quarter of it.
constexpr int MaxLinesAhead = 64;
constexpr int WakeEvery = MaxLinesAhead / 4;

// With helpers, the values of a line the asking thread is done with are not
// freed there: memory a helper allocated would be given back to that
// helper's allocator, which the asking thread may have to wait for. They go
// to the line this far on instead, which nobody evaluates before the line is
// used, since the helpers stay within MaxLinesAhead of the asking thread and
// a block is at most WakeEvery lines.
constexpr int RecycleDistance = MaxLinesAhead + WakeEvery + 1;

// How long a waiting thread spins before it sleeps, and how long the asking
// thread waits for a line a helper is evaluating before it evaluates it
// itself: a line's work or two.
constexpr auto SpinTime = std::chrono::microseconds(50);
constexpr auto TakeOverTime = std::chrono::microseconds(50);

// How long a helper out of lines spins for the next job list before it
// sleeps: a redraw that follows at once (a drag) finds it awake, and a longer
// spin showed no gain on a quiet or a busy machine, only cores kept busy.
constexpr auto IdleSpinTime = std::chrono::microseconds(200);

// A line's way: waiting, then started by a helper or taken over by the
// asking thread, then ready (or handed back by a helper short of memory).
enum ExprLineState { LineWaiting, LineStarted, LineTakenOver, LineReady, LineHandedBack };

// Waits until value is at least wanted, or stop is set: spinning first,
// then asleep between the notify_all calls on value.
void AwaitAtLeast(const std::atomic<int>& value, int wanted, const std::atomic<bool>& stop)
{
    auto done = [&] { return value.load(std::memory_order_acquire) >= wanted || stop.load(std::memory_order_acquire); };
    if (PlatformSpinFor(SpinTime, done))
        return;
    for (int seen = value.load(std::memory_order_acquire); !done(); seen = value.load(std::memory_order_acquire))
        value.wait(seen, std::memory_order_acquire);
}

std::size_t JobPoints(std::span<const ExprLineJob> jobs)
{
    std::size_t points = 0;
    for (const ExprLineJob& job : jobs)
        points += job.Along.size();
    return points;
}

}  // namespace

// A line and its ExprLineState, on a cache line of its own: the threads
// that write neighbouring lines do not slow each other down.
struct alignas(64) ExprLineSlot {
    std::atomic<int> state{LineWaiting};
    std::atomic<bool> spent{false};  // used, its values free for a later line
    ExprEvaluatedLine line;          // written by whoever took the line
};

// What a job list's helpers use, kept by each of them while it helps and by
// the asking thread's ExprLinesAhead.
struct ExprLinesAhead::Shared {
    Shared(const ExprProgram& program, std::vector<ExprLineJob> jobs);
    void Evaluate(ExprProgram& program, int index, ExprEvaluatedLine& line) const;
    void EvaluateInSlot(ExprProgram& program, int index);
    void Help();

    const ExprProgram source;              // copied by each helper, never run
    std::vector<std::vector<double>> alongs; // copies of the values along the lines
    std::vector<ExprLineJob> jobs;         // pointing into alongs
    int count = 0;                         // of the jobs
    int block = 0;                         // lines a helper takes at a time; 0 without helpers
    std::vector<ExprLineSlot> slots;       // one per job
    std::atomic<int> next{0};              // the first line nobody has taken
    std::atomic<int> asked{0};             // the line asked for last
    std::atomic<bool> stop{false};         // set when the caller is done
};

// The helper threads, kept from the first job list large enough for them
// until the process ends, asleep between job lists.
struct ExprHelperPool {
    std::mutex mutex;                                // guards current
    std::shared_ptr<ExprLinesAhead::Shared> current; // the job list the helpers work on, if any
    std::atomic<int> generation{0};                  // changed whenever current is set
    unsigned helpers = 0;                            // threads started

    // Each helper: wait for a job list, help with it, and again.
    void Run()
    {
        int seen = 0;
        for (;;) {
            PlatformAwaitChange(generation, seen, IdleSpinTime);
            seen = generation.load(std::memory_order_acquire);
            std::shared_ptr<ExprLinesAhead::Shared> job;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                job = current;
            }
            if (job != nullptr)
                job->Help();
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

ExprLinesAhead::Shared::Shared(const ExprProgram& program, std::vector<ExprLineJob> lineJobs)
    : source(program), jobs(std::move(lineJobs)), count(static_cast<int>(jobs.size())), slots(jobs.size())
{
    // The caller's values may go before a helper is done: each distinct run
    // of them (the lines mostly share a few) is copied once.
    std::vector<std::span<const double>> copied;
    for (ExprLineJob& job : jobs) {
        std::size_t k = 0;
        while (k < copied.size() && !(copied[k].data() == job.Along.data() && copied[k].size() == job.Along.size()))
            ++k;
        if (k == copied.size()) {
            copied.push_back(job.Along);
            alongs.emplace_back(job.Along.begin(), job.Along.end());
        }
        job.Along = alongs[k];
    }
}

bool ExprHelpersPay(const ExprProgram& program, std::span<const ExprLineJob> jobs)
{
    const std::size_t points = JobPoints(jobs);
    if (points * static_cast<std::size_t>(program.Operations()) < MinPointOperations || jobs.size() < 2)
        return false;
    std::size_t pointWork = 0;  // the work at every point, over the lines
    for (const ExprLineJob& job : jobs)
        pointWork += job.Along.size() * static_cast<std::size_t>(program.PointWork(job.AlongLetter));
    return pointWork >= HandOverWork * static_cast<std::size_t>(program.Trees()) * points;
}

ExprLinesAhead::ExprLinesAhead(const ExprProgram& program, std::vector<ExprLineJob> jobs)
    : shared_(std::make_shared<Shared>(program, std::move(jobs))), program_(program)
{
    Shared& shared = *shared_;
    const std::size_t work = JobPoints(shared.jobs) * static_cast<std::size_t>(program.Operations());
    if (work < MinPointOperations || shared.count < 2)
        return;
    ExprHelperPool& pool = TheHelperPool();
    if (pool.helpers == 0)
        return;
    const std::size_t lineWork = std::max<std::size_t>(work / shared.jobs.size(), 1);
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        if (pool.current != nullptr)
            return;  // the helpers are another job list's
        shared.block = static_cast<int>(std::clamp<std::size_t>(BlockPointOperations / lineWork, 1, WakeEvery));
        pool.current = shared_;
    }
    pool.generation.fetch_add(1, std::memory_order_release);
    pool.generation.notify_all();
}

ExprLinesAhead::~ExprLinesAhead()
{
    Shared& shared = *shared_;
    if (shared.block == 0)
        return;
    shared.stop.store(true, std::memory_order_release);
    // Helpers held back by the bound look again, and see the stop.
    shared.asked.store(shared.count + MaxLinesAhead, std::memory_order_release);
    shared.asked.notify_all();
    const std::lock_guard<std::mutex> lock(HelperPool->mutex);
    HelperPool->current = nullptr;
}

int ExprLinesAhead::Block() const
{
    return shared_->block;
}

const ExprEvaluatedLine& ExprLinesAhead::Line(int q)
{
    Shared& shared = *shared_;
    // The line before is done with: its values go (to a later line, with
    // helpers), unless a helper may still be writing them (the asking thread
    // evaluated it beside the helper).
    if (q > 0 && !ownLast_) {
        ExprLineSlot& used = shared.slots[static_cast<std::size_t>(q - 1)];
        if (shared.block > 0)
            used.spent.store(true, std::memory_order_release);
        else
            used.line = ExprEvaluatedLine{};
    }
    ownLast_ = false;
    if (shared.block > 0) {
        shared.asked.store(q, std::memory_order_release);
        if (q % WakeEvery == 0)
            shared.asked.notify_all();
    }
    ExprLineSlot& slot = shared.slots[static_cast<std::size_t>(q)];
    ExprEvaluatedLine& line = slot.line;
    // Lines are taken in order and asked for in order: one not taken yet is the next.
    int untaken = q;
    if (shared.next.compare_exchange_strong(untaken, q + 1, std::memory_order_acq_rel)) {
        shared.EvaluateInSlot(program_, q);
        return line;
    }
    // In a helper's block: taken over unless the helper has started it.
    std::atomic<int>& state = slot.state;
    int waiting = LineWaiting;
    if (state.compare_exchange_strong(waiting, LineTakenOver, std::memory_order_acq_rel)) {
        shared.EvaluateInSlot(program_, q);
        return line;
    }
    if (PlatformSpinFor(TakeOverTime, [&] { return state.load(std::memory_order_acquire) != LineStarted; }) &&
        state.load(std::memory_order_acquire) == LineReady)
        return line;
    // The helper is slow (its core busy with other work) or could not finish.
    shared.Evaluate(program_, q, own_);
    ownLast_ = true;
    return own_;
}

void ExprLinesAhead::Shared::Evaluate(ExprProgram& program, int index, ExprEvaluatedLine& line) const
{
    const ExprLineJob& job = jobs[static_cast<std::size_t>(index)];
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

// Evaluates line index into its slot, in the values of the line
// RecycleDistance before when that one is spent.
void ExprLinesAhead::Shared::EvaluateInSlot(ExprProgram& program, int index)
{
    ExprEvaluatedLine& line = slots[static_cast<std::size_t>(index)].line;
    if (index >= RecycleDistance) {
        ExprLineSlot& spent = slots[static_cast<std::size_t>(index - RecycleDistance)];
        if (spent.spent.exchange(false, std::memory_order_acq_rel))
            line.Values = std::move(spent.line.Values);
    }
    Evaluate(program, index, line);
}

// A helper's part: blocks of lines, taken in order, until none are left or
// the caller is done.
void ExprLinesAhead::Shared::Help()
{
    try {
        ExprProgram program = source;
        while (!stop.load(std::memory_order_acquire)) {
            int first = next.load(std::memory_order_acquire);
            if (first >= count)
                return;
            if (first >= asked.load(std::memory_order_acquire) + MaxLinesAhead) {
                // Far enough ahead: on again once the caller has used a quarter.
                AwaitAtLeast(asked, first - MaxLinesAhead + WakeEvery, stop);
                continue;
            }
            const int end = std::min(first + block, count);
            if (!next.compare_exchange_weak(first, end, std::memory_order_acq_rel))
                continue;
            for (int i = first; i < end; ++i) {
                ExprLineSlot& slot = slots[static_cast<std::size_t>(i)];
                int waiting = LineWaiting;
                if (!slot.state.compare_exchange_strong(waiting, LineStarted, std::memory_order_acq_rel))
                    continue;  // the asking thread has taken it over
                try {
                    EvaluateInSlot(program, i);
                } catch (const std::bad_alloc&) {
                    // Short of memory: the line goes back to the asking thread,
                    // where a failure is what it would be without helpers, and
                    // the rest of the block is taken over there.
                    slot.state.store(LineHandedBack, std::memory_order_release);
                    return;
                }
                slot.state.store(LineReady, std::memory_order_release);
            }
        }
    } catch (const std::bad_alloc&) {
        // No room for the helper's own program: it takes no lines.
    }
}
