/*
 * Keeps the authored settings of a free cloth and mirrors them into one kit cloth.
 * CreateSimulation drops the current kit cloth, turns the fields into a descriptor and attaches
 * the listed colliders. The setters validate and store first, then push the value to a live cloth,
 * or rebuild it where the kit cannot take the change in place; without a live cloth they only
 * store, and the next creation picks the values up. Once CheckTear notices a tear, m_Teared keeps
 * pressure off until the cloth is built again.
 */
#include "Runtime/Dynamics/InteractiveCloth.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kAtLeastZero[] = "value must be greater than or equal to 0";
const char kAboveZero[] = "value must be greater than 0";
const char kAtMostOne[] = "value must be smaller than or equal to 1";

// Logs and clamps below at 0 (strictly above when positive), above at 1 when bounded.
float Validate(float value, bool positive, bool atMostOne)
{
    if (positive ? value <= 0.0f : value < 0.0f)
    {
        ErrorString(positive ? kAboveZero : kAtLeastZero);
        return 0.0f;
    }
    // A friction of 1.5 comes back as 1, while a pressure of 1.5 passes unchanged because its
    // setter asks for no upper bound.
    if (atMostOne && value > 1.0f)
    {
        ErrorString(kAtMostOne);
        return 1.0f;
    }
    return value;
}
} // namespace

// Reset repeats these defaults, so a change to one must be made in both places.
InteractiveCloth::InteractiveCloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Cloth(label, mode), m_Friction(0.5f), m_Density(1.0f), m_Pressure(0.0f), m_CollisionResponse(0.0f), m_AttachmentTearFactor(0.5f),
      m_AttachmentResponse(0.2f), m_TearFactor(0.0f)
{
}

InteractiveCloth::~InteractiveCloth() { ReleaseSimulation(); }

// m_Teared and m_CreatedMesh are left out because they describe the live cloth and are set again
// by CreateSimulation.
template<class TransferFunction>
void InteractiveCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Pressure, "m_Pressure");
    transfer.Transfer(m_CollisionResponse, "m_CollisionResponse");
    transfer.Transfer(m_AttachmentTearFactor, "m_AttachmentTearFactor");
    transfer.Transfer(m_AttachmentResponse, "m_AttachmentResponse");
    transfer.Transfer(m_TearFactor, "m_TearFactor");
    transfer.Transfer(m_AttachedColliders, "m_AttachedColliders");
}

IMPLEMENT_CLASS(InteractiveCloth)
IMPLEMENT_OBJECT_SERIALIZE(InteractiveCloth)

void InteractiveCloth::Reset()
{
    Super::Reset();
    m_Friction = 0.5f;
    m_Density = 1.0f;
    m_Pressure = 0.0f;
    m_CollisionResponse = 0.0f;
    m_AttachmentTearFactor = 0.5f;
    m_AttachmentResponse = 0.2f;
    m_TearFactor = 0.0f;
}

void InteractiveCloth::CreateSimulation()
{
    ReleaseSimulation();
    // Recorded before the early returns, so SetMesh compares against the last mesh tried, even
    // when no cloth came of it.
    m_CreatedMesh = m_Mesh;
    PhysicsKit* kit = Kit();
    // The old cloth is already released here, so a null mesh leaves the component without a
    // simulation.
    if (kit == nullptr || static_cast<Mesh*>(m_Mesh) == nullptr)
        return;
    // A new cloth starts whole. Without this, SetPressure would go on refusing to switch pressure
    // on.
    m_Teared = false;
    // The last argument is 2 for a cloth that may tear and 1 otherwise. It is fixed at creation,
    // so SetTearFactor has to rebuild when the factor moves to or from 0.
    if (!SetupMeshData(true, false, m_TearFactor > 0.0f ? 2 : 1))
        return;
    KitClothDesc desc;
    // The interactive cloth mesh is always cooked tearable, whatever the tear factor.
    FillClothDesc(desc, true);
    desc.density = m_Density;
    desc.pressure = m_Pressure;
    desc.friction = m_Friction;
    desc.collisionResponseCoefficient = m_CollisionResponse;
    desc.attachmentResponseCoefficient = m_AttachmentResponse;
    // The kit receives the stored value plus 1: the default 0.5 arrives as 1.5.
    // SetAttachmentTearFactor must use the same offset.
    desc.attachmentTearFactor = m_AttachmentTearFactor + 1.0f;
    // A factor of 0 leaves the descriptor's own value in place and the tearable flag below unset;
    // 0.5 sends 1.5 and sets the flag.
    if (m_TearFactor > 0.0f)
        desc.tearFactor = m_TearFactor + 1.0f;
    if (m_Pressure > 0.0f)
        desc.flags |= kClothPressure;
    if (m_CollisionResponse > 0.0f)
        desc.flags |= kClothTwoWayCollision;
    if (m_TearFactor > 0.0f)
        desc.flags |= kClothTearable;
    m_Scene = GetMainScene();
    m_KitCloth = kit->CreateCloth(m_Scene, desc);
    if (m_KitCloth.IsNull())
    {
        // No cloth took over the cooked mesh, so it is released here or it would leak.
        if (!desc.clothMesh.IsNull())
            kit->ReleaseClothMesh(desc.clothMesh);
        return;
    }
    // Has to follow the creation, since AttachToCollider returns early while the handle is null.
    // Entries without a collider are skipped.
    for (const ClothAttachment& attachment : m_AttachedColliders)
        if (Collider* collider = attachment.m_Collider)
            AttachToCollider(collider, attachment.m_Tearable, attachment.m_TwoWayInteraction);
}

void InteractiveCloth::CompleteLoad(int mode)
{
    if (!m_KitCloth.IsNull())
    {
        // The mesh comes first, so that the setters below act on the cloth built from the new
        // mesh. If that build fails, they only store. Passing each field through its own setter
        // validates the loaded value and sends it to the kit even though the field itself has not
        // changed.
        if (m_Mesh != m_CreatedMesh)
            CreateSimulation();
        SetFriction(m_Friction);
        SetPressure(m_Pressure);
        SetCollisionResponse(m_CollisionResponse);
        SetAttachmentTearFactor(m_AttachmentTearFactor);
        SetAttachmentResponse(m_AttachmentResponse);
        SetTearFactor(m_TearFactor);
        // Density goes last: a rebuild started by SetTearFactor already uses m_Density, so usually
        // no second one follows.
        SetDensity(m_Density);
    }
    Super::CompleteLoad(mode);
}

// ---- Parameters ----

void InteractiveCloth::SetFriction(float value)
{
    value = Validate(value, false, true);
    if (value != m_Friction)
    {
        m_Friction = value;
        m_ParametersChanged = true;
    }
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
        kit->SetClothValue(m_KitCloth, KitClothValue::Friction, value);
}

// The test below reads the kit's density instead of relying on the field having changed.
// CompleteLoad passes in the field's own value, and only this comparison shows that the live cloth
// was built with another one.
void InteractiveCloth::SetDensity(float value)
{
    value = Validate(value, true, false);
    if (value != m_Density)
    {
        m_Density = value;
        m_ParametersChanged = true;
    }
    // The kit cannot change the density of a live cloth.
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull() && kit->GetClothValue(m_KitCloth, KitClothValue::Density) != m_Density)
        CreateSimulation();
}

void InteractiveCloth::SetPressure(float value)
{
    value = Validate(value, false, false);
    if (value != m_Pressure)
    {
        m_Pressure = value;
        m_ParametersChanged = true;
    }
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
    {
        // A torn cloth holds no volume.
        const bool on = value > 0.0f && !m_Teared;
        // The value is sent before the flag, so that pressure does not switch on with an outdated
        // number. A pressure of 0 only clears the flag.
        if (on)
            kit->SetClothValue(m_KitCloth, KitClothValue::Pressure, value);
        SetKitFlag(kClothPressure, on);
    }
}

void InteractiveCloth::SetCollisionResponse(float value)
{
    value = Validate(value, false, false);
    if (value != m_CollisionResponse)
    {
        m_CollisionResponse = value;
        m_ParametersChanged = true;
    }
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
    {
        // As with pressure, 0 is expressed through the flag alone, and the coefficient is written
        // before the flag goes on.
        if (value > 0.0f)
            kit->SetClothValue(m_KitCloth, KitClothValue::CollisionResponseCoefficient, value);
        SetKitFlag(kClothTwoWayCollision, value > 0.0f);
    }
}

void InteractiveCloth::SetTearFactor(float value)
{
    value = Validate(value, false, false);
    if (value != m_TearFactor)
    {
        m_TearFactor = value;
        m_ParametersChanged = true;
    }
    PhysicsKit* kit = Kit();
    if (kit == nullptr || m_KitCloth.IsNull())
        return;
    // Going from 0 to 0.5 rebuilds the cloth, going from 0.5 to 0.8 only sends 1.8, and staying at
    // 0 sends nothing.
    const bool tearable = (kit->GetFlags(m_KitCloth) & kClothTearable) != 0;
    if ((value > 0.0f) != tearable)
        CreateSimulation();
    else if (value > 0.0f)
        kit->SetClothValue(m_KitCloth, KitClothValue::TearFactor, value + 1.0f);
}

void InteractiveCloth::SetAttachmentTearFactor(float value)
{
    value = Validate(value, false, false);
    if (value != m_AttachmentTearFactor)
    {
        m_AttachmentTearFactor = value;
        m_ParametersChanged = true;
    }
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull() && value > 0.0f)
        kit->SetClothValue(m_KitCloth, KitClothValue::AttachmentTearFactor, value + 1.0f);
}

void InteractiveCloth::SetAttachmentResponse(float value)
{
    value = Validate(value, false, true);
    if (value != m_AttachmentResponse)
    {
        m_AttachmentResponse = value;
        m_ParametersChanged = true;
    }
    if (PhysicsKit* kit = Kit(); kit && !m_KitCloth.IsNull())
        kit->SetClothValue(m_KitCloth, KitClothValue::AttachmentResponseCoefficient, value);
}

// ---- Operations ----

void InteractiveCloth::SetMesh(PPtr<Mesh> mesh)
{
    if (mesh == m_CreatedMesh)
        return;
    m_Mesh = mesh;
    CreateSimulation();
}

void InteractiveCloth::AddForceAtPosition(const Vector3f& force, const Vector3f& position, float radius, int mode)
{
    PhysicsKit* kit = Kit();
    if (kit == nullptr || m_KitCloth.IsNull())
        return;
    // A cloth that is paused asleep is not woken, but the force is still handed to the kit.
    if (!m_PausedAsleep)
        kit->WakeUp(m_KitCloth, kClothWakeCounter);
    kit->AddDirectedForceAtPos(m_KitCloth, KitVec3{position.x, position.y, position.z}, KitVec3{force.x, force.y, force.z}, radius, mode);
}

void InteractiveCloth::AttachToCollider(Collider* collider, bool tearable, bool twoWay)
{
    PhysicsKit* kit = Kit();
    if (collider == nullptr || kit == nullptr || m_KitCloth.IsNull())
        return;
    // The shape is made on demand, so a collider that has not built one yet can still be attached;
    // if it yields none, nothing changes.
    const KitShape shape = collider->CreateShapeIfNeeded();
    if (shape.IsNull())
        return;
    kit->AttachToShape(m_KitCloth, shape, (twoWay ? kKitClothAttachmentTwoWay : 0u) | (tearable ? kKitClothAttachmentTearable : 0u));
    m_ParametersChanged = true;
}

// m_AttachedColliders is not touched, so a collider listed there is attached again by the next
// rebuild.
void InteractiveCloth::DetachFromCollider(Collider* collider)
{
    PhysicsKit* kit = Kit();
    GameObject* gameObject = collider ? collider->GetGameObject() : nullptr;
    if (gameObject == nullptr || !gameObject->IsActive() || kit == nullptr || m_KitCloth.IsNull())
        return;
    kit->DetachFromShape(m_KitCloth, collider->GetShape());
    m_ParametersChanged = true;
}

// Tearing adds vertices, so a count above the starting one is the sign: with
// m_SimulationVertexCount at 100, a count of 101 marks the cloth as torn. Setting m_Teared as well
// as clearing the flag stops a later SetPressure from turning pressure back on.
void InteractiveCloth::CheckTear()
{
    if (m_VertexCountWord <= m_SimulationVertexCount)
        return;
    m_Teared = true;
    SetKitFlag(kClothPressure, false);
}

void InteractiveCloth::FixedUpdate()
{
    Super::FixedUpdate();
    if (!m_KitCloth.IsNull())
        CheckTear();
}

void InteractiveCloth::UpdateRenderData()
{
    // Checking here as well as in FixedUpdate means a tear is noticed by whichever of the two runs
    // first.
    if (!m_KitCloth.IsNull())
        CheckTear();
    Super::UpdateRenderData();
}

void InteractiveCloth::PauseSimulation()
{
    Super::PauseSimulation();
    // ResumeSimulation must clear the same mask, or the cloth would stay static or without
    // collisions after a pause.
    SetKitFlag(kClothStatic | kClothNoCollision, true);
}

void InteractiveCloth::ResumeSimulation()
{
    Super::ResumeSimulation();
    SetKitFlag(kClothStatic | kClothNoCollision, false);
}
