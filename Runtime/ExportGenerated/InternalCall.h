#pragma once
// One internal call: the full name of the managed method it backs ("IlvarEngine.Vector3::INTERNAL_CALL_Slerp")
// and the native function the scripting host registers under that name. Each binding area exposes
// its calls as a table in managed declaration order.

#include <span>

struct InternalCall
{
    const char* name;
    const void* function;
};

using InternalCallTable = std::span<const InternalCall>;

// The address a table entry holds for a binding function.
template<class Function>
const void* InternalCallEntry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

// A managed bool reaches an internal call as one byte; the rest of its register is undefined, so a
// binding takes the argument as a word and reads the low byte only. Results leave as one byte too.
typedef unsigned int ManagedBoolArgument;
typedef unsigned char ManagedBoolResult;
inline bool IsManagedTrue(ManagedBoolArgument value)
{
    return (value & 0xFFu) != 0;
}
inline ManagedBoolResult ToManagedBool(bool value)
{
    return value ? 1 : 0;
}
