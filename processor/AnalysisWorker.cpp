/*
 * Runs queued jobs one at a time on a thread started with the first job. addJob enqueues a job and
 * wakes the thread, run pops jobs under the mutex and runs them unlocked, and the destructor sets
 * closing, clears the queue and joins.
 */
#include "AnalysisWorker.h"

namespace qarv::zoxt
{

AnalysisWorker::~AnalysisWorker()
{
    {
        const std::lock_guard<std::mutex> hold(mutex);
        closing = true;
        jobs.clear();
    }
    jobsAdded.notify_all();
    if (thread.joinable())
        thread.join();
}

void AnalysisWorker::addJob(Job job)
{
    {
        const std::lock_guard<std::mutex> hold(mutex);
        // Checked under the lock, so no job and no thread is added once the destructor has
        // started.
        if (closing)
            return;
        jobs.push_back(std::move(job));
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
    }
    jobsAdded.notify_one();
}

void AnalysisWorker::run()
{
    const StopRequest shouldStop = [this] { return closing.load(); };
    for (;;)
    {
        Job job;
        {
            std::unique_lock<std::mutex> hold(mutex);
            jobsAdded.wait(hold, [this] { return closing || !jobs.empty(); });
            // Closing wins over pending jobs, which the destructor has already cleared.
            if (closing)
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        if (runJobForTests)
            runJobForTests(job, shouldStop);
        else
            job(shouldStop);
    }
}

} // namespace qarv::zoxt
