/*
 * Connects the managed Event to a native GUIEventRecord whose address sits in the object's first
 * field. Init, InitCopy and InitPtr fill that field, the property calls reach the record through
 * Record(), and Cleanup empties the field and queues the deletion. Records allocated here go on
 * the live list and leave it just before they are deleted. Reading the type also consults the GUI
 * state, while the other properties use the record alone. One function runs the opposite way and
 * asks managed code to make its master event current.
 */
#include "Runtime/ExportGenerated/EventBindings.h"

#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstdint>
#include <string>

namespace
{
namespace EventBindings
{
// The managed Event's first field: the address of its record.
GUIEventRecord** RecordField(ScriptingObjectPtr self)
{
    // The field directly follows the object header. Nothing is checked here, so each caller rules
    // out a null self before dereferencing the result.
    return reinterpret_cast<GUIEventRecord**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// The record of a managed event; a null event or record raises NullReferenceException (empty).
GUIEventRecord& Record(ScriptingObjectPtr self)
{
    // Self has to be tested first, as the second test already reads from the object.
    if (self == nullptr || *RecordField(self) == nullptr)
        ThrowNullReferenceForMissingObject();
    return **RecordField(self);
}

void DeleteEventRecord(void* record)
{
    // Unlisted before the delete, so the live list doesn't keep the address of freed memory.
    UnlistLiveManagedRecord(record);
    delete static_cast<GUIEventRecord*>(record);
}

void Event_CUSTOM_Init(ScriptingObjectPtr self)
{
    // Tested before the allocation, so a raised exception leaves no orphaned record.
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    GUIEventRecord* record = new GUIEventRecord();
    ListLiveManagedRecord(record);
    *RecordField(self) = record;
}

// Called from the finalizer: the record goes on the main thread.
void Event_CUSTOM_Cleanup(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Read and cleared before queueing: a second Cleanup, or one on an event that never got a
    // record, finds null and queues nothing, so the same record isn't deleted twice.
    GUIEventRecord* record = *RecordField(self);
    *RecordField(self) = nullptr;
    if (record != nullptr)
        QueueMainThreadRelease(&DeleteEventRecord, record);
}

void Event_CUSTOM_InitCopy(ScriptingObjectPtr self, ScriptingObjectPtr other)
{
    // Both the source and self are checked before the allocation, so a failure leaks nothing and
    // leaves the new event's field as it was.
    const GUIEventRecord& source = Record(other);
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    GUIEventRecord* record = new GUIEventRecord(source);
    ListLiveManagedRecord(record);
    *RecordField(self) = record;
}

// Stores the given address as it is: no record is allocated, copied or listed. Null is accepted,
// and property calls on the event then raise.
void Event_CUSTOM_InitPtr(ScriptingObjectPtr self, void* record)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    *RecordField(self) = static_cast<GUIEventRecord*>(record);
}

int Event_Get_Custom_PropRawType(ScriptingObjectPtr self)
{
    return Record(self).type;
}

int Event_Get_Custom_PropType(ScriptingObjectPtr self)
{
    const GUIEventRecord& record = Record(self);
    // The filter takes the GUI state into account, so the answer can differ from rawType and from
    // what set_type stored.
    return GetFilteredEventType(GetGUIState(), record);
}

void Event_Set_Custom_PropType(ScriptingObjectPtr self, int type)
{
    Record(self).type = type;
}

int Event_CUSTOM_GetTypeForControl(ScriptingObjectPtr self, int controlID)
{
    const GUIEventRecord& record = Record(self);
    return GetEventTypeForControl(GetGUIState(), record, controlID);
}

void Event_CUSTOM_INTERNAL_CALL_Internal_SetMousePosition(ScriptingObjectPtr self, const Vector2f* value)
{
    // Only this record's position changes; the GUI state and its clip stack aren't told.
    Record(self).mousePosition = *value;
}

void Event_CUSTOM_Internal_GetMousePosition(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Record(self).mousePosition;
}

void Event_CUSTOM_INTERNAL_CALL_Internal_SetMouseDelta(ScriptingObjectPtr self, const Vector2f* value)
{
    // Stored independently of the position: setting one doesn't recompute the other.
    Record(self).delta = *value;
}

void Event_CUSTOM_Internal_GetMouseDelta(ScriptingObjectPtr self, Vector2f* value)
{
    *value = Record(self).delta;
}

int Event_Get_Custom_PropButton(ScriptingObjectPtr self)
{
    return Record(self).button;
}

void Event_Set_Custom_PropButton(ScriptingObjectPtr self, int value)
{
    // Stored without a range check, as are the modifiers, pressure and click count below.
    Record(self).button = value;
}

int Event_Get_Custom_PropModifiers(ScriptingObjectPtr self)
{
    return Record(self).modifiers;
}

void Event_Set_Custom_PropModifiers(ScriptingObjectPtr self, int value)
{
    Record(self).modifiers = value;
}

float Event_Get_Custom_PropPressure(ScriptingObjectPtr self)
{
    return Record(self).pressure;
}

void Event_Set_Custom_PropPressure(ScriptingObjectPtr self, float value)
{
    Record(self).pressure = value;
}

int Event_Get_Custom_PropClickCount(ScriptingObjectPtr self)
{
    return Record(self).clickCount;
}

void Event_Set_Custom_PropClickCount(ScriptingObjectPtr self, int value)
{
    Record(self).clickCount = value;
}

// A managed char is a 16-bit unit; it arrives widened in a word (the upper bits undefined) and
// leaves as a word with the upper bits clear.
uint32_t Event_Get_Custom_PropCharacter(ScriptingObjectPtr self)
{
    return Record(self).character;
}

void Event_Set_Custom_PropCharacter(ScriptingObjectPtr self, uint32_t value)
{
    // The mask drops the undefined upper half: 0xABCD0041 is stored as 0x0041, the letter A.
    Record(self).character = static_cast<uint16_t>(value & 0xFFFFu);
}

ScriptingStringPtr Event_Get_Custom_PropCommandName(ScriptingObjectPtr self)
{
    const GUIEventRecord& record = Record(self);
    // A record without a command has a null name, which the script sees as an empty string, not as
    // null.
    return CreateManagedString(record.commandName != nullptr ? record.commandName : "");
}

void Event_Set_Custom_PropCommandName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    GUIEventRecord& record = Record(self);
    if (value == nullptr)
    {
        record.SetCommandName(nullptr);
        return;
    }
    std::string name = ManagedStringToString(value);
    // The pointer is valid only until this function returns, when name is destroyed.
    record.SetCommandName(name.c_str());
}

int Event_Get_Custom_PropKeyCode(ScriptingObjectPtr self)
{
    return Record(self).keyCode;
}

void Event_Set_Custom_PropKeyCode(ScriptingObjectPtr self, int value)
{
    // Keeps the low 16 bits: 0x10041 is stored as 0x0041 and reads back as 65, and -1 is stored as
    // 65535.
    Record(self).keyCode = static_cast<uint16_t>(value);
}

void Event_CUSTOM_Internal_SetNativeEvent(void* record)
{
    // Receives the bare record address, not a managed Event, so Record() and its null check aren't
    // involved.
    GetGUIState().SetCurrentEventRecord(static_cast<GUIEventRecord*>(record));
}

void Event_CUSTOM_Use(ScriptingObjectPtr self)
{
    // Only the type is overwritten; the position, key and other values stay readable.
    Record(self).type = kEventUsed;
}

// Each row ties a managed method name to its native entry; the compiler can't compare the two
// signatures. Cleanup is the one row with the any-thread entry, because finalizers don't run on
// the main thread.
const InternalCall kEventBindings[] = {
    {"IlvarEngine.Event::Init", InternalCallEntry<&Event_CUSTOM_Init>()},
    {"IlvarEngine.Event::Cleanup", AnyThreadInternalCallEntry<&Event_CUSTOM_Cleanup>()},
    {"IlvarEngine.Event::InitCopy", InternalCallEntry<&Event_CUSTOM_InitCopy>()},
    {"IlvarEngine.Event::InitPtr", InternalCallEntry<&Event_CUSTOM_InitPtr>()},
    {"IlvarEngine.Event::get_rawType", InternalCallEntry<&Event_Get_Custom_PropRawType>()},
    {"IlvarEngine.Event::get_type", InternalCallEntry<&Event_Get_Custom_PropType>()},
    {"IlvarEngine.Event::set_type", InternalCallEntry<&Event_Set_Custom_PropType>()},
    {"IlvarEngine.Event::GetTypeForControl", InternalCallEntry<&Event_CUSTOM_GetTypeForControl>()},
    {"IlvarEngine.Event::INTERNAL_CALL_Internal_SetMousePosition", InternalCallEntry<&Event_CUSTOM_INTERNAL_CALL_Internal_SetMousePosition>()},
    {"IlvarEngine.Event::Internal_GetMousePosition", InternalCallEntry<&Event_CUSTOM_Internal_GetMousePosition>()},
    {"IlvarEngine.Event::INTERNAL_CALL_Internal_SetMouseDelta", InternalCallEntry<&Event_CUSTOM_INTERNAL_CALL_Internal_SetMouseDelta>()},
    {"IlvarEngine.Event::Internal_GetMouseDelta", InternalCallEntry<&Event_CUSTOM_Internal_GetMouseDelta>()},
    {"IlvarEngine.Event::get_button", InternalCallEntry<&Event_Get_Custom_PropButton>()},
    {"IlvarEngine.Event::set_button", InternalCallEntry<&Event_Set_Custom_PropButton>()},
    {"IlvarEngine.Event::get_modifiers", InternalCallEntry<&Event_Get_Custom_PropModifiers>()},
    {"IlvarEngine.Event::set_modifiers", InternalCallEntry<&Event_Set_Custom_PropModifiers>()},
    {"IlvarEngine.Event::get_pressure", InternalCallEntry<&Event_Get_Custom_PropPressure>()},
    {"IlvarEngine.Event::set_pressure", InternalCallEntry<&Event_Set_Custom_PropPressure>()},
    {"IlvarEngine.Event::get_clickCount", InternalCallEntry<&Event_Get_Custom_PropClickCount>()},
    {"IlvarEngine.Event::set_clickCount", InternalCallEntry<&Event_Set_Custom_PropClickCount>()},
    {"IlvarEngine.Event::get_character", InternalCallEntry<&Event_Get_Custom_PropCharacter>()},
    {"IlvarEngine.Event::set_character", InternalCallEntry<&Event_Set_Custom_PropCharacter>()},
    {"IlvarEngine.Event::get_commandName", InternalCallEntry<&Event_Get_Custom_PropCommandName>()},
    {"IlvarEngine.Event::set_commandName", InternalCallEntry<&Event_Set_Custom_PropCommandName>()},
    {"IlvarEngine.Event::get_keyCode", InternalCallEntry<&Event_Get_Custom_PropKeyCode>()},
    {"IlvarEngine.Event::set_keyCode", InternalCallEntry<&Event_Set_Custom_PropKeyCode>()},
    {"IlvarEngine.Event::Internal_SetNativeEvent", InternalCallEntry<&Event_CUSTOM_Internal_SetNativeEvent>()},
    {"IlvarEngine.Event::Use", InternalCallEntry<&Event_CUSTOM_Use>()},
};
// Stops the build when a row is added or lost, but doesn't notice a misspelled name.
static_assert(sizeof(kEventBindings) / sizeof(kEventBindings[0]) == 28, "the managed Event's internal calls");
} // namespace EventBindings
} // namespace

InternalCallTable GetEventBindings()
{
    return InternalCallTable(EventBindings::kEventBindings);
}

void MakeManagedMasterEventCurrent()
{
    // Without the engine's assembly (a Data folder with no scripting manager of its own) there is
    // no managed event to make current: nothing is called, nothing logged.
    ScriptingManager* manager = GetScriptingManagerPtr();
    // A missing manager and a missing method both end as null here, so one test covers both.
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonMakeMasterEventCurrent) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation call(method);
    call.InvokeChecked();
}
