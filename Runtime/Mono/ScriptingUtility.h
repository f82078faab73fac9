#pragma once
// Conversions between engine values and managed ones, and the class and object helpers that the
// registries, the object link and the bindings share. All in the current domain; main thread or an
// attached thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// The namespace of the engine's managed API.
extern const char* const kEngineNamespace;

// Strings. A text the runtime cannot take as UTF-8 gives the empty string, never null.
ScriptingStringPtr CreateManagedString(const char* utf8);
ScriptingStringPtr CreateManagedString(const char* utf8, size_t length);
inline ScriptingStringPtr CreateManagedStringFromStdString(const std::string& text) { return CreateManagedString(text.data(), text.size()); }
ScriptingStringPtr CreateManagedStringFromUTF16(const uint16_t* units, size_t count);
// The string's UTF-16 units in place (valid while the string lives) and their count; null and 0
// for null.
const uint16_t* GetManagedStringUTF16(ScriptingStringPtr text, size_t& count);
inline ScriptingStringPtr MonoStringNewOrEmpty(const char* utf8) { return CreateManagedString(utf8); }
// True when the bytes are text the runtime takes as UTF-8.
bool IsValidManagedStringText(const char* bytes, size_t length);
// Empty for null. Short ASCII strings (up to 256 characters) are copied directly, the rest go
// through the runtime's UTF-8 conversion.
std::string ManagedStringToString(ScriptingStringPtr text);
// For string arguments passed by address (an internal call's `string` parameter slot).
std::string ManagedStringArgToString(ScriptingStringPtr const* argument);
int ManagedStringArgLength(ScriptingStringPtr const* argument);

// The shader property name index of a managed string argument passed by address; -1 for null.
int ManagedStringToPropertyName(ScriptingStringPtr const* argument);

// Arrays.
ScriptingArrayPtr StringVectorToManagedArray(const std::vector<std::string>& strings);
ScriptingArrayPtr CreateManagedArray(ScriptingClassPtr elementClass, size_t length);
ScriptingArrayPtr CreateManagedArray2D(ScriptingClassPtr elementClass, size_t length0, size_t length1);
ScriptingArrayPtr CreateManagedArray3D(ScriptingClassPtr elementClass, size_t length0, size_t length1, size_t length2);
// 0 for null.
size_t GetScriptingArrayLength(ScriptingArrayPtr array);
size_t GetScriptingArrayLengthUnchecked(ScriptingArrayPtr array);
// The bytes the array's elements take as the runtime stores them (length x element size); 0 for
// null.
size_t GetScriptingArrayByteSize(ScriptingArrayPtr array);
// The first element's address; elements are elementSize bytes apart.
void* GetScriptingArrayStart(ScriptingArrayPtr array, int elementSize);
// Changes a one-dimensional array's length word in place: its storage stays as allocated, so the
// length must not exceed the length it was made with (the caller keeps that capacity).
void SetScriptingArrayLengthInPlace(ScriptingArrayPtr array, size_t length);
void SetScriptingArrayObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr element);
ScriptingObjectPtr GetScriptingArrayObject(ScriptingArrayPtr array, size_t index);
// A byte[] holding a copy of the bytes.
ScriptingArrayPtr CreateManagedByteArray(const void* bytes, size_t count);

bool IsBoxedTrue(ScriptingObjectPtr boxed);
// A boxed System.Int32 and System.Single.
ScriptingObjectPtr BoxInt32(int32_t value);
ScriptingObjectPtr BoxSingle(float value);

// Classes.
ScriptingClassPtr GetManagedObjectClass(ScriptingObjectPtr object);
// Interfaces count.
bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
// Bytes of an instance of the class, object header included; 0 for null.
int GetScriptingClassInstanceSize(ScriptingClassPtr klass);
const char* GetScriptingClassName(ScriptingClassPtr klass);
const char* GetScriptingClassNamespace(ScriptingClassPtr klass);
ScriptingClassPtr GetScriptingParentClass(ScriptingClassPtr klass);
ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass);
ScriptingClassPtr GetClassForSystemType(ScriptingSystemTypePtr type);
ScriptingSystemTypePtr GetSystemTypeForClass(ScriptingClassPtr klass);
ScriptingClassPtr GetCorlibClass(const char* nameSpace, const char* className);
// Whether the class or one of its bases below `base` declares an attribute of the attribute class
// (or of a class derived from it), read from the metadata: no attribute object is made and no
// managed code runs. False unless the class derives from `base` (and is not `base` itself).
bool ScriptingClassDeclaresAttributeBelow(ScriptingClassPtr klass, ScriptingClassPtr base, ScriptingClassPtr attribute);

// Stores a managed reference into a reference field of a managed object or of a value-type element
// of a managed array (field: the field's address), through the collector's write barrier.
void StoreManagedReference(void* field, ScriptingObjectPtr value);

// A new object of the class; its constructor does not run. Null for a null class.
ScriptingObjectPtr CreateManagedObject(ScriptingClassPtr klass);
// Instance fields set by name (records the player fills in, such as ADError); false when the
// object's class has no such field.
bool SetManagedInt32FieldByName(ScriptingObjectPtr object, const char* fieldName, int32_t value);
bool SetManagedStringFieldByName(ScriptingObjectPtr object, const char* fieldName, const std::string& value);
// Runs the parameterless constructor of the object's own class, when it declares one. An exception
// lands in *exception (may be null). Refused on an unattached thread.
void RunDefaultConstructor(ScriptingObjectPtr object, ScriptingObjectPtr* exception);

// Collector handles: managed references kept in native heap memory are held through them.
uint32_t CreatePinnedGCHandle(ScriptingObjectPtr object);
uint32_t CreateWeakGCHandle(ScriptingObjectPtr object);
void FreeGCHandle(uint32_t handle);
// Null for handle 0 or a collected target.
ScriptingObjectPtr GetGCHandleTarget(uint32_t handle);
// A full collection of every generation.
void CollectAllGarbage();
