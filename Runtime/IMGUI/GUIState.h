#pragma once
// The record GUI code works against while it runs: the current event, whether GUI is enabled, the
// keyboard control and the run-wide hot control, and the clip stack's mouse-inside flag, through
// which controls see the type of the current event. Main thread only.
//
// This holds the part of the state that the event class reads; control IDs, focus cycling, named
// controls and the clip stack join it with the GUI manager.

#include "Runtime/IMGUI/GUIEventRecord.h"

// Shared for the whole run.
struct GUIRunState
{
    int nextControlID = 1;
    int hotControl = 0; // 0 = none
    bool hoverAllowed = true;
};

struct GUIState
{
    int keyboardControl = 0; // 0 = none
    bool enabled = true;     // GUI.enabled
    // The mouse lies inside the visible clip rectangle; the clip stack keeps it per push.
    bool mouseInsideClip = true;
    bool mouseUsed = false;
    GUIRunState* runState = nullptr;
    // The record all GUI code reads and writes: the state's own until a managed Event is made
    // current, then that event's record.
    GUIEventRecord* currentEvent = nullptr;

    GUIState();
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    GUIEventRecord& GetCurrentEvent() { return *currentEvent; }
    // Points the current event at record; null points it back at the state's own record.
    void SetCurrentEventRecord(GUIEventRecord* record);

private:
    GUIEventRecord m_OwnEvent;
};

GUIState& GetGUIState();
GUIRunState& GetGUIRunState();

// The type of event as GUI code sees it: GUI disabled or the mouse outside the visible clip turn
// some types into ignore.
int GetFilteredEventType(const GUIState& state, const GUIEventRecord& event);
// The same for one control: while a hot control exists, mouse events outside the visible clip
// reach only that control (key and scroll events the hot and the keyboard control too).
int GetEventTypeForControl(const GUIState& state, const GUIEventRecord& event, int controlID);
