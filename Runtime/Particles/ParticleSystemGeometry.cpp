// The geometry of particle drawing: the per-draw parameters from the camera and the renderer's
// settings, the four quad generators (view-space vertices straight into the dynamic buffer), and
// mesh particles (copies of the renderer's meshes per particle, batched within 16-bit indices).

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Particles/ParticleStore.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const float kDegToRad = 0.017453292f;
const float kInvSqrt2 = 0.70710677f;

// The uv corners of one sheet frame: (u0, vt), (u1, vt), (u1, vb), (u0, vb).
void FrameCorners(const ParticleGeometryParams& params, UInt32 frame, float u[4], float v[4])
{
    // The clamp keeps the modulo and division below from dividing by zero when the parameters hold
    // no tile count.
    const UInt32 tilesX = UInt32(std::max(params.tilesX, 1));
    const float column = float(frame % tilesX);
    const float row = float(frame / tilesX);
    const float u0 = column * params.invTilesX;
    const float u1 = u0 + params.invTilesX;
    // Frames run left to right and then downwards, while v grows upwards, so row 0 is the top
    // strip. With 4 x 2 tiles, frame 5 is column 1, row 1: u from 0.25 to 0.5, v from 0 to 0.5.
    // The row is not limited to tilesY: frame 8 gives v from -0.5 to 0, which under a repeating
    // texture is the same tile as frame 0.
    const float vb = (1.0f - params.invTilesY) - row * params.invTilesY;
    const float vt = vb + params.invTilesY;
    u[0] = u0, v[0] = vt;
    u[1] = u1, v[1] = vt;
    u[2] = u1, v[2] = vb;
    u[3] = u0, v[3] = vb;
}

// Fills uv with the current sheet frame and uses the tangent slot for frame blending: xy holds the
// same corner in the next frame, z the blend weight. The corner order must match the order in
// which the generators emit positions.
void WriteTextureCoordinates(const ParticleGeometryParams& params, const ParticleSystemRenderData& data, size_t i, ParticleVertex* q)
{
    if (!params.hasSheet)
    {
        // Without a sheet the quad shows the whole texture. Both uv sets are equal and the weight
        // is 0, so a shader that blends frames gets the same texel twice.
        static const float kU[4] = {0, 1, 1, 0};
        static const float kV[4] = {1, 1, 0, 0};
        for (int k = 0; k < 4; ++k)
        {
            q[k].uv[0] = kU[k];
            q[k].uv[1] = kV[k];
            q[k].tangent[0] = kU[k];
            q[k].tangent[1] = kV[k];
            q[k].tangent[2] = 0.0f;
            q[k].tangent[3] = 0.0f;
        }
        return;
    }
    // The sheet index is a fraction of the whole animation. With 8 frames, 0.3 gives g = 2.4:
    // frame 2, next frame 3, blend 0.4.
    const float g = data.sheetIndex[i] * params.frameCount;
    // Written so that a NaN fails the comparison and becomes 0, as do negative values; converting
    // either to an unsigned integer would be undefined.
    const float clamped = g > 0.0f ? g : 0.0f;
    // 4294967040 is the largest float below 2^32, so larger values are held there instead of
    // overflowing the conversion, and j + 1 below still fits in 32 bits.
    const UInt32 j = clamped < 4294967040.0f ? UInt32(clamped) : 4294967040u;
    const float blend = g - float(j);
    float u[4], v[4], nu[4], nv[4];
    FrameCorners(params, j, u, v);
    FrameCorners(params, j + 1, nu, nv);
    for (int k = 0; k < 4; ++k)
    {
        q[k].uv[0] = u[k];
        q[k].uv[1] = v[k];
        q[k].tangent[0] = nu[k];
        q[k].tangent[1] = nv[k];
        q[k].tangent[2] = blend;
        q[k].tangent[3] = 0.0f;
    }
}

// What the quad generators need of a particle: p is its view-space centre, h half its size after
// the screen limit, and s its size before that limit, which stretching uses for the length.
struct Common
{
    Vector3f p;
    float h;
    float s;
};

inline Common Prepare(const ParticleGeometryParams& params, const Matrix4x4f& matrix, const ParticleStore& particles,
               const ParticleSystemRenderData& data, size_t i)
{
    Common c;
    c.p = matrix.MultiplyPoint3(particles.position[i]);
    c.s = data.size[i];
    // The limit is linear in view-space z, so one expression serves both projections: perspective
    // has offset 0 and a negative slope, since z is negative in front of the camera, while
    // orthographic has slope 0 and a constant offset.
    c.h = 0.5f * std::min(c.s, c.p.z * params.sizeSlope + params.sizeOffset);
    return c;
}

// The camera-to-world axes scaled by the corner weight: a corner direction d gives the normal
// facing + d.x * right + d.y * up + d.z * back.
struct NormalBasis
{
    Vector3f facing, right, up, back;
    // The matrix is stored by columns, so elements 0-2, 4-6 and 8-10 are the camera's x, y and z
    // axes in world space. Scaling them once here spares a multiplication by the weight at every
    // corner.
    NormalBasis(const ParticleGeometryParams& params, const Matrix4x4f& cameraToWorld)
        : facing(params.facingNormal),
          right(Vector3f(cameraToWorld.m_Data[0], cameraToWorld.m_Data[1], cameraToWorld.m_Data[2]) * params.cornerWeight),
          up(Vector3f(cameraToWorld.m_Data[4], cameraToWorld.m_Data[5], cameraToWorld.m_Data[6]) * params.cornerWeight),
          back(Vector3f(cameraToWorld.m_Data[8], cameraToWorld.m_Data[9], cameraToWorld.m_Data[10]) * params.cornerWeight)
    {
    }
    Vector3f Normal(const Vector3f& d) const { return facing + right * d.x + up * d.y + back * d.z; }
};

// The shared last step of the generators: writes the four vertices of particle i. The directions
// are in view space and may have any length; they are not normalized here, so their length scales
// how far the normal leans outwards.
inline void Finish(const ParticleGeometryParams& params, const NormalBasis& basis, const ParticleSystemRenderData& data, size_t i,
                   const Vector3f corners[4], const Vector3f directions[4], ParticleVertex* q)
{
    const ColorRGBA32 color = data.color[i];
    for (int k = 0; k < 4; ++k)
    {
        q[k].position = corners[k];
        q[k].normal = basis.Normal(directions[k]);
        q[k].color = color;
    }
    WriteTextureCoordinates(params, data, i, q);
}

// Screen-facing quads, turned about the view axis by the particle's rotation. The output pointer
// already stands at the vertices of particle first and moves on by four per particle.
void GenerateBillboards(const ParticleGeometryParams& params, const Matrix4x4f& matrix, const Matrix4x4f& cameraToWorld,
                        const ParticleStore& particles, const ParticleSystemRenderData& data, ParticleVertex* out, size_t first,
                        size_t end)
{
    const NormalBasis basis(params, cameraToWorld);
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Common c = Prepare(params, matrix, particles, data, i);
        const float cr = std::cos(particles.rotation[i]);
        const float sr = std::sin(particles.rotation[i]);
        // These are the corners (-1, 1) and (1, 1) turned clockwise by the rotation; the other two
        // are their opposites. At rotation 0 the order is top left, top right, bottom right,
        // bottom left, matching the uv corners. A quarter turn gives sr = 1, cr = 0 and moves the
        // first corner to (1, 1). Their length is the square root of 2, which the corner weight
        // makes up for.
        const Vector3f d0(sr - cr, sr + cr, 0.0f);
        const Vector3f d1(sr + cr, cr - sr, 0.0f);
        const Vector3f directions[4] = {d0, d1, -d0, -d1};
        Vector3f corners[4];
        for (int k = 0; k < 4; ++k)
            corners[k] = Vector3f(c.p.x + c.h * directions[k].x, c.p.y + c.h * directions[k].y, c.p.z);
        Finish(params, basis, data, i, corners, directions, out);
    }
}

// Quads drawn from the particle back along its motion as seen by the camera. The head edge sits at
// the particle and the tail edge at t; u runs from 0 at the head to 1 at the tail. Particle
// rotation plays no part. It reads its scales through params.renderer, which must therefore be set
// and still alive.
void GenerateStretchedBillboards(const ParticleGeometryParams& params, const Matrix4x4f& matrix, const Matrix4x4f& cameraToWorld,
                                 const ParticleStore& particles, const ParticleSystemRenderData& data, ParticleVertex* out,
                                 size_t first, size_t end)
{
    const NormalBasis basis(params, cameraToWorld);
    const ParticleSystemRenderer& renderer = *params.renderer;
    const Vector3f cameraTerm = params.cameraVelocity * renderer.GetCameraVelocityScale();
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Common c = Prepare(params, matrix, particles, data, i);
        // Both velocities are turned into view space before the camera's share is subtracted,
        // because cameraVelocity is already stored in view space.
        const Vector3f w = matrix.MultiplyVector3(particles.velocity[i] + particles.animatedVelocity[i]) - cameraTerm;
        const float lengthSquared = SqrMagnitude(w);
        Vector3f t = c.p;
        float ax = 1.0f, ay = 0.0f;
        // For a particle almost at rest there is no direction to stretch along and the division
        // below would blow up. The tail then stays on the head, and the quad has no area.
        if (lengthSquared > 0.00001f)
        {
            // Multiplied by w, this gives a tail of speed * velocityScale + size * lengthScale.
            // With speed 4, velocity scale 0.5, length scale 2 and size 1, k is 0.5 + 2 / 4 = 1
            // and the tail is 4 long. The length uses the unlimited size; the screen limit applies
            // to the width alone.
            const float k = renderer.GetVelocityScale() + renderer.GetLengthScale() * c.s / std::sqrt(lengthSquared);
            t = c.p - w * k;
            // The x and y of the cross product of t and p. The eye is the view-space origin, so
            // this vector is perpendicular to the plane through the eye, head and tail, and the
            // width lies across the streak as it appears on screen.
            ax = c.p.z * t.y - c.p.y * t.z;
            ay = c.p.x * t.z - c.p.z * t.x;
            const float a2 = ax * ax + ay * ay;
            // Zero when the streak points straight along the line of sight on the view axis, for
            // example. Width and corner directions then become zero instead of a NaN from the
            // division.
            if (a2 != 0.0f)
            {
                const float inv = 1.0f / std::sqrt(a2);
                ax *= inv;
                ay *= inv;
            }
            else
                ax = ay = 0.0f;
        }
        const Vector3f a(ax * c.h, ay * c.h, 0.0f);
        const Vector3f corners[4] = {c.p + a, t + a, t - a, c.p - a};
        const Vector3f d(ax, ay, 0.0f);
        const Vector3f directions[4] = {d, d, -d, -d};
        Finish(params, basis, data, i, corners, directions, out);
    }
}

// Quads lying in the plane of axisA and axisB, which ComputeGeometryParams has already brought
// into view space for the horizontal and vertical modes. The rotation turns both axes within that
// plane, so the quad does not tilt out of it.
void GenerateAlignedBillboards(const ParticleGeometryParams& params, const Matrix4x4f& matrix, const Matrix4x4f& cameraToWorld,
                               const ParticleStore& particles, const ParticleSystemRenderData& data, ParticleVertex* out,
                               size_t first, size_t end)
{
    const NormalBasis basis(params, cameraToWorld);
    for (size_t i = first; i < end; ++i, out += 4)
    {
        const Common c = Prepare(params, matrix, particles, data, i);
        const float cr = std::cos(particles.rotation[i]);
        const float sr = std::sin(particles.rotation[i]);
        const Vector3f e1 = params.axisA * cr + params.axisB * sr;
        const Vector3f e2 = params.axisB * cr - params.axisA * sr;
        const Vector3f corners[4] = {c.p + e1 * c.h, c.p + e2 * c.h, c.p - e1 * c.h, c.p - e2 * c.h};
        const Vector3f directions[4] = {e1, e2, -e1, -e2};
        Finish(params, basis, data, i, corners, directions, out);
    }
}
} // namespace

// Gathers what stays constant over a draw, so the generators need no camera lookups per particle.
// It keeps a pointer to the renderer, which must outlive the parameters. The axes, the corner
// weight and the facing normal depend on the renderer's current mode, so geometry has to be
// generated for that same mode.
void ParticleSystemRenderer::ComputeGeometryParams(ParticleGeometryParams& params, const ParticleSystemRenderer& renderer,
                                                   const Matrix4x4f& view, int tilesX, int tilesY, bool hasSheet)
{
    params.view = view;
    params.renderer = &renderer;
    // At least one tile each way, which keeps the inverses below finite.
    params.tilesX = std::max(tilesX, 1);
    params.tilesY = std::max(tilesY, 1);
    params.frameCount = float(params.tilesX * params.tilesY);
    params.invTilesX = 1.0f / float(params.tilesX);
    params.invTilesY = 1.0f / float(params.tilesY);
    params.hasSheet = hasSheet;

    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    const float m = renderer.GetMaxParticleSize();
    params.cameraVelocity = Vector3f::zero;
    if (camera != nullptr)
    {
        const float far = camera->GetFar();
        params.cameraVelocity = view.MultiplyVector3(camera->GetVelocity());
        if (camera->GetOrthographic())
        {
            // The orthographic size is half the view's height, so this is the full width. The
            // limit is that width times the largest allowed fraction, whatever the depth.
            const float width = 2.0f * camera->GetOrthographicSize() * camera->GetAspect();
            params.sizeSlope = 0.0f;
            params.sizeOffset = width * m;
        }
        else
        {
            // The view's width at the far plane. Dividing by far makes the limit proportional to
            // depth: with a 90 degree field of view, aspect 1 and a maximum of 0.5, the slope is
            // -1, so at z = -10, where the view is 20 wide, a particle may be 10 across.
            const float width = 2.0f * far * std::tan(camera->GetFov() * 0.5f * kDegToRad) * camera->GetAspect();
            params.sizeSlope = far > 0.0f ? -(width * m) / far : 0.0f;
            params.sizeOffset = 0.0f;
        }
    }
    else
    {
        // Drawn outside a camera (tests, tools): no size limit.
        params.sizeSlope = 0.0f;
        // The largest finite float: the minimum taken in Prepare then yields the particle's own
        // size.
        params.sizeOffset = 3.402823e38f;
    }

    const int mode = renderer.GetRenderMode();
    if (mode == kParticleRenderVertical)
    {
        const Vector3f f = view.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        Vector3f r(f.z, 0.0f, -f.x);
        const float length = Magnitude(r);
        // A near-zero length gives a zero axis instead of dividing by almost nothing; the quads
        // then collapse to a line.
        r = length > 0.00001f ? r / length : Vector3f::zero;
        params.axisA = view.MultiplyVector3(r);
        params.axisB = view.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f));
    }
    else
    {
        params.axisA = view.MultiplyVector3(Vector3f(-1.0f, 0.0f, 0.0f));
        params.axisB = view.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
    }
    // The normal direction setting becomes an angle that splits the normal between two parts. At 0
    // the cosine is 1 and normals lean fully towards the corners; at 1 the angle is 90 degrees and
    // the facing normal alone remains; at 0.5 both weigh about 0.707.
    const float theta = (renderer.GetNormalDirection() * 90.0f) * kDegToRad;
    // Billboard corner directions have length square root of 2, those of the other generators at
    // most about 1, so the extra factor gives the same lean in every quad mode.
    params.cornerWeight = std::cos(theta) * (mode == kParticleRenderBillboard ? kInvSqrt2 : 1.0f);
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(view, cameraToWorld);
    if (mode == kParticleRenderHorizontal || mode == kParticleRenderVertical)
    {
        Vector3f c = Cross(params.axisA, params.axisB);
        const float length = Magnitude(c);
        c = length > 0.00001f ? c / length : Vector3f::zero;
        params.facingNormal = cameraToWorld.MultiplyVector3(view.MultiplyVector3(c)) * std::sin(theta);
    }
    else
        params.facingNormal = Vector3f(cameraToWorld.m_Data[8], cameraToWorld.m_Data[9], cameraToWorld.m_Data[10]) * std::sin(theta);
}

// Writes four vertices for each particle in [first, end), starting at output itself and not at an
// offset of first, so a range can go into its own buffer. The caller provides room for 4 * (end -
// first) vertices. Modes that are not quads answer false and leave the output untouched.
bool ParticleSystemRenderer::GenerateGeometry(const ParticleGeometryParams& params, const Matrix4x4f& matrix,
                                              const Matrix4x4f& cameraToWorld, const ParticleStore& particles,
                                              const ParticleSystemRenderData& renderData, ParticleVertex* output, size_t first,
                                              size_t end, int renderMode)
{
    switch (renderMode)
    {
    case kParticleRenderBillboard:
        GenerateBillboards(params, matrix, cameraToWorld, particles, renderData, output, first, end);
        return true;
    case kParticleRenderStretched:
        GenerateStretchedBillboards(params, matrix, cameraToWorld, particles, renderData, output, first, end);
        return true;
    case kParticleRenderHorizontal:
    case kParticleRenderVertical:
        GenerateAlignedBillboards(params, matrix, cameraToWorld, particles, renderData, output, first, end);
        return true;
    default:
        return false;
    }
}

// ---- Mesh particles ----

namespace
{
const UInt32 kMeshRandomConstant = 0xBC524E5Fu;
// 16-bit indices reach from 0 to 65535, which is exactly 65536 vertices.
const UInt32 kMaxBatchVertices = 65536;
const UInt32 kMaxBatchIndices = 32000;

// A flat view of one mesh for the copy loop. The pointers borrow from the mesh's vertex data and
// the renderer's cached index lists, so they hold only while neither changes. A stride of 0 makes
// every vertex read the same fallback value.
struct ParticleMeshInfo
{
    UInt32 vertexCount = 0;
    const UInt8* position = nullptr;
    UInt32 positionStride = 0;
    const UInt8* normal = nullptr;
    UInt32 normalStride = 0;
    const UInt8* tangent = nullptr;
    UInt32 tangentStride = 0;
    const UInt8* color = nullptr;
    UInt32 colorStride = 0;
    const UInt8* uv = nullptr;
    UInt32 uvStride = 0;
    UInt32 indexCount = 0;
    const UInt16* indices = nullptr;
};

const Vector3f kZeroNormal(0.0f, 0.0f, 0.0f);
const float kZeroTangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const ColorRGBA32 kWhite(255, 255, 255, 255);
const float kZeroUV[2] = {0.0f, 0.0f};

// The channel's data when it is held in the format the writers read, else the fallback with stride 0.
void TakeChannel(const VertexData& data, int channel, int format, const void* fallback, const UInt8*& pointer, UInt32& stride)
{
    if (data.HasChannel(channel) && data.GetChannel(channel).format == format && data.GetChannelDataPtr(channel) != nullptr)
    {
        pointer = data.GetChannelDataPtr(channel);
        stride = data.GetChannelStride(channel);
    }
    else
    {
        pointer = static_cast<const UInt8*>(fallback);
        stride = 0;
    }
}

// Picks a mesh from the particle's seed alone, so the same seed and count give the same mesh in
// every call. The batching code relies on this: it measures with one call and writes with another.
// The count must be at least 1.
int ChooseMesh(UInt32 seed, int meshCount)
{
    Rand random(seed + kMeshRandomConstant);
    const float r = random.GetFloat();
    const float q = 1.0f / float(meshCount);
    for (int j = 0; j < meshCount; ++j)
        if (q * float(j) <= r && r <= q * float(j + 1))
            return j;
    return 0;
}

template<class T>
const T& At(const UInt8* base, UInt32 stride, UInt32 v)
{
    return *reinterpret_cast<const T*>(base + size_t(stride) * v);
}

// Appends one transformed copy of the mesh and returns the position after it, where the next
// particle continues. The fields are packed in the order position, normal, colour, uv, tangent,
// which must agree with the channels requested from the buffer: 24 bytes per vertex, 36 with
// normals, 52 with tangents as well.
UInt8* WriteMeshVertices(const ParticleMeshInfo& mesh, ColorRGBA32 particleColor, const Matrix4x4f& t, const Matrix4x4f& r,
                         UInt8* out, UInt32 mask)
{
    for (UInt32 v = 0; v < mesh.vertexCount; ++v)
    {
        const Vector3f position = t.MultiplyPoint3(At<Vector3f>(mesh.position, mesh.positionStride, v));
        std::memcpy(out, &position, 12);
        out += 12;
        if (mask & 0x2)
        {
            // Normals and tangents go through r, which has no size in it, so they keep their
            // length however large the particle is.
            const Vector3f normal = r.MultiplyVector3(At<Vector3f>(mesh.normal, mesh.normalStride, v));
            std::memcpy(out, &normal, 12);
            out += 12;
        }
        const ColorRGBA32& source = At<ColorRGBA32>(mesh.color, mesh.colorStride, v);
        // Adding 1 before the shift makes 255 neutral: 256 * c >> 8 is c, so a white mesh takes
        // the particle's colour exactly. A source of 127 with a particle value of 200 gives 128 *
        // 200 >> 8 = 100.
        const ColorRGBA32 color(UInt8(((UInt32(source.r) + 1) * particleColor.r) >> 8), UInt8(((UInt32(source.g) + 1) * particleColor.g) >> 8),
                                UInt8(((UInt32(source.b) + 1) * particleColor.b) >> 8), UInt8(((UInt32(source.a) + 1) * particleColor.a) >> 8));
        std::memcpy(out, &color, 4);
        out += 4;
        std::memcpy(out, mesh.uv + size_t(mesh.uvStride) * v, 8);
        out += 8;
        if (mask & 0x20)
        {
            const float* tangent = &At<float>(mesh.tangent, mesh.tangentStride, v);
            const Vector3f rotated = r.MultiplyVector3(Vector3f(tangent[0], tangent[1], tangent[2]));
            // The fourth component is a handedness sign and not part of the direction, so it is
            // copied without rotation.
            const float w[4] = {rotated.x, rotated.y, rotated.z, tangent[3]};
            std::memcpy(out, w, 16);
            out += 16;
        }
    }
    return out;
}
} // namespace

// Draws every particle as a copy of one of the renderer's meshes, transformed on the CPU. The
// usable meshes are collected first; then each batch is measured, acquired, filled and drawn
// before the next one starts.
void ParticleSystemRenderer::RenderMeshParticles(const ParticleStore& particles, const ParticleSystemRenderData& renderData,
                                                 const Matrix4x4f& view, const Matrix4x4f& particleToWorld,
                                                 const ChannelAssigns& channels)
{
    ParticleMeshInfo meshes[kMaxMeshes];
    int k = 0;
    // Stops at the first slot that cannot be used, so k is the number of usable meshes at the
    // front and later slots are ignored. An entry left half filled by a break is not read, because
    // k has not moved past it.
    for (; k < kMaxMeshes; ++k)
    {
        const std::vector<UInt16>& indices = m_CachedIndices[k];
        Mesh* mesh = GetCachedMesh(k);
        if (indices.empty() || mesh == nullptr)
            break;
        const VertexData& data = mesh->GetVertexData();
        if (data.GetDataPtr() == nullptr)
            break;
        // The mesh may have changed since its list was cached: every index must name a vertex.
        const UInt32 vertexCount = mesh->GetVertexCount();
        if (!AreIndicesBelow(indices.data(), UInt32(indices.size()), vertexCount))
            break;
        ParticleMeshInfo& info = meshes[k];
        info.vertexCount = vertexCount;
        TakeChannel(data, kShaderChannelVertex, kChannelFormatFloat, nullptr, info.position, info.positionStride);
        if (info.position == nullptr)
            break;
        TakeChannel(data, kShaderChannelNormal, kChannelFormatFloat, &kZeroNormal, info.normal, info.normalStride);
        TakeChannel(data, kShaderChannelTangent, kChannelFormatFloat, kZeroTangent, info.tangent, info.tangentStride);
        TakeChannel(data, kShaderChannelColor, kChannelFormatColor, &kWhite, info.color, info.colorStride);
        TakeChannel(data, kShaderChannelTexCoord0, kChannelFormatFloat, kZeroUV, info.uv, info.uvStride);
        // Drops a trailing incomplete triangle: 3002 indices become 3000.
        info.indexCount = UInt32(indices.size() - indices.size() % 3);
        info.indices = indices.data();
    }
    if (k == 0)
        return;
    // Normals and tangents are written only when the shader reads them. Tangents bring normals
    // along, which leaves three vertex layouts for the writer.
    UInt32 mask = channels.GetSourceMap() & 0x22;
    if (mask & 0x20)
        mask |= 0x2;
    if (mask != 0 && mask != 0x2 && mask != 0x22)
    {
        ErrorString("Invalid normalTangentMask");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    const size_t n = particles.GetCount();
    size_t start = 0;
    while (start < n)
    {
        UInt32 vertices = 0, indices = 0;
        size_t count = 0;
        for (size_t i = start; i < n; ++i)
        {
            const ParticleMeshInfo& mesh = meshes[ChooseMesh(particles.randomSeed[i], k)];
            // The first particle is accepted whatever its mesh's size, so every batch holds at
            // least one and the outer loop advances. A mesh with more indices than the batch limit
            // thus gets a batch of its own.
            if (count > 0 && (vertices + mesh.vertexCount > kMaxBatchVertices || indices + mesh.indexCount > kMaxBatchIndices))
                break;
            vertices += mesh.vertexCount;
            indices += mesh.indexCount;
            ++count;
        }
        // A single mesh beyond the limits cannot be indexed in 16 bits.
        if (vertices > kMaxBatchVertices)
            return;
        DynamicVBO& vbo = device.GetDynamicVBO();
        void* vertexPointer = nullptr;
        void* indexPointer = nullptr;
        // The bits 0xD add position, colour and uv, which are always written. The counts measured
        // above must match what the loop below writes, or it would run past the chunk. On failure
        // the remaining particles are not drawn; batches already issued stay.
        if (!vbo.AcquireChunk(mask | 0xD, vertices, indices, kDrawIndexedTriangles, &vertexPointer, &indexPointer))
            return;
        UInt8* out = static_cast<UInt8*>(vertexPointer);
        UInt16* indexOut = static_cast<UInt16*>(indexPointer);
        UInt32 base = 0;
        for (size_t p = start; p < start + count; ++p)
        {
            const float half = particles.rotation[p] * 0.5f;
            const Vector3f axis = particles.UsesAxisOfRotation() ? particles.axisOfRotation[p] : Vector3f(0.0f, 1.0f, 0.0f);
            const float s = std::sin(half);
            // A rotation by the particle's angle about its axis; the quaternion takes the sine and
            // cosine of half the angle and is of unit length only if the axis is.
            const Quaternionf q(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
            Matrix4x4f r;
            r.SetTR(particles.position[p], q);
            Matrix4x4f t = r;
            const float size = renderData.size[p];
            // Only the upper 3 x 3 part is scaled, so the size does not move the particle's
            // position in the fourth column.
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row)
                    t.Get(row, column) *= size;
            const ParticleMeshInfo& mesh = meshes[ChooseMesh(particles.randomSeed[p], k)];
            out = WriteMeshVertices(mesh, renderData.color[p], t, r, out, mask);
            for (UInt32 x = 0; x < mesh.indexCount; ++x)
                indexOut[x] = UInt16(mesh.indices[x] + base);
            indexOut += mesh.indexCount;
            base += mesh.vertexCount;
        }
        vbo.ReleaseChunk(vertices, indices);
        device.SetViewMatrix(view);
        // Unlike the quads, these vertices are in particle space, so the device has to apply the
        // particle-to-world matrix as well as the view.
        device.SetWorldMatrix(particleToWorld);
        vbo.DrawChunk(channels);
        start += count;
    }
}
