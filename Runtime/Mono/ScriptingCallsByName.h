#pragma once
// Calls of managed methods found by name, with raw arguments: a value type passes as the address of
// its data, a string, array or object as itself. A missing method logs "Method <name> not found in
// class <class>"; an exception is logged and answers false. Main thread or an attached thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The static method of the class with that name and argument count (-1: any).
bool InvokeStaticMethodByName(ScriptingClassPtr klass, const char* methodName, void** arguments, int argumentCount);
// The instance method of the object's class (or a parent's).
bool InvokeMethodByName(ScriptingObjectPtr object, const char* methodName, void** arguments, int argumentCount);

// The size of a value type's data, as arrays and fields hold it; 0 for other classes.
int GetScriptingValueTypeSize(ScriptingClassPtr klass);
