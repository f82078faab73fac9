/*
 * Carries a press through to a click over several events: the control that takes the press becomes
 * the hot control in the shared run state, and the later release is judged against its rect.
 * Consumed events are rewritten to kEventUsed in the current record, so controls that run
 * afterwards no longer react to them. A label takes no control ID; it draws and sets a tooltip.
 */
#include "Runtime/IMGUI/GUIControls.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"

namespace
{
// Left and top edges count, right and bottom do not: with x 10 and width 20, 10 is inside and 30
// is not, so two touching rects do not both take a click.
bool Contains(const Rectf& rect, const Vector2f& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// The press/release protocol of buttons and toggles; true for a completed click.
bool DoClickControl(GUIState& state, const Rectf& rect, int id, bool on, const GUIContent& content, const GUIStyle& style)
{
    GUIEventRecord& event = state.GetCurrentEvent();
    GUIRunState& run = *state.runState;
    switch (GetEventTypeForControl(state, event, id))
    {
    case kEventMouseDown:
        if (Contains(rect, event.mousePosition))
        {
            run.hotControl = id;
            event.type = kEventUsed;
        }
        break;
    case kEventMouseUp:
        if (run.hotControl == id)
        {
            // Cleared before the rect test, so a release outside ends the press without a click.
            run.hotControl = 0;
            event.type = kEventUsed;
            if (Contains(rect, event.mousePosition))
            {
                state.changed = true;
                return true;
            }
        }
        break;
    case kEventMouseDrag:
        if (run.hotControl == id)
            event.type = kEventUsed;
        break;
    case kEventRepaint:
        style.Draw(state, rect, content, id, on);
        break;
    default:
        break;
    }
    return false;
}
} // namespace

bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    const int id = state.GetControlID(kButtonHint, kFocusPlain, &rect);
    return DoClickControl(state, rect, id, false, content, style);
}

bool DoToggle(GUIState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content, const GUIStyle& style)
{
    return DoClickControl(state, rect, controlID, value, content, style) ? !value : value;
}

void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    GUIEventRecord& event = state.GetCurrentEvent();
    if (event.type == kEventRepaint)
        style.Draw(state, rect, content, false, false, false, false);
    // Tested on all event types, not just repaint; the second test rejects a mouse over a part of
    // the label that the clip hides.
    if (content.HasTooltip() && Contains(rect, event.mousePosition) && Contains(state.clipStack.GetVisibleRect(), event.mousePosition))
        SetMouseTooltip(state, content);
}

GUIContent& GetTempGUIContent()
{
    static GUIContent content;
    return content;
}
