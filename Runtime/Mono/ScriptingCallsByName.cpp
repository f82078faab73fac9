/*
 * Calls managed methods that are looked up by name on each call, and offers small helpers for type
 * tests and boxing. The class-based entry points share one path: find the method, pick the target,
 * run it inside a ManagedCodeScope, then log an exception and turn it into false. Interface calls
 * resolve their method differently but join that path at the invocation. No lookup is cached here.
 */
#include "Runtime/Mono/ScriptingCallsByName.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The search climbs from the given class to its parents, so the most derived declaration wins.
// Only name and argument count decide; overloads with equal counts are not told apart.
MonoMethod* FindMethod(MonoClass* klass, const char* methodName, int argumentCount)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        if (MonoMethod* method = mono_class_get_method_from_name(current, methodName, argumentCount))
            return method;
    }
    return nullptr;
}

// A value type's instance method takes the address of the value, not the box.
bool Call(MonoMethod* method, MonoObject* object, void** arguments, MonoObject** result)
{
    void* target = object;
    if (object != nullptr && mono_class_is_valuetype(mono_object_get_class(object)))
        target = mono_object_unbox(object);
    ManagedCodeScope scope;
    MonoObject* exception = nullptr;
    MonoObject* answer = mono_runtime_invoke(method, target, arguments, &exception);
    // A void method also leaves null here, so null alone does not mean failure; the return value
    // tells.
    if (result != nullptr)
        *result = exception == nullptr ? answer : nullptr;
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, nullptr);
        return false;
    }
    return true;
}

bool Invoke(MonoClass* klass, MonoObject* object, const char* methodName, void** arguments, int argumentCount, MonoObject** result = nullptr)
{
    // This exit and the missing-method one leave *result unwritten, so test the return value
    // before reading it.
    if (klass == nullptr)
        return false;
    MonoMethod* method = FindMethod(klass, methodName, argumentCount);
    if (method == nullptr)
    {
        ErrorString(std::string("Method ") + methodName + " not found in class " + mono_class_get_name(klass));
        return false;
    }
    return Call(method, object, arguments, result);
}
} // namespace

bool InvokeStaticMethodByName(ScriptingClassPtr klass, const char* methodName, void** arguments, int argumentCount)
{
    return Invoke(klass, nullptr, methodName, arguments, argumentCount);
}

bool InvokeMethodByName(ScriptingObjectPtr object, const char* methodName, void** arguments, int argumentCount, ScriptingObjectPtr* result)
{
    if (object == nullptr)
        return false;
    return Invoke(mono_object_get_class(object), object, methodName, arguments, argumentCount, result);
}

bool InvokeInterfaceMethod(ScriptingObjectPtr object, ScriptingClassPtr interfaceClass, const char* methodName, void** arguments,
                           int argumentCount, ScriptingObjectPtr* result)
{
    if (object == nullptr || interfaceClass == nullptr)
        return false;
    // An explicit implementation has another name in the object's class, so the method is found on
    // the interface first and the runtime then maps it to the object's own.
    MonoMethod* declared = mono_class_get_method_from_name(interfaceClass, methodName, argumentCount);
    MonoMethod* method = declared != nullptr ? mono_object_get_virtual_method(object, declared) : nullptr;
    if (method == nullptr)
        return false;
    return Call(method, object, arguments, result);
}

bool ScriptingObjectIsA(ScriptingObjectPtr object, ScriptingClassPtr klass)
{
    return object != nullptr && klass != nullptr && mono_object_isinst(object, klass) != nullptr;
}

ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, const void* data)
{
    return mono_value_box(mono_domain_get(), klass, const_cast<void*>(data));
}

void* UnboxScriptingValue(ScriptingObjectPtr boxed)
{
    // The address lies inside the box, so it is of use only while that object stays alive.
    return boxed != nullptr ? mono_object_unbox(boxed) : nullptr;
}

int GetScriptingValueTypeSize(ScriptingClassPtr klass)
{
    if (klass == nullptr || !mono_class_is_valuetype(klass))
        return 0;
    // The runtime reports the alignment too, which is dropped; a struct of three floats gives 12.
    uint32_t alignment = 0;
    return mono_class_value_size(klass, &alignment);
}

