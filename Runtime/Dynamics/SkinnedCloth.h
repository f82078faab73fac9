#pragma once
// Cloth that follows a skinned mesh (class 163): each frame the SkinnedMeshRenderer of its game
// object skins the mesh and hands the skinned vertices over as constraint targets; the cloth moves
// each vertex within its maximum distance of them in one of the physics world's cloth scenes,
// stepped by a job on the job scheduler, and writes the result back into the renderer's output
// before the upload. The root's motion reaches the cloth as an apparent acceleration. Main thread,
// except WriteBackSimulatedVertices (on the cloth scene's job).

#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/SerializeTraits.h"

// One simulation vertex's limits (16 bytes, the managed coefficient's layout): distances in metres.
struct ClothConstrainCoefficients
{
    DECLARE_SERIALIZED_TYPE(ClothConstrainCoefficients)
    float maxDistance = 0.05f;
    float maxDistanceBias = 0.0f;
    float collisionSphereRadius = 0.5f;
    float collisionSphereDistance = 0.0f;
};
static_assert(sizeof(ClothConstrainCoefficients) == 16, "coefficient records are copied byte for byte");

template<class TransferFunction>
void ClothConstrainCoefficients::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxDistance, "maxDistance");
    transfer.Transfer(maxDistanceBias, "maxDistanceBias");
    transfer.Transfer(collisionSphereRadius, "collisionSphereRadius");
    transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
}

class SkinnedCloth : public Cloth, public SkinnedClothLink
{
    REGISTER_DERIVED_CLASS(SkinnedCloth, Cloth)
    DECLARE_OBJECT_SERIALIZE()
public:
    SkinnedCloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedCloth() override;

    void Reset() override;
    // Acceleration from the root's motion, and the fade of the distances.
    void LateUpdate() override;
    void SetEnabled(bool enabled) override;
    // The late-update list at execution order -1.
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    void CreateSimulation() override;
    void ReleaseSimulation() override;

    // Enables a disabled cloth first when enabling; then fades towards 1 or 0 over the time (s).
    void SetEnabledFading(bool enabled, float interpolationTime);
    // The count must match (the scripting API checks).
    void SetCoefficients(const ClothConstrainCoefficients* coefficients);
    const std::vector<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    void SetWorldVelocityScale(float value) { m_WorldVelocityScale = value; }
    void SetWorldAccelerationScale(float value) { m_WorldAccelerationScale = value; }
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    float GetCurrentWeight() const { return m_CurrentWeight; }
    float GetTargetWeight() const { return m_TargetWeight; }

    void ReceiveSkinnedVertices(void* positions, void* normals, void* tangents, int stride) override;
    int GetClothPauseCount() const override { return GetPauseCount(); }
    void AdjustClothPause(bool pause) override { AdjustPauseCount(pause); }
    // On the cloth scene's job: the simulated vertices into the renderer's output, in root space.
    void WriteBackSimulatedVertices();

private:
    SkinnedMeshRenderer* Renderer() const;
    void ApplyCoefficients();

    float m_WorldVelocityScale;
    float m_WorldAccelerationScale;
    std::vector<ClothConstrainCoefficients> m_Coefficients;
    float m_CurrentWeight = 0.0f;
    float m_TargetWeight = 1.0f;
    float m_FadeTime = 0.1f;
    bool m_FirstPositionsPending = true;
    UInt8* m_SkinnedPositions = nullptr;
    UInt8* m_SkinnedNormals = nullptr;
    UInt8* m_SkinnedTangents = nullptr;
    int m_SkinnedStride = 0;
    // The renderer this cloth linked itself to, by instance ID: at destruction the game object's
    // other components may be gone already, so the link is undone through the registry.
    SInt32 m_LinkedRendererID = 0;
    Matrix3x3f m_InverseRootRotation;
    Vector3f m_LastRootPosition;
    Vector3f m_LastRootVelocity;
};

int RegisterClass_SkinnedCloth();
