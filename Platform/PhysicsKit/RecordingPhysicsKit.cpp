/*
 * Answers physics calls from plain tables instead of simulating: each handle's index is the key to
 * an entry in State. Calls that go through RECORD append a line of text to m_Calls, which
 * CallsStartingWith searches, and then read or change the entry. Nothing collides or moves by
 * itself, so results come from what a caller planted beforehand through functions such as
 * QueueContact, SetRaycastAnswer, SetMoveAnswer and SetWheelReadout. Queued scene events reach
 * their reports when FetchResults follows a successful Simulate. A handle that finds no entry
 * gives a neutral answer such as zero, false or an empty handle.
 */
#include "Platform/PhysicsKit/RecordingPhysicsKit.h"

#include "Platform/PhysicsKit/KitValidation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>
#include <type_traits>

namespace
{
// The Text overloads turn call arguments into the wording stored in the log, so a change of format
// here changes the strings callers compare against. %g keeps six significant digits: 0.1f prints
// as "0.1" and 123456.7f as "123457".
std::string Text(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", double(v));
    return buffer;
}
std::string Text(int v) { return std::to_string(v); }
// There is no overload for size_t; where that is a wider type than uint32_t the call would be
// ambiguous among the arithmetic overloads, which is why callers cast sizes to uint32_t first.
std::string Text(uint32_t v) { return std::to_string(v); }
std::string Text(uint16_t v) { return std::to_string(v); }
// A raw pointer passed to Text would convert to bool and land here, printing 1 or 0. Callers that
// log a pointer write the comparison with nullptr out, so the log clearly says whether one was
// given.
std::string Text(bool v) { return v ? "1" : "0"; }
// Prints the index alone, such as "#7"; the generation does not appear. The typed handles for
// scenes, actors, shapes and the rest all print through this overload.
std::string Text(const KitHandle& h) { return "#" + std::to_string(h.index); }
std::string Text(const KitVec3& v) { return "(" + Text(v.x) + ", " + Text(v.y) + ", " + Text(v.z) + ")"; }
std::string Text(const KitQuat& q) { return "(" + Text(q.x) + ", " + Text(q.y) + ", " + Text(q.z) + ", " + Text(q.w) + ")"; }
std::string Text(const KitPose& p) { return "[" + Text(p.rotation) + " " + Text(p.position) + "]"; }
// Logs the number of the enumerator, not its name, so reordering the enumerators would change
// recorded text.
std::string Text(KitMaterialValue v) { return Text(int(v)); }
std::string Text(KitClothValue v) { return Text(int(v)); }
std::string Text(const KitRay& r) { return Text(r.origin) + " " + Text(r.direction); }
std::string Text(const KitCapsule& c) { return Text(c.p0) + " " + Text(c.p1) + " " + Text(c.radius); }
std::string Text(const KitOrientedBox& b) { return Text(b.center) + " " + Text(b.extents) + " " + Text(b.rotation); }
std::string Text(const KitBounds& b) { return Text(b.min) + " " + Text(b.max); }
// Declared ahead because the shape text just below calls it, while its definition has to wait for
// the spring and tire overloads further down.
std::string Text(const KitWheelDesc& w);
// Common fields come first; the wheel part and the height field part are added for those two shape
// types alone. Convex and triangle mesh handles are not printed, so two mesh shapes that differ
// only in their mesh give the same text.
std::string Text(const KitShapeDesc& d)
{
    return "{type " + Text(int(d.type)) + " pose " + Text(d.localPose) + " flags " + Text(d.flags) + " group " + Text(d.group) +
           " material " + Text(d.materialIndex) + " dims " + Text(d.dimensions) + " radius " + Text(d.radius) + " height " +
           Text(d.height) + " skeleton " + Text(d.ccdSkeleton) + (d.type == KitShapeType::Wheel ? " wheel " + Text(d.wheel) : std::string()) +
           (d.type == KitShapeType::HeightField ? " field " + Text(d.heightField) + " scales " + Text(d.rowScale) + " " + Text(d.heightScale) +
                                                      " " + Text(d.columnScale) + " materials " + Text(d.materialIndexHighBits) + " " +
                                                      Text(d.holeMaterial) + " meshFlags " + Text(d.meshFlags)
                                                : std::string()) +
           "}";
}
std::string Text(const KitBodyDesc& d)
{
    return "{mass " + Text(d.mass) + " inertia " + Text(d.massSpaceInertia) + " massPose " + Text(d.massLocalPose) + " velocity " +
           Text(d.linearVelocity) + " angular " + Text(d.angularVelocity) + " damping " + Text(d.linearDamping) + " " +
           Text(d.angularDamping) + " iterations " + Text(d.solverIterationCount) + " flags " + Text(d.flags) + " wake " +
           Text(d.wakeUpCounter) + "}";
}
// The body is optional and held by pointer: a static actor prints "body none". The shapes follow
// in descriptor order, each in its own braces.
std::string Text(const KitActorDesc& d)
{
    std::string text = "{pose " + Text(d.globalPose) + " body " + (d.body ? Text(*d.body) : std::string("none")) + " density " +
                       Text(d.density) + " group " + Text(d.group) + " flags " + Text(d.flags) + " shapes";
    for (const KitShapeDesc& shape : d.shapes)
        text += " " + Text(shape);
    return text + "}";
}
std::string Text(const KitMaterialDesc& d)
{
    return "{dynamic " + Text(d.dynamicFriction) + " static " + Text(d.staticFriction) + " restitution " + Text(d.restitution) +
           " dynamicV " + Text(d.dynamicFrictionV) + " staticV " + Text(d.staticFrictionV) + " dir " + Text(d.dirOfAnisotropy) +
           " flags " + Text(d.flags) + " combine " + Text(d.frictionCombineMode) + " " + Text(d.restitutionCombineMode) + "}";
}
// Prints the part shared by the joint types. Revolute and D6 settings are left out, so a check on
// those has to read them back through SaveJointToDesc.
std::string Text(const KitJointDesc& d)
{
    return "{type " + Text(int(d.type)) + " actors " + Text(d.actor[0]) + " " + Text(d.actor[1]) + " anchors " +
           Text(d.localAnchor[0]) + " " + Text(d.localAnchor[1]) + " axes " + Text(d.localAxis[0]) + " " + Text(d.localAxis[1]) +
           " normals " + Text(d.localNormal[0]) + " " + Text(d.localNormal[1]) + " break " + Text(d.maxForce) + " " +
           Text(d.maxTorque) + "}";
}
std::string Text(const KitJointLimitSoft& l)
{
    return "{" + Text(l.value) + " " + Text(l.restitution) + " " + Text(l.spring) + " " + Text(l.damping) + "}";
}
// Doubles get nine significant digits because controller positions are stored in double precision:
// 100000.25 prints whole here, where the float overload's %g would give "100000".
std::string Text(double v)
{
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "%.9g", v);
    return buffer;
}
std::string Text(const KitExtendedVec3& v) { return "(" + Text(v.x) + ", " + Text(v.y) + ", " + Text(v.z) + ")"; }
std::string Text(const KitCapsuleControllerDesc& d)
{
    return "{position " + Text(d.position) + " up " + Text(d.upDirection) + " radius " + Text(d.radius) + " height " + Text(d.height) +
           " slope " + Text(d.slopeLimit) + " skin " + Text(d.skinWidth) + " step " + Text(d.stepOffset) + " interaction " +
           Text(d.interactionFlag) + " climbing " + Text(d.climbingMode) + " group " + Text(d.group) + "}";
}
std::string Text(const KitTireFunctionDesc& f)
{
    return "{" + Text(f.extremumSlip) + " " + Text(f.extremumValue) + " " + Text(f.asymptoteSlip) + " " + Text(f.asymptoteValue) + " " +
           Text(f.stiffnessFactor) + "}";
}
std::string Text(const KitSpringDesc& s) { return "{" + Text(s.spring) + " " + Text(s.damper) + " " + Text(s.targetValue) + "}"; }
std::string Text(const KitWheelDesc& w)
{
    return "{travel " + Text(w.suspensionTravel) + " suspension " + Text(w.suspension) + " longitudinal " + Text(w.longitudinal) +
           " lateral " + Text(w.lateral) + " inverseMass " + Text(w.inverseWheelMass) + " flags " + Text(w.wheelFlags) + " motor " +
           Text(w.motorTorque) + " brake " + Text(w.brakeTorque) + " steer " + Text(w.steerAngle) + "}";
}

// Joins the arguments with ", " from left to right; the comma fold guarantees that order, so
// Arguments(3, true) gives "3, 1". The template has to stay below the Text overloads: for built-in
// types such as double, only overloads declared above it are found.
template <class First, class... Rest>
std::string Arguments(const First& first, const Rest&... rest)
{
    std::string text = Text(first);
    ((text += ", " + Text(rest)), ...);
    return text;
}
// Serves RECORD() with no arguments, which the template cannot match because it needs at least
// one. CreateControllerManager logs itself this way, as "CreateControllerManager()".
inline std::string Arguments() { return std::string(); }

// Increments before use, so the first handle has index 1. One counter serves all kinds of object,
// which keeps a scene and an actor from sharing an index, and a release does not give its index
// back. The generation is 1 for each handle made here.
template <class H>
H NewHandle(uint32_t& counter)
{
    H handle;
    handle.index = ++counter;
    handle.generation = 1;
    return handle;
}
} // namespace

// Holds everything the kit remembers, one map per kind of object, keyed by handle index. Map
// entries stay at their address while others are inserted, and the methods rely on this when they
// hold a pointer or reference to one entry while adding another.
struct RecordingPhysicsKit::State
{
    // One scene's settings, materials, report receivers and queued events. Actors, joints and
    // cloths are not listed here; they name their scene, and counting them means scanning their
    // tables.
    struct Scene
    {
        KitSceneDesc desc;
        // One collision mask per group: bit b of rows[a] tells whether groups a and b collide. It
        // has no initializer, so CreateScene must fill it before the first read.
        uint32_t rows[32];
        // Kept symmetric by SetActorGroupPairFlags, which writes [a][b] and [b][a] together.
        uint32_t pairFlags[32][32] = {};
        // The key holds the smaller shape index first, so that either order of the two shapes
        // reaches the same entry.
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> shapePairFlags;
        // The bool tells whether the slot is in use. A material's index is its position in this
        // vector, so released slots are marked free and not removed. Slot 0 holds the scene's
        // default material.
        std::vector<std::pair<bool, KitMaterialDesc>> materials;
        // The three receivers are borrowed pointers: the scene calls them but does not delete
        // them, so each must outlive its registration here.
        KitContactReport* contact = nullptr;
        KitTriggerReport* trigger = nullptr;
        KitUserNotify* notify = nullptr;
        // True from a successful Simulate until the matching FetchResults; it keeps the two calls
        // strictly alternating.
        bool pending = false;
        // The three queues below are filled by the Queue functions and emptied by FetchResults.
        std::vector<std::pair<KitContactPair, uint32_t>> contacts;
        std::vector<std::tuple<KitShape, KitShape, uint32_t>> triggers;
        std::vector<std::pair<KitJoint, float>> breaks;
    };
    struct Actor
    {
        KitScene scene;
        // Set when the descriptor came with a body, so a kinematic actor counts as dynamic too.
        bool dynamic = false;
        KitPose pose;
        // Present for static actors as well, where it keeps its default values; setters for body
        // values check the dynamic flag before writing.
        KitBodyDesc body;
        std::vector<KitShape> shapes;
        uint16_t group = 0;
        uint32_t flags = 0;
        void* userData = nullptr;
        bool sleeping = false;
    };
    // One shape, which points back to its actor while the actor lists it by handle. Creating or
    // releasing a shape has to update both sides.
    struct Shape
    {
        KitActor actor;
        KitShapeDesc desc;
        // This and the two contact fields are read only for wheels; SetWheelReadout supplies them,
        // since nothing turns an axle here.
        float axleSpeed = 0.0f;
        KitShape contactShape;
        KitWheelContactData contact;
    };
    struct Joint
    {
        KitScene scene;
        KitJointDesc desc;
        bool broken = false;
        // Planted by SetRevoluteReadout and answered by the revolute getters; a new joint starts
        // with both at zero.
        float angle = 0.0f, velocity = 0.0f;
    };
    struct Controller
    {
        KitScene scene;
        KitActor actor;
        // The position in this descriptor is the controller's current position: Move and
        // SetPosition change it and GetPosition reads it.
        KitCapsuleControllerDesc desc;
    };
    float parameters[kKitParameterCount] = {};
    uint32_t counter = 0;
    std::map<uint32_t, Scene> scenes;
    std::map<uint32_t, Actor> actors;
    std::map<uint32_t, Shape> shapes;
    std::map<uint32_t, Joint> joints;
    std::map<uint32_t, Controller> controllers;
    std::map<uint32_t, KitAllocator*> controllerManagers;
    std::map<uint32_t, uint32_t> convexMeshes, triangleMeshes, skeletons;  // reference counts
    // Samples are kept so that GetHeightFieldRange can search them for the lowest and highest.
    std::map<uint32_t, std::vector<int16_t>> heightFields;  // samples, row by row
    struct Cloth
    {
        KitScene scene;
        KitClothDesc desc;
        // Vertex count of the cloth's mesh, copied at creation so that GetNumberOfParticles does
        // not need the mesh entry afterwards.
        uint32_t particles = 0;
        bool sleeping = false;
    };
    std::map<uint32_t, uint32_t> clothMeshes;     // reference counts
    std::map<uint32_t, uint32_t> clothMeshSizes;  // vertex counts
    std::map<uint32_t, Cloth> cloths;
    // While set, CreateCloth refuses each request, which lets a caller exercise its own failure
    // path.
    bool refuseCloths = false;
    // One ray answer shared by all scenes, shapes and ray queries. It stays in force until
    // SetRaycastAnswer replaces it.
    bool raycastHit = false;
    KitRaycastHit raycastAnswer;
    // Returned by each Move until SetMoveAnswer changes it, unlike the hits below, which are used
    // up by one move.
    uint32_t moveFlags = 0;
    std::vector<KitControllerShapeHit> controllerHits;  // delivered by the next move

    // Gives nullptr for a null handle and for an index no longer in the table; the methods depend
    // on that one check to ignore released objects. Only the index is compared, not the
    // generation. It also works inside const methods, because constness does not pass through the
    // m_State pointer.
    template <class T>
    T* Find(std::map<uint32_t, T>& table, const KitHandle& h)
    {
        auto found = h.IsNull() ? table.end() : table.find(h.index);
        return found == table.end() ? nullptr : &found->second;
    }
};

// Builds a line such as "SetGroup(#3, 2)" from the enclosing function's name and the arguments.
// __func__ carries no class or parameter types, so the actor, shape and cloth overloads of
// SetGroup log under the same name. Methods place it before their checks, so refused calls appear
// in the log too. Const methods use it as well, which requires m_Calls to be mutable.
#define RECORD(...) m_Calls.push_back(std::string(__func__) + "(" + Arguments(__VA_ARGS__) + ")")

// Refuses a descriptor whose version differs from kPhysicsKitVersion, returning null and reporting
// the reason if an error stream was given. Callers must handle the null.
std::unique_ptr<RecordingPhysicsKit> CreateRecordingPhysicsKit(const KitSdkDesc& desc)
{
    if (desc.version != kPhysicsKitVersion)
    {
        if (desc.errorStream)
            desc.errorStream->ReportError(kKitErrorInvalidParameter, "CreatePhysicsSDK: wrong version", __FILE__, __LINE__);
        return nullptr;
    }
    return std::make_unique<RecordingPhysicsKit>(desc);
}

// Takes the failure path whatever the descriptor says, so that a caller's handling of a kit that
// does not start can be exercised.
std::unique_ptr<PhysicsKit> CreateFailingPhysicsKit(const KitSdkDesc& desc)
{
    if (desc.errorStream)
        desc.errorStream->ReportError(kKitErrorInternal, "CreatePhysicsSDK: the physics library could not start", __FILE__, __LINE__);
    return nullptr;
}

// Gives a handful of parameters their starting values; the rest stay at the zero from State. The
// two sleep thresholds are stored squared, so 0.15 becomes 0.0225 and 0.14 becomes 0.0196.
RecordingPhysicsKit::RecordingPhysicsKit(const KitSdkDesc& desc) : m_State(std::make_unique<State>()), m_Desc(desc)
{
    float* p = m_State->parameters;
    p[kKitParamSkinWidth] = 0.025f;
    p[kKitParamDefaultSleepLinVelSquared] = 0.15f * 0.15f;
    p[kKitParamDefaultSleepAngVelSquared] = 0.14f * 0.14f;
    p[kKitParamBounceThreshold] = -2.0f;
    p[kKitParamMaxAngularVelocity] = 7.0f;
    p[kKitParamCCDEpsilon] = 0.01f;
}

// Defined here, where State is a complete type, because destroying the unique_ptr to it needs the
// full definition.
RecordingPhysicsKit::~RecordingPhysicsKit() = default;

// Returns matching lines in the order the calls were made. The match is on plain text, so
// "SetGroup" also finds "SetGroupCollisionFlag(...)"; adding the parenthesis, as in "SetGroup(",
// pins the exact function. An empty prefix returns the whole log.
std::vector<std::string> RecordingPhysicsKit::CallsStartingWith(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& call : m_Calls)
        if (call.compare(0, prefix.size(), prefix) == 0)
            out.push_back(call);
    return out;
}

// Plants an event for FetchResults to deliver. Like the other planting functions it leaves no line
// in the log, so the log shows just the calls made on the kit itself. An unknown scene drops the
// event.
void RecordingPhysicsKit::QueueContact(KitScene scene, const KitContactPair& pair, uint32_t events)
{
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->contacts.emplace_back(pair, events);
}

void RecordingPhysicsKit::QueueTrigger(KitScene scene, KitShape trigger, KitShape other, uint32_t status)
{
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->triggers.emplace_back(trigger, other, status);
}

// On delivery the notify receiver decides the joint's fate: OnJointBreak returning true removes
// it. Until then the joint remains as it was.
void RecordingPhysicsKit::QueueJointBreak(KitScene scene, KitJoint joint, float impulse)
{
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->breaks.emplace_back(joint, impulse);
}

// With hit false the answer is stored but not handed out, and the ray queries leave the caller's
// hit structure untouched.
void RecordingPhysicsKit::SetRaycastAnswer(bool hit, const KitRaycastHit& answer)
{
    m_State->raycastHit = hit;
    m_State->raycastAnswer = answer;
}

// Changes the same flag as PutToSleep and WakeUp but without a log line, so a caller can set up a
// state and still see only the calls under examination.
void RecordingPhysicsKit::SetSleeping(KitActor actor, bool sleeping)
{
    if (State::Actor* a = m_State->Find(m_State->actors, actor))
        a->sleeping = sleeping;
}

// ---- SDK and scenes ----

bool RecordingPhysicsKit::SetParameter(int parameter, float value)
{
    RECORD(parameter, value);
    // The range check guards the array access, and NaN or infinity is refused so the old value
    // stays. The log line is already written at this point.
    if (parameter < 0 || parameter >= kKitParameterCount || !std::isfinite(value))
        return false;
    m_State->parameters[parameter] = value;
    return true;
}

float RecordingPhysicsKit::GetParameter(int parameter) const
{
    return parameter >= 0 && parameter < kKitParameterCount ? m_State->parameters[parameter] : 0.0f;
}

// The log shows gravity and timing only, though the whole descriptor is kept.
KitScene RecordingPhysicsKit::CreateScene(const KitSceneDesc& desc)
{
    RECORD(desc.gravity, desc.maxTimestep, desc.maxIterations);
    const KitScene handle = NewHandle<KitScene>(m_State->counter);
    State::Scene& scene = m_State->scenes[handle.index];
    scene.desc = desc;
    // All bits set means each group collides with each other group, until SetGroupCollisionFlag
    // turns a pair off.
    std::fill(std::begin(scene.rows), std::end(scene.rows), 0xFFFFFFFFu);
    // Material 0 exists from the start with both frictions at 0.5. CreateMaterial begins its
    // search at slot 1 and ReleaseMaterial refuses index 0, so this entry has to be the first one
    // added.
    KitMaterialDesc defaults;
    defaults.dynamicFriction = defaults.staticFriction = 0.5f;
    scene.materials.emplace_back(true, defaults);
    return handle;
}

void RecordingPhysicsKit::ReleaseScene(KitScene scene)
{
    RECORD(scene);
    m_State->scenes.erase(scene.index);
    // erase returns the iterator after the removed entry, so each round either erases or advances,
    // not both.
    for (auto it = m_State->actors.begin(); it != m_State->actors.end();)
        it = it->second.scene == scene ? m_State->actors.erase(it) : std::next(it);
    // Each cloth of the scene gives its reference back to its mesh before it goes, as ReleaseCloth
    // does; otherwise the mesh would still be counted as in use. The mesh may already have been
    // released, hence the lookup and the check against counting below zero.
    for (auto it = m_State->cloths.begin(); it != m_State->cloths.end();)
    {
        if (!(it->second.scene == scene))
        {
            ++it;
            continue;
        }
        auto mesh = m_State->clothMeshes.find(it->second.desc.clothMesh.index);
        if (mesh != m_State->clothMeshes.end() && mesh->second > 0)
            --mesh->second;
        it = m_State->cloths.erase(it);
    }
}

void RecordingPhysicsKit::SetGravity(KitScene scene, const KitVec3& gravity)
{
    RECORD(scene, gravity);
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->desc.gravity = gravity;
}

KitVec3 RecordingPhysicsKit::GetGravity(KitScene scene) const
{
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    return s ? s->desc.gravity : KitVec3{};
}

// Leaves its mark in the log only; the timing stored in the scene's descriptor is not changed.
void RecordingPhysicsKit::SetTiming(KitScene scene, float maxTimestep, uint32_t maxIterations, bool variableStep)
{
    RECORD(scene, maxTimestep, maxIterations, variableStep);
}

// Writes both orders so that GetActorGroupPairFlags can be asked either way round. Groups of 32
// and above have no row in the table and are ignored.
void RecordingPhysicsKit::SetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1, uint32_t flags)
{
    RECORD(scene, group0, group1, flags);
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    if (s && group0 < 32 && group1 < 32)
        s->pairFlags[group0][group1] = s->pairFlags[group1][group0] = flags;
}

uint32_t RecordingPhysicsKit::GetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1) const
{
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    return s && group0 < 32 && group1 < 32 ? s->pairFlags[group0][group1] : 0;
}

void RecordingPhysicsKit::SetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1, bool collide)
{
    RECORD(scene, group0, group1, collide);
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    if (!s || group0 >= 32 || group1 >= 32)
        return;
    KitSetGroupsCollide(s->rows, group0, group1, collide);
}

bool RecordingPhysicsKit::GetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1) const
{
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    // Tests bit group1 in the row of group0: for groups 2 and 5 that is mask 0x20 in rows[2]. The
    // range checks must come first, since a shift by 32 or more is undefined.
    return s && group0 < 32 && group1 < 32 && (s->rows[group0] & (1u << group1));
}

// The scene is reached through the first shape and its actor, so the flags are dropped if any link
// in that chain is gone. The second shape is not looked up.
void RecordingPhysicsKit::SetShapePairFlags(KitShape shape0, KitShape shape1, uint32_t flags)
{
    RECORD(shape0, shape1, flags);
    State::Shape* a = m_State->Find(m_State->shapes, shape0);
    State::Actor* actor = a ? m_State->Find(m_State->actors, a->actor) : nullptr;
    State::Scene* s = actor ? m_State->Find(m_State->scenes, actor->scene) : nullptr;
    // Orders the two indexes so that shapes 9 and 4 are stored under (4, 9), the key
    // GetShapePairFlags builds as well.
    if (s)
        s->shapePairFlags[std::minmax(shape0.index, shape1.index)] = flags;
}

uint32_t RecordingPhysicsKit::GetShapePairFlags(KitShape shape0, KitShape shape1) const
{
    State::Shape* a = m_State->Find(m_State->shapes, shape0);
    State::Actor* actor = a ? m_State->Find(m_State->actors, a->actor) : nullptr;
    State::Scene* s = actor ? m_State->Find(m_State->scenes, actor->scene) : nullptr;
    if (!s)
        return 0;
    auto found = s->shapePairFlags.find(std::minmax(shape0.index, shape1.index));
    return found == s->shapePairFlags.end() ? 0 : found->second;
}

// Replaces the earlier receiver; null stops delivery. FetchResults still empties the contact queue
// when there is no receiver, so events that arrive in the meantime are lost and not saved for a
// later one.
void RecordingPhysicsKit::SetUserContactReport(KitScene scene, KitContactReport* report)
{
    RECORD(scene, report != nullptr);
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->contact = report;
}
KitContactReport* RecordingPhysicsKit::GetUserContactReport(KitScene scene) const
{
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    return s ? s->contact : nullptr;
}
void RecordingPhysicsKit::SetUserTriggerReport(KitScene scene, KitTriggerReport* report)
{
    RECORD(scene, report != nullptr);
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->trigger = report;
}
KitTriggerReport* RecordingPhysicsKit::GetUserTriggerReport(KitScene scene) const
{
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    return s ? s->trigger : nullptr;
}
void RecordingPhysicsKit::SetUserNotify(KitScene scene, KitUserNotify* notify)
{
    RECORD(scene, notify != nullptr);
    if (State::Scene* s = m_State->Find(m_State->scenes, scene))
        s->notify = notify;
}
KitUserNotify* RecordingPhysicsKit::GetUserNotify(KitScene scene) const
{
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    return s ? s->notify : nullptr;
}

// Counts by scanning the whole actor table, so there is no separate counter to keep in step.
// Actors made for controllers are included, because CreateController goes through CreateActor.
uint32_t RecordingPhysicsKit::GetActorCount(KitScene scene) const
{
    return uint32_t(std::count_if(m_State->actors.begin(), m_State->actors.end(), [&](const auto& a) { return a.second.scene == scene; }));
}

// Counts shapes and not actors: a static actor with three shapes adds three.
uint32_t RecordingPhysicsKit::GetStaticShapeCount(KitScene scene) const
{
    uint32_t count = 0;
    for (const auto& [index, actor] : m_State->actors)
        if (actor.scene == scene && !actor.dynamic)
            count += uint32_t(actor.shapes.size());
    return count;
}

uint32_t RecordingPhysicsKit::GetJointCount(KitScene scene) const
{
    return uint32_t(std::count_if(m_State->joints.begin(), m_State->joints.end(), [&](const auto& j) { return j.second.scene == scene; }));
}

// True if some actor in the scene has a body and is not marked asleep. Since nothing falls asleep
// by itself here, the answer changes only through calls such as PutToSleep, WakeUp or SetSleeping,
// or as actors come and go.
bool RecordingPhysicsKit::HasAwakeBodies(KitScene scene) const
{
    return std::any_of(m_State->actors.begin(), m_State->actors.end(),
                       [&](const auto& a) { return a.second.scene == scene && a.second.dynamic && !a.second.sleeping; });
}

// Opens a step without computing one; elapsed is only logged. A second call before FetchResults
// returns false, because the first step's results have not been collected.
bool RecordingPhysicsKit::Simulate(KitScene scene, float elapsed)
{
    RECORD(scene, elapsed);
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    if (!s || s->pending)
        return false;
    s->pending = true;
    return true;
}

void RecordingPhysicsKit::FlushStream(KitScene scene) { RECORD(scene); }
void RecordingPhysicsKit::FlushCaches(KitScene scene) { RECORD(scene); }

// Closes the step opened by Simulate and delivers the queued events: triggers, then contacts, then
// joint breaks, each in queue order. Without an open step it returns false and keeps the queues.
// The block argument is only logged, as there is nothing to wait for.
bool RecordingPhysicsKit::FetchResults(KitScene scene, bool block)
{
    RECORD(scene, block);
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    if (!s || !s->pending)
        return false;
    // Cleared before any callback runs, so a receiver that calls Simulate from inside one is not
    // refused.
    s->pending = false;
    // The queues are moved into locals, which leaves the members empty. An event queued from
    // inside a callback therefore waits for the next fetch and does not grow a vector while it is
    // being walked.
    auto triggers = std::move(s->triggers);
    auto contacts = std::move(s->contacts);
    auto breaks = std::move(s->breaks);
    for (const auto& [trigger, other, status] : triggers)
        if (s->trigger)
            s->trigger->OnTrigger(trigger, other, status);
    for (const auto& [pair, events] : contacts)
        if (s->contact)
            s->contact->OnContactNotify(pair, events);
    // Returning true from OnJointBreak removes the joint directly, so no ReleaseJoint line appears
    // in the log. Returning false leaves the joint in place, and without a notify receiver it
    // stays as well.
    for (const auto& [joint, impulse] : breaks)
        if (s->notify && s->notify->OnJointBreak(impulse, joint))
            m_State->joints.erase(joint.index);
    return true;
}

// ---- Materials ----

uint16_t RecordingPhysicsKit::CreateMaterial(KitScene scene, const KitMaterialDesc& desc)
{
    RECORD(scene, desc);
    State::Scene* s = m_State->Find(m_State->scenes, scene);
    if (!s || !KitIsValidMaterialDesc(desc, nullptr))
        return 0xFFFF;
    // Takes the first free slot from 1 upward and appends only when none is free. With slots 0, 1
    // and 3 in use and 2 released, the new material gets index 2; with 0 to 3 all in use it gets
    // 4.
    size_t index = 1;
    while (index < s->materials.size() && s->materials[index].first)
        ++index;
    if (index == s->materials.size())
        s->materials.emplace_back();
    s->materials[index] = {true, desc};
    return uint16_t(index);
}

namespace
{
// Null for a missing table, an index past its end or a released slot. The pointer reaches into the
// vector, so it must not be kept across CreateMaterial, which may reallocate it.
KitMaterialDesc* MaterialAt(std::vector<std::pair<bool, KitMaterialDesc>>* materials, uint16_t index)
{
    return materials && index < materials->size() && (*materials)[index].first ? &(*materials)[index].second : nullptr;
}
} // namespace

// Declares two locals, sceneState and material, in the method that uses it, so it can stand once
// per scope and cannot be the body of an unbraced if. A non-null material implies a non-null
// sceneState, which ReleaseMaterial relies on.
#define MATERIAL(scene, index)                                              \
    State::Scene* sceneState = m_State->Find(m_State->scenes, scene);       \
    KitMaterialDesc* material = MaterialAt(sceneState ? &sceneState->materials : nullptr, index)

// Only clears the in-use mark. Erasing the entry would shift the later ones and change the indexes
// that shapes hold. Index 0, the default material, cannot be released.
void RecordingPhysicsKit::ReleaseMaterial(KitScene scene, uint16_t index)
{
    RECORD(scene, index);
    MATERIAL(scene, index);
    if (material && index != 0)
        sceneState->materials[index].first = false;
}

// Leaves out untouched when it returns false.
bool RecordingPhysicsKit::GetMaterialDesc(KitScene scene, uint16_t index, KitMaterialDesc& out) const
{
    MATERIAL(scene, index);
    if (material)
        out = *material;
    return material != nullptr;
}

// Replaces the whole material in one go and only after it passes validation, so a refused
// descriptor leaves the old values intact. Index 0 is allowed here, which is how the scene's
// default material can be changed.
bool RecordingPhysicsKit::LoadMaterialFromDesc(KitScene scene, uint16_t index, const KitMaterialDesc& desc)
{
    RECORD(scene, index, desc);
    MATERIAL(scene, index);
    if (!material || !KitIsValidMaterialDesc(desc, nullptr))
        return false;
    *material = desc;
    return true;
}

// Stores one value as given, without the descriptor check that LoadMaterialFromDesc makes.
void RecordingPhysicsKit::SetMaterialValue(KitScene scene, uint16_t index, KitMaterialValue which, float value)
{
    RECORD(scene, index, which, value);
    MATERIAL(scene, index);
    if (!material)
        return;
    switch (which)
    {
    case KitMaterialValue::DynamicFriction: material->dynamicFriction = value; break;
    case KitMaterialValue::StaticFriction: material->staticFriction = value; break;
    case KitMaterialValue::Restitution: material->restitution = value; break;
    case KitMaterialValue::DynamicFrictionV: material->dynamicFrictionV = value; break;
    case KitMaterialValue::StaticFrictionV: material->staticFrictionV = value; break;
    }
}

void RecordingPhysicsKit::SetMaterialDirOfAnisotropy(KitScene scene, uint16_t index, const KitVec3& direction)
{
    RECORD(scene, index, direction);
    MATERIAL(scene, index);
    if (material)
        material->dirOfAnisotropy = direction;
}

void RecordingPhysicsKit::SetMaterialFlags(KitScene scene, uint16_t index, uint32_t flags)
{
    RECORD(scene, index, flags);
    MATERIAL(scene, index);
    if (material)
        material->flags = flags;
}

uint32_t RecordingPhysicsKit::GetMaterialFlags(KitScene scene, uint16_t index) const
{
    MATERIAL(scene, index);
    return material ? material->flags : 0;
}

void RecordingPhysicsKit::SetMaterialFrictionCombineMode(KitScene scene, uint16_t index, int mode)
{
    RECORD(scene, index, mode);
    MATERIAL(scene, index);
    if (material)
        material->frictionCombineMode = mode;
}

void RecordingPhysicsKit::SetMaterialRestitutionCombineMode(KitScene scene, uint16_t index, int mode)
{
    RECORD(scene, index, mode);
    MATERIAL(scene, index);
    if (material)
        material->restitutionCombineMode = mode;
}

#undef MATERIAL

// ---- Validation, actors and shapes ----

bool RecordingPhysicsKit::IsValid(const KitShapeDesc& desc) const { return KitIsValidShapeDesc(desc, nullptr); }
// The second argument is where the validator puts its reason; null means it is not wanted.
// CreateActor passes a real pointer because it reports the text. Validity questions are not
// logged.
bool RecordingPhysicsKit::IsValid(const KitActorDesc& desc) const { return KitIsValidActorDesc(desc, nullptr); }
bool RecordingPhysicsKit::IsValid(const KitMaterialDesc& desc) const { return KitIsValidMaterialDesc(desc, nullptr); }
bool RecordingPhysicsKit::IsValid(const KitJointDesc& desc) const { return KitIsValidJointDesc(desc, nullptr); }

// Checks everything before it takes a handle or adds an entry, so a refused actor leaves only its
// log line and perhaps an error report. On success the actor's index comes first and its shapes
// follow: with the counter at 4, an actor with two shapes becomes #5 and its shapes #6 and #7.
KitActor RecordingPhysicsKit::CreateActor(KitScene scene, const KitActorDesc& desc)
{
    RECORD(scene, desc);
    const char* why = nullptr;
    // An unknown scene ends the test before the validator runs. The reason then stays null and no
    // error is reported, though the result is an empty handle just the same.
    if (!m_State->Find(m_State->scenes, scene) || !KitIsValidActorDesc(desc, &why))
    {
        if (m_Desc.errorStream && why)
            m_Desc.errorStream->ReportError(kKitErrorInvalidParameter, (std::string("createActor: ") + why).c_str(), __FILE__, __LINE__);
        return {};
    }
    for (const KitShapeDesc& shape : desc.shapes)
    {
        // A height field is accepted on an actor with no body or with a kinematic one; a freely
        // moving body is refused with an error report.
        if (shape.type == KitShapeType::HeightField && desc.body && !(desc.body->flags & kKitBodyKinematic))
        {
            if (m_Desc.errorStream)
                m_Desc.errorStream->ReportError(kKitErrorInvalidOperation, "createActor: a height field shape needs a static or kinematic actor",
                                                __FILE__, __LINE__);
            return {};
        }
        // The height field must still exist in this kit; a released or foreign handle refuses the
        // whole actor, without an error report.
        if (shape.type == KitShapeType::HeightField && !m_State->heightFields.count(shape.heightField.index))
            return {};
    }
    const KitActor handle = NewHandle<KitActor>(m_State->counter);
    // This reference stays good during the shape loop below, because the shapes go into a
    // different map.
    State::Actor& actor = m_State->actors[handle.index];
    actor.scene = scene;
    actor.dynamic = desc.body != nullptr;
    actor.pose = desc.globalPose;
    if (desc.body)
    {
        // The body is copied, so the caller's descriptor and the body it points to are not needed
        // after this call.
        actor.body = *desc.body;
        // A body whose wake counter is zero or below starts asleep. SaveBodyToDesc writes its
        // counter by the same rule.
        actor.sleeping = desc.body->wakeUpCounter <= 0.0f;
        // A mass of zero or less becomes 1, so that GetMass answers a positive number; no mass is
        // worked out from density and shapes.
        if (actor.body.mass <= 0.0f)
            actor.body.mass = 1.0f;
    }
    actor.group = desc.group;
    actor.flags = desc.flags;
    actor.userData = desc.userData;
    for (const KitShapeDesc& shape : desc.shapes)
    {
        const KitShape shapeHandle = NewHandle<KitShape>(m_State->counter);
        m_State->shapes[shapeHandle.index] = State::Shape{handle, shape, 0.0f, KitShape{}, KitWheelContactData{}};
        actor.shapes.push_back(shapeHandle);
    }
    return handle;
}

// Removes the shapes first, since their list lives in the actor entry that is erased next. After
// that only the handle is used, because the pointer to the entry is no longer valid.
void RecordingPhysicsKit::ReleaseActor(KitActor actor)
{
    RECORD(actor);
    if (State::Actor* a = m_State->Find(m_State->actors, actor))
    {
        for (KitShape shape : a->shapes)
            m_State->shapes.erase(shape.index);
        m_State->actors.erase(actor.index);
        // Its joints go with it, as in the real kit.
        std::erase_if(m_State->joints, [&](const auto& j) { return j.second.desc.actor[0] == actor || j.second.desc.actor[1] == actor; });
    }
}

// These two macros declare a local named a or s that is null when the handle no longer finds an
// entry. The methods below test it before use, which makes calls on released objects harmless
// no-ops or default answers.
#define ACTOR(handle) State::Actor* a = m_State->Find(m_State->actors, handle)
#define SHAPE(handle) State::Shape* s = m_State->Find(m_State->shapes, handle)

KitScene RecordingPhysicsKit::GetScene(KitActor actor) const
{
    ACTOR(actor);
    return a ? a->scene : KitScene{};
}
void* RecordingPhysicsKit::GetUserData(KitActor actor) const
{
    ACTOR(actor);
    return a ? a->userData : nullptr;
}
// Only the actor is logged; the pointer's value would differ from run to run.
void RecordingPhysicsKit::SetUserData(KitActor actor, void* userData)
{
    RECORD(actor);
    ACTOR(actor);
    if (a)
        a->userData = userData;
}
bool RecordingPhysicsKit::IsDynamic(KitActor actor) const
{
    ACTOR(actor);
    return a && a->dynamic;
}
uint32_t RecordingPhysicsKit::GetShapeCount(KitActor actor) const
{
    ACTOR(actor);
    return a ? uint32_t(a->shapes.size()) : 0;
}
// Shapes are numbered in the order they were added, and releasing one moves the later ones down.
// An index past the end gives an empty handle, so a loop may run until it gets one.
KitShape RecordingPhysicsKit::GetShape(KitActor actor, uint32_t index) const
{
    ACTOR(actor);
    return a && index < a->shapes.size() ? a->shapes[index] : KitShape{};
}

// Adds a shape to an existing actor, entering it both in the shape table and in the actor's list.
// Both are needed: the table answers questions about the shape, and the list drives GetShape and
// the cleanup in ReleaseActor.
KitShape RecordingPhysicsKit::CreateShape(KitActor actor, const KitShapeDesc& desc)
{
    RECORD(actor, desc);
    ACTOR(actor);
    if (!a || !KitIsValidShapeDesc(desc, nullptr))
        return {};
    const KitShape handle = NewHandle<KitShape>(m_State->counter);
    m_State->shapes[handle.index] = State::Shape{actor, desc, 0.0f, KitShape{}, KitWheelContactData{}};
    a->shapes.push_back(handle);
    return handle;
}

void RecordingPhysicsKit::ReleaseShape(KitShape shape)
{
    RECORD(shape);
    SHAPE(shape);
    if (!s)
        return;
    // The shape is taken out of its actor's list before its own entry goes, because the entry is
    // what names the actor.
    if (State::Actor* a = m_State->Find(m_State->actors, s->actor))
        a->shapes.erase(std::remove(a->shapes.begin(), a->shapes.end(), shape), a->shapes.end());
    m_State->shapes.erase(shape.index);
}

void RecordingPhysicsKit::SetGroup(KitActor actor, uint16_t group)
{
    RECORD(actor, group);
    ACTOR(actor);
    if (a)
        a->group = group;
}
uint16_t RecordingPhysicsKit::GetGroup(KitActor actor) const
{
    ACTOR(actor);
    return a ? a->group : 0;
}
void RecordingPhysicsKit::RaiseActorFlag(KitActor actor, uint32_t flag)
{
    RECORD(actor, flag);
    ACTOR(actor);
    if (a)
        a->flags |= flag;
}
void RecordingPhysicsKit::ClearActorFlag(KitActor actor, uint32_t flag)
{
    RECORD(actor, flag);
    ACTOR(actor);
    if (a)
        a->flags &= ~flag;
}
bool RecordingPhysicsKit::ReadActorFlag(KitActor actor, uint32_t flag) const
{
    ACTOR(actor);
    // All bits of the mask must be set, not just one of them: with flags 5, asking for 4 gives
    // true, but asking for 6 gives false because 5 & 6 is 4.
    return a && (a->flags & flag) == flag;
}

KitPose RecordingPhysicsKit::GetGlobalPose(KitActor actor) const
{
    ACTOR(actor);
    return a ? a->pose : KitPose{};
}
// An invalid pose is logged but not stored, so the actor keeps its last good one.
void RecordingPhysicsKit::SetGlobalPose(KitActor actor, const KitPose& pose)
{
    RECORD(actor, pose);
    ACTOR(actor);
    if (a && KitIsValidPose(pose))
        a->pose = pose;
}
void RecordingPhysicsKit::SetGlobalPosition(KitActor actor, const KitVec3& position)
{
    RECORD(actor, position);
    ACTOR(actor);
    if (a && KitIsFinite(position))
        a->pose.position = position;
}
// The rotation is stored as given; the pose check made by SetGlobalPose is not applied here.
void RecordingPhysicsKit::SetGlobalOrientation(KitActor actor, const KitQuat& rotation)
{
    RECORD(actor, rotation);
    ACTOR(actor);
    if (a)
        a->pose.rotation = rotation;
}
// Kinematic targets are reached by the next step; a recording kit never steps, so it keeps
// the target as the pose at once.
void RecordingPhysicsKit::MoveGlobalPose(KitActor actor, const KitPose& pose)
{
    RECORD(actor, pose);
    ACTOR(actor);
    if (a && KitIsValidPose(pose))
        a->pose = pose;
}
void RecordingPhysicsKit::MoveGlobalPosition(KitActor actor, const KitVec3& position)
{
    RECORD(actor, position);
    ACTOR(actor);
    if (a && KitIsFinite(position))
        a->pose.position = position;
}
void RecordingPhysicsKit::MoveGlobalOrientation(KitActor actor, const KitQuat& rotation)
{
    RECORD(actor, rotation);
    ACTOR(actor);
    if (a)
        a->pose.rotation = rotation;
}

// ---- Bodies: values kept as given ----

void RecordingPhysicsKit::RaiseBodyFlag(KitActor actor, uint32_t flag)
{
    RECORD(actor, flag);
    ACTOR(actor);
    if (a && a->dynamic)
        a->body.flags |= flag;
}
void RecordingPhysicsKit::ClearBodyFlag(KitActor actor, uint32_t flag)
{
    RECORD(actor, flag);
    ACTOR(actor);
    if (a && a->dynamic)
        a->body.flags &= ~flag;
}
bool RecordingPhysicsKit::ReadBodyFlag(KitActor actor, uint32_t flag) const
{
    ACTOR(actor);
    return a && a->dynamic && (a->body.flags & flag) == flag;
}
// Takes only a mass that KitIsUsableMass accepts; otherwise the previous mass stays.
void RecordingPhysicsKit::SetMass(KitActor actor, float mass)
{
    RECORD(actor, mass);
    ACTOR(actor);
    if (a && a->dynamic && KitIsUsableMass(mass))
        a->body.mass = mass;
}
// Zero for a static actor as well as for an unknown one, so the result alone does not tell the two
// apart.
float RecordingPhysicsKit::GetMass(KitActor actor) const
{
    ACTOR(actor);
    return a && a->dynamic ? a->body.mass : 0.0f;
}
// A positive totalMass becomes the mass. With a density alone, such as density 2 and totalMass 0,
// the mass stays as it was, yet the call still returns true because the actor is dynamic.
bool RecordingPhysicsKit::UpdateMassFromShapes(KitActor actor, float density, float totalMass)
{
    RECORD(actor, density, totalMass);
    ACTOR(actor);
    if (!a || !a->dynamic)
        return false;
    if (totalMass > 0.0f)
        a->body.mass = totalMass;
    return true;
}
// The recorder weighs no shapes.
float RecordingPhysicsKit::GetMassFromShapes(KitActor, float) const { return 0.0f; }
// Checks the offset's position with KitIsNearBody and refuses the whole pose, rotation included,
// when that fails.
void RecordingPhysicsKit::SetCMassOffsetLocalPose(KitActor actor, const KitPose& pose)
{
    RECORD(actor, pose);
    ACTOR(actor);
    if (a && a->dynamic && KitIsNearBody(pose.position))
        a->body.massLocalPose = pose;
}
void RecordingPhysicsKit::SetCMassOffsetLocalPosition(KitActor actor, const KitVec3& position)
{
    RECORD(actor, position);
    ACTOR(actor);
    if (a && a->dynamic && KitIsNearBody(position))
        a->body.massLocalPose.position = position;
}
void RecordingPhysicsKit::SetCMassOffsetLocalOrientation(KitActor actor, const KitQuat& rotation)
{
    RECORD(actor, rotation);
    ACTOR(actor);
    if (a && a->dynamic)
        a->body.massLocalPose.rotation = rotation;
}
KitPose RecordingPhysicsKit::GetCMassLocalPose(KitActor actor) const
{
    ACTOR(actor);
    return a ? a->body.massLocalPose : KitPose{};
}
KitVec3 RecordingPhysicsKit::GetCMassGlobalPosition(KitActor actor) const
{
    ACTOR(actor);
    if (!a)
        return {};
    // The pose's rotation is not applied: a recording kit answers positions of unrotated bodies.
    const KitVec3& p = a->pose.position;
    // Position and offset are simply added: a body at (1, 2, 3) with an offset of (0, 0.5, 0)
    // answers (1, 2.5, 3).
    const KitVec3& c = a->body.massLocalPose.position;
    return KitVec3{p.x + c.x, p.y + c.y, p.z + c.z};
}
void RecordingPhysicsKit::SetMassSpaceInertiaTensor(KitActor actor, const KitVec3& inertia)
{
    RECORD(actor, inertia);
    ACTOR(actor);
    if (a && a->dynamic)
        a->body.massSpaceInertia = inertia;
}
KitVec3 RecordingPhysicsKit::GetMassSpaceInertiaTensor(KitActor actor) const
{
    ACTOR(actor);
    return a ? a->body.massSpaceInertia : KitVec3{};
}

// Writes a setter and a getter for one body field. The setter needs a dynamic actor, while the
// getter answers for any live actor, so a static one gives its default body value. Type may be a
// const reference to save a copy in the setter; the getter strips the reference and then the
// const, in that order, and so returns a plain value.
#define BODY_VALUE(Setter, Getter, Type, field)                 \
    void RecordingPhysicsKit::Setter(KitActor actor, Type value) \
    {                                                            \
        RECORD(actor, value);                                    \
        ACTOR(actor);                                            \
        if (a && a->dynamic)                                     \
            a->body.field = value;                               \
    }                                                            \
    auto RecordingPhysicsKit::Getter(KitActor actor) const->std::remove_cv_t<std::remove_reference_t<Type>> \
    {                                                            \
        ACTOR(actor);                                            \
        return a ? a->body.field : std::remove_cv_t<std::remove_reference_t<Type>>{}; \
    }

// Each line pairs the two function names with the type and the KitBodyDesc field they share.
// Values are kept without a range check, and SaveBodyToDesc returns them with the rest of the
// body.
BODY_VALUE(SetLinearDamping, GetLinearDamping, float, linearDamping)
BODY_VALUE(SetAngularDamping, GetAngularDamping, float, angularDamping)
BODY_VALUE(SetLinearVelocity, GetLinearVelocity, const KitVec3&, linearVelocity)
BODY_VALUE(SetAngularVelocity, GetAngularVelocity, const KitVec3&, angularVelocity)
BODY_VALUE(SetMaxAngularVelocity, GetMaxAngularVelocity, float, maxAngularVelocity)
BODY_VALUE(SetSleepLinearVelocity, GetSleepLinearVelocity, float, sleepLinearVelocity)
BODY_VALUE(SetSleepAngularVelocity, GetSleepAngularVelocity, float, sleepAngularVelocity)
BODY_VALUE(SetSolverIterationCount, GetSolverIterationCount, uint32_t, solverIterationCount)
#undef BODY_VALUE

void RecordingPhysicsKit::SetCCDMotionThreshold(KitActor actor, float threshold) { RECORD(actor, threshold); }

bool RecordingPhysicsKit::IsSleeping(KitActor actor) const
{
    ACTOR(actor);
    return a && a->sleeping;
}
// Only clears the sleeping flag; the counter is logged but not kept, and nothing counts it down.
void RecordingPhysicsKit::WakeUp(KitActor actor, float wakeCounter)
{
    RECORD(actor, wakeCounter);
    ACTOR(actor);
    if (a)
        a->sleeping = false;
}
void RecordingPhysicsKit::PutToSleep(KitActor actor)
{
    RECORD(actor);
    ACTOR(actor);
    if (a)
        a->sleeping = true;
}
// Answers the body's linear velocity for any point. The point and the angular velocity play no
// part, so a spinning body gives the same result everywhere.
KitVec3 RecordingPhysicsKit::GetPointVelocity(KitActor actor, const KitVec3& worldPoint) const
{
    ACTOR(actor);
    return a ? a->body.linearVelocity : KitVec3{};
}
KitVec3 RecordingPhysicsKit::GetLocalPointVelocity(KitActor actor, const KitVec3& localPoint) const
{
    ACTOR(actor);
    return a ? a->body.linearVelocity : KitVec3{};
}
// The force calls are logged and change nothing else: velocity stays the same, and wakeUp does not
// clear the sleeping flag. A caller checks them through the log.
void RecordingPhysicsKit::AddForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) { RECORD(actor, force, mode, wakeUp); }
void RecordingPhysicsKit::AddLocalForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) { RECORD(actor, force, mode, wakeUp); }
void RecordingPhysicsKit::AddTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) { RECORD(actor, torque, mode, wakeUp); }
void RecordingPhysicsKit::AddLocalTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) { RECORD(actor, torque, mode, wakeUp); }
void RecordingPhysicsKit::AddForceAtPos(KitActor actor, const KitVec3& force, const KitVec3& worldPos, int mode, bool wakeUp)
{
    RECORD(actor, force, worldPos, mode, wakeUp);
}

bool RecordingPhysicsKit::SaveBodyToDesc(KitActor actor, KitBodyDesc& out) const
{
    ACTOR(actor);
    if (!a || !a->dynamic)
        return false;
    out = a->body;
    // The wake counter is derived from the sleeping flag, since WakeUp does not store one: 0 for
    // asleep, 0.4 for awake. CreateActor reads zero or less as asleep, so an actor built again
    // from this descriptor starts in the same state.
    out.wakeUpCounter = a->sleeping ? 0.0f : 0.4f;
    return true;
}

// Reports no hits and leaves the hit buffer untouched.
uint32_t RecordingPhysicsKit::LinearSweep(KitActor actor, const KitVec3& motion, uint32_t flags, uint32_t maxHits, KitSweepHit*) const
{
    RECORD(actor, motion, flags, maxHits);
    return 0;
}

// ---- Shape properties ----

KitActor RecordingPhysicsKit::GetActor(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->actor : KitActor{};
}
// An unknown shape answers Box, because there is no enumerator for "none" used here; a caller that
// must know should test the handle through GetActor first.
KitShapeType RecordingPhysicsKit::GetType(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.type : KitShapeType::Box;
}
void* RecordingPhysicsKit::GetUserData(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.userData : nullptr;
}
void RecordingPhysicsKit::SetUserData(KitShape shape, void* userData)
{
    RECORD(shape);
    SHAPE(shape);
    if (s)
        s->desc.userData = userData;
}
// Turns all bits of the mask on or off together and leaves the others alone.
void RecordingPhysicsKit::SetFlag(KitShape shape, uint32_t flag, bool value)
{
    RECORD(shape, flag, value);
    SHAPE(shape);
    if (s)
        s->desc.flags = value ? (s->desc.flags | flag) : (s->desc.flags & ~flag);
}
bool RecordingPhysicsKit::GetFlag(KitShape shape, uint32_t flag) const
{
    SHAPE(shape);
    return s && (s->desc.flags & flag) == flag;
}
uint32_t RecordingPhysicsKit::GetFlags(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.flags : 0;
}
void RecordingPhysicsKit::SetGroup(KitShape shape, uint16_t group)
{
    RECORD(shape, group);
    SHAPE(shape);
    if (s)
        s->desc.group = group;
}
uint16_t RecordingPhysicsKit::GetGroup(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.group : 0;
}
// The index is stored without looking it up in the scene's material table.
void RecordingPhysicsKit::SetMaterial(KitShape shape, uint16_t materialIndex)
{
    RECORD(shape, materialIndex);
    SHAPE(shape);
    if (s)
        s->desc.materialIndex = materialIndex;
}
uint16_t RecordingPhysicsKit::GetMaterial(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.materialIndex : 0;
}
void RecordingPhysicsKit::SetLocalPose(KitShape shape, const KitPose& pose)
{
    RECORD(shape, pose);
    SHAPE(shape);
    if (s && KitIsValidPose(pose))
        s->desc.localPose = pose;
}
KitPose RecordingPhysicsKit::GetLocalPose(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.localPose : KitPose{};
}
void RecordingPhysicsKit::SetGlobalPose(KitShape shape, const KitPose& pose)
{
    RECORD(shape, pose);
    SHAPE(shape);
    if (s && KitIsValidPose(pose))
        s->desc.localPose = pose;  // recorded actors of static shapes sit at the identity
}
// Answers the local pose, the same field that SetGlobalPose for shapes writes, so the two agree
// with each other; the actor's own pose is not added.
KitPose RecordingPhysicsKit::GetGlobalPose(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.localPose : KitPose{};
}
// Builds an axis-aligned box around the shape's stored position, without applying its rotation.
// Box dimensions are half extents and are used directly. Other types are measured as an upright
// capsule: radius 0.5 and height 2 give half extents (0.5, 1.5, 0.5), and a height of 0 gives
// those of a sphere.
KitBounds RecordingPhysicsKit::GetWorldBounds(KitShape shape) const
{
    SHAPE(shape);
    if (!s)
        return {};
    const KitVec3& p = s->desc.localPose.position;
    const KitVec3 e = s->desc.type == KitShapeType::Box ? s->desc.dimensions
                                                        : KitVec3{s->desc.radius, s->desc.radius + s->desc.height * 0.5f, s->desc.radius};
    return KitBounds{KitVec3{p.x - e.x, p.y - e.y, p.z - e.z}, KitVec3{p.x + e.x, p.y + e.y, p.z + e.z}};
}
void RecordingPhysicsKit::SetBoxDimensions(KitShape shape, const KitVec3& halfExtents)
{
    RECORD(shape, halfExtents);
    SHAPE(shape);
    if (s)
        s->desc.dimensions = halfExtents;
}
KitVec3 RecordingPhysicsKit::GetBoxDimensions(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.dimensions : KitVec3{};
}
void RecordingPhysicsKit::SetRadius(KitShape shape, float radius)
{
    RECORD(shape, radius);
    SHAPE(shape);
    if (s)
        s->desc.radius = radius;
}
float RecordingPhysicsKit::GetRadius(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.radius : 0.0f;
}
void RecordingPhysicsKit::SetHeight(KitShape shape, float height)
{
    RECORD(shape, height);
    SHAPE(shape);
    if (s)
        s->desc.height = height;
}
float RecordingPhysicsKit::GetHeight(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.height : 0.0f;
}
KitCCDSkeleton RecordingPhysicsKit::GetCCDSkeleton(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.ccdSkeleton : KitCCDSkeleton{};
}
KitConvexMesh RecordingPhysicsKit::GetConvexMesh(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.convexMesh : KitConvexMesh{};
}
KitTriangleMesh RecordingPhysicsKit::GetTriangleMesh(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.triangleMesh : KitTriangleMesh{};
}
uint32_t RecordingPhysicsKit::GetMeshFlags(KitShape shape) const
{
    SHAPE(shape);
    return s ? s->desc.meshFlags : 0;
}
// The ray is logged but not tested against the shape; the result is whatever SetRaycastAnswer
// planted. On a miss, hit keeps its old contents.
bool RecordingPhysicsKit::Raycast(KitShape shape, const KitRay& ray, float maxDistance, KitRaycastHit& hit) const
{
    RECORD(shape, ray, maxDistance);
    if (m_State->raycastHit)
        hit = m_State->raycastAnswer;
    return m_State->raycastHit;
}
bool RecordingPhysicsKit::OverlapSphere(KitShape shape, const KitVec3& center, float radius) const
{
    RECORD(shape, center, radius);
    return false;
}

#undef ACTOR
#undef SHAPE

// ---- Meshes ----

KitConvexMesh RecordingPhysicsKit::CreateConvexMesh(const KitMeshDesc& desc)
{
    RECORD(uint32_t(desc.points.size()), uint32_t(desc.triangles.size() / 3));
    if (desc.points.size() < 4)
        return {};
    const KitConvexMesh handle = NewHandle<KitConvexMesh>(m_State->counter);
    m_State->convexMeshes[handle.index] = 0;
    return handle;
}
void RecordingPhysicsKit::ReleaseConvexMesh(KitConvexMesh mesh)
{
    RECORD(mesh);
    m_State->convexMeshes.erase(mesh.index);
}
// Needs at least one triangle and a number of entries divisible by three. Seven entries would be
// logged as 2 triangles, because the division rounds down, and then refused.
KitTriangleMesh RecordingPhysicsKit::CreateTriangleMesh(const KitMeshDesc& desc)
{
    RECORD(uint32_t(desc.points.size()), uint32_t(desc.triangles.size() / 3));
    if (desc.triangles.empty() || desc.triangles.size() % 3)
        return {};
    const KitTriangleMesh handle = NewHandle<KitTriangleMesh>(m_State->counter);
    m_State->triangleMeshes[handle.index] = 0;
    return handle;
}
// Decodes the stream and hands over to the overload above, so raw and cooked meshes log the same
// line. If the stream cannot be read, nothing is logged and the handle is empty.
KitConvexMesh RecordingPhysicsKit::CreateConvexMesh(KitStream& cooked)
{
    KitMeshDesc desc;
    return KitReadCookedConvexMesh(cooked, desc) ? CreateConvexMesh(desc) : KitConvexMesh{};
}
KitTriangleMesh RecordingPhysicsKit::CreateTriangleMesh(KitStream& cooked)
{
    KitMeshDesc desc;
    return KitReadCookedTriangleMesh(cooked, desc) ? CreateTriangleMesh(desc) : KitTriangleMesh{};
}
void RecordingPhysicsKit::ReleaseTriangleMesh(KitTriangleMesh mesh)
{
    RECORD(mesh);
    m_State->triangleMeshes.erase(mesh.index);
}
// Follows the same rule as CreateTriangleMesh: whole triangles, and at least one.
KitCCDSkeleton RecordingPhysicsKit::CreateCCDSkeleton(const KitMeshDesc& desc)
{
    RECORD(uint32_t(desc.points.size()), uint32_t(desc.triangles.size() / 3));
    if (desc.triangles.empty() || desc.triangles.size() % 3)
        return {};
    const KitCCDSkeleton handle = NewHandle<KitCCDSkeleton>(m_State->counter);
    m_State->skeletons[handle.index] = 0;
    return handle;
}
void RecordingPhysicsKit::ReleaseCCDSkeleton(KitCCDSkeleton skeleton)
{
    RECORD(skeleton);
    m_State->skeletons.erase(skeleton.index);
}
// Counts the shapes that use the mesh at this moment, so creating or releasing a shape needs no
// bookkeeping. The type is tested too, because a descriptor of another type has this field as
// well. Each comparison adds 0 or 1.
uint32_t RecordingPhysicsKit::GetReferenceCount(KitConvexMesh mesh) const
{
    uint32_t count = 0;
    for (const auto& [index, shape] : m_State->shapes)
        count += shape.desc.type == KitShapeType::Convex && shape.desc.convexMesh == mesh;
    return count;
}
uint32_t RecordingPhysicsKit::GetReferenceCount(KitTriangleMesh mesh) const
{
    uint32_t count = 0;
    for (const auto& [index, shape] : m_State->shapes)
        count += shape.desc.type == KitShapeType::TriangleMesh && shape.desc.triangleMesh == mesh;
    return count;
}

// Copies the samples, so the caller's buffer is needed only during the call.
KitHeightField RecordingPhysicsKit::CreateHeightField(const KitHeightFieldDesc& desc)
{
    RECORD(desc.rows, desc.columns, desc.sampleStride, desc.verticalExtent, desc.thickness, desc.convexEdgeThreshold, desc.flags);
    if (!KitIsValidHeightFieldDesc(desc, nullptr))
        return {};
    const KitHeightField handle = NewHandle<KitHeightField>(m_State->counter);
    std::vector<int16_t>& samples = m_State->heightFields[handle.index];
    // Widened before multiplying so that the product of rows and columns is not cut to 32 bits.
    samples.resize(size_t(desc.rows) * desc.columns);
    // Each record is sampleStride bytes long and its height is the first two of them: with a
    // stride of 4, sample 3 is read from byte 12. memcpy is used because the buffer is untyped and
    // a record need not be aligned for int16_t.
    for (size_t i = 0; i < samples.size(); ++i)
        std::memcpy(&samples[i], static_cast<const unsigned char*>(desc.samples) + i * desc.sampleStride, sizeof(int16_t));
    return handle;
}
bool RecordingPhysicsKit::ReplaceHeightFieldBlock(KitHeightField field, uint32_t firstRow, uint32_t firstColumn, uint32_t rows,
                                                  uint32_t columns, const void* samples, uint32_t rowStride)
{
    RECORD(field, firstRow, firstColumn, rows, columns, rowStride);
    return m_State->heightFields.count(field.index) != 0 && samples != nullptr;
}
bool RecordingPhysicsKit::LoadHeightField(KitHeightField field, const KitHeightFieldDesc& desc)
{
    RECORD(field, desc.rows, desc.columns);
    return m_State->heightFields.count(field.index) != 0 && KitIsValidHeightFieldDesc(desc, nullptr);
}
void RecordingPhysicsKit::ReleaseHeightField(KitHeightField field)
{
    RECORD(field);
    m_State->heightFields.erase(field.index);
}
// Searches the kept samples: 3, -7 and 12 give lowest -7 and highest 12. The empty case must
// return early, since there would be no element to dereference. Both outputs stay untouched when
// it returns false.
bool RecordingPhysicsKit::GetHeightFieldRange(KitHeightField field, int16_t& lowest, int16_t& highest) const
{
    const auto it = m_State->heightFields.find(field.index);
    if (it == m_State->heightFields.end() || it->second.empty())
        return false;
    const auto range = std::minmax_element(it->second.begin(), it->second.end());
    lowest = *range.first;
    highest = *range.second;
    return true;
}
uint32_t RecordingPhysicsKit::GetReferenceCount(KitHeightField field) const
{
    uint32_t count = 0;
    for (const auto& [index, shape] : m_State->shapes)
        count += shape.desc.type == KitShapeType::HeightField && shape.desc.heightField == field;
    return count;
}

// ---- Queries: recorded; rays answer what the test set ----


bool RecordingPhysicsKit::RaycastClosestShape(KitScene scene, const KitRay& ray, uint32_t shapesType, KitRaycastHit& hit, uint32_t groups, float maxDistance) const
{
    RECORD(scene, ray, shapesType, groups, maxDistance);
    if (m_State->raycastHit)
        hit = m_State->raycastAnswer;
    return m_State->raycastHit;
}
bool RecordingPhysicsKit::RaycastAnyShape(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance) const
{
    RECORD(scene, ray, shapesType, groups, maxDistance);
    return m_State->raycastHit;
}
// Clears the caller's vector first so that earlier hits are not counted again, then adds the
// planted hit if there is one. The result is therefore 0 or 1.
uint32_t RecordingPhysicsKit::RaycastAllShapes(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance,
                                               std::vector<KitRaycastHit>& hits) const
{
    RECORD(scene, ray, shapesType, groups, maxDistance);
    hits.clear();
    if (m_State->raycastHit)
        hits.push_back(m_State->raycastAnswer);
    return uint32_t(hits.size());
}
// The sweeps report no hits and do not write to the hit buffer; what a caller can check is the
// logged motion, flags and groups.
uint32_t RecordingPhysicsKit::LinearCapsuleSweep(KitScene scene, const KitCapsule& capsule, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit*) const
{
    RECORD(scene, capsule, motion, flags, groups, maxHits);
    return 0;
}
uint32_t RecordingPhysicsKit::LinearSphereSweep(KitScene scene, const KitVec3& center, float radius, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit*) const
{
    RECORD(scene, center, radius, motion, flags, groups, maxHits);
    return 0;
}
uint32_t RecordingPhysicsKit::LinearBoxSweep(KitScene scene, const KitOrientedBox& box, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit*) const
{
    RECORD(scene, box, motion, flags, groups, maxHits);
    return 0;
}
// Finds nothing, but still clears the vector, so that a caller reusing it does not read the shapes
// of an earlier query.
uint32_t RecordingPhysicsKit::OverlapSphereShapes(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const
{
    RECORD(scene, center, radius, shapesType, groups);
    shapes.clear();
    return 0;
}
uint32_t RecordingPhysicsKit::OverlapCapsuleShapes(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const
{
    RECORD(scene, capsule, shapesType, groups);
    shapes.clear();
    return 0;
}
uint32_t RecordingPhysicsKit::OverlapOBBShapes(KitScene scene, const KitOrientedBox& box, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const
{
    RECORD(scene, box, shapesType, groups);
    shapes.clear();
    return 0;
}
// Takes a plain array in place of a vector and leaves it untouched; the count of 0 tells the
// caller to read none of it.
uint32_t RecordingPhysicsKit::OverlapAABBShapes(KitScene scene, const KitBounds& bounds, uint32_t shapesType, uint32_t groups, uint32_t maxShapes, KitShape*) const
{
    RECORD(scene, bounds, shapesType, groups, maxShapes);
    return 0;
}
bool RecordingPhysicsKit::CheckOverlapSphere(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups) const
{
    RECORD(scene, center, radius, shapesType, groups);
    return false;
}
bool RecordingPhysicsKit::CheckOverlapCapsule(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups) const
{
    RECORD(scene, capsule, shapesType, groups);
    return false;
}

// ---- Joints ----

KitJoint RecordingPhysicsKit::CreateJoint(KitScene scene, const KitJointDesc& desc)
{
    RECORD(scene, desc);
    if (!m_State->Find(m_State->scenes, scene) || !KitIsValidJointDesc(desc, nullptr))
        return {};
    const KitJoint handle = NewHandle<KitJoint>(m_State->counter);
    m_State->joints[handle.index] = State::Joint{scene, desc, false};
    return handle;
}
void RecordingPhysicsKit::ReleaseJoint(KitJoint joint)
{
    RECORD(joint);
    m_State->joints.erase(joint.index);
}
// Returns the descriptor as it stands now, including later changes by calls such as SetBreakable,
// SetRevoluteMotor or the D6 drive setters. If the joint is gone, out is left alone.
bool RecordingPhysicsKit::SaveJointToDesc(KitJoint joint, KitJointDesc& out) const
{
    State::Joint* j = m_State->Find(m_State->joints, joint);
    if (j)
        out = j->desc;
    return j != nullptr;
}
// Replaces the settings only; the broken mark and the planted angle and velocity stay.
bool RecordingPhysicsKit::LoadJointFromDesc(KitJoint joint, const KitJointDesc& desc)
{
    RECORD(joint, desc);
    State::Joint* j = m_State->Find(m_State->joints, joint);
    if (!j || !KitIsValidJointDesc(desc, nullptr))
        return false;
    j->desc = desc;
    return true;
}
// A joint that no longer exists counts as broken, the same as one marked by SetJointBroken.
// IsJointAlive tells the two apart.
int RecordingPhysicsKit::GetJointState(KitJoint joint) const
{
    State::Joint* j = m_State->Find(m_State->joints, joint);
    return j && !j->broken ? kKitJointSimulating : kKitJointBroken;
}
void* RecordingPhysicsKit::GetUserData(KitJoint joint) const
{
    State::Joint* j = m_State->Find(m_State->joints, joint);
    return j ? j->desc.userData : nullptr;
}
void RecordingPhysicsKit::SetBreakable(KitJoint joint, float maxForce, float maxTorque)
{
    RECORD(joint, maxForce, maxTorque);
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
    {
        j->desc.maxForce = maxForce;
        j->desc.maxTorque = maxTorque;
    }
}
bool RecordingPhysicsKit::IsJointAlive(KitJoint joint) const { return m_State->Find(m_State->joints, joint) != nullptr; }
// Plants what GetRevoluteAngle and GetRevoluteVelocity will answer, without a log line. The values
// hold until they are set again.
void RecordingPhysicsKit::SetRevoluteReadout(KitJoint joint, float angle, float velocity)
{
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
    {
        j->angle = angle;
        j->velocity = velocity;
    }
}
// Marks the joint broken but keeps it in the table, so it can still be read and must still be
// released. No event is sent; QueueJointBreak does that.
void RecordingPhysicsKit::SetJointBroken(KitJoint joint)
{
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
        j->broken = true;
}
float RecordingPhysicsKit::GetRevoluteAngle(KitJoint joint) const
{
    State::Joint* j = m_State->Find(m_State->joints, joint);
    return j ? j->angle : 0.0f;
}
float RecordingPhysicsKit::GetRevoluteVelocity(KitJoint joint) const
{
    State::Joint* j = m_State->Find(m_State->joints, joint);
    return j ? j->velocity : 0.0f;
}
// Tries the new limits on a copy and stores it only if the whole descriptor is still valid. Low
// and high have to be judged together, and this way a refused pair leaves the old one complete.
void RecordingPhysicsKit::SetRevoluteLimits(KitJoint joint, const KitJointLimitSoft& low, const KitJointLimitSoft& high)
{
    RECORD(joint, low, high);
    State::Joint* j = m_State->Find(m_State->joints, joint);
    if (!j)
        return;
    KitJointDesc desc = j->desc;
    desc.revolute.low = low;
    desc.revolute.high = high;
    if (KitIsValidJointDesc(desc, nullptr))
        j->desc = desc;
}
// All three motor settings change together or not at all. A negative maxForce is refused, and so
// is NaN, for which the comparison is false; zero is accepted.
void RecordingPhysicsKit::SetRevoluteMotor(KitJoint joint, float velocity, float maxForce, bool freeSpin)
{
    RECORD(joint, velocity, maxForce, freeSpin);
    if (State::Joint* j = m_State->Find(m_State->joints, joint); j && maxForce >= 0.0f)
    {
        j->desc.revolute.motorVelocity = velocity;
        j->desc.revolute.motorForce = maxForce;
        j->desc.revolute.motorFreeSpin = freeSpin;
    }
}
// Spring and damper must both be zero or more, or none of the three values is stored. The target
// may have either sign.
void RecordingPhysicsKit::SetRevoluteSpring(KitJoint joint, float spring, float damper, float target)
{
    RECORD(joint, spring, damper, target);
    if (State::Joint* j = m_State->Find(m_State->joints, joint); j && spring >= 0.0f && damper >= 0.0f)
    {
        j->desc.revolute.spring = spring;
        j->desc.revolute.damper = damper;
        j->desc.revolute.springTarget = target;
    }
}
uint32_t RecordingPhysicsKit::GetRevoluteFlags(KitJoint joint) const
{
    State::Joint* j = m_State->Find(m_State->joints, joint);
    return j ? j->desc.revolute.flags : 0u;
}
void RecordingPhysicsKit::SetRevoluteFlags(KitJoint joint, uint32_t flags)
{
    RECORD(joint, flags);
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
        j->desc.revolute.flags = flags;
}
// The drive targets are kept in the joint's descriptor, as the real kit keeps them.
void RecordingPhysicsKit::SetD6DriveOrientation(KitJoint joint, const KitQuat& rotation)
{
    RECORD(joint, rotation);
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
        j->desc.d6.driveOrientation = rotation;
}
void RecordingPhysicsKit::SetD6DriveAngularVelocity(KitJoint joint, const KitVec3& velocity)
{
    RECORD(joint, velocity);
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
        j->desc.d6.driveAngularVelocity = velocity;
}
void RecordingPhysicsKit::SetD6DrivePosition(KitJoint joint, const KitVec3& position)
{
    RECORD(joint, position);
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
        j->desc.d6.drivePosition = position;
}
void RecordingPhysicsKit::SetD6DriveLinearVelocity(KitJoint joint, const KitVec3& velocity)
{
    RECORD(joint, velocity);
    if (State::Joint* j = m_State->Find(m_State->joints, joint))
        j->desc.d6.driveLinearVelocity = velocity;
}

// ---- Wheels ----

#define SHAPE(handle) State::Shape* s = m_State->Find(m_State->shapes, handle)

// Writes a setter that logs the value and stores it in the shape's wheel settings. It does not ask
// whether the shape is a wheel, as each shape descriptor carries that block.
#define WHEEL_SET(NAME, TYPE, FIELD)                          \
    void RecordingPhysicsKit::NAME(KitShape wheel, TYPE value) \
    {                                                         \
        RECORD(wheel, value);                                 \
        SHAPE(wheel);                                         \
        if (s)                                                \
            s->desc.wheel.FIELD = value;                      \
    }
// TYPE must be a plain value type here, because TYPE{} is the answer for an unknown shape. That is
// why the lists below name a const reference for some setters but the bare type for the getter.
#define WHEEL_GET(NAME, TYPE, FIELD)                           \
    TYPE RecordingPhysicsKit::NAME(KitShape wheel) const       \
    {                                                          \
        SHAPE(wheel);                                          \
        return s ? s->desc.wheel.FIELD : TYPE{};               \
    }
// Each pair of lines must name the same field, so that a getter returns what its setter stored.
WHEEL_SET(SetSuspensionTravel, float, suspensionTravel)
WHEEL_GET(GetSuspensionTravel, float, suspensionTravel)
WHEEL_SET(SetSuspension, const KitSpringDesc&, suspension)
WHEEL_GET(GetSuspension, KitSpringDesc, suspension)
WHEEL_SET(SetLongitudinalTireForceFunction, const KitTireFunctionDesc&, longitudinal)
WHEEL_GET(GetLongitudinalTireForceFunction, KitTireFunctionDesc, longitudinal)
WHEEL_SET(SetLateralTireForceFunction, const KitTireFunctionDesc&, lateral)
WHEEL_GET(GetLateralTireForceFunction, KitTireFunctionDesc, lateral)
WHEEL_SET(SetInverseWheelMass, float, inverseWheelMass)
WHEEL_GET(GetInverseWheelMass, float, inverseWheelMass)
WHEEL_SET(SetMotorTorque, float, motorTorque)
WHEEL_GET(GetMotorTorque, float, motorTorque)
WHEEL_SET(SetBrakeTorque, float, brakeTorque)
WHEEL_GET(GetBrakeTorque, float, brakeTorque)
WHEEL_SET(SetSteerAngle, float, steerAngle)
WHEEL_GET(GetSteerAngle, float, steerAngle)
#undef WHEEL_SET
#undef WHEEL_GET

float RecordingPhysicsKit::GetAxleSpeed(KitShape wheel) const
{
    SHAPE(wheel);
    return s ? s->axleSpeed : 0.0f;
}
// Returns the planted contact shape only while that shape still exists. Releasing the ground under
// a wheel thus makes it answer "no contact", and the contact structure is then left untouched.
KitShape RecordingPhysicsKit::GetContact(KitShape wheel, KitWheelContactData& contact) const
{
    SHAPE(wheel);
    if (!s || !m_State->Find(m_State->shapes, s->contactShape))
        return KitShape{};
    contact = s->contact;
    return s->contactShape;
}
// Plants the axle speed and contact in one call. An empty contact shape means the wheel touches
// nothing. No log line is written.
void RecordingPhysicsKit::SetWheelReadout(KitShape wheel, float axleSpeed, KitShape contactShape, const KitWheelContactData& contact)
{
    SHAPE(wheel);
    if (!s)
        return;
    s->axleSpeed = axleSpeed;
    s->contactShape = contactShape;
    s->contact = contact;
}

#undef SHAPE

// ---- Controllers ----

KitControllerManager RecordingPhysicsKit::CreateControllerManager(KitAllocator* allocator)
{
    RECORD();
    const KitControllerManager handle = NewHandle<KitControllerManager>(m_State->counter);
    m_State->controllerManagers[handle.index] = allocator;
    return handle;
}
void RecordingPhysicsKit::ReleaseControllerManager(KitControllerManager manager)
{
    RECORD(manager);
    m_State->controllerManagers.erase(manager.index);
}
// Builds the controller's actor through CreateActor, so the log shows two lines, CreateController
// and then CreateActor, and the actor's handle index comes before the controller's. The manager,
// scene and descriptor are checked first, so a refusal creates neither.
KitController RecordingPhysicsKit::CreateController(KitControllerManager manager, KitScene scene, const KitCapsuleControllerDesc& desc)
{
    RECORD(manager, scene, desc);
    if (!m_State->controllerManagers.count(manager.index) || !m_State->Find(m_State->scenes, scene) || !KitIsValidControllerDesc(desc, nullptr))
        return {};
    // Kept as a local of this method because an actor descriptor holds its body by pointer; the
    // body has to live until CreateActor has copied it.
    KitBodyDesc body;
    const KitActorDesc actorDesc = KitControllerActorDesc(desc, body);
    const KitActor actor = CreateActor(scene, actorDesc);
    const KitController handle = NewHandle<KitController>(m_State->counter);
    m_State->controllers[handle.index] = State::Controller{scene, actor, desc};
    return handle;
}
// The actor goes first, while its handle can still be read from the controller's entry. Going
// through ReleaseActor removes its shapes and joints too and adds a second line to the log.
void RecordingPhysicsKit::ReleaseController(KitController controller)
{
    RECORD(controller);
    if (State::Controller* c = m_State->Find(m_State->controllers, controller))
    {
        ReleaseActor(c->actor);
        m_State->controllers.erase(controller.index);
    }
}
// A recording controller goes wherever it is told, touches nothing and answers the queued flags.
uint32_t RecordingPhysicsKit::Move(KitController controller, const KitVec3& displacement, uint32_t groups, float minDistance, float sharpness)
{
    RECORD(controller, displacement, groups, minDistance, sharpness);
    State::Controller* c = m_State->Find(m_State->controllers, controller);
    if (!c)
        return 0;
    // A reference into the entry, so the new position is stored before any callback runs, and a
    // callback that asks GetPosition sees it.
    KitExtendedVec3& p = c->desc.position;
    p = KitExtendedVec3{p.x + displacement.x, p.y + displacement.y, p.z + displacement.z};
    std::vector<KitControllerShapeHit> hits;
    // Taking the queued hits out delivers them to one move only. It also lets a callback plant
    // hits for the next move with SetMoveAnswer without disturbing this loop.
    hits.swap(m_State->controllerHits);
    // Copied before the callbacks, so a SetMoveAnswer made inside one affects the next move and
    // not this result.
    const uint32_t flags = m_State->moveFlags;
    for (KitControllerShapeHit& hit : hits)
    {
        // A callback may release the controller, which makes c invalid, so the lookup must come
        // before c is read again; the order of the two tests matters. Without a callback, the
        // remaining hits are dropped.
        if (!m_State->Find(m_State->controllers, controller) || !c->desc.callback)
            break;
        // Filled in here because the hits are queued without knowing which controller will move
        // next.
        hit.controller = controller;
        c->desc.callback->OnShapeHit(hit);
    }
    return flags;
}
// Applies to whichever controller moves next. The flags stay for later moves, while the hits are
// used once; an empty list clears hits not yet delivered.
void RecordingPhysicsKit::SetMoveAnswer(uint32_t flags, const std::vector<KitControllerShapeHit>& hits)
{
    m_State->moveFlags = flags;
    m_State->controllerHits = hits;
}
KitExtendedVec3 RecordingPhysicsKit::GetPosition(KitController controller) const
{
    State::Controller* c = m_State->Find(m_State->controllers, controller);
    return c ? c->desc.position : KitExtendedVec3{};
}
void RecordingPhysicsKit::SetPosition(KitController controller, const KitExtendedVec3& position)
{
    RECORD(controller, position);
    if (State::Controller* c = m_State->Find(m_State->controllers, controller))
        c->desc.position = position;
}
KitActor RecordingPhysicsKit::GetActor(KitController controller) const
{
    State::Controller* c = m_State->Find(m_State->controllers, controller);
    return c ? c->actor : KitActor{};
}
// The controller setters here are logged only; the radius, height and step offset in the stored
// descriptor keep their values from creation.
void RecordingPhysicsKit::SetControllerRadius(KitController controller, float radius) { RECORD(controller, radius); }
void RecordingPhysicsKit::SetControllerHeight(KitController controller, float height) { RECORD(controller, height); }
void RecordingPhysicsKit::SetStepOffset(KitController controller, float offset) { RECORD(controller, offset); }
void RecordingPhysicsKit::SetCollision(KitController controller, bool enabled) { RECORD(controller, enabled); }
void RecordingPhysicsKit::ReportSceneChanged(KitController controller) { RECORD(controller); }

// ---- Cloth ----

KitClothMesh RecordingPhysicsKit::CreateClothMesh(KitStream& cooked)
{
    KitClothMeshData data;
    const bool read = KitReadCookedClothMesh(cooked, data);
    RECORD(uint32_t(data.points.size()), uint32_t(data.triangles.size() / 3), data.flags);
    if (!read)
        return {};
    const KitClothMesh handle = NewHandle<KitClothMesh>(m_State->counter);
    m_State->clothMeshes[handle.index] = 0;
    // The vertex count is kept because CreateCloth turns it into the cloth's number of particles.
    m_State->clothMeshSizes[handle.index] = uint32_t(data.points.size());
    return handle;
}
void RecordingPhysicsKit::ReleaseClothMesh(KitClothMesh mesh)
{
    RECORD(mesh);
    m_State->clothMeshes.erase(mesh.index);
}
// Unlike the other mesh kinds, cloth meshes keep a running count: CreateCloth raises it, and
// ReleaseCloth and ReleaseScene lower it.
uint32_t RecordingPhysicsKit::GetReferenceCount(KitClothMesh mesh) const
{
    auto found = m_State->clothMeshes.find(mesh.index);
    return found == m_State->clothMeshes.end() ? 0 : found->second;
}
// The reference on the mesh is taken only after all checks have passed, so a refused cloth leaves
// the count alone. As with bodies, a wake counter of zero or less starts the cloth asleep.
KitCloth RecordingPhysicsKit::CreateCloth(KitScene scene, const KitClothDesc& desc)
{
    RECORD(scene, desc.clothMesh, desc.flags, desc.thickness, desc.density, desc.bendingStiffness, desc.stretchingStiffness,
           desc.dampingCoefficient, desc.friction, desc.pressure, desc.tearFactor, desc.collisionResponseCoefficient,
           desc.attachmentResponseCoefficient, desc.attachmentTearFactor, desc.collisionGroup, desc.meshData.maxVertices,
           desc.meshData.maxIndices);
    auto mesh = m_State->clothMeshes.find(desc.clothMesh.index);
    if (m_State->refuseCloths || desc.clothMesh.IsNull() || mesh == m_State->clothMeshes.end() || !m_State->Find(m_State->scenes, scene))
        return {};
    ++mesh->second;
    const KitCloth handle = NewHandle<KitCloth>(m_State->counter);
    State::Cloth& cloth = m_State->cloths[handle.index];
    cloth.scene = scene;
    cloth.desc = desc;
    cloth.particles = m_State->clothMeshSizes[desc.clothMesh.index];
    cloth.sleeping = desc.wakeUpCounter <= 0.0f;
    return handle;
}
// The cloth is found by its own handle, and the scene is only logged. The mesh may have been
// released earlier, in which case there is no count left to lower.
void RecordingPhysicsKit::ReleaseCloth(KitScene scene, KitCloth cloth)
{
    RECORD(scene, cloth);
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    if (!c)
        return;
    auto mesh = m_State->clothMeshes.find(c->desc.clothMesh.index);
    if (mesh != m_State->clothMeshes.end() && mesh->second > 0)
        --mesh->second;
    m_State->cloths.erase(cloth.index);
}
uint32_t RecordingPhysicsKit::GetClothCount(KitScene scene) const
{
    uint32_t count = 0;
    for (const auto& [index, cloth] : m_State->cloths)
        count += cloth.scene == scene ? 1 : 0;
    return count;
}
// Walks the cloths in handle order, which is the order of creation, and counts index down on those
// of this scene only. With #4 and #9 in this scene and #6 in another, index 1 drops to 0 at #4,
// skips #6 and returns #9.
KitCloth RecordingPhysicsKit::GetCloth(KitScene scene, uint32_t index) const
{
    for (const auto& [handleIndex, cloth] : m_State->cloths)
        if (cloth.scene == scene && index-- == 0)
        {
            // The table stores no handles, so one is rebuilt with generation 1, the value
            // NewHandle gives, to match the handle the cloth was created with.
            KitCloth handle;
            handle.index = handleIndex;
            handle.generation = 1;
            return handle;
        }
    return {};
}
KitClothMesh RecordingPhysicsKit::GetClothMesh(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c ? c->desc.clothMesh : KitClothMesh{};
}
void* RecordingPhysicsKit::GetUserData(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c ? c->desc.userData : nullptr;
}
void RecordingPhysicsKit::SetFlags(KitCloth cloth, uint32_t flags)
{
    RECORD(cloth, flags);
    if (State::Cloth* c = m_State->Find(m_State->cloths, cloth))
        c->desc.flags = flags;
}
uint32_t RecordingPhysicsKit::GetFlags(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c ? c->desc.flags : 0;
}
// Density is logged but not changed: it keeps the value given at creation, which GetClothValue can
// still read. A value for which KitClothValueSlot gives no slot is ignored.
void RecordingPhysicsKit::SetClothValue(KitCloth cloth, KitClothValue which, float value)
{
    RECORD(cloth, which, value);
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    if (c && which != KitClothValue::Density)
        if (float* slot = KitClothValueSlot(c->desc, which))
            *slot = value;
}
float RecordingPhysicsKit::GetClothValue(KitCloth cloth, KitClothValue which) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    const float* slot = c ? KitClothValueSlot(c->desc, which) : nullptr;
    return slot ? *slot : 0.0f;
}
void RecordingPhysicsKit::SetGroup(KitCloth cloth, uint16_t group)
{
    RECORD(cloth, group);
    if (State::Cloth* c = m_State->Find(m_State->cloths, cloth))
        c->desc.collisionGroup = group;
}
void RecordingPhysicsKit::SetExternalAcceleration(KitCloth cloth, const KitVec3& acceleration)
{
    RECORD(cloth, acceleration);
    if (State::Cloth* c = m_State->Find(m_State->cloths, cloth))
        c->desc.externalAcceleration = acceleration;
}
KitVec3 RecordingPhysicsKit::GetExternalAcceleration(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c ? c->desc.externalAcceleration : KitVec3{};
}
bool RecordingPhysicsKit::IsSleeping(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c && c->sleeping;
}
void RecordingPhysicsKit::WakeUp(KitCloth cloth, float wakeCounter)
{
    RECORD(cloth, wakeCounter);
    if (State::Cloth* c = m_State->Find(m_State->cloths, cloth))
        c->sleeping = false;
}
void RecordingPhysicsKit::PutToSleep(KitCloth cloth)
{
    RECORD(cloth);
    if (State::Cloth* c = m_State->Find(m_State->cloths, cloth))
        c->sleeping = true;
}
void RecordingPhysicsKit::AddDirectedForceAtPos(KitCloth cloth, const KitVec3& position, const KitVec3& force, float radius, int mode)
{
    RECORD(cloth, position, force, radius, mode);
}
// Attachments are not remembered; they can be checked only through the log.
void RecordingPhysicsKit::AttachToShape(KitCloth cloth, KitShape shape, uint32_t flags) { RECORD(cloth, shape, flags); }
void RecordingPhysicsKit::DetachFromShape(KitCloth cloth, KitShape shape) { RECORD(cloth, shape); }
uint32_t RecordingPhysicsKit::GetNumberOfParticles(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c ? c->particles : 0;
}
// The three calls here log the cloth and the stride. The data pointer is neither logged nor read.
void RecordingPhysicsKit::SetPositions(KitCloth cloth, const void*, uint32_t strideBytes) { RECORD(cloth, strideBytes); }
void RecordingPhysicsKit::SetConstrainPositions(KitCloth cloth, const void*, uint32_t strideBytes) { RECORD(cloth, strideBytes); }
void RecordingPhysicsKit::SetConstrainNormals(KitCloth cloth, const void*, uint32_t strideBytes) { RECORD(cloth, strideBytes); }
// A null array logs -1 in place of the distance.
void RecordingPhysicsKit::SetConstrainCoefficients(KitCloth cloth, const KitClothConstrainCoefficients* coefficients, uint32_t strideBytes)
{
    // The first record's distance shows what the engine scaled.
    RECORD(cloth, coefficients ? coefficients->maxDistance : -1.0f, strideBytes);
}
// Points straight into the stored cloth, so it shows later changes and is valid only until that
// cloth is released. Null means the cloth is unknown.
const KitClothDesc* RecordingPhysicsKit::GetClothDesc(KitCloth cloth) const
{
    State::Cloth* c = m_State->Find(m_State->cloths, cloth);
    return c ? &c->desc : nullptr;
}
// Stays in force until switched off again, and affects new cloths only; existing ones remain.
void RecordingPhysicsKit::SetRefuseCloths(bool refuse) { m_State->refuseCloths = refuse; }
