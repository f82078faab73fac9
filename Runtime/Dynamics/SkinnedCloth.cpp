/*
 * Feeds a kit cloth with skinned vertices and turns its result back into the renderer's vertex
 * buffers. CreateSimulation builds the kit cloth and links it to the renderer;
 * ReceiveSkinnedVertices then fills the per-vertex constraint targets and keeps the buffer
 * pointers, stride and inverse root rotation that WriteBackSimulatedVertices needs afterwards.
 * LateUpdate works between those hand-overs: it turns root movement into acceleration and moves
 * the current weight towards its target. That weight scales the maximum distances, so enabling and
 * disabling blend between plain skinning and free cloth.
 */
#include "Runtime/Dynamics/SkinnedCloth.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kSkinnedClothExecutionOrder = -1;

// Copies bytes instead of casting, so the address may have any alignment the buffer's stride
// produces.
Vector3f ReadVector(const UInt8* at)
{
    Vector3f v;
    std::memcpy(&v, at, sizeof(v));
    return v;
}

void WriteVector(UInt8* at, const Vector3f& v) { std::memcpy(at, &v, sizeof(v)); }
} // namespace

SkinnedCloth::SkinnedCloth(MemLabelIdentifier label, ObjectCreationMode mode)
    : Cloth(label, mode), m_WorldVelocityScale(0.5f), m_WorldAccelerationScale(1.0f), m_LastRootPosition(0.0f, 0.0f, 0.0f),
      m_LastRootVelocity(0.0f, 0.0f, 0.0f)
{
    m_InverseRootRotation.SetIdentity();
}

// The override has to be called from here: once the base destructor runs, virtual calls no longer
// reach this class and the renderer would keep a pointer to a dead cloth.
SkinnedCloth::~SkinnedCloth() { ReleaseSimulation(); }

template<class TransferFunction>
void SkinnedCloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Coefficients, "m_Coefficients", 1);
}

// The remap visits the Cloth part only.
template<>
void SkinnedCloth::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(SkinnedCloth)
IMPLEMENT_OBJECT_SERIALIZE(SkinnedCloth)

void SkinnedCloth::Reset()
{
    Super::Reset();
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
}

SkinnedMeshRenderer* SkinnedCloth::Renderer() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject ? gameObject->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// Releasing first means an early return leaves neither a kit cloth nor a renderer link. The link
// is made before cooking, so a renderer whose mesh was refused still knows this cloth.
void SkinnedCloth::CreateSimulation()
{
    ReleaseSimulation();
    SkinnedMeshRenderer* renderer = Renderer();
    PhysicsKit* kit = Kit();
    // Without a skinned mesh renderer there is nothing to follow: no kit cloth.
    if (renderer == nullptr || kit == nullptr || static_cast<Mesh*>(renderer->GetMesh()) == nullptr)
        return;
    m_LastRootPosition = renderer->GetRootTransform().GetPosition();
    m_LastRootVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    renderer->SetCloth(this);
    m_LinkedRendererID = renderer->GetInstanceID();
    m_Mesh = renderer->GetMesh();
    // An unusable mesh leaves no vertices and the cooking below fails.
    SetupMeshData(false, true, 1);
    KitClothDesc desc;
    FillClothDesc(desc, false);
    // Set after FillClothDesc so that filling the description cannot overwrite it.
    desc.flags |= kClothNoCollision;
    m_Scene = AllocateClothScene();
    m_KitCloth = kit->CreateCloth(m_Scene, desc);
    // With no cloth created, nothing else takes over the cooked mesh, so it is released here.
    if (m_KitCloth.IsNull() && !desc.clothMesh.IsNull())
        kit->ReleaseClothMesh(desc.clothMesh);
    ApplyCoefficients();
    // These pointed into buffers of an earlier hand-over; null makes the write-back return until
    // new vertices arrive.
    m_SkinnedPositions = m_SkinnedNormals = m_SkinnedTangents = nullptr;
    m_SkinnedStride = 0;
}

// An ID of 0 means no link. The renderer is cleared only if it still refers to this cloth, so a
// cloth that has replaced this one keeps its place.
void SkinnedCloth::ReleaseSimulation()
{
    Super::ReleaseSimulation();
    if (m_LinkedRendererID == 0)
        return;
    auto* renderer = dynamic_cast<SkinnedMeshRenderer*>(Object::IDToPointer(m_LinkedRendererID));
    if (renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
    m_LinkedRendererID = 0;
}

void SkinnedCloth::ApplyCoefficients()
{
    // Runs even without a kit cloth, keeping one record per simulation vertex; added records get
    // the struct's defaults.
    m_Coefficients.resize(m_SimulationVertexCount);
    PhysicsKit* kit = Kit();
    if (kit == nullptr || m_KitCloth.IsNull())
        return;
    static_assert(sizeof(KitClothConstrainCoefficients) == sizeof(ClothConstrainCoefficients));
    if (m_CurrentWeight == 1.0f)
    {
        kit->SetConstrainCoefficients(m_KitCloth, reinterpret_cast<const KitClothConstrainCoefficients*>(m_Coefficients.data()), 16);
        return;
    }
    std::vector<ClothConstrainCoefficients> scaled(m_Coefficients);
    for (ClothConstrainCoefficients& c : scaled)
        c.maxDistance *= m_CurrentWeight;
    kit->SetConstrainCoefficients(m_KitCloth, reinterpret_cast<const KitClothConstrainCoefficients*>(scaled.data()), 16);
}

// Reads exactly m_Coefficients.size() records from the pointer.
void SkinnedCloth::SetCoefficients(const ClothConstrainCoefficients* coefficients)
{
    std::copy(coefficients, coefficients + m_Coefficients.size(), m_Coefficients.begin());
    ApplyCoefficients();
}

// A call that changes nothing returns early, so it cannot restart a running fade. Enabling starts
// at weight 0, and resampling the root position keeps movement made while disabled from appearing
// as one huge velocity.
void SkinnedCloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Super::SetEnabled(enabled);
    SkinnedMeshRenderer* renderer = Renderer();
    if (!enabled)
    {
        if (renderer && renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
        return;
    }
    m_CurrentWeight = 0.0f;
    m_TargetWeight = 1.0f;
    m_FadeTime = 0.1f;
    m_FirstPositionsPending = true;
    if (renderer == nullptr)
        return;
    renderer->SetCloth(this);
    m_LinkedRendererID = renderer->GetInstanceID();
    m_LastRootPosition = renderer->GetRootTransform().GetPosition();
    m_LastRootVelocity = Vector3f(0.0f, 0.0f, 0.0f);
}

// SetEnabled resets the fade time to 0.1, so it must come before the assignments here. Fading out
// leaves the cloth enabled; LateUpdate disables it once the weight reaches 0.
void SkinnedCloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    if (enabled && !GetEnabled())
        SetEnabled(true);
    m_TargetWeight = enabled ? 1.0f : 0.0f;
    m_FadeTime = interpolationTime;
}

void SkinnedCloth::EnterUpdateList() { GetLateBehaviourManager().AddBehaviour(m_UpdateNode, kSkinnedClothExecutionOrder); }

void SkinnedCloth::LeaveUpdateList() { GetLateBehaviourManager().RemoveBehaviour(m_UpdateNode); }

void SkinnedCloth::LateUpdate()
{
    PhysicsKit* kit = Kit();
    SkinnedMeshRenderer* renderer = Renderer();
    const float delta = GetPhysicsDeltaTime();
    if (kit != nullptr && !m_KitCloth.IsNull() && renderer != nullptr)
    {
        LevelRandomState& random = GetLevelRandomGenerator(0);
        // Separate statements fix the draw order as x, y, z. Each draw u becomes 1 - 2u: 0 gives
        // the full positive amplitude, 0.5 gives none.
        const float ux = DrawLevelRandomUnit(random);
        const float uy = DrawLevelRandomUnit(random);
        const float uz = DrawLevelRandomUnit(random);
        const Vector3f r(m_RandomAcceleration.x * (1.0f - 2.0f * ux), m_RandomAcceleration.y * (1.0f - 2.0f * uy),
                         m_RandomAcceleration.z * (1.0f - 2.0f * uz));
        const Vector3f p = renderer->GetRootTransform().GetPosition();
        // A zero delta gives k = 0, which removes both motion terms instead of dividing by zero.
        const float k = delta > 0.0f ? 1.0f / delta : 0.0f;
        // Points against the root's movement. Moving +0.1 on x in 0.02 s gives v.x = -5 and speed
        // 5; with scales 0.5 and 1 and a previous velocity of 0, the velocity term is -5 * 2.5 =
        // -12.5 and the acceleration term -5 * 50 = -250.
        const Vector3f v = (m_LastRootPosition - p) * k;
        const float speed = Magnitude(v);
        const Vector3f a = m_ExternalAcceleration + r + v * (m_WorldVelocityScale * speed) + (v - m_LastRootVelocity) * (m_WorldAccelerationScale * k);
        kit->SetExternalAcceleration(m_KitCloth, KitVec3{a.x, a.y, a.z});
        m_LastRootPosition = p;
        m_LastRootVelocity = v;
    }
    if (m_CurrentWeight != m_TargetWeight)
    {
        if (m_FadeTime == 0.0f)
            m_CurrentWeight = m_TargetWeight;
        else
        {
            // With delta 0.02 and a fade time of 0.1 the weight moves 0.2 per update. The clamps
            // land exactly on the target, which the equality tests around this step rely on.
            const float change = delta / m_FadeTime;
            m_CurrentWeight = m_TargetWeight > m_CurrentWeight ? std::min(m_TargetWeight, m_CurrentWeight + change)
                                                               : std::max(m_TargetWeight, m_CurrentWeight - change);
        }
        ApplyCoefficients();
        // Both weights are tested because a fade-in can also stand at 0 while its target is 1.
        if (m_CurrentWeight == 0.0f && m_TargetWeight == 0.0f)
            SetEnabled(false);
    }
}

// Positions, normals and tangents share one stride, and normals and tangents may be null. The
// buffers must stay valid until the write-back has run, since their pointers are kept.
void SkinnedCloth::ReceiveSkinnedVertices(void* positions, void* normals, void* tangents, int stride)
{
    SkinnedMeshRenderer* renderer = Renderer();
    if (renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    // A new mesh, or one with another vertex count, rebuilds the kit cloth, even one refused before.
    if (renderer->GetMesh() != m_Mesh || (mesh != nullptr && mesh->GetVertexCount() != m_RenderToSimulation.size()))
        CreateSimulation();
    PhysicsKit* kit = Kit();
    // A refused kit cloth takes nothing and writes nothing back: the plain skinned mesh is drawn.
    if (kit == nullptr || m_KitCloth.IsNull() || positions == nullptr || stride < 12)
        return;
    const Quaternionf rotation = renderer->GetRootTransform().GetRotation();
    // The conjugate of a unit quaternion is its inverse. Storing the matrix here spares the
    // write-back job from reading the Transform.
    QuaternionToMatrix(Quaternionf(-rotation.x, -rotation.y, -rotation.z, rotation.w), m_InverseRootRotation);
    const UInt8* in = static_cast<const UInt8*>(positions);
    const UInt8* inNormals = static_cast<const UInt8*>(normals);
    for (size_t i = 0; i < m_RenderToSimulation.size(); ++i)
    {
        const UInt16 s = m_RenderToSimulation[i];
        if (s >= m_SimulationVertices.size())
            continue;
        // Where several render vertices map to one simulation vertex, the last one supplies the
        // target.
        m_SimulationVertices[s] = ReadVector(in + i * size_t(stride));
        if (inNormals)
            m_SimulationNormals[s] = ReadVector(inNormals + i * size_t(stride));
    }
    // After enabling, the particles themselves are placed on the skinned pose, so the cloth does
    // not start from where it stood before.
    if (m_FirstPositionsPending)
    {
        m_FirstPositionsPending = false;
        kit->SetPositions(m_KitCloth, m_SimulationVertices.data(), 12);
    }
    kit->SetConstrainPositions(m_KitCloth, m_SimulationVertices.data(), 12);
    if (inNormals)
        kit->SetConstrainNormals(m_KitCloth, m_SimulationNormals.data(), 12);
    m_SkinnedPositions = static_cast<UInt8*>(positions);
    m_SkinnedNormals = static_cast<UInt8*>(normals);
    m_SkinnedTangents = static_cast<UInt8*>(tangents);
    m_SkinnedStride = stride;
}

// Run once per hand-over: the vectors are rotated in place, so a second run would turn the
// tangents again.
void SkinnedCloth::WriteBackSimulatedVertices()
{
    if (m_SkinnedPositions == nullptr || m_KitCloth.IsNull())
        return;
    // Bounds the loops by both the count and the array; render vertices mapped beyond n keep their
    // skinned values.
    const UInt32 n = std::min<UInt32>(m_SimulationVertexCount, UInt32(m_SimulationVertices.size()));
    for (UInt32 i = 0; i < n; ++i)
    {
        m_SimulationVertices[i] = m_InverseRootRotation.MultiplyVector3(m_SimulationVertices[i]);
        m_SimulationNormals[i] = m_InverseRootRotation.MultiplyVector3(m_SimulationNormals[i]);
    }
    const size_t stride = size_t(m_SkinnedStride);
    for (size_t i = 0; i < m_RenderToSimulation.size(); ++i)
    {
        const UInt16 s = m_RenderToSimulation[i];
        if (s >= n)
            continue;
        WriteVector(m_SkinnedPositions + i * stride, m_SimulationVertices[s]);
        if (m_SkinnedNormals)
            WriteVector(m_SkinnedNormals + i * stride, m_SimulationNormals[s]);
    }
    // Tangents are not simulated: the skinned ones are just rotated, per render vertex. Only the
    // first 12 bytes of each are rewritten, so anything stored after them is preserved.
    if (m_SkinnedTangents)
        for (size_t i = 0; i < m_RenderToSimulation.size(); ++i)
        {
            UInt8* at = m_SkinnedTangents + i * stride;
            WriteVector(at, m_InverseRootRotation.MultiplyVector3(ReadVector(at)));
        }
}
