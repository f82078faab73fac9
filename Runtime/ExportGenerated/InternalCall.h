#pragma once
// One internal call: the full name of the managed method it backs ("IlvarEngine.Vector3::INTERNAL_CALL_Slerp")
// and the native function the scripting host registers under that name. Each binding area exposes
// its calls as a table in managed declaration order.

#include "Runtime/Threads/Thread.h"

#include <span>
#include <type_traits>

struct InternalCall
{
    const char* name;
    const void* function;
};

using InternalCallTable = std::span<const InternalCall>;

// A managed bool reaches an internal call as one byte; the rest of its register is undefined. A
// binding takes the argument as this word and reads the low byte only (IsManagedTrue); a bool or
// byte-sized parameter would leave the widening to the calling convention. Results leave as one
// byte.
struct ManagedBoolArgument
{
    unsigned int word;
};
static_assert(sizeof(ManagedBoolArgument) == 4 && std::is_trivially_copyable_v<ManagedBoolArgument>,
              "passed in one integer register, as a word argument is");
typedef unsigned char ManagedBoolResult;
inline bool IsManagedTrue(ManagedBoolArgument value)
{
    return (value.word & 0xFFu) != 0;
}
inline ManagedBoolResult ToManagedBool(bool value)
{
    return value ? 1 : 0;
}

template<class Parameter>
constexpr bool kIsByteSizedParameter = std::is_same_v<std::remove_cv_t<Parameter>, bool> || std::is_same_v<std::remove_cv_t<Parameter>, char> ||
                                       std::is_same_v<std::remove_cv_t<Parameter>, signed char> ||
                                       std::is_same_v<std::remove_cv_t<Parameter>, unsigned char>;

// Whether the calling thread may make a call that works on the engine's main-thread state: the
// main thread, and a thread running managed code for the engine (inside a ManagedCodeScope: the
// loading thread's constructors and field transfers, callbacks the engine makes on its own
// threads). Threads that scripts start themselves, the thread pool's, timers' and tasks' threads
// and the runtime's finalizer thread may not. Any thread; inline on the main thread.
bool IsEngineManagedCodeThread();
inline bool MayCallMainThreadBinding()
{
    return Thread::CurrentThreadIsMainThread() || IsEngineManagedCodeThread();
}
// Raises IlvarException ("<Class>.<method> can only be called from the main thread") into the calling
// script, naming the managed method that made the call; on the finalizer thread and the thread
// pool's, whose escaping exceptions the runtime drops unreported, it logs the refusal too. Does not
// return.
[[noreturn]] void RefuseBindingOffMainThread();

template<class Function>
constexpr bool kHasByteSizedParameter = false;
template<class Result, class... Parameters>
constexpr bool kHasByteSizedParameter<Result (*)(Parameters...)> = (kIsByteSizedParameter<Parameters> || ...);

// A binding made through the main-thread check: the function itself once the thread may call it.
// The check owns nothing, so a refusal unwinds through it as through any raising binding.
template<auto Function>
struct MainThreadBinding;
template<class Result, class... Parameters, Result (*Function)(Parameters...)>
struct MainThreadBinding<Function>
{
    static Result Call(Parameters... parameters)
    {
        if (!MayCallMainThreadBinding())
            RefuseBindingOffMainThread();
        return Function(parameters...);
    }
};

// A binding whose result is a struct (a vector, a colour, a rectangle, a record) hands it back
// through a pointer that its managed declaration passes last (`out T value`), never as a return
// value. The runtime reaches an internal call through a wrapper of its own that takes a struct
// result in a buffer passed after `this`; a script's call passes one, but reflection
// (MethodInfo.Invoke, PropertyInfo.GetValue) calls that wrapper in the C convention, where a
// struct of up to 16 bytes comes back in registers and a larger one in a buffer passed first, so
// the wrapper wrote through an argument. A void result with an out parameter reads the same both
// ways. The binding function itself keeps returning the struct; its table entry is this adapter.
template<auto Function>
struct ResultThroughPointer;
template<class Result, class... Parameters, Result (*Function)(Parameters...)>
struct ResultThroughPointer<Function>
{
    static void Call(Parameters... parameters, Result* result) { *result = Function(parameters...); }
};

template<class Function>
constexpr bool kReturnsStruct = false;
template<class Result, class... Parameters>
constexpr bool kReturnsStruct<Result (*)(Parameters...)> = std::is_class_v<Result> || std::is_union_v<Result>;

template<auto Function>
const void* ManagedCallAddress()
{
    if constexpr (kReturnsStruct<decltype(Function)>)
        return reinterpret_cast<const void*>(&ResultThroughPointer<Function>::Call);
    else
        return reinterpret_cast<const void*>(Function);
}

// The address a table entry holds for a binding function: every table entry goes through one of
// these two, so a binding with a byte-sized parameter does not build and a struct result leaves
// through the pointer above. InternalCallEntry checks the calling thread first (engine objects,
// managers and services are main-thread state); AnyThreadInternalCallEntry is for calls that touch
// nothing but their arguments and records of their own, or are thread-safe by design: the log, the
// math, and the releases that finalizers make.
template<auto Function>
const void* InternalCallEntry()
{
    static_assert(!kHasByteSizedParameter<decltype(Function)>, "a managed bool arrives as a word: take ManagedBoolArgument");
    return ManagedCallAddress<&MainThreadBinding<Function>::Call>();
}

template<auto Function>
const void* AnyThreadInternalCallEntry()
{
    static_assert(!kHasByteSizedParameter<decltype(Function)>, "a managed bool arrives as a word: take ManagedBoolArgument");
    return ManagedCallAddress<Function>();
}
