// The GUI clip stack, the windows and the GUI manager's dispatch natively, with recording
// behaviours and window functions.

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
// Runs the clip stack, the windows and the manager's event dispatch against fakes and checks what
// was called, in which order and with which event type. Fake behaviours and window functions
// append to one shared log: an id and a type letter, with W in front for a window, so "1l W5d " is
// behaviour 1 on layout, then window 5 on mouse down. The fixture gives each test a new manager
// and swaps in its own window calls. Clip and window tests work on the GUI state directly, while
// the dispatch tests send events through the manager.
const char kTypeLetters[] = "dumgkKsrl??ix";

std::string TypeLetter(int type)
{
    // The event type is the index into the letters, and kEventUsed, 'x', is the last one that has
    // a letter. Other values give "?" instead of reading outside the string.
    return type >= 0 && type <= kEventUsed ? std::string(1, kTypeLetters[type]) : "?";
}

GUIEventRecord MakeEvent(int type, float x = 0.0f, float y = 0.0f)
{
    GUIEventRecord event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    return event;
}

// Window functions and styles are plain native objects here; handles map back to them.
using WindowFunction = std::function<void(GUIState&, int)>;
struct FakeStyle
{
    bool background;
};

// Stands in for the scripting side of windows. A handle is a key into a map of plain pointers, so
// a test can see which references are still held, and a call through a released handle throws from
// at() instead of passing unnoticed.
class RecordingWindowCalls : public GUIWindowScriptCalls
{
public:
    // Each call gives a new handle, counting from 1, even for an object that is already held. Two
    // holders of one function therefore release independently.
    uint32_t Retain(void* object) override
    {
        objects[next] = object;
        return next++;
    }
    void Release(uint32_t handle) override { objects.erase(handle); }
    void CallWindowDelegate(uint32_t function, int id, uint32_t, int, float, float, uint32_t) override
    {
        GUIState& state = GetGUIState();
        *log += "W" + std::to_string(id) + TypeLetter(state.GetCurrentEvent().type) + " ";
        (*static_cast<WindowFunction*>(objects.at(function)))(state, id);
    }
    bool StyleHasNormalBackground(uint32_t style) override { return static_cast<FakeStyle*>(objects.at(style))->background; }
    void DrawWindowBackground(uint32_t, const Rectf&, const GUIWindowTitle&, bool hover, bool) override { lastBackgroundHover = hover; }

    std::map<uint32_t, void*> objects;
    uint32_t next = 1;
    // Points at the behaviours' log, set in SetUp before a window function can run, so that both
    // kinds of call share one sequence.
    std::string* log = nullptr;
    bool lastBackgroundHover = false;
};

struct FakeBehaviour
{
    FakeBehaviour(int id, bool layout, int depth, int uses = -1) : id(id), layout(layout), depth(depth), uses(uses) {}

    int id;
    bool layout;
    // Lower depths get an input event first and paint later, which puts them on top. Of depths 3
    // and -2, the one at -2 sees a mouse down first.
    int depth;
    // Marks the event used when it sees this type (-1: never).
    int uses = -1;
    std::function<void(GUIState&)> onGUI;
    // False makes the behaviour vanish from gathering and lookup, as a destroyed object would,
    // while its entry stays in the vector and the other indices stay valid.
    bool alive = true;
    ControlIDList ids;
};

class RecordingBehaviours : public GUIBehaviourCalls
{
public:
    // Reports ids in vector order, which is the order that behaviours of equal depth keep in the
    // dispatch tests.
    void CollectGUIBehaviours(std::vector<int>& instanceIDs) override
    {
        for (const FakeBehaviour& b : behaviours)
        {
            if (b.alive)
                instanceIDs.push_back(b.id);
        }
    }
    int GetAuthorizationDialog() override { return dialog; }
    bool GetUseGUILayout(int id) override { return Find(id) != nullptr && Find(id)->layout; }
    // Plays one OnGUI call with the steps a real behaviour gets: open the clip, begin, run, end,
    // close the clip. It returns true when the event ends up used. A behaviour that has died since
    // it was gathered returns false and leaves no log entry.
    bool DoGUI(int id, int layoutFlag, int) override
    {
        FakeBehaviour* b = Find(id);
        if (b == nullptr)
            return false;
        GUIState& state = GetGUIState();
        state.clipStack.Begin(state.GetCurrentEvent());
        state.BeginOnGUI(&b->ids);
        // The star marks a call with layout flag 0, so behaviour 2 without layout logs "2d*" on a
        // mouse down.
        log += std::to_string(id) + TypeLetter(state.GetCurrentEvent().type) + (layoutFlag == 0 ? "*" : "") + " ";
        // The depth is handed over through the state during the call, as a script setting it would
        // do; no other method of this fake reports it.
        state.depth = b->depth;
        if (b->onGUI)
            b->onGUI(state);
        // Checked after onGUI, so the callback still sees the original type. The default of -1
        // matches no event.
        if (state.GetCurrentEvent().type == b->uses)
            state.GetCurrentEvent().type = kEventUsed;
        state.EndOnGUI();
        state.clipStack.End(state.GetCurrentEvent());
        return state.GetCurrentEvent().type == kEventUsed;
    }
    ControlIDList* GetControlIDList(int id) override { return Find(id) != nullptr ? &Find(id)->ids : nullptr; }

    // Finds living behaviours only. The pointer goes into the vector, so it holds only until the
    // list is reassigned or grows.
    FakeBehaviour* Find(int id)
    {
        for (FakeBehaviour& b : behaviours)
        {
            if (b.id == id && b.alive)
                return &b;
        }
        return nullptr;
    }

    std::vector<FakeBehaviour> behaviours;
    int dialog = 0;
    std::string log;
};

// Fixture that isolates each test from the host: new manager, recording window calls, no hot
// control. DispatchOrder also calls SetUp and TearDown itself between its cases, so they must stay
// repeatable as a pair.
class GUIRuntime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DestroyIMGUIManager();
        calls.log = &behaviours.log;
        // The host's own (the managed window calls) come back after the test.
        m_HostCalls = GetGUIWindowScriptCalls();
        SetGUIWindowScriptCalls(&calls);
        CreateIMGUIManager(&behaviours);
        // The hot control is cleared by hand so that a control left hot earlier cannot capture
        // this test's mouse events.
        GetGUIRunState().hotControl = 0;
        GetGUIRunState().hoverAllowed = true;
    }
    void TearDown() override
    {
        // The manager goes first, while the fake is still installed, so that any window reference
        // it releases returns to the object that issued the handle.
        DestroyIMGUIManager();
        SetGUIWindowScriptCalls(m_HostCalls);
        GetGUIRunState().hotControl = 0;
    }
    GUIWindowScriptCalls* m_HostCalls = nullptr;
    GUIState& State() { return GetGUIState(); }
    // A window pass over one event outside the manager, as GUI code sees it.
    void BeginEvent(const GUIEventRecord& event)
    {
        // The event is stored first, then the clip stack opens on the stored one, because that is
        // the event the window code reads and the clip stack changes.
        State().SetEvent(event);
        State().clipStack.Begin(State().GetCurrentEvent());
    }

    // As the manager runs it: inside a clip of its own.
    void EndWindowPass()
    {
        State().clipStack.Begin(State().GetCurrentEvent());
        EndWindows(State(), true);
        State().clipStack.End(State().GetCurrentEvent());
    }

    RecordingBehaviours behaviours;
    RecordingWindowCalls calls;
    // DoWindow gets this and the styles by address and windows keep them through handles, so they
    // are members that live longer than the manager's windows.
    WindowFunction emptyWindow = [](GUIState&, int) {};
    FakeStyle plainStyle{false};
    FakeStyle backgroundStyle{true};
};

// ---- Clip stack ----

TEST_F(GUIRuntime, ClipRegionsCutAtTheirParentKeepContentInPlaceAndReexpressTheMouse)
{
    GUIClipStack& clip = State().clipStack;
    GUIEventRecord event = MakeEvent(kEventMouseDown, 35.0f, 65.0f);
    event.delta = Vector2f(4.0f, 2.0f);
    clip.Begin(event);
    clip.Push(event, Rectf(50, 50, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    // Partly left of the parent: the physical rect starts at the parent's edge, the scroll takes
    // the cut, and local (0, 0) stays at absolute (30, 60).
    clip.Push(event, Rectf(-20, 10, 60, 30), Vector2f(0, 0), Vector2f(0, 0), false);
    // The child covers 30 to 90 in absolute x. Its first 20 units lie left of the parent's edge at
    // 50, so 40 remain; its top is 50 + 10.
    EXPECT_EQ(clip.GetTopmostRect(), Rectf(50, 60, 40, 30));
    EXPECT_EQ(clip.Unclip(Vector2f(0, 0)).x, 30.0f);
    EXPECT_EQ(clip.Unclip(Vector2f(0, 0)).y, 60.0f);
    // Measured from the uncut origin at (30, 60): 35 - 30 and 65 - 60. Cutting a region must not
    // shift its local coordinates.
    EXPECT_EQ(event.mousePosition.x, 5.0f);
    EXPECT_EQ(event.mousePosition.y, 5.0f);
    EXPECT_FALSE(clip.IsMouseInside()); // x 35 is left of the cut edge
    EXPECT_EQ(GetFilteredEventType(State(), event), kEventIgnore);
    clip.Pop(event);

    // Entirely outside: zero size, clicks read ignore.
    clip.Push(event, Rectf(500, 0, 10, 10), Vector2f(0, 0), Vector2f(0, 0), false);
    // The region would start at 50 + 500 = 550, far beyond the parent's right edge at 150.
    EXPECT_EQ(clip.GetTopmostRect().width, 0.0f);
    EXPECT_FALSE(clip.IsMouseInside());
    clip.Pop(event);

    // The right edge x + width is outside, the left edge inside.
    struct Case
    {
        float x;
        bool inside;
    };
    for (const Case c : {Case{50.0f, true}, Case{149.99f, true}, Case{150.0f, false}})
    {
        GUIEventRecord probe = MakeEvent(kEventMouseDown, c.x, 60.0f);
        clip.Begin(probe);
        clip.Push(probe, Rectf(50, 50, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(clip.IsMouseInside(), c.inside) << c.x;
    }

    // End gives the event its absolute values back.
    event = MakeEvent(kEventMouseDown, 35.0f, 65.0f);
    event.delta = Vector2f(4.0f, 2.0f);
    clip.Begin(event);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(0, 0), Vector2f(0, 0), false);
    clip.Pop(event);
    clip.End(event);
    EXPECT_EQ(event.mousePosition.x, 35.0f);
    EXPECT_EQ(event.delta.x, 4.0f);
}

TEST_F(GUIRuntime, ScrollEventsKeepTheirDeltaAndOthersGetItInLocalUnits)
{
    GUIClipStack& clip = State().clipStack;
    Matrix4x4f doubled;
    // At scale 2, a drag of 6 screen units is 3 local units. A scroll delta is not a distance on
    // the screen, so it stays 6.
    doubled.SetScale(Vector3f(2.0f, 2.0f, 1.0f));
    for (int type : {kEventScroll, kEventMouseDrag})
    {
        GUIEventRecord event = MakeEvent(type, 40.0f, 40.0f);
        event.delta = Vector2f(0.0f, 6.0f);
        clip.Begin(event);
        clip.SetMatrix(event, doubled);
        clip.Push(event, Rectf(5, 5, 50, 50), Vector2f(0, 0), Vector2f(0, 0), false);
        EXPECT_EQ(event.delta.y, type == kEventScroll ? 6.0f : 3.0f) << type;
        clip.Pop(event);
        // Popping the region leaves the matrix in force, so the drag delta is still the halved
        // one.
        EXPECT_EQ(event.delta.y, type == kEventScroll ? 6.0f : 3.0f) << type;
    }
}

TEST_F(GUIRuntime, ClipMessagesAndRefusals)
{
    GUIClipStack& clip = State().clipStack;
    GUIEventRecord event = MakeEvent(kEventMouseDown);
    struct Case
    {
        const char* name;
        std::function<void()> act;
        const char* message; // null: nothing logged
    };
    // The cases run in order on the same stack and event, so each one sets up the stack it needs,
    // and those that change the event type put mouse down back: used and ignore events silence the
    // balance messages. Messages are matched exactly as the engine prints them, spelling included.
    const Case kCases[] = {
        {"two open regions", [&] { clip.Begin(event); clip.Push(event, Rectf(0, 0, 9, 9), {}, {}, false); clip.End(event); },
         "GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced)"},
        {"none open", [&] { clip.Begin(event); clip.ClearStack(); clip.End(event); },
         "GUI Error: You are popping more GUIClips than you are pushing. Make sure they are balanced)"},
        {"unbalanced in a used event", [&] { clip.Begin(event); clip.Push(event, Rectf(0, 0, 9, 9), {}, {}, false); event.type = kEventUsed; clip.End(event); event.type = kEventMouseDown; }, nullptr},
        {"unbalanced in an ignore event", [&] { clip.Begin(event); clip.ClearStack(); event.type = kEventIgnore; clip.End(event); event.type = kEventMouseDown; }, nullptr},
        {"pop the root", [&] { clip.Begin(event); clip.Pop(event); }, "Invalid GUIClip stack popping"},
        {"push on empty", [&] { clip.ClearStack(); clip.Push(event, Rectf(0, 0, 9, 9), {}, {}, false); }, "GUIClip pushing empty stack not allowed."},
        {"zero z scale", [&] { clip.Begin(event); Matrix4x4f flat; flat.SetScale(Vector3f(1, 1, 0)); clip.SetMatrix(event, flat); },
         "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"},
        {"not a number", [&] { clip.Begin(event); Matrix4x4f odd; odd.SetScale(Vector3f(NAN, 1, 1)); clip.SetMatrix(event, odd); },
         "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"},
        {"infinite", [&] { clip.Begin(event); Matrix4x4f odd; odd.SetScale(Vector3f(1, INFINITY, 1)); clip.SetMatrix(event, odd); },
         "Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?"},
    };
    for (const Case& c : kCases)
    {
        // A new capture for each case keeps the entry count to that case alone; one mistake must
        // log exactly one entry.
        ConsoleCapture console;
        c.act();
        if (c.message != nullptr)
        {
            EXPECT_NE(console.Text().find(c.message), std::string::npos) << c.name << ": " << console.Text();
            EXPECT_EQ(console.EntryCount(), 1) << c.name;
        }
        else
            EXPECT_EQ(console.EntryCount(), 0) << c.name << ": " << console.Text();
    }
    EXPECT_TRUE(clip.GetMatrix().IsIdentity()); // the refused matrix left the old one
    clip.ClearStack();
    // With no region open the queries answer zeros and do not pass their input through: (3, 4)
    // gives x 0.
    EXPECT_EQ(clip.GetTopRect(), Rectf());
    EXPECT_EQ(clip.Clip(Vector2f(3, 4)).x, 0.0f);
}

TEST_F(GUIRuntime, RectClipAndUnclipDoNotRoundTripInsideNestedScrolledRegions)
{
    GUIClipStack& clip = State().clipStack;
    GUIEventRecord event = MakeEvent(kEventMouseDown);
    clip.Begin(event);
    // The two regions scroll by different amounts so that the result shows which one is left over:
    // x moves from 50 to 55 and y from 60 to 67, the outer 5 and 7, not the inner 3 and 2.
    clip.Push(event, Rectf(10, 10, 200, 200), Vector2f(-5, -7), Vector2f(0, 0), false);
    clip.Push(event, Rectf(20, 20, 100, 100), Vector2f(-3, -2), Vector2f(0, 0), false);
    const Rectf start(50, 60, 10, 10);
    const Rectf back = clip.Unclip(clip.Clip(start));
    EXPECT_EQ(back, Rectf(55, 67, 10, 10)); // off by the outer region's scroll
    const Vector2f point = clip.Unclip(clip.Clip(Vector2f(50, 60)));
    EXPECT_EQ(point.x, 50.0f); // points round-trip through the identity matrix
    EXPECT_EQ(point.y, 60.0f);
}

// ---- Windows ----

TEST_F(GUIRuntime, AMouseDownGoesToTheFrontWindowWhichTakesFocus)
{
    BeginEvent(MakeEvent(kEventLayout));
    DoWindow(State(), 1, Rectf(0, 0, 100, 100), &emptyWindow, {}, &plainStyle, nullptr, false, false);
    DoWindow(State(), 2, Rectf(50, 50, 100, 100), &emptyWindow, {}, &plainStyle, nullptr, false, false);
    // The point (75, 75) lies in both windows: window 1 ends at 100 and window 2 starts at 50. The
    // order of the windows, not the hit test alone, decides who gets it.
    State().SetEvent(MakeEvent(kEventMouseDown, 75, 75));
    BeginWindows(State(), true, true);
    EXPECT_EQ(behaviours.log, "W1d ");
    EXPECT_EQ(State().windows->focusedWindowID, 1);
    EXPECT_EQ(State().windows->windows[0]->id, 1);
    EXPECT_EQ(State().GetCurrentEvent().type, kEventMouseDown); // a style without background lets it through

    BringWindowToFront(State(), 2);
    // The test sorts here itself so that the new order is in place before the next click is sent.
    State().windows->SortWindows();
    behaviours.log.clear();
    DoWindow(State(), 2, Rectf(50, 50, 100, 100), &emptyWindow, {}, &backgroundStyle, nullptr, false, false);
    State().SetEvent(MakeEvent(kEventMouseDown, 75, 75));
    BeginWindows(State(), true, true);
    EXPECT_EQ(behaviours.log, "W2d ");
    EXPECT_EQ(State().GetCurrentEvent().type, kEventIgnore); // swallowed by the window's body
    EXPECT_EQ(State().windows->focusedWindowID, 2);

    // A click outside every window unfocuses them all.
    State().SetEvent(MakeEvent(kEventMouseDown, 500, 500));
    BeginWindows(State(), true, true);
    EXPECT_EQ(State().windows->focusedWindowID, -1);
}

TEST_F(GUIRuntime, UndeclaredWindowsDieAndComeBackNewAndInFront)
{
    BeginEvent(MakeEvent(kEventLayout));
    DoWindow(State(), 1, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    DoWindow(State(), 2, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    EndWindowPass();
    // A marker in the old record: if window 1 returned with its former state, this entry would
    // still be there.
    State().windows->FindWindow(1)->controlIDList.entries.push_back({0, 99, false, Rectf()});

    BeginWindows(State(), true, true); // a layout pass: nobody declared yet
    // Window 1 is left out of this layout pass, and the end of the pass removes it.
    DoWindow(State(), 2, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    EndWindowPass();
    EXPECT_EQ(State().windows->FindWindow(1), nullptr);

    BeginWindows(State(), true, true);
    DoWindow(State(), 2, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    // Declared after window 2, so its place in front comes from being new and not from the order
    // of declaration.
    DoWindow(State(), 1, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    EndWindowPass();
    GUIWindow* reborn = State().windows->FindWindow(1);
    ASSERT_NE(reborn, nullptr);
    EXPECT_TRUE(reborn->controlIDList.entries.empty());
    EXPECT_EQ(State().windows->windows[0]->id, 1); // new windows sort in front

    // A new window sent to the back sorts behind every other.
    DoWindow(State(), 3, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    BringWindowToBack(State(), 3);
    State().windows->SortWindows();
    EXPECT_EQ(State().windows->windows.back()->id, 3);
    // Checked first so that the empty map below proves a release and not that nothing was ever
    // held.
    EXPECT_TRUE(calls.objects.size() > 0);
    State().windows->ReleaseScriptReferences();
    EXPECT_TRUE(calls.objects.empty());
}

TEST_F(GUIRuntime, WindowMessagesAndModalRules)
{
    BeginEvent(MakeEvent(kEventLayout));
    {
        ConsoleCapture console;
        DragWindow(State(), Rectf(0, 0, 10, 10));
        EXPECT_NE(console.Text().find("Dragwindow can only be called within a window callback"), std::string::npos);
    }
    DoWindow(State(), 1, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, true);
    DoWindow(State(), 2, Rectf(20, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    {
        ConsoleCapture console;
        // A new window refused as a second modal is not created at all, and the caller gets its
        // own rect back unchanged.
        const Rectf answer = DoWindow(State(), 3, Rectf(1, 2, 3, 4), &emptyWindow, {}, nullptr, nullptr, false, true);
        EXPECT_EQ(answer, Rectf(1, 2, 3, 4));
        EXPECT_EQ(State().windows->FindWindow(3), nullptr);
        EXPECT_NE(console.Text().find("You cannot show two modal windows at once"), std::string::npos);
    }
    {
        ConsoleCapture console;
        // Window 2 already exists as an ordinary window, so this request has a different outcome
        // and message: the modal window remains window 1.
        DoWindow(State(), 2, Rectf(20, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, true);
        EXPECT_NE(console.Text().find("Attempting to show modal windows at once; the newer windows will not be modal"), std::string::npos);
        EXPECT_EQ(State().windows->modalWindow->id, 1);
    }
    FocusWindow(State(), 1);
    UnfocusWindow(State());
    EXPECT_EQ(State().windows->focusedWindowID, 1); // ignored under the modal window
    FocusWindow(State(), 2);
    EXPECT_EQ(State().windows->focusedWindowID, 1);

    // Every event goes to the modal window; a click elsewhere is used.
    State().SetEvent(MakeEvent(kEventMouseDown, 25, 5));
    BeginWindows(State(), true, false);
    EXPECT_EQ(behaviours.log, "W1d ");
    EXPECT_EQ(State().GetCurrentEvent().type, kEventUsed);
}

TEST_F(GUIRuntime, DraggingKeepsThePressOffsetAndOverridesTheScriptRect)
{
    WindowFunction draggable = [](GUIState& state, int) { DragWindow(state, Rectf(0, 0, 100, 20)); };
    BeginEvent(MakeEvent(kEventLayout));
    DoWindow(State(), 1, Rectf(100, 100, 200, 150), &draggable, {}, nullptr, nullptr, false, false);
    struct Step
    {
        int type;
        float x, y;
        Rectf rect; // after the event
    };
    // The press at (110, 105) is 10 and 5 from the window's corner, and that offset is kept: the
    // pointer at (140, 125) puts the corner at (130, 120). The later points are absolute too, so
    // (60, 45) gives (50, 40) without adding up earlier moves.
    const Step kSteps[] = {
        {kEventMouseDown, 110, 105, Rectf(100, 100, 200, 150)},
        {kEventMouseDrag, 140, 125, Rectf(130, 120, 200, 150)},
        {kEventMouseDrag, 60, 45, Rectf(50, 40, 200, 150)},
        {kEventMouseUp, 60, 45, Rectf(50, 40, 200, 150)},
    };
    for (const Step& step : kSteps)
    {
        State().SetEvent(MakeEvent(step.type, step.x, step.y));
        BeginWindows(State(), true, true);
        EXPECT_EQ(State().GetCurrentEvent().type, kEventUsed) << step.type;
        EXPECT_EQ(GetWindowRect(State(), 1), step.rect) << step.type;
    }
    EXPECT_EQ(GetGUIRunState().hotControl, 0);
    // The next declaration keeps the dragged rect; the one after takes the script's again.
    EXPECT_EQ(DoWindow(State(), 1, Rectf(100, 100, 200, 150), &draggable, {}, nullptr, nullptr, false, false), Rectf(50, 40, 200, 150));
    EXPECT_EQ(DoWindow(State(), 1, Rectf(100, 100, 200, 150), &draggable, {}, nullptr, nullptr, false, false), Rectf(100, 100, 200, 150));
}

TEST_F(GUIRuntime, WindowBounds)
{
    EXPECT_EQ(GetWindowsBounds(State()), Rectf());
    BeginEvent(MakeEvent(kEventLayout));
    DoWindow(State(), 1, Rectf(-50, 10, 20, 20), &emptyWindow, {}, nullptr, nullptr, false, false);
    DoWindow(State(), 2, Rectf(-100, 5, 30, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
    // The windows reach from x -100 to -30, but the right edge never falls below 0, hence width
    // 100. Vertically they span 5 to 30, hence height 25.
    EXPECT_EQ(GetWindowsBounds(State()), Rectf(-100, 5, 100, 25)); // the right edge stays at 0
    DoWindow(State(), 3, Rectf(10, 0, 5, 5), &emptyWindow, {}, nullptr, nullptr, false, true);
    // The modal window counts as well: its right edge at 15 gives width 115, and its top at 0
    // gives height 30.
    EXPECT_EQ(GetWindowsBounds(State()), Rectf(-100, 0, 115, 30));
}


// A window function that declares windows while the walk runs: enough new records to move the
// window list's storage, so a walk over the list itself would read freed memory.
TEST_F(GUIRuntime, WindowsDeclaredFromAWindowFunctionDoNotDisturbTheWalk)
{
    WindowFunction declaring = [this](GUIState& state, int) {
        for (int id = 10; id < 50; ++id)
            DoWindow(state, id, Rectf(0, 0, 5, 5), &emptyWindow, {}, nullptr, nullptr, false, false);
    };
    for (int type : {kEventLayout, kEventRepaint})
    {
        SCOPED_TRACE(TypeLetter(type));
        // The second round needs a new manager; otherwise windows 10 to 49 would remain from the
        // first and be called in this walk.
        DestroyIMGUIManager();
        CreateIMGUIManager(&behaviours);
        // Windows are declared under a layout event in both rounds. The type being tested is set
        // only once they exist and are sorted.
        BeginEvent(MakeEvent(kEventLayout));
        DoWindow(State(), 1, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
        DoWindow(State(), 2, Rectf(0, 0, 10, 10), &declaring, {}, nullptr, nullptr, false, false);
        DoWindow(State(), 3, Rectf(0, 0, 10, 10), &emptyWindow, {}, nullptr, nullptr, false, false);
        State().windows->SortWindows();
        State().SetEvent(MakeEvent(type));
        behaviours.log.clear();
        EndWindowPass();
        // Each window of the walk's start is called once; the ones declared meanwhile wait for the next pass.
        for (int id : {1, 2, 3})
            EXPECT_NE(behaviours.log.find("W" + std::to_string(id) + TypeLetter(type)), std::string::npos) << behaviours.log;
        EXPECT_EQ(behaviours.log.find("W10"), std::string::npos) << behaviours.log;
        // Window 49 was the last one declared during the walk: it exists although its function has
        // not been called.
        EXPECT_NE(State().windows->FindWindow(49), nullptr);
    }
}
// ---- Dispatch ----

struct WindowDeclaration
{
    int id = 0; // 0: none
    Rectf rect;
    bool modal = false;
    bool background = false;
};

struct DispatchCase
{
    const char* name;
    std::vector<FakeBehaviour> behaviours;
    // Given to behaviours[0], so a case with a window needs at least one behaviour.
    WindowDeclaration window; // declared by the first behaviour
    bool warmUp;       // one repaint first, so windows exist before the event
    GUIEventRecord event;
    bool repaint; // replayed as the repaint event
    const char* log;
    // For clicks this is true only when something used the event; one swallowed by a window body
    // does not count. In the repaint cases it is true with the pointer at (10, 10) over window 5
    // and false at (100, 100), outside window 7.
    bool mouseUsed;
};

TEST_F(GUIRuntime, DispatchOrder)
{
    const GUIEventRecord down = MakeEvent(kEventMouseDown, 10, 10);
    const GUIEventRecord farDown = MakeEvent(kEventMouseDown, 100, 100);
    const WindowDeclaration w5{5, Rectf(0, 0, 50, 50), false, false};
    // A behaviour reads as id, layout, depth and the type it uses. In "1l W5l W5d 1d ", behaviour
    // 1 and window 5 get their layout calls, then the window sees the mouse down before the
    // behaviour. Behaviours without layout get the event before the layout pass, so a used event
    // still leaves "1l" in the log but no "1d".
    const DispatchCase kCases[] = {
        {"no behaviour", {}, {}, false, down, false, "", false},
        {"a non-layout behaviour runs first and, using the event, keeps it from the others",
         {{1, true, 1}, {2, false, 1, kEventMouseDown}}, {}, false, down, false, "2d* 1l ", true},
        {"unused, it goes on", {{1, true, 1}, {2, false, 1}}, {}, false, down, false, "2d* 1l 1d ", false},
        {"equal depths keep gathering order", {{2, true, 1}, {1, true, 1}}, {}, false, down, false, "2l 1l 2d 1d ", false},
        {"lower depths get the event first", {{1, true, 3}, {2, true, -2}}, {}, false, down, false, "1l 2l 2d 1d ", false},
        {"depth 0 alone: the windows get the event first", {{1, true, 0}}, w5, false, down, false, "1l W5l W5d 1d ", false},
        {"depth 0 alone: the windows paint above it", {{1, true, 0}}, w5, false, down, true, "1l W5l 1r W5r ", true},
        {"a depth 1 behaviour moves depth 0 above the windows", {{1, true, 0}, {2, true, 1}}, w5, false, down, false, "1l 2l W5l 1d W5d 2d ", false},
        {"and it paints above them", {{1, true, 0}, {2, true, 1}}, w5, false, down, true, "1l 2l W5l 2r W5r 1r ", true},
        {"a window body with a background swallows the click", {{1, true, 1}, {2, true, 1}}, {5, Rectf(0, 0, 50, 50), false, true}, false, down, false,
         "1l 2l W5l W5d 1i 2i ", false},
        {"a modal window gets the event first", {{1, true, 1}, {2, true, 1}}, {7, Rectf(0, 0, 20, 20), true, false}, true, farDown, false,
         "1l 2l W7l W7d 1x ", true},
        {"and paints last", {{1, true, 1}, {2, true, 1}}, {7, Rectf(0, 0, 20, 20), true, false}, true, farDown, true, "1l 2l W7l 2r 1r W7r ", false},
    };
    for (const DispatchCase& c : kCases)
    {
        // TearDown has to come before SetUp: it puts the host's window calls back, and SetUp saves
        // whatever is installed. With SetUp alone, the fake would be saved as the host's own.
        TearDown();
        SetUp();
        behaviours.behaviours = c.behaviours;
        if (c.window.id != 0)
        {
            FakeStyle* style = c.window.background ? &backgroundStyle : &plainStyle;
            const WindowDeclaration declared = c.window;
            behaviours.behaviours[0].onGUI = [this, declared, style](GUIState& state) {
                DoWindow(state, declared.id, declared.rect, &emptyWindow, {}, style, nullptr, false, declared.modal);
            };
        }
        if (c.warmUp)
            GetIMGUIManager().DoGUIEvent(MakeEvent(kEventRepaint), false);
        // Drops the entries of the warm-up repaint, so the log holds only the event under test.
        behaviours.log.clear();
        GUIEventRecord event = c.event;
        if (c.repaint)
            event.type = kEventRepaint;
        GetIMGUIManager().DoGUIEvent(event, !c.repaint);
        EXPECT_EQ(behaviours.log, c.log) << c.name;
        EXPECT_EQ(GetIMGUIManager().GetMouseUsedByGUI(), c.mouseUsed) << c.name;
        EXPECT_TRUE(calls.objects.empty()) << c.name << ": window references outlive the event";
    }
}

TEST_F(GUIRuntime, QueueKeepsClicksAndFoldsMovesIntoTheNextRepaint)
{
    behaviours.behaviours = {{1, true, 1}};
    IMGUIManager& manager = GetIMGUIManager();
    manager.QueueEvent(MakeEvent(kEventIgnore, 1, 1));
    manager.QueueEvent(MakeEvent(kEventMouseDown, 3, 4));
    manager.QueueEvent(MakeEvent(kEventMouseMove, 30, 40));
    // The ignore event is dropped and the move is not queued either, but the move's position is
    // remembered and shows up in the repaint below.
    EXPECT_EQ(manager.GetQueuedEventCount(), 1u);
    Vector2f seen;
    // Overwritten on every call, so after the repaint it holds the position from the last one.
    behaviours.behaviours[0].onGUI = [&seen](GUIState& state) { seen = state.GetCurrentEvent().mousePosition; };
    manager.ProcessQueuedEvents();
    EXPECT_EQ(behaviours.log, "1l 1d ");
    EXPECT_EQ(manager.GetQueuedEventCount(), 0u);
    behaviours.log.clear();
    manager.DoRepaint();
    EXPECT_EQ(behaviours.log, "1l 1r ");
    EXPECT_EQ(seen.x, 30.0f);
    EXPECT_EQ(seen.y, 40.0f);
}

TEST_F(GUIRuntime, WhileTheAuthorizationDialogIsShownItIsTheOnlyBehaviourServed)
{
    behaviours.behaviours = {{1, true, 1}, {2, false, 1}, {9, true, 1}};
    behaviours.dialog = 9;
    GetIMGUIManager().DoGUIEvent(MakeEvent(kEventMouseDown), true);
    // Behaviour 2 is missing as well: having no layout does not let a behaviour run ahead of the
    // dialog.
    EXPECT_EQ(behaviours.log, "9l 9d ");
}

TEST_F(GUIRuntime, ABehaviourDestroyedByAnotherIsSkipped)
{
    behaviours.behaviours = {{1, true, 1}, {2, true, 1}};
    behaviours.behaviours[0].onGUI = [this](GUIState& state) {
        // Waiting for the mouse down lets both behaviours be gathered and laid out first, so
        // behaviour 2 disappears between its layout and its event.
        if (state.GetCurrentEvent().type != kEventLayout)
            behaviours.behaviours[1].alive = false;
    };
    GetIMGUIManager().DoGUIEvent(MakeEvent(kEventMouseDown), true);
    EXPECT_EQ(behaviours.log, "1l 2l 1d ");
}

TEST_F(GUIRuntime, UnusedTabsMoveKeyboardFocusAndClicksOnNothingDropIt)
{
    // Two keyboard controls in a behaviour, two in a window.
    std::vector<int> behaviourIDs, windowIDs;
    WindowFunction window = [&windowIDs](GUIState& state, int) {
        // The IDs are recorded during the calls, so they can be compared only after an event has
        // run the function.
        windowIDs = {state.GetControlID(1, kFocusKeyboard), state.GetControlID(2, kFocusKeyboard)};
    };
    behaviours.behaviours = {{1, true, 1}};
    behaviours.behaviours[0].onGUI = [&](GUIState& state) {
        behaviourIDs = {state.GetControlID(1, kFocusKeyboard), state.GetControlID(2, kFocusKeyboard)};
        DoWindow(state, 9, Rectf(200, 200, 50, 50), &window, {}, nullptr, nullptr, false, false);
    };
    IMGUIManager& manager = GetIMGUIManager();
    // Sends one key down that no control uses and returns the keyboard control the manager holds
    // afterwards.
    const auto tab = [&](uint16_t character, int modifiers) {
        GUIEventRecord event = MakeEvent(kEventKeyDown);
        event.character = character;
        event.modifiers = modifiers;
        manager.DoGUIEvent(event, true);
        return manager.GetHeldState().keyboardControl;
    };
    // With nothing focused, the first tab picks the first control. The result is kept before the
    // size check because this call is what fills behaviourIDs.
    const int first = tab(9, 0);
    ASSERT_EQ(behaviourIDs.size(), 2u);
    EXPECT_EQ(first, behaviourIDs[0]);
    EXPECT_EQ(tab(25, 0), behaviourIDs[1]); // the direction depends only on Shift
    EXPECT_EQ(tab(9, 0), behaviourIDs[0]);  // wraps
    // Shift goes backwards, and from the first control that wraps round to the second.
    EXPECT_EQ(tab(9, kModifierShift), behaviourIDs[1]);

    // Inside a focused window the cycle stays in it.
    manager.DoGUIEvent(MakeEvent(kEventMouseDown, 210, 210), true);
    ASSERT_NE(manager.GetHeldState().windows, nullptr);
    EXPECT_EQ(manager.GetHeldState().windows->focusedWindowID, 9);
    const int inWindow = tab(9, 0);
    ASSERT_EQ(windowIDs.size(), 2u);
    EXPECT_EQ(inWindow, windowIDs[0]);
    EXPECT_EQ(tab(9, 0), windowIDs[1]);
    // From the window's last control the cycle returns to its first, not to the behaviour's
    // controls.
    EXPECT_EQ(tab(25, 0), windowIDs[0]);

    manager.DoGUIEvent(MakeEvent(kEventMouseDown, 500, 500), true);
    EXPECT_EQ(manager.GetHeldState().keyboardControl, 0);
}
} // namespace
