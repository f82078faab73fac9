#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

template<class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // A serialized copy onto an existing component keeps the destination's own game object.
    if (!transfer.IsSerializedCopy())
        transfer.Transfer(m_GameObject, "m_GameObject", kComponentLinkMetaFlags);
}

IMPLEMENT_CLASS(Component)
IMPLEMENT_OBJECT_SERIALIZE(Component)

GameObject* Component::GetGameObject() const
{
    return m_GameObject.Get();
}

SInt32 Component::GetGameObjectInstanceID() const
{
    return m_GameObject.GetInstanceID();
}

bool Component::IsActive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

void Component::SetGameObjectInternal(GameObject* gameObject)
{
    m_GameObject = gameObject;
}

const char* Component::GetName() const
{
    if (GameObject* gameObject = GetGameObject())
        return gameObject->GetName();
    return GetClassName().c_str();
}

void Component::SetName(const char* name)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->SetName(name);
}

void Component::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    if (GameObject* gameObject = GetGameObject())
        gameObject->DispatchMessage(message, data);
}

void Component::SendMessage(const MessageIdentifier& message)
{
    MessageData data;
    SendMessage(message, data);
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (gameObject->GetComponentPtrAtIndex(i) == this)
            return;
    }
    // A transform read before its game object, whose list then gave (or was given) another Transform:
    // listing it too would make a second Transform, destroyed with the game object while its children
    // still point to it. It is detached instead, as the load's repair detaches a second Transform.
    if (GetClassID() == ClassID(Transform) && gameObject->GetTransformComponent() != nullptr)
    {
        ErrorStringObject("The game object has a second Transform. Removing it!", gameObject->GetInstanceID());
        SetGameObjectInternal(nullptr);
        return;
    }
    ErrorStringObject(Format("CheckConsistency: GameObject does not reference component %s. Fixing.", GetClassName().c_str()),
                      gameObject->GetInstanceID());
    gameObject->AddComponentInternal(this);
}
