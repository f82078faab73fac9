#include "Runtime/Mono/ScriptingCallsByName.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
MonoMethod* FindMethod(MonoClass* klass, const char* methodName, int argumentCount)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        if (MonoMethod* method = mono_class_get_method_from_name(current, methodName, argumentCount))
            return method;
    }
    return nullptr;
}

bool Invoke(MonoClass* klass, MonoObject* object, const char* methodName, void** arguments, int argumentCount)
{
    if (klass == nullptr)
        return false;
    MonoMethod* method = FindMethod(klass, methodName, argumentCount);
    if (method == nullptr)
    {
        ErrorString(std::string("Method ") + methodName + " not found in class " + mono_class_get_name(klass));
        return false;
    }
    ManagedCodeScope scope;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(method, object, arguments, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, nullptr);
        return false;
    }
    return true;
}
} // namespace

bool InvokeStaticMethodByName(ScriptingClassPtr klass, const char* methodName, void** arguments, int argumentCount)
{
    return Invoke(klass, nullptr, methodName, arguments, argumentCount);
}

bool InvokeMethodByName(ScriptingObjectPtr object, const char* methodName, void** arguments, int argumentCount)
{
    if (object == nullptr)
        return false;
    return Invoke(mono_object_get_class(object), object, methodName, arguments, argumentCount);
}

int GetScriptingValueTypeSize(ScriptingClassPtr klass)
{
    if (klass == nullptr || !mono_class_is_valuetype(klass))
        return 0;
    uint32_t alignment = 0;
    return mono_class_value_size(klass, &alignment);
}

