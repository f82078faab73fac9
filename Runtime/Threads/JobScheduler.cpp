#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Job arrays grow in steps of this many records and are kept across reservations.
const int kJobCapacityStep = 256;
const int kMaxWorkerThreads = 128;
const int kJobGroupCount = 4;

std::atomic<JobScheduler*> gJobScheduler{nullptr};
} // namespace

struct JobScheduler::JobInfo
{
    JobFunction function;
    void* userData;
    int32_t* result;
};

struct JobScheduler::JobGroup
{
    // -1 free; 1 when reserved, +1 per submitted job, -1 per finished job; the wait removes the
    // reservation's 1 and, once the jobs are done, takes it from 0 back to -1.
    std::atomic<int> state{-1};
    // Workers whose current group this is. Under the scheduler lock.
    int attachedWorkers = 0;
    std::atomic<int> nextJob{0};
    std::atomic<int> jobCount{0};
    // Its size is the capacity. Resized only in BeginGroup, while no worker can read it.
    std::vector<JobInfo> jobs;
    // Signalled by the job whose finishing brings the state to 0 after the wait began.
    Semaphore doneSemaphore;
};

namespace
{
// Lock-free: each job index is won by exactly one compare-and-swap.
bool TakeJob(JobScheduler::JobGroup& group, JobScheduler::JobInfo& job)
{
    int next = group.nextJob.load(std::memory_order_acquire);
    while (next < group.jobCount.load(std::memory_order_acquire))
    {
        if (group.nextJob.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            job = group.jobs[next];
            return true;
        }
    }
    return false;
}
} // namespace

JobScheduler::JobScheduler(int threadCount, int groupCount, int processor)
    : m_Groups(new JobGroup[groupCount > 0 ? groupCount : 0]), m_GroupCount(groupCount > 0 ? groupCount : 0),
      m_ThreadCount(threadCount > 0 ? threadCount : 0)
{
    if (m_ThreadCount == 0)
        return;
    m_Threads.reset(new Thread[m_ThreadCount]);
    for (int i = 0; i < m_ThreadCount; ++i)
    {
        m_Threads[i].SetName("IlvarWorker");
        m_Threads[i].Run(WorkerLoop, this, 0, processor >= 0 ? processor + i : -1);
    }
}

JobScheduler::~JobScheduler()
{
    if (m_ThreadCount == 0)
        return;
    m_Quit.store(true, std::memory_order_seq_cst);
    for (int i = 0; i < m_ThreadCount; ++i)
        m_WorkSemaphore.Signal();
    for (int i = 0; i < m_ThreadCount; ++i)
        m_Threads[i].WaitForExit(true);
    m_Threads.reset();
}

int32_t JobScheduler::WorkerLoop(void* data)
{
    JobScheduler& scheduler = *static_cast<JobScheduler*>(data);
    int currentGroup = -1;
    while (!scheduler.m_Quit.load(std::memory_order_acquire))
    {
        JobInfo job;
        if (scheduler.FetchJob(currentGroup, job))
        {
            scheduler.ExecuteJob(scheduler.m_Groups[currentGroup], job);
        }
        else
        {
            scheduler.m_SleepingWorkers.fetch_add(1, std::memory_order_acq_rel);
            scheduler.m_WorkSemaphore.WaitForSignal();
        }
    }
    return 0;
}

bool JobScheduler::FetchJob(int& currentGroup, JobInfo& job)
{
    // A worker attached to the hinted group keeps taking from it without the lock; being
    // attached keeps BeginGroup from resetting that group meanwhile.
    if (currentGroup >= 0 && currentGroup == m_GroupHint.load(std::memory_order_relaxed) && TakeJob(m_Groups[currentGroup], job))
        return true;

    m_Lock.Lock();
    if (currentGroup >= 0)
        m_Groups[currentGroup].attachedWorkers--;
    const int hint = m_GroupHint.load(std::memory_order_relaxed);
    for (int i = 0; i < m_GroupCount; ++i)
    {
        const int index = (hint + i) % m_GroupCount;
        if (TakeJob(m_Groups[index], job))
        {
            m_Groups[index].attachedWorkers++;
            m_GroupHint.store(index, std::memory_order_relaxed);
            currentGroup = index;
            m_Lock.Unlock();
            return true;
        }
    }
    currentGroup = -1;
    m_Lock.Unlock();
    return false;
}

void JobScheduler::ExecuteJob(JobGroup& group, const JobInfo& job)
{
    const int32_t result = job.function(job.userData);
    // The release of the state decrement below publishes the result to the waiter.
    if (job.result != nullptr)
        *job.result = result;
    if (group.state.fetch_sub(1, std::memory_order_acq_rel) - 1 == 0)
        group.doneSemaphore.Signal();
}

JobScheduler::JobGroupID JobScheduler::BeginGroup(int maxJobs)
{
    m_Lock.Lock();
    // Prefer a group no worker looks at any more; otherwise wait below for its workers to leave.
    int chosen = -1;
    for (int i = 0; i < m_GroupCount && chosen < 0; ++i)
        if (m_Groups[i].state.load(std::memory_order_acquire) == -1 && m_Groups[i].attachedWorkers == 0)
            chosen = i;
    for (int i = 0; i < m_GroupCount && chosen < 0; ++i)
        if (m_Groups[i].state.load(std::memory_order_acquire) == -1)
            chosen = i;
    if (chosen < 0)
    {
        m_Lock.Unlock();
        ErrorString("JobScheduler: too many job groups");
        return -1;
    }

    JobGroup& group = m_Groups[chosen];
    group.state.store(1, std::memory_order_release);
    // Attached workers find the group empty on their next look and detach under the lock.
    while (group.attachedWorkers != 0)
    {
        m_Lock.Unlock();
        std::this_thread::yield();
        m_Lock.Lock();
    }
    group.nextJob.store(0, std::memory_order_relaxed);
    group.jobCount.store(0, std::memory_order_relaxed);
    const int64_t wanted = std::max(maxJobs, 0);
    const int64_t capacity = (wanted + kJobCapacityStep - 1) / kJobCapacityStep * kJobCapacityStep;
    if (capacity > static_cast<int64_t>(group.jobs.size()))
        group.jobs.resize(static_cast<size_t>(capacity));
    m_Lock.Unlock();
    return chosen;
}

bool JobScheduler::IsReservedGroup(JobGroupID group) const
{
    // Reserved and not yet waited for: the reservation's 1 keeps the state at 1 or more.
    return group >= 0 && group < m_GroupCount && m_Groups[group].state.load(std::memory_order_acquire) >= 1;
}

bool JobScheduler::SubmitJob(JobGroupID groupID, JobFunction function, void* userData, int32_t* result)
{
    if (m_ThreadCount == 0)
    {
        const int32_t value = function(userData);
        if (result != nullptr)
            *result = value;
        return true;
    }
    if (!IsReservedGroup(groupID))
    {
        ErrorString("Invalid job group ID");
        return false;
    }

    JobGroup& group = m_Groups[groupID];
    // Only the reserving thread submits, so the count cannot move under us.
    const int index = group.jobCount.load(std::memory_order_relaxed);
    if (index >= static_cast<int>(group.jobs.size()))
    {
        ErrorString("JobScheduler: too many jobs submitted to a job group");
        return false;
    }
    group.state.fetch_add(1, std::memory_order_acq_rel);
    group.jobs[index] = JobInfo{function, userData, result};
    // Publishes the record: a worker that sees the new count sees the job.
    const int newCount = group.jobCount.fetch_add(1, std::memory_order_acq_rel) + 1;

    // Wake at most one sleeping worker per job not taken yet.
    const int pending = newCount - group.nextJob.load(std::memory_order_acquire);
    for (int i = 0; i < pending; ++i)
    {
        if (m_SleepingWorkers.load(std::memory_order_acquire) <= 0)
            break;
        if (m_SleepingWorkers.fetch_sub(1, std::memory_order_acq_rel) - 1 >= 0)
        {
            m_WorkSemaphore.Signal();
        }
        else
        {
            m_SleepingWorkers.fetch_add(1, std::memory_order_acq_rel);
            break;
        }
    }
    return true;
}

void JobScheduler::WaitForGroup(JobGroupID groupID)
{
    // Waiting on a group that is not reserved would wait for a signal that never comes.
    if (!IsReservedGroup(groupID))
    {
        ErrorString("Invalid job group ID");
        return;
    }
    JobGroup& group = m_Groups[groupID];
    if (group.state.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
    {
        m_GroupHint.store(groupID, std::memory_order_relaxed);
        JobInfo job;
        while (TakeJob(group, job))
            ExecuteJob(group, job);
        group.doneSemaphore.WaitForSignal();
    }
    group.state.fetch_sub(1, std::memory_order_acq_rel);
}

int JobSchedulerThreadCount(int processorCount)
{
    return std::min(processorCount - 1, kMaxWorkerThreads);
}

void CreateJobScheduler()
{
    CreateJobScheduler(GetAvailableProcessorCount());
}

void CreateJobScheduler(int processorCount)
{
    DestroyJobScheduler();
    gJobScheduler.store(new JobScheduler(JobSchedulerThreadCount(processorCount), kJobGroupCount, -1), std::memory_order_release);
}

void DestroyJobScheduler()
{
    delete gJobScheduler.exchange(nullptr, std::memory_order_acq_rel);
}

JobScheduler& GetJobScheduler()
{
    if (JobScheduler* scheduler = gJobScheduler.load(std::memory_order_acquire))
        return *scheduler;
    static JobScheduler inlineScheduler(0, kJobGroupCount, -1);
    return inlineScheduler;
}
