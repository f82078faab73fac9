#pragma once
// The record GUI code works against while it runs: the current event, the GUI colours and flags,
// the hot and the keyboard control, control IDs and the names given to controls, tooltips, the
// clip stack, whose mouse-inside flag decides the type of the current event controls see, and the
// windows lent by the GUI manager. Main thread only.

#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

// Shared for the whole run.
struct GUIRunState
{
    int nextControlID = 1;
    int hotControl = 0; // 0 = none
    bool hoverAllowed = true;
};

enum FocusType
{
    kFocusPlain = 0,
    kFocusKeyboard = 1,
    kFocusUnnamed = 2, // never takes a control name
};

struct GUIState;
struct GUIWindowSet;

// The control IDs of one behaviour or window, matched call after call by hint, and the keyboard
// neighbours met in the current call. Entries are never removed.
struct ControlIDList
{
    enum TabState
    {
        kKeyboardControlNotMet = 1,
        kKeyboardControlJustMet = 2,
        kNextControlRecorded = 3,
    };
    struct Entry
    {
        int hint;
        int id;
        bool isKeyboard;
        Rectf rect; // (-1, -1, -1, -1) until a keyboard control records one
    };

    int tabState = kKeyboardControlNotMet;
    int firstKeyboardID = -1;
    int lastKeyboardID = -1;
    int previousKeyboardID = -1;
    int nextKeyboardID = -1;
    bool hasKeyboardFocus = false;
    std::vector<Entry> entries;
    size_t cursor = 0;

    // Resets the call's cursor and keyboard trackers; the entries stay.
    void BeginCall();
    int GetControlID(GUIState& state, int hint, FocusType focusType, const Rectf* rect);
};

struct GUIState
{
    int keyboardControl = 0; // 0 = none
    // name -> (control ID, window ID or -1), byte-wise ordered
    std::map<std::string, std::pair<int, int>> namedControls;
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf backgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    bool enabled = true; // GUI.enabled
    bool changed = false;
    int depth = 0;
    bool showKeyboardFocus = true;
    std::optional<std::string> nextControlName;
    std::optional<std::u16string> mouseTooltip;
    std::optional<std::u16string> keyboardTooltip;
    ControlIDList* controlIDList = nullptr;
    // ID of the window whose function runs, -1 outside windows.
    int currentWindowID = -1;
    int onGUIDepth = 0;
    GUIClipStack clipStack;
    // Lent by the GUI manager for one event (owned by it in between); null until a window exists.
    GUIWindowSet* windows = nullptr;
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
    // Makes the managed master event current, then copies event into the record it points at.
    void SetEvent(const GUIEventRecord& event);

    // Around each OnGUI call of a behaviour and each window function; BeginOnGUI answers the new
    // nesting depth.
    int BeginOnGUI(ControlIDList* list);
    void EndOnGUI();

    // -1 during a used event. Outside any call every request gets a new ID.
    int GetControlID(int hint, FocusType focusType, const Rectf* rect = nullptr);
    // Tab navigation over the lists of the pass (or of the focused window); sets keyboardControl.
    void CycleKeyboardFocus(const std::vector<ControlIDList*>& lists, bool forward);

    void SetNextControlName(const std::string& name);
    std::string GetNameOfFocusedControl() const;
    void FocusControl(const std::string& name);

    void SetTooltip(const std::u16string& text);
    // The mouse tooltip, else the keyboard tooltip, else none.
    const std::optional<std::u16string>& GetTooltip() const;
    const std::optional<std::u16string>& GetMouseTooltip() const { return mouseTooltip; }

private:
    GUIEventRecord m_OwnEvent;
};

// The one state: the GUI manager makes it at start-up (else the first call does) and destroys it at
// shutdown.
GUIState& GetGUIState();
void DestroyGUIState();
GUIRunState& GetGUIRunState();

// The managed side's master-event call (Event.Internal_MakeMasterEventCurrent), installed by the
// scripting bindings; without it SetEvent copies into the current record as it is.
using MakeMasterEventCurrentFunction = void (*)();
void SetMakeMasterEventCurrentFunction(MakeMasterEventCurrentFunction function);

// The type of event as GUI code sees it: GUI disabled or the mouse outside the visible clip turn
// some types into ignore.
int GetFilteredEventType(const GUIState& state, const GUIEventRecord& event);
// The same for one control: while a hot control exists, mouse events outside the visible clip
// reach only that control (key and scroll events the hot and the keyboard control too).
int GetEventTypeForControl(const GUIState& state, const GUIEventRecord& event, int controlID);
