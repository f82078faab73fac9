/*
 * Starts the object model once per process over a chosen physics kit, then gives each test a fresh
 * physics manager, a reset clock and empty message logs. The listener components write into
 * function-local statics as messages arrive, and SetUp clears those before it creates the manager.
 * Objects made through the fixture are remembered by instance ID, so TearDown can deactivate them
 * and destroy them in reverse order, ahead of the manager. EnsurePhysicsClasses must run before
 * SetUp, because SetUp creates its manager by class ID.
 */
#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Platform/PhysicsKit/BulletPhysicsKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <algorithm>

float TestClock::fixedDeltaTime = 0.02f;
double TestClock::fixedTime = 0.0;
double TestClock::frameTime = 0.0;
float TestClock::deltaTime = 0.02f;

namespace
{
// The entries are positional, and fixed time and frame time share a type, so swapping those two
// would still compile. Each lambda reads TestClock when called, so a value a test assigns is seen
// at the next read.
const PhysicsTimeSource kTestTimeSource = {
    [] { return TestClock::fixedDeltaTime; },
    [] { return TestClock::fixedTime; },
    [] { return TestClock::frameTime; },
    [] { return TestClock::deltaTime; },
};

std::unique_ptr<PhysicsKit> MakeRecordingKit(const KitSdkDesc& desc) { return CreateRecordingPhysicsKit(desc); }

// Shared by the seven messages PhysicsListener registers. The payload is ignored, so a log line
// tells who heard what, as in "Zone OnTriggerEnter", but not which other object was involved.
void Hear(Object* receiver, int messageID, MessageData&)
{
    HeardPhysicsMessages().push_back(std::string(static_cast<Component*>(receiver)->GetName()) + " " +
                                     GameObject::GetMessageHandler().MessageIDToName(messageID));
}

} // namespace

IMPLEMENT_CLASS_WITH_INIT(PhysicsListener, &PhysicsListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_CLASS_WITH_INIT(ControllerHitListener, &ControllerHitListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_CLASS_WITH_INIT(TransformChangeListener, &TransformChangeListener::InitializeClass, nullptr, nullptr)

std::vector<std::string>& HeardTransformChanges()
{
    // Built on first use, so it doesn't depend on the order of static initialisation. One log
    // serves all listeners, which lets a test compare the delivery order across game objects.
    static std::vector<std::string> heard;
    return heard;
}

void TransformChangeListener::InitializeClass()
{
    // The component index tells apart several listeners on one game object: "Mover#2 3" is the
    // component at index 2 of Mover receiving the value 3. The handler reads an int, so the
    // registered parameter type has to stay kMessageParameterInt.
    GameObject::RegisterMessageHandler(
        ClassID(TransformChangeListener), kOnTransformChanged,
        [](Object* receiver, int, MessageData& data) {
            Component& listener = *static_cast<Component*>(receiver);
            HeardTransformChanges().push_back(std::string(listener.GetName()) + "#" +
                                              std::to_string(listener.GetGameObject()->GetComponentIndex(&listener)) + " " +
                                              std::to_string(data.GetInt()));
        },
        kMessageParameterInt);
}

int& ControllerHitListener::Heard()
{
    static int heard = 0;
    return heard;
}

// Returns a reference to the stored function pointer, so a test installs its action by assigning
// to the call. Being a plain pointer, it accepts a lambda only if that captures nothing.
void (*&ControllerHitListener::Action())(ControllerHitListener& listener)
{
    static void (*action)(ControllerHitListener&) = nullptr;
    return action;
}

void ControllerHitListener::InitializeClass()
{
    GameObject::RegisterMessageHandler(
        ClassID(ControllerHitListener), kOnControllerColliderHit,
        [](Object* receiver, int, MessageData&) {
            // Counted before the action runs, so an action that reads Heard() finds its own
            // delivery included.
            ++Heard();
            if (Action() != nullptr)
                Action()(*static_cast<ControllerHitListener*>(receiver));
        },
        kOnControllerColliderHit.parameterClassID);
}

std::vector<std::string>& HeardPhysicsMessages()
{
    static std::vector<std::string> heard;
    return heard;
}

void PhysicsListener::InitializeClass()
{
    // Each message is registered with its own parameter class, since the payload types can differ
    // although the handler is the same.
    for (const MessageIdentifier* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay, &kOnCollisionEnter, &kOnCollisionExit,
                                             &kOnCollisionStay, &kOnDidVelocityChange})
        GameObject::RegisterMessageHandler(ClassID(PhysicsListener), *message, &Hear, message->parameterClassID);
}

void EnsurePhysicsClasses(TestKit kit)
{
    // The initialiser of the static runs once, so the first caller's kit holds for the whole
    // process and a later call with another kit changes nothing.
    static const bool done = [kit] {
        // The factory and the clock are set before the object model starts, so anything created
        // during start-up already finds them. Bullet is chosen by passing a null factory.
        SetPhysicsKitFactory(kit == TestKit::Recording ? &MakeRecordingKit : (kit == TestKit::Failing ? &CreateFailingPhysicsKit : nullptr));
        SetPhysicsTimeSource(&kTestTimeSource);
        objectmodeltest::StartObjectModel([] {
            RegisterBehaviourManagerCallbacks();
            RegisterDynamicsClasses();
            RegisterClass_Mesh();
            RegisterClass_MeshFilter();
            RegisterClass_SkinnedMeshRenderer();
            RegisterClass_PhysicsListener();
            RegisterClass_ControllerHitListener();
            RegisterClass_TransformChangeListener();
        });
        return true;
    }();
    (void)done;
}

// The cast is unchecked: it holds only if the first EnsurePhysicsClasses call of the process asked
// for TestKit::Recording.
RecordingPhysicsKit& RecordingKit() { return *static_cast<RecordingPhysicsKit*>(GetPhysicsSDK()); }

void PhysicsFixture::SetUp()
{
    HeardPhysicsMessages().clear();
    HeardTransformChanges().clear();
    ControllerHitListener::Heard() = 0;
    ControllerHitListener::Action() = nullptr;
    // Tests assign the clock directly, one of them moving it to 86400 seconds, so it goes back to
    // its defaults here.
    TestClock::fixedDeltaTime = 0.02f;
    TestClock::fixedTime = TestClock::frameTime = 0.0;
    TestClock::deltaTime = 0.02f;
    m_Manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    // The slot is filled before loading completes, so a lookup through the manager context during
    // the load finds this manager.
    SetManagerSlot(ManagerContext::kPhysicsManager, m_Manager);
    m_Manager->CompleteLoad(0);
}

void PhysicsFixture::TearDown()
{
    // Roots first leave the active hierarchy as a destroyed scene does; then everything goes,
    // newest first.
    for (SInt32 instanceID : m_Made)
    {
        // m_Made also holds components and materials, and some objects may be gone already. The
        // cast gives null for those, which leaves just the surviving game objects.
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->Deactivate(3);
    }
    for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
        DestroySingleObject(Object::IDToPointer(*it));
    m_Made.clear();
    // The manager goes after the bodies and colliders that use its scene.
    DestroySingleObject(m_Manager);
    m_Manager = nullptr;
}

GameObject& PhysicsFixture::Make(const char* name, Transform* parent, const Vector3f& position)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    gameObject->SetName(name);
    m_Made.push_back(gameObject->GetInstanceID());
    Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
    m_Made.push_back(transform->GetInstanceID());
    if (parent != nullptr)
        transform->SetParent(parent, kLocalValuesStay);
    // Set after parenting, so the position is relative to the parent: (0, 1, 0) under a parent at
    // height 10 ends up at height 11.
    transform->SetLocalPosition(position);
    gameObject->Activate();
    return *gameObject;
}

PhysicMaterial& PhysicsFixture::MakeMaterial(const char* name)
{
    PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::CreateByClassID(ClassID(PhysicMaterial)));
    material->Reset();
    material->CompleteLoad(0);
    material->SetName(name);
    m_Made.push_back(material->GetInstanceID());
    return *material;
}

void PhysicsFixture::Remove(Component& component)
{
    // Fetched first, because the component is detached from its game object two lines below.
    GameObject* gameObject = component.GetGameObject();
    component.Deactivate(2);
    gameObject->RemoveComponentAtIndex(gameObject->GetComponentIndex(&component));
    // The component must have come from Add or Make: find would otherwise return end(), which
    // erase doesn't accept. Dropping the ID keeps TearDown from handling the component again.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), component.GetInstanceID()));
    DestroySingleObject(&component);
}

void PhysicsFixture::Step(int steps)
{
    for (int i = 0; i < steps; ++i)
    {
        // Time advances before the step, so three steps of 0.02 from zero run at about 0.02, 0.04
        // and 0.06.
        TestClock::fixedTime += TestClock::fixedDeltaTime;
        TestClock::frameTime = TestClock::fixedTime;
        m_Manager->FixedStep();
    }
}

std::vector<UInt8> PhysicsFixture::Write(Object& object) { return WriteObjectBytes(object); }

void PhysicsFixture::Read(Object& object, const std::vector<UInt8>& bytes) { ReadObjectBytes(object, bytes); }
