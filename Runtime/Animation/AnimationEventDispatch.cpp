#include "Runtime/Animation/AnimationEventDispatch.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
const int kEventScriptClassID = 114;

// The managed AnimationEvent of the current call. Saved and restored around each call: a callback
// can start another component's update, which dispatches events of its own.
ScriptingObjectPtr s_EventWrapper = nullptr;

ScriptingClassPtr Common(int slot)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(slot) : nullptr;
}

// The wrapper's fields after the object header: the record pointer, then the owner flag.
void SetWrapperRecord(ScriptingObjectPtr wrapper, AnimationEvent* record)
{
    std::memcpy(reinterpret_cast<char*>(wrapper) + kManagedObjectHeaderSize, &record, sizeof(record));
}

ScriptingObjectPtr MakeEventWrapper(AnimationEvent& record)
{
    ScriptingObjectPtr wrapper = CreateManagedObject(Common(kCommonAnimationEvent));
    if (wrapper == nullptr)
        return nullptr;
    SetWrapperRecord(wrapper, &record);
    const int32_t owner = 0;
    std::memcpy(reinterpret_cast<char*>(wrapper) + kManagedObjectHeaderSize + sizeof(void*), &owner, sizeof(owner));
    return wrapper;
}

// The argument of the method's one parameter; false for a parameter type events cannot fill.
bool AddEventArgument(ScriptingInvocation& invocation, ScriptingMethodPtr method, AnimationEvent& record)
{
    const int count = GetMethodParameterCount(method);
    if (count == 0)
        return true;
    if (count != 1)
        return false;
    ScriptingClassPtr parameter = GetMethodParameterClass(method, 0);
    if (parameter == nullptr)
        return false;
    if (parameter == Common(kCommonSystemSingle))
    {
        invocation.AddFloat(record.floatParameter);
        return true;
    }
    if (parameter == Common(kCommonSystemInt32))
    {
        invocation.AddInt(record.intParameter);
        return true;
    }
    if (parameter == Common(kCommonSystemString))
    {
        invocation.AddString(record.data.c_str());
        return true;
    }
    if (parameter == Common(kCommonAnimationEvent))
    {
        s_EventWrapper = MakeEventWrapper(record);
        invocation.AddObject(s_EventWrapper);
        return true;
    }
    if (IsScriptingSubclassOf(parameter, Common(kCommonEngineObject)))
    {
        // The referenced object only when the parameter can hold it.
        ScriptingObjectPtr wrapper = InstanceIDToManagedWrapper(record.objectReferenceParameter.GetInstanceID(), false);
        if (wrapper != nullptr && !IsScriptingSubclassOf(GetManagedObjectClass(wrapper), parameter))
            wrapper = nullptr;
        invocation.AddObject(wrapper);
        return true;
    }
    if (mono_class_is_enum(parameter))
    {
        invocation.AddInt(record.intParameter);
        // The runtime reads the enum's own width from the argument: an 8-byte enum gets the value
        // sign-extended, narrower ones its low bytes.
        MonoType* underlying = mono_class_enum_basetype(parameter);
        const int code = underlying != nullptr ? mono_type_get_type(underlying) : 0;
        if (code == MONO_TYPE_I8 || code == MONO_TYPE_U8)
            invocation.valueWords[invocation.argumentCount - 1] = int64_t(record.intParameter);
        return true;
    }
    return false;
}
} // namespace

void* GetDispatchedAnimationEventWrapper()
{
    return s_EventWrapper;
}

void FireAnimationEvent(AnimationEvent& record, AnimationState& state, Animation& animation)
{
    GameObject* go = animation.GetGameObject();
    if (go == nullptr || !go->IsActive())
        return;
    // The list is read afresh after every call: a handler may add or remove components.
    for (int i = 0; i < go->GetComponentCount(); ++i)
    {
        if (go->GetComponentClassIDAtIndex(i) != kEventScriptClassID)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(go->GetComponentAtIndex(i));
        ScriptingObjectPtr instance = behaviour.GetInstance();
        if (instance == nullptr)
            continue;
        ScriptingMethodPtr method = behaviour.FindMethod(record.functionName.c_str());
        if (method == nullptr)
            continue;

        ScriptingObjectPtr savedWrapper = s_EventWrapper;
        s_EventWrapper = nullptr;
        ScriptingInvocation invocation(method);
        invocation.object = instance;
        invocation.logContext = &behaviour;
        invocation.logException = true;
        if (!AddEventArgument(invocation, method, record))
        {
            ErrorStringObject(Format("Failed to call AnimationEvent %s of class %s.\nThe function must have either 0 or 1 parameters and the parameter can "
                                     "only be: string, float, int, enum, Object and AnimationEvent.",
                                     GetMethodName(method), behaviour.GetScriptClassName().c_str()),
                              behaviour.GetInstanceID());
            s_EventWrapper = savedWrapper;
            continue;
        }

        const bool wasForbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        record.animationState = &state;
        ScriptingObjectPtr exception = nullptr;
        ScriptingObjectPtr returned = invocation.Invoke(&exception);
        SetImmediateDestroyForbidden(wasForbidden);

        // The behaviour may have been destroyed by the handler (a delayed destruction keeps it).
        if (returned != nullptr && exception == nullptr)
            behaviour.StartCoroutineChecked(method, returned);

        record.animationState = nullptr;
        if (s_EventWrapper != nullptr)
            SetWrapperRecord(s_EventWrapper, nullptr);
        s_EventWrapper = savedWrapper;
    }
}
