#pragma once
// The physics world: one rigid-body kit SDK per process with a main scene (stepped at the fixed
// step) and a holding scene (never stepped; parked actors of inactive bodies), and the global
// manager (class 55, manager slot 10) that holds the world settings and drives the frame: restore
// true poses before the fixed steps, the fixed step itself (simulate, blocking fetch, write-back
// parents first, report dispatch), interpolation, the zero-time step and the world reset after a
// level change.
//
// Main thread only. Every operation that needs the SDK does nothing while there is none (the SDK
// failed to start, or the class is not initialized).

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/LinkedList.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <memory>
#include <vector>

class Collider;
class PhysicMaterial;
class Ray;
class Rigidbody;
struct RaycastHit;

// ---- Seams until the kit factory, the clock and the managers of the frame services are wired ----

// The factory InitializePhysics creates the SDK with; null restores the Bullet kit. Tests put the
// recording or a failing kit here before the class initializes.
void SetPhysicsKitFactory(PhysicsKitFactory factory);

// What the physics world reads of the time manager: the fixed step (seconds), the current fixed
// time and frame time (seconds since start, double), the frame's delta (seconds). By default the
// time manager in slot 7 answers (a fixed step of 0.02 s and times of 0 while there is none); tests
// put a clock of their own here.
struct PhysicsTimeSource
{
    float (*getFixedDeltaTime)();
    double (*getFixedTime)();
    double (*getFrameTime)();
    float (*getDeltaTime)();
};
void SetPhysicsTimeSource(const PhysicsTimeSource* source);
float GetPhysicsFixedDeltaTime();
double GetPhysicsFixedTime();
double GetPhysicsFrameTime();
float GetPhysicsDeltaTime();

// ---- Process-wide world ----

// The class's initialize and clean-up callbacks: create the SDK and the scenes, and release them.
void InitializePhysics();
void CleanupPhysics();

PhysicsKit* GetPhysicsSDK();
KitScene GetMainScene();
// The cloth scene a new skinned cloth joins: the first empty slot gets a scene made like the main
// scene; a scene without cloths is taken at once; otherwise the one with the fewest particles, the
// earlier on ties. Null without an SDK.
KitScene AllocateClothScene();
// The processor count that sizes the cloth-scene table when the scenes are made (0: the machine's);
// one processor gives one scene, more give four each, at most 32.
void SetClothProcessorCount(unsigned count);
size_t GetClothSceneSlotCount();
KitScene GetClothSceneSlot(size_t index);
// The character controllers' manager, from InitializePhysics to CleanupPhysics.
KitControllerManager GetControllerManager();
KitScene GetHoldingScene();

// One per rigid body that interpolates or extrapolates, while its actor is in the main scene.
// Made and freed by the body; the manager only links it.
struct InterpolationNode
{
    explicit InterpolationNode(Rigidbody* owner) : link(this), body(owner) {}

    ListNode<InterpolationNode> link;
    // World pose before the last fixed step.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity;
    Rigidbody* body;
    // Non-zero: not blended until the next fixed step (the body was placed from outside).
    int skip = 1;
};

// ---- Report queues, filled during the kit's fetch and emptied by the dispatch after write-back ----

struct TriggerRecord
{
    int status;  // KitTriggerStatus
    Collider* trigger;
    Collider* other;
    // The records outlive a zero-time step: the dispatch skips objects destroyed meanwhile.
    SInt32 triggerID;
    SInt32 otherID;
};

struct ContactPointRecord
{
    Collider* colliderA;
    Collider* colliderB;
    Vector3f point;
    Vector3f normal;
};

struct ContactRecord
{
    UInt32 events;         // KitContactEvents
    UInt8 secondSide;      // set while delivered to body B's side
    Rigidbody* bodyA;
    Rigidbody* bodyB;
    Collider* colliderA;   // of the first shape of each actor
    Collider* colliderB;
    Vector3f relativeVelocity;  // A minus B; a static actor counts as at rest
    std::vector<ContactPointRecord> points;
    // Of body A, body B, collider A and collider B, for the same check as the trigger records'.
    SInt32 instanceIDs[4];
};

struct BrokenJointRecord
{
    float impulse;
    SInt32 jointInstanceID;
};

// One row of the layer collision matrix: bit j set when this layer collides with layer j.
struct LayerCollisionRow
{
    UInt32 bits = 0xFFFFFFFFu;
};
template<>
struct SerializeTraits<LayerCollisionRow>
{
    static const char* GetTypeString() { return "UInt32"; }
    template<class TransferFunction>
    static void Transfer(LayerCollisionRow& data, TransferFunction& transfer) { transfer.TransferBasicData(data.bits); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};

// What RaycastQuery answers: the any-hit ray of the lens-flare occlusion test.
struct PhysicsRaycastQuery
{
    const Ray* ray;
    float maxDistance;
    int layerMask;
};

class PhysicsManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PhysicsManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicsManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    // Gravity, the layer matrix and the default material into the main scene; the mode is ignored.
    void CompleteLoad(int mode) override;
    void Reset() override;

    // The frame loop's hooks.
    void ResetInterpolatedTransforms();
    void UpdateCloth();
    void FixedStep() override;
    void Interpolate();
    void RecreateSceneIfEmpty();
    // Does the ray hit anything in the layers of the mask within the distance (+infinity allowed)?
    bool RaycastAny(const Ray& ray, float maxDistance, int layerMask);
    void StepWithZeroTime();

    void BeforeFixedSteps() override { ResetInterpolatedTransforms(); }
    void BeforeRender() override { UpdateCloth(); }
    void AfterFixedSteps() override { Interpolate(); }
    void AfterWorldDestroyed() override { RecreateSceneIfEmpty(); }
    bool RaycastQuery(void* query) override;
    void WhileTimeStopped() override { StepWithZeroTime(); }

    // ---- Settings ----
    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    int GetSolverIterationCount() const { return m_SolverIterationCount; }
    // Clamped to 1..100; nothing without an SDK.
    void SetSolverIterationCount(int count);
    // Kept in the SDK only: the bounce threshold negated, the sleep speeds squared. Setters do
    // nothing without an SDK; the getters then answer 0 (minimum penetration: 1).
    float GetBounceThreshold() const;
    void SetBounceThreshold(float threshold);
    float GetSleepVelocity() const;
    void SetSleepVelocity(float velocity);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float velocity);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMinPenetrationForPenalty() const;
    void SetMinPenetrationForPenalty(float penetration);
    bool GetRaycastsHitTriggers() const { return m_RaycastsHitTriggers; }
    void SetRaycastsHitTriggers(bool hit) { m_RaycastsHitTriggers = hit; }
    // False while the manager itself writes poses into transforms.
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    // Whether the write-back is placing this body's Transform at the pose of its awake, simulated
    // actor: the body's own transform-changed handler then has nothing to do.
    bool IsWritingBack(const Rigidbody& body) const { return m_WritingBackBody == &body; }
    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicMaterial> material);
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }
    // Resolves the default material and copies it into kit material 0.
    void ApplyDefaultMaterial();
    UInt32 GetLayerCollisionRow(int layer) const;

    // ---- Filtering ----
    // Layers 0..31; otherwise "layer numbers must be between 0 and 32" and nothing changes.
    void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;
    // Both colliders need a kit shape; lost when either shape is rebuilt.
    void IgnoreCollision(Collider& a, Collider& b, bool ignore);

    // ---- Scene queries of the main scene (PhysicsQueries.cpp); main thread only ----
    // Directions are unit length. A maximum distance of +infinity reaches any distance for rays and
    // 1,000,000 m for sweeps. A collider takes part when its game object's layer bit is set in the
    // mask. The "All" answers and OverlapSphere's live in lists that the next query of the same
    // kind overwrites; their order is the kit's.
    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, int layerMask);
    bool RaycastTest(const Ray& ray, float maxDistance, int layerMask) { return RaycastAny(ray, maxDistance, layerMask); }
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, int layerMask);
    // The capsule runs between the centres p0 and p1. At most 128 hits for the "All" form.
    bool CapsuleCast(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction, float maxDistance, RaycastHit& hit,
                     int layerMask);
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& p0, const Vector3f& p1, float radius, const Vector3f& direction,
                                                  float maxDistance, int layerMask);
    // Colliders whose shape overlaps the sphere, one entry per shape.
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, int layerMask);
    bool CheckSphere(const Vector3f& center, float radius, int layerMask);
    bool CheckCapsule(const Vector3f& p0, const Vector3f& p1, float radius, int layerMask);

    // ---- Rigid-body ordering and interpolation ----
    // Bucket = depth, 63 for deeper bodies (logged from 63 on); the link goes to the bucket's tail.
    void AddToDepthBucket(int depth, ListNode<Rigidbody>& link);
    void AddToInterpolationList(InterpolationNode& node) { m_InterpolationList.PushBack(node.link); }

    // ---- Reports ----
    std::vector<TriggerRecord>& GetTriggerQueue() { return m_TriggerQueue; }
    std::vector<ContactRecord>& GetContactQueue() { return m_ContactQueue; }
    std::vector<BrokenJointRecord>& GetBrokenJointQueue() { return m_BrokenJointQueue; }
    void DispatchTriggers();
    void DispatchContacts();
    void DispatchBrokenJoints();

    // Makes the main and holding scenes (the holding scene only once) with their fixed set-up.
    static void CreateScene();

    static void InitializeClass() { InitializePhysics(); }
    static void CleanupClass() { CleanupPhysics(); }

private:
    struct ReportObjects;

    void ApplyLayerCollisionMatrix();
    void SetTransformMessagesEnabled(bool enabled);
    void InstallReportObjects();
    void RemoveReportObjects();
    void WriteBackBodies();

    Vector3f m_Gravity;
    bool m_RaycastsHitTriggers = true;
    bool m_TransformMessagesEnabled = true;
    const Rigidbody* m_WritingBackBody = nullptr;
    // Where each node's write-back read in the last write-back, in its order: the next one fetches
    // these some bodies ahead without following the nodes' links. Only fetched, never read
    // through: a body gone or moved since costs a useless fetch, nothing else.
    struct WriteBackLines
    {
        const void* body = nullptr;        // its link, game object reference, actor and flag
        const void* gameObject = nullptr;  // its component list and message mask
        const void* components = nullptr;
        const void* transform = nullptr;
        KitActor actor;  // for the kit's own look-ahead, which checks it
    };
    std::vector<WriteBackLines> m_WriteBackLines;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial = nullptr;
    std::vector<Collider*> m_OverlapResults;
    std::vector<TriggerRecord> m_TriggerQueue;
    std::vector<ContactRecord> m_ContactQueue;
    std::vector<BrokenJointRecord> m_BrokenJointQueue;
    int m_SolverIterationCount = 6;
    std::vector<SInt32> m_ColliderClassIDs;
    List<InterpolationNode> m_InterpolationList;
    float m_SmoothedFrameTime = 0.0f;
    List<Rigidbody> m_DepthBuckets[64];
    std::vector<LayerCollisionRow> m_LayerCollisionMatrix;
    std::unique_ptr<ReportObjects> m_ReportObjects;
};

// The manager in slot 10, or null.
PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

int RegisterClass_PhysicsManager();
