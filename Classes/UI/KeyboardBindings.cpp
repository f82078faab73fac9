/*
 * Exposes the shell's on-screen keyboard to managed code as two tables of internal calls. The
 * functions that take a managed object read a native keyboard pointer stored inside it, convert
 * strings and booleans at the boundary and forward to the shell; the others act on the keyboard as
 * a whole. The constructor helper fills that pointer, and the finalizer's call clears it and
 * queues the native object for release. Both tables point at the same functions, so a change to
 * one of them reaches both managed classes.
 */
#include "Classes/UI/KeyboardBindings.h"

#include "Classes/UI/Keyboard.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <string>

namespace
{
// The managed keyboard's first field: its native keyboard.
NativeKeyboard** KeyboardField(ScriptingObjectPtr self)
{
    // The field is taken to sit right behind the object header, so the managed class must keep the
    // pointer first. There is no null check here: the callers test self before they come.
    return reinterpret_cast<NativeKeyboard**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

NativeKeyboard* Keyboard(ScriptingObjectPtr self)
{
    // A null object and an object whose field was cleared both give null, and the accessors below
    // pass that null on to the shell's functions.
    return self != nullptr ? *KeyboardField(self) : nullptr;
}

// Adapts the typed destroy function to the void* callback of the release queue. The cast holds
// because Destroy queues a NativeKeyboard* with it.
void DeleteKeyboard(void* keyboard)
{
    TouchScreenKeyboard_Destroy(static_cast<NativeKeyboard*>(keyboard));
}

void TouchScreenKeyboard_CUSTOM_InternalConstructorHelper(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingStringPtr placeholder,
                                                         int keyboardType, ManagedBoolArgument autocorrection, ManagedBoolArgument multiline,
                                                         ManagedBoolArgument secure, ManagedBoolArgument alert)
{
    // The write through KeyboardField below needs a real object, so a null one has to end here,
    // before any native keyboard is made.
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    // Named strings, not temporaries: both buffers must outlive the native call that gets their
    // c_str() pointers.
    const std::string shown = ManagedStringToString(text), hint = ManagedStringToString(placeholder);
    *KeyboardField(self) = TouchScreenKeyboard_InternalConstructorHelper(shown.c_str(), hint.c_str(), keyboardType, IsManagedTrue(autocorrection),
                                                                         IsManagedTrue(multiline), IsManagedTrue(secure), IsManagedTrue(alert));
}

// From the finalizer: the native keyboard goes on the main thread; an open keyboard stays open.
void TouchScreenKeyboard_CUSTOM_Destroy(ScriptingObjectPtr self)
{
    // A quiet return where the constructor throws: the finalizer has nothing to release and nobody
    // to report to.
    if (self == nullptr)
        return;
    // Read, clear, then queue. A second call finds null and queues nothing, and a property read
    // after this gets null instead of a pointer waiting to be deleted.
    NativeKeyboard* keyboard = *KeyboardField(self);
    *KeyboardField(self) = nullptr;
    if (keyboard != nullptr)
        QueueMainThreadRelease(&DeleteKeyboard, keyboard);
}

ScriptingStringPtr TouchScreenKeyboard_Get_Custom_PropText(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(TouchScreenKeyboard_GetText(Keyboard(self)));
}

void TouchScreenKeyboard_Set_Custom_PropText(ScriptingObjectPtr self, ScriptingStringPtr text)
{
    // The converted string is a temporary that lives until the end of this statement, so the
    // pointer is valid during the call and not after it.
    TouchScreenKeyboard_SetText(Keyboard(self), ManagedStringToString(text).c_str());
}

ManagedBoolResult TouchScreenKeyboard_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    return ToManagedBool(TouchScreenKeyboard_GetActive(Keyboard(self)));
}

void TouchScreenKeyboard_Set_Custom_PropActive(ScriptingObjectPtr self, ManagedBoolArgument active)
{
    TouchScreenKeyboard_SetActive(Keyboard(self), IsManagedTrue(active));
}

ManagedBoolResult TouchScreenKeyboard_Get_Custom_PropDone(ScriptingObjectPtr self)
{
    return ToManagedBool(TouchScreenKeyboard_GetDone(Keyboard(self)));
}

ManagedBoolResult TouchScreenKeyboard_Get_Custom_PropWasCanceled(ScriptingObjectPtr self)
{
    return ToManagedBool(TouchScreenKeyboard_GetWasCanceled(Keyboard(self)));
}

// No self parameter: the setting belongs to the shell's keyboard and not to one managed object.
ManagedBoolResult TouchScreenKeyboard_Get_Custom_PropHideInput() { return ToManagedBool(KeyboardIsInputHidden()); }
void TouchScreenKeyboard_Set_Custom_PropHideInput(ManagedBoolArgument hidden) { KeyboardSetInputHidden(IsManagedTrue(hidden)); }

Rectf TouchScreenKeyboard_Get_Custom_PropArea()
{
    // Copied field by field into the type the managed side receives, with no change of origin or
    // unit on the way.
    const ShellRect area = KeyboardGetArea();
    return Rectf(area.x, area.y, area.width, area.height);
}

ManagedBoolResult TouchScreenKeyboard_Get_Custom_PropVisible() { return ToManagedBool(TouchScreenKeyboard_GetVisible()); }

// Adjacent literals join, so ENTRY("get_text", ...) is registered as
// "IlvarEngine.TouchScreenKeyboard::get_text". The function is a template argument, which gives
// each one its own entry wrapper at compile time.
#define ENTRY(name, function) {"IlvarEngine.TouchScreenKeyboard::" name, InternalCallEntry<&function>()}
// Destroy is spelled out because it needs the any-thread wrapper; the finalizer does not come on
// the main thread, while the other calls are expected there.
const InternalCall kTouchScreenKeyboardBindings[] = {
    ENTRY("TouchScreenKeyboard_InternalConstructorHelper", TouchScreenKeyboard_CUSTOM_InternalConstructorHelper),
    {"IlvarEngine.TouchScreenKeyboard::Destroy", AnyThreadInternalCallEntry<&TouchScreenKeyboard_CUSTOM_Destroy>()},
    ENTRY("get_text", TouchScreenKeyboard_Get_Custom_PropText),
    ENTRY("set_text", TouchScreenKeyboard_Set_Custom_PropText),
    ENTRY("get_active", TouchScreenKeyboard_Get_Custom_PropActive),
    ENTRY("set_active", TouchScreenKeyboard_Set_Custom_PropActive),
    ENTRY("get_done", TouchScreenKeyboard_Get_Custom_PropDone),
    ENTRY("get_wasCanceled", TouchScreenKeyboard_Get_Custom_PropWasCanceled),
    ENTRY("get_hideInput", TouchScreenKeyboard_Get_Custom_PropHideInput),
    ENTRY("set_hideInput", TouchScreenKeyboard_Set_Custom_PropHideInput),
    ENTRY("get_area", TouchScreenKeyboard_Get_Custom_PropArea),
    ENTRY("get_visible", TouchScreenKeyboard_Get_Custom_PropVisible),
};
#undef ENTRY
// Eleven ENTRY lines and Destroy make 12. Adding or dropping a call stops the build until this
// number is changed too.
static_assert(sizeof(kTouchScreenKeyboardBindings) / sizeof(kTouchScreenKeyboardBindings[0]) == 12, "the managed keyboard's calls");

// The older twin: the same functions (its managed record has the same first field), no wasCanceled.
#define ENTRY(name, function) {"IlvarEngine.iPhoneKeyboard::" name, InternalCallEntry<&function>()}
// Only the registered names differ from the table above, the constructor helper's included.
const InternalCall kiPhoneKeyboardBindings[] = {
    ENTRY("iPhoneKeyboard_InternalConstructorHelper", TouchScreenKeyboard_CUSTOM_InternalConstructorHelper),
    {"IlvarEngine.iPhoneKeyboard::Destroy", AnyThreadInternalCallEntry<&TouchScreenKeyboard_CUSTOM_Destroy>()},
    ENTRY("get_text", TouchScreenKeyboard_Get_Custom_PropText),
    ENTRY("set_text", TouchScreenKeyboard_Set_Custom_PropText),
    ENTRY("get_hideInput", TouchScreenKeyboard_Get_Custom_PropHideInput),
    ENTRY("set_hideInput", TouchScreenKeyboard_Set_Custom_PropHideInput),
    ENTRY("get_active", TouchScreenKeyboard_Get_Custom_PropActive),
    ENTRY("set_active", TouchScreenKeyboard_Set_Custom_PropActive),
    ENTRY("get_done", TouchScreenKeyboard_Get_Custom_PropDone),
    ENTRY("get_area", TouchScreenKeyboard_Get_Custom_PropArea),
    ENTRY("get_visible", TouchScreenKeyboard_Get_Custom_PropVisible),
};
#undef ENTRY
static_assert(sizeof(kiPhoneKeyboardBindings) / sizeof(kiPhoneKeyboardBindings[0]) == 11, "the older keyboard's calls");
} // namespace

InternalCallTable GetTouchScreenKeyboardBindings()
{
    // The array has static storage, so it outlives whoever holds the table.
    return InternalCallTable(kTouchScreenKeyboardBindings);
}

InternalCallTable GetiPhoneKeyboardBindings()
{
    return InternalCallTable(kiPhoneKeyboardBindings);
}
