/*
 * Turns a managed class into a table from engine callbacks and script messages to the methods that
 * handle them. Create classifies the class first and stops early when it cannot be a script;
 * otherwise it indexes the instance methods by name, then fills the slots, callbacks first and
 * messages after them. CacheBuild vets each candidate's signature, and a rejected method leaves
 * its slot null without failing the whole class. Tables are shared by reference count.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
const int kCallbackSlotCount = kMessageMethodSlotBase;

// Indexed by slot, so the order must follow the slot constants that CheckCallback switches on.
// Start and Main are listed twice, for their plain and their coroutine slots; both lookups find
// the same method, and CheckCallback decides which slots it may fill.
const char* const kCallbackNames[kCallbackSlotCount] = {
    "Update", "LateUpdate", "FixedUpdate", "Awake", "Start", "Main", "OnRenderObject", "OnEnable", "OnDisable",
    "OnDisableINTERNAL", "Start", "Main", "OnRenderImage", "OnDrawGizmos", "OnGUI", "OnValidate",
    "OnSerializeNetworkView", "OnNetworkInstantiate", "OnDestroy", "OnAudioFilterRead",
};

RPCRegistrationCallback* gRPCRegistrationCallback = nullptr;

// The class an expected parameter must accept, with its name for the diagnostic.
struct ExpectedParameter
{
    ScriptingClassPtr klass;
    const char* name;
};

struct CacheBuild
{
    ScriptingManager& manager;
    int scriptInstanceID;

    ScriptingClassPtr Common(int slot) const { return manager.GetCommonClass(slot); }

    void Log(const std::string& message) const
    {
        LogMessage(message, 0, __FILE__, __LINE__, kScriptCompileError | kLog, scriptInstanceID, manager.GetInstanceID());
    }

    // System.Object, or a class the expected one derives from (interfaces count).
    bool Accepts(ScriptingClassPtr parameter, ScriptingClassPtr expected) const
    {
        if (parameter == nullptr)
            return false;
        if (parameter == Common(kCommonSystemObject))
            return true;
        // The test runs from the expected class upwards: a parameter typed as a base of
        // RenderTexture can receive one, a parameter of a class derived from it cannot.
        return expected != nullptr && IsScriptingSubclassOf(expected, parameter);
    }

    // Counts are compared before types, so the loop never asks for a parameter the method lacks.
    // An OnRenderImage with one parameter fails at 1 against 2. The first type mismatch also ends
    // the check, with one entry naming every expected type.
    bool CheckParameters(ScriptingMethodPtr method, const std::vector<ExpectedParameter>& expected) const
    {
        const std::string prefix = Format("Script error: %s.\n", GetMethodName(method));
        if (GetMethodParameterCount(method) != int(expected.size()))
        {
            Log(Format("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), int(expected.size()), "The function will be ignored."));
            return false;
        }
        for (size_t k = 0; k < expected.size(); ++k)
        {
            if (Accepts(GetMethodParameterClass(method, int(k)), expected[k].klass))
                continue;
            std::string names;
            for (size_t n = 0; n < expected.size(); ++n)
            {
                if (n != 0)
                    names += " and ";
                names += expected[n].name;
            }
            Log(prefix + "The function parameters have to be of type: " + names + "." + "\n" + "The function will be ignored.");
            return false;
        }
        return true;
    }

    // Decides whether a method can take the message's argument. A method without parameters
    // passes, since it may ignore the argument; two or more parameters fail. A single parameter
    // passes on the first rule it meets, and one that meets none is logged with the expected type
    // gathered on the way.
    bool CheckMessage(ScriptingMethodPtr method, const MessageIdentifier& message) const
    {
        const std::string prefix = std::string("Script error: ") + message.messageName + "\n";
        const int parameterCount = GetMethodParameterCount(method);
        if (parameterCount >= 2)
        {
            Log(prefix + "The message must have 0 or 1 parameters.\n" + "The message will be ignored.");
            return false;
        }
        if (parameterCount == 0)
            return true;
        if (message.parameterClassID == kMessageParameterNone)
        {
            Log(prefix + "The message may not have any parameters.\n" + "The message will be ignored.");
            return false;
        }

        ScriptingClassPtr parameter = GetMethodParameterClass(method, 0);
        const int typeCode = GetMethodParameterTypeCode(method, 0);
        std::string expected;
        if (message.scriptParameterName != nullptr)
        {
            // The type the message names is tried first and must match exactly; if it does not,
            // the rules below still apply.
            ScriptingClassPtr named = manager.GetScriptingTypeRegistry().GetType(kEngineNamespace, message.scriptParameterName);
            if (named != nullptr && parameter == named)
                return true;
            expected = message.scriptParameterName;
        }

        const int parameterClass = message.parameterClassID;
        // A value of -1 skips the class rules, the one that accepts System.Object included.
        if (parameterClass != -1)
        {
            if (parameter == Common(kCommonSystemObject))
                return true;
            if (parameterClass == kMessageParameterCollision)
            {
                if (parameter != nullptr && parameter == Common(kCommonCollision))
                    return true;
                expected = "Collision";
            }
            else
            {
                // IDs strictly between 0 and kMessageParameterInt are engine class IDs. For these
                // the parameter may be the sent class or one of its bases.
                const bool engineClass = parameterClass > 0 && parameterClass < kMessageParameterInt;
                if (engineClass)
                {
                    const int accepted = ClassIDForScriptingClass(parameter);
                    if (accepted != -1 && Object::IsDerivedFrom(parameterClass, accepted))
                        return true;
                }
                expected = engineClass ? Object::ClassIDToString(parameterClass) : std::string();
                if (parameterClass == kMessageParameterScriptObject)
                    return true;
                if (typeCode == MONO_TYPE_BOOLEAN && parameterClass == kMessageParameterBool)
                    return true;
            }
        }
        if (typeCode == MONO_TYPE_R4 && parameterClass == kMessageParameterFloatAsInt)
            return true;
        if (typeCode == MONO_TYPE_I4 && parameterClass == kMessageParameterInt)
            return true;
        Log(prefix + "This message parameter has to be of type: " + expected + "\n" + "The message will be ignored.");
        return false;
    }

    // Returns the method if its slot may hold it, else null. Four callbacks have their own
    // parameter lists; the others must take nothing. Returning IEnumerator makes a coroutine:
    // IEnumerator Start() is refused silently for kStartMethod and kept for kCoroutineStartMethod,
    // while void Start() passes for both. IEnumerator Update() is logged and dropped.
    ScriptingMethodPtr CheckCallback(int slot, ScriptingMethodPtr method) const
    {
        switch (slot)
        {
            case kRenderImageFilterMethod:
                return CheckParameters(method, {{Common(kCommonRenderTexture), "RenderTexture"}, {Common(kCommonRenderTexture), "RenderTexture"}}) ? method : nullptr;
            case kSerializeNetworkViewMethod:
                // The message info is optional: one parameter is checked against BitStream alone,
                // any other count against the pair.
                if (GetMethodParameterCount(method) == 1)
                    return CheckParameters(method, {{Common(kCommonBitStream), "BitStream"}}) ? method : nullptr;
                return CheckParameters(method, {{Common(kCommonBitStream), "BitStream"}, {Common(kCommonNetworkMessageInfo), "NetworkMessageInfo"}}) ? method : nullptr;
            case kNetworkInstantiateMethod:
                return CheckParameters(method, {{Common(kCommonNetworkMessageInfo), "NetworkMessageInfo"}}) ? method : nullptr;
            case kAudioFilterReadMethod:
                return CheckParameters(method, {{Common(kCommonSingleArray), "Single[]"}, {Common(kCommonSystemInt32), "Int32"}}) ? method : nullptr;
            default:
                break;
        }
        const char* name = kCallbackNames[slot];
        if (GetMethodParameterCount(method) != 0)
        {
            Log(std::string("Script error: ") + name + "() can not take parameters.");
            return nullptr;
        }
        ScriptingClassPtr returned = GetMethodReturnClass(method);
        if (returned == nullptr || returned != Common(kCommonIEnumerator))
            return method;
        if (slot == kStartMethod || slot == kMainMethod)
            return nullptr;
        if (slot == kCoroutineStartMethod || slot == kCoroutineMainMethod)
            return method;
        Log(std::string("Script error: ") + name + "() can not be a coroutine.");
        return nullptr;
    }
};

bool IsGenericClass(ScriptingClassPtr klass)
{
    // An instantiation shows in its type code; an open definition is caught by the backtick in its
    // name, as in List`1.
    return mono_type_get_type(mono_class_get_type(klass)) == MONO_TYPE_GENERICINST || strchr(mono_class_get_name(klass), '`') != nullptr;
}
} // namespace

void SetRPCRegistrationCallback(RPCRegistrationCallback* callback)
{
    gRPCRegistrationCallback = callback;
}

MonoScriptCache* MonoScriptCache::Create(ScriptingClassPtr klass, MonoScript* script)
{
    MonoScriptCache* cache = new MonoScriptCache();
    cache->klass = klass;
    // The early returns from here on leave the method map and the slots empty, so check the script
    // type before indexing a slot.
    if (klass == nullptr)
    {
        cache->scriptType = kScriptTypeClassMissing;
        return cache;
    }
    // Static classes and interfaces carry the abstract flag too and end here.
    if ((mono_class_get_flags(klass) & MONO_TYPE_ATTR_ABSTRACT) != 0)
    {
        cache->scriptType = kScriptTypeClassIsAbstract;
        return cache;
    }
    if (IsGenericClass(klass))
    {
        cache->scriptType = kScriptTypeClassIsGeneric;
        return cache;
    }
    ScriptingManager& manager = GetScriptingManager();
    if (IsScriptingSubclassOf(klass, manager.GetCommonClass(kCommonMonoBehaviour)))
        cache->scriptType = kScriptTypeMonoBehaviourDerived;
    else if (IsScriptingSubclassOf(klass, manager.GetCommonClass(kCommonScriptableObject)))
        cache->scriptType = kScriptTypeScriptableObjectDerived;
    else
    {
        cache->scriptType = kScriptTypeClassNotDerived;
        return cache;
    }

    // Methods are keyed by name alone, so overloads share a key and a slot lookup sees just one of
    // them.
    std::vector<ScriptingMethodPtr> methods;
    manager.GetScriptingMethodRegistry().GetMethods(klass, kScriptingMethodInstanceOnly, methods);
    for (ScriptingMethodPtr method : methods)
        cache->methodMap.emplace(GetMethodName(method), method);

    MessageHandler* messages = GameObject::GetMessageHandlerPointer();
    const int messageCount = messages != nullptr ? messages->GetMessageCount() : 0;
    // Slots start null, which means not handled. Message i sits at kMessageMethodSlotBase + i, so
    // message 3 is three past the first message slot. The size is fixed now: a message registered
    // later has no slot in this table.
    cache->methods.assign(size_t(kMessageMethodSlotBase + messageCount), nullptr);

    const CacheBuild build{manager, script != nullptr ? script->GetInstanceID() : 0};
    for (int slot = 0; slot < kCallbackSlotCount; ++slot)
    {
        if (ScriptingMethodPtr method = cache->FindMethod(kCallbackNames[slot]))
            cache->methods[size_t(slot)] = build.CheckCallback(slot, method);
    }
    for (int i = 0; i < messageCount; ++i)
    {
        // A message not marked for scripts keeps its slot null even when the class has a method of
        // that name.
        const MessageIdentifier& message = messages->MessageIDToIdentifier(i);
        if ((message.options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        ScriptingMethodPtr method = cache->FindMethod(message.messageName);
        if (method != nullptr && build.CheckMessage(method, message))
            cache->methods[size_t(kMessageMethodSlotBase + i)] = method;
    }

    ScriptingClassPtr rpc = manager.GetCommonClass(kCommonRPC);
    if (gRPCRegistrationCallback != nullptr && rpc != nullptr)
    {
        // The name handed over is the map's own key text, so the pointer is good only while this
        // table lives.
        for (const auto& entry : cache->methodMap)
        {
            if (MethodHasAttribute(entry.second, rpc))
                gRPCRegistrationCallback(entry.first.c_str());
        }
    }
    return cache;
}

// The caller must already hold a reference, or the table could be deleted before the count rises.
void MonoScriptCache::Retain()
{
    refCount.fetch_add(1, std::memory_order_acq_rel);
}

// fetch_sub returns the count before the drop: with two holders, the first Release sees 2 and
// keeps the table, the second sees 1 and deletes it. Acquire-release order makes the other
// holders' earlier writes visible to the one that deletes.
void MonoScriptCache::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

ScriptingMethodPtr MonoScriptCache::FindMethod(const char* name) const
{
    auto found = methodMap.find(name);
    return found != methodMap.end() ? found->second : nullptr;
}
