// The mesh emitter: new particles start at the vertices of its mesh (in order or at random) or at
// random points of random triangles of sub-mesh 0, scaled and turned like the game object, and may
// leave along the surface normal.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <vector>

namespace
{
// Tests the strip triangle whose last corner is at end, so end must be at least 2. In the strip 0
// 1 2 2 3, end = 3 gives the corners 1, 2, 2, which have no area.
bool IsDegenerate(const UInt16* indices, UInt32 end)
{
    const UInt16 a = indices[end - 2], b = indices[end - 1], c = indices[end];
    return a == b || b == c || a == c;
}
} // namespace

// What every particle of one call shares.
struct MeshParticleEmitter::Placement
{
    Rand* rand;
    // Applied to the mesh point before the rotation, which is kept apart because the random
    // velocity needs it without scale.
    Matrix4x4f scale;
    Matrix3x3f normalMatrix;
    Matrix3x3f rotation;
    Vector3f baseVelocity;
    float deltaTime;
};

template<class TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    transfer.Transfer(interpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(systematic, "m_Systematic");
    transfer.Align();
    transfer.Transfer(minNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(maxNormalVelocity, "m_MaxNormalVelocity");
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_CLASS_WITH_INIT(MeshParticleEmitter, &InitializeLegacyParticleClasses, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

void MeshParticleEmitter::Reset()
{
    Super::Reset();
    interpolateTriangles = false;
    systematic = false;
    minNormalVelocity = 0.0f;
    maxNormalVelocity = 0.0f;
}

// Finishes one particle from a point and an optional normal in mesh space. The helpers share one
// random generator, so changing the order of these calls changes the particles a given seed
// produces. Pass drawEnergy as false when the caller has already drawn the energy.
void MeshParticleEmitter::PlaceParticle(Placement& placement, Particle& particle, const Vector3f& point, const Vector3f* normal,
                                        bool drawEnergy)
{
    Rand& rand = *placement.rand;
    if (drawEnergy)
        InitParticleEnergy(rand, particle, placement.deltaTime);
    const Vector3f p = placement.scale.MultiplyPoint3(point);
    Vector3f n(0, 0, 0);
    if (normal != nullptr)
    {
        n = placement.normalMatrix.MultiplyVector3(*normal);
        const float lengthSquared = SqrMagnitude(n);
        // A zero normal stays zero, which avoids a division by zero and simply gives no speed
        // along the normal.
        if (lengthSquared != 0.0f)
            n = n / std::sqrt(lengthSquared);
    }
    SpreadAlongPath(rand, particle, placement.baseVelocity, placement.deltaTime);
    // Added, not assigned, so the position left by SpreadAlongPath is kept.
    particle.position += placement.rotation.MultiplyVector3(p);
    // Drawn even without a normal, so the random sequence does not depend on whether the mesh has
    // normals.
    const float normalSpeed = RandomRange(rand, minNormalVelocity, maxNormalVelocity);
    particle.velocity = placement.baseVelocity + n * normalSpeed;
    AddRandomVelocity(rand, particle, placement.rotation);
    InitRotationSizeAndColor(rand, particle);
    m_Info.Encapsulate(particle.position);
}

void MeshParticleEmitter::PlaceNewParticles(ParticleArray& particles, const Vector3f& baseVelocity, const Matrix3x3f& rotation, size_t firstIndex)
{
    Placement placement;
    placement.rand = &GetMeshEmitterRand();
    placement.rotation = rotation;
    placement.baseVelocity = baseVelocity;
    placement.scale = Matrix4x4f::identity;
    if (Transform* transform = GetTransformPtr())
        transform->GetWorldScaleMatrix(placement.scale);
    // Normals need the inverse transpose of rotation times scale to stay perpendicular to a
    // stretched surface. With a scale of (2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0)
    // before it is brought to unit length.
    Matrix3x3f combined = rotation;
    combined *= Matrix3x3f(placement.scale);
    placement.normalMatrix = combined;
    // A scale of zero on some axis cannot be inverted; the plain product then stands in.
    if (!placement.normalMatrix.InvertTranspose())
        placement.normalMatrix = combined;
    const TimeManager* time = GetTimeManagerPtr();
    placement.deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    Rand& rand = *placement.rand;

    // The mesh is read once per call; a list or strip without a usable triangle, indices past the
    // vertices or the index buffer, and a mesh without positions count as no mesh.
    const Mesh* mesh = m_Mesh;
    std::vector<Vector3f> positions, normals;
    const UInt16* indices = nullptr;
    UInt32 indexCount = 0;
    int topology = -1;
    bool usable = false;
    if (mesh != nullptr && mesh->GetSubMeshCount() > 0 && mesh->GetSubMesh(0).indexCount != 0 && mesh->GetVertexCount() != 0)
    {
        const UInt32 vertexCount = mesh->GetVertexCount();
        positions.resize(vertexCount);
        usable = mesh->GetVertices(positions.data());
        normals.resize(vertexCount);
        // An empty vector is the sign for "no normals" from here on.
        if (!mesh->GetNormals(normals.data()))
            normals.clear();
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        topology = subMesh.topology;
        indexCount = subMesh.indexCount;
        indices = mesh->GetSubMeshIndexData(0);
        // Indices take two bytes each. The sum is done in size_t so that large 32-bit values do
        // not wrap where size_t is wider.
        const bool inBuffer =
            indices != nullptr && size_t(subMesh.firstByte) + size_t(indexCount) * 2 <= mesh->GetIndexBuffer().size();
        // Only the random-triangle mode reads the indices, so only it pays for checking them; the
        // vertex modes need just the positions.
        if (usable && (interpolateTriangles && !systematic))
        {
            if (!inBuffer || ((topology == kPrimitiveTriangles || topology == kPrimitiveTriangleStripDeprecated) && indexCount < 3))
                usable = false;
            for (UInt32 i = 0; usable && i < indexCount; ++i)
                usable = indices[i] < vertexCount;
            if (usable && topology == kPrimitiveTriangleStripDeprecated)
            {
                bool found = false;
                // One usable triangle is enough. Without this check the search loop further down
                // could run forever.
                for (UInt32 i = 2; !found && i < indexCount; ++i)
                    found = !IsDegenerate(indices, i);
                usable = found;
            }
        }
    }

    if (!usable)
    {
        // Without a usable mesh the particles start at the emitter's own origin, with no speed
        // along a normal but with the usual energy, spread and random velocity.
        for (size_t i = firstIndex; i < particles.size(); ++i)
            PlaceParticle(placement, particles[i], Vector3f(0, 0, 0), nullptr, true);
        return;
    }
    const UInt32 vertexCount = UInt32(positions.size());
    const bool hasNormals = !normals.empty();
    const auto vertexParticle = [&](Particle& particle, UInt32 vertex) {
        PlaceParticle(placement, particle, positions[vertex], hasNormals ? &normals[vertex] : nullptr, true);
    };
    // Barycentric weights a, b, c on the three corners, then the common tail.
    const auto triangleParticle = [&](Particle& particle, UInt16 i0, UInt16 i1, UInt16 i2) {
        float a = rand.GetFloat();
        float b = rand.GetFloat();
        // Folds the far half of the unit square back onto the triangle, which keeps the points
        // evenly spread and all weights non-negative. For a = 0.8 and b = 0.6 the weights become
        // 0.2 and 0.4, leaving 0.4 for c.
        if (a + b > 1.0f)
        {
            a = 1.0f - a;
            b = 1.0f - b;
        }
        const float c = (1.0f - a) - b;
        const Vector3f point = positions[i0] * a + positions[i1] * b + positions[i2] * c;
        // The blend of three unit normals is usually shorter than one; PlaceParticle restores the
        // length.
        const Vector3f normal = hasNormals ? normals[i0] * a + normals[i1] * b + normals[i2] * c : Vector3f(0, 0, 0);
        PlaceParticle(placement, particle, point, hasNormals ? &normal : nullptr, false);
    };

    if (systematic)
    {
        // The index lives on between calls, and the mesh may since have been swapped for one with
        // fewer vertices.
        if (m_SystematicIndex < 0 || UInt32(m_SystematicIndex) >= vertexCount)
            m_SystematicIndex = 0;
        for (size_t i = firstIndex; i < particles.size(); ++i)
        {
            vertexParticle(particles[i], UInt32(m_SystematicIndex));
            // Wraps at once, so the stored index is valid after each particle. With 4 vertices and
            // a start at 3, six particles take 3, 0, 1, 2, 3, 0 and the next call begins at 1.
            if (UInt32(++m_SystematicIndex) >= vertexCount)
                m_SystematicIndex = 0;
        }
    }
    else if (interpolateTriangles)
    {
        if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStripDeprecated)
            return;
        for (size_t i = firstIndex; i < particles.size(); ++i)
        {
            Particle& particle = particles[i];
            // The energy is drawn before the triangle is chosen, which is why triangleParticle
            // passes false for drawEnergy.
            InitParticleEnergy(rand, particle, placement.deltaTime);
            if (topology == kPrimitiveTriangles)
            {
                // Leftover indices are ignored: 8 indices make 2 triangles, so t is 0 or 1 and the
                // highest index read is 5.
                const UInt32 triangleCount = indexCount / 3;
                const UInt32 t = triangleCount >= 1 ? rand.Get() % triangleCount : 0;
                triangleParticle(particle, indices[3 * t], indices[3 * t + 1], indices[3 * t + 2]);
                continue;
            }
            // The strip holds a non-degenerate triangle (checked above), so the search ends.
            UInt32 end = 2 + rand.Get() % (indexCount - 2);
            // For 5 indices, end lies between 2 and 4. A degenerate pick is drawn again and then
            // moved forward to the next usable triangle; running off the end means another draw.
            // Triangles that follow a degenerate run are thus chosen more often.
            if (IsDegenerate(indices, end))
                for (;;)
                {
                    end = 2 + rand.Get() % (indexCount - 2);
                    while (end < indexCount && IsDegenerate(indices, end))
                        ++end;
                    if (end < indexCount)
                        break;
                }
            triangleParticle(particle, indices[end - 2], indices[end - 1], indices[end]);
        }
    }
    else
    {
        for (size_t i = firstIndex; i < particles.size(); ++i)
        {
            const UInt32 vertex = rand.Get() % vertexCount;
            vertexParticle(particles[i], vertex);
        }
    }
}
