/*
 * Drives a replaceable physics kit for the engine. A process-wide world, set up by
 * InitializePhysics before the first manager needs it, owns the kit and its scenes, while the
 * manager keeps the serialized settings and the lists of bodies. FixedStep simulates the main
 * scene, and during the blocking fetch the report objects fill the manager's queues; moved bodies
 * are then written to their transforms, and only after that do the queues go out as messages.
 * Between steps Interpolate shows in-between poses, which ResetInterpolatedTransforms replaces
 * with the simulated ones. Cloth lives in scenes of its own, stepped as jobs by UpdateCloth.
 */
#include "Runtime/Dynamics/PhysicsManager.h"

#include "Platform/PhysicsKit/BulletPhysicsKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/PhysXRaycast.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace
{
// The kit's debug warnings: too chatty to log.
constexpr int kKitDebugWarningCode = 206;
// Actor-group report flags t[group]: group 0 reports nothing, 1 begin and end, 2 also continue.
constexpr UInt32 kGroupReportFlags[3] = {0, kKitNotifyOnStartTouch | kKitNotifyOnEndTouch,
                                         kKitNotifyOnStartTouch | kKitNotifyOnEndTouch | kKitNotifyOnTouch};
// Buckets are written back from 0 upward, so bodies of smaller depth come first. Depths of 63 and
// more share the last bucket, where the order is merely that of insertion.
constexpr int kDepthBucketCount = 64;
// A row of the collision matrix is one UInt32 with a bit per layer, so this can't grow beyond 32
// without a wider row type. Layer numbers double as the kit's collision groups.
constexpr int kLayerCount = 32;

// Routes the kit's reports into the engine's log.
class ErrorStream final : public KitErrorStream
{
public:
    void ReportError(KitErrorCode code, const char* message, const char* file, int line) override
    {
        if (code == kKitDebugWarningCode)
            return;
        LogMessage(message, 0, file != nullptr ? file : "", line, kError, 0, 0);
    }
    bool ReportAssertViolation(const char* message, const char* file, int line) override
    {
        LogMessage(message, 0, file != nullptr ? file : "", line, kAssert, 0, 0);
        return true;
    }
    void Print(const char* message) override { LogMessage(message, 0, "", 0, kLog, 0, 0); }
};

// Every allocation of the kit, under the "Physics" label, at least 16-byte aligned. Any thread.
class NovodexAllocator final : public KitAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        return MallocAlignedWithLabel(size, std::max<size_t>(alignment, 16), kMemPhysics, kAllocateOptionNone, "", 0);
    }
    // The label has to stay the one Allocate uses.
    void Free(void* memory) override { FreeWithLabel(memory, kMemPhysics); }
};

// The character-controller manager's allocator: the C library heap, not the engine's memory
// manager. May be called from any thread.
class ControllerManagerAllocator final : public KitAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        alignment = std::max<size_t>(alignment, 16);
        // The size handed to aligned_alloc should be a multiple of the alignment, so it is rounded
        // up: 20 bytes at alignment 16 become (20 + 15) / 16 * 16 = 32.
        return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    }
    void Free(void* memory) override { std::free(memory); }
};

// State shared by the free functions and the manager. The scene and controller entries are plain
// handles that release nothing when overwritten, so CleanupPhysics gives them back by hand while
// the kit still exists.
struct PhysicsWorld
{
    // Declared first: a kit still alive at exit frees and reports through them as it goes.
    ErrorStream errorStream;
    NovodexAllocator allocator;
    ControllerManagerAllocator controllerAllocator;
    KitControllerManager controllerManager;
    std::unique_ptr<PhysicsKit> sdk;
    KitScene mainScene;
    KitScene holdingScene;
    // Cloth scenes, made on demand; empty entries are null handles.
    std::vector<KitScene> clothScenes;
    unsigned clothProcessors = 0;  // 0: the machine's
};

// A function-local static is built at the first call, so code that runs during static
// initialization can use it too.
PhysicsWorld& World()
{
    static PhysicsWorld world;
    return world;
}

std::unique_ptr<PhysicsKit> CreateDefaultKit(const KitSdkDesc& desc) { return CreateBulletPhysicsKit(desc); }
// Read when InitializePhysics creates a kit. A factory set while a kit exists has no effect until
// that kit is gone and another is made.
PhysicsKitFactory gKitFactory = &CreateDefaultKit;

// Without a time manager a step of 0.02 seconds is assumed, which is 50 steps a second; it is
// never 0, so Interpolate can divide by it.
float TimeManagerFixedDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
}
double TimeManagerFixedTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFixedTime() : 0.0;
}
double TimeManagerFrameTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameTime() : 0.0;
}
float TimeManagerDeltaTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.02f;
}
const PhysicsTimeSource kDefaultTimeSource = {&TimeManagerFixedDeltaTime, &TimeManagerFixedTime, &TimeManagerFrameTime, &TimeManagerDeltaTime};
// Never null, since SetPhysicsTimeSource turns null into the default. The getters call through it
// without a test.
const PhysicsTimeSource* gTimeSource = &kDefaultTimeSource;

// Detaches the physic materials from their kit materials ahead of the main scene's release, as a
// kit material belongs to that scene. With a list given, the descriptions are kept so that
// RecreateSceneIfEmpty can build them again; CleanupPhysics passes null and keeps nothing.
void ReleaseMaterialsOfMainScene(std::vector<std::pair<PhysicMaterial*, KitMaterialDesc>>* saved)
{
    std::vector<Object*> materials;
    Object::FindAllDerivedObjects(ClassID(PhysicMaterial), &materials, false);
    for (Object* object : materials)
    {
        PhysicMaterial* material = static_cast<PhysicMaterial*>(object);
        if (!material->HasKitMaterial())
            continue;
        KitMaterialDesc desc;
        // Has to happen before the release below, which ends the kit material. A material whose
        // description can't be read is still released, but is missing from the list.
        if (saved != nullptr && material->SaveKitDesc(desc))
            saved->emplace_back(material, desc);
        material->ReleaseKitMaterial();
    }
}

Transform* TransformOf(Rigidbody& body) { return body.GetTransformPtr(); }

// Calls f with each node's owner in list order; f may unlink the node it is given.
template<class T, class F>
void ForEachInList(List<T>& list, F&& f)
{
    for (ListNode<T>* node = list.Begin(); node != list.End();)
    {
        ListNode<T>* following = node->GetNext();
        f(*node->GetData());
        node = following;
    }
}

// What writing a body back reads lies apart in memory: its list node (inside the body, beside its
// game object reference, actor and kinematic-target flag), its game object, the game object's
// component list, its Transform and the kit's record of its actor and body. Following the nodes'
// links to find the bodies ahead would wait for memory at every body, so these are fetched from
// what the last write-back saw at the same place in the order: the engine's lines
// kWriteBackLinesAhead bodies on, the kit's in its two stages (the actor's record, then what the
// record points at) at that distance and at half of it.
constexpr size_t kWriteBackLinesAhead = 6;
// Bytes of the Transform from its start (its class is checked when it is looked up) to its
// hierarchy links, and of a body from its game object reference to its kinematic-target flag.
constexpr size_t kTransformPoseBytes = 120;
constexpr size_t kBodyWriteBackBytes = 48;

// Always inlined: as a function of its own it has no effect the compiler can see, and the calls
// would be dropped.
[[gnu::always_inline]] inline void PrefetchBytes(const void* start, size_t bytes)
{
    // WriteBackBodies leaves these pointers null for a body it passed over, for example a sleeping
    // one.
    if (start == nullptr)
        return;
    const char* first = static_cast<const char*>(start);
    for (size_t offset = 0; offset < bytes; offset += 64)
        __builtin_prefetch(first + offset);
    // The loop touches one address per 64 bytes, which misses the last cache line when the start
    // lies inside a line. For 120 bytes starting 32 bytes into a line, the loop reaches bytes 32
    // and 96, on the first two lines, while the last byte, 151, is on the third.
    __builtin_prefetch(first + bytes - 1);
}

// The object is still the one the record saw: destroyed objects are skipped by the dispatch.
template<class T>
bool StillAlive(T* object, SInt32 instanceID)
{
    // The pointer is only compared, not read through, so it may refer to freed memory. Comparing
    // the address as well as looking up the ID makes sure that both still mean the same object.
    // Null passes, because a contact side may have no body.
    return object == nullptr || Object::IDToPointer(instanceID) == static_cast<Object*>(object);
}

// To be called while the object certainly exists, which is when the record is made. The 0 for null
// is not looked up later, as StillAlive accepts a null pointer first.
SInt32 IDOf(Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

GameObject* GameObjectOf(Component* component) { return component != nullptr ? component->GetGameObject() : nullptr; }

// A broken joint goes at once, without the check of the components that require it; this stands
// for the object model's forced immediate destruction until that exists.
void DestroyBrokenJoint(Component& joint)
{
    // The joint must be attached to a game object; DispatchBrokenJoints checks this just before
    // the call.
    GameObject& gameObject = *joint.GetGameObject();
    if (gameObject.IsActive())
        joint.Deactivate(2);
    const int index = gameObject.GetComponentIndex(&joint);
    // Taken out of the component list before the object is destroyed, so that the game object
    // isn't left with a pointer to freed memory.
    if (index >= 0)
        gameObject.RemoveComponentAtIndex(index);
    DestroySingleObject(&joint);
}
} // namespace

// ---- Seams ----

void SetPhysicsKitFactory(PhysicsKitFactory factory) { gKitFactory = factory != nullptr ? factory : &CreateDefaultKit; }
// Keeps the pointer, not a copy: the source must live until another one is set. Null brings back
// the time manager.
void SetPhysicsTimeSource(const PhysicsTimeSource* source) { gTimeSource = source != nullptr ? source : &kDefaultTimeSource; }
float GetPhysicsFixedDeltaTime() { return gTimeSource->getFixedDeltaTime(); }
double GetPhysicsFixedTime() { return gTimeSource->getFixedTime(); }
double GetPhysicsFrameTime() { return gTimeSource->getFrameTime(); }
float GetPhysicsDeltaTime() { return gTimeSource->getDeltaTime(); }

// Null before InitializePhysics, after CleanupPhysics and when the factory failed to make a kit,
// so callers test it.
PhysicsKit* GetPhysicsSDK() { return World().sdk.get(); }
KitControllerManager GetControllerManager() { return World().controllerManager; }

KitScene GetMainScene() { return World().mainScene; }
KitScene GetHoldingScene() { return World().holdingScene; }

// Read on every transform change of a body: a class-ID test instead of a dynamic cast.
PhysicsManager* GetPhysicsManagerPtr()
{
    Object* manager = GetManagerContext().m_Managers[ManagerContext::kPhysicsManager];
    // Null as long as the slot is empty. The class ID is compared for equality, which makes the
    // static cast valid but also means that an object of a derived class would not be accepted.
    return manager != nullptr && manager->GetClassID() == ClassID(PhysicsManager) ? static_cast<PhysicsManager*>(manager) : nullptr;
}
// For callers that know a manager is registered: the pointer is dereferenced without a test.
PhysicsManager& GetPhysicsManager() { return *GetPhysicsManagerPtr(); }

// ---- Report objects: called by the kit inside the blocking fetch, on the main thread ----

namespace
{
// Only queues what the kit reports. The messages are left to DispatchTriggers, because at this
// point the fetch is still running and the transforms don't yet show the step's result.
class TriggerMessage final : public KitTriggerReport
{
public:
    explicit TriggerMessage(std::vector<TriggerRecord>& queue) : m_Queue(queue) {}
    void OnTrigger(KitShape triggerShape, KitShape otherShape, uint32_t status) override
    {
        PhysicsKit& kit = *GetPhysicsSDK();
        Collider* trigger = static_cast<Collider*>(kit.GetUserData(triggerShape));
        Collider* other = static_cast<Collider*>(kit.GetUserData(otherShape));
        // Pointer and instance ID are stored together, so that StillAlive can tell at the dispatch
        // whether the object was destroyed in the meantime.
        m_Queue.push_back(TriggerRecord{int(status), trigger, other, IDOf(trigger), IDOf(other)});
    }

private:
    std::vector<TriggerRecord>& m_Queue;
};

// Copies the pair into a record of engine types, so that the dispatch and the receivers need
// nothing from the kit's report, which is only lent for the duration of the call.
class ContactMessage final : public KitContactReport
{
public:
    explicit ContactMessage(std::vector<ContactRecord>& queue) : m_Queue(queue) {}
    void OnContactNotify(const KitContactPair& pair, uint32_t events) override
    {
        PhysicsKit& kit = *GetPhysicsSDK();
        ContactRecord& record = m_Queue.emplace_back();
        record.events = events;
        record.secondSide = 0;
        // Either side may be without a body. DispatchContacts then addresses the game object of
        // that side's collider.
        record.bodyA = static_cast<Rigidbody*>(pair.actorUserData[0]);
        record.bodyB = static_cast<Rigidbody*>(pair.actorUserData[1]);
        Collider* colliders[2] = {nullptr, nullptr};
        Vector3f velocities[2];
        for (int side = 0; side < 2; ++side)
        {
            // The actor's first shape stands for the whole side. On an actor with several shapes
            // this need not be the one that touched; the shapes that did are recorded with each
            // contact point.
            if (kit.GetShapeCount(pair.actor[side]) > 0)
                colliders[side] = static_cast<Collider*>(kit.GetUserData(kit.GetShape(pair.actor[side], 0)));
            if (kit.IsDynamic(pair.actor[side]))
                velocities[side] = FromKit(kit.GetLinearVelocity(pair.actor[side]));
        }
        record.colliderA = colliders[0];
        record.colliderB = colliders[1];
        // The first actor's velocity minus the second's: with 3 and -2 along x it is 5. A receiver
        // on the second side has to see it reversed, which secondSide lets it find out.
        record.relativeVelocity = velocities[0] - velocities[1];
        record.points.reserve(pair.points.size());
        for (const KitContactPoint& point : pair.points)
        {
            record.points.push_back(ContactPointRecord{static_cast<Collider*>(kit.GetUserData(point.shape[0])),
                                                       static_cast<Collider*>(kit.GetUserData(point.shape[1])),
                                                       FromKit(point.position), FromKit(point.normal)});
        }
        // The order of the IDs (body A, body B, collider A, collider B) is relied on by the checks
        // in DispatchContacts; change both together.
        record.instanceIDs[0] = IDOf(record.bodyA);
        record.instanceIDs[1] = IDOf(record.bodyB);
        record.instanceIDs[2] = IDOf(record.colliderA);
        record.instanceIDs[3] = IDOf(record.colliderB);
    }

private:
    std::vector<ContactRecord>& m_Queue;
};

class BrokenJointMessage final : public KitUserNotify
{
public:
    explicit BrokenJointMessage(std::vector<BrokenJointRecord>& queue) : m_Queue(queue) {}
    // The kit releases the joint itself; its component learns of it at the dispatch.
    bool OnJointBreak(float breakingImpulse, KitJoint joint) override
    {
        Object* component = static_cast<Object*>(GetPhysicsSDK()->GetUserData(joint));
        // Done here and not at the dispatch, because the kit is about to release the joint and the
        // component would otherwise go on holding a dead handle through the rest of the step.
        if (Joint* owner = dynamic_cast<Joint*>(component))
            owner->ForgetBrokenKitJoint();
        // Only the ID is queued. The component may be destroyed by a trigger or contact receiver
        // before its turn comes, and the look-up by ID then finds nothing.
        m_Queue.push_back(BrokenJointRecord{breakingImpulse, IDOf(component)});
        return true;
    }

private:
    std::vector<BrokenJointRecord>& m_Queue;
};
} // namespace

// The three objects hold references to the manager's queues, and the kit holds their addresses.
// They must therefore not move while registered, and must be unregistered before the manager goes.
struct PhysicsManager::ReportObjects
{
    ReportObjects(PhysicsManager& manager)
        : trigger(manager.m_TriggerQueue), contact(manager.m_ContactQueue), brokenJoint(manager.m_BrokenJointQueue)
    {
    }
    TriggerMessage trigger;
    ContactMessage contact;
    BrokenJointMessage brokenJoint;
};

// ---- Class initialization and the scenes ----

namespace
{
// The stream is allocated with new and handed out as a raw pointer, so whoever asked for it has to
// delete it.
KitStream* NewCookingStream()
{
    return new MemoryStream(nullptr, 0);
}
const CollisionMeshServices kCollisionMeshServices = {&GetPhysicsSDK, &NewCookingStream};
} // namespace

// Safe to call again: with a kit present it returns early. If no kit can be made, sdk stays null
// and the functions that look for a kit do nothing or return a fallback.
void InitializePhysics()
{
    // Lets data stored under the misspelled name load into the field that Transfer calls
    // m_BounceThreshold.
    RegisterFieldRename("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    PhysicsWorld& world = World();
    if (world.sdk)
        return;
    KitSdkDesc desc;
    desc.version = kPhysicsKitVersion;
    desc.allocator = &world.allocator;
    desc.errorStream = &world.errorStream;
    world.sdk = gKitFactory(desc);
    if (!world.sdk)
    {
        ErrorString("Couldn't load physics");
        return;
    }
    // Cooking needs no library of its own: the kit's cooking functions run on any thread.
    world.sdk->SetParameter(98, 0.0f);
    // Installed once the kit exists, since the first service hands out that kit. The table is a
    // constant with static lifetime, so its address stays valid.
    SetCollisionMeshServices(&kCollisionMeshServices);
    PhysicsManager::CreateScene();
    CreatePhysXRaycast();
    world.controllerManager = world.sdk->CreateControllerManager(&world.controllerAllocator);
}

// Takes things down in the reverse direction of their dependence: controllers and materials, then
// the scenes, then the meshes' cached data, and the kit last, because each earlier step still
// calls into it. Without a kit there is nothing to do, so a second call is harmless.
void CleanupPhysics()
{
    PhysicsWorld& world = World();
    if (!world.sdk)
        return;
    DestroyPhysXRaycast();
    if (!world.controllerManager.IsNull())
        world.sdk->ReleaseControllerManager(world.controllerManager);
    world.controllerManager = KitControllerManager();
    ReleaseMaterialsOfMainScene(nullptr);
    PhysicsKit& kit = *world.sdk;
    if (!world.mainScene.IsNull())
    {
        // The report objects belong to a manager. Unhooking them first keeps the scene's release
        // from calling into them.
        kit.SetUserTriggerReport(world.mainScene, nullptr);
        kit.SetUserContactReport(world.mainScene, nullptr);
        kit.SetUserNotify(world.mainScene, nullptr);
        kit.ReleaseScene(world.mainScene);
    }
    if (!world.holdingScene.IsNull())
        kit.ReleaseScene(world.holdingScene);
    for (KitScene scene : world.clothScenes)
        if (!scene.IsNull())
            kit.ReleaseScene(scene);
    world.clothScenes.clear();
    // Nulling matters for a later InitializePhysics: CreateScene keeps a holding scene whose
    // handle isn't null, and would otherwise keep one that went with the old kit.
    world.mainScene = KitScene();
    world.holdingScene = KitScene();
    // The meshes' cached kit meshes go with the kit; no shape uses them once the scenes are gone.
    std::vector<Object*> meshes;
    Object::FindAllDerivedObjects(ClassID(Mesh), &meshes, false);
    for (Object* mesh : meshes)
        static_cast<Mesh*>(mesh)->GetCollisionMeshData().Cleanup();
    // Withdrawn only after the loop above, since the services are the meshes' way to the kit.
    SetCollisionMeshServices(nullptr);
    world.sdk.reset();
}

// Makes the main scene, and the holding scene if there is none yet. The handles of the old main
// scene and cloth scenes are simply overwritten, so a caller that replaces them, such as
// RecreateSceneIfEmpty, must have released them before.
void PhysicsManager::CreateScene()
{
    PhysicsWorld& world = World();
    PhysicsKit* kit = world.sdk.get();
    if (kit == nullptr)
        return;
    KitSceneDesc desc;
    desc.maxTimestep = 1.0f / 60.0f;
    desc.maxIterations = 8;
    if (world.holdingScene.IsNull())
        world.holdingScene = kit->CreateScene(desc);
    world.mainScene = kit->CreateScene(desc);
    const KitScene scene = world.mainScene;
    kit->SetGravity(scene, KitVec3{0.0f, -9.81f, 0.0f});
    kit->SetTiming(scene, 1.0f, 8, true);

    // Up to four cloth scenes per processor so that their jobs run side by side.
    const unsigned processors = world.clothProcessors != 0 ? world.clothProcessors : static_cast<unsigned>(GetAvailableProcessorCount());
    // One processor gives 1 slot, two give 8, and eight or more give the maximum of 32. The slots
    // start as null handles; AllocateClothScene creates a scene in one when it is needed.
    world.clothScenes.assign(processors == 1 ? 1 : std::min(4u * processors, 32u), KitScene());

    // A pair reports whatever either of its groups asks for, as the flags are combined with or.
    // Groups 0 and 0 report nothing, 0 and 1 begin and end, 0 and 2 also continue.
    for (UInt16 i = 0; i < 3; ++i)
        for (UInt16 j = 0; j < 3; ++j)
            kit->SetActorGroupPairFlags(scene, i, j, kGroupReportFlags[i] | kGroupReportFlags[j]);
    kit->SetGroupCollisionFlag(scene, 3, 3, false);

    // Created directly after the scene and before the materials of any object, so these two take
    // the same places in every new main scene. The second differs from the first only in its flag.
    KitMaterialDesc frictionless;
    frictionless.dynamicFriction = frictionless.staticFriction = frictionless.restitution = 0.0f;
    kit->CreateMaterial(scene, frictionless);
    frictionless.flags = kKitMaterialDisableFriction;
    kit->CreateMaterial(scene, frictionless);
}

// ---- The manager ----

PhysicsManager::PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(0.0f, -9.81f, 0.0f), m_LayerCollisionMatrix(kLayerCount)
{
    // Without a kit the manager still holds and serializes its settings, but has no report objects
    // and an empty list of collider classes.
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    // Starting values for kit-wide parameters. The skin width is the one that a load replaces,
    // through m_MinPenetrationForPenalty.
    kit->SetParameter(kKitParamSkinWidth, 0.01f);
    kit->SetParameter(kKitParamContinuousCD, 1.0f);
    kit->SetParameter(kKitParamCCDEpsilon, 0.01f);
    ApplyDefaultMaterial();
    InstallReportObjects();
    // Collected once, because SetTransformMessagesEnabled walks this list twice in each fixed step
    // and again for each interpolated frame.
    Object::FindAllDerivedClasses(ClassID(Collider), m_ColliderClassIDs, true);
}

PhysicsManager::~PhysicsManager()
{
    // Goes first: the report objects refer to the queues, which are destroyed with this object,
    // and the kit must not be able to reach them afterwards.
    RemoveReportObjects();
    // The nodes lie inside the bodies, which may live longer than the manager, so the lists are
    // emptied and nothing is deleted.
    for (List<Rigidbody>& bucket : m_DepthBuckets)
        bucket.Clear();
    m_InterpolationList.Clear();
}

// Hooks this manager's queues up to the current main scene, replacing reports that were set there
// before. It has to run again after each change of the main scene.
void PhysicsManager::InstallReportObjects()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    m_ReportObjects = std::make_unique<ReportObjects>(*this);
    kit->SetUserTriggerReport(GetMainScene(), &m_ReportObjects->trigger);
    kit->SetUserContactReport(GetMainScene(), &m_ReportObjects->contact);
    kit->SetUserNotify(GetMainScene(), &m_ReportObjects->brokenJoint);
}

// Removes only this manager's own reports. If another manager has been constructed since and has
// installed its own on the same scene, the comparisons fail and those stay in place.
void PhysicsManager::RemoveReportObjects()
{
    if (!m_ReportObjects)
        return;
    if (PhysicsKit* kit = GetPhysicsSDK())
    {
        const KitScene scene = GetMainScene();
        if (kit->GetUserTriggerReport(scene) == &m_ReportObjects->trigger)
            kit->SetUserTriggerReport(scene, nullptr);
        if (kit->GetUserContactReport(scene) == &m_ReportObjects->contact)
            kit->SetUserContactReport(scene, nullptr);
        if (kit->GetUserNotify(scene) == &m_ReportObjects->brokenJoint)
            kit->SetUserNotify(scene, nullptr);
    }
    // Freed only once the kit no longer holds their addresses.
    m_ReportObjects.reset();
}

// One function serves reading and writing. The order of the calls is the order of the stored data,
// so moving, adding or removing a field changes the format.
template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");

    // These live in the SDK only: written out from it, applied to it as they are read.
    float bounceThreshold = 0.0f, sleepVelocity = 0.0f, sleepAngularVelocity = 0.0f;
    float maxAngularVelocity = 0.0f, minPenetration = 0.0f;
    if (transfer.IsWriting())
    {
        bounceThreshold = GetBounceThreshold();
        sleepVelocity = GetSleepVelocity();
        sleepAngularVelocity = GetSleepAngularVelocity();
        maxAngularVelocity = GetMaxAngularVelocity();
        minPenetration = GetMinPenetrationForPenalty();
    }
    transfer.Transfer(bounceThreshold, "m_BounceThreshold");
    transfer.Transfer(sleepVelocity, "m_SleepVelocity");
    transfer.Transfer(sleepAngularVelocity, "m_SleepAngularVelocity");
    transfer.Transfer(maxAngularVelocity, "m_MaxAngularVelocity");
    transfer.Transfer(minPenetration, "m_MinPenetrationForPenalty");
    // Goes through a local so that a value read from data passes the range check of
    // SetSolverIterationCount: a stored 250 becomes 100.
    int solverIterations = m_SolverIterationCount;
    transfer.Transfer(solverIterations, "m_SolverIterationCount");
    if (transfer.IsReading())
    {
        // The setters turn the values into the form the kit keeps, negated or squared. They are
        // called only when reading, as the locals hold just zeros or copies of the kit's values
        // otherwise.
        SetBounceThreshold(bounceThreshold);
        SetSleepVelocity(sleepVelocity);
        SetSleepAngularVelocity(sleepAngularVelocity);
        SetMaxAngularVelocity(maxAngularVelocity);
        SetMinPenetrationForPenalty(minPenetration);
        SetSolverIterationCount(solverIterations);
    }
    transfer.Transfer(m_RaycastsHitTriggers, "m_RaycastsHitTriggers");
    // Pads the stream after the narrow flag, so that the array behind it starts on an aligned
    // position.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
}

// The reference remap visits only the default material.
template<>
void PhysicsManager::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer& transfer)
{
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
}

IMPLEMENT_CLASS_WITH_INIT(PhysicsManager, &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

void PhysicsManager::CompleteLoad(int)
{
    // Second half of a load: Transfer has only stored gravity, matrix and default material, and
    // here they reach the kit. RecreateSceneIfEmpty calls this as well, to bring a fresh scene in
    // line with the settings.
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    kit->SetGravity(GetMainScene(), ToKit(m_Gravity));
    ApplyLayerCollisionMatrix();
    if (GetManagerSlot(ManagerContext::kPhysicsManager) != nullptr)
        ApplyDefaultMaterial();
}

void PhysicsManager::Reset()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    // Changes the member alone; the scene gets the new gravity when CompleteLoad or SetGravity
    // passes it on.
    m_Gravity = Vector3f(0.0f, -9.81f, 0.0f);
    // Only adds missing rows. Rows that are there keep their bits, even in a reset.
    if (m_LayerCollisionMatrix.size() < size_t(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount);
    m_SolverIterationCount = 6;
    kit->SetParameter(kKitParamSkinWidth, 0.01f);
}

// Pushes the matrix to the main scene. The pairs are unordered, so only j >= i is visited, which
// makes 32 * 33 / 2 = 528 calls. Bit j of row i decides and the lower half is not read, so the
// matrix has to be symmetric, which IgnoreLayerCollision maintains.
void PhysicsManager::ApplyLayerCollisionMatrix()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    for (int i = 0; i < kLayerCount; ++i)
    {
        const UInt32 row = GetLayerCollisionRow(i);
        for (int j = i; j < kLayerCount; ++j)
            kit->SetGroupCollisionFlag(GetMainScene(), UInt16(i), UInt16(j), (row & (1u << j)) != 0);
    }
}

UInt32 PhysicsManager::GetLayerCollisionRow(int layer) const
{
    // Rows a short stored matrix lacks collide with everything, as a new manager's do.
    return size_t(layer) < m_LayerCollisionMatrix.size() ? m_LayerCollisionMatrix[size_t(layer)].bits : 0xFFFFFFFFu;
}

// An empty reference is allowed and brings back the built-in friction values.
void PhysicsManager::SetDefaultMaterial(PPtr<PhysicMaterial> material)
{
    m_DefaultMaterial = material;
    ApplyDefaultMaterial();
}

// Puts the chosen default into the main scene. With no material set or none found, material 0 of
// the scene gets a friction of 0.6, both static and dynamic. The looked-up pointer is cached even
// when there is no kit.
void PhysicsManager::ApplyDefaultMaterial()
{
    PhysicsKit* kit = GetPhysicsSDK();
    m_CachedDefaultMaterial = m_DefaultMaterial.Deref();
    if (kit == nullptr)
        return;
    if (m_CachedDefaultMaterial != nullptr)
    {
        m_CachedDefaultMaterial->CopyToDefaultMaterial();
        return;
    }
    KitMaterialDesc desc;
    desc.dynamicFriction = 0.6f;
    desc.staticFriction = 0.6f;
    kit->LoadMaterialFromDesc(GetMainScene(), 0, desc);
}

// ---- Settings ----

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // Kept in the member too, because the cloth scenes take their gravity from it at each
    // UpdateCloth and a recreated main scene gets it from CompleteLoad.
    m_Gravity = gravity;
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->SetGravity(GetMainScene(), ToKit(gravity));
}

void PhysicsManager::SetSolverIterationCount(int count)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    // At least one iteration and at most 100: 0 becomes 1 and 250 becomes 100.
    m_SolverIterationCount = std::clamp(count, 1, 100);
}

namespace
{
// Answers with the given fallback when there is no kit, so that the getters can be called at any
// time.
float GetSDKParameter(int parameter, float withoutSDK)
{
    PhysicsKit* kit = GetPhysicsSDK();
    return kit != nullptr ? kit->GetParameter(parameter) : withoutSDK;
}
void SetSDKParameter(int parameter, float value)
{
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->SetParameter(parameter, value);
}
} // namespace

// The kit keeps this threshold with the opposite sign: a threshold of 2 is stored as -2 and read
// back as 2.
float PhysicsManager::GetBounceThreshold() const { return -GetSDKParameter(kKitParamBounceThreshold, 0.0f); }
void PhysicsManager::SetBounceThreshold(float threshold) { SetSDKParameter(kKitParamBounceThreshold, -threshold); }
// The kit keeps the square: 0.5 is stored as 0.25, and the root gives 0.5 again. The sign is lost
// on the way, so -0.5 also comes back as 0.5.
float PhysicsManager::GetSleepVelocity() const { return std::sqrt(GetSDKParameter(kKitParamDefaultSleepLinVelSquared, 0.0f)); }
void PhysicsManager::SetSleepVelocity(float velocity) { SetSDKParameter(kKitParamDefaultSleepLinVelSquared, velocity * velocity); }
float PhysicsManager::GetSleepAngularVelocity() const { return std::sqrt(GetSDKParameter(kKitParamDefaultSleepAngVelSquared, 0.0f)); }
void PhysicsManager::SetSleepAngularVelocity(float velocity) { SetSDKParameter(kKitParamDefaultSleepAngVelSquared, velocity * velocity); }
float PhysicsManager::GetMaxAngularVelocity() const { return GetSDKParameter(kKitParamMaxAngularVelocity, 0.0f); }
void PhysicsManager::SetMaxAngularVelocity(float velocity) { SetSDKParameter(kKitParamMaxAngularVelocity, velocity); }
// Shares the parameter that the constructor and Reset set to 0.01.
float PhysicsManager::GetMinPenetrationForPenalty() const { return GetSDKParameter(kKitParamSkinWidth, 1.0f); }
void PhysicsManager::SetMinPenetrationForPenalty(float penetration) { SetSDKParameter(kKitParamSkinWidth, penetration); }

// ---- Filtering ----

namespace
{
// Has to pass before a layer is used as a row index, a shift count or a UInt16 group: shifting a
// 32-bit value by 32 or by a negative count is undefined.
bool LayersInRange(int a, int b)
{
    if (a >= 0 && a < kLayerCount && b >= 0 && b < kLayerCount)
        return true;
    ErrorString(Format("layer numbers must be between 0 and %d", kLayerCount));
    return false;
}
} // namespace

void PhysicsManager::IgnoreLayerCollision(int layerA, int layerB, bool ignore)
{
    if (!LayersInRange(layerA, layerB))
        return;
    // The live scene and the stored matrix are both updated, so that the choice is serialized and
    // survives a new main scene.
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->SetGroupCollisionFlag(GetMainScene(), UInt16(layerA), UInt16(layerB), !ignore);
    // Both rows must exist before the references below are taken, since a later resize could move
    // the storage from under them.
    if (m_LayerCollisionMatrix.size() < size_t(kLayerCount))
        m_LayerCollisionMatrix.resize(kLayerCount);
    UInt32& rowA = m_LayerCollisionMatrix[size_t(layerA)].bits;
    UInt32& rowB = m_LayerCollisionMatrix[size_t(layerB)].bits;
    if (ignore)
    {
        // Each layer's bit is cleared in the other's row, to keep the matrix symmetric. For layers
        // 3 and 8, row 3 loses bit 8 and row 8 loses bit 3. When both are the same layer, the two
        // lines clear the same bit.
        rowA &= ~(1u << layerB);
        rowB &= ~(1u << layerA);
    }
    else
    {
        rowA |= 1u << layerB;
        rowB |= 1u << layerA;
    }
}

// Asks the live scene and not the stored matrix. A layer out of range, or the lack of a kit,
// counts as not ignored.
bool PhysicsManager::GetIgnoreLayerCollision(int layerA, int layerB) const
{
    if (!LayersInRange(layerA, layerB))
        return false;
    PhysicsKit* kit = GetPhysicsSDK();
    return kit != nullptr && !kit->GetGroupCollisionFlag(GetMainScene(), UInt16(layerA), UInt16(layerB));
}

// The setting lives in the kit, on the two shapes. The manager doesn't record it, so it is neither
// serialized nor reapplied here when a collider gets another shape.
void PhysicsManager::IgnoreCollision(Collider& a, Collider& b, bool ignore)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || a.GetShape().IsNull() || b.GetShape().IsNull())
    {
        ErrorString("Ignore collision failed. Both colliders need to be activated when calling this IgnoreCollision");
        return;
    }
    // Writes the pair's whole flag word, so turning the ignoring off also clears other flags of
    // the pair.
    kit->SetShapePairFlags(a.GetShape(), b.GetShape(), ignore ? UInt32(kKitIgnorePair) : 0u);
}

// Files a body under its depth for the write-back. Writing a parent's transform carries its
// children along, so a nested body must be written after the ones above it to end up at its own
// pose. Depth 70 is reported and goes to bucket 63; a negative depth goes to bucket 0.
void PhysicsManager::AddToDepthBucket(int depth, ListNode<Rigidbody>& link)
{
    if (depth >= kDepthBucketCount - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthBucketCount - 1;
    }
    m_DepthBuckets[std::max(depth, 0)].PushBack(link);
}

// ---- The frame ----

void PhysicsManager::SetTransformMessagesEnabled(bool enabled)
{
    // Mutes or restores the transform-change message for the collider classes. The poses written
    // after a step come from the kit, so the colliders need not pass them back to it. The switch
    // applies to the classes as a whole, so whoever mutes them must also restore them.
    MessageHandler& handler = GameObject::GetMessageHandler();
    for (SInt32 classID : m_ColliderClassIDs)
        handler.SetMessageCallback(classID, kOnTransformChanged.messageID, enabled);
    m_TransformMessagesEnabled = enabled;
}

// Runs a full simulate and fetch of zero length. The fetch can still queue reports; they wait for
// the dispatch in the next FixedStep, and nothing is written back to transforms here.
void PhysicsManager::StepWithZeroTime()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    const KitScene scene = GetMainScene();
    kit->Simulate(scene, 0.0f);
    kit->FlushCaches(scene);
    kit->FlushStream(scene);
    kit->FetchResults(scene, true);
}

void PhysicsManager::ResetInterpolatedTransforms()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    // Replaces the in-between pose that Interpolate gave the transform with the one the kit
    // simulates from. Sleeping bodies are passed over, as Interpolate doesn't move them either.
    ForEachInList(m_InterpolationList, [kit](InterpolationNode& node) {
        const KitActor actor = node.body->GetActor();
        if (kit->IsSleeping(actor))
            return;
        if (Transform* transform = TransformOf(*node.body))
        {
            const KitPose pose = kit->GetGlobalPose(actor);
            transform->SetPositionAndRotationSilently(FromKit(pose.position), FromKit(pose.rotation));
        }
    });
}

// One fixed step. The order matters: start poses are noted before the simulation changes them, the
// write-back comes before the messages so that receivers see the new transforms, and the dispatch
// comes last.
void PhysicsManager::FixedStep()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    ForEachInList(m_InterpolationList, [kit](InterpolationNode& node) {
        // Makes the body eligible for Interpolate again, now that its start pose is being renewed.
        node.skip = 0;
        // Only interpolation needs the pose from before the step; extrapolation starts from the
        // pose after it.
        if (node.body->GetInterpolation() == kInterpolate)
        {
            const KitPose pose = kit->GetGlobalPose(node.body->GetActor());
            node.position = FromKit(pose.position);
            node.rotation = FromKit(pose.rotation);
        }
    });
    kit->FlushCaches(GetHoldingScene());
    const KitScene scene = GetMainScene();
    kit->Simulate(scene, GetPhysicsFixedDeltaTime());
    kit->FlushStream(scene);
    // Blocks until the step is done. The trigger, contact and broken-joint queues are filled
    // inside this call.
    kit->FetchResults(scene, true);

    SetTransformMessagesEnabled(false);
    WriteBackBodies();
    SetTransformMessagesEnabled(true);

    // Receivers may want to destroy objects while the loops below still hold pointers to them, so
    // immediate destruction is forbidden until the queues are done. DispatchBrokenJoints lifts
    // this briefly for its own joint.
    SetImmediateDestroyForbidden(true);
    DispatchTriggers();
    DispatchContacts();
    DispatchBrokenJoints();
    SetImmediateDestroyForbidden(false);
}

namespace
{
// Tests each component, as a single NaN or infinity would spread through the hierarchy by way of
// the matrices.
bool IsFinitePose(const Vector3f& position, const Quaternionf& rotation)
{
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) && std::isfinite(rotation.x) &&
           std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w);
}

void PutBackAtTransform(PhysicsKit& kit, Rigidbody& body, KitActor actor, Transform& transform)
{
    ErrorStringObject("Rigidbody: the simulation moved the body to a position or rotation that is not finite; it is put back where its "
                      "transform is, at rest.",
                      body.GetInstanceID());
    Vector3f position;
    Quaternionf rotation;
    transform.GetPositionAndRotation(position, rotation);
    // Both velocities are cleared, or the next step would carry the same motion on from the
    // restored place.
    kit.SetLinearVelocity(actor, KitVec3{0.0f, 0.0f, 0.0f});
    kit.SetAngularVelocity(actor, KitVec3{0.0f, 0.0f, 0.0f});
    // The transform itself may hold a pose that isn't finite; the actor's pose is then left alone.
    // The rotation is normalized, since the kit is to get a unit quaternion.
    if (IsFinitePose(position, rotation))
        kit.SetGlobalPose(actor, ToKitPose(position, NormalizeSafe(rotation)));
}
} // namespace

// Copies the poses of awake bodies to their transforms, bucket by bucket. m_WriteBackLines runs
// parallel to that order and serves prefetching alone: after bodies come or go its entries may
// belong to others, which costs speed but not correctness, since its addresses are never read as
// data here.
void PhysicsManager::WriteBackBodies()
{
    PhysicsKit& kit = *GetPhysicsSDK();
    // With every body of the main scene asleep, each one would be skipped.
    if (!kit.HasAwakeBodies(GetMainScene()))
        return;
    // Entries from the last write-back; this one rewrites each as it passes it.
    const size_t known = m_WriteBackLines.size();
    size_t index = 0;
    for (List<Rigidbody>& bucket : m_DepthBuckets)
    {
        for (ListNode<Rigidbody>* node = bucket.Begin(); node != bucket.End(); ++index)
        {
            // With 100 known entries, the body at index 10 fetches the lines of entry 16 here, and
            // the second stage for entry 13 below. Those entries are still the last write-back's,
            // because this pass has only rewritten the ones up to its own index.
            if (index + kWriteBackLinesAhead < known)
            {
                const WriteBackLines& ahead = m_WriteBackLines[index + kWriteBackLinesAhead];
                PrefetchBytes(ahead.body, kBodyWriteBackBytes);
                PrefetchBytes(ahead.gameObject, 64);
                PrefetchBytes(ahead.components, 64);
                PrefetchBytes(ahead.transform, kTransformPoseBytes);
                kit.PrefetchActor(ahead.actor, 0);
            }
            if (index + kWriteBackLinesAhead / 2 < known)
                kit.PrefetchActor(m_WriteBackLines[index + kWriteBackLinesAhead / 2].actor, 1);
            // Read, and stepped to, before the body is handled: the loop header advances only the
            // index, so each continue below depends on it, and a message receiver may unlink the
            // body.
            ListNode<Rigidbody>* following = node->GetNext();
            Rigidbody& body = *node->GetData();
            node = following;
            if (index >= known)
                m_WriteBackLines.emplace_back();
            WriteBackLines& lines = m_WriteBackLines[index];
            // Cleared first, so that a body passed over below leaves null pointers instead of old
            // ones.
            lines = WriteBackLines();
            // The address of the game object reference inside the body, not of the body itself;
            // kBodyWriteBackBytes is counted from there.
            lines.body = &body.GetGameObjectReference();
            const KitActor actor = body.GetActor();
            lines.actor = actor;
            // The transform leads such a body and the actor follows it, so there is nothing to
            // write back.
            if (body.GetKinematicTargetFromTransform())
                continue;
            // One look-up answers whether the actor sleeps and where it is; for what is not a
            // body the single queries answer (and report) instead.
            KitPose pose;
            const PhysicsKit::AwakeBodyState state = kit.GetAwakeBodyPose(actor, pose);
            if (state == PhysicsKit::kKitBodyAsleep || (state == PhysicsKit::kKitBodyNotFound && kit.IsSleeping(actor)))
                continue;
            Transform* transform = TransformOf(body);
            if (transform == nullptr)
                continue;
            // A Transform was found for the body, so its game object exists and can be
            // dereferenced.
            const GameObject* owner = body.GetGameObject();
            lines.gameObject = &owner->GetComponentContainer();
            lines.components = owner->GetComponentContainer().data();
            lines.transform = transform;
            if (state == PhysicsKit::kKitBodyNotFound)
                pose = kit.GetGlobalPose(actor);
            // An awake simulated body ignores the change it causes itself (Rigidbody::TransformChanged):
            // it is not sent it. A kinematic one is, like every other receiver.
            const Vector3f position = FromKit(pose.position);
            const Quaternionf rotation = FromKit(pose.rotation);
            // A pose the step could not keep finite (motion far out of range) never reaches the
            // hierarchy: the body goes back to where its transform is, at rest.
            if (!IsFinitePose(position, rotation))
            {
                PutBackAtTransform(kit, body, actor, *transform);
                continue;
            }
            if (state == PhysicsKit::kKitBodyAwake)
            {
                // Names the body for the length of the call, so that code run by the change can
                // tell this write from a move made elsewhere. It is cleared right after, because a
                // later change has to count as a real one.
                m_WritingBackBody = &body;
                transform->SetPositionAndRotation(position, rotation, body);
                m_WritingBackBody = nullptr;
            }
            else
                transform->SetPositionAndRotation(position, rotation);
            // Fetched again and tested, as receivers of the transform change have run since the
            // first look-up.
            GameObject* gameObject = body.GetGameObject();
            if (gameObject != nullptr && (gameObject->GetSupportedMessages() & 0x20) != 0)
            {
                Vector3f velocity = FromKit(kit.GetLinearVelocity(actor));
                MessageData data;
                // Points at a local variable, so a receiver must use or copy the velocity before
                // it returns.
                data.SetPointer(&velocity, kMessageParameterPhysicsData);
                gameObject->DispatchMessage(kOnDidVelocityChange, data);
            }
        }
    }
    // Drops the entries past the last body when there are fewer than before. The early return
    // above leaves the old entries for the next pass.
    m_WriteBackLines.resize(index);
}

void PhysicsManager::Interpolate()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_InterpolationList.IsEmpty())
        return;
    SetTransformMessagesEnabled(false);
    MessageHandler& handler = GameObject::GetMessageHandler();
    // The bodies' own callback is muted too, unlike in FixedStep: a pose made for display must not
    // be taken for a move of the body.
    handler.SetMessageCallback(ClassID(Rigidbody), kOnTransformChanged.messageID, false);

    // The times are subtracted in double: after hours of play their float forms differ by whole
    // steps of their own precision.
    const float dt = float(GetPhysicsFrameTime() - GetPhysicsFixedTime());
    // With a frame time of 10.03, a fixed time of 10.02 and a step of 0.02, dt is 0.01 and t is
    // 0.5. Only t is limited to the range 0 to 1; extrapolation uses dt as it is.
    const float t = std::clamp(dt / GetPhysicsFixedDeltaTime(), 0.0f, 1.0f);
    ForEachInList(m_InterpolationList, [kit, dt, t](InterpolationNode& node) {
        const KitActor actor = node.body->GetActor();
        if (node.skip != 0 || kit->IsSleeping(actor))
            return;
        Transform* transform = TransformOf(*node.body);
        if (transform == nullptr)
            return;
        const KitPose pose = kit->GetGlobalPose(actor);
        const Vector3f current = FromKit(pose.position);
        const Quaternionf currentRotation = FromKit(pose.rotation);
        Vector3f position;
        Quaternionf rotation;
        switch (node.body->GetInterpolation())
        {
        case kInterpolate:
            // Blends from the pose before the last step to the one after it, so the display runs
            // up to a step behind the simulation. From 2 to 4 with t = 0.5 it shows 3.
            position = node.position * (1.0f - t) + current * t;
            rotation = Slerp(node.rotation, currentRotation, t);
            break;
        case kExtrapolate:
        {
            // Goes on in a straight line from the last simulated pose: at 4 with velocity 3 and dt
            // = 0.01 it shows 4.03. Collisions on the way are not considered.
            position = current + FromKit(kit->GetLinearVelocity(actor)) * dt;
            const Vector3f w = FromKit(kit->GetAngularVelocity(actor));
            const float length = Magnitude(w);
            Quaternionf q = Quaternionf::identity;
            // Below this spin the rotation stays the identity, which also keeps the division by
            // the length away from zero.
            if (length > 1e-5f)
            {
                // A quaternion holds the sine and cosine of half the angle. At 2 radians a second
                // and dt = 0.01 the turn is 0.02, so half is 0.01; dividing by the length makes
                // the axis a unit vector.
                const float half = length * dt * 0.5f;
                const Vector3f axis = w * (std::sin(half) / length);
                q = NormalizeSafe(Quaternionf(axis.x, axis.y, axis.z, std::cos(half)));
            }
            // The turn is multiplied on the left, which treats the angular velocity as a vector in
            // world space.
            rotation = q * currentRotation;
            break;
        }
        default:
            return;
        }
        transform->SetPositionAndRotation(position, rotation);
    });

    SetTransformMessagesEnabled(true);
    // Restored on the way out. The early return at the top comes before the muting, so it needs no
    // counterpart.
    handler.SetMessageCallback(ClassID(Rigidbody), kOnTransformChanged.messageID, true);
}

// Takes effect when CreateScene next sizes the slot list; existing slots stay as they are. 0 means
// the machine's own count.
void SetClothProcessorCount(unsigned count) { World().clothProcessors = count; }

size_t GetClothSceneSlotCount() { return World().clothScenes.size(); }

// An index past the end gives a null handle, the same as a slot without a scene.
KitScene GetClothSceneSlot(size_t index)
{
    const PhysicsWorld& world = World();
    return index < world.clothScenes.size() ? world.clothScenes[index] : KitScene();
}

// Picks a scene for a new cloth. The first slot without cloths wins, and gets a scene if it has
// none; once all slots hold cloths, the one with the fewest particles is taken. The result is a
// null handle without a kit or without slots.
KitScene AllocateClothScene()
{
    PhysicsWorld& world = World();
    PhysicsKit* kit = world.sdk.get();
    if (kit == nullptr)
        return KitScene();
    KitScene best;
    UInt32 fewest = 0;
    for (KitScene& slot : world.clothScenes)
    {
        if (slot.IsNull())
        {
            KitSceneDesc desc;
            desc.maxTimestep = 1.0f / 60.0f;
            desc.maxIterations = 8;
            slot = kit->CreateScene(desc);
            kit->SetGravity(slot, KitVec3{0.0f, -9.81f, 0.0f});
            kit->SetTiming(slot, 1.0f, 8, true);
        }
        // A scene created just above has no cloths, so it is returned at once and at most one
        // scene is made per call.
        const UInt32 cloths = kit->GetClothCount(slot);
        if (cloths == 0)
            return slot;
        UInt32 particles = 0;
        for (UInt32 i = 0; i < cloths; ++i)
            particles += kit->GetNumberOfParticles(kit->GetCloth(slot, i));
        // The strict comparison keeps the earlier slot on a tie: with 500, 200 and 200 particles
        // the second slot is chosen.
        if (best.IsNull() || particles < fewest)
        {
            best = slot;
            fewest = particles;
        }
    }
    return best;
}

namespace
{
// Holds copies of the settings, so that a worker doesn't read the manager while it runs.
struct ClothJob
{
    PhysicsKit* kit;
    KitScene scene;
    Vector3f gravity;
    float fixedDeltaTime;
    float frameTime;
};

// One cloth scene on a worker: the step lasts the smoothed frame time, with gravity and the
// cloths' accelerations scaled by the ratio of the fixed step to it.
int32_t RunClothJob(void* data)
{
    const ClothJob& job = *static_cast<const ClothJob*>(data);
    PhysicsKit& kit = *job.kit;
    // Gravity times ratio times frame time equals gravity times the fixed step. With a fixed step
    // of 0.02 and a frame of 0.01 the ratio is 2, so -9.81 becomes -19.62 and one step still
    // changes the speed by 0.1962. A frame time of 0 would divide by zero and uses a ratio of 1.
    const float ratio = job.frameTime > 0.0f ? job.fixedDeltaTime / job.frameTime : 1.0f;
    kit.SetGravity(job.scene, KitVec3{job.gravity.x * ratio, job.gravity.y * ratio, job.gravity.z * ratio});
    const UInt32 count = kit.GetClothCount(job.scene);
    for (UInt32 i = 0; i < count; ++i)
    {
        const KitCloth cloth = kit.GetCloth(job.scene, i);
        const KitVec3 a = kit.GetExternalAcceleration(cloth);
        kit.SetExternalAcceleration(cloth, KitVec3{a.x * ratio, a.y * ratio, a.z * ratio});
    }
    kit.Simulate(job.scene, job.frameTime);
    kit.FlushStream(job.scene);
    kit.FetchResults(job.scene, true);
    // Runs after the fetch, when the results are in place, and still on the worker. Cloths without
    // user data or of another class are passed over.
    for (UInt32 i = 0; i < count; ++i)
        if (Cloth* cloth = static_cast<Cloth*>(kit.GetUserData(kit.GetCloth(job.scene, i))); cloth && cloth->GetClassID() == ClassID(SkinnedCloth))
            static_cast<SkinnedCloth*>(cloth)->WriteBackSimulatedVertices();
    return 0;
}
} // namespace

// Steps the cloth scenes that are in use, one job each, and returns when they are finished.
// Skinning runs before the jobs, and the copy to the buffers after the wait, when no worker writes
// results any more.
void PhysicsManager::UpdateCloth()
{
    const float delta = GetPhysicsDeltaTime();
    // A running average that gives the newest frame a weight of one hundredth: from 0.02 and a
    // frame of 0.04 it goes to 0.0198 + 0.0004 = 0.0202. The value 0 stands for no history yet,
    // and then the frame is taken as it is.
    m_SmoothedFrameTime = m_SmoothedFrameTime == 0.0f ? delta : 0.99f * m_SmoothedFrameTime + 0.01f * delta;
    PhysicsWorld& world = World();
    PhysicsKit* kit = world.sdk.get();
    if (kit == nullptr || world.clothScenes.empty())
        return;
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(false);
    JobScheduler& scheduler = GetJobScheduler();
    const JobScheduler::JobGroupID group = scheduler.BeginGroup(int(world.clothScenes.size()));
    std::vector<ClothJob> jobs;
    jobs.reserve(world.clothScenes.size());
    for (KitScene& slot : world.clothScenes)
    {
        if (slot.IsNull())
            continue;
        // A scene whose cloths are gone is released here, before any job starts. Its slot becomes
        // null and can be filled again by AllocateClothScene.
        if (kit->GetClothCount(slot) == 0)
        {
            kit->ReleaseScene(slot);
            slot = KitScene();
            continue;
        }
        jobs.push_back(ClothJob{kit, slot, m_Gravity, GetPhysicsFixedDeltaTime(), m_SmoothedFrameTime});
    }
    // The jobs are passed by address, so the vector must stay untouched until the wait below
    // returns. Without a group, or when the scheduler refuses a job, the scene is stepped here on
    // the calling thread.
    for (ClothJob& job : jobs)
        if (group < 0 || !scheduler.SubmitJob(group, &RunClothJob, &job, nullptr))
            RunClothJob(&job);
    // Must come before the function ends, as the workers use the local jobs vector.
    if (group >= 0)
        scheduler.WaitForGroup(group);
    SkinnedMeshRenderer::CopyClothResultsToBuffers();
}

// Tells only whether something in the main scene is hit, with no details. Bit n of the mask admits
// layer n; without a kit the answer is no hit.
bool PhysicsManager::RaycastAny(const Ray& ray, float maxDistance, int layerMask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return false;
    // The kit gets the largest finite float in place of infinity, which would yield NaN in
    // products with 0.
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = FLT_MAX;
    const KitRay kitRay{ToKit(ray.GetOrigin()), ToKit(ray.GetDirection())};
    return kit->RaycastAnyShape(GetMainScene(), kitRay, kKitAllShapes, UInt32(layerMask), maxDistance);
}

// Expects the pointer to be a PhysicsRaycastQuery, which it can't check. A null query or a null
// ray gives false.
bool PhysicsManager::RaycastQuery(void* query)
{
    const PhysicsRaycastQuery* raycast = static_cast<const PhysicsRaycastQuery*>(query);
    return raycast != nullptr && raycast->ray != nullptr && RaycastAny(*raycast->ray, raycast->maxDistance, raycast->layerMask);
}

// Swaps the main scene for a fresh one, but only when it has no actors, static shapes, joints or
// cloths. What belongs to the scene is saved or detached first, then the scene is replaced, and
// the reports, materials and settings are put back.
void PhysicsManager::RecreateSceneIfEmpty()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    PhysicsWorld& world = World();
    const KitScene scene = world.mainScene;
    if (kit->GetActorCount(scene) != 0 || kit->GetStaticShapeCount(scene) != 0 || kit->GetJointCount(scene) != 0 ||
        kit->GetClothCount(scene) != 0)
        return;
    std::vector<std::pair<PhysicMaterial*, KitMaterialDesc>> saved;
    ReleaseMaterialsOfMainScene(&saved);
    // Has to run while the old scene still exists, since the reports are taken off that scene.
    RemoveReportObjects();
    // CreateScene refills the slot list with null handles, so scenes not released here could no
    // longer be reached.
    for (KitScene& cloth : world.clothScenes)
    {
        if (!cloth.IsNull())
            kit->ReleaseScene(cloth);
        cloth = KitScene();
    }
    kit->ReleaseScene(scene);
    CreateScene();
    InstallReportObjects();
    for (auto& [material, desc] : saved)
    {
        const UInt16 index = kit->CreateMaterial(world.mainScene, desc);
        // 0xFFFF means that the kit made no material, and there is nothing to adopt. The new index
        // may differ from the old one, which is why each material has to be given it.
        if (index != 0xFFFF)
            material->AdoptKitMaterial(index);
        material->CompleteLoad(0);
    }
    // CreateScene starts with its own gravity and default collision flags; this puts the manager's
    // settings over them.
    CompleteLoad(0);
}

// ---- Report dispatch, after the write-back with immediate destruction forbidden ----

void PhysicsManager::DispatchTriggers()
{
    // The size is read anew on each pass, so records queued while the loop runs are handled too,
    // before the queue is cleared.
    for (size_t i = 0; i < m_TriggerQueue.size(); ++i)
    {
        // A copy, because a receiver may cause more reports to be queued, which can move the
        // vector's storage.
        const TriggerRecord record = m_TriggerQueue[i];
        // A queued record outlives a zero-time step: skip objects destroyed since the fetch.
        if (record.trigger == nullptr || record.other == nullptr || !StillAlive(record.trigger, record.triggerID) ||
            !StillAlive(record.other, record.otherID))
            continue;
        // A status that is neither enter nor leave is sent as stay.
        const MessageIdentifier& message =
            record.status == kKitTriggerOnEnter ? kOnTriggerEnter : (record.status == kKitTriggerOnLeave ? kOnTriggerExit : kOnTriggerStay);
        MessageData withOther, withTrigger;
        withOther.SetObject(record.other, ClassID(Collider));
        withTrigger.SetObject(record.trigger, ClassID(Collider));

        // The trigger's object hears of the other collider and the other side of the trigger;
        // where a body sits on another object, more receivers come in. With a bodiless trigger on
        // a door, and an arm collider whose body is on a player, door and player get the message.
        // The arm gets one only if its collider is a trigger itself.
        GameObject* triggerObject = GameObjectOf(record.trigger);
        if (triggerObject != nullptr)
            triggerObject->DispatchMessage(message, withOther);
        Rigidbody* otherBody = record.other->GetAttachedRigidbody();
        GameObject* otherObject = GameObjectOf(record.other);
        GameObject* otherBodyObject = GameObjectOf(otherBody);
        if (GameObject* receiver = otherBody != nullptr ? otherBodyObject : otherObject)
            receiver->DispatchMessage(message, withTrigger);
        if (otherBody != nullptr && otherBodyObject != otherObject && record.other->GetIsTrigger() && otherObject != nullptr)
            otherObject->DispatchMessage(message, withTrigger);
        Rigidbody* triggerBody = record.trigger->GetAttachedRigidbody();
        GameObject* triggerBodyObject = GameObjectOf(triggerBody);
        // Only when the trigger's body sits on a different object, so that the same object isn't
        // told twice.
        if (triggerBody != nullptr && triggerBodyObject != triggerObject && triggerBodyObject != nullptr)
            triggerBodyObject->DispatchMessage(message, withOther);
    }
    m_TriggerQueue.clear();
}

void PhysicsManager::DispatchContacts()
{
    // Sets the order in which one record's messages go out: enter, exit, then stay. A record may
    // carry several bits and leads to one round of messages for each.
    static const struct
    {
        UInt32 bit;
        const MessageIdentifier* message;
    } kEvents[3] = {{kKitNotifyOnStartTouch, &kOnCollisionEnter}, {kKitNotifyOnEndTouch, &kOnCollisionExit}, {kKitNotifyOnTouch, &kOnCollisionStay}};
    for (size_t i = 0; i < m_ContactQueue.size(); ++i)
    {
        ContactRecord& record = m_ContactQueue[i];
        // All four must still exist, where null counts as existing, or the whole record is dropped
        // for both sides.
        if (!StillAlive(record.bodyA, record.instanceIDs[0]) || !StillAlive(record.bodyB, record.instanceIDs[1]) ||
            !StillAlive(record.colliderA, record.instanceIDs[2]) || !StillAlive(record.colliderB, record.instanceIDs[3]))
            continue;
        for (const auto& event : kEvents)
        {
            if ((record.events & event.bit) == 0)
                continue;
            MessageData data;
            // Receivers get the queued record itself, so they may use it only until they return.
            data.SetPointer(&record, kMessageParameterCollision);
            // Both sides share one record; this tells the receiver which side it is on, and so
            // must be set before each of the two dispatches.
            record.secondSide = 0;
            if (GameObject* a = record.bodyA != nullptr ? GameObjectOf(record.bodyA) : GameObjectOf(record.colliderA))
                a->DispatchMessage(*event.message, data);
            record.secondSide = 1;
            if (GameObject* b = record.bodyB != nullptr ? GameObjectOf(record.bodyB) : GameObjectOf(record.colliderB))
                b->DispatchMessage(*event.message, data);
        }
    }
    m_ContactQueue.clear();
}

void PhysicsManager::DispatchBrokenJoints()
{
    for (size_t i = 0; i < m_BrokenJointQueue.size(); ++i)
    {
        const BrokenJointRecord record = m_BrokenJointQueue[i];
        Component* joint = dynamic_cast<Component*>(Object::IDToPointer(record.jointInstanceID));
        GameObject* gameObject = GameObjectOf(joint);
        // An inactive object gets no message, but its broken joint is still destroyed below.
        if (gameObject != nullptr && gameObject->IsActive())
        {
            MessageData data;
            float impulse = record.impulse;
            int bits;
            // The message carries an int, so the float's bits are copied unchanged and not
            // converted: 1.0 travels as 0x3F800000. The receiver has to turn them back the same
            // way.
            std::memcpy(&bits, &impulse, sizeof(bits));
            data.SetInt(bits, kMessageParameterFloatAsInt);
            gameObject->DispatchMessage(kOnJointBreak, data);
        }
        // A receiver may have removed it or its game object meanwhile: resolve it again.
        joint = dynamic_cast<Component*>(Object::IDToPointer(record.jointInstanceID));
        if (joint != nullptr && joint->GetGameObject() != nullptr)
        {
            // Lifted for this one destruction and forbidden again at once, since receivers of the
            // remaining records still run in this loop.
            SetImmediateDestroyForbidden(false);
            DestroyBrokenJoint(*joint);
            SetImmediateDestroyForbidden(true);
        }
    }
    m_BrokenJointQueue.clear();
}
