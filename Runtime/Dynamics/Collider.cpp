/*
 * Gives a collider its place in the physics kit and keeps it there while its game object changes.
 * A kind's CreateShape hands its descriptor to FinalizeCreate, which puts the shape on the actor
 * of the body that FindAttachedRigidbody finds, or on a new static actor. Later calls work through
 * m_Shape: while it is null, the material and trigger setters store their fields and the pose
 * updates do nothing. Material, trigger, layer and pose are changed on the live shape, whereas a
 * change of body or of the enabled state goes through Cleanup and a new CreateShape.
 */
#include "Runtime/Dynamics/Collider.h"

#include "Platform/PhysicsKit/KitValidation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/RaycastHit.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

namespace
{
// Stands in until a real query is installed, so the function pointer is never null and
// CalculateLocalBounds can call it without a check.
bool NoLocalBounds(GameObject&, Vector3f& center, Vector3f& extents)
{
    center = extents = Vector3f(0.0f, 0.0f, 0.0f);
    return false;
}
CalculateLocalBoundsFunction* gCalculateLocalBounds = &NoLocalBounds;

bool IsFinitePose(const ColliderPose& pose)
{
    const Quaternionf& q = pose.rotation;
    return IsFinite(pose.position) && IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w);
}

// The active test is on the game object, not on the body. An ignored body gives null just like a
// missing one, so the caller's search goes on to the parents.
Rigidbody* FirstActiveBody(GameObject& gameObject, Rigidbody* ignore)
{
    Rigidbody* body = gameObject.QueryComponent<Rigidbody>();
    return body != nullptr && body != ignore && gameObject.IsActive() ? body : nullptr;
}
} // namespace

void SetCalculateLocalBoundsFunction(CalculateLocalBoundsFunction* function)
{
    // Passing null puts the default query back instead of leaving a null pointer to be called.
    gCalculateLocalBounds = function != nullptr ? function : &NoLocalBounds;
}

bool CalculateLocalBounds(GameObject& gameObject, Vector3f& center, Vector3f& extents)
{
    return gCalculateLocalBounds(gameObject, center, extents);
}

void ConvertKitRaycastHit(const KitRaycastHit& kitHit, RaycastHit& hit)
{
    PhysicsKit* kit = GetPhysicsSDK();
    hit.point = FromKit(kitHit.worldImpact);
    hit.normal = FromKit(kitHit.worldNormal);
    hit.faceID = kitHit.faceID;
    hit.distance = kitHit.distance;
    hit.barycentricCoordinate = Vector2f(kitHit.u, kitHit.v);
    // The cast relies on FinalizeCreate storing the collider itself as the shape's user data.
    hit.collider = kit != nullptr ? static_cast<Collider*>(kit->GetUserData(kitHit.shape)) : nullptr;
}

Collider::Collider(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

// The call is qualified because virtual dispatch in a destructor no longer reaches a derived
// class: a kind with its own Cleanup must run it from its own destructor.
Collider::~Collider() { Collider::Cleanup(); }

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled");
    // Two single bools come just before this, so the stream is aligned again for whatever a
    // derived class transfers next.
    transfer.Align();
}

IMPLEMENT_CLASS_FULL(Collider, nullptr, true, &Collider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

void Collider::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(Collider), kOnLayersChanged, &MemberMessageHandler<Collider, &Collider::OnLayersChanged>, 0);
    GameObject::RegisterMessageHandler(ClassID(Collider), kForceRecreateCollider, &MemberMessageHandler<Collider, &Collider::OnForceRecreateCollider>, 0);
    // This message is registered with an int parameter because its handler reads the change mask
    // from the data; the other two handlers ignore theirs.
    GameObject::RegisterMessageHandler(ClassID(Collider), kOnTransformChanged, &MemberMessageHandler<Collider, &Collider::OnTransformChanged>, kMessageParameterInt);
}

Transform* Collider::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// ---- Lifecycle ----

void Collider::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (IsActive() && m_Enabled)
    {
        // A load can run over a collider that already has a shape. Its fields may have new values
        // then, and CreateShapeIfNeeded leaves an existing shape alone, so material and trigger
        // state are pushed to it here.
        if (!m_Shape.IsNull())
        {
            SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreateShapeIfNeeded();
    }
    else
        Cleanup();
}

void Collider::Deactivate(int mode)
{
    Super::Deactivate(mode);
    Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    // Works for both directions: the old shape goes first, and CreateShapeIfNeeded then reads the
    // new m_Enabled, so disabling ends with no shape and enabling makes one if the object is
    // active.
    Cleanup();
    CreateShapeIfNeeded();
}

// The result can still be a null handle: when the collider is inactive or disabled, or when
// FinalizeCreate refused the shape.
KitShape Collider::CreateShapeIfNeeded()
{
    if (m_Shape.IsNull() && IsActive() && m_Enabled)
        CreateShape(nullptr);
    return m_Shape;
}

// Unlike CreateShapeIfNeeded this does not look at m_Shape, so CreateShape runs even when a shape
// exists. The ignored body is skipped in the search, which lands the collider on the next active
// body above or on a static actor.
void Collider::CreateShapeIgnoring(Rigidbody* ignoreRigidbody)
{
    if (IsActive() && m_Enabled)
        CreateShape(ignoreRigidbody);
}

void Collider::Cleanup()
{
    if (m_Shape.IsNull())
        return;
    // The member is cleared before any kit call, so the collider already counts as having no shape
    // during the release, and a second Cleanup returns at once. The handle is also dropped when
    // the kit itself is gone.
    const KitShape shape = m_Shape;
    m_Shape = KitShape();
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    // Skeleton and actor are looked up while the shape still exists; after the release the handle
    // could no longer be asked for them.
    const KitCCDSkeleton skeleton = kit->GetCCDSkeleton(shape);
    const KitActor actor = kit->GetActor(shape);
    // User data on the actor means it belongs to a Rigidbody and may carry other colliders'
    // shapes, so just this shape is released. Without it the actor was made for this collider
    // alone and is released together with its shape.
    if (kit->GetUserData(actor) != nullptr)
        kit->ReleaseShape(shape);
    else
        kit->ReleaseActor(actor);
    // The skeleton goes last, once the shape that refers to it has been released.
    if (!skeleton.IsNull())
        kit->ReleaseCCDSkeleton(skeleton);
}

void Collider::ReCreate()
{
    // Without a shape nothing is made, so a disabled or inactive collider does not gain one here.
    if (m_Shape.IsNull())
        return;
    Cleanup();
    CreateShape(nullptr);
}

Rigidbody* Collider::FindAttachedRigidbody(Rigidbody* ignoreRigidbody)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    if (Rigidbody* body = FirstActiveBody(*gameObject, ignoreRigidbody))
        return body;
    Transform* transform = GetTransformPtr();
    // Walks up one parent at a time. With a collider on C, under B, under A, and an active body on
    // A, the result is A's body; if that body is the ignored one, the walk goes on above A and
    // ends with null when no other is found.
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
    {
        GameObject* parentObject = parent->GetGameObject();
        if (parentObject == nullptr)
            continue;
        if (Rigidbody* body = FirstActiveBody(*parentObject, ignoreRigidbody))
            return body;
    }
    return nullptr;
}

void Collider::FinalizeCreate(KitShapeDesc& desc, bool applyMaterial, Rigidbody* ignoreRigidbody)
{
    // The descriptor must already hold the kind's geometry, and an earlier shape must have been
    // released, because m_Shape is overwritten here without a look at its old value.
    PhysicsKit* kit = GetPhysicsSDK();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    GameObject* gameObject = GetGameObject();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || gameObject == nullptr || transform == nullptr)
        return;
    if (m_IsTrigger)
    {
        // Triggers can be hidden from raycasts by a global setting. It is read at this moment and
        // in SetIsTrigger, so a later change of the setting does not reach a shape that already
        // exists.
        desc.flags |= kKitShapeTrigger;
        if (manager != nullptr && !manager->GetRaycastsHitTriggers())
            desc.flags |= kKitShapeDisableRaycasting;
    }
    Rigidbody* body = FindAttachedRigidbody(ignoreRigidbody);
    desc.userData = this;
    // With applyMaterial false the index that the kind put in the descriptor stays as it is.
    if (applyMaterial)
        desc.materialIndex = GetMaterialIndex();
    desc.group = UInt16(gameObject->GetLayer());
    // Checked before a skeleton or an actor is made, so a refused descriptor leaves nothing to
    // release.
    if (!kit->IsValid(desc))
    {
        ErrorStringObject("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.", GetInstanceID());
        return;
    }

    if (body != nullptr)
    {
        if (body->GetCollisionDetectionMode() != kDiscreteCollision)
        {
            if (body->GetCollisionDetectionMode() == kContinuousDynamicCollision)
                desc.flags |= kKitShapeDynamicDynamicCCD;
            // Made just for bodies with a continuous mode. A kind without a skeleton returns a
            // null handle, and the shape is then created without one.
            desc.ccdSkeleton = CreateCCDSkeleton(0.5f);
        }
        // The body's actor has to exist before a shape can be put on it, and it may not have been
        // created yet; the null check below covers a failure.
        body->CreateActor(true);
        Transform* bodyTransform = body->GetTransformPtr();
        if (body->GetActor().IsNull() || bodyTransform == nullptr)
        {
            // No shape has taken the skeleton at this point, so it would leak if it were not
            // released here.
            if (!desc.ccdSkeleton.IsNull())
                kit->ReleaseCCDSkeleton(desc.ccdSkeleton);
            ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
            return;
        }
        ColliderPose pose;
        if (ComputeLocalPose(*transform, *bodyTransform, pose))
        {
            desc.localPose = ToKitPose(pose.position, pose.rotation);
            m_Shape = kit->CreateShape(body->GetActor(), desc);
        }
        // A skeleton the kit did not take stays ours to release.
        if (m_Shape.IsNull() && !desc.ccdSkeleton.IsNull())
            kit->ReleaseCCDSkeleton(desc.ccdSkeleton);
        // A new solid shape changes how the body's mass is spread. The actor's present mass is
        // passed back in, so the total is kept while the distribution follows the shapes. Triggers
        // and raycast colliders are left out of this.
        if (!m_IsTrigger && QueryClassID() != ClassID(RaycastCollider))
            kit->UpdateMassFromShapes(body->GetActor(), 0.0f, kit->GetMass(body->GetActor()));
        return;
    }

    // No user data is set on this actor. That is the mark by which Cleanup, MessageMaskChanged and
    // GetAttachedRigidbody recognise a static collider.
    KitActorDesc actorDesc;
    actorDesc.shapes.push_back(desc);
    const KitActor actor = kit->CreateActor(GetMainScene(), actorDesc);
    if (actor.IsNull())
    {
        ErrorStringObject("Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?", GetInstanceID());
        return;
    }
    // The descriptor held one shape, so index 0 is ours. m_Shape has to be set before the next two
    // calls, since both return early on a null handle.
    m_Shape = kit->GetShape(actor, 0);
    // Virtual, so a kind with a centre or direction of its own can place the actor by it.
    SetStaticPose();
    // The new actor has no group from the message mask yet, so the current mask is applied by
    // hand.
    MessageMaskChanged(int(gameObject->GetSupportedMessages()));
}

bool Collider::IsUsableShapeSize(const KitShapeDesc& desc, const char* kind) const
{
    const char* why = nullptr;
    if (KitIsValidShapeDesc(desc, &why))
        return true;
    ErrorStringObject((std::string(kind) + ": " + why + "; the size is ignored.").c_str(), GetInstanceID());
    return false;
}

bool Collider::IsCenterNearItsBody(const Vector3f& center, const char* setter) const
{
    // The body comes from the live shape, not from a search of the hierarchy, so without a shape
    // any centre is accepted.
    Rigidbody* body = GetAttachedRigidbody();
    Transform* transform = GetTransformPtr();
    Transform* bodyTransform = body != nullptr ? body->GetTransformPtr() : nullptr;
    if (transform == nullptr || bodyTransform == nullptr)
        return true;
    // A pose that is not finite is the pose check's to report (CheckLocalPose).
    const KitVec3 offset = ToKit(RelativeToBody(*bodyTransform, transform->TransformPoint(center), transform->GetRotation()).position);
    if (!KitIsFinite(offset) || KitIsNearBody(offset))
        return true;
    ErrorStringObject(Format("%s: the centre lies more than %g from the collider's rigidbody, too far for single precision to keep "
                             "the body's position; the centre is ignored.", setter, kKitMaxMassFrameOffset).c_str(),
                      GetInstanceID());
    return false;
}

void Collider::HoldScaledSize(KitShapeDesc& desc) const
{
    if (KitIsValidShapeDesc(desc, nullptr))
    {
        m_SizeHeld = false;
        return;
    }
    // Clamping is tried on a copy, so the descriptor stays untouched when the clamped size is
    // refused too.
    KitShapeDesc held = desc;
    // The argument order matters: std::min returns its first argument when the comparison is
    // false, so a NaN size stays NaN and is refused again below. With the limit first, NaN would
    // silently become the limit.
    held.dimensions = KitVec3{std::min(desc.dimensions.x, kHeldColliderExtent), std::min(desc.dimensions.y, kHeldColliderExtent),
                              std::min(desc.dimensions.z, kHeldColliderExtent)};
    held.radius = std::min(desc.radius, kHeldColliderExtent);
    held.height = std::min(desc.height, kHeldColliderExtent);
    // Refused for another reason (a size that is not a number): the kit's check says so.
    if (!KitIsValidShapeDesc(held, nullptr))
        return;
    // Warns on the change from fitting to held. Repeated calls at the same oversized scale stay
    // quiet, and a size that fits clears the flag, so the next oversized one warns again.
    if (!m_SizeHeld)
        WarningStringObject(Format("%s: the transform's scale makes the collider too large for a finite volume and inertia; it is "
                                   "held at the largest size that has them.", GetClassName().c_str()).c_str(),
                            GetInstanceID());
    m_SizeHeld = true;
    desc = held;
}

// ---- Poses ----

bool Collider::CheckLocalPose(const ColliderPose& pose)
{
    if (IsFinitePose(pose))
        return true;
    ErrorString("Invalid parameter because it was infinity or nan.");
    return false;
}

ColliderPose Collider::RelativeToBody(Transform& body, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f bodyPosition;
    Quaternionf bodyRotation;
    body.GetPositionAndRotation(bodyPosition, bodyRotation);
    // The conjugate equals the inverse just for a unit quaternion, so the body's rotation must be
    // normalised.
    const Quaternionf inverse = Conjugate(bodyRotation);
    // Example: with the body at (5, 0, 0) turned 90 degrees about y and a position of (7, 0, 0),
    // the difference (2, 0, 0) turned back gives (0, 0, 2). Scale plays no part, so the offset is
    // in world units.
    return ColliderPose{inverse * rotation, inverse * (position - bodyPosition)};
}

bool Collider::ComputeLocalPoseOfWorldPose(Transform& body, const ColliderPose& world, ColliderPose& pose)
{
    // The output pose is written after the check, so on failure the caller's value is unchanged.
    const ColliderPose relative = RelativeToBody(body, world.position, world.rotation);
    if (!CheckLocalPose(relative))
        return false;
    pose = relative;
    return true;
}

void Collider::SetStaticActorPose(const ColliderPose& world)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Shape.IsNull())
        return;
    // This moves the whole actor, so it must be called for a static collider; on a body's shape it
    // would move the body's actor.
    const KitActor actor = kit->GetActor(m_Shape);
    kit->SetGlobalPosition(actor, ToKit(world.position));
    kit->SetGlobalOrientation(actor, ToKit(world.rotation));
}

bool Collider::ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose)
{
    // A collider on the body's own object gets the exact identity, free of the rounding that a
    // multiplication by the inverse would bring.
    if (&own == &body)
    {
        pose = ColliderPose{Quaternionf::identity, Vector3f(0.0f, 0.0f, 0.0f)};
        return true;
    }
    Vector3f position;
    Quaternionf rotation;
    own.GetPositionAndRotation(position, rotation);
    const ColliderPose relative = RelativeToBody(body, position, rotation);
    if (!CheckLocalPose(relative))
        return false;
    pose = relative;
    return true;
}

bool Collider::ComputeLocalPoseWithCenter(Transform& own, Transform& body, const Vector3f& center, ColliderPose& pose)
{
    // The centre goes through TransformPoint and so includes the scale: with the collider on the
    // body's object and a scale of 2, a centre of (3, 0, 0) lies 6 units from the body's origin.
    const ColliderPose relative = RelativeToBody(body, own.TransformPoint(center), own.GetRotation());
    if (!CheckLocalPose(relative))
        return false;
    pose = relative;
    return true;
}

void Collider::SetStaticPose()
{
    PhysicsKit* kit = GetPhysicsSDK();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || transform == nullptr || m_Shape.IsNull())
        return;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    kit->SetGlobalPose(m_Shape, ToKitPose(position, rotation));
}

void Collider::SetStaticPoseWithCenter(const Vector3f& center)
{
    PhysicsKit* kit = GetPhysicsSDK();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || transform == nullptr || m_Shape.IsNull())
        return;
    kit->SetGlobalPose(m_Shape, ToKitPose(transform->TransformPoint(center), transform->GetRotation()));
}

void Collider::TransformChanged(int mask)
{
    // Moves and scalings are not handled here; a kind adds them through FollowTransform.
    if ((mask & kParentingChanged) == 0 || m_Shape.IsNull())
        return;
    // Compares the body the hierarchy now gives with the one whose actor holds the shape.
    // Re-parenting below the same body keeps the shape; any other result needs a new one on
    // another actor.
    if (FindAttachedRigidbody(nullptr) != GetAttachedRigidbody())
        ReCreate();
}

void Collider::FollowTransform(int mask, bool updateMass)
{
    PhysicsKit* kit = GetPhysicsSDK();
    Transform* transform = GetTransformPtr();
    if (kit == nullptr || transform == nullptr || m_Shape.IsNull())
        return;
    if (Rigidbody* body = GetAttachedRigidbody())
    {
        Transform* bodyTransform = body->GetTransformPtr();
        ColliderPose pose;
        // A pose that comes out non-finite is logged and the shape keeps its previous one.
        if (bodyTransform != nullptr && ComputeLocalPose(*transform, *bodyTransform, pose))
            kit->SetLocalPose(m_Shape, ToKitPose(pose.position, pose.rotation));
        // A collider on the body's own object keeps the same pose relative to it when the object
        // just moves, so the costlier mass update is skipped unless scale or offset changed. A
        // collider on a child may have shifted against the body, so it updates each time.
        if (updateMass && (body->GetGameObject() != GetGameObject() || (mask & (kScaleChanged | kColliderOffsetChanged)) != 0))
            UpdateBodyMassDistribution();
    }
    else
        SetStaticPose();
    if ((mask & kScaleChanged) != 0)
        ScaleChanged();
}

KitCCDSkeleton Collider::CreateCCDSkeleton(float) { return KitCCDSkeleton(); }

void Collider::FillMesh(const Vector3f* vertices, int vertexCount, const UInt32* triangles, int triangleCount, KitMeshDesc& mesh)
{
    mesh.points.clear();
    mesh.points.reserve(size_t(vertexCount));
    for (int i = 0; i < vertexCount; ++i)
        mesh.points.push_back(ToKit(vertices[i]));
    // Three indices make one triangle, so the 12 triangles of a box copy 36 indices. Points and
    // indices are copied, so the source arrays need not outlive the call.
    mesh.triangles.assign(triangles, triangles + 3 * triangleCount);
}

KitCCDSkeleton Collider::CreateSkeletonFromMesh(const KitMeshDesc& mesh)
{
    PhysicsKit* kit = GetPhysicsSDK();
    // The caller owns the result until a shape takes it; from then on Cleanup releases it with the
    // shape.
    return kit != nullptr ? kit->CreateCCDSkeleton(mesh) : KitCCDSkeleton();
}

// ---- Properties ----

void Collider::MessageMaskChanged(int mask)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Shape.IsNull())
        return;
    const KitActor actor = kit->GetActor(m_Shape);
    // An actor that belongs to a Rigidbody is shared, so one collider's message mask must not set
    // its group.
    if (kit->GetUserData(actor) != nullptr)
        return;
    // Bit 1 wins over bit 2: masks 1 and 3 give group 2, mask 2 gives 1, and a mask with neither
    // bit gives 0.
    kit->SetGroup(actor, (mask & 1) != 0 ? 2 : ((mask & 2) != 0 ? 1 : 0));
}

UInt16 Collider::GetMaterialIndex() const
{
    const PhysicMaterial* material = m_Material.Deref();
    // Index 0 is used when no material is assigned, when the reference does not resolve, or when
    // the material has no kit counterpart.
    return material != nullptr && material->HasKitMaterial() ? UInt16(material->GetMaterialIndex()) : 0;
}

void Collider::SetMaterial(PPtr<PhysicMaterial> material)
{
    // Stored first because GetMaterialIndex reads the field. Without a shape the value waits there
    // until FinalizeCreate uses it.
    m_Material = material;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !m_Shape.IsNull())
        kit->SetMaterial(m_Shape, GetMaterialIndex());
}

void Collider::SetIsTrigger(bool trigger)
{
    m_IsTrigger = trigger;
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Shape.IsNull())
        return;
    kit->SetFlag(m_Shape, kKitShapeTrigger, trigger);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Both flags are written with an explicit value, so turning the trigger off also makes the
    // shape visible to raycasts again.
    const bool hidden = trigger && manager != nullptr && !manager->GetRaycastsHitTriggers();
    kit->SetFlag(m_Shape, kKitShapeDisableRaycasting, hidden);
    // Triggers do not count towards the mass in FinalizeCreate, so switching the state calls for a
    // new distribution.
    UpdateBodyMassDistribution();
}

Rigidbody* Collider::GetAttachedRigidbody() const
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Shape.IsNull())
        return nullptr;
    // Asked from the kit each time instead of being cached, so it tells where the shape really is,
    // even when the hierarchy has already changed. TransformChanged depends on that difference.
    return static_cast<Rigidbody*>(kit->GetUserData(kit->GetActor(m_Shape)));
}

void Collider::UpdateBodyMassDistribution()
{
    if (Rigidbody* body = GetAttachedRigidbody())
        body->UpdateMassDistribution();
}

// ---- Queries ----

AABB Collider::GetBounds()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit != nullptr && !m_Shape.IsNull())
    {
        const KitBounds bounds = kit->GetWorldBounds(m_Shape);
        const Vector3f min = FromKit(bounds.min), max = FromKit(bounds.max);
        // AABB takes a centre and half sizes: min (1, 0, 0) and max (3, 4, 6) give centre (2, 2,
        // 3) and extents (1, 2, 3).
        return AABB((min + max) * 0.5f, (max - min) * 0.5f);
    }
    Transform* transform = GetTransformPtr();
    return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}

void Collider::ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance)
{
    sqrDistance = std::numeric_limits<float>::infinity();
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit != nullptr && !m_Shape.IsNull())
    {
        const KitBounds bounds = kit->GetWorldBounds(m_Shape);
        const Vector3f min = FromKit(bounds.min), max = FromKit(bounds.max);
        CalculateClosestPoint(point, AABB((min + max) * 0.5f, (max - min) * 0.5f), closest, sqrDistance);
        return;
    }
    Transform* transform = GetTransformPtr();
    closest = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    // The distance is squared: a point 3 and 4 units away along two axes gives 25, not 5.
    sqrDistance = SqrMagnitude(closest - point);
}

bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Shape.IsNull())
        return false;
    if (maxDistance == std::numeric_limits<float>::infinity())
        maxDistance = FLT_MAX;
    KitRaycastHit kitHit;
    // On a miss the caller's hit is left as it was, so it must not be read unless the result is
    // true.
    if (!kit->Raycast(m_Shape, KitRay{ToKit(ray.GetOrigin()), ToKit(ray.GetDirection())}, maxDistance, kitHit))
        return false;
    ConvertKitRaycastHit(kitHit, hit);
    return true;
}

// ---- Native messages ----

void Collider::OnLayersChanged(MessageData&)
{
    PhysicsKit* kit = GetPhysicsSDK();
    GameObject* gameObject = GetGameObject();
    // Sets the shape's own collision group, the same value FinalizeCreate gives it, so a layer
    // change needs no new shape. The actor's group from the message mask is separate.
    if (kit != nullptr && gameObject != nullptr && !m_Shape.IsNull())
        kit->SetGroup(m_Shape, UInt16(gameObject->GetLayer()));
}

void Collider::OnForceRecreateCollider(MessageData&)
{
    // Unlike ReCreate this also runs without a shape, so a collider whose shape was refused
    // earlier gets another try.
    if (IsActive() && m_Enabled)
        CreateShape(nullptr);
}

// Goes through the virtual method, so a kind's override receives the change mask too.
void Collider::OnTransformChanged(MessageData& data) { TransformChanged(data.GetInt()); }
