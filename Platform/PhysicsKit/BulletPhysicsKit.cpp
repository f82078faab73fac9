/*
 * Implements a physics interface on top of Bullet. Handles resolve through slot tables to records
 * that own the Bullet objects; setters validate, change the record and push the result into the
 * body or shape. A step has two halves: Simulate notes the elapsed time, and FetchResults steps
 * the world, moves the cloths, delivers the reports and checks the joints. Within the step the
 * world calls ProcessContacts between detection and solving, to filter points, set friction and
 * record touches, which DeliverReports compares with the previous step's. Loops read copies of
 * actor data in body entries and Bullet user indices, so setters must refresh those.
 */
#include "Platform/PhysicsKit/BulletPhysicsKit.h"

#include "Platform/PhysicsKit/BulletKitInternal.h"
#include "Platform/PhysicsKit/KitValidation.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace bulletkit
{
namespace
{
// Seconds a body stays below its sleep speeds before it sleeps (the default wake counter).
constexpr float kSleepDelay = 0.4f;
// Contact points at most this far apart count as touching for reports and triggers.
constexpr float kTouchDistance = 1e-3f;
// Relative sliding speed (m/s) above which dynamic friction replaces static friction.
constexpr float kSlidingSpeed = 0.01f;
// The largest inertia (about each axis) a body turns with Bullet's gyroscopic step: its solve
// holds the inertia cubed times the squared spin, which stays finite below this at any spin a game
// gives (see ApplyMassProperties).
constexpr float kGyroscopicInertiaLimit = 1e10f;
// The smallest principal inertia of a body's shapes, as a share of its largest (see
// ComputeMassFromShapes): a rod about 120 times as long as it is thick has it.
constexpr float kMinInertiaRatio = 1e-4f;

// The allocator behind AllocateThroughKit and FreeThroughKit. Bullet's allocation hooks are plain
// functions without a context argument, so the allocator has to be reachable from a global;
// Initialise sets it and the destructor clears it after taking the hooks out.
KitAllocator* gAllocator = nullptr;
// True from a successful Initialise until that kit is destroyed. Bullet's allocation hooks, sleep
// delay and contact callback are globals of the process, so two kits alive at once would overwrite
// each other's settings.
bool gKitAlive = false;

// Raises the alignment to at least 16, which Bullet's SIMD vector types need: a request for 8 is
// passed on as 16, one for 64 stays 64.
void* AllocateThroughKit(size_t size, int alignment)
{
    return gAllocator->Allocate(size, size_t(std::max(alignment, 16)));
}

void FreeThroughKit(void* memory)
{
    // Null is dropped here, so the kit's allocator does not have to accept it.
    if (memory)
        gAllocator->Free(memory);
}

// Stamps every new contact point with the kit shapes that touch (for compounds the child),
// so that filtering and reports know them without searching.
int ShapeIndexOf(const btCollisionObjectWrapper* wrapper)
{
    // Walks from the innermost wrapper outwards and takes the first shape that has a user pointer.
    // For a compound that is the child, because the compound itself is built without one; a single
    // triangle of a mesh has none either, so the walk goes on to the mesh.
    for (; wrapper; wrapper = wrapper->m_parent)
        if (const ShapeRec* shape = static_cast<const ShapeRec*>(wrapper->getCollisionShape()->getUserPointer()))
            return int(shape->handle.index);
    // TouchingShape reads -1 as no shape, and ProcessContacts then removes the point if the actor
    // is a compound.
    return -1;
}

// Called for every point Bullet adds or refreshes on an object that asks for it: only actors with
// several shapes do (RefreshContactSummary).
bool StampContact(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                  const btCollisionObjectWrapper* wrapper1, int, int)
{
    // The two index fields, where Bullet keeps child or triangle numbers, are overwritten with
    // slots of the kit's shape table. TouchingShape reads them back in the contact pass.
    point.m_index0 = ShapeIndexOf(wrapper0);
    point.m_index1 = ShapeIndexOf(wrapper1);
    return true;
}

// Mixes one coefficient of two materials. With 0.2 and 0.6 the minimum gives 0.2, multiplying
// 0.12, the maximum 0.6 and the default branch, the average, 0.4. CombinePair passes the larger of
// the two materials' modes, so the numeric order of the modes decides which one wins when they
// differ.
float Combine(int mode, float a, float b)
{
    switch (mode)
    {
    case kKitCombineMin:
        return std::min(a, b);
    case kKitCombineMultiply:
        return a * b;
    case kKitCombineMax:
        return std::max(a, b);
    default:
        return (a + b) * 0.5f;
    }
}

// The position may be off by 1e-6 (1e-12 is compared with the squared length). The rotation is
// judged by |w|, since q and -q are the same turn; |w| is the cosine of half the angle, so the
// limit allows about 0.0028 rad. RebuildCollisionShape asks this to see whether a lone shape can
// do without a compound.
bool NearlyIdentity(const btTransform& t)
{
    const btQuaternion q = t.getRotation();
    return t.getOrigin().length2() < 1e-12f && std::fabs(std::fabs(q.w()) - 1.0f) < 1e-6f;
}

// Puts the smaller id first, so that both orders of a pair give one key: (7, 3) and (3, 7) both
// become (3, 7). Lookups and inserts must both go through it.
PairKey OrderedKey(uint64_t a, uint64_t b) { return a < b ? PairKey(a, b) : PairKey(b, a); }
// Names a pair of Bullet objects by their addresses, so that the short way through ProcessContacts
// can look a pair up without opening an actor record.
PairKey ObjectPairKey(const btCollisionObject* a, const btCollisionObject* b)
{
    return OrderedKey(uint64_t(reinterpret_cast<uintptr_t>(a)), uint64_t(reinterpret_cast<uintptr_t>(b)));
}

// The geometry of one solid before its mass is known. The inertia is per unit mass, so
// ComputeMassFromShapes can weight the same part by density times volume or by a mass that the
// descriptor names.
struct MassPart
{
    float volume = 0.0f;
    btVector3 centre{0, 0, 0};    // shape space
    btMatrix3x3 inertia;          // per unit mass, about the centre, shape space
};

// Volume, centroid and unit-mass inertia of a closed triangle mesh (tetrahedra from the origin).
MassPart PolyhedronMass(const MeshRec& mesh)
{
    // Each triangle forms a tetrahedron with the origin, whose volume counts as negative when the
    // triangle faces the origin. The pieces outside the solid thus cancel, and the origin may lie
    // anywhere. This needs a closed surface with all triangles wound outwards, as MakeHull
    // produces.
    MassPart part;
    double volume = 0.0;
    btVector3 centre(0, 0, 0);
    double c[3][3] = {};
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3)
    {
        const btVector3& a = mesh.points[size_t(mesh.triangles[t])];
        const btVector3& b = mesh.points[size_t(mesh.triangles[t + 1])];
        const btVector3& d = mesh.points[size_t(mesh.triangles[t + 2])];
        const double det = a.dot(b.cross(d));
        volume += det / 6.0;
        // The tetrahedron's centroid is (a + b + d) / 4, the origin being its fourth corner.
        // Weighted by its volume det / 6 that is (a + b + d) * det / 24; the division by the whole
        // volume follows after the loop.
        centre += (a + b + d) * btScalar(det / 24.0);
        const btVector3 s = a + b + d;
        // Adds the tetrahedron's second moments, the integral of x_i * x_j over it: det / 120
        // times the sum of the corner products plus the product of the corner sum with itself. The
        // origin as fourth corner adds nothing.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                c[i][j] += det / 120.0 * (a[i] * a[j] + b[i] * b[j] + d[i] * d[j] + s[i] * s[j]);
    }
    // A flat, tiny or inward-wound mesh ends here, before the divisions by the volume. The part
    // then has a volume of 0 and the identity as a well-formed tensor.
    if (volume <= 1e-12)
    {
        part.inertia.setIdentity();
        return part;
    }
    centre /= btScalar(volume);
    // Parallel axis rule: takes the second moments from the origin to the centroid. The centre
    // must have been divided by the volume before this.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            c[i][j] -= volume * centre[i] * centre[j];
    // The inertia tensor is the trace of the second moments on the diagonal minus the moments
    // themselves. So the entry for x becomes c[1][1] + c[2][2], and the off-diagonal entries
    // change their sign. Dividing by the volume makes it per unit mass.
    const double trace = c[0][0] + c[1][1] + c[2][2];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            part.inertia[i][j] = btScalar(((i == j ? trace : 0.0) - c[i][j]) / volume);
    part.volume = float(volume);
    part.centre = centre;
    return part;
}
} // namespace

namespace
{
constexpr size_t kSlotsPerChunk = 64;
// One slot size fits the largest of the three primitive classes, so a slot that held a sphere can
// later take a box or a capsule.
constexpr size_t kPrimitiveShapeSize = std::max({sizeof(btBoxShape), sizeof(btSphereShape), sizeof(btCapsuleShape)});
} // namespace

// Hands out a slot from the free list and adds a chunk of 64 slots when the list is empty. Null
// means that no chunk could be had; BuildShape and CreateActor then make the object on the heap.
void* SlotPool::Allocate()
{
    if (m_Free.empty())
    {
        char* chunk = static_cast<char*>(btAlignedAlloc(m_SlotSize * kSlotsPerChunk, 16));
        if (!chunk)
            return nullptr;
        m_Chunks.push_back(chunk);
        // Slots are taken from the back of the list, so they are pushed from the last to the
        // first: a fresh chunk is then used in rising address order, and objects made one after
        // the other lie side by side.
        for (size_t i = kSlotsPerChunk; i-- > 0;)
            m_Free.push_back(chunk + i * m_SlotSize);
    }
    void* slot = m_Free.back();
    m_Free.pop_back();
    return slot;
}

// Frees the chunks without running a destructor, so every object in the slots must be gone by now.
// The kit's destructor releases the scenes first for that reason. The free list is emptied too, as
// it points into the chunks.
void SlotPool::Release()
{
    for (void* chunk : m_Chunks)
        btAlignedFree(chunk);
    m_Chunks.clear();
    m_Free.clear();
}

btTransform ToBt(const KitPose& pose) { return btTransform(ToBt(pose.rotation).normalized(), ToBt(pose.position)); }
KitPose FromBt(const btTransform& transform) { return KitPose{FromBt(transform.getRotation()), FromBt(transform.getOrigin())}; }

// Bullet calls this inside its step, after collision detection and before the solver reads the
// points, so points removed or given friction here take effect in the same step. ProcessContacts
// may also change the solver mode, which the base call then finds in the solver info.
void KitDynamicsWorld::solveConstraints(btContactSolverInfo& solverInfo)
{
    m_Kit.ProcessContacts(m_Scene);
    btDiscreteDynamicsWorld::solveConstraints(solverInfo);
}

// Decides whether the broadphase keeps two overlapping bounds as a pair. Two valid filter
// summaries are settled by bit tests without opening the actors. A summary of -1 (a compound, an
// actor without solid shapes, a shape group above 31) or any flag set on a shape pair sends the
// question to ActorsMayCollide.
bool OverlapFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    const btCollisionObject* objectA = static_cast<btCollisionObject*>(proxy0->m_clientObject);
    const btCollisionObject* objectB = static_cast<btCollisionObject*>(proxy1->m_clientObject);
    // Two single-shape actors: ActorsMayCollide's answer from their summaries.
    const int summaryA = objectA->getUserIndex3();
    const int summaryB = objectB->getUserIndex3();
    if (summaryA >= 0 && summaryB >= 0 && scene->shapePairFlags.empty())
    {
        // Refused in turn: an object with itself, two static actors, a pair with collision
        // switched off on either side, and two triggers. The trigger bit survives the AND only if
        // both sides have it, whereas the OR of the other tests needs one side.
        if (objectA == objectB || !((summaryA | summaryB) & kFilterDynamic) || ((summaryA | summaryB) & kFilterNoCollision) ||
            (summaryA & summaryB & kFilterTrigger))
            return false;
        // With A in group 2 and B in group 5 this tests bit 5 of row 2.
        return (scene->collisionRows[summaryA & kFilterGroupMask] & (1u << (summaryB & kFilterGroupMask))) != 0;
    }
    const ActorRec* a = kit->ActorOf(objectA);
    const ActorRec* b = kit->ActorOf(objectB);
    if (!a || !b)
        return true;  // continuous-collision sweeps of Bullet's own
    return kit->ActorsMayCollide(*scene, *a, *b);
}

// Only fills members. Bullet's globals are left alone until Initialise has passed its checks, so a
// kit that fails there can be destroyed without disturbing a living one.
BulletKit::BulletKit(const KitSdkDesc& desc) : m_BodyPool(sizeof(btRigidBody)), m_PrimitiveShapePool(kPrimitiveShapeSize), m_HingePool(sizeof(btHingeConstraint)), m_SixDofPool(sizeof(btGeneric6DofSpring2Constraint)), m_Desc(desc)
{
    // Parameters not named below start at 0. Continuous collision detection is one of them, so it
    // is off until SetParameter switches it on.
    std::fill(std::begin(m_Parameters), std::end(m_Parameters), 0.0f);
    m_Parameters[kKitParamSkinWidth] = 0.025f;
    // The sleep defaults are kept squared: 0.15 m/s is stored as 0.0225, and the code that hands a
    // threshold to Bullet takes the square root.
    m_Parameters[kKitParamDefaultSleepLinVelSquared] = 0.15f * 0.15f;
    m_Parameters[kKitParamDefaultSleepAngVelSquared] = 0.14f * 0.14f;
    // Negative because it is an approach velocity along the contact normal; ApplySolverParameters
    // turns it into a positive speed of 2 m/s.
    m_Parameters[kKitParamBounceThreshold] = -2.0f;
    m_Parameters[kKitParamMaxAngularVelocity] = 7.0f;
    m_Parameters[kKitParamCCDEpsilon] = 0.01f;
}

// Makes all its checks before it touches a global. m_Initialised then records that this kit owns
// Bullet's hooks, and the destructor gives them back only if it is set.
bool BulletKit::Initialise()
{
    if (m_Desc.version != kPhysicsKitVersion)
    {
        Report(kKitErrorInvalidParameter, "CreatePhysicsSDK: wrong version");
        return false;
    }
    if (gKitAlive)
    {
        Report(kKitErrorInvalidOperation, "CreatePhysicsSDK: only one SDK may exist at a time");
        return false;
    }
    if (m_Desc.allocator)
    {
        // The allocator must work before the library may use it.
        void* probe = m_Desc.allocator->Allocate(64, 16);
        if (!probe)
        {
            Report(kKitErrorOutOfMemory, "CreatePhysicsSDK: the allocator gave no memory");
            return false;
        }
        m_Desc.allocator->Free(probe);
        gAllocator = m_Desc.allocator;
        // Installed before the kit builds a scene or shape, since memory has to go back to the
        // allocator it came from.
        btAlignedAllocSetCustomAligned(AllocateThroughKit, FreeThroughKit);
    }
    gKitAlive = true;
    m_Initialised = true;
    // A global of Bullet: how long a body must stay slow before it may sleep. CreateActor and
    // WakeUp express a wake counter as a timer that runs up to this value, so the two must use the
    // same constant.
    gDeactivationTime = kSleepDelay;
    gContactAddedCallback = StampContact;
    return true;
}

// Takes things down from the users to what they use. The scenes go first, because releasing them
// destroys the bodies, shapes and joints that sit in the pools; then the meshes; then the pools'
// chunks. The allocator hooks come out after all of these, so their memory still returns to the
// allocator that gave it.
BulletKit::~BulletKit()
{
    if (!m_Initialised)
        return;  // the library's hooks belong to another kit, or to none
    for (size_t i = 0; i < m_Scenes.Capacity(); ++i)
        if (SceneRec* scene = m_Scenes.AtIndex(uint32_t(i)))
            ReleaseScene(scene->handle);
    // Replaced by empty tables so that Bullet objects in the mesh records, such as a triangle
    // mesh's vertex array, are freed while the allocator is still hooked in. Left to the members'
    // own destruction they would go after this body has ended.
    m_ConvexMeshes = SlotTable<MeshRec>();
    m_TriangleMeshes = SlotTable<MeshRec>();
    m_Skeletons = SlotTable<MeshRec>();
    m_BodyPool.Release();
    m_PrimitiveShapePool.Release();
    m_HingePool.Release();
    m_SixDofPool.Release();
    gContactAddedCallback = nullptr;
    if (m_Desc.allocator)
    {
        btAlignedAllocSetCustomAligned(nullptr, nullptr);
        gAllocator = nullptr;
    }
    gKitAlive = false;
}

// Without an error stream the message is dropped, and the return value of the failing call is all
// that the caller learns.
void BulletKit::Report(KitErrorCode code, const char* message) const
{
    if (m_Desc.errorStream)
        m_Desc.errorStream->ReportError(code, message, __FILE__, __LINE__);
}

namespace
{
std::string Refusal(const char* operation, const char* reason) { return std::string(operation) + ": " + reason; }
} // namespace

// Resolves a handle for a public call. A null or stale handle is reported under the operation's
// name and gives null, so the caller can return its default without a message of its own. Actor
// and Shape work the same way; code that expects stale handles asks the tables directly instead.
SceneRec* BulletKit::Scene(KitScene scene, const char* operation) const
{
    SceneRec* rec = m_Scenes.Get(scene);
    if (!rec)
        Report(kKitErrorInvalidParameter, Refusal(operation, "invalid scene").c_str());
    return rec;
}

ActorRec* BulletKit::Actor(KitActor actor, const char* operation) const
{
    ActorRec* rec = m_Actors.Get(actor);
    if (!rec)
        Report(kKitErrorInvalidParameter, Refusal(operation, "invalid actor").c_str());
    return rec;
}

// Refuses static actors. Kinematic ones pass, as they count as dynamic too; calls that make sense
// only for a body moved by forces test IsKinematic or IsMovingBody on top.
ActorRec* BulletKit::Body(KitActor actor, const char* operation) const
{
    ActorRec* rec = Actor(actor, operation);
    if (rec && !rec->dynamic)
    {
        Report(kKitErrorInvalidOperation, Refusal(operation, "the actor has no body").c_str());
        return nullptr;
    }
    return rec;
}

ShapeRec* BulletKit::Shape(KitShape shape, const char* operation) const
{
    ShapeRec* rec = m_Shapes.Get(shape);
    if (!rec)
        Report(kKitErrorInvalidParameter, Refusal(operation, "invalid shape").c_str());
    return rec;
}

// CreateActor stores the record in the object's user pointer. An object the kit did not make has
// none and gives null, which callers must expect.
ActorRec* BulletKit::ActorOf(const btCollisionObject* object) const
{
    return object ? static_cast<ActorRec*>(object->getUserPointer()) : nullptr;
}

// ---- SDK parameters ----

bool BulletKit::SetParameter(int parameter, float value)
{
    if (parameter < 0 || parameter >= kKitParameterCount || !std::isfinite(value))
    {
        Report(kKitErrorInvalidParameter, "setParameter: unknown parameter or value not finite");
        return false;
    }
    // Living scenes take the skin width and the bounce threshold over at once. The default sleep
    // speeds are read when an actor is created or when a sleep setter gets a negative value, and
    // the default spin limit at creation, so existing bodies keep what they have.
    m_Parameters[parameter] = value;
    for (size_t i = 0; i < m_Scenes.Capacity(); ++i)
        if (SceneRec* scene = m_Scenes.AtIndex(uint32_t(i)))
            ApplySolverParameters(*scene);
    // In Bullet continuous detection is a radius and a threshold on each body, so the switch has
    // to visit the actors of all scenes.
    if (parameter == kKitParamContinuousCD)
        for (size_t i = 0; i < m_Actors.Capacity(); ++i)
            if (ActorRec* actor = m_Actors.AtIndex(uint32_t(i)))
                UpdateContinuous(*actor);
    return true;
}

float BulletKit::GetParameter(int parameter) const
{
    if (parameter < 0 || parameter >= kKitParameterCount)
    {
        Report(kKitErrorInvalidParameter, "getParameter: unknown parameter");
        return 0.0f;
    }
    return m_Parameters[parameter];
}

// The skin width becomes the penetration that the solver leaves uncorrected. The bounce threshold
// changes its sign: -2 becomes 2 m/s, below which restitution is ignored. A positive threshold is
// held at 0, so no approach is too slow to bounce.
void BulletKit::ApplySolverParameters(SceneRec& scene)
{
    btContactSolverInfo& info = scene.world->getSolverInfo();
    info.m_linearSlop = std::max(0.0f, m_Parameters[kKitParamSkinWidth]);
    info.m_restitutionVelocityThreshold = std::max(0.0f, -m_Parameters[kKitParamBounceThreshold]);
}

// ---- Scenes ----

KitScene BulletKit::CreateScene(const KitSceneDesc& desc)
{
    if (!KitIsFinite(desc.gravity))
    {
        Report(kKitErrorInvalidParameter, "createScene: gravity not finite");
        return {};
    }
    auto rec = std::make_unique<SceneRec>();
    rec->desc = desc;
    rec->configuration = std::make_unique<btDefaultCollisionConfiguration>();
    rec->dispatcher = std::make_unique<btCollisionDispatcher>(rec->configuration.get());
    rec->broadphase = std::make_unique<btDbvtBroadphase>();
    rec->solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    rec->world = std::make_unique<KitDynamicsWorld>(rec->dispatcher.get(), rec->broadphase.get(), rec->solver.get(),
                                                    rec->configuration.get(), *this, *rec);
    rec->world->setGravity(ToBt(desc.gravity));
    rec->filter.kit = this;
    // The filter and the world keep the address of the record. It stays good when the unique_ptr
    // moves into the table below, since only the pointer moves.
    rec->filter.scene = rec.get();
    rec->world->getPairCache()->setOverlapFilterCallback(&rec->filter);
    // One row of 32 bits per shape group: at first each group collides with every other and with
    // itself.
    std::fill(std::begin(rec->collisionRows), std::end(rec->collisionRows), 0xFFFFFFFFu);
    std::memset(rec->actorPairFlags, 0, sizeof(rec->actorPairFlags));
    // Index 0 is the default material. MaterialOf falls back to it for a released or unknown
    // index, so it must exist before the first contact, and ReleaseMaterial refuses to release it.
    MaterialRec defaultMaterial;
    defaultMaterial.alive = true;
    defaultMaterial.desc.dynamicFriction = 0.5f;
    defaultMaterial.desc.staticFriction = 0.5f;
    rec->materials.push_back(defaultMaterial);
    ApplySolverParameters(*rec);
    KitScene handle = m_Scenes.Add<KitScene>(std::move(rec));
    m_Scenes.Get(handle)->handle = handle;
    return handle;
}

// The order follows who points to whom. Joints go before actors, because a constraint refers to
// its bodies; actors go before the world, because their bodies are taken out of it; and the world
// goes before the solver, broadphase, dispatcher and configuration that it was built on.
void BulletKit::ReleaseScene(KitScene handle)
{
    SceneRec* scene = Scene(handle, "releaseScene");
    if (!scene)
        return;
    ReleaseControllersOf(*scene);
    // This loop and the two after it end only if each pass shortens the list. The release call
    // takes the entry out itself, and an entry whose record is already gone is popped here.
    while (!scene->cloths.empty())
    {
        if (ClothRec* cloth = m_Cloths.Get(scene->cloths.back()))
            ReleaseClothInternal(*scene, *cloth);
        else
            scene->cloths.pop_back();
    }
    scene->softInfo.reset();
    while (!scene->joints.empty())
    {
        JointRec* joint = m_Joints.Get(scene->joints.back());
        if (joint)
            ReleaseJointInternal(*joint, false);
        else
            scene->joints.pop_back();
    }
    while (!scene->actors.empty())
    {
        ActorRec* actor = m_Actors.Get(scene->actors.back());
        if (actor)
            ReleaseActorInternal(*actor, true);
        else
            scene->actors.pop_back();
    }
    scene->world.reset();
    scene->solver.reset();
    scene->broadphase.reset();
    scene->dispatcher.reset();
    scene->configuration.reset();
    m_Scenes.Remove(handle);
}

void BulletKit::SetGravity(KitScene handle, const KitVec3& gravity)
{
    SceneRec* scene = Scene(handle, "setGravity");
    if (!scene)
        return;
    if (!KitIsFinite(gravity))
    {
        Report(kKitErrorInvalidParameter, "setGravity: gravity not finite");
        return;
    }
    scene->desc.gravity = gravity;
    scene->world->setGravity(ToBt(gravity));
    // Bullet hands the new gravity to the awake bodies only: one asleep now would fall by the old
    // gravity once woken. It takes the new one too, and sleeps on.
    const btVector3 acceleration = ToBt(gravity);
    for (const SceneRec::BodyEntry& entry : scene->bodies)
    {
        // Bodies marked BT_DISABLE_WORLD_GRAVITY had their gravity set to zero by ApplyBodyFlags
        // and must keep it.
        if (!entry.body->isActive() && !(entry.body->getFlags() & BT_DISABLE_WORLD_GRAVITY))
            entry.body->setGravity(acceleration);
    }
}

KitVec3 BulletKit::GetGravity(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getGravity");
    return scene ? scene->desc.gravity : KitVec3{};
}

void BulletKit::SetTiming(KitScene handle, float maxTimestep, uint32_t maxIterations, bool)
{
    if (SceneRec* scene = Scene(handle, "setTiming"))
    {
        scene->desc.maxTimestep = maxTimestep;
        scene->desc.maxIterations = maxIterations;
    }
}

void BulletKit::SetActorGroupPairFlags(KitScene handle, uint16_t group0, uint16_t group1, uint32_t flags)
{
    SceneRec* scene = Scene(handle, "setActorGroupPairFlags");
    if (!scene)
        return;
    if (group0 >= 32 || group1 >= 32)
    {
        Report(kKitErrorInvalidParameter, "setActorGroupPairFlags: groups must be below 32");
        return;
    }
    // The flags are written both ways round, so that a lookup need not order the groups. The
    // change runs inside ChangeRecording because it can turn a pair that already touches from
    // unrecorded to recorded, and that pair must not be reported as a new touch.
    ChangeRecording(*scene, nullptr, [&] {
        scene->actorPairFlags[group0][group1] = flags;
        scene->actorPairFlags[group1][group0] = flags;
    });
}

uint32_t BulletKit::GetActorGroupPairFlags(KitScene handle, uint16_t group0, uint16_t group1) const
{
    SceneRec* scene = Scene(handle, "getActorGroupPairFlags");
    return scene && group0 < 32 && group1 < 32 ? scene->actorPairFlags[group0][group1] : 0;
}

void BulletKit::SetGroupCollisionFlag(KitScene handle, uint16_t group0, uint16_t group1, bool collide)
{
    SceneRec* scene = Scene(handle, "setGroupCollisionFlag");
    if (!scene)
        return;
    if (group0 >= 32 || group1 >= 32)
    {
        Report(kKitErrorInvalidParameter, "setGroupCollisionFlag: groups must be below 32");
        return;
    }
    // Bullet asks the overlap filter when a pair is first added, not again while the bounds keep
    // overlapping. The mark makes the next ProcessContacts check the pairs already held against
    // the new rows.
    scene->refilter = true;
    KitSetGroupsCollide(scene->collisionRows, group0, group1, collide);
}

bool BulletKit::GetGroupCollisionFlag(KitScene handle, uint16_t group0, uint16_t group1) const
{
    SceneRec* scene = Scene(handle, "getGroupCollisionFlag");
    return scene && GroupsCollide(*scene, group0, group1);
}

// A group above 31 collides with nothing. The range tests also come first so that neither the row
// index nor the shift leaves its range.
bool BulletKit::GroupsCollide(const SceneRec& scene, uint16_t group0, uint16_t group1) const
{
    return group0 < 32 && group1 < 32 && (scene.collisionRows[group0] & (1u << group1)) != 0;
}

void BulletKit::SetShapePairFlags(KitShape shape0, KitShape shape1, uint32_t flags)
{
    ShapeRec* a = Shape(shape0, "setShapePairFlags");
    ShapeRec* b = Shape(shape1, "setShapePairFlags");
    if (!a || !b)
        return;
    ActorRec* actor = m_Actors.Get(a->actor);
    SceneRec* scene = actor ? m_Scenes.Get(actor->scene) : nullptr;
    if (!scene)
        return;
    const PairKey key = OrderedKey(shape0.Key(), shape1.Key());
    scene->refilter = true;
    // Flags of 0 take the entry out instead of storing a 0. An empty map is what lets the overlap
    // filter answer from the summaries and ShapesMayCollide skip the lookup.
    if (flags)
        scene->shapePairFlags[key] = flags;
    else
        scene->shapePairFlags.erase(key);
}

uint32_t BulletKit::GetShapePairFlags(KitShape shape0, KitShape shape1) const
{
    ShapeRec* a = Shape(shape0, "getShapePairFlags");
    if (!a || !Shape(shape1, "getShapePairFlags"))
        return 0;
    ActorRec* actor = m_Actors.Get(a->actor);
    SceneRec* scene = actor ? m_Scenes.Get(actor->scene) : nullptr;
    if (!scene)
        return 0;
    auto found = scene->shapePairFlags.find(OrderedKey(shape0.Key(), shape1.Key()));
    return found == scene->shapePairFlags.end() ? 0 : found->second;
}

// Whether a report is set decides which pairs are recorded at all, hence ChangeRecording: for
// actors already touching when the first report is set, the next events are touch and later end,
// not a start.
void BulletKit::SetUserContactReport(KitScene handle, KitContactReport* report)
{
    if (SceneRec* scene = Scene(handle, "setUserContactReport"))
        ChangeRecording(*scene, nullptr, [&] { scene->contactReport = report; });
}
KitContactReport* BulletKit::GetUserContactReport(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getUserContactReport");
    return scene ? scene->contactReport : nullptr;
}
void BulletKit::SetUserTriggerReport(KitScene handle, KitTriggerReport* report)
{
    if (SceneRec* scene = Scene(handle, "setUserTriggerReport"))
        scene->triggerReport = report;
}
KitTriggerReport* BulletKit::GetUserTriggerReport(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getUserTriggerReport");
    return scene ? scene->triggerReport : nullptr;
}
void BulletKit::SetUserNotify(KitScene handle, KitUserNotify* notify)
{
    if (SceneRec* scene = Scene(handle, "setUserNotify"))
        scene->userNotify = notify;
}
KitUserNotify* BulletKit::GetUserNotify(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getUserNotify");
    return scene ? scene->userNotify : nullptr;
}

uint32_t BulletKit::GetActorCount(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getNbActors");
    return scene ? uint32_t(scene->actors.size()) : 0;
}

uint32_t BulletKit::GetStaticShapeCount(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getNbStaticShapes");
    if (!scene)
        return 0;
    uint32_t count = 0;
    for (KitActor actorHandle : scene->actors)
        if (const ActorRec* actor = m_Actors.Get(actorHandle); actor && !actor->dynamic)
            count += uint32_t(actor->shapes.size());
    return count;
}

uint32_t BulletKit::GetJointCount(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "getNbJoints");
    return scene ? uint32_t(scene->joints.size()) : 0;
}

// Any state other than ISLAND_SLEEPING counts as awake. A kinematic body holds
// DISABLE_DEACTIVATION between steps, so one of them is enough to make this true.
bool BulletKit::HasAwakeBodies(KitScene handle) const
{
    SceneRec* scene = Scene(handle, "hasAwakeBodies");
    if (!scene)
        return false;
    for (const SceneRec::BodyEntry& entry : scene->bodies)
        if (entry.body->getActivationState() != ISLAND_SLEEPING)
            return true;
    return false;
}

// ---- Stepping ----

bool BulletKit::Simulate(KitScene handle, float elapsed)
{
    SceneRec* scene = Scene(handle, "simulate");
    if (!scene)
        return false;
    // One step can wait per scene. The mark stays until FetchResults has taken it, so a second
    // elapsed time cannot replace the first.
    if (scene->stepPending)
    {
        Report(kKitErrorInvalidOperation, "simulate: the previous step was not fetched");
        return false;
    }
    // Written as a negated comparison so that NaN fails as well. Zero is allowed: StepScene then
    // detects contacts without moving anything.
    if (!(elapsed >= 0.0f) || !std::isfinite(elapsed))
    {
        Report(kKitErrorInvalidParameter, "simulate: elapsed time must be finite and not negative");
        return false;
    }
    scene->stepPending = true;
    scene->pendingElapsed = elapsed;
    return true;
}

// Nothing is buffered in either call, so checking the handle is all there is to do.
void BulletKit::FlushStream(KitScene handle) { Scene(handle, "flushStream"); }
void BulletKit::FlushCaches(KitScene handle) { Scene(handle, "flushCaches"); }

// The whole step runs here, in the caller's thread, whatever the ignored argument says. The
// reports come after the bodies and cloths have moved, so callbacks read the poses of the finished
// step, and joints are checked for breaking last. Without a waiting Simulate it does nothing and
// returns false.
bool BulletKit::FetchResults(KitScene handle, bool)
{
    SceneRec* scene = Scene(handle, "fetchResults");
    if (!scene || !scene->stepPending)
        return false;
    scene->stepPending = false;
    StepScene(*scene, scene->pendingElapsed);
    StepCloths(*scene, scene->pendingElapsed);
    DeliverReports(*scene);
    CheckBrokenJoints(*scene, scene->pendingElapsed);
    return true;
}

namespace
{
// The per-body loops around a step read each body and its actor record, which lie apart: the
// ones a few entries on are fetched while the current one is handled.
constexpr size_t kBodyPrefetchDistance = 4;

// The bound is tested here, so the loops may ask for entries past the end of the list.
void PrefetchBodyEntry(const std::vector<SceneRec::BodyEntry>& bodies, size_t index)
{
    if (index < bodies.size())
        __builtin_prefetch(bodies[index].body);
}

bool FiniteVector(const btVector3& v)
{
    return std::isfinite(float(v.x())) && std::isfinite(float(v.y())) && std::isfinite(float(v.z()));
}

// Whether the body's bounds where it stands are within the size past which Bullet's collision
// world takes a moving body out of the simulation (a squared diagonal of 1e12).
bool FitsBulletBounds(const btRigidBody& body)
{
    // Both corners are taken at the body's present pose, not over its motion. That is what tells a
    // body that merely moved too fast, which can be stopped and kept, from one that is too large
    // for Bullet wherever it stands.
    btVector3 low, high;
    body.getCollisionShape()->getAabb(body.getWorldTransform(), low, high);
    return (high - low).length2() < btScalar(1e12);
}
} // namespace

// Takes one Bullet step of the whole elapsed time, with the kit's own rules around it. Before the
// step come kinematic targets, damping, the iteration count, the waking of bodies next to moved
// kinematic ones, joints and wheels. After it kinematic bodies get their state back, runaway
// bodies are stopped, spins are limited and bodies that fell through a height field are lifted
// out.
void BulletKit::StepScene(SceneRec& scene, float elapsed)
{
    if (elapsed <= 0.0f)
    {
        // Collision detection only, so that placed bodies are reported at once.
        scene.world->performDiscreteCollisionDetection();
        // Detection alone does not reach solveConstraints, from where a normal step calls the
        // contact pass, so it is called by hand. Otherwise DeliverReports would find this step's
        // lists empty.
        ProcessContacts(scene);
        return;
    }
    // Bullet solves a whole world with one iteration count: the largest that an awake body asks for.
    uint32_t iterations = 0;
    bool kinematicPlaced = false;
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        PrefetchBodyEntry(scene.bodies, i + kBodyPrefetchDistance);
        const SceneRec::BodyEntry& entry = scene.bodies[i];
        btRigidBody& body = *entry.body;
        // Sleeping bodies are left alone without reading their actor.
        if (!body.isActive() && !body.isKinematicObject())
            continue;
        if (entry.kinematic)
        {
            ActorRec* actor = entry.actor;
            // The target is an actor pose, and the frame turns it into the pose of the body. The
            // interpolation transform is left at the old pose on purpose: Bullet derives a
            // kinematic body's velocity from the difference of the two, and with it the push on
            // whatever the body meets.
            if (actor->hasKinematicTarget)
                body.setWorldTransform(actor->kinematicTarget * actor->frame);
            // A target lasts for one step. Without a new MoveGlobalPose the body stands still in
            // the next one.
            actor->hasKinematicTarget = false;
            // Bullet wakes whatever touches an awake kinematic body at every step: one that stays
            // where it was (its pose is still the one of the step before) sleeps through the step,
            // without a velocity, and leaves the bodies resting on it to fall asleep.
            actor->stillKinematic = !actor->placedSinceStep && body.getWorldTransform() == body.getInterpolationWorldTransform();
            kinematicPlaced |= actor->placedSinceStep;
            actor->placedSinceStep = false;
            if (actor->stillKinematic)
            {
                body.setLinearVelocity(btVector3(0, 0, 0));
                body.setAngularVelocity(btVector3(0, 0, 0));
                // A sleep for the length of this step; the loop after stepSimulation puts the
                // state back.
                body.forceActivationState(ISLAND_SLEEPING);
            }
            continue;
        }
        if (!body.isActive())
            continue;
        // Only awake bodies that forces can move reach this line, so a sleeping body with a high
        // count does not make the whole world dearer to solve.
        iterations = std::max(iterations, entry.solverIterations);
        // Damping in 1/s: v *= 1 - dt * damping, never reversing.
        if (entry.linearDamping != 0.0f)
            body.setLinearVelocity(body.getLinearVelocity() * std::max(0.0f, 1.0f - elapsed * entry.linearDamping));
        // With a damping of 0.5 and a step of 0.02 s the spin keeps 0.99 of its value. A damping
        // of 100 would give a factor of -1 and is held at 0, which stops the spin without turning
        // it round.
        if (entry.angularDamping != 0.0f)
            body.setAngularVelocity(body.getAngularVelocity() * std::max(0.0f, 1.0f - elapsed * entry.angularDamping));
    }
    // With no moving body awake the count is 0; it is not handed on, and the solver keeps the one
    // it had.
    if (iterations > 0)
        scene.world->getSolverInfo().m_numIterations = int(iterations);
    // A kinematic body placed elsewhere wakes what it touched, which may have slept on it: taken
    // from under them they fall, even when the step no longer finds the two touching.
    if (kinematicPlaced)
    {
        btDispatcher& dispatcher = *scene.dispatcher;
        for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
        {
            btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
            btCollisionObject* bodies[2] = {const_cast<btCollisionObject*>(manifold->getBody0()),
                                            const_cast<btCollisionObject*>(manifold->getBody1())};
            // Bullet puts the two bodies of a manifold in no order the kit can rely on, so each
            // side is tried as the kinematic one. A kinematic body that stayed where it was wakes
            // nobody.
            for (int side = 0; side < 2; ++side)
            {
                btCollisionObject& other = *bodies[1 - side];
                if (bodies[side]->isKinematicObject() && !other.isActive() && !other.isStaticOrKinematicObject())
                    if (const ActorRec* actor = ActorOf(bodies[side]); actor && !actor->stillKinematic)
                        other.activate();
            }
        }
    }
    // Kinematic bodies stand at their targets by now, so the wheels' rays see this step's ground.
    // The impulses that the wheels give their bodies must be in place before Bullet solves and
    // integrates.
    UpdateJointsBeforeStep(scene, elapsed);
    UpdateWheels(scene, elapsed);
    // With 0 substeps Bullet takes a single step of exactly the given time. It neither cuts it
    // into fixed pieces nor carries a remainder over to the next call.
    scene.world->stepSimulation(elapsed, 0, elapsed);
    for (size_t i = 0; i < scene.bodies.size(); ++i)
    {
        PrefetchBodyEntry(scene.bodies, i + kBodyPrefetchDistance);
        const SceneRec::BodyEntry& entry = scene.bodies[i];
        btRigidBody& body = *entry.body;
        // Undoes the sleep that an unmoved kinematic body was given for the step. Between steps
        // kinematic bodies hold DISABLE_DEACTIVATION, which IsSleeping and GetAwakeBodyPose read
        // as awake.
        if (entry.kinematic && entry.actor->stillKinematic)
            body.forceActivationState(DISABLE_DEACTIVATION);
        // Bullet takes a body whose bounds over the step pass its limit out of the simulation for
        // good, and says nothing (a speed of 1e10 does it within a step): a body that fits those
        // bounds where it stands stops there, as one whose velocity overflowed, and moves on from
        // the next step. One larger than them stands still as before.
        if (body.getActivationState() == DISABLE_SIMULATION && !body.isKinematicObject() && FitsBulletBounds(body))
        {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.clearForces();
            body.forceActivationState(ACTIVE_TAG);
            // The mark stays in the scene's entry, so a body that overflows step after step is
            // reported once. The overflow test further down shares it.
            if (!entry.overflowReported)
            {
                scene.bodies[i].overflowReported = true;
                Report(kKitErrorInvalidOperation, "simulate: a body moved too far in one step; the body was stopped");
            }
            continue;
        }
        // Bullet zeroes the velocities of the bodies it has put to sleep.
        if (!body.isActive() || body.isKinematicObject())
            continue;
        const btVector3 w = body.getAngularVelocity();
        const btVector3 v = body.getLinearVelocity();
        // Finite forces, torques or velocities far out of any game's range can overflow the step's
        // velocities: such a body stops, before the next step spreads NaN through its pose.
        if (!FiniteVector(w) || !FiniteVector(v))
        {
            body.setLinearVelocity(btVector3(0, 0, 0));
            body.setAngularVelocity(btVector3(0, 0, 0));
            body.clearForces();
            if (!entry.overflowReported)
            {
                scene.bodies[i].overflowReported = true;
                Report(kKitErrorInvalidOperation, "simulate: a body's velocity overflowed; the body was stopped");
            }
            continue;
        }
        // A default limit below 0 (the world's setting takes any) holds the spin at 0: scaled by
        // it, the spin turned the other way.
        const float speed = w.length();
        const float limit = std::max(0.0f, entry.maxAngularVelocity);
        // Scales the vector, so the axis stays: at a limit of 7 a spin of 14 is halved. The second
        // test keeps a resting body out of the division when the limit is 0.
        if (speed > limit && speed > 0.0f)
            body.setAngularVelocity(w * (limit / speed));
    }
    // The count covers the whole kit, so without a height field shape in any scene the pass costs
    // a single comparison.
    if (m_HeightFieldShapeCount > 0)
        KeepBodiesAboveHeightFields(scene, elapsed);
}

// The stamp rises both when a shape comes and when one goes. A count alone would not do as a sign
// of change: one height field shape released and another created leaves it where it was, while the
// cached lists are stale.
void BulletKit::CountHeightFieldShape(int change)
{
    m_HeightFieldShapeCount = uint32_t(int(m_HeightFieldShapeCount) + change);
    ++m_HeightFieldShapeStamp;
}

namespace
{
// Height of a field's surface at kit-local (x, z), in local units, split into triangles on the
// diagonal from (row, column) to (row + 1, column + 1) as the shape is. False outside the grid.
bool FieldSurfaceHeight(const HeightFieldRec& field, const KitShapeDesc& desc, float x, float z, float& height)
{
    // Fewer than two rows or columns make no cell, and the unsigned subtraction of 2 below would
    // wrap round.
    if (field.rows < 2 || field.columns < 2)
        return false;
    const float fx = x / desc.rowScale;
    const float fz = z / desc.columnScale;
    // The negated form turns NaN away too, before the coordinates are converted to unsigned
    // numbers.
    if (!(fx >= 0.0f && fz >= 0.0f && fx <= float(field.rows - 1) && fz <= float(field.columns - 1)))
        return false;
    // A point on the far edge belongs to the last cell, not to one past it: with 5 rows and fx = 4
    // the cell is 3 and u is 1.
    const uint32_t ix = std::min(uint32_t(fx), field.rows - 2);
    const uint32_t iz = std::min(uint32_t(fz), field.columns - 2);
    const float u = fx - float(ix);
    const float v = fz - float(iz);
    // The samples lie column by column with the row running fastest, as FillHeights stores them.
    auto sample = [&](uint32_t row, uint32_t column) { return float(field.heights[size_t(column) * field.rows + row]); };
    const float h00 = sample(ix, iz), h10 = sample(ix + 1, iz), h01 = sample(ix, iz + 1), h11 = sample(ix + 1, iz + 1);
    // Each side of the diagonal is a plane of its own: the corners h00, h10, h11 for u > v,
    // otherwise h00, h01, h11. With h00 = 0, h10 = 2, h11 = 4 at u = 0.5 and v = 0.25 the height
    // is 0 + 0.5 * 2 + 0.25 * (4 - 2) = 1.5.
    const float h = u > v ? h00 + u * (h10 - h00) + v * (h11 - h10) : h00 + v * (h01 - h00) + u * (h11 - h01);
    height = h * desc.heightScale;
    return true;
}
} // namespace

// A height field is a surface without thickness, so a body whose centre gets below it is no longer
// pushed out. For each awake body and field this remembers the side of the surface that the centre
// was on, and puts a body back that went from above to below. A body that started out below, such
// as one in a tunnel, is left there.
void BulletKit::KeepBodiesAboveHeightFields(SceneRec& scene, float elapsed)
{
    // The scene's list of height field shapes is collected again only when such a shape was made
    // or released somewhere in the kit since the last time.
    if (scene.heightFieldShapesStamp != m_HeightFieldShapeStamp)
    {
        scene.heightFieldShapes.clear();
        for (KitActor handle : scene.actors)
            if (const ActorRec* actor = m_Actors.Get(handle))
                for (KitShape shapeHandle : actor->shapes)
                    if (const ShapeRec* shape = m_Shapes.Get(shapeHandle); shape && shape->desc.type == KitShapeType::HeightField)
                        scene.heightFieldShapes.push_back(shapeHandle);
        scene.heightFieldShapesStamp = m_HeightFieldShapeStamp;
    }
    if (scene.heightFieldShapes.empty())
        return;
    for (const SceneRec::BodyEntry& entry : scene.bodies)
    {
        btRigidBody& body = *entry.body;
        if (!body.isActive() || entry.kinematic)
            continue;
        ActorRec& actor = *entry.actor;
        if (actor.shapes.empty() || (actor.actorFlags & kKitActorDisableCollision))
            continue;
        const ShapeRec* bodyShape = actor.onlyShape;
        for (KitShape fieldHandle : scene.heightFieldShapes)
        {
            const ShapeRec* shape = m_Shapes.Get(fieldHandle);
            const ActorRec* owner = shape ? m_Actors.Get(shape->actor) : nullptr;
            const HeightFieldRec* field = shape ? m_HeightFields.Get(shape->desc.heightField) : nullptr;
            if (!owner || !field || (shape->desc.flags & (kKitShapeTrigger | kKitShapeDisableCollision)) ||
                (owner->actorFlags & kKitActorDisableCollision))
                continue;
            if (bodyShape && !ShapesMayCollide(scene, *bodyShape, *shape))
                continue;
            const uint64_t key = shape->desc.heightField.Key();
            auto side = std::find_if(actor.fieldSides.begin(), actor.fieldSides.end(),
                                     [key](const ActorRec::FieldSide& known) { return known.field == key; });
            // The field's own frame: kit-local (row * rowScale, h * heightScale, column * columnScale).
            const btTransform frame = ActorPose(*owner) * ToBt(shape->desc.localPose);
            const btTransform& pose = body.getWorldTransform();
            const btVector3 local = frame.invXform(pose.getOrigin());
            float surface = 0.0f;
            if (!FieldSurfaceHeight(*field, shape->desc, float(local.x()), float(local.z()), surface))
            {
                // Off the grid: a body that comes back over it starts afresh on whichever side it is.
                if (side != actor.fieldSides.end())
                    actor.fieldSides.erase(side);
                continue;
            }
            const bool above = float(local.y()) >= surface;
            if (side == actor.fieldSides.end())
            {
                // First seen over this field: the side it came from is that of where the step
                // started, which a fast body may have left through the surface.
                const btVector3 before = frame.invXform(pose.getOrigin() - body.getLinearVelocity() * elapsed);
                actor.fieldSides.push_back({key, float(before.y()) >= surface});
                // push_back may move the vector's storage, so the iterator is taken anew.
                side = actor.fieldSides.end() - 1;
            }
            // Nothing to mend if the centre is above now or was below already. Only the change
            // from above to below goes on.
            if (above || !side->above)
            {
                side->above = above;
                continue;
            }
            // Crossed during this step (or the surface rose over it): back on the surface, with the
            // body's reach below its centre along the field's up, and no motion into the ground.
            btVector3 aabbMin, aabbMax;
            body.getAabb(aabbMin, aabbMax);
            const btVector3 up = frame.getBasis().getColumn(1).normalized();
            const btVector3 half = (aabbMax - aabbMin) * 0.5f;
            const float reach = float(std::fabs(up.x()) * half.x() + std::fabs(up.y()) * half.y() + std::fabs(up.z()) * half.z());
            // With the surface at 2, the centre at 1.5 and a reach of 0.5 the lift is 1: the
            // centre ends at 2.5 and the lowest point of the bounds on the surface. The reach is
            // half of the world box measured along the field's up, which is the half height for a
            // level field.
            const float lift = surface - float(local.y()) + reach;
            btTransform placed = pose;
            placed.setOrigin(pose.getOrigin() + up * lift);
            body.setWorldTransform(placed);
            // The interpolation transform and the motion state move along with the pose, so that
            // no reader of either finds the body under the ground.
            body.setInterpolationWorldTransform(placed);
            if (btMotionState* motion = body.getMotionState())
                motion->setWorldTransform(placed);
            const btVector3 velocity = body.getLinearVelocity();
            // Only the part of the velocity that points into the surface is taken away. A body
            // sliding along the ground or already rising keeps its motion.
            const btScalar into = velocity.dot(up);
            if (into < 0.0f)
                body.setLinearVelocity(velocity - up * into);
            body.setInterpolationLinearVelocity(body.getLinearVelocity());
            if (scene.world)
                scene.world->updateSingleAabb(&body);
            side->above = true;
        }
    }
}

// Copies what StepScene reads into the scene's body entry, so that its loops need not open the
// actor. It has to follow a change of damping, spin limit, iteration count or body flags. The
// index the actor remembers is tried first and checked against the pointer; if it does not fit, a
// search repairs it.
void BulletKit::SyncBodyEntry(ActorRec& actor)
{
    SceneRec* scene = m_Scenes.Get(actor.scene);
    if (!scene || !actor.dynamic)
        return;
    std::vector<SceneRec::BodyEntry>& bodies = scene->bodies;
    if (actor.bodyEntry >= bodies.size() || bodies[actor.bodyEntry].actor != &actor)
    {
        const auto found = std::find_if(bodies.begin(), bodies.end(), [&](const SceneRec::BodyEntry& entry) { return entry.actor == &actor; });
        if (found == bodies.end())
            return;
        actor.bodyEntry = uint32_t(found - bodies.begin());
    }
    SceneRec::BodyEntry& entry = bodies[actor.bodyEntry];
    entry.linearDamping = actor.linearDamping;
    entry.angularDamping = actor.angularDamping;
    entry.maxAngularVelocity = actor.maxAngularVelocity;
    entry.solverIterations = actor.solverIterations;
    entry.kinematic = actor.IsKinematic();
}

// The rule for two single shapes. The overlap filter decides the first three tests from the
// summary bits, so a change to one of them here needs the same change there and in the bits that
// RefreshContactSummary sets.
bool BulletKit::ShapesMayCollide(const SceneRec& scene, const ShapeRec& a, const ShapeRec& b) const
{
    if ((a.desc.flags | b.desc.flags) & kKitShapeDisableCollision)
        return false;
    if ((a.desc.flags & kKitShapeTrigger) && (b.desc.flags & kKitShapeTrigger))
        return false;
    if (!GroupsCollide(scene, a.desc.group, b.desc.group))
        return false;
    if (!scene.shapePairFlags.empty())
    {
        auto found = scene.shapePairFlags.find(OrderedKey(a.handle.Key(), b.handle.Key()));
        if (found != scene.shapePairFlags.end() && (found->second & kKitIgnorePair))
            return false;
    }
    return true;
}

bool BulletKit::ActorsMayCollide(const SceneRec& scene, const ActorRec& a, const ActorRec& b) const
{
    // Two static actors never make a pair. Kinematic actors count as dynamic here, so one that
    // overlaps a static trigger is kept: ProcessContacts takes the trigger record from it and
    // drops the points that are left.
    if (&a == &b || !(a.dynamic || b.dynamic))
        return false;
    if ((a.actorFlags | b.actorFlags) & kKitActorDisableCollision)
        return false;
    if (a.onlyShape && b.onlyShape)
        return ShapesMayCollide(scene, *a.onlyShape, *b.onlyShape);
    // A compound: a pair only if a group of one actor's shapes collides with a group of the
    // other's. A pair the broadphase keeps joins the two bodies' islands, so a body passing
    // through a sleeping compound of a group it ignores would wake it. Pair ignores and triggers
    // are left to the points' own filter.
    const auto groups = [this](const ActorRec& actor) {
        uint32_t mask = 0;
        for (KitShape handle : actor.shapes)
            if (const ShapeRec* shape = m_Shapes.Get(handle); shape && shape->desc.group < 32 && !(shape->desc.flags & kKitShapeDisableCollision))
                mask |= 1u << shape->desc.group;
        return mask;
    };
    const uint32_t groupsA = groups(a), groupsB = groups(b);
    // Each group of A is compared with all of B's groups at once: if A has a shape in group 3, row
    // 3 is masked with the bits of B.
    for (int group = 0; group < 32; ++group)
        if ((groupsA & (1u << group)) && (scene.collisionRows[group] & groupsB))
            return true;
    return false;
}

namespace
{
constexpr uint32_t kReportedContactEvents = kKitNotifyOnStartTouch | kKitNotifyOnEndTouch | kKitNotifyOnTouch;
} // namespace

// Tells whether the touches of a pair need a record. An actor without contact response makes it
// true even when no report is set: that keeps the pair off the short way in ProcessContacts, where
// its points would be left for the solver.
bool BulletKit::PairRecorded(const SceneRec& scene, int summaryA, int summaryB) const
{
    if ((summaryA | summaryB) & kSummaryNoResponse)
        return true;
    return scene.contactReport &&
           (scene.actorPairFlags[summaryA & kSummaryGroupMask][summaryB & kSummaryGroupMask] & kReportedContactEvents) != 0;
}

// Packs what the contact pass and the broadphase ask about an actor into the three user indices of
// its body. The first holds the actor group and the response, moving and trigger bits; the second
// the material of a lone shape, or -1; the third that shape's collision filter, or -1. Call it
// after a change of groups, flags, material or shapes, as the contact pass trusts these numbers
// without looking at the actor.
void BulletKit::RefreshContactSummary(ActorRec& actor)
{
    int summary = actor.group & kSummaryGroupMask;
    if (actor.actorFlags & kKitActorDisableResponse)
        summary |= kSummaryNoResponse;
    if (actor.IsMovingBody())
        summary |= kSummaryMoving;
    for (KitShape handle : actor.shapes)
        if (const ShapeRec* shape = m_Shapes.Get(handle); shape && (shape->desc.flags & kKitShapeTrigger))
            summary |= kSummaryTrigger;
    btRigidBody& body = *actor.body;
    body.setUserIndex(summary);
    body.setUserIndex2(actor.onlyShape ? int(actor.onlyShape->desc.materialIndex) : -1);
    // Stays -1 for anything that a single group and flag set cannot describe, and so leads the
    // overlap filter to the full test.
    int filter = -1;
    if (const ShapeRec* shape = actor.onlyShape; shape && shape->desc.group < 32)
    {
        filter = int(shape->desc.group);
        if (actor.dynamic)
            filter |= kFilterDynamic;
        if (shape->desc.flags & kKitShapeTrigger)
            filter |= kFilterTrigger;
        if ((shape->desc.flags & kKitShapeDisableCollision) || (actor.actorFlags & kKitActorDisableCollision))
            filter |= kFilterNoCollision;
    }
    body.setUserIndex3(filter);
    // A single shape is known by its object: only the points of compounds need stamping.
    const int flags = body.getCollisionFlags();
    body.setCollisionFlags(actor.onlyShape ? (flags & ~btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK)
                                           : (flags | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK));
}

// Runs a change that may alter which touching pairs are recorded, and enters the pairs that become
// recorded into the last step's list. Without that the next DeliverReports would miss them there
// and report a start of touch between actors that have long been in contact. A non-null `involved`
// limits the work to that actor's pairs.
template <class Change>
void BulletKit::ChangeRecording(SceneRec& scene, const ActorRec* involved, Change&& change)
{
    btDispatcher& dispatcher = *scene.dispatcher;
    auto pairOf = [&](int m, const ActorRec*& a, const ActorRec*& b) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        a = ActorOf(manifold->getBody0());
        b = ActorOf(manifold->getBody1());
        return a && b && manifold->getNumContacts() > 0 && (!involved || a == involved || b == involved);
    };
    // Manifold numbers are remembered across the change. That holds as long as the change only
    // sets flags, groups or the report; one that ran detection or removed a body would renumber
    // the manifolds.
    std::vector<int> unrecorded;
    for (int m = 0; m < dispatcher.getNumManifolds(); ++m)
    {
        const ActorRec* a;
        const ActorRec* b;
        if (pairOf(m, a, b) && !PairRecorded(scene, a->body->getUserIndex(), b->body->getUserIndex()))
            unrecorded.push_back(m);
    }
    change();
    bool added = false;
    for (int m : unrecorded)
    {
        const ActorRec* a;
        const ActorRec* b;
        // Called for the two actors alone; its answer was already true for this manifold in the
        // first pass.
        pairOf(m, a, b);
        if (!PairRecorded(scene, a->body->getUserIndex(), b->body->getUserIndex()))
            continue;
        // The points left in the manifold are those the last step's filter let through.
        const btPersistentManifold& manifold = *dispatcher.getManifoldByIndexInternal(m);
        bool touching = false;
        for (int p = 0; p < manifold.getNumContacts() && !touching; ++p)
            touching = manifold.getContactPoint(p).getDistance() <= kTouchDistance;
        if (!touching)
            continue;
        // The actors are stored in the order of their keys, the same order that ProcessContacts
        // uses, so a record made here and one made there are alike.
        const bool swap = b->handle.Key() < a->handle.Key();
        TouchRec& rec = scene.touching.Append(OrderedKey(a->handle.Key(), b->handle.Key()));
        rec.actor[0] = swap ? b->handle : a->handle;
        rec.actor[1] = swap ? a->handle : b->handle;
        added = true;
    }
    if (added)
        scene.touching.Seal();
}

namespace
{
// For an actor with one solid shape the point's index is not read, because such points are never
// stamped. For a compound the index comes from StampContact, and the comparison of owners turns a
// slot away that has since gone to a shape of another actor.
const ShapeRec* TouchingShape(const BulletKit& kit, const ActorRec& actor, int index)
{
    if (actor.onlyShape)
        return actor.onlyShape;
    const ShapeRec* shape = index >= 0 ? kit.ShapeAt(uint32_t(index)) : nullptr;
    return shape && shape->actor == actor.handle ? shape : nullptr;
}

// Shapes keep their index when a material is released, so a missing or released index is expected
// here and gives the default material.
const KitMaterialDesc& MaterialOf(const SceneRec& scene, uint16_t index)
{
    if (index < scene.materials.size() && scene.materials[index].alive)
        return scene.materials[index].desc;
    return scene.materials[0].desc;
}

// What two shapes' materials give every point where they touch; made once per shape pair of a
// manifold, not per point.
struct PairMaterial
{
    // Both point into the scene's material list and go stale when CreateMaterial makes it grow. A
    // PairMaterial is therefore used within one contact pass and not kept.
    const KitMaterialDesc* a = nullptr;
    const KitMaterialDesc* b = nullptr;
    int frictionMode = 0;
    float restitution = 0.0f;
    float staticFriction = 0.0f;   // combined
    float dynamicFriction = 0.0f;  // combined
    bool frictionless = false;
    bool anisotropic = false;
    // The sliding test only matters when it changes the answer.
    bool needsSliding = false;
};

PairMaterial CombinePair(const SceneRec& scene, uint16_t materialA, uint16_t materialB)
{
    PairMaterial pair;
    const KitMaterialDesc& ma = MaterialOf(scene, materialA);
    const KitMaterialDesc& mb = MaterialOf(scene, materialB);
    pair.a = &ma;
    pair.b = &mb;
    // Where the materials ask for different ways of combining, the larger mode wins, separately
    // for restitution and friction. Disabled friction or anisotropy on one side is enough for the
    // pair.
    pair.restitution = Combine(std::max(ma.restitutionCombineMode, mb.restitutionCombineMode), ma.restitution, mb.restitution);
    pair.frictionless = ((ma.flags | mb.flags) & kKitMaterialDisableFriction) != 0;
    pair.frictionMode = std::max(ma.frictionCombineMode, mb.frictionCombineMode);
    pair.staticFriction = Combine(pair.frictionMode, ma.staticFriction, mb.staticFriction);
    pair.dynamicFriction = Combine(pair.frictionMode, ma.dynamicFriction, mb.dynamicFriction);
    pair.anisotropic = ((ma.flags | mb.flags) & kKitMaterialAnisotropic) != 0;
    // If static and dynamic friction come out equal, as with two default materials (0.5 and 0.5),
    // sliding or not gives the same number, and the velocities need not be read.
    pair.needsSliding = !pair.frictionless && (pair.anisotropic || pair.staticFriction != pair.dynamicFriction);
    return pair;
}

// Friction and restitution of a touching point from the two shapes' materials; anisotropic
// friction becomes two scaled friction directions of the point. The shapes' world poses are only
// needed for anisotropy: shapePose gives them on demand.
template <class ShapePose>
void CombineMaterials(const PairMaterial& pair, const btRigidBody& bodyA, const btRigidBody& bodyB, btManifoldPoint& point,
                      ShapePose&& shapePose)
{
    point.m_combinedRestitution = pair.restitution;
    // Points live on over several steps. A friction direction from an earlier step would stay in
    // force if the flag were not taken off first.
    point.m_contactPointFlags &= ~BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
    if (pair.frictionless)
    {
        point.m_combinedFriction = 0.0f;
        return;
    }
    const btVector3& normal = point.m_normalWorldOnB;
    bool sliding = false;
    if (pair.needsSliding)
    {
        const btVector3 at = point.getPositionWorldOnB();
        // The velocity of A's surface against B's where they touch. Its part along the normal is
        // taken out below, so a body that lands straight down does not count as sliding.
        const btVector3 relative = bodyA.getVelocityInLocalPoint(at - bodyA.getCenterOfMassPosition()) -
                                   bodyB.getVelocityInLocalPoint(at - bodyB.getCenterOfMassPosition());
        sliding = (relative - normal * relative.dot(normal)).length2() > kSlidingSpeed * kSlidingSpeed;
    }
    const float primary = sliding ? pair.dynamicFriction : pair.staticFriction;
    point.m_combinedFriction = primary;
    if (!pair.anisotropic)
        return;
    const KitMaterialDesc& ma = *pair.a;
    const KitMaterialDesc& mb = *pair.b;
    const bool anisoA = (ma.flags & kKitMaterialAnisotropic) != 0;
    const bool anisoB = (mb.flags & kKitMaterialAnisotropic) != 0;
    // If both materials are anisotropic, the axis of the first is used.
    const KitMaterialDesc& owner = anisoA ? ma : mb;
    // The axis is given in the space of the shape. It is turned into the world and flattened into
    // the contact plane; if it stands almost along the normal, no direction is left in the plane
    // and the point keeps the plain friction set above.
    btVector3 along = shapePose(anisoA ? 0 : 1).getBasis() * ToBt(owner.dirOfAnisotropy);
    along -= normal * along.dot(normal);
    if (along.length2() < 1e-8f)
        return;
    along.normalize();
    // The V coefficients act along the axis. A shape without anisotropy puts in its ordinary one,
    // so that an anisotropic surface can meet any other.
    const float va = anisoA ? (sliding ? ma.dynamicFrictionV : ma.staticFrictionV) : (sliding ? ma.dynamicFriction : ma.staticFriction);
    const float vb = anisoB ? (sliding ? mb.dynamicFrictionV : mb.staticFrictionV) : (sliding ? mb.dynamicFriction : mb.staticFriction);
    const float secondary = Combine(pair.frictionMode, va, vb);
    const float top = std::max(primary, secondary);
    // With no friction either way there is nothing to scale, and the divisions by `top` below
    // would fail.
    if (top <= 0.0f)
    {
        point.m_combinedFriction = 0.0f;
        return;
    }
    // The solver limits each direction's impulse by friction x normal impulse x |direction|.
    point.m_combinedFriction = top;
    // A zero-length direction would leave the solver dividing by zero.
    point.m_lateralFrictionDir1 = along * std::max(secondary / top, 1e-3f);
    // Worked: with 0.8 as primary and 0.2 as secondary friction the point gets 0.8, the axis
    // direction a length of 0.25 and the one across it a length of 1, which gives limits of 0.2
    // and 0.8.
    point.m_lateralFrictionDir2 = normal.cross(along) * std::max(primary / top, 1e-3f);
    point.m_contactPointFlags |= BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
}
} // namespace

// Goes through the manifolds that have points. It removes the points of shapes that may not
// collide, turns those of triggers into trigger records, gives the others friction and
// restitution, and records touches that a report wants. The results lie in touchingNow and
// triggersNow until DeliverReports compares them with the last step. It must run after detection
// and before solving.
void BulletKit::ProcessContacts(SceneRec& scene)
{
    scene.touchingNow.Clear();
    scene.triggersNow.Clear();
    bool anisotropic = false;
    for (const MaterialRec& material : scene.materials)
        anisotropic |= material.alive && (material.desc.flags & kKitMaterialAnisotropic);
    int& solverMode = scene.world->getSolverInfo().m_solverMode;
    const int frictionModes = SOLVER_USE_2_FRICTION_DIRECTIONS | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    // Two friction directions per point make more work for the solver, so the modes are on only
    // while a living material is anisotropic. The mode is a reference into the world's solver info
    // and applies to the solve that follows.
    solverMode = anisotropic ? (solverMode | frictionModes) : (solverMode & ~frictionModes);

    const bool refilter = scene.refilter;
    scene.refilter = false;
    if (refilter)
    {
        // Every pair the broadphase holds, whether or not it has points yet.
        scene.blockedPairs.clear();
        btBroadphasePairArray& pairs = scene.world->getPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i)
        {
            const auto* objectA = static_cast<const btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
            const auto* objectB = static_cast<const btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
            const ActorRec* a = ActorOf(objectA);
            const ActorRec* b = ActorOf(objectB);
            // Only pairs of single shapes are listed, because the short way below takes no others;
            // the points of compounds are checked one by one. The list is then sorted for the
            // binary search.
            if (a && b && a->onlyShape && b->onlyShape && !ShapesMayCollide(scene, *a->onlyShape, *b->onlyShape))
                scene.blockedPairs.push_back(ObjectPairKey(objectA, objectB));
        }
        std::sort(scene.blockedPairs.begin(), scene.blockedPairs.end());
    }
    btDispatcher& dispatcher = *scene.dispatcher;
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m)
    {
        btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int count = manifold->getNumContacts();
        if (count == 0)
            continue;
        const btCollisionObject* objectA = manifold->getBody0();
        const btCollisionObject* objectB = manifold->getBody1();
        if (!objectA->getUserPointer() || !objectB->getUserPointer())
            continue;
        const int summaryA = objectA->getUserIndex();
        const int summaryB = objectB->getUserIndex();
        // Pairs whose groups ask for no contact report are not recorded at all.
        const bool reported = PairRecorded(scene, summaryA, summaryB);
        // The short way is open only if nothing needs the shapes themselves: no record is due, no
        // trigger is involved, and no filter has changed. The last matters for sleeping pairs too,
        // which may hold points that are no longer allowed.
        if (!reported && !refilter && !((summaryA | summaryB) & kSummaryTrigger))
        {
            // A pair that sleeps keeps the points this pass left it: Bullet neither refreshes nor
            // solves them.
            if (!objectA->isActive() && !objectB->isActive())
                continue;
            // Two single shapes that the broadphase let through, under a filter unchanged since:
            // only their materials are due, and without sliding or anisotropy those need neither
            // the actors nor their velocities.
            const int materialA = objectA->getUserIndex2();
            const int materialB = objectB->getUserIndex2();
            if (materialA >= 0 && materialB >= 0 && ((summaryA | summaryB) & kSummaryMoving) &&
                (scene.blockedPairs.empty() || !std::binary_search(scene.blockedPairs.begin(), scene.blockedPairs.end(), ObjectPairKey(objectA, objectB))))
            {
                const PairMaterial material = CombinePair(scene, uint16_t(materialA), uint16_t(materialB));
                if (!material.needsSliding && !material.anisotropic)
                {
                    for (int p = 0; p < count; ++p)
                    {
                        btManifoldPoint& point = manifold->getContactPoint(p);
                        point.m_combinedRestitution = material.restitution;
                        // Static friction can stand for both kinds: needsSliding is false here, so
                        // the two are equal unless friction is off altogether.
                        point.m_combinedFriction = material.frictionless ? 0.0f : material.staticFriction;
                        point.m_contactPointFlags &= ~BT_CONTACT_FLAG_LATERAL_FRICTION_INITIALIZED;
                    }
                    continue;
                }
            }
        }
        const ActorRec* a = ActorOf(objectA);
        const ActorRec* b = ActorOf(objectB);
        const bool moving = ((summaryA | summaryB) & kSummaryMoving) != 0;
        const bool noResponse = ((summaryA | summaryB) & kSummaryNoResponse) != 0;
        const bool swap = b->handle.Key() < a->handle.Key();
        TouchRec* touch = nullptr;
        // Consecutive points of one shape pair (every point, for single-shape actors) share the
        // filter answer, the materials and the shapes' poses.
        const ShapeRec* lastA = nullptr;
        const ShapeRec* lastB = nullptr;
        bool collide = false;
        PairMaterial material;
        btTransform poses[2];
        bool posesRead[2] = {false, false};
        auto shapePose = [&](int side) -> const btTransform& {
            if (!posesRead[side])
            {
                poses[side] = side == 0 ? ShapeWorldTransform(*a, *lastA) : ShapeWorldTransform(*b, *lastB);
                posesRead[side] = true;
            }
            return poses[side];
        };
        // Runs backwards because removeContactPoint fills the gap with the last point. Going down,
        // that point has been handled already; going up, it would be skipped.
        for (int p = manifold->getNumContacts() - 1; p >= 0; --p)
        {
            btManifoldPoint& point = manifold->getContactPoint(p);
            const ShapeRec* sa = TouchingShape(*this, *a, point.m_index0);
            const ShapeRec* sb = TouchingShape(*this, *b, point.m_index1);
            if (sa != lastA || sb != lastB)
            {
                lastA = sa;
                lastB = sb;
                // A point whose stamp names no shape of its actor gives null and is dropped like
                // one that is filtered out.
                collide = sa && sb && ShapesMayCollide(scene, *sa, *sb);
                if (collide && moving)
                    material = CombinePair(scene, sa->desc.materialIndex, sb->desc.materialIndex);
                // The cached poses belong to the shape pair before. The shapePose lambda reads
                // lastA and lastB when it is called, so from here on it gives those of the new
                // pair.
                posesRead[0] = posesRead[1] = false;
            }
            if (!collide)
            {
                manifold->removeContactPoint(p);
                continue;
            }
            const bool triggerA = (sa->desc.flags & kKitShapeTrigger) != 0;
            const bool triggerB = (sb->desc.flags & kKitShapeTrigger) != 0;
            if (triggerA || triggerB)
            {
                if (point.getDistance() <= kTouchDistance)
                {
                    // One of the two at most is a trigger here, as ShapesMayCollide has refused a
                    // trigger against a trigger.
                    const ShapeRec* trigger = triggerA ? sa : sb;
                    const ShapeRec* other = triggerA ? sb : sa;
                    // This key is not ordered by size: the trigger stands first, then the other
                    // shape. Several points of the same pair give the same key.
                    TriggerRec& rec = scene.triggersNow.Append(PairKey(trigger->handle.Key(), other->handle.Key()));
                    rec.trigger = trigger->handle;
                    rec.other = other->handle;
                }
                // Removed whether it touches or not, so that the solver never pushes a body out of
                // a trigger.
                manifold->removeContactPoint(p);
                continue;
            }
            // The solver can move neither of the two bodies, so the point has done its work once
            // the triggers have been looked at.
            if (!moving)
            {
                manifold->removeContactPoint(p);
                continue;
            }
            CombineMaterials(material, *a->body, *b->body, point, shapePose);
            if (reported && point.getDistance() <= kTouchDistance)
            {
                // The record is made at the first point that really touches. A manifold whose
                // points are all still apart leaves none.
                if (!touch)
                {
                    touch = &scene.touchingNow.Append(OrderedKey(a->handle.Key(), b->handle.Key()));
                    touch->actor[0] = swap ? b->handle : a->handle;
                    touch->actor[1] = swap ? a->handle : b->handle;
                }
                KitContactPoint contact;
                contact.shape[0] = swap ? sb->handle : sa->handle;
                contact.shape[1] = swap ? sa->handle : sb->handle;
                contact.position = FromBt((point.getPositionWorldOnA() + point.getPositionWorldOnB()) * 0.5f);
                // Bullet's normal points from B towards A. If the actors are reported in the other
                // order it is negated, so for the receiver it always points from the second shape
                // to the first.
                contact.normal = FromBt(swap ? -point.m_normalWorldOnB : point.m_normalWorldOnB);
                contact.separation = point.getDistance();
                touch->points.push_back(contact);
            }
            // Taken away after the record was made: the touch is reported, but the solver does not
            // see it.
            if (noResponse)
                manifold->removeContactPoint(p);
        }
    }
    scene.touchingNow.Seal();
    scene.triggersNow.Seal();
}

// Compares this step's records with the last step's. A pair that is new has begun, one in both
// lists goes on, one that is missing has ended. Pairs whose two actors are asleep are carried over
// first, because Bullet does not refresh their points and their absence would look like an end. At
// the close this step's lists become the last step's.
void BulletKit::DeliverReports(SceneRec& scene)
{
    // A released actor counts as not awake, which is why the loops below also ask whether both
    // actors still exist: their pair is to end, not to be kept. A kinematic actor is judged by
    // stillKinematic, since StepScene has already put its activation state back.
    auto awake = [this](KitActor handle) {
        const ActorRec* actor = m_Actors.Get(handle);
        return actor && (actor->IsKinematic() ? !actor->stillKinematic : actor->IsMovingBody() && actor->body->isActive());
    };
    // Pairs that fell asleep while touching stay as they were, silently.
    bool kept = false;
    for (const TouchRec& rec : scene.touching)
        if (!scene.touchingNow.Contains(rec.key) && !awake(rec.actor[0]) && !awake(rec.actor[1]) && m_Actors.Get(rec.actor[0]) &&
            m_Actors.Get(rec.actor[1]))
        {
            TouchRec& copy = scene.touchingNow.Append(rec.key);
            copy.actor[0] = rec.actor[0];
            copy.actor[1] = rec.actor[1];
            copy.points = rec.points;
            // A dormant pair gets no touch event, but it stays known: no end is reported while it
            // sleeps and no second start once it wakes.
            copy.dormant = true;
            kept = true;
        }
    if (kept)
        scene.touchingNow.Seal();
    kept = false;
    for (const TriggerRec& rec : scene.triggers)
    {
        const ShapeRec* trigger = m_Shapes.Get(rec.trigger);
        const ShapeRec* other = m_Shapes.Get(rec.other);
        if (!scene.triggersNow.Contains(rec.key) && trigger && other && !awake(trigger->actor) && !awake(other->actor))
        {
            TriggerRec& copy = scene.triggersNow.Append(rec.key);
            copy.trigger = rec.trigger;
            copy.other = rec.other;
            copy.dormant = true;
            kept = true;
        }
    }
    if (kept)
        scene.triggersNow.Seal();

    auto report = [&](const TouchRec& rec, uint32_t events) {
        const ActorRec* a = m_Actors.Get(rec.actor[0]);
        const ActorRec* b = m_Actors.Get(rec.actor[1]);
        if (!a || !b || !scene.contactReport)
            return;
        const uint32_t wanted = events & scene.actorPairFlags[a->group][b->group];
        if (!wanted)
            return;
        // One pair object serves all calls of a scene, so that its point list keeps its memory.
        // The next event overwrites it, and a receiver has to copy what it wants to keep.
        KitContactPair& pair = scene.reportPair;
        pair.actor[0] = rec.actor[0];
        pair.actor[1] = rec.actor[1];
        pair.actorUserData[0] = a->userData;
        pair.actorUserData[1] = b->userData;
        if (events & kKitNotifyOnTouch)
            pair.points = rec.points;
        else
            pair.points.clear();
        scene.contactReport->OnContactNotify(pair, wanted);
    };
    for (const TouchRec& rec : scene.touchingNow)
    {
        if (rec.dormant)
            continue;
        const bool began = !scene.touching.Contains(rec.key);
        report(rec, kKitNotifyOnTouch | (began ? kKitNotifyOnStartTouch : 0u));
    }
    for (const TouchRec& rec : scene.touching)
        if (!scene.touchingNow.Contains(rec.key))
            report(rec, kKitNotifyOnEndTouch);

    auto trigger = [&](const TriggerRec& rec, uint32_t status) {
        const ShapeRec* shape = m_Shapes.Get(rec.trigger);
        // The flags of the trigger shape choose which of enter, stay and leave it wants. Once
        // either shape has been released, no event is sent for the pair.
        if (shape && scene.triggerReport && (shape->desc.flags & status) && m_Shapes.Get(rec.other))
            scene.triggerReport->OnTrigger(rec.trigger, rec.other, status);
    };
    for (const TriggerRec& rec : scene.triggersNow)
        if (!rec.dormant)
            trigger(rec, scene.triggers.Contains(rec.key) ? kKitTriggerOnStay : kKitTriggerOnEnter);
    for (const TriggerRec& rec : scene.triggers)
        if (!scene.triggersNow.Contains(rec.key))
            trigger(rec, kKitTriggerOnLeave);

    // Swapped only after all events are out, because the comparisons above need both lists.
    scene.touching.Swap(scene.touchingNow);
    scene.triggers.Swap(scene.triggersNow);
    scene.touchingNow.Clear();
    scene.triggersNow.Clear();
}

// Takes a shape that is about to go out of what the scene remembers. Touches are kept per pair of
// actors, so only the points that name the shape are removed, and the touch itself lives on with
// the actors' other shapes. Flags set for pairs with this shape go as well.
void BulletKit::ForgetShapeReports(SceneRec& scene, KitShape shape)
{
    scene.triggers.RemoveIf([&](const TriggerRec& rec) { return rec.trigger == shape || rec.other == shape; });
    for (TouchRec& rec : scene.touching)
        rec.points.erase(std::remove_if(rec.points.begin(), rec.points.end(),
                                        [&](const KitContactPoint& p) { return p.shape[0] == shape || p.shape[1] == shape; }),
                         rec.points.end());
    for (auto it = scene.shapePairFlags.begin(); it != scene.shapePairFlags.end();)
        it = (it->first.first == shape.Key() || it->first.second == shape.Key()) ? scene.shapePairFlags.erase(it) : std::next(it);
}

// With its records gone from the last step's list, a released actor causes no end-of-touch event.
void BulletKit::ForgetActorReports(SceneRec& scene, KitActor actor)
{
    scene.touching.RemoveIf([&](const TouchRec& rec) { return rec.actor[0] == actor || rec.actor[1] == actor; });
}

// ---- Materials ----

uint16_t BulletKit::CreateMaterial(KitScene handle, const KitMaterialDesc& desc)
{
    SceneRec* scene = Scene(handle, "createMaterial");
    if (!scene)
        return 0xFFFF;
    const char* why = nullptr;
    if (!KitIsValidMaterialDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, Refusal("createMaterial", why).c_str());
        return 0xFFFF;
    }
    // Starts behind the default material and takes the first released slot before the list grows.
    // A shape that still names a released index therefore takes on the material created there
    // next.
    size_t index = 1;
    while (index < scene->materials.size() && scene->materials[index].alive)
        ++index;
    // 0xFFFF is the return value for failure and so cannot be given out as an index.
    if (index >= 0xFFFF)
    {
        Report(kKitErrorOutOfMemory, "createMaterial: no material index left");
        return 0xFFFF;
    }
    if (index == scene->materials.size())
        scene->materials.emplace_back();
    scene->materials[index].alive = true;
    scene->materials[index].desc = desc;
    return uint16_t(index);
}

namespace
{
// A null scene has already been reported by the lookup that gave it, so it passes through without
// a second message. The pointer returned is good until CreateMaterial makes the list grow.
MaterialRec* FindMaterial(const BulletKit& kit, SceneRec* scene, uint16_t index, const char* operation)
{
    if (!scene)
        return nullptr;
    if (index >= scene->materials.size() || !scene->materials[index].alive)
    {
        kit.Report(kKitErrorInvalidParameter, Refusal(operation, "invalid material index").c_str());
        return nullptr;
    }
    return &scene->materials[index];
}
} // namespace

void BulletKit::ReleaseMaterial(KitScene handle, uint16_t index)
{
    SceneRec* scene = Scene(handle, "releaseMaterial");
    if (index == 0)
    {
        Report(kKitErrorInvalidOperation, "releaseMaterial: the default material cannot be released");
        return;
    }
    // Only marks the slot. Shapes that use the index are not touched; their contacts take the
    // default material from now on.
    if (MaterialRec* material = FindMaterial(*this, scene, index, "releaseMaterial"))
        material->alive = false;
}

bool BulletKit::GetMaterialDesc(KitScene handle, uint16_t index, KitMaterialDesc& out) const
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "saveToDesc"), index, "saveToDesc");
    if (material)
        out = material->desc;
    return material != nullptr;
}

bool BulletKit::LoadMaterialFromDesc(KitScene handle, uint16_t index, const KitMaterialDesc& desc)
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "loadFromDesc"), index, "loadFromDesc");
    if (!material)
        return false;
    const char* why = nullptr;
    if (!KitIsValidMaterialDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, Refusal("loadFromDesc", why).c_str());
        return false;
    }
    material->desc = desc;
    return true;
}

void BulletKit::SetMaterialValue(KitScene handle, uint16_t index, KitMaterialValue which, float value)
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "setMaterial"), index, "setMaterial");
    if (!material)
        return;
    if (!std::isfinite(value) || value < 0.0f)
    {
        Report(kKitErrorInvalidParameter, "setMaterial: value must be finite and not negative");
        return;
    }
    KitMaterialDesc& d = material->desc;
    switch (which)
    {
    case KitMaterialValue::DynamicFriction: d.dynamicFriction = value; break;
    case KitMaterialValue::StaticFriction: d.staticFriction = value; break;
    // A restitution above 1 would add energy at each bounce; it is held at 1 without a message.
    case KitMaterialValue::Restitution: d.restitution = std::min(value, 1.0f); break;
    case KitMaterialValue::DynamicFrictionV: d.dynamicFrictionV = value; break;
    case KitMaterialValue::StaticFrictionV: d.staticFrictionV = value; break;
    }
}

void BulletKit::SetMaterialDirOfAnisotropy(KitScene handle, uint16_t index, const KitVec3& direction)
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "setDirOfAnisotropy"), index, "setDirOfAnisotropy");
    // A direction that is not finite is ignored without a message. The length does not matter,
    // because CombineMaterials normalises the direction after it has projected it.
    if (material && KitIsFinite(direction))
        material->desc.dirOfAnisotropy = direction;
}

void BulletKit::SetMaterialFlags(KitScene handle, uint16_t index, uint32_t flags)
{
    if (MaterialRec* material = FindMaterial(*this, Scene(handle, "setFlags"), index, "setFlags"))
        material->desc.flags = flags;
}

uint32_t BulletKit::GetMaterialFlags(KitScene handle, uint16_t index) const
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "getFlags"), index, "getFlags");
    return material ? material->desc.flags : 0;
}

void BulletKit::SetMaterialFrictionCombineMode(KitScene handle, uint16_t index, int mode)
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "setFrictionCombineMode"), index, "setFrictionCombineMode");
    if (material && mode >= 0 && mode <= 3)
        material->desc.frictionCombineMode = mode;
    else if (material)
        Report(kKitErrorInvalidParameter, "setFrictionCombineMode: mode must be 0..3");
}

void BulletKit::SetMaterialRestitutionCombineMode(KitScene handle, uint16_t index, int mode)
{
    MaterialRec* material = FindMaterial(*this, Scene(handle, "setRestitutionCombineMode"), index, "setRestitutionCombineMode");
    if (material && mode >= 0 && mode <= 3)
        material->desc.restitutionCombineMode = mode;
    else if (material)
        Report(kKitErrorInvalidParameter, "setRestitutionCombineMode: mode must be 0..3");
}

// ---- Validation ----

bool BulletKit::IsValid(const KitShapeDesc& desc) const
{
    // The free function judges the descriptor by itself. Whether its mesh handles name something
    // alive can be told only here, where the tables are.
    if (!KitIsValidShapeDesc(desc, nullptr))
        return false;
    if (desc.type == KitShapeType::Convex && !m_ConvexMeshes.Get(desc.convexMesh))
        return false;
    if (desc.type == KitShapeType::TriangleMesh && !m_TriangleMeshes.Get(desc.triangleMesh))
        return false;
    if (desc.type == KitShapeType::HeightField && !m_HeightFields.Get(desc.heightField))
        return false;
    return desc.ccdSkeleton.IsNull() || m_Skeletons.Get(desc.ccdSkeleton);
}

bool BulletKit::IsValid(const KitActorDesc& desc) const
{
    if (!KitIsValidActorDesc(desc, nullptr))
        return false;
    for (const KitShapeDesc& shape : desc.shapes)
        if (!IsValid(shape))
            return false;
    return true;
}

bool BulletKit::IsValid(const KitMaterialDesc& desc) const { return KitIsValidMaterialDesc(desc, nullptr); }
bool BulletKit::IsValid(const KitJointDesc& desc) const { return KitIsValidJointDesc(desc, nullptr); }

// ---- Meshes ----

namespace
{
MeshRec MeshFromDesc(const KitMeshDesc& desc)
{
    MeshRec mesh;
    mesh.points.reserve(desc.points.size());
    for (const KitVec3& p : desc.points)
        mesh.points.push_back(ToBt(p));
    for (uint32_t index : desc.triangles)
        mesh.triangles.push_back(int(index));
    return mesh;
}

// Every index is checked against the number of points here, so the code that follows reads points
// by index without a test. Convex meshes may come without triangles, since MakeHull makes its own.
bool MeshDescUsable(const KitMeshDesc& desc, bool needTriangles)
{
    if (desc.points.empty() || desc.triangles.size() % 3 != 0 || (needTriangles && desc.triangles.empty()))
        return false;
    for (const KitVec3& p : desc.points)
        if (!KitIsFinite(p))
            return false;
    for (uint32_t index : desc.triangles)
        if (index >= desc.points.size())
            return false;
    return true;
}

// Replaces the points by their convex hull, as a triangle fan of every hull face.
bool MakeHull(MeshRec& mesh)
{
    btConvexHullComputer hull;
    // Bullet reads the coordinates in place, stepping by the size of a btVector3, so the unused
    // fourth component is skipped. The last two arguments ask for no shrinking of the hull.
    hull.compute(&mesh.points[0].x(), int(sizeof(btVector3)), int(mesh.points.size()), 0.0f, 0.0f);
    // A solid has at least four corners and four faces. Points that lie in one plane or on one
    // line end here.
    if (hull.vertices.size() < 4 || hull.faces.size() < 4)
        return false;
    // Points inside the hull drop out: eight cube corners and a point in the middle leave eight
    // vertices. The triangles that came with the descriptor are replaced as well, as their indices
    // no longer fit.
    mesh.points.assign(&hull.vertices[0], &hull.vertices[0] + hull.vertices.size());
    mesh.triangles.clear();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first->getNextEdgeOfFace();
        const int origin = first->getSourceVertex();
        // Goes round the face from its first corner and stops at the edge that leads back there. A
        // face with the corners 0, 1, 2, 3 gives the triangles (0, 1, 2) and (0, 2, 3).
        while (edge->getTargetVertex() != origin)
        {
            mesh.triangles.push_back(origin);
            mesh.triangles.push_back(edge->getSourceVertex());
            mesh.triangles.push_back(edge->getTargetVertex());
            edge = edge->getNextEdgeOfFace();
        }
    }
    return true;
}
} // namespace

KitConvexMesh BulletKit::CreateConvexMesh(const KitMeshDesc& desc)
{
    if (!MeshDescUsable(desc, false))
    {
        Report(kKitErrorInvalidParameter, "createConvexMesh: points must be finite and triangles must index them");
        return {};
    }
    auto mesh = std::make_unique<MeshRec>(MeshFromDesc(desc));
    if (!MakeHull(*mesh))
    {
        Report(kKitErrorInvalidParameter, "createConvexMesh: the points span no volume");
        return {};
    }
    return m_ConvexMeshes.Add<KitConvexMesh>(std::move(mesh));
}

void BulletKit::ReleaseConvexMesh(KitConvexMesh handle)
{
    MeshRec* mesh = m_ConvexMeshes.Get(handle);
    if (!mesh)
        Report(kKitErrorInvalidParameter, "releaseConvexMesh: invalid mesh");
    else if (mesh->references)
        Report(kKitErrorInvalidOperation, "releaseConvexMesh: the mesh is still used by shapes");
    else
        m_ConvexMeshes.Remove(handle);
}

KitTriangleMesh BulletKit::CreateTriangleMesh(const KitMeshDesc& desc)
{
    if (!MeshDescUsable(desc, true))
    {
        Report(kKitErrorInvalidParameter, "createTriangleMesh: needs finite points and triangles indexing them");
        return {};
    }
    auto mesh = std::make_unique<MeshRec>(MeshFromDesc(desc));
    btIndexedMesh part;
    part.m_numTriangles = int(mesh->triangles.size() / 3);
    // Bullet keeps these pointers and copies neither indices nor points, so the two vectors in the
    // record must not be resized afterwards. Moving the unique_ptr into the table leaves them
    // where they are.
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->triangles.data());
    part.m_triangleIndexStride = 3 * sizeof(int);
    part.m_numVertices = int(mesh->points.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->points.data());
    part.m_vertexStride = sizeof(btVector3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    mesh->vertexArray = std::make_unique<btTriangleIndexVertexArray>();
    mesh->vertexArray->addIndexedMesh(part, PHY_INTEGER);
    return m_TriangleMeshes.Add<KitTriangleMesh>(std::move(mesh));
}

KitConvexMesh BulletKit::CreateConvexMesh(KitStream& cooked)
{
    KitMeshDesc desc;
    if (!KitReadCookedConvexMesh(cooked, desc))
    {
        Report(kKitErrorInvalidParameter, "createConvexMesh: the stream holds no cooked convex mesh");
        return {};
    }
    return CreateConvexMesh(desc);
}

KitTriangleMesh BulletKit::CreateTriangleMesh(KitStream& cooked)
{
    KitMeshDesc desc;
    if (!KitReadCookedTriangleMesh(cooked, desc))
    {
        Report(kKitErrorInvalidParameter, "createTriangleMesh: the stream holds no cooked triangle mesh");
        return {};
    }
    return CreateTriangleMesh(desc);
}

// A mesh in use is kept: the Bullet shape over it only points to the vertex array in this record
// and does not own it. The release calls for convex meshes, skeletons and height fields refuse in
// the same way.
void BulletKit::ReleaseTriangleMesh(KitTriangleMesh handle)
{
    MeshRec* mesh = m_TriangleMeshes.Get(handle);
    if (!mesh)
        Report(kKitErrorInvalidParameter, "releaseTriangleMesh: invalid mesh");
    else if (mesh->references)
        Report(kKitErrorInvalidOperation, "releaseTriangleMesh: the mesh is still used by shapes");
    else
        m_TriangleMeshes.Remove(handle);
}

namespace
{
// The height is the first two bytes of a sample, and the rest of the stride is not looked at. It
// is copied byte by byte because the caller's address and stride need not be aligned for a 16-bit
// number.
short SampleHeight(const void* samples, size_t index, uint32_t stride)
{
    int16_t height;
    std::memcpy(&height, static_cast<const unsigned char*>(samples) + index * stride, sizeof(height));
    return short(height);
}

// Turns the grid round. The descriptor lists samples row by row, Bullet wants the row index to run
// fastest: in a field of 3 rows and 2 columns the sample of row 1, column 0 moves from index 2 to
// index 1. Code that reads the heights must use column * rows + row.
void FillHeights(HeightFieldRec& field, const KitHeightFieldDesc& desc)
{
    field.rows = desc.rows;
    field.columns = desc.columns;
    field.heights.resize(size_t(desc.rows) * desc.columns);
    for (uint32_t row = 0; row < desc.rows; ++row)
        for (uint32_t column = 0; column < desc.columns; ++column)
            field.heights[size_t(column) * desc.rows + row] = SampleHeight(desc.samples, size_t(row) * desc.columns + column, desc.sampleStride);
}
} // namespace

KitHeightField BulletKit::CreateHeightField(const KitHeightFieldDesc& desc)
{
    const char* why = nullptr;
    if (!KitIsValidHeightFieldDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("createHeightField: ") + why).c_str());
        return {};
    }
    auto field = std::make_unique<HeightFieldRec>();
    FillHeights(*field, desc);
    return m_HeightFields.Add<KitHeightField>(std::move(field));
}

bool BulletKit::ReplaceHeightFieldBlock(KitHeightField handle, uint32_t firstRow, uint32_t firstColumn, uint32_t rows, uint32_t columns,
                                        const void* samples, uint32_t rowStride)
{
    HeightFieldRec* field = m_HeightFields.Get(handle);
    if (!field)
    {
        Report(kKitErrorInvalidParameter, "replaceHeightFieldBlock: invalid height field");
        return false;
    }
    // The sums are taken in 64 bits so that a large first row plus a count cannot wrap round and
    // pass. Samples are four bytes apart, so a row of the source must be at least columns * 4
    // bytes long.
    if (samples == nullptr || uint64_t(firstRow) + rows > field->rows || uint64_t(firstColumn) + columns > field->columns ||
        uint64_t(rowStride) < uint64_t(columns) * 4)
    {
        Report(kKitErrorInvalidParameter, "replaceHeightFieldBlock: the block is not inside the height field");
        return false;
    }
    // The terrain shapes read this same height vector, and its size does not change. Writing into
    // it is enough, without building a shape again.
    const auto* bytes = static_cast<const unsigned char*>(samples);
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column)
            field->heights[size_t(firstColumn + column) * field->rows + firstRow + row] =
                SampleHeight(bytes + size_t(row) * rowStride, column, 4);
    // Resting bodies over the field see the new surface on the next step.
    for (size_t index = 0; index < m_Actors.Capacity(); ++index)
        if (ActorRec* actor = m_Actors.AtIndex(uint32_t(index)); actor && actor->IsMovingBody())
            actor->body->activate(true);
    return true;
}

bool BulletKit::LoadHeightField(KitHeightField handle, const KitHeightFieldDesc& desc)
{
    HeightFieldRec* field = m_HeightFields.Get(handle);
    const char* why = nullptr;
    if (!field)
    {
        Report(kKitErrorInvalidParameter, "loadHeightField: invalid height field");
        return false;
    }
    if (!KitIsValidHeightFieldDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("loadHeightField: ") + why).c_str());
        return false;
    }
    // Compared before FillHeights overwrites the field's old size.
    const bool resized = desc.rows != field->rows || desc.columns != field->columns;
    FillHeights(*field, desc);
    // A new size moved the samples: the shapes over the field are built again.
    if (resized)
        RebuildHeightFieldShapes(handle);
    for (size_t index = 0; index < m_Actors.Capacity(); ++index)
        if (ActorRec* actor = m_Actors.AtIndex(uint32_t(index)); actor && actor->IsMovingBody())
            actor->body->activate(true);
    return true;
}

void BulletKit::RebuildHeightFieldShapes(KitHeightField field)
{
    for (size_t index = 0; index < m_Shapes.Capacity(); ++index)
    {
        ShapeRec* shape = m_Shapes.AtIndex(uint32_t(index));
        if (!shape || shape->desc.type != KitShapeType::HeightField || !(shape->desc.heightField == field))
            continue;
        // Holds the old Bullet shape to the end of this pass. The actor's body or compound points
        // to it until RebuildCollisionShape has put the new one in its place.
        ShapePtr old = std::move(shape->bt);
        shape->bt = BuildShape(shape->desc);
        shape->bt->setUserPointer(shape);
        if (ActorRec* actor = m_Actors.Get(shape->actor))
            RebuildCollisionShape(*actor);
    }
}

void BulletKit::ReleaseHeightField(KitHeightField handle)
{
    HeightFieldRec* field = m_HeightFields.Get(handle);
    if (!field)
        Report(kKitErrorInvalidParameter, "releaseHeightField: invalid height field");
    else if (field->references)
        Report(kKitErrorInvalidOperation, "releaseHeightField: the height field is still used by shapes");
    else
        m_HeightFields.Remove(handle);
}

bool BulletKit::GetHeightFieldRange(KitHeightField handle, int16_t& lowest, int16_t& highest) const
{
    const HeightFieldRec* field = m_HeightFields.Get(handle);
    if (!field || field->heights.empty())
        return false;
    const auto range = std::minmax_element(field->heights.begin(), field->heights.end());
    lowest = int16_t(*range.first);
    highest = int16_t(*range.second);
    return true;
}

uint32_t BulletKit::GetReferenceCount(KitHeightField handle) const
{
    const HeightFieldRec* field = m_HeightFields.Get(handle);
    return field ? field->references : 0;
}

KitCCDSkeleton BulletKit::CreateCCDSkeleton(const KitMeshDesc& desc)
{
    if (!MeshDescUsable(desc, true))
    {
        Report(kKitErrorInvalidParameter, "createCCDSkeleton: needs finite points and triangles indexing them");
        return {};
    }
    auto mesh = std::make_unique<MeshRec>(MeshFromDesc(desc));
    // The average of the points serves as the centre, and the smallest distance from it to the
    // plane of a triangle becomes the inner radius. For a box with half extents 1, 2 and 3 that is
    // 1. UpdateContinuous uses it as the radius of the swept sphere.
    btVector3 centre(0, 0, 0);
    for (const btVector3& p : mesh->points)
        centre += p;
    centre /= btScalar(mesh->points.size());
    float inner = SIMD_INFINITY;
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3)
    {
        const btVector3& a = mesh->points[size_t(mesh->triangles[t])];
        btVector3 n = (mesh->points[size_t(mesh->triangles[t + 1])] - a).cross(mesh->points[size_t(mesh->triangles[t + 2])] - a);
        // A triangle without area has no plane, and its zero normal could not be normalised.
        if (n.length2() <= 0.0f)
            continue;
        n.normalize();
        inner = std::min(inner, float(std::fabs((centre - a).dot(n))));
    }
    mesh->innerRadius = std::isfinite(inner) ? inner : 0.0f;
    return m_Skeletons.Add<KitCCDSkeleton>(std::move(mesh));
}

void BulletKit::ReleaseCCDSkeleton(KitCCDSkeleton handle)
{
    MeshRec* mesh = m_Skeletons.Get(handle);
    if (!mesh)
        Report(kKitErrorInvalidParameter, "releaseCCDSkeleton: invalid skeleton");
    else if (mesh->references)
        Report(kKitErrorInvalidOperation, "releaseCCDSkeleton: the skeleton is still used by shapes");
    else
        m_Skeletons.Remove(handle);
}

uint32_t BulletKit::GetReferenceCount(KitConvexMesh handle) const
{
    const MeshRec* mesh = m_ConvexMeshes.Get(handle);
    return mesh ? mesh->references : 0;
}

uint32_t BulletKit::GetReferenceCount(KitTriangleMesh handle) const
{
    const MeshRec* mesh = m_TriangleMeshes.Get(handle);
    return mesh ? mesh->references : 0;
}

// ---- Shapes and actors ----

ShapePtr BulletKit::BuildShape(const KitShapeDesc& desc)
{
    // Primitives go to the pool; a slot the pool cannot give leaves the shape on the heap.
    auto primitive = [this](auto make) {
        void* slot = m_PrimitiveShapePool.Allocate();
        // The deleter carries the pool only if the shape sits in a slot, because a slot and a heap
        // object have to be given back in different ways.
        return slot ? ShapePtr(make(slot), PooledDelete<btCollisionShape>{&m_PrimitiveShapePool}) : ShapePtr(make(nullptr));
    };
    switch (desc.type)
    {
    case KitShapeType::Box:
    {
        const btVector3 half = ToBt(desc.dimensions);
        ShapePtr box = primitive([&](void* slot) { return slot ? new (slot) btBoxShape(half) : new btBoxShape(half); });
        // Bullet keeps a box's margin inside its extents; a thin box gets a thin margin.
        box->setMargin(std::min(0.04f, float(half[half.minAxis()])));
        return box;
    }
    case KitShapeType::Sphere:
        return primitive([&](void* slot) { return slot ? new (slot) btSphereShape(desc.radius) : new btSphereShape(desc.radius); });
    case KitShapeType::Capsule:
        return primitive([&](void* slot) {
            return slot ? new (slot) btCapsuleShape(desc.radius, desc.height) : new btCapsuleShape(desc.radius, desc.height);
        });
    case KitShapeType::Wheel:
        // The sphere gives a wheel its bounds, as GetWorldBounds returns them. It takes no part in
        // collisions: RebuildCollisionShape leaves wheels out, and UpdateWheels finds the ground
        // with a ray.
        return primitive([&](void* slot) { return slot ? new (slot) btSphereShape(desc.radius) : new btSphereShape(desc.radius); });
    case KitShapeType::Convex:
    {
        // Not tested for null, nor are the mesh and field lookups below: CreateActor and
        // CreateShape have run IsValid on the descriptor, and a mesh cannot be released while a
        // shape uses it.
        MeshRec* mesh = m_ConvexMeshes.Get(desc.convexMesh);
        ShapePtr hull(new btConvexHullShape(&mesh->points[0].x(), int(mesh->points.size()), int(sizeof(btVector3))));
        // For a hull the margin lies outside the points and would make the shape larger than its
        // mesh, unlike a box, whose margin is inside.
        hull->setMargin(0.0f);
        return hull;
    }
    case KitShapeType::TriangleMesh:
        // Builds the search tree over the triangles here, with compressed bounds. The shape refers
        // to the vertex array in the mesh record.
        return ShapePtr(new btBvhTriangleMeshShape(m_TriangleMeshes.Get(desc.triangleMesh)->vertexArray.get(), true));
    case KitShapeType::HeightField:
    {
        HeightFieldRec* field = m_HeightFields.Get(desc.heightField);
        // The full 16-bit range: edits in place never leave the shape's bounds. Quad edges flipped:
        // Bullet's default splits cells on the other diagonal.
        auto* terrain = new btHeightfieldTerrainShape(int(field->rows), int(field->columns), field->heights.data(), 1.0f, -32768.0f,
                                                      32767.0f, 1, PHY_SHORT, true);
        // The samples are plain numbers on a grid of spacing 1, and this scaling brings them to
        // kit units: a sample of 200 with a height scale of 0.01 stands 2 high.
        terrain->setLocalScaling(btVector3(desc.rowScale, desc.heightScale, desc.columnScale));
        terrain->setMargin(0.0f);
        return ShapePtr(terrain);
    }
    }
    return ShapePtr();
}

// Callers think in poses of the actor, Bullet in poses of the centre of mass: body pose = actor
// pose * frame. This goes back from the second to the first, so code that is about to change the
// frame must call it before.
btTransform BulletKit::ActorPose(const ActorRec& actor) const
{
    const btTransform& body = actor.body->getWorldTransform();
    // Most actors' frame is the identity (a body's mass frame at its origin): the product would
    // give the body's transform unchanged.
    if (actor.frameIsIdentity)
        return body;
    return body * actor.frame.inverse();
}

btTransform BulletKit::ShapeWorldTransform(const ActorRec& actor, const ShapeRec& shape) const
{
    return ActorPose(actor) * ShapeLocalTransform(shape.desc);
}

btTransform BulletKit::ShapeLocalTransform(const KitShapeDesc& desc) const
{
    btTransform local = ToBt(desc.localPose);
    if (desc.type != KitShapeType::HeightField)
        return local;
    const HeightFieldRec* field = m_HeightFields.Get(desc.heightField);
    if (!field)
        return local;
    // Bullet centres the terrain on the middle of its grid and of its height range (-0.5).
    const btVector3 centre(0.5f * float(field->rows - 1) * desc.rowScale, -0.5f * desc.heightScale,
                           0.5f * float(field->columns - 1) * desc.columnScale);
    // The kit's origin is the corner of the grid, Bullet's its middle. A field of 5 by 5 samples
    // with both spacings 2 is therefore shifted by 4 along x and z.
    return local * btTransform(btQuaternion::getIdentity(), centre);
}

// Gives the body a collision shape made anew from the actor's shapes: the lone solid itself if it
// sits right at the frame, otherwise a compound. It has to follow every change of shapes, local
// poses or mass frame. The actor's pose is the same before and after; the mass is not touched.
void BulletKit::RebuildCollisionShape(ActorRec& actor)
{
    // Wheels are rays of their own: the collision shape holds the solid shapes only.
    std::vector<ShapeRec*> solids;
    solids.reserve(actor.shapes.size());
    for (KitShape handle : actor.shapes)
        if (ShapeRec* shape = m_Shapes.Get(handle); shape && shape->desc.type != KitShapeType::Wheel)
            solids.push_back(shape);
    actor.onlyShape = solids.size() == 1 ? solids[0] : nullptr;
    RefreshContactSummary(actor);
    // Read before SetFrame below changes the relation between body and actor. The body is placed
    // again from this pose at the end.
    const btTransform pose = ActorPose(actor);
    // A static actor has no centre of mass to keep to. Its frame can take the pose of a lone
    // shape, which then needs no compound around it. With none or several solids the frame is the
    // identity.
    if (!actor.dynamic)
        actor.SetFrame(solids.size() == 1 ? ShapeLocalTransform(solids[0]->desc) : btTransform::getIdentity());
    const btTransform toFrame = actor.frame.inverse();
    std::unique_ptr<btCompoundShape> compound;
    btCollisionShape* collision = nullptr;
    if (solids.size() == 1 && NearlyIdentity(toFrame * ShapeLocalTransform(solids[0]->desc)))
        collision = solids[0]->bt.get();
    else
    {
        // The first argument asks for a bounds tree over the children, used here from five
        // children on. The children are placed relative to the frame, because the body's origin is
        // the centre of mass.
        compound = std::make_unique<btCompoundShape>(solids.size() > 4, int(solids.size()));
        for (ShapeRec* shape : solids)
            compound->addChildShape(toFrame * ShapeLocalTransform(shape->desc), shape->bt.get());
        collision = compound.get();
    }
    btRigidBody& body = *actor.body;
    body.setCollisionShape(collision);
    const btTransform bodyPose = pose * actor.frame;
    body.setWorldTransform(bodyPose);
    body.setInterpolationWorldTransform(bodyPose);
    // Counts as a move, so that a kinematic actor does not sleep through the next step with its
    // new shape and the bodies touching it are woken.
    actor.placedSinceStep = true;
    if (SceneRec* scene = m_Scenes.Get(actor.scene); scene && body.getBroadphaseHandle())
    {
        // The contacts and algorithms cached for the body's pairs were made for the old shape and
        // are dropped before the bounds are updated.
        scene->world->getPairCache()->cleanProxyFromPairs(body.getBroadphaseHandle(), scene->dispatcher.get());
        scene->world->updateSingleAabb(&body);
    }
    // The old compound is freed only here, when the body already points to the new shape.
    actor.compound = std::move(compound);
    UpdateContinuous(actor);
}

// Brings mass, inertia and the static or kinematic flag of the body in line with the record.
// Static and kinematic actors get a mass of 0, which Bullet reads as immovable; the record keeps
// the real mass for the day a kinematic flag is cleared.
void BulletKit::ApplyMassProperties(ActorRec& actor)
{
    btRigidBody& body = *actor.body;
    int flags = body.getCollisionFlags() & ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    if (!actor.dynamic)
    {
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    else if (actor.IsKinematic())
    {
        body.setMassProps(0.0f, btVector3(0, 0, 0));
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    else
    {
        body.setMassProps(actor.mass, actor.inertia);
        // Bullet's implicit gyroscopic step solves a system built from the inertia: its
        // determinant holds the cube of the inertia and its cofactors the square, so past
        // kGyroscopicInertiaLimit the step overflows and makes the body's spin NaN even at rest (a
        // body of an inertia of 1e20, a long box's or a script's, was stopped at its first step).
        // Such a body turns without it.
        const bool gyroscopic = actor.inertia.x() <= kGyroscopicInertiaLimit && actor.inertia.y() <= kGyroscopicInertiaLimit &&
                                actor.inertia.z() <= kGyroscopicInertiaLimit;
        const int rigidFlags = body.getFlags() & ~BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY;
        body.setFlags(gyroscopic ? rigidFlags | BT_ENABLE_GYROSCOPIC_FORCE_IMPLICIT_BODY : rigidFlags);
    }
    // Written after setMassProps, because that sets Bullet's static flag for a mass of 0 by
    // itself. A kinematic body would otherwise end up marked static as well.
    body.setCollisionFlags(flags);
    // The world-space inverse inertia is worked out now, for the present orientation, so that
    // impulses applied before the next step already use the new values.
    body.updateInertiaTensor();
}

void BulletKit::ApplyBodyFlags(ActorRec& actor)
{
    RefreshContactSummary(actor);
    btRigidBody& body = *actor.body;
    const uint32_t f = actor.bodyFlags;
    // A factor of 0 on an axis cancels what forces and impulses would do along it, and a factor of
    // 1 lets them through.
    body.setLinearFactor(btVector3((f & kKitBodyFrozenPosX) ? 0 : 1, (f & kKitBodyFrozenPosY) ? 0 : 1, (f & kKitBodyFrozenPosZ) ? 0 : 1));
    body.setAngularFactor(btVector3((f & kKitBodyFrozenRotX) ? 0 : 1, (f & kKitBodyFrozenRotY) ? 0 : 1, (f & kKitBodyFrozenRotZ) ? 0 : 1));
    // The factors act on changes of velocity only. A motion that the body already has along a
    // newly frozen axis has to be taken out by hand, or it would go on.
    btVector3 v = body.getLinearVelocity() * body.getLinearFactor();
    btVector3 w = body.getAngularVelocity() * body.getAngularFactor();
    body.setLinearVelocity(v);
    body.setAngularVelocity(w);
    SceneRec* scene = m_Scenes.Get(actor.scene);
    // The flag keeps later changes of the world's gravity away from the body. The gravity it
    // already has must be zeroed separately, and given back when the flag is cleared.
    if (f & kKitBodyDisableGravity)
    {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    else
    {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        if (scene)
            body.setGravity(scene->world->getGravity());
    }
}

void BulletKit::UpdateContinuous(ActorRec& actor)
{
    if (!actor.dynamic)
        return;
    // The swept sphere takes the smallest inner radius among the skeletons of the actor's shapes.
    // A radius of 0, from a parameter of 0 or from shapes without skeletons, switches the sweep
    // off.
    float radius = 0.0f;
    if (m_Parameters[kKitParamContinuousCD] != 0.0f)
        for (KitShape handle : actor.shapes)
            if (const ShapeRec* shape = m_Shapes.Get(handle))
                if (const MeshRec* skeleton = m_Skeletons.Get(shape->desc.ccdSkeleton))
                    radius = radius > 0.0f ? std::min(radius, skeleton->innerRadius) : skeleton->innerRadius;
    actor.body->setCcdSweptSphereRadius(radius);
    // The threshold is the distance per step from which Bullet sweeps the body. The actor's own
    // value comes first; without one the radius serves, since a sphere that moves less than its
    // radius still overlaps the place it came from.
    actor.body->setCcdMotionThreshold(radius > 0.0f ? (actor.ccdMotionThreshold > 0.0f ? actor.ccdMotionThreshold : radius) : 0.0f);
}

// Sums mass, centre and inertia of the solid shapes. massFrame becomes the centre with the
// principal axes, in actor space, and inertia the moments about those axes. A positive density
// holds for all shapes; otherwise each brings its own mass or density. A positive totalMass then
// scales the result. Mass, frame and inertia are written on success only, but shapesMass is set as
// soon as the parts are summed, even if the call then fails.
bool BulletKit::ComputeMassFromShapes(const ActorRec&, const std::vector<const KitShapeDesc*>& shapes, float density,
                                      float totalMass, float& mass, btTransform& massFrame, btVector3& inertia,
                                      double* shapesMass) const
{
    struct Part
    {
        float mass;
        btVector3 centre;  // actor space
        btMatrix3x3 inertia;  // actor space, about the part's centre
    };
    std::vector<Part> parts;
    double sum = 0.0;
    bool overflowed = false;  // a part's mass past the float range
    btVector3 weighted(0, 0, 0);
    for (const KitShapeDesc* desc : shapes)
    {
        // Triangle meshes and height fields are surfaces without a volume, and triggers and wheels
        // are not solid parts of the body.
        if ((desc->flags & kKitShapeTrigger) || desc->type == KitShapeType::TriangleMesh || desc->type == KitShapeType::HeightField ||
            desc->type == KitShapeType::Wheel)
            continue;
        MassPart local;
        local.inertia.setIdentity();
        switch (desc->type)
        {
        case KitShapeType::Box:
        {
            const float x = desc->dimensions.x, y = desc->dimensions.y, z = desc->dimensions.z;
            // The dimensions are half extents, hence the 8 in the volume and the division by 3
            // where full edges would need 12. Half extents of 1 give a volume of 8 and moments of
            // 2/3 per unit mass.
            local.volume = 8.0f * x * y * z;
            local.inertia = btMatrix3x3(btScalar((y * y + z * z) / 3), 0, 0, 0, btScalar((x * x + z * z) / 3), 0, 0, 0, btScalar((x * x + y * y) / 3));
            break;
        }
        case KitShapeType::Sphere:
        {
            const float r = desc->radius;
            local.volume = 4.0f / 3.0f * SIMD_PI * r * r * r;
            local.inertia = btMatrix3x3(0.4f * r * r, 0, 0, 0, 0.4f * r * r, 0, 0, 0, 0.4f * r * r);
            break;
        }
        case KitShapeType::Capsule:
        {
            const float r = desc->radius, h = desc->height;
            // The axis is y, and h is the length of the cylinder alone. The two caps together make
            // one sphere of radius r.
            const float cylinder = SIMD_PI * r * r * h;
            const float caps = 4.0f / 3.0f * SIMD_PI * r * r * r;
            local.volume = cylinder + caps;
            const float iy = cylinder * r * r / 2 + caps * 2 * r * r / 5;
            // About a cross axis the caps count with their distance from the middle: h / 2 to the
            // flat side of a half sphere and 3r / 8 more to its centroid. That gives h * h / 4 + 3
            // * h * r / 8 on top of the sphere's own 2 * r * r / 5.
            const float ix = cylinder * (h * h / 12 + r * r / 4) + caps * (2 * r * r / 5 + h * h / 4 + 3 * h * r / 8);
            local.inertia = btMatrix3x3(ix / local.volume, 0, 0, 0, iy / local.volume, 0, 0, 0, ix / local.volume);
            break;
        }
        case KitShapeType::Convex:
            if (const MeshRec* mesh = m_ConvexMeshes.Get(desc->convexMesh))
                local = PolyhedronMass(*mesh);
            break;
        case KitShapeType::TriangleMesh:
        case KitShapeType::HeightField:
        case KitShapeType::Wheel:
            break;
        }
        const float partDensity = density > 0.0f ? density : desc->density;
        // With a density of 0 a shape that names a mass of 3 weighs 3. With a density of 2 that
        // mass is ignored and the shape weighs twice its volume.
        const float partMass = (density <= 0.0f && desc->mass > 0.0f) ? desc->mass : partDensity * local.volume;
        // A subnormal mass (a box scaled to 1e-40 on one axis) gives no mass, as a flat one does:
        // scaled up to the body's mass its inertia came out infinite, and the body's pose NaN.
        if (!KitIsUsableMassShare(partMass))
        {
            overflowed = overflowed || std::isinf(partMass);
            continue;
        }
        const btTransform pose = ToBt(desc->localPose);
        const btMatrix3x3& r = pose.getBasis();
        // Moves the part into actor space. The tensor is turned from both sides, R * I * R^T,
        // since it maps one vector of that space to another.
        Part part{partMass, pose * local.centre, r * local.inertia * r.transpose()};
        parts.push_back(part);
        sum += partMass;
        weighted += part.centre * partMass;
    }
    // A part too heavy for a float was left out of the sum. Infinity tells the caller so, where
    // the sum alone would look like a small and valid mass.
    if (shapesMass != nullptr)
        *shapesMass = overflowed ? std::numeric_limits<double>::infinity() : sum;
    if (sum <= 0.0)
        return false;
    const btVector3 centre = weighted / btScalar(sum);
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        // Parallel axis rule for the distance d from the common centre. A part of mass 1 that sits
        // 2 away along x adds nothing about x and 4 each about y and z.
        const btVector3 d = part.centre - centre;
        btMatrix3x3 shift(d.dot(d) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d.dot(d) - d.y() * d.y(),
                          -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), d.dot(d) - d.z() * d.z());
        for (int i = 0; i < 3; ++i)
            tensor[i] += part.inertia[i] * part.mass + shift[i] * part.mass;
    }
    // The scale to a given total mass is taken in double precision: tiny shapes given a usual
    // mass need a factor past the float range.
    double scale = 1.0;
    float sumMass = float(sum);
    if (totalMass > 0.0f)
    {
        scale = double(totalMass) / sum;
        sumMass = totalMass;
    }
    btMatrix3x3 rotation;
    btMatrix3x3 diagonal = tensor;
    diagonal.diagonalize(rotation, btScalar(1e-9), 32);
    // The columns can come out as a mirrored set of axes, which no rotation stands for. Negating
    // the first column mends that; an axis keeps its moment when its direction is turned round.
    if (rotation.determinant() < 0)
        rotation.setValue(-rotation[0][0], rotation[0][1], rotation[0][2], -rotation[1][0], rotation[1][1], rotation[1][2],
                          -rotation[2][0], rotation[2][1], rotation[2][2]);
    btVector3 scaled;
    // A very thin body can come out with a moment of 0, or slightly below through rounding. Bullet
    // takes 0 as no turning at all about that axis, so the moments get a small floor in proportion
    // to the mass.
    for (int i = 0; i < 3; ++i)
        scaled[i] = std::max(btScalar(double(diagonal[i][i]) * scale), btScalar(1e-9) * sumMass);
    // No principal inertia below kMinInertiaRatio of the largest: a needle (a capsule of the
    // smallest radius, 1e-5, and a length of 2) had 1e-10 of it about its axis, and the solver
    // turned a touch off that axis into a spin that threw it off at up to 1e5 m/s.
    const btScalar least = scaled[scaled.maxAxis()] * kMinInertiaRatio;
    for (int i = 0; i < 3; ++i)
        scaled[i] = std::max(scaled[i], least);
    const btTransform frame(rotation, centre);
    // Tested before the outputs are written, so that a failed call leaves the caller's mass, frame
    // and inertia as they were.
    if (!KitIsUsableMass(sumMass) || !FiniteVector(scaled) || !FiniteVector(frame.getOrigin()) || !FiniteVector(frame.getBasis()[0]) ||
        !FiniteVector(frame.getBasis()[1]) || !FiniteVector(frame.getBasis()[2]))
        return false;
    mass = sumMass;
    inertia = scaled;
    massFrame = frame;
    return true;
}

// Checks the whole descriptor before it builds anything, so a bad shape leaves no trace. Then come
// the record, the body and the shapes, then the mass, and last the entry into the world and the
// scene's lists. Shapes that give no mass are noticed only after records exist, and that case is
// undone through ReleaseActorInternal.
KitActor BulletKit::CreateActor(KitScene sceneHandle, const KitActorDesc& desc)
{
    SceneRec* scene = Scene(sceneHandle, "createActor");
    if (!scene)
        return {};
    const char* why = nullptr;
    if (!KitIsValidActorDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, Refusal("createActor", why).c_str());
        return {};
    }
    for (const KitShapeDesc& shape : desc.shapes)
    {
        if (!IsValid(shape))
        {
            Report(kKitErrorInvalidParameter, "createActor: a shape names a missing mesh or skeleton");
            return {};
        }
        if (shape.type == KitShapeType::TriangleMesh && desc.body && !(desc.body->flags & kKitBodyKinematic))
        {
            Report(kKitErrorInvalidOperation, "createActor: a triangle mesh shape needs a static or kinematic actor");
            return {};
        }
        if (shape.type == KitShapeType::HeightField && desc.body && !(desc.body->flags & kKitBodyKinematic))
        {
            Report(kKitErrorInvalidOperation, "createActor: a height field shape needs a static or kinematic actor");
            return {};
        }
    }
    auto owned = std::make_unique<ActorRec>();
    ActorRec* actor = owned.get();
    // Bullet wants a shape when a body is constructed. The empty one holds the place until
    // RebuildCollisionShape has the real ones.
    actor->emptyShape = std::make_unique<btEmptyShape>();
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, actor->emptyShape.get());
    if (void* slot = m_BodyPool.Allocate())
        actor->body = BodyPtr(new (slot) btRigidBody(info), PooledDelete<btRigidBody>{&m_BodyPool});
    else
        actor->body = BodyPtr(new btRigidBody(info));
    // ActorOf gets from a Bullet object back to its actor through this pointer. It stays good when
    // the record moves into the table, since only the unique_ptr moves.
    actor->body->setUserPointer(actor);
    actor->dynamic = desc.body != nullptr;
    actor->actorFlags = desc.flags;
    actor->group = desc.group;
    actor->userData = desc.userData;
    actor->scene = sceneHandle;
    actor->handle = m_Actors.Add<KitActor>(std::move(owned));

    for (const KitShapeDesc& shapeDesc : desc.shapes)
    {
        auto shape = std::make_unique<ShapeRec>();
        shape->desc = shapeDesc;
        shape->actor = actor->handle;
        shape->bt = BuildShape(shapeDesc);
        ShapeRec* raw = shape.get();
        raw->handle = m_Shapes.Add<KitShape>(std::move(shape));
        // StampContact finds the kit's shape through this pointer. Whoever builds the Bullet shape
        // again has to set it again.
        raw->bt->setUserPointer(raw);
        actor->shapes.push_back(raw->handle);
        if (shapeDesc.type == KitShapeType::Wheel)
        {
            raw->wheel = std::make_unique<WheelRec>();
            // UpdateWheels goes through this list and drops handles that no longer resolve, so
            // releasing a wheel need not search it.
            scene->wheels.push_back(raw->handle);
        }
        // Counted only if the shape's type uses the mesh. ReleaseActorInternal and ReleaseShape
        // make the same test, so a handle left over in a descriptor of another type counts on
        // neither side.
        if (MeshRec* mesh = m_ConvexMeshes.Get(shapeDesc.convexMesh); mesh && shapeDesc.type == KitShapeType::Convex)
            ++mesh->references;
        if (MeshRec* mesh = m_TriangleMeshes.Get(shapeDesc.triangleMesh); mesh && shapeDesc.type == KitShapeType::TriangleMesh)
            ++mesh->references;
        if (HeightFieldRec* field = m_HeightFields.Get(shapeDesc.heightField); field && shapeDesc.type == KitShapeType::HeightField)
        {
            ++field->references;
            CountHeightFieldShape(1);
        }
        if (MeshRec* skeleton = m_Skeletons.Get(shapeDesc.ccdSkeleton))
            ++skeleton->references;
    }

    if (const KitBodyDesc* body = desc.body)
    {
        const KitVec3& i = body->massSpaceInertia;
        // A mass with three positive moments is a full description and is taken with its own mass
        // frame. If a part is missing, the shapes give centre and inertia, scaled to the body's
        // mass if that is positive.
        if (body->mass > 0.0f && i.x > 0.0f && i.y > 0.0f && i.z > 0.0f)
        {
            actor->mass = body->mass;
            actor->inertia = ToBt(i);
            actor->SetFrame(ToBt(body->massLocalPose));
        }
        else
        {
            std::vector<const KitShapeDesc*> shapes;
            for (const KitShapeDesc& s : desc.shapes)
                shapes.push_back(&s);
            btTransform frame = actor->frame;
            if (!ComputeMassFromShapes(*actor, shapes, desc.density, body->mass, actor->mass, frame, actor->inertia))
            {
                Report(kKitErrorInvalidParameter, "createActor: the shapes give no mass");
                ReleaseActorInternal(*actor, true);
                return {};
            }
            actor->SetFrame(frame);
        }
        actor->bodyFlags = body->flags;
        actor->linearDamping = body->linearDamping;
        actor->angularDamping = body->angularDamping;
        // A negative limit or threshold asks for the kit's default as it stands now. The sleep
        // defaults are stored squared, hence the square roots in the next two lines.
        actor->maxAngularVelocity = body->maxAngularVelocity >= 0.0f ? body->maxAngularVelocity : m_Parameters[kKitParamMaxAngularVelocity];
        actor->sleepLinear = body->sleepLinearVelocity >= 0.0f ? body->sleepLinearVelocity : std::sqrt(std::max(0.0f, m_Parameters[kKitParamDefaultSleepLinVelSquared]));
        actor->sleepAngular = body->sleepAngularVelocity >= 0.0f ? body->sleepAngularVelocity : std::sqrt(std::max(0.0f, m_Parameters[kKitParamDefaultSleepAngVelSquared]));
        actor->solverIterations = body->solverIterationCount;
        actor->body->setSleepingThresholds(actor->sleepLinear, actor->sleepAngular);
        // Bullet's own damping stays off, because StepScene applies the damping itself and it
        // would otherwise count twice.
        actor->body->setDamping(0.0f, 0.0f);
    }
    // The body has to stand at its place first: ApplyMassProperties turns the inertia by the
    // body's orientation, and RebuildCollisionShape works the actor's pose out from the body's.
    actor->body->setWorldTransform(ToBt(desc.globalPose) * actor->frame);
    ApplyMassProperties(*actor);
    RebuildCollisionShape(*actor);
    // Placed once more from the descriptor, with the final frame: RebuildCollisionShape may have
    // changed that of a static actor, and the way through ActorPose and back costs some rounding.
    const btTransform bodyPose = ToBt(desc.globalPose) * actor->frame;
    actor->body->setWorldTransform(bodyPose);
    actor->body->setInterpolationWorldTransform(bodyPose);
    // Group 1 with mask -1 shuts nothing out. Which pairs meet is left to the scene's overlap
    // filter.
    scene->world->addRigidBody(actor->body.get(), 1, -1);
    if (actor->dynamic)
    {
        // Comes after addRigidBody, which hands the world's gravity to the body; one created
        // without gravity loses it again here. The frozen axes set here are also needed for the
        // start velocities below.
        ApplyBodyFlags(*actor);
        actor->body->setLinearVelocity(ToBt(desc.body->linearVelocity) * actor->body->getLinearFactor());
        actor->body->setAngularVelocity(ToBt(desc.body->angularVelocity) * actor->body->getAngularFactor());
        if (actor->IsKinematic())
            actor->body->forceActivationState(DISABLE_DEACTIVATION);
        else if (desc.body->wakeUpCounter <= 0.0f)
            actor->body->forceActivationState(ISLAND_SLEEPING);
        else
        {
            actor->body->forceActivationState(ACTIVE_TAG);
            // Bullet's timer counts up to kSleepDelay. A wake counter of 0.1 starts it at 0.3, so
            // a body at rest may sleep after 0.1 s; a counter of 0.4 or more starts it at 0.
            actor->body->setDeactivationTime(std::max(0.0f, kSleepDelay - desc.body->wakeUpCounter));
        }
    }
    else
        actor->body->forceActivationState(ISLAND_SLEEPING);
    scene->actors.push_back(actor->handle);
    if (actor->dynamic)
    {
        // Noted before SyncBodyEntry, which then finds the new entry without a search.
        actor->bodyEntry = uint32_t(scene->bodies.size());
        scene->bodies.push_back({actor, actor->body.get()});
        SyncBodyEntry(*actor);
    }
    return actor->handle;
}

// Takes an actor out of everything that refers to it, then frees it. Joints go first, since their
// constraints point to the body; then the body leaves the world; then reports, lists, shapes and
// mesh references follow.
void BulletKit::ReleaseActorInternal(ActorRec& actor, bool releaseShapes)
{
    SceneRec* scene = m_Scenes.Get(actor.scene);
    while (!actor.joints.empty())
    {
        JointRec* joint = m_Joints.Get(actor.joints.back());
        if (joint)
            ReleaseJointInternal(*joint, true);
        else
            actor.joints.pop_back();
    }
    if (scene)
    {
        if (!scene->cloths.empty())
            DetachClothsFrom(*scene, actor.handle, KitShape{});
        // A body without a broadphase handle was never added to the world. That is the case when
        // CreateActor gives up because the shapes have no mass.
        if (actor.body->getBroadphaseHandle())
            scene->world->removeRigidBody(actor.body.get());
        ForgetActorReports(*scene, actor.handle);
        scene->actors.erase(std::remove(scene->actors.begin(), scene->actors.end(), actor.handle), scene->actors.end());
        scene->bodies.erase(std::remove_if(scene->bodies.begin(), scene->bodies.end(), [&](const SceneRec::BodyEntry& entry) { return entry.actor == &actor; }),
                            scene->bodies.end());
        // The erase moved the later entries down, so the indices the actors keep are written anew.
        for (size_t i = 0; i < scene->bodies.size(); ++i)
            scene->bodies[i].actor->bodyEntry = uint32_t(i);
    }
    if (releaseShapes)
        for (KitShape handle : actor.shapes)
        {
            ShapeRec* shape = m_Shapes.Get(handle);
            if (!shape)
                continue;
            if (scene)
                ForgetShapeReports(*scene, handle);
            if (MeshRec* mesh = m_ConvexMeshes.Get(shape->desc.convexMesh); mesh && shape->desc.type == KitShapeType::Convex)
                --mesh->references;
            if (MeshRec* mesh = m_TriangleMeshes.Get(shape->desc.triangleMesh); mesh && shape->desc.type == KitShapeType::TriangleMesh)
                --mesh->references;
            if (HeightFieldRec* field = m_HeightFields.Get(shape->desc.heightField); field && shape->desc.type == KitShapeType::HeightField)
            {
                --field->references;
                CountHeightFieldShape(-1);
            }
            if (MeshRec* skeleton = m_Skeletons.Get(shape->desc.ccdSkeleton))
                --skeleton->references;
            m_Shapes.Remove(handle);
        }
    // Destroys the record that `actor` refers to, so nothing may use the reference after this.
    m_Actors.Remove(actor.handle);
}

void BulletKit::ReleaseActor(KitActor handle)
{
    if (ActorRec* actor = Actor(handle, "releaseActor"))
        ReleaseActorInternal(*actor, true);
}

KitScene BulletKit::GetScene(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getScene");
    return actor ? actor->scene : KitScene{};
}

void* BulletKit::GetUserData(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "userData");
    return actor ? actor->userData : nullptr;
}

void BulletKit::SetUserData(KitActor handle, void* userData)
{
    if (ActorRec* actor = Actor(handle, "userData"))
        actor->userData = userData;
}

bool BulletKit::IsDynamic(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "isDynamic");
    return actor && actor->dynamic;
}

uint32_t BulletKit::GetShapeCount(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getNbShapes");
    return actor ? uint32_t(actor->shapes.size()) : 0;
}

KitShape BulletKit::GetShape(KitActor handle, uint32_t index) const
{
    ActorRec* actor = Actor(handle, "getShapes");
    return actor && index < actor->shapes.size() ? actor->shapes[index] : KitShape{};
}

KitShape BulletKit::CreateShape(KitActor handle, const KitShapeDesc& desc)
{
    ActorRec* actor = Actor(handle, "createShape");
    if (!actor)
        return {};
    const char* why = nullptr;
    if (!KitIsValidShapeDesc(desc, &why))
    {
        Report(kKitErrorInvalidParameter, Refusal("createShape", why).c_str());
        return {};
    }
    if (!IsValid(desc))
    {
        Report(kKitErrorInvalidParameter, "createShape: the shape names a missing mesh or skeleton");
        return {};
    }
    // Bullet cannot simulate a moving body with a concave triangle mesh.
    if (desc.type == KitShapeType::TriangleMesh && actor->IsMovingBody())
    {
        Report(kKitErrorInvalidOperation, "createShape: a triangle mesh shape needs a static or kinematic actor");
        return {};
    }
    if (desc.type == KitShapeType::HeightField && actor->IsMovingBody())
    {
        Report(kKitErrorInvalidOperation, "createShape: a height field shape needs a static or kinematic actor");
        return {};
    }
    auto shape = std::make_unique<ShapeRec>();
    shape->desc = desc;
    shape->actor = handle;
    shape->bt = BuildShape(desc);
    ShapeRec* raw = shape.get();
    raw->handle = m_Shapes.Add<KitShape>(std::move(shape));
    raw->bt->setUserPointer(raw);
    if (desc.type == KitShapeType::Wheel)
    {
        raw->wheel = std::make_unique<WheelRec>();
        if (SceneRec* scene = m_Scenes.Get(actor->scene))
            scene->wheels.push_back(raw->handle);
    }
    if (desc.type == KitShapeType::Convex)
        ++m_ConvexMeshes.Get(desc.convexMesh)->references;
    if (desc.type == KitShapeType::TriangleMesh)
        ++m_TriangleMeshes.Get(desc.triangleMesh)->references;
    if (desc.type == KitShapeType::HeightField)
    {
        ++m_HeightFields.Get(desc.heightField)->references;
        CountHeightFieldShape(1);
    }
    if (MeshRec* skeleton = m_Skeletons.Get(desc.ccdSkeleton))
        ++skeleton->references;
    actor->shapes.push_back(raw->handle);
    // The mass and the mass frame stay as they were. For the new shape to count, the caller has to
    // use UpdateMassFromShapes.
    RebuildCollisionShape(*actor);
    return raw->handle;
}

void BulletKit::ReleaseShape(KitShape handle)
{
    ShapeRec* shape = Shape(handle, "releaseShape");
    if (!shape)
        return;
    ActorRec* actor = m_Actors.Get(shape->actor);
    if (actor)
    {
        if (SceneRec* scene = m_Scenes.Get(actor->scene); scene && !scene->cloths.empty())
            DetachClothsFrom(*scene, KitActor{}, handle);
        // The shape leaves the actor, and the body gets its new collision shape, before the record
        // is freed below: until then the body or its compound points to the Bullet shape in that
        // record.
        actor->shapes.erase(std::remove(actor->shapes.begin(), actor->shapes.end(), handle), actor->shapes.end());
        RebuildCollisionShape(*actor);
        if (SceneRec* scene = m_Scenes.Get(actor->scene))
            ForgetShapeReports(*scene, handle);
    }
    if (MeshRec* mesh = m_ConvexMeshes.Get(shape->desc.convexMesh); mesh && shape->desc.type == KitShapeType::Convex)
        --mesh->references;
    if (MeshRec* mesh = m_TriangleMeshes.Get(shape->desc.triangleMesh); mesh && shape->desc.type == KitShapeType::TriangleMesh)
        --mesh->references;
    if (HeightFieldRec* field = m_HeightFields.Get(shape->desc.heightField); field && shape->desc.type == KitShapeType::HeightField)
    {
        --field->references;
        CountHeightFieldShape(-1);
    }
    if (MeshRec* skeleton = m_Skeletons.Get(shape->desc.ccdSkeleton))
        --skeleton->references;
    m_Shapes.Remove(handle);
}

void BulletKit::SetGroup(KitActor handle, uint16_t group)
{
    ActorRec* actor = Actor(handle, "setGroup");
    if (!actor)
        return;
    if (group >= 32)
    {
        Report(kKitErrorInvalidParameter, "setGroup: actor groups must be below 32");
        return;
    }
    // The summary is refreshed inside the change, because ChangeRecording compares the answers of
    // PairRecorded before and after, and that reads the group from the summary.
    auto change = [&] {
        actor->group = group;
        RefreshContactSummary(*actor);
    };
    if (SceneRec* scene = m_Scenes.Get(actor->scene))
        ChangeRecording(*scene, actor, change);
    else
        change();
}

uint16_t BulletKit::GetGroup(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getGroup");
    return actor ? actor->group : 0;
}

void BulletKit::RaiseActorFlag(KitActor handle, uint32_t flag)
{
    ActorRec* actor = Actor(handle, "raiseActorFlag");
    if (!actor)
        return;
    auto change = [&] {
        actor->actorFlags |= flag;
        RefreshContactSummary(*actor);
    };
    SceneRec* scene = m_Scenes.Get(actor->scene);
    // Among the actor flags only the one that disables the response decides whether a pair is
    // recorded, so other flags need no search through the contacts.
    if (scene && (flag & kKitActorDisableResponse))
        ChangeRecording(*scene, actor, change);
    else
        change();
}

void BulletKit::ClearActorFlag(KitActor handle, uint32_t flag)
{
    if (ActorRec* actor = Actor(handle, "clearActorFlag"))
    {
        actor->actorFlags &= ~flag;
        RefreshContactSummary(*actor);
        if (actor->dynamic)
            actor->body->activate(true);
    }
}

bool BulletKit::ReadActorFlag(KitActor handle, uint32_t flag) const
{
    ActorRec* actor = Actor(handle, "readActorFlag");
    return actor && (actor->actorFlags & flag) == flag;
}

// ---- Poses ----

KitPose BulletKit::GetGlobalPose(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getGlobalPose");
    return actor ? FromBt(ActorPose(*actor)) : KitPose{};
}

void BulletKit::SetActorPoseInternal(ActorRec& actor, const btTransform& pose)
{
    const btTransform bodyPose = pose * actor.frame;
    // Placed where it is (a transform written back to the body) is no move.
    actor.placedSinceStep |= !(actor.body->getWorldTransform() == bodyPose);
    actor.body->setWorldTransform(bodyPose);
    // Setting the interpolation transform too makes this a jump: a kinematic body placed here gets
    // no velocity from it. To push other bodies it has to be moved by MoveGlobalPose.
    actor.body->setInterpolationWorldTransform(bodyPose);
    if (SceneRec* scene = m_Scenes.Get(actor.scene); scene && actor.body->getBroadphaseHandle())
        scene->world->updateSingleAabb(actor.body.get());
}

namespace
{
bool PoseArgumentsValid(const BulletKit& kit, const KitPose& pose, const char* operation)
{
    if (KitIsValidPose(pose))
        return true;
    kit.Report(kKitErrorInvalidParameter, Refusal(operation, "pose is not a finite rigid pose").c_str());
    return false;
}

KitPose WithPosition(KitPose pose, const KitVec3& position)
{
    pose.position = position;
    return pose;
}

KitPose WithRotation(KitPose pose, const KitQuat& rotation)
{
    pose.rotation = rotation;
    return pose;
}
} // namespace

void BulletKit::SetGlobalPose(KitActor handle, const KitPose& pose)
{
    ActorRec* actor = Actor(handle, "setGlobalPose");
    if (actor && PoseArgumentsValid(*this, pose, "setGlobalPose"))
        SetActorPoseInternal(*actor, ToBt(pose));
}

void BulletKit::SetGlobalPosition(KitActor handle, const KitVec3& position)
{
    if (ActorRec* actor = Actor(handle, "setGlobalPosition"))
    {
        const KitPose pose = WithPosition(FromBt(ActorPose(*actor)), position);
        if (PoseArgumentsValid(*this, pose, "setGlobalPosition"))
            SetActorPoseInternal(*actor, ToBt(pose));
    }
}

void BulletKit::SetGlobalOrientation(KitActor handle, const KitQuat& rotation)
{
    if (ActorRec* actor = Actor(handle, "setGlobalOrientation"))
    {
        const KitPose pose = WithRotation(FromBt(ActorPose(*actor)), rotation);
        if (PoseArgumentsValid(*this, pose, "setGlobalOrientation"))
            SetActorPoseInternal(*actor, ToBt(pose));
    }
}

namespace
{
ActorRec* KinematicActor(const BulletKit& kit, KitActor handle, const char* operation)
{
    ActorRec* actor = kit.Body(handle, operation);
    if (actor && !actor->IsKinematic())
    {
        kit.Report(kKitErrorInvalidOperation, Refusal(operation, "the actor is not kinematic").c_str());
        return nullptr;
    }
    return actor;
}
} // namespace

// Only notes the target. The next step takes the body there and gives it the velocity that fits
// the way. A second call before that step replaces the first.
void BulletKit::MoveGlobalPose(KitActor handle, const KitPose& pose)
{
    ActorRec* actor = KinematicActor(*this, handle, "moveGlobalPose");
    if (actor && PoseArgumentsValid(*this, pose, "moveGlobalPose"))
    {
        actor->kinematicTarget = ToBt(pose);
        actor->hasKinematicTarget = true;
    }
}

void BulletKit::MoveGlobalPosition(KitActor handle, const KitVec3& position)
{
    if (ActorRec* actor = KinematicActor(*this, handle, "moveGlobalPosition"))
    {
        // Builds on a target that is still waiting, so a new position and a new orientation set
        // one after the other before a step both arrive. MoveGlobalOrientation does the same.
        const KitPose base = actor->hasKinematicTarget ? FromBt(actor->kinematicTarget) : FromBt(ActorPose(*actor));
        MoveGlobalPose(handle, WithPosition(base, position));
    }
}

void BulletKit::MoveGlobalOrientation(KitActor handle, const KitQuat& rotation)
{
    if (ActorRec* actor = KinematicActor(*this, handle, "moveGlobalOrientation"))
    {
        const KitPose base = actor->hasKinematicTarget ? FromBt(actor->kinematicTarget) : FromBt(ActorPose(*actor));
        MoveGlobalPose(handle, WithRotation(base, rotation));
    }
}

// ---- Bodies ----

void BulletKit::RaiseBodyFlag(KitActor handle, uint32_t flag)
{
    ActorRec* actor = Body(handle, "raiseBodyFlag");
    if (!actor)
        return;
    const bool wasKinematic = actor->IsKinematic();
    actor->bodyFlags |= flag;
    SyncBodyEntry(*actor);
    if (actor->IsKinematic() != wasKinematic)
    {
        SceneRec* scene = m_Scenes.Get(actor->scene);
        // The body is out of the world while its mass and flags change. Taking it out also drops
        // its cached pairs, which were made for the old kind of body.
        scene->world->removeRigidBody(actor->body.get());
        ApplyMassProperties(*actor);
        actor->body->setLinearVelocity(btVector3(0, 0, 0));
        actor->body->setAngularVelocity(btVector3(0, 0, 0));
        scene->world->addRigidBody(actor->body.get(), 1, -1);
        actor->body->forceActivationState(DISABLE_DEACTIVATION);
        actor->hasKinematicTarget = false;
    }
    // Called in any case: it sets the frozen axes and the gravity, and it refreshes the moving bit
    // in the contact summary, which ProcessContacts relies on after a switch to or from kinematic.
    ApplyBodyFlags(*actor);
}

void BulletKit::ClearBodyFlag(KitActor handle, uint32_t flag)
{
    ActorRec* actor = Body(handle, "clearBodyFlag");
    if (!actor)
        return;
    const bool wasKinematic = actor->IsKinematic();
    actor->bodyFlags &= ~flag;
    SyncBodyEntry(*actor);
    if (actor->IsKinematic() != wasKinematic)
    {
        SceneRec* scene = m_Scenes.Get(actor->scene);
        scene->world->removeRigidBody(actor->body.get());
        ApplyMassProperties(*actor);
        scene->world->addRigidBody(actor->body.get(), 1, -1);
        // Starts awake with a fresh timer, so that a body let go in the air falls at once.
        actor->body->forceActivationState(ACTIVE_TAG);
        actor->body->setDeactivationTime(0.0f);
        actor->hasKinematicTarget = false;
    }
    ApplyBodyFlags(*actor);
}

bool BulletKit::ReadBodyFlag(KitActor handle, uint32_t flag) const
{
    ActorRec* actor = Body(handle, "readBodyFlag");
    return actor && (actor->bodyFlags & flag) == flag;
}

void BulletKit::SetMass(KitActor handle, float mass)
{
    ActorRec* actor = Body(handle, "setMass");
    if (!actor)
        return;
    if (!KitIsUsableMass(mass))
    {
        Report(kKitErrorInvalidParameter, "setMass: mass must be positive, with a finite inverse, and at most 1e6");
        return;
    }
    // The inertia is not scaled along. A caller who wants both to fit the shapes uses
    // UpdateMassFromShapes.
    actor->mass = mass;
    ApplyMassProperties(*actor);
}

float BulletKit::GetMass(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getMass");
    return actor && actor->dynamic ? actor->mass : 0.0f;
}

namespace
{
// Moves the centre of mass while the actor stays where it is. A body's linear velocity is that of
// its centre, so the new centre gets v + w x (new - old), and the motion of every point of the
// body stays as it was. With a spin of 2 about y and the centre moved by 1 along x this adds 2
// along -z. The caller reads `pose` before the frame changes.
void MoveMassFrame(ActorRec& actor, const btTransform& pose, const btTransform& frame)
{
    btRigidBody& body = *actor.body;
    const btVector3 oldCentre = body.getCenterOfMassPosition();
    actor.SetFrame(frame);
    const btTransform bodyPose = pose * frame;
    const btVector3 w = body.getAngularVelocity();
    body.setLinearVelocity(body.getLinearVelocity() + w.cross(bodyPose.getOrigin() - oldCentre));
    body.setWorldTransform(bodyPose);
    body.setInterpolationWorldTransform(bodyPose);
}
} // namespace

bool BulletKit::UpdateMassFromShapes(KitActor handle, float density, float totalMass)
{
    ActorRec* actor = Body(handle, "updateMassFromShapes");
    if (!actor)
        return false;
    // The negated comparisons also refuse NaN. One of the two values must be positive: with a
    // total mass alone the shapes' own densities give the distribution.
    if (!(density >= 0.0f) || !(totalMass >= 0.0f) || (density == 0.0f && totalMass == 0.0f) || (totalMass > 0.0f && !KitIsUsableMass(totalMass)))
    {
        Report(kKitErrorInvalidParameter, "updateMassFromShapes: needs a positive density or total mass (with a finite inverse, at most 1e6)");
        return false;
    }
    float mass;
    btTransform frame;
    btVector3 inertia;
    if (!ComputeMassFromShapes(*actor, ShapeDescsOf(*actor), density, totalMass, mass, frame, inertia))
    {
        Report(kKitErrorInvalidOperation, "updateMassFromShapes: no shape gives mass");
        return false;
    }
    if (!KitIsNearBody(FromBt(frame.getOrigin())))
    {
        // The message comes once, and again only after an update has succeeded in between.
        if (!actor->farMassFrameReported)
            Report(kKitErrorInvalidOperation, "updateMassFromShapes: the shapes' centre of mass lies farther than 1e5 from the actor; the mass frame is kept");
        actor->farMassFrameReported = true;
        return false;
    }
    actor->farMassFrameReported = false;
    // Read before the frame changes. The frame comes next, then the collision shape, whose
    // children are placed relative to it, and then the mass properties, which need the body's new
    // orientation.
    const btTransform pose = ActorPose(*actor);
    actor->mass = mass;
    actor->inertia = inertia;
    MoveMassFrame(*actor, pose, frame);
    RebuildCollisionShape(*actor);
    ApplyMassProperties(*actor);
    return true;
}

float BulletKit::GetMassFromShapes(KitActor handle, float density) const
{
    ActorRec* actor = Body(handle, "getMassFromShapes");
    if (!actor || !(density > 0.0f))
        return 0.0f;
    float mass;
    btTransform frame;
    btVector3 inertia;
    double sum = 0.0;
    // The result is ignored on purpose: the sum is filled in even if the call fails for another
    // reason, and a mass too large for a float comes back as infinity.
    ComputeMassFromShapes(*actor, ShapeDescsOf(*actor), density, 0.0f, mass, frame, inertia, &sum);
    return float(sum);
}

std::vector<const KitShapeDesc*> BulletKit::ShapeDescsOf(const ActorRec& actor) const
{
    std::vector<const KitShapeDesc*> shapes;
    for (KitShape s : actor.shapes)
        shapes.push_back(&m_Shapes.Get(s)->desc);
    return shapes;
}

void BulletKit::SetCMassOffsetLocalPose(KitActor handle, const KitPose& pose)
{
    ActorRec* actor = Body(handle, "setCMassOffsetLocalPose");
    if (!actor || !PoseArgumentsValid(*this, pose, "setCMassOffsetLocalPose"))
        return;
    if (!KitIsNearBody(pose.position))
    {
        Report(kKitErrorInvalidParameter, "setCMassOffsetLocalPose: the mass frame lies farther than 1e5 from the actor");
        return;
    }
    MoveMassFrame(*actor, ActorPose(*actor), ToBt(pose));
    RebuildCollisionShape(*actor);
    ApplyMassProperties(*actor);
}

void BulletKit::SetCMassOffsetLocalPosition(KitActor handle, const KitVec3& position)
{
    if (ActorRec* actor = Body(handle, "setCMassOffsetLocalPosition"))
        SetCMassOffsetLocalPose(handle, WithPosition(FromBt(actor->frame), position));
}

void BulletKit::SetCMassOffsetLocalOrientation(KitActor handle, const KitQuat& rotation)
{
    if (ActorRec* actor = Body(handle, "setCMassOffsetLocalOrientation"))
        SetCMassOffsetLocalPose(handle, WithRotation(FromBt(actor->frame), rotation));
}

KitPose BulletKit::GetCMassLocalPose(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getCMassLocalPose");
    return actor && actor->dynamic ? FromBt(actor->frame) : KitPose{};
}

KitVec3 BulletKit::GetCMassGlobalPosition(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getCMassGlobalPosition");
    if (!actor)
        return {};
    // The frame of a static actor may be the pose of its lone shape and says nothing about a
    // centre of mass, so the actor's origin is returned for it.
    return FromBt(actor->dynamic ? actor->body->getCenterOfMassPosition() : ActorPose(*actor).getOrigin());
}

void BulletKit::SetMassSpaceInertiaTensor(KitActor handle, const KitVec3& inertia)
{
    ActorRec* actor = Body(handle, "setMassSpaceInertiaTensor");
    if (!actor)
        return;
    if (!(inertia.x > 0.0f && inertia.y > 0.0f && inertia.z > 0.0f) || !KitIsFinite(inertia))
    {
        Report(kKitErrorInvalidParameter, "setMassSpaceInertiaTensor: inertia must be positive");
        return;
    }
    actor->inertia = ToBt(inertia);
    ApplyMassProperties(*actor);
}

KitVec3 BulletKit::GetMassSpaceInertiaTensor(KitActor handle) const
{
    ActorRec* actor = Actor(handle, "getMassSpaceInertiaTensor");
    return actor && actor->dynamic ? FromBt(actor->inertia) : KitVec3{};
}

namespace
{
bool DampingValid(const BulletKit& kit, float value, const char* operation)
{
    if (std::isfinite(value) && value >= 0.0f)
        return true;
    kit.Report(kKitErrorInvalidParameter, Refusal(operation, "damping must not be negative").c_str());
    return false;
}
} // namespace

void BulletKit::SetLinearDamping(KitActor handle, float damping)
{
    ActorRec* actor = Body(handle, "setLinearDamping");
    if (actor && DampingValid(*this, damping, "setLinearDamping"))
    {
        actor->linearDamping = damping;
        SyncBodyEntry(*actor);
    }
}

float BulletKit::GetLinearDamping(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getLinearDamping");
    return actor ? actor->linearDamping : 0.0f;
}

void BulletKit::SetAngularDamping(KitActor handle, float damping)
{
    ActorRec* actor = Body(handle, "setAngularDamping");
    if (actor && DampingValid(*this, damping, "setAngularDamping"))
    {
        actor->angularDamping = damping;
        SyncBodyEntry(*actor);
    }
}

float BulletKit::GetAngularDamping(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getAngularDamping");
    return actor ? actor->angularDamping : 0.0f;
}

namespace
{
// Sets a velocity of a moving body, keeping its freezes; a non-zero velocity wakes it.
void SetBodyVelocity(const BulletKit& kit, ActorRec* actor, const KitVec3& velocity, bool angular, const char* operation)
{
    if (!actor)
        return;
    if (actor->IsKinematic())
    {
        kit.Report(kKitErrorInvalidOperation, Refusal(operation, "the actor must be (non-kinematic) dynamic").c_str());
        return;
    }
    if (!KitIsFinite(velocity))
    {
        kit.Report(kKitErrorInvalidParameter, Refusal(operation, "velocity not finite").c_str());
        return;
    }
    btRigidBody& body = *actor->body;
    if (angular)
        body.setAngularVelocity(ToBt(velocity) * body.getAngularFactor());
    else
        body.setLinearVelocity(ToBt(velocity) * body.getLinearFactor());
    // Tests the velocity as asked for, before the frozen axes have taken their part out. A
    // velocity of zero does not wake a sleeping body.
    if (ToBt(velocity).length2() > 0.0f)
        body.activate(true);
}
} // namespace

void BulletKit::SetLinearVelocity(KitActor handle, const KitVec3& velocity)
{
    SetBodyVelocity(*this, Body(handle, "setLinearVelocity"), velocity, false, "setLinearVelocity");
}

KitVec3 BulletKit::GetLinearVelocity(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getLinearVelocity");
    return actor ? FromBt(actor->body->getLinearVelocity()) : KitVec3{};
}

void BulletKit::SetAngularVelocity(KitActor handle, const KitVec3& velocity)
{
    SetBodyVelocity(*this, Body(handle, "setAngularVelocity"), velocity, true, "setAngularVelocity");
}

KitVec3 BulletKit::GetAngularVelocity(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getAngularVelocity");
    return actor ? FromBt(actor->body->getAngularVelocity()) : KitVec3{};
}

void BulletKit::SetMaxAngularVelocity(KitActor handle, float maxVelocity)
{
    ActorRec* actor = Body(handle, "setMaxAngularVelocity");
    if (!actor)
        return;
    // Refuses NaN together with 0 and negative values. Infinity passes and means no limit, as no
    // spin exceeds it in StepScene.
    if (!(maxVelocity > 0.0f))
    {
        Report(kKitErrorInvalidParameter, "setMaxAngularVelocity: must be positive");
        return;
    }
    actor->maxAngularVelocity = maxVelocity;
    SyncBodyEntry(*actor);
}

float BulletKit::GetMaxAngularVelocity(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getMaxAngularVelocity");
    return actor ? actor->maxAngularVelocity : 0.0f;
}

void BulletKit::SetSleepLinearVelocity(KitActor handle, float threshold)
{
    ActorRec* actor = Body(handle, "setSleepLinearVelocity");
    if (!actor || !std::isfinite(threshold))
        return;
    // A negative value goes back to the kit's default as it stands now. Bullet takes both
    // thresholds in one call, so the angular one is passed along unchanged.
    actor->sleepLinear = threshold >= 0.0f ? threshold : std::sqrt(std::max(0.0f, m_Parameters[kKitParamDefaultSleepLinVelSquared]));
    actor->body->setSleepingThresholds(actor->sleepLinear, actor->sleepAngular);
}

float BulletKit::GetSleepLinearVelocity(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getSleepLinearVelocity");
    return actor ? actor->sleepLinear : 0.0f;
}

void BulletKit::SetSleepAngularVelocity(KitActor handle, float threshold)
{
    ActorRec* actor = Body(handle, "setSleepAngularVelocity");
    if (!actor || !std::isfinite(threshold))
        return;
    actor->sleepAngular = threshold >= 0.0f ? threshold : std::sqrt(std::max(0.0f, m_Parameters[kKitParamDefaultSleepAngVelSquared]));
    actor->body->setSleepingThresholds(actor->sleepLinear, actor->sleepAngular);
}

float BulletKit::GetSleepAngularVelocity(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getSleepAngularVelocity");
    return actor ? actor->sleepAngular : 0.0f;
}

void BulletKit::SetSolverIterationCount(KitActor handle, uint32_t count)
{
    ActorRec* actor = Body(handle, "setSolverIterationCount");
    if (!actor)
        return;
    if (count < 1 || count > 255)
    {
        Report(kKitErrorInvalidParameter, "setSolverIterationCount: must be 1 to 255");
        return;
    }
    actor->solverIterations = count;
    SyncBodyEntry(*actor);
}

uint32_t BulletKit::GetSolverIterationCount(KitActor handle) const
{
    ActorRec* actor = Body(handle, "getSolverIterationCount");
    return actor ? actor->solverIterations : 0;
}

void BulletKit::SetCCDMotionThreshold(KitActor handle, float threshold)
{
    ActorRec* actor = Body(handle, "setCCDMotionThreshold");
    if (actor && std::isfinite(threshold) && threshold >= 0.0f)
    {
        // A threshold of 0 goes back to the skeleton's radius, see UpdateContinuous.
        actor->ccdMotionThreshold = threshold;
        UpdateContinuous(*actor);
    }
}

bool BulletKit::IsSleeping(KitActor handle) const
{
    ActorRec* actor = Body(handle, "isSleeping");
    return actor && actor->body->getActivationState() == ISLAND_SLEEPING;
}

void BulletKit::PrefetchActor(KitActor handle, int stage) const
{
    const ActorRec* actor = m_Actors.Get(handle);
    if (actor == nullptr)
        return;
    // Two stages because the address of the body stands in the record: stage 0 fetches the record,
    // and stage 1, called a little later, reads it to fetch the pose.
    if (stage == 0)
    {
        __builtin_prefetch(actor);
        return;
    }
    // The pose, whose basis and origin may lie on two lines. (The activation state, read too, has
    // no address to fetch from; the velocities' line, which the step after the last one read, does
    // not hold it.)
    const btRigidBody* body = actor->body.get();
    if (body != nullptr)
    {
        __builtin_prefetch(&body->getWorldTransform());
        __builtin_prefetch(&body->getWorldTransform().getOrigin());
    }
}

// Made to be called for many actors in a row. A stale handle or a static actor is answered by a
// state, without an error report, and `pose` is written only for a body that is awake.
PhysicsKit::AwakeBodyState BulletKit::GetAwakeBodyPose(KitActor handle, KitPose& pose) const
{
    const ActorRec* actor = m_Actors.Get(handle);
    if (actor == nullptr || !actor->dynamic)
        return kKitBodyNotFound;
    if (actor->body->getActivationState() == ISLAND_SLEEPING)
        return kKitBodyAsleep;
    pose = FromBt(ActorPose(*actor));
    return actor->IsKinematic() ? kKitBodyAwakeKinematic : kKitBodyAwake;
}

void BulletKit::WakeUp(KitActor handle, float wakeCounter)
{
    ActorRec* actor = Body(handle, "wakeUp");
    if (!actor || actor->IsKinematic())
        return;
    // Comes before the timer is set, because activate puts the timer back to 0. A wake counter of
    // 0.25 then starts it at 0.15, and one above 0.4 counts as 0.4.
    actor->body->activate(true);
    actor->body->setDeactivationTime(std::max(0.0f, kSleepDelay - std::max(0.0f, wakeCounter)));
}

void BulletKit::PutToSleep(KitActor handle)
{
    ActorRec* actor = Body(handle, "putToSleep");
    if (!actor || actor->IsKinematic())
        return;
    // The velocities are taken out so that the body does not move on with them when something
    // wakes it.
    actor->body->setLinearVelocity(btVector3(0, 0, 0));
    actor->body->setAngularVelocity(btVector3(0, 0, 0));
    actor->body->forceActivationState(ISLAND_SLEEPING);
}

KitVec3 BulletKit::GetPointVelocity(KitActor handle, const KitVec3& worldPoint) const
{
    ActorRec* actor = Body(handle, "getPointVelocity");
    if (!actor)
        return {};
    // Bullet expects the point as an offset from the centre of mass, in world axes.
    return FromBt(actor->body->getVelocityInLocalPoint(ToBt(worldPoint) - actor->body->getCenterOfMassPosition()));
}

KitVec3 BulletKit::GetLocalPointVelocity(KitActor handle, const KitVec3& localPoint) const
{
    ActorRec* actor = Body(handle, "getLocalPointVelocity");
    if (!actor)
        return {};
    return GetPointVelocity(handle, FromBt(ActorPose(*actor) * ToBt(localPoint)));
}

// The force modes add up until the next step, the impulse modes change the velocity at once. The
// two modes that do not depend on mass are scaled by it: an acceleration of 10 on a mass of 5
// becomes a force of 50. Without a position the force acts at the centre of mass and gives no
// spin.
void BulletKit::ApplyForce(ActorRec& actor, const btVector3& force, const btVector3* worldPos, int mode, bool wakeUp)
{
    if (!actor.IsMovingBody())
    {
        Report(kKitErrorInvalidOperation, "addForce: the actor must be (non-kinematic) dynamic");
        return;
    }
    btRigidBody& body = *actor.body;
    const btVector3 at = worldPos ? *worldPos - body.getCenterOfMassPosition() : btVector3(0, 0, 0);
    switch (mode)
    {
    case kKitForce:
        body.applyForce(force, at);
        break;
    case kKitAcceleration:
        body.applyForce(force * actor.mass, at);
        break;
    case kKitImpulse:
    case kKitSmoothImpulse:
        body.applyImpulse(force, at);
        break;
    case kKitVelocityChange:
    case kKitSmoothVelocityChange:
        body.applyImpulse(force * actor.mass, at);
        break;
    default:
        Report(kKitErrorInvalidParameter, "addForce: unknown force mode");
        return;
    }
    if (wakeUp)
        body.activate(true);
}

void BulletKit::ApplyTorque(ActorRec& actor, const btVector3& torque, int mode, bool wakeUp)
{
    if (!actor.IsMovingBody())
    {
        Report(kKitErrorInvalidOperation, "addTorque: the actor must be (non-kinematic) dynamic");
        return;
    }
    btRigidBody& body = *actor.body;
    // The inertia is stored along the principal axes; R * diag(I) * R^T turns it into world axes.
    // The mass-independent modes need it, as the torque for a given angular acceleration differs
    // from axis to axis.
    const btMatrix3x3& r = body.getWorldTransform().getBasis();
    const btMatrix3x3 inertiaWorld = r.scaled(actor.inertia) * r.transpose();
    switch (mode)
    {
    case kKitForce:
        body.applyTorque(torque);
        break;
    case kKitAcceleration:
        body.applyTorque(inertiaWorld * torque);
        break;
    case kKitImpulse:
    case kKitSmoothImpulse:
        body.applyTorqueImpulse(torque);
        break;
    case kKitVelocityChange:
    case kKitSmoothVelocityChange:
        body.applyTorqueImpulse(inertiaWorld * torque);
        break;
    default:
        Report(kKitErrorInvalidParameter, "addTorque: unknown force mode");
        return;
    }
    if (wakeUp)
        body.activate(true);
}

namespace
{
bool VectorValid(const BulletKit& kit, const KitVec3& v, const char* operation)
{
    if (KitIsFinite(v))
        return true;
    kit.Report(kKitErrorInvalidParameter, Refusal(operation, "vector not finite").c_str());
    return false;
}
} // namespace

void BulletKit::AddForce(KitActor handle, const KitVec3& force, int mode, bool wakeUp)
{
    ActorRec* actor = Body(handle, "addForce");
    if (actor && VectorValid(*this, force, "addForce"))
        ApplyForce(*actor, ToBt(force), nullptr, mode, wakeUp);
}

void BulletKit::AddLocalForce(KitActor handle, const KitVec3& force, int mode, bool wakeUp)
{
    ActorRec* actor = Body(handle, "addLocalForce");
    // The force is given in the axes of the actor, not in those of the mass frame, so it is turned
    // by the actor's pose.
    if (actor && VectorValid(*this, force, "addLocalForce"))
        ApplyForce(*actor, ActorPose(*actor).getBasis() * ToBt(force), nullptr, mode, wakeUp);
}

void BulletKit::AddTorque(KitActor handle, const KitVec3& torque, int mode, bool wakeUp)
{
    ActorRec* actor = Body(handle, "addTorque");
    if (actor && VectorValid(*this, torque, "addTorque"))
        ApplyTorque(*actor, ToBt(torque), mode, wakeUp);
}

void BulletKit::AddLocalTorque(KitActor handle, const KitVec3& torque, int mode, bool wakeUp)
{
    ActorRec* actor = Body(handle, "addLocalTorque");
    if (actor && VectorValid(*this, torque, "addLocalTorque"))
        ApplyTorque(*actor, ActorPose(*actor).getBasis() * ToBt(torque), mode, wakeUp);
}

void BulletKit::AddForceAtPos(KitActor handle, const KitVec3& force, const KitVec3& worldPos, int mode, bool wakeUp)
{
    ActorRec* actor = Body(handle, "addForceAtPos");
    if (actor && VectorValid(*this, force, "addForceAtPos") && VectorValid(*this, worldPos, "addForceAtPos"))
    {
        const btVector3 at = ToBt(worldPos);
        ApplyForce(*actor, ToBt(force), &at, mode, wakeUp);
    }
}

bool BulletKit::SaveBodyToDesc(KitActor handle, KitBodyDesc& out) const
{
    ActorRec* actor = Body(handle, "saveBodyToDesc");
    if (!actor)
        return false;
    const btRigidBody& body = *actor->body;
    out = KitBodyDesc();
    out.massLocalPose = FromBt(actor->frame);
    out.massSpaceInertia = FromBt(actor->inertia);
    out.mass = actor->mass;
    out.linearVelocity = FromBt(body.getLinearVelocity());
    out.angularVelocity = FromBt(body.getAngularVelocity());
    const bool asleep = body.getActivationState() == ISLAND_SLEEPING;
    // An awake body is saved with at least 1e-3: a counter of 0 would make CreateActor put the
    // copy to sleep at once.
    out.wakeUpCounter = asleep ? 0.0f : std::max(1e-3f, kSleepDelay - float(body.getDeactivationTime()));
    out.linearDamping = actor->linearDamping;
    out.angularDamping = actor->angularDamping;
    out.maxAngularVelocity = actor->maxAngularVelocity;
    out.sleepLinearVelocity = actor->sleepLinear;
    out.sleepAngularVelocity = actor->sleepAngular;
    out.solverIterationCount = actor->solverIterations;
    out.flags = actor->bodyFlags;
    return true;
}

// ---- Shape properties ----

KitActor BulletKit::GetActor(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getActor");
    return shape ? shape->actor : KitActor{};
}

KitShapeType BulletKit::GetType(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getType");
    return shape ? shape->desc.type : KitShapeType::Box;
}

void* BulletKit::GetUserData(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "userData");
    return shape ? shape->desc.userData : nullptr;
}

void BulletKit::SetUserData(KitShape handle, void* userData)
{
    if (ShapeRec* shape = Shape(handle, "userData"))
        shape->desc.userData = userData;
}

void BulletKit::SetFlag(KitShape handle, uint32_t flag, bool value)
{
    ShapeRec* shape = Shape(handle, "setFlag");
    if (!shape)
        return;
    const uint32_t before = shape->desc.flags;
    shape->desc.flags = value ? (before | flag) : (before & ~flag);
    const bool triggerChanged = ((before ^ shape->desc.flags) & kKitShapeTrigger) != 0;
    ActorRec* actor = m_Actors.Get(shape->actor);
    if (!actor)
        return;
    // A body that sleeps on its contacts must be stepped again, to fall if its shape has just
    // become a trigger or to be held up if it no longer is one.
    if (triggerChanged && actor->dynamic)
        actor->body->activate(true);
    RefreshContactSummary(*actor);
    if (SceneRec* scene = m_Scenes.Get(actor->scene))
        scene->refilter = true;
}

bool BulletKit::GetFlag(KitShape handle, uint32_t flag) const
{
    ShapeRec* shape = Shape(handle, "getFlag");
    return shape && (shape->desc.flags & flag) == flag;
}

uint32_t BulletKit::GetFlags(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getFlags");
    return shape ? shape->desc.flags : 0;
}

void BulletKit::SetGroup(KitShape handle, uint16_t group)
{
    ShapeRec* shape = Shape(handle, "setGroup");
    if (!shape)
        return;
    if (group >= 32)
    {
        Report(kKitErrorInvalidParameter, "setGroup: shape groups must be below 32");
        return;
    }
    shape->desc.group = group;
    if (ActorRec* actor = m_Actors.Get(shape->actor))
    {
        RefreshContactSummary(*actor);
        if (actor->dynamic)
            actor->body->activate(true);
        if (SceneRec* scene = m_Scenes.Get(actor->scene))
            scene->refilter = true;
    }
}

uint16_t BulletKit::GetGroup(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getGroup");
    return shape ? shape->desc.group : 0;
}

void BulletKit::SetMaterial(KitShape handle, uint16_t materialIndex)
{
    ShapeRec* shape = Shape(handle, "setMaterial");
    if (!shape)
        return;
    // The index is not checked. One that names no living material behaves like the default
    // material in MaterialOf. The refresh below is needed because the summary holds a copy of the
    // index.
    shape->desc.materialIndex = materialIndex;
    if (ActorRec* actor = m_Actors.Get(shape->actor))
        RefreshContactSummary(*actor);
}

uint16_t BulletKit::GetMaterial(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getMaterial");
    return shape ? shape->desc.materialIndex : 0;
}

void BulletKit::SetLocalPose(KitShape handle, const KitPose& pose)
{
    ShapeRec* shape = Shape(handle, "setLocalPose");
    if (!shape || !PoseArgumentsValid(*this, pose, "setLocalPose"))
        return;
    shape->desc.localPose = pose;
    if (ActorRec* actor = m_Actors.Get(shape->actor))
        RebuildCollisionShape(*actor);
}

KitPose BulletKit::GetLocalPose(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getLocalPose");
    return shape ? shape->desc.localPose : KitPose{};
}

void BulletKit::SetGlobalPose(KitShape handle, const KitPose& pose)
{
    ShapeRec* shape = Shape(handle, "setGlobalPose");
    ActorRec* actor = shape ? m_Actors.Get(shape->actor) : nullptr;
    if (!actor || !PoseArgumentsValid(*this, pose, "setGlobalPose"))
        return;
    // World pose = actor pose * local pose, solved for the local one. With the actor at x = 1,
    // unrotated, and the shape wanted at x = 3 the local position is 2. The actor stays where it
    // is.
    shape->desc.localPose = FromBt(ActorPose(*actor).inverse() * ToBt(pose));
    RebuildCollisionShape(*actor);
}

KitPose BulletKit::GetGlobalPose(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getGlobalPose");
    ActorRec* actor = shape ? m_Actors.Get(shape->actor) : nullptr;
    return actor ? FromBt(ShapeWorldTransform(*actor, *shape)) : KitPose{};
}

KitBounds BulletKit::GetWorldBounds(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getWorldBounds");
    ActorRec* actor = shape ? m_Actors.Get(shape->actor) : nullptr;
    if (!actor)
        return {};
    btVector3 min, max;
    shape->bt->getAabb(ShapeWorldTransform(*actor, *shape), min, max);
    return KitBounds{FromBt(min), FromBt(max)};
}

namespace
{
ShapeRec* ShapeOfType(const BulletKit& kit, KitShape handle, std::initializer_list<KitShapeType> types, const char* operation)
{
    ShapeRec* shape = kit.Shape(handle, operation);
    if (!shape)
        return nullptr;
    for (KitShapeType type : types)
        if (shape->desc.type == type)
            return shape;
    kit.Report(kKitErrorInvalidOperation, Refusal(operation, "wrong shape type").c_str());
    return nullptr;
}
} // namespace

void BulletKit::SetBoxDimensions(KitShape handle, const KitVec3& halfExtents)
{
    ShapeRec* shape = ShapeOfType(*this, handle, {KitShapeType::Box}, "setDimensions");
    if (!shape)
        return;
    // Checked on a copy, so that a refused size leaves the shape as it was.
    KitShapeDesc changed = shape->desc;
    changed.dimensions = halfExtents;
    const char* why = nullptr;
    if (!KitIsValidShapeDesc(changed, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("setDimensions: ") + why).c_str());
        return;
    }
    shape->desc = changed;
    // Kept to the end of the function, because the body or its compound points to the old Bullet
    // shape until RebuildCollisionShape has run.
    ShapePtr old = std::move(shape->bt);
    shape->bt = BuildShape(changed);
    shape->bt->setUserPointer(shape);
    // The collision shape follows the new size, but the body's mass and inertia do not; they stay
    // until they are set or worked out again.
    RebuildCollisionShape(*m_Actors.Get(shape->actor));
}

KitVec3 BulletKit::GetBoxDimensions(KitShape handle) const
{
    ShapeRec* shape = ShapeOfType(*this, handle, {KitShapeType::Box}, "getDimensions");
    return shape ? shape->desc.dimensions : KitVec3{};
}

void BulletKit::SetRadius(KitShape handle, float radius)
{
    // For a wheel the radius is more than its outline: UpdateWheels adds it to the suspension
    // travel for the length of the ray and takes the axle's inertia from it.
    ShapeRec* shape = ShapeOfType(*this, handle, {KitShapeType::Sphere, KitShapeType::Capsule, KitShapeType::Wheel}, "setRadius");
    if (!shape)
        return;
    if (!(radius > 0.0f) || !std::isfinite(radius))
    {
        Report(kKitErrorInvalidParameter, "setRadius: radius must be positive");
        return;
    }
    KitShapeDesc changed = shape->desc;
    changed.radius = radius;
    const char* why = nullptr;
    if (!KitIsValidShapeDesc(changed, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("setRadius: ") + why).c_str());
        return;
    }
    shape->desc.radius = radius;
    // Rebuilding drops the old shape's collision caches together with it.
    ShapePtr old = std::move(shape->bt);
    shape->bt = BuildShape(shape->desc);
    shape->bt->setUserPointer(shape);
    RebuildCollisionShape(*m_Actors.Get(shape->actor));
}

float BulletKit::GetRadius(KitShape handle) const
{
    ShapeRec* shape = ShapeOfType(*this, handle, {KitShapeType::Sphere, KitShapeType::Capsule, KitShapeType::Wheel}, "getRadius");
    return shape ? shape->desc.radius : 0.0f;
}

void BulletKit::SetHeight(KitShape handle, float height)
{
    ShapeRec* shape = ShapeOfType(*this, handle, {KitShapeType::Capsule}, "setHeight");
    if (!shape)
        return;
    if (!(height >= 0.0f) || !std::isfinite(height))
    {
        Report(kKitErrorInvalidParameter, "setHeight: height must not be negative");
        return;
    }
    KitShapeDesc changed = shape->desc;
    changed.height = height;
    const char* why = nullptr;
    if (!KitIsValidShapeDesc(changed, &why))
    {
        Report(kKitErrorInvalidParameter, (std::string("setHeight: ") + why).c_str());
        return;
    }
    shape->desc.height = height;
    ShapePtr old = std::move(shape->bt);
    shape->bt = BuildShape(shape->desc);
    shape->bt->setUserPointer(shape);
    RebuildCollisionShape(*m_Actors.Get(shape->actor));
}

float BulletKit::GetHeight(KitShape handle) const
{
    ShapeRec* shape = ShapeOfType(*this, handle, {KitShapeType::Capsule}, "getHeight");
    return shape ? shape->desc.height : 0.0f;
}

KitCCDSkeleton BulletKit::GetCCDSkeleton(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getCCDSkeleton");
    return shape ? shape->desc.ccdSkeleton : KitCCDSkeleton{};
}

KitConvexMesh BulletKit::GetConvexMesh(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getConvexMesh");
    return shape && shape->desc.type == KitShapeType::Convex ? shape->desc.convexMesh : KitConvexMesh{};
}

KitTriangleMesh BulletKit::GetTriangleMesh(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getTriangleMesh");
    return shape && shape->desc.type == KitShapeType::TriangleMesh ? shape->desc.triangleMesh : KitTriangleMesh{};
}

uint32_t BulletKit::GetMeshFlags(KitShape handle) const
{
    ShapeRec* shape = Shape(handle, "getMeshFlags");
    return shape ? shape->desc.meshFlags : 0;
}

} // namespace bulletkit

// If Initialise fails, the kit is destroyed on return. Its destructor sees that it owns none of
// Bullet's hooks and leaves those of a living kit in place.
std::unique_ptr<PhysicsKit> CreateBulletPhysicsKit(const KitSdkDesc& desc)
{
    auto kit = std::make_unique<bulletkit::BulletKit>(desc);
    if (!kit->Initialise())
        return nullptr;
    return kit;
}
