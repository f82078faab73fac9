#pragma once
// Simulated motion hardware in place of the platform's motion manager.
//
// The accelerometer runs its own producer thread and hands each sample (in g, with a timestamp in
// seconds on its own monotonic clock) to the installed handler on that thread. Samples come from
// a queue that tests fill (delivered in order, ahead of anything else) and, when an interval is
// set, periodically from the current simulated acceleration. The gyroscope and device-motion
// readings are values that tests set and the main thread samples.

struct AccelerometerSample
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    double timestamp = 0.0;
};

// Called on the producer thread.
typedef void (*AccelerometerHandler)(const AccelerometerSample& sample, void* userData);

// Starts the producer thread (stopping a running one first). intervalSeconds > 0 adds periodic
// samples of the current acceleration; 0 or less delivers queued samples only.
bool StartSimulatedAccelerometer(double intervalSeconds, AccelerometerHandler handler, void* userData);
// Stops and joins the producer thread; queued samples not delivered yet are dropped. The process's
// exit does this too, for a producer still running then.
void StopSimulatedAccelerometer();
bool IsSimulatedAccelerometerRunning();

// Any thread. Paused, the producer makes no periodic samples (queued ones are still delivered).
void SetSimulatedAccelerometerPaused(bool paused);
void SetSimulatedAcceleration(float x, float y, float z);
void QueueSimulatedAccelerometerSample(const AccelerometerSample& sample);
// Blocks until every queued sample has been handed to the handler (false when not running).
bool WaitForSimulatedAccelerometerQueue();
// Seconds on the producer's clock (what periodic samples carry).
double SimulatedMotionClock();

// The other readings; any thread sets them, the main thread samples them.
struct SimulatedMotionReadings
{
    bool gyroAvailable = true;
    bool deviceMotionAvailable = true;
    bool accelerometerAvailable = true;
    // Radians per second.
    float rotationRate[3] = {0.0f, 0.0f, 0.0f};
    float unbiasedRotationRate[3] = {0.0f, 0.0f, 0.0f};
    // In g.
    float gravity[3] = {0.0f, 0.0f, -1.0f};
    float userAcceleration[3] = {0.0f, 0.0f, 0.0f};
    // Quaternion x, y, z, w.
    float attitude[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool hasAttitude = true;
};

void SetSimulatedMotionReadings(const SimulatedMotionReadings& readings);
SimulatedMotionReadings GetSimulatedMotionReadings();
