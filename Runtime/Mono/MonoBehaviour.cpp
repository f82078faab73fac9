/*
 * Ties an engine component to a managed script instance: it makes or adopts the instance from the
 * script asset's cache, links the two both ways and turns engine events into managed calls.
 * SetScript rebuilds the instance; CompleteLoad and EnterUpdateList deliver the first callbacks
 * and join the per-phase lists, which LeaveUpdateList undoes. Callbacks are looked up by slot in
 * the script cache, so a missing instance, cache or method simply means no call. A script may
 * destroy its behaviour inside a callback, which is why the instance is kept on the stack and
 * asked through IsAlive afterwards.
 */
#include "Runtime/Mono/MonoBehaviour.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptComponentHelpers.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The pending Start is due at once: it runs in the first delayed-call pass that comes, whatever
// the game time.
const float kPendingStartDelay = -10.0f;
// A pending Start may also run in the startup frame. kInvokeMode below leaves that bit out, so
// delayed invokes wait for a fixed or dynamic frame.
const int kPendingStartMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate |
                              DelayedCallManager::kRunStartupFrame;
const int kInvokeMode = DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate;
// The event type of a used GUI event.
const int kUsedGUIEvent = 12;
const int kCameraClassID = 20;

// After a call that may have destroyed this behaviour, only the instance (held on the stack, which
// the collector scans) tells: its cached pointer is cleared when the engine object goes.
bool IsAlive(ScriptingObjectPtr instance)
{
    return instance != nullptr && GetCachedPtrFromManagedObject(instance) != nullptr;
}

void PendingStartCall(Object* object, void*)
{
    static_cast<MonoBehaviour*>(object)->CallPendingStart();
}

// userData is the name copied by InvokeDelayed. The instance may have gone since the call was
// scheduled, and then nothing happens. The method is looked up again each time the call fires.
void InvokeCall(Object* object, void* userData)
{
    MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(object);
    if (behaviour.GetInstance() != nullptr)
        behaviour.CallMethodByName(static_cast<const char*>(userData));
}

// Must be free, because InvokeDelayed makes the name with strdup. The delayed-call manager
// receives this function together with the name it belongs to.
void FreeInvokeName(void* userData)
{
    free(userData);
}

// Compares the text and not the pointers: a scheduled call holds its own copy of the name, so the
// pointer a canceller passes is a different one.
bool InvokeNameEquals(void* callUserData, void* cancelUserData)
{
    return strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(cancelUserData)) == 0;
}

void ImageFilterCall(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    static_cast<MonoBehaviour*>(behaviour)->CallOnRenderImage(source, destination);
}

void HandleMessage(Object* receiver, int messageID, MessageData& data)
{
    static_cast<MonoBehaviour*>(receiver)->HandleNativeMessage(messageID, data);
}

bool CanHandleMessage(Object* receiver, int messageID, MessageData&)
{
    return static_cast<MonoBehaviour*>(receiver)->CanHandleNativeMessage(messageID);
}

int ScriptComponentExecutionOrder(Object& scriptComponent)
{
    return static_cast<MonoBehaviour&>(scriptComponent).GetExecutionOrder();
}

// The handlers get plain Object references and cast them to MonoBehaviour without a check. That
// holds because they are registered for this class ID alone.
void InitializeMonoBehaviourClass()
{
    GameObject::RegisterAllMessagesHandler(ClassID(MonoBehaviour), &HandleMessage, &CanHandleMessage);
    RegisterFieldRename("GUISkin", "customStyles", "m_CustomStyles");
    SetScriptExecutionOrderFunction(&ScriptComponentExecutionOrder);
}

void CleanupMonoBehaviourClass()
{
    SetScriptExecutionOrderFunction(nullptr);
}

const char* MissingScriptWarning()
{
    return "The referenced script on this Behaviour is missing!";
}

DelayedCallManager* DelayedCalls()
{
    return GetDelayedCallManagerPtr();
}

// The one argument of a native message, as the method's parameter takes it: value parameters get a
// pointer to the value, reference parameters an object (values boxed for a System.Object parameter).
struct MessageArgument
{
    int32_t intValue = 0;
    MonoBoolean boolValue = 0;
    float floatValue = 0.0f;
    // For value arguments this points at one of the fields above, so the struct has to stay in
    // place until the managed call has returned.
    void* pointer = nullptr;
};

// A float or double message argument for an int parameter: truncated toward zero, values beyond
// the int range clamped to its ends, NaN 0.
int32_t ClampToInt32(double value)
{
    // NaN is tested first because it fails both range comparisons and would reach the cast, which
    // is undefined for it. Examples: 3.9 gives 3, -3.9 gives -3, and 1e10 gives 2147483647.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return int32_t(value);
}

// Reads parameter 0 without asking whether there is one. HandleNativeMessage calls it only after
// it has seen that the method takes exactly one parameter.
bool ParameterIsReference(ScriptingMethodPtr method)
{
    const int code = GetMethodParameterTypeCode(method, 0);
    return code == MONO_TYPE_OBJECT || code == MONO_TYPE_CLASS || code == MONO_TYPE_STRING || code == MONO_TYPE_SZARRAY;
}
} // namespace

// One embedded node for each list lets the behaviour sit in several lists at the same time, and
// each node is given its owner here.
MonoBehaviour::MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this), m_GUINode(this), m_RenderObjectNode(this)
{
}

// The instance is detached before the coroutines stop, so GetCallback and IsInstanceAlive already
// answer no while they are torn down. The nodes are members of this object: a list that still held
// one after this point would lead its next pass into freed memory.
MonoBehaviour::~MonoBehaviour()
{
    LockObjectCreation();
    ReleaseMonoInstance();
    StopAllCoroutines();
    UnlockObjectCreation();
    const GUIStateHooks* gui = GetGUIStateHooks();
    if (m_GUIState != nullptr && gui != nullptr && gui->deleteObjectState != nullptr)
        gui->deleteObjectState(m_GUIState);
    m_GUIState = nullptr;
    DestroyAudioCustomFilter(m_AudioFilter);
    m_AudioFilter = nullptr;
    UnlinkListNodes();
}

// The order is base data, script reference, name, then the instance's own fields. The reference
// goes through a local copy so that the old and new scripts can be compared, and SetScript runs
// before the fields are transferred: they need an instance of the new class to go into.
template<class TransferFunction>
void MonoBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    PPtr<MonoScript> script = m_Script;
    transfer.Transfer(script, "m_Script");
    transfer.Transfer(m_Name, "m_Name", 1);
    transfer.Align();
    // A plain read always applies the script. A reference remap has its own test, since a changed
    // ID counts there only when the transfer writes back.
    bool applyScript = transfer.IsReading();
    if constexpr (std::is_same<TransferFunction, RemapPPtrTransfer>::value)
        applyScript = transfer.IsWritingBack();
    // Skipping the unchanged case also keeps a null reference read into a behaviour without a
    // script from reaching the warning at the top of SetScript.
    if (applyScript && script != m_Script)
        SetScript(script);
    if (ScriptingObjectPtr instance = GetInstance())
        TransferScriptInstance(transfer, instance, GetClass());
}

IMPLEMENT_CLASS_WITH_INIT(MonoBehaviour, &InitializeMonoBehaviourClass, nullptr, &CleanupMonoBehaviourClass)
IMPLEMENT_OBJECT_SERIALIZE(MonoBehaviour)

// ---- Names ----

const char* MonoBehaviour::GetName() const
{
    // On a game object the name belongs to the game object. m_Name serves behaviours that have
    // none, such as scriptable objects, and SetName makes the same choice.
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return m_Name.c_str();
}

void MonoBehaviour::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
    else
        m_Name = name != nullptr ? name : "";
}

// ---- Script and instance ----

bool MonoBehaviour::IsInstanceAlive() const
{
    return IsAlive(GetInstance());
}

ScriptingClassPtr MonoBehaviour::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr;
}

int MonoBehaviour::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
}

bool MonoBehaviour::IsScriptableObjectKind() const
{
    // Without a script cache the type is kScriptTypeNotInitialized, so the answer is no until
    // RebuildMonoInstance has found the script's cache.
    const int type = GetScriptType();
    return type == kScriptTypeScriptableObjectDerived || type == kScriptTypeEditorScriptableObjectDerived;
}

std::string MonoBehaviour::GetScriptClassName() const
{
    MonoScript* script = m_Script;
    return script != nullptr ? script->GetClassName() : std::string();
}

std::string MonoBehaviour::GetScriptFullClassName() const
{
    MonoScript* script = m_Script;
    return script != nullptr ? script->GetScriptFullClassName() : std::string();
}

// A script that IDToPointer does not find, or an object of another class under that ID, counts as
// order 0.
int MonoBehaviour::GetExecutionOrder() const
{
    MonoScript* script = dynamic_cast<MonoScript*>(Object::IDToPointer(m_Script.GetInstanceID()));
    return script != nullptr ? script->GetExecutionOrder() : 0;
}

// Setting the script already in place does nothing beyond the warning for a null reference.
// Passing an existing managed object forces a rebuild even for the same script, because that
// object still has to be attached.
void MonoBehaviour::SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr existing)
{
    if (script == m_Script && existing == nullptr)
    {
        if (script.GetInstanceID() == 0)
            WarningStringObject(MissingScriptWarning(), GetInstanceID());
        return;
    }
    m_Script = script;
    const bool wasAdded = IsAddedToManager();
    // The behaviour leaves its lists while the old instance and cache still stand, since
    // LeaveUpdateList asks them which callbacks there are to undo. Entering again after the
    // rebuild links it by the callbacks of the new class.
    if (wasAdded)
        LeaveUpdateList();
    RebuildMonoInstance(existing);
    if (wasAdded)
        EnterUpdateList();
}

// Gives up the old instance, takes the script's cache and attaches an instance. The warning paths
// below return without one, but a cache already taken is kept, so GetScriptType still tells why:
// an abstract class, for example, reports kScriptTypeClassIsAbstract.
void MonoBehaviour::RebuildMonoInstance(ScriptingObjectPtr existing)
{
    ReleaseMonoInstance();

    // Scene files name scripts that live in earlier files: the reference is resolved as any holder
    // resolves one, reading the script asset when it is not in memory yet.
    MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDToObjectThreadSafe(m_Script.GetInstanceID()));
    int type = kScriptTypeNotInitialized;
    if (script != nullptr && script->GetScriptCache() != nullptr)
    {
        m_ScriptCache = script->GetScriptCache();
        // This behaviour holds its own reference to the cache, given back in ReleaseMonoInstance.
        // The class and the method slots used by the callbacks are read through it.
        m_ScriptCache->Retain();
        type = m_ScriptCache->scriptType;
    }

    if (script == nullptr)
    {
        WarningStringObject(MissingScriptWarning(), GetInstanceID());
        return;
    }
    const char* className = script->GetClassName().c_str();
    switch (type)
    {
        case kScriptTypeClassIsAbstract:
            WarningStringObject(Format("The class in script file named '%s' is abstract. Change script to be not abstract!", className), GetInstanceID());
            return;
        case kScriptTypeClassMissing:
            WarningStringObject(Format("The class defined in script file named '%s' does not match the file name!", script->GetName()), GetInstanceID());
            return;
        case kScriptTypeClassNotDerived:
            WarningStringObject(Format("The class defined in the script file named '%s' is not derived from MonoBehaviour or ScriptableObject!", script->GetName()),
                                GetInstanceID());
            return;
        case kScriptTypeNotInitialized:
            WarningStringObject(Format("The class in script file named '%s' is not yet initialized!", className), GetInstanceID());
            return;
        case kScriptTypeMonoBehaviourDerived:
        case kScriptTypeScriptableObjectDerived:
        case kScriptTypeEditorScriptableObjectDerived:
            break;
        // A type not named above leaves the behaviour without an instance and logs nothing.
        default:
            return;
    }

    // An object handed in by the caller is only attached. Its constructor is not run here, as that
    // would reset fields already set.
    if (existing != nullptr)
    {
        AttachManagedWrapper(existing, this);
    }
    else
    {
        MonoManager* manager = GetMonoManagerPtr();
        ScriptingObjectPtr instance = manager != nullptr ? manager->CreateInstanceOfClass(m_ScriptCache->klass) : nullptr;
        if (instance == nullptr)
        {
            WarningStringObject(Format("The script behaviour '%s' could not be instantiated!", className), GetInstanceID());
            return;
        }
        // Attached before the constructor runs, so that field initializers and constructor code
        // which reach for the engine object already find it. If the constructor throws, the
        // exception is logged and the instance stays attached.
        AttachManagedWrapper(instance, this);
        // Field initializers run here, before any callback.
        ScriptingObjectPtr exception = nullptr;
        RunDefaultConstructor(instance, &exception);
        if (exception != nullptr)
            LogManagedException(exception, GetInstanceID(), "");
    }
}

void MonoBehaviour::ReleaseMonoInstance()
{
    if (ScriptingObjectPtr instance = GetInstance())
    {
        // The native fields lie straight after the managed object header. Clearing them makes
        // IsAlive answer no for code that still holds the instance, for the managed object itself
        // can live on as long as scripts refer to it. This has to come before the cached object is
        // dropped, the source of the instance pointer.
        ManagedObjectFields& fields = *reinterpret_cast<ManagedObjectFields*>(reinterpret_cast<char*>(instance) + kManagedObjectHeaderSize);
        fields.instanceID = 0;
        fields.cachedPtr = nullptr;
        SetCachedScriptingObject(nullptr);
    }
    if (m_ScriptCache != nullptr)
    {
        m_ScriptCache->Release();
        m_ScriptCache = nullptr;
    }
}

// ---- Life cycle ----

bool MonoBehaviour::IsGameObjectActive() const
{
    // Resolving the reference may load the game object. No game object counts as inactive, so a
    // scriptable object is never active by this test and callers ask IsScriptableObjectKind
    // separately.
    GameObject* gameObject = GetGameObjectReference().Get();
    return gameObject != nullptr && gameObject->IsActive();
}

bool MonoBehaviour::HasStartOrMain() const
{
    return HasCallback(kCoroutineStartMethod) || HasCallback(kCoroutineMainMethod);
}

// Null stands alike for a missing instance, a missing cache and a class without the method.
// CallCallback passes that null on to CallMethod, which ignores it, so a slot can be called
// without asking HasCallback first.
ScriptingMethodPtr MonoBehaviour::GetCallback(int slot) const
{
    return GetInstance() != nullptr && m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr;
}

void MonoBehaviour::CallCallback(int slot)
{
    CallMethod(GetCallback(slot));
}

// Runs the validate callback and, where it is due here, Awake, before the base class completes the
// load. Once a callback has destroyed the behaviour the method returns at once, without the base
// call, because this object must not be touched any more.
void MonoBehaviour::CompleteLoad(int mode)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetSupportedMessagesDirty();

    if (ScriptingObjectPtr instance = GetInstance())
    {
        // Bit 0 of mode turns the validate callback off. CreateScriptComponentForScript passes 4,
        // and 4 & 1 is 0, so a newly made component gets it.
        if ((mode & 1) == 0 && HasCallback(kValidateMethod) && (IsScriptableObjectKind() || GetGameObject() != nullptr))
        {
            CallCallback(kValidateMethod);
            if (!IsAlive(instance))
                return;
        }
        const bool active = IsGameObjectActive();
        // Awake runs here for a disabled behaviour on an active game object and for a scriptable
        // object. An enabled behaviour on an active game object is left to EnterUpdateList. One on
        // an inactive game object gets no Awake from here, enabled or not.
        if (!(GetEnabled() && active) && !m_AwakeCalled && (active || IsScriptableObjectKind()))
        {
            const bool scriptableObject = IsScriptableObjectKind();
            // Set before the call, so that anything Awake triggers which comes back here or to
            // EnterUpdateList does not run it a second time.
            m_AwakeCalled = true;
            CallCallback(kAwakeMethod);
            if (!IsAlive(instance))
                return;
            if (scriptableObject)
            {
                CallCallback(kEnableMethod);
                if (!IsAlive(instance))
                    return;
            }
        }
    }
    Super::CompleteLoad(mode);
}

// Schedules Start, links the nodes for the callbacks the class has, then runs Awake if it is still
// due and the enable callback, and last sets up the image and audio filters. Without an instance
// there is nothing to join.
void MonoBehaviour::EnterUpdateList()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;

    // Start is reached by two routes: this delayed call, and the update, render and GUI calls,
    // which run CallPendingStart before their own callback. Whichever comes first sets
    // m_StartCalled, and the other then does nothing.
    if (HasStartOrMain() && DelayedCalls() != nullptr)
        DelayedCalls()->CallDelayed(&PendingStartCall, PPtr<Object>(this), kPendingStartDelay, nullptr, 0.0f, nullptr, kPendingStartMode);

    // The three update lists take the script's execution order. The render-object and GUI lists
    // are joined at the end, whatever the order.
    const int order = GetExecutionOrder();
    if (HasCallback(kUpdateMethod))
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
    if (HasCallback(kFixedUpdateMethod))
        GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, order);
    if (HasCallback(kLateUpdateMethod))
        GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, order);
    if (HasCallback(kRenderObjectMethod))
        GetRenderObjectBehaviours().PushBack(m_RenderObjectNode);
    if (HasCallback(kGUIMethod))
        GetGUIBehaviours().PushBack(m_GUINode);

    // The nodes are linked before the first callback, so a LeaveUpdateList that happens inside
    // Awake or the enable callback finds them and unlinks them. The alive-and-enabled test after
    // each call then keeps the filters below from being set up for a behaviour that has just left.
    if (!m_AwakeCalled)
    {
        m_AwakeCalled = true;
        CallCallback(kAwakeMethod);
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }
    if (HasCallback(kEnableMethod) && IsGameObjectActive())
    {
        CallCallback(kEnableMethod);
        if (!IsAlive(instance) || !GetEnabled())
            return;
    }

    if (HasCallback(kRenderImageFilterMethod))
        SetImageFilterRegistered(true);

    if (HasCallback(kAudioFilterReadMethod))
    {
        // The filter is made once and outlives a disable: LeaveUpdateList only sets its bypass,
        // entering again lifts it, and the destructor destroys it.
        if (m_AudioFilter == nullptr && IsGameObjectActive())
            m_AudioFilter = CreateAudioCustomFilter(*this);
        SetAudioCustomFilterBypass(m_AudioFilter, false);
    }
}

// Makes the filter on demand, ahead of or outside EnterUpdateList, and leaves its bypass setting
// alone. The result is null when none was made before and the class has no audio callback or the
// game object is inactive.
AudioCustomFilter* MonoBehaviour::GetOrCreateAudioCustomFilter()
{
    if (m_AudioFilter == nullptr && HasCallback(kAudioFilterReadMethod) && IsGameObjectActive())
        m_AudioFilter = CreateAudioCustomFilter(*this);
    return m_AudioFilter;
}

// The nodes are unlinked first, with or without an instance, because everything after that can
// return early or run script code. Each later step asks IsAlive again, since the disable callbacks
// may destroy the behaviour.
void MonoBehaviour::LeaveUpdateList()
{
    UnlinkListNodes();
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;

    // Done ahead of the disable callbacks: it looks up the camera through the game object, which
    // script code could have destroyed by then.
    if (HasCallback(kRenderImageFilterMethod))
        SetImageFilterRegistered(false);

    // The disable callbacks are for behaviours whose Awake has run. One that leaves the lists
    // before that gets neither of them.
    if (IsAlive(instance) && m_AwakeCalled && HasCallback(kDisableMethod))
        CallCallback(kDisableMethod);
    if (IsAlive(instance) && m_AwakeCalled && HasCallback(kDisableInternalMethod))
        CallCallback(kDisableInternalMethod);
    if (!IsAlive(instance))
        return;
    // A Start that is still waiting is taken out of the delayed calls but m_StartCalled stays
    // unset, so the next EnterUpdateList schedules it anew and it can still run once.
    if (HasStartOrMain() && DelayedCalls() != nullptr)
        DelayedCalls()->CancelCallDelayed(GetInstanceID(), &PendingStartCall);
    SetAudioCustomFilterBypass(m_AudioFilter, true);
}

// The filter belongs to a camera on the same game object. Without a game object or a camera, both
// registering and removing do nothing.
void MonoBehaviour::SetImageFilterRegistered(bool registered)
{
    GameObject* gameObject = GetGameObject();
    Component* camera = gameObject != nullptr ? gameObject->FindComponentByClassID(kCameraClassID) : nullptr;
    if (camera == nullptr)
        return;
    ImageFilter filter = {this, &ImageFilterCall, false, false};
    if (registered)
    {
        // The two flags come from attributes on the script's method and are filled in for
        // registering only. Removal passes them as false whatever was registered.
        MonoManager* manager = GetMonoManagerPtr();
        ScriptingMethodPtr method = GetCallback(kRenderImageFilterMethod);
        if (manager != nullptr)
        {
            filter.transformsToLDR = MethodHasAttribute(method, manager->GetCommonClass(kCommonImageEffectTransformsToLDR));
            filter.opaque = MethodHasAttribute(method, manager->GetCommonClass(kCommonImageEffectOpaque));
        }
        AddImageFilter(*camera, filter);
    }
    else
        RemoveImageFilter(*camera, filter);
}

void MonoBehaviour::UnlinkListNodes()
{
    m_UpdateNode.RemoveFromList();
    m_FixedUpdateNode.RemoveFromList();
    m_LateUpdateNode.RemoveFromList();
    m_GUINode.RemoveFromList();
    m_RenderObjectNode.RemoveFromList();
}

// Runs Main and then Start, once in the life of the behaviour. The flag is set before the calls,
// so neither an exception nor a nested update callback brings them round again. Both go through
// the coroutine path, which hands a returned object on to StartCoroutineChecked.
void MonoBehaviour::CallPendingStart()
{
    if (m_StartCalled)
        return;
    m_StartCalled = true;
    ScriptingObjectPtr instance = GetInstance();
    if (ScriptingMethodPtr main = GetCallback(kCoroutineMainMethod))
    {
        InvokeMethodOrCoroutineChecked(main, nullptr);
        if (!IsAlive(instance))
            return;
    }
    if (ScriptingMethodPtr start = GetCallback(kCoroutineStartMethod))
        InvokeMethodOrCoroutineChecked(start, nullptr);
}

// The update callbacks share one shape: the pending Start first, then the callback while the
// behaviour lives on an active game object.
#define ILVAR_SCRIPT_UPDATE_CALL(SLOT)                                      \
    ScriptingObjectPtr instance = GetInstance();                           \
    if (instance == nullptr)                                               \
        return;                                                            \
    CallPendingStart();                                                    \
    if (IsAlive(instance) && HasCallback(SLOT) && IsGameObjectActive())    \
        CallCallback(SLOT);

// The same shape for the callbacks the behaviour managers run every frame, looking the method up
// once and calling it straight when it takes no arguments. Always inline: each phase's entry below
// is its own copy, with its slot fixed, and the passes call nothing more per behaviour.
[[gnu::always_inline]] inline void MonoBehaviour::CallUpdateCallback(int slot)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    if (!m_StartCalled)
    {
        CallPendingStart();
        // Start may have destroyed the behaviour or replaced its instance: ask again.
        if (!IsAlive(instance))
            return;
        instance = GetInstance();
    }
    // Otherwise nothing ran since the instance was read.
    else if (GetCachedPtrFromManagedObject(instance) == nullptr)
        return;
    // The same lookup as GetCallback, written out because the instance is already at hand. The
    // cache is read after Start, which may have changed the script.
    ScriptingMethodPtr method = instance != nullptr && m_ScriptCache != nullptr ? m_ScriptCache->GetMethod(slot) : nullptr;
    if (method == nullptr)
        return;
    // A resolved game object's cached state is the common case, answered inline; the rest goes
    // the general way (resolving the reference may load the game object, so the instance is asked
    // again after it).
    const GameObject* gameObject = GetGameObjectReference().GetResolvedPointer();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        if (!IsGameObjectActive())
            return;
        instance = GetInstance();
    }
    if (method->parameterCount == 0)
        InvokeNoArgsChecked(method, instance, this);
    else
        CallMethod(method);
}

void MonoBehaviour::Update()
{
    CallUpdateCallback(kUpdateMethod);
}

void MonoBehaviour::FixedUpdate()
{
    CallUpdateCallback(kFixedUpdateMethod);
}

void MonoBehaviour::LateUpdate()
{
    CallUpdateCallback(kLateUpdateMethod);
}

void MonoBehaviour::CallOnRenderObject()
{
    ILVAR_SCRIPT_UPDATE_CALL(kRenderObjectMethod)
}

#undef ILVAR_SCRIPT_UPDATE_CALL

void MonoBehaviour::CallOnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return;
    CallPendingStart();
    ScriptingMethodPtr method = GetCallback(kRenderImageFilterMethod);
    if (!IsAlive(instance) || method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.object = instance;
    invocation.logContext = this;
    invocation.AddObject(GetManagedWrapper(reinterpret_cast<Object*>(source)));
    invocation.AddObject(GetManagedWrapper(reinterpret_cast<Object*>(destination)));
    invocation.InvokeChecked();
}

void MonoBehaviour::Deactivate(int mode)
{
    StopAllCoroutines();
    Super::Deactivate(mode);
}

bool MonoBehaviour::PrepareRemoval()
{
    // The flag is never cleared here, so a destroy or disable callback that asks for the same
    // behaviour to be destroyed again ends in this error and gets false.
    if (m_BeingDestroyed)
    {
        ErrorStringObject("DestroyImmediate should not be called on the same game object when destroying a MonoBehaviour", GetInstanceID());
        return false;
    }
    m_BeingDestroyed = true;
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr)
        return true;
    if (!m_AwakeCalled)
        return false;
    // A scriptable object does not sit in the update lists, so its disable callbacks are called
    // from here. A component gets them from LeaveUpdateList.
    if (IsScriptableObjectKind())
    {
        CallCallback(kDisableMethod);
        if (IsAlive(instance))
            CallCallback(kDisableInternalMethod);
    }
    if (IsAlive(instance))
        CallCallback(kDestroyMethod);
    return true;
}

// Unloading calls the two disable callbacks but, unlike PrepareRemoval, no destroy callback. The
// result says whether the instance is still alive afterwards; it is also false when there was no
// instance or no script to begin with.
bool MonoBehaviour::WillUnloadScriptableObject()
{
    ScriptingObjectPtr instance = GetInstance();
    if (instance == nullptr || m_Script.GetInstanceID() == 0)
        return false;
    if (IsScriptableObjectKind())
    {
        CallCallback(kDisableMethod);
        if (IsAlive(instance))
            CallCallback(kDisableInternalMethod);
    }
    return IsAlive(instance);
}

int MonoBehaviour::QueryMessageMask()
{
    if (GetInstance() == nullptr)
        return 0;
    int mask = 0;
    // Message methods take the slots from kMessageMethodSlotBase upward, one for each message ID.
    // The sign test matters: an ID of -1 would otherwise read the slot just below the base, which
    // belongs to something else.
    const auto handles = [&](const MessageIdentifier& message) {
        return message.messageID >= 0 && HasCallback(kMessageMethodSlotBase + message.messageID);
    };
    if (handles(kOnCollisionStay))
        mask |= kScriptHandlesCollisionStay;
    // Enter and exit share one bit, so a script that has only one of the two methods sets it as
    // well.
    if (handles(kOnCollisionEnter) || handles(kOnCollisionExit))
        mask |= kScriptHandlesCollisionEnterExit;
    if (handles(kOnWillRenderObject))
        mask |= kScriptHandlesWillRenderObject;
    if (handles(kOnAnimatorMove))
        mask |= kScriptHandlesAnimatorMove;
    if (handles(kOnAnimatorIK))
        mask |= kScriptHandlesAnimatorIK;
    return mask;
}

// ---- Calls ----

ScriptingMethodPtr MonoBehaviour::FindMethod(const char* name) const
{
    if (GetInstance() == nullptr || m_ScriptCache == nullptr)
        return nullptr;
    return m_ScriptCache->FindMethod(name);
}

ScriptingObjectPtr MonoBehaviour::CallMethod(ScriptingMethodPtr method)
{
    if (method == nullptr)
        return nullptr;
    // The per-frame callbacks take no arguments: their call needs no argument buffers, and checks
    // and invokes as the padded call would.
    if (method->parameterCount == 0)
        return InvokeNoArgsChecked(method, GetInstance(), this);
    ScriptingInvocation invocation(method);
    invocation.object = GetInstance();
    invocation.logContext = this;
    // The caller has no arguments to give, so the list is brought to the number the method
    // declares before the runtime reads it.
    invocation.AdjustArgumentCount();
    return invocation.InvokeChecked();
}

bool MonoBehaviour::CallMethodByName(const char* name)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr klass = GetClass();
    if (manager == nullptr || klass == nullptr || GetInstance() == nullptr)
        return false;
    // Asks for a method without parameters, so one of the same name that needs arguments is not
    // called. The result says that a method was found and not that it ran without an exception.
    // Nothing of this object is used after the call, which may have destroyed it.
    ScriptingMethodPtr method = manager->GetScriptingMethodRegistry().GetMethod(klass, name, kScriptingMethodNoParameters);
    if (method == nullptr)
        return false;
    CallMethod(method);
    return true;
}

// Picks the way to call by parameter count. A method without parameters is invoked directly; one
// with a single parameter gets its argument matched or converted here, or else goes through the
// managed helper; the remaining cases log an error. An exception is handed back through the
// pointer and not logged, so the caller decides what to do with it.
ScriptingObjectPtr MonoBehaviour::InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception)
{
    *exception = nullptr;
    ScriptingObjectPtr instance = GetInstance();
    if (method == nullptr || instance == nullptr || !CheckScriptingThreadAttached())
        return nullptr;

    // An argument given to a method that takes none is dropped without a message.
    const int parameterCount = method->parameterCount;
    if (parameterCount == 0)
        return mono_runtime_invoke(method->monoMethod, instance, nullptr, exception);

    if (parameterCount == 1 && argument != nullptr)
    {
        const int parameterCode = GetMethodParameterTypeCode(method, 0);
        MonoClass* parameterClass = GetMethodParameterClass(method, 0);
        MonoClass* argumentClass = mono_object_get_class(argument);
        const int argumentCode = mono_type_get_type(mono_class_get_type(argumentClass));
        // Holds a converted number. The runtime takes value arguments by pointer, so the storage
        // must last until the invoke and is declared outside the branches that fill it.
        union {
            double d;
            float f;
            int32_t i;
        } converted{};
        // Stays null when no match is found here, which sends the call to the managed helper.
        // Numbers are converted only among int, float and double: a boxed int 3 for a float
        // parameter passes 3.0f, and a boxed double 2.7 for an int parameter passes 2. A boxed
        // byte for an int parameter is left to the helper.
        void* passed = nullptr;
        // The type codes from MONO_TYPE_BOOLEAN to MONO_TYPE_R8 are consecutive: bool, char, the
        // integers of 8 to 64 bits, float and double. Two comparisons therefore cover all the
        // primitives.
        if (parameterCode >= MONO_TYPE_BOOLEAN && parameterCode <= MONO_TYPE_R8)
        {
            // Only a boxed primitive has a value to unbox; anything else goes to the managed side.
            void* value = argumentCode >= MONO_TYPE_BOOLEAN && argumentCode <= MONO_TYPE_R8 ? mono_object_unbox(argument) : nullptr;
            if (value == nullptr)
                passed = nullptr;
            else if (argumentCode == parameterCode)
                passed = value;
            else if (parameterCode == MONO_TYPE_R8 && (argumentCode == MONO_TYPE_R4 || argumentCode == MONO_TYPE_I4))
            {
                converted.d = argumentCode == MONO_TYPE_R4 ? double(*static_cast<float*>(value)) : double(*static_cast<int32_t*>(value));
                passed = &converted;
            }
            else if (parameterCode == MONO_TYPE_R4 && (argumentCode == MONO_TYPE_R8 || argumentCode == MONO_TYPE_I4))
            {
                converted.f = argumentCode == MONO_TYPE_R8 ? float(*static_cast<double*>(value)) : float(*static_cast<int32_t*>(value));
                passed = &converted;
            }
            else if (parameterCode == MONO_TYPE_I4 && (argumentCode == MONO_TYPE_R8 || argumentCode == MONO_TYPE_R4))
            {
                // Clamped because a plain cast of a value outside the int range is undefined in
                // C++: a boxed 1e10 arrives as 2147483647.
                converted.i = ClampToInt32(argumentCode == MONO_TYPE_R8 ? *static_cast<double*>(value) : double(*static_cast<float*>(value)));
                passed = &converted;
            }
        }
        else if (parameterCode == MONO_TYPE_STRING)
            passed = argumentCode == MONO_TYPE_STRING ? argument : nullptr;
        else if (parameterCode == MONO_TYPE_OBJECT)
            passed = argument;
        else if (parameterCode == MONO_TYPE_VALUETYPE)
            passed = argumentClass == parameterClass ? mono_object_unbox(argument) : nullptr;
        else if (parameterCode == MONO_TYPE_CLASS)
            passed = parameterClass != nullptr && mono_class_is_subclass_of(argumentClass, parameterClass, 0) ? argument : nullptr;

        if (passed != nullptr)
        {
            // By the runtime's convention an element is the object itself for a reference
            // parameter and a pointer to the raw value for a value parameter. The branches above
            // have already chosen the right form.
            void* arguments[1] = {passed};
            return mono_runtime_invoke(method->monoMethod, instance, arguments, exception);
        }
        // The helper is static, hence the null object in the invoke, and takes the instance, the
        // method name and the argument. If the manager or the helper is not there, the result is
        // null with no exception and no message.
        MonoManager* manager = GetMonoManagerPtr();
        ScriptingMethodPtr invokeMember = manager != nullptr ? manager->GetCommonMethod(kCommonInvokeMember) : nullptr;
        if (invokeMember == nullptr)
            return nullptr;
        void* arguments[3] = {instance, CreateManagedString(GetMethodName(method)), argument};
        return mono_runtime_invoke(invokeMember->monoMethod, nullptr, arguments, exception);
    }

    // Reached with two or more parameters, or with one parameter and a null argument. A method Foo
    // with two parameters, given one argument, reports "Calling function Foo with 1 parameter but
    // the function requires 2."
    const std::string detail = argument != nullptr ? Format("Calling function %s with 1 parameter but the function requires %d.", GetMethodName(method), parameterCount)
                                                   : Format("Calling function %s with no parameters but the function requires %d.", GetMethodName(method), parameterCount);
    ErrorStringObject(Format("Failed to call function %s of class %s\n", GetMethodName(method), GetScriptClassName().c_str()) + detail, GetInstanceID());
    return nullptr;
}

Coroutine* MonoBehaviour::InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeMethodOrCoroutine(method, argument, &exception);
    // The method may have destroyed the behaviour, so the ID for the log is read from the managed
    // object and not from this one. For the same reason a result starts a coroutine only while the
    // instance is alive.
    if (exception != nullptr)
    {
        LogManagedException(exception, GetInstanceIDFromManagedObject(instance), "");
        return nullptr;
    }
    if (result == nullptr || !IsAlive(instance))
        return nullptr;
    return StartCoroutineChecked(method, result);
}

// Finds the script's method for the message, turns the message data into the form its parameter
// takes, invokes it and hands a returned object to StartCoroutineChecked. A class without the
// method ends here early, before any conversion is done.
void MonoBehaviour::HandleNativeMessage(int messageIndex, MessageData& data)
{
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr method = instance != nullptr ? GetCallback(kMessageMethodSlotBase + messageIndex) : nullptr;
    if (method == nullptr)
        return;
    const MessageHandler* handler = GameObject::GetMessageHandlerPointer();
    if (handler == nullptr || messageIndex >= handler->GetMessageCount())
        return;
    const MessageIdentifier& message = handler->MessageIDToIdentifier(messageIndex);
    // A disabled behaviour still receives messages. Only those marked kOnlyEnabledScripts are held
    // back.
    if (!GetEnabled() && (message.options & MessageIdentifier::kOnlyEnabledScripts) != 0)
        return;

    MessageArgument argument;
    bool hasArgument = true;
    bool isValue = false;
    MonoClass* valueClass = nullptr;
    switch (data.type)
    {
        case kMessageParameterNone:
            hasArgument = false;
            break;
        case kMessageParameterInt:
            argument.intValue = data.GetInt();
            argument.pointer = &argument.intValue;
            isValue = true;
            valueClass = mono_get_int32_class();
            break;
        case kMessageParameterBool:
            argument.boolValue = data.GetBool() ? 1 : 0;
            argument.pointer = &argument.boolValue;
            isValue = true;
            valueClass = mono_get_boolean_class();
            break;
        case kMessageParameterFloatAsInt:
        {
            // The sender stored the float's bits in the low word.
            const UInt32 bits = UInt32(data.data);
            // Copies the bits and does not convert the number: 1065353216 (0x3F800000) becomes
            // 1.0f.
            memcpy(&argument.floatValue, &bits, sizeof(bits));
            argument.pointer = &argument.floatValue;
            isValue = true;
            valueClass = mono_get_single_class();
            break;
        }
        case kMessageParameterScriptObject:
        {
            MonoObject* object = static_cast<MonoObject*>(data.scriptParameter);
            MonoClass* parameterClass = GetMethodParameterClass(method, 0);
            // The runtime's invoke does not check the class of a reference argument, so a wrong
            // object would be used as if it had the parameter's fields. A null object passes, as
            // null fits every reference type.
            if (object != nullptr && parameterClass != nullptr && !mono_class_is_subclass_of(mono_object_get_class(object), parameterClass, 0))
            {
                ErrorStringObject(Format("%s couldn't be called because the expected parameter %s doesn't match %s.", GetMethodName(method),
                                         mono_class_get_name(parameterClass), mono_class_get_name(mono_object_get_class(object))),
                                  GetInstanceID());
                return;
            }
            argument.pointer = object;
            break;
        }
        case kMessageParameterCollision:
            argument.pointer = ConvertCollisionToManaged(data.GetPointer());
            break;
        default:
            // Every other message type is taken to carry an engine object, which the script
            // receives as its managed wrapper.
            argument.pointer = GetManagedWrapper(data.GetObject());
            break;
    }

    void* arguments[1] = {nullptr};
    void** passed = nullptr;
    // A method without parameters is called too: passed stays null and the message's argument is
    // left out.
    if (hasArgument && method->parameterCount == 1)
    {
        arguments[0] = argument.pointer;
        // A System.Object parameter takes the value boxed.
        if (isValue && ParameterIsReference(method))
            arguments[0] = mono_value_box(mono_domain_get(), valueClass, argument.pointer);
        passed = arguments;
    }
    if (!CheckScriptingThreadAttached())
        return;
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method->monoMethod, instance, passed, &exception);
    if (exception != nullptr)
    {
        LogManagedException(exception, GetInstanceID(), "");
        return;
    }
    if (result != nullptr && IsAlive(instance))
        StartCoroutineChecked(method, result);
}

bool MonoBehaviour::CanHandleNativeMessage(int messageIndex) const
{
    return GetCallback(kMessageMethodSlotBase + messageIndex) != nullptr;
}

ScriptingArrayPtr MonoBehaviour::GetRequiredComponents()
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr klass = GetClass();
    // The class is asked first, so that one which declares no required components costs no managed
    // call. Callers see null in that case.
    if (manager == nullptr || klass == nullptr || !ScriptClassDeclaresRequiredComponents(klass))
        return nullptr;
    ScriptingInvocation invocation(manager->GetCommonMethod(kCommonGetRequiredComponents));
    invocation.logContext = this;
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(GetSystemTypeForClass(klass)));
    return reinterpret_cast<ScriptingArrayPtr>(invocation.InvokeChecked());
}

// ---- Delayed invokes ----

void MonoBehaviour::InvokeDelayed(const char* methodName, float time, float repeatRate)
{
    DelayedCallManager* calls = DelayedCalls();
    if (calls == nullptr || methodName == nullptr)
        return;
    // The call outlives the caller's string, so it gets a copy, which FreeInvokeName releases for
    // the manager. If the copy fails, nothing is scheduled.
    char* name = strdup(methodName);
    if (name == nullptr)
        return;
    calls->CallDelayed(&InvokeCall, PPtr<Object>(this), time, name, repeatRate, &FreeInvokeName, kInvokeMode);
}

void MonoBehaviour::CancelInvoke(const char* methodName)
{
    // A call is matched by instance ID, by function and by the text of its name, so invokes of
    // other methods stay scheduled. InvokeNameEquals only reads the name, which is why the
    // const_cast does no harm.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCallDelayed(GetInstanceID(), &InvokeCall, &InvokeNameEquals, const_cast<char*>(methodName));
}

void MonoBehaviour::CancelAllInvokes()
{
    // The function is part of the match, so a pending Start, scheduled with PendingStartCall, is
    // not cancelled along with the invokes.
    if (DelayedCallManager* calls = DelayedCalls())
        calls->CancelCallDelayed(GetInstanceID(), &InvokeCall);
}

bool MonoBehaviour::IsInvoking(const char* methodName) const
{
    const DelayedCallManager* calls = DelayedCalls();
    return calls != nullptr && calls->HasDelayedCall(GetInstanceID(), &InvokeCall, &InvokeNameEquals, const_cast<char*>(methodName));
}

bool MonoBehaviour::IsInvokingAny() const
{
    const DelayedCallManager* calls = DelayedCalls();
    // A pending Start does not count as an invoke, for it is scheduled under another function.
    return calls != nullptr && calls->HasDelayedCall(GetInstanceID(), &InvokeCall);
}

// ---- GUI ----

bool MonoBehaviour::DoGUI(int layout, int skin)
{
    // Runs one OnGUI call between a begin and an end, on the native hooks and on the managed side
    // alike. How OnGUI came out decides which end is used. The result is true when the current
    // event is a used one afterwards, and false when the behaviour cannot run or its OnGUI failed.
    ScriptingObjectPtr instance = GetInstance();
    ScriptingMethodPtr onGUI = GetCallback(kGUIMethod);
    MonoManager* manager = GetMonoManagerPtr();
    if (instance == nullptr || onGUI == nullptr || manager == nullptr)
        return false;
    // Start runs before the GUI state is begun, so if it destroys the behaviour the method can
    // return without an end to make up for.
    CallPendingStart();
    if (!IsAlive(instance))
        return false;

    const GUIStateHooks* gui = GetGUIStateHooks();
    ObjectGUIState* objectState = GetObjectGUIState();
    if (gui != nullptr && gui->beginOnGUI != nullptr)
        gui->beginOnGUI(objectState);

    ScriptingInvocation begin(manager->GetCommonMethod(kCommonBeginGUI));
    begin.logContext = this;
    begin.AddInt(skin);
    begin.AddInt(GetInstanceID());
    begin.AddInt(layout);
    begin.InvokeChecked();

    ScriptingInvocation call(onGUI);
    call.object = instance;
    call.logContext = this;
    // Not logged by the invocation, because an exception can also be the regular way to leave
    // OnGUI early. CallEndGUIFromException tells the two apart below.
    call.logException = false;
    ScriptingObjectPtr exception = nullptr;
    if (call.Check())
        call.Invoke(&exception);

    if (exception != nullptr)
    {
        // Both kinds of exception close the hook state with true. An exit exception then goes on
        // to the used-event test like a normal end, while any other is logged and reported as
        // false.
        const bool exitException = CallEndGUIFromException(exception);
        if (gui != nullptr && gui->endOnGUI != nullptr)
            gui->endOnGUI(true);
        if (!exitException)
        {
            LogManagedException(exception, GetInstanceIDFromManagedObject(instance), "");
            return false;
        }
    }
    else
    {
        ScriptingInvocation end(manager->GetCommonMethod(kCommonEndGUI));
        // OnGUI may have destroyed the behaviour, so it serves as log context only while its
        // instance is alive.
        end.logContext = IsAlive(instance) ? this : nullptr;
        end.AddInt(layout);
        end.InvokeChecked();
        if (gui != nullptr && gui->endOnGUI != nullptr)
            gui->endOnGUI(false);
    }
    return gui != nullptr && gui->currentEventType != nullptr && gui->currentEventType() == kUsedGUIEvent;
}

ObjectGUIState* MonoBehaviour::GetObjectGUIState()
{
    // Made on first use and owned by this behaviour until the destructor deletes it through the
    // hooks. Without hooks the result is null, and a later call tries again.
    const GUIStateHooks* gui = GetGUIStateHooks();
    if (m_GUIState == nullptr && gui != nullptr && gui->createObjectState != nullptr)
        m_GUIState = gui->createObjectState();
    return m_GUIState;
}

bool CallEndGUIFromException(ScriptingObjectPtr exception)
{
    ScriptingRuntimeMethodPtr endFromException = FindMethodInEngineNamespaces("GUIUtility", "EndGUIFromException");
    if (endFromException == nullptr)
        return false;
    void* arguments[1] = {exception};
    MonoObject* raised = nullptr;
    MonoObject* answer = mono_runtime_invoke(endFromException, nullptr, arguments, &raised);
    // True takes an answer of boxed true from a call that raised nothing itself. A method that is
    // not found, throws or returns null gives false, so DoGUI logs the exception as an ordinary
    // error.
    return raised == nullptr && answer != nullptr && IsBoxedTrue(answer);
}

// ---- Creation ----

MonoBehaviour* CreateScriptComponentForScript(MonoScript& script, ScriptingObjectPtr existing)
{
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
    if (behaviour == nullptr)
        return nullptr;
    ScriptingObjectPtr instance = existing;
    behaviour->SetScript(PPtr<MonoScript>(&script), existing);
    if (instance == nullptr)
        instance = behaviour->GetInstance();
    // The script's constructor may have destroyed the object.
    if (instance != nullptr && !IsAlive(instance))
        return nullptr;
    // Defaults are put in place before CompleteLoad, so the validate and Awake callbacks it may
    // run see them.
    behaviour->Reset();
    behaviour->ApplyContextDefaults();
    behaviour->CompleteLoad(4);
    // A behaviour whose script gave no instance is still returned, so a result that is not null
    // does not prove there is an instance. Null is for an object the script destroyed on the way.
    return instance == nullptr || IsAlive(instance) ? behaviour : nullptr;
}

BehavioursWithoutScripts FindBehavioursWithoutScripts()
{
    BehavioursWithoutScripts found;
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(MonoBehaviour), &objects, true);
    for (Object* object : objects)
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(*object);
        GameObject* gameObject = behaviour.GetGameObject();
        // Behaviours without a game object, scriptable objects among them, are skipped before
        // counting, so they are in neither the total nor the list.
        if (gameObject == nullptr)
            continue;
        ++found.total;
        if (behaviour.GetInstance() != nullptr)
            continue;
        const PPtr<MonoScript> reference = behaviour.GetScript();
        // Resolved as in RebuildMonoInstance, which may read the script asset. A null result here
        // thus means that it could not be had, and not just that it was not in memory yet.
        MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDToObjectThreadSafe(reference.GetInstanceID()));
        std::string what, why;
        if (script == nullptr)
        {
            what = "a script";
            SerializedObjectIdentifier place;
            // An ID of 0 is an empty reference. For any other ID the persistent manager is asked
            // for the file and path ID, so that the message can name the script that did not load.
            if (reference.GetInstanceID() == 0)
                why = "it names no script";
            else if (GetPersistentManager().InstanceIDToPlace(reference.GetInstanceID(), place))
                why = Format("its script, path ID %d of '%s', did not load", int(place.localIdentifierInFile),
                             GetPersistentManager().GetPathName(place.serializedFileIndex).c_str());
            else
                why = "its script did not load";
        }
        else
        {
            // Namespace "Game" with class "Door" gives Game.Door; an empty namespace gives just
            // Door, without a leading dot.
            const std::string& space = script->GetNameSpace();
            const std::string className = space.empty() ? script->GetClassName() : space + "." + script->GetClassName();
            what = script->GetName();
            const MonoScriptCache* cache = script->GetScriptCache();
            why = cache == nullptr || cache->scriptType == kScriptTypeClassMissing
                      ? "its class " + className + " of \"" + script->GetAssemblyName() + "\" is in no loaded assembly"
                      : "its class " + className + " cannot make a script instance";
        }
        // For a script "Door" on a game object "Gate" the entry starts with "Door" on "Gate", both
        // in quotes, and the reason follows in brackets.
        found.missing.push_back("\"" + what + "\" on \"" + gameObject->GetName() + "\" (" + why + ")");
    }
    return found;
}
