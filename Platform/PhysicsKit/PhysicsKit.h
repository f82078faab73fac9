#pragma once
// The rigid-body kit: SDK, scenes, actors, shapes, materials, meshes, joints, character
// controllers, contact and trigger reports and scene queries, in the kit's own terms. The
// engine's physics code talks only to this interface; BulletPhysicsKit.h builds it over Bullet
// and RecordingPhysicsKit.h is a recording stand-in without any simulation.
//
// Units: metres, kilograms, seconds, radians. Poses are rigid (unit quaternion + position).
// Threads: one kit is used from one thread at a time (the main thread). Ray queries (scene and
// single-shape) and OverlapAABBShapes only read, and may run on several threads at once while
// nothing steps or edits the scene; the other queries are main-thread only. One widening for
// cloth: scenes that hold only cloths (no actors) may each be driven from a thread of their own,
// several scenes at once, while the main thread waits for them and makes no other call: their
// gravity set, their cloths listed and read, their cloths' external acceleration set, and the
// scene stepped (Simulate, FlushStream, FetchResults). The handle tables are then only read and
// each scene writes only its own records and its cloths' receive buffers; errors are reported on
// the calling thread, so the error stream must take reports from several threads.
//
// Objects are named by handles carrying a generation: a released object's handle fails every
// later call (the call is refused, reported through the error stream, and answers a default).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct KitVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    bool operator==(const KitVec3&) const = default;
};

struct KitQuat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    bool operator==(const KitQuat&) const = default;
};

struct KitPose
{
    KitQuat rotation;
    KitVec3 position;
    bool operator==(const KitPose&) const = default;
};

// World-space axis-aligned box.
struct KitBounds
{
    KitVec3 min, max;
};

// index 0 with generation 0 is the null handle of every kind.
struct KitHandle
{
    uint32_t index = 0;
    uint32_t generation = 0;
    bool IsNull() const { return generation == 0; }
    uint64_t Key() const { return (uint64_t(generation) << 32) | index; }
    bool operator==(const KitHandle&) const = default;
};
struct KitScene : KitHandle {};
struct KitActor : KitHandle {};
struct KitShape : KitHandle {};
struct KitJoint : KitHandle {};
struct KitController : KitHandle {};
struct KitControllerManager : KitHandle {};
struct KitConvexMesh : KitHandle {};
struct KitTriangleMesh : KitHandle {};
struct KitCCDSkeleton : KitHandle {};
struct KitCloth : KitHandle {};
struct KitClothMesh : KitHandle {};
struct KitHeightField : KitHandle {};

// ---- SDK -----------------------------------------------------------------------------------

// The interface version an engine asks for when it creates the SDK.
constexpr uint32_t kPhysicsKitVersion = 0x02080300;

// Numbered world parameters (getParameter / setParameter). Numbers 0..kKitParameterCount-1 are
// accepted; the ones below act, the others are only kept.
enum KitParameter : int
{
    kKitParamSkinWidth = 1,                    // allowed penetration, m (default 0.025)
    kKitParamDefaultSleepLinVelSquared = 2,    // (m/s)^2 of new bodies (default 0.15^2)
    kKitParamDefaultSleepAngVelSquared = 3,    // (rad/s)^2 of new bodies (default 0.14^2)
    kKitParamBounceThreshold = 4,              // negated speed below which nothing bounces (default -2)
    kKitParamMaxAngularVelocity = 7,           // rad/s of new bodies (default 7)
    kKitParamContinuousCD = 8,                 // non-zero: shapes with CCD skeletons sweep (default 0)
    kKitParamCCDEpsilon = 73,                  // m (default 0.01)
    kKitParameterCount = 100
};

// Codes of error reports.
enum KitErrorCode : int
{
    kKitErrorInvalidParameter = 1,
    kKitErrorInvalidOperation = 2,
    kKitErrorOutOfMemory = 3,
    kKitErrorInternal = 4,
    kKitErrorAssertion = 5,
    kKitDebugInfo = 205,
    kKitDebugWarning = 206,
};

// Receives the kit's errors and warnings; called on the thread that made the failing call.
class KitErrorStream
{
public:
    virtual ~KitErrorStream() = default;
    virtual void ReportError(KitErrorCode code, const char* message, const char* file, int line) = 0;
    // Answer true to go on (the kit never stops the process itself).
    virtual bool ReportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void Print(const char* message) = 0;
};

// Every allocation the kit (and the library under it) makes goes through this while the SDK
// lives. Alignment is a power of two, at least 16. May be called from any thread.
class KitAllocator
{
public:
    virtual ~KitAllocator() = default;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Free(void* memory) = 0;
};

struct KitSdkDesc
{
    uint32_t version = kPhysicsKitVersion;
    KitAllocator* allocator = nullptr;      // null: the C library heap
    KitErrorStream* errorStream = nullptr;  // null: reports are dropped
};

// ---- Flags and value sets ------------------------------------------------------------------

enum KitBodyFlags : uint32_t
{
    kKitBodyDisableGravity = 1,
    kKitBodyFrozenPosX = 2,
    kKitBodyFrozenPosY = 4,
    kKitBodyFrozenPosZ = 8,
    kKitBodyFrozenRotX = 16,
    kKitBodyFrozenRotY = 32,
    kKitBodyFrozenRotZ = 64,
    kKitBodyFrozen = 126,
    kKitBodyKinematic = 0x80,
};

enum KitActorFlags : uint32_t
{
    kKitActorDisableCollision = 1,  // no contacts with anything; queries still see the shapes
    kKitActorDisableResponse = 2,   // contacts are reported but do not push
    kKitActorForceConeFriction = 0x20,  // kept; the friction model is always the kit's own
};

enum KitShapeFlags : uint32_t
{
    kKitShapeTriggerOnEnter = 1,
    kKitShapeTriggerOnLeave = 2,
    kKitShapeTriggerOnStay = 4,
    kKitShapeTrigger = 7,            // any of the three makes the shape a trigger
    kKitShapeDisableRaycasting = 0x40,
    kKitShapeDisableCollision = 0x80,
    kKitShapeDynamicDynamicCCD = 0x2000,
};

// Pair flags of actor groups (setActorGroupPairFlags): which contact events get reported.
enum KitContactEvents : uint32_t
{
    kKitNotifyOnStartTouch = 2,
    kKitNotifyOnEndTouch = 4,
    kKitNotifyOnTouch = 8,
};

// Shape pair flags (setShapePairFlags).
enum KitShapePairFlags : uint32_t
{
    kKitIgnorePair = 1,
};

enum KitTriggerStatus : uint32_t
{
    kKitTriggerOnEnter = 1,
    kKitTriggerOnLeave = 2,
    kKitTriggerOnStay = 4,
};

enum KitMaterialFlags : uint32_t
{
    kKitMaterialAnisotropic = 1,
    kKitMaterialDisableFriction = 16,
};

// Combine modes of friction and restitution; a touching pair uses the larger of its two modes.
enum KitCombineMode : int
{
    kKitCombineAverage = 0,
    kKitCombineMin = 1,
    kKitCombineMultiply = 2,
    kKitCombineMax = 3,
};

enum KitForceMode : int
{
    kKitForce = 0,           // N, acts over the next step
    kKitImpulse = 1,         // N*s, changes the velocity at once
    kKitVelocityChange = 2,  // m/s, mass ignored, at once
    kKitSmoothImpulse = 3,   // impulse spread over the next step
    kKitSmoothVelocityChange = 4,
    kKitAcceleration = 5,    // m/s^2, mass ignored, acts over the next step
};

// Which shapes a query considers.
enum KitShapesType : uint32_t
{
    kKitStaticShapes = 1,
    kKitDynamicShapes = 2,  // shapes of dynamic and kinematic actors
    kKitAllShapes = 3,
};

enum KitSweepFlags : uint32_t
{
    kKitSweepStatics = 1,
    kKitSweepDynamics = 2,
    kKitSweepAllHits = 8,  // without it only the first hit is reported
};

// Collision flags of a character-controller move.
enum KitControllerFlags : uint32_t
{
    kKitControllerSides = 1,
    kKitControllerUp = 2,
    kKitControllerDown = 4,
};

// How a wheel reads its slips. Without a flag the slip is a ratio (longitudinal: wheel surface
// speed minus ground speed over the ground speed) or an angle in radians (lateral); with it the
// slip is that velocity difference itself, m/s.
enum KitWheelFlags : uint32_t
{
    kKitWheelInputLateralSlipVelocity = 2,
    kKitWheelInputLongitudinalSlipVelocity = 4,
};

// ---- Descriptors ---------------------------------------------------------------------------

enum class KitShapeType : int
{
    Sphere = 1,
    Box = 2,
    Capsule = 3,
    Wheel = 4,
    Convex = 5,
    TriangleMesh = 6,
    HeightField = 7,
};

// A tire force function: from (0, 0) the curve rises to (extremumSlip, extremumValue), falls to
// (asymptoteSlip, asymptoteValue) and stays flat beyond; the force is the curve's value times the
// stiffness factor, N. Valid when finite, 0 < extremumSlip < asymptoteSlip and the values and the
// factor are not negative.
struct KitTireFunctionDesc
{
    float extremumSlip = 1.0f;
    float extremumValue = 0.02f;
    float asymptoteSlip = 2.0f;
    float asymptoteValue = 0.01f;
    float stiffnessFactor = 1000000.0f;
    bool operator==(const KitTireFunctionDesc&) const = default;
};

// A spring: N/m, N*s/m, and the target (the suspension's rest point: 0 fully extended, 1 fully
// compressed). Spring and damper must not be negative.
struct KitSpringDesc
{
    float spring = 0.0f;
    float damper = 0.0f;
    float targetValue = 0.0f;
    bool operator==(const KitSpringDesc&) const = default;
};

// The wheel part of a wheel shape (type Wheel; `radius` is the wheel's). The wheel hangs from the
// shape's origin down the shape's -Y axis by up to suspensionTravel, rolls about the shape's X
// axis and points along its Z axis turned by the steer angle (rad) about Y. Torques in N*m.
struct KitWheelDesc
{
    float suspensionTravel = 1.0f;  // m, >= 0
    KitSpringDesc suspension;
    KitTireFunctionDesc longitudinal;
    KitTireFunctionDesc lateral;
    float inverseWheelMass = 1.0f;  // 1/kg, > 0
    uint32_t wheelFlags = 0;        // KitWheelFlags
    float motorTorque = 0.0f;
    float brakeTorque = 0.0f;       // >= 0
    float steerAngle = 0.0f;
};

// What a wheel touches: world contact point and normal, the tire's longitudinal and lateral
// directions, the suspension's force along the normal (N) and the two slips (see KitWheelFlags).
struct KitWheelContactData
{
    KitVec3 contactPoint;
    KitVec3 contactNormal;
    KitVec3 longitudinalDirection;
    KitVec3 lateralDirection;
    float contactForce = 0.0f;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float contactPosition = 0.0f;  // m from the wheel's origin to its centre along -Y
};

// A height field's samples: rows x columns of them, sample (row, column) at index
// row * columns + column, sampleStride bytes apart. A sample is 4 bytes: the signed 16-bit height,
// then the material byte of the cell's first triangle (bit 7: the tessellation flag, kept), then
// that of its second triangle. Cell (r, c) is split on its (r, c)-(r + 1, c + 1) diagonal.
struct KitHeightFieldDesc
{
    uint32_t rows = 0;       // >= 2
    uint32_t columns = 0;    // >= 2
    uint32_t format = 0;     // kKitHeightFieldS16Materials, the only one
    uint32_t sampleStride = 4;
    const void* samples = nullptr;
    float verticalExtent = 0.0f;       // kept
    float thickness = 0.0f;            // kept
    float convexEdgeThreshold = 0.0f;  // kept
    uint32_t flags = 0;                // kept
};
enum : uint32_t
{
    kKitHeightFieldS16Materials = 0,
};

// One shape of an actor. Only the geometry fields of `type` are read. Capsules stand along
// their local Y axis; `height` is the distance between the two hemisphere centres. A wheel is a
// ray, not a solid: it takes no part in contacts, mass or queries.
struct KitShapeDesc
{
    KitShapeType type = KitShapeType::Box;
    KitPose localPose;            // relative to the actor
    uint32_t flags = 0;           // KitShapeFlags
    uint16_t group = 0;           // collision group 0..31
    uint16_t materialIndex = 0;
    float density = 1.0f;         // kg/m^3 when the actor's mass follows its shapes
    float mass = -1.0f;           // > 0: this shape's mass instead of density x volume
    void* userData = nullptr;
    KitCCDSkeleton ccdSkeleton;   // null: no continuous collision for this shape
    KitVec3 dimensions;           // box half extents, >= 0
    float radius = 0.0f;          // sphere and capsule, > 0
    float height = 0.0f;          // capsule, >= 0
    uint32_t capsuleFlags = 0;    // kept
    KitConvexMesh convexMesh;     // convex
    KitTriangleMesh triangleMesh; // triangle mesh (static or kinematic actors only: refused on others)
    uint32_t meshFlags = 0;       // kept (bit 0: smooth sphere collisions)
    // Height field (static or kinematic actors only): sample (row, column) of height h sits at the
    // shape's local (row * rowScale, h * heightScale, column * columnScale).
    KitHeightField heightField;
    float heightScale = 1.0f;     // finite
    float rowScale = 1.0f;        // > 0
    float columnScale = 1.0f;     // > 0
    uint16_t materialIndexHighBits = 0;  // kept
    uint16_t holeMaterial = 0;           // kept
    KitWheelDesc wheel;           // wheel
};

// The moving part of an actor. A body whose mass is 0 takes mass, centre of mass and inertia
// from its shapes with the actor's density; a positive mass with zero inertia takes the shapes'
// mass distribution scaled to that mass.
struct KitBodyDesc
{
    KitPose massLocalPose;            // centre of mass and inertia axes, actor space
    KitVec3 massSpaceInertia;         // kg*m^2 about the mass axes
    float mass = 0.0f;
    KitVec3 linearVelocity;           // of the centre of mass, world
    KitVec3 angularVelocity;          // world
    float wakeUpCounter = 0.4f;       // s awake at least; 0 creates it asleep
    float linearDamping = 0.0f;       // 1/s, >= 0
    float angularDamping = 0.05f;     // 1/s, >= 0
    float maxAngularVelocity = -1.0f; // < 0: the SDK default
    float sleepLinearVelocity = -1.0f;  // < 0: the SDK default
    float sleepAngularVelocity = -1.0f; // < 0: the SDK default
    uint32_t solverIterationCount = 4;  // 1..255
    uint32_t flags = 0;                 // KitBodyFlags
};

struct KitActorDesc
{
    KitPose globalPose;
    const KitBodyDesc* body = nullptr;  // null: a static actor
    std::vector<KitShapeDesc> shapes;
    float density = 0.0f;               // > 0 needed when the body's mass follows its shapes
    uint16_t group = 0;                 // actor group of the contact report pair flags, 0..31
    uint32_t flags = 0;                 // KitActorFlags
    void* userData = nullptr;
};

struct KitSceneDesc
{
    KitVec3 gravity{0.0f, -9.81f, 0.0f};
    float maxTimestep = 1.0f / 60.0f;  // kept: simulate() always advances exactly the time given
    uint32_t maxIterations = 8;        // kept
};

struct KitMaterialDesc
{
    float dynamicFriction = 0.0f;
    float staticFriction = 0.0f;
    float restitution = 0.0f;          // 0..1
    float dynamicFrictionV = 0.0f;     // along the direction of anisotropy
    float staticFrictionV = 0.0f;
    KitVec3 dirOfAnisotropy{1.0f, 0.0f, 0.0f};  // shape space, unit length when anisotropic
    uint32_t flags = 0;                // KitMaterialFlags
    int frictionCombineMode = kKitCombineAverage;
    int restitutionCombineMode = kKitCombineAverage;
};

// Material properties that can be set one by one.
enum class KitMaterialValue : int
{
    DynamicFriction,
    StaticFriction,
    Restitution,
    DynamicFrictionV,
    StaticFrictionV,
};

// Cooked geometry. Triangles are index triples into the points, counter-clockwise seen from
// outside (the front side of a triangle mesh).
struct KitMeshDesc
{
    std::vector<KitVec3> points;
    std::vector<uint32_t> triangles;
};

// ---- Cooking -------------------------------------------------------------------------------

// The byte stream cooking writes into and mesh creation reads from (the engine's MemoryStream).
// Reads past the data read nothing and leave the destination as it was.
class KitStream
{
public:
    virtual ~KitStream() = default;
    virtual void ReadBuffer(void* destination, uint32_t size) = 0;
    virtual KitStream& StoreBuffer(const void* source, uint32_t size) = 0;
};

enum KitCookFlags : uint32_t
{
    kKitCookFlipNormals = 1,    // triangle meshes: every triangle's winding reversed
    kKitCook16BitIndices = 2,   // triangle meshes: indices are 16-bit
    kKitCookComputeConvex = 4,  // convex meshes: the hull is computed from the points
};

struct KitTriangleMeshCookDesc
{
    uint32_t numVertices = 0;
    uint32_t numTriangles = 0;
    uint32_t pointStrideBytes = 12;    // three floats a point
    uint32_t triangleStrideBytes = 6;  // three indices a triangle
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = kKitCook16BitIndices;
    float convexEdgeThreshold = 0.001f;  // kept
};

struct KitConvexMeshCookDesc
{
    uint32_t numVertices = 0;
    uint32_t pointStrideBytes = 12;
    const void* points = nullptr;
    uint32_t flags = kKitCookComputeConvex;
};

// Writes the cooked form into the stream; false, writing nothing, for a description the kit
// cannot use (no points, strides too small, an index past the points, triangles of a convex mesh
// without kKitCookComputeConvex). Needs no kit: any thread, several at once.
bool KitCookTriangleMesh(const KitTriangleMeshCookDesc& desc, KitStream& stream);
bool KitCookConvexMesh(const KitConvexMeshCookDesc& desc, KitStream& stream);
// Reads one cooked mesh of the kind back; false for anything the cooking did not write.
bool KitReadCookedTriangleMesh(KitStream& stream, KitMeshDesc& mesh);
bool KitReadCookedConvexMesh(KitStream& stream, KitMeshDesc& mesh);

// ---- Joints --------------------------------------------------------------------------------

enum class KitJointType : int
{
    Revolute = 0,
    Distance = 1,
    D6 = 2,
};

enum KitJointState : int
{
    kKitJointUnbound = 0,
    kKitJointSimulating = 1,
    kKitJointBroken = 2,
};

enum KitD6Motion : int
{
    kKitMotionLocked = 0,
    kKitMotionLimited = 1,
    kKitMotionFree = 2,
};

struct KitJointLimitSoft
{
    float value = 0.0f;        // m or rad
    float restitution = 0.0f;  // 0..1
    float spring = 0.0f;
    float damping = 0.0f;
};

struct KitJointDrive
{
    int driveType = 0;  // 1 position, 2 velocity, 3 both
    float spring = 0.0f;
    float damping = 0.0f;
    float forceLimit = 3.4028235e38f;
};

struct KitRevoluteDesc
{
    KitJointLimitSoft low, high;  // limit angles, rad; low <= high
    float motorVelocity = 0.0f;   // rad/s
    float motorForce = 0.0f;      // >= 0
    bool motorFreeSpin = false;
    float spring = 0.0f, damper = 0.0f, springTarget = 0.0f;
    uint32_t flags = 0;           // 1 limit enabled, 2 motor enabled, 4 spring enabled
};

struct KitDistanceDesc
{
    float minDistance = 0.0f, maxDistance = 0.0f;  // m, min <= max
    float spring = 0.0f, damper = 0.0f, springTarget = 0.0f;
    uint32_t flags = 0;  // 1 max enforced, 2 min enforced, 4 spring enabled
};

struct KitD6Desc
{
    int xMotion = kKitMotionFree, yMotion = kKitMotionFree, zMotion = kKitMotionFree;
    int swing1Motion = kKitMotionFree, swing2Motion = kKitMotionFree, twistMotion = kKitMotionFree;
    KitJointLimitSoft linearLimit, swing1Limit, swing2Limit, twistLow, twistHigh;
    KitJointDrive xDrive, yDrive, zDrive, swingDrive, twistDrive, slerpDrive;
    KitVec3 drivePosition, driveLinearVelocity, driveAngularVelocity;
    KitQuat driveOrientation;
    uint32_t flags = 0;  // 1 slerp drive
    // Handed through and kept; the joints over Bullet do not project.
    int projectionMode = 0;             // 0 none, 1 point-minimum-distance, 2 linear-minimum-distance
    float projectionDistance = 0.1f;    // m, >= 0
    float projectionAngle = 0.0872f;    // rad, >= 0
};

// Frames: for each actor slot a local anchor, axis (joint primary axis) and normal (reference
// direction perpendicular to the axis), in that actor's space; for a null actor, world space.
struct KitJointDesc
{
    KitJointType type = KitJointType::D6;
    KitActor actor[2];
    KitVec3 localAnchor[2];
    KitVec3 localAxis[2]{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    KitVec3 localNormal[2]{{1.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    float maxForce = 3.4028235e38f;   // N; the joint breaks above it
    float maxTorque = 3.4028235e38f;  // N*m
    void* userData = nullptr;
    KitRevoluteDesc revolute;
    KitDistanceDesc distance;
    KitD6Desc d6;
};

// ---- Character controllers ----

// A world position kept in double precision, so that controllers far from the origin still move
// by small steps.
struct KitExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    bool operator==(const KitExtendedVec3&) const = default;
};

struct KitControllerShapeHit
{
    KitController controller;
    KitShape shape;
    KitExtendedVec3 worldPosition;
    KitVec3 worldNormal;
    KitVec3 direction;   // unit direction of the move
    float length = 0.0f; // length of the move
};

// A controller's move that met another controller.
struct KitControllersHit
{
    KitController controller;
    KitController other;
};

enum KitControllerAction : int
{
    kKitControllerActionNone = 0,
    kKitControllerActionPush = 1,  // kept: controllers never push what they hit
};

// Called during a move, on its thread. A report may release the moving controller; the move then
// ends at once.
class KitControllerHitReport
{
public:
    virtual ~KitControllerHitReport() = default;
    virtual KitControllerAction OnShapeHit(const KitControllerShapeHit& hit) = 0;
    virtual KitControllerAction OnControllerHit(const KitControllersHit& hit) = 0;
};

enum KitAxis : int
{
    kKitAxisX = 0,
    kKitAxisY = 1,
    kKitAxisZ = 2,
};

// An upright capsule moved by sweeps, not simulated.
struct KitCapsuleControllerDesc
{
    KitExtendedVec3 position;    // centre of the capsule, world
    int upDirection = kKitAxisY; // only world Y is accepted
    float radius = 0.5f;         // > 0
    float height = 1.0f;         // between the hemisphere centres, > 0
    float slopeLimit = 0.707f;   // cosine of the steepest walkable slope, 0..1
    float skinWidth = 0.1f;      // >= 0
    float stepOffset = 0.5f;     // >= 0
    uint32_t interactionFlag = 2;  // kept
    int climbingMode = 1;          // kept
    uint16_t group = 0;
    void* userData = nullptr;    // of the controller's shape
    KitControllerHitReport* callback = nullptr;
};

// ---- Reports -------------------------------------------------------------------------------

struct KitContactPoint
{
    KitShape shape[2];   // the touching shapes, of actor[0] and actor[1]
    KitVec3 position;    // world
    KitVec3 normal;      // world, from actor[1] towards actor[0]
    float separation = 0.0f;  // m, negative when penetrating
};

struct KitContactPair
{
    KitActor actor[2];
    void* actorUserData[2]{nullptr, nullptr};
    std::vector<KitContactPoint> points;  // empty for end-of-touch reports
};

// Report objects are called during fetchResults on its thread; the handles stay valid for the
// call. They must not change the scene (queue what they learn instead).
class KitContactReport
{
public:
    virtual ~KitContactReport() = default;
    virtual void OnContactNotify(const KitContactPair& pair, uint32_t events) = 0;
};

class KitTriggerReport
{
public:
    virtual ~KitTriggerReport() = default;
    virtual void OnTrigger(KitShape triggerShape, KitShape otherShape, uint32_t status) = 0;
};

class KitUserNotify
{
public:
    virtual ~KitUserNotify() = default;
    // Answer true to have the kit release the broken joint right after the call.
    virtual bool OnJointBreak(float breakingImpulse, KitJoint joint) = 0;
};

// ---- Queries -------------------------------------------------------------------------------

struct KitRay
{
    KitVec3 origin;
    KitVec3 direction;  // unit length
};

struct KitRaycastHit
{
    KitShape shape;
    KitVec3 worldImpact;
    KitVec3 worldNormal;
    uint32_t faceID = 0;      // triangle index on triangle meshes, else 0
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f; // barycentric weights of the triangle's second and third vertex
};

struct KitSweepHit
{
    KitShape hitShape;
    KitShape sweptShape;      // the swept shape of an actor sweep, null otherwise
    float t = 0.0f;           // fraction of the motion, 0..1
    KitVec3 point;
    KitVec3 normal;
    uint32_t faceID = 0;
};

struct KitCapsule
{
    KitVec3 p0, p1;  // the two hemisphere centres
    float radius = 0.0f;
};

struct KitOrientedBox
{
    KitVec3 center;
    KitVec3 extents;  // half extents
    KitQuat rotation;
};

// ---- Cloth ---------------------------------------------------------------------------------

// Bits of a cloth's flag word.
enum KitClothFlags : uint32_t
{
    kKitClothPressure = 0x1,          // the pressure pushes the cloth's volume outwards
    kKitClothStatic = 0x2,            // not simulated: the vertices stay where they are
    kKitClothDisableCollision = 0x4,  // touches no shape
    kKitClothSelfCollision = 0x8,
    kKitClothGravity = 0x20,          // the scene's gravity acts
    kKitClothBending = 0x40,          // bending stiffness acts
    kKitClothDamping = 0x100,         // the damping coefficient acts
    kKitClothCollisionTwoWay = 0x200, // the cloth pushes the bodies it touches; without it they only push it
    kKitClothTearable = 0x1000,       // edges stretched past the tear factor split (needs a tearable mesh)
};

enum KitClothMeshFlags : uint32_t
{
    kKitClothMesh16BitIndices = 0x2,
    kKitClothMeshTearable = 0x100,  // cloths made from it may tear
};

// Flags of AttachToShape.
enum KitClothAttachmentFlags : uint32_t
{
    kKitClothAttachmentTwoWay = 0x1,    // the cloth pulls the body too; otherwise the vertices only follow it
    kKitClothAttachmentTearable = 0x2,  // the attachment lets go when stretched past the attachment tear factor
};

// What a cloth mesh is cooked from: points (floats x, y, z at the stride) and triangles (index
// triples at the stride, 16-bit with kKitClothMesh16BitIndices, else 32-bit).
struct KitClothMeshDesc
{
    uint32_t numVertices = 0;
    uint32_t numTriangles = 0;
    uint32_t pointStrideBytes = 12;
    uint32_t triangleStrideBytes = 6;
    const void* points = nullptr;
    const void* triangles = nullptr;
    uint32_t flags = 0;  // KitClothMeshFlags
};

// The cooked cloth mesh as the kit reads it back.
struct KitClothMeshData
{
    std::vector<KitVec3> points;
    std::vector<uint32_t> triangles;
    uint32_t flags = 0;
};

// Writes the cooked form; false, writing nothing, without points or triangles, for strides too
// small, an index past the points or more than 65535 points with 16-bit indices. Any thread.
bool KitCookClothMesh(const KitClothMeshDesc& desc, KitStream& stream);
bool KitReadCookedClothMesh(KitStream& stream, KitClothMeshData& mesh);

// The buffers the kit writes a cloth's state into at every FetchResults of its scene (and at
// nothing else): positions and normals (floats x, y, z at their strides) of the current vertices,
// their count, the triangle indices (16-bit with flag 1, else 32-bit) and their count, and for
// each vertex the vertex it was torn off (itself for the original ones) and that count. Each array
// takes at most its maximum; a null array or count pointer is skipped. The memory stays the
// caller's and must live as long as the cloth.
struct KitClothReceiveBuffers
{
    void* positions = nullptr;
    uint32_t positionStrideBytes = 12;
    void* normals = nullptr;
    uint32_t normalStrideBytes = 12;
    uint32_t maxVertices = 0;
    uint32_t* numVertices = nullptr;
    void* indices = nullptr;
    uint32_t indexStrideBytes = 2;
    uint32_t maxIndices = 0;
    uint32_t* numIndices = nullptr;
    void* parentIndices = nullptr;
    uint32_t parentIndexStrideBytes = 2;
    uint32_t maxParentIndices = 0;
    uint32_t* numParentIndices = nullptr;
    uint32_t flags = 0;  // 1: 16-bit indices and parent indices
};

// A cloth. Vertices are given in world space by the mesh; the pose is applied to them at creation.
// Stiffnesses, damping, friction and the attachment response lie in 0..1, pressure and the
// collision response are not negative; thickness and density above 0; the tear factors at least 1
// (an edge tears when stretched past tearFactor times its rest
// length: one of its corners splits, the triangles on the far side taking a new vertex after the
// last, and tearing stops when a buffer or a 16-bit index would overflow; a tearable attachment lets
// go when an edge of its vertex is stretched past attachmentTearFactor times its rest length). The
// response coefficients only switch on and off: two-way collision and attachments push bodies fully.
struct KitClothDesc
{
    KitClothMesh clothMesh;
    KitPose globalPose;
    float thickness = 0.01f;
    float selfCollisionThickness = 0.0f;
    float density = 1.0f;              // kg per square metre of the rest mesh
    float bendingStiffness = 1.0f;
    float stretchingStiffness = 1.0f;
    float dampingCoefficient = 0.5f;
    float friction = 0.5f;
    float pressure = 1.0f;
    float tearFactor = 1.5f;
    float collisionResponseCoefficient = 0.2f;
    float attachmentResponseCoefficient = 0.2f;
    float attachmentTearFactor = 1.5f;
    uint32_t solverIterations = 5;     // 1..255
    KitVec3 externalAcceleration;      // m/s^2, added to gravity
    float wakeUpCounter = 0.4f;        // s awake at least after creation
    float sleepLinearVelocity = -1.0f; // m/s; < 0: the SDK's default (0.15)
    KitClothReceiveBuffers meshData;
    uint16_t collisionGroup = 0;
    uint32_t flags = kKitClothGravity; // KitClothFlags
    void* userData = nullptr;
};

// Values of a live cloth set one by one (same ranges as the descriptor). Density cannot change.
enum class KitClothValue : int
{
    Thickness,
    SelfCollisionThickness,
    BendingStiffness,
    StretchingStiffness,
    DampingCoefficient,
    Friction,
    Pressure,
    TearFactor,
    CollisionResponseCoefficient,
    AttachmentResponseCoefficient,
    AttachmentTearFactor,
    Density,  // read only
};

// One skinned vertex's limits (16 bytes): how far (m) it may move from its constraint position;
// the other three are kept.
struct KitClothConstrainCoefficients
{
    float maxDistance = 0.0f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.0f;
    float collisionSphereDistance = 0.0f;
};
static_assert(sizeof(KitClothConstrainCoefficients) == 16, "one coefficient record is 16 bytes");

// ---- The kit -------------------------------------------------------------------------------

class PhysicsKit
{
public:
    virtual ~PhysicsKit() = default;

    // SDK parameters. setParameter refuses numbers outside 0..kKitParameterCount-1 and
    // non-finite values.
    virtual bool SetParameter(int parameter, float value) = 0;
    virtual float GetParameter(int parameter) const = 0;

    // Scenes. Releasing a scene releases everything in it.
    virtual KitScene CreateScene(const KitSceneDesc& desc) = 0;
    virtual void ReleaseScene(KitScene scene) = 0;
    virtual void SetGravity(KitScene scene, const KitVec3& gravity) = 0;
    virtual KitVec3 GetGravity(KitScene scene) const = 0;
    virtual void SetTiming(KitScene scene, float maxTimestep, uint32_t maxIterations, bool variableStep) = 0;
    virtual void SetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1, uint32_t flags) = 0;
    virtual uint32_t GetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1) const = 0;
    // Shape groups 0..31; symmetric. Every pair collides in a new scene.
    virtual void SetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1, bool collide) = 0;
    virtual bool GetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1) const = 0;
    virtual void SetShapePairFlags(KitShape shape0, KitShape shape1, uint32_t flags) = 0;
    virtual uint32_t GetShapePairFlags(KitShape shape0, KitShape shape1) const = 0;
    virtual void SetUserContactReport(KitScene scene, KitContactReport* report) = 0;
    virtual KitContactReport* GetUserContactReport(KitScene scene) const = 0;
    virtual void SetUserTriggerReport(KitScene scene, KitTriggerReport* report) = 0;
    virtual KitTriggerReport* GetUserTriggerReport(KitScene scene) const = 0;
    virtual void SetUserNotify(KitScene scene, KitUserNotify* notify) = 0;
    virtual KitUserNotify* GetUserNotify(KitScene scene) const = 0;
    virtual uint32_t GetActorCount(KitScene scene) const = 0;
    virtual uint32_t GetStaticShapeCount(KitScene scene) const = 0;
    virtual uint32_t GetJointCount(KitScene scene) const = 0;
    // Whether a body of the scene is awake (kinematic bodies always are); when none is, no body
    // moved in the last step.
    virtual bool HasAwakeBodies(KitScene scene) const = 0;

    // Stepping: simulate() advances the scene by exactly `elapsed` seconds in one step (0 runs
    // collision detection only); fetchResults() then blocks until it is done and calls the
    // report objects, on the calling thread, before it returns. Both are refused while a step
    // is pending or no step is pending, respectively.
    virtual bool Simulate(KitScene scene, float elapsed) = 0;
    virtual void FlushStream(KitScene scene) = 0;
    virtual void FlushCaches(KitScene scene) = 0;
    virtual bool FetchResults(KitScene scene, bool block) = 0;

    // Materials. Index 0 exists in every new scene (friction 0.5, restitution 0); indices of
    // released materials are used again. Shapes naming a missing index use material 0.
    virtual uint16_t CreateMaterial(KitScene scene, const KitMaterialDesc& desc) = 0;  // 0xFFFF refused
    virtual void ReleaseMaterial(KitScene scene, uint16_t index) = 0;
    virtual bool GetMaterialDesc(KitScene scene, uint16_t index, KitMaterialDesc& out) const = 0;
    virtual bool LoadMaterialFromDesc(KitScene scene, uint16_t index, const KitMaterialDesc& desc) = 0;
    virtual void SetMaterialValue(KitScene scene, uint16_t index, KitMaterialValue which, float value) = 0;
    virtual void SetMaterialDirOfAnisotropy(KitScene scene, uint16_t index, const KitVec3& direction) = 0;
    virtual void SetMaterialFlags(KitScene scene, uint16_t index, uint32_t flags) = 0;
    virtual uint32_t GetMaterialFlags(KitScene scene, uint16_t index) const = 0;
    virtual void SetMaterialFrictionCombineMode(KitScene scene, uint16_t index, int mode) = 0;
    virtual void SetMaterialRestitutionCombineMode(KitScene scene, uint16_t index, int mode) = 0;

    // Descriptor checks: what the create calls refuse.
    virtual bool IsValid(const KitShapeDesc& desc) const = 0;
    virtual bool IsValid(const KitActorDesc& desc) const = 0;
    virtual bool IsValid(const KitMaterialDesc& desc) const = 0;
    virtual bool IsValid(const KitJointDesc& desc) const = 0;

    // Actors. createActor refuses invalid descriptors (null handle, an error report).
    virtual KitActor CreateActor(KitScene scene, const KitActorDesc& desc) = 0;
    virtual void ReleaseActor(KitActor actor) = 0;
    virtual KitScene GetScene(KitActor actor) const = 0;
    virtual void* GetUserData(KitActor actor) const = 0;
    virtual void SetUserData(KitActor actor, void* userData) = 0;
    virtual bool IsDynamic(KitActor actor) const = 0;  // has a body (kinematic ones too)
    virtual uint32_t GetShapeCount(KitActor actor) const = 0;
    virtual KitShape GetShape(KitActor actor, uint32_t index) const = 0;
    virtual KitShape CreateShape(KitActor actor, const KitShapeDesc& desc) = 0;
    virtual void ReleaseShape(KitShape shape) = 0;
    virtual void SetGroup(KitActor actor, uint16_t group) = 0;
    virtual uint16_t GetGroup(KitActor actor) const = 0;
    virtual void RaiseActorFlag(KitActor actor, uint32_t flag) = 0;
    virtual void ClearActorFlag(KitActor actor, uint32_t flag) = 0;
    virtual bool ReadActorFlag(KitActor actor, uint32_t flag) const = 0;

    // Poses. set* places the actor at once; move* (kinematic bodies) sets the target reached
    // by the end of the next step, pushing what lies in between.
    virtual KitPose GetGlobalPose(KitActor actor) const = 0;
    virtual void SetGlobalPose(KitActor actor, const KitPose& pose) = 0;
    virtual void SetGlobalPosition(KitActor actor, const KitVec3& position) = 0;
    virtual void SetGlobalOrientation(KitActor actor, const KitQuat& rotation) = 0;
    virtual void MoveGlobalPose(KitActor actor, const KitPose& pose) = 0;
    virtual void MoveGlobalPosition(KitActor actor, const KitVec3& position) = 0;
    virtual void MoveGlobalOrientation(KitActor actor, const KitQuat& rotation) = 0;

    // Bodies (refused on static actors).
    virtual void RaiseBodyFlag(KitActor actor, uint32_t flag) = 0;
    virtual void ClearBodyFlag(KitActor actor, uint32_t flag) = 0;
    virtual bool ReadBodyFlag(KitActor actor, uint32_t flag) const = 0;
    virtual void SetMass(KitActor actor, float mass) = 0;
    virtual float GetMass(KitActor actor) const = 0;
    // density > 0: shapes' volumes x density, then scaled to totalMass when that is > 0;
    // density 0: the shapes' distribution scaled to totalMass. Trigger shapes do not count.
    virtual bool UpdateMassFromShapes(KitActor actor, float density, float totalMass) = 0;
    // The mass UpdateMassFromShapes(actor, density, 0) would give: the solid shapes' volumes x
    // density (infinity past the float range), 0 when no shape gives mass. Changes nothing.
    virtual float GetMassFromShapes(KitActor actor, float density) const = 0;
    virtual void SetCMassOffsetLocalPose(KitActor actor, const KitPose& pose) = 0;
    virtual void SetCMassOffsetLocalPosition(KitActor actor, const KitVec3& position) = 0;
    virtual void SetCMassOffsetLocalOrientation(KitActor actor, const KitQuat& rotation) = 0;
    virtual KitPose GetCMassLocalPose(KitActor actor) const = 0;
    virtual KitVec3 GetCMassGlobalPosition(KitActor actor) const = 0;
    virtual void SetMassSpaceInertiaTensor(KitActor actor, const KitVec3& inertia) = 0;
    virtual KitVec3 GetMassSpaceInertiaTensor(KitActor actor) const = 0;
    virtual void SetLinearDamping(KitActor actor, float damping) = 0;
    virtual float GetLinearDamping(KitActor actor) const = 0;
    virtual void SetAngularDamping(KitActor actor, float damping) = 0;
    virtual float GetAngularDamping(KitActor actor) const = 0;
    virtual void SetLinearVelocity(KitActor actor, const KitVec3& velocity) = 0;
    virtual KitVec3 GetLinearVelocity(KitActor actor) const = 0;
    virtual void SetAngularVelocity(KitActor actor, const KitVec3& velocity) = 0;
    virtual KitVec3 GetAngularVelocity(KitActor actor) const = 0;
    virtual void SetMaxAngularVelocity(KitActor actor, float maxVelocity) = 0;
    virtual float GetMaxAngularVelocity(KitActor actor) const = 0;
    virtual void SetSleepLinearVelocity(KitActor actor, float threshold) = 0;
    virtual float GetSleepLinearVelocity(KitActor actor) const = 0;
    virtual void SetSleepAngularVelocity(KitActor actor, float threshold) = 0;
    virtual float GetSleepAngularVelocity(KitActor actor) const = 0;
    virtual void SetSolverIterationCount(KitActor actor, uint32_t count) = 0;
    virtual uint32_t GetSolverIterationCount(KitActor actor) const = 0;
    virtual void SetCCDMotionThreshold(KitActor actor, float threshold) = 0;
    virtual bool IsSleeping(KitActor actor) const = 0;
    // A hint, for loops over many actors, that the actor's state is read soon: stage 0 brings the
    // kit's record of the actor near, stage 1 (called once stage 0 has had time) what the record
    // leads to. Changes nothing; an invalid actor is ignored silently.
    virtual void PrefetchActor(KitActor, int) const {}
    // For loops over many bodies, in one look-up: whether the body sleeps, and when it does not,
    // its global pose (as GetGlobalPose) and whether it is kinematic. kKitBodyNotFound, with
    // nothing reported and the pose untouched, for anything that is not a body: the single
    // queries then answer and report as they do.
    enum AwakeBodyState
    {
        kKitBodyNotFound = -1,
        kKitBodyAsleep = 0,
        kKitBodyAwake = 1,
        kKitBodyAwakeKinematic = 2
    };
    virtual AwakeBodyState GetAwakeBodyPose(KitActor actor, KitPose& pose) const
    {
        if (IsSleeping(actor))
            return kKitBodyAsleep;
        pose = GetGlobalPose(actor);
        return ReadBodyFlag(actor, kKitBodyKinematic) ? kKitBodyAwakeKinematic : kKitBodyAwake;
    }
    virtual void WakeUp(KitActor actor, float wakeCounter) = 0;
    virtual void PutToSleep(KitActor actor) = 0;
    // Velocity of a world point / of a point in actor space, world.
    virtual KitVec3 GetPointVelocity(KitActor actor, const KitVec3& worldPoint) const = 0;
    virtual KitVec3 GetLocalPointVelocity(KitActor actor, const KitVec3& localPoint) const = 0;
    // Forces: world vectors, local ones in actor space; a force at a position is world.
    virtual void AddForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) = 0;
    virtual void AddLocalForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) = 0;
    virtual void AddTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) = 0;
    virtual void AddLocalTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) = 0;
    virtual void AddForceAtPos(KitActor actor, const KitVec3& force, const KitVec3& worldPos, int mode, bool wakeUp) = 0;
    // The whole body state (mass, mass frame, inertia, velocities, damping, thresholds, flags,
    // sleep state) for creating the same body elsewhere.
    virtual bool SaveBodyToDesc(KitActor actor, KitBodyDesc& out) const = 0;
    // Sweeps every convex shape of the actor along `motion` (world); the actor's own shapes
    // are never hit. Answers the number of hits written (at most maxHits, nearest first).
    virtual uint32_t LinearSweep(KitActor actor, const KitVec3& motion, uint32_t flags, uint32_t maxHits, KitSweepHit* hits) const = 0;

    // Shapes.
    virtual KitActor GetActor(KitShape shape) const = 0;
    virtual KitShapeType GetType(KitShape shape) const = 0;
    virtual void* GetUserData(KitShape shape) const = 0;
    virtual void SetUserData(KitShape shape, void* userData) = 0;
    virtual void SetFlag(KitShape shape, uint32_t flag, bool value) = 0;
    virtual bool GetFlag(KitShape shape, uint32_t flag) const = 0;
    virtual uint32_t GetFlags(KitShape shape) const = 0;
    virtual void SetGroup(KitShape shape, uint16_t group) = 0;
    virtual uint16_t GetGroup(KitShape shape) const = 0;
    virtual void SetMaterial(KitShape shape, uint16_t materialIndex) = 0;
    virtual uint16_t GetMaterial(KitShape shape) const = 0;
    virtual void SetLocalPose(KitShape shape, const KitPose& pose) = 0;
    virtual KitPose GetLocalPose(KitShape shape) const = 0;
    // A shape of a static actor moves the static geometry; a shape of a body sets the local
    // pose that puts it there.
    virtual void SetGlobalPose(KitShape shape, const KitPose& pose) = 0;
    virtual KitPose GetGlobalPose(KitShape shape) const = 0;
    virtual KitBounds GetWorldBounds(KitShape shape) const = 0;
    virtual void SetBoxDimensions(KitShape shape, const KitVec3& halfExtents) = 0;
    virtual KitVec3 GetBoxDimensions(KitShape shape) const = 0;
    virtual void SetRadius(KitShape shape, float radius) = 0;  // sphere and capsule
    virtual float GetRadius(KitShape shape) const = 0;
    virtual void SetHeight(KitShape shape, float height) = 0;  // capsule
    virtual float GetHeight(KitShape shape) const = 0;
    virtual KitCCDSkeleton GetCCDSkeleton(KitShape shape) const = 0;
    virtual KitConvexMesh GetConvexMesh(KitShape shape) const = 0;
    virtual KitTriangleMesh GetTriangleMesh(KitShape shape) const = 0;
    virtual uint32_t GetMeshFlags(KitShape shape) const = 0;
    // The ray against this shape alone; maxDistance finite.
    virtual bool Raycast(KitShape shape, const KitRay& ray, float maxDistance, KitRaycastHit& hit) const = 0;
    virtual bool OverlapSphere(KitShape shape, const KitVec3& center, float radius) const = 0;

    // Meshes. Convex meshes hold the hull of the points; triangle meshes keep the triangles.
    // Skeletons are closed convex meshes used by continuous collision.
    virtual KitConvexMesh CreateConvexMesh(const KitMeshDesc& desc) = 0;
    virtual void ReleaseConvexMesh(KitConvexMesh mesh) = 0;
    virtual KitTriangleMesh CreateTriangleMesh(const KitMeshDesc& desc) = 0;
    virtual void ReleaseTriangleMesh(KitTriangleMesh mesh) = 0;
    // The same from a stream the cooking functions wrote; null (reported) for anything else.
    virtual KitConvexMesh CreateConvexMesh(KitStream& cooked) = 0;
    virtual KitTriangleMesh CreateTriangleMesh(KitStream& cooked) = 0;
    virtual KitCCDSkeleton CreateCCDSkeleton(const KitMeshDesc& desc) = 0;
    virtual void ReleaseCCDSkeleton(KitCCDSkeleton skeleton) = 0;
    virtual uint32_t GetReferenceCount(KitConvexMesh mesh) const = 0;
    virtual uint32_t GetReferenceCount(KitTriangleMesh mesh) const = 0;

    // Height fields: created from a descriptor (null, reported, when it does not describe one);
    // a block of rows firstRow .. and columns firstColumn .. replaced in place from samples laid out
    // row by row, rowStride bytes apart (shapes over the field follow at once); reloaded whole from a
    // descriptor, possibly of another size; released once no shape uses it. The height range covers
    // every sample.
    virtual KitHeightField CreateHeightField(const KitHeightFieldDesc& desc) = 0;
    virtual bool ReplaceHeightFieldBlock(KitHeightField field, uint32_t firstRow, uint32_t firstColumn, uint32_t rows,
                                         uint32_t columns, const void* samples, uint32_t rowStride) = 0;
    virtual bool LoadHeightField(KitHeightField field, const KitHeightFieldDesc& desc) = 0;
    virtual void ReleaseHeightField(KitHeightField field) = 0;
    virtual bool GetHeightFieldRange(KitHeightField field, int16_t& lowest, int16_t& highest) const = 0;
    virtual uint32_t GetReferenceCount(KitHeightField field) const = 0;

    // Scene queries. groups: bit g selects shape group g. Rays skip shapes flagged
    // kKitShapeDisableRaycasting. maxDistance is finite.
    virtual bool RaycastClosestShape(KitScene scene, const KitRay& ray, uint32_t shapesType, KitRaycastHit& hit, uint32_t groups, float maxDistance) const = 0;
    virtual bool RaycastAnyShape(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance) const = 0;
    // Every shape the ray crosses, in no particular order; one hit per shape.
    virtual uint32_t RaycastAllShapes(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance, std::vector<KitRaycastHit>& hits) const = 0;
    // Sweeps the shape from its place along `motion`; hits nearest first.
    virtual uint32_t LinearCapsuleSweep(KitScene scene, const KitCapsule& capsule, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const = 0;
    virtual uint32_t LinearSphereSweep(KitScene scene, const KitVec3& center, float radius, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const = 0;
    virtual uint32_t LinearBoxSweep(KitScene scene, const KitOrientedBox& box, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const = 0;
    // Shapes whose geometry overlaps; each shape once.
    virtual uint32_t OverlapSphereShapes(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const = 0;
    virtual uint32_t OverlapCapsuleShapes(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const = 0;
    virtual uint32_t OverlapOBBShapes(KitScene scene, const KitOrientedBox& box, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const = 0;
    // Shapes whose world bounds overlap the box, at most maxShapes.
    virtual uint32_t OverlapAABBShapes(KitScene scene, const KitBounds& bounds, uint32_t shapesType, uint32_t groups, uint32_t maxShapes, KitShape* shapes) const = 0;
    virtual bool CheckOverlapSphere(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups) const = 0;
    virtual bool CheckOverlapCapsule(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups) const = 0;

    // Joints. createJoint refuses invalid descriptors and actors of other scenes. A joint whose
    // actor is released goes with it (state broken, handle stale). After each step a joint whose
    // constraint force exceeds maxForce or whose torque (about its anchor) exceeds maxTorque is
    // disabled (state broken) and reported to the notify object with the force (or torque) that
    // broke it, in the units of its limit.
    virtual KitJoint CreateJoint(KitScene scene, const KitJointDesc& desc) = 0;
    virtual void ReleaseJoint(KitJoint joint) = 0;
    virtual bool SaveJointToDesc(KitJoint joint, KitJointDesc& out) const = 0;
    virtual bool LoadJointFromDesc(KitJoint joint, const KitJointDesc& desc) = 0;
    virtual int GetJointState(KitJoint joint) const = 0;
    // Whether the handle still names a joint (false after its release, its actor's release or a
    // break the notify object let the kit release); never reports.
    virtual bool IsJointAlive(KitJoint joint) const = 0;
    virtual void* GetUserData(KitJoint joint) const = 0;
    virtual void SetBreakable(KitJoint joint, float maxForce, float maxTorque) = 0;
    virtual float GetRevoluteAngle(KitJoint joint) const = 0;     // rad
    virtual float GetRevoluteVelocity(KitJoint joint) const = 0;  // rad/s
    // Revolute joints only; each replaces its part of the descriptor. The limit pair is refused
    // when a restitution lies outside 0..1 or low > high; motor force, spring and damper must
    // not be negative.
    virtual void SetRevoluteLimits(KitJoint joint, const KitJointLimitSoft& low, const KitJointLimitSoft& high) = 0;
    virtual void SetRevoluteMotor(KitJoint joint, float velocity, float maxForce, bool freeSpin) = 0;
    virtual void SetRevoluteSpring(KitJoint joint, float spring, float damper, float target) = 0;
    virtual uint32_t GetRevoluteFlags(KitJoint joint) const = 0;
    virtual void SetRevoluteFlags(KitJoint joint, uint32_t flags) = 0;
    virtual void SetD6DriveOrientation(KitJoint joint, const KitQuat& rotation) = 0;
    virtual void SetD6DriveAngularVelocity(KitJoint joint, const KitVec3& velocity) = 0;
    virtual void SetD6DrivePosition(KitJoint joint, const KitVec3& position) = 0;
    virtual void SetD6DriveLinearVelocity(KitJoint joint, const KitVec3& velocity) = 0;

    // Wheel shapes. Each wheel is evaluated inside every simulate of its scene, before the bodies
    // integrate: a ray from the wheel's origin down its -Y axis over suspension travel plus radius
    // finds the ground (shapes whose group collides with the wheel's, not triggers, not its own
    // actor's); the suspension pushes the body, the tire functions turn the slips into forces
    // and the torques drive the axle. SetRadius sets a wheel's radius too.
    virtual void SetSuspensionTravel(KitShape wheel, float travel) = 0;
    virtual float GetSuspensionTravel(KitShape wheel) const = 0;
    virtual void SetSuspension(KitShape wheel, const KitSpringDesc& spring) = 0;
    virtual KitSpringDesc GetSuspension(KitShape wheel) const = 0;
    virtual void SetLongitudinalTireForceFunction(KitShape wheel, const KitTireFunctionDesc& function) = 0;
    virtual KitTireFunctionDesc GetLongitudinalTireForceFunction(KitShape wheel) const = 0;
    virtual void SetLateralTireForceFunction(KitShape wheel, const KitTireFunctionDesc& function) = 0;
    virtual KitTireFunctionDesc GetLateralTireForceFunction(KitShape wheel) const = 0;
    virtual void SetInverseWheelMass(KitShape wheel, float inverseMass) = 0;
    virtual float GetInverseWheelMass(KitShape wheel) const = 0;
    virtual void SetMotorTorque(KitShape wheel, float torque) = 0;
    virtual float GetMotorTorque(KitShape wheel) const = 0;
    virtual void SetBrakeTorque(KitShape wheel, float torque) = 0;
    virtual float GetBrakeTorque(KitShape wheel) const = 0;
    virtual void SetSteerAngle(KitShape wheel, float angle) = 0;  // rad
    virtual float GetSteerAngle(KitShape wheel) const = 0;
    virtual float GetAxleSpeed(KitShape wheel) const = 0;  // rad/s
    // The wheel's ground contact of the last step: the contacted shape (null without contact, or
    // when that shape was released since) and the contact's data.
    virtual KitShape GetContact(KitShape wheel, KitWheelContactData& contact) const = 0;

    // Character controllers: a kinematic actor with one capsule shape that only moves by Move.
    // A manager's own records are allocated through its allocator (null: the C library heap);
    // releasing the manager releases its controllers.
    virtual KitControllerManager CreateControllerManager(KitAllocator* allocator) = 0;
    virtual void ReleaseControllerManager(KitControllerManager manager) = 0;
    virtual KitController CreateController(KitControllerManager manager, KitScene scene, const KitCapsuleControllerDesc& desc) = 0;
    virtual void ReleaseController(KitController controller) = 0;
    // Slides along what it meets, climbs steps up to the step offset, and does not climb
    // slopes steeper than the slope limit. groups: shape groups that block it. sharpness in
    // (0, 1] is kept (1: no smoothing of the step-up). Answers KitControllerFlags.
    virtual uint32_t Move(KitController controller, const KitVec3& displacement, uint32_t groups, float minDistance, float sharpness) = 0;
    virtual KitExtendedVec3 GetPosition(KitController controller) const = 0;
    virtual void SetPosition(KitController controller, const KitExtendedVec3& position) = 0;
    virtual KitActor GetActor(KitController controller) const = 0;
    virtual void SetControllerRadius(KitController controller, float radius) = 0;
    virtual void SetControllerHeight(KitController controller, float height) = 0;
    virtual void SetStepOffset(KitController controller, float offset) = 0;
    virtual void SetCollision(KitController controller, bool enabled) = 0;
    // The scene around the controller changed: cached obstacles are dropped (none are cached).
    virtual void ReportSceneChanged(KitController controller) = 0;

    // Cloth meshes, from a stream KitCookClothMesh wrote (null, reported, for anything else).
    // A mesh lives while cloths use it; releasing a used one is refused.
    virtual KitClothMesh CreateClothMesh(KitStream& cooked) = 0;
    virtual void ReleaseClothMesh(KitClothMesh mesh) = 0;
    virtual uint32_t GetReferenceCount(KitClothMesh mesh) const = 0;
    // Cloths. createCloth refuses (null, reported) an invalid descriptor: no or a released mesh,
    // values out of range, receive buffers too small for the mesh. Releasing the scene releases
    // its cloths. Each step of the scene simulates its awake, not static cloths after the bodies:
    // gravity, external acceleration, collision with the scene's box, sphere, capsule and convex
    // shapes of colliding groups (not triggers), attachments, tearing, the skinned constraints.
    virtual KitCloth CreateCloth(KitScene scene, const KitClothDesc& desc) = 0;
    virtual void ReleaseCloth(KitScene scene, KitCloth cloth) = 0;
    virtual uint32_t GetClothCount(KitScene scene) const = 0;
    // The scene's cloths in the order they step; null past the count.
    virtual KitCloth GetCloth(KitScene scene, uint32_t index) const = 0;
    virtual KitClothMesh GetClothMesh(KitCloth cloth) const = 0;
    virtual void* GetUserData(KitCloth cloth) const = 0;
    virtual void SetFlags(KitCloth cloth, uint32_t flags) = 0;
    virtual uint32_t GetFlags(KitCloth cloth) const = 0;
    virtual void SetClothValue(KitCloth cloth, KitClothValue which, float value) = 0;
    virtual float GetClothValue(KitCloth cloth, KitClothValue which) const = 0;
    virtual void SetGroup(KitCloth cloth, uint16_t group) = 0;
    // m/s^2, added to gravity at every step until changed.
    virtual void SetExternalAcceleration(KitCloth cloth, const KitVec3& acceleration) = 0;
    virtual KitVec3 GetExternalAcceleration(KitCloth cloth) const = 0;
    // A sleeping cloth is not simulated. An awake one counts its wake counter down by each step's
    // time and falls asleep once it has run out and no vertex moves faster than the sleep velocity.
    virtual bool IsSleeping(KitCloth cloth) const = 0;
    virtual void WakeUp(KitCloth cloth, float wakeCounter) = 0;
    virtual void PutToSleep(KitCloth cloth) = 0;
    // Pushes the vertices within radius of the world position, fully at the position and less
    // towards the radius, in a KitForceMode; does not wake the cloth.
    virtual void AddDirectedForceAtPos(KitCloth cloth, const KitVec3& position, const KitVec3& force, float radius, int mode) = 0;
    // Attaches every vertex inside the shape (or within the cloth's thickness of it) to the shape's
    // actor; KitClothAttachmentFlags. Detaching lets go of every vertex attached to the shape.
    virtual void AttachToShape(KitCloth cloth, KitShape shape, uint32_t flags) = 0;
    virtual void DetachFromShape(KitCloth cloth, KitShape shape) = 0;
    virtual uint32_t GetNumberOfParticles(KitCloth cloth) const = 0;
    // Skinned cloth, each array holding one entry per current vertex at the stride: positions set
    // at once (velocities zeroed), and the targets each vertex is kept within its coefficient's
    // maximum distance of after every step (a negative distance leaves the vertex free).
    virtual void SetPositions(KitCloth cloth, const void* positions, uint32_t strideBytes) = 0;
    virtual void SetConstrainPositions(KitCloth cloth, const void* positions, uint32_t strideBytes) = 0;
    virtual void SetConstrainNormals(KitCloth cloth, const void* normals, uint32_t strideBytes) = 0;
    virtual void SetConstrainCoefficients(KitCloth cloth, const KitClothConstrainCoefficients* coefficients, uint32_t strideBytes) = 0;
};

// Creates the kit over the physics library; null when it cannot (a wrong version, another
// kit alive, or the library failing), with the reason sent to the error stream.
using PhysicsKitFactory = std::unique_ptr<PhysicsKit> (*)(const KitSdkDesc& desc);
