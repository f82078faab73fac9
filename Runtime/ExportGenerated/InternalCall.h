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
