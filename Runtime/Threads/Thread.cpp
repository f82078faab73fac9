#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <pthread.h>

namespace
{
std::atomic<bool> gMainThreadSet{false};
pthread_t gMainThread;

// Static initialisers run on the process's first thread: take it as the main thread until
// start-up records one explicitly.
struct MainThreadAtStart
{
    MainThreadAtStart() { Thread::SetMainThread(); }
} gMainThreadAtStart;
} // namespace

void Thread::SetMainThread()
{
    gMainThread = pthread_self();
    gMainThreadSet.store(true, std::memory_order_release);
}

bool Thread::CurrentThreadIsMainThread()
{
    return gMainThreadSet.load(std::memory_order_acquire) && pthread_equal(gMainThread, pthread_self());
}
