#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/SemaphoreMutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/WakeEvent.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace
{
template <class F>
auto OnOtherThread(F f)
{
    decltype(f()) result{};
    std::thread thread([&] { result = f(); });
    thread.join();
    return result;
}
} // namespace

TEST(Mutex, IsLockedAnswersFalseToTheHolderAndTrueToOthers)
{
    Mutex mutex;
    EXPECT_FALSE(mutex.IsLocked());

    mutex.Lock();
    mutex.Lock();
    EXPECT_FALSE(mutex.IsLocked());
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    EXPECT_TRUE(OnOtherThread([&] { return mutex.IsLocked(); }));
    EXPECT_FALSE(OnOtherThread([&] { return mutex.TryLock(); }));

    // Recursive: still held until unlocked as often as locked.
    mutex.Unlock();
    EXPECT_TRUE(OnOtherThread([&] { return mutex.IsLocked(); }));
    mutex.Unlock();
    EXPECT_FALSE(OnOtherThread([&] { return mutex.IsLocked(); }));
    EXPECT_TRUE(OnOtherThread([&] {
        const bool taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
        return taken;
    }));
}

// Threads that find the mutex held spin, then sleep until the holder lets go; nested locks by the
// holder count. No increment may be lost and no two holders may overlap.
TEST(Mutex, ExcludesContendingThreadsThroughNestedLocks)
{
    Mutex mutex;
    long counter = 0;
    int inside = 0;
    bool overlapped = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                Mutex::AutoLock outer(mutex);
                Mutex::AutoLock inner(mutex);
                overlapped = overlapped || ++inside != 1;
                ++counter;
                // Now and then a long hold, so that waiters go to sleep.
                if (i % 5000 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                --inside;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(mutex.IsLocked());
}

TEST(Semaphore, SignalsCountAndWakeAWaiterOnAnotherThread)
{
    ConsoleCapture console;
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();

    int handedOver = 0;
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        EXPECT_EQ(handedOver, 42);
    });
    handedOver = 42;
    semaphore.Signal();
    waiter.join();
    EXPECT_EQ(console.Text(), "");
}

TEST(Semaphore, MisuseIsLoggedWithTheFailedCallAndWorkGoesOn)
{
    struct Case
    {
        const char* what;
        std::function<void(Semaphore&)> act;
        const char* verb;
        int error;
    };
    const Case cases[] = {
        {"create while it exists", [](Semaphore& s) { s.Create(); }, "open", 16},
        {"destroy twice", [](Semaphore& s) { s.Destroy(); s.Destroy(); }, "close", 22},
        {"wait after destroy", [](Semaphore& s) { s.Destroy(); s.WaitForSignal(); }, "wait on", 22},
        {"signal after destroy", [](Semaphore& s) { s.Destroy(); s.Signal(); }, "post to", 22},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        {
            Semaphore semaphore;
            c.act(semaphore);
        }
        EXPECT_EQ(console.Text(), ConsoleTextOfErrorWithoutFile(Format("Failed to %s a semaphore (errno:%d)\n", c.verb, c.error))) << c.what;
    }

    // Destroyed and created again, it works as new.
    ConsoleCapture console;
    Semaphore semaphore;
    semaphore.Destroy();
    semaphore.Create();
    semaphore.Signal();
    semaphore.WaitForSignal();
    EXPECT_EQ(console.Text(), "");
}

TEST(SemaphoreMutex, SecondLockerWaitsForTheHolder)
{
    SemaphoreMutex lock;
    int stage = 0;
    lock.Lock();
    std::thread second([&] {
        lock.Lock();
        EXPECT_EQ(stage, 1);
        stage = 2;
        lock.Unlock();
    });
    // Gives the second thread time to reach Lock; the outcome does not depend on it.
    Thread::Sleep(0.01);
    stage = 1;
    lock.Unlock();
    second.join();
    EXPECT_EQ(stage, 2);
}

TEST(SemaphoreMutex, ExcludesConcurrentHoldersAndIsFreeAfterward)
{
    SemaphoreMutex lock;
    int counter = 0;
    const int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i)
            {
                lock.Lock();
                ++counter;
                lock.Unlock();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, kThreads * kRounds);

    // Every lock was matched: taking it now needs no signal left over and none missing.
    lock.Lock();
    lock.Unlock();
    EXPECT_EQ(OnOtherThread([&] {
                  lock.Lock();
                  lock.Unlock();
                  return 1;
              }),
              1);
}

TEST(WakeEvent, ANotificationAfterTheTicketEndsTheWaitAtOnceAndAnOlderOneDoesNot)
{
    WakeEvent wake;
    const auto elapsed = [&](uint64_t ticket, double seconds) {
        const auto start = std::chrono::steady_clock::now();
        wake.WaitSince(ticket, seconds);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Notified between the ticket and the wait: not lost.
    uint64_t ticket = wake.Ticket();
    wake.Notify();
    EXPECT_LT(elapsed(ticket, 10.0), 5.0);
    // Nothing since the ticket: the wait runs its time out.
    ticket = wake.Ticket();
    EXPECT_GE(elapsed(ticket, 0.05), 0.045);
    // Notified from another thread while waiting.
    ticket = wake.Ticket();
    std::thread notifier([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wake.Notify();
    });
    EXPECT_LT(elapsed(ticket, 10.0), 5.0);
    notifier.join();
}
