// The evaluation of a sampling's iso-lines ahead of their drawing, on the
// machine's other cores. Evaluating a line with the compiled program touches
// nothing but the program's own buffers (no parameter table, no flag, no
// fault is raised), so lines may be evaluated in any order and at any time
// before they are drawn; everything that shows (the stop check, the stored
// samples, the drawing, a fault and its message) still happens on the
// drawing's thread, line after line, as it always did.
#include <algorithm>
#include <new>
#include <system_error>
#include <thread>

#include "view/view_internal.h"

namespace {

// Most helper threads; the drawing itself keeps one core busy.
constexpr unsigned MaxWorkers = 3;

// Below this many points in all a sampling is evaluated on the drawing's
// thread alone: starting helpers would cost more than they save.
constexpr std::size_t MinPointsForWorkers = 20000;

}  // namespace

ViewLinesAhead::ViewLinesAhead(const ExprProgram& program, std::vector<ViewLineJob> jobs)
    : program_(program), jobs_(std::move(jobs)), lines_(jobs_.size()), ready_(jobs_.size(), false),
      handedBack_(jobs_.size(), false)
{
    std::size_t points = 0;
    for (const ViewLineJob& job : jobs_)
        points += job.along->size();
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = cores > 1 ? std::min(cores - 1, MaxWorkers) : 0;
    if (points < MinPointsForWorkers || jobs_.size() < 2)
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

ViewLinesAhead::~ViewLinesAhead()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    for (std::thread& thread : threads_)
        thread.join();
}

const ViewEvaluatedLine& ViewLinesAhead::Line(int q)
{
    const auto index = static_cast<std::size_t>(q);
    std::unique_lock<std::mutex> lock(mutex_);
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

void ViewLinesAhead::Evaluate(ExprProgram& program, std::size_t index)
{
    const ViewLineJob& job = jobs_[index];
    ExprParams params{};
    params[static_cast<std::size_t>(job.fixedLetter)] = job.fixed;
    ViewEvaluatedLine& line = lines_[index];
    line.result = program.EvalLine(params, job.alongLetter, *job.along);
    for (std::size_t k = 0; k < line.values.size(); ++k) {
        const std::span<const double> values = program.Values(static_cast<int>(k));
        line.values[k].assign(values.begin(), values.end());
    }
}

void ViewLinesAhead::Work(ExprProgram& program)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && next_ < jobs_.size()) {
        const std::size_t index = next_++;
        lock.unlock();
        try {
            Evaluate(program, index);
        } catch (const std::bad_alloc&) {
            // Short of memory: the line goes back to the drawing's thread,
            // where a failure is what it would be without helpers.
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
