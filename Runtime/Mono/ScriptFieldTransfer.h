#pragma once
// The serialized fields of a script instance, derived from its class's metadata by one rule: the
// public fields of the class and its script base classes, and the others marked to be serialized,
// in declaration order, base classes first, nested serializable classes to depth 8, arrays and
// generic lists by element family. The same walk serves the stream write and read, the type tree
// and the reference visit, so the four stay in step. Runs on the thread that transfers the object
// (the loading thread for background reads, whose references then resolve thread-safely).

#include "Runtime/Mono/ScriptingTypes.h"

class RemapPPtrTransfer;
class StreamReader;
class StreamWriter;
class TypeTreeBuilder;

// The fields of instance (an object of klass) at nesting depth 0.
void TransferScriptInstance(StreamWriter& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass);
void TransferScriptInstance(StreamReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass);
void TransferScriptInstance(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass);
void TransferScriptInstance(TypeTreeBuilder& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass);

// Whether the class carries SerializePrivateVariables, and a field the attribute class.
bool HasSerializePrivateVariables(ScriptingClassPtr klass);
bool FieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
// "PPtr<$" + the class name + ">" in a 128-byte buffer: class names of up to 120 characters fit,
// longer ones are cut.
enum { kPPtrTypeNameBufferSize = 128 };
void MakePPtrTypeName(char (&buffer)[kPPtrTypeNameBufferSize], ScriptingClassPtr klass);
