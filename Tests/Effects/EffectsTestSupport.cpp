/*
 * Backs the scene-effect fixtures and records what the effects submit. A draw passes through three
 * calls on the captured chunks: acquiring lends zeroed buffers and notes the layout, releasing
 * notes how much was filled, and drawing copies that part into a list the tests read back. SetUp
 * registers the classes, then puts the device, the managers and a camera in place, and TearDown
 * takes them apart. The Make helpers note what they create in two lists that TearDown works
 * through. Rendering a frame and reading it back serve the tests in which the real device draws.
 */
#include "Tests/Effects/EffectsTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <cstdlib>
#include <cstring>

int RegisterClass_TimeManager();
int RegisterClass_DelayedCallManager();

namespace effectstest
{
// Constant-initialised, so it is already null before a test file's dynamic initializer assigns it,
// whatever the order of the files. It holds one function: a second assignment replaces the first.
void (*gExtraClasses)() = nullptr;

bool CapturedChunks::AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode,
                                  void** outVertices, void** outIndices)
{
    // Fails before the out pointers are written, so the caller has to look at the result before
    // using them.
    if (refuse)
        return false;
    UInt32 stride = 0;
    // Bytes per channel, indexed by mask bit. Mask 13 sets bits 0, 2 and 3 and gives 12 + 4 + 8 =
    // 24, the stride the readers below assume.
    const UInt32 sizes[] = {12, 12, 4, 8, 8, 16};
    for (int channel = 0; channel < 6; ++channel)
        stride += (channelMask & (1u << channel)) ? sizes[channel] : 0;
    chunkStride = stride;
    mask = channelMask;
    chunkMode = mode;
    // Refilling may move the storage, so pointers lent for an earlier chunk are dead from here on.
    vertices.assign(size_t(maxVertices) * stride, 0);
    indices.assign(maxIndices, 0);
    *outVertices = vertices.data();
    *outIndices = indices.data();
    lendedChunk = true;
    return true;
}

// Stores the counts alone; the bytes stay in the shared buffer until the next acquire, so the draw
// has to come before that.
void CapturedChunks::ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices)
{
    lastChunkVertices = actualVertices;
    lastChunkIndices = actualIndices;
    lendedChunk = false;
}

void CapturedChunks::DrawChunk(const ChannelAssigns&)
{
    Draw draw;
    // Copies the used part, since the next chunk overwrites the buffer: 21 vertices of 24 bytes
    // keep 504 bytes, however many were reserved.
    draw.vertices.assign(vertices.begin(), vertices.begin() + std::ptrdiff_t(lastChunkVertices * chunkStride));
    draw.vertexCount = lastChunkVertices;
    draw.channelMask = mask;
    draw.mode = chunkMode;
    draws.push_back(draw);
}

// The caller must pass a draw with the 24-byte layout and a vertex below its vertexCount. Copying
// the bytes out avoids reading floats through a byte pointer.
Vector3f CapturedChunks::Position(const Draw& draw, int vertex)
{
    Vector3f p;
    std::memcpy(&p, &draw.vertices[size_t(vertex) * 24], sizeof(p));
    return p;
}

ColorRGBA32 CapturedChunks::Color(const Draw& draw, int vertex)
{
    ColorRGBA32 c;
    std::memcpy(&c, &draw.vertices[size_t(vertex) * 24 + 12], 4);
    return c;
}

Vector2f CapturedChunks::UV(const Draw& draw, int vertex)
{
    Vector2f uv;
    std::memcpy(&uv, &draw.vertices[size_t(vertex) * 24 + 16], sizeof(uv));
    return uv;
}
} // namespace effectstest

void EffectsTest::SetUp()
{
    // The text classes and the delayed-call manager, before the text fixture's own start-up.
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        RegisterClass_RenderTexture();
        RegisterClass_TextAsset();
        RegisterClass_Shader();
        RegisterClass_Material();
        RegisterClass_Mesh();
        RegisterClass_Camera();
        RegisterClass_RenderManager();
        RegisterClass_TimeManager();
        RegisterClass_DelayedCallManager();
        RegisterClass_HaloManager();
        RegisterClass_Halo();
        RegisterClass_HaloLayer();
        RegisterClass_Light();
        RegisterClass_Projector();
        RegisterClass_SceneSettings();
        RegisterClass_OcclusionPortal();
        RegisterClass_OcclusionArea();
        RegisterClass_Flare();
        RegisterClass_LensFlare();
        RegisterClass_FlareLayer();
        RegisterMeshRendererClasses();
        RegisterTextRenderingClasses();
        // Runs inside the registration callback, so the extra classes are registered before the
        // fixture creates its managers and objects.
        if (effectstest::gExtraClasses != nullptr)
            effectstest::gExtraClasses();
    });
    TextDeviceTest::SetUp();
    if (IsSkipped())
        return;
    CreateTempRenderTexturePool();
    delayed = static_cast<DelayedCallManager*>(Object::CreateByClassID(ClassID(DelayedCallManager)));
    SetManagerSlot(ManagerContext::kDelayedCallManager, delayed);
    realDevice = &GetGfxDevice();
    // Created even when the real device draws, because a non-null device is also TearDown's sign
    // that set-up got past the skip.
    device = new effectstest::CapturingDevice();
    if (CaptureChunks())
        SetGfxDevice(device);
    manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    SetManagerSlot(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf(0, 0, 64, 64));
    GameObject& cameraObject = Make({"Transform", "Camera"});
    camera = cameraObject.QueryComponent<Camera>();
    manager->SetCurrentCamera(camera);
}

void EffectsTest::TearDown()
{
    if (device != nullptr)
    {
        manager->SetCurrentCamera(nullptr);
        for (GameObject* gameObject : made)
            DestroyGameObjectHierarchy(*gameObject);
        // Reverse order of creation: MakeMaterial notes the shader before the material, so the
        // material is destroyed before the shader it was created from.
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroySingleObject(*it);
        SetManagerSlot(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(manager);
        SetManagerSlot(ManagerContext::kDelayedCallManager, nullptr);
        DestroySingleObject(delayed);
        RenderTexture::SetActive(nullptr);
        GetTempRenderTexturePool()->ReleaseAll();
        DestroyTempRenderTexturePool();
        // The real device goes back in before the capturing one is deleted, or the global device
        // would point at freed memory.
        SetGfxDevice(realDevice);
        delete device;
        device = nullptr;
    }
    TextDeviceTest::TearDown();
}

GameObject& EffectsTest::Make(const std::vector<std::string>& components, const Vector3f& position)
{
    GameObject* gameObject = CreateGameObject("Made", components);
    made.push_back(gameObject);
    TransformOf(*gameObject).SetLocalPosition(position);
    return *gameObject;
}

Transform& EffectsTest::TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.GetTransformComponent());
}

Shader* EffectsTest::MakeShader(const char* text)
{
    Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
    shader->Reset();
    shader->SetScript(text);
    objects.push_back(shader);
    return shader;
}

Material* EffectsTest::MakeMaterial(const char* shaderText)
{
    Material* material = Material::CreateMaterial(*MakeShader(shaderText), 0);
    objects.push_back(material);
    return material;
}

std::vector<unsigned char> EffectsTest::RenderFrame(const char* name)
{
    manager->SetCurrentCamera(nullptr);
    BeginPlainFrameOn(GetGfxDevice());
    manager->UpdateAllRenderers();
    manager->RenderCameras();
    return ReadFrame(name);
}

std::vector<unsigned char> EffectsTest::ReadFrame(const char* name)
{
    // Four bytes a pixel make 16384 in all; At() finds pixel (32, 32) at byte (32 * 64 + 32) * 4 =
    // 8320.
    std::vector<unsigned char> pixels(64 * 64 * 4);
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    if (const char* folder = std::getenv("ILVAR_EFFECTS_PNG"))
        WriteFramePNG(std::string(folder) + "/" + name + ".png", pixels);
    return pixels;
}
