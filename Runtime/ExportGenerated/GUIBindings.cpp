/*
 * Exposes the immediate-mode GUI to scripts as four call tables, for GUI, GUILayoutUtility,
 * GUIUtility and GUIClip. A typical call fetches the GUI state afresh, converts its arguments,
 * hands them to a native control, window or clip-stack function and converts the result back. The
 * hot control and the permanent ID counter are kept in the separate run state, and text-field
 * input in the input manager. Calls with no work to do still have a row, with an empty body or a
 * constant answer. The only mutable data held here is the cached built-in skin, which
 * ResetBuiltinGUISkinCache forgets.
 */
#include "Runtime/ExportGenerated/GUIBindings.h"

#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/SystemCopyBuffer.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

#include <string>

// The key for both the load and the table lookup in Internal_LoadSkin, so the two ask for the same
// entry.
const char kBuiltinGUISkinName[] = "GameSkin/GameSkin.guiskin";

namespace
{
namespace GUIBindings
{
// Script component.
const int kMonoBehaviourClassID = 114;

// Kept as an ID rather than an Object pointer, so an unloaded skin leaves nothing dangling. 0
// means that no skin was found or that none was looked for yet; the flag below tells the two
// apart.
SInt32 gBuiltinSkinInstanceID = 0;
bool gBuiltinSkinLookedUp = false;

// No text and empty text stay distinct: a missing value becomes a null reference, an empty one a
// string of length zero.
ScriptingStringPtr ToManagedString(const std::optional<std::u16string>& text)
{
    if (!text.has_value())
        return nullptr;
    return CreateManagedStringFromUTF16(reinterpret_cast<const uint16_t*>(text->data()), text->size());
}

// A managed null becomes empty text, so unlike ToManagedString this direction can't express a
// missing value. The text passes through an 8-bit string and its c_str(), so it ends at the first
// embedded zero: "ab", a zero and "c" arrive as "ab".
std::u16string ToUTF16(ScriptingStringPtr text)
{
    if (text == nullptr)
        return std::u16string();
    const UTF16String converted(ManagedStringToString(text).c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(converted.text), static_cast<size_t>(converted.length));
}

// Turns a managed GUIContent into a title that owns its texts: both strings are copied by length,
// so the title doesn't lean on the converted content's buffers. The image is carried over just as
// m_Image holds it.
GUIWindowTitle ToWindowTitle(ScriptingObjectPtr content)
{
    const GUIContent& native = GUIContentToNative(content);
    GUIWindowTitle title;
    title.text.assign(reinterpret_cast<const char16_t*>(native.m_Text.text), static_cast<size_t>(native.m_Text.length));
    title.tooltip.assign(reinterpret_cast<const char16_t*>(native.m_Tooltip.text), static_cast<size_t>(native.m_Tooltip.length));
    title.image = native.m_Image;
    return title;
}

// Fetched anew for each clip change rather than cached, since Internal_SetNativeEvent can replace
// the current event between two calls.
GUIEventRecord& CurrentEvent()
{
    return GetGUIState().GetCurrentEvent();
}

// ---- GUI ----

void GUI_CUSTOM_INTERNAL_get_color(ColorRGBAf* value) { *value = GetGUIState().color; }
// The three tints are plain fields. A setter replaces the whole colour and leaves the changed flag
// alone, and nothing here restores the old value, so a script that wants it back has to save it
// first.
void GUI_CUSTOM_INTERNAL_set_color(const ColorRGBAf* value) { GetGUIState().color = *value; }
void GUI_CUSTOM_INTERNAL_get_backgroundColor(ColorRGBAf* value) { *value = GetGUIState().backgroundColor; }
void GUI_CUSTOM_INTERNAL_set_backgroundColor(const ColorRGBAf* value) { GetGUIState().backgroundColor = *value; }
void GUI_CUSTOM_INTERNAL_get_contentColor(ColorRGBAf* value) { *value = GetGUIState().contentColor; }
void GUI_CUSTOM_INTERNAL_set_contentColor(const ColorRGBAf* value) { GetGUIState().contentColor = *value; }
ManagedBoolResult GUI_Get_Custom_PropChanged() { return ToManagedBool(GetGUIState().changed); }
// Booleans cross in the runtime's own representation, so each goes through IsManagedTrue on the
// way in and ToManagedBool on the way out.
void GUI_Set_Custom_PropChanged(ManagedBoolArgument value) { GetGUIState().changed = IsManagedTrue(value); }
ManagedBoolResult GUI_Get_Custom_PropEnabled() { return ToManagedBool(GetGUIState().enabled); }
void GUI_Set_Custom_PropEnabled(ManagedBoolArgument value) { GetGUIState().enabled = IsManagedTrue(value); }
ScriptingStringPtr GUI_CUSTOM_Internal_GetTooltip() { return ToManagedString(GetGUIState().GetTooltip()); }
void GUI_CUSTOM_Internal_SetTooltip(ScriptingStringPtr text) { GetGUIState().SetTooltip(ToUTF16(text)); }
ScriptingStringPtr GUI_CUSTOM_Internal_GetMouseTooltip() { return ToManagedString(GetGUIState().GetMouseTooltip()); }
int GUI_Get_Custom_PropDepth() { return GetGUIState().depth; }
// A different field from onGUIDepth, which GUIUtility's Internal_GetGUIDepth reads.
void GUI_Set_Custom_PropDepth(int value) { GetGUIState().depth = value; }

// The content is converted from its managed object, while style is already a native pointer.
// Position and style are dereferenced as they come, so the managed caller has to supply both.
void GUI_CUSTOM_INTERNAL_CALL_DoLabel(const Rectf* position, ScriptingObjectPtr content, const GUIStyle* style)
{
    DoLabel(GetGUIState(), *position, GUIContentToNative(content), *style);
}

void GUI_CUSTOM_InitializeGUIClipTexture() { InitializeGUIClipTexture(); }
ScriptingObjectPtr GUI_Get_Custom_PropBlendMaterial() { return GetManagedWrapper(GetBlendMaterial()); }
ScriptingObjectPtr GUI_Get_Custom_PropBlitMaterial() { return GetManagedWrapper(GetBlitMaterial()); }

// Passes no control ID, unlike DoToggle, where the managed side supplies it.
ManagedBoolResult GUI_CUSTOM_INTERNAL_CALL_DoButton(const Rectf* position, ScriptingObjectPtr content, const GUIStyle* style)
{
    return ToManagedBool(DoButton(GetGUIState(), *position, GUIContentToNative(content), *style));
}

void GUI_CUSTOM_SetNextControlName(ScriptingStringPtr name) { GetGUIState().SetNextControlName(ManagedStringToString(name)); }
ScriptingStringPtr GUI_CUSTOM_GetNameOfFocusedControl() { return CreateManagedStringFromStdString(GetGUIState().GetNameOfFocusedControl()); }
void GUI_CUSTOM_FocusControl(ScriptingStringPtr name) { GetGUIState().FocusControl(ManagedStringToString(name)); }

ManagedBoolResult GUI_CUSTOM_INTERNAL_CALL_DoToggle(const Rectf* position, int id, ManagedBoolArgument value, ScriptingObjectPtr content,
                                                    const GUIStyle* style)
{
    return ToManagedBool(DoToggle(GetGUIState(), *position, id, IsManagedTrue(value), GUIContentToNative(content), *style));
}

ManagedBoolResult GUI_Get_Custom_PropUsePageScrollbars() { return ToManagedBool(true); }
// Has no effect, but the row is needed for the managed declaration to resolve; UpdateUndoName and
// Internal_ExitGUI are empty in the same way.
void GUI_CUSTOM_InternalRepaintEditorWindow() {}

// Shares DoWindow with the ordinary window call below. The first true takes the place of
// forceRect, so scripts can't choose it for a modal window; the second marks the window as modal,
// where the ordinary call passes false.
Rectf GUI_CUSTOM_INTERNAL_CALL_DoModalWindow(int id, const Rectf* clientRect, ScriptingObjectPtr function, ScriptingObjectPtr content,
                                             ScriptingObjectPtr style, ScriptingObjectPtr skin)
{
    return DoWindow(GetGUIState(), id, *clientRect, function, ToWindowTitle(content), style, skin, true, true);
}

Rectf GUI_CUSTOM_INTERNAL_CALL_DoWindow(int id, const Rectf* clientRect, ScriptingObjectPtr function, ScriptingObjectPtr title,
                                        ScriptingObjectPtr style, ScriptingObjectPtr skin, ManagedBoolArgument forceRect)
{
    // The function, style and skin are passed on as managed objects; just the title becomes native
    // data.
    return DoWindow(GetGUIState(), id, *clientRect, function, ToWindowTitle(title), style, skin, IsManagedTrue(forceRect), false);
}

void GUI_CUSTOM_INTERNAL_CALL_DragWindow(const Rectf* rect) { DragWindow(GetGUIState(), *rect); }
void GUI_CUSTOM_BringWindowToFront(int id) { BringWindowToFront(GetGUIState(), id); }
void GUI_CUSTOM_BringWindowToBack(int id) { BringWindowToBack(GetGUIState(), id); }
void GUI_CUSTOM_FocusWindow(int id) { FocusWindow(GetGUIState(), id); }
// Unfocusing means focusing the ID -1, so -1 has to stay free as a window ID.
void GUI_CUSTOM_UnfocusWindow() { FocusWindow(GetGUIState(), -1); }
void GUI_CUSTOM_Internal_BeginWindows() { BeginWindows(GetGUIState(), false, true); }
void GUI_CUSTOM_Internal_EndWindows() { EndWindows(GetGUIState(), true); }

// ---- GUILayoutUtility ----

Rectf GUILayoutUtility_CUSTOM_Internal_GetWindowRect(int id) { return GetWindowRect(GetGUIState(), id); }
void GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow(int id, const Rectf* rect) { MoveWindow(GetGUIState(), id, *rect); }
Rectf GUILayoutUtility_CUSTOM_GetWindowsBounds() { return GetWindowsBounds(GetGUIState()); }

// ---- GUIUtility ----

int GUIUtility_CUSTOM_GetControlID(int hint, int focusType)
{
    // The cast relies on the managed enum and the native FocusType using the same numbers; the
    // value isn't checked.
    return GetGUIState().GetControlID(hint, static_cast<FocusType>(focusType));
}

int GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2(int hint, int focusType, const Rectf* rect)
{
    return GetGUIState().GetControlID(hint, static_cast<FocusType>(focusType), rect);
}

// Returns the counter and then advances it: at 5 the call returns 5 and leaves 6. No call here
// resets it, so later calls get higher numbers.
int GUIUtility_CUSTOM_GetPermanentControlID() { return GetGUIRunState().nextControlID++; }
int GUIUtility_CUSTOM_Internal_GetHotControl() { return GetGUIRunState().hotControl; }
// The hot control is in the run state, while the keyboard control below is in the GUI state. Code
// that saves or resets just one of these states therefore affects just one of the two controls.
void GUIUtility_CUSTOM_Internal_SetHotControl(int value) { GetGUIRunState().hotControl = value; }
void GUIUtility_CUSTOM_UpdateUndoName() {}
int GUIUtility_Get_Custom_PropKeyboardControl() { return GetGUIState().keyboardControl; }
void GUIUtility_Set_Custom_PropKeyboardControl(int value) { GetGUIState().keyboardControl = value; }
// Nothing in the runtime reads the flag.
void GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent(ManagedBoolArgument) {}
ScriptingStringPtr GUIUtility_Get_Custom_PropSystemCopyBuffer() { return CreateManagedStringFromStdString(GetSystemCopyBuffer()); }
// Nothing is cached on either side of the copy buffer here; each read asks for the text again.
void GUIUtility_Set_Custom_PropSystemCopyBuffer(ScriptingStringPtr text) { SetSystemCopyBuffer(ManagedStringToString(text)); }

// Number 0 is the built-in skin: looked up by name once (a missing one is reported that once),
// then resolved from the table's instance ID on every call (read again when it was unloaded). The
// type argument is the managed side's.
ScriptingObjectPtr GUIUtility_CUSTOM_Internal_LoadSkin(int number, ScriptingSystemTypePtr)
{
    // Other skin numbers have no native skin: the script gets null and the cache isn't touched.
    if (number != 0)
        return nullptr;
    if (!gBuiltinSkinLookedUp)
    {
        // Set before the search, so a failed search counts as done and isn't repeated on each
        // later call.
        gBuiltinSkinLookedUp = true;
        BuiltinResourceManager& table = GetGUIResourceTable();
        // A loaded object gives the ID at once. If it can't be loaded but the table lists it, the
        // listed ID is kept, so a later call can still resolve it. If neither works, the ID stays
        // 0.
        if (Object* skin = ResourceManager::GetBuiltinResource(table, kMonoBehaviourClassID, kBuiltinGUISkinName))
            gBuiltinSkinInstanceID = skin->GetInstanceID();
        else if (const BuiltinResourceManager::Resource* entry = table.Find(kMonoBehaviourClassID, kBuiltinGUISkinName))
            gBuiltinSkinInstanceID = entry->instanceID;
    }
    // The search found nothing: calls for skin 0 end here until ResetBuiltinGUISkinCache runs.
    if (gBuiltinSkinInstanceID == 0)
        return nullptr;
    return GetManagedWrapper(InstanceIDToObject(gBuiltinSkinInstanceID));
}

void GUIUtility_CUSTOM_Internal_ExitGUI() {}
int GUIUtility_CUSTOM_Internal_GetGUIDepth() { return GetGUIState().onGUIDepth; }
ManagedBoolResult GUIUtility_Get_Custom_PropMouseUsed() { return ToManagedBool(GetGUIState().mouseUsed); }
void GUIUtility_Set_Custom_PropMouseUsed(ManagedBoolArgument value) { GetGUIState().mouseUsed = IsManagedTrue(value); }
// Asked of the window code on each call rather than stored, so there is no setter to match.
ManagedBoolResult GUIUtility_Get_Custom_PropHasModalWindow() { return ToManagedBool(HasModalWindow(GetGUIState())); }

ManagedBoolResult GUIUtility_Get_Custom_PropTextFieldInput()
{
    InputManager* input = GetInputManagerPtr();
    return ToManagedBool(input != nullptr && input->GetTextFieldInput());
}

void GUIUtility_Set_Custom_PropTextFieldInput(ManagedBoolArgument value)
{
    // Without an input manager the value is dropped, not remembered: setting true and then reading
    // gives false.
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(IsManagedTrue(value));
}

// ---- GUIClip: every change passes the current event, whose mouse values follow ----

void GUIClip_CUSTOM_INTERNAL_CALL_Push(const Rectf* pushedRect, const Vector2f* scroll, const Vector2f* drawOffset,
                                       ManagedBoolArgument absoluteDrawOffset)
{
    GetGUIState().clipStack.Push(CurrentEvent(), *pushedRect, *scroll, *drawOffset, IsManagedTrue(absoluteDrawOffset));
}

// Ends the latest Push. Scripts have to balance the two, or later controls are drawn under the
// wrong clip.
void GUIClip_CUSTOM_Pop() { GetGUIState().clipStack.Pop(CurrentEvent()); }
Rectf GUIClip_CUSTOM_GetTopRect() { return GetGUIState().clipStack.GetTopRect(); }
// Answers whether the mouse is inside the clip, not whether clipping is switched on.
ManagedBoolResult GUIClip_Get_Custom_PropEnabled() { return ToManagedBool(GetGUIState().clipStack.IsMouseInside()); }
// In and out share one pointer: the point is read, converted and written back over the caller's
// value. Unclip_Rect, Clip_Vector2 and Internal_Clip_Rect below work the same way.
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2(Vector2f* point) { *point = GetGUIState().clipStack.Unclip(*point); }
Rectf GUIClip_Get_Custom_PropTopmostRect() { return GetGUIState().clipStack.GetTopmostRect(); }
void GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect(Rectf* rect) { *rect = GetGUIState().clipStack.Unclip(*rect); }
void GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2(Vector2f* point) { *point = GetGUIState().clipStack.Clip(*point); }
void GUIClip_CUSTOM_INTERNAL_CALL_Internal_Clip_Rect(Rectf* rect) { *rect = GetGUIState().clipStack.Clip(*rect); }
void GUIClip_CUSTOM_Reapply() { GetGUIState().clipStack.Reapply(CurrentEvent()); }
Matrix4x4f GUIClip_CUSTOM_GetMatrix() { return GetGUIState().clipStack.GetMatrix(); }
// Needs the event, while GetMatrix doesn't: a new matrix changes where the mouse lies in GUI
// coordinates, so the event's mouse values must be updated with it.
void GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix(const Matrix4x4f* matrix) { GetGUIState().clipStack.SetMatrix(CurrentEvent(), *matrix); }
Rectf GUIClip_Get_Custom_PropVisibleRect() { return GetGUIState().clipStack.GetVisibleRect(); }
void GUIClip_CUSTOM_Internal_GetAbsoluteMousePosition(Vector2f* position) { *position = GetGUIState().clipStack.GetAbsoluteMousePosition(); }

// The prefix is joined to name by literal concatenation, so name must be a string literal.
// ENTRY("GUI::get_depth", GUI_Get_Custom_PropDepth) gives the name "IlvarEngine.GUI::get_depth"
// and the entry for &GUI_Get_Custom_PropDepth.
#define ENTRY(name, function) {"IlvarEngine." name, InternalCallEntry<&function>()}

// The signature behind each row has to match its managed declaration. The compiler can't compare
// them, as the managed side is present only as a string.
const InternalCall kGUIBindings[] = {
    ENTRY("GUI::INTERNAL_get_color", GUI_CUSTOM_INTERNAL_get_color),
    ENTRY("GUI::INTERNAL_set_color", GUI_CUSTOM_INTERNAL_set_color),
    ENTRY("GUI::INTERNAL_get_backgroundColor", GUI_CUSTOM_INTERNAL_get_backgroundColor),
    ENTRY("GUI::INTERNAL_set_backgroundColor", GUI_CUSTOM_INTERNAL_set_backgroundColor),
    ENTRY("GUI::INTERNAL_get_contentColor", GUI_CUSTOM_INTERNAL_get_contentColor),
    ENTRY("GUI::INTERNAL_set_contentColor", GUI_CUSTOM_INTERNAL_set_contentColor),
    ENTRY("GUI::get_changed", GUI_Get_Custom_PropChanged),
    ENTRY("GUI::set_changed", GUI_Set_Custom_PropChanged),
    ENTRY("GUI::get_enabled", GUI_Get_Custom_PropEnabled),
    ENTRY("GUI::set_enabled", GUI_Set_Custom_PropEnabled),
    ENTRY("GUI::Internal_GetTooltip", GUI_CUSTOM_Internal_GetTooltip),
    ENTRY("GUI::Internal_SetTooltip", GUI_CUSTOM_Internal_SetTooltip),
    ENTRY("GUI::Internal_GetMouseTooltip", GUI_CUSTOM_Internal_GetMouseTooltip),
    ENTRY("GUI::get_depth", GUI_Get_Custom_PropDepth),
    ENTRY("GUI::set_depth", GUI_Set_Custom_PropDepth),
    ENTRY("GUI::INTERNAL_CALL_DoLabel", GUI_CUSTOM_INTERNAL_CALL_DoLabel),
    ENTRY("GUI::InitializeGUIClipTexture", GUI_CUSTOM_InitializeGUIClipTexture),
    ENTRY("GUI::get_blendMaterial", GUI_Get_Custom_PropBlendMaterial),
    ENTRY("GUI::get_blitMaterial", GUI_Get_Custom_PropBlitMaterial),
    ENTRY("GUI::INTERNAL_CALL_DoButton", GUI_CUSTOM_INTERNAL_CALL_DoButton),
    ENTRY("GUI::SetNextControlName", GUI_CUSTOM_SetNextControlName),
    ENTRY("GUI::GetNameOfFocusedControl", GUI_CUSTOM_GetNameOfFocusedControl),
    ENTRY("GUI::FocusControl", GUI_CUSTOM_FocusControl),
    ENTRY("GUI::INTERNAL_CALL_DoToggle", GUI_CUSTOM_INTERNAL_CALL_DoToggle),
    ENTRY("GUI::get_usePageScrollbars", GUI_Get_Custom_PropUsePageScrollbars),
    ENTRY("GUI::InternalRepaintEditorWindow", GUI_CUSTOM_InternalRepaintEditorWindow),
    ENTRY("GUI::INTERNAL_CALL_DoModalWindow", GUI_CUSTOM_INTERNAL_CALL_DoModalWindow),
    ENTRY("GUI::INTERNAL_CALL_DoWindow", GUI_CUSTOM_INTERNAL_CALL_DoWindow),
    ENTRY("GUI::INTERNAL_CALL_DragWindow", GUI_CUSTOM_INTERNAL_CALL_DragWindow),
    ENTRY("GUI::BringWindowToFront", GUI_CUSTOM_BringWindowToFront),
    ENTRY("GUI::BringWindowToBack", GUI_CUSTOM_BringWindowToBack),
    ENTRY("GUI::FocusWindow", GUI_CUSTOM_FocusWindow),
    ENTRY("GUI::UnfocusWindow", GUI_CUSTOM_UnfocusWindow),
    ENTRY("GUI::Internal_BeginWindows", GUI_CUSTOM_Internal_BeginWindows),
    ENTRY("GUI::Internal_EndWindows", GUI_CUSTOM_Internal_EndWindows),
};

const InternalCall kGUILayoutUtilityBindings[] = {
    ENTRY("GUILayoutUtility::Internal_GetWindowRect", GUILayoutUtility_CUSTOM_Internal_GetWindowRect),
    ENTRY("GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow", GUILayoutUtility_CUSTOM_INTERNAL_CALL_Internal_MoveWindow),
    ENTRY("GUILayoutUtility::GetWindowsBounds", GUILayoutUtility_CUSTOM_GetWindowsBounds),
};

const InternalCall kGUIUtilityBindings[] = {
    ENTRY("GUIUtility::GetControlID", GUIUtility_CUSTOM_GetControlID),
    ENTRY("GUIUtility::INTERNAL_CALL_Internal_GetNextControlID2", GUIUtility_CUSTOM_INTERNAL_CALL_Internal_GetNextControlID2),
    ENTRY("GUIUtility::GetPermanentControlID", GUIUtility_CUSTOM_GetPermanentControlID),
    ENTRY("GUIUtility::Internal_GetHotControl", GUIUtility_CUSTOM_Internal_GetHotControl),
    ENTRY("GUIUtility::Internal_SetHotControl", GUIUtility_CUSTOM_Internal_SetHotControl),
    ENTRY("GUIUtility::UpdateUndoName", GUIUtility_CUSTOM_UpdateUndoName),
    ENTRY("GUIUtility::get_keyboardControl", GUIUtility_Get_Custom_PropKeyboardControl),
    ENTRY("GUIUtility::set_keyboardControl", GUIUtility_Set_Custom_PropKeyboardControl),
    ENTRY("GUIUtility::SetDidGUIWindowsEatLastEvent", GUIUtility_CUSTOM_SetDidGUIWindowsEatLastEvent),
    ENTRY("GUIUtility::get_systemCopyBuffer", GUIUtility_Get_Custom_PropSystemCopyBuffer),
    ENTRY("GUIUtility::set_systemCopyBuffer", GUIUtility_Set_Custom_PropSystemCopyBuffer),
    ENTRY("GUIUtility::Internal_LoadSkin", GUIUtility_CUSTOM_Internal_LoadSkin),
    ENTRY("GUIUtility::Internal_ExitGUI", GUIUtility_CUSTOM_Internal_ExitGUI),
    ENTRY("GUIUtility::Internal_GetGUIDepth", GUIUtility_CUSTOM_Internal_GetGUIDepth),
    ENTRY("GUIUtility::get_mouseUsed", GUIUtility_Get_Custom_PropMouseUsed),
    ENTRY("GUIUtility::set_mouseUsed", GUIUtility_Set_Custom_PropMouseUsed),
    ENTRY("GUIUtility::get_hasModalWindow", GUIUtility_Get_Custom_PropHasModalWindow),
    ENTRY("GUIUtility::get_textFieldInput", GUIUtility_Get_Custom_PropTextFieldInput),
    ENTRY("GUIUtility::set_textFieldInput", GUIUtility_Set_Custom_PropTextFieldInput),
};

// The row names have to follow the managed declarations exactly, so the uneven prefixes, such as
// Internal_Clip_Rect beside Unclip_Rect, can't be evened out here alone.
const InternalCall kGUIClipBindings[] = {
    ENTRY("GUIClip::INTERNAL_CALL_Push", GUIClip_CUSTOM_INTERNAL_CALL_Push),
    ENTRY("GUIClip::Pop", GUIClip_CUSTOM_Pop),
    ENTRY("GUIClip::GetTopRect", GUIClip_CUSTOM_GetTopRect),
    ENTRY("GUIClip::get_enabled", GUIClip_Get_Custom_PropEnabled),
    ENTRY("GUIClip::INTERNAL_CALL_Unclip_Vector2", GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Vector2),
    ENTRY("GUIClip::get_topmostRect", GUIClip_Get_Custom_PropTopmostRect),
    ENTRY("GUIClip::INTERNAL_CALL_Unclip_Rect", GUIClip_CUSTOM_INTERNAL_CALL_Unclip_Rect),
    ENTRY("GUIClip::INTERNAL_CALL_Clip_Vector2", GUIClip_CUSTOM_INTERNAL_CALL_Clip_Vector2),
    ENTRY("GUIClip::INTERNAL_CALL_Internal_Clip_Rect", GUIClip_CUSTOM_INTERNAL_CALL_Internal_Clip_Rect),
    ENTRY("GUIClip::Reapply", GUIClip_CUSTOM_Reapply),
    ENTRY("GUIClip::GetMatrix", GUIClip_CUSTOM_GetMatrix),
    ENTRY("GUIClip::INTERNAL_CALL_SetMatrix", GUIClip_CUSTOM_INTERNAL_CALL_SetMatrix),
    ENTRY("GUIClip::get_visibleRect", GUIClip_Get_Custom_PropVisibleRect),
    ENTRY("GUIClip::Internal_GetAbsoluteMousePosition", GUIClip_CUSTOM_Internal_GetAbsoluteMousePosition),
};
#undef ENTRY
// The division gives the number of rows, so a row added to or dropped from one of the four tables
// stops the build until its number is updated. Only the count is guarded, not the names.
static_assert(sizeof(kGUIBindings) / sizeof(kGUIBindings[0]) == 35, "the managed GUI's calls");
static_assert(sizeof(kGUILayoutUtilityBindings) / sizeof(kGUILayoutUtilityBindings[0]) == 3, "the managed GUILayoutUtility's calls");
static_assert(sizeof(kGUIUtilityBindings) / sizeof(kGUIUtilityBindings[0]) == 19, "the managed GUIUtility's calls");
static_assert(sizeof(kGUIClipBindings) / sizeof(kGUIClipBindings[0]) == 14, "the managed GUIClip's calls");
} // namespace GUIBindings
} // namespace

// The array has static storage, so its rows stay valid for as long as the program runs. The same
// holds for the arrays behind the three getters below.
InternalCallTable GetGUIBindings()
{
    return InternalCallTable(GUIBindings::kGUIBindings);
}

InternalCallTable GetGUILayoutUtilityBindings()
{
    return InternalCallTable(GUIBindings::kGUILayoutUtilityBindings);
}

InternalCallTable GetGUIUtilityBindings()
{
    return InternalCallTable(GUIBindings::kGUIUtilityBindings);
}

InternalCallTable GetGUIClipBindings()
{
    return InternalCallTable(GUIBindings::kGUIClipBindings);
}

// Both values have to be reset together. With only the ID cleared, the flag would still say the
// search was done, and Internal_LoadSkin would return null from then on. With only the flag
// cleared, a new search that finds nothing would leave the old ID in use.
void ResetBuiltinGUISkinCache()
{
    GUIBindings::gBuiltinSkinInstanceID = 0;
    GUIBindings::gBuiltinSkinLookedUp = false;
}
