/*
 * Runs the windows of an immediate-mode GUI and passes events to them. DoWindow records a window's
 * rect, look and script callback without running it. BeginWindows, called ahead of the
 * declarations, hands input events to one window. EndWindows, called after them, lays out or
 * repaints the windows through GUIWindow::OnGUI. Both walk the GUIWindowSet held in the GUI state,
 * whose array runs front to back by depth, with a modal window kept apart from it. A layout event
 * also drops the windows that were not declared again since BeginWindows.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cfloat>

namespace
{
GUIWindowScriptCalls* s_ScriptCalls = nullptr;

// Only one window can be dragged at a time.
struct WindowDrag
{
    // Distance from the window's transformed top left corner to the mouse at the press, in the
    // space of the absolute mouse position.
    Vector2f offset;
    // Size at the press; every drag step writes it back, so dragging moves the window without
    // resizing it.
    Vector2f size;
};
WindowDrag s_Drag;

// The GUI values a window pass saves and restores around the window functions it runs.
struct SavedGUIValues
{
    Matrix4x4f matrix;
    ColorRGBAf color, backgroundColor, contentColor;
    bool enabled;

    explicit SavedGUIValues(const GUIState& state)
        : matrix(state.clipStack.GetMatrix()), color(state.color), backgroundColor(state.backgroundColor), contentColor(state.contentColor),
          enabled(state.enabled)
    {
    }
    // Must run before the clip stack's End when BeginWindows opened one, because the matrix was
    // saved before that Begin.
    void Restore(GUIState& state) const
    {
        state.clipStack.SetMatrix(state.GetCurrentEvent(), matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }
};

void ReleaseHandle(uint32_t& handle)
{
    // Without a script interface the handle is only forgotten. Zeroing it lets the destructor and
    // the release at the end of an event both run without releasing a handle twice.
    if (handle != 0 && s_ScriptCalls != nullptr)
        s_ScriptCalls->Release(handle);
    handle = 0;
}

uint32_t RetainObject(void* object)
{
    // 0 stands for no object, so callers test a handle against 0 before using it.
    return object != nullptr && s_ScriptCalls != nullptr ? s_ScriptCalls->Retain(object) : 0;
}

// A snapshot for loops that run window functions: such a function may call DoWindow, which can
// grow the array or move a window out of it and would invalidate an iterator.
std::vector<int> WindowIDs(const GUIWindowSet& set)
{
    std::vector<int> ids;
    ids.reserve(set.windows.size());
    for (const std::unique_ptr<GUIWindow>& window : set.windows)
        ids.push_back(window->id);
    return ids;
}

// The array window with that ID (not the modal one).
GUIWindow* FindArrayWindow(const GUIWindowSet& set, int id)
{
    for (const std::unique_ptr<GUIWindow>& window : set.windows)
    {
        if (window->id == id)
            return window.get();
    }
    return nullptr;
}

// Reads the window set without a null check, so callers return early when there is none.
bool ModalApplies(const GUIState& state, bool ignoreModal)
{
    return !ignoreModal && state.windows->modalWindow != nullptr;
}
} // namespace

void SetGUIWindowScriptCalls(GUIWindowScriptCalls* calls)
{
    s_ScriptCalls = calls;
}

GUIWindowScriptCalls* GetGUIWindowScriptCalls()
{
    return s_ScriptCalls;
}

GUIWindow::~GUIWindow()
{
    ReleaseScriptReferences();
}

void GUIWindow::ReleaseScriptReferences()
{
    ReleaseHandle(function);
    ReleaseHandle(skin);
    ReleaseHandle(style);
}

// Runs the window's callback for the current event under the colours, enabled flag and matrix
// recorded by DoWindow. Those values stay changed on return; BeginWindows and EndWindows restore
// them once after their windows have run.
void GUIWindow::OnGUI(GUIState& state)
{
    GUIEventRecord& event = state.GetCurrentEvent();
    state.color = color;
    state.backgroundColor = backgroundColor;
    state.contentColor = contentColor;
    state.enabled = enabled;
    // Set before the hit test below, which compares the event's mouse position with a rect given
    // in the window's own space.
    state.clipStack.SetMatrix(event, matrix);
    GUIWindowSet& set = *state.windows;
    // Kept so that currentWindow is right again after a nested run; DragWindow uses it to know
    // which window to move.
    GUIWindow* previousWindow = set.currentWindow;
    set.currentWindow = this;

    const bool repaint = event.type == kEventRepaint;
    const bool mouseInside = rect.Contains(event.mousePosition.x, event.mousePosition.y);
    if (repaint && mouseInside)
        state.mouseUsed = true;
    if (style != 0 && repaint && s_ScriptCalls != nullptr)
        s_ScriptCalls->DrawWindowBackground(style, rect, title, mouseInside, id == set.focusedWindowID);

    // The background above is drawn with the window's rect in the surrounding space, so the clip
    // for the contents is pushed only after it.
    state.clipStack.Push(event, rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    ControlIDList* savedList = state.controlIDList;
    const bool savedShowFocus = state.showKeyboardFocus;
    const int savedWindowID = state.currentWindowID;
    // Each window has its own control ID list, so controls in one window do not shift the IDs of
    // those in another or outside. The caller's list is put back after EndOnGUI.
    state.BeginOnGUI(&controlIDList);
    state.showKeyboardFocus = id == set.focusedWindowID;
    state.currentWindowID = id;
    // The call may declare windows; this record stays where it is meanwhile.
    if (function != 0 && s_ScriptCalls != nullptr)
        s_ScriptCalls->CallWindowDelegate(function, id, skin, forceRect ? 1 : 0, rect.width, rect.height, style);

    state.EndOnGUI();
    state.controlIDList = savedList;
    state.clipStack.Pop(state.GetCurrentEvent());
    state.windows->currentWindow = previousWindow;
    state.showKeyboardFocus = savedShowFocus;
    state.currentWindowID = savedWindowID;
}

// Looks in the array first and then at the modal window, so both kinds share one ID space.
GUIWindow* GUIWindowSet::FindWindow(int id) const
{
    if (GUIWindow* window = FindArrayWindow(*this, id))
        return window;
    return modalWindow != nullptr && modalWindow->id == id ? modalWindow.get() : nullptr;
}

// Puts the smallest depth, the front window, first and renumbers from 0. Depths 0, 1, -1 put the
// third window in front and become 0, 1, 2. Equal depths keep their order.
void GUIWindowSet::SortWindows()
{
    std::stable_sort(windows.begin(), windows.end(), [](const std::unique_ptr<GUIWindow>& a, const std::unique_ptr<GUIWindow>& b) { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = static_cast<int>(i);
    needsSort = false;
}

GUIWindow* GUIWindowSet::WindowAtMouse(GUIState& state)
{
    GUIEventRecord& event = state.GetCurrentEvent();
    if (modalWindow != nullptr && modalWindow->rect.Contains(event.mousePosition.x, event.mousePosition.y))
        return modalWindow.get();
    // Front to back, so the first hit is the topmost window. Each window is tested under its own
    // matrix, and the last one tried stays set; callers undo that with their SavedGUIValues.
    for (const std::unique_ptr<GUIWindow>& window : windows)
    {
        state.clipStack.SetMatrix(event, window->matrix);
        if (window->rect.Contains(event.mousePosition.x, event.mousePosition.y))
            return window.get();
    }
    return nullptr;
}

void GUIWindowSet::ReleaseScriptReferences()
{
    for (const std::unique_ptr<GUIWindow>& window : windows)
        window->ReleaseScriptReferences();
    if (modalWindow != nullptr)
        modalWindow->ReleaseScriptReferences();
}

// Returns the rect the window really has, which differs from clientRect after a drag or
// MoveWindow. The callback is only stored here.
Rectf DoWindow(GUIState& state, int id, const Rectf& clientRect, void* function, const GUIWindowTitle& title, void* style, void* skin, bool forceRect, bool isModal)
{
    if (state.windows == nullptr)
        state.windows = new GUIWindowSet();
    GUIWindowSet& set = *state.windows;
    GUIWindow* window = set.FindWindow(id);
    if (window == nullptr)
    {
        // A second new modal window is refused: nothing is created and the caller gets its own
        // rect back.
        if (isModal && set.modalWindow != nullptr)
        {
            ErrorString("You cannot show two modal windows at once");
            return clientRect;
        }
        std::unique_ptr<GUIWindow> created = std::make_unique<GUIWindow>();
        created->id = id;
        window = created.get();
        if (isModal)
            set.modalWindow = std::move(created);
        else
        {
            set.windows.push_back(std::move(created));
            set.needsSort = true;
        }
    }
    else if (isModal && set.modalWindow.get() != window)
    {
        if (set.modalWindow == nullptr)
        {
            // The window is known to be in the array here, as FindWindow found it and it is not
            // the modal one. Moving the pointer leaves the object at its address, so window stays
            // valid; the emptied slot is then erased.
            auto found = std::find_if(set.windows.begin(), set.windows.end(), [window](const std::unique_ptr<GUIWindow>& w) { return w.get() == window; });
            set.modalWindow = std::move(*found);
            set.windows.erase(found);
            set.needsSort = true;
        }
        else
            ErrorString("Attempting to show modal windows at once; the newer windows will not be modal");
    }

    // A move made since the last declaration wins once over the caller's rect. The caller sees it
    // in the return value and has to pass it next time, or the window jumps back.
    if (window->moved)
        window->moved = false;
    else
        window->rect = clientRect;
    window->title = title;
    // The old handles are released first; overwriting them would leak the objects they retain.
    window->ReleaseScriptReferences();
    window->style = RetainObject(style);
    window->function = RetainObject(function);
    window->skin = RetainObject(skin);
    // Keeps the window through the next cleanup in EndWindows.
    window->used = true;
    // The callback runs later, when the GUI state may have changed, so the values at the
    // declaration are recorded with the window.
    window->enabled = state.enabled;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clipStack.GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

void DragWindow(GUIState& state, const Rectf& dragRect)
{
    if (state.windows == nullptr || state.windows->currentWindow == nullptr)
    {
        ErrorString("Dragwindow can only be called within a window callback");
        return;
    }
    GUIEventRecord& event = state.GetCurrentEvent();
    // The ID is taken before the event type is looked at, so this control takes its place in the
    // ID order whatever the event is.
    const int id = state.GetControlID(0, kFocusUnnamed);
    const int type = GetEventTypeForControl(state, event, id);
    GUIWindow& window = *state.windows->currentWindow;
    const Matrix4x4f& m = window.matrix;
    GUIRunState& run = *state.runState;
    const Vector2f mouse = state.clipStack.GetAbsoluteMousePosition();
    if (type == kEventMouseDown && dragRect.Contains(event.mousePosition.x, event.mousePosition.y))
    {
        run.hotControl = id;
        event.type = kEventUsed;
        const float x = window.rect.x, y = window.rect.y;
        // The matrix is stored by columns, with the translation in elements 12 and 13. With a
        // scale of 2 a window at (100, 50) has its corner at (200, 100); a press at (210, 105)
        // stores the offset (10, 5).
        s_Drag.offset = mouse - Vector2f(m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]);
        s_Drag.size = Vector2f(window.rect.width, window.rect.height);
    }
    else if (type == kEventMouseDrag && id == run.hotControl)
    {
        Matrix4x4f inverse;
        Matrix4x4f::InvertGeneral(m, inverse);
        // The way back: with the same scale of 2 and offset (10, 5), a mouse at (230, 105) gives
        // the corner (220, 100), and the inverse matrix turns that into the window position (110,
        // 50).
        const Vector2f d = mouse - s_Drag.offset;
        window.rect = Rectf(inverse[0] * d.x + inverse[4] * d.y + inverse[12], inverse[1] * d.x + inverse[5] * d.y + inverse[13], s_Drag.size.x, s_Drag.size.y);
        // Makes the next DoWindow keep this rect instead of the caller's.
        window.moved = true;
        event.type = kEventUsed;
    }
    else if (type == kEventMouseUp && id == run.hotControl)
    {
        run.hotControl = 0;
        event.type = kEventUsed;
    }
}

namespace
{
// Front: one below the smallest depth (and below 0); back: one above the largest (and above 0).
void MoveWindowInOrder(GUIState& state, int id, bool toFront)
{
    GUIWindowSet* set = state.windows;
    // The modal window is not part of the depth order.
    if (set == nullptr || (set->modalWindow != nullptr && set->modalWindow->id == id))
        return;
    GUIWindow* window = FindArrayWindow(*set, id);
    if (window == nullptr)
        return;
    int edge = 0;
    for (const std::unique_ptr<GUIWindow>& w : set->windows)
        edge = toFront ? std::min(edge, w->depth) : std::max(edge, w->depth);
    // Other depths stay as they are until the next sort, so calls add up: from depths 0, 1, 2, one
    // window brought to the front gets -1 and the next gets -2, ending in front of it.
    window->depth = toFront ? edge - 1 : edge + 1;
    set->needsSort = true;
}
} // namespace

void BringWindowToFront(GUIState& state, int id)
{
    MoveWindowInOrder(state, id, true);
}

void BringWindowToBack(GUIState& state, int id)
{
    MoveWindowInOrder(state, id, false);
}

void FocusWindow(GUIState& state, int id)
{
    // While a modal window exists, only that window can be given focus.
    GUIWindowSet* set = state.windows;
    if (set == nullptr || (set->modalWindow != nullptr && set->modalWindow->id != id))
        return;
    set->focusedWindowID = id;
}

Rectf GetWindowRect(GUIState& state, int id)
{
    const GUIWindow* window = state.windows != nullptr ? state.windows->FindWindow(id) : nullptr;
    return window != nullptr ? window->rect : Rectf();
}

void MoveWindow(GUIState& state, int id, const Rectf& rect)
{
    GUIWindow* window = state.windows != nullptr ? state.windows->FindWindow(id) : nullptr;
    // An equal rect changes nothing and leaves the moved flag alone, so the next DoWindow can
    // still take the caller's rect.
    if (window != nullptr && !(window->rect == rect))
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowsBounds(GUIState& state)
{
    if (state.windows == nullptr)
        return Rectf();
    // Right = left + width and bottom = top + height are both 0 here.
    float left = FLT_MAX, top = FLT_MAX, right = 0.0f, bottom = 0.0f;
    // Uses the recorded rects without their matrices. Rects (10, 20, 100, 50) and (60, 40, 100,
    // 100) give left 10, top 20, right 160 and bottom 140, so the result is (10, 20, 150, 120).
    const auto merge = [&](const GUIWindow& w) {
        left = std::min(left, w.rect.x);
        top = std::min(top, w.rect.y);
        right = std::max(right, w.rect.x + w.rect.width);
        bottom = std::max(bottom, w.rect.y + w.rect.height);
    };
    for (const std::unique_ptr<GUIWindow>& w : state.windows->windows)
        merge(*w);
    if (state.windows->modalWindow != nullptr)
        merge(*state.windows->modalWindow);
    return Rectf(left, top, right - left, bottom - top);
}

bool HasModalWindow(const GUIState& state)
{
    return state.windows != nullptr && state.windows->modalWindow != nullptr;
}

// Runs before the windows are declared for this event, so it works with the records and script
// handles left by an earlier declaration.
void BeginWindows(GUIState& state, bool pushClip, bool ignoreModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowSet& set = *state.windows;
    const SavedGUIValues saved(state);
    GUIEventRecord& event = state.GetCurrentEvent();
    if (pushClip)
        state.clipStack.Begin(event);
    if (set.needsSort)
        set.SortWindows();

    const bool modal = ModalApplies(state, ignoreModal);
    GUIWindow* target = nullptr;
    switch (event.type)
    {
    case kEventMouseDown:
        // Cleared first, so a press outside all windows takes the focus away.
        set.focusedWindowID = -1;
        target = modal ? set.modalWindow.get() : set.WindowAtMouse(state);
        if (target != nullptr)
        {
            // The clicked window comes to the front and takes focus.
            target->depth = -1;
            set.focusedWindowID = target->id;
            set.SortWindows();
        }
        break;
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseDrag:
        if (modal)
            target = set.modalWindow.get();
        else
            target = state.runState->hotControl != 0 ? set.FindWindow(set.focusedWindowID) : set.WindowAtMouse(state);
        break;
    case kEventScroll:
    case kEventPointer9:
    case kEventPointer10:
    case kEventPointer15:
        target = modal ? set.modalWindow.get() : set.WindowAtMouse(state);
        break;
    case kEventRepaint:
        // Controls outside the windows show hover only while the mouse is over no window.
        state.runState->hoverAllowed = modal ? false : set.WindowAtMouse(state) == nullptr;
        break;
    case kEventLayout:
        // DoWindow sets the mark again; EndWindows erases what is still unmarked in the same
        // layout event.
        for (const std::unique_ptr<GUIWindow>& window : set.windows)
            window->used = false;
        if (modal)
            set.modalWindow->used = false;
        break;
    default:
        target = modal ? set.modalWindow.get() : set.FindWindow(set.focusedWindowID);
        break;
    }

    // A window whose handles were released and not retained again has no function and is skipped.
    if (target != nullptr && target->function != 0)
    {
        const int targetID = target->id;
        target->OnGUI(state);
        // The callback may change the set, so the window is looked up again by ID before its style
        // is read.
        target = set.FindWindow(targetID);
        // A click on a window's body never reaches the behaviours below it.
        if (event.type == kEventMouseDown || event.type == kEventScroll)
        {
            // Reached only if the callback left the event unused. Under a modal window the event
            // is used up; otherwise it is ignored only when the window's style has a normal
            // background, so a window without one lets it through.
            if (modal)
                event.type = kEventUsed;
            else if (target != nullptr && target->style != 0 && s_ScriptCalls != nullptr && s_ScriptCalls->StyleHasNormalBackground(target->style))
                event.type = kEventIgnore;
        }
    }

    saved.Restore(state);
    if (pushClip)
        state.clipStack.End(state.GetCurrentEvent());
}

void EndWindows(GUIState& state, bool ignoreModal)
{
    if (state.windows == nullptr)
        return;
    GUIWindowSet& set = *state.windows;
    const SavedGUIValues saved(state);
    GUIEventRecord& event = state.GetCurrentEvent();
    const bool modal = ModalApplies(state, ignoreModal);
    if (event.type == kEventRepaint)
    {
        // Chosen once before any window function runs, so that a single window at most can show
        // hover during this repaint.
        const GUIWindow* target = set.modalWindow != nullptr ? set.modalWindow.get() : set.WindowAtMouse(state);
        const int targetID = target != nullptr ? target->id : -1;
        const bool hasModal = set.modalWindow != nullptr;
        const std::vector<int> ids = WindowIDs(set);
        // Back to front, so the front window is drawn last and on top. The modal window is left to
        // RepaintModalWindow.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        {
            GUIWindow* window = FindArrayWindow(set, *it);
            if (window == nullptr)
                continue;
            state.runState->hoverAllowed = window->id == targetID && !hasModal;
            window->OnGUI(state);
        }
        state.runState->hoverAllowed = ignoreModal || set.modalWindow == nullptr;
    }
    else if (event.type == kEventLayout)
    {
        // Backwards, so that erasing an entry does not shift the ones still to be visited.
        for (size_t i = set.windows.size(); i-- > 0;)
        {
            if (!set.windows[i]->used)
            {
                set.windows.erase(set.windows.begin() + static_cast<std::ptrdiff_t>(i));
                set.needsSort = true;
            }
        }
        if (modal && !set.modalWindow->used)
            set.modalWindow.reset();
        if (FindArrayWindow(set, set.focusedWindowID) == nullptr)
            set.focusedWindowID = -1;
        if (set.needsSort)
            set.SortWindows();
        if (modal && set.modalWindow != nullptr)
            set.modalWindow->OnGUI(state);
        // Windows first declared by one of these callbacks are not in the snapshot and do not run
        // in this pass.
        for (int id : WindowIDs(set))
        {
            if (GUIWindow* window = FindArrayWindow(set, id))
                window->OnGUI(state);
        }
    }

    saved.Restore(state);
    // Handles survive a layout because BeginWindows needs them for the event that follows. With a
    // modal window that is not ignored they are also kept here, since RepaintModalWindow still has
    // to draw it and releases them afterwards.
    if (state.GetCurrentEvent().type != kEventLayout && (ignoreModal || set.modalWindow == nullptr))
        set.ReleaseScriptReferences();
}

void RepaintModalWindow(GUIState& state)
{
    if (state.windows == nullptr)
        return;
    GUIWindowSet& set = *state.windows;
    if (state.GetCurrentEvent().type == kEventRepaint)
    {
        // EndWindows turned hover off for the other windows while a modal one was up; it is
        // allowed again for the modal window itself.
        state.runState->hoverAllowed = true;
        if (set.modalWindow != nullptr)
            set.modalWindow->OnGUI(state);
    }
    if (state.GetCurrentEvent().type != kEventLayout)
        set.ReleaseScriptReferences();
}

// Draws the title as the style's content. Active and keyboard focus are passed as false, so only
// hover and on affect which state of the style is chosen.
void DrawWindowBackground(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIWindowTitle& title, bool hover, bool on)
{
    GUIContent content;
    content.m_Text = UTF16String(reinterpret_cast<const uint16_t*>(title.text.data()), static_cast<int>(title.text.size()), true);
    content.m_Tooltip = UTF16String(reinterpret_cast<const uint16_t*>(title.tooltip.data()), static_cast<int>(title.tooltip.size()), true);
    content.m_Image = title.image;
    style.Draw(state, rect, content, hover, false, on, false);
}
