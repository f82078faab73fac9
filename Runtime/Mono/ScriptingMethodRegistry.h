#pragma once
// The method registry: methods by class, name and search flags, with a per-class name cache that
// keeps misses, and the factory that wraps runtime methods into method records. Main thread (or an
// attached thread for look-ups that do not insert).

#include "Runtime/Mono/ScriptingTypes.h"

#include <map>
#include <string>
#include <vector>

class ScriptingTypeLookup;

// Search flags of every method look-up.
enum ScriptingMethodSearchFlags
{
    kScriptingMethodAny = 0,
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    // Do not search base classes.
    kScriptingMethodThisClassOnly = 8,
};

// What a method gives back, as the direct entry must know it to call the compiled code.
enum ScriptingReturnKind
{
    kScriptingReturnsVoid = 0,
    kScriptingReturnsReference = 1,
    kScriptingReturnsBoolean = 2,
    kScriptingReturnsOtherValue = 3,
};

// A method record. The direct entry (the method's compiled code, called with the target and an
// exception slot) exists only for parameterless instance methods, and only while direct calls are
// switched on; it is left out for methods returning a value type other than bool, whose result the
// engine could not receive from it.
struct ScriptingMethod
{
    ScriptingRuntimeMethodPtr monoMethod;
    void* directEntry;
    bool isInstance;
    int parameterCount;
    ScriptingReturnKind returnKind;
};

// Whether a record passes the search flags (the look-ups' one rule).
bool MethodMatchesSearchFlags(bool isInstance, int parameterCount, int flags);

const char* GetMethodName(ScriptingMethodPtr method);
int GetMethodParameterCount(ScriptingMethodPtr method);
// Null when the method returns void.
ScriptingClassPtr GetMethodReturnClass(ScriptingMethodPtr method);
// Null without parameters.
ScriptingClassPtr GetMethodParameterClass(ScriptingMethodPtr method, int index);
// The runtime's type code of a parameter (0 when out of range).
int GetMethodParameterTypeCode(ScriptingMethodPtr method, int index);
bool MethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);

class IScriptingMethodFactory
{
public:
    virtual ~IScriptingMethodFactory() = default;
    // The class's own first method of that name that passes the flags, wrapped; null when none.
    virtual ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name, int flags) = 0;
    virtual ScriptingMethodPtr MakeMethod(ScriptingRuntimeMethodPtr method) = 0;
    virtual void ReleaseMethod(ScriptingMethodPtr method) = 0;
};

class ScriptingMethodFactory_Mono : public IScriptingMethodFactory
{
public:
    ScriptingMethodPtr FindMethod(ScriptingClassPtr klass, const char* name, int flags) override;
    ScriptingMethodPtr MakeMethod(ScriptingRuntimeMethodPtr method) override;
    void ReleaseMethod(ScriptingMethodPtr method) override;
};

class ScriptingMethodLookup
{
public:
    ScriptingMethodLookup(IScriptingMethodFactory* factory, ScriptingTypeLookup* types) : m_Factory(factory), m_Types(types) {}
    ~ScriptingMethodLookup() { ClearCache(); }
    ScriptingMethodLookup(const ScriptingMethodLookup&) = delete;
    ScriptingMethodLookup& operator=(const ScriptingMethodLookup&) = delete;

    ScriptingMethodPtr GetMethod(const char* nameSpace, const char* className, const char* methodName, int flags);
    // The derived class's method first, then (unless flag 8) the base classes'. Found records and
    // misses are cached until ClearCache; a miss only answers later look-ups with the same flags
    // (a parameterless search that missed hides no method with parameters).
    ScriptingMethodPtr GetMethod(ScriptingClassPtr klass, const char* name, int flags);
    // The class's own methods that pass the flags in declaration order, then its base classes'.
    void GetMethods(ScriptingClassPtr klass, int flags, std::vector<ScriptingMethodPtr>& methods);
    ScriptingMethodPtr GetMethodRecord(ScriptingRuntimeMethodPtr method);
    // The record of the object's override of the method.
    ScriptingMethodPtr GetVirtualMethod(ScriptingObjectPtr object, ScriptingMethodPtr method);
    // Releases every record.
    void ClearCache();

private:
    // What earlier look-ups of one (class, name) found, and the search flags of those that missed.
    struct NameEntry
    {
        std::vector<ScriptingMethodPtr> found;
        std::vector<int> missedFlags;
    };
    typedef std::map<std::string, NameEntry> NameCache;

    std::map<ScriptingClassPtr, NameCache> m_Classes;
    std::map<ScriptingRuntimeMethodPtr, ScriptingMethodPtr> m_Records;
    IScriptingMethodFactory* m_Factory;
    ScriptingTypeLookup* m_Types;
};
