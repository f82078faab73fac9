/*
 * Drives an upright capsule through the physics world with a kit controller and keeps the
 * component's fields, the kit object and the transform in step. CreateShape builds the controller
 * from the fields, and a new centre or slope limit builds it again, while sizes, step offset and
 * collision detection are written to the live one. SimpleMove and ApplyRootMotion add gravity to
 * the shared vertical speed and go through Move, which lets the kit move the capsule, delivers the
 * hits to scripts and afterwards stores the velocity and writes the transform. A null m_Controller
 * means there is nothing to move, and a script can bring that about in the middle of a Move.
 */
#include "Runtime/Dynamics/CharacterController.h"

#include "Platform/PhysicsKit/KitValidation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace
{
ControllerHitToManagedFunction* gHitToManaged = nullptr;

// Every kit controller reports through this one object. Its records are taken by the move that
// made them before they are delivered, so moves made from a delivery start with none.
class ControllerHitReport final : public KitControllerHitReport
{
public:
    // Finds the component by going from the kit controller to its actor and on to shape 0, whose
    // user data CreateShape sets to the component. The answer is none on all paths: the hit is
    // only noted here, and Move sends the message later.
    KitControllerAction OnShapeHit(const KitControllerShapeHit& hit) override
    {
        PhysicsKit* kit = GetPhysicsSDK();
        if (kit == nullptr)
            return kKitControllerActionNone;
        const KitActor actor = kit->GetActor(hit.controller);
        CharacterController* owner = kit->GetShapeCount(actor) > 0 ? static_cast<CharacterController*>(kit->GetUserData(kit->GetShape(actor, 0))) : nullptr;
        GameObject* gameObject = owner != nullptr ? owner->GetGameObject() : nullptr;
        // Without a handler for the message no record is made, which spares Move the building of a
        // managed object nobody would receive.
        if (gameObject == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return kKitControllerActionNone;
        const KitExtendedVec3& p = hit.worldPosition;
        records.push_back(ControllerHitRecord{static_cast<Collider*>(kit->GetUserData(hit.shape)), Vector3f(float(p.x), float(p.y), float(p.z)),
                                              FromKit(hit.worldNormal), FromKit(hit.direction), hit.length});
        return kKitControllerActionNone;
    }
    // A hit reported through this callback leaves no record, so Move sends no message for it.
    KitControllerAction OnControllerHit(const KitControllersHit&) override { return kKitControllerActionNone; }

    std::vector<ControllerHitRecord> records;
};

// Made on first use and kept until the program exits, so the address that CreateShape puts into a
// descriptor does not dangle while controllers live.
ControllerHitReport& HitReport()
{
    static ControllerHitReport report;
    return report;
}

// Without a physics manager gravity is zero, so the vertical speed stays as it is.
Vector3f Gravity()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, 0.0f, 0.0f);
}

// Switches this class's handling of "OnTransformChanged" off while the controller writes its own
// transform, so that it does not hear its own move.
class SilenceOwnTransformMessages
{
public:
    // The switch is keyed by class and message, not by object, so it silences the whole class
    // until the scope ends. Keep the scope around the one transform write.
    SilenceOwnTransformMessages() { GameObject::GetMessageHandler().SetMessageCallback(ClassID(CharacterController), kOnTransformChanged.messageID, false); }
    ~SilenceOwnTransformMessages() { GameObject::GetMessageHandler().SetMessageCallback(ClassID(CharacterController), kOnTransformChanged.messageID, true); }
};
} // namespace

void SetControllerHitToManagedFunction(ControllerHitToManagedFunction* function) { gHitToManaged = function; }

CharacterController::CharacterController(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Velocity(0.0f, 0.0f, 0.0f), m_LastGroundedSpeed(0.0f, 0.0f, 0.0f)
{
}

// The Collider's destructor would release the kit controller's actor behind the manager's back.
CharacterController::~CharacterController() { CharacterController::Cleanup(); }

// Neither "m_Material", "m_IsTrigger" nor "m_Enabled" is written: the stream skips the Collider's.
template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_CLASS_WITH_INIT(CharacterController, &CharacterController::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

void CharacterController::InitializeClass()
{
    // The animator's message carries a pointer to RootMotionData, which OnAnimatorMoveBuiltin
    // hands to ApplyRootMotion, ignoring a null one.
    GameObject::RegisterMessageHandler(ClassID(CharacterController), kOnAnimatorMoveBuiltin,
                                       &MemberMessageHandler<CharacterController, &CharacterController::OnAnimatorMoveBuiltin>,
                                       kMessageParameterNavigationData);
}

void CharacterController::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_MinMoveDistance = 0.0f;
    m_SkinWidth = 0.08f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_Height = 2.0f;
    m_Radius = 0.3f;
}

// The capsule stays centred on "m_Center", so it is sized to reach the far side of the bounds.
void CharacterController::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f c, e;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, c, e))
    {
        // With the capsule centred on the origin, bounds of centre (0, 1, 0) and extents (0.5, 1,
        // 0.4) give a radius of max(0.5, 0.4) = 0.5 and a height of 2 * (1 + 1) = 4. The capsule
        // then spans y from -2 to 2 and reaches the top of the bounds at 2.
        SetRadius(std::max(c.x + e.x, c.z + e.z));
        SetHeight(2.0f * (c.y + e.y));
        return;
    }
    // With no bounds to fit, a default size is taken; its radius is 0.5, not the 0.3 that Reset
    // gives.
    SetRadius(0.5f);
    SetHeight(2.0f);
}

void CharacterController::CompleteLoad(int mode)
{
    // An inactive component gets no kit controller here, and Move answers 0 for as long as there
    // is none.
    if (IsActive())
        CreateShape(nullptr);
    Super::CompleteLoad(mode);
}

// The capsule collider's scaling rule.
float CharacterController::GetScaledRadius() const
{
    Transform* transform = GetTransformPtr();
    return CapsuleScaledRadius(m_Radius, transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f));
}

// The radius goes in as well because the kit height leaves out the caps. At scale 1, a height of 2
// and a radius of 0.5 leave 2 - 2 * 0.5 = 1 between the hemisphere centres.
float CharacterController::GetScaledHeight() const
{
    Transform* transform = GetTransformPtr();
    return CapsuleScaledHeight(m_Height, m_Radius, transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f));
}

// The kit places a controller by its capsule centre, not by the transform's origin, so m_Center is
// always taken along here. Move undoes the same offset when it writes the transform.
KitExtendedVec3 CharacterController::WorldCenter() const
{
    Transform* transform = GetTransformPtr();
    const Vector3f p = transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
    return KitExtendedVec3{double(p.x), double(p.y), double(p.z)};
}

// Serves both the first creation and the rebuild after a setting that is not changed on a live
// controller. The rigidbody argument is not used: the controller brings its own actor.
void CharacterController::CreateShape(Rigidbody*)
{
    PhysicsKit* kit = GetPhysicsSDK();
    GameObject* gameObject = GetGameObject();
    if (kit == nullptr || gameObject == nullptr)
        return;
    KitCapsuleControllerDesc desc;
    desc.upDirection = kKitAxisY;
    // The limit is handed over as a cosine: 45 degrees becomes about 0.707. Beyond 90 degrees the
    // cosine turns negative, so 120 degrees is passed as 0 rather than -0.5.
    desc.slopeLimit = std::max(0.0f, std::cos(m_SlopeLimit / 360.0f * 2.0f * kPI));
    // Skin width and step offset go over as they stand, while radius and height follow the
    // transform's scale.
    desc.skinWidth = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.callback = &HitReport();
    desc.interactionFlag = 2;
    desc.userData = this;
    desc.radius = GetScaledRadius();
    desc.height = GetScaledHeight();
    desc.climbingMode = 1;
    desc.position = WorldCenter();
    desc.group = UInt16(gameObject->GetLayer());
    // The old controller goes before the new one is made, so the component does not own two at
    // once. The shape handle is cleared with it because that shape belonged to the released actor.
    // If creation then fails, both handles are already null and not stale.
    if (!m_Controller.IsNull())
    {
        kit->ReleaseController(m_Controller);
        m_Controller = KitController();
        SetShapeHandle(KitShape());
    }
    m_Controller = kit->CreateController(GetControllerManager(), GetMainScene(), desc);
    if (m_Controller.IsNull())
    {
        ErrorStringObject("This collider has some illegal parameters. Choose 'Reset' in the component popup menu to fix it.", GetInstanceID());
        return;
    }
    // The kit made this shape together with the controller. Its user data must point back to the
    // component, since OnShapeHit finds its owner that way.
    const KitShape shape = kit->GetShape(kit->GetActor(m_Controller), 0);
    SetShapeHandle(shape);
    kit->SetUserData(shape, this);
    kit->SetGroup(shape, UInt16(gameObject->GetLayer()));
    // The descriptor does not carry this setting, so it has to be applied again after each rebuild
    // or SetDetectCollisions(false) would be lost.
    kit->SetCollision(m_Controller, m_DetectCollisions);
}

// A second call returns at once, so the destructor may run it after an earlier cleanup. The
// handles are dropped even when the kit is already gone.
void CharacterController::Cleanup()
{
    if (m_Controller.IsNull())
        return;
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->ReleaseController(m_Controller);
    m_Controller = KitController();
    SetShapeHandle(KitShape());
}

// Tests the present fields through a temporary descriptor and touches nothing in the kit. This is
// why the size setters write their field before they ask.
bool CharacterController::ScaledSizeUsable() const
{
    KitShapeDesc capsule;
    capsule.type = KitShapeType::Capsule;
    capsule.radius = GetScaledRadius();
    capsule.height = GetScaledHeight();
    return IsUsableShapeSize(capsule, "CharacterController");
}

// A size the kit would refuse is not handed over: it takes the radius and the height one by one,
// and would keep one without the other.
void CharacterController::PushScaledSize()
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Controller.IsNull() || !ScaledSizeUsable())
        return;
    // Both values are sent even if one field changed, because the kit height depends on the
    // radius. At scale 1 and height 2, raising the radius from 0.5 to 0.8 lowers the kit height
    // from 1 to 0.4.
    kit->SetControllerRadius(m_Controller, GetScaledRadius());
    kit->SetControllerHeight(m_Controller, GetScaledHeight());
}

void CharacterController::ScaleChanged() { PushScaledSize(); }

void CharacterController::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || m_Controller.IsNull())
        return;
    if ((mask & kScaleChanged) != 0)
        PushScaledSize();
    if ((mask & kPositionChanged) != 0)
    {
        // A position set from outside puts the controller at the new centre directly rather than
        // through Move. The falling speed is dropped so that a fall from the old place does not go
        // on at the new one.
        kit->SetPosition(m_Controller, WorldCenter());
        m_VerticalSpeed = 0.0f;
    }
}

AABB CharacterController::GetBounds()
{
    if (m_Controller.IsNull())
        return Super::GetBounds();
    const KitExtendedVec3 p = WorldCenter();
    const float radius = GetScaledRadius();
    // The extents need the half height with the cap added back: a kit height of 1 and a radius of
    // 0.5 give 0.5 + 0.5 = 1.
    return AABB(Vector3f(float(p.x), float(p.y), float(p.z)), Vector3f(radius, GetScaledHeight() * 0.5f + radius, radius));
}

// ---- Moves ----

UInt32 CharacterController::Move(const Vector3f& displacement)
{
    PhysicsKit* kit = GetPhysicsSDK();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    GameObject* gameObject = GetGameObject();
    if (kit == nullptr || m_Controller.IsNull() || gameObject == nullptr)
        return 0;
    const KitExtendedVec3 before = kit->GetPosition(m_Controller);
    kit->ReportSceneChanged(m_Controller);
    // One bit for each layer the character collides with; without a manager all 32 are set.
    const UInt32 groups = manager != nullptr ? manager->GetLayerCollisionRow(gameObject->GetLayer()) : 0xFFFFFFFFu;
    const UInt32 flags = kit->Move(m_Controller, ToKit(displacement), groups, m_MinMoveDistance, 1.0f);

    // The earlier value is kept and put back, not simply cleared, because a handler may call Move
    // again while an outer move is still delivering its hits.
    const bool destroyForbidden = IsImmediateDestroyForbidden();
    SetImmediateDestroyForbidden(true);
    std::vector<ControllerHitRecord> hits;
    // The loop below walks a local list. A move made by a handler appends to the shared one, which
    // could invalidate an iteration over it.
    hits.swap(HitReport().records);
    for (const ControllerHitRecord& hit : hits)
    {
        MessageData data;
        data.SetScriptObject(gHitToManaged != nullptr ? gHitToManaged(*this, hit) : nullptr);
        SendMessage(kOnControllerColliderHit, data);
        if (m_Controller.IsNull())
        {
            // A script destroyed or disabled the controller: the move's outcome is not kept.
            SetImmediateDestroyForbidden(destroyForbidden);
            return flags;
        }
    }
    SetImmediateDestroyForbidden(destroyForbidden);

    // Stored after the delivery, so during the messages IsGrounded, GetCollisionFlags and
    // GetVelocity still describe the previous move.
    m_CollisionFlags = flags;
    // Landing ends the fall, so gravity builds up from zero again. An upward speed is left alone.
    if ((flags & kKitControllerDown) != 0 && m_VerticalSpeed < 0.0f)
        m_VerticalSpeed = 0.0f;
    const KitExtendedVec3 after = kit->GetPosition(m_Controller);
    const double inverseDelta = double(CalcInvDeltaSafe(GetPhysicsDeltaTime()));
    // The velocity comes from the distance really covered, not from the one asked for: 0.1 m in a
    // step of 0.02 s is 5 m/s, and a blocked move gives about 0. The subtraction is done in double
    // before narrowing, which keeps small steps exact far from the origin.
    m_Velocity = Vector3f(float((after.x - before.x) * inverseDelta), float((after.y - before.y) * inverseDelta), float((after.z - before.z) * inverseDelta));
    if (Transform* transform = GetTransformPtr())
    {
        // A capsule too large for single precision moves to a position that is not finite: the
        // transform keeps its own, so that nothing downstream takes the overflow in.
        const Vector3f position = transform->CalculateMoveLocalPointTo(Vector3f(float(after.x), float(after.y), float(after.z)), m_Center);
        if (IsFinite(position))
        {
            // If this write were heard, TransformChanged would zero m_VerticalSpeed after every
            // move and a fall could not gather speed.
            SilenceOwnTransformMessages silence;
            transform->SetPosition(position);
        }
        else
            ErrorStringObject("CharacterController.Move: the controller's position is not finite; the transform keeps its position", GetInstanceID());
    }
    return flags;
}

bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = GetPhysicsDeltaTime();
    // The first step from rest with a gravity of -9.81 and a step of 0.02 s gives a speed of
    // -0.1962 m/s and a drop of about 0.0039 m. This small push downwards is also what lets the
    // kit report the ground again while the character stands.
    m_VerticalSpeed += Gravity().y * dt;
    if (m_Controller.IsNull())
        return IsGrounded();
    float x, z;
    // These flags are from the previous move. In the air the horizontal speed of the last grounded
    // call is kept, so the argument does not steer a fall; its y is not used in either case.
    if (IsGrounded())
    {
        x = speed.x;
        z = speed.z;
        m_LastGroundedSpeed = Vector3f(speed.x, m_VerticalSpeed, speed.z);
    }
    else
    {
        x = m_LastGroundedSpeed.x;
        z = m_LastGroundedSpeed.z;
    }
    Move(Vector3f(x, m_VerticalSpeed, z) * dt);
    return IsGrounded();
}

bool CharacterController::ApplyRootMotion(RootMotionData& motion)
{
    if (!GetEnabled())
        return false;
    const float dt = GetPhysicsDeltaTime();
    m_VerticalSpeed += Gravity().y * dt;
    const float w = std::max(0.0f, std::min(1.0f, motion.gravityWeight));
    Vector3f displacement = motion.deltaPosition;
    // Blends the fall with the animation's own vertical motion. With a weight of 0.25, a fall of
    // -0.04 and an animated rise of 0.02, y is 0.25 * -0.04 + 0.75 * 0.02 = 0.005.
    displacement.y = w * (m_VerticalSpeed * dt) + (1.0f - w) * motion.deltaPosition.y;
    Move(displacement);
    if (Transform* transform = GetTransformPtr())
        transform->SetRotation(motion.targetRotation);
    // Set past the enabled check, so a disabled controller leaves the sender's flag as it was.
    motion.didApply = true;
    return true;
}

void CharacterController::OnAnimatorMoveBuiltin(MessageData& data)
{
    if (RootMotionData* motion = static_cast<RootMotionData*>(data.GetPointer()))
        ApplyRootMotion(*motion);
}

// ---- Settings ----

namespace
{
// A capsule size from a script: finite and not negative, or the old one stays with one error.
bool IsUsableSize(float value)
{
    // This test has to come first or stand beside the next: a nan compares false with 0 and would
    // pass the check for negative values.
    if (!std::isfinite(value))
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return false;
    }
    if (value < 0.0f)
    {
        ErrorString("value must be greater than or equal to 0");
        return false;
    }
    return true;
}
} // namespace

// A size the kit refuses is not kept either: the controller is made again from the fields (a
// copy, a changed slope limit or centre), and the kit would refuse the whole controller.
void CharacterController::SetRadius(float radius)
{
    if (!IsUsableSize(radius))
        return;
    const float kept = m_Radius;
    // The field is written before the check because ScaledSizeUsable reads the fields, and the
    // kept value is put back on refusal.
    m_Radius = radius;
    if (!ScaledSizeUsable())
    {
        m_Radius = kept;
        return;
    }
    PushScaledSize();
}

void CharacterController::SetHeight(float height)
{
    if (!IsUsableSize(height))
        return;
    const float kept = m_Height;
    m_Height = height;
    if (!ScaledSizeUsable())
    {
        m_Height = kept;
        return;
    }
    PushScaledSize();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    if (!IsFinite(center))
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return;
    }
    m_Center = center;
    // The centre goes in through the descriptor's position, so a live controller is rebuilt.
    // Without one the field is enough, as CreateShape reads it later.
    if (!m_Controller.IsNull())
        CreateShape(nullptr);
}

void CharacterController::SetSlopeLimit(float degrees)
{
    if (!std::isfinite(degrees))
    {
        ErrorString("Invalid parameter because it was infinity or nan.");
        return;
    }
    // No range is enforced here; CreateShape holds the cosine at 0 or above.
    m_SlopeLimit = degrees;
    if (!m_Controller.IsNull())
        CreateShape(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    // A step offset the kit refuses is not kept (as the size above).
    if (!IsUsableSize(offset))
        return;
    // Runs after the check for finite and non-negative values, so the kit's test sees plain
    // numbers only.
    if (!KitIsUsableStepOffset(offset))
    {
        ErrorString("CharacterController.stepOffset: the value is too large for the controller's climb and is ignored.");
        return;
    }
    m_StepOffset = offset;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !m_Controller.IsNull())
        kit->SetStepOffset(m_Controller, offset);
}

void CharacterController::SetDetectCollisions(bool detect)
{
    // Not part of the stream, so a loaded component starts with true. The field is kept without a
    // controller too, for the next CreateShape.
    m_DetectCollisions = detect;
    if (PhysicsKit* kit = GetPhysicsSDK(); kit != nullptr && !m_Controller.IsNull())
        kit->SetCollision(m_Controller, detect);
}
