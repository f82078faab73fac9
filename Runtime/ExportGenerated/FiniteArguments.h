#pragma once
// Floats a script hands to a setter are checked before they are stored: a NaN or an infinity would
// poison the object's state for good (a clamp passes NaN, a curve or a step count takes it in). The
// setter refuses it with one warning naming what was set, and the old value stays.

#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <initializer_list>
#include <string>

inline bool AcceptFiniteScriptValues(const char* what, std::initializer_list<float> values, int instanceID = 0)
{
    for (float value : values)
    {
        if (std::isfinite(value))
            continue;
        const std::string message = std::string(what) + ": " + (std::isnan(value) ? "NaN" : "Infinity") + " is not a finite value and is ignored.";
        LogMessage(message, 0, "", 0, kScriptingWarning, instanceID, 0);
        return false;
    }
    return true;
}
