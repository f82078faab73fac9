#include "Tests/ManagedAPI/ManagedAPITestClasses.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/StandInClasses.h"

namespace
{
// The component classes the component rules name.
#define ILVAR_COMPONENT_STAND_IN(NAME, BASE) &ProduceObject<StandIn<ClassID(NAME), Component>>
// Behaviours get a base of their own because tests cast them to Behaviour and switch them on and
// off. The component macro above ignores its BASE argument, which only helps the reader of the
// table.
#define ILVAR_BEHAVIOUR_STAND_IN(NAME) &ProduceObject<StandIn<ClassID(NAME), StandInBehaviour>>

const StandInClass kStandIns[] = {
    {ClassID(Rigidbody), ClassID(Component), "Rigidbody", ILVAR_COMPONENT_STAND_IN(Rigidbody, Component)},
    {ClassID(Joint), ClassID(Component), "Joint", nullptr},
    {ClassID(HingeJoint), ClassID(Joint), "HingeJoint", ILVAR_COMPONENT_STAND_IN(HingeJoint, Joint)},
    {ClassID(SpringJoint), ClassID(Joint), "SpringJoint", ILVAR_COMPONENT_STAND_IN(SpringJoint, Joint)},
    {ClassID(Collider), ClassID(Component), "Collider", nullptr},
    {ClassID(BoxCollider), ClassID(Collider), "BoxCollider", ILVAR_COMPONENT_STAND_IN(BoxCollider, Collider)},
    {ClassID(SphereCollider), ClassID(Collider), "SphereCollider", ILVAR_COMPONENT_STAND_IN(SphereCollider, Collider)},
    {ClassID(CapsuleCollider), ClassID(Collider), "CapsuleCollider", ILVAR_COMPONENT_STAND_IN(CapsuleCollider, Collider)},
    {ClassID(MeshCollider), ClassID(Collider), "MeshCollider", ILVAR_COMPONENT_STAND_IN(MeshCollider, Collider)},
    {ClassID(Renderer), ClassID(Component), "Renderer", nullptr},
    {ClassID(MeshRenderer), ClassID(Renderer), "MeshRenderer", ILVAR_COMPONENT_STAND_IN(MeshRenderer, Renderer)},
    {ClassID(MeshFilter), ClassID(Component), "MeshFilter", ILVAR_COMPONENT_STAND_IN(MeshFilter, Component)},
    {ClassID(AudioBehaviour), ClassID(Behaviour), "AudioBehaviour", nullptr},
    {ClassID(AudioListener), ClassID(AudioBehaviour), "AudioListener", ILVAR_BEHAVIOUR_STAND_IN(AudioListener)},
    {ClassID(AudioSource), ClassID(AudioBehaviour), "AudioSource", ILVAR_BEHAVIOUR_STAND_IN(AudioSource)},
    {ClassID(AudioLowPassFilter), ClassID(Behaviour), "AudioLowPassFilter", ILVAR_BEHAVIOUR_STAND_IN(AudioLowPassFilter)},
    {ClassID(Camera), ClassID(Behaviour), "Camera", ILVAR_BEHAVIOUR_STAND_IN(Camera)},
    // A class derived from Camera: the exact-class shortcuts and searches pass it over.
    {ClassID(Skybox), ClassID(Camera), "Skybox", ILVAR_BEHAVIOUR_STAND_IN(Skybox)},
};

#undef ILVAR_COMPONENT_STAND_IN
#undef ILVAR_BEHAVIOUR_STAND_IN
} // namespace

// ---- Probe behaviour ----

std::vector<ProbeBehaviour::Awake>& ProbeBehaviour::AwakeLog()
{
    // Created on first use and shared by all probes. It grows until a reader clears it.
    static std::vector<Awake> log;
    return log;
}

// Only the link is transferred besides the base's data. The two flags and the user node are not,
// so a probe rebuilt from transferred data starts with their defaults.
template<class TransferFunction>
void ProbeBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Link, "m_Link");
}

std::vector<SInt32>& ProbeBehaviour::MessageLog()
{
    static std::vector<SInt32> log;
    return log;
}

namespace
{
// The cast holds because the handler is registered for the probe's class ID. The probe is logged
// before it may leave its user list, so a probe that unlinks itself during the message still
// counts as a receiver.
void ProbeReceivesLayersChanged(Object* receiver, int, MessageData&)
{
    ProbeBehaviour* probe = static_cast<ProbeBehaviour*>(receiver);
    ProbeBehaviour::MessageLog().push_back(probe->GetInstanceID());
    if (probe->m_UnlinkOnMessage)
        probe->m_UserNode.Clear();
}
} // namespace

void ProbeBehaviour::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(ProbeBehaviour), kOnLayersChanged, &ProbeReceivesLayersChanged, 0);
}

IMPLEMENT_CLASS_WITH_INIT(ProbeBehaviour, &ProbeBehaviour::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(ProbeBehaviour)

void ProbeBehaviour::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
    Awake awake;
    awake.mode = mode;
    awake.instanceID = GetInstanceID();
    // -1 means that there was no transform at all, which keeps that case apart from a transform
    // without children.
    awake.childCount = transform != nullptr ? transform->GetChildCount() : -1;
    // An empty link counts as resolved. Only a link with a nonzero ID that leads to no object is
    // recorded as false.
    awake.linkResolves = m_Link.GetInstanceID() == 0 || m_Link.Deref() != nullptr;
    AwakeLog().push_back(awake);
}

// The base finishes its own work first, because destroying the game object can take this probe
// with it. Nothing may touch a member after that call.
void ProbeBehaviour::Deactivate(int mode)
{
    Super::Deactivate(mode);
    if (m_DestroyOwnerOnDisable && GetGameObject() != nullptr)
        DestroyObjectChecked(GetGameObject());
}

void RegisterManagedAPITestClasses()
{
    RegisterStandIns<kStandIns>();
    RegisterClass_ProbeBehaviour();
    RegisterDefaultTagsAndLayers();
}
