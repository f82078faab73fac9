#pragma once
// The base of everything that sits on a game object (class 2): transforms, behaviours, renderers,
// colliders and the rest. A component holds a link to its game object; the game object holds the
// list of its components. Main thread only.

#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/ReferenceWord.h"

class GameObject;
struct MessageIdentifier;
struct MessageData;

// Meta flags of the links between a game object and its components (strong references).
enum : UInt32
{
    kComponentLinkMetaFlags = 0x10041,
};

class Component : public EditorExtension
{
    REGISTER_DERIVED_CLASS(Component, EditorExtension)
    DECLARE_OBJECT_SERIALIZE()
public:
    Component(MemLabelIdentifier label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    // Virtual operations added by components, in this order.
    // The message kinds this component wants reported; the game object ORs every component's answer.
    virtual int QueryMessageMask() { return 0; }
    // The game object's combined mask changed.
    virtual void MessageMaskChanged(int mask) {}
    // Before the component goes away with its game object or through a script.
    virtual void PrepareComponentRemoval() {}
    // The component leaves the active hierarchy: mode 0 with its game object, 2 being destroyed,
    // 3 its game object being destroyed.
    virtual void Deactivate(int mode) {}

    // The game object's name, or the class name when detached.
    const char* GetName() const override;
    // Renames the game object; nothing when detached.
    void SetName(const char* name) override;
    // Re-adds the component to a game object that does not list it.
    void CheckConsistency() override;

    // The owning game object, resolving a read link in place; null when detached.
    GameObject* GetGameObject() const;
    SInt32 GetGameObjectInstanceID() const;
    // Attached to a game object that is active in its hierarchy.
    bool IsActive() const;

    // Dispatches the message to the game object's components (this one included); nothing when
    // detached.
    void SendMessage(const MessageIdentifier& message, MessageData& data);
    void SendMessage(const MessageIdentifier& message);

    // The link itself, written by the game object that attaches or detaches the component.
    void SetGameObjectInternal(GameObject* gameObject);
    const ReferenceWord<GameObject>& GetGameObjectReference() const { return m_GameObject; }

private:
    ReferenceWord<GameObject> m_GameObject;
};
