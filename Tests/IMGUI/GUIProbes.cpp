// The embedded-runtime GUI tests' own internal calls (IlvarTests.GUIProbe, GUIStyleProbe and
// GUIBindingProbe of Tests/IMGUI/*.cs): GUI calls opened over synthetic events, tooltips, windows,
// contents and fonts as the engine makes them.
#include "Tests/IMGUI/GUIProbes.h"

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SystemCopyBuffer.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstdio>
#include <optional>
#include <string>

namespace
{
// Gives managed GUI tests native entry points, bound by name through the table at the end. Most of
// them read or change the one shared GUIState, so what a probe sets stays in force for the managed
// code that runs after it. A GUI call is opened with one probe and closed with another, and the
// test's own controls run in between. Other probes build native objects and hand back their
// managed wrappers, or turn native values into strings a test can compare.
void* GUIProbe_CurrentEventRecord()
{
    return GetGUIState().currentEvent;
}

// Dispatches a key-down the way the GUI manager does.
void GUIProbe_SetKeyDownEvent(int keyCode)
{
    GUIEventRecord record;
    record.type = kEventKeyDown;
    // Only the low 16 bits of the key code are kept: 65549 would arrive as 13.
    record.keyCode = static_cast<uint16_t>(keyCode);
    GetGUIState().SetEvent(record);
}

ScriptingStringPtr GUIStyleProbe_ContentToNative(ScriptingObjectPtr content)
{
    const GUIContent& native = GUIContentToNative(content);
    // Joins text, tooltip and image number with bars, so text "a", tooltip "b" and image 0 read
    // "a|b|0". The stored lengths are used, not a terminator, and a bar inside the text is not
    // escaped.
    std::u16string text(reinterpret_cast<const char16_t*>(native.m_Text.text), native.m_Text.length);
    text += u'|';
    text.append(reinterpret_cast<const char16_t*>(native.m_Tooltip.text), native.m_Tooltip.length);
    text += u'|';
    for (char c : std::to_string(native.m_Image))
        text += static_cast<char16_t>(c);
    return CreateManagedStringFromUTF16(reinterpret_cast<const uint16_t*>(text.data()), text.size());
}

// The text of the native content the last style draw (or conversion) used.
ScriptingStringPtr GUIStyleProbe_LastNativeText()
{
    // This content is shared, so ask straight after the draw of interest; a later conversion
    // replaces it.
    const GUIContent& native = GetTempGUIContent();
    return CreateManagedStringFromUTF16(reinterpret_cast<const uint16_t*>(native.m_Text.text), native.m_Text.length);
}

ScriptingObjectPtr GUIStyleProbe_MakeFont(float lineSpacing)
{
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    if (font == nullptr)
        return nullptr;
    // Reset comes before the setters so that the size and spacing given here are the last values
    // written.
    font->Reset();
    font->SetFontSize(16);
    font->SetLineSpacingField(lineSpacing);
    return GetManagedWrapper(font);
}

// A script asset for the class, so that scriptable objects of it can be made (once per class).
void GUIStyleProbe_RegisterScript(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    // A type without a class, or a class that already has its script, is left alone, so repeated
    // calls add nothing.
    if (klass != nullptr && GetScriptingManager().FindScriptForClass(klass) == nullptr)
        CreateScriptForClass(klass);
}

std::optional<std::u16string> OptionalText(ScriptingStringPtr text)
{
    // Null and empty stay distinct: null gives no tooltip at all, an empty string gives a tooltip
    // that is set but has no text.
    if (text == nullptr)
        return std::nullopt;
    std::u16string out;
    for (char c : ManagedStringToString(text))
        out += static_cast<char16_t>(c);
    return out;
}

void GUIBindingProbe_SetTooltips(ScriptingStringPtr mouse, ScriptingStringPtr keyboard)
{
    GetGUIState().mouseTooltip = OptionalText(mouse);
    GetGUIState().keyboardTooltip = OptionalText(keyboard);
}

// As the GUI manager dispatches an event to a behaviour's OnGUI: the same behaviour each time.
ControlIDList gCallIDs;

// Opens a call that GUIBindingProbe_EndCall must close. The event goes into the state first
// because the clip stack rewrites the mouse position of the event it is given, and the controls
// read the state's event, not the local one. The shared ID list carries over from call to call.
void GUIBindingProbe_BeginCall(int type, float x, float y)
{
    GUIState& state = GetGUIState();
    GUIEventRecord event;
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    state.SetEvent(event);
    state.clipStack.Begin(state.GetCurrentEvent());
    state.BeginOnGUI(&gCallIDs);
}

void GUIBindingProbe_EndCall()
{
    GUIState& state = GetGUIState();
    // Closes in the reverse order of BeginCall; the clip stack's End then gives the event its
    // absolute mouse position back.
    state.EndOnGUI();
    state.clipStack.End(state.GetCurrentEvent());
}

ScriptingStringPtr GUIBindingProbe_DescribeWindow(int id)
{
    GUIState& state = GetGUIState();
    GUIWindow* window = state.windows != nullptr ? state.windows->FindWindow(id) : nullptr;
    const bool modal = state.windows != nullptr && state.windows->modalWindow != nullptr && state.windows->modalWindow->id == id;
    // The modal window is held apart from the list that FindWindow searches, so it is matched by
    // its own id and wins when both exist.
    if (modal)
        window = state.windows->modalWindow.get();
    if (window == nullptr)
        return CreateManagedString("none");
    char text[128];
    // A window at (10, 20) sized 100 by 50 whose rect is forced reads "(10 20 100 50) forceRect".
    std::snprintf(text, sizeof(text), "(%g %g %g %g)%s%s", window->rect.x, window->rect.y, window->rect.width, window->rect.height,
                  window->forceRect ? " forceRect" : "", modal ? " modal" : "");
    return CreateManagedString(text);
}

void GUIBindingProbe_DropWindows()
{
    GUIState& state = GetGUIState();
    // The state holds a plain pointer, so it is cleared after the delete; DescribeWindow then
    // answers "none".
    delete state.windows;
    state.windows = nullptr;
}

ScriptingStringPtr GUIBindingProbe_NativeCopyBuffer()
{
    return CreateManagedStringFromStdString(GetSystemCopyBuffer());
}

// The screen's size as the shell sets it when it makes the main surface.
void GUIBindingProbe_SetScreenSize(int width, int height)
{
    if (GetScreenManagerPtr() == nullptr)
        CreateScreenManager();
    GetScreenManager().SetPhysicalSize(width, height);
}

// The input method's composition, on an input manager made for it when the host has none.
void GUIBindingProbe_SetCompositionString(ScriptingStringPtr text)
{
    InputManager* input = GetInputManagerPtr();
    if (input == nullptr)
    {
        input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
        if (input == nullptr)
            return;
        // Putting the new manager in its slot makes it the host's input manager, so it stays after
        // this call.
        SetManagerSlot(ManagerContext::kInputManager, input);
    }
    // Null ends the composition by setting an empty string.
    input->SetCompositionString(text != nullptr ? ManagedStringToString(text) : std::string());
}

ScriptingObjectPtr GUIBindingProbe_MakeTexture(int width, int height)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->InitTexture(width, height, kTexFormatRGBA32, 0, 1);
    return GetManagedWrapper(texture);
}

// Each name must match the managed class and method that declare the call. The casts drop the
// signatures, so the compiler cannot notice a mismatch: a change to a probe's parameters or return
// type has to be made on the C# side as well.
const InternalCall kGUITestProbes[] = {
    {"IlvarTests.GUIBindingProbe::SetScreenSize", reinterpret_cast<const void*>(&GUIBindingProbe_SetScreenSize)},
    {"IlvarTests.GUIBindingProbe::SetCompositionString", reinterpret_cast<const void*>(&GUIBindingProbe_SetCompositionString)},
    {"IlvarTests.GUIBindingProbe::MakeTexture", reinterpret_cast<const void*>(&GUIBindingProbe_MakeTexture)},
    {"IlvarTests.GUIBindingProbe::SetTooltips", reinterpret_cast<const void*>(&GUIBindingProbe_SetTooltips)},
    {"IlvarTests.GUIBindingProbe::BeginCall", reinterpret_cast<const void*>(&GUIBindingProbe_BeginCall)},
    {"IlvarTests.GUIBindingProbe::EndCall", reinterpret_cast<const void*>(&GUIBindingProbe_EndCall)},
    {"IlvarTests.GUIBindingProbe::DescribeWindow", reinterpret_cast<const void*>(&GUIBindingProbe_DescribeWindow)},
    {"IlvarTests.GUIBindingProbe::DropWindows", reinterpret_cast<const void*>(&GUIBindingProbe_DropWindows)},
    {"IlvarTests.GUIBindingProbe::NativeCopyBuffer", reinterpret_cast<const void*>(&GUIBindingProbe_NativeCopyBuffer)},
    {"IlvarTests.GUIStyleProbe::RegisterScript", reinterpret_cast<const void*>(&GUIStyleProbe_RegisterScript)},
    {"IlvarTests.GUIStyleProbe::ContentToNative", reinterpret_cast<const void*>(&GUIStyleProbe_ContentToNative)},
    {"IlvarTests.GUIStyleProbe::MakeFont", reinterpret_cast<const void*>(&GUIStyleProbe_MakeFont)},
    {"IlvarTests.GUIStyleProbe::LastNativeText", reinterpret_cast<const void*>(&GUIStyleProbe_LastNativeText)},
    {"IlvarTests.GUIProbe::SetKeyDownEvent", reinterpret_cast<const void*>(&GUIProbe_SetKeyDownEvent)},
    {"IlvarTests.GUIProbe::CurrentEventRecord", reinterpret_cast<const void*>(&GUIProbe_CurrentEventRecord)},
};
} // namespace

InternalCallTable GetGUITestProbes()
{
    return InternalCallTable(kGUITestProbes);
}
