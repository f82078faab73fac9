/*
 * Feeds accelerometer samples to a handler from one producer thread and keeps the other motion
 * readings under a lock of their own. Starting stores the handler and interval and then launches
 * the loop, which hands over queued samples first and makes periodic ones only while the queue is
 * empty. Callers change the shared state under the same mutex and wake the loop when it may have
 * new work. Stopping raises a flag, joins the thread and only then clears the handler.
 */
#include "Platform/Shell/MotionSensors.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace
{
struct Accelerometer
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable drained;
    std::thread thread;
    bool running = false;
    bool stop = false;
    double interval = 0.0;
    AccelerometerHandler handler = nullptr;
    void* userData = nullptr;
    std::deque<AccelerometerSample> queue;
    // Samples taken off the queue but not yet handed over.
    int delivering = 0;
    bool paused = false;
    float current[3] = {0.0f, 0.0f, -1.0f};
};

// Never destroyed: exit() can come while the producer runs (the display library ends the process
// that way when its connection breaks, from inside a frame), and a running thread's object must
// not be torn down under it. The exit handler below stops and joins the producer first.
Accelerometer& gAccelerometer = *new Accelerometer;

std::mutex gReadingsMutex;
SimulatedMotionReadings gReadings;

void ProducerLoop()
{
    Accelerometer& a = gAccelerometer;
    typedef std::chrono::steady_clock Clock;
    // Due at once, so the first periodic sample does not wait a full interval.
    Clock::time_point next = Clock::now();
    std::unique_lock<std::mutex> lock(a.mutex);
    while (!a.stop)
    {
        if (!a.queue.empty())
        {
            AccelerometerSample sample = a.queue.front();
            a.queue.pop_front();
            ++a.delivering;
            // The handler runs unlocked, so it may queue samples or set the acceleration itself.
            // The handler must not stop or restart the accelerometer, as the thread would then
            // join itself.
            lock.unlock();
            a.handler(sample, a.userData);
            lock.lock();
            --a.delivering;
            if (a.queue.empty())
                a.drained.notify_all();
            continue;
        }
        if (a.interval > 0.0 && !a.paused)
        {
            if (Clock::now() >= next)
            {
                AccelerometerSample sample;
                sample.x = a.current[0];
                sample.y = a.current[1];
                sample.z = a.current[2];
                sample.timestamp = SimulatedMotionClock();
                // Counted from now, not from the missed due time: with an interval of 0.1, a
                // sample due at 1.00 but made at 1.35 puts the next at 1.45, with no burst.
                next = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(a.interval));
                lock.unlock();
                a.handler(sample, a.userData);
                lock.lock();
                continue;
            }
            // A queued sample, a pause or a stop also ends this wait early; the loop then checks
            // everything again.
            a.wake.wait_until(lock, next);
        }
        else
            a.wake.wait(lock);
    }
}
} // namespace

double SimulatedMotionClock()
{
    // The first call fixes the origin, so times count from then.
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool StartSimulatedAccelerometer(double intervalSeconds, AccelerometerHandler handler, void* userData)
{
    // Runs even for a null handler, which therefore just stops the producer. Assigning to a thread
    // that is still joinable would end the process.
    StopSimulatedAccelerometer();
    if (handler == nullptr)
        return false;
    Accelerometer& a = gAccelerometer;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        a.stop = false;
        a.running = true;
        a.interval = intervalSeconds;
        a.handler = handler;
        a.userData = userData;
    }
    a.thread = std::thread(ProducerLoop);
    // Exit handlers run ahead of the destructors of the statics made before this one (the queue
    // the handler feeds among them): the producer is joined before anything it touches goes.
    static bool exitHandlerInstalled = false;
    if (!exitHandlerInstalled)
    {
        exitHandlerInstalled = true;
        std::atexit(&StopSimulatedAccelerometer);
    }
    return true;
}

void StopSimulatedAccelerometer()
{
    Accelerometer& a = gAccelerometer;
    {
        std::lock_guard<std::mutex> lock(a.mutex);
        if (!a.running)
            return;
        a.stop = true;
    }
    a.wake.notify_all();
    // Joined with the mutex released, because the producer needs it to return from a handler call
    // or a wait.
    a.thread.join();
    std::lock_guard<std::mutex> lock(a.mutex);
    a.running = false;
    a.queue.clear();
    a.handler = nullptr;
    a.userData = nullptr;
    // Frees threads blocked in WaitForSimulatedAccelerometerQueue, which then answer false.
    a.drained.notify_all();
}

bool IsSimulatedAccelerometerRunning()
{
    std::lock_guard<std::mutex> lock(gAccelerometer.mutex);
    return gAccelerometer.running;
}

void SetSimulatedAccelerometerPaused(bool paused)
{
    {
        std::lock_guard<std::mutex> lock(gAccelerometer.mutex);
        gAccelerometer.paused = paused;
    }
    gAccelerometer.wake.notify_all();
}

void SetSimulatedAcceleration(float x, float y, float z)
{
    std::lock_guard<std::mutex> lock(gAccelerometer.mutex);
    gAccelerometer.current[0] = x;
    gAccelerometer.current[1] = y;
    gAccelerometer.current[2] = z;
}

void QueueSimulatedAccelerometerSample(const AccelerometerSample& sample)
{
    {
        std::lock_guard<std::mutex> lock(gAccelerometer.mutex);
        gAccelerometer.queue.push_back(sample);
    }
    gAccelerometer.wake.notify_all();
}

bool WaitForSimulatedAccelerometerQueue()
{
    Accelerometer& a = gAccelerometer;
    std::unique_lock<std::mutex> lock(a.mutex);
    // An empty queue is not enough: the last sample is popped before its handler call, and
    // delivering covers that gap.
    a.drained.wait(lock, [&a] { return !a.running || (a.queue.empty() && a.delivering == 0); });
    return a.running;
}

void SetSimulatedMotionReadings(const SimulatedMotionReadings& readings)
{
    std::lock_guard<std::mutex> lock(gReadingsMutex);
    gReadings = readings;
}

SimulatedMotionReadings GetSimulatedMotionReadings()
{
    std::lock_guard<std::mutex> lock(gReadingsMutex);
    return gReadings;
}
