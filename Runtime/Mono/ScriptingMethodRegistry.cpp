/*
 * Finds managed methods through the Mono runtime and keeps one record for each runtime method it
 * wraps. A look-up by name tries the per-class cache, then the factory's search of the class's own
 * methods, then the parent class by recursion, and stores the hit or miss under each class
 * searched. Records found by name, by enumeration or by virtual dispatch meet in m_Records, so the
 * same method gives the same pointer. The registry owns the records, and ClearCache invalidates
 * the pointers handed out before it.
 */
#include "Runtime/Mono/ScriptingMethodRegistry.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingTypeRegistry.h"

#include <cstring>
#include <set>

namespace
{
// Walks the signature with the runtime's iterator, which starts at null and yields null past the
// last parameter, so an index at or above the count ends in null.
MonoType* ParameterType(ScriptingMethodPtr method, int index)
{
    if (method == nullptr || index < 0)
        return nullptr;
    MonoMethodSignature* signature = mono_method_signature(method->monoMethod);
    if (signature == nullptr)
        return nullptr;
    void* iterator = nullptr;
    int at = 0;
    while (MonoType* type = mono_signature_get_params(signature, &iterator))
    {
        if (at++ == index)
            return type;
    }
    return nullptr;
}

// A method with type parameters of its own: it has no code until instantiated. Its generic
// parameters name it as their owner (a TypeOrMethodDef index with tag 1).
bool IsGenericMethodDefinition(MonoMethod* method)
{
    const uint32_t token = mono_method_get_token(method);
    if ((token >> 24) != MONO_TABLE_METHOD)
        return false;
    // Drops the table byte and builds the coded owner: token 0x06000005 is method row 5, so the
    // owner is (5 << 1) | 1 = 11.
    const uint32_t owner = ((token & 0x00FFFFFFu) << 1) | 1u;
    MonoImage* image = mono_class_get_image(mono_method_get_class(method));
    const MonoTableInfo* table = mono_image_get_table_info(image, MONO_TABLE_GENERICPARAM);
    const int rows = table != nullptr ? mono_table_info_get_rows(table) : 0;
    for (int row = 0; row < rows; ++row)
    {
        if (mono_metadata_decode_row_col(table, row, MONO_GENERICPARAM_OWNER) == owner)
            return true;
    }
    return false;
}

// A missing type counts as void. The boolean test comes before the reference test because bool is
// a value type; an int or a struct falls through to kScriptingReturnsOtherValue.
ScriptingReturnKind ReturnKindOf(MonoType* type)
{
    if (type == nullptr || mono_type_get_type(type) == MONO_TYPE_VOID)
        return kScriptingReturnsVoid;
    if (mono_type_get_type(type) == MONO_TYPE_BOOLEAN)
        return kScriptingReturnsBoolean;
    return mono_type_is_reference(type) ? kScriptingReturnsReference : kScriptingReturnsOtherValue;
}
} // namespace

// A set flag can only reject: flags 5 pass just parameterless instance methods, and 3 passes
// nothing. kScriptingMethodThisClassOnly has no effect here; the look-ups apply it themselves.
bool MethodMatchesSearchFlags(bool isInstance, int parameterCount, int flags)
{
    if ((flags & kScriptingMethodStaticOnly) != 0 && isInstance)
        return false;
    if ((flags & kScriptingMethodInstanceOnly) != 0 && !isInstance)
        return false;
    if ((flags & kScriptingMethodNoParameters) != 0 && parameterCount != 0)
        return false;
    return true;
}

const char* GetMethodName(ScriptingMethodPtr method)
{
    return method != nullptr ? mono_method_get_name(method->monoMethod) : "";
}

int GetMethodParameterCount(ScriptingMethodPtr method)
{
    return method != nullptr ? method->parameterCount : 0;
}

ScriptingClassPtr GetMethodReturnClass(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return nullptr;
    MonoMethodSignature* signature = mono_method_signature(method->monoMethod);
    MonoType* type = signature != nullptr ? mono_signature_get_return_type(signature) : nullptr;
    // The runtime has a class for void too, so void is filtered out before the conversion.
    if (type == nullptr || mono_type_get_type(type) == MONO_TYPE_VOID)
        return nullptr;
    return mono_class_from_mono_type(type);
}

ScriptingClassPtr GetMethodParameterClass(ScriptingMethodPtr method, int index)
{
    MonoType* type = ParameterType(method, index);
    return type != nullptr ? mono_class_from_mono_type(type) : nullptr;
}

int GetMethodParameterTypeCode(ScriptingMethodPtr method, int index)
{
    MonoType* type = ParameterType(method, index);
    return type != nullptr ? mono_type_get_type(type) : 0;
}

bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    if (method == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_method(method->monoMethod);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

// ---- Factory ----

ScriptingMethodPtr ScriptingMethodFactory_Mono::FindMethod(ScriptingClassPtr klass, const char* name, int flags)
{
    // The iterator covers only the methods klass itself declares; ScriptingMethodLookup::GetMethod
    // climbs to the base classes and rejects a null class or name beforehand.
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (strcmp(mono_method_get_name(method), name) != 0)
            continue;
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature == nullptr)
            continue;
        // With flags 4, an Update(int) declared before Update() is passed over, since its count of
        // 1 is not 0. The record is new on each call and the caller must release or keep it.
        if (MethodMatchesSearchFlags(mono_signature_is_instance(signature) != 0, int(mono_signature_get_param_count(signature)), flags))
            return MakeMethod(method);
    }
    return nullptr;
}

ScriptingMethodPtr ScriptingMethodFactory_Mono::MakeMethod(ScriptingRuntimeMethodPtr method)
{
    // Without a signature the record reads as static, parameterless and void, which also rules out
    // a direct entry.
    MonoMethodSignature* signature = mono_method_signature(method);
    ScriptingMethod* record = new ScriptingMethod();
    record->monoMethod = method;
    record->isInstance = signature != nullptr && mono_signature_is_instance(signature) != 0;
    record->parameterCount = signature != nullptr ? int(mono_signature_get_param_count(signature)) : 0;
    record->returnKind = ReturnKindOf(signature != nullptr ? mono_signature_get_return_type(signature) : nullptr);
    record->directEntry = nullptr;
    // Abstract methods (interface methods among them) have no code of their own to enter, the
    // engine's internal calls no managed code, and generic methods none until instantiated.
    uint32_t implementationFlags = 0;
    const bool isAbstract = (mono_method_get_flags(method, &implementationFlags) & MONO_METHOD_ATTR_ABSTRACT) != 0;
    const bool isInternalCall = (implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) != 0;
    // The direct call passes just the target and an exception slot, so static methods and those
    // with parameters cannot use it.
    const bool directCallable = record->isInstance && record->parameterCount == 0 && record->returnKind != kScriptingReturnsOtherValue &&
                                !isAbstract && !isInternalCall;
    // The generic test scans a metadata table, so it runs last. The switch is read when the record
    // is made; existing records keep their entry, or lack of one, until ClearCache.
    if (directCallable && AreDirectScriptCallsEnabled() && !IsGenericMethodDefinition(method))
        record->directEntry = mono_method_get_unmanaged_thunk(method);
    return record;
}

void ScriptingMethodFactory_Mono::ReleaseMethod(ScriptingMethodPtr method)
{
    delete method;
}

// ---- Look-up ----

ScriptingMethodPtr ScriptingMethodLookup::GetMethod(const char* nameSpace, const char* className, const char* methodName, int flags)
{
    ScriptingClassPtr klass = m_Types != nullptr ? m_Types->GetType(nameSpace, className) : nullptr;
    return klass != nullptr ? GetMethod(klass, methodName, flags) : nullptr;
}

ScriptingMethodPtr ScriptingMethodLookup::GetMethod(ScriptingClassPtr klass, const char* name, int flags)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    const bool thisClassOnly = (flags & kScriptingMethodThisClassOnly) != 0;
    {
        // operator[] creates missing entries, so the first look-up of a class or name writes to
        // the maps even when it finds nothing.
        const NameEntry& cached = m_Classes[klass][name];
        for (ScriptingMethodPtr record : cached.found)
        {
            // A record found in a base class by an earlier look-up does not answer a this-class-only one.
            if (thisClassOnly && mono_method_get_class(record->monoMethod) != klass)
                continue;
            if (MethodMatchesSearchFlags(record->isInstance, record->parameterCount, flags))
                return record;
        }
        // Flags are compared whole: a miss under 5 (instance, no parameters) does not answer 4,
        // which a static method could still satisfy.
        for (int missed : cached.missedFlags)
        {
            if (missed == flags)
                return nullptr;
        }
    }

    ScriptingMethodPtr found = m_Factory->FindMethod(klass, name, flags);
    if (found != nullptr)
    {
        // One record per runtime method, whichever look-up made it first.
        auto known = m_Records.find(found->monoMethod);
        if (known != m_Records.end())
        {
            // FindMethod wraps anew even a method already known; the older record is kept because
            // callers may hold its pointer.
            m_Factory->ReleaseMethod(found);
            found = known->second;
        }
        else
            m_Records.emplace(found->monoMethod, found);
    }
    // The parent gets the same flags and caches its own result, so a miss along a chain of three
    // classes leaves a miss under all three.
    if (found == nullptr && !thisClassOnly)
    {
        if (MonoClass* parent = mono_class_get_parent(klass))
            found = GetMethod(parent, name, flags);
    }
    // The base-class search may have added entries to the class map; look the entry up again.
    NameEntry& entry = m_Classes[klass][name];
    // A base class's record is stored under the derived class as well, so the next look-up needs
    // no climb.
    if (found != nullptr)
        entry.found.push_back(found);
    else
        entry.missedFlags.push_back(flags);
    return found;
}

// Appends to methods without clearing it, and lists an override as well as the base method it
// overrides. A null klass adds nothing.
void ScriptingMethodLookup::GetMethods(ScriptingClassPtr klass, int flags, std::vector<ScriptingMethodPtr>& methods)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(current, &iterator))
        {
            ScriptingMethodPtr record = GetMethodRecord(method);
            if (record != nullptr && MethodMatchesSearchFlags(record->isInstance, record->parameterCount, flags))
                methods.push_back(record);
        }
        if ((flags & kScriptingMethodThisClassOnly) != 0)
            break;
    }
}

// Wraps a method on first request and gives the same record afterwards, without touching the name
// cache.
ScriptingMethodPtr ScriptingMethodLookup::GetMethodRecord(ScriptingRuntimeMethodPtr method)
{
    if (method == nullptr)
        return nullptr;
    auto found = m_Records.find(method);
    if (found != m_Records.end())
        return found->second;
    ScriptingMethodPtr record = m_Factory->MakeMethod(method);
    m_Records.emplace(method, record);
    return record;
}

ScriptingMethodPtr ScriptingMethodLookup::GetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method)
{
    if (object == nullptr || method == nullptr)
        return nullptr;
    // The runtime picks the implementation for the object's actual class; a null answer comes back
    // as null.
    return GetMethodRecord(mono_object_get_virtual_method(object, method->monoMethod));
}

void ScriptingMethodLookup::ClearCache()
{
    // A record may sit in several name vectors and in the runtime-method map: each is released once.
    std::set<ScriptingMethodPtr> records;
    for (auto& klass : m_Classes)
    {
        for (auto& name : klass.second)
            records.insert(name.second.found.begin(), name.second.found.end());
    }
    for (auto& entry : m_Records)
        records.insert(entry.second);
    for (ScriptingMethodPtr record : records)
        m_Factory->ReleaseMethod(record);
    // Both maps now hold dangling pointers, so both are emptied; a second call then has nothing to
    // release.
    m_Classes.clear();
    m_Records.clear();
}
