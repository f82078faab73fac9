/*
 * Hands out control IDs and decides which events reach which control. BeginOnGUI installs a
 * control ID list and rewinds it; GUI code then asks for IDs in the same order on each event, and
 * the list answers with those it gave before. On a key press the list also notes the neighbours of
 * the focused control, which CycleKeyboardFocus reads afterwards, so it must run before the next
 * BeginCall. The hot control and the ID counter sit in the run state, the keyboard control in the
 * state itself.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"

#include <climits>

namespace
{
MakeMasterEventCurrentFunction s_MakeMasterEventCurrent = nullptr;

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// IDs are unique for the run and never -1 (no control) or 0 (none): past the largest int the
// counter goes on at 1.
int TakeControlID(GUIRunState& runState)
{
    int id = runState.nextControlID;
    runState.nextControlID = id == INT_MAX ? 1 : id + 1;
    return id;
}

bool IsKeyboardFocusable(FocusType focusType)
{
    return focusType != kFocusPlain && focusType != kFocusUnnamed;
}
} // namespace

void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function)
{
    s_MakeMasterEventCurrent = function;
}

void ControlIDList::BeginCall()
{
    cursor = 0;
    tabState = kKeyboardControlNotMet;
    firstKeyboardID = lastKeyboardID = previousKeyboardID = nextKeyboardID = -1;
    hasKeyboardFocus = false;
}

int ControlIDList::GetControlID(GUIState& state, int hint, FocusType focusType, const Rectf* rect)
{
    const int type = state.GetCurrentEvent().type;
    // Leaves before the cursor moves or an entry is added, so a used event cannot disturb the
    // list.
    if (type == kEventUsed)
        return -1;
    const bool keyboard = IsKeyboardFocusable(focusType);
    int id = 0;
    // Searches only forward from the cursor, so controls left out of this call are skipped and
    // repeated hints get separate IDs. With hints A, B, C stored, asking for A and then C finds
    // the first and third entries; asking for B after that finds nothing ahead and appends a new
    // entry.
    for (size_t i = cursor; i < entries.size(); ++i)
    {
        if (entries[i].hint == hint)
        {
            cursor = i + 1;
            id = entries[i].id;
            break;
        }
    }
    if (id == 0)
    {
        id = TakeControlID(*state.runState);
        entries.push_back(Entry{hint, id, keyboard, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        cursor = entries.size();
    }
    // Tracks Tab neighbours in call order. With keyboard IDs 4, 7, 9 and 7 focused: 4 becomes
    // first and previous, 7 switches the state to just met, 9 is recorded as next, and last ends
    // at 9.
    if (type == kEventKeyDown && state.enabled && keyboard)
    {
        if (tabState == kKeyboardControlJustMet)
        {
            nextKeyboardID = id;
            tabState = kNextControlRecorded;
        }
        else if (tabState == kKeyboardControlNotMet)
        {
            if (firstKeyboardID == -1)
                firstKeyboardID = id;
            if (id == state.keyboardControl)
            {
                tabState = kKeyboardControlJustMet;
                hasKeyboardFocus = true;
            }
            else
                previousKeyboardID = id;
        }
        lastKeyboardID = id;
    }
    // The cursor stands one past the entry just matched or added, so cursor - 1 is this control's
    // entry.
    if (rect != nullptr && type != kEventLayout && keyboard && cursor > 0)
        entries[cursor - 1].rect = *rect;
    return id;
}

GUIState::GUIState() : runState(&GetGUIRunState()), currentEvent(&m_OwnEvent)
{
}

GUIState::~GUIState()
{
    delete windows;
}

void GUIState::SetCurrentEventRecord(GUIEventRecord* record)
{
    currentEvent = record != nullptr ? record : &m_OwnEvent;
}

void GUIState::SetEvent(const GUIEventRecord& event)
{
    // Must come before the assignment: the installed function may point currentEvent at another
    // record, and the copy has to land in that one.
    if (s_MakeMasterEventCurrent != nullptr)
        s_MakeMasterEventCurrent();
    *currentEvent = event;
}

int GUIState::BeginOnGUI(ControlIDList* list)
{
    controlIDList = list;
    color = backgroundColor = contentColor = kWhite;
    enabled = true;
    changed = false;
    depth = 1;
    if (list != nullptr)
        list->BeginCall();
    return ++onGUIDepth;
}

void GUIState::EndOnGUI()
{
    nextControlName.reset();
    mouseTooltip.reset();
    keyboardTooltip.reset();
    controlIDList = nullptr;
    --onGUIDepth;
}

int GUIState::GetControlID(int hint, FocusType focusType, const Rectf* rect)
{
    // Without a list nothing links one call to the next, so the ID differs on each event; a
    // pending control name is left waiting too.
    if (controlIDList == nullptr)
        return TakeControlID(*runState);
    int id = controlIDList->GetControlID(*this, hint, focusType, rect);
    // Returns before the pending name is taken, so the name goes to the next control that can
    // carry one.
    if (focusType == kFocusUnnamed)
        return id;
    if (nextControlName)
    {
        namedControls[*nextControlName] = {id, currentWindowID};
        nextControlName.reset();
    }
    return id;
}

// Moves to the recorded neighbour in the focused list, else on to the nearest list that has a
// keyboard control. With three lists and focus at the end of list 1, forward tries lists 2, 0, 1
// and backward, from its start, tries 0, 2, 1.
void GUIState::CycleKeyboardFocus(const std::vector<ControlIDList*>& lists, bool forward)
{
    const int count = static_cast<int>(lists.size());
    int focused = -1;
    for (int i = 0; i < count; ++i)
    {
        if (lists[i]->hasKeyboardFocus)
        {
            focused = i;
            break;
        }
    }
    // Stays 0 when no list met a keyboard control, which clears the focus.
    int result = 0;
    if (forward)
    {
        if (focused >= 0 && lists[focused]->nextKeyboardID != -1)
            result = lists[focused]->nextKeyboardID;
        else
        {
            // The focused list is visited last, so focus can wrap inside it.
            const int start = focused >= 0 ? (focused + 1) % count : 0;
            for (int step = 0; step < count; ++step)
            {
                const ControlIDList* list = lists[(start + step) % count];
                if (list->firstKeyboardID != -1)
                {
                    result = list->firstKeyboardID;
                    break;
                }
            }
        }
    }
    else
    {
        if (focused >= 0 && lists[focused]->previousKeyboardID != -1)
            result = lists[focused]->previousKeyboardID;
        else
        {
            // Adding count before the modulo keeps the index from going negative: from list 0 of 3
            // the start is (0 - 1 + 3) % 3 = 2.
            const int start = focused >= 0 ? (focused - 1 + count) % count : count - 1;
            for (int step = 0; step < count; ++step)
            {
                const ControlIDList* list = lists[(start - step + count) % count];
                if (list->lastKeyboardID != -1)
                {
                    result = list->lastKeyboardID;
                    break;
                }
            }
        }
    }
    keyboardControl = result;
}

void GUIState::SetNextControlName(const std::string& name)
{
    nextControlName = name;
}

std::string GUIState::GetNameOfFocusedControl() const
{
    for (const auto& [name, control] : namedControls)
    {
        if (control.first == keyboardControl)
            return name;
    }
    return std::string();
}

void GUIState::FocusControl(const std::string& name)
{
    // An unknown name clears the keyboard control and passes window -1 on, the same value a
    // control outside windows has.
    auto found = namedControls.find(name);
    const int windowID = found != namedControls.end() ? found->second.second : -1;
    keyboardControl = found != namedControls.end() ? found->second.first : 0;
    FocusWindow(*this, windowID);
}

void GUIState::SetTooltip(const std::u16string& text)
{
    mouseTooltip = text;
    keyboardTooltip = text;
}

const std::optional<std::u16string>& GUIState::GetTooltip() const
{
    return mouseTooltip ? mouseTooltip : keyboardTooltip;
}

GUIRunState& GetGUIRunState()
{
    static GUIRunState runState;
    return runState;
}

namespace
{
GUIState* s_GUIState = nullptr;
}

GUIState& GetGUIState()
{
    if (s_GUIState == nullptr)
        s_GUIState = new GUIState();
    return *s_GUIState;
}

void DestroyGUIState()
{
    delete s_GUIState;
    s_GUIState = nullptr;
}

int GetFilteredEventType(const GUIState& state, const GUIEventRecord& event)
{
    int type = event.type;
    if (!state.enabled)
        return type == kEventRepaint || type == kEventLayout || type == kEventUsed ? type : kEventIgnore;
    if (state.clipStack.IsMouseInside())
        return type;
    // Only these four types are hidden outside the visible clip; moves, drags, keys and scrolls
    // still pass.
    bool clickLike = type == kEventMouseDown || type == kEventMouseUp || type == kEventPointer9 || type == kEventPointer10;
    return clickLike ? kEventIgnore : type;
}

int GetEventTypeForControl(const GUIState& state, const GUIEventRecord& event, int controlID)
{
    int hotControl = state.runState->hotControl;
    if (hotControl == 0)
        return GetFilteredEventType(state, event);
    int type = event.type;
    // Repaint, layout, used and the other types above scroll return before the enabled test, so a
    // disabled control still lays out and draws.
    if (type > kEventScroll)
        return type;
    if (!state.enabled)
        return kEventIgnore;
    if (state.clipStack.IsMouseInside() || controlID == hotControl)
        return type;
    // Keys and scrolls also reach the keyboard control, even if the mouse is outside the clip and
    // another control is hot.
    if (type >= kEventKeyDown && controlID == state.keyboardControl)
        return type;
    return kEventIgnore;
}
