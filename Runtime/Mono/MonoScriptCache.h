#pragma once
// The callback table of one script class, shared by its script asset and the script components that
// use it: the kind of class, which engine callbacks and native messages it implements (signatures
// checked while the table is built, with their diagnostics), and every instance method by name.
// Built on the loading thread or the main thread; read-only afterwards, reference counted from any
// thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class MonoScript;

// Kinds of script class (MonoScriptCache::scriptType).
enum MonoScriptType
{
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerived = -2,
    kScriptTypeClassMissing = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    // A further ScriptableObject kind, accepted like 1; this player never makes it.
    kScriptTypeEditorScriptableObjectDerived = 2,
};

// Callback slots; native message i has slot kMessageMethodSlotBase + i.
enum MonoScriptCallbackSlot
{
    kUpdateMethod = 0,
    kLateUpdateMethod = 1,
    kFixedUpdateMethod = 2,
    kAwakeMethod = 3,
    kStartMethod = 4,
    kMainMethod = 5,
    kRenderObjectMethod = 6,
    kEnableMethod = 7,
    kDisableMethod = 8,
    kDisableInternalMethod = 9,
    kCoroutineStartMethod = 10,
    kCoroutineMainMethod = 11,
    kRenderImageFilterMethod = 12,
    kDrawGizmosMethod = 13,
    kGUIMethod = 14,
    kValidateMethod = 15,
    kSerializeNetworkViewMethod = 16,
    kNetworkInstantiateMethod = 17,
    kDestroyMethod = 18,
    kAudioFilterReadMethod = 19,
    kMessageMethodSlotBase = 20,
};

struct MonoScriptCache
{
    std::atomic<int> refCount{1};
    ScriptingClassPtr klass = nullptr;
    std::vector<ScriptingMethodPtr> methods;
    // First occurrence per name, the derived class's before its bases'; names compare byte-wise.
    std::map<std::string, ScriptingMethodPtr> methodMap;
    int scriptType = kScriptTypeNotInitialized;

    // A new table with one reference. script gives the diagnostics their context (may be null).
    static MonoScriptCache* Create(ScriptingClassPtr klass, MonoScript* script);
    void Retain();
    // Frees the table when the last reference goes.
    void Release();

    ScriptingMethodPtr GetMethod(int slot) const { return size_t(slot) < methods.size() ? methods[size_t(slot)] : nullptr; }
    // Null when the class has no instance method of that name.
    ScriptingMethodPtr FindMethod(const char* name) const;
};

// Installs the function through which every new table reports the names of its methods that carry
// the RPC attribute (null, the default, reports nothing).
typedef void RPCRegistrationCallback(const char* methodName);
void SetRPCRegistrationCallback(RPCRegistrationCallback* callback);
