#pragma once
// Internals of the kit over Bullet, shared by its source files in this folder only. Nothing
// outside Platform/PhysicsKit includes this header.
//
// Representation: every actor is one btRigidBody (mass 0 for static actors) whose Bullet
// transform B is the actor pose A times the actor's frame F. F is the mass frame for bodies
// and, for a static actor with one shape, that shape's local pose. The kit shapes are the
// children of a btCompoundShape at F^-1 * local pose, except when an actor has one shape that
// sits exactly at F: then that shape is the body's collision shape itself (the common case,
// which keeps single-shape bodies as cheap as plain Bullet ones).

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletSoftBody/btSoftBody.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bulletkit
{
class BulletKit;
struct SceneRec;

// Slots of one size for the Bullet objects that every step walks (bodies, primitive shapes), cut
// from chunks so that objects made one after another lie side by side in memory. The memory
// comes through Bullet's allocation hooks, like the library's own. Release gives every chunk back;
// every slot must be free by then.
class SlotPool
{
public:
    explicit SlotPool(size_t slotSize) : m_SlotSize((slotSize + 15) & ~size_t(15)) {}
    ~SlotPool() { Release(); }
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;
    void* Allocate();
    void Free(void* slot) { m_Free.push_back(slot); }
    void Release();
    size_t SlotSize() const { return m_SlotSize; }

private:
    size_t m_SlotSize;
    std::vector<void*> m_Chunks;
    std::vector<void*> m_Free;  // the lowest address last: it is taken first
};

// Destroys a Bullet object in place and gives its slot back, or deletes it when it has no pool.
template <class T>
struct PooledDelete
{
    SlotPool* pool = nullptr;
    void operator()(T* object) const
    {
        if (!object)
            return;
        if (!pool)
        {
            delete object;
            return;
        }
        object->~T();
        pool->Free(object);
    }
};
using BodyPtr = std::unique_ptr<btRigidBody, PooledDelete<btRigidBody>>;
using ShapePtr = std::unique_ptr<btCollisionShape, PooledDelete<btCollisionShape>>;
using ConstraintPtr = std::unique_ptr<btTypedConstraint, PooledDelete<btTypedConstraint>>;
// Hinges and six-degree-of-freedom joints have pools of their own, each slot the size of its kind:
// the solver and the island pass read every joint of a scene each step, and a chain of hinges then
// lies as close together as its bodies do.

template <class T, class Deleter = std::default_delete<T>>
class SlotTable
{
public:
    template <class H>
    H Add(std::unique_ptr<T, Deleter> value)
    {
        uint32_t index;
        if (!m_Free.empty())
        {
            index = m_Free.back();
            m_Free.pop_back();
        }
        else
        {
            index = uint32_t(m_Slots.size());
            m_Slots.push_back(Slot());
        }
        Slot& slot = m_Slots[index];
        slot.value = std::move(value);
        H handle;
        handle.index = index;
        handle.generation = slot.generation;
        return handle;
    }
    T* Get(const KitHandle& handle) const
    {
        if (handle.IsNull() || handle.index >= m_Slots.size())
            return nullptr;
        const Slot& slot = m_Slots[handle.index];
        return slot.generation == handle.generation ? slot.value.get() : nullptr;
    }
    T* AtIndex(uint32_t index) const { return index < m_Slots.size() ? m_Slots[index].value.get() : nullptr; }
    void Remove(KitHandle handle)  // by value: the handle often lives in the record removed
    {
        if (!Get(handle))
            return;
        Slot& slot = m_Slots[handle.index];
        slot.value.reset();
        if (++slot.generation == 0)
            slot.generation = 1;
        m_Free.push_back(handle.index);
    }
    size_t Capacity() const { return m_Slots.size(); }

private:
    struct Slot
    {
        uint32_t generation = 1;
        std::unique_ptr<T, Deleter> value;
    };
    std::vector<Slot> m_Slots;
    std::vector<uint32_t> m_Free;
};

struct MeshRec
{
    std::vector<btVector3> points;
    std::vector<int> triangles;
    std::unique_ptr<btTriangleIndexVertexArray> vertexArray;  // triangle meshes
    uint32_t references = 0;
    float innerRadius = 0.0f;  // skeletons: distance from the centroid to the nearest face
};

// A height field's own samples, laid out as Bullet's terrain shape reads them: sample (row, column)
// at column * rows + row (Bullet's x is the row, its z the column). Shapes over the field read
// these heights in place.
struct HeightFieldRec
{
    uint32_t rows = 0;
    uint32_t columns = 0;
    std::vector<short> heights;
    uint32_t references = 0;
};

// The running state of a wheel shape; its settings live in the shape's descriptor.
struct WheelRec
{
    float axleSpeed = 0.0f;  // rad/s
    KitShape contactShape;   // null while the wheel touches nothing
    KitWheelContactData contact;
    // Of the current step, between the ray pass and the force pass.
    float hitDistance = 0.0f;
    btVector3 hitPoint{0, 0, 0};
    btVector3 hitNormal{0, 0, 0};
    // The contact point in the shape's frame of the ray pass: the point reported is carried along
    // with the shape as the body moves in the step after it.
    btVector3 contactInShape{0, 0, 0};
};

struct ShapeRec
{
    KitShape handle;
    KitActor actor;
    KitShapeDesc desc;  // current geometry, flags, group, material, user data and local pose
    // A wheel's bounding sphere, never part of its actor's collision shape.
    ShapePtr bt;
    std::unique_ptr<WheelRec> wheel;  // wheels only
};

// The first cache line (60 bytes, to maxAngularVelocity) holds what each step reads of every
// awake body and touching pair.
struct alignas(64) ActorRec
{
    KitActor handle;
    BodyPtr body;
    ShapeRec* onlyShape = nullptr;  // the shape of a single-shape actor, else null
    bool dynamic = false;  // has a body part (kinematic ones too)
    bool hasKinematicTarget = false;
    // A kinematic body that did not move in the current step: asleep for that step, so that what
    // rests on it can fall asleep. One placed since the step before moved, however far.
    bool stillKinematic = false;
    bool placedSinceStep = false;
    // The frame below is the identity: the actor's pose is its body's, and reading the pose
    // (every awake body, every step) need not read the frame's line.
    bool frameIsIdentity = true;
    uint16_t group = 0;
    uint32_t bodyFlags = 0;
    uint32_t actorFlags = 0;
    uint32_t solverIterations = 4;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float maxAngularVelocity = 7.0f;
    // The second line: the body's frame, read with the body's transform for the actor's pose.
    // Written through SetFrame only, which keeps frameIsIdentity.
    btTransform frame = btTransform::getIdentity();  // F
    // The rest is read when the actor changes or is asked about.
    KitScene scene;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> emptyShape;
    std::vector<KitShape> shapes;
    std::vector<KitJoint> joints;
    void* userData = nullptr;
    float mass = 0.0f;
    btVector3 inertia{0, 0, 0};
    // updateMassFromShapes refused the shapes' centre of mass as too far from the actor, and said
    // so: it says so once until a mass frame from the shapes is taken again (each collider of an
    // activated body asks three or four times).
    bool farMassFrameReported = false;
    float sleepLinear = 0.15f;
    float sleepAngular = 0.14f;
    float ccdMotionThreshold = 0.0f;
    btTransform kinematicTarget = btTransform::getIdentity();  // actor pose A
    KitController controller;  // the controller whose actor this is, if any
    uint32_t bodyEntry = 0;    // its index in the scene's bodies (dynamic actors), a hint
    // Moving bodies over height fields: whether the body's centre was above each field's surface
    // at the end of the last step (keyed by the field's handle), see KeepBodiesAboveHeightFields.
    struct FieldSide
    {
        uint64_t field;
        bool above;
    };
    std::vector<FieldSide> fieldSides;

    void SetFrame(const btTransform& value)
    {
        frame = value;
        frameIsIdentity = value.getOrigin().isZero() && value.getBasis() == btMatrix3x3::getIdentity();
    }
    bool IsKinematic() const { return dynamic && (bodyFlags & kKitBodyKinematic); }
    bool IsMovingBody() const { return dynamic && !(bodyFlags & kKitBodyKinematic); }
};

// What the contact pass needs of an actor for every touching pair, kept in its Bullet object (a
// line the step reads anyway) so that the pass does not visit the actor record: the user index
// holds the bits below, the second user index the material of a single-shape actor's shape (-1
// when the actor has several shapes or none).
enum ContactSummary : int
{
    kSummaryGroupMask = 31,
    kSummaryNoResponse = 1 << 5,
    kSummaryTrigger = 1 << 6,  // a shape of the actor is a trigger
    kSummaryMoving = 1 << 7,   // a dynamic, not kinematic, body
};

// What the broadphase filter needs of a single-shape actor, in its Bullet object's third user
// index (the line the filter reads for the user pointer anyway), so that a pair of such actors is
// decided without visiting their actor and shape records: the shape's group and the bits below.
// -1 (Bullet's default) for an actor with several shapes or none, or a group of 32 or more: the
// filter then reads the records.
enum FilterSummary : int
{
    kFilterGroupMask = 31,
    kFilterDynamic = 1 << 5,      // the actor has a body part
    kFilterTrigger = 1 << 6,      // its shape is a trigger
    kFilterNoCollision = 1 << 7,  // the actor's or the shape's collision is switched off
};

struct MaterialRec
{
    bool alive = false;
    KitMaterialDesc desc;
};

struct JointRec;

struct ClothMeshRec
{
    KitClothMeshData data;
    uint32_t references = 0;
};

// A cloth: a Bullet soft body whose node i is the cloth's vertex i and whose face t its triangle t,
// with links made from the faces (stretching, and bending across each inner edge) at the rest
// lengths of the vertices' rest positions, so that a tear can make them again.
struct ClothRec
{
    KitCloth handle;
    KitScene scene;
    KitClothDesc desc;  // current values, flags, buffers and user data
    std::unique_ptr<btSoftBody> body;
    btSoftBody::Material* bendingMaterial = nullptr;
    bool tearableMesh = false;
    bool sleeping = false;
    float wakeCounter = 0.0f;
    float meanEdgeLength = 0.0f;
    std::vector<btVector3> rest;         // per vertex
    std::vector<uint32_t> parents;       // per vertex: the vertex it was torn off, or itself
    std::vector<float> freeInverseMass;  // per vertex, as it is while not pinned
    struct Attachment
    {
        KitShape shape;
        KitActor actor;
        int node = 0;
        btVector3 local{0, 0, 0};  // in the body's frame
        bool twoWay = false;
        bool tearable = false;
        bool letGo = false;  // torn off in this step
    };
    std::vector<Attachment> attachments;
    std::vector<btVector3> constrainPositions;
    std::vector<btVector3> constrainNormals;
    std::vector<KitClothConstrainCoefficients> coefficients;
    // Static stand-ins for moving bodies the cloth touches without pushing them: Bullet keeps the
    // objects of the step's contacts until the step ends. Reused from step to step.
    std::vector<std::unique_ptr<btCollisionObject>> proxies;
    size_t proxiesUsed = 0;
};

// The world of a scene: contacts are filtered, combined and recorded between the collision
// detection and the solver of each step.
class KitDynamicsWorld : public btDiscreteDynamicsWorld
{
public:
    KitDynamicsWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
                     btCollisionConfiguration* configuration, BulletKit& kit, SceneRec& scene)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration), m_Kit(kit), m_Scene(scene)
    {
    }
    void solveConstraints(btContactSolverInfo& solverInfo) override;

private:
    BulletKit& m_Kit;
    SceneRec& m_Scene;
};

struct OverlapFilter : btOverlapFilterCallback
{
    BulletKit* kit = nullptr;
    SceneRec* scene = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

using PairKey = std::pair<uint64_t, uint64_t>;

// A pair is dormant when no actor of it is awake: Bullet then skips its collision detection,
// so the pair keeps its last state and reports nothing until something wakes up.
struct TouchRec
{
    PairKey key;
    KitActor actor[2];
    std::vector<KitContactPoint> points;
    bool dormant = false;

    void Reset()
    {
        points.clear();
        dormant = false;
    }
    // Another manifold of the same actor pair (compound shapes): its points follow.
    void Merge(const TouchRec& other) { points.insert(points.end(), other.points.begin(), other.points.end()); }
};

struct TriggerRec
{
    PairKey key;
    KitShape trigger, other;
    bool dormant = false;

    void Reset() { dormant = false; }
    void Merge(const TriggerRec&) {}
};

// The pair records of one step in a flat array. A step appends records as it meets pairs, then
// Seal sorts them by key (records of one key keep the order they came in, and fold into the
// first); sealed tables are searched by key. Clear keeps every record's storage, so a step that
// meets the pairs of the step before allocates nothing. Scenes whose pairs ask for no reports
// never append.
template <class Rec>
class PairTable
{
public:
    Rec& Append(const PairKey& key)
    {
        if (m_Count == m_Records.size())
            m_Records.emplace_back();
        if (m_Order.size() < m_Records.size())
            m_Order.resize(m_Records.size());
        Rec& rec = m_Records[m_Count++];
        rec.Reset();
        rec.key = key;
        return rec;
    }
    void Seal()
    {
        if (m_Count < 2)
            return;
        for (size_t i = 0; i < m_Count; ++i)
            m_Order[i] = uint32_t(i);
        std::sort(m_Order.begin(), m_Order.begin() + ptrdiff_t(m_Count), [this](uint32_t x, uint32_t y) {
            return m_Records[x].key < m_Records[y].key || (m_Records[x].key == m_Records[y].key && x < y);
        });
        // m_Order[i] is the record that belongs at i: each cycle is followed once with swaps, so
        // every record keeps its storage. A placed position is marked by m_Order[i] == i.
        for (size_t start = 0; start < m_Count; ++start)
        {
            size_t i = start;
            while (m_Order[i] != start)
            {
                const size_t from = m_Order[i];
                std::swap(m_Records[i], m_Records[from]);
                m_Order[i] = uint32_t(i);
                i = from;
            }
            m_Order[i] = uint32_t(i);
        }
        size_t out = 0;
        for (size_t i = 1; i < m_Count; ++i)
        {
            if (m_Records[i].key == m_Records[out].key)
                m_Records[out].Merge(m_Records[i]);
            else if (++out != i)
                std::swap(m_Records[out], m_Records[i]);
        }
        m_Count = out + 1;
    }
    const Rec* Find(const PairKey& key) const
    {
        const Rec* first = m_Records.data();
        const Rec* last = first + m_Count;
        const Rec* found = std::lower_bound(first, last, key, [](const Rec& rec, const PairKey& k) { return rec.key < k; });
        return found != last && found->key == key ? found : nullptr;
    }
    bool Contains(const PairKey& key) const { return Find(key) != nullptr; }
    template <class Remove>
    void RemoveIf(Remove remove)
    {
        size_t out = 0;
        for (size_t i = 0; i < m_Count; ++i)
            if (!remove(m_Records[i]))
            {
                if (out != i)
                    std::swap(m_Records[out], m_Records[i]);
                ++out;
            }
        m_Count = out;
    }
    void Clear() { m_Count = 0; }
    void Swap(PairTable& other)
    {
        m_Records.swap(other.m_Records);
        m_Order.swap(other.m_Order);
        std::swap(m_Count, other.m_Count);
    }
    bool Empty() const { return m_Count == 0; }
    Rec* begin() { return m_Records.data(); }
    Rec* end() { return m_Records.data() + m_Count; }
    const Rec* begin() const { return m_Records.data(); }
    const Rec* end() const { return m_Records.data() + m_Count; }

private:
    std::vector<Rec> m_Records;  // [0, m_Count) in use
    std::vector<uint32_t> m_Order;
    size_t m_Count = 0;
};

struct SceneRec
{
    KitScene handle;
    KitSceneDesc desc;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<KitDynamicsWorld> world;
    OverlapFilter filter;
    uint32_t collisionRows[32];     // bit j of row i: groups i and j collide
    uint32_t actorPairFlags[32][32];
    std::map<PairKey, uint32_t> shapePairFlags;
    std::vector<MaterialRec> materials;
    KitContactReport* contactReport = nullptr;
    KitTriggerReport* triggerReport = nullptr;
    KitUserNotify* userNotify = nullptr;
    std::vector<KitActor> actors;
    struct BodyEntry
    {
        ActorRec* actor;
        btRigidBody* body;
        // The actor's values that the loops around each step read, copied here (SyncBodyEntry)
        // so that those loops need not visit the actor records, which lie apart.
        float linearDamping = 0.0f;
        float angularDamping = 0.0f;
        float maxAngularVelocity = 7.0f;
        uint32_t solverIterations = 4;
        bool kinematic = false;
        // The body's motion overflowed in a step and was stopped, and that was reported.
        bool overflowReported = false;
    };
    std::vector<BodyEntry> bodies;  // the dynamic actors of `actors`, in the same order
    std::vector<KitJoint> joints;
    // The joints with work around a step (see NeedsStepWork), in the order of `joints`; made
    // again before the next step once a joint came, went or changed what it needs.
    std::vector<KitJoint> steppedJoints;
    bool steppedJointsDirty = false;
    std::vector<KitController> controllers;
    std::vector<KitShape> wheels;
    bool stepPending = false;
    float pendingElapsed = 0.0f;
    // Set when what lets contacts through may have changed: the next step filters the points of
    // every pair again, sleeping ones too.
    bool refilter = false;
    // Pairs of single-shape actors (their Bullet objects' addresses, ordered) that the last
    // refiltering found blocked: Bullet keeps making points for them, which every step removes.
    std::vector<PairKey> blockedPairs;
    // Touching actor pairs that ask for reports and trigger overlaps: of the last step, and
    // gathered during this one.
    PairTable<TouchRec> touching, touchingNow;
    PairTable<TriggerRec> triggers, triggersNow;
    KitContactPair reportPair;  // reused by every contact report
    // Cloths, stepped after the bodies in this order, and what their solver shares.
    std::vector<KitCloth> cloths;
    std::unique_ptr<btSoftBodyWorldInfo> softInfo;
    uint32_t shapeStamp = 0;  // marks the shapes the cloth collision has met (see CollideCloth)
    // The scene's height-field shapes, gathered again when the kit's height-field shape stamp moved.
    std::vector<KitShape> heightFieldShapes;
    uint32_t heightFieldShapesStamp = ~0u;
};

// Shape space transform of a shape inside its Bullet object (F^-1 * local pose).
btTransform ToBt(const KitPose& pose);
KitPose FromBt(const btTransform& transform);
inline btVector3 ToBt(const KitVec3& v) { return btVector3(v.x, v.y, v.z); }
inline KitVec3 FromBt(const btVector3& v) { return KitVec3{float(v.x()), float(v.y()), float(v.z())}; }
inline btQuaternion ToBt(const KitQuat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline KitQuat FromBt(const btQuaternion& q) { return KitQuat{float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

// What a query looks at, for each candidate shape.
struct QueryFilter
{
    uint32_t shapesType = kKitAllShapes;
    uint32_t groups = 0xFFFFFFFFu;
    bool raycast = false;              // skip shapes that refuse raycasts
    const ActorRec* skipActor = nullptr;
};

class BulletKit final : public PhysicsKit
{
public:
    explicit BulletKit(const KitSdkDesc& desc);
    ~BulletKit() override;
    bool Initialise();

#include "Platform/PhysicsKit/PhysicsKitOverrides.inc"
    // Brings the actor's record, then its body's pose and state, near (a hint; changes nothing).
    void PrefetchActor(KitActor actor, int stage) const override;
    AwakeBodyState GetAwakeBodyPose(KitActor actor, KitPose& pose) const override;

    // ---- shared by the source files ----
    ClothRec* Cloth(KitCloth cloth, const char* operation) const;
    // After the bodies of a step (elapsed 0: only the receive buffers are written).
    void StepCloths(SceneRec& scene, float elapsed);
    void ReleaseClothInternal(SceneRec& scene, ClothRec& cloth);
    // The cloths of the scene let go of what is attached to the actor or the shape.
    void DetachClothsFrom(SceneRec& scene, KitActor actor, KitShape shape);
    void Report(KitErrorCode code, const char* message) const;
    SceneRec* Scene(KitScene scene, const char* operation) const;
    ActorRec* Actor(KitActor actor, const char* operation) const;
    ActorRec* Body(KitActor actor, const char* operation) const;  // refuses static actors
    ShapeRec* Shape(KitShape shape, const char* operation) const;
    ActorRec* ActorOf(const btCollisionObject* object) const;
    ShapeRec* ShapeAt(uint32_t index) const { return m_Shapes.AtIndex(index); }
    bool GroupsCollide(const SceneRec& scene, uint16_t group0, uint16_t group1) const;
    bool ShapesMayCollide(const SceneRec& scene, const ShapeRec& a, const ShapeRec& b) const;
    bool ActorsMayCollide(const SceneRec& scene, const ActorRec& a, const ActorRec& b) const;
    void ProcessContacts(SceneRec& scene);
    btTransform ShapeWorldTransform(const ActorRec& actor, const ShapeRec& shape) const;
    // The shape's local pose, with the offset that undoes Bullet's centring of a height field.
    btTransform ShapeLocalTransform(const KitShapeDesc& desc) const;
    void RebuildHeightFieldShapes(KitHeightField field);
    btTransform ActorPose(const ActorRec& actor) const;
    bool ShapePasses(const ActorRec& actor, const ShapeRec& shape, const QueryFilter& filter) const;
    // Calls visit(actor, shape) for every shape whose object's bounds overlap the box.
    template <class Visit>
    void ForEachCandidate(const SceneRec& scene, const btVector3& min, const btVector3& max, const QueryFilter& filter, Visit&& visit) const;
    float MinimumSeparation(const btCollisionShape* queryShape, const btTransform& queryPose, const ActorRec& actor, const ShapeRec& shape) const;
    uint32_t SweepConvex(const SceneRec& scene, const btConvexShape& cast, const btTransform& from, const btVector3& motion,
                         uint32_t flags, uint32_t groups, const ActorRec* skip, KitShape swept, std::vector<KitSweepHit>& out) const;
    uint32_t OverlapShapes(const SceneRec& scene, const btCollisionShape& query, const btTransform& pose, const QueryFilter& filter,
                           std::vector<KitShape>* shapes, bool stopAtFirst) const;
    bool RaycastShape(const ActorRec& actor, const ShapeRec& shape, const btVector3& from, const btVector3& to,
                      float startDistance, float length, KitRaycastHit& hit) const;
    // The nearest shape the segment meets that could touch (not a trigger, collision not switched
    // off); the groups select the shapes' groups.
    bool ClosestSolidHit(const SceneRec& scene, const btVector3& from, const btVector3& to, float length, uint32_t groups,
                         const ActorRec* skip, KitRaycastHit& hit) const;
    void ReleaseJointInternal(JointRec& joint, bool broken);
    void UpdateJointsBeforeStep(SceneRec& scene, float dt);
    void CheckBrokenJoints(SceneRec& scene, float dt);
    void MarkSteppedJointsDirty(const JointRec& joint);
    const std::vector<KitJoint>& SteppedJoints(SceneRec& scene);
    void ReleaseControllersOf(SceneRec& scene);
    // Rays, suspension, tire forces and axles of the scene's wheels, before the bodies integrate.
    void UpdateWheels(SceneRec& scene, float dt);
    // Copies the actor's step values into its entry of the scene's bodies.
    void SyncBodyEntry(ActorRec& actor);
    ShapeRec* Wheel(KitShape wheel, const char* operation) const;

    // Before the tables: the records in them give their objects back to the pools.
    SlotPool m_BodyPool;
    SlotPool m_PrimitiveShapePool;  // boxes, spheres and capsules
    SlotPool m_HingePool;
    SlotPool m_SixDofPool;          // six-degree-of-freedom joints
    SlotTable<SceneRec> m_Scenes;
    SlotTable<ActorRec> m_Actors;
    SlotTable<ShapeRec> m_Shapes;
    SlotTable<MeshRec> m_ConvexMeshes;
    SlotTable<MeshRec> m_TriangleMeshes;
    SlotTable<HeightFieldRec> m_HeightFields;
    // Height-field shapes alive, and a stamp moved whenever one comes or goes.
    uint32_t m_HeightFieldShapeCount = 0;
    uint32_t m_HeightFieldShapeStamp = 0;
    SlotTable<MeshRec> m_Skeletons;
    SlotTable<JointRec> m_Joints;
    SlotTable<ClothMeshRec> m_ClothMeshes;
    SlotTable<ClothRec> m_Cloths;
    struct ControllerRec;
    struct ControllerDelete
    {
        void operator()(ControllerRec* controller) const;
    };
    struct ControllerManagerRec;
    SlotTable<ControllerRec, ControllerDelete> m_Controllers;
    SlotTable<ControllerManagerRec> m_ControllerManagers;

private:
    void ApplySolverParameters(SceneRec& scene);
    ShapePtr BuildShape(const KitShapeDesc& desc);
    void RebuildCollisionShape(ActorRec& actor);
    void ApplyMassProperties(ActorRec& actor);
    void ApplyBodyFlags(ActorRec& actor);
    void UpdateContinuous(ActorRec& actor);
    std::vector<const KitShapeDesc*> ShapeDescsOf(const ActorRec& actor) const;
    // `shapesMass`, when given, gets the shapes' own mass before any scaling, also when it is refused.
    bool ComputeMassFromShapes(const ActorRec& actor, const std::vector<const KitShapeDesc*>& shapes, float density,
                               float totalMass, float& mass, btTransform& massFrame, btVector3& inertia,
                               double* shapesMass = nullptr) const;
    // Whether a touching pair is recorded from step to step: when it asks for contact reports, or
    // when its points never reach the solver (Bullet's manifold has lost them after the step).
    bool PairRecorded(const SceneRec& scene, int summaryA, int summaryB) const;
    // Runs change, which may make pairs of the scene (of `involved` only, when not null) recorded,
    // and records those of them that touched in the last step, as Bullet's manifolds still show:
    // they go on touching rather than begin to.
    template <class Change>
    void ChangeRecording(SceneRec& scene, const ActorRec* involved, Change&& change);
    void ForgetShapeReports(SceneRec& scene, KitShape shape);
    // After anything ContactSummary holds changed.
    void RefreshContactSummary(ActorRec& actor);
    void ForgetActorReports(SceneRec& scene, KitActor actor);
    void ReleaseActorInternal(ActorRec& actor, bool releaseShapes);
    void SetActorPoseInternal(ActorRec& actor, const btTransform& pose);
    void ApplyForce(ActorRec& actor, const btVector3& force, const btVector3* worldPos, int mode, bool wakeUp);
    void ApplyTorque(ActorRec& actor, const btVector3& torque, int mode, bool wakeUp);
    void DeliverReports(SceneRec& scene);
    void StepScene(SceneRec& scene, float elapsed);
    // A height field is a one-sided surface: a body fast enough to pass it within a step, or one
    // that a raised block of samples left underneath, would fall on forever. After each step every
    // moving body whose centre went from above a field's surface to below it is put back on it.
    void KeepBodiesAboveHeightFields(SceneRec& scene, float elapsed);
    void CountHeightFieldShape(int change);

    KitSdkDesc m_Desc;
    bool m_Initialised = false;
    float m_Parameters[kKitParameterCount];
};

struct JointRec
{
    KitJoint handle;
    KitScene scene;
    KitJointDesc desc;
    ConstraintPtr constraint;
    // Stands for the world on the side of a null actor; never in the world itself.
    std::unique_ptr<btEmptyShape> anchorShape;
    std::unique_ptr<btRigidBody> anchor;
    // Forces and torques on body A over the last step (N, N*m), zeroed before each step.
    btJointFeedback feedback;
    // The first body's frame, in that body's centre-of-mass space.
    btTransform frameA = btTransform::getIdentity();
    bool broken = false;
    // Whether the hinge's motor was last switched on (revolute joints).
    bool motorOn = false;
};

// Made in memory from its manager's allocator.
struct BulletKit::ControllerRec
{
    KitController handle;
    KitControllerManager manager;
    KitAllocator* allocator = nullptr;
    KitScene scene;
    KitActor actor;
    KitCapsuleControllerDesc desc;
    bool collision = true;
    std::vector<KitSweepHit> hits;  // scratch of the sweeps of a move
};

struct BulletKit::ControllerManagerRec
{
    KitAllocator* allocator = nullptr;
    std::vector<KitController> controllers;
};

} // namespace bulletkit
