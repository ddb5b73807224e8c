#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace qarv::zoxt
{

// The processor's background thread for recording analysis: jobs run one at a time, in the
// order they were added, on a thread started with the first of them.
//
// Destroying the worker asks the running job to stop (the job polls the stop request it is
// given), drops the jobs not yet started and then waits for the thread to end, however long
// that takes. The framework's thread pool instead ends a thread by force when it has not
// stopped within half a second of being asked, which a busy machine can cause even for a
// thread with nothing to do: a thread cancelled inside a wait terminates the whole process,
// the host's with it.
class AnalysisWorker
{
public:
    using StopRequest = std::function<bool()>;
    using Job = std::function<void(const StopRequest& shouldStop)>;

    AnalysisWorker() = default;
    ~AnalysisWorker();

    // Any thread.
    void addJob(Job job);

    // For tests: when set before the first job is added, the worker thread hands each job and
    // its stop request to this instead of running the job itself, so a test can see a job start
    // and end and hold it at a point it chooses.
    std::function<void(const Job& job, const StopRequest& shouldStop)> runJobForTests;

private:
    void run();

    std::mutex mutex;
    std::condition_variable jobsAdded;
    std::deque<Job> jobs;  // guarded by mutex
    // Set under mutex, so the waiting thread cannot miss it; read without it by the running job.
    std::atomic<bool> closing{false};
    std::thread thread;  // guarded by mutex until it is joined

    AnalysisWorker(const AnalysisWorker&) = delete;
    AnalysisWorker& operator=(const AnalysisWorker&) = delete;
};

} // namespace qarv::zoxt
