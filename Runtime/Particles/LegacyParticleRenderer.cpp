// The legacy particle renderer's per-frame work: its update-list hook, its bounds from the
// emitter's, and the quads it writes in view space into the device's dynamic buffer.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Position, normal, colour, first texture coordinate.
const UInt32 kLegacyQuadChannelMask = 0xF;
// Half the diagonal of a unit square: a quad of size s, however it is turned, reaches at most s
// times this from its centre.
const float kHalfSqrt2 = 0.70710677f;
const float kDegToRad = 3.14159265358979f / 180.0f;

// The sort keys of mode 2, one process-wide buffer that grows as needed.
std::vector<float>& SortKeys()
{
    // The contents matter only during one SortBackToFront call, and two sorts must not run at the
    // same time.
    static std::vector<float> keys;
    return keys;
}

struct Corners
{
    // The corner order must match the texture coordinates us and vs in GenerateQuads.
    Vector3f p[4];
};

// Back to front on ascending key; equal keys keep their order. The gnome sort's order, written as
// an insertion that shifts the larger neighbours up instead of swapping pairs: arrays stay nearly
// sorted from frame to frame, so each particle moves a few places.
void SortBackToFront(ParticleArray& particles, const Matrix4x4f& modelView)
{
    const size_t count = particles.size();
    std::vector<float>& keys = SortKeys();
    // The buffer never shrinks, so entries past count may be left over from a larger emitter and
    // are not read.
    if (keys.size() < count)
        keys.resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const Vector3f& p = particles[i].position;
        // This is the view-space z without its translation, which is the same for all particles
        // and cannot change the order. The view looks down negative z, so the smallest key is the
        // farthest particle.
        keys[i] = modelView.m_Data[2] * p.x + modelView.m_Data[6] * p.y + modelView.m_Data[10] * p.z;
    }
    for (size_t i = 1; i < count; ++i)
    {
        const float key = keys[i];
        // Not-a-number keys compare false and stay where they are.
        if (!(keys[i - 1] > key))
            continue;
        const Particle held = particles[i];
        size_t j = i;
        // Keys and particles shift together to stay paired. For the keys -3, -1, -5 the last is
        // held, -1 and -3 move up one place, and -5 lands in front. The strict comparison is what
        // keeps equal keys in order.
        while (j > 0 && keys[j - 1] > key)
        {
            keys[j] = keys[j - 1];
            particles[j] = particles[j - 1];
            --j;
        }
        keys[j] = key;
        particles[j] = held;
    }
}

Vector3f WithLength(float x, float y, float length)
{
    const float l = std::sqrt(x * x + y * y);
    // Written as a negated test so that a not-a-number length also ends in the zero vector.
    // Otherwise (3, 4) with length 10 gives (6, 8, 0).
    if (!(l > 0.0f))
        return Vector3f(0, 0, 0);
    return Vector3f(x / l * length, y / l * length, 0.0f);
}
} // namespace

void ParticleRenderer::Reset()
{
    Super::Reset();
    particleRenderMode = 0;
    lengthScale = 2.0f;
    velocityScale = 0.0f;
    maxParticleSize = 0.25f;
    cameraVelocityScale = 0.0f;
    m_UVAnimation = UVAnimation();
    m_UVTiles.clear();
}

void ParticleRenderer::UpdateRenderer()
{
    ParticleEmitter* emitter = FindLegacyEmitter(GetGameObject());
    if (emitter == nullptr)
        SetInUpdateList(false);
    else
    {
        const bool hasParticles = emitter->GetParticleCount() > 0;
        SetVisible(hasParticles);
        // Particles move without the transform changing, so the bounds are marked stale on each
        // update that finds some.
        if (hasParticles)
            BoundsChanged();
    }
    Renderer::UpdateRenderer();
}

void ParticleRenderer::UpdateTransformInfo()
{
    Vector3f position;
    Quaternionf rotation;
    // Fills position and rotation, which convert the box between local and world space below.
    SetUnscaledWorldMatrix(position, rotation);

    const ParticleEmitter* emitter = FindLegacyEmitter(GetGameObject());
    if (emitter == nullptr)
    {
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        m_TransformInfo.worldAABB = m_TransformInfo.localAABB;
        return;
    }
    const ParticleEmitterInfo& info = emitter->GetInfo();
    // A copy, so the streak tails added below do not widen the emitter's own box.
    ParticleEmitterInfo box = info;
    if (particleRenderMode == 3)
        for (const Particle* p = emitter->GetParticles().data(), *end = p + emitter->GetParticles().size(); p != end; ++p)
        {
            const float speedSquared = SqrMagnitude(p->velocity);
            // Mode 3 draws a tail behind the particle, so its far end must be inside the box. With
            // velocity (4, 0, 0), size 0.5, lengthScale 2 and velocityScale 0 the factor is 0.25
            // and the tail ends 1 unit back. Nearly still particles are skipped to avoid dividing
            // by a speed close to zero.
            if (speedSquared > 0.00001f)
                box.Encapsulate(p->position - p->velocity * (velocityScale + lengthScale * p->size / std::sqrt(speedSquared)));
        }
    // An emitter without particles has an empty box: a zero box at the origin of its space.
    if (!(box.aabbMin.x <= box.aabbMax.x && box.aabbMin.y <= box.aabbMax.y && box.aabbMin.z <= box.aabbMax.z))
        box.aabbMin = box.aabbMax = Vector3f(0, 0, 0);
    // The box holds only centres, so it grows by the reach of the largest turned quad: about 1.41
    // for a size of 2.
    const float margin = info.maxParticleSize * kHalfSqrt2;
    const Vector3f widen(margin, margin, margin);
    const AABB bounds(MinMaxAABB(box.aabbMin - widen, box.aabbMax + widen));
    // The emitter's box is in the space its particles live in; the other box is derived from it.
    if (info.useWorldSpace)
    {
        m_TransformInfo.worldAABB = bounds;
        InverseTransformAABB(bounds, position, rotation, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = bounds;
        TransformAABB(bounds, position, rotation, m_TransformInfo.worldAABB);
    }
}

LegacyParticleView ParticleRenderer::MakeView(const ParticleEmitter& emitter)
{
    LegacyParticleView view;
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f viewMatrix;
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, viewMatrix.m_Data);
    Transform* transform = GetGameObject() != nullptr ? GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (emitter.useWorldSpace || transform == nullptr)
        view.modelView = viewMatrix;
    else
    {
        Matrix4x4f localToWorld;
        // Scale is left out because MeshParticleEmitter already applies it to the start points;
        // using it here as well would scale them twice.
        transform->GetLocalToWorldMatrixNoScale(localToWorld);
        MultiplyMatrices4x4(&viewMatrix, &localToWorld, &view.modelView);
    }

    const RenderManager* manager = GetRenderManagerPtr();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (camera == nullptr)
        return view;
    const float far = camera->GetFar();
    view.limitSize = true;
    // An orthographic view is equally wide at every depth, so the limit is a constant. Half-height
    // 5, aspect 1.6 and maxParticleSize 0.25 give 16 * 0.25 = 4 units.
    if (camera->GetOrthographic())
        view.sizeConstant = 2.0f * camera->GetOrthographicSize() * camera->GetAspect() * maxParticleSize;
    else
    {
        const float width = 2.0f * far * std::tan(camera->GetFov() * 0.5f * kDegToRad) * camera->GetAspect();
        // In perspective the limit grows with distance; the slope is negative because visible z is
        // negative. A 90 degree field of view, aspect 1 and maxParticleSize 0.25 give -0.5, so at
        // z = -10 the limit is 5, a quarter of the view's width of 20 there.
        view.sizeSlope = far > 0.0f ? -width * maxParticleSize / far : 0.0f;
    }
    view.cameraVelocity = camera->GetVelocity();
    // GenerateQuads subtracts this from the particle velocities, so both must be in the same
    // space.
    if (!emitter.useWorldSpace && transform != nullptr)
        view.cameraVelocity = transform->InverseTransformDirection(view.cameraVelocity);
    if (const GameObject* cameraObject = camera->GetGameObject())
        if (Transform* cameraTransform = cameraObject->QueryComponent<Transform>())
            view.cameraForward = RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0, 0, 1));
    return view;
}

// Writes four vertices per particle, so out must have room for 4 * particles.size(). Mode 2 also
// reorders the emitter's array in place.
void ParticleRenderer::GenerateQuads(ParticleArray& particles, const LegacyParticleView& view, LegacyParticleVertex* out)
{
    int mode = particleRenderMode >= 0 && particleRenderMode <= 5 ? particleRenderMode : 0;
    const Matrix4x4f& mv = view.modelView;
    if (mode == 2)
    {
        SortBackToFront(particles, mv);
        // Once sorted, the particles are drawn as the plain quads of mode 0.
        mode = 0;
    }
    Vector3f axisU(1, 0, 0), axisV(0, 0, 1);
    if (mode == 5)
    {
        const Vector3f& f = view.cameraForward;
        axisV = Vector3f(0, 1, 0);
        const float length = std::sqrt(f.z * f.z + f.x * f.x);
        // Mode 5 keeps the quads upright and turns them about y towards the camera: a forward of
        // (0, 0, 1) gives a horizontal axis of (1, 0, 0). Looking straight up or down leaves no
        // horizontal direction, so the axis is zero and the quads collapse.
        axisU = length > 0.00001f ? Vector3f(f.z / length, 0, -f.x / length) : Vector3f(0, 0, 0);
        mode = 4;
    }
    const float infinity = std::numeric_limits<float>::infinity();
    const auto limit = [&view, infinity](float z) { return view.limitSize ? view.sizeSlope * z + view.sizeConstant : infinity; };

    // The tile of a particle: frame = trunc((1 - t) x F) mod N with F = trunc(N x cycles), in
    // double so that huge cycle counts and infinite energies still give a tile of the table.
    const size_t tileCount = m_UVTiles.size();
    const double frames = std::trunc(double(tileCount) * double(m_UVAnimation.cycles));

    bool rotated = false;
    const size_t count = particles.size();
    for (size_t i = 0; i < count; ++i, out += 4)
    {
        const Particle& p = particles[i];
        const Vector3f c = mv.MultiplyPoint3(p.position);
        Corners q;
        if (mode == 0 || mode == 4)
        {
            // Quads of mode 4 can tilt away from the viewer, so their limit is taken at the
            // farthest depth a corner could reach.
            float s = std::min(p.size, limit(mode == 0 ? c.z : c.z - kHalfSqrt2 * p.size));
            const float h = s * 0.5f;
            // Stays true after the first turned particle. Later ones without rotation then go
            // through cos and sin, which give the same corners for an angle of 0.
            rotated = rotated || p.rotation != 0.0f;
            const float C = rotated ? h * std::cos(p.rotation) : h;
            const float S = rotated ? h * std::sin(p.rotation) : 0.0f;
            // Without rotation the corners run clockwise from the top left. A positive angle turns
            // them clockwise: at 90 degrees the first corner moves to the top right.
            const float ox[4] = {-C + S, C + S, C - S, -C - S};
            const float oy[4] = {C + S, C - S, -C - S, -C + S};
            // Mode 0 adds the offsets in view space, so the quad faces the viewer; mode 4 adds
            // them along its axes in particle space and transforms the result.
            for (int k = 0; k < 4; ++k)
                q.p[k] = mode == 0 ? Vector3f(c.x + ox[k], c.y + oy[k], c.z) : mv.MultiplyPoint3(p.position + axisU * ox[k] + axisV * oy[k]);
        }
        else
        {
            const Vector3f r = p.velocity - view.cameraVelocity * cameraVelocityScale;
            const float speedSquared = SqrMagnitude(r);
            // A factor on r, not a distance: the streak comes out velocityScale * speed +
            // lengthScale * size long, or zero for a nearly still particle.
            const float length = speedSquared > 0.00001f ? velocityScale + lengthScale * p.size / std::sqrt(speedSquared) : 0.0f;
            if (mode == 3)
            {
                const Vector3f t = mv.MultiplyPoint3(p.position - r * length);
                const float h = std::min(p.size, limit(t.z)) * 0.5f;
                // The x and y of a cross product of the two end points, which is perpendicular to
                // the plane through the eye and the streak, so the width stays turned to the
                // viewer. If both ends coincide it is zero and the quad has no area.
                const Vector3f n = WithLength(c.z * t.y - c.y * t.z, c.x * t.z - c.z * t.x, h);
                q.p[0] = c + n;
                q.p[1] = t + n;
                q.p[2] = t - n;
                q.p[3] = c - n;
            }
            else
            {
                const Vector3f e = mv.MultiplyPoint3(p.position + r * length);
                const float h = std::min(p.size, limit(e.z)) * 0.5f;
                float dx = e.x - c.x, dy = e.y - c.y;
                // Only mode 1 gets here. A particle moving straight along the view has no
                // direction on screen, so x is assumed and the quad keeps its width.
                if (dx * dx + dy * dy < 0.00001f)
                    dx = 1.0f, dy = 0.0f;
                const Vector3f n = WithLength(-dy, dx, h);
                q.p[0] = c + n;
                q.p[1] = e + n;
                q.p[2] = e - n;
                q.p[3] = c - n;
            }
        }

        Rectf tile(0.0f, 0.0f, 1.0f, 1.0f);
        if (tileCount > 0)
        {
            float t = p.energy / p.startEnergy;
            // A not-a-number ratio, as from 0 / 0, fails the comparison and becomes 0.
            t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
            // With 4 tiles and 2 cycles there are 8 frames: at three quarters of the energy, 0.25
            // * 8 selects tile 2; at one quarter, frame 6 wraps round to tile 2 again.
            const double frame = std::trunc((1.0 - double(t)) * frames);
            const double wrapped = std::isfinite(frame) ? std::fmod(frame, double(tileCount)) : 0.0;
            // Negative cycle counts give a negative remainder, which falls back to tile 0.
            const size_t index = wrapped >= 0.0 && wrapped < double(tileCount) ? size_t(wrapped) : 0;
            tile = m_UVTiles[index];
        }
        const float us[4] = {tile.x, tile.x + tile.width, tile.x + tile.width, tile.x};
        const float vs[4] = {tile.y + tile.height, tile.y + tile.height, tile.y, tile.y};
        for (int k = 0; k < 4; ++k)
        {
            out[k].position = q.p[k];
            out[k].normal = Vector3f(0, 0, 1);
            out[k].color = p.color;
            out[k].u = us[k];
            out[k].v = vs[k];
        }
    }
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    ParticleEmitter* emitter = FindLegacyEmitter(GetGameObject());
    if (emitter == nullptr || emitter->GetParticleCount() == 0)
        return;
    ParticleArray& particles = emitter->GetParticles();
    // Must come before the view matrix is replaced below, since MakeView reads it from the device.
    const LegacyParticleView view = MakeView(*emitter);
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    const UInt32 vertexCount = UInt32(4 * particles.size());
    void* vertices = nullptr;
    void* indices = nullptr;
    // Gives up before any device state has changed, so there is nothing to restore.
    if (!vbo.AcquireChunk(kLegacyQuadChannelMask, vertexCount, 0, kDrawQuads, &vertices, &indices))
        return;
    GenerateQuads(particles, view, static_cast<LegacyParticleVertex*>(vertices));
    vbo.ReleaseChunk(vertexCount, 0);
    Matrix4x4f saved;
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, saved.m_Data);
    // The vertices are already in view space, so the camera's matrix must not be applied a second
    // time.
    device.SetViewMatrix(Matrix4x4f::identity);
    if (m_CustomProperties != nullptr)
        device.SetMaterialProperties(*m_CustomProperties);
    vbo.DrawChunk(channels);
    // Later drawing relies on the camera's matrix being back in place.
    device.SetViewMatrix(saved);
}
