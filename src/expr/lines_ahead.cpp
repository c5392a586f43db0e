// Lines of points evaluated by a compiled program ahead of their use, on the
// machine's other cores: the iso-lines of a redraw, the rows of a mesh. The
// program raises nothing and touches only its own buffers, so a line may be
// evaluated by any thread at any time before it is used; everything that
// shows (the stop check, the stored samples, the drawing, the file, a fault
// and its message) still happens on the asking thread, line after line.
#include <algorithm>
#include <new>
#include <system_error>

#include "expr/expr.h"

namespace {

// Most helper threads; the asking thread keeps one core busy.
constexpr unsigned MaxWorkers = 3;

// Below this much work (points times operations) the lines are evaluated on
// the asking thread alone: starting helpers and handing lines over would cost
// more than they save (a torus mesh of 100 x 100 with normals, some 300,000,
// was slower with them).
constexpr std::size_t MinPointOperations = 1000000;

// Lines the helpers evaluate at most beyond the one asked for last, so that
// what waits to be used stays a few rows however large the grid.
constexpr std::size_t MaxLinesAhead = 64;

}  // namespace

ExprLinesAhead::ExprLinesAhead(const ExprProgram& program, std::vector<ExprLineJob> jobs)
    : program_(program), jobs_(std::move(jobs)), lines_(jobs_.size()), ready_(jobs_.size(), false),
      handedBack_(jobs_.size(), false)
{
    std::size_t points = 0;
    for (const ExprLineJob& job : jobs_)
        points += job.Along.size();
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = cores > 1 ? std::min(cores - 1, MaxWorkers) : 0;
    if (points * static_cast<std::size_t>(program.Operations()) < MinPointOperations || jobs_.size() < 2)
        return;
    // Each helper evaluates with a program of its own, copied here before any runs.
    helperPrograms_.assign(workers, program);
    try {
        for (ExprProgram& helper : helperPrograms_)
            threads_.emplace_back([this, &helper] { Work(helper); });
    } catch (const std::system_error&) {
        // No more threads to be had: what the others do not take is evaluated on demand.
    }
}

ExprLinesAhead::~ExprLinesAhead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    lineAsked_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

const ExprEvaluatedLine& ExprLinesAhead::Line(int q)
{
    const auto index = static_cast<std::size_t>(q);
    std::unique_lock<std::mutex> lock(mutex_);
    // The line before is done with: its values go, and helpers may go further.
    if (index > 0)
        lines_[index - 1] = ExprEvaluatedLine{};
    asked_ = index;
    lineAsked_.notify_all();
    // Lines are taken in order and asked for in order: one not taken yet is the next.
    if (next_ <= index) {
        next_ = index + 1;
        lock.unlock();
        Evaluate(program_, index);
        lock.lock();
        ready_[index] = true;
    }
    lineReady_.wait(lock, [&] { return ready_[index] || handedBack_[index]; });
    if (!ready_[index]) {
        // A helper could not finish it.
        lock.unlock();
        Evaluate(program_, index);
        lock.lock();
        ready_[index] = true;
    }
    return lines_[index];
}

void ExprLinesAhead::Evaluate(ExprProgram& program, std::size_t index)
{
    const ExprLineJob& job = jobs_[index];
    ExprParams params{};
    params[static_cast<std::size_t>(job.FixedLetter)] = job.Fixed;
    ExprEvaluatedLine& line = lines_[index];
    line.Result = program.EvalLine(params, job.AlongLetter, job.Along);
    line.Values.resize(static_cast<std::size_t>(program.Trees()));
    const auto good = static_cast<std::size_t>(line.Result.FaultAt);
    for (std::size_t k = 0; k < line.Values.size(); ++k) {
        const std::span<const double> values = program.Values(static_cast<int>(k)).first(good);
        line.Values[k].assign(values.begin(), values.end());
    }
}

void ExprLinesAhead::Work(ExprProgram& program)
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        lineAsked_.wait(lock, [&] {
            return stop_ || next_ >= jobs_.size() || next_ < asked_ + MaxLinesAhead;
        });
        if (stop_ || next_ >= jobs_.size())
            return;
        const std::size_t index = next_++;
        lock.unlock();
        try {
            Evaluate(program, index);
        } catch (const std::bad_alloc&) {
            // Short of memory: the line goes back to the asking thread, where
            // a failure is what it would be without helpers.
            lock.lock();
            handedBack_[index] = true;
            lineReady_.notify_all();
            return;
        }
        lock.lock();
        ready_[index] = true;
        lineReady_.notify_all();
    }
}
