#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

/// Thrown by `ParallelForWithState` when its caller asked it to stop.
struct TParallelStopped {};

/// Runs `mWork(i)` for every i in [0, mCount) on up to one thread per core and
/// returns when all are done. Each worker first calls `mMakeState()` once, so
/// a worker can own a handle that must not be shared between threads (a PDF
/// document, a TIFF file). The first exception thrown by any call is rethrown
/// here after every worker has stopped; the remaining items are skipped.
///
/// `mOnCaller`, when given, is called on the calling thread before any work
/// starts and before each item that thread takes when more items have been
/// finished since (by every thread), with that number; when it returns false
/// no further item starts and TParallelStopped is thrown once the workers
/// have stopped. The first call comes before the other threads start, so a
/// short run that they finish alone is still reported and can be stopped.
template <typename TState, typename TMake, typename TWork>
void ParallelForWithState(int mCount, TMake mMakeState, TWork mWork,
                          const std::function<bool(int mDone)> &mOnCaller = {}) {
    if (mCount <= 0)
        return;
    const int threads = std::max(1, std::min<int>(mCount, int(std::thread::hardware_concurrency())));
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr firstError;
    std::mutex errorLock;
    const std::thread::id caller = std::this_thread::get_id();
    int reported = 0; // touched by the calling thread only
    if (mOnCaller && !mOnCaller(reported))
        throw TParallelStopped();
    auto worker = [&] {
        try {
            TState state = mMakeState();
            const bool reports = mOnCaller && std::this_thread::get_id() == caller;
            for (int i = next++; i < mCount && !failed; i = next++) {
                if (reports && done != reported && !mOnCaller(reported = done))
                    throw TParallelStopped();
                mWork(state, i);
                ++done;
            }
        } catch (...) {
            std::lock_guard<std::mutex> guard(errorLock);
            if (!firstError)
                firstError = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(worker);
    worker();
    for (auto &thread : pool)
        thread.join();
    if (firstError)
        std::rethrow_exception(firstError);
}

/// `ParallelForWithState` for work that needs no per-thread state.
inline void ParallelFor(int mCount, const std::function<void(int)> &mWork) {
    ParallelForWithState<int>(
        mCount, [] { return 0; }, [&](int &, int mIndex) { mWork(mIndex); });
}

/// The caller's hook of `ParallelForWithState` for a load's progress over
/// `mCount` items; empty when there is no progress to report.
template <typename TProgress> std::function<bool(int)> ProgressOnCaller(const TProgress &mProgress, int mCount) {
    if (!mProgress)
        return {};
    return [&mProgress, mCount](int mDone) { return mProgress(mDone, mCount); };
}
