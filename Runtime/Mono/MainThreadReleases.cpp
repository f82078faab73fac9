/*
 * Keeps two process-wide collections, each under its own mutex: a queue of releases waiting for
 * the main thread, and a set of record addresses whose managed owners are alive. Off the main
 * thread a release is appended to the queue. On it, the backlog runs first and the new release
 * after it, so the order of queuing holds.
 */
#include "Runtime/Mono/MainThreadReleases.h"

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
struct QueuedRelease
{
    MainThreadReleaseFunction* release;
    void* record;
};

struct ReleaseQueue
{
    Mutex mutex;
    std::vector<QueuedRelease> releases;
};

ReleaseQueue& Queue()
{
    static ReleaseQueue queue;
    return queue;
}

struct LiveRecords
{
    Mutex mutex;
    std::unordered_set<void*> records;
};

// Never destroyed: records of objects that outlive the static destructors still find it.
LiveRecords& Live()
{
    static LiveRecords* live = new LiveRecords();
    return *live;
}
} // namespace

void QueueMainThreadRelease(MainThreadReleaseFunction* release, void* record)
{
    if (release == nullptr)
        return;
    if (Thread::CurrentThreadIsMainThread())
    {
        RunQueuedMainThreadReleases();
        release(record);
        return;
    }
    ReleaseQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    queue.releases.push_back({release, record});
}

void RunQueuedMainThreadReleases()
{
    if (!Thread::CurrentThreadIsMainThread())
        return;
    ReleaseQueue& queue = Queue();
    // The queue is swapped into a local vector under the lock and run after the lock is gone, so
    // finalizers can go on queuing meanwhile and a release that asks for the queue does not meet a
    // held mutex.
    std::vector<QueuedRelease> releases;
    {
        Mutex::AutoLock lock(queue.mutex);
        releases.swap(queue.releases);
    }
    // A release may queue more (a finalizer running meanwhile): they wait for the next call.
    for (const QueuedRelease& entry : releases)
        entry.release(entry.record);
}

int GetQueuedMainThreadReleaseCount()
{
    ReleaseQueue& queue = Queue();
    Mutex::AutoLock lock(queue.mutex);
    return int(queue.releases.size());
}

void ListLiveManagedRecord(void* record)
{
    if (record == nullptr)
        return;
    LiveRecords& live = Live();
    Mutex::AutoLock lock(live.mutex);
    // A set keeps one entry per address: listing a record twice counts once, and one unlisting
    // removes it.
    live.records.insert(record);
}

void UnlistLiveManagedRecord(void* record)
{
    if (record == nullptr)
        return;
    LiveRecords& live = Live();
    Mutex::AutoLock lock(live.mutex);
    live.records.erase(record);
}

int GetLiveManagedRecordCount()
{
    LiveRecords& live = Live();
    Mutex::AutoLock lock(live.mutex);
    return int(live.records.size());
}
