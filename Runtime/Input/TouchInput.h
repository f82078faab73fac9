#pragma once
// The platform side of touch and motion input: sixteen touch slots updated from the platform's
// touch events between frames and closed once per displayed frame, mouse input derived from the
// touches (fingers down hold mouse buttons 0 to 2, their average position is the mouse), the
// queue of accelerometer samples from the sensor thread, and the gyroscope and device-motion
// readings sampled once per frame, all turned by the screen orientation when sensor
// compensation is on.
//
// Main thread, except AddAccelerationSample (the sensor thread) and the acceleration queue's
// readers, which take its lock.

#include <cstdint>

struct ShellTouchEvent;

// The touch record scripts read: the first eight fields of a slot.
struct Touch
{
    int32_t fingerId = 0;
    // Screen pixels, origin at the bottom left.
    float positionX = 0.0f;
    float positionY = 0.0f;
    // Movement in the input frame, pixels.
    float deltaX = 0.0f;
    float deltaY = 0.0f;
    // Seconds between the platform events of the input frame.
    float timeDelta = 0.0f;
    int32_t tapCount = 0;
    // 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled.
    int32_t phase = 4;
};
static_assert(sizeof(Touch) == 32, "the touch record is eight 32-bit fields");

struct AccelerationEvent
{
    // In g.
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Seconds since the previous sample.
    float timeDelta = 0.0f;
};

// A mouse event derived from the touches, for the immediate-mode GUI's event queue.
struct EmulatedMouseEvent
{
    // 0 mouse down, 1 mouse up, 2 mouse move, 3 mouse drag.
    int type = 0;
    int button = 0;
    // Origin at the top left.
    float x = 0.0f;
    float y = 0.0f;
    float pressure = 0.0f;
    int clickCount = 0;
};

// The touches feed the input manager's key and mouse state. Until the global managers are
// loaded (no input manager yet) the shell keeps a minimal record of the same state.
bool IsFallbackKeyPressed(int keyCode);
void GetFallbackMousePosition(float& x, float& y);
// Ends the fallback record's frame: the mouse delta goes back to zero.
void EndFallbackInputFrame();

// The orientation the shell last applied (1 to 4; other values turn nothing). The source is also
// called on the sensor thread, so it must be safe to call from any thread.
void SetTouchInputOrientationSource(int (*source)());
// The source's answer (1 without a source).
int GetTouchInputOrientation();

void InitTouchInput();
void ShutdownTouchInput();
// One platform event of the main view, whose bounds are viewWidth × viewHeight points.
void ProcessTouchEvents(const ShellTouchEvent& event, float viewWidth, float viewHeight);
void AdvanceTouchFrame();
int GetTouchCount();
bool GetTouch(int index, Touch& touch);
int GetActiveTouchCount();
uint32_t GetInputFrameCounter();
// x' = W × x / width, y' = H × (1 − y / height), W and H the screen manager's size.
void ConvertTouchPoint(float x, float y, float viewWidth, float viewHeight, float& outX, float& outY);

// The emulated mouse events the last frame step queued while no sink takes them, oldest first;
// the next frame step drops them.
int GetQueuedMouseEventCount();
EmulatedMouseEvent GetQueuedMouseEvent(int index);
void ClearQueuedMouseEvents();
// The GUI's event queue: while set, each emulated mouse event goes to it as it is made, on the main
// thread, instead of the frame's list. Null goes back to the list.
using EmulatedMouseEventSink = void (*)(const EmulatedMouseEvent& event);
void SetEmulatedMouseEventSink(EmulatedMouseEventSink sink);

void ClearAccelerationEvents();
// On the sensor thread: x, y, z in g, timestamp in seconds.
void AddAccelerationSample(float x, float y, float z, double timestamp);
int GetAccelerationEventCount();
// False for an index outside the list.
bool GetAccelerationEvent(int index, AccelerationEvent& event);
void GetAcceleration(float& x, float& y, float& z);

// The motion hardware (Platform/Shell's simulated sensors). The accelerometer delivers
// `frequency` samples per second when it is at least 1.
void StartMotionSensors(int accelerometerFrequency);
void StopMotionUpdates();
void ReleaseMotionSensors();
void SampleMotion();
bool IsGyroAvailable();
bool IsGyroEnabled();
void SetGyroEnabled(bool enabled);
float GetGyroUpdateInterval();
// Clamped to [1/60, 1] seconds; stored only while the motion manager exists.
void SetGyroUpdateInterval(float seconds);
// Whether this build uses the gyroscope (false unless set; the player build's choice).
void SetGyroscopeUsed(bool used);
bool GetCompensateSensors();
void SetCompensateSensors(bool compensate);

struct MotionVector
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
struct MotionQuaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};
MotionVector GetRotationRate();
MotionVector GetUnbiasedRotationRate();
MotionVector GetGravity();
MotionVector GetUserAcceleration();
MotionQuaternion GetAttitude();

// (−x, −y) for 2, (−y, x) for 3, (y, −x) for 4; z and other orientations unchanged.
MotionVector CompensateVector(const MotionVector& v, int orientation);
MotionQuaternion CompensateAttitude(const MotionQuaternion& q, int orientation);
