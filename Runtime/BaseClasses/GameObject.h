#pragma once
// The scene object (class 1): a named holder of components with a layer, a tag and an active flag.
// Its parent and children are those of its Transform component (class 4). This header also holds the
// two global lists of active game objects and the native-message entry points.
//
// Main thread only. Component entries are resolved in place without locking.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/SharedNameString.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>
#include <vector>

class GameObject;

// Membership of a game object in one of the active lists: a node of a circular doubly linked list.
// A list's head is a node of the same shape without an owner.
struct GameObjectListNode
{
    GameObjectListNode* previous = nullptr;
    GameObjectListNode* next = nullptr;
    GameObject* owner = nullptr;

    bool IsInList() const { return next != nullptr; }
    void RemoveFromList();
};

class GameObjectList
{
public:
    GameObjectList();
    ~GameObjectList();
    GameObjectList(const GameObjectList&) = delete;
    GameObjectList& operator=(const GameObjectList&) = delete;

    // Unlinks the node from any list first.
    void PushBack(GameObjectListNode& node);
    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Unlinks every node.
    void Clear();

    class Iterator
    {
    public:
        explicit Iterator(const GameObjectListNode* node) : m_Node(node) {}
        GameObject* operator*() const { return m_Node->owner; }
        Iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Node != other.m_Node; }

    private:
        const GameObjectListNode* m_Node;
    };
    Iterator begin() const { return Iterator(m_Head.next); }
    Iterator end() const { return Iterator(&m_Head); }

private:
    GameObjectListNode m_Head;
};

// Active game objects whose tag is not 0 (list 0) and whose tag is 0 (list 1), each in the order they
// became active.
GameObjectList& GetActiveTaggedGameObjects();
GameObjectList& GetActiveUntaggedGameObjects();

// How game objects reach their transform hierarchy. Transform installs these when its class
// initializes; without them every game object counts as a root without children.
struct TransformHierarchyHooks
{
    // The parent transform, or null at a root.
    Component* (*getParent)(Component& transform);
    int (*getChildCount)(Component& transform);
    // In child order.
    Component* (*getChild)(Component& transform, int index);
};
void SetTransformHierarchyHooks(const TransformHierarchyHooks* hooks);

class GameObject : public EditorExtension
{
    REGISTER_DERIVED_CLASS(GameObject, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    // One entry of the component list: the component's class ID and the component.
    struct ComponentPair
    {
        SInt32 classID = 0;
        ReferenceWord<Component> component;

        static const char* GetTypeString() { return "pair"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    typedef std::vector<ComponentPair> Container;

    GameObject(MemLabelIdentifier label, ObjectCreationMode mode);
    // Unlinks from the active lists; the components themselves are not destroyed here.
    ~GameObject() override;

    // Recomputes the supported-message mask and relinks the active-list node.
    void CompleteLoad(int mode) override;
    // Drops unloadable and foreign components, fixes broken links and adds a missing Transform.
    void CheckConsistency() override;
    // Layer 0, tag 0.
    void Reset() override;
    const char* GetName() const override { return m_Name.c_str(); }
    // An empty name is ignored.
    void SetName(const char* name) override;
    // Also passed to every component.
    void SetHideFlags(int flags) override;

    // ---- Components ----
    int GetComponentCount() const { return int(m_Component.size()); }
    // The entry's component, resolved in place.
    Component& GetComponentAtIndex(int index) const;
    Component* GetComponentPtrAtIndex(int index) const { return m_Component[size_t(index)].component.Get(); }
    int GetComponentClassIDAtIndex(int index) const { return m_Component[size_t(index)].classID; }
    const Container& GetComponentContainer() const { return m_Component; }
    // Instantiation fills a produced copy's list directly: no attach steps, no messages.
    Container& GetComponentContainerInternal() { return m_Component; }

    // The first component of exactly this class; null when none.
    Component* FindComponentByClassID(int classID) const;
    // The first component whose class derives from classID; null when none.
    Component* FindComponentDerivedFrom(int classID) const;
    int CountDerivedComponents(int classID) const;
    // -1 when absent.
    int GetComponentIndex(const Component* component) const;
    template<class T>
    T* QueryComponent() const
    {
        return static_cast<T*>(FindComponentDerivedFrom(T::GetClassIDStatic()));
    }
    // The Transform component (class 4), or null.
    Component* GetTransformComponent() const { return FindComponentByClassID(ClassID(Transform)); }

    // Appends the component, links it, awakes it (mode 8 when active, else 0), sends
    // "OnDidAddComponent" and recomputes the message mask. The last step of every add.
    void AddComponentInternal(Component* component);
    void AttachComponent(Component* component) { AddComponentInternal(component); }
    // Removes the entry (later entries move up), clears the component's link, recomputes the mask.
    void RemoveComponentAtIndex(int index);
    // Calls the global destroy hook with the object (when one is installed), then marks the object
    // as being destroyed and tells every component, in order.
    void WillDestroyGameObject();
    // Called once for every game object of a hierarchy being destroyed, parent first, before its
    // components are prepared for removal. Null (the default) removes it. Main thread.
    typedef void DestroyGameObjectHook(GameObject& gameObject);
    static void SetDestroyGameObjectHook(DestroyGameObjectHook* hook);
    bool IsDestroying() const { return m_IsDestroying; }
    bool IsActivating() const { return m_IsActivating; }

    // ---- Activation ----
    // Active in the hierarchy: own flag set, not an asset, not excluded, parent active. Cached until
    // the next activation step; the cached answer is inline, since every script callback asks.
    bool IsActive() const { return m_IsActiveCached != 255 ? m_IsActiveCached != 0 : ComputeActive(); }
    bool IsSelfActive() const { return m_IsActive; }
    // The byte IsActive reads: passes that ask many game objects prefetch its line ahead.
    const void* GetActiveStateAddress() const { return &m_IsActiveCached; }
    void Activate();
    void Deactivate(int mode = 0);
    // Sets the own flag of the object and all its descendants, then one activation step.
    void SetActiveRecursively(bool active);
    // After a parent change: one activation step when the active state has been computed.
    void RefreshActivation();
    // While an activation step runs its awake steps: whether that step made this game object active,
    // so that its components awake in it. False outside awake steps.
    bool IsAwakingInActivationStep() const;
    void RefreshActiveState() { RefreshActivation(); }

    // ---- Layer, tag, static ----
    int GetLayer() const { return int(m_Layer); }
    UInt32 GetLayerMask() const { return 1u << m_Layer; }
    // 0..31; others are refused with an error.
    void SetLayer(int layer);
    int GetTag() const { return m_Tag; }
    // 0..65535; others are refused with an error.
    void SetTag(int tag);
    bool IsStatic() const { return false; }
    bool IsStaticBatchable() const { return false; }
    void SetIsStatic(bool) {}

    // ---- Native messages ----
    // Calls every component whose class handles the message; components whose class does not are
    // not resolved. A message without a number is refused with an error.
    void DispatchMessage(const MessageIdentifier& message, MessageData& data);
    void DispatchMessage(const MessageIdentifier& message);
    // The same, passing over one component (null: none), which the caller knows has nothing to do
    // on this message: the others are called as above, in order.
    void DispatchMessage(const MessageIdentifier& message, MessageData& data, const Component* passedOver);
    bool WillHandleMessage(const MessageIdentifier& message);
    bool HandlesMessage(const MessageIdentifier& message) { return WillHandleMessage(message); }
    // The OR of the components' QueryMessageMask answers (0 while being destroyed).
    UInt32 GetSupportedMessages() const { return m_SupportedMessages; }
    // Recomputes the mask and tells the components when it changed.
    void SetSupportedMessagesDirty();

    // Start-up, before the classes' initialize callbacks: creates the message handler and numbers
    // the messages.
    static void InitializeMessageHandlers();
    // From the classes' initialize callbacks. Refused (logged) for an unnumbered message or an
    // unregistered class.
    static void RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction* handler, int parameterClass);
    static void RegisterAllMessagesHandler(int classID, MessageHandlerFunction* handler, CanHandleMessageFunction* canHandle);
    // After the post-initialize pass: inheritance and the matrix.
    static void InitializeMessageIdentifiers();
    // Null before InitializeMessageHandlers and after GameObject's clean-up.
    static MessageHandler* GetMessageHandlerPointer();
    static MessageHandler& GetMessageHandler() { return *GetMessageHandlerPointer(); }
    static void CleanupMessageHandlers();

    // The class callbacks: the active lists, and the message handler's clean-up.
    static void InitializeClass();
    static void CleanupClass();

private:
    // One activation step over the hierarchy below this object, with its awake queue.
    struct ActivationPass;
    // The activation step whose awake steps are running, innermost first; null outside them.
    static ActivationPass* s_AwakingPass;

    // Computes and caches the state for this object and its ancestors up to the first known one.
    bool ComputeActive() const;
    void ActivateAwakeRecursively(int deactivateMode);
    void UpdateActiveGONode();
    void SetSelfActiveRecursively(bool active);

    Container m_Component;
    UInt32 m_Layer = 0;
    UInt16 m_Tag = 0;
    bool m_IsActive = false;
    // 255 = not computed, else whether the object is active in its hierarchy.
    mutable UInt8 m_IsActiveCached = 255;
    bool m_IsDestroying = false;
    bool m_IsActivating = false;
    UInt32 m_SupportedMessages = 0;
    SharedNameString m_Name;
    GameObjectListNode m_ActiveGONode;
};

// A component entry takes 12 stream bytes: the class ID and the two reference words.
template<>
struct SerializeTraits<GameObject::ComponentPair>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(GameObject::ComponentPair& data, TransferFunction& transfer) { data.Transfer(transfer); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 12;
};

// Sends the message to one object, when its class handles it.
void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageData& data);

// Adds a component of the class by the component rules (GameObjectUtility.h): required components
// first, refusals for a second component where only one is allowed, for classes that are no
// component, abstract or a generated prefab's; then creates it (fresh instance ID), Reset,
// AddComponentInternal, Reset, ApplyContextDefaults, CompleteLoad(4). Null on refusal, with the text
// in error when given (not logged). script is the script of a script component.
Component* AddComponent(GameObject& gameObject, int classID, Object* script = nullptr, std::string* error = nullptr);
