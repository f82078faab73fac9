#pragma once
// Calls of managed methods found by name, with raw arguments: a value type passes as the address of
// its data, a string, array or object as itself. A missing method logs "Method <name> not found in
// class <class>"; an exception is logged and answers false. Main thread or an attached thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The static method of the class with that name and argument count (-1: any).
bool InvokeStaticMethodByName(ScriptingClassPtr klass, const char* methodName, void** arguments, int argumentCount);
// The instance method of the object's class (or a parent's); its result (boxed for value types)
// in result when given.
bool InvokeMethodByName(ScriptingObjectPtr object, const char* methodName, void** arguments, int argumentCount,
                        ScriptingObjectPtr* result = nullptr);
// The object's implementation of an interface's method, explicit ones included. Quiet when the
// object does not implement it (false).
bool InvokeInterfaceMethod(ScriptingObjectPtr object, ScriptingClassPtr interfaceClass, const char* methodName, void** arguments,
                           int argumentCount, ScriptingObjectPtr* result);
// Whether the object's class is the class, derives from it or implements it (an interface).
bool ScriptingObjectIsA(ScriptingObjectPtr object, ScriptingClassPtr klass);
// A boxed copy of a value of the value type; the address of a boxed value's data.
ScriptingObjectPtr BoxScriptingValue(ScriptingClassPtr klass, const void* data);
void* UnboxScriptingValue(ScriptingObjectPtr boxed);

// The size of a value type's data, as arrays and fields hold it; 0 for other classes.
int GetScriptingValueTypeSize(ScriptingClassPtr klass);
