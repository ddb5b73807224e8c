// The analysis worker runs jobs one after another away from the caller's thread, and its end
// stops the running job and waits for it however long it takes, never ending a thread by force.
#include "AnalysisWorker.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using qarv::zoxt::AnalysisWorker;

namespace
{
// Whether what the worker's thread promised came within the tests' deadline.
bool cameInTime(std::promise<void>& promise)
{
    return promise.get_future().wait_for(std::chrono::milliseconds(morvane_test::deadlineMs()))
           == std::future_status::ready;
}
} // namespace

TEST(AnalysisWorker, RunsJobsInOrderAwayFromTheCallersThread)
{
    std::vector<int> order;
    std::promise<void> done;
    std::thread::id jobThread;
    {
        AnalysisWorker worker;
        for (int i = 0; i < 3; ++i)
            worker.addJob([&order, &jobThread, i](const AnalysisWorker::StopRequest& shouldStop) {
                EXPECT_FALSE(shouldStop());
                jobThread = std::this_thread::get_id();
                order.push_back(i);
            });
        worker.addJob([&done](const AnalysisWorker::StopRequest&) { done.set_value(); });
        ASSERT_TRUE(cameInTime(done)) << "the worker did not run its jobs";
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_NE(jobThread, std::this_thread::get_id());
}

// The running job sees the stop request and may take longer than the framework's thread pool
// would wait (half a second) to finish; the worker's end waits for it, and the jobs behind it
// never start.
TEST(AnalysisWorker, ItsEndStopsTheRunningJobWaitsForItAndDropsTheRest)
{
    std::promise<void> started;
    std::atomic<bool> sawStop{false}, finished{false}, laterJobRan{false};
    {
        AnalysisWorker worker;
        worker.addJob([&](const AnalysisWorker::StopRequest& shouldStop) {
            started.set_value();
            while (!shouldStop())
                std::this_thread::yield();
            sawStop = true;
            // Cleaning up after the stop request takes a while.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            finished = true;
        });
        worker.addJob([&](const AnalysisWorker::StopRequest&) { laterJobRan = true; });
        ASSERT_TRUE(cameInTime(started)) << "the worker did not start the job";
    }
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(finished);
    EXPECT_FALSE(laterJobRan);
}

TEST(AnalysisWorker, AWorkerThatNeverHadAJobEndsAtOnce)
{
    AnalysisWorker worker;
}
