#include "Tests/ManagedAPI/ManagedAPITestClasses.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Stand-ins of the engine's component classes under their own class IDs and names, enough for the
// component rules: which class derives from which, which is abstract.
template<int kClassID, class Base>
class StandIn : public Base
{
public:
    StandIn(MemLabelIdentifier label, ObjectCreationMode mode) : Base(label, mode) {}
    int QueryClassID() const override { return kClassID; }
};

class StandInBehaviour : public Behaviour
{
public:
    StandInBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}
};

struct StandInClass
{
    int classID;
    int baseClassID;
    const char* name;
    Object::FactoryFunction* factory;
    bool isAbstract;
};

#define ILVAR_COMPONENT_STAND_IN(NAME, BASE) &ProduceObject<StandIn<ClassID(NAME), Component>>
#define ILVAR_BEHAVIOUR_STAND_IN(NAME) &ProduceObject<StandIn<ClassID(NAME), StandInBehaviour>>

const StandInClass kStandIns[] = {
    {ClassID(Rigidbody), ClassID(Component), "Rigidbody", ILVAR_COMPONENT_STAND_IN(Rigidbody, Component), false},
    {ClassID(Joint), ClassID(Component), "Joint", nullptr, true},
    {ClassID(HingeJoint), ClassID(Joint), "HingeJoint", ILVAR_COMPONENT_STAND_IN(HingeJoint, Joint), false},
    {ClassID(SpringJoint), ClassID(Joint), "SpringJoint", ILVAR_COMPONENT_STAND_IN(SpringJoint, Joint), false},
    {ClassID(Collider), ClassID(Component), "Collider", nullptr, true},
    {ClassID(BoxCollider), ClassID(Collider), "BoxCollider", ILVAR_COMPONENT_STAND_IN(BoxCollider, Collider), false},
    {ClassID(SphereCollider), ClassID(Collider), "SphereCollider", ILVAR_COMPONENT_STAND_IN(SphereCollider, Collider), false},
    {ClassID(CapsuleCollider), ClassID(Collider), "CapsuleCollider", ILVAR_COMPONENT_STAND_IN(CapsuleCollider, Collider), false},
    {ClassID(MeshCollider), ClassID(Collider), "MeshCollider", ILVAR_COMPONENT_STAND_IN(MeshCollider, Collider), false},
    {ClassID(Renderer), ClassID(Component), "Renderer", nullptr, true},
    {ClassID(MeshRenderer), ClassID(Renderer), "MeshRenderer", ILVAR_COMPONENT_STAND_IN(MeshRenderer, Renderer), false},
    {ClassID(MeshFilter), ClassID(Component), "MeshFilter", ILVAR_COMPONENT_STAND_IN(MeshFilter, Component), false},
    {ClassID(AudioBehaviour), ClassID(Behaviour), "AudioBehaviour", nullptr, true},
    {ClassID(AudioListener), ClassID(AudioBehaviour), "AudioListener", ILVAR_BEHAVIOUR_STAND_IN(AudioListener), false},
    {ClassID(AudioSource), ClassID(AudioBehaviour), "AudioSource", ILVAR_BEHAVIOUR_STAND_IN(AudioSource), false},
    {ClassID(AudioLowPassFilter), ClassID(Behaviour), "AudioLowPassFilter", ILVAR_BEHAVIOUR_STAND_IN(AudioLowPassFilter), false},
    {ClassID(Camera), ClassID(Behaviour), "Camera", ILVAR_BEHAVIOUR_STAND_IN(Camera), false},
    // A class derived from Camera: the exact-class shortcuts and searches pass it over.
    {ClassID(Skybox), ClassID(Camera), "Skybox", ILVAR_BEHAVIOUR_STAND_IN(Skybox), false},
    // Script components as far as messages and searches see them: a behaviour holding a script
    // instance as its managed object.
    {ClassID(MonoBehaviour), ClassID(Behaviour), "MonoBehaviour", ILVAR_BEHAVIOUR_STAND_IN(MonoBehaviour), false},
};

#undef ILVAR_COMPONENT_STAND_IN
#undef ILVAR_BEHAVIOUR_STAND_IN

const int kStandInCount = int(sizeof(kStandIns) / sizeof(kStandIns[0]));

// Register callbacks run in ascending class ID; a stand-in's base among them goes first.
void RegisterStandInAt(int index)
{
    const StandInClass& entry = kStandIns[index];
    if (Object::ClassIDToRTTI(entry.classID) != nullptr)
        return;
    for (int base = 0; base < kStandInCount; ++base)
    {
        if (kStandIns[base].classID == entry.baseClassID)
            RegisterStandInAt(base);
    }
    Object::RegisterClass(entry.classID, entry.baseClassID, entry.name, 64, entry.factory, entry.isAbstract);
}

template<int kIndex>
void RegisterStandIn()
{
    RegisterStandInAt(kIndex);
}

template<int... kIndices>
void RegisterStandIns(std::integer_sequence<int, kIndices...>)
{
    (RegisterInitializeClassCallbacks(kStandIns[kIndices].classID, &RegisterStandIn<kIndices>, nullptr, nullptr, nullptr), ...);
}
} // namespace

// ---- Probe behaviour ----

std::vector<ProbeBehaviour::Awake>& ProbeBehaviour::AwakeLog()
{
    static std::vector<Awake> log;
    return log;
}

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
    awake.childCount = transform != nullptr ? transform->GetChildCount() : -1;
    awake.linkResolves = m_Link.GetInstanceID() == 0 || m_Link.Deref() != nullptr;
    AwakeLog().push_back(awake);
}

void ProbeBehaviour::Deactivate(int mode)
{
    Super::Deactivate(mode);
    if (m_DestroyOwnerOnDisable && GetGameObject() != nullptr)
        DestroyObjectChecked(GetGameObject());
}

void RegisterManagedAPITestClasses()
{
    RegisterStandIns(std::make_integer_sequence<int, kStandInCount>());
    RegisterClass_ProbeBehaviour();
    RegisterDefaultTagsAndLayers();
}
