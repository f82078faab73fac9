/*
 * Draws a camera's sky as a large cube around it and holds the material a Skybox component
 * supplies for that. DrawSkybox saves the device's world, view and projection matrices, sets its
 * own world and projection, draws, and puts all three back. The material's pass count picks the
 * path: six passes draw one textured face each through the dynamic vertex buffer, and other counts
 * draw the whole cube once per pass in immediate mode. Both paths read the same vertex table.
 */
#include "Runtime/Camera/Skybox.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"

#include <cstring>

namespace
{
const UInt32 kSkyboxSimpleFieldMetaFlag = 0x800;
const int kFaceVertexFloats = 5;
const int kCubeVertexCount = 24;

// Per face four vertices x, y, z, u, v; the texture coordinates are the same on every face.
const float kCube[kCubeVertexCount * kFaceVertexFloats] = {
    -1, 1,  1,  0, 1, 1,  1,  1,  1, 1, 1,  -1, 1,  1, 0, -1, -1, 1,  0, 0, // +z
    1,  1,  -1, 0, 1, -1, 1,  -1, 1, 1, -1, -1, -1, 1, 0, 1,  -1, -1, 0, 0, // -z
    1,  1,  1,  0, 1, 1,  1,  -1, 1, 1, 1,  -1, -1, 1, 0, 1,  -1, 1,  0, 0, // +x
    -1, 1,  -1, 0, 1, -1, 1,  1,  1, 1, -1, -1, 1,  1, 0, -1, -1, -1, 0, 0, // -x
    -1, 1,  -1, 0, 1, 1,  1,  -1, 1, 1, 1,  1,  1,  1, 0, -1, 1,  1,  0, 0, // +y
    -1, -1, 1,  0, 1, 1,  -1, 1,  1, 1, 1,  -1, -1, 1, 0, -1, -1, -1, 0, 0, // -y
};
} // namespace

template<class TransferFunction>
void Skybox::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CustomSkybox, "m_CustomSkybox", kSkyboxSimpleFieldMetaFlag);
}

IMPLEMENT_CLASS(Skybox)
IMPLEMENT_OBJECT_SERIALIZE(Skybox)

Material* Skybox::GetMaterial() const
{
    return m_CustomSkybox;
}

void Skybox::SetMaterial(Material* material)
{
    m_CustomSkybox = material;
}

// The pointer refers to static data, so callers must not free it. No length comes with it: 24
// vertices of 5 floats, 120 floats in all.
const float* GetSkyboxCubeVertices()
{
    return kCube;
}

void DrawSkybox(Material* material, const Camera& camera)
{
    // Leaves before any device state is touched, so there is nothing to restore.
    if (material == nullptr)
        return;
    Shader* shader = material->GetShader();
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld(device.GetWorldMatrix());
    const Matrix4x4f savedView(device.GetViewMatrix());
    const Matrix4x4f savedProjection(device.GetProjectionMatrix());

    const float nearPlane = camera.GetNear() * 0.01f;
    // The cube's faces lie at ten times the far distance, which the camera's own projection would
    // clip.
    const float farScale = camera.GetFar() * 10.0f;
    Matrix4x4f projection = camera.GetOrthographic() ? Matrix4x4f::identity : camera.CalculateProjectionMatrix(nearPlane, camera.GetFar());
    // Depth of an infinitely far plane: the cube is never clipped at the far side.
    projection[10] = -0.999999f;
    projection[11] = -1.0f;
    // With a perspective camera, a point at distance d gets depth 0.999999 - 1.999999 * nearPlane
    // / d: -1 at the near plane, and below 1 however large d grows.
    projection[14] = nearPlane * -1.999999f;
    Matrix4x4f world;
    world.SetScale(Vector3f(farScale, farScale, farScale));
    // Centring the cube on the camera keeps the sky from shifting as the camera moves.
    world.SetPosition(camera.GetPosition());
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);

    const int passCount = material->GetPassCount();
    if (passCount == 6)
    {
        DynamicVBO& vbo = device.GetDynamicVBO();
        const UInt32 channels = (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0);
        for (int face = 0; face < 6; ++face)
        {
            // The pass index is also the face index, so the passes must follow the table's order:
            // +z, -z, +x, -x, +y, -y.
            const ChannelAssigns* assigns = material->SetPassWithShader(face, shader, 0);
            if (assigns == nullptr)
                continue;
            void* vertices = nullptr;
            void* indices = nullptr;
            // A failed face is skipped with continue, not return, so the matrices are still
            // restored below.
            if (!vbo.AcquireChunk(channels, 4, 0, kDrawQuads, &vertices, &indices))
                continue;
            // Copies 20 floats; face 2 starts at float 40. The position-then-uv layout must match
            // the channels requested.
            std::memcpy(vertices, kCube + face * 4 * kFaceVertexFloats, 4 * kFaceVertexFloats * sizeof(float));
            vbo.ReleaseChunk(4, 0);
            vbo.DrawChunk(*assigns);
        }
    }
    else
    {
        for (int pass = 0; pass < passCount; ++pass)
        {
            material->SetPassWithShader(pass, shader, 0);
            device.ImmediateBegin(kPrimitiveQuads);
            for (int v = 0; v < kCubeVertexCount; ++v)
            {
                const float* p = kCube + v * kFaceVertexFloats;
                // The corner position serves as a three-component texture direction here; the
                // table's u and v go unused.
                device.ImmediateTexCoordAll(p[0], p[1], p[2]);
                device.ImmediateVertex(p[0], p[1], p[2]);
            }
            device.ImmediateEnd();
        }
    }

    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetProjectionMatrix(savedProjection);
}
