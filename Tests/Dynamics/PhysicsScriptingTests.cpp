// The managed physics classes and joints in the embedded runtime over Bullet: the registration of their
// internal calls, the layouts shared with native code, and the managed test groups of
// Tests/Dynamics/*.cs. Scenes are made through the test calls of IlvarTests.PhysicsScene; the
// collision messages reach a native listener that builds the managed Collision a script would get.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/ExportGenerated/ClothBindings.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/ExportGenerated/JointBindings.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/ExportGenerated/ColliderKindBindings.h"
#include "Runtime/ExportGenerated/PhysicMaterialBindings.h"
#include "Runtime/ExportGenerated/PhysicsBindings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace
{
enum
{
    // The class registration and the handler registration below must both use this ID, and it must
    // differ from the ID of every other class registered in this test program.
    CLASS_ManagedCollisionListener = 16,
};

// The managed Collision of every collision message its game object hears, kept alive by handles.
class ManagedCollisionListener : public Component
{
    REGISTER_DERIVED_CLASS(ManagedCollisionListener, Component)
public:
    ManagedCollisionListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Asks for enter and exit reports.
    int QueryMessageMask() override { return 2; }
    // Passed to the class macro below as the initialiser, so it runs for the class and not for
    // each listener.
    static void InitializeClass();
};

// The entry owns its handle as a plain number: copying the struct does not copy the handle. Each
// handle must be freed exactly once, by PhysicsScene_TakeCollisions when a script takes the
// objects or by RunInScene for what is left over.
struct HeardCollision
{
    std::string line;  // "<game object> <message>"
    // A GC handle to the managed Collision. Nothing managed refers to that object yet, and the
    // collector does not look into this native vector, so without the handle it could be reclaimed
    // before a script asks for it.
    uint32_t handle;
};

// One list for the whole program, made on first use. HearCollision appends to it, HeardLines reads
// it, and TakeCollisions and RunInScene empty it, so one group never sees the messages of another.
std::vector<HeardCollision>& Heard()
{
    static std::vector<HeardCollision> heard;
    return heard;
}

// Turns one collision message into an entry of Heard(). The managed Collision is built at once
// from the record the message points to, instead of keeping the pointer, so the entry does not
// depend on how long the record lives.
void HearCollision(Object* receiver, int messageID, MessageData& data)
{
    // The cast is unchecked. It holds because this function is registered for the three collision
    // messages only; registering it for a message with another kind of data would misread memory.
    const ContactRecord& record = *static_cast<const ContactRecord*>(data.GetPointer());
    // The cast of the receiver relies on the handler being registered for the listener class
    // alone, which is a Component. The message name goes into the line because the same function
    // hears enter, exit and stay.
    Heard().push_back({std::string(static_cast<Component*>(receiver)->GetGameObject()->GetName()) + " " +
                           GameObject::GetMessageHandler().MessageIDToName(messageID),
                       CreatePinnedGCHandle(CreateManagedCollision(record))});
}

void ManagedCollisionListener::InitializeClass()
{
    // One function serves all three messages, since the message ID it receives tells them apart.
    // The parameter class comes from each message's own identifier, so it cannot drift from the
    // message's definition.
    for (const MessageIdentifier* message : {&kOnCollisionEnter, &kOnCollisionExit, &kOnCollisionStay})
        GameObject::RegisterMessageHandler(ClassID(ManagedCollisionListener), *message, &HearCollision, message->parameterClassID);
}

// Declared inside the unnamed namespace, so the definition must be in it too. RegisterTestClasses
// calls this function; until then the class cannot be created by its ID.
int RegisterClass_ManagedCollisionListener();
IMPLEMENT_CLASS_WITH_INIT(ManagedCollisionListener, &ManagedCollisionListener::InitializeClass, nullptr, nullptr)

void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterDynamicsClasses();
    // The scenes below create a Mesh by class ID and add a SkinnedMeshRenderer the same way, so
    // these classes have to be registered before any group runs.
    RegisterClass_Mesh();
    RegisterClass_MeshFilter();
    RegisterClass_SkinnedMeshRenderer();
    RegisterClass_ManagedCollisionListener();
    // The input bindings' manager and the audio classes (BindingBoolTests.cpp).
    RegisterClass_InputManager();
    RegisterAudioClasses();
    // The particle system's bool bindings (BindingBoolTests.cpp).
    RegisterClass_Renderer();
    RegisterParticleClasses();
}

// What the managed groups make, destroyed after each group, newest first.
std::vector<SInt32>& Made()
{
    // Holds instance IDs and not pointers, because a group may destroy objects itself through
    // DestroyComponent or DestroyObject. A stored pointer would then dangle, while an ID is looked
    // up again at cleanup.
    static std::vector<SInt32> made;
    return made;
}

// Adds a component by the class ID of T, which makes the downcast valid, and records it for
// cleanup. The result is used without a null check, so T must be a registered class that the game
// object can take. Components that come along with T are not recorded here; PhysicsScene_AddJoint
// shows how to record one.
template<class T>
T& AddTo(GameObject& gameObject)
{
    T* component = static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic()));
    Made().push_back(component->GetInstanceID());
    return *component;
}

// Makes the base of every scene object: a named game object with a layer and a Transform, already
// active when it is returned. Colliders and bodies that callers add afterwards therefore join an
// active object.
GameObject& MakeGameObject(ScriptingStringPtr name, const Vector3f& position, int layer)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    gameObject->SetName(ManagedStringToString(name).c_str());
    gameObject->SetLayer(layer);
    // Recorded before its Transform and before anything callers add, so the newest-first cleanup
    // destroys the components ahead of their game object.
    Made().push_back(gameObject->GetInstanceID());
    AddTo<Transform>(*gameObject).SetLocalPosition(position);
    // Comes after the name, layer and position are set, so activation already sees the final
    // values.
    gameObject->Activate();
    return *gameObject;
}

// Goes from a managed component to its native one and on to the game object. The component must
// still be alive and attached, as neither step is checked.
GameObject& GameObjectOf(ScriptingObjectPtr component) { return *ScriptingObjectToReference<Component>(component).GetGameObject(); }

// Returns the collider's wrapper and not the game object's; the other scene calls accept that and
// find the game object through GameObjectOf. Any non-zero withBody adds a Rigidbody, and without
// one the box is a static collider.
ScriptingObjectPtr PhysicsScene_MakeBox(ScriptingStringPtr name, const Vector3f& position, const Vector3f& size, int layer, unsigned char withBody)
{
    GameObject& gameObject = MakeGameObject(name, position, layer);
    BoxCollider& box = AddTo<BoxCollider>(gameObject);
    // The size is set before a body is added, so the body never meets the box at its default size.
    box.SetSize(size);
    if (withBody != 0)
        AddTo<Rigidbody>(gameObject);
    return GetManagedWrapper(&box);
}

// Works as MakeBox does, except that the sphere is put in layer 0.
ScriptingObjectPtr PhysicsScene_MakeSphere(ScriptingStringPtr name, const Vector3f& position, float radius, unsigned char withBody)
{
    GameObject& gameObject = MakeGameObject(name, position, 0);
    SphereCollider& sphere = AddTo<SphereCollider>(gameObject);
    sphere.SetRadius(radius);
    if (withBody != 0)
        AddTo<Rigidbody>(gameObject);
    return GetManagedWrapper(&sphere);
}

// Here the body is added before the collider, the reverse of the box and the sphere, so a wheel
// finds its Rigidbody already there when it is added. With withBody 0 the group gets a wheel that
// has no body.
ScriptingObjectPtr ColliderKindScene_MakeWheel(ScriptingStringPtr name, const Vector3f& position, int withBody)
{
    GameObject& gameObject = MakeGameObject(name, position, 0);
    if (withBody != 0)
        AddTo<Rigidbody>(gameObject);
    return GetManagedWrapper(&AddTo<WheelCollider>(gameObject));
}

// Adds no Rigidbody: the controller is the only thing on the game object besides its Transform.
ScriptingObjectPtr ColliderKindScene_MakeController(ScriptingStringPtr name, const Vector3f& position)
{
    return GetManagedWrapper(&AddTo<CharacterController>(MakeGameObject(name, position, 0)));
}

// A square pyramid of height 2 on a 2 x 2 base: a volume for the convex hull.

// A flat grid mesh of cells x cells quads ((cells + 1)^2 unique vertices) with normals.
Mesh& MakeClothGrid(int cells)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    Made().push_back(mesh->GetInstanceID());
    std::vector<Vector3f> positions, normals;
    std::vector<UInt32> triangles;
    // Vertices are stored row by row, 0.1 apart, to the right and downwards from the origin. With
    // cells = 2 that is 3 x 3 = 9 vertices, from (0, 0, 0) to (0.2, -0.2, 0). With cells = 0 there
    // is one vertex and no triangle, so callers need at least 1 for a usable cloth.
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i)
        {
            positions.push_back(Vector3f(float(i) * 0.1f, -float(j) * 0.1f, 0.0f));
            normals.push_back(Vector3f(0, 0, 1));
        }
    // A row has one vertex more than it has cells. Adding this to an index gives the vertex
    // directly below it.
    const UInt32 row = UInt32(cells + 1);
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            // The upper left corner of the quad, which is split along the diagonal to its lower
            // right corner. With cells = 2, row is 3 and the quad at i = 1, j = 1 has a = 4,
            // giving the triangles 4, 5, 8 and 4, 8, 7. Both run clockwise as seen from +z, the
            // side the normals point to.
            const UInt32 a = UInt32(j) * row + UInt32(i);
            triangles.insert(triangles.end(), {a, a + 1, a + row + 1, a, a + row + 1, a + row});
        }
    // The vertices go in first, because the normals are matched to them one by one and the indices
    // refer to them.
    mesh->SetVertices(positions.data(), UInt32(positions.size()));
    mesh->SetNormals(normals.data(), UInt32(normals.size()));
    mesh->SetIndices(triangles.data(), UInt32(triangles.size()), 0, kPrimitiveTriangles);
    return *mesh;
}

// Makes a cloth on a game object at the origin with a grid of its own, so no two cloths share a
// mesh and tearing one cannot affect another.
ScriptingObjectPtr ClothScene_MakeInteractiveCloth(ScriptingStringPtr name, int cells, float tearFactor)
{
    GameObject& gameObject = MakeGameObject(name, Vector3f(0, 0, 0), 0);
    InteractiveCloth& cloth = AddTo<InteractiveCloth>(gameObject);
    // Set before the mesh, so that whatever SetMesh builds already has this tear factor.
    cloth.SetTearFactor(tearFactor);
    // The mesh is made after the cloth and so is destroyed before it at cleanup. RunInScene has
    // deactivated the game object by then.
    cloth.SetMesh(&MakeClothGrid(cells));
    return GetManagedWrapper(&cloth);
}

ScriptingObjectPtr ClothScene_MakeSkinnedCloth(ScriptingStringPtr name, int cells)
{
    GameObject& gameObject = MakeGameObject(name, Vector3f(0, 0, 0), 0);
    // The renderer gets its mesh before the SkinnedCloth is added, so the cloth finds both on its
    // game object from the start.
    AddTo<SkinnedMeshRenderer>(gameObject).SetMesh(&MakeClothGrid(cells));
    return GetManagedWrapper(&AddTo<SkinnedCloth>(gameObject));
}


// Makes only the mesh, without a game object. The group passes it to MakeMeshCollider, and can
// give one mesh to several colliders or destroy it while a collider still refers to it.
ScriptingObjectPtr ColliderKindScene_MakeMesh(ScriptingStringPtr name)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    mesh->SetName(ManagedStringToString(name).c_str());
    Made().push_back(mesh->GetInstanceID());
    // Indices 0 to 3 are the corners of the base at y = 0, and index 4 is the tip at (0, 2, 0).
    // The solid has a volume of 2 * 2 * 2 / 3, about 2.67.
    const Vector3f positions[5] = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {0, 2, 0}};
    mesh->SetVertices(positions, 5);
    // The first two triangles close the base and the other four each join one base edge to the
    // tip, vertex 4. That makes 6 triangles and 18 indices; the count passed below must follow any
    // change here.
    const UInt32 triangles[18] = {0, 2, 1, 0, 3, 2, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    mesh->SetIndices(triangles, 18, 0, kPrimitiveTriangles);
    return GetManagedWrapper(mesh);
}

ScriptingObjectPtr ColliderKindScene_MakeMeshCollider(ScriptingStringPtr name, const Vector3f& position, ScriptingObjectPtr mesh)
{
    MeshCollider& collider = AddTo<MeshCollider>(MakeGameObject(name, position, 0));
    // The mesh is passed on by instance ID, so no native Mesh pointer is needed here.
    collider.SetSharedMesh(GetInstanceIDFromManagedObject(mesh));
    return GetManagedWrapper(&collider);
}

// The collider's kit shape handle, 0 for none: a rebuilt shape has another.
SInt64 ColliderKindScene_ShapeKey(ScriptingObjectPtr collider) { return SInt64(ScriptingObjectToReference<Collider>(collider).GetShape().Key()); }

// As a script's DestroyImmediate of an asset does it.
void ColliderKindScene_DestroyObject(ScriptingObjectPtr object) { DestroySingleObject(&ScriptingObjectToReference<Object>(object)); }

// The kit material of a material, 0 (the world's default) for none.
int PhysicsScene_KitMaterialOf(ScriptingObjectPtr material) { return ScriptingObjectToReference<PhysicMaterial>(material).GetMaterialIndex(); }

// Collision messages that reach this component's game object are recorded from now on; earlier
// ones are not. Call it before the steps whose collisions matter.
void PhysicsScene_Listen(ScriptingObjectPtr component) { AddTo<ManagedCollisionListener>(GameObjectOf(component)); }

ScriptingObjectPtr PhysicsScene_AddConstantForce(ScriptingObjectPtr component)
{
    return GetManagedWrapper(&AddTo<ConstantForce>(GameObjectOf(component)));
}

// Makes a material that no collider uses yet; the script assigns it.
ScriptingObjectPtr PhysicsScene_MakeMaterial(ScriptingStringPtr name)
{
    PhysicMaterial* material = static_cast<PhysicMaterial*>(Object::CreateByClassID(ClassID(PhysicMaterial)));
    material->Reset();
    // The material is read from no file, so the step that ends loading is called by hand, as
    // RunInScene does for the manager.
    material->CompleteLoad(0);
    material->SetName(ManagedStringToString(name).c_str());
    Made().push_back(material->GetInstanceID());
    return GetManagedWrapper(material);
}

// Reads the name from the native object, so a group can check that a name set from a script really
// arrived there.
ScriptingStringPtr PhysicsScene_NameOf(ScriptingObjectPtr object) { return CreateManagedString(ScriptingObjectToReference<Object>(object).GetName()); }

// As a script removal of a component does it.
void PhysicsScene_DestroyComponent(ScriptingObjectPtr managed)
{
    Component& component = ScriptingObjectToReference<Component>(managed);
    // Fetched first, because the component is still needed as the way to its game object and is
    // detached two lines further on.
    GameObject& gameObject = *component.GetGameObject();
    // The order matters. The component is deactivated while it is still attached, then taken out
    // of the game object's list, and destroyed last; destroying it earlier would leave the game
    // object holding a dead pointer. Its ID stays in Made().
    component.Deactivate(2);
    gameObject.RemoveComponentAtIndex(gameObject.GetComponentIndex(&component));
    DestroySingleObject(&component);
}

// A joint of the named class on the component's game object (which gets a Rigidbody with it).
ScriptingObjectPtr PhysicsScene_AddJoint(ScriptingObjectPtr component, ScriptingStringPtr className)
{
    GameObject& gameObject = GameObjectOf(component);
    // Has to be asked before the joint is added, since adding a joint brings a Rigidbody along
    // when there is none. Afterwards the two cases could not be told apart.
    const bool hadBody = gameObject.QueryComponent<Rigidbody>() != nullptr;
    // The script names the class as a string, so one call covers all joint classes.
    Component* joint = AddComponent(gameObject, Object::StringToClassID(ManagedStringToString(className)));
    // No joint was added: the script gets null, and nothing is recorded for cleanup.
    if (joint == nullptr)
        return nullptr;
    // Only a body that came with the joint is recorded here, as an existing one is already in
    // Made() and would otherwise be listed twice. It goes in before the joint, so cleanup destroys
    // the joint first and then the body it is attached to.
    if (!hadBody)
        Made().push_back(gameObject.QueryComponent<Rigidbody>()->GetInstanceID());
    Made().push_back(joint->GetInstanceID());
    return GetManagedWrapper(joint);
}

// Switches the whole game object, so its other components, such as a body or a joint, go with the
// one passed in.
void PhysicsScene_SetActive(ScriptingObjectPtr component, ManagedBoolArgument active)
{
    GameObject& gameObject = GameObjectOf(component);
    if (IsManagedTrue(active))
        gameObject.Activate();
    else
        gameObject.Deactivate(0);
}

// Uses the base class, so the calls built on it take a joint of any kind.
Joint& JointOf(ScriptingObjectPtr joint) { return ScriptingObjectToReference<Joint>(joint); }

// The live kit joint's handle, 0 for none: a rebuilt joint has another.
SInt64 PhysicsScene_KitJointKey(ScriptingObjectPtr joint) { return SInt64(JointOf(joint).GetLiveKitJoint().Key()); }

// Whether the live kit joint's second actor slot is the world.
ManagedBoolResult PhysicsScene_HoldsToWorld(ScriptingObjectPtr joint)
{
    // Asks the physics kit and not the component, so the answer shows what the joint was really
    // built with.
    const KitJoint kitJoint = JointOf(joint).GetLiveKitJoint();
    // False is also the answer when there is no live joint, so a group that expects false should
    // check KitJointKey as well.
    if (kitJoint.IsNull())
        return 0;
    KitJointDesc desc;
    GetPhysicsSDK()->SaveJointToDesc(kitJoint, desc);
    // A kit joint links two actors, and an empty second slot stands for the fixed world.
    return ToManagedBool(desc.actor[1].IsNull());
}

// The slot of the motor's freeSpin as the engine reads it.
int PhysicsScene_EngineFreeSpin(ScriptingObjectPtr hinge) { return ScriptingObjectToReference<HingeJoint>(hinge).GetMotor().freeSpin; }

// The limit hardness values, which only the engine writes.
void PhysicsScene_SetEngineHardness(ScriptingObjectPtr hinge, float hardness)
{
    HingeJoint& joint = ScriptingObjectToReference<HingeJoint>(hinge);
    // Works on a copy of all the limits and sets it back whole, so the angles and bounce values
    // stay as the script left them.
    JointLimits limits = joint.GetLimits();
    limits.minHardness = hardness;
    limits.maxHardness = hardness;
    joint.SetLimits(limits);
}

// Reads the values that SetEngineHardness wrote, to show whether they survive a script setting the
// limits. A true max picks the upper limit's value, false the lower one's.
float PhysicsScene_EngineHardness(ScriptingObjectPtr hinge, ManagedBoolArgument max)
{
    const JointLimits& limits = ScriptingObjectToReference<HingeJoint>(hinge).GetLimits();
    return IsManagedTrue(max) ? limits.maxHardness : limits.minHardness;
}

// Runs physics steps one after another within the call, so the collisions of all of them are in
// Heard() when it returns. A count of 0 or less does nothing.
void PhysicsScene_Step(int steps)
{
    for (int i = 0; i < steps; ++i)
        GetPhysicsManager().FixedStep();
}

// Hands the recorded Collision objects to the script in the order they were heard. This empties
// the list, lines included, so a group that wants the text of the same messages must call
// HeardLines first.
ScriptingArrayPtr PhysicsScene_TakeCollisions()
{
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonCollision), Heard().size());
    for (size_t i = 0; i < Heard().size(); ++i)
    {
        // The object is stored in the array before its handle is freed. The other way round,
        // nothing would hold it for a moment and the collector could take it.
        SetScriptingArrayObject(array, i, GetGCHandleTarget(Heard()[i].handle));
        FreeGCHandle(Heard()[i].handle);
    }
    // The handles are freed by now, so the entries must go: a later call or RunInScene would free
    // them a second time.
    Heard().clear();
    return array;
}

// Copies the lines and leaves the list as it is, so it can be called repeatedly.
ScriptingArrayPtr PhysicsScene_HeardLines()
{
    std::vector<std::string> lines;
    for (const HeardCollision& heard : Heard())
        lines.push_back(heard.line);
    return StringVectorToManagedArray(lines);
}

// Each entry ties a managed method, by its full name, to a native function. The name must match
// the managed declaration, and parameters and result must agree too: the casts to const void* drop
// the types, so the compiler cannot report a mismatch. The class in the name is what counts, as
// with KitMaterialOf, which belongs to PhysicMaterialScene on the managed side.
const InternalCall kSceneCalls[] = {
    {"IlvarTests.PhysicsScene::INTERNAL_MakeBox", reinterpret_cast<const void*>(&PhysicsScene_MakeBox)},
    {"IlvarTests.PhysicsScene::INTERNAL_MakeSphere", reinterpret_cast<const void*>(&PhysicsScene_MakeSphere)},
    {"IlvarTests.PhysicsScene::Listen", reinterpret_cast<const void*>(&PhysicsScene_Listen)},
    {"IlvarTests.PhysicsScene::AddConstantForce", reinterpret_cast<const void*>(&PhysicsScene_AddConstantForce)},
    {"IlvarTests.PhysicsScene::MakeMaterial", reinterpret_cast<const void*>(&PhysicsScene_MakeMaterial)},
    {"IlvarTests.PhysicsScene::NameOf", reinterpret_cast<const void*>(&PhysicsScene_NameOf)},
    {"IlvarTests.PhysicsScene::DestroyComponent", reinterpret_cast<const void*>(&PhysicsScene_DestroyComponent)},
    {"IlvarTests.PhysicsScene::Step", reinterpret_cast<const void*>(&PhysicsScene_Step)},
    {"IlvarTests.PhysicsScene::TakeCollisions", reinterpret_cast<const void*>(&PhysicsScene_TakeCollisions)},
    {"IlvarTests.PhysicsScene::HeardLines", reinterpret_cast<const void*>(&PhysicsScene_HeardLines)},
    {"IlvarTests.PhysicsScene::AddJoint", InternalCallEntry<&PhysicsScene_AddJoint>()},
    {"IlvarTests.PhysicsScene::SetActive", InternalCallEntry<&PhysicsScene_SetActive>()},
    {"IlvarTests.PhysicsScene::KitJointKey", InternalCallEntry<&PhysicsScene_KitJointKey>()},
    {"IlvarTests.PhysicsScene::HoldsToWorld", InternalCallEntry<&PhysicsScene_HoldsToWorld>()},
    {"IlvarTests.PhysicsScene::EngineFreeSpin", InternalCallEntry<&PhysicsScene_EngineFreeSpin>()},
    {"IlvarTests.PhysicsScene::SetEngineHardness", InternalCallEntry<&PhysicsScene_SetEngineHardness>()},
    {"IlvarTests.PhysicsScene::EngineHardness", InternalCallEntry<&PhysicsScene_EngineHardness>()},
    {"IlvarTests.ColliderKindScene::INTERNAL_MakeWheel", reinterpret_cast<const void*>(&ColliderKindScene_MakeWheel)},
    {"IlvarTests.ColliderKindScene::INTERNAL_MakeController", reinterpret_cast<const void*>(&ColliderKindScene_MakeController)},
    {"IlvarTests.ColliderKindScene::MakeMesh", InternalCallEntry<&ColliderKindScene_MakeMesh>()},
    {"IlvarTests.ColliderKindScene::INTERNAL_MakeMeshCollider", InternalCallEntry<&ColliderKindScene_MakeMeshCollider>()},
    {"IlvarTests.ColliderKindScene::ShapeKey", InternalCallEntry<&ColliderKindScene_ShapeKey>()},
    {"IlvarTests.ColliderKindScene::DestroyObject", InternalCallEntry<&ColliderKindScene_DestroyObject>()},
    {"IlvarTests.PhysicMaterialScene::KitMaterialOf", InternalCallEntry<&PhysicsScene_KitMaterialOf>()},
    {"IlvarTests.ClothScene::MakeInteractiveCloth", InternalCallEntry<&ClothScene_MakeInteractiveCloth>()},
    {"IlvarTests.ClothScene::MakeSkinnedCloth", InternalCallEntry<&ClothScene_MakeSkinnedCloth>()},
};

// The initialiser runs during program start, before the tests, so the environment is known when
// the first test needs the runtime. The comma expression drops the call's own result and yields
// true. It must stay below kSceneCalls, which it uses.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarPhysicsScriptingTests.dll", {InternalCallTable(kSceneCalls)}, &RegisterTestClasses), true);

// A physics manager in slot 10 for the group; afterwards everything the group made goes.
void RunInScene(const char* group)
{
    PhysicsManager* manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    // The manager goes into its slot before its loading is completed, so any lookup of the slot
    // from then on finds this one.
    SetManagerSlot(ManagerContext::kPhysicsManager, manager);
    manager->CompleteLoad(0);
    MonoTestHost::RunManagedTests(group);
    // First pass: every game object still active is deactivated before anything is destroyed, so
    // nothing is torn down while another object is still simulating. The cast yields null for
    // components, meshes and materials, and for IDs whose object is gone, and those are skipped.
    for (SInt32 instanceID : Made())
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->Deactivate(3);
    }
    // Second pass, from the back: components were recorded after their game object and therefore
    // go before it.
    for (auto it = Made().rbegin(); it != Made().rend(); ++it)
        DestroySingleObject(Object::IDToPointer(*it));
    Made().clear();
    // Frees the handles of messages that the group never took. Those it took are no longer in the
    // list. Doing this after the destruction also covers anything heard during the teardown.
    for (const HeardCollision& heard : Heard())
        FreeGCHandle(heard.handle);
    Heard().clear();
    // The slot is emptied before the manager is destroyed, so it never points to a dead one. The
    // next group makes a new manager and starts with fresh settings.
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
}

// Keeps the order of the table, which the test below compares.
std::vector<std::string> NamesOf(InternalCallTable table)
{
    std::vector<std::string> names;
    for (const InternalCall& call : table)
        names.push_back(call.name);
    return names;
}

TEST(PhysicsScripting, EveryManagedInternalCallIsBoundOnceInDeclarationOrder)
{
    struct Case
    {
        const char* managedClass;
        InternalCallTable table;
        // Written by hand, independently of both tables. If a call vanished from the managed class
        // and the native table together, their names would still agree, and only this number would
        // show it. Adding a binding means raising it.
        size_t count;
    };
    const Case cases[] = {
        {"Physics", GetPhysicsBindings(), 27},
        {"RaycastHit", GetRaycastHitBindings(), 1},
        {"Rigidbody", GetRigidbodyBindings(), 62},
        {"ConstantForce", GetConstantForceBindings(), 8},
        {"Collider", GetColliderBindings(), 12},
        {"Joint", GetJointBindings(), 10},
        {"HingeJoint", GetHingeJointBindings(), 14},
        {"SpringJoint", GetSpringJointBindings(), 8},
        {"CharacterJoint", GetCharacterJointBindings(), 16},
        {"ConfigurableJoint", GetConfigurableJointBindings(), 56},
        {"PhysicMaterial", GetPhysicMaterialBindings(), 17},
        {"BoxCollider", GetBoxColliderBindings(), 4},
        {"SphereCollider", GetSphereColliderBindings(), 4},
        {"MeshCollider", GetMeshColliderBindings(), 6},
        {"CapsuleCollider", GetCapsuleColliderBindings(), 8},
        {"RaycastCollider", GetRaycastColliderBindings(), 4},
        {"WheelCollider", GetWheelColliderBindings(), 23},
        {"CharacterController", GetCharacterControllerBindings(), 17},
        {"Cloth", GetClothBindings(), 20},
        {"InteractiveCloth", GetInteractiveClothBindings(), 20},
        {"SkinnedCloth", GetSkinnedClothBindings(), 7},
        {"ClothRenderer", GetClothRendererBindings(), 2},
    };
    // Collects the names of all classes. insert reports false for a name that is already there,
    // which exposes a call listed twice, in one table or across two.
    std::set<std::string> all;
    for (const Case& c : cases)
    {
        const std::vector<std::string> names = NamesOf(c.table);
        EXPECT_EQ(names.size(), c.count) << c.managedClass;
        // Compares two vectors, so a difference in order fails as well as a missing or misspelt
        // name.
        EXPECT_EQ(names, MonoTestHost::ManagedInternalCallNames(c.managedClass)) << c.managedClass;
        for (const std::string& name : names)
            EXPECT_TRUE(all.insert(name).second) << name;
    }
    // The classes that are plain managed data declare none.
    for (const char* plain : {"ContactPoint", "Collision", "ControllerColliderHit", "FixedJoint", "JointMotor", "JointSpring", "JointLimits",
                              "SoftJointLimit", "JointDrive", "WheelHit", "WheelFrictionCurve", "ClothSkinningCoefficient"})
        EXPECT_TRUE(MonoTestHost::ManagedInternalCallNames(plain).empty()) << plain;
}

TEST(PhysicsScripting, ManagedRecordsMatchTheirNativeMirrors)
{
    // The expected layout of one managed type. Each field pairs the managed name with the offset
    // of its native counterpart, because native code reads and writes these records directly and a
    // shifted field would yield wrong values without any error.
    struct Mirror
    {
        const char* managedClass;
        long size;  // -1: a class, whose fields follow the object header
        std::vector<std::pair<const char*, size_t>> fields;
    };
    // Native offsets come from the compiler and managed ones from the runtime. WheelHit is written
    // out in numbers: four vectors take 48 bytes and three floats 12, so the reference would start
    // at 60, is aligned to 64, and ends the record at 72.
    const Mirror mirrors[] = {
        {"RaycastHit", long(sizeof(MonoRaycastHit)),
         {{"m_Point", offsetof(MonoRaycastHit, point)}, {"m_Normal", offsetof(MonoRaycastHit, normal)},
          {"m_FaceID", offsetof(MonoRaycastHit, faceID)}, {"m_Distance", offsetof(MonoRaycastHit, distance)},
          {"m_UV", offsetof(MonoRaycastHit, uv)}, {"m_Collider", offsetof(MonoRaycastHit, collider)}}},
        {"ContactPoint", long(sizeof(MonoContactPoint)),
         {{"m_Point", offsetof(MonoContactPoint, point)}, {"m_Normal", offsetof(MonoContactPoint, normal)},
          {"m_ThisCollider", offsetof(MonoContactPoint, thisCollider)}, {"m_OtherCollider", offsetof(MonoContactPoint, otherCollider)}}},
        {"WheelFrictionCurve", long(sizeof(WheelFrictionCurve)),
         {{"m_ExtremumSlip", offsetof(WheelFrictionCurve, extremumSlip)}, {"m_ExtremumValue", offsetof(WheelFrictionCurve, extremumValue)},
          {"m_AsymptoteSlip", offsetof(WheelFrictionCurve, asymptoteSlip)}, {"m_AsymptoteValue", offsetof(WheelFrictionCurve, asymptoteValue)},
          {"m_StiffnessFactor", offsetof(WheelFrictionCurve, stiffnessFactor)}}},
        // With 4-byte references the record would be 64 bytes; amd64 puts the 8-byte reference at 64.
        {"WheelHit", 72,
         {{"m_Point", offsetof(MonoWheelHit, point)}, {"m_Normal", offsetof(MonoWheelHit, normal)},
          {"m_ForwardDir", offsetof(MonoWheelHit, forwardDir)}, {"m_SidewaysDir", offsetof(MonoWheelHit, sidewaysDir)},
          {"m_Force", offsetof(MonoWheelHit, force)}, {"m_ForwardSlip", offsetof(MonoWheelHit, forwardSlip)},
          {"m_SidewaysSlip", offsetof(MonoWheelHit, sidewaysSlip)}, {"m_Collider", 64}}},
        {"ControllerColliderHit", -1,
         {{"m_Controller", offsetof(MonoControllerColliderHitFields, controller)}, {"m_Collider", offsetof(MonoControllerColliderHitFields, collider)},
          {"m_Point", offsetof(MonoControllerColliderHitFields, point)}, {"m_Normal", offsetof(MonoControllerColliderHitFields, normal)},
          {"m_MoveDirection", offsetof(MonoControllerColliderHitFields, moveDirection)},
          {"m_MoveLength", offsetof(MonoControllerColliderHitFields, moveLength)}, {"m_Push", offsetof(MonoControllerColliderHitFields, push)}}},
        {"Collision", -1,
         {{"m_RelativeVelocity", offsetof(MonoCollisionFields, relativeVelocity)}, {"m_Rigidbody", offsetof(MonoCollisionFields, rigidbody)},
          {"m_Collider", offsetof(MonoCollisionFields, collider)}, {"m_Contacts", offsetof(MonoCollisionFields, contacts)}}},
        {"JointMotor", long(sizeof(JointMotor)),
         {{"m_TargetVelocity", offsetof(JointMotor, targetVelocity)}, {"m_Force", offsetof(JointMotor, force)},
          {"m_FreeSpin", offsetof(JointMotor, freeSpin)}}},
        {"JointSpring", long(sizeof(JointSpring)),
         {{"spring", offsetof(JointSpring, spring)}, {"damper", offsetof(JointSpring, damper)},
          {"targetPosition", offsetof(JointSpring, targetPosition)}}},
        {"JointLimits", long(sizeof(JointLimits)),
         {{"m_Min", offsetof(JointLimits, min)}, {"m_MinBounce", offsetof(JointLimits, minBounce)},
          {"m_MinHardness", offsetof(JointLimits, minHardness)}, {"m_Max", offsetof(JointLimits, max)},
          {"m_MaxBounce", offsetof(JointLimits, maxBounce)}, {"m_MaxHardness", offsetof(JointLimits, maxHardness)}}},
        {"SoftJointLimit", long(sizeof(SoftJointLimit)),
         {{"m_Limit", offsetof(SoftJointLimit, limit)}, {"m_Bounciness", offsetof(SoftJointLimit, bounciness)},
          {"m_Spring", offsetof(SoftJointLimit, spring)}, {"m_Damper", offsetof(SoftJointLimit, damper)}}},
        {"ClothSkinningCoefficient", long(sizeof(ClothConstrainCoefficients)),
         {{"maxDistance", offsetof(ClothConstrainCoefficients, maxDistance)},
          {"maxDistanceBias", offsetof(ClothConstrainCoefficients, maxDistanceBias)},
          {"collisionSphereRadius", offsetof(ClothConstrainCoefficients, collisionSphereRadius)},
          {"collisionSphereDistance", offsetof(ClothConstrainCoefficients, collisionSphereDistance)}}},
        {"JointDrive", long(sizeof(JointDrive)),
         {{"m_Mode", offsetof(JointDrive, mode)}, {"m_PositionSpring", offsetof(JointDrive, positionSpring)},
          {"m_PositionDamper", offsetof(JointDrive, positionDamper)}, {"m_MaximumForce", offsetof(JointDrive, maximumForce)}}},
    };
    for (const Mirror& mirror : mirrors)
    {
        // For classes this expects -1, so a managed struct that became a class, or the reverse,
        // fails here.
        EXPECT_EQ(MonoTestHost::ManagedValueSize(mirror.managedClass), mirror.size) << mirror.managedClass;
        for (const auto& [field, offset] : mirror.fields)
        {
            // Fields of classes and of structs are measured by different calls, and the size of -1
            // selects which.
            const long managed = mirror.size < 0 ? MonoTestHost::ManagedObjectFieldOffset(mirror.managedClass, field)
                                                 : MonoTestHost::ManagedFieldOffset(mirror.managedClass, field);
            // A class mirror describes only the fields, so the object header is added: a field at
            // offset 0 in the mirror is expected at kManagedObjectHeaderSize. Struct offsets are
            // compared as they are.
            EXPECT_EQ(managed, long(mirror.size < 0 ? kManagedObjectHeaderSize + offset : offset)) << mirror.managedClass << "." << field;
        }
    }
}

// Each of these tests runs one managed class, given by name, with a manager and object lists of
// its own, so they do not depend on their order.
TEST(PhysicsScripting, WorldSettings) { RunInScene("PhysicsSettingScripts"); }
TEST(PhysicsScripting, SceneQueries) { RunInScene("PhysicsQueryScripts"); }
TEST(PhysicsScripting, Rigidbodies) { RunInScene("RigidbodyScripts"); }
TEST(PhysicsScripting, QueriesAndBodyCallsGivenAbsurdValues) { RunInScene("AbsurdPhysicsScripts"); }
TEST(PhysicsScripting, Colliders) { RunInScene("ColliderScripts"); }
TEST(PhysicsScripting, Collisions) { RunInScene("CollisionScripts"); }
TEST(PhysicsScripting, Joints) { RunInScene("JointScripts"); }
TEST(PhysicsScripting, ColliderKindsWheelsAndControllers) { RunInScene("ColliderKindScripts"); }
TEST(PhysicsScripting, PhysicMaterials) { RunInScene("PhysicMaterialScripts"); }
TEST(PhysicsScripting, Cloths) { RunInScene("ClothScripts"); }
} // namespace
