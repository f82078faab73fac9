#pragma once
// Where a new particle starts and which way it leaves: a point and a direction sampled in the
// emitter's local frame (emission axis +z, cones opening around +z from a base disc at z = 0) from
// a sphere, hemisphere, cone, box or mesh. Sampling runs inside the owning system's update (main
// thread or its job) and touches only the module's own generator and caches; awake, the mesh cache
// and the two mesh messages are main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Misc/LinkedList.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

#include <vector>

class Matrix4x4f;
class Mesh;
class Object;
class ParticleStore;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum ParticleSystemShapeType
{
    kShapeSphere = 0,
    kShapeSphereShell = 1,
    kShapeHemiSphere = 2,
    kShapeHemiSphereShell = 3,
    kShapeCone = 4,
    kShapeBox = 5,
    kShapeMesh = 6,
    kShapeConeShell = 7,
    kShapeConeVolume = 8,
    kShapeConeVolumeShell = 9,
    kShapeTypeCount = 10,
};

enum ParticleSystemMeshPlacement
{
    kPlacementVertex = 0,
    kPlacementEdge = 1,
    kPlacementTriangle = 2,
};

class ShapeModule : public ParticleSystemModule
{
public:
    struct MeshVertex
    {
        Vector3f position;
        Vector3f normal;
        ColorRGBA32 color;
    };
    struct MeshTriangle
    {
        float area;
        UInt16 indices[3];
    };

    ShapeModule();
    ~ShapeModule() override;
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;

    // Samples particles [fromIndex, count): positions moved by the sample (scaled by the emitter's
    // lossy scale), velocities turned into the sampled direction keeping their speed. The emit
    // matrix is the identity in local simulation, the emitter's unscaled local-to-world otherwise.
    void Start(const ParticleSystemReadOnlyState& settings, const ParticleSystemState& state, ParticleStore& particles,
               const Matrix4x4f& emitMatrix, size_t fromIndex);
    // The owning system's awake: leaves the old mesh's users, resolves "m_Mesh", joins its users,
    // rebuilds the cache and reseeds.
    void AwakeFromLoad(Object* owner, const ParticleSystemReadOnlyState& settings);
    // Seeds with "randomSeed", or the next automatic seed when that is 0.
    void ResetSeed(const ParticleSystemReadOnlyState& settings);
    void BuildMeshCache();
    // "OnDidModifyMeshDelete": the mesh is forgotten; the caches stay but are not used.
    void DidDeleteMesh() { m_CachedMesh = nullptr; }
    // A box holding every sample (scaled) and every point reachable over the two distances along an
    // emission direction.
    void CalculateAnalyticBounds(Vector3f& minBounds, Vector3f& maxBounds, const Vector3f& scale, float minDistance,
                                 float maxDistance) const;
    // "type" in [0, 9], "placementMode" in [0, 2], "angle" in [0, 90], "radius" above 0.01, sizes
    // above 0; NaN takes the low end.
    void CheckConsistency();

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius) { m_Radius = radius; }
    float GetAngle() const { return m_Angle; }
    void SetAngle(float angle) { m_Angle = angle; }
    float GetLength() const { return m_Length; }
    void SetLength(float length) { m_Length = length; }
    Vector3f GetBoxSize() const { return Vector3f(m_BoxX, m_BoxY, m_BoxZ); }
    void SetBoxSize(const Vector3f& size);
    int GetPlacementMode() const { return m_PlacementMode; }
    void SetPlacementMode(int mode) { m_PlacementMode = mode; }
    bool GetRandomDirection() const { return m_RandomDirection; }
    void SetRandomDirection(bool random) { m_RandomDirection = random; }
    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh) { m_Mesh = mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    const std::vector<MeshVertex>& GetVertexCache() const { return m_VertexCache; }
    const std::vector<MeshTriangle>& GetTriangleCache() const { return m_TriangleCache; }
    float GetTotalArea() const { return m_TotalArea; }
    Rand& GetRandom() { return m_Random; }

    DECLARE_SERIALIZED_TYPE(ShapeModule)

private:
    void ClearMeshCache();
    // Blends a random point of a random triangle (by area) for the edge and triangle modes.
    void SampleMeshTriangle(bool onEdge, Vector3f& position, Vector3f& normal, ColorRGBA32& color);

    int m_Type = kShapeCone;
    float m_Radius = 1.0f;
    float m_Angle = 25.0f;
    float m_Length = 5.0f;
    float m_BoxX = 1.0f;
    float m_BoxY = 1.0f;
    float m_BoxZ = 1.0f;
    int m_PlacementMode = kPlacementVertex;
    PPtr<Mesh> m_Mesh;
    bool m_RandomDirection = false;

    Mesh* m_CachedMesh = nullptr;
    ListNode<Object> m_MeshNode;
    std::vector<MeshVertex> m_VertexCache;
    std::vector<MeshTriangle> m_TriangleCache;
    float m_TotalArea = 0.0f;
    Rand m_Random;
};

template<class TransferFunction>
void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    ParticleSystemModule::Transfer(transfer);
    transfer.Transfer(m_Type, "type");
    transfer.Transfer(m_Radius, "radius");
    transfer.Transfer(m_Angle, "angle");
    transfer.Transfer(m_Length, "length");
    transfer.Transfer(m_BoxX, "boxX");
    transfer.Transfer(m_BoxY, "boxY");
    transfer.Transfer(m_BoxZ, "boxZ");
    transfer.Transfer(m_PlacementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(m_RandomDirection, "randomDirection");
    transfer.Align();
}
