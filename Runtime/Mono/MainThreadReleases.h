#pragma once
// Native records owned by managed objects are released by those objects' finalizers, which the
// collector runs on its own thread. The releases touch engine state that only the main thread may
// change, so a finalizer queues them here and the main thread runs them: at once when the finalizer
// runs on the main thread, else at the next RunQueuedMainThreadReleases (called by the frame loop
// and by the operations that make such records).

typedef void MainThreadReleaseFunction(void* record);

// Any thread.
void QueueMainThreadRelease(MainThreadReleaseFunction* release, void* record);
// Main thread: runs every queued release in the order queued. Nothing on other threads.
void RunQueuedMainThreadReleases();
// Releases waiting in the queue. Any thread.
int GetQueuedMainThreadReleaseCount();

// The records of managed objects that are still alive, by address. A record's only other owner is
// its managed object, on the collector's heap, which no leak check of the C library's heap looks
// into: a record whose object lives until the process ends (a style a script keeps in a field) is
// owned, not lost. The making call lists it, its release takes it off. Any thread.
void ListLiveManagedRecord(void* record);
void UnlistLiveManagedRecord(void* record);
int GetLiveManagedRecordCount();
