/*
 * Holds the touch, emulated mouse, accelerometer and motion state that the platform side fills and
 * the game reads frame by frame. ProcessTouchEvents writes platform touches into gSlots, stamped
 * with the current gInputFrame; AdvanceTouchFrame then closes that frame, raises the counter so
 * that GetTouch can see the slots just stamped, and derives mouse buttons, position and GUI events
 * from them. Key and mouse state goes to the InputManager, or to gFallback while there is none.
 * Accelerometer samples arrive on the sensor thread and pass through a locked queue, while
 * SampleMotion copies the gyroscope readings into gMotion for the getters. InitTouchInput has to
 * run before the first touch event, because it gives the slots their finger ids.
 */
#include "Runtime/Input/TouchInput.h"

#include "Platform/Shell/MotionSensors.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <bitset>
#include <vector>

namespace
{
const int kTouchSlotCount = 16;
// Key codes of mouse buttons 0 to 2.
const int kMouseButton0 = 323;

// One finger's record. A slot is taken when an unknown platform touch arrives, stays in use
// through the frame in which its finish is shown, and is freed by a later ProcessTouchEvents call.
struct TouchSlot
{
    Touch touch;
    // The platform touch this slot follows; 0 marks a free slot.
    uint64_t platformTouch = 0;
    // The input frame of the last update. It starts at 0 while gInputFrame starts at 1, so a fresh
    // slot counts as last touched in an earlier frame and gets a full reset on first use.
    uint32_t frameStamp = 0;
    // Time of the last platform event for this touch, never negative; the base from which the next
    // event's share of timeDelta is measured.
    float lastTimestamp = 0.0f;
    // 0, or the finishing phase of a touch that began and finished in one input frame.
    int deferredEnd = 0;
};

TouchSlot gSlots[kTouchSlotCount];
// The input frame being collected; the sensor thread reads it.
std::atomic<uint32_t> gInputFrame{1};

bool IsFinished(int phase)
{
    return phase == 3 || phase == 4;
}

// The acceleration queue, filled on the sensor thread.
struct AccelerationQueue
{
    // AddAccelerationSample calls ClearAccelerationEvents while holding this mutex, so the same
    // thread takes it twice.
    Mutex mutex;
    std::vector<AccelerationEvent> events;
    // The newest sample, kept apart from the events so that GetAcceleration needs no list;
    // clearing the queue zeroes it as well.
    float last[3] = {0.0f, 0.0f, 0.0f};
    double lastTimestamp = 0.0;
    // The input frame of the newest sample; a sample from a different frame empties the list
    // before it is added.
    uint32_t lastFrame = 0;
};

// Built on the first call rather than at program start, which lets StartMotionSensors decide when
// the queue comes into being relative to the sample producer.
AccelerationQueue& Acceleration()
{
    static AccelerationQueue queue;
    return queue;
}

// Holds the mutex for the length of a scope, so early returns release it too. It is not copyable,
// because a copy would unlock the same mutex a second time.
class MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~MutexLock() { m_Mutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& m_Mutex;
};

// Motion settings and the readings stored by the last SampleMotion call. Only the atomic flag is
// shared with the sensor thread; the other fields have no lock.
struct MotionState
{
    bool managerExists = false;
    bool gyroActive = false;
    bool deviceMotionActive = false;
    float gyroUpdateInterval = 0.0f;
    // Also read on the sensor thread, for each sample it turns.
    std::atomic<bool> compensate{true};
    bool gyroscopeUsed = false;
    MotionVector rotationRate;
    MotionVector unbiasedRotationRate;
    MotionVector gravity;
    MotionVector userAcceleration;
    // The identity until the first reading.
    MotionQuaternion attitude{0.0f, 0.0f, 0.0f, 1.0f};
};
MotionState gMotion;

// What the previous frame step left behind: the number of touches that held buttons, the last
// average position, and the button states already reported to the GUI.
struct MouseEmulation
{
    int activeTouches = 0;
    float lastX = 0.0f;
    float lastY = 0.0f;
    bool reported[2] = {false, false};
};
MouseEmulation gMouse;

std::vector<EmulatedMouseEvent> gMouseEvents;
EmulatedMouseEventSink gMouseEventSink = nullptr;

// To the GUI when it takes events, else kept for the frame.
void QueueMouseEvent(const EmulatedMouseEvent& event)
{
    if (gMouseEventSink != nullptr)
        gMouseEventSink(event);
    else
        gMouseEvents.push_back(event);
}

// Called on the sensor thread too (each sample is turned by it).
std::atomic<int (*)()> gOrientationSource{nullptr};

// The shell's own key and mouse record while no input manager is installed.
struct FallbackInput
{
    std::bitset<570> held;
    // Keeps a key that goes down and up within one frame readable as pressed until
    // EndFallbackInputFrame clears it.
    std::bitset<570> pressedThisFrame;
    float mouseX = 0.0f;
    float mouseY = 0.0f;
    float delta[3] = {0.0f, 0.0f, 0.0f};
};
FallbackInput gFallback;

void FallbackSetKeyState(int code, bool down)
{
    // Key codes 1 to 569 are stored. The check comes before the cast to size_t, where a negative
    // code would become a huge index and make the bitset throw.
    if (code < 1 || code >= 570)
        return;
    // Only the change from up to down counts as a press, so repeating "down" for a held key does
    // not mark it again in later frames.
    if (down && !gFallback.held.test(size_t(code)))
        gFallback.pressedThisFrame.set(size_t(code));
    gFallback.held.set(size_t(code), down);
}

bool FallbackIsKeyPressed(int code)
{
    return code >= 0 && code < 570 && (gFallback.held.test(size_t(code)) || gFallback.pressedThisFrame.test(size_t(code)));
}

void SetKeyState(int code, bool down)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetKeyState(code, down);
    else
        FallbackSetKeyState(code, down);
}

bool IsKeyPressed(int code)
{
    InputManager* input = GetInputManagerPtr();
    return input != nullptr ? input->IsKeyPressed(code) : FallbackIsKeyPressed(code);
}

void SetMousePosition(float x, float y)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetMousePosition(Vector2f(x, y));
    else
    {
        gFallback.mouseX = x;
        gFallback.mouseY = y;
    }
}

void SetMouseDelta(float x, float y, float scroll)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetMouseDelta(Vector3f(x, y, scroll));
    else
    {
        gFallback.delta[0] = x;
        gFallback.delta[1] = y;
        gFallback.delta[2] = scroll;
    }
}

void GetMousePosition(float& x, float& y)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        x = input->GetMousePosition().x;
        y = input->GetMousePosition().y;
    }
    else
        GetFallbackMousePosition(x, y);
}

void GetMouseDelta(float& x, float& y, float& scroll)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        const Vector3f& delta = input->GetMouseDelta();
        x = delta.x;
        y = delta.y;
        scroll = delta.z;
    }
    else
    {
        x = gFallback.delta[0];
        y = gFallback.delta[1];
        scroll = gFallback.delta[2];
    }
}

int ShellOrientation()
{
    // Loaded once into a local, so that a source changed by another thread between the null check
    // and the call cannot matter.
    int (*source)() = gOrientationSource.load();
    return source != nullptr ? source() : 1;
}

// A touch is visible during the frame after the one it was stamped in. A slot stamped 5 becomes
// visible when AdvanceTouchFrame raises the counter to 6 and disappears at 7 unless it was stamped
// again.
bool IsVisible(const TouchSlot& slot)
{
    return slot.platformTouch != 0 && slot.frameStamp == gInputFrame.load() - 1;
}

void ResetSlots()
{
    for (int i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& slot = gSlots[i];
        slot = TouchSlot();
        // The finger id is the slot index, 0 to 15. ResetSlotForPhase leaves it alone, so it holds
        // for as long as the slots exist.
        slot.touch.fingerId = i;
        slot.touch.phase = 4;
    }
}

// Starts a new frame's accumulation for a slot. Position, finger id, platform touch and timestamp
// stay, since the caller overwrites or still needs them.
void ResetSlotForPhase(TouchSlot& slot, int phase)
{
    slot.touch.tapCount = 0;
    slot.touch.timeDelta = 0.0f;
    slot.touch.deltaX = 0.0f;
    slot.touch.deltaY = 0.0f;
    slot.touch.phase = phase;
    slot.deferredEnd = 0;
}

float ScreenHeight()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
}

EmulatedMouseEvent MakeEmulatedMouseEvent()
{
    EmulatedMouseEvent event;
    float x = 0.0f, y = 0.0f;
    GetMousePosition(x, y);
    event.x = x;
    // Touch positions count up from the bottom and GUI events down from the top: on a screen 1080
    // high, y = 100 becomes 980. Without a screen manager the height is 0 and the result is -y.
    event.y = ScreenHeight() - y;
    event.pressure = 1.0f;
    int clickCount = 1;
    int active = GetActiveTouchCount();
    for (int i = 0; i < active; ++i)
    {
        Touch touch;
        if (GetTouch(i, touch))
            clickCount = std::max(clickCount, static_cast<int>(touch.tapCount));
    }
    event.clickCount = clickCount;
    return event;
}

void QueueMouseButtonEvent(int button, bool pressed)
{
    EmulatedMouseEvent event = MakeEmulatedMouseEvent();
    event.button = button;
    event.type = pressed ? 0 : 1;
    QueueMouseEvent(event);
    if (!pressed)
    {
        // A mouse up far outside every control closes what the GUI tracks for the button.
        EmulatedMouseEvent away;
        away.type = 1;
        away.x = 3.4028235e38f;
        away.y = 3.4028235e38f;
        QueueMouseEvent(away);
    }
}

// Must run after the frame counter was raised, because GetTouchCount and GetTouch look for slots
// stamped in the frame before the current one.
void EmulateMouseWithTouches()
{
    int active = GetActiveTouchCount();
    for (int i = 0; i < 3; ++i)
    {
        // Buttons follow the number of fingers, not particular ones. Going from three touches to
        // one keeps button 0 down and releases 1 and 2. A button is released only if touches held
        // it in the previous step, so one held by other means stays down.
        if (i < active)
            SetKeyState(kMouseButton0 + i, true);
        else if (i < gMouse.activeTouches)
            SetKeyState(kMouseButton0 + i, false);
    }
    gMouse.activeTouches = active;

    // Visible touches include those that finished in this frame, so the mouse still moves to the
    // lift-off point in the step that releases the button.
    int visible = GetTouchCount();
    if (visible > 0)
    {
        float sumX = 0.0f, sumY = 0.0f;
        for (int i = 0; i < visible; ++i)
        {
            Touch touch;
            GetTouch(i, touch);
            sumX += touch.positionX;
            sumY += touch.positionY;
        }
        // The average of all visible touches: fingers at x = 100 and x = 300 put the mouse at 200.
        // The count is above zero here, so the division is valid.
        float x = sumX / static_cast<float>(visible);
        float y = sumY / static_cast<float>(visible);
        SetMousePosition(x, y);
        SetMouseDelta(x - gMouse.lastX, y - gMouse.lastY, 0.0f);
        gMouse.lastX = x;
        gMouse.lastY = y;
    }

    float dx = 0.0f, dy = 0.0f, scroll = 0.0f;
    GetMouseDelta(dx, dy, scroll);
    // Compares the squared length, so movement of up to 0.001 in total queues nothing. The delta
    // is read back from the input state and can therefore also hold movement that did not come
    // from touches.
    if (dx * dx + dy * dy + scroll * scroll > 1e-6f)
    {
        EmulatedMouseEvent move = MakeEmulatedMouseEvent();
        move.type = 2;
        move.button = 0;
        if (IsKeyPressed(kMouseButton0))
            move.type = 3;
        // Checked after button 0 so that button 1 wins when both are down: the drag is then
        // reported for button 1.
        if (IsKeyPressed(kMouseButton0 + 1))
        {
            move.type = 3;
            move.button = 1;
        }
        QueueMouseEvent(move);
    }
    // Down and up events are made only when a button differs from what the GUI was last told.
    // Button 2 changes the key state but is not reported here.
    for (int button = 0; button < 2; ++button)
    {
        bool pressed = IsKeyPressed(kMouseButton0 + button);
        if (pressed != gMouse.reported[button])
        {
            QueueMouseButtonEvent(button, pressed);
            gMouse.reported[button] = pressed;
        }
    }
}

void OnAccelerometerSample(const AccelerometerSample& sample, void*)
{
    // Orientation 0 matches no case in CompensateVector and so passes the sample through unturned.
    MotionVector v = CompensateVector({sample.x, sample.y, sample.z}, gMotion.compensate ? ShellOrientation() : 0);
    AddAccelerationSample(v.x, v.y, v.z, sample.timestamp);
}

MotionVector FromArray(const float values[3])
{
    return {values[0], values[1], values[2]};
}
} // namespace

bool IsFallbackKeyPressed(int keyCode)
{
    return FallbackIsKeyPressed(keyCode);
}

void GetFallbackMousePosition(float& x, float& y)
{
    x = gFallback.mouseX;
    y = gFallback.mouseY;
}

// Held keys and the mouse position carry over to the next frame; only presses and movement belong
// to a single frame.
void EndFallbackInputFrame()
{
    gFallback.pressedThisFrame.reset();
    gFallback.delta[0] = gFallback.delta[1] = gFallback.delta[2] = 0.0f;
}

int GetTouchInputOrientation()
{
    return ShellOrientation();
}

void SetTouchInputOrientationSource(int (*source)())
{
    gOrientationSource = source;
}

// Resets touches, mouse, fallback and queue. The motion state, the orientation source and the
// event sink are left as they were set.
void InitTouchInput()
{
    gInputFrame.store(1);
    ResetSlots();
    gMouse = MouseEmulation();
    gMouseEvents.clear();
    gFallback = FallbackInput();
    ClearAccelerationEvents();
    AccelerationQueue& queue = Acceleration();
    MutexLock lock(queue.mutex);
    // A zero timestamp marks that there is no earlier sample, so the first one gets a timeDelta of
    // 0.
    queue.lastTimestamp = 0.0;
    queue.lastFrame = 0;
}

// Does not stop the accelerometer; that is the job of ReleaseMotionSensors.
void ShutdownTouchInput()
{
    ResetSlots();
    ClearAccelerationEvents();
}

// Scales view points to screen pixels and flips y. With a 320 × 480 view on a 640 × 960 screen,
// (80, 120) becomes (160, 720). Without a screen manager the result stays in view points, and an
// empty view gives 0 instead of dividing by zero.
void ConvertTouchPoint(float x, float y, float viewWidth, float viewHeight, float& outX, float& outY)
{
    ScreenManager* screen = GetScreenManagerPtr();
    float width = screen != nullptr ? static_cast<float>(screen->GetWidth()) : viewWidth;
    float height = screen != nullptr ? static_cast<float>(screen->GetHeight()) : viewHeight;
    outX = viewWidth > 0.0f ? width * (x / viewWidth) : 0.0f;
    outY = viewHeight > 0.0f ? height * (1.0f - y / viewHeight) : 0.0f;
}

void ProcessTouchEvents(const ShellTouchEvent& event, float viewWidth, float viewHeight)
{
    uint32_t counter = gInputFrame.load();
    for (TouchSlot& slot : gSlots)
    {
        // A touch that finished in an earlier frame has been through a frame step and could be
        // read, so its slot can be reused. One that finished in the current frame must keep its
        // slot until scripts have seen it.
        if (slot.frameStamp < counter && IsFinished(slot.touch.phase))
            slot.platformTouch = 0;
    }

    for (const ShellTouch& touch : event.touches)
    {
        if (touch.identity == 0)
            continue;
        TouchSlot* found = nullptr;
        for (TouchSlot& slot : gSlots)
        {
            // A slot whose touch has already finished no longer matches, even with the same
            // identity. If the platform reuses an identity within one frame, the new touch gets
            // its own slot and the old one's finish is kept.
            if (slot.platformTouch == touch.identity && !IsFinished(slot.deferredEnd) &&
                !(slot.frameStamp == counter && IsFinished(slot.touch.phase)))
            {
                found = &slot;
                break;
            }
        }
        if (found == nullptr)
        {
            for (TouchSlot& slot : gSlots)
            {
                if (slot.platformTouch == 0)
                {
                    found = &slot;
                    found->platformTouch = touch.identity;
                    break;
                }
            }
        }
        // More than sixteen touches: the rest are ignored.
        if (found == nullptr)
            continue;
        TouchSlot& slot = *found;

        int phase = touch.phase;
        if (phase == 0)
        {
            // Makes the first event's time step zero, whatever time the slot's previous touch left
            // behind.
            slot.lastTimestamp = static_cast<float>(touch.timestamp);
            ResetSlotForPhase(slot, 0);
        }
        else if (slot.frameStamp < counter)
            ResetSlotForPhase(slot, phase);
        else if (IsFinished(phase))
        {
            // A tap inside one frame would otherwise lose its beginning. If it begins and ends in
            // frame 5, phase 0 is shown after that step and deferredEnd holds 3; the next
            // AdvanceTouchFrame turns it into phase 3. The emulated button is thus down for one
            // step and up in the next.
            if (slot.touch.phase == 0)
                slot.deferredEnd = phase;
            else
                slot.touch.phase = phase;
        }
        else if (phase == 1 && slot.touch.phase == 2)
            slot.touch.phase = 1;

        float x = 0.0f, y = 0.0f, previousX = 0.0f, previousY = 0.0f;
        ConvertTouchPoint(touch.x, touch.y, viewWidth, viewHeight, x, y);
        ConvertTouchPoint(touch.previousX, touch.previousY, viewWidth, viewHeight, previousX, previousY);
        slot.touch.positionX = x;
        slot.touch.positionY = y;
        // Several events in one frame add up: moves from 10 to 14 and from 14 to 20 give a delta
        // of 10. ResetSlotForPhase has cleared the sum at the frame's first event.
        slot.touch.deltaX += x - previousX;
        slot.touch.deltaY += y - previousY;
        slot.touch.tapCount = touch.tapCount;

        float timestamp = static_cast<float>(touch.timestamp);
        slot.touch.timeDelta += std::max(0.0f, timestamp - slot.lastTimestamp);
        slot.frameStamp = counter;
        slot.lastTimestamp = std::max(0.0f, timestamp);
        slot.touch.timeDelta = std::max(0.0f, slot.touch.timeDelta);
    }

    for (TouchSlot& slot : gSlots)
    {
        // A slot still in use whose touch the event does not know has lost its finish and is
        // cancelled. Slots with a deferred end are exempt, as AdvanceTouchFrame will finish them.
        if (slot.platformTouch != 0 && !IsFinished(slot.touch.phase) && !IsFinished(slot.deferredEnd) &&
            !event.HasTouch(slot.platformTouch))
        {
            // Scripts see the cancel for one frame, as for any finished touch, before the slot is
            // freed; movement from an earlier frame is not this frame's.
            slot.touch.phase = 4;
            if (slot.frameStamp < counter)
            {
                slot.touch.deltaX = 0.0f;
                slot.touch.deltaY = 0.0f;
                slot.frameStamp = counter;
            }
            ErrorString("Stale touch detected!");
        }
    }
}

// Closes the input frame. Events processed before this call become readable after it, and every
// unfinished touch without an event is carried on as stationary.
void AdvanceTouchFrame()
{
    // The GUI takes its events during the frame they were queued for; what it left is stale now.
    gMouseEvents.clear();
    uint32_t counter = gInputFrame.load();
    // Deferred ends come before the stationary pass. In the reverse order that pass would stamp
    // the slot with this frame, the check here would fail, and the touch would never finish.
    for (TouchSlot& slot : gSlots)
    {
        if (slot.frameStamp < counter && slot.platformTouch != 0 && !IsFinished(slot.touch.phase) && IsFinished(slot.deferredEnd))
        {
            slot.touch.phase = slot.deferredEnd;
            slot.deferredEnd = 0;
            slot.touch.deltaX = 0.0f;
            slot.touch.deltaY = 0.0f;
            slot.frameStamp = counter;
        }
    }
    for (TouchSlot& slot : gSlots)
    {
        if (slot.frameStamp < counter && slot.platformTouch != 0 && !IsFinished(slot.touch.phase))
        {
            slot.touch.phase = 2;
            slot.touch.deltaX = 0.0f;
            slot.touch.deltaY = 0.0f;
            slot.frameStamp = counter;
        }
    }
    // Raised only after all slots are stamped, which makes this frame's touches visible to scripts
    // and to the mouse emulation below.
    gInputFrame.store(counter + 1);
    EmulateMouseWithTouches();
}

int GetTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        count += IsVisible(slot) ? 1 : 0;
    return count;
}

bool GetTouch(int index, Touch& touch)
{
    if (index < 0)
        return false;
    for (const TouchSlot& slot : gSlots)
    {
        if (!IsVisible(slot))
            continue;
        // The index counts visible slots in slot order and is not a finger id: with slots 0, 2 and
        // 5 visible, index 1 gives slot 2. The output is left untouched when false is returned.
        if (index-- == 0)
        {
            touch = slot.touch;
            return true;
        }
    }
    return false;
}

// Counts unfinished touches without looking at the frame stamp, so unlike GetTouchCount it leaves
// out a touch in the frame that shows its end, and between steps it includes one that is not yet
// visible.
int GetActiveTouchCount()
{
    int count = 0;
    for (const TouchSlot& slot : gSlots)
        count += slot.platformTouch != 0 && !IsFinished(slot.touch.phase) ? 1 : 0;
    return count;
}

uint32_t GetInputFrameCounter()
{
    return gInputFrame.load();
}

int GetQueuedMouseEventCount()
{
    return static_cast<int>(gMouseEvents.size());
}

EmulatedMouseEvent GetQueuedMouseEvent(int index)
{
    // The default event returned for a bad index has type 0, the same as a mouse down, so callers
    // need to check the count first.
    if (index < 0 || index >= GetQueuedMouseEventCount())
        return EmulatedMouseEvent();
    return gMouseEvents[static_cast<size_t>(index)];
}

void ClearQueuedMouseEvents()
{
    gMouseEvents.clear();
}

void SetEmulatedMouseEventSink(EmulatedMouseEventSink sink)
{
    gMouseEventSink = sink;
}

// Leaves the last timestamp alone, so the next sample's timeDelta still reaches back to the sample
// before the clear.
void ClearAccelerationEvents()
{
    AccelerationQueue& queue = Acceleration();
    MutexLock lock(queue.mutex);
    queue.events.clear();
    queue.last[0] = queue.last[1] = queue.last[2] = 0.0f;
}

void AddAccelerationSample(float x, float y, float z, double timestamp)
{
    AccelerationQueue& queue = Acceleration();
    MutexLock lock(queue.mutex);
    uint32_t counter = gInputFrame.load();
    // The first sample of a new input frame drops the older ones. Until it arrives, the earlier
    // frame's samples remain readable.
    if (counter != queue.lastFrame)
        ClearAccelerationEvents();
    AccelerationEvent event;
    event.x = x;
    event.y = y;
    event.z = z;
    // Subtracted in double and only then narrowed, which keeps small steps exact enough at large
    // timestamps. Samples at 10.00 and 10.02 give 0.02.
    event.timeDelta = queue.lastTimestamp > 0.0 ? static_cast<float>(timestamp - queue.lastTimestamp) : 0.0f;
    queue.events.push_back(event);
    queue.last[0] = x;
    queue.last[1] = y;
    queue.last[2] = z;
    queue.lastTimestamp = timestamp;
    queue.lastFrame = counter;
}

int GetAccelerationEventCount()
{
    AccelerationQueue& queue = Acceleration();
    MutexLock lock(queue.mutex);
    return static_cast<int>(queue.events.size());
}

// The sensor thread can empty the queue between a count call and this one, so a caller looping up
// to the count still has to handle false.
bool GetAccelerationEvent(int index, AccelerationEvent& event)
{
    AccelerationQueue& queue = Acceleration();
    MutexLock lock(queue.mutex);
    if (index < 0 || index >= static_cast<int>(queue.events.size()))
        return false;
    event = queue.events[static_cast<size_t>(index)];
    return true;
}

void GetAcceleration(float& x, float& y, float& z)
{
    // Read under the lock: the sensor thread writes the three values one by one.
    AccelerationQueue& queue = Acceleration();
    MutexLock lock(queue.mutex);
    x = queue.last[0];
    y = queue.last[1];
    z = queue.last[2];
}

// Turns the vector about z by a half turn for 2 and by a quarter turn either way for 3 and 4,
// which undo each other: (1, 2, 3) becomes (-2, 1, 3) for 3 and (2, -1, 3) for 4.
MotionVector CompensateVector(const MotionVector& v, int orientation)
{
    switch (orientation)
    {
    case 2: return {-v.x, -v.y, v.z};
    case 3: return {-v.y, v.x, v.z};
    case 4: return {v.y, -v.x, v.z};
    default: return v;
    }
}

// Here r is the inverse of the turn CompensateVector makes for the same orientation. Rotating a
// compensated vector by q × r therefore gives the same result as rotating the raw vector by q; the
// two functions must be changed together.
MotionQuaternion CompensateAttitude(const MotionQuaternion& q, int orientation)
{
    MotionQuaternion r;
    switch (orientation)
    {
    case 2: r = {0.0f, 0.0f, 1.0f, 0.0f}; break;
    case 3: r = {0.0f, 0.0f, 0.70710677f, -0.70710677f}; break;
    case 4: r = {0.0f, 0.0f, -0.70710677f, -0.70710677f}; break;
    default: return q;
    }
    // Hamilton product q × r.
    MotionQuaternion p;
    p.w = q.w * r.w - q.x * r.x - q.y * r.y - q.z * r.z;
    p.x = q.w * r.x + q.x * r.w + q.y * r.z - q.z * r.y;
    p.y = q.w * r.y - q.x * r.z + q.y * r.w + q.z * r.x;
    p.z = q.w * r.z + q.x * r.y - q.y * r.x + q.z * r.w;
    return p;
}

// Does nothing while the manager exists, so a new frequency takes effect only after
// ReleaseMotionSensors.
void StartMotionSensors(int accelerometerFrequency)
{
    if (gMotion.managerExists)
        return;
    gMotion.managerExists = true;
    SimulatedMotionReadings readings = GetSimulatedMotionReadings();
    // This is the only place that switches the two flags on, so SetGyroscopeUsed has to be called
    // before the sensors are started.
    gMotion.gyroActive = readings.gyroAvailable && gMotion.gyroscopeUsed;
    gMotion.deviceMotionActive = readings.deviceMotionAvailable && gMotion.gyroscopeUsed;
    if (readings.accelerometerAvailable && accelerometerFrequency >= 1)
    {
        // The queue the samples go to is made before the producer starts, so that at exit it is
        // destroyed after the producer was joined (statics go in the reverse order of their making).
        Acceleration();
        // The first argument is the sample interval: a frequency of 50 gives 0.02 seconds.
        StartSimulatedAccelerometer(1.0 / accelerometerFrequency, OnAccelerometerSample, nullptr);
    }
}

// Leaves the manager and the accelerometer running. Values already stored remain until the next
// SampleMotion replaces them.
void StopMotionUpdates()
{
    gMotion.gyroActive = false;
    gMotion.deviceMotionActive = false;
}

void ReleaseMotionSensors()
{
    StopMotionUpdates();
    StopSimulatedAccelerometer();
    gMotion.managerExists = false;
}

// Takes one snapshot for the frame; the getters return it unchanged until the next call. Without a
// manager the vectors go to zero and the attitude to the identity.
void SampleMotion()
{
    int orientation = gMotion.compensate ? ShellOrientation() : 0;
    if (!gMotion.managerExists)
    {
        gMotion.rotationRate = gMotion.unbiasedRotationRate = gMotion.gravity = gMotion.userAcceleration = MotionVector();
        gMotion.attitude = {0.0f, 0.0f, 0.0f, 1.0f};
        return;
    }
    SimulatedMotionReadings readings = GetSimulatedMotionReadings();
    // The raw rotation rate depends on the gyroscope flag alone, while the other four readings
    // depend on device motion; an inactive source contributes zeros, or the identity for the
    // attitude.
    MotionVector rotation = gMotion.gyroActive ? FromArray(readings.rotationRate) : MotionVector();
    MotionVector unbiased, gravity, user;
    MotionQuaternion attitude = {0.0f, 0.0f, 0.0f, 1.0f};
    if (gMotion.deviceMotionActive)
    {
        unbiased = FromArray(readings.unbiasedRotationRate);
        gravity = FromArray(readings.gravity);
        user = FromArray(readings.userAcceleration);
        // With device motion active but no attitude delivered, the default MotionQuaternion is
        // used. All four of its components are zero, and turning it leaves them zero.
        attitude = readings.hasAttitude ? MotionQuaternion{readings.attitude[0], readings.attitude[1], readings.attitude[2], readings.attitude[3]}
                                        : MotionQuaternion();
    }
    gMotion.rotationRate = CompensateVector(rotation, orientation);
    gMotion.unbiasedRotationRate = CompensateVector(unbiased, orientation);
    gMotion.gravity = CompensateVector(gravity, orientation);
    gMotion.userAcceleration = CompensateVector(user, orientation);
    gMotion.attitude = CompensateAttitude(attitude, orientation);
}

bool IsGyroAvailable()
{
    return gMotion.managerExists && GetSimulatedMotionReadings().gyroAvailable;
}

bool IsGyroEnabled()
{
    return IsGyroAvailable() && gMotion.gyroActive;
}

void SetGyroEnabled(bool enabled)
{
    // Frequency 0 creates the manager without starting the accelerometer.
    if (enabled)
        StartMotionSensors(0);
    else
        StopMotionUpdates();
}

float GetGyroUpdateInterval()
{
    return gMotion.gyroUpdateInterval;
}

void SetGyroUpdateInterval(float seconds)
{
    // Requests of 0.001 and 5 become 0.016666668 and 1.
    float clamped = std::max(0.016666668f, std::min(1.0f, seconds));
    if (gMotion.managerExists)
        gMotion.gyroUpdateInterval = clamped;
}

void SetGyroscopeUsed(bool used)
{
    gMotion.gyroscopeUsed = used;
}

bool GetCompensateSensors()
{
    return gMotion.compensate;
}

void SetCompensateSensors(bool compensate)
{
    gMotion.compensate = compensate;
}

MotionVector GetRotationRate()
{
    return gMotion.rotationRate;
}

MotionVector GetUnbiasedRotationRate()
{
    return gMotion.unbiasedRotationRate;
}

MotionVector GetGravity()
{
    return gMotion.gravity;
}

MotionVector GetUserAcceleration()
{
    return gMotion.userAcceleration;
}

MotionQuaternion GetAttitude()
{
    return gMotion.attitude;
}
