/*
 * Places new particles on a shape and turns them along it: Start adds a sampled offset to the
 * position already in the store and redirects the velocity found there. Mesh shapes sample copies
 * of the vertices and triangles that BuildMeshCache takes from the mesh resolved in AwakeFromLoad,
 * so a mesh set later counts only after the next awake. Every draw comes from m_Random, so adding,
 * removing or reordering one changes all later particles of a given seed. CalculateAnalyticBounds
 * describes the same shapes without sampling and has to change together with Start.
 */
#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cmath>

namespace
{
const float kShapePi = 3.14159265358979323846f;
const float kShapeTwoPi = 2.0f * kShapePi;
// Directions no longer than this become the zero vector.
const float kDirectionEpsilon = 0.00001f;

// Guards the division for very short vectors. In Start a zero result means the particle ends up
// with no velocity.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > kDirectionEpsilon ? v / length : Vector3f::zero;
}

// Uniform on the unit sphere from two draws.
Vector3f RandomUnitVector(Rand& random)
{
    // Equal steps in z cut a sphere into bands of equal area, so a uniform z with a uniform phi
    // favours neither the poles nor the equator. z = 0.6 gives a planar radius of 0.8.
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float phi = (1.0f - random.GetFloat()) * kShapeTwoPi;
    const float planar = std::sqrt(1.0f - z * z);
    return Vector3f(planar * std::cos(phi), planar * std::sin(phi), z);
}

// A direction inside the cone of half-angle alpha from an independent disc sample.
Vector3f RandomConeDirection(Rand& random, float sinAngle, float cosAngle)
{
    const float phi = (1.0f - random.GetFloat()) * kShapeTwoPi;
    // The root spreads samples evenly over the disc: a value of 0.25 gives rho 0.5, and that inner
    // disc holds a quarter of the area. For rho below 1 the returned vector is shorter than 1;
    // Start normalizes it.
    const float rho = std::sqrt(1.0f - random.GetFloat());
    return Vector3f(rho * std::cos(phi) * sinAngle, rho * std::sin(phi) * sinAngle, cosAngle);
}

// The float-to-byte conversion of the engine's colours: clamped to [0, 1], × 255 + 0.5, truncated.
UInt8 UnitToByte(float value)
{
    if (value > 1.0f)
        return 255;
    return UInt8(std::max(value, 0.0f) * 255.0f + 0.5f);
}

// Adding 1 to the sampled channel makes white neutral: sampled 255 returns old unchanged, and
// sampled 0 gives 0 for any old value.
UInt8 MultiplyChannel(UInt8 sampled, UInt8 old)
{
    return UInt8(((UInt32(sampled) + 1u) * UInt32(old)) >> 8);
}

// These two cone types draw their random direction inside Start's switch, within the cone. The
// general step would replace it with one from the whole sphere. The cone volumes do take the
// general step.
bool HasRandomDirectionStep(int type)
{
    return type != kShapeCone && type != kShapeConeShell;
}
} // namespace

ShapeModule::ShapeModule() : ParticleSystemModule(true)
{
}

ShapeModule::~ShapeModule()
{
    // The node is a member, so it has to leave the mesh's user list before its memory goes away.
    m_MeshNode.RemoveFromList();
}

void ShapeModule::SetBoxSize(const Vector3f& size)
{
    m_BoxX = size.x;
    m_BoxY = size.y;
    m_BoxZ = size.z;
}

void ShapeModule::CheckConsistency()
{
    // An unknown type would reach the default case in Start, which returns and leaves the new
    // particles unshaped. Here 12 becomes 9 and -1 becomes 0.
    m_Type = std::clamp(m_Type, 0, int(kShapeTypeCount) - 1);
    m_PlacementMode = std::clamp(m_PlacementMode, int(kPlacementVertex), int(kPlacementTriangle));
    m_Angle = ClampRange(m_Angle, 0.0f, 90.0f);
    // The sphere shapes use the sampled point as the direction, so a radius of 0 would leave every
    // sample without one.
    m_Radius = ClampLow(m_Radius, 0.01f);
    m_Length = ClampLow(m_Length, 0.0f);
    m_BoxX = ClampLow(m_BoxX, 0.0f);
    m_BoxY = ClampLow(m_BoxY, 0.0f);
    m_BoxZ = ClampLow(m_BoxZ, 0.0f);
}

void ShapeModule::ResetSeed(const ParticleSystemReadOnlyState& settings)
{
    m_Random.SetSeed(ResolveParticleSystemSeed(settings));
}

// The order matters: the node leaves the old list before it joins another, and m_CachedMesh is set
// before BuildMeshCache reads it. Running this again is fine, as each step replaces the earlier
// state.
void ShapeModule::AwakeFromLoad(Object* owner, const ParticleSystemReadOnlyState& settings)
{
    m_MeshNode.RemoveFromList();
    m_MeshNode.SetData(owner);
    m_CachedMesh = m_Mesh;
    if (m_CachedMesh != nullptr)
        m_CachedMesh->AddObjectUser(m_MeshNode);
    BuildMeshCache();
    ResetSeed(settings);
}

// The three are cleared together because m_TotalArea has to stay the sum of the cached triangle
// areas.
void ShapeModule::ClearMeshCache()
{
    m_VertexCache.clear();
    m_TriangleCache.clear();
    m_TotalArea = 0.0f;
}

// Caches all vertices of the mesh but only the triangles of submesh 0. Vertex placement can
// therefore pick a vertex that submesh 0 does not use.
void ShapeModule::BuildMeshCache()
{
    ClearMeshCache();
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return;
    // The -1 stands for a mesh without submeshes and fails the test below. A rejected mesh is
    // dropped from m_CachedMesh, after which Start returns early and the bounds treat the shape as
    // a point.
    const int topology = mesh->GetSubMeshCount() > 0 ? mesh->GetSubMesh(0).topology : -1;
    if (topology != 0 && topology != 1)
    {
        m_CachedMesh = nullptr;
        return;
    }

    const UInt32 vertexCount = mesh->GetVertexCount();
    // The zero normals and white colours are what stays if the getters below write nothing; white
    // leaves a particle's colour unchanged in Start.
    std::vector<Vector3f> positions(vertexCount), normals(vertexCount, Vector3f::zero);
    std::vector<ColorRGBA32> colors(vertexCount, ColorRGBA32(255, 255, 255, 255));
    if (!mesh->GetVertices(positions.data()))
        std::fill(positions.begin(), positions.end(), Vector3f::zero);
    mesh->GetNormals(normals.data());
    mesh->GetColors32(colors.data());
    m_VertexCache.resize(vertexCount);
    for (UInt32 i = 0; i < vertexCount; ++i)
        m_VertexCache[i] = MeshVertex{positions[i], normals[i], colors[i]};

    std::vector<UInt32> indices;
    mesh->GetSubMeshTriangles(0, indices);
    m_TriangleCache.reserve(indices.size() / 3);
    // The bound i + 2 skips an incomplete last triangle: 8 indices give two triangles and the last
    // two are ignored.
    for (size_t i = 0; i + 2 < indices.size(); i += 3)
    {
        // Indices come from a file: a triangle naming a vertex the mesh does not have is left out.
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount)
            continue;
        const Vector3f& a = positions[indices[i]];
        const Vector3f& b = positions[indices[i + 1]];
        const Vector3f& c = positions[indices[i + 2]];
        MeshTriangle triangle;
        // The cross product's length is the parallelogram's area, so half of it is the triangle's:
        // legs of 3 and 4 at a right angle give 6.
        triangle.area = 0.5f * Magnitude(Cross(b - a, c - a));
        triangle.indices[0] = UInt16(indices[i]);
        triangle.indices[1] = UInt16(indices[i + 1]);
        triangle.indices[2] = UInt16(indices[i + 2]);
        m_TotalArea += triangle.area;
        m_TriangleCache.push_back(triangle);
    }
    // Largest first lets the linear walk in SampleMeshTriangle stop early for most of the total
    // area.
    std::sort(m_TriangleCache.begin(), m_TriangleCache.end(), [](const MeshTriangle& x, const MeshTriangle& y) { return x.area > y.area; });
}

// Needs a non-empty triangle cache, which Start checks first. It draws once for the triangle,
// twice for the point and once more for an edge.
void ShapeModule::SampleMeshTriangle(bool onEdge, Vector3f& position, Vector3f& normal, ColorRGBA32& color)
{
    // Picks a triangle with a chance equal to its share of the area. With areas 5, 3 and 2, a draw
    // of 0.4 gives target 6; the sums run 5, 8, so the second is chosen.
    const float target = (1.0f - m_Random.GetFloat()) * m_TotalArea;
    // The total was summed before sorting, so rounding can leave the walk's sum just below the
    // target. The largest triangle is then the answer.
    const MeshTriangle* chosen = &m_TriangleCache.front();
    float sum = 0.0f;
    for (const MeshTriangle& triangle : m_TriangleCache)
    {
        sum += triangle.area;
        if (!(sum < target))
        {
            chosen = &triangle;
            break;
        }
    }
    float u = m_Random.GetFloat();
    float v = m_Random.GetFloat();
    // Two free draws cover a parallelogram; the half outside the triangle is folded back in. (0.8,
    // 0.6) becomes (0.2, 0.4) with w = 0.4, and the spread stays even.
    if (u + v > 1.0f)
    {
        u = 1.0f - u;
        v = 1.0f - v;
    }
    float w = 1.0f - u - v;
    if (onEdge)
    {
        // Moves the point onto one edge by sharing one weight equally between the other two, so
        // the sum stays 1. In case 0, (0.4, 0.2, 0.4) becomes (0, 0.4, 0.6). The edge is picked
        // without regard to its length.
        switch (m_Random.Get() % 3u)
        {
        case 0:
            v += u / 2.0f;
            w += u / 2.0f;
            u = 0.0f;
            break;
        case 1:
            u += v / 2.0f;
            w += v / 2.0f;
            v = 0.0f;
            break;
        default:
            u += w / 2.0f;
            v += w / 2.0f;
            w = 0.0f;
            break;
        }
    }
    const MeshVertex& v0 = m_VertexCache[chosen->indices[0]];
    const MeshVertex& v1 = m_VertexCache[chosen->indices[1]];
    const MeshVertex& v2 = m_VertexCache[chosen->indices[2]];
    position = v0.position * u + v1.position * v + v2.position * w;
    // The blend of unit normals is in general shorter than 1; Start normalizes it.
    normal = v0.normal * u + v1.normal * v + v2.normal * w;
    auto channel = [&](UInt8 a, UInt8 b, UInt8 c) {
        return UnitToByte(float(a) / 255.0f * u + float(b) / 255.0f * v + float(c) / 255.0f * w);
    };
    color = ColorRGBA32(channel(v0.color.r, v1.color.r, v2.color.r), channel(v0.color.g, v1.color.g, v2.color.g),
                        channel(v0.color.b, v1.color.b, v2.color.b), channel(v0.color.a, v1.color.a, v2.color.a));
}

// Position, velocity and, for meshes, colour must be filled in before this runs: it adds to the
// first, takes the speed from the second and multiplies the third.
void ShapeModule::Start(const ParticleSystemReadOnlyState&, const ParticleSystemState& state, ParticleStore& particles,
                        const Matrix4x4f& emitMatrix, size_t fromIndex)
{
    // The two halves add up to m_Angle / 180, which times pi is the angle in radians: 90 gives
    // 0.25 + 0.25 = 0.5 times pi.
    const float angle = (m_Angle / 360.0f + m_Angle / 360.0f) * kShapePi;
    const float sinAngle = std::sin(angle);
    const float cosAngle = std::cos(angle);
    const Vector3f& scale = state.emitterScale;
    const Vector3f translation = emitMatrix.GetPosition();
    const size_t count = particles.GetCount();

    if (m_Type == kShapeMesh && (m_CachedMesh == nullptr || m_VertexCache.empty() || m_TriangleCache.empty()))
        return;

    for (size_t i = fromIndex; i < count; ++i)
    {
        Vector3f p, d;
        bool hasColor = false;
        ColorRGBA32 sampledColor;
        switch (m_Type)
        {
        case kShapeSphere:
        case kShapeHemiSphere:
        {
            const float z = 1.0f - 2.0f * m_Random.GetFloat();
            const float phi = (1.0f - m_Random.GetFloat()) * kShapeTwoPi;
            // Volume grows with the cube of the radius, so the cube root fills the ball evenly: a
            // draw of 0.125 gives k = 0.5, and the half-radius ball holds an eighth of the volume.
            const float k = std::pow(m_Random.GetFloat(), 0.33333334f);
            const float rho = std::sqrt(1.0f - z * z);
            p = Vector3f(rho * std::cos(phi), rho * std::sin(phi), z) * (m_Radius * k);
            // Mirroring the lower half up, instead of drawing again, keeps the number of draws the
            // same as for the sphere.
            if (m_Type == kShapeHemiSphere)
                p.z = std::fabs(p.z);
            d = p;
            break;
        }
        case kShapeSphereShell:
        case kShapeHemiSphereShell:
        {
            const float z = 1.0f - 2.0f * m_Random.GetFloat();
            const float phi = (1.0f - m_Random.GetFloat()) * kShapeTwoPi;
            const float rho = std::sqrt(1.0f - z * z);
            p = Vector3f(rho * std::cos(phi), rho * std::sin(phi), z) * m_Radius;
            if (m_Type == kShapeHemiSphereShell)
                p.z = std::fabs(p.z);
            d = p;
            break;
        }
        case kShapeCone:
        case kShapeConeVolume:
        {
            const float phi = (1.0f - m_Random.GetFloat()) * kShapeTwoPi;
            const float rho = std::sqrt(1.0f - m_Random.GetFloat());
            const float x = rho * std::cos(phi);
            const float y = rho * std::sin(phi);
            p = Vector3f(x, y, 0.0f) * m_Radius;
            // The same disc sample sets point and direction, so the centre leaves straight along z
            // and the rim leans by the full angle. At 30 degrees and rho 0.5 the lean is about 16
            // degrees.
            d = Vector3f(x * sinAngle, y * sinAngle, cosAngle);
            // The plain cone starts on its base disc, and a random direction uses a second disc
            // sample, independent of the point. The volume form instead slides the point up to
            // m_Length along its own direction, normalized first so that the length is measured
            // along the slope.
            if (m_Type == kShapeCone)
            {
                if (m_RandomDirection)
                    d = RandomConeDirection(m_Random, sinAngle, cosAngle);
            }
            else
                p += NormalizeOrZero(d) * (m_Length * m_Random.GetFloat());
            break;
        }
        case kShapeConeShell:
        case kShapeConeVolumeShell:
        {
            const float phi = (1.0f - m_Random.GetFloat()) * kShapeTwoPi;
            Vector3f rim(std::cos(phi), std::sin(phi), 0.0f);
            rim = NormalizeOrZero(rim);
            p = rim * m_Radius;
            d = Vector3f(rim.x * sinAngle, rim.y * sinAngle, cosAngle);
            if (m_Type == kShapeConeShell)
            {
                if (m_RandomDirection)
                    d = RandomConeDirection(m_Random, sinAngle, cosAngle);
            }
            else
                p += NormalizeOrZero(d) * (m_Length * m_Random.GetFloat());
            break;
        }
        case kShapeBox:
        {
            const float hx = m_BoxX / 2.0f, hy = m_BoxY / 2.0f, hz = m_BoxZ / 2.0f;
            // The draws are separate statements because C++ does not fix the order in which
            // arguments are evaluated, and the seed's result must not depend on it.
            const float r1 = m_Random.GetFloat();
            const float r2 = m_Random.GetFloat();
            const float r3 = m_Random.GetFloat();
            // Each draw blends the two faces of its axis: r1 = 0.25 in a box 2 wide gives -0.25 +
            // 0.75 = 0.5.
            p = Vector3f(r1 * -hx + (1.0f - r1) * hx, r2 * -hy + (1.0f - r2) * hy, r3 * -hz + (1.0f - r3) * hz);
            d = Vector3f(0.0f, 0.0f, 1.0f);
            break;
        }
        case kShapeMesh:
        {
            if (m_PlacementMode == kPlacementVertex)
            {
                // Vertices are picked by count, not area, so finely divided parts of a mesh
                // receive more particles.
                const MeshVertex& vertex = m_VertexCache[m_Random.Get() % UInt32(m_VertexCache.size())];
                p = vertex.position;
                d = vertex.normal;
                sampledColor = vertex.color;
            }
            else
                SampleMeshTriangle(m_PlacementMode == kPlacementEdge, p, d, sampledColor);
            hasColor = true;
            break;
        }
        default:
            return;
        }

        // Applying the sample.
        if (m_RandomDirection && HasRandomDirectionStep(m_Type))
            d = RandomUnitVector(m_Random);
        // The length must be 1 here, or the speed applied below would change. A zero normal from a
        // mesh stays zero and stops the particle.
        d = NormalizeOrZero(d);
        const Vector3f offset(p.x * scale.x, p.y * scale.y, p.z * scale.z);
        // MultiplyPoint3 brings in the matrix's translation; taking it off leaves only the rotated
        // offset to add to the position.
        const Vector3f rotatedOffset = emitMatrix.MultiplyPoint3(offset) - translation;
        particles.position[i] += rotatedOffset;
        const float speed = Magnitude(particles.velocity[i]);
        particles.velocity[i] = emitMatrix.MultiplyVector3(d * speed);
        if (particles.UsesAxisOfRotation())
        {
            const Vector3f zAxis(0.0f, 0.0f, 1.0f);
            Vector3f axis = Cross(zAxis, d);
            // The first choice is perpendicular to z and the direction. With d of unit length, the
            // test fails it when d lies within about 6 degrees of the z axis, where the cross
            // product is too short; the offset is tried next, then plain y.
            if (double(SqrMagnitude(axis)) <= 0.01)
                axis = Cross(zAxis, rotatedOffset);
            if (double(SqrMagnitude(axis)) <= 0.01)
                axis = Vector3f(0.0f, 1.0f, 0.0f);
            particles.axisOfRotation[i] = Normalize(axis);
        }
        if (hasColor)
        {
            ColorRGBA32& c = particles.color[i];
            c = ColorRGBA32(MultiplyChannel(sampledColor.r, c.r), MultiplyChannel(sampledColor.g, c.g), MultiplyChannel(sampledColor.b, c.b),
                            MultiplyChannel(sampledColor.a, c.a));
        }
    }
}

// Works per axis: first the box of starting points, then the range of direction components, then
// both combined with the distances. The starting cube of m_Radius is right for the full spheres,
// which have no case below.
void ShapeModule::CalculateAnalyticBounds(Vector3f& minBounds, Vector3f& maxBounds, const Vector3f& scale, float minDistance,
                                          float maxDistance) const
{
    const float angle = (m_Angle / 360.0f + m_Angle / 360.0f) * kShapePi;
    const float sinAngle = std::sin(angle);
    const float cosAngle = std::cos(angle);
    Vector3f shapeMin(-m_Radius, -m_Radius, -m_Radius), shapeMax(m_Radius, m_Radius, m_Radius);
    switch (m_Type)
    {
    case kShapeHemiSphere:
    case kShapeHemiSphereShell:
        shapeMin.z = 0.0f;
        break;
    case kShapeCone:
    case kShapeConeShell:
        // The plain cones start on the flat base disc, so their starting box has no depth.
        shapeMin.z = shapeMax.z = 0.0f;
        break;
    case kShapeBox:
        shapeMax = Vector3f(m_BoxX / 2.0f, m_BoxY / 2.0f, m_BoxZ / 2.0f);
        shapeMin = -shapeMax;
        break;
    case kShapeMesh:
        if (m_CachedMesh != nullptr && m_CachedMesh->GetSubMeshCount() > 0)
        {
            const AABB& box = m_CachedMesh->GetSubMesh(0).localAABB;
            shapeMin = box.GetCenter() - box.GetExtent();
            shapeMax = box.GetCenter() + box.GetExtent();
        }
        else
            shapeMin = shapeMax = Vector3f::zero;
        break;
    case kShapeConeVolume:
    case kShapeConeVolumeShell:
    {
        // The widest point is a rim sample moved the full length outward: radius 1, length 5 and
        // 30 degrees give 1 + 2.5 = 3.5.
        const float reach = m_Radius + m_Length * sinAngle;
        shapeMin = Vector3f(-reach, -reach, 0.0f);
        shapeMax = Vector3f(reach, reach, m_Length * cosAngle);
        break;
    }
    default:
        break;
    }
    shapeMin = Vector3f(shapeMin.x * scale.x, shapeMin.y * scale.y, shapeMin.z * scale.z);
    shapeMax = Vector3f(shapeMax.x * scale.x, shapeMax.y * scale.y, shapeMax.z * scale.z);

    const bool coneType = m_Type == kShapeCone || m_Type == kShapeConeShell || m_Type == kShapeConeVolume || m_Type == kShapeConeVolumeShell;
    Vector3f dirMin(-1.0f, -1.0f, -1.0f), dirMax(1.0f, 1.0f, 1.0f);
    // Mirrors Start: only the plain cones keep a random direction inside the cone, and the other
    // shapes may go anywhere, so they keep the full range of -1 to 1.
    if (m_RandomDirection)
    {
        if (m_Type == kShapeCone || m_Type == kShapeConeShell)
        {
            dirMin = Vector3f(-sinAngle, -sinAngle, 0.0f);
            dirMax = Vector3f(sinAngle, sinAngle, 1.0f);
        }
        minDistance = std::fabs(minDistance);
        maxDistance = std::fabs(maxDistance);
    }
    else if (m_Type == kShapeHemiSphere || m_Type == kShapeHemiSphereShell)
        dirMin.z = 0.0f;
    else if (m_Type == kShapeBox)
    {
        dirMin = Vector3f::zero;
        dirMax = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (coneType)
    {
        dirMin = Vector3f(-sinAngle, -sinAngle, 0.0f);
        dirMax = Vector3f(sinAngle, sinAngle, 1.0f);
    }

    for (int axis = 0; axis < 3; ++axis)
    {
        const float lo = shapeMin[axis], hi = shapeMax[axis];
        const float dLo = dirMin[axis], dHi = dirMax[axis];
        // For a box 1 deep in z, with directions from 0 to 1 and distances from 0 to 10, this
        // gives -0.5 and 10.5. The bare lo and hi keep the starting points covered when the
        // directions lead only the other way.
        minBounds[axis] = std::min({dLo * minDistance, dHi * minDistance, lo + dLo * maxDistance, lo});
        maxBounds[axis] = std::max({hi + dHi * maxDistance, hi, dLo * minDistance, dHi * minDistance});
    }
}
