// The GUI event record's copies and the GUI state's event filters natively; the managed Event in
// the embedded runtime (Tests/IMGUI/EventTests.cs).

#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

namespace
{
void* GUIProbe_CurrentEventRecord()
{
    return GetGUIState().currentEvent;
}

const InternalCall kProbeCalls[] = {
    {"IlvarTests.GUIProbe::CurrentEventRecord", reinterpret_cast<const void*>(&GUIProbe_CurrentEventRecord)},
};

const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarIMGUITests.dll", {InternalCallTable(kProbeCalls)}), true);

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
    EXPECT_NE(copy.commandName, record.commandName);
    EXPECT_STREQ(copy.commandName, "Copy");
    EXPECT_EQ(copy.keyCode, 97);

    GUIEventRecord target;
    target.SetCommandName("old");
    target = record;
    EXPECT_STREQ(target.commandName, "Copy");
    target = target;
    EXPECT_STREQ(target.commandName, "Copy");
    GUIEventRecord unnamed;
    target = unnamed;
    EXPECT_EQ(target.commandName, nullptr);
}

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
    GUIState& state = GetGUIState();
    GUIEventRecord event;
    int row = 0;
    for (const Case& c : kCases)
    {
        state.enabled = c.enabled;
        state.mouseInsideClip = c.mouseInside;
        state.runState->hotControl = c.hotControl;
        state.keyboardControl = c.keyboardControl;
        event.type = c.type;
        EXPECT_EQ(GetFilteredEventType(state, event), c.filtered) << "row " << row;
        EXPECT_EQ(GetEventTypeForControl(state, event, c.controlID), c.forControl) << "row " << row;
        ++row;
    }
    state.enabled = true;
    state.mouseInsideClip = true;
    state.runState->hotControl = 0;
    state.keyboardControl = 0;
}

TEST(ManagedEvent, TheRecordPointerIsTheFirstFieldAndEveryCallIsBoundOnce)
{
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("Event", "m_Ptr"), static_cast<long>(kManagedObjectHeaderSize));
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            ++bound[call.name];
    }
    const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames("Event");
    EXPECT_EQ(declared.size(), 28u);
    for (const std::string& name : declared)
        EXPECT_EQ(bound[name], 1) << name;
}

TEST(ManagedEvent, Behaviour) { MonoTestHost::RunManagedTests("EventTests"); }
} // namespace
