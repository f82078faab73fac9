/*
 * Tests the job scheduler through small jobs that count their runs and answer a known value. The
 * usual path is BeginGroup, one SubmitJob for each item, then WaitForGroup, after which results
 * can be read and the group can be reserved again. RunGroupAndCheck takes that path with and
 * without workers, from several threads at once, and while the only worker is blocked. The other
 * tests hold the limits: how many groups and jobs fit, which group IDs are refused, and how many
 * workers a processor count gives.
 */
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// One unit of work: counts its runs (a plain int, so a double run races under the thread sanitizer)
// and answers a value derived from its index.
struct Item
{
    int index = 0;
    int runs = 0;
    // RunItem never answers -1 for an index of zero or more, so a result that was not written
    // shows up.
    int32_t result = -1;
};

// The answer is returned, not stored here; the scheduler writes it to the result pointer given to
// SubmitJob.
int32_t RunItem(void* data)
{
    Item& item = *static_cast<Item*>(data);
    ++item.runs;
    return item.index * 3 + 1;
}

// Runs a group of count items and checks each ran once with its result in place.
void RunGroupAndCheck(JobScheduler& scheduler, int count)
{
    // Sized once and never grown, since the submitted jobs hold pointers into it until the wait
    // returns.
    std::vector<Item> items(count);
    const JobScheduler::JobGroupID group = scheduler.BeginGroup(count);
    ASSERT_GE(group, 0);
    for (int i = 0; i < count; ++i)
    {
        items[i].index = i;
        ASSERT_TRUE(scheduler.SubmitJob(group, RunItem, &items[i], &items[i].result));
    }
    // Only after this may the items be read without a lock.
    scheduler.WaitForGroup(group);
    for (const Item& item : items)
    {
        ASSERT_EQ(item.runs, 1) << item.index;
        ASSERT_EQ(item.result, item.index * 3 + 1) << item.index;
    }
}

// Keeps the thread that runs it busy until the test signals the semaphore.
int32_t WaitOnSemaphore(void* data)
{
    static_cast<Semaphore*>(data)->WaitForSignal();
    return 0;
}
} // namespace

TEST(JobScheduler, WithoutWorkersJobsRunInsideSubmit)
{
    ConsoleCapture console;
    JobScheduler scheduler(0, 4);
    EXPECT_EQ(scheduler.GetThreadCount(), 0);
    Item item;
    item.index = 5;
    const JobScheduler::JobGroupID group = scheduler.BeginGroup(1);
    ASSERT_TRUE(scheduler.SubmitJob(group, RunItem, &item, &item.result));
    // Checked before the wait, which proves that the submit itself ran the job. The result is 5 *
    // 3 + 1 = 16.
    EXPECT_EQ(item.runs, 1);
    EXPECT_EQ(item.result, 16);
    scheduler.WaitForGroup(group);
    // The wait must not run a finished job again.
    EXPECT_EQ(item.runs, 1);
    RunGroupAndCheck(scheduler, 10);
    EXPECT_EQ(console.Text(), "");
}

TEST(JobScheduler, ResultsAreInPlaceWhenTheWaitReturns)
{
    ConsoleCapture console;
    // The rounds alternate between 5 and 700 jobs; 700 takes three steps of 256 records, so groups
    // are reused with both small and large needs.
    JobScheduler scheduler(3, 4);
    EXPECT_EQ(scheduler.GetThreadCount(), 3);
    // Groups are reused round after round, with more jobs than one capacity step.
    for (int round = 0; round < 20; ++round)
        RunGroupAndCheck(scheduler, round % 2 ? 700 : 5);
    EXPECT_EQ(console.Text(), "");
}

TEST(JobScheduler, CallersOnSeveralThreadsShareTheWorkers)
{
    ConsoleCapture console;
    // Four groups for four callers: each holds one group at a time, so no BeginGroup is refused.
    JobScheduler scheduler(2, 4);
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 10; ++round)
                RunGroupAndCheck(scheduler, 300);
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(console.Text(), "");
}

TEST(JobScheduler, WaitingCallerRunsItsJobsWhileEveryWorkerIsBusy)
{
    JobScheduler scheduler(1, 4);
    Semaphore release;
    const JobScheduler::JobGroupID blocked = scheduler.BeginGroup(1);
    // Passes no result pointer, as the answer is not needed.
    ASSERT_TRUE(scheduler.SubmitJob(blocked, WaitOnSemaphore, &release, nullptr));
    RunGroupAndCheck(scheduler, 50);
    // Signalled only after the 50 jobs are done, so they could not count on the worker being
    // released. Waiting for the blocked group before this signal would never end.
    release.Signal();
    scheduler.WaitForGroup(blocked);
}

TEST(JobScheduler, FifthGroupIsRefusedAndBadGroupIDsAreRejected)
{
    ConsoleCapture console;
    JobScheduler scheduler(2, 4);
    JobScheduler::JobGroupID groups[4];
    for (JobScheduler::JobGroupID& group : groups)
    {
        group = scheduler.BeginGroup(0);
        EXPECT_GE(group, 0);
    }
    EXPECT_EQ(scheduler.BeginGroup(1), -1);
    EXPECT_NE(console.Text().find("JobScheduler: too many job groups\n"), std::string::npos);

    Item item;
    // The IDs just outside the valid range of 0 to 3.
    for (JobScheduler::JobGroupID bad : {-1, 4})
    {
        ConsoleCapture badConsole;
        EXPECT_FALSE(scheduler.SubmitJob(bad, RunItem, &item, nullptr));
        scheduler.WaitForGroup(bad);
        const std::string text = badConsole.Text();
        // The submit and the wait each log the message, so a second search starts one character
        // past the first match.
        const size_t first = text.find("Invalid job group ID\n");
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(text.find("Invalid job group ID\n", first + 1), std::string::npos) << "the wait is refused too";
    }
    EXPECT_EQ(item.runs, 0);

    // Groups reserved for no job and waited on free themselves.
    for (JobScheduler::JobGroupID group : groups)
        scheduler.WaitForGroup(group);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(scheduler.BeginGroup(0), i);
}

TEST(JobScheduler, GroupThatIsNotReservedIsRefused)
{
    ConsoleCapture console;
    JobScheduler scheduler(2, 4);
    RunGroupAndCheck(scheduler, 3);
    // Group 0 was freed by the wait: neither a submit nor a second wait may touch it.
    Item item;
    EXPECT_FALSE(scheduler.SubmitJob(0, RunItem, &item, nullptr));
    scheduler.WaitForGroup(0);
    EXPECT_EQ(item.runs, 0);
    // Reserved for one job but given none: the wait still returns, so it depends on the jobs
    // submitted and not on the number reserved.
    EXPECT_EQ(scheduler.BeginGroup(1), 0);
    scheduler.WaitForGroup(0);
    const std::string text = console.Text();
    const size_t first = text.find("Invalid job group ID\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Invalid job group ID\n", first + 1), std::string::npos);
}

TEST(JobScheduler, JobBeyondTheGroupsCapacityIsRefused)
{
    ConsoleCapture console;
    JobScheduler scheduler(2, 4);
    // Capacity is reserved in steps of 256 records.
    std::vector<Item> items(257);
    // Asking for one job reserves a full step, so 256 submits succeed and the 257th is refused.
    const JobScheduler::JobGroupID group = scheduler.BeginGroup(1);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(group, RunItem, &items[i], nullptr));
    EXPECT_FALSE(scheduler.SubmitJob(group, RunItem, &items[256], nullptr));
    // The refused job must not be counted as pending, or this wait would not end.
    scheduler.WaitForGroup(group);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(items[i].runs, 1);
    EXPECT_EQ(items[256].runs, 0);
    EXPECT_NE(console.Text().find("JobScheduler: too many jobs submitted to a job group\n"), std::string::npos);
}

TEST(JobScheduler, WorkerCountIsProcessorsLessOneUpTo128)
{
    struct Case
    {
        int processors;
        int workers;
    };
    // One processor is left to the caller and the rest is capped: 200 gives 199, cut to 128, while
    // 129 gives exactly 128 and 128 gives 127.
    const Case cases[] = {{200, 128}, {129, 128}, {128, 127}, {8, 7}, {2, 1}, {1, 0}, {0, 0}, {-1, 0}};
    // The count may be negative when there are no processors to speak of; max reads that as no
    // workers.
    for (const Case& c : cases)
        EXPECT_EQ(std::max(JobSchedulerThreadCount(c.processors), 0), c.workers) << c.processors;

    ConsoleCapture console;
    for (const Case& c : {Case{200, 128}, Case{2, 1}, Case{1, 0}})
    {
        // Called again without a destroy in between: each call has to replace the previous
        // scheduler, as the thread count shows.
        CreateJobScheduler(c.processors);
        EXPECT_EQ(GetJobScheduler().GetThreadCount(), c.workers) << c.processors;
        EXPECT_EQ(GetJobScheduler().GetGroupCount(), 4);
        RunGroupAndCheck(GetJobScheduler(), 300);
    }
    DestroyJobScheduler();
    // Without a global scheduler jobs still run, inline.
    EXPECT_EQ(GetJobScheduler().GetThreadCount(), 0);
    RunGroupAndCheck(GetJobScheduler(), 3);
    EXPECT_EQ(console.Text(), "");
}
