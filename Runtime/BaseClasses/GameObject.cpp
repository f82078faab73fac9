/*
 * Keeps a game object's component list, works out whether it is active in its hierarchy, and
 * delivers native messages to its components. Activation runs in two phases: a walk over the
 * transform hierarchy recomputes cached states and queues components, then the queue runs their
 * awake steps. The same cached state and the tag decide which of two global lists holds the game
 * object. Changes to the component list end by recomputing the combined message mask. Message
 * setup has a fixed order: InitializeMessageHandlers, the handler registrations, then
 * InitializeMessageIdentifiers. The hierarchy is reached through hooks, and without them each game
 * object counts as a childless root.
 */
#include "Runtime/BaseClasses/GameObject.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <unordered_set>

namespace
{
// Both lists are made on first use and deleted by CleanupClass. Their nodes are members of the
// game objects, so the lists own no memory but their heads.
GameObjectList* gActiveTagged = nullptr;
GameObjectList* gActiveUntagged = nullptr;
const TransformHierarchyHooks* gHierarchy = nullptr;
GameObject::DestroyGameObjectHook* gDestroyHook = nullptr;
MessageHandler* gMessageHandler = nullptr;
// Handler registrations between InitializeMessageHandlers and InitializeMessageIdentifiers,
// indexed by class ID.
std::vector<ClassMessageHandlers>* gRegistrations = nullptr;

// The game object of the parent transform; null at a root.
const GameObject* ParentGameObject(const GameObject& gameObject)
{
    if (gHierarchy == nullptr)
        return nullptr;
    Component* transform = gameObject.GetTransformComponent();
    Component* parent = transform != nullptr ? gHierarchy->getParent(*transform) : nullptr;
    return parent != nullptr ? parent->GetGameObject() : nullptr;
}

// Children's game objects in child order; the count is read again after every visit.
template<class Visit>
void ForEachChildGameObject(const GameObject& gameObject, Visit visit)
{
    if (gHierarchy == nullptr)
        return;
    Component* transform = gameObject.GetTransformComponent();
    if (transform == nullptr)
        return;
    for (int i = 0; i < gHierarchy->getChildCount(*transform); ++i)
    {
        Component* child = gHierarchy->getChild(*transform, i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject != nullptr)
            visit(*childObject);
    }
}

bool IsSendable(const MessageHandler& handler, const MessageIdentifier& message)
{
    // The unsigned casts let one comparison reject negative IDs too: -1 becomes 4294967295, which
    // is beyond any message count.
    if (unsigned(message.messageID) < unsigned(handler.GetMessageCount()))
        return true;
    ErrorString(Format("The message %s has no message ID and can't be sent.", message.messageName));
    return false;
}
} // namespace

// ---- Active lists ----

void GameObjectListNode::RemoveFromList()
{
    // A null next marks a node that is in no list. This makes removal harmless to repeat, which
    // PushBack, the destructor and UpdateActiveGONode count on.
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

GameObjectList::GameObjectList()
{
    // The head is the sentinel of a ring. An empty list points to itself, so linking and unlinking
    // need no special case for the first or last node.
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

GameObjectList::~GameObjectList()
{
    Clear();
}

void GameObjectList::PushBack(GameObjectListNode& node)
{
    // A node has a single pair of links, so it must leave its old list first; otherwise its former
    // neighbours would keep pointing to it.
    node.RemoveFromList();
    node.previous = m_Head.previous;
    node.next = &m_Head;
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

void GameObjectList::Clear()
{
    // Each node is unlinked, not just the head reset: a game object that outlives the list would
    // otherwise follow dangling links in its next RemoveFromList.
    while (!IsEmpty())
        m_Head.next->RemoveFromList();
}

GameObjectList& GetActiveTaggedGameObjects()
{
    if (gActiveTagged == nullptr)
        gActiveTagged = new GameObjectList();
    return *gActiveTagged;
}

GameObjectList& GetActiveUntaggedGameObjects()
{
    if (gActiveUntagged == nullptr)
        gActiveUntagged = new GameObjectList();
    return *gActiveUntagged;
}

void SetTransformHierarchyHooks(const TransformHierarchyHooks* hooks)
{
    gHierarchy = hooks;
}

// ---- Class ----

void GameObject::InitializeClass()
{
    GetActiveTaggedGameObjects();
    GetActiveUntaggedGameObjects();
}

void GameObject::CleanupClass()
{
    delete gActiveTagged;
    gActiveTagged = nullptr;
    delete gActiveUntagged;
    gActiveUntagged = nullptr;
    CleanupMessageHandlers();
}

template<class TransferFunction>
void GameObject::ComponentPair::Transfer(TransferFunction& transfer)
{
    // The class ID is stored in front of the link, so the class is known even when the component
    // itself cannot be loaded; CheckConsistency names it in its errors.
    transfer.TransferWithTypeString(classID, "first", "SInt32");
    transfer.Transfer(component, "second");
}

template<class TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // A serialized copy onto an existing game object keeps the destination's components.
    if (!transfer.IsSerializedCopy())
        transfer.Transfer(m_Component, "m_Component", kComponentLinkMetaFlags);
    transfer.TransferWithTypeString(m_Layer, "m_Layer", "UInt32");
    // The name travels through a std::string: filled from m_Name unless reading, copied back only
    // when reading.
    std::string name;
    if (!transfer.IsReading())
        name = m_Name.c_str();
    transfer.Transfer(name, "m_Name");
    if (transfer.IsReading())
        m_Name.Assign(name.c_str(), GetMemoryLabel());
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");
    // 255 means the state is not known. The value just read may contradict the cached answer, so
    // the cache is dropped and the next query works it out again.
    if (transfer.IsReading())
        m_IsActiveCached = 255;
}

IMPLEMENT_CLASS_WITH_INIT(GameObject, &GameObject::InitializeClass, nullptr, &GameObject::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GameObject)

GameObject::GameObject(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode)
{
    // Lets code that walks an active list get from a node back to its game object.
    m_ActiveGONode.owner = this;
}

GameObject::~GameObject()
{
    // The node lies inside this object, so it has to be unlinked before the memory goes away.
    m_ActiveGONode.RemoveFromList();
}

void GameObject::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Neither the message mask nor the list membership is serialized; both are derived here from
    // the components, the active state and the tag that were read.
    SetSupportedMessagesDirty();
    UpdateActiveGONode();
}

void GameObject::Reset()
{
    Super::Reset();
    m_Layer = UInt32(GetDefaultLayer());
    m_Tag = 0;
}

void GameObject::SetName(const char* name)
{
    // A null or empty name is ignored and the old name stays.
    if (name == nullptr || name[0] == '\0')
        return;
    m_Name.Assign(name, GetMemoryLabel());
}

void GameObject::SetHideFlags(int flags)
{
    Super::SetHideFlags(flags);
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        // Components carry the same hide flags as their game object; AddComponentInternal hands
        // them to later arrivals.
        if (Component* component = m_Component[i].component.Get())
            component->SetHideFlags(flags);
    }
}

// ---- Components ----

Component& GameObject::GetComponentAtIndex(int index) const
{
    // The index must be in range and the entry's link must resolve, since the result is
    // dereferenced without a test.
    return *m_Component[size_t(index)].component.Get();
}

// Until a load's repair has run (RepairLoadedHierarchyLinks), an entry read from a damaged file may
// name a component of another class than its own: what callers cast to the class asked for is
// always a component of that class.
Component* GameObject::FindComponentByClassID(int classID) const
{
    for (const ComponentPair& entry : m_Component)
    {
        // The stored class ID is compared first, so links of other classes are not resolved. The
        // match is exact; FindComponentDerivedFrom also accepts subclasses.
        if (entry.classID != classID)
            continue;
        Component* component = entry.component.Get();
        if (component != nullptr && component->GetClassID() == classID)
            return component;
    }
    return nullptr;
}

Component* GameObject::FindComponentDerivedFrom(int classID) const
{
    for (const ComponentPair& entry : m_Component)
    {
        if (!Object::IsDerivedFrom(entry.classID, classID))
            continue;
        Component* component = entry.component.Get();
        if (component != nullptr && Object::IsDerivedFrom(component->GetClassID(), classID))
            return component;
    }
    return nullptr;
}

int GameObject::CountDerivedComponents(int classID) const
{
    int count = 0;
    for (const ComponentPair& entry : m_Component)
    {
        // Counts by stored class ID without resolving the link, so an entry whose component is
        // gone still counts, although FindComponentDerivedFrom would pass it over.
        if (Object::IsDerivedFrom(entry.classID, classID))
            ++count;
    }
    return count;
}

int GameObject::GetComponentIndex(const Component* component) const
{
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (m_Component[i].component.Get() == component)
            return int(i);
    }
    return -1;
}

void GameObject::AddComponentInternal(Component* component)
{
    if (component == nullptr)
        return;
    // The list is not searched for the component first, so the caller must not pass one that is
    // already listed; Component::CheckConsistency looks for it before calling.
    ComponentPair entry;
    entry.classID = component->GetClassID();
    entry.component = component;
    m_Component.push_back(entry);
    component->SetHideFlags(GetHideFlags());
    // The entry and the link back are both in place before CompleteLoad, so the component can
    // already reach its game object and its siblings there. Mode 8 is also the one the activation
    // queue runs with.
    component->SetGameObjectInternal(this);
    component->CompleteLoad(IsActive() ? 8 : 0);
    MessageData data;
    data.SetObject(component, ClassID(Component));
    // Dispatch goes by the class IDs in the list, not by the combined mask, so the new component
    // can receive this message before the mask is refreshed below.
    DispatchMessage(kOnDidAddComponent, data);
    SetSupportedMessagesDirty();
}

void GameObject::RemoveComponentAtIndex(int index)
{
    // The cast turns a negative index into a huge one: with 3 components, both 3 and -1 are
    // refused.
    if (unsigned(index) >= m_Component.size())
    {
        ErrorStringObject(Format("Can't remove component %d: the game object has %d components", index, GetComponentCount()), GetInstanceID());
        return;
    }
    // The component is fetched before the erase, as the entry is gone afterwards. It is only
    // detached here, not destroyed.
    Component* component = m_Component[size_t(index)].component.Get();
    m_Component.erase(m_Component.begin() + index);
    if (component != nullptr)
        component->SetGameObjectInternal(nullptr);
    SetSupportedMessagesDirty();
}

void GameObject::SetDestroyGameObjectHook(DestroyGameObjectHook* hook)
{
    gDestroyHook = hook;
}

void GameObject::WillDestroyGameObject()
{
    // The hook runs first, while the message mask and the components are still as they were.
    if (gDestroyHook != nullptr)
        gDestroyHook(*this);
    // With the flag set, the recomputation below leaves the mask at 0 and tells no component about
    // it. It stays 0 even if a component changes the list during its removal step.
    m_IsDestroying = true;
    SetSupportedMessagesDirty();
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component.Get())
            component->PrepareComponentRemoval();
    }
}

void GameObject::SetSupportedMessagesDirty()
{
    const UInt32 old = m_SupportedMessages;
    // The mask reads as 0 while the components are being asked. Their answers are ORed, so 0x1 and
    // 0x4 give 0x5, and MessageMaskChanged is called only if the old mask was something else.
    m_SupportedMessages = 0;
    if (m_IsDestroying)
        return;
    UInt32 mask = 0;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component.Get())
            mask |= UInt32(component->QueryMessageMask());
    }
    m_SupportedMessages = mask;
    if (mask == old)
        return;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        if (Component* component = m_Component[i].component.Get())
            component->MessageMaskChanged(int(mask));
    }
}

void GameObject::CheckConsistency()
{
    Super::CheckConsistency();
    const SInt32 instanceID = GetInstanceID();

    // The first pass goes by instance ID alone and drops entries whose object is not available.
    // The index moves on only when an entry stays, because an erase shifts the next one into its
    // place.
    for (size_t i = 0; i < m_Component.size();)
    {
        if (IsObjectAvailable(m_Component[i].component.GetInstanceID()))
        {
            ++i;
            continue;
        }
        ErrorStringObject(Format("Component %s could not be loaded when loading game object. Cleaning up!",
                                 Object::ClassIDToString(m_Component[i].classID).c_str()),
                          instanceID);
        m_Component.erase(m_Component.begin() + ptrdiff_t(i));
    }

    // The results are dropped on purpose: the calls resolve every link before the next pass starts
    // judging owners and erasing entries.
    for (const ComponentPair& entry : m_Component)
        entry.component.Get();

    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component.Get();
        if (component == nullptr)
        {
            ErrorStringObject("Failed to load component (" + Object::ClassIDToString(m_Component[i].classID) + ")! Removing it!", instanceID);
            m_Component.erase(m_Component.begin() + ptrdiff_t(i));
            continue;
        }
        // Three cases follow: a component that points here is kept, one without an owner gets its
        // link repaired, and one owned by another game object is dropped from this list while its
        // link stays as it is.
        GameObject* owner = component->GetGameObject();
        if (owner == this)
        {
            ++i;
            continue;
        }
        if (owner == nullptr)
        {
            ErrorStringObject("Component (" + component->GetClassName() + ") has a broken GameObject reference. Fixing!", instanceID);
            component->SetGameObjectInternal(this);
            ++i;
            continue;
        }
        ErrorStringObject("Failed to load component (" + component->GetClassName() + ")! Removing it!", instanceID);
        component->SetHideFlags(13);
        m_Component.erase(m_Component.begin() + ptrdiff_t(i));
    }

    // Checked after the clean-up, so a Transform entry removed above is replaced. The search also
    // compares the component's real class, so an entry that merely claims to be a Transform does
    // not count.
    if (FindComponentByClassID(ClassID(Transform)) == nullptr)
    {
        ErrorStringObject("Transform component could not be found on game object. Adding one!", instanceID);
        AddComponent(*this, ClassID(Transform));
    }
    // The passes above erase entries directly, so the mask has to be recomputed here.
    SetSupportedMessagesDirty();
}

// ---- Activation ----

bool GameObject::ComputeActive() const
{
    // Up the chain while states are unknown, storing each own state (assets, persistent game
    // objects, are never active) before going on: a node met again, as in a parent loop, then
    // answers its own state. The walk stops at a known state, an inactive own state or a root,
    // whose state is the answer for every node passed, since their own states are active.
    const GameObject* top = this;
    for (;;)
    {
        const bool own = top->m_IsActive && !top->IsPersistent() && !top->ExcludedFromActivation();
        top->m_IsActiveCached = own ? 1 : 0;
        if (!own)
            break;
        const GameObject* parent = ParentGameObject(*top);
        if (parent == nullptr)
            break;
        top = parent;
        if (top->m_IsActiveCached != 255)
            break;
    }
    // Example: an active child and an active parent under an inactive root first store 1, 1 and 0.
    // The walk stops at the root, and the loop below overwrites both 1s with 0.
    const UInt8 state = top->m_IsActiveCached;
    for (const GameObject* node = this; node != nullptr && node != top; node = ParentGameObject(*node))
        node->m_IsActiveCached = state;
    return state != 0;
}

// One activation change. Walk recomputes the states, deactivates components on the spot and queues
// those to awake; ActivateAwakeRecursively then runs the queue, so every awake step sees the final
// states of the whole subtree.
struct GameObject::ActivationPass
{
    // Awake steps run in the queue's bucket order once the walk is done; each entry is found again
    // by its instance ID, so a component destroyed by an earlier awake step is passed over.
    CompleteLoadQueue queue;
    // The game objects this step made active, whose components are in the queue.
    std::unordered_set<SInt32> activated;
    // The pass whose awake steps ran before this one's started (an awake step may activate more).
    ActivationPass* outer = nullptr;

    // A game object entered by the walk whose children are not all visited yet. Its activating flag
    // is set, so it is neither destroyed nor reparented until it is left.
    struct Frame
    {
        GameObject* gameObject;
        // Null without hierarchy hooks or without a transform; NextChild then reports no children.
        Component* transform;
        int nextChild;
        bool active;
        // False when the recomputed state equals the old one; Leave then touches neither the
        // components nor the active list.
        bool changed;
    };
    std::vector<Frame> stack;

    // Children before their parent's own components, depth first, children in order (the count is
    // read again after every child); nothing awakes until the whole walk is done. The walk keeps
    // its own stack, so any depth is safe.
    void Walk(GameObject& root, int deactivateMode)
    {
        // For a root with children A and B the order is: enter root, enter A, leave A, enter B,
        // leave B, leave root.
        Enter(root);
        while (!stack.empty())
        {
            if (GameObject* child = NextChild(stack.back()))
            {
                Enter(*child);
                continue;
            }
            // Copied because the pop ends the life of the stack's own frame, which Leave still
            // needs.
            const Frame frame = stack.back();
            stack.pop_back();
            Leave(frame, deactivateMode);
        }
    }

    void Enter(GameObject& gameObject)
    {
        // Met when a walk reaches a game object that is still being walked, as in a parent loop.
        // No frame is pushed, so the walk simply goes on with the next child, or ends if this was
        // the root.
        if (gameObject.m_IsActivating)
        {
            ErrorStringObject("GameObject is already being activated or deactivated.", gameObject.GetInstanceID());
            return;
        }
        gameObject.m_IsActivating = true;

        // An unknown old state counts as a change whatever the new one is, so the components are
        // always told the first time.
        bool changed = true;
        bool active;
        if (gameObject.m_IsActiveCached == 255)
            active = gameObject.IsActive();
        else
        {
            const bool old = gameObject.m_IsActiveCached != 0;
            // Dropping the cached value forces a recomputation. Parents are entered before their
            // children, so it gets no further up than the parent, whose new state is already
            // stored.
            gameObject.m_IsActiveCached = 255;
            active = gameObject.IsActive();
            changed = active != old;
        }
        Component* transform = gHierarchy != nullptr ? gameObject.GetTransformComponent() : nullptr;
        stack.push_back(Frame{&gameObject, transform, 0, active, changed});
    }

    static GameObject* NextChild(Frame& frame)
    {
        if (frame.transform == nullptr)
            return nullptr;
        // The index advances before the child is visited, so coming back to this frame continues
        // with the next one. Children that are null or have no game object are skipped.
        while (frame.nextChild < gHierarchy->getChildCount(*frame.transform))
        {
            Component* child = gHierarchy->getChild(*frame.transform, frame.nextChild++);
            if (GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr)
                return childObject;
        }
        return nullptr;
    }

    void Leave(const Frame& frame, int deactivateMode)
    {
        GameObject& gameObject = *frame.gameObject;
        if (frame.changed)
        {
            // Goes by index and reads the size each time, so a Deactivate that changes the
            // component list leaves no stale iterator behind.
            for (size_t i = 0; i < gameObject.m_Component.size(); ++i)
            {
                Component* component = gameObject.m_Component[i].component.Get();
                if (component == nullptr)
                    continue;
                if (frame.active)
                {
                    // Writes the link again, so the component points to this game object before
                    // its awake step runs.
                    component->SetGameObjectInternal(&gameObject);
                    queue.Add(*component);
                }
                else
                    component->Deactivate(deactivateMode);
            }
            if (frame.active)
            {
                // Recorded and listed during the walk, so when the first awake step runs, all game
                // objects activated by this pass are already in their active lists.
                activated.insert(gameObject.GetInstanceID());
                gameObject.UpdateActiveGONode();
            }
            else
                gameObject.m_ActiveGONode.RemoveFromList();
        }
        // Cleared for unchanged game objects too; a flag left set would make later activations
        // refuse this one.
        gameObject.m_IsActivating = false;
    }
};

GameObject::ActivationPass* GameObject::s_AwakingPass = nullptr;

void GameObject::ActivateAwakeRecursively(int deactivateMode)
{
    ActivationPass pass;
    pass.Walk(*this, deactivateMode);
    // The pass is published only for the queue's run, not for the walk. If an awake step activates
    // another game object, the inner pass keeps this one in its outer field and puts it back when
    // done. The pass lives on the call stack, so the pointer must be restored before returning.
    pass.outer = s_AwakingPass;
    s_AwakingPass = &pass;
    pass.queue.Run(8);
    s_AwakingPass = pass.outer;
}

bool GameObject::IsAwakingInActivationStep() const
{
    // Only the innermost running pass is asked: during a nested activation, game objects activated
    // solely by the outer pass answer false.
    return s_AwakingPass != nullptr && s_AwakingPass->activated.count(GetInstanceID()) != 0;
}

void GameObject::UpdateActiveGONode()
{
    // Unlinked first because the tag or the state may have changed. Tag 0 goes to the untagged
    // list, any other to the tagged one, and a node that stays in its list moves to the end.
    m_ActiveGONode.RemoveFromList();
    if (IsActive())
        (m_Tag == 0 ? GetActiveUntaggedGameObjects() : GetActiveTaggedGameObjects()).PushBack(m_ActiveGONode);
}

void GameObject::Activate()
{
    if (IsActive())
        return;
    // Under an inactive parent the flag is stored but the game object stays inactive, so its
    // components do not awake until the parent is activated.
    m_IsActive = true;
    ActivateAwakeRecursively(0);
}

void GameObject::Deactivate(int mode)
{
    if (!IsActive())
    {
        // Already inactive through a parent: only the own flag is cleared, so that activating the
        // parent later does not bring this game object back.
        m_IsActive = false;
        return;
    }
    m_IsActive = false;
    ActivateAwakeRecursively(mode);
}

void GameObject::SetSelfActiveRecursively(bool active)
{
    // Every descendant once, in any order; an explicit stack keeps deep hierarchies off the call stack.
    std::vector<GameObject*> pending(1, this);
    while (!pending.empty())
    {
        GameObject& gameObject = *pending.back();
        pending.pop_back();
        // Only the own flags are written; the cached states keep the old answers until a walk
        // recomputes them.
        gameObject.m_IsActive = active;
        ForEachChildGameObject(gameObject, [&](GameObject& child) { pending.push_back(&child); });
    }
}

void GameObject::SetActiveRecursively(bool active)
{
    // All flags are set before the single walk, so it works from final values. It detects changes
    // by comparing them with the cached states, which the first call leaves alone.
    SetSelfActiveRecursively(active);
    ActivateAwakeRecursively(0);
}

void GameObject::RefreshActivation()
{
    // An unknown state has no old answer to correct; the next query or activation works it out.
    if (m_IsActiveCached != 255)
        ActivateAwakeRecursively(0);
}

// ---- Layer and tag ----

void GameObject::SetLayer(int layer)
{
    if (layer < 0 || layer >= 32)
    {
        ErrorStringObject("A game object can only be in one layer. The layer needs to be in the range [0...31]", GetInstanceID());
        return;
    }
    m_Layer = UInt32(layer);
    DispatchMessage(kOnLayersChanged);
}

void GameObject::SetTag(int tag)
{
    // The tag is kept in 16 bits: without this check 65536 would be cut to 0, the value for
    // untagged.
    if (tag < 0 || tag > 0xFFFF)
    {
        ErrorStringObject(Format("Tag %d is out of range: tags are numbered 0...65535", tag), GetInstanceID());
        return;
    }
    m_Tag = UInt16(tag);
    // The game object changes lists before the message goes out, so handlers find it under its new
    // tag.
    UpdateActiveGONode();
    DispatchMessage(kOnLayersChanged);
}

// ---- Native messages ----

void GameObject::InitializeMessageHandlers()
{
    // A repeated call starts over with an empty handler table and opens registration anew.
    // Messages are numbered first, since RegisterMessageHandler refuses one with a negative ID.
    delete gMessageHandler;
    gMessageHandler = new MessageHandler();
    gMessageHandler->NumberMessages(MessageIdentifier::GetDefinitions());
    delete gRegistrations;
    gRegistrations = new std::vector<ClassMessageHandlers>();
}

namespace
{
ClassMessageHandlers* RegistrationRecord(int classID, const char* messageName)
{
    if (gRegistrations == nullptr)
    {
        ErrorString(Format("Can't register a handler of the message %s: the message handlers are not being set up", messageName));
        return nullptr;
    }
    if (Object::ClassIDToRTTI(classID) == nullptr)
    {
        ErrorString(Format("Can't register a handler of the message %s for class ID %d: the class is not registered", messageName, classID));
        return nullptr;
    }
    // Records are indexed directly by class ID, so ID 20 needs 21 of them. Growing may move the
    // records, so the returned pointer is only good until the next registration; both callers use
    // it at once.
    if (gRegistrations->size() < size_t(classID) + 1)
        gRegistrations->resize(size_t(classID) + 1);
    return &(*gRegistrations)[size_t(classID)];
}
} // namespace

void GameObject::RegisterMessageHandler(int classID, const MessageIdentifier& message, MessageHandlerFunction* handler, int parameterClass)
{
    if (message.messageID < 0)
    {
        ErrorString(Format("Can't register a handler of the message %s: it has no message ID", message.messageName));
        return;
    }
    if (ClassMessageHandlers* record = RegistrationRecord(classID, message.messageName))
        record->Register(message.messageID, handler, parameterClass);
}

void GameObject::RegisterAllMessagesHandler(int classID, MessageHandlerFunction* handler, CanHandleMessageFunction* canHandle)
{
    // The text only fills the message's place in the error lines.
    if (ClassMessageHandlers* record = RegistrationRecord(classID, "(all)"))
        record->RegisterAll(handler, canHandle);
}

void GameObject::InitializeMessageIdentifiers()
{
    // Does nothing unless registration is open. Afterwards the records are gone, and a late
    // registration gets an error instead of being silently lost.
    if (gMessageHandler == nullptr || gRegistrations == nullptr)
        return;
    gMessageHandler->Initialize(*gRegistrations);
    delete gRegistrations;
    gRegistrations = nullptr;
}

MessageHandler* GameObject::GetMessageHandlerPointer()
{
    return gMessageHandler;
}

void GameObject::CleanupMessageHandlers()
{
    // From here on dispatching returns early, because the handler pointer is null.
    delete gMessageHandler;
    gMessageHandler = nullptr;
    delete gRegistrations;
    gRegistrations = nullptr;
}

void GameObject::DispatchMessage(const MessageIdentifier& message, MessageData& data)
{
    DispatchMessage(message, data, nullptr);
}

void GameObject::DispatchMessage(const MessageIdentifier& message, MessageData& data, const Component* passedOver)
{
    // Before the handlers exist nothing can handle a message.
    const MessageHandler* handler = gMessageHandler;
    if (handler == nullptr || !IsSendable(*handler, message))
        return;
    const int messageID = message.messageID;
    // The row depends on the message alone, so it is looked up once and the loop only tests each
    // class against it.
    const size_t row = handler->GetMessageRow(messageID);
    // Kept in a local because a handler may destroy this object, after which no member may be
    // read; the ID still tells whether it exists.
    const SInt32 instanceID = GetInstanceID();
    // The size is read again on each turn, so a component that a handler appends is reached by the
    // same dispatch.
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].classID;
        if (!handler->HasMessageCallbackInRow(row, classID))
            continue;
        // The handler takes the component as its class: a mismatched entry (see above) is passed over.
        Component* component = m_Component[i].component.Get();
        if (component != nullptr && component != passedOver && component->GetClassID() == classID)
        {
            handler->GetHandler(classID, messageID)(component, messageID, data);
            // A script's handler may have destroyed this game object at once (DestroyImmediate).
            if (Object::IDToPointer(instanceID) != this)
                return;
        }
    }
}

void GameObject::DispatchMessage(const MessageIdentifier& message)
{
    MessageData data;
    DispatchMessage(message, data);
}

bool GameObject::WillHandleMessage(const MessageIdentifier& message)
{
    // Applies the same tests as DispatchMessage but runs no message handler, and stops at the
    // first component that would take the message.
    const MessageHandler* handler = gMessageHandler;
    if (handler == nullptr || !IsSendable(*handler, message))
        return false;
    const int messageID = message.messageID;
    for (size_t i = 0; i < m_Component.size(); ++i)
    {
        const int classID = m_Component[i].classID;
        if (!handler->HasMessageCallback(classID, messageID))
            continue;
        Component* component = m_Component[i].component.Get();
        if (component == nullptr || component->GetClassID() != classID)
            continue;
        if (handler->HasSpecificHandler(classID, messageID))
            return true;
        // The bit without a specific handler is the generic one's, for a message scripts receive.
        CanHandleMessageFunction* canHandle = handler->GetCanHandle(classID);
        MessageData empty;
        // A generic handler without a query function counts as taking the message. Otherwise the
        // function decides, and it is given empty data because nothing is being sent.
        if (canHandle == nullptr || canHandle(component, messageID, empty))
            return true;
    }
    return false;
}

void SendMessageDirect(Object& target, const MessageIdentifier& message, MessageData& data)
{
    const MessageHandler* handler = gMessageHandler;
    if (handler == nullptr || !IsSendable(*handler, message))
        return;
    // Goes by the target's own class, not through a component list, so it works for any object. If
    // the class has no handler for the message, nothing happens.
    const int classID = target.GetClassID();
    if (handler->HasMessageCallback(classID, message.messageID))
        handler->GetHandler(classID, message.messageID)(&target, message.messageID, data);
}
