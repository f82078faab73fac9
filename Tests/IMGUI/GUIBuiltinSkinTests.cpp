// The built-in GUI skin of the resources file the data builder writes with the script layout: the
// skin loads through GUIUtility.Internal_LoadSkin (once found, then resolved by its instance ID,
// read again after it was unloaded), its slots, font and derived styles are there (C#,
// Tests/IMGUI/GUIBuiltinSkinTests.cs), and its button and toggle draw on llvmpipe. One test: closing
// the Data folder destroys every live object, the test host's managers too. Set ILVAR_TEST_PNG_DIR to
// keep a PNG of the drawing.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/ExportGenerated/GUIBindings.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Common/OncePerProcess.h"
#include "Tests/Resources/BuiltinDataTest.h"
#include "Tools/databuilder/ScriptComponentLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace
{
void RegisterSkinTestClasses()
{
    RegisterEngineModuleClasses();
    RegisterTextRenderingClasses();
}

GLHooks* gHooks = nullptr;
ControlIDList gCallIDs;

// Opens a GUI call over a new event of the type, as the GUI manager does for a behaviour.
void DrawProbe_BeginCall(int type)
{
    GUIState& state = GetGUIState();
    GUIEventRecord event;
    event.type = type;
    event.mousePosition = Vector2f(-100, -100);
    state.SetEvent(event);
    state.clipStack.Begin(state.GetCurrentEvent());
    state.BeginOnGUI(&gCallIDs);
}

void DrawProbe_EndCall()
{
    GUIState& state = GetGUIState();
    state.EndOnGUI();
    state.clipStack.End(state.GetCurrentEvent());
}

// The draw calls since the last ask.
int DrawProbe_TakeDrawCalls()
{
    if (gHooks == nullptr)
        return -1;
    const int count = gHooks->Count("glDrawElements") + gHooks->Count("glDrawArrays");
    gHooks->Clear();
    return count;
}

const InternalCall kProbeCalls[] = {
    {"IlvarTests.DrawProbe::BeginCall", reinterpret_cast<const void*>(&DrawProbe_BeginCall)},
    {"IlvarTests.DrawProbe::EndCall", reinterpret_cast<const void*>(&DrawProbe_EndCall)},
    {"IlvarTests.DrawProbe::TakeDrawCalls", reinterpret_cast<const void*>(&DrawProbe_TakeDrawCalls)},
};

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarIMGUITests.dll", {InternalCallTable(kProbeCalls)}, &RegisterSkinTestClasses), true);

const char kPlainDescription[] = R"({"files": [{"path": "mainData", "objects": []}]})";

using LoadSkinCall = ScriptingObjectPtr (*)(int, ScriptingSystemTypePtr);

LoadSkinCall LoadSkinBinding()
{
    for (const InternalCall& call : GetGUIUtilityBindings())
    {
        if (std::strcmp(call.name, "IlvarEngine.GUIUtility::Internal_LoadSkin") == 0)
            return reinterpret_cast<LoadSkinCall>(const_cast<void*>(call.function));
    }
    return nullptr;
}

class BuiltinGUISkin : public BuiltinDataTest
{
protected:
    // The test host started the object model with the runtime.
    static void SetUpTestSuite() {}

    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        if (IsSkipped())
            return;
        saved = GetPlayerServices();
        PlayerServices services = saved;
        services.getScreenWidth = [] { return 64; };
        services.getScreenHeight = [] { return 64; };
        SetPlayerServices(services);
        databuilder::InstallScriptComponentLayout();
        Open(kPlainDescription);
        SetGUIResourceTable(&table);
        ResetBuiltinGUISkinCache();
        InitializeBuiltinTextures();
        GUIStyle::SetDefaultFont(nullptr);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            ClearCachedTextMeshes();
            CleanupBuiltinTextures();
            GUIStyle::SetDefaultFont(nullptr);
            ResetBuiltinGUISkinCache();
            SetGUIResourceTable(nullptr);
            SetPlayerServices(saved);
        }
        BuiltinDataTest::TearDown();
    }

    PlayerServices saved;
};

TEST_F(BuiltinGUISkin, LoadsByItsNumberAgainAfterItWasUnloadedAndItsButtonDraws)
{
    ILVAR_SKIP_WHEN_RUN_BEFORE_IN_THIS_PROCESS("the first run's close destroyed the test host's managers");
    LoadSkinCall loadSkin = LoadSkinBinding();
    ASSERT_NE(loadSkin, nullptr);
    ScriptingObjectPtr skin = loadSkin(0, nullptr);
    ASSERT_NE(skin, nullptr);
    const int instanceID = GetInstanceIDFromManagedObject(skin);
    const BuiltinResourceManager::Resource* entry = table.Find(114, kBuiltinGUISkinName);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(instanceID, entry->instanceID);
    EXPECT_EQ(loadSkin(1, nullptr), nullptr);

    // Unloaded as unused assets are, it is read again under the same instance ID.
    MonoBehaviour* loaded = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
    ASSERT_NE(loaded, nullptr);
    loaded->WillUnloadScriptableObject();
    SInt32 unloaded = instanceID;
    DestroyObjectsByID(&unloaded, 1);
    ASSERT_EQ(Object::IDToPointer(instanceID), nullptr);
    ScriptingObjectPtr again = loadSkin(0, nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetInstanceIDFromManagedObject(again), instanceID);
    EXPECT_NE(Object::IDToPointer(instanceID), nullptr);

    MonoTestHost::RunManagedTests("GUIBuiltinSkinTests");

    // The button through GUI.Button with the default skin.
    BeginPlainFrame();
    GUIState& state = GetGUIState();
    GUIEventRecord event;
    event.type = kEventRepaint;
    event.mousePosition = Vector2f(-100, -100);
    state.SetEvent(event);
    state.clipStack.Begin(state.GetCurrentEvent());
    ControlIDList ids;
    state.BeginOnGUI(&ids);
    MonoTestHost::RunManagedTests("GUIBuiltinSkinDrawing");
    state.EndOnGUI();
    state.clipStack.End(state.GetCurrentEvent());
    if (const char* folder = std::getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(folder) + "/builtin_skin_button.png");

    // The button at (8, 8, 48, 24) from the top-left: its 2-pixel light frame, its blue-grey fill,
    // black around it.
    auto at = [&](int x, int y) { return ReadPixel(x, 63 - y); };
    const std::vector<unsigned char> fill = at(32, 20), frame = at(8, 20), outside = at(4, 20);
    EXPECT_NEAR(fill[0], 87, 3);
    EXPECT_NEAR(fill[1], 92, 3);
    EXPECT_NEAR(fill[2], 107, 3);
    EXPECT_NEAR(frame[0], 199, 3);
    EXPECT_NEAR(frame[2], 204, 3);
    EXPECT_EQ(outside[0] + outside[1] + outside[2], 0);
    const std::vector<unsigned char> bottom = at(32, 31), below = at(32, 33);
    EXPECT_NEAR(bottom[0], 199, 3) << "the frame's bottom row";
    EXPECT_EQ(below[0], 0);
    // The toggle at (8, 36, 48, 26), on: a 12-pixel box from (10, 38), blue inside its light frame,
    // and nothing drawn below it however tall the control is.
    const std::vector<unsigned char> toggleFill = at(12, 40), toggleBottom = at(15, 49);
    EXPECT_NEAR(toggleFill[0], 51, 3);
    EXPECT_NEAR(toggleFill[2], 178, 3);
    EXPECT_NEAR(toggleBottom[0], 199, 3) << "the box's bottom row";
    for (int y : {51, 56, 60})
        EXPECT_EQ(at(15, y)[0], 0) << "below the toggle's box at y " << y;

    // A cursor draws on repaint only, a text with its selection on every event.
    gHooks = hooks.get();
    hooks->StartRecording();
    MonoTestHost::RunManagedTests("GUITextDrawingEvents");
    hooks->StopRecording();
    gHooks = nullptr;

    // Text editor steps measured with the built-in font, in a repaint call of their own.
    DrawProbe_BeginCall(kEventRepaint);
    MonoTestHost::RunManagedTests("TextEditorMeasuredTests");
    DrawProbe_EndCall();

    // Controls given absurd rects, values and texts, then a sound button, GL calls recorded.
    gHooks = hooks.get();
    hooks->StartRecording();
    MonoTestHost::RunManagedTests("GUIAbsurdValueDrawing");
    hooks->StopRecording();
    gHooks = nullptr;
    MonoTestHost::RunManagedTests("GUIStaticsCleanup");
}
} // namespace
