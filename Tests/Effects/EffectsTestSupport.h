#pragma once
// Test support for the scene effects: a headless OpenGL ES 2.0 device whose dynamic chunks are
// captured (every draw's vertices kept, nothing drawn), a render manager with a camera that is the
// current one, and the objects a test makes, destroyed at the end.

#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Tests/Text/TextTestSupport.h"

#include <string>
#include <vector>

class Camera;
class Material;
class Shader;
class DelayedCallManager;
class GameObject;
class RenderManager;
class Transform;

namespace effectstest
{
// More classes to register at the object model's start-up (set by a test file's initializer).
extern void (*gExtraClasses)();

// Dynamic chunks are kept, not drawn; `refuse` makes every chunk request fail.
class CapturedChunks : public DynamicVBO
{
public:
    struct Draw
    {
        std::vector<UInt8> vertices;
        UInt32 vertexCount = 0;
        UInt32 channelMask = 0;
        DynamicChunkMode mode = kDrawIndexedTriangles;
    };
    bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode mode, void** outVertices,
                      void** outIndices) override;
    void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) override;
    void DrawChunk(const ChannelAssigns& channels) override;

    // The 24-byte vertex layout (position, colour, one texture coordinate).
    static Vector3f Position(const Draw& draw, int vertex);
    static ColorRGBA32 Color(const Draw& draw, int vertex);
    static Vector2f UV(const Draw& draw, int vertex);

    std::vector<UInt8> vertices;
    std::vector<UInt16> indices;
    std::vector<Draw> draws;
    UInt32 mask = 0;
    DynamicChunkMode chunkMode = kDrawIndexedTriangles;
    bool refuse = false;
};

class CapturingDevice : public GfxDeviceGLES20
{
public:
    DynamicVBO& GetDynamicVBO() override { return chunks; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        worlds.push_back(matrix);
        GfxDeviceGLES20::SetWorldMatrix(matrix);
    }
    CapturedChunks chunks;
    std::vector<Matrix4x4f> worlds;
};
} // namespace effectstest

// A text device test (object model, time manager at 50 frames a second) with a delayed-call
// manager, the capturing device installed, a render manager in its slot and a camera at the origin looking down +z, current.
class EffectsTest : public TextDeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // False: the real device draws (pixel tests).
    virtual bool CaptureChunks() const { return true; }
    GameObject& Make(const std::vector<std::string>& components, const Vector3f& position = Vector3f(0, 0, 0));
    static Transform& TransformOf(GameObject& gameObject);
    Shader* MakeShader(const char* text);
    Material* MakeMaterial(const char* shaderText);
    // The player loop's renderer update and on-screen cameras over a plain 64 x 64 frame, read back
    // (bottom row first); kept as <name>.png in the folder ILVAR_EFFECTS_PNG names.
    std::vector<unsigned char> RenderFrame(const char* name);
    std::vector<unsigned char> ReadFrame(const char* name);
    static const unsigned char* At(const std::vector<unsigned char>& pixels, int x, int y) { return &pixels[size_t(y * 64 + x) * 4]; }

    effectstest::CapturingDevice* device = nullptr;
    GfxDevice* realDevice = nullptr;
    RenderManager* manager = nullptr;
    DelayedCallManager* delayed = nullptr;
    Camera* camera = nullptr;
    std::vector<GameObject*> made;
    std::vector<Object*> objects;
};
