#pragma once
// GUI windows: floating panels that scripts declare in every OnGUI by ID. The set remembers them
// from frame to frame, keeps their front-to-back order and focus, gives each event to the one
// window that should have it, runs the window functions for layout and repaint, lets the mouse
// drag them, and keeps at most one modal window that takes all input. Main thread only.

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A window's title as the script's content gives it.
struct GUIStyle;

struct GUIWindowTitle
{
    std::u16string text;
    std::u16string tooltip;
    int image = 0; // texture instance ID, 0 = none
};

// What windows need of managed code: holding the script's delegate, skin and style between
// DoWindow and the end of the event (as collector handles, 0 = none), running the window function,
// and the style's drawing. Installed by the scripting side; native tests install recording fakes.
class GUIWindowScriptCalls
{
public:
    virtual ~GUIWindowScriptCalls() = default;
    // object is a managed object or null (0).
    virtual uint32_t Retain(void* object) = 0;
    virtual void Release(uint32_t handle) = 0;
    // GUI.CallWindowDelegate (function, id, skin, forceRect, width, height, style); an exception of
    // the window function is handled here and never reaches the caller.
    virtual void CallWindowDelegate(uint32_t function, int id, uint32_t skin, int forceRect, float width, float height, uint32_t style) = 0;
    // The style's normal state has a background texture.
    virtual bool StyleHasNormalBackground(uint32_t style) = 0;
    // The window background (no control ID): never active, never keyboard-focused.
    virtual void DrawWindowBackground(uint32_t style, const Rectf& rect, const GUIWindowTitle& title, bool hover, bool on) = 0;
};
void SetGUIWindowScriptCalls(GUIWindowScriptCalls* calls);
GUIWindowScriptCalls* GetGUIWindowScriptCalls();

struct GUIWindow
{
    int id = 0;
    ControlIDList controlIDList;
    Rectf rect; // in the coordinates of the saved matrix
    int depth = -1; // -1 new; 0..n-1 after a sort
    GUIWindowTitle title;
    bool used = false;  // declared since the last layout pass
    bool moved = false; // dragged or moved: the next DoWindow keeps this rect
    bool forceRect = false;
    uint32_t function = 0;
    uint32_t skin = 0;
    uint32_t style = 0;
    ColorRGBAf color, backgroundColor, contentColor;
    Matrix4x4f matrix = Matrix4x4f::identity;
    bool enabled = true;

    GUIWindow() = default;
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;
    ~GUIWindow();

    void ReleaseScriptReferences();
    // Runs the window function for the current event inside the window's clip.
    void OnGUI(GUIState& state);
};

struct GUIWindowSet
{
    // Front to back; records stay where they are while a window function runs (it may declare
    // windows into this array).
    std::vector<std::unique_ptr<GUIWindow>> windows;
    int focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;
    std::unique_ptr<GUIWindow> modalWindow;

    GUIWindow* FindWindow(int id) const;
    // By depth, stable; then depths become the indices.
    void SortWindows();
    // The window under the event's mouse; sets the GUI matrix of each window it tests (callers
    // restore it).
    GUIWindow* WindowAtMouse(GUIState& state);
    void ReleaseScriptReferences();
};

// function, style and skin are managed objects.
Rectf DoWindow(GUIState& state, int id, const Rectf& clientRect, void* function, const GUIWindowTitle& title, void* style, void* skin, bool forceRect, bool isModal);
void DragWindow(GUIState& state, const Rectf& dragRect);
void BringWindowToFront(GUIState& state, int id);
void BringWindowToBack(GUIState& state, int id);
// Unless a modal window is shown that is not this one; -1 unfocuses.
void FocusWindow(GUIState& state, int id);
inline void UnfocusWindow(GUIState& state) { FocusWindow(state, -1); }
Rectf GetWindowRect(GUIState& state, int id);
void MoveWindow(GUIState& state, int id, const Rectf& rect);
// Union of all window rects, starting from an empty rect whose right and bottom edges are 0.
Rectf GetWindowsBounds(GUIState& state);
// A window's background and title through its style: no control ID, hover as given, on for the
// focused window, never active or keyboard-focused.
void DrawWindowBackground(GUIState& state, const GUIStyle& style, const Rectf& rect, const GUIWindowTitle& title, bool hover, bool on);
bool HasModalWindow(const GUIState& state);

// The window pass: BeginWindows gives the current event to the window that should have it;
// EndWindows draws the windows on a repaint and drops undeclared ones and runs the layout of the
// others on a layout event. Modal rules apply unless ignoreModal is set.
void BeginWindows(GUIState& state, bool pushClip, bool ignoreModal);
void EndWindows(GUIState& state, bool ignoreModal);
void RepaintModalWindow(GUIState& state);
