#pragma once
// One GUI event: a mouse or key action, a scroll, or one of the synthetic layout and repaint
// events. The platform input fills it, the GUI manager queues and replays it, and GUI code reads
// and rewrites it while it runs. Main thread only.

#include "Runtime/Math/Vector2.h"

#include <cstdint>

enum EventType
{
    kEventMouseDown = 0,
    kEventMouseUp = 1,
    kEventMouseMove = 2, // never queued: the next repaint carries the position
    kEventMouseDrag = 3,
    kEventKeyDown = 4,
    kEventKeyUp = 5,
    kEventScroll = 6, // delta holds the scroll amount
    kEventRepaint = 7,
    kEventLayout = 8,
    kEventPointer9 = 9,   // filtered like a click outside the visible clip
    kEventPointer10 = 10, // handled like 9
    kEventIgnore = 11,
    kEventUsed = 12,
    kEventCommand13 = 13, // carries a command name
    kEventCommand14 = 14,
    kEventPointer15 = 15, // given to the window under the mouse, not filtered
};

enum EventModifiers
{
    kModifierShift = 1,
    kModifierControl = 2,
    kModifierAlt = 4,
    kModifierCommand = 8,
    kModifierNumeric = 16,
    kModifierCapsLock = 32,
    kModifierFunctionKey = 64,
};

struct GUIEventRecord
{
    int type = kEventIgnore;
    Vector2f mousePosition; // GUI pixels, origin top-left, y down
    Vector2f delta;         // movement since the last event; the amount for scroll
    int button = 0;         // 0 = first button (finger)
    int modifiers = 0;
    float pressure = 0.0f;
    int clickCount = 0;
    uint16_t character = 0; // UTF-16 code unit, 0 = none
    uint16_t keyCode = 0;
    char* commandName = nullptr; // owned, NUL-terminated UTF-8

    GUIEventRecord() = default;
    GUIEventRecord(const GUIEventRecord& other);
    GUIEventRecord& operator=(const GUIEventRecord& other);
    ~GUIEventRecord();

    // Replaces the command name with a copy of name (none for null).
    void SetCommandName(const char* name);

    bool IsKey() const { return type == kEventKeyDown || type == kEventKeyUp; }
    bool IsMouse() const { return type >= kEventMouseDown && type <= kEventMouseDrag; }
};
