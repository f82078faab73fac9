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
