#include "Runtime/IMGUI/GUIState.h"

GUIState::GUIState() : runState(&GetGUIRunState()), currentEvent(&m_OwnEvent)
{
}

GUIState::~GUIState() = default;

void GUIState::SetCurrentEventRecord(GUIEventRecord* record)
{
    currentEvent = record != nullptr ? record : &m_OwnEvent;
}

GUIRunState& GetGUIRunState()
{
    static GUIRunState runState;
    return runState;
}

GUIState& GetGUIState()
{
    static GUIState state;
    return state;
}

int GetFilteredEventType(const GUIState& state, const GUIEventRecord& event)
{
    int type = event.type;
    if (!state.enabled)
        return type == kEventRepaint || type == kEventLayout || type == kEventUsed ? type : kEventIgnore;
    if (state.mouseInsideClip)
        return type;
    bool clickLike = type == kEventMouseDown || type == kEventMouseUp || type == kEventPointer9 || type == kEventPointer10;
    return clickLike ? kEventIgnore : type;
}

int GetEventTypeForControl(const GUIState& state, const GUIEventRecord& event, int controlID)
{
    int hotControl = state.runState->hotControl;
    if (hotControl == 0)
        return GetFilteredEventType(state, event);
    int type = event.type;
    if (type > kEventScroll)
        return type;
    if (!state.enabled)
        return kEventIgnore;
    if (state.mouseInsideClip || controlID == hotControl)
        return type;
    if (type >= kEventKeyDown && controlID == state.keyboardControl)
        return type;
    return kEventIgnore;
}
