// The cloth renderer over the recording kit on a headless OpenGL ES 2.0 device whose vertex buffers
// record: pausing with visibility, the channels it fills, the white default colour, the bounds,
// and a renderer without a cloth.

#include "Platform/PhysicsKit/RecordingPhysicsKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Tests/GfxDevice/RecordingVBO.h"

#include <algorithm>
#include <cstring>

// From the physics test support (its header brings a console capture of its own).
enum class TestKit;
// These two are declared by hand to match the physics test support, so a change to either
// signature there has to be repeated here or the link fails.
void EnsurePhysicsClasses(TestKit kit);
RecordingPhysicsKit& RecordingKit();

namespace
{
// Differs from the OpenGL ES 2.0 device only in the buffers it hands out, so a renderer runs its
// normal path while the test reads back the calls and bytes that reached the buffer.
class RecordingBufferDevice : public GfxDeviceGLES20
{
public:
    VBO* CreateVBO() override
    {
        RecordingVBO* vbo = new RecordingVBO();
        // The base device keeps track of its buffers, so one made here has to be registered just
        // as its own would be.
        RegisterVBO(vbo);
        return vbo;
    }
    void DeleteVBO(VBO* vbo) override
    {
        if (vbo == nullptr)
            return;
        // Unregistering comes before the delete, so the base device is never left holding a
        // pointer to a freed buffer.
        UnregisterVBO(vbo);
        delete vbo;
    }
};

// Runs each test with the recording device as the current one and the recording kit behind the
// physics manager. Meshes and objects are listed as they are made, and TearDown undoes everything
// in an order that depends on those lists.
class ClothRendererTest : public GLES20DrawTest
{
protected:
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        // The base fixture can skip the test. Returning here leaves m_Recorder null, which is how
        // TearDown knows that nothing below was set up.
        if (IsSkipped())
            return;
        // The enum is only declared in this file, so its enumerators have no names here and the
        // kit is picked by value.
        EnsurePhysicsClasses(TestKit(0));  // the recording kit
        m_Manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        SetManagerSlot(ManagerContext::kPhysicsManager, m_Manager);
        m_Manager->CompleteLoad(0);
        // Kept before the swap, because TearDown has to put this device back and the pixel test
        // draws with it.
        m_RealDevice = &GetGfxDevice();
        m_Recorder = new RecordingBufferDevice();
        SetGfxDevice(m_Recorder);
    }
    void TearDown() override
    {
        if (m_Recorder == nullptr)
        {
            GLES20DrawTest::TearDown();
            return;
        }
        // Objects go first, while the meshes and the manager their cloths use still exist.
        for (GameObject* gameObject : m_Objects)
            DestroyGameObjectHierarchy(*gameObject);
        for (Object* mesh : m_Meshes)
            DestroySingleObject(mesh);
        DestroySingleObject(m_Manager);
        // The real device becomes current before the recorder is deleted, so the current device is
        // never a freed one, and the base TearDown finds the device it started with.
        SetGfxDevice(m_RealDevice);
        delete m_Recorder;
        GLES20DrawTest::TearDown();
    }
    // Three corners of a triangle, or all at one point; with uv when asked.
    Mesh& Triangle(bool uv, const Vector3f& only = Vector3f(NAN, 0, 0))
    {
        Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        mesh->Reset();
        m_Meshes.push_back(mesh);
        // A NaN x, the default, means no point was given. With a point such as (1, 2, 3) all three
        // corners are moved onto it, which leaves the cloth a single simulation vertex.
        Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        if (!std::isnan(only.x))
            std::fill(positions, positions + 3, only);
        mesh->SetVertices(positions, 3);
        const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(normals, 3);
        if (uv)
        {
            const Vector2f coordinates[3] = {{0, 0}, {1, 0}, {0, 1}};
            mesh->SetUv(0, coordinates, 3);
        }
        const UInt32 triangle[3] = {0, 1, 2};
        // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
        // return a mesh.
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        return *mesh;
    }
    // The mesh is used only when withCloth is true, so a caller asking for a bare renderer may
    // pass nullptr.
    GameObject& Make(bool withCloth, Mesh* mesh)
    {
        GameObject* gameObject = CreateGameObject("Cloth", {"Transform"});
        m_Objects.push_back(gameObject);
        if (withCloth)
        {
            InteractiveCloth& cloth = *static_cast<InteractiveCloth*>(AddComponent(*gameObject, ClassID(InteractiveCloth)));
            cloth.SetMesh(mesh);
            AddComponent(*gameObject, ClassID(ClothRenderer));
            return *gameObject;
        }
        // As a file without the cloth gives it: attached past the component requirements.
        ClothRenderer* renderer = static_cast<ClothRenderer*>(Object::CreateByClassID(ClassID(ClothRenderer)));
        gameObject->AttachComponent(renderer);
        renderer->Reset();
        renderer->CompleteLoad(4);
        // Had a cloth been brought in after all, the test of a renderer without one would prove
        // nothing.
        EXPECT_EQ(gameObject->QueryComponent<InteractiveCloth>(), nullptr);
        return *gameObject;
    }
    static ClothRenderer& RendererOf(GameObject& gameObject) { return *gameObject.QueryComponent<ClothRenderer>(); }
    static InteractiveCloth& ClothOf(GameObject& gameObject) { return *gameObject.QueryComponent<InteractiveCloth>(); }
    // The cast is unchecked. It holds only for a renderer whose buffer was made while the
    // recording device was current, so the pixel test must not use it.
    static RecordingVBO& Buffer(ClothRenderer& renderer) { return *static_cast<RecordingVBO*>(renderer.GetVBO()); }
    static ChannelAssigns Channels(std::initializer_list<int> channels)
    {
        ChannelAssigns assigns;
        // Channels 0..5 to the components a shader would bind them to.
        const VertexComponent components[6] = {kVertexCompVertex, kVertexCompNormal, kVertexCompColor,
                                               kVertexCompTexCoord0, VertexComponent(kVertexCompTexCoord0 + 1), kVertexCompAttrib0};
        // The channel's value is the index into the table, so a channel above 5 would read past
        // its end.
        for (int channel : channels)
            assigns.Bind(ShaderChannel(channel), components[channel]);
        return assigns;
    }

    PhysicsManager* m_Manager = nullptr;
    GfxDevice* m_RealDevice = nullptr;
    // Null until SetUp has passed the skip check.
    RecordingBufferDevice* m_Recorder = nullptr;
    // TearDown destroys just what this list and the next one hold, so a test that creates a mesh
    // itself has to add it.
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Meshes;
};

TEST_F(ClothRendererTest, InvisibilityPausesTheClothOnlyWhenAskedAndVisibilityAlwaysResumes)
{
    GameObject& gameObject = Make(true, &Triangle(true));
    ClothRenderer& renderer = RendererOf(gameObject);
    InteractiveCloth& cloth = ClothOf(gameObject);
    ASSERT_FALSE(cloth.GetKitCloth().IsNull());
    EXPECT_TRUE(renderer.GetPauseWhenNotVisible());
    // Goes from no pause to one, and that single pause is enough to put the kit's cloth to sleep.
    renderer.BecameInvisible();
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(RecordingKit().IsSleeping(cloth.GetKitCloth()));
    // Turned off meanwhile: the pause it made still goes.
    renderer.SetPauseWhenNotVisible(false);
    renderer.BecameVisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(RecordingKit().IsSleeping(cloth.GetKitCloth()));
    // With the setting off no pause is made, so the BecameVisible that follows has none to take
    // back: the count must stay 0 and not drop to -1.
    renderer.BecameInvisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    renderer.BecameVisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
}

TEST_F(ClothRendererTest, TheBufferHoldsTheAskedChannelsTheClothHasWithWhiteForMissingColours)
{
    // The mesh has neither uv nor colours. Asked for both, the renderer reports uv as missing but
    // fills colour in with a default.
    GameObject& gameObject = Make(true, &Triangle(false));
    ClothRenderer& renderer = RendererOf(gameObject);
    InteractiveCloth& cloth = ClothOf(gameObject);
    ASSERT_NE(renderer.GetVBO(), nullptr);
    renderer.Render(0, Channels({kShaderChannelVertex, kShaderChannelColor, kShaderChannelTexCoord0}));
    const UInt32 position = 1u << kShaderChannelVertex, colour = 1u << kShaderChannelColor, uv = 1u << kShaderChannelTexCoord0;
    EXPECT_EQ(renderer.GetBufferChannels(), position | colour);
    EXPECT_EQ(renderer.GetMissingChannels(), uv);
    RecordingVBO& buffer = Buffer(renderer);
    ASSERT_EQ(buffer.Count("SetVertexData"), 1);
    ASSERT_EQ(buffer.Count("DrawIndexed"), 1);
    EXPECT_EQ(buffer.CallsTo("DrawIndexed")[0].indexCount, 3u);
    EXPECT_EQ(buffer.CallsTo("DrawIndexed")[0].vertexCount, 3u);
    // Position (12 bytes) then colour (4): every vertex opaque white, at its place.
    for (int v = 0; v < 3; ++v)
    {
        Vector3f p;
        // The stride is 12 + 4 = 16 bytes, so vertex 2 has its position at byte 32 and its colour
        // at byte 44. The copy avoids reading a Vector3f straight out of raw bytes.
        std::memcpy(&p, buffer.Data() + v * 16, 12);
        EXPECT_EQ(p, cloth.GetCurrentVertices()[size_t(v)]);
        const UInt8* c = buffer.Data() + v * 16 + 12;
        // The AND of four bytes is 255 only if each of them is 255, so one check covers red,
        // green, blue and alpha.
        EXPECT_EQ(c[0] & c[1] & c[2] & c[3], 255) << v;
    }
    // The same channels again: the buffer is drawn as it is. A normal more: refilled without new data.
    renderer.Render(0, Channels({kShaderChannelVertex, kShaderChannelColor}));
    // Position and colour are already in the buffer from the first draw, so asking for fewer
    // channels than before costs no refill.
    EXPECT_EQ(buffer.Count("SetVertexData"), 1);
    renderer.Render(0, Channels({kShaderChannelVertex, kShaderChannelNormal}));
    EXPECT_EQ(buffer.Count("SetVertexData"), 2);
    // The refill replaces the set of channels instead of adding to it: colour, no longer asked
    // for, is gone.
    EXPECT_EQ(renderer.GetBufferChannels(), position | (1u << kShaderChannelNormal));
    // New data from the kit refills and is taken up.
    cloth.SetVertexCountWord(3);
    renderer.Render(0, Channels({kShaderChannelVertex, kShaderChannelNormal}));
    // The channels are those of the previous draw, so only the non-zero count word can have caused
    // this third fill.
    EXPECT_EQ(buffer.Count("SetVertexData"), 3);
    // Drawing sets the word back to 0, so the same result is not taken for new data again.
    EXPECT_EQ(cloth.GetVertexCountWord(), 0u);
}

TEST_F(ClothRendererTest, TheBoundsHoldTheClothsVerticesAndARendererWithoutClothDrawsNothing)
{
    GameObject& single = Make(true, &Triangle(true, Vector3f(1, 2, 3)));
    ClothRenderer& renderer = RendererOf(single);
    // The mesh has three vertices, but they share one place and are simulated as one.
    ASSERT_EQ(ClothOf(single).GetSimulationVertexCount(), 1u);
    renderer.UpdateTransformInfo();
    EXPECT_EQ(renderer.GetBounds().GetCenter(), Vector3f(1, 2, 3));
    // The box starts from the vertex itself. One grown from the origin would have its centre at
    // (0.5, 1, 1.5) and an extent to match.
    EXPECT_EQ(renderer.GetBounds().GetExtent(), Vector3f(0, 0, 0));
    // The cloth's vertices are already in world space, so any other matrix would move them twice.
    EXPECT_EQ(std::memcmp(&renderer.GetWorldMatrix(), &Matrix4x4f::identity, sizeof(Matrix4x4f)), 0);

    GameObject& bare = Make(false, nullptr);
    ClothRenderer& alone = RendererOf(bare);
    alone.UpdateTransformInfo();
    alone.BecameInvisible();
    alone.BecameVisible();
    alone.Render(0, Channels({kShaderChannelVertex}));
    EXPECT_EQ(alone.GetBounds().GetCenter(), Vector3f(0, 0, 0));
    EXPECT_EQ(alone.GetBounds().GetExtent(), Vector3f(0, 0, 0));
    // A renderer without a cloth still has a buffer, which Buffer relies on here; it is just never
    // drawn.
    EXPECT_EQ(Buffer(alone).Count("DrawIndexed"), 0);
    EXPECT_FALSE(alone.GetPausedWhileInvisible());
}

// No matrix is applied, so the cloth shows only where its world positions lie within -1 to 1.
const char kVertexShader[] =
    "attribute vec4 _glesVertex;\n"
    "attribute vec4 _glesColor;\n"
    "varying lowp vec4 color;\n"
    "void main() { gl_Position = _glesVertex; color = _glesColor; }\n";
// The mesh has no colours, so white pixels come from the renderer's default colour and black ones
// from the clear.
const char kFragmentShader[] =
    "varying lowp vec4 color;\n"
    "void main() { gl_FragColor = color; }\n";

// Follows one result from the kit's memory to the screen: draw, move the positions as the kit
// would, draw again and compare the same two pixels.
TEST_F(ClothRendererTest, OnTheDeviceTheDrawnPixelsFollowTheFallingCloth)
{
    // The real device's buffers; world positions are clip positions for the raw program.
    SetGfxDevice(m_RealDevice);
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    m_Meshes.push_back(mesh);
    const Vector3f corners[4] = {{-0.5f, 0.4f, 0}, {0.5f, 0.4f, 0}, {0.5f, 0.9f, 0}, {-0.5f, 0.9f, 0}};
    const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->SetVertices(corners, 4);
    mesh->SetNormals(normals, 4);
    const UInt32 quad[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(quad, 6, 0, kPrimitiveTriangles));
    GameObject& gameObject = Make(true, mesh);
    ClothRenderer& renderer = RendererOf(gameObject);
    InteractiveCloth& cloth = ClothOf(gameObject);
    ASSERT_NE(renderer.GetVBO(), nullptr);

    GfxDeviceGLES20& device = Device();
    RawGlslProgram program(kVertexShader, kFragmentShader);
    ASSERT_TRUE(program.IsLinked()) << program.GetLog();
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
    device.SetShaders(programs, nullptr);
    // Each frame sets its whole state and clears to black; without the clear, the cloth's old
    // place would still be white in the second frame.
    auto frame = [&]() {
        device.BeginFrame();
        device.SetViewport(0, 0, 64, 64);
        device.SetRasterState(device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));
        GfxDepthState noDepth;
        noDepth.depthFunc = kFuncAlways;
        device.SetDepthState(device.CreateDepthState(noDepth));
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        renderer.Render(0, Channels({kShaderChannelVertex, kShaderChannelColor}));
    };
    // Rows 52 (y = 0.625) and 12 (y = -0.625) of the 64 x 64 frame, in the middle.
    frame();
    EXPECT_EQ(ReadPixel(32, 52), (std::vector<unsigned char>{255, 255, 255, 255}));
    EXPECT_EQ(ReadPixel(32, 12), (std::vector<unsigned char>{0, 0, 0, 255}));

    // The kit's next result: the cloth has fallen by 1.25.
    const KitClothDesc& desc = *RecordingKit().GetClothDesc(cloth.GetKitCloth());
    // These are the positions the cloth gave the kit to write to, so changing them here plays the
    // kit's part. The count written after the loop marks the result as new; without it the second
    // frame would draw the old buffer, as its channels are unchanged.
    Vector3f* positions = static_cast<Vector3f*>(desc.meshData.positions);
    for (UInt32 i = 0; i < cloth.GetSimulationVertexCount(); ++i)
        positions[i].y -= 1.25f;
    *desc.meshData.numVertices = cloth.GetSimulationVertexCount();
    frame();
    // The quad covered y from 0.4 to 0.9 and now covers -0.85 to -0.35, so the upper sample has
    // left it and the lower one, at -0.625, lies inside.
    EXPECT_EQ(ReadPixel(32, 52), (std::vector<unsigned char>{0, 0, 0, 255}));
    EXPECT_EQ(ReadPixel(32, 12), (std::vector<unsigned char>{255, 255, 255, 255}));
    // The corners' middle was (0.4 + 0.9) / 2 = 0.65 and is now -0.6. The test makes no
    // UpdateTransformInfo call, so the bounds have to follow the new data without one.
    EXPECT_NEAR(renderer.GetBounds().GetCenter().y, 0.65f - 1.25f, 1e-5f);
    // The program is local to this test, so the device has to let go of it before it is destroyed.
    device.SetShaders(nullptr, nullptr);
}
} // namespace
