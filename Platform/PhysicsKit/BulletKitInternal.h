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
// The slots of the joint pool hold hinges and six-degree-of-freedom joints: the solver and the
// island pass read every joint of a scene each step.
constexpr size_t kJointSlotSize = std::max(sizeof(btHingeConstraint), sizeof(btGeneric6DofSpring2Constraint));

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
    uint16_t group = 0;
    uint32_t bodyFlags = 0;
    uint32_t actorFlags = 0;
    uint32_t solverIterations = 4;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float maxAngularVelocity = 7.0f;
    // The rest is read when the actor changes or is asked about.
    KitScene scene;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> emptyShape;
    std::vector<KitShape> shapes;
    std::vector<KitJoint> joints;
    void* userData = nullptr;
    btTransform frame = btTransform::getIdentity();  // F
    float mass = 0.0f;
    btVector3 inertia{0, 0, 0};
    float sleepLinear = 0.15f;
    float sleepAngular = 0.14f;
    float ccdMotionThreshold = 0.0f;
    btTransform kinematicTarget = btTransform::getIdentity();  // actor pose A
    KitController controller;  // the controller whose actor this is, if any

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

    bool SetParameter(int parameter, float value) override;
    float GetParameter(int parameter) const override;

    KitScene CreateScene(const KitSceneDesc& desc) override;
    void ReleaseScene(KitScene scene) override;
    void SetGravity(KitScene scene, const KitVec3& gravity) override;
    KitVec3 GetGravity(KitScene scene) const override;
    void SetTiming(KitScene scene, float maxTimestep, uint32_t maxIterations, bool variableStep) override;
    void SetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1, uint32_t flags) override;
    uint32_t GetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1) const override;
    void SetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1, bool collide) override;
    bool GetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1) const override;
    void SetShapePairFlags(KitShape shape0, KitShape shape1, uint32_t flags) override;
    uint32_t GetShapePairFlags(KitShape shape0, KitShape shape1) const override;
    void SetUserContactReport(KitScene scene, KitContactReport* report) override;
    KitContactReport* GetUserContactReport(KitScene scene) const override;
    void SetUserTriggerReport(KitScene scene, KitTriggerReport* report) override;
    KitTriggerReport* GetUserTriggerReport(KitScene scene) const override;
    void SetUserNotify(KitScene scene, KitUserNotify* notify) override;
    KitUserNotify* GetUserNotify(KitScene scene) const override;
    uint32_t GetActorCount(KitScene scene) const override;
    uint32_t GetStaticShapeCount(KitScene scene) const override;
    uint32_t GetJointCount(KitScene scene) const override;
    bool HasAwakeBodies(KitScene scene) const override;

    bool Simulate(KitScene scene, float elapsed) override;
    void FlushStream(KitScene scene) override;
    void FlushCaches(KitScene scene) override;
    bool FetchResults(KitScene scene, bool block) override;

    uint16_t CreateMaterial(KitScene scene, const KitMaterialDesc& desc) override;
    void ReleaseMaterial(KitScene scene, uint16_t index) override;
    bool GetMaterialDesc(KitScene scene, uint16_t index, KitMaterialDesc& out) const override;
    bool LoadMaterialFromDesc(KitScene scene, uint16_t index, const KitMaterialDesc& desc) override;
    void SetMaterialValue(KitScene scene, uint16_t index, KitMaterialValue which, float value) override;
    void SetMaterialDirOfAnisotropy(KitScene scene, uint16_t index, const KitVec3& direction) override;
    void SetMaterialFlags(KitScene scene, uint16_t index, uint32_t flags) override;
    uint32_t GetMaterialFlags(KitScene scene, uint16_t index) const override;
    void SetMaterialFrictionCombineMode(KitScene scene, uint16_t index, int mode) override;
    void SetMaterialRestitutionCombineMode(KitScene scene, uint16_t index, int mode) override;

    bool IsValid(const KitShapeDesc& desc) const override;
    bool IsValid(const KitActorDesc& desc) const override;
    bool IsValid(const KitMaterialDesc& desc) const override;
    bool IsValid(const KitJointDesc& desc) const override;

    KitActor CreateActor(KitScene scene, const KitActorDesc& desc) override;
    void ReleaseActor(KitActor actor) override;
    KitScene GetScene(KitActor actor) const override;
    void* GetUserData(KitActor actor) const override;
    void SetUserData(KitActor actor, void* userData) override;
    bool IsDynamic(KitActor actor) const override;
    uint32_t GetShapeCount(KitActor actor) const override;
    KitShape GetShape(KitActor actor, uint32_t index) const override;
    KitShape CreateShape(KitActor actor, const KitShapeDesc& desc) override;
    void ReleaseShape(KitShape shape) override;
    void SetGroup(KitActor actor, uint16_t group) override;
    uint16_t GetGroup(KitActor actor) const override;
    void RaiseActorFlag(KitActor actor, uint32_t flag) override;
    void ClearActorFlag(KitActor actor, uint32_t flag) override;
    bool ReadActorFlag(KitActor actor, uint32_t flag) const override;

    KitPose GetGlobalPose(KitActor actor) const override;
    void SetGlobalPose(KitActor actor, const KitPose& pose) override;
    void SetGlobalPosition(KitActor actor, const KitVec3& position) override;
    void SetGlobalOrientation(KitActor actor, const KitQuat& rotation) override;
    void MoveGlobalPose(KitActor actor, const KitPose& pose) override;
    void MoveGlobalPosition(KitActor actor, const KitVec3& position) override;
    void MoveGlobalOrientation(KitActor actor, const KitQuat& rotation) override;

    void RaiseBodyFlag(KitActor actor, uint32_t flag) override;
    void ClearBodyFlag(KitActor actor, uint32_t flag) override;
    bool ReadBodyFlag(KitActor actor, uint32_t flag) const override;
    void SetMass(KitActor actor, float mass) override;
    float GetMass(KitActor actor) const override;
    bool UpdateMassFromShapes(KitActor actor, float density, float totalMass) override;
    void SetCMassOffsetLocalPose(KitActor actor, const KitPose& pose) override;
    void SetCMassOffsetLocalPosition(KitActor actor, const KitVec3& position) override;
    void SetCMassOffsetLocalOrientation(KitActor actor, const KitQuat& rotation) override;
    KitPose GetCMassLocalPose(KitActor actor) const override;
    KitVec3 GetCMassGlobalPosition(KitActor actor) const override;
    void SetMassSpaceInertiaTensor(KitActor actor, const KitVec3& inertia) override;
    KitVec3 GetMassSpaceInertiaTensor(KitActor actor) const override;
    void SetLinearDamping(KitActor actor, float damping) override;
    float GetLinearDamping(KitActor actor) const override;
    void SetAngularDamping(KitActor actor, float damping) override;
    float GetAngularDamping(KitActor actor) const override;
    void SetLinearVelocity(KitActor actor, const KitVec3& velocity) override;
    KitVec3 GetLinearVelocity(KitActor actor) const override;
    void SetAngularVelocity(KitActor actor, const KitVec3& velocity) override;
    KitVec3 GetAngularVelocity(KitActor actor) const override;
    void SetMaxAngularVelocity(KitActor actor, float maxVelocity) override;
    float GetMaxAngularVelocity(KitActor actor) const override;
    void SetSleepLinearVelocity(KitActor actor, float threshold) override;
    float GetSleepLinearVelocity(KitActor actor) const override;
    void SetSleepAngularVelocity(KitActor actor, float threshold) override;
    float GetSleepAngularVelocity(KitActor actor) const override;
    void SetSolverIterationCount(KitActor actor, uint32_t count) override;
    uint32_t GetSolverIterationCount(KitActor actor) const override;
    void SetCCDMotionThreshold(KitActor actor, float threshold) override;
    bool IsSleeping(KitActor actor) const override;
    void PrefetchActor(KitActor actor, int stage) const override;
    void WakeUp(KitActor actor, float wakeCounter) override;
    void PutToSleep(KitActor actor) override;
    KitVec3 GetPointVelocity(KitActor actor, const KitVec3& worldPoint) const override;
    KitVec3 GetLocalPointVelocity(KitActor actor, const KitVec3& localPoint) const override;
    void AddForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) override;
    void AddLocalForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) override;
    void AddTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) override;
    void AddLocalTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) override;
    void AddForceAtPos(KitActor actor, const KitVec3& force, const KitVec3& worldPos, int mode, bool wakeUp) override;
    bool SaveBodyToDesc(KitActor actor, KitBodyDesc& out) const override;
    uint32_t LinearSweep(KitActor actor, const KitVec3& motion, uint32_t flags, uint32_t maxHits, KitSweepHit* hits) const override;

    KitActor GetActor(KitShape shape) const override;
    KitShapeType GetType(KitShape shape) const override;
    void* GetUserData(KitShape shape) const override;
    void SetUserData(KitShape shape, void* userData) override;
    void SetFlag(KitShape shape, uint32_t flag, bool value) override;
    bool GetFlag(KitShape shape, uint32_t flag) const override;
    uint32_t GetFlags(KitShape shape) const override;
    void SetGroup(KitShape shape, uint16_t group) override;
    uint16_t GetGroup(KitShape shape) const override;
    void SetMaterial(KitShape shape, uint16_t materialIndex) override;
    uint16_t GetMaterial(KitShape shape) const override;
    void SetLocalPose(KitShape shape, const KitPose& pose) override;
    KitPose GetLocalPose(KitShape shape) const override;
    void SetGlobalPose(KitShape shape, const KitPose& pose) override;
    KitPose GetGlobalPose(KitShape shape) const override;
    KitBounds GetWorldBounds(KitShape shape) const override;
    void SetBoxDimensions(KitShape shape, const KitVec3& halfExtents) override;
    KitVec3 GetBoxDimensions(KitShape shape) const override;
    void SetRadius(KitShape shape, float radius) override;
    float GetRadius(KitShape shape) const override;
    void SetHeight(KitShape shape, float height) override;
    float GetHeight(KitShape shape) const override;
    KitCCDSkeleton GetCCDSkeleton(KitShape shape) const override;
    KitConvexMesh GetConvexMesh(KitShape shape) const override;
    KitTriangleMesh GetTriangleMesh(KitShape shape) const override;
    uint32_t GetMeshFlags(KitShape shape) const override;
    bool Raycast(KitShape shape, const KitRay& ray, float maxDistance, KitRaycastHit& hit) const override;
    bool OverlapSphere(KitShape shape, const KitVec3& center, float radius) const override;

    KitConvexMesh CreateConvexMesh(const KitMeshDesc& desc) override;
    void ReleaseConvexMesh(KitConvexMesh mesh) override;
    KitTriangleMesh CreateTriangleMesh(const KitMeshDesc& desc) override;
    KitConvexMesh CreateConvexMesh(KitStream& cooked) override;
    KitTriangleMesh CreateTriangleMesh(KitStream& cooked) override;
    void ReleaseTriangleMesh(KitTriangleMesh mesh) override;
    KitCCDSkeleton CreateCCDSkeleton(const KitMeshDesc& desc) override;
    void ReleaseCCDSkeleton(KitCCDSkeleton skeleton) override;
    uint32_t GetReferenceCount(KitConvexMesh mesh) const override;
    uint32_t GetReferenceCount(KitTriangleMesh mesh) const override;

    bool RaycastClosestShape(KitScene scene, const KitRay& ray, uint32_t shapesType, KitRaycastHit& hit, uint32_t groups, float maxDistance) const override;
    bool RaycastAnyShape(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance) const override;
    uint32_t RaycastAllShapes(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance, std::vector<KitRaycastHit>& hits) const override;
    uint32_t LinearCapsuleSweep(KitScene scene, const KitCapsule& capsule, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const override;
    uint32_t LinearSphereSweep(KitScene scene, const KitVec3& center, float radius, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const override;
    uint32_t LinearBoxSweep(KitScene scene, const KitOrientedBox& box, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const override;
    uint32_t OverlapSphereShapes(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const override;
    uint32_t OverlapCapsuleShapes(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const override;
    uint32_t OverlapOBBShapes(KitScene scene, const KitOrientedBox& box, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const override;
    uint32_t OverlapAABBShapes(KitScene scene, const KitBounds& bounds, uint32_t shapesType, uint32_t groups, uint32_t maxShapes, KitShape* shapes) const override;
    bool CheckOverlapSphere(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups) const override;
    bool CheckOverlapCapsule(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups) const override;

    KitJoint CreateJoint(KitScene scene, const KitJointDesc& desc) override;
    void ReleaseJoint(KitJoint joint) override;
    bool SaveJointToDesc(KitJoint joint, KitJointDesc& out) const override;
    bool LoadJointFromDesc(KitJoint joint, const KitJointDesc& desc) override;
    int GetJointState(KitJoint joint) const override;
    bool IsJointAlive(KitJoint joint) const override;
    void* GetUserData(KitJoint joint) const override;
    void SetBreakable(KitJoint joint, float maxForce, float maxTorque) override;
    float GetRevoluteAngle(KitJoint joint) const override;
    float GetRevoluteVelocity(KitJoint joint) const override;
    void SetRevoluteLimits(KitJoint joint, const KitJointLimitSoft& low, const KitJointLimitSoft& high) override;
    void SetRevoluteMotor(KitJoint joint, float velocity, float maxForce, bool freeSpin) override;
    void SetRevoluteSpring(KitJoint joint, float spring, float damper, float target) override;
    uint32_t GetRevoluteFlags(KitJoint joint) const override;
    void SetRevoluteFlags(KitJoint joint, uint32_t flags) override;
    void SetD6DriveOrientation(KitJoint joint, const KitQuat& rotation) override;
    void SetD6DriveAngularVelocity(KitJoint joint, const KitVec3& velocity) override;
    void SetD6DrivePosition(KitJoint joint, const KitVec3& position) override;
    void SetD6DriveLinearVelocity(KitJoint joint, const KitVec3& velocity) override;

    void SetSuspensionTravel(KitShape wheel, float travel) override;
    float GetSuspensionTravel(KitShape wheel) const override;
    void SetSuspension(KitShape wheel, const KitSpringDesc& spring) override;
    KitSpringDesc GetSuspension(KitShape wheel) const override;
    void SetLongitudinalTireForceFunction(KitShape wheel, const KitTireFunctionDesc& function) override;
    KitTireFunctionDesc GetLongitudinalTireForceFunction(KitShape wheel) const override;
    void SetLateralTireForceFunction(KitShape wheel, const KitTireFunctionDesc& function) override;
    KitTireFunctionDesc GetLateralTireForceFunction(KitShape wheel) const override;
    void SetInverseWheelMass(KitShape wheel, float inverseMass) override;
    float GetInverseWheelMass(KitShape wheel) const override;
    void SetMotorTorque(KitShape wheel, float torque) override;
    float GetMotorTorque(KitShape wheel) const override;
    void SetBrakeTorque(KitShape wheel, float torque) override;
    float GetBrakeTorque(KitShape wheel) const override;
    void SetSteerAngle(KitShape wheel, float angle) override;
    float GetSteerAngle(KitShape wheel) const override;
    float GetAxleSpeed(KitShape wheel) const override;
    KitShape GetContact(KitShape wheel, KitWheelContactData& contact) const override;

    KitControllerManager CreateControllerManager(KitAllocator* allocator) override;
    void ReleaseControllerManager(KitControllerManager manager) override;
    KitController CreateController(KitControllerManager manager, KitScene scene, const KitCapsuleControllerDesc& desc) override;
    void ReleaseController(KitController controller) override;
    uint32_t Move(KitController controller, const KitVec3& displacement, uint32_t groups, float minDistance, float sharpness) override;
    KitExtendedVec3 GetPosition(KitController controller) const override;
    void SetPosition(KitController controller, const KitExtendedVec3& position) override;
    KitActor GetActor(KitController controller) const override;
    void SetControllerRadius(KitController controller, float radius) override;
    void SetControllerHeight(KitController controller, float height) override;
    void SetStepOffset(KitController controller, float offset) override;
    void SetCollision(KitController controller, bool enabled) override;
    void ReportSceneChanged(KitController controller) override;

    KitClothMesh CreateClothMesh(KitStream& cooked) override;
    void ReleaseClothMesh(KitClothMesh mesh) override;
    uint32_t GetReferenceCount(KitClothMesh mesh) const override;
    KitCloth CreateCloth(KitScene scene, const KitClothDesc& desc) override;
    void ReleaseCloth(KitScene scene, KitCloth cloth) override;
    uint32_t GetClothCount(KitScene scene) const override;
    KitCloth GetCloth(KitScene scene, uint32_t index) const override;
    KitClothMesh GetClothMesh(KitCloth cloth) const override;
    void* GetUserData(KitCloth cloth) const override;
    void SetFlags(KitCloth cloth, uint32_t flags) override;
    uint32_t GetFlags(KitCloth cloth) const override;
    void SetClothValue(KitCloth cloth, KitClothValue which, float value) override;
    float GetClothValue(KitCloth cloth, KitClothValue which) const override;
    void SetGroup(KitCloth cloth, uint16_t group) override;
    void SetExternalAcceleration(KitCloth cloth, const KitVec3& acceleration) override;
    KitVec3 GetExternalAcceleration(KitCloth cloth) const override;
    bool IsSleeping(KitCloth cloth) const override;
    void WakeUp(KitCloth cloth, float wakeCounter) override;
    void PutToSleep(KitCloth cloth) override;
    void AddDirectedForceAtPos(KitCloth cloth, const KitVec3& position, const KitVec3& force, float radius, int mode) override;
    void AttachToShape(KitCloth cloth, KitShape shape, uint32_t flags) override;
    void DetachFromShape(KitCloth cloth, KitShape shape) override;
    uint32_t GetNumberOfParticles(KitCloth cloth) const override;
    void SetPositions(KitCloth cloth, const void* positions, uint32_t strideBytes) override;
    void SetConstrainPositions(KitCloth cloth, const void* positions, uint32_t strideBytes) override;
    void SetConstrainNormals(KitCloth cloth, const void* normals, uint32_t strideBytes) override;
    void SetConstrainCoefficients(KitCloth cloth, const KitClothConstrainCoefficients* coefficients, uint32_t strideBytes) override;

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
    ShapeRec* Wheel(KitShape wheel, const char* operation) const;

    // Before the tables: the records in them give their objects back to the pools.
    SlotPool m_BodyPool;
    SlotPool m_PrimitiveShapePool;  // boxes, spheres and capsules
    SlotPool m_JointPool;           // hinges and six-degree-of-freedom joints
    SlotTable<SceneRec> m_Scenes;
    SlotTable<ActorRec> m_Actors;
    SlotTable<ShapeRec> m_Shapes;
    SlotTable<MeshRec> m_ConvexMeshes;
    SlotTable<MeshRec> m_TriangleMeshes;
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
    bool ComputeMassFromShapes(const ActorRec& actor, const std::vector<const KitShapeDesc*>& shapes, float density,
                               float totalMass, float& mass, btTransform& massFrame, btVector3& inertia) const;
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
