// The renderer's threads: the cores are helper threads, started once and
// kept, and the thread that asks for the work. Each round of pieces is woken
// by a change of an atomic generation and ends when no helper is inside it
// any more; a helper spins a little before it sleeps, so that the next
// round, which follows within microseconds, finds it awake.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "shade/shade_internal.h"

namespace {

// How long a waiting thread spins before it sleeps: the rounds of a picture
// follow each other within microseconds, pictures of a drag every few
// milliseconds.
constexpr auto ShadeSpinTime = std::chrono::microseconds(100);

// The renderer's helper threads, made with them by the first work that wants
// them and never destroyed: they may be asleep in it while the program exits.
//
// A round of work is open from its publication until the asking thread has
// run out of pieces. A helper counts itself inside before it looks whether
// a round is open and leaves after its last piece; the asking thread closes
// the round and then waits until no helper is inside, so that a helper that
// wakes late sees the round closed and touches nothing of it.
class ShadeCrew {
public:
    static ShadeCrew& Get()
    {
        static ShadeCrew* const crew = [] {
            auto* made = new ShadeCrew;
            made->Start();
            return made;
        }();
        return *crew;
    }

    int Helpers() const { return helpers_; }

    // Runs the pieces with up to helpers of the crew; false (and nothing
    // run) when another thread's work has it.
    bool Run(int helpers, int pieces, ShadePieceRun run, const void* work)
    {
        if (busy_.exchange(true))
            return false;
        run_ = run;
        work_ = work;
        pieces_ = pieces;
        wanted_ = helpers;
        failure_ = nullptr;
        next_.store(0);
        open_.store(true);
        generation_.fetch_add(1);
        generation_.notify_all();
        Take(0);
        open_.store(false);
        for (int inside = inside_.load(); inside != 0; inside = inside_.load())
            PlatformAwaitChange(inside_, inside, ShadeSpinTime);
        const std::exception_ptr failure = failure_;
        busy_.store(false);
        if (failure != nullptr)
            std::rethrow_exception(failure);
        return true;
    }

private:
    void Start()
    {
        const int wanted = ShadeThreadCount(0) - 1;
        try {
            for (; helpers_ < wanted; ++helpers_)
                std::thread([this, index = helpers_] { Help(index); }).detach();
        } catch (const std::system_error&) {
            // No more threads to be had: the others do what these would have.
        }
    }

    void Help(int index)
    {
        int seen = generation_.load();
        for (;;) {
            PlatformAwaitChange(generation_, seen, ShadeSpinTime);
            seen = generation_.load();
            inside_.fetch_add(1);
            if (open_.load() && index < wanted_)
                Take(index + 1);
            if (inside_.fetch_sub(1) == 1)
                inside_.notify_all();
        }
    }

    // Pieces until none are left; the first exception stops the round.
    void Take(int worker)
    {
        try {
            for (int piece = next_++; piece < pieces_; piece = next_++)
                run_(work_, piece, worker);
        } catch (...) {
            next_.store(pieces_);
            const std::lock_guard<std::mutex> lock(failureMutex_);
            if (failure_ == nullptr)
                failure_ = std::current_exception();
        }
    }

    std::atomic<bool> busy_{false};  // set while a thread's work has the crew, even for work inside it
    std::atomic<int> generation_{0};
    std::atomic<bool> open_{false};
    std::atomic<int> inside_{0};
    std::atomic<int> next_{0};
    // The round's work, set while no helper is inside.
    ShadePieceRun run_ = nullptr;
    const void* work_ = nullptr;
    int pieces_ = 0;
    int wanted_ = 0;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
    int helpers_ = 0;
};

}  // namespace

int ShadeThreadCount(int threads)
{
    if (threads > 0)
        return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

int ShadePieceCount(int threads, int count)
{
    return std::min(count, 8 * ShadeThreadCount(threads));
}

int ShadeWorkerCount(int threads)
{
    const int wanted = ShadeThreadCount(threads);
    return wanted > 1 ? std::min(wanted, 1 + ShadeCrew::Get().Helpers()) : 1;
}

void ShadeInParallelRun(int threads, int pieces, ShadePieceRun run, const void* work)
{
    const int helpers = std::min(ShadeWorkerCount(threads), pieces) - 1;
    if (helpers > 0 && ShadeCrew::Get().Run(helpers, pieces, run, work))
        return;
    for (int piece = 0; piece < pieces; ++piece)
        run(work, piece, 0);
}

