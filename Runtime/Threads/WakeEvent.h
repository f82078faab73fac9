#pragma once
// A bounded wait that another thread can cut short. A thread that polls shared state and sleeps
// between its looks waits here instead: it takes a ticket before it looks, and WaitSince returns as
// soon as anything was notified after that ticket, or when the time is up, whichever comes first.
// A notification between the look and the wait is never lost; a wake-up that finds nothing new
// only makes the poller look once more. Any thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>

class WakeEvent
{
public:
    uint64_t Ticket();
    void WaitSince(uint64_t ticket, double maxSeconds);
    // Wakes every waiter.
    void Notify();

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    uint64_t m_Generation = 0;
};
