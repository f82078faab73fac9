#pragma once
// One internal call: the full name of the managed method it backs ("IlvarEngine.Vector3::INTERNAL_CALL_Slerp")
// and the native function the scripting host registers under that name. Each binding area exposes
// its calls as a table in managed declaration order.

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

// The address a table entry holds for a binding function. Every table entry goes through it, so
// a binding with a byte-sized parameter does not build.
template<class Result, class... Parameters>
const void* InternalCallEntry(Result (*function)(Parameters...))
{
    static_assert(!(kIsByteSizedParameter<Parameters> || ...), "a managed bool arrives as a word: take ManagedBoolArgument");
    return reinterpret_cast<const void*>(function);
}
