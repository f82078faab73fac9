#pragma once
// The script component (class 114): names a script asset, owns one managed instance of its class
// (the object's wrapper), and turns the engine's life cycle into calls of the script's methods:
// Awake, OnEnable, the pending Start, the update phases, OnGUI, OnRenderObject, OnRenderImage,
// OnDisable, OnDestroy, native messages, delayed invokes and coroutines. Without a game object the
// same class is the engine side of a ScriptableObject. Its serialized form is the behaviour part,
// the script reference, the name, and the script instance's fields (ScriptFieldTransfer.h).
//
// Main thread, except the instance made while reading on the loading thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <string>
#include <vector>

class MonoScript;
class RenderTexture;
struct AudioCustomFilter;
struct Coroutine;
struct MessageData;
struct MonoScriptCache;
struct ObjectGUIState;

// Bits of the message mask a script component reports to its game object.
enum ScriptMessageMaskBits
{
    kScriptHandlesCollisionStay = 0x01,
    kScriptHandlesCollisionEnterExit = 0x02,
    kScriptHandlesWillRenderObject = 0x10,
    kScriptHandlesAnimatorMove = 0x40,
    kScriptHandlesAnimatorIK = 0x80,
};

class MonoBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoBehaviour(MemLabelIdentifier label, ObjectCreationMode mode);
    // Under the object lock: the instance is released and the coroutines stopped.
    ~MonoBehaviour() override;

    void CompleteLoad(int mode) override;
    // The world always runs in the player: nothing to call.
    void ApplyContextDefaults() override {}
    // The game object's name, else the own name.
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasVariableSerializedLayout() const override { return true; }

    int QueryMessageMask() override;
    // OnDestroy (after Awake only); see PrepareRemoval.
    void PrepareComponentRemoval() override { PrepareRemoval(); }
    // Stops the coroutines, then leaves the update lists.
    void Deactivate(int mode) override;

    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // Called by the GUI manager for each behaviour of the OnGUI list: true when the event was used.
    bool DoGUI(int layout, int skin);
    // The behaviour's GUI state (its control IDs), made on first use; null while no GUI is installed.
    ObjectGUIState* GetObjectGUIState();
    // Called by the render manager for each behaviour of the OnRenderObject list.
    void CallOnRenderObject();
    // What a camera runs for the behaviour's registered image filter.
    void CallOnRenderImage(RenderTexture* source, RenderTexture* destination);

    // ---- Script and instance ----
    // Same reference: only the missing-script warning for a null one. Otherwise the behaviour leaves
    // its lists, gets a new instance (existing, or a new object of the script's class) and rejoins.
    void SetScript(const PPtr<MonoScript>& script, ScriptingObjectPtr existing = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    void RebuildMonoInstance(ScriptingObjectPtr existing);
    void ReleaseMonoInstance();
    // The script instance (the wrapper), or null.
    ScriptingObjectPtr GetInstance() const { return static_cast<ScriptingObjectPtr>(GetCachedScriptingObject()); }
    // The instance exists and its engine side is not destroyed.
    bool IsInstanceAlive() const;
    ScriptingClassPtr GetClass() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The kind of the script class (MonoScriptType); -1 without a script cache.
    int GetScriptType() const;
    bool IsScriptableObjectKind() const;
    std::string GetScriptClassName() const;
    std::string GetScriptFullClassName() const;
    int GetExecutionOrder() const;

    // ---- Calls ----
    // Null without an instance; else the script class's instance method of that name.
    ScriptingMethodPtr FindMethod(const char* name) const;
    ScriptingMethodPtr GetCallback(int slot) const;
    // A prepared call on the instance, exceptions logged with this behaviour as context.
    ScriptingObjectPtr CallMethod(ScriptingMethodPtr method);
    // A parameterless method of the script class or its bases; false when there is none.
    bool CallMethodByName(const char* name);
    // Calls a method with at most one argument (converted to the parameter's type, else through
    // the managed SetupCoroutine.InvokeMember). The result, or null with *exception set.
    ScriptingObjectPtr InvokeMethodOrCoroutine(ScriptingMethodPtr method, ScriptingObjectPtr argument, ScriptingObjectPtr* exception);
    // The same with the exception logged; an IEnumerator result starts a coroutine, which is the
    // answer (null otherwise).
    Coroutine* InvokeMethodOrCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr argument);
    // Main and Start, once.
    void CallPendingStart();
    // Update, FixedUpdate and LateUpdate: the pending Start, then the slot's method while the
    // behaviour lives on an active game object.
    void CallUpdateCallback(int slot);
    bool IsAwakeCalled() const { return m_AwakeCalled; }
    bool IsStartCalled() const { return m_StartCalled; }
    bool IsBeingDestroyed() const { return m_BeingDestroyed; }
    // Before the component is destroyed. False when it was already prepared (logged) and when no
    // OnDestroy is due (no Awake yet); true otherwise.
    bool PrepareRemoval();
    // Before the unused-asset collection destroys a script object: OnDisable for the
    // ScriptableObject kind; answers whether the instance is alive.
    bool WillUnloadScriptableObject();
    // The generic native-message handler and its predicate (message index i uses callback slot
    // 20 + i).
    void HandleNativeMessage(int messageIndex, MessageData& data);
    bool CanHandleNativeMessage(int messageIndex) const;
    // The managed AttributeHelperEngine.GetRequiredComponents for the script class.
    ScriptingArrayPtr GetRequiredComponents();

    // ---- Delayed invokes ----
    // The repeat rate must be 0 (once) or above 0.00001: the scripting binding raises otherwise.
    void InvokeDelayed(const char* methodName, float time, float repeatRate);
    void CancelInvoke(const char* methodName);
    void CancelAllInvokes();
    bool IsInvoking(const char* methodName) const;
    bool IsInvokingAny() const;

    // ---- Coroutines (Coroutine.cpp) ----
    Coroutine* CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method);
    static ScriptingObjectPtr CreateManagedCoroutine(Coroutine* coroutine);
    ScriptingObjectPtr StartCoroutineManaged(ScriptingObjectPtr enumerator);
    ScriptingObjectPtr StartCoroutineByNameManaged(const char* name, ScriptingObjectPtr value);
    Coroutine* StartCoroutineByName(const char* name, ScriptingObjectPtr value);
    // An object a script method returned: started as a coroutine when the method's declared return
    // class is IEnumerator; null otherwise.
    Coroutine* StartCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr returned);
    void StopCoroutine(const char* name);
    void StopAllCoroutines();
    // Linked while the coroutine is running or waiting.
    List<Coroutine>& GetCoroutines() { return m_Coroutines; }

    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    AudioCustomFilter* GetAudioCustomFilter() const { return m_AudioFilter; }
    // Makes the filter when there is none, the script has OnAudioFilterRead and the game object is
    // active; null otherwise.
    AudioCustomFilter* GetOrCreateAudioCustomFilter();

private:
    bool HasCallback(int slot) const { return GetCallback(slot) != nullptr; }
    // A callback call: a prepared call with this behaviour as log context.
    void CallCallback(int slot);
    bool HasStartOrMain() const;
    bool IsGameObjectActive() const;
    void SetImageFilterRegistered(bool registered);
    void UnlinkListNodes();

    // What the update passes read comes first: with the base's virtual table, instance and game
    // object, an Update call reads the object's first 88 bytes (a FixedUpdate or LateUpdate call its
    // own node, up to 136), so a pass over thousands of behaviours loads two lines of most.
    bool m_AwakeCalled = false;
    bool m_StartCalled = false;
    bool m_UseGUILayout = true;
    bool m_BeingDestroyed = false;
    MonoScriptCache* m_ScriptCache = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    PPtr<MonoScript> m_Script;
    std::string m_Name;
    List<Coroutine> m_Coroutines;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    ObjectGUIState* m_GUIState = nullptr;
    AudioCustomFilter* m_AudioFilter = nullptr;
};

// A script component made for a script without a game object (CreateScriptableObject): a fresh
// instance ID, the script set with the existing instance (or a new one), Reset, ApplyContextDefaults
// and CompleteLoad(4). Null when the component cannot be made.
MonoBehaviour* CreateScriptComponentForScript(MonoScript& script, ScriptingObjectPtr existing);

// The managed GUIUtility.EndGUIFromException for an exception out of GUI code: true when the GUI
// handled it (its exit), false otherwise or when the method is missing.
bool CallEndGUIFromException(ScriptingObjectPtr exception);

// The script components on game objects now and those of them that have no script to run: their
// script object did not load (the file holding it missing or damaged), its class is in no loaded
// assembly, or it cannot make an instance. One text for each of those, in instance ID order:
// "\"<script>\" on \"<game object>\" (<why>)".
struct BehavioursWithoutScripts
{
    int total = 0;
    std::vector<std::string> missing;
};
BehavioursWithoutScripts FindBehavioursWithoutScripts();
