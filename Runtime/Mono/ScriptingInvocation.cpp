/*
 * Runs managed methods found through the scripting manager's method registry, with an optional
 * list of arguments gathered beforehand. An invocation is built from a method, filled with
 * arguments, tested with Check and then invoked; Invoke itself tests nothing and dereferences the
 * method, so a failed lookup must be caught first. Calls end either in the method's compiled entry
 * point or in the runtime's general invoke. Both report an exception through the same slot, log it
 * if asked and give back null or false.
 */
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Signatures of compiled parameterless instance methods: the target, then the exception slot. The
// return type must match the method's returnKind, since the call is made through a plain cast.
typedef MonoObject* (*ReferenceEntry)(MonoObject* target, MonoObject** exception);
typedef void (*VoidEntry)(MonoObject* target, MonoObject** exception);
typedef MonoBoolean (*BooleanEntry)(MonoObject* target, MonoObject** exception);

ScriptingMethodPtr LookUp(ScriptingClassPtr klass, const char* methodName)
{
    // Without a manager the method is null, as after a failed lookup; the constructors accept that
    // and CheckCall reports it.
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetScriptingMethodRegistry().GetMethod(klass, methodName, kScriptingMethodAny) : nullptr;
}

ScriptingMethodPtr LookUp(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetScriptingMethodRegistry().GetMethod(nameSpace, className, methodName, kScriptingMethodAny) : nullptr;
}
} // namespace

// ---- ScriptingInvocationNoArgs ----

int ScriptingInvocationNoArgs::LogContextInstanceID() const
{
    return logContext != nullptr ? logContext->GetInstanceID() : 0;
}

namespace
{
int InstanceIDOf(const Object* logContext)
{
    return logContext != nullptr ? logContext->GetInstanceID() : 0;
}

// The target must fit the method: an instance method needs an object and a static one must have
// none. Each mismatch is logged, with the context's instance ID once the method is known.
bool CheckCall(ScriptingMethodPtr method, ScriptingObjectPtr object, const Object* logContext)
{
    if (method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    if (method->isInstance && object == nullptr)
    {
        ErrorStringObject(Format("Failed to call instance function %s because the no object was provided", GetMethodName(method)), InstanceIDOf(logContext));
        return false;
    }
    if (!method->isInstance && object != nullptr)
    {
        ErrorStringObject(Format("Failed to call static function %s because an object was provided", GetMethodName(method)), InstanceIDOf(logContext));
        return false;
    }
    return true;
}

// Requires a non-null method. Null comes back for an exception, a void method and a null result
// alike, so only the exception slot tells them apart.
MonoObject* InvokeMethod(ScriptingMethodPtr method, ScriptingObjectPtr object, void** arguments, ScriptingObjectPtr* exception, bool logException,
                         const Object* logContext)
{
    MonoObject* local = nullptr;
    // With no slot from the caller a local one stands in, so the exception test below works either
    // way. The caller then learns of an exception only through the log.
    MonoObject** slot = exception != nullptr ? exception : &local;
    *slot = nullptr;

    MonoObject* result = nullptr;
    ManagedCodeScope scope;
    // The compiled entry takes no argument list, so arguments is ignored on this branch.
    if (method->directEntry != nullptr)
    {
        switch (method->returnKind)
        {
            case kScriptingReturnsVoid:
                reinterpret_cast<VoidEntry>(method->directEntry)(object, slot);
                break;
            case kScriptingReturnsBoolean:
            {
                MonoBoolean value = reinterpret_cast<BooleanEntry>(method->directEntry)(object, slot);
                // The raw byte is boxed so that both branches hand back an object; after an
                // exception it carries no meaning and is not boxed.
                if (*slot == nullptr)
                    result = mono_value_box(mono_domain_get(), mono_get_boolean_class(), &value);
                break;
            }
            // Any other return kind is called as returning an object reference, so a method
            // returning some other value type must not have a direct entry.
            default:
                result = reinterpret_cast<ReferenceEntry>(method->directEntry)(object, slot);
                break;
        }
    }
    else
        result = mono_runtime_invoke(method->monoMethod, object, arguments, slot);

    if (*slot != nullptr)
    {
        // Handing in an exception slot does not silence the log; logException alone decides.
        if (logException)
            LogManagedException(*slot, InstanceIDOf(logContext), "");
        return nullptr;
    }
    return result;
}
} // namespace

bool ScriptingInvocationNoArgs::Check()
{
    return CheckCall(method, object, logContext);
}

ScriptingObjectPtr InvokeNoArgsCheckedGeneral(ScriptingMethodPtr method, ScriptingObjectPtr object, Object* logContext)
{
    if (!CheckCall(method, object, logContext))
        return nullptr;
    // Logging is fixed to on here because the exception object itself is not passed back to the
    // caller.
    ScriptingObjectPtr exception = nullptr;
    return InvokeMethod(method, object, nullptr, &exception, true, logContext);
}

void LogInvocationException(ScriptingObjectPtr exception, const Object* logContext)
{
    LogManagedException(exception, InstanceIDOf(logContext), "");
}

ScriptingObjectPtr ScriptingInvocationNoArgs::Invoke(ScriptingObjectPtr* exception)
{
    return InvokeWithArguments(nullptr, exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeWithArguments(void** arguments, ScriptingObjectPtr* exception)
{
    return InvokeMethod(method, object, arguments, exception, logException, logContext);
}

bool ScriptingInvocationNoArgs::InvokeReturningBoolWithArguments(void** arguments, ScriptingObjectPtr* exception)
{
    MonoObject* local = nullptr;
    MonoObject** slot = exception != nullptr ? exception : &local;
    // Reads the bool straight from the compiled code, which spares boxing it in InvokeMethod only
    // to unbox it again.
    if (method->directEntry != nullptr && method->returnKind == kScriptingReturnsBoolean)
    {
        *slot = nullptr;
        ManagedCodeScope scope;
        const MonoBoolean value = reinterpret_cast<BooleanEntry>(method->directEntry)(object, slot);
        if (*slot != nullptr)
        {
            if (logException)
                LogManagedException(*slot, LogContextInstanceID(), "");
            return false;
        }
        return value != 0;
    }
    // InvokeWithArguments clears the slot and does any logging, so the test below needs only the
    // outcome. The result is read as one bool byte, so the method must return bool.
    MonoObject* result = InvokeWithArguments(arguments, slot);
    if (*slot != nullptr || result == nullptr)
        return false;
    return *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
}

bool ScriptingInvocationNoArgs::InvokeReturningBool(ScriptingObjectPtr* exception)
{
    return InvokeReturningBoolWithArguments(nullptr, exception);
}

ScriptingObjectPtr ScriptingInvocationNoArgs::InvokeChecked()
{
    if (!Check())
        return nullptr;
    // The exception object is dropped on return; with logException off, a failed call looks like
    // one that returned null.
    ScriptingObjectPtr exception = nullptr;
    return Invoke(&exception);
}

// ---- Arguments ----

int InvocationArguments::AddValueWord(int kind, int64_t word)
{
    // A full list drops the argument silently and returns the unchanged count. Otherwise the new
    // count comes back, so the first argument added gives 1.
    if (argumentCount >= kMaxArguments)
        return argumentCount;
    valueWords[argumentCount] = word;
    // The runtime wants the address of a value's data, so the pointer leads into this object's own
    // valueWords. A plain member-by-member copy would still point at the original's words.
    argumentPointers[argumentCount] = &valueWords[argumentCount];
    argumentKinds[argumentCount] = kind;
    return ++argumentCount;
}

int InvocationArguments::AddPointer(int kind, void* pointer)
{
    if (argumentCount >= kMaxArguments)
        return argumentCount;
    // References are passed as themselves and need no word; the zero just keeps the three arrays
    // in step by index.
    valueWords[argumentCount] = 0;
    argumentPointers[argumentCount] = pointer;
    argumentKinds[argumentCount] = kind;
    return ++argumentCount;
}

int InvocationArguments::AddBool(bool value)
{
    // The runtime reads a managed bool as one byte: the word's low byte on this little-endian host.
    return AddValueWord(kInvocationBool, value ? 1 : 0);
}

int InvocationArguments::AddInt(int32_t value)
{
    // The mask clears the sign extension: -1 is stored as 0x00000000FFFFFFFF, and the runtime
    // reads the low four bytes.
    return AddValueWord(kInvocationInt, int64_t(value) & 0xFFFFFFFF);
}

int InvocationArguments::AddFloat(float value)
{
    uint32_t bits = 0;
    // Copies the bit pattern without converting the number: 1.0f is stored as 0x3F800000.
    memcpy(&bits, &value, sizeof(bits));
    return AddValueWord(kInvocationFloat, int64_t(bits));
}

int InvocationArguments::AddString(const char* utf8)
{
    return AddPointer(kInvocationString, CreateManagedString(utf8));
}

int InvocationArguments::AddObject(ScriptingObjectPtr object)
{
    // This is the one kind whose class Check compares with the parameter; strings, arrays and
    // plain values are checked by count alone.
    return AddPointer(kInvocationObject, object);
}

int InvocationArguments::AddArray(ScriptingArrayPtr array)
{
    return AddPointer(kInvocationArray, array);
}

// ---- ScriptingInvocation ----

ScriptingInvocation::ScriptingInvocation(const char* nameSpace, const char* className, const char* methodName)
    : ScriptingInvocationNoArgs(LookUp(nameSpace, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassPtr klass, const char* methodName) : ScriptingInvocationNoArgs(LookUp(klass, methodName))
{
}

bool ScriptingInvocation::Check()
{
    // The base check comes first because it rules out a null method, which the next test
    // dereferences. The failures found after it return false without logging.
    if (!ScriptingInvocationNoArgs::Check())
        return false;
    if (argumentCount != method->parameterCount)
        return false;
    for (int i = 0; i < argumentCount; ++i)
    {
        // A null object has no class to compare and is let through.
        if (argumentKinds[i] != kInvocationObject || argumentPointers[i] == nullptr)
            continue;
        MonoClass* argumentClass = mono_object_get_class(static_cast<MonoObject*>(argumentPointers[i]));
        // The final 0 keeps interfaces out of the comparison, so the argument's class must be the
        // parameter's class or derive from it.
        MonoClass* parameterClass = GetMethodParameterClass(method, i);
        if (parameterClass == nullptr || !mono_class_is_subclass_of(argumentClass, parameterClass, 0))
            return false;
    }
    return true;
}

ScriptingObjectPtr ScriptingInvocation::Invoke(ScriptingObjectPtr* exception)
{
    return InvokeWithArguments(argumentPointers, exception);
}

bool ScriptingInvocation::InvokeReturningBool(ScriptingObjectPtr* exception)
{
    return InvokeReturningBoolWithArguments(argumentPointers, exception);
}

void ScriptingInvocation::AdjustArgumentCount()
{
    // Lets a method declare fewer parameters than the caller offers: with three arguments added
    // and one parameter, the count drops to 1 and the first argument is kept. Call it before
    // Check, which demands equal counts; missing arguments are not filled in.
    if (method != nullptr && argumentCount > method->parameterCount)
        argumentCount = method->parameterCount;
}
