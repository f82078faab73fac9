// The GUI event record's copies and the GUI state's event filters natively; the managed Event and
// the managed style classes in the embedded runtime (Tests/IMGUI/EventTests.cs,
// Tests/IMGUI/GUIStyleScriptTests.cs).

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SystemCopyBuffer.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/IMGUI/GUIProbes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Native tests drive event records and the process-wide GUI state directly, while the Behaviour
// tests pass the name of a managed test class to the embedded runtime. Between them, binding tests
// compare the calls that managed classes declare with the native call tables, and check the field
// offsets through which native code reads managed objects. The host environment is set up by a
// static initialiser that takes the class registration as a callback. Because the GUI state is
// shared, tests that set its flags, focus or hot control put neutral values back.
void RegisterIMGUITestClasses()
{
    RegisterClass_Font();
    // Text measured with a skin's font builds its glyph mesh.
    RegisterClass_Mesh();
    RegisterClass_Texture2D();
    RegisterClass_InputManager();
    // The window functions run through the managed GUI, as in the player.
    PlayerServices services;
    InstallIMGUIServices(services);
}

// Initialising this constant installs the environment before main runs any test. The comma
// operator drops the call's own result and yields true, so the variable exists only for that side
// effect.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarIMGUITests.dll", {GetGUITestProbes()}, &RegisterIMGUITestClasses), true);

// The command name is a raw pointer, so each record needs its own buffer: two records sharing one
// would both release it.
TEST(GUIEventRecord, CopiesOwnTheirCommandNameAndANewRecordIsIgnore)
{
    GUIEventRecord record;
    EXPECT_EQ(record.type, kEventIgnore);
    EXPECT_EQ(record.commandName, nullptr);
    record.type = kEventKeyDown;
    record.keyCode = 97;
    record.SetCommandName("Copy");

    GUIEventRecord copy(record);
    ASSERT_NE(copy.commandName, nullptr);
    // Compares the addresses, not the characters; the text is compared on the next line.
    EXPECT_NE(copy.commandName, record.commandName);
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_EQ(copy.keyCode, 97);

    GUIEventRecord target;
    target.SetCommandName("old");
    target = record;
    EXPECT_STREQ(target.commandName, "Copy");
    // Self-assignment has to keep the name, which fails if the old buffer is released before the
    // source is read.
    target = target;
    EXPECT_STREQ(target.commandName, "Copy");
    GUIEventRecord unnamed;
    // Assigning a record without a name must also clear the old one, or the target would go on
    // reporting the command of an earlier event.
    target = unnamed;
    EXPECT_EQ(target.commandName, nullptr);
}

// Each row gives the same event two answers: the general filter and the one for a given control.
// Disabled GUIs let repaint, layout and used events through. Outside the clip, mouse down and up
// are ignored but drags and keys pass. The per-control answer then adds the hot control and
// keyboard focus: with 7 hot, a mouse up outside still reaches 7, and a drag is withheld from 5.
TEST(GUIState, FilteredEventTypes)
{
    struct Case
    {
        bool enabled;
        bool mouseInside;
        int hotControl;
        int keyboardControl;
        int type;
        int controlID;
        int filtered;   // Event.type
        int forControl; // Event.GetTypeForControl(controlID)
    };
    const Case kCases[] = {
        {false, true, 0, 0, kEventKeyDown, 5, kEventIgnore, kEventIgnore},  // disabled: key down
        {false, true, 0, 0, kEventRepaint, 5, kEventRepaint, kEventRepaint}, // disabled: repaint
        {false, true, 0, 0, kEventLayout, 5, kEventLayout, kEventLayout},
        {false, true, 0, 0, kEventUsed, 5, kEventUsed, kEventUsed},
        {true, true, 0, 0, kEventMouseDown, 5, kEventMouseDown, kEventMouseDown},
        {true, false, 0, 0, kEventMouseDown, 5, kEventIgnore, kEventIgnore}, // outside the clip
        {true, false, 0, 0, kEventPointer9, 5, kEventIgnore, kEventIgnore},
        {true, false, 0, 0, kEventPointer15, 5, kEventPointer15, kEventPointer15},
        {true, false, 0, 0, kEventMouseDrag, 5, kEventMouseDrag, kEventMouseDrag},
        {true, false, 0, 0, kEventKeyDown, 5, kEventKeyDown, kEventKeyDown},
        {true, false, 7, 0, kEventMouseUp, 7, kEventIgnore, kEventMouseUp}, // the hot control gets it
        {true, false, 7, 0, kEventMouseUp, 5, kEventIgnore, kEventIgnore},  // others do not
        {true, false, 7, 0, kEventMouseDrag, 5, kEventMouseDrag, kEventIgnore},
        {true, false, 7, 5, kEventKeyDown, 5, kEventKeyDown, kEventKeyDown}, // the keyboard control
        {true, false, 7, 5, kEventMouseDown, 5, kEventIgnore, kEventIgnore}, // but not for the mouse
        {true, false, 7, 0, kEventScroll, 5, kEventScroll, kEventIgnore},
        {false, true, 7, 0, kEventMouseDown, 7, kEventIgnore, kEventIgnore}, // disabled, hot
        {false, true, 7, 0, kEventCommand13, 5, kEventIgnore, kEventCommand13}, // above scroll passes
        {true, true, 7, 0, kEventMouseDown, 5, kEventMouseDown, kEventMouseDown},
    };
    // This is the state shared by the whole process, not a local one, which is why the values are
    // put back after the loop.
    GUIState& state = GetGUIState();
    GUIEventRecord event;
    int row = 0;
    for (const Case& c : kCases)
    {
        // All four inputs are written for every row, so no row depends on the one before it. The
        // row number in the message is the index into the table, starting at 0.
        state.enabled = c.enabled;
        state.clipStack.mouseInside = c.mouseInside;
        state.runState->hotControl = c.hotControl;
        state.keyboardControl = c.keyboardControl;
        event.type = c.type;
        EXPECT_EQ(GetFilteredEventType(state, event), c.filtered) << "row " << row;
        EXPECT_EQ(GetEventTypeForControl(state, event, c.controlID), c.forControl) << "row " << row;
        ++row;
    }
    state.enabled = true;
    state.clipStack.mouseInside = true;
    state.runState->hotControl = 0;
    state.keyboardControl = 0;
}

// Native code finds the record right behind the object header, so m_Ptr has to stay the first
// field of the managed class. A field declared before it would make native code read that field as
// the address.
TEST(ManagedEvent, TheRecordPointerIsTheFirstFieldAndEveryCallIsBoundOnce)
{
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("Event", "m_Ptr"), static_cast<long>(kManagedObjectHeaderSize));
    // Counts names over all tables, not just those of one class, so a call bound twice in
    // different tables shows up as 2.
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            ++bound[call.name];
    }
    const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames("Event");
    // The count is fixed by hand: adding or removing an internal call in the managed class means
    // changing it here too.
    EXPECT_EQ(declared.size(), 28u);
    for (const std::string& name : declared)
        EXPECT_EQ(bound[name], 1) << name;
}

// The managed class is named by a string the compiler can't check, so renaming the class means
// changing it here. The same goes for the Behaviour tests further down.
TEST(ManagedEvent, Behaviour) { MonoTestHost::RunManagedTests("EventTests"); }

TEST(ManagedGUIStyle, HandlesPointAtTheirRecordsAndEveryCallIsBoundOnce)
{
    for (const char* handle : {"GUIStyle", "GUIStyleState", "RectOffset"})
        EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset(handle, "m_Ptr"), static_cast<long>(kManagedObjectHeaderSize)) << handle;
    // The engine reads a content's fields in this order.
    const long pointer = static_cast<long>(sizeof(void*));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("GUIContent", "m_Text"), static_cast<long>(kManagedObjectHeaderSize));
    // Text, image and tooltip are references of pointer size, so the fields lie at the header size
    // plus 0, 1 and 2 pointers. Expressing this through sizeof keeps the check valid for 32-bit
    // and 64-bit builds.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("GUIContent", "m_Image"), static_cast<long>(kManagedObjectHeaderSize) + pointer);
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("GUIContent", "m_Tooltip"), static_cast<long>(kManagedObjectHeaderSize) + 2 * pointer);
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            ++bound[call.name];
    }
    // The number of internal calls expected per managed class. It catches a declaration that was
    // dropped, which the loop over the declared names can't notice.
    const std::pair<const char*, size_t> classes[] = {{"GUI", 35},         {"GUILayoutUtility", 3}, {"GUIUtility", 19}, {"GUIClip", 14},
                                                      {"GUISettings", 1}, {"GUIStyleState", 6},    {"RectOffset", 14}, {"GUIStyle", 50}};
    for (const auto& [name, count] : classes)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(name);
        EXPECT_EQ(declared.size(), count) << name;
        for (const std::string& call : declared)
            EXPECT_EQ(bound[call], 1) << call;
    }
}

// Calls the bound setter directly with raw argument values that a managed bool wouldn't normally
// hold. The value 2 must be stored as true, while 0x100 counts as false because its low byte is 0.
TEST(ManagedGUIStyle, BooleanSettersStoreTrueForAnyNonZeroValue)
{
    // Found by name in the tables, so the test runs the same function the managed side is bound
    // to. Were the name to change, the null check after the loop stops the test before the call.
    const void* function = nullptr;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
        {
            if (std::strcmp(call.name, "IlvarEngine.GUIStyle::set_wordWrap") == 0)
                function = call.function;
        }
    }
    ASSERT_NE(function, nullptr);
    // A managed style object is its header, then the record's address.
    GUIStyle record;
    // A stand-alone buffer plays the managed object: a zeroed header with the address of the local
    // record behind it. Both live on to the end of the test, past the last call that uses them.
    std::vector<char> object(kManagedObjectHeaderSize + sizeof(void*), 0);
    GUIStyle* address = &record;
    std::memcpy(object.data() + kManagedObjectHeaderSize, &address, sizeof(address));
    // The table stores untyped pointers, so nothing checks this signature; it must agree with the
    // setter's real parameters. The const_cast is needed because reinterpret_cast can't remove
    // const.
    auto setWordWrap = reinterpret_cast<void (*)(ScriptingObjectPtr, ManagedBoolArgument)>(const_cast<void*>(function));
    setWordWrap(reinterpret_cast<ScriptingObjectPtr>(object.data()), ManagedBoolArgument{2});
    EXPECT_TRUE(record.m_WordWrap);
    setWordWrap(reinterpret_cast<ScriptingObjectPtr>(object.data()), ManagedBoolArgument{0x100});
    EXPECT_FALSE(record.m_WordWrap);
}

TEST(ManagedGUIStyle, Behaviour) { MonoTestHost::RunManagedTests("GUIStyleScriptTests"); }

TEST(ManagedGUIBindings, Behaviour) { MonoTestHost::RunManagedTests("GUIBindingTests"); }

TEST(ManagedGUISliders, Behaviour) { MonoTestHost::RunManagedTests("GUISliderTests"); }

TEST(ManagedGUIControls, Behaviour) { MonoTestHost::RunManagedTests("GUIControlTests"); }

TEST(ManagedGUIScrollViews, Behaviour) { MonoTestHost::RunManagedTests("GUIScrollViewTests"); }

TEST(ManagedGUIWindows, Behaviour) { MonoTestHost::RunManagedTests("GUIWindowTests"); }

TEST(ManagedTextEditor, Behaviour) { MonoTestHost::RunManagedTests("TextEditorTests"); }

TEST(ManagedGUITextures, Behaviour) { MonoTestHost::RunManagedTests("GUITextureTests"); }

TEST(ManagedGUIPass, Behaviour) { MonoTestHost::RunManagedTests("GUIPassTests"); }

TEST(NativePointerReference, Behaviour) { MonoTestHost::RunManagedTests("NativePointerReferenceTests"); }

TEST(ManagedGUISkin, Behaviour) { MonoTestHost::RunManagedTests("GUISkinTests"); }

TEST(ManagedLayoutEntries, Behaviour) { MonoTestHost::RunManagedTests("GUILayoutEntryTests"); }

TEST(ManagedLayoutUtility, Behaviour) { MonoTestHost::RunManagedTests("GUILayoutUtilityTests"); }

TEST(ManagedLayoutSizedEntries, Behaviour) { MonoTestHost::RunManagedTests("GUILayoutSizedEntryTests"); }

TEST(ManagedGUILayout, Behaviour) { MonoTestHost::RunManagedTests("GUILayoutTests"); }

TEST(UserAuthorizationDialog, Behaviour) { MonoTestHost::RunManagedTests("GUIDialogTests"); }

TEST(GUIControlStateCache, Behaviour) { MonoTestHost::RunManagedTests("GUIControlStateTests"); }

TEST(KitDemoGui, Behaviour) { MonoTestHost::RunManagedTests("DemoGuiTests"); }
} // namespace

namespace
{
// Runs one call of a behaviour through its list and answers the IDs of the hints asked for.
std::vector<int> CallWithHints(GUIState& state, ControlIDList& list, std::initializer_list<int> hints)
{
    state.BeginOnGUI(&list);
    std::vector<int> ids;
    for (int hint : hints)
        ids.push_back(state.GetControlID(hint, kFocusKeyboard));
    state.EndOnGUI();
    return ids;
}

// Gives the shared state an event owned by the fixture. Tests only set event.type, and the state
// sees it through the pointer installed in SetUp.
struct StateFixture : ::testing::Test
{
    GUIState& state = GetGUIState();
    GUIEventRecord event;

    void SetUp() override
    {
        state.SetCurrentEventRecord(&event);
        state.keyboardControl = 0;
    }
    void TearDown() override
    {
        // The event dies with the fixture, so the shared state must not keep its address. Focus
        // and names would otherwise reach the next test as well.
        state.SetCurrentEventRecord(nullptr);
        state.keyboardControl = 0;
        state.namedControls.clear();
    }
};

// Matching goes forward through the list. Hint 10 finds its entry, 15 has none and gets a new ID,
// and from there 20 and 30 are renumbered too, although their hints are known. The next identical
// call is stable again.
TEST_F(StateFixture, ControlIDsRepeatByHintAndANewHintRenumbersTheRest)
{
    ControlIDList list;
    event.type = kEventLayout;
    const std::vector<int> first = CallWithHints(state, list, {10, 20, 30});
    const std::vector<int> second = CallWithHints(state, list, {10, 20, 30});
    EXPECT_EQ(first, second);
    const std::vector<int> third = CallWithHints(state, list, {10, 15, 20, 30});
    EXPECT_EQ(third[0], first[0]);
    // IDs are handed out in rising order, so a value above the last one of the first call proves
    // that it is new.
    for (int i = 1; i < 4; ++i)
        EXPECT_GT(third[i], first[2]) << "a new ID for the inserted hint and each after it";
    EXPECT_EQ(CallWithHints(state, list, {10, 15, 20, 30}), third);

    const int outside = state.GetControlID(10, kFocusKeyboard);
    EXPECT_NE(state.GetControlID(10, kFocusKeyboard), outside) << "outside any call every request is new";

    event.type = kEventUsed;
    // During a used event no control gets a real ID; -1 is the answer even for a hint the list
    // knows.
    EXPECT_EQ(CallWithHints(state, list, {10}), std::vector<int>{-1});
}

// Both values are taken: 0 means that no control is hot or focused, and -1 is what a used event
// gives. After INT_MAX the counter therefore goes on at 1.
TEST_F(StateFixture, TheIDCounterSkipsMinusOneAndZero)
{
    GUIRunState& runState = *state.runState;
    const int saved = runState.nextControlID;
    runState.nextControlID = INT_MAX;
    EXPECT_EQ(state.GetControlID(0, kFocusPlain), INT_MAX);
    EXPECT_EQ(state.GetControlID(0, kFocusPlain), 1);
    // The counter belongs to the shared run state, so it is put back for the tests that follow.
    runState.nextControlID = saved;
}

// Three lists stand for three behaviours, the middle one without any control, to show that cycling
// steps over it in both directions.
TEST_F(StateFixture, TabCyclesOverTheKeyboardControlsOfTheLists)
{
    ControlIDList a, b, none;
    event.type = kEventLayout;
    const std::vector<int> idsA = CallWithHints(state, a, {1, 2});
    const std::vector<int> idsB = CallWithHints(state, b, {3});
    CallWithHints(state, none, {});

    // Replays the key-down pass (which records the neighbours), then one tab.
    auto tab = [&](bool forward) {
        event.type = kEventKeyDown;
        CallWithHints(state, a, {1, 2});
        CallWithHints(state, none, {});
        CallWithHints(state, b, {3});
        state.CycleKeyboardFocus({&a, &none, &b}, forward);
        return state.keyboardControl;
    };
    EXPECT_EQ(tab(true), idsA[0]) << "tab with none goes to the first";
    EXPECT_EQ(tab(true), idsA[1]);
    EXPECT_EQ(tab(true), idsB[0]) << "on to the next list with one";
    EXPECT_EQ(tab(true), idsA[0]) << "the last wraps to the first";
    state.keyboardControl = 0;
    EXPECT_EQ(tab(false), idsB[0]) << "shift-tab with none goes to the last";
    EXPECT_EQ(tab(false), idsA[1]);

    // Focus is still on the second control of list a here. With nothing to move to, it is cleared
    // and not left where it was.
    state.CycleKeyboardFocus({&none}, true);
    EXPECT_EQ(state.keyboardControl, 0) << "nothing focusable";
    state.CycleKeyboardFocus({}, false);
    EXPECT_EQ(state.keyboardControl, 0) << "no lists";
}

// A name is stored first and given to the next control that accepts it. The request with
// kFocusUnnamed passes it by, so "unnamed" ends up on the third control.
TEST_F(StateFixture, NamedControlsFocusByNameAndAnUnknownNameClearsFocus)
{
    ControlIDList list;
    event.type = kEventLayout;
    state.BeginOnGUI(&list);
    state.SetNextControlName("ok");
    const int ok = state.GetControlID(1, kFocusKeyboard);
    state.SetNextControlName("unnamed");
    state.GetControlID(2, kFocusUnnamed);
    const int later = state.GetControlID(3, kFocusKeyboard);
    state.EndOnGUI();

    // Runs after EndOnGUI, so the table of names has to outlast the pass in which they were set.
    state.FocusControl("ok");
    EXPECT_EQ(state.keyboardControl, ok);
    EXPECT_EQ(state.GetNameOfFocusedControl(), "ok");
    state.FocusControl("missing");
    EXPECT_EQ(state.keyboardControl, 0);
    state.FocusControl("unnamed");
    EXPECT_EQ(state.keyboardControl, later) << "an unnamed request leaves the name to the next one";
    EXPECT_FALSE(state.nextControlName.has_value()) << "per-call strings end with the call";
}
} // namespace
