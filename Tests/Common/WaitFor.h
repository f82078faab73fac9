#pragma once
// Polling for a condition that another thread makes true, with a time-out.

#include <chrono>
#include <functional>
#include <thread>

// True once the condition holds, polled every 2 ms; false after the given seconds.
inline bool WaitFor(const std::function<bool()>& condition, double seconds = 30.0)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
