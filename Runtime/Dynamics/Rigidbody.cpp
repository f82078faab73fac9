/*
 * Drives one kit actor per body and keeps it in step with the component's fields and the
 * transform. The actor lives in the main scene while the body is active and in a holding scene
 * otherwise, and CreateActor carries its state across. Setters write the field, where there is
 * one, and the actor; getters prefer the actor's answer and fall back without one. Transform
 * changes, root motion and script moves each have their own path to the actor, which differ in
 * whether they jump, set a kinematic target or skip interpolation.
 */
#include "Runtime/Dynamics/Rigidbody.h"

#include "Platform/PhysicsKit/KitValidation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>
#include <limits>

namespace
{
// Seconds a woken body stays awake at least.
constexpr float kWakeUpCounter = 0.4f;
// Masses at or below this are not usable by the kit.
constexpr float kMinimumMass = 1e-7f;
// The change-mask bit of a move made by animation that runs in the physics step.
constexpr int kMovedByAnimation = 0x10;

// Bit 1 outranks bit 2: a mask of 3 gives group 2, a mask of 2 gives group 1, and a mask with
// neither bit gives 0.
UInt16 ReportGroupOf(int messageMask) { return (messageMask & 1) != 0 ? 2 : ((messageMask & 2) != 0 ? 1 : 0); }

// The colliders whose shapes sit on the actor, collected before any of them rebuilds.
void CollectColliders(PhysicsKit& kit, KitActor actor, std::vector<Collider*>& colliders)
{
    const uint32_t count = kit.GetShapeCount(actor);
    colliders.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (Collider* collider = static_cast<Collider*>(kit.GetUserData(kit.GetShape(actor, i))))
            colliders.push_back(collider);
}
} // namespace

Rigidbody::Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode), m_DepthBucketLink(this) {}

Rigidbody::~Rigidbody()
{
    // The colliders on the actor give up their shapes but are not asked to build new ones, since
    // the body is going away.
    ReleaseActor(false);
    m_DepthBucketLink.RemoveFromList();
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // The small fields end here, and the padding lets m_Constraints start aligned. Reading and
    // writing share this one sequence, so moving a call changes the layout for both.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

IMPLEMENT_CLASS_WITH_INIT(Rigidbody, &Rigidbody::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

void Rigidbody::InitializeClass()
{
    // Both messages end in the paths below: a transform change carries its change mask as an
    // integer, root motion a pointer to the data that ApplyRootMotion marks as applied.
    GameObject::RegisterMessageHandler(ClassID(Rigidbody), kOnTransformChanged, &MemberMessageHandler<Rigidbody, &Rigidbody::OnTransformChanged>, kMessageParameterInt);
    GameObject::RegisterMessageHandler(ClassID(Rigidbody), kOnAnimatorMoveBuiltin, &MemberMessageHandler<Rigidbody, &Rigidbody::OnAnimatorMoveBuiltin>, kMessageParameterNavigationData);
}

Transform* Rigidbody::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

namespace
{
// The kit when the body has an actor, else null: every kit operation of a body starts here.
PhysicsKit* KitFor(KitActor actor)
{
    PhysicsKit* kit = GetPhysicsSDK();
    return kit != nullptr && !actor.IsNull() ? kit : nullptr;
}

// The kit's answer about the actor, or the fallback without an actor.
template<class R>
R Ask(KitActor actor, R (PhysicsKit::*query)(KitActor) const, R fallback)
{
    PhysicsKit* kit = KitFor(actor);
    return kit != nullptr ? (kit->*query)(actor) : fallback;
}

// Hands the value to the actor; nothing without one.
template<class P, class V>
void Tell(KitActor actor, void (PhysicsKit::*command)(KitActor, P), const V& value)
{
    // P is deduced from the command and V from the value, so a command that takes a reference or
    // another number type still accepts the value through the usual conversion.
    if (PhysicsKit* kit = KitFor(actor))
        (kit->*command)(actor, value);
}
} // namespace

// ---- Lifecycle ----

void Rigidbody::CreateActor(bool inMainScene)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    // An actor already in the wanted scene stays as it is, even when the fields have changed
    // since. CompleteLoad therefore pushes the fields again through the setters.
    if (!m_Actor.IsNull() && m_InMainScene == inMainScene)
        return;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    KitBodyDesc body;
    body.solverIterationCount = UInt32(manager != nullptr ? manager->GetSolverIterationCount() : 6);
    if (!m_Actor.IsNull())
    {
        // The whole body state moves with the actor: velocities and sleep state survive.
        kit->SaveBodyToDesc(m_Actor, body);
        // Comes after the save, because it destroys the actor the state was read from. The
        // colliders are rebuilt at this point too, while the body has no actor.
        ReleaseActor(true);
    }
    else
    {
        // A first actor starts from the fields. The inertia of 1 about each axis is a placeholder
        // until UpdateMassDistribution works with the shapes.
        body.massSpaceInertia = KitVec3{1.0f, 1.0f, 1.0f};
        body.mass = m_Mass;
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        // The gravity flag is inverted, as the kit's flag disables gravity. The freeze bits are
        // passed on unshifted because they have the same values as the kit's body flags.
        body.flags = (m_UseGravity ? 0u : UInt32(kKitBodyDisableGravity)) | (m_IsKinematic ? UInt32(kKitBodyKinematic) : 0u) |
                     UInt32(m_Constraints & kFreezeAll);
    }
    KitActorDesc actor;
    actor.body = &body;
    // Lets code that holds just the kit actor find its way back to this component.
    actor.userData = this;
    m_Actor = kit->CreateActor(inMainScene ? GetMainScene() : GetHoldingScene(), actor);
    // If the kit refuses the actor, m_InMainScene keeps its former value. The null actor is what
    // the rest of the class checks, and UpdateInterpolationNode below drops the node for it.
    if (!m_Actor.IsNull())
    {
        m_InMainScene = inMainScene;
        if (inMainScene)
        {
            GameObject* gameObject = GetGameObject();
            // A new actor knows nothing of the report group given to an earlier one, so the game
            // object's present message mask is applied again.
            MessageMaskChanged(gameObject != nullptr ? int(gameObject->GetSupportedMessages()) : 0);
        }
    }
    UpdateInterpolationNode();
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (!m_Actor.IsNull())
    {
        // Without a kit (the world was cleaned up) the actor is gone already; the body's own
        // records still go.
        if (PhysicsKit* kit = GetPhysicsSDK())
        {
            std::vector<Collider*> colliders;
            CollectColliders(*kit, m_Actor, colliders);
            for (Collider* collider : colliders)
                collider->Cleanup();
            kit->ReleaseActor(m_Actor);
            // Cleared before the colliders rebuild, so that whatever they ask of this body finds
            // no actor instead of the one just released.
            m_Actor = KitActor();
            if (recreateColliders)
                for (Collider* collider : colliders)
                    collider->CreateShapeIgnoring(this);
        }
        m_Actor = KitActor();
        delete m_InterpolationNode;
        m_InterpolationNode = nullptr;
        // With no actor left, the stored mode counts as applied. SetCollisionDetectionMode then
        // rebuilds colliders on the next actor when the mode really differs.
        m_AppliedCollisionDetection = m_CollisionDetection;
    }
    m_DepthBucketLink.RemoveFromList();
}

void Rigidbody::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    const bool active = IsActive();
    // An inactive body gets an actor as well, in the holding scene, so its properties can be set
    // and read before it takes part in the simulation.
    CreateActor(active);
    if ((mode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        if (PhysicsKit* kit = KitFor(m_Actor))
        {
            kit->SetLinearDamping(m_Actor, m_Drag);
            kit->SetAngularDamping(m_Actor, m_AngularDrag);
        }
        SetUseGravity(m_UseGravity);
        // The load has already overwritten m_CollisionDetection, so the setter compares with
        // m_AppliedCollisionDetection. That second field is how a loaded change is noticed and the
        // colliders are rebuilt.
        SetCollisionDetectionMode(m_CollisionDetection);
        ApplyConstraints(m_Constraints & kFreezeAll);
    }
    // Needed although CreateActor does this as well: CreateActor returns early for an actor
    // already in place, and the loaded interpolation mode may be new.
    UpdateInterpolationNode();
    if (active)
        SyncActorToTransform();
    if (!m_IsKinematic)
        m_KinematicTargetFromTransform = 0;
    if ((mode & 8) != 0)
    {
        if (Transform* transform = GetTransformPtr())
        {
            MessageData data;
            // Sent after the actor is made, so that colliders in the hierarchy rebuild with the
            // body's actor already there to be found.
            transform->BroadcastToHierarchy(kForceRecreateCollider, data);
        }
    }
    RegisterForWriteBack();
}

void Rigidbody::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Moves the actor to the holding scene instead of dropping it, so velocities and the other
    // saved state are still there on the next activation. Mode 3 leaves the actor where it is.
    if (mode != 3)
        CreateActor(false);
    // CreateActor may have returned early or not been called, so the link is taken out here in any
    // case and an inactive body gets no write-back.
    m_DepthBucketLink.RemoveFromList();
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated test so that a mass that is not a number is caught too: every
    // comparison with it is false, and it becomes kMinimumMass.
    if (!(m_Mass > kMinimumMass))
        m_Mass = kMinimumMass;
    // A mass above the kit's largest, as a file may hold, meets the script setter's rule: the kit
    // refused it at every turn and the body fell through static colliders. It gets the largest.
    if (m_Mass > kKitMaxMass)
    {
        ErrorStringObject(Format("Rigidbody of \"%s\": a mass of %g is above %g, the most whose contacts with static colliders hold "
                                 "(a heavier body falls through them); the body gets a mass of %g.",
                                 GetName(), m_Mass, kKitMaxMass, kKitMaxMass).c_str(),
                          GetInstanceID());
        m_Mass = kKitMaxMass;
    }
}

void Rigidbody::Reset()
{
    Super::Reset();
    // With an actor the defaults go through the setters, which change the kit and the fields
    // together. Without one the fields alone are set, and CreateActor reads them later.
    if (KitFor(m_Actor) != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        ApplyConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_AngularDrag = 0.05f;
        m_Drag = 0.0f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        // Both mode fields change together; otherwise the next SetCollisionDetectionMode would
        // compare with a mode from before the reset.
        m_CollisionDetection = m_AppliedCollisionDetection = 0;
    }
    m_Interpolate = 0;
}

void Rigidbody::MessageMaskChanged(int mask)
{
    Tell(m_Actor, &PhysicsKit::SetGroup, ReportGroupOf(mask));
}

void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // A node exists for a body that wants interpolation and has an actor in the main scene. When
    // one of these ends, the node is deleted, so callers can run this after each change without
    // checking first.
    if (m_Interpolate != kNoInterpolation && m_InMainScene && !m_Actor.IsNull() && manager != nullptr)
    {
        if (m_InterpolationNode == nullptr)
        {
            m_InterpolationNode = new InterpolationNode(this);
            manager->AddToInterpolationList(*m_InterpolationNode);
        }
        return;
    }
    delete m_InterpolationNode;
    m_InterpolationNode = nullptr;
}

void Rigidbody::SyncActorToTransform()
{
    PhysicsKit* kit = KitFor(m_Actor);
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || transform == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    const KitPose pose = ToKitPose(position, rotation);
    kit->SetGlobalPose(m_Actor, pose);
    if (IsKinematicInKit())
    {
        // A kinematic body gets the same pose as its target, as in PlaceActor, so that its place
        // and its target agree. The flag records that the target came from the transform and not
        // from a script.
        kit->MoveGlobalPose(m_Actor, pose);
        m_KinematicTargetFromTransform = 1;
    }
}

void Rigidbody::RegisterForWriteBack()
{
    // Taking the link out first makes this fit to be called again: the body moves to the bucket of
    // its present depth. A body without an actor in the main scene is left out of the buckets.
    m_DepthBucketLink.RemoveFromList();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    Transform* transform = GetTransformPtr();
    if (!m_Actor.IsNull() && m_InMainScene && manager != nullptr && transform != nullptr)
        manager->AddToDepthBucket(transform->GetDepth(), m_DepthBucketLink);
}

void Rigidbody::UpdateMassDistribution()
{
    PhysicsKit* kit = KitFor(m_Actor);
    // Once a script has set the centre of mass, the inertia tensor or its rotation, the
    // distribution is no longer derived, and recomputing it would overwrite those values.
    if (kit == nullptr || !m_ImplicitMassDistribution)
        return;
    bool solidShape = false;
    const uint32_t count = kit->GetShapeCount(m_Actor);
    // One solid shape is enough to settle the question, so the loop stops there. A shape with no
    // collider behind it counts as solid unless it is a trigger or a wheel.
    for (uint32_t i = 0; i < count && !solidShape; ++i)
    {
        const KitShape shape = kit->GetShape(m_Actor, i);
        const Collider* collider = static_cast<const Collider*>(kit->GetUserData(shape));
        // A wheel is a ray of its own and gives the body no mass, as a trigger gives none.
        solidShape = (kit->GetFlags(shape) & kKitShapeTrigger) == 0 && kit->GetType(shape) != KitShapeType::Wheel &&
                     (collider == nullptr || collider->QueryClassID() != ClassID(RaycastCollider));
    }
    if (solidShape)
    {
        // A density of 0 with a total mass: the shapes decide how the mass is spread, m_Mass how
        // much there is.
        kit->UpdateMassFromShapes(m_Actor, 0.0f, m_Mass);
        return;
    }
    // With nothing solid to derive from, as on a body with just triggers or wheels, the mass sits
    // at the body's origin with an inertia of 1 about each axis.
    kit->SetMass(m_Actor, m_Mass);
    kit->SetCMassOffsetLocalPosition(m_Actor, KitVec3{0.0f, 0.0f, 0.0f});
    kit->SetMassSpaceInertiaTensor(m_Actor, KitVec3{1.0f, 1.0f, 1.0f});
}

void Rigidbody::TransformChanged(int mask)
{
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return;
    // The world's own write-back: an awake simulated body is already where it is written (the
    // manager knows it of the body it is writing).
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Kinematic and sleeping bodies go on unless they are the one being written. A sleeping child
    // whose parent was just written, for example, has to take its new place from the transform.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() &&
        (manager->IsWritingBack(*this) || (!IsKinematicInKit() && !kit->IsSleeping(m_Actor))))
        return;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;

    Vector3f position;
    Quaternionf rotation;
    // A scale change reads the full pose, since scaling a parent also moves what hangs below it.
    // The two cases after this pass null for the half that did not change, and the actor keeps its
    // own value there.
    if (((mask & kPositionChanged) != 0 && (mask & kRotationChanged) != 0) || (mask & kScaleChanged) != 0)
    {
        transform->GetPositionAndRotation(position, rotation);
        PlaceActor(&position, &rotation, mask);
    }
    else if ((mask & kRotationChanged) != 0)
    {
        rotation = transform->GetRotation();
        PlaceActor(nullptr, &rotation, mask);
    }
    else if ((mask & kPositionChanged) != 0)
    {
        position = transform->GetPosition();
        PlaceActor(&position, nullptr, mask);
    }
}

void Rigidbody::PlaceActor(const Vector3f* position, const Quaternionf* rotation, int mask)
{
    // The caller has checked that there is a kit and an actor. At least one of the two pointers
    // must be set, because the last branch of each chain reads the rotation without testing it.
    PhysicsKit& kit = *GetPhysicsSDK();
    if (IsKinematicInKit())
    {
        // Moved by animation inside the physics step: sweep there over the next step, pushing what
        // lies in between, instead of jumping.
        if ((mask & kMovedByAnimation) == 0)
        {
            if (position != nullptr && rotation != nullptr)
                kit.SetGlobalPose(m_Actor, ToKitPose(*position, *rotation));
            else if (position != nullptr)
                kit.SetGlobalPosition(m_Actor, ToKit(*position));
            else
                kit.SetGlobalOrientation(m_Actor, ToKit(*rotation));
        }
        // Runs for both kinds of move: after an ordinary one the target equals the new place,
        // after one by animation the body still stands at its old place and has this pose to
        // reach.
        if (position != nullptr && rotation != nullptr)
            kit.MoveGlobalPose(m_Actor, ToKitPose(*position, *rotation));
        else if (position != nullptr)
            kit.MoveGlobalPosition(m_Actor, ToKit(*position));
        else
            kit.MoveGlobalOrientation(m_Actor, ToKit(*rotation));
        m_KinematicTargetFromTransform = 1;
        return;
    }
    if (position != nullptr && rotation != nullptr)
        kit.SetGlobalPose(m_Actor, ToKitPose(*position, *rotation));
    else if (position != nullptr)
        kit.SetGlobalPosition(m_Actor, ToKit(*position));
    else
        kit.SetGlobalOrientation(m_Actor, ToKit(*rotation));
    // The body has jumped, so the node is told to skip; blending from the old pose would show it
    // sliding across the gap.
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
}

void Rigidbody::OnTransformChanged(MessageData& data) { TransformChanged(data.GetInt()); }

void Rigidbody::OnAnimatorMoveBuiltin(MessageData& data)
{
    if (RootMotionData* motion = static_cast<RootMotionData*>(data.GetPointer()))
        ApplyRootMotion(*motion);
}

void Rigidbody::ApplyRootMotion(RootMotionData& motion)
{
    PhysicsKit* kit = KitFor(m_Actor);
    // Motion that something else has applied already is left alone, and the mark set at the end
    // keeps later receivers from applying it twice.
    if (kit == nullptr || motion.didApply)
        return;
    if (IsKinematicInKit())
    {
        // SetPosition and SetRotation both place a kinematic body and set its target, so the
        // motion takes effect at once and the next step does not undo it.
        SetPosition(GetPosition() + motion.deltaPosition);
        SetRotation(motion.targetRotation);
    }
    else
    {
        const Quaternionf rotation = GetRotation();
        const Quaternionf inverse = Conjugate(rotation);
        const float inverseDelta = CalcInvDeltaSafe(GetPhysicsDeltaTime());
        // The animation's step becomes a velocity in the body's own frame: 0.1 metres in a step of
        // 0.02 seconds is 5 metres per second. Local axes are needed because the next line treats
        // y apart.
        Vector3f local = inverse * (motion.deltaPosition * inverseDelta);
        const float w = motion.gravityWeight;
        // The gravity weight blends the vertical speed: 1 keeps the body's own, 0 takes the
        // animation's. With a weight of 0.25, a present speed of -4 and an animated one of 2, the
        // result is -1 + 1.5 = 0.5.
        local.y = w * (inverse * GetVelocity()).y + (1.0f - w) * local.y;
        if (!kit->ReadBodyFlag(m_Actor, kKitBodyDisableGravity))
        {
            PhysicsManager* manager = GetPhysicsManagerPtr();
            if (manager != nullptr)
                AddForce(manager->GetGravity() * -(1.0f - w), 0);
        }
        kit->SetLinearVelocity(m_Actor, ToKit(rotation * local));
        // For this body, which is not kinematic, MoveRotation turns the actor at once but leaves
        // interpolation running, where SetRotation would make it skip.
        MoveRotation(motion.targetRotation);
    }
    motion.didApply = true;
}

// ---- Properties ----

bool Rigidbody::IsKinematicInKit() const
{
    PhysicsKit* kit = KitFor(m_Actor);
    // The actor's flag decides while there is an actor. The field may already hold a newly loaded
    // value that has not reached the kit.
    return kit != nullptr ? kit->ReadBodyFlag(m_Actor, kKitBodyKinematic) : m_IsKinematic;
}

void Rigidbody::SetMass(float mass)
{
    // A mass the kit refuses (with its own error) leaves the body's mass as it was, and so the
    // field: a copy of the body is made from the field, and the kit refuses the copy's whole
    // actor for a mass it cannot take.
    const float kept = m_Mass;
    // Has to be stored before the next call, because UpdateMassDistribution takes the mass from
    // the field. An unusable value is taken back out at the end.
    m_Mass = mass;
    if (m_ImplicitMassDistribution)
        UpdateMassDistribution();
    else if (PhysicsKit* kit = KitFor(m_Actor))
        kit->SetMass(m_Actor, mass);
    if (!KitIsUsableMass(mass))
        m_Mass = kept;
}

float Rigidbody::GetMass() const
{
    return Ask(m_Actor, &PhysicsKit::GetMass, m_Mass);
}

void Rigidbody::SetDrag(float drag)
{
    // As the mass: a drag the kit refuses (below 0) is not kept for the copies either.
    if (drag >= 0.0f)
        m_Drag = drag;
    Tell(m_Actor, &PhysicsKit::SetLinearDamping, drag);
}

float Rigidbody::GetDrag() const
{
    return Ask(m_Actor, &PhysicsKit::GetLinearDamping, m_Drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    // The test fails for a negative drag and for one that is not a number, so the field keeps its
    // last usable value while the kit still gets to answer the call.
    if (drag >= 0.0f)
        m_AngularDrag = drag;
    Tell(m_Actor, &PhysicsKit::SetAngularDamping, drag);
}

float Rigidbody::GetAngularDrag() const
{
    return Ask(m_Actor, &PhysicsKit::GetAngularDamping, m_AngularDrag);
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return;
    if (use)
    {
        kit->ClearBodyFlag(m_Actor, kKitBodyDisableGravity);
        // A sleeping body would not start to fall by the flag alone, so it is woken. Turning
        // gravity off needs no such push.
        kit->WakeUp(m_Actor, kWakeUpCounter);
    }
    else
        kit->RaiseBodyFlag(m_Actor, kKitBodyDisableGravity);
}

bool Rigidbody::GetUseGravity() const
{
    PhysicsKit* kit = KitFor(m_Actor);
    return kit != nullptr ? !kit->ReadBodyFlag(m_Actor, kKitBodyDisableGravity) : m_UseGravity;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (PhysicsKit* kit = KitFor(m_Actor))
    {
        if (kinematic)
            kit->RaiseBodyFlag(m_Actor, kKitBodyKinematic);
        else
            kit->ClearBodyFlag(m_Actor, kKitBodyKinematic);
    }
    m_IsKinematic = kinematic;
    UpdateInterpolationNode();
    // A target set from the transform belonged to the former state, so the note of it is dropped
    // whichever way the body switches.
    m_KinematicTargetFromTransform = 0;
}

bool Rigidbody::GetIsKinematic() const { return IsKinematicInKit(); }

// The argument goes to the kit as body flags, so the callers hand in freeze bits alone; any other
// bit would switch on an unrelated flag.
void Rigidbody::ApplyConstraints(int constraints)
{
    if (PhysicsKit* kit = KitFor(m_Actor))
    {
        // Raising a flag cannot lower another, so the old freezes go first. Going from X and Y
        // frozen to Y alone clears both, then raises Y.
        kit->ClearBodyFlag(m_Actor, kKitBodyFrozen);
        if (constraints != 0)
            kit->RaiseBodyFlag(m_Actor, UInt32(constraints));
    }
    m_Constraints = constraints;
}

void Rigidbody::SetConstraints(int constraints) { ApplyConstraints(constraints & kFreezeAll); }

int Rigidbody::GetConstraints() const
{
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return m_Constraints;
    int constraints = 0;
    // Relies on the freeze bits being consecutive powers of two from position X to rotation Z:
    // doubling the bit visits each of them once.
    for (int bit = kFreezePositionX; bit <= kFreezeRotationZ; bit <<= 1)
        if (kit->ReadBodyFlag(m_Actor, UInt32(bit)))
            constraints |= bit;
    return constraints;
}

// Keeps the position freezes as they are and replaces the rotation ones as a whole, so passing
// false also frees an axis that was frozen singly.
void Rigidbody::SetFreezeRotation(bool freeze) { SetConstraints((GetConstraints() & kFreezePosition) | (freeze ? kFreezeRotation : 0)); }

// A body frozen about one or two axes answers false; the whole rotation mask has to be set.
bool Rigidbody::GetFreezeRotation() const { return (GetConstraints() & kFreezeRotation) == kFreezeRotation; }

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // The applied mode is compared, not the stored one, which a load may have changed already. An
    // unchanged mode returns here and saves rebuilding the shapes.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = m_AppliedCollisionDetection = mode;
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return;
    std::vector<Collider*> colliders;
    CollectColliders(*kit, m_Actor, colliders);
    // The list was gathered beforehand, because recreating a collider replaces its shape on the
    // very actor whose shapes would be walked.
    for (Collider* collider : colliders)
        collider->ReCreate();
}

void Rigidbody::SetInterpolation(int mode)
{
    m_Interpolate = UInt8(mode);
    UpdateInterpolationNode();
}

Vector3f Rigidbody::GetVelocity() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetLinearVelocity, KitVec3{}));
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    // Velocities have no field behind them: without an actor the value is dropped, and the getters
    // answer zero.
    Tell(m_Actor, &PhysicsKit::SetLinearVelocity, ToKit(velocity));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetAngularVelocity, KitVec3{}));
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    Tell(m_Actor, &PhysicsKit::SetAngularVelocity, ToKit(velocity));
}

void Rigidbody::SetDensity(float density)
{
    // The mass follows the shapes' volumes times the density: no density below or at 0 (or not a
    // number) gives a body a mass, so such a value is refused here, naming the call, before the kit.
    if (!std::isfinite(density) || density <= 0.0f)
    {
        ErrorStringObject("Rigidbody.SetDensity: the density must be a finite number above 0", GetInstanceID());
        return;
    }
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return;
    // Above the masses the kit takes the call says so itself, as the mass setter does: the kit's
    // refusal named no shape giving mass.
    const float mass = kit->GetMassFromShapes(m_Actor, density);
    if (mass > kKitMaxMass)
    {
        ErrorStringObject(Format("Rigidbody.SetDensity: a density of %g gives the body a mass of %g, above %g, the most whose "
                                 "contacts with static colliders hold (a heavier body falls through them); the density is ignored.",
                                 density, mass, kKitMaxMass).c_str(),
                          GetInstanceID());
        return;
    }
    // The reverse of the call in UpdateMassDistribution: here the density is given and the total
    // left at 0, so the mass follows from the shapes.
    kit->UpdateMassFromShapes(m_Actor, density, 0.0f);
}

// ---- Forces ----

void Rigidbody::Push(void (PhysicsKit::*add)(KitActor, const KitVec3&, int, bool), const Vector3f& vector, int mode)
{
    // The force calls pass in the kit function they want, so the rule that a kinematic body takes
    // no forces stands here once. AddForceAtPosition has a further argument and repeats the test
    // itself.
    if (PhysicsKit* kit = KitFor(m_Actor); kit != nullptr && !IsKinematicInKit())
        (kit->*add)(m_Actor, ToKit(vector), mode, true);
}

void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    Push(&PhysicsKit::AddForce, force, mode);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    Push(&PhysicsKit::AddLocalForce, force, mode);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    Push(&PhysicsKit::AddTorque, torque, mode);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    Push(&PhysicsKit::AddLocalTorque, torque, mode);
}

void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode)
{
    if (PhysicsKit* kit = KitFor(m_Actor); kit != nullptr && !IsKinematicInKit())
        kit->AddForceAtPos(m_Actor, ToKit(force), ToKit(position), mode, true);
}

void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode)
{
    Vector3f closest;
    float sqrDistance;
    // This distance, from the true centre of the explosion, sets the strength. The lowered centre
    // below affects the direction and the point of attack, so its own distance is thrown away.
    ClosestPointOnBounds(position, closest, sqrDistance);
    const Vector3f lowered(position.x, position.y - upwardsModifier, position.z);
    if (upwardsModifier != 0.0f)
    {
        float ignored;
        ClosestPointOnBounds(lowered, closest, ignored);
    }
    // The strength falls off in a straight line: at distance 4 in a radius of 10 it is 0.6, at 10
    // and beyond it is 0. A radius of practically nothing turns the falloff off and gives full
    // force at any distance.
    const float falloff = radius > 1e-5f ? 1.0f - std::min(1.0f, std::max(0.0f, std::sqrt(sqrDistance) / radius)) : 1.0f;
    // Measured from the lowered centre, so the push tilts upward: with the closest point at (2, 0,
    // 0) and the centre lowered to (0, -1, 0), it points along (2, 1, 0).
    Vector3f direction = closest - lowered;
    const float length = Magnitude(direction);
    // When the centre and the closest point coincide there is no direction to normalise, and the
    // body is pushed straight up.
    direction = length > 1e-5f ? direction / length : Vector3f(0.0f, 1.0f, 0.0f);
    AddForceAtPosition(direction * (force * falloff), closest, mode);
}

void Rigidbody::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const
{
    PhysicsKit* kit = KitFor(m_Actor);
    // Infinity lets the first shape win the comparison below. It is also the answer without an
    // actor, together with the point itself.
    sqrDistance = std::numeric_limits<float>::infinity();
    closest = point;
    if (kit == nullptr)
        return;
    const uint32_t count = kit->GetShapeCount(m_Actor);
    if (count == 0)
    {
        // A body without shapes has no bounds, so its centre of mass stands in for them.
        closest = FromKit(kit->GetCMassGlobalPosition(m_Actor));
        sqrDistance = SqrMagnitude(closest - point);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const KitBounds bounds = kit->GetWorldBounds(kit->GetShape(m_Actor, i));
        const Vector3f min = FromKit(bounds.min), max = FromKit(bounds.max);
        Vector3f candidate;
        float candidateDistance;
        // The box is built from its middle and half its size: 1 to 5 on an axis becomes 3 and 2.
        // The result is the closest point on the shape's world box, which can lie off the shape's
        // surface.
        CalculateClosestPoint(point, AABB((min + max) * 0.5f, (max - min) * 0.5f), candidate, candidateDistance);
        // The strict comparison keeps the earlier shape when two are equally near.
        if (candidateDistance < sqrDistance)
        {
            sqrDistance = candidateDistance;
            closest = candidate;
        }
    }
}

Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    PhysicsKit* kit = KitFor(m_Actor);
    return kit != nullptr ? FromKit(kit->GetPointVelocity(m_Actor, ToKit(worldPoint))) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& localPoint) const
{
    PhysicsKit* kit = KitFor(m_Actor);
    return kit != nullptr ? FromKit(kit->GetLocalPointVelocity(m_Actor, ToKit(localPoint))) : Vector3f(0.0f, 0.0f, 0.0f);
}

// ---- Mass frame ----

Vector3f Rigidbody::GetCenterOfMass() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetCMassLocalPose, KitPose{}).position);
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    // Tested before the flag below changes, so that a refused centre leaves the derived mass
    // distribution in force.
    if (!KitIsNearBody(ToKit(center)))
    {
        ErrorStringObject(Format("Rigidbody.centerOfMass: a centre of mass more than %g from the body is too far for single "
                                 "precision to keep the body's position; the centre of mass is ignored.", kKitMaxMassFrameOffset).c_str(),
                          GetInstanceID());
        return;
    }
    // From here UpdateMassDistribution returns early, so a later mass change does not overwrite
    // the chosen centre.
    m_ImplicitMassDistribution = false;
    Tell(m_Actor, &PhysicsKit::SetCMassOffsetLocalPosition, ToKit(center));
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetCMassGlobalPosition, KitVec3{}));
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetCMassLocalPose, KitPose{}).rotation);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    m_ImplicitMassDistribution = false;
    Tell(m_Actor, &PhysicsKit::SetCMassOffsetLocalOrientation, ToKit(rotation));
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetMassSpaceInertiaTensor, KitVec3{1.0f, 1.0f, 1.0f}));
}

void Rigidbody::SetInertiaTensor(const Vector3f& inertia)
{
    // As for the centre of mass, derivation ends, or the next UpdateMassDistribution would replace
    // this tensor.
    m_ImplicitMassDistribution = false;
    Tell(m_Actor, &PhysicsKit::SetMassSpaceInertiaTensor, ToKit(inertia));
}

namespace
{
bool ActorFlagClear(KitActor actor, UInt32 flag)
{
    PhysicsKit* kit = KitFor(actor);
    // The answer is true when the flag is down, and also without an actor.
    return kit == nullptr || !kit->ReadActorFlag(actor, flag);
}
void SetActorFlagClear(KitActor actor, UInt32 flag, bool clear)
{
    PhysicsKit* kit = KitFor(actor);
    if (kit == nullptr)
        return;
    if (clear)
        kit->ClearActorFlag(actor, flag);
    else
        kit->RaiseActorFlag(actor, flag);
}
} // namespace

// The kit's flag disables collisions, so detection is on while the flag is clear, and setting it
// to true clears the flag.
bool Rigidbody::GetDetectCollisions() const { return ActorFlagClear(m_Actor, kKitActorDisableCollision); }
void Rigidbody::SetDetectCollisions(bool detect) { SetActorFlagClear(m_Actor, kKitActorDisableCollision, detect); }
bool Rigidbody::GetUseConeFriction() const { return ActorFlagClear(m_Actor, kKitActorForceConeFriction); }
void Rigidbody::SetUseConeFriction(bool use) { SetActorFlagClear(m_Actor, kKitActorForceConeFriction, use); }

// ---- Poses ----

Vector3f Rigidbody::GetPosition() const
{
    // Read from the actor, not from the transform, so it reflects a placement made through the kit
    // at once.
    return FromKit(Ask(m_Actor, &PhysicsKit::GetGlobalPose, KitPose{}).position);
}

Quaternionf Rigidbody::GetRotation() const
{
    return FromKit(Ask(m_Actor, &PhysicsKit::GetGlobalPose, KitPose{}).rotation);
}

// teleport (Set*): a kinematic body is placed there and targeted there, another one is placed
// and skips interpolation until the next step. Otherwise (Move*): a kinematic body is targeted
// there, another one placed without skipping.
void Rigidbody::PlaceFromScript(const Vector3f* position, const Quaternionf* rotation, bool teleport)
{
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return;
    const bool kinematic = IsKinematicInKit();
    // Exactly one of position and rotation is given: a position makes the rotation go unread, and
    // with neither the rotation pointer would be read as null.
    if (teleport || !kinematic)
    {
        if (position != nullptr)
            kit->SetGlobalPosition(m_Actor, ToKit(*position));
        else
            kit->SetGlobalOrientation(m_Actor, ToKit(*rotation));
    }
    if (kinematic)
    {
        if (position != nullptr)
            kit->MoveGlobalPosition(m_Actor, ToKit(*position));
        else
            kit->MoveGlobalOrientation(m_Actor, ToKit(*rotation));
        // The target now comes from a script, so the note that the transform set it no longer
        // holds.
        m_KinematicTargetFromTransform = 0;
    }
    else if (teleport && m_InterpolationNode != nullptr)
        m_InterpolationNode->skip = 1;
}

void Rigidbody::SetPosition(const Vector3f& position) { PlaceFromScript(&position, nullptr, true); }
void Rigidbody::SetRotation(const Quaternionf& rotation) { PlaceFromScript(nullptr, &rotation, true); }
void Rigidbody::MovePosition(const Vector3f& position) { PlaceFromScript(&position, nullptr, false); }
void Rigidbody::MoveRotation(const Quaternionf& rotation) { PlaceFromScript(nullptr, &rotation, false); }

// ---- Sleep and solver ----

void Rigidbody::Sleep()
{
    if (PhysicsKit* kit = KitFor(m_Actor))
        kit->PutToSleep(m_Actor);
}

bool Rigidbody::IsSleeping() const
{
    return Ask(m_Actor, &PhysicsKit::IsSleeping, false);
}

void Rigidbody::WakeUp()
{
    Tell(m_Actor, &PhysicsKit::WakeUp, kWakeUpCounter);
}

void Rigidbody::SetSolverIterationCount(int count)
{
    // The solver and sleep settings live on the actor without a field: with no actor the setters
    // do nothing and the getters answer 0.
    Tell(m_Actor, &PhysicsKit::SetSolverIterationCount, UInt32(count));
}

int Rigidbody::GetSolverIterationCount() const
{
    return int(Ask(m_Actor, &PhysicsKit::GetSolverIterationCount, 0u));
}

void Rigidbody::SetSleepVelocity(float velocity)
{
    Tell(m_Actor, &PhysicsKit::SetSleepLinearVelocity, velocity);
}

float Rigidbody::GetSleepVelocity() const
{
    return Ask(m_Actor, &PhysicsKit::GetSleepLinearVelocity, 0.0f);
}

void Rigidbody::SetSleepAngularVelocity(float velocity)
{
    Tell(m_Actor, &PhysicsKit::SetSleepAngularVelocity, velocity);
}

float Rigidbody::GetSleepAngularVelocity() const
{
    return Ask(m_Actor, &PhysicsKit::GetSleepAngularVelocity, 0.0f);
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    Tell(m_Actor, &PhysicsKit::SetMaxAngularVelocity, velocity);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return Ask(m_Actor, &PhysicsKit::GetMaxAngularVelocity, 0.0f);
}

// ---- Sweeps ----

bool Rigidbody::SweepTest(const Vector3f& direction, float distance, RaycastHit& hit)
{
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return false;
    // An infinite length cannot go to the kit: infinity times a direction component of 0 is not a
    // number.
    if (distance == std::numeric_limits<float>::infinity())
        distance = kInfiniteSweepDistance;
    KitSweepHit sweep;
    // The direction must have length 1 for the reported distance to be in metres: with a length of
    // 2 and a distance of 5, a hit halfway along the motion of 10 would be reported as 2.5.
    // Without a hit, the caller's record stays untouched.
    if (kit->LinearSweep(m_Actor, ToKit(direction * distance), kKitSweepStatics | kKitSweepDynamics, 1, &sweep) == 0)
        return false;
    ConvertKitSweepHit(sweep, distance, hit);
    return true;
}

const std::vector<RaycastHit>& Rigidbody::SweepTestAll(const Vector3f& direction, float distance)
{
    // One list serves all bodies, so the returned reference holds until the next call on any of
    // them; a caller that needs the hits for longer has to copy them.
    static std::vector<RaycastHit> results;
    results.clear();
    PhysicsKit* kit = KitFor(m_Actor);
    if (kit == nullptr)
        return results;
    if (distance == std::numeric_limits<float>::infinity())
        distance = kInfiniteSweepDistance;
    KitSweepHit sweeps[kMaxSweepHits];
    const uint32_t count = kit->LinearSweep(m_Actor, ToKit(direction * distance), kKitSweepStatics | kKitSweepDynamics | kKitSweepAllHits,
                                            kMaxSweepHits, sweeps);
    results.resize(count);
    // The hits keep the order in which the kit wrote them; they are not sorted by distance here.
    for (uint32_t i = 0; i < count; ++i)
        ConvertKitSweepHit(sweeps[i], distance, results[i]);
    return results;
}
