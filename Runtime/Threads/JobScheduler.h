#pragma once
// Spreads short independent jobs over worker threads ("IlvarWorker").
//
// A caller reserves a group with BeginGroup(n), submits at most n jobs to it and then calls
// WaitForGroup exactly once, all from the same thread. While waiting, the caller runs the group's
// remaining jobs itself, so jobs finish even when every worker is busy or there are no workers.
// A job's result slot is written before the job counts as finished: results are readable once
// WaitForGroup returns. Different callers may use different groups at the same time.

#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SemaphoreMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>

class Thread;

class JobScheduler
{
public:
    typedef int32_t (*JobFunction)(void* userData);
    typedef int JobGroupID;

    // threadCount 0 or less: no workers, jobs run inside SubmitJob. processor -1 for no hint,
    // otherwise worker i gets processor + i as its hint.
    JobScheduler(int threadCount, int groupCount, int processor = -1);
    // No group may be in flight. Stops and joins the workers.
    ~JobScheduler();
    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // A free group able to hold maxJobs jobs, or -1 (logged) when every group is in use.
    JobGroupID BeginGroup(int maxJobs);
    // True when the job was queued (or, without workers, already run). False and logged for a
    // bad or unreserved group, or a group whose job array is full.
    bool SubmitJob(JobGroupID group, JobFunction function, void* userData, int32_t* result);
    // Returns when every job of the group has finished; frees the group.
    void WaitForGroup(JobGroupID group);

    int GetThreadCount() const { return m_ThreadCount; }
    int GetGroupCount() const { return m_GroupCount; }

    struct JobInfo;
    struct JobGroup;

private:
    static int32_t WorkerLoop(void* data);
    bool FetchJob(int& currentGroup, JobInfo& job);
    void ExecuteJob(JobGroup& group, const JobInfo& job);
    bool IsReservedGroup(JobGroupID group) const;

    std::unique_ptr<JobGroup[]> m_Groups;
    int m_GroupCount;
    int m_ThreadCount;
    std::unique_ptr<Thread[]> m_Threads;
    std::atomic<bool> m_Quit{false};
    // Guards group reservation and worker attachment. No job runs while it is held.
    SemaphoreMutex m_Lock;
    Semaphore m_WorkSemaphore;
    // Workers that wait, or are about to wait, on the work semaphore.
    std::atomic<int> m_SleepingWorkers{0};
    // The group workers look at first.
    std::atomic<int> m_GroupHint{0};
};

// Worker threads for a processor count: min(processorCount - 1, 128), 0 or less meaning none.
int JobSchedulerThreadCount(int processorCount);

// The global scheduler, 4 groups. Main thread, at engine start-up and shutdown, while no group is
// in flight. Creating again replaces the previous scheduler.
void CreateJobScheduler();
void CreateJobScheduler(int processorCount);
void DestroyJobScheduler();
// The global scheduler; before CreateJobScheduler (or after DestroyJobScheduler) a scheduler
// without workers, which runs every job inside SubmitJob.
JobScheduler& GetJobScheduler();
