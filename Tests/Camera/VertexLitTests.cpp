// The vertex-lit loop's pass choice and order, the skybox drawer and the camera's skybox, over the
// real OpenGL ES 2.0 device (64 x 64 headless surface, read back).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Camera/RenderTestScene.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Adds Skybox to the shared render test classes, because the last test attaches one by its class
// ID.
void RegisterVertexLitClasses()
{
    RegisterRenderTestClasses();
    RegisterClass_Skybox();
}

// The lambda runs while the program's globals are initialized, so the registration is queued
// before a fixture sets up an engine; the bool exists only to give it something to initialize.
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterVertexLitClasses);
    return true;
}();

// Each test builds a fresh scene in `world`, renders it through RenderFrame and then either reads
// pixels back or asks VertexLitPasses what the loop chose. Some tests also change state outside
// the scene (the lightmap settings slot, gGraphicsCaps), which has to be put back because later
// tests in the process see it too.
class VertexLitTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // A skip raised in the base SetUp only leaves that function, so it must be checked again
        // here before the engine is started.
        if (IsSkipped())
            return;
        StartRenderTestEngine();
        world.Create();
        // The keyword set is global; emptying it keeps keywords enabled by an earlier test from
        // affecting this one.
        gShaderKeywords = ShaderKeywordSet();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. The manager is then still null and there is no
        // scene to destroy.
        if (world.manager != nullptr)
        {
            // The slot may point at a LightmapSettings that a test put in world.objects, so it is
            // emptied before the world goes away and leaves no dangling pointer.
            SetManagerSlot(ManagerContext::kLightmapSettings, nullptr);
            world.Destroy();
        }
        RecordingDeviceTest::TearDown();
    }

    // `euler` is in degrees and is scaled to radians for the quaternion, so 180 becomes about
    // 3.14159. The background is always opaque blue, which tests use to recognise pixels that
    // nothing covered.
    Camera& MakeCamera(const Vector3f& position, int clearFlags, const Vector3f& euler = Vector3f::zero)
    {
        Camera& camera = world.NewCamera(position);
        camera.GetGameObject()->QueryComponent<Transform>()->SetRotation(EulerToQuaternion(euler * (3.14159265f / 180.0f)));
        camera.SetClearFlags(clearFlags);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        return camera;
    }
    Shader* NewShader(const std::string& text) { return world.NewShader(text); }
    Material* NewMaterial(Shader* shader) { return world.NewMaterial(shader); }
    // Creates the mesh on first use and returns the same one afterwards, so all quads in a test
    // share it.
    Mesh* Quad()
    {
        if (quad == nullptr)
            quad = world.NewQuadFacingBack();
        return quad;
    }
    MeshRenderer& MakeQuadRenderer(const Vector3f& position, Material* material) { return world.NewMeshRenderer(Quad(), {material}, position); }
    void RenderFrame() { world.RenderFrame(); }
    // The pass indices the vertex-lit loop draws for the camera's opaque queue, in order.
    std::vector<int> VertexLitPasses(Camera& camera)
    {
        CameraRenderLoop& loop = camera.GetRenderLoop();
        // Works on a local copy of the queue the camera's loop currently holds. Tests therefore
        // render a frame after changing a renderer and before asking for its passes.
        RenderQueue opaque = loop.GetOpaqueQueue();
        VertexLitRenderLoop& vertexLit = loop.GetVertexLitLoop();
        vertexLit.Prepare(loop, opaque, true, false);
        std::vector<int> passes;
        // Packs entry and pass into one number: entry 0 with pass 2 gives 2, entry 1 with pass 3
        // would give 13. This stays unambiguous while pass indices are below 10.
        for (const VertexPassEntry& pass : vertexLit.GetPasses())
            passes.push_back(int(pass.entryIndex) * 10 + pass.GetPassIndex());
        return passes;
    }

    RenderTestScene world;
    Mesh* quad = nullptr;
};

// One subshader with a pass of every light mode the loop knows: passes 0 Always, 1 Vertex,
// 2 VertexLM, 3 VertexLMRGBM, 4 ForwardBase, 5 ForwardAdd.
const char kAllModes[] = "Shader \"AllModes\" { SubShader { "
                         "Pass { Tags { \"LightMode\" = \"Always\" } Color (1, 1, 1, 1) } "
                         "Pass { Tags { \"LightMode\" = \"Vertex\" } Color (1, 1, 1, 1) } "
                         "Pass { Tags { \"LightMode\" = \"VertexLM\" } Color (1, 1, 1, 1) } "
                         "Pass { Tags { \"LightMode\" = \"VertexLMRGBM\" } Color (1, 1, 1, 1) } "
                         "Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } "
                         "Pass { Tags { \"LightMode\" = \"ForwardAdd\" } Color (1, 1, 1, 1) } } }";
} // namespace

TEST_F(VertexLitTest, PassFilterTable)
{
    // Expected choices: Always passes in both states tried, Vertex needs an object without a
    // lightmap, VertexLM a lightmap that is not RGBM, and VertexLMRGBM one that is. The forward
    // and shadow caster modes are rejected.
    struct Case
    {
        int type;
        bool lightmapped, rgbm, expected;
    } cases[] = {
        {Quorsel::kLightModeAlways, false, false, true},      {Quorsel::kLightModeAlways, true, true, true},
        {Quorsel::kLightModeVertex, false, false, true},      {Quorsel::kLightModeVertex, true, false, false},
        {Quorsel::kLightModeVertexLM, true, false, true},     {Quorsel::kLightModeVertexLM, true, true, false},
        {Quorsel::kLightModeVertexLM, false, false, false},   {Quorsel::kLightModeVertexLMRGBM, true, true, true},
        {Quorsel::kLightModeVertexLMRGBM, true, false, false}, {Quorsel::kLightModeForwardBase, false, false, false},
        {Quorsel::kLightModeForwardAdd, false, false, false}, {Quorsel::kLightModeShadowCaster, false, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRenderVertexPass(0, 0, c.type, c.lightmapped, c.rgbm), c.expected) << c.type << c.lightmapped << c.rgbm;
    // The first argument holds the options present and the second those required: 0 against 1
    // rejects even an Always pass, while 1 against 1 accepts it.
    EXPECT_FALSE(ShouldRenderVertexPass(0, 1, Quorsel::kLightModeAlways, false, false)) << "a missing required option";
    EXPECT_TRUE(ShouldRenderVertexPass(1, 1, Quorsel::kLightModeAlways, false, false));
}

TEST_F(VertexLitTest, LightmapsThatDoNotExistDrawTheUnlightmappedPasses)
{
    LightmapSettings* lightmaps = static_cast<LightmapSettings*>(Object::CreateByClassID(ClassID(LightmapSettings)));
    lightmaps->Reset();
    world.objects.push_back(lightmaps);
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    texture->Reset();
    texture->InitTexture(4, 4, kTexFormatRGBA32);
    world.objects.push_back(texture);
    LightmapData data;
    data.lightmap = texture;
    // Two entries sharing one texture make 0 and 1 the valid lightmap indices.
    lightmaps->SetLightmaps({data, data});
    SetManagerSlot(ManagerContext::kLightmapSettings, lightmaps);

    Camera& camera = MakeCamera(Vector3f(0, 0, -5), kClearSolidColor);
    Material* material = NewMaterial(NewShader(kAllModes));
    MeshRenderer& past = MakeQuadRenderer(Vector3f(0, 0, 0), material);
    past.SetLightmapIndex(3);
    RenderFrame();
    EXPECT_EQ(VertexLitPasses(camera), (std::vector<int>{0, 1})) << "index 3 of 2 lightmaps: not lightmapped";

    past.SetLightmapIndex(1);
    // Renders again so that the queue is rebuilt with the new, valid index before the passes are
    // read.
    RenderFrame();
    // The capabilities are global, so they are saved here and restored before the ASSERT below,
    // which would leave the test early on failure.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.renderLoopFlagA = false;
    EXPECT_EQ(VertexLitPasses(camera), (std::vector<int>{0, 2}));
    // Only the capabilities change here, without a new frame: the choice between pass 2 and pass 3
    // is made when VertexLitPasses calls Prepare.
    gGraphicsCaps.maxTexUnits = 4;
    gGraphicsCaps.renderLoopFlagA = true;
    EXPECT_EQ(VertexLitPasses(camera), (std::vector<int>{0, 3})) << "RGBM lightmaps";
    gGraphicsCaps = saved;
    // Both passes of a two-pass entry carry the multi-pass bit, the first also the first bit.
    const std::vector<VertexPassEntry>& passes = camera.GetRenderLoop().GetVertexLitLoop().GetPasses();
    // The list is still the one from the last Prepare, the RGBM case, holding passes 0 and 3 of a
    // single entry.
    ASSERT_EQ(passes.size(), 2u);
    // Masking leaves out the other bits of passWord, which this test does not check.
    EXPECT_EQ(passes[0].passWord & (kVertexPassFirstBit | kVertexPassMultiBit), UInt32(kVertexPassFirstBit | kVertexPassMultiBit));
    EXPECT_EQ(passes[1].passWord & (kVertexPassFirstBit | kVertexPassMultiBit), UInt32(kVertexPassMultiBit));
}

TEST_F(VertexLitTest, StaticBatchesDrawInAscendingOrder)
{
    RenderQueue queue(2);
    Shader* shader = NewShader(kAllModes);
    Material* material = NewMaterial(shader);
    // Both entries get the same material, shader and queue, so that only the fields set below can
    // decide the order.
    for (RenderQueueEntry& entry : queue)
    {
        entry.material = material;
        entry.shader = shader;
        entry.queue = 2000;
    }
    queue[0].staticBatchIndex = 7;
    queue[1].staticBatchIndex = 5;
    // `a` refers to queue entry 0 (batch 7) and `b` to entry 1 (batch 5), so `b` must sort first.
    // Both directions are checked because a comparison that returned true both ways would not be a
    // valid sort order.
    const VertexPassEntry a{0, kVertexPassFirstBit}, b{1, kVertexPassFirstBit};
    EXPECT_TRUE(VertexOpaqueLess(queue, b, a));
    EXPECT_FALSE(VertexOpaqueLess(queue, a, b));
    // The transparent range sorts far first before anything else.
    queue[0].sortDistance = -10;
    // -10 is less than -1, so `a` now comes first although its batch index 7 is the higher one:
    // distance outranks the batch.
    queue[1].sortDistance = -1;
    EXPECT_TRUE(VertexTransparentLess(queue, a, b));
}

TEST_F(VertexLitTest, VertexLitPathDrawsLitByVertexLights)
{
    // A fixed-function lit white quad: black without lights, lit by a point light in front of it.
    Camera& camera = MakeCamera(Vector3f(0, 0, -5), kClearSolidColor);
    camera.SetRenderingPath(0);
    // With black ambient light, the first frame shows what the quad looks like without any light.
    world.settings->SetAmbientLight(ColorRGBAf(0, 0, 0, 1));
    Material* lit = NewMaterial(NewShader("Shader \"VertexLitWhite\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } "
                                          "Material { Diffuse (1, 1, 1, 1) } Lighting On } } }"));
    MakeQuadRenderer(Vector3f(0, 0, 0), lit);
    RenderFrame();
    const std::vector<unsigned char> dark = ReadPixel(32, 32);
    // Stops the test before the pixel is indexed if the read did not return four channels.
    ASSERT_EQ(dark.size(), 4u);
    EXPECT_LT(dark[0], 10);

    GameObject* lamp = CreateGameObject("Lamp", {"Transform", "Light"});
    world.gameObjects.push_back(lamp);
    // Puts the lamp between the camera at z -5 and the quad at z 0, on the side the camera sees.
    lamp->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -1));
    RenderFrame();
    const std::vector<unsigned char> bright = ReadPixel(32, 32);
    EXPECT_GT(bright[0], 100);
    // Equal red and blue mean white light on the quad; the blue clear colour would fail both this
    // and the red check above.
    EXPECT_NEAR(bright[0], bright[2], 3);
    ExpectPixel(ReadPixel(1, 1), 0, 0, 255, "the clear colour beside the quad");
}

TEST_F(VertexLitTest, SixSidedSkyboxFillsTheBackgroundFaceByFace)
{
    // Pass i draws face i in its own colour.
    std::string text = "Shader \"SixSided\" { SubShader { ";
    // The order follows the pass index: red +z, green -z, yellow +x, cyan -x, magenta +y. The
    // sixth, white, is not looked at by the cases below.
    const char* colors[6] = {"(1, 0, 0, 1)", "(0, 1, 0, 1)", "(1, 1, 0, 1)", "(0, 1, 1, 1)", "(1, 0, 1, 1)", "(1, 1, 1, 1)"};
    for (const char* color : colors)
        text += std::string("Pass { Cull Off ZWrite Off Color ") + color + " } ";
    text += "} }";
    world.settings->SetSkyboxMaterial(NewMaterial(NewShader(text)));
    struct Case
    {
        Vector3f euler;
        int r, g, b;
        const char* what;
    } cases[] = {
        {Vector3f(0, 0, 0), 255, 0, 0, "+z"},      {Vector3f(0, 180, 0), 0, 255, 0, "-z"}, {Vector3f(0, 90, 0), 255, 255, 0, "+x"},
        {Vector3f(0, -90, 0), 0, 255, 255, "-x"}, {Vector3f(-90, 0, 0), 255, 0, 255, "+y"},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeCamera(Vector3f(0, 0, 0), kClearSkybox, c.euler);
        RenderFrame();
        ExpectPixel(ReadPixel(32, 32), c.r, c.g, c.b, c.what);
        // A second sample near a corner shows that the face fills the view and not just its
        // centre.
        ExpectPixel(ReadPixel(2, 61), c.r, c.g, c.b, c.what);
        // Switches this camera off so that it does not draw again in the frames of the following
        // cases.
        camera.GetGameObject()->Deactivate(0);
    }
    // Clear flags other than 1 draw no skybox.
    MakeCamera(Vector3f(0, 0, 0), kClearSolidColor);
    RenderFrame();
    ExpectPixel(ReadPixel(32, 32), 0, 0, 255, "solid colour");
}

TEST_F(VertexLitTest, OnePassSkyboxAndTheCamerasOwnSkybox)
{
    Material* scene = NewMaterial(NewShader("Shader \"OnePass\" { SubShader { Pass { Cull Off ZWrite Off Color (0, 1, 0, 1) } } }"));
    Material* own = NewMaterial(NewShader("Shader \"Own\" { SubShader { Pass { Cull Off ZWrite Off Color (1, 0, 0, 1) } } }"));
    world.settings->SetSkyboxMaterial(scene);
    // The tilted view is turned away from the axes, so the single pass has to cover more than a
    // face seen straight on.
    Camera& camera = MakeCamera(Vector3f(0, 0, 0), kClearSkybox, Vector3f(20, 30, 0));
    RenderFrame();
    ExpectPixel(ReadPixel(32, 32), 0, 255, 0, "the scene's skybox all round");
    ExpectPixel(ReadPixel(0, 0), 0, 255, 0, "the scene's skybox all round");

    Skybox& skybox = *static_cast<Skybox*>(AddComponent(*camera.GetGameObject(), ClassID(Skybox)));
    skybox.SetMaterial(own);
    // An enabled Skybox component on the camera takes precedence over the scene's material.
    EXPECT_EQ(camera.GetSkyboxMaterial(), own);
    RenderFrame();
    ExpectPixel(ReadPixel(32, 32), 255, 0, 0, "the camera's own skybox");
    skybox.SetEnabled(false);
    EXPECT_EQ(camera.GetSkyboxMaterial(), scene) << "a disabled skybox is ignored";
    // Disabling only affects which material the camera picks; the component keeps its own.
    EXPECT_EQ(skybox.GetMaterial(), own);
}
