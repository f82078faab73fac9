/*
 * Binds the managed script classes to the native behaviour: enabling, delayed invokes, coroutines,
 * scriptable objects and the native record behind a Gradient. Most calls resolve the managed self
 * to its engine object, convert strings and booleans, and pass the work on. Calls that a finalizer
 * makes are registered for any thread and only queue their release, since native state is freed on
 * the main thread. A record is made by InitRecord, kept in the managed object's first field, and
 * taken out again by CleanupRecord.
 */
#include "Runtime/ExportGenerated/ScriptComponentBindings.h"

#include "Runtime/ExportGenerated/FiniteArguments.h"

#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptComponentHelpers.h"
#include "Runtime/Mono/ScriptValueRecords.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cmath>
#include <cstring>
#include <string>

namespace
{
namespace ScriptComponentBindings
{
// Shortens the tables below for main-thread calls. The finalizers' entries use
// AnyThreadInternalCallEntry instead and must not be moved to this one.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// Repeat rates at or below this (other than 0, which means once) would run in every pass.
const float kMinimumInvokeRepeatRate = 0.00001f;

// The Behaviour calls resolve self as a Behaviour instead, as enabling is not limited to script
// components.
MonoBehaviour& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<MonoBehaviour>(self);
}

// ---- Behaviour ----

unsigned char Behaviour_Get_Custom_PropEnabled(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<Behaviour>(self).GetEnabled() ? 1 : 0;
}

// A managed boolean arrives in its own argument type and has to go through IsManagedTrue before it
// is used as a C++ bool.
void Behaviour_Set_Custom_PropEnabled(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    ScriptingObjectToReference<Behaviour>(self).SetEnabled(IsManagedTrue(value));
}

// ---- MonoBehaviour ----

// A time that is not a number would never come due: the invoke is refused. An infinite time is
// a wait for ever, as asked.
bool AcceptInvokeTime(MonoBehaviour& behaviour, const char* what, float time)
{
    // A time of 2 or of infinity passes at the first test. Only NaN reaches
    // AcceptFiniteScriptValues, which gets the call's name and the behaviour's instance ID along
    // with the value.
    return !std::isnan(time) || AcceptFiniteScriptValues(what, {time}, behaviour.GetInstanceID());
}

// Shares InvokeDelayed with InvokeRepeating; the repeat rate of 0 passed here makes it run once.
void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time)
{
    MonoBehaviour& behaviour = Self(self);
    if (AcceptInvokeTime(behaviour, "MonoBehaviour.Invoke", time))
        behaviour.InvokeDelayed(ManagedStringToString(methodName).c_str(), time, 0.0f);
}

void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    MonoBehaviour& behaviour = Self(self);
    // Written as a negated comparison so that NaN is refused too: NaN > 0.00001 is false and NaN
    // differs from 0. A rate of 0.5 passes, 0 passes as a single run, and 0.00001 itself or -1
    // raises.
    if (!(repeatRate > kMinimumInvokeRepeatRate) && repeatRate != 0.0f)
        ThrowEngineException("Invoke repeat rate has to be larger than 0.00001F)");
    // The converted name is a temporary string that lives until the end of this statement, so the
    // pointer from c_str() is valid only during the call.
    if (AcceptInvokeTime(behaviour, "MonoBehaviour.InvokeRepeating", time))
        behaviour.InvokeDelayed(ManagedStringToString(methodName).c_str(), time, repeatRate);
}

void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectPtr self)
{
    Self(self).CancelAllInvokes();
}

unsigned char MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectPtr self)
{
    return Self(self).IsInvokingAny() ? 1 : 0;
}

void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = Self(self);
    // Cancels by method name, while Internal_CancelInvokeAll drops every pending invoke of the
    // behaviour.
    behaviour.CancelInvoke(ManagedStringToString(methodName).c_str());
}

unsigned char MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = Self(self);
    return behaviour.IsInvoking(ManagedStringToString(methodName).c_str()) ? 1 : 0;
}

ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    MonoBehaviour& behaviour = Self(self);
    // Self is resolved first, so a missing behaviour is reported before a missing routine.
    if (routine == nullptr)
        ThrowNullReference("(null)");
    return behaviour.StartCoroutineManaged(routine);
}

ScriptingObjectPtr MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    MonoBehaviour& behaviour = Self(self);
    // The name is tested while it is still a managed reference, before it is converted to a native
    // string. StopCoroutine keeps the same order.
    if (methodName == nullptr)
        ThrowNullReference("(null)");
    return behaviour.StartCoroutineByNameManaged(ManagedStringToString(methodName).c_str(), value);
}

void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& behaviour = Self(self);
    if (methodName == nullptr)
        ThrowNullReference("(null)");
    behaviour.StopCoroutine(ManagedStringToString(methodName).c_str());
}

// The engine makes script components itself; a script instance made with new stays unbound.
void MonoBehaviour_CUSTOM__ctor(ScriptingObjectPtr)
{
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectPtr self)
{
    Self(self).StopAllCoroutines();
}

unsigned char MonoBehaviour_Get_Custom_PropUseGUILayout(ScriptingObjectPtr self)
{
    return Self(self).GetUseGUILayout() ? 1 : 0;
}

void MonoBehaviour_Set_Custom_PropUseGUILayout(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    Self(self).SetUseGUILayout(IsManagedTrue(value));
}

// ---- Coroutine ----

// The finalizer: runs on the collector's thread.
void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectPtr self)
{
    // Nothing of the coroutine is touched here beyond queuing it, because the main thread may be
    // using it at this moment.
    QueueManagedCoroutineRelease(self);
}

// ---- ScriptableObject ----

void ScriptableObject_CUSTOM_Internal_CreateScriptableObject(ScriptingObjectPtr self)
{
    BindScriptableObjectCreatedByNew(self);
}

// Nothing is saved in this player: only the argument is checked.
void ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty(ScriptingObjectPtr self)
{
    // The result is dropped on purpose: resolving self is what raises for a missing object.
    Self(self);
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstance(ScriptingStringPtr className)
{
    return CreateScriptableObjectByName(ManagedStringToString(className).c_str());
}

ScriptingObjectPtr ScriptableObject_CUSTOM_CreateInstanceFromType(ScriptingSystemTypePtr type)
{
    return CreateScriptableObject(type);
}

// ---- Native records of the managed value classes ----

void** RecordField(ScriptingObjectPtr self)
{
    // The record pointer is the first field after the object header. The managed class must keep
    // it there, as nothing checks the layout.
    return reinterpret_cast<void**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

template<class Record>
void InitRecord(ScriptingObjectPtr self)
{
    // An object that already has a record keeps it; making a second one would lose the only
    // pointer to the first.
    if (self == nullptr || *RecordField(self) != nullptr)
        return;
    Record* record = new Record();
    // Each record is listed while it lives, and DeleteRecord takes it off the list again, so the
    // two calls must stay paired.
    ListLiveManagedRecord(record);
    *RecordField(self) = record;
}

template<class Record>
void DeleteRecord(void* record)
{
    // Taken off the list before the delete, so the list does not hold a pointer to freed memory.
    UnlistLiveManagedRecord(record);
    // The queue carries a void pointer; the cast restores the type so that the right destructor
    // runs.
    delete static_cast<Record*>(record);
}

// The finalizer: the record goes on the main thread.
template<class Record>
void CleanupRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The field is read and cleared before the release is queued, so a second Cleanup finds null
    // and the record is not queued twice.
    void* record = *RecordField(self);
    *RecordField(self) = nullptr;
    if (record != nullptr)
        QueueMainThreadRelease(&DeleteRecord<Record>, record);
}

const InternalCall kBehaviourBindings[] = {
    {"IlvarEngine.Behaviour::get_enabled", Entry<&Behaviour_Get_Custom_PropEnabled>()},
    {"IlvarEngine.Behaviour::set_enabled", Entry<&Behaviour_Set_Custom_PropEnabled>()},
};

const InternalCall kMonoBehaviourBindings[] = {
    {"IlvarEngine.MonoBehaviour::.ctor", Entry<&MonoBehaviour_CUSTOM__ctor>()},
    {"IlvarEngine.MonoBehaviour::Invoke", Entry<&MonoBehaviour_CUSTOM_Invoke>()},
    {"IlvarEngine.MonoBehaviour::InvokeRepeating", Entry<&MonoBehaviour_CUSTOM_InvokeRepeating>()},
    {"IlvarEngine.MonoBehaviour::Internal_CancelInvokeAll", Entry<&MonoBehaviour_CUSTOM_Internal_CancelInvokeAll>()},
    {"IlvarEngine.MonoBehaviour::Internal_IsInvokingAll", Entry<&MonoBehaviour_CUSTOM_Internal_IsInvokingAll>()},
    {"IlvarEngine.MonoBehaviour::CancelInvoke", Entry<&MonoBehaviour_CUSTOM_CancelInvoke>()},
    {"IlvarEngine.MonoBehaviour::IsInvoking", Entry<&MonoBehaviour_CUSTOM_IsInvoking>()},
    {"IlvarEngine.MonoBehaviour::StartCoroutine_Auto", Entry<&MonoBehaviour_CUSTOM_StartCoroutine_Auto>()},
    {"IlvarEngine.MonoBehaviour::StartCoroutine", Entry<&MonoBehaviour_CUSTOM_StartCoroutine>()},
    {"IlvarEngine.MonoBehaviour::StopCoroutine", Entry<&MonoBehaviour_CUSTOM_StopCoroutine>()},
    {"IlvarEngine.MonoBehaviour::StopAllCoroutines", Entry<&MonoBehaviour_CUSTOM_StopAllCoroutines>()},
    {"IlvarEngine.MonoBehaviour::get_useGUILayout", Entry<&MonoBehaviour_Get_Custom_PropUseGUILayout>()},
    {"IlvarEngine.MonoBehaviour::set_useGUILayout", Entry<&MonoBehaviour_Set_Custom_PropUseGUILayout>()},
};

const InternalCall kCoroutineBindings[] = {
    {"IlvarEngine.Coroutine::ReleaseCoroutine", AnyThreadInternalCallEntry<&Coroutine_CUSTOM_ReleaseCoroutine>()},
};

const InternalCall kScriptableObjectBindings[] = {
    {"IlvarEngine.ScriptableObject::INTERNAL_CALL_SetDirty", Entry<&ScriptableObject_CUSTOM_INTERNAL_CALL_SetDirty>()},
    {"IlvarEngine.ScriptableObject::Internal_CreateScriptableObject", Entry<&ScriptableObject_CUSTOM_Internal_CreateScriptableObject>()},
    {"IlvarEngine.ScriptableObject::CreateInstance", Entry<&ScriptableObject_CUSTOM_CreateInstance>()},
    {"IlvarEngine.ScriptableObject::CreateInstanceFromType", Entry<&ScriptableObject_CUSTOM_CreateInstanceFromType>()},
};

// Init runs on the main thread, but Cleanup comes from a finalizer and needs the any-thread entry.
// A new record class needs the same pair.
const InternalCall kScriptValueRecordBindings[] = {
    {"IlvarEngine.Gradient::Init", Entry<&InitRecord<Gradient>>()},
    {"IlvarEngine.Gradient::Cleanup", AnyThreadInternalCallEntry<&CleanupRecord<Gradient>>()},
};
} // namespace ScriptComponentBindings
} // namespace

InternalCallTable GetBehaviourBindings()
{
    return InternalCallTable(ScriptComponentBindings::kBehaviourBindings);
}

InternalCallTable GetMonoBehaviourBindings()
{
    return InternalCallTable(ScriptComponentBindings::kMonoBehaviourBindings);
}

InternalCallTable GetCoroutineBindings()
{
    return InternalCallTable(ScriptComponentBindings::kCoroutineBindings);
}

InternalCallTable GetScriptableObjectBindings()
{
    return InternalCallTable(ScriptComponentBindings::kScriptableObjectBindings);
}

InternalCallTable GetScriptValueRecordBindings()
{
    return InternalCallTable(ScriptComponentBindings::kScriptValueRecordBindings);
}
