/*
 * Replays queued input and the per-frame repaint through the GUI behaviours and windows. An event
 * borrows the persistent GUI state, gathers the behaviours, runs a layout pass that records
 * depths, then walks the depth-sorted list with the real event: front to back for input, back to
 * front for painting. The state is handed back at the end, so every way out of an event has to
 * undo the exchange.
 */
#include "Runtime/IMGUI/IMGUIManager.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"

#include <algorithm>

namespace
{
IMGUIManager* s_Manager = nullptr;

const uint16_t kTabCharacter = 9;
const uint16_t kBackTabCharacter = 25;
} // namespace

IMGUIManager::IMGUIManager(GUIBehaviourCalls* behaviours) : m_Behaviours(behaviours)
{
}

IMGUIManager::~IMGUIManager()
{
    // Correct only between events: during one, the windows are lent to the GUIState and this
    // pointer holds what the state had before.
    delete m_HeldState.windows;
}

void IMGUIManager::QueueEvent(const GUIEventRecord& event)
{
    if (event.type == kEventIgnore)
        return;
    if (event.type == kEventMouseMove)
    {
        // Not queued, so a move costs no layout or event pass; its position still reaches GUI code
        // because DoRepaint copies the last event.
        m_LastEvent = event;
        return;
    }
    if (event.type == kEventMouseDown || event.type == kEventMouseUp || event.type == kEventKeyDown)
    {
        const TimeManager* time = GetTimeManagerPtr();
        m_LastInputTime = time != nullptr ? static_cast<float>(time->GetRealtime()) : 0.0f;
    }
    m_LastEvent = event;
    m_Queue.push_back(event);
}

void IMGUIManager::ProcessQueuedEvents()
{
    while (!m_Queue.empty())
    {
        // A copy: GUI code may queue events while this one runs.
        const GUIEventRecord event = m_Queue.front();
        DoGUIEvent(event, true);
        m_Queue.pop_front();
    }
}

void IMGUIManager::DoRepaint()
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    GUIEventRecord repaint(m_LastEvent);
    repaint.type = kEventRepaint;
    DoGUIEvent(repaint, false);
}

// Lending and taking back are the same exchange: outside an event the state holds no windows.
void IMGUIManager::SwapHeldState()
{
    GUIState& state = GetGUIState();
    std::swap(state.keyboardControl, m_HeldState.keyboardControl);
    std::swap(state.showKeyboardFocus, m_HeldState.showKeyboardFocus);
    std::swap(state.windows, m_HeldState.windows);
    state.namedControls.swap(m_HeldState.namedControls);
}

void IMGUIManager::DoGUIEvent(const GUIEventRecord& event, bool isQueued)
{
    GUIState& state = GetGUIState();
    state.SetEvent(event);
    SwapHeldState();

    m_Gathered.clear();
    const int dialog = m_Behaviours != nullptr ? m_Behaviours->GetAuthorizationDialog() : 0;
    if (m_Behaviours != nullptr && dialog == 0)
        m_Behaviours->CollectGUIBehaviours(m_Gathered);
    if (m_Gathered.empty() && dialog == 0)
    {
        // The state is already borrowed here; leaving without this second exchange would strand
        // windows and focus in the GUIState.
        SwapHeldState();
        m_MouseUsedByGUI = false;
        return;
    }
    // The screen manager's cursor lock never holds on this platform, so the mouse position stays.

    const int savedType = state.GetCurrentEvent().type;
    int tabDirection = 0;
    if (savedType == kEventKeyDown)
    {
        const uint16_t character = state.GetCurrentEvent().character;
        // Either character counts as Tab; Shift alone decides the direction, -1 with it and 1
        // without.
        if (character == kTabCharacter || character == kBackTabCharacter)
            tabDirection = (state.GetCurrentEvent().modifiers & kModifierShift) != 0 ? -1 : 1;
    }

    // Behaviours without layout are served at once, in list order; the rest wait for the passes.
    bool used = false;
    std::vector<int> layoutBehaviours;
    if (dialog != 0)
        layoutBehaviours.push_back(dialog);
    else
    {
        for (int id : m_Gathered)
        {
            // The loop goes on after the event is used, because the remaining layout behaviours
            // must still be collected.
            if (m_Behaviours->GetUseGUILayout(id))
                layoutBehaviours.push_back(id);
            else if (!used)
                used = m_Behaviours->DoGUI(id, 0, 0);
        }
    }

    const bool hasModal = HasModalWindow(state);
    m_PassList.clear();
    if (!layoutBehaviours.empty())
    {
        // The same event is reused under another type and restored from savedType below. What
        // DoGUI returns during layout is ignored, so layout cannot mark the event used.
        state.GetCurrentEvent().type = kEventLayout;
        BeginWindows(state, true, !hasModal);
        for (int id : layoutBehaviours)
        {
            m_Behaviours->DoGUI(id, 1, 0);
            m_PassList.push_back(PassNode{state.depth, id});
        }
        state.clipStack.Begin(state.GetCurrentEvent());
        EndWindows(state, !hasModal);
        state.clipStack.End(state.GetCurrentEvent());
        // Stable, so behaviours of equal depth keep the order in which they were gathered.
        std::stable_sort(m_PassList.begin(), m_PassList.end(), [](const PassNode& a, const PassNode& b) { return a.depth < b.depth; });
        state.GetCurrentEvent().type = savedType;
    }

    const size_t count = m_PassList.size();
    if (isQueued)
    {
        // Carries the flag over from the previous event: after a used mouse-down, a following drag
        // or key event does not clear it here.
        state.mouseUsed = m_MouseUsedByGUI;
        // The windows get the event at one point of the walk: before the first behaviour with a
        // modal window, else before the first of depth 1 or more, else before the last.
        size_t windowsAt = count == 0 ? 0 : count - 1;
        if (hasModal)
            windowsAt = 0;
        else
        {
            for (size_t i = 0; i < count; ++i)
            {
                // Depths -1, 0, 1, 2 give index 2, so the two front behaviours see the event
                // before the windows do; depths 0, 0, 0 keep the default, also 2.
                if (m_PassList[i].depth >= 1)
                {
                    windowsAt = i;
                    break;
                }
            }
        }
        for (size_t i = 0; i < count && !used; ++i)
        {
            if (i == windowsAt)
            {
                BeginWindows(state, true, !hasModal);
                used = m_Behaviours->DoGUI(m_PassList[i].instanceID, 1, 0);
                EndWindows(state, !hasModal);
            }
            else
                used = m_Behaviours->DoGUI(m_PassList[i].instanceID, 1, 0);
        }
        // A click on no control drops keyboard focus.
        if (savedType == kEventMouseDown && !used)
            state.keyboardControl = 0;
        if (savedType == kEventMouseDown || savedType == kEventMouseUp)
            state.mouseUsed |= used;
    }
    else
    {
        state.mouseUsed = false;
        m_MouseUsedByGUI = false;
        BeginWindows(state, true, !hasModal);
        // Highest depth first, so lower depths paint on top; the windows go in right after the
        // last behaviour above depth 0.
        bool windowsDrawn = false;
        for (size_t i = count; i-- > 0;)
        {
            m_Behaviours->DoGUI(m_PassList[i].instanceID, 1, 0);
            // Mirrors the input walk: with depths -1, 0, 1, 2 the behaviours at 2 and 1 paint
            // first, then the windows, then 0 and -1 over them. The i == 0 test covers a list
            // whose depths are all above 0.
            if (!windowsDrawn && (i == 0 || m_PassList[i - 1].depth <= 0))
            {
                state.clipStack.Begin(state.GetCurrentEvent());
                EndWindows(state, !hasModal);
                state.clipStack.End(state.GetCurrentEvent());
                windowsDrawn = true;
            }
        }
        if (hasModal)
        {
            state.clipStack.Begin(state.GetCurrentEvent());
            RepaintModalWindow(state);
            state.clipStack.End(state.GetCurrentEvent());
        }
    }

    if (tabDirection != 0 && !used && count > 0)
    {
        std::vector<ControlIDList*> lists;
        // With a focused window, Tab stays among that window's controls. With none, or an ID that
        // finds no window, it runs through the layout behaviours in depth order.
        GUIWindow* focused = state.windows != nullptr && state.windows->focusedWindowID != -1 ? state.windows->FindWindow(state.windows->focusedWindowID) : nullptr;
        if (focused != nullptr)
            lists.push_back(&focused->controlIDList);
        else
        {
            for (const PassNode& node : m_PassList)
            {
                if (ControlIDList* list = m_Behaviours->GetControlIDList(node.instanceID))
                    lists.push_back(list);
            }
        }
        state.CycleKeyboardFocus(lists, tabDirection == 1);
    }

    SwapHeldState();
    // The windows outlive the event, but the script objects they refer to are held only until
    // here, after the last window function has run.
    if (m_HeldState.windows != nullptr)
        m_HeldState.windows->ReleaseScriptReferences();
    m_MouseUsedByGUI = state.mouseUsed;
}

void CreateIMGUIManager(GUIBehaviourCalls* behaviours)
{
    if (s_Manager != nullptr)
        return;
    s_Manager = new IMGUIManager(behaviours);
    GetGUIState();
}

void DestroyIMGUIManager()
{
    DestroyGUIState();
    delete s_Manager;
    s_Manager = nullptr;
}

IMGUIManager* GetIMGUIManagerPtr()
{
    return s_Manager;
}

// Needs an existing manager; use the pointer form where there may be none.
IMGUIManager& GetIMGUIManager()
{
    return *s_Manager;
}
