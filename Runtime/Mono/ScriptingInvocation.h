#pragma once
// Prepared calls into managed code: a method record, its target, up to ten arguments, and the
// report of any exception. A call whose Check fails is not made; an exception never reaches engine
// code (it is logged when the flag is set, and the call answers null). Prepared calls do not check
// that the thread is attached. Main thread or an attached thread.

#include "Runtime/Mono/ScriptingMethodRegistry.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Thread.h"

#include <cstdint>

class Object;

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptingMethodPtr method) : method(method) {}
    virtual ~ScriptingInvocationNoArgs() = default;

    virtual ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception);
    virtual bool Check();
    // Check, then Invoke with a local exception slot; null when the check fails.
    ScriptingObjectPtr InvokeChecked();
    // False when an exception was raised; else the boolean the method returned.
    bool InvokeReturningBool(ScriptingObjectPtr* exception);

    ScriptingMethodPtr method = nullptr;
    // Null for static methods.
    ScriptingObjectPtr object = nullptr;
    // Its instance ID goes with any report.
    Object* logContext = nullptr;
    bool logException = true;

protected:
    ScriptingObjectPtr InvokeWithArguments(void** arguments, ScriptingObjectPtr* exception);
    bool InvokeReturningBoolWithArguments(void** arguments, ScriptingObjectPtr* exception);
    int LogContextInstanceID() const;
};

// The general form of InvokeNoArgsChecked: every check, every kind of entry.
ScriptingObjectPtr InvokeNoArgsCheckedGeneral(ScriptingMethodPtr method, ScriptingObjectPtr object, Object* logContext);
// Logs a managed exception with the log context's instance ID, as a prepared call does.
void LogInvocationException(ScriptingObjectPtr exception, const Object* logContext);

// What ScriptingInvocationNoArgs(method) with the object and log context set answers to
// InvokeChecked, without building the invocation: the path of the per-frame script callbacks.
// Their common case, an instance method with a void direct entry on its object called on the main
// thread (which passes no gate), is inline: it passes the same checks and makes the same call as
// the general form.
inline ScriptingObjectPtr InvokeNoArgsChecked(ScriptingMethodPtr method, ScriptingObjectPtr object, Object* logContext)
{
    if (method == nullptr || !method->isInstance || object == nullptr || method->directEntry == nullptr ||
        method->returnKind != kScriptingReturnsVoid || !Thread::CurrentThreadIsMainThread())
        return InvokeNoArgsCheckedGeneral(method, object, logContext);
    ScriptingObjectPtr exception = nullptr;
    reinterpret_cast<void (*)(ScriptingObjectPtr, ScriptingObjectPtr*)>(method->directEntry)(object, &exception);
    if (exception != nullptr)
        LogInvocationException(exception, logContext);
    return nullptr;
}

enum InvocationArgumentKind
{
    kInvocationBool = 0,
    kInvocationInt = 1,
    kInvocationFloat = 2,
    kInvocationString = 3,
    kInvocationObject = 4,
    kInvocationArray = 6,
};

struct InvocationArguments
{
    static const int kMaxArguments = 10;

    // Each returns the new argument count; arguments past the tenth are dropped.
    int AddBool(bool value);
    int AddInt(int32_t value);
    int AddFloat(float value);
    // Text that is not valid UTF-8 passes as the empty string.
    int AddString(const char* utf8);
    int AddObject(ScriptingObjectPtr object);
    int AddArray(ScriptingArrayPtr array);

    // Bools, ints and float bits live here; their argument pointers point at them.
    int64_t valueWords[kMaxArguments] = {};
    void* argumentPointers[kMaxArguments] = {};
    int32_t argumentKinds[kMaxArguments] = {};
    int argumentCount = 0;

private:
    int AddValueWord(int kind, int64_t word);
    int AddPointer(int kind, void* pointer);
};

class ScriptingInvocation : public ScriptingInvocationNoArgs, public InvocationArguments
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptingMethodPtr method) : ScriptingInvocationNoArgs(method) {}
    // Method look-ups with flags 0 through the scripting manager's method registry.
    ScriptingInvocation(const char* nameSpace, const char* className, const char* methodName);
    ScriptingInvocation(ScriptingClassPtr klass, const char* methodName);
    ScriptingInvocation(const ScriptingInvocation&) = delete;
    ScriptingInvocation& operator=(const ScriptingInvocation&) = delete;

    ScriptingObjectPtr Invoke(ScriptingObjectPtr* exception) override;
    // Also: as many arguments as parameters, and every object argument of a class deriving from its
    // parameter's class (not counting interfaces). Fails without a log entry.
    bool Check() override;
    bool InvokeReturningBool(ScriptingObjectPtr* exception);
    // Drops trailing arguments the method does not take.
    void AdjustArgumentCount();
};
