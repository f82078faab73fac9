// Text fields over the shell's on-screen keyboard, in the embedded runtime: the managed
// TouchScreenKeyboard reaches the shell's keyboard through the host's table, tests type with
// KeyboardDelegate::insertText and finish with textInputDone (Tests/IMGUI/GUITextFieldTests.cs).
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/KeyboardBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/IMGUI/GUIProbes.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
void KeyboardProbe_Type(ScriptingStringPtr text)
{
    KeyboardDelegate::Instance()->insertText(ManagedStringToString(text));
}

void KeyboardProbe_Done()
{
    KeyboardDelegate::Instance()->textInputDone();
}

// "<text> multiline|single secure|plain autocorrect|none" of the input in use, or "closed".
ScriptingStringPtr KeyboardProbe_Describe()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    if (keyboard == nullptr || !keyboard->isActive() || keyboard->inputView == nullptr)
        return CreateManagedString("closed");
    const KeyboardTextInput& input = *keyboard->inputView;
    const std::string text = input.text + (keyboard->multiline ? " multiline" : " single") + (input.secure ? " secure" : " plain") +
                             (input.autocorrectionType == 0 ? " autocorrect" : " none");
    return CreateManagedStringFromStdString(text);
}

const InternalCall kKeyboardProbes[] = {
    {"IlvarTests.KeyboardProbe::Type", reinterpret_cast<const void*>(&KeyboardProbe_Type)},
    {"IlvarTests.KeyboardProbe::Done", reinterpret_cast<const void*>(&KeyboardProbe_Done)},
    {"IlvarTests.KeyboardProbe::Describe", reinterpret_cast<const void*>(&KeyboardProbe_Describe)},
};

// The engine's and the text classes: fields measure their text (a text mesh of a font).
void RegisterTextFieldTestClasses()
{
    RegisterEngineModuleClasses();
    RegisterTextRenderingClasses();
}

const bool kHostInstalled = (MonoTestHost::InstallEnvironment(
                                 "IlvarIMGUITests.dll", {GetGUITestProbes(), GetTouchScreenKeyboardBindings(), InternalCallTable(kKeyboardProbes)},
                                 &RegisterTextFieldTestClasses),
                             true);

TEST(TouchScreenKeyboard, EveryCallIsBoundOnce)
{
    const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames("TouchScreenKeyboard");
    EXPECT_EQ(declared.size(), 12u);
    std::vector<std::string> bound;
    for (const InternalCall& call : GetTouchScreenKeyboardBindings())
        bound.push_back(call.name);
    EXPECT_EQ(declared, bound);
}

TEST(GUITextFields, Behaviour)
{
    MonoTestHost::RunManagedTests("GUITextFieldTests");
    MonoTestHost::RunManagedTests("GUIStaticsCleanup");
    KeyboardDelegate::Release();
    // The editors' caret positions made text meshes of the process-wide cache.
    ClearCachedTextMeshes();
}
} // namespace
