// Camera rendering, the render-path dispatch and the forward loop over the real OpenGL ES 2.0 device:
// cameras with mesh renderers and Quorsel materials drawn into the 64 x 64 headless surface, read back;
// the loop's pure rules (pass filter, comparators, draw-state runs) against tables.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/ShaderWarmup.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Camera/RenderTestScene.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Draws small scenes of quads through cameras and checks the outcome in pixels, recorded device
// calls, logged text, callback messages and built-in shader values. The fixture starts the engine,
// resets the shared globals (messages, quality, keywords) and builds a world that owns the
// objects; a test fills the world, renders a frame or calls a stage of the loop by hand, then
// reads back. Calling by hand follows the frame's order: update the renderers, cull, build the
// queues, prepare the forward passes. Tests that alter the device capabilities put them back
// themselves.
enum RenderLoopTestClassIDs
{
    CLASS_RenderMessageListener = 201,
};

namespace
{
// Shared by all listeners, in the order the callbacks ran; SetUp empties it, and a test clears it
// again before a part whose messages it counts.
std::vector<std::string> gMessages;

// Records "OnPreRender" and "OnPostRender" of its game object; may run an action on post-render.
class RenderMessageListener : public Component
{
    REGISTER_DERIVED_CLASS(RenderMessageListener, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderMessageListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Handed to IMPLEMENT_CLASS_WITH_INIT below; it ties the two render messages to static
    // handlers by class ID.
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(RenderMessageListener), kOnPreRender, &OnPre, 0);
        GameObject::RegisterMessageHandler(ClassID(RenderMessageListener), kOnPostRender, &OnPost, 0);
    }
    static void OnPre(Object*, int, MessageData&) { gMessages.push_back("pre"); }
    static void OnPost(Object* receiver, int, MessageData&)
    {
        // Recorded before the nested render, so that one which was not refused would show up as
        // further entries after this one.
        gMessages.push_back("post");
        // Calls Render on the same camera from inside its own Render; without the refusal there,
        // the two would call each other without end.
        if (gRenderFromPost)
            static_cast<Component*>(receiver)->GetGameObject()->QueryComponent<Camera>()->Render(2, nullptr, std::string());
    }
    // Static because the handlers are static too; it affects every listener, so the test that sets
    // it switches it off right after its render.
    static bool gRenderFromPost;
};
bool RenderMessageListener::gRenderFromPost = false;

template<class TransferFunction>
void RenderMessageListener::Transfer(TransferFunction& transfer)
{
    // The listener has no data of its own, so the base class's fields are all there is to
    // transfer.
    Super::Transfer(transfer);
}
} // namespace

IMPLEMENT_CLASS_WITH_INIT(RenderMessageListener, &RenderMessageListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(RenderMessageListener)

namespace
{
// Adds the listener and two more classes to those the shared test scene registers; handed over by
// kClassesAdded below rather than called by the fixture.
void RegisterRenderLoopClasses()
{
    RegisterRenderTestClasses();
    RegisterClass_RenderMessageListener();
    RegisterClass_Flare();
    RegisterClass_Skybox();
}

// The engine gets a pointer to this object through TestQuality, so a field a test writes takes
// effect at the next read, with no further call.
QualitySetting gQuality;
const QualitySetting* TestQuality()
{
    return &gQuality;
}

// Exists for its initializer, which runs during static initialization and so hands over the
// registration function before the fixture starts the engine; nothing reads the value.
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterRenderLoopClasses);
    return true;
}();

// Fixed-function colours: an opaque one, and a transparent one at queue 3000 blended by alpha.
std::string ColorShader(const char* name, const char* color, const char* queue, const char* extra = "")
{
    // The name doubles as the "RenderType" tag, which the replacement test relies on. The extra
    // text lands in the subshader ahead of the pass, so blend or depth states given there apply to
    // it.
    return std::string("Shader \"") + name + "\" { SubShader { Tags { \"Queue\" = \"" + queue + "\" \"RenderType\" = \"" + name +
           "\" } " + extra + " Pass { Cull Off Color " + color + " } } }";
}

class RenderLoopTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // Leaves world.manager null, which TearDown takes as the sign that there is nothing to
        // undo.
        if (IsSkipped())
            return;
        StartRenderTestEngine();
        gMessages.clear();
        RenderMessageListener::gRenderFromPost = false;
        // Keywords are global and would carry over from an earlier test, changing which passes and
        // variants are picked.
        gShaderKeywords = ShaderKeywordSet();
        // Cleaning up first drops whatever an earlier test left, so the textures are made anew for
        // this device.
        CleanupBuiltinTextures();
        InitializeBuiltinTextures();
        // Back to defaults, since tests write to the shared object, for example its softParticles.
        gQuality = QualitySetting();
        gQuality.pixelLightCount = 2;
        SetRenderQualityFunction(&TestQuality);
        world.Create();
        // Three different values, so that the spherical harmonics check can tell the colour
        // channels apart.
        world.settings->SetAmbientLight(ColorRGBAf(0.2f, 0.3f, 0.4f, 1.0f));
    }
    void TearDown() override
    {
        // A skipped set-up created no world; the base tear-down below still has to run.
        if (world.manager != nullptr)
        {
            // The world goes first, while the hooks, the quality function and the built-in
            // textures its objects may use are still in place.
            world.Destroy();
            SetCameraSettingsHooks(CameraSettingsHooks());
            SetRenderQualityFunction(nullptr);
            CleanupBuiltinTextures();
        }
        RecordingDeviceTest::TearDown();
    }

    // Attaches a listener to the camera, so each of its renders can be followed in gMessages. The
    // blue background marks pixels that no quad covered.
    Camera& MakeCamera(const Vector3f& position, int clearFlags = kClearSolidColor)
    {
        Camera& camera = world.NewCamera(position, {"RenderMessageListener"});
        camera.SetClearFlags(clearFlags);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        return camera;
    }
    Shader* NewShader(const std::string& text) { return world.NewShader(text); }
    Material* NewMaterial(Shader* shader) { return world.NewMaterial(shader); }
    // A unit quad in its game object's xy plane, centred, facing -z, made once per test.
    Mesh* Quad()
    {
        if (quad == nullptr)
            quad = world.NewQuadFacingBack();
        // One mesh serves every quad renderer of a test, so draws differ in transform and material
        // but not in geometry.
        return quad;
    }
    // Takes one material for each slot; a null entry is allowed and stands for an empty slot.
    MeshRenderer& MakeQuadRenderer(const Vector3f& position, const Vector3f& scale, std::vector<Material*> materials)
    {
        return world.NewMeshRenderer(Quad(), materials, position, scale);
    }
    void RenderFrame() { world.RenderFrame(); }

    RenderTestScene world;
    // Google Test builds a new fixture object for each test, so this starts null and no mesh
    // carries over.
    Mesh* quad = nullptr;
};
} // namespace

TEST_F(RenderLoopTest, ACameraClearsDrawsOpaqueNearestInFrontAndBlendsTransparentOverIt)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    Material* red = NewMaterial(NewShader(ColorShader("Red", "(1, 0, 0, 1)", "Geometry")));
    Material* green = NewMaterial(NewShader(ColorShader("Green", "(0, 1, 0, 1)", "Geometry")));
    Material* white = NewMaterial(NewShader(ColorShader("Glass", "(1, 1, 1, 0.5)", "Transparent", "Blend SrcAlpha OneMinusSrcAlpha ZWrite Off")));
    // Green nearer on the left half; red farther over the whole view's middle; glass over the right.
    MakeQuadRenderer(Vector3f(-0.6f, 0, 0), Vector3f(1.2f, 1.2f, 1), {green});
    // The red quad lies at z = 1, behind the green one at z = 0 as seen from z = -5, and is added
    // after it, so depth and not the order of creation must decide.
    MakeQuadRenderer(Vector3f(0, 0, 1), Vector3f(3, 1.5f, 1), {red});
    MakeQuadRenderer(Vector3f(0.8f, 0, -1), Vector3f(0.5f, 0.5f, 1), {white});
    RenderFrame();

    ExpectPixel(ReadPixel(2, 2), 0, 0, 255, "the clear colour in a corner");
    // Green spans x from -1.2 to 0 and ends at the middle of the 64 columns. Column 24 lies left
    // of that, where both quads cover the pixel.
    ExpectPixel(ReadPixel(24, 32), 0, 255, 0, "the nearer opaque quad hides the farther one");
    // Right of the middle, so past the green edge, and left of the glass: red is the one quad
    // here.
    ExpectPixel(ReadPixel(37, 30), 255, 0, 0, "the farther quad where nothing is in front");
    // Alpha 0.5 gives half white plus half red: 255 x 0.5 + 255 x 0.5 = 255 in red, and 127.5,
    // rounded to 128, in the others. Drawing the glass before the red would break this.
    ExpectPixel(ReadPixel(43, 32), 255, 128, 128, "the glass halfway between white and the red behind");
    EXPECT_EQ(gMessages, (std::vector<std::string>{"pre", "post"}));

    // Queue split: entries of 2500 opaque, 2501 transparent; an empty slot queues the default material.
    red->SetCustomRenderQueue(2500);
    // The queue belongs to the material, so the quads made earlier move as well: red stays on the
    // last opaque value, green goes to the first transparent one.
    green->SetCustomRenderQueue(2501);
    // Three slots on one renderer give three entries, one of them with the default material for
    // the null slot.
    MakeQuadRenderer(Vector3f(0, 1, 3), Vector3f(1, 1, 1), {red, nullptr, green});
    RenderFrame();
    const CameraRenderLoop& loop = camera.GetRenderLoop();
    int redOpaque = 0, greenTransparent = 0, defaults = 0;
    for (const RenderQueueEntry& e : loop.GetOpaqueQueue())
    {
        // The comparison adds 1 for a match and 0 otherwise.
        redOpaque += e.material == red;
        defaults += e.material == Material::GetDefaultMaterial();
    }
    for (const RenderQueueEntry& e : loop.GetTransparentQueue())
        greenTransparent += e.material == green;
    // Two each: the quad from the first half of the test and the matching slot of the three-slot
    // renderer.
    EXPECT_EQ(redOpaque, 2);
    EXPECT_EQ(greenTransparent, 2);
    EXPECT_EQ(defaults, 1);
}

TEST_F(RenderLoopTest, ReplacementShadersAndDegenerateTransforms)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    // Through ColorShader, the names "Opaque" and "Other" are also the "RenderType" values matched
    // further down.
    Shader* opaqueShader = NewShader(ColorShader("Opaque", "(1, 0, 0, 1)", "Geometry"));
    Shader* otherShader = NewShader(ColorShader("Other", "(0, 1, 0, 1)", "Geometry"));
    Material* opaque = NewMaterial(opaqueShader);
    Material* other = NewMaterial(otherShader);
    MakeQuadRenderer(Vector3f(-1, 0, 0), Vector3f(1, 1, 1), {opaque});
    MakeQuadRenderer(Vector3f(1, 0, 0), Vector3f(1, 1, 1), {other});
    // Its second subshader answers "RenderType" = "Opaque" only.
    Shader* replacement = NewShader("Shader \"Replace\" { SubShader { Tags { \"RenderType\" = \"Nothing\" } Pass { Color (1, 1, 1, 1) } } "
                                    "SubShader { Tags { \"RenderType\" = \"Opaque\" } Pass { Color (1, 1, 0, 1) } } }");
    // A frame does this by itself; here the new renderers must be brought up to date by hand
    // before culling can find them.
    world.manager->UpdateAllRenderers();
    camera.Cull(false, false);
    CameraRenderLoop& loop = camera.GetRenderLoop();

    // With an empty tag name nothing is matched: both objects take the replacement's first
    // subshader, whatever its tags say.
    loop.BuildQueues(camera.GetVisibleList(), false, replacement, "");
    ASSERT_EQ(loop.GetOpaqueQueue().size(), 2u);
    for (const RenderQueueEntry& e : loop.GetOpaqueQueue())
    {
        EXPECT_EQ(e.subShaderIndex, 0);
        EXPECT_EQ(e.shader, replacement);
    }
    // With a tag name, the object's own value is looked up among the replacement's subshaders.
    // "Opaque" matches the second, index 1; "Other" matches none, so that object is left out.
    loop.BuildQueues(camera.GetVisibleList(), false, replacement, "RenderType");
    ASSERT_EQ(loop.GetOpaqueQueue().size(), 1u);
    // The entry keeps the object's own material; the replacement takes the place of its shader.
    EXPECT_EQ(loop.GetOpaqueQueue()[0].material, opaque);
    EXPECT_EQ(loop.GetOpaqueQueue()[0].subShaderIndex, 1);

    // Orthographic sorting goes by depth along the view axis, not by distance.
    camera.SetTransparencySortMode(2);
    loop.BuildQueues(camera.GetVisibleList(), false, nullptr, "");
    ASSERT_EQ(loop.GetOpaqueQueue().size(), 2u);
    // Both quads lie at z = 0, so their depth along the view axis is the same.
    EXPECT_FLOAT_EQ(loop.GetOpaqueQueue()[0].sortDistance, loop.GetOpaqueQueue()[1].sortDistance);
    camera.SetTransparencySortMode(0);
    loop.BuildQueues(camera.GetVisibleList(), false, nullptr, "");
    // Squared and negated: from (0, 0, -5) to (-1, 0, 0) is 1 + 25 = 26, hence -26. A larger value
    // therefore means nearer.
    EXPECT_FLOAT_EQ(loop.GetOpaqueQueue()[0].sortDistance, -26.0f);

    // A non-finite inverse scale is never queued.
    VisibleList visible = camera.GetVisibleList();
    // Altered in a copy, because the camera's own list is rendered again below. One entry is
    // infinite and one is not a number, since NaN fails every ordered comparison and would slip
    // past a plain upper limit.
    visible[0].invScale = INFINITY;
    visible[1].invScale = NAN;
    loop.BuildQueues(visible, false, nullptr, "");
    EXPECT_TRUE(loop.GetOpaqueQueue().empty());

    // Path 2 refuses the opaque range each time.
    ConsoleCapture capture;
    // Rendered twice to show that the message is repeated and not limited to its first occurrence.
    loop.Render(2, camera.GetVisibleList(), false, nullptr, "");
    loop.Render(2, camera.GetVisibleList(), false, nullptr, "");
    const std::string text = capture.Text();
    const size_t first = text.find("Pre-pass rendering loop should never happen on this platform!");
    // Fatal, because the next search starts at first + 1, and npos + 1 wraps round to 0.
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("Pre-pass rendering loop should never happen on this platform!", first + 1), std::string::npos);
}

TEST_F(RenderLoopTest, InvalidCamerasRenderNothingAndRendersFromOwnCallbacksAreRefused)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    MakeQuadRenderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1), {NewMaterial(NewShader(ColorShader("Red", "(1, 0, 0, 1)", "Geometry")))});
    struct Case
    {
        const char* what;
        Rectf rect;
        float nearPlane, farPlane, fov;
    };
    // Each case spoils one property and leaves the others usable: no width, a rectangle starting
    // at the right edge, near equal to far, and a field of view of 0.
    const Case cases[] = {
        {"zero width", Rectf(0, 0, 0, 1), 0.5f, 100, 60}, {"outside", Rectf(1, 0, 1, 1), 0.5f, 100, 60},
        {"near at far", Rectf(0, 0, 1, 1), 5, 5, 60},     {"zero field of view", Rectf(0, 0, 1, 1), 0.5f, 100, 0},
    };
    for (const Case& c : cases)
    {
        camera.SetNormalizedViewportRect(c.rect);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        camera.SetFov(c.fov);
        gMessages.clear();
        // Emptied for each case, so the count of shader set-ups below belongs to this case alone.
        Recorder().ClearRecords();
        EXPECT_FALSE(camera.IsValidForRendering()) << c.what;
        RenderFrame();
        EXPECT_TRUE(gMessages.empty()) << c.what;
        EXPECT_EQ(Recorder().Count("SetShaders"), 0) << c.what;
    }
    // The same camera is used for the rest of the test, so the four properties go back to usable
    // values.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera.SetNear(0.5f);
    camera.SetFar(100);
    camera.SetFov(60);

    // RenderWithShader sends neither message; Render from OnPostRender warns once and returns.
    gMessages.clear();
    // The second argument is the replacement shader; passing one is what keeps both messages from
    // being sent.
    camera.Render(2, NewShader(ColorShader("Any", "(1, 1, 1, 1)", "Geometry")), "");
    EXPECT_TRUE(gMessages.empty());
    ConsoleCapture capture;
    RenderMessageListener::gRenderFromPost = true;
    // The outer render reaches OnPost, which calls Render on the same camera. That inner call must
    // return before it sends its own "pre".
    camera.Render(2, nullptr, "");
    RenderMessageListener::gRenderFromPost = false;
    // Two entries, not four: the outer render completed and the inner one sent nothing.
    EXPECT_EQ(gMessages, (std::vector<std::string>{"pre", "post"}));
    const std::string logged = capture.Text();
    const size_t warning = logged.find("Attempting to render");
    EXPECT_NE(warning, std::string::npos);
    // Searching on from just past the first hit finds a second warning, if there was one.
    EXPECT_EQ(logged.find("Attempting to render", warning + 1), std::string::npos) << logged;
    EXPECT_NE(capture.Text().find("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                                  "(Camear.CopyFrom) if you wish to do this."),
              std::string::npos);
}

TEST_F(RenderLoopTest, ClearFlagsAndTheCameraShaderValues)
{
    TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    // Listed with the world's objects, which hands its destruction to the world.
    world.objects.push_back(time);
    // The slot is where the camera's time values come from, so it must be filled before the first
    // render below.
    SetManagerSlot(ManagerContext::kTimeManager, time);
    time->SetCaptureFramerate(1000); // dt 0.001 clamps to 0.005
    time->Update();
    time->Update();

    Camera& first = MakeCamera(Vector3f(0, 0, -5));
    first.SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    RenderFrame();
    ExpectPixel(ReadPixel(10, 10), 255, 0, 0, "solid colour");
    // The background turns green here, so a colour clear would show; red can only be what the
    // previous frame left on the surface.
    for (int flags : {kClearDepthOnly, kClearNothing})
    {
        first.SetClearFlags(flags);
        first.SetBackgroundColor(ColorRGBAf(0, 1, 0, 1));
        RenderFrame();
        ExpectPixel(ReadPixel(10, 10), 255, 0, 0, "clear flags 3 and 4 keep the colour");
    }

    first.SetNear(0.5f);
    first.SetFar(100.0f);
    RenderFrame();
    // With near 0.5 and far 100, y and z are the two planes and w is 1 / far = 0.01.
    const Vector4f projection = BuiltinVector("_ProjectionParams");
    EXPECT_FLOAT_EQ(projection.x, 1.0f);
    EXPECT_FLOAT_EQ(projection.y, 0.5f);
    EXPECT_FLOAT_EQ(projection.z, 100.0f);
    EXPECT_FLOAT_EQ(projection.w, 0.01f);
    // Far / near = 200: x = 1 - 200 = -199 and y = 200, then z and w are the same two divided by
    // far, -1.99 and 2.
    const Vector4f zBuffer = BuiltinVector("_ZBufferParams");
    EXPECT_FLOAT_EQ(zBuffer.x, -199.0f);
    EXPECT_FLOAT_EQ(zBuffer.y, 200.0f);
    EXPECT_FLOAT_EQ(zBuffer.z, -1.99f);
    EXPECT_FLOAT_EQ(zBuffer.w, 2.0f);
    const float t = float(time->GetCurTime());
    // Time in four speeds; the slowest, t / 20, and the fastest, 3t, are checked.
    const Vector4f times = BuiltinVector("_Time");
    EXPECT_FLOAT_EQ(times.x, t / 20.0f);
    EXPECT_FLOAT_EQ(times.w, 3.0f * t);
    // The clamped step of 0.005 and its inverse, 1 / 0.005 = 200.
    const Vector4f delta = BuiltinVector("ilvar_DeltaTime");
    EXPECT_FLOAT_EQ(delta.x, 0.005f);
    EXPECT_FLOAT_EQ(delta.y, 200.0f);
    const Vector4f screen = BuiltinVector("_ScreenParams");
    EXPECT_FLOAT_EQ(screen.x, 64.0f);
    // One plus the size of a pixel as a fraction of the width of 64.
    EXPECT_FLOAT_EQ(screen.z, 1.0f + 1.0f / 64.0f);
    const Vector4f cameraPosition = BuiltinVector("_WorldSpaceCameraPos");
    EXPECT_FLOAT_EQ(cameraPosition.z, -5.0f);
    EXPECT_FLOAT_EQ(BuiltinVector("_SinTime").w, std::sin(t));
    // Every frustum plane, in the order the planes are extracted.
    Plane planes[kPlaneFrustumNum];
    // Worked out again from the camera's own matrix, so the test checks that the planes arrive in
    // the right parameters, not how they are computed.
    ExtractProjectionPlanes(first.GetWorldToClipMatrix(), planes);
    // Listed in the order ExtractProjectionPlanes fills its array, because both are read with the
    // same index below.
    const char* planeNames[kPlaneFrustumNum] = {"ilvar_CameraWorldClipPlanes0", "ilvar_CameraWorldClipPlanes1", "ilvar_CameraWorldClipPlanes2",
                                                "ilvar_CameraWorldClipPlanes3", "ilvar_CameraWorldClipPlanes4", "ilvar_CameraWorldClipPlanes5"};
    for (int i = 0; i < kPlaneFrustumNum; ++i)
    {
        const Vector4f plane = BuiltinVector(planeNames[i]);
        EXPECT_FLOAT_EQ(plane.z, planes[i].normal.z) << planeNames[i];
        EXPECT_FLOAT_EQ(plane.w, planes[i].distance) << planeNames[i];
    }
    // The world destroys the time manager later on; a slot still holding it would then point at a
    // dead object.
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);

    // Depth texture mode 1 on a device without the depth format: no soft particles keyword.
    const bool depthFormat = gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth];
    // The capabilities are global and outlive the test, so the value saved above is put back right
    // after the frame, before the check.
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = false;
    // Quality and camera both ask for the feature, which leaves the absent depth format as the
    // reason for the keyword staying off.
    gQuality.softParticles = true;
    first.SetDepthTextureMode(1);
    RenderFrame();
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = depthFormat;
    EXPECT_FALSE(gShaderKeywords.IsEnabled(ShaderKeywords::GetKeywordIndex("SOFTPARTICLES_ON")));
}

TEST_F(RenderLoopTest, TheRenderingPathFollowsTheDeviceCapabilities)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    // Both capabilities are overwritten by the cases below and restored after the loop, as other
    // tests share them.
    const int level = gGraphicsCaps.shaderLevel;
    const bool glsl = gGraphicsCaps.hasGLSL;
    struct Case
    {
        int path, shaderLevel;
        bool hasGLSL;
        int expected;
    };
    // With shader level 30 and GLSL, path 0 stays 0 while -1, 1 and 2 come out as 1. Without GLSL,
    // or at shader level 10, paths 1 and 2 drop to 0.
    const Case cases[] = {{-1, 30, true, 1}, {0, 30, true, 0}, {1, 30, true, 1}, {2, 30, true, 1},
                          {1, 30, false, 0}, {1, 10, true, 0}, {2, 30, false, 0}};
    for (const Case& c : cases)
    {
        camera.SetRenderingPath(c.path);
        gGraphicsCaps.shaderLevel = c.shaderLevel;
        gGraphicsCaps.hasGLSL = c.hasGLSL;
        EXPECT_EQ(camera.CalculateRenderingPath(), c.expected) << c.path << " " << c.shaderLevel << " " << c.hasGLSL;
    }
    gGraphicsCaps.shaderLevel = level;
    gGraphicsCaps.hasGLSL = glsl;
    // The camera still asks for path 2 from the last case; with the real capabilities back, that
    // comes out as 1.
    EXPECT_EQ(camera.CalculateRenderingPath(), 1) << "the OpenGL ES 2.0 device renders forward";
}

TEST_F(RenderLoopTest, CubeMapRendersRefuseWrongTargetsAndRestoreTheCamera)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, 0));
    // Set by hand so that values changed for rendering the faces and not put back would be
    // noticed.
    camera.SetFov(50);
    camera.SetAspect(1.5f);
    ConsoleCapture capture;
    RenderTexture* flat = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
    world.objects.push_back(flat);
    // 63 has the lowest six bits set, one for each face; the target is refused for being flat,
    // whatever the mask.
    EXPECT_FALSE(camera.RenderToCubemapRT(flat, 63));
    EXPECT_NE(capture.Text().find("Render texture must be a cubemap"), std::string::npos);
    Cubemap* cubemap = static_cast<Cubemap*>(Object::CreateByClassID(ClassID(Cubemap)));
    world.objects.push_back(cubemap);
    cubemap->Reset();
    // Six faces, so the shape is right and the RGBA32 format is what gets it refused.
    cubemap->InitTexture(16, 16, kTexFormatRGBA32, 0, 6);
    EXPECT_FALSE(camera.RenderToCubemapTexture(cubemap, 63));
    EXPECT_NE(capture.Text().find("Unsupported cubemap format - needs to be ARGB32 or RGB24"), std::string::npos);

    RenderTexture* cube = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
    world.objects.push_back(cube);
    cube->SetDimension(kTexDimCUBE);
    cube->SetWidth(16);
    cube->SetHeight(16);
    gMessages.clear();
    // An empty mask is no error: the call succeeds with no face drawn and therefore no message
    // sent.
    EXPECT_TRUE(camera.RenderToCubemapRT(cube, 0));
    EXPECT_TRUE(gMessages.empty());
    EXPECT_FLOAT_EQ(camera.GetFov(), 50.0f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
    // SetAspect made the aspect explicit, and it must stay so; the view matrix was not set by hand
    // and must still follow the transform.
    EXPECT_FALSE(camera.IsImplicitAspect());
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix());
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    // Bits 0 and 5 pick two faces. Each face is a full render with its own "pre" and "post", which
    // makes four messages.
    EXPECT_TRUE(camera.RenderToCubemapRT(cube, 1 | 32));
    EXPECT_EQ(gMessages, (std::vector<std::string>{"pre", "post", "pre", "post"}));
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
}

TEST_F(RenderLoopTest, TheForwardPassFilter)
{
    struct Case
    {
        // The bits a pass requires must be present in the available ones: 1 against 0 is turned
        // down, 1 against 1 goes through.
        UInt32 available, required;
        int type;
        bool lightmapped, rgbm, fallback, pixelLights, expected;
    };
    // Without fallback, types 0 and 4 pass, type 5 passes when pixel lights are on, and types 1
    // and 8 do not. With fallback, type 1 stands for objects without a lightmap, 2 for lightmapped
    // ones without rgbm and 3 for lightmapped ones with it; type 0 passes, and 4 no longer does.
    const Case cases[] = {
        {0, 0, 0, false, false, false, false, true},  {0, 0, 4, false, false, false, false, true},
        {0, 0, 5, false, false, false, false, false}, {0, 0, 5, false, false, false, true, true},
        {0, 0, 1, false, false, false, false, false}, {0, 0, 8, false, false, false, true, false},
        {0, 1, 4, false, false, false, false, false}, {1, 1, 4, false, false, false, false, true},
        {0, 0, 0, false, false, true, false, true},   {0, 0, 1, false, false, true, false, true},
        {0, 0, 1, true, false, true, false, false},   {0, 0, 2, true, false, true, false, true},
        {0, 0, 2, true, true, true, false, false},    {0, 0, 3, true, true, true, false, true},
        {0, 0, 3, false, true, true, false, false},   {0, 0, 4, false, false, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRenderForwardPass(c.available, c.required, c.type, c.lightmapped, c.rgbm, c.fallback, c.pixelLights), c.expected)
            << "type " << c.type << " required " << c.required << " lightmapped " << c.lightmapped << " rgbm " << c.rgbm
            << " fallback " << c.fallback << " pixel lights " << c.pixelLights;
}

TEST_F(RenderLoopTest, ForwardComparatorsAndDrawStateRuns)
{
    Shader* shader = NewShader(ColorShader("S", "(1, 1, 1, 1)", "Geometry"));
    Material* material = NewMaterial(shader);
    // Same queue, material and shader throughout, which leaves distance, static batch and position
    // in the queue to decide the comparisons.
    auto entry = [&](float distance, int batch) {
        RenderQueueEntry e;
        e.material = material;
        e.shader = shader;
        e.queue = 2000;
        e.sortDistance = distance;
        e.staticBatchIndex = batch;
        return e;
    };
    // Opaque: nearer (larger) first; transparent: farther first; static batch index descending;
    // equal keys by entry.
    const RenderQueue queue = {entry(-10, 0), entry(-2, 0), entry(-2, 0), entry(-5, 7), entry(-5, 9)};
    // A pass refers to its queue entry by index, so the numbers below are positions in the queue
    // above.
    auto pass = [](UInt32 index) { return ForwardPassEntry{index, kForwardPassFirstBit}; };
    EXPECT_TRUE(ForwardOpaqueLess(queue, pass(1), pass(0)));
    // Tested both ways round, since a comparator that answers true for both orders is not valid
    // for sorting.
    EXPECT_FALSE(ForwardOpaqueLess(queue, pass(0), pass(1)));
    EXPECT_TRUE(ForwardTransparentLess(queue, pass(0), pass(1)));
    // Entries 1 and 2 have equal keys. Falling back on the entry index gives them a fixed order,
    // so sorting does not depend on how they arrived.
    EXPECT_TRUE(ForwardOpaqueLess(queue, pass(1), pass(2)));
    EXPECT_FALSE(ForwardOpaqueLess(queue, pass(2), pass(1)));
    EXPECT_TRUE(ForwardTransparentLess(queue, pass(1), pass(2)));
    EXPECT_TRUE(ForwardOpaqueLess(queue, pass(4), pass(3)));
    // Entry 4 is farther than entry 1, -5 against -2, and still goes first: the static batch
    // outranks the distance.
    EXPECT_TRUE(ForwardOpaqueLess(queue, pass(4), pass(1))) << "a static batch before unbatched ones";
    // Entry 0 is the farthest of all, yet the first-pass bit puts it ahead of the nearer entry 1.
    EXPECT_TRUE(ForwardOpaqueLess(queue, ForwardPassEntry{0, kForwardPassFirstBit}, ForwardPassEntry{1, 0})) << "first passes first";

    // The packed opaque sort gives the comparator's order: over entries that differ in every key
    // (queues, first bit, lightmaps, static batches of both signs, slots, two shaders and materials,
    // pass indices, distances with both zeros and negative ones), and over entries that share all
    // keys before the pass index (a shorter comparison).
    {
        Shader* other = NewShader(ColorShader("T", "(1, 1, 1, 1)", "Geometry"));
        Material* otherMaterial = NewMaterial(other);
        // Zero and negative zero differ in their bits but compare equal as floats, so a packed key
        // has to make them tie; otherwise the later keys would not get to decide.
        const float distances[] = {-3.5f, 0.0f, -0.0f, 2.0f, -1e30f, 7.25f};
        // Zero is listed twice, so unbatched entries come up more often; -2 checks that a negative
        // index keeps its place in the packed form.
        const int batches[] = {0, 0, 3, 9, -2};
        // Shared keys also in reverse entry order (Prepare hands them over in entry order).
        for (const int mode : {0, 1, 2})
        {
            const bool mixedKeys = mode == 0;
            SCOPED_TRACE(mode == 0 ? "mixed keys" : mode == 1 ? "shared keys" : "shared keys, reversed");
            RenderQueue mixed;
            std::vector<ForwardPassEntry> passes;
            // A fixed seed gives the same entries on each run, so a failure can be repeated.
            UInt32 seed = 12345u;
            auto next = [&seed](UInt32 range) {
                seed = seed * 1664525u + 1013904223u;
                // The low bits of such a generator repeat after short periods, so they are shifted
                // out before the remainder is taken.
                return (seed >> 8) % range;
            };
            for (UInt32 i = 0; i < 400; ++i)
            {
                RenderQueueEntry e = entry(distances[next(6)], mixedKeys ? batches[next(5)] : 0);
                if (mixedKeys)
                {
                    // Half the entries take 2000 outright and the rest draw from 1999 to 2001,
                    // which leaves many ties for the later keys to settle.
                    e.queue = SInt16(next(2) == 0 ? 2000 : 1999 + int(next(3)));
                    e.lightmapIndex = UInt16(next(3) == 0 ? 255 : next(2));
                    e.materialIndex = UInt16(next(3));
                    e.shader = next(2) == 0 ? shader : other;
                    e.material = next(2) == 0 ? material : otherMaterial;
                }
                mixed.push_back(e);
                // Mixed entries get one to three passes. Each pass word holds a random index from
                // 0 to 3, and the first pass of an entry also carries the first bit.
                const int passCount = mixedKeys ? 1 + int(next(3)) : 1;
                for (int p = 0; p < passCount; ++p)
                    passes.push_back(ForwardPassEntry{i, UInt32(next(4)) | (p == 0 ? UInt32(kForwardPassFirstBit) : 0u)});
            }
            // The comparator ends on the entry index, so reversed input must give the same result;
            // a sort that merely kept the input order of equal keys would fail here.
            if (mode == 2)
                std::reverse(passes.begin(), passes.end());
            // The reference: a copy sorted with the comparator itself. Two passes of one entry may
            // have the same word; they are then identical, so their order cannot matter.
            std::vector<ForwardPassEntry> expected = passes;
            std::sort(expected.begin(), expected.end(),
                      [&mixed](const ForwardPassEntry& x, const ForwardPassEntry& y) { return ForwardOpaqueLess(mixed, x, y); });
            ForwardOpaqueSortScratch scratch;
            SortForwardOpaquePasses(mixed, passes, scratch);
            ASSERT_EQ(passes.size(), expected.size());
            for (size_t i = 0; i < passes.size(); ++i)
                ASSERT_TRUE(passes[i].entryIndex == expected[i].entryIndex && passes[i].passWord == expected[i].passWord) << "at " << i;
        }
    }

    // LOD fades 0.05 apart share a run, 0.07 apart do not; no light block never matches.
    ForwardLightsBlock block = {};
    // Every field is filled in, and the light block is a real one, so that the pairs below differ
    // in one field at a time.
    ForwardDrawState a;
    a.rendererType = 1;
    a.transformType = 0;
    a.material = material;
    a.shader = shader;
    a.subShaderIndex = 0;
    a.passType = 4;
    a.passIndex = 0;
    a.lights = &block;
    a.lodFade = 0.5f;
    ForwardDrawState b = a;
    b.lodFade = 0.55f;
    EXPECT_TRUE(ForwardDrawState::Equals(a, b));
    b.lodFade = 0.57f;
    EXPECT_FALSE(ForwardDrawState::Equals(a, b));
    // Copied afresh, so the changed fade does not hide the effect of the light block.
    b = a;
    b.lights = nullptr;
    EXPECT_FALSE(ForwardDrawState::Equals(a, b));
    // Shows that the refusals above come from the altered field and not from something in the
    // state that could not match even itself.
    EXPECT_TRUE(ForwardDrawState::Equals(a, a));
}

TEST_F(RenderLoopTest, ObjectsLitAlikeByDirectionalLightsShareOneLightBlock)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    Material* material = NewMaterial(NewShader("Shader \"LitShare\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } } }"));
    MeshRenderer& left = MakeQuadRenderer(Vector3f(-2, 0, 0), Vector3f(1, 1, 1), {material});
    MeshRenderer& middle = MakeQuadRenderer(Vector3f(0, 0, 0), Vector3f(1, 1, 1), {material});
    MeshRenderer& right = MakeQuadRenderer(Vector3f(2, 0, 0), Vector3f(1, 1, 1), {material});
    // The sun does not light layer 8.
    right.GetGameObject()->SetLayer(8);
    GameObject* sunObject = CreateGameObject("Sun", {"Transform", "Light"});
    world.gameObjects.push_back(sunObject);
    Light& sun = *sunObject->QueryComponent<Light>();
    sun.SetType(kLightDirectional);
    // Clears bit 8 and leaves the other layers lit.
    sun.SetCullingMask(~(1u << 8));
    // The frame fills the queue and the cull data that the calls by hand below take over.
    RenderFrame();
    CameraRenderLoop& loop = camera.GetRenderLoop();
    ForwardRenderLoop& forward = camera.GetRenderLoop().GetForwardLoop();
    // A copy, so that reordering it leaves the loop's own queue as it was.
    RenderQueue opaque = loop.GetOpaqueQueue();
    ASSERT_EQ(opaque.size(), 3u);
    // Keep the layer-8 object last, so the first two are neighbours.
    std::stable_partition(opaque.begin(), opaque.end(), [&right](const RenderQueueEntry& e) { return e.node->renderer != &right; });
    // Light blocks are found by position in the queue given to Prepare, so this holds after a
    // Prepare and as long as the copy is not reordered since.
    auto blockOf = [&](MeshRenderer& renderer) -> const ForwardLightsBlock* {
        for (size_t i = 0; i < opaque.size(); ++i)
            if (opaque[i].node->renderer == &renderer)
                return forward.GetLightBlock(i);
        return nullptr;
    };

    // The lights are culled against the frame's cull data, and Prepare has to run between the two
    // calls because it asks for the lights of each object.
    GetLightManager().BeginCulling(loop.GetShadowCullData());
    forward.Prepare(loop, opaque, true, false);
    GetLightManager().EndCulling();
    // Two null pointers would pass the comparison below, and the block is read right after it.
    ASSERT_NE(blockOf(left), nullptr);
    EXPECT_EQ(blockOf(left), blockOf(middle)) << "lit alike: one block";
    EXPECT_EQ(blockOf(left)->mainLight, &sun);
    ASSERT_NE(blockOf(right), blockOf(middle)) << "another layer: its own block";
    // The object still has a block of its own, but the sun's mask leaves it without a main light.
    EXPECT_EQ(blockOf(right)->mainLight, nullptr);

    // A point light near the left object: every object gets its own block, lit by where it is.
    GameObject* lampObject = CreateGameObject("Lamp", {"Transform", "Light"});
    world.gameObjects.push_back(lampObject);
    lampObject->QueryComponent<Transform>()->SetPosition(Vector3f(-2, 0, -1));
    Light& lamp = *lampObject->QueryComponent<Light>();
    lamp.SetType(kLightPoint);
    // The lamp is 1 away from the left quad's centre, within 1.4. The nearest edge of the middle
    // quad is at x = -0.5, which is sqrt(1.5 x 1.5 + 1) = 1.8 away, so out of reach.
    lamp.SetRange(1.4f);
    // Culling starts over because the lamp did not exist during the first round.
    GetLightManager().BeginCulling(loop.GetShadowCullData());
    forward.Prepare(loop, opaque, true, false);
    GetLightManager().EndCulling();
    EXPECT_NE(blockOf(left), blockOf(middle));
    EXPECT_EQ(blockOf(left)->mainLight, &sun);
    EXPECT_EQ(blockOf(middle)->mainLight, &sun);
    // The main light is not part of this count: the middle object has the sun as its main light
    // and still counts 0.
    EXPECT_EQ(blockOf(left)->GetLightCount(), 1) << "the lamp reaches the left object";
    EXPECT_EQ(blockOf(middle)->GetLightCount(), 0) << "and not the middle one";
}

TEST_F(RenderLoopTest, RunsOfEqualStatesAndTheBasePassValues)
{
    Camera& camera = MakeCamera(Vector3f(0, 0, -5));
    Shader* lit = NewShader("Shader \"LitTest\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } } }");
    Shader* twoPass = NewShader("Shader \"TwoPass\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Color (1, 1, 1, 1) } "
                                "Pass { Tags { \"LightMode\" = \"Always\" } Color (1, 1, 1, 1) } } }");
    Material* material = NewMaterial(lit);
    MeshRenderer& a = MakeQuadRenderer(Vector3f(-1, 0, 0), Vector3f(1, 1, 1), {material});
    MakeQuadRenderer(Vector3f(1, 0, 0), Vector3f(1, 1, 1), {material});
    RenderFrame();
    ForwardRenderLoop& forward = camera.GetRenderLoop().GetForwardLoop();
    // The last range drawn is the (empty) transparent one: draw the opaque one again by hand.
    CameraRenderLoop& loop = camera.GetRenderLoop();
    // A copy, since its materials and shaders are swapped further down.
    RenderQueue opaque = loop.GetOpaqueQueue();
    ASSERT_EQ(opaque.size(), 2u);
    forward.Prepare(loop, opaque, true, false);
    // The two draws agree in material, shader, pass and lights and differ in their transform,
    // which does not break a run.
    EXPECT_EQ(forward.GetStateChangeCount(), 1) << "two equal draws share one set-up";

    // No lights: c0 = ambient x 3.5449078, seen as ilvar_SHAr.w = c0 / (2 sqrt(pi)); no light colour.
    const ForwardLightsBlock* block = forward.GetLightBlock(0);
    ASSERT_NE(block, nullptr);
    // 3.5449078 is 2 sqrt(pi). Red is stored as 0.2 x 3.5449 = 0.709, and dividing by the same
    // factor gives back the 0.2 expected in ilvar_SHAr.w.
    EXPECT_NEAR(block->sh[0], 0.2f * 3.5449078f, 1e-5f);
    EXPECT_NEAR(block->sh[1], 0.3f * 3.5449078f, 1e-5f);
    EXPECT_NEAR(block->sh[2], 0.4f * 3.5449078f, 1e-5f);
    EXPECT_EQ(block->mainLight, nullptr);
    EXPECT_NEAR(BuiltinVector("ilvar_SHAr").w, 0.2f, 1e-5f);
    EXPECT_NEAR(BuiltinVector("ilvar_SHAb").w, 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(BuiltinVector("_LightColor0").x, 0.0f);

    // A directional light becomes the base pass's main light: its direction and colour.
    {
        GameObject* lightObject = CreateGameObject("Sun", {"Transform", "Light"});
        world.gameObjects.push_back(lightObject);
        // A quarter turn about y: the light's z axis, along which it shines, now points to +x, so
        // the direction towards it is (-1, 0, 0).
        lightObject->QueryComponent<Transform>()->SetRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
        Light& sun = *lightObject->QueryComponent<Light>();
        sun.SetType(kLightDirectional);
        sun.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
        sun.SetIntensity(0.5f);
        GetLightManager().BeginCulling(loop.GetShadowCullData());
        forward.Prepare(loop, opaque, true, false);
        GetLightManager().EndCulling();
        ASSERT_EQ(forward.GetLightBlock(0)->mainLight, &sun);
        const Vector4f direction = BuiltinVector("_WorldSpaceLightPos0");
        EXPECT_NEAR(direction.x, -1.0f, 1e-5f) << "towards the light: its -z axis";
        EXPECT_NEAR(direction.z, 0.0f, 1e-5f);
        // Zero in w marks a direction; there is no position to speak of for a directional light.
        EXPECT_FLOAT_EQ(direction.w, 0.0f);
        const Vector4f color = BuiltinVector("_LightColor0");
        EXPECT_NEAR(color.x, sun.GetFinalColor().r, 1e-5f);
        EXPECT_NEAR(color.y, sun.GetFinalColor().g, 1e-5f);
        // Rules out that the two comparisons above passed because both sides were black.
        EXPECT_GT(color.x, 0.0f);
        DestroyGameObjectHierarchy(*lightObject);
        // It was the last object added. Left on the list, it would be destroyed a second time
        // together with the world.
        world.gameObjects.pop_back();
    }

    // A property block breaks the run before and after.
    MaterialPropertyBlock block1;
    // The shader does not use this name; having a block at all is enough to keep a renderer out of
    // a run.
    block1.AddFloat(FastPropertyName("_Any"), 1.0f);
    a.SetPropertyBlock(block1);
    forward.Prepare(loop, opaque, true, false);
    EXPECT_EQ(forward.GetStateChangeCount(), 2);
    // Removed so that the count of 4 below is due to the passes alone.
    a.ClearPropertyBlock();

    // Two applicable passes of an unbatched renderer never join a run.
    Material* multi = NewMaterial(twoPass);
    // Prepare works from the queue entries, so changing the copy is enough and the renderers keep
    // their own material.
    for (RenderQueueEntry& e : opaque)
    {
        e.material = multi;
        e.shader = twoPass;
    }
    forward.Prepare(loop, opaque, true, false);
    // Two entries with two passes each make four, and each pass needs a set-up of its own.
    EXPECT_EQ(forward.GetPasses().size(), 4u);
    EXPECT_EQ(forward.GetStateChangeCount(), 4);
    for (const ForwardPassEntry& p : forward.GetPasses())
        EXPECT_NE(p.passWord & kForwardPassMultiBit, 0u);

    // A shader without forward or vertex-lit subshader draws nothing.
    Shader* none = NewShader("Shader \"OnlyShadows\" { SubShader { Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Color (1, 1, 1, 1) } } }");
    // Only the shader changes here; its single pass is for shadow casting, which the forward loop
    // has no use for.
    for (RenderQueueEntry& e : opaque)
        e.shader = none;
    forward.Prepare(loop, opaque, true, false);
    EXPECT_TRUE(forward.GetPasses().empty());
}

// A renderer's property block reaches fixed-function passes through the names their subshader uses.
TEST_F(RenderLoopTest, PropertyBlocksSetTheNamesTheSubshaderUsesOnTheMaterial)
{
    MakeCamera(Vector3f(0, 0, -5));
    // The default tint is red and the block's is green, so the pixel tells which of the two was
    // drawn.
    Shader* tinted = NewShader("Shader \"Tinted\" { Properties { _Tint (\"Tint\", Color) = (1, 0, 0, 1) } "
                               "SubShader { Pass { Cull Off Color [_Tint] } } }");
    Material* material = NewMaterial(tinted);
    MeshRenderer& renderer = MakeQuadRenderer(Vector3f(0, 0, 0), Vector3f(3, 3, 1), {material});
    EXPECT_FALSE(renderer.ApplyCustomProperties(*material, tinted, 0)) << "no block";

    MaterialPropertyBlock block;
    block.AddColor(FastPropertyName("_Tint"), ColorRGBAf(0, 1, 0, 1));
    block.AddFloat(FastPropertyName("_Unused"), 7.0f);
    block.AddFloat(FastPropertyName("_Tint"), 0.5f); // a second record of the name replaces the first
    // The order matters: the last record of the name wins, so the colour has to be added again
    // after the float.
    block.AddColor(FastPropertyName("_Tint"), ColorRGBAf(0, 1, 0, 1));
    renderer.SetPropertyBlock(block);
    RenderFrame();
    ExpectPixel(ReadPixel(32, 32), 0, 255, 0, "the block's tint, not the material's");
    // The pass reads _Tint and nothing else, so the 7 in the block is not copied.
    EXPECT_FLOAT_EQ(material->GetFloat(FastPropertyName("_Unused")), 0.0f) << "names the passes never read stay off the material";

    // A subshader index the shader does not have copies nothing but still counts as a block.
    material->SetColor(FastPropertyName("_Tint"), ColorRGBAf(1, 0, 0, 1));
    // Drawing had left the block's green on the material, so it was set back to red above; had
    // index 5 copied anything, the tint would be green again. The result says that a block exists,
    // not that values were copied.
    EXPECT_TRUE(renderer.ApplyCustomProperties(*material, tinted, 5));
    EXPECT_EQ(material->GetColor(FastPropertyName("_Tint")), ColorRGBAf(1, 0, 0, 1));
}

TEST_F(RenderLoopTest, WarmupCountsEachProgramVariantOnceAndAlikeTwice)
{
    // One pass with three variants of its program, for the keywords A, B and C, so it adds three
    // combinations to the count.
    NewShader("Shader \"Variants\" { SubShader { Pass { Program \"vp\" { "
              "SubProgram \"gles \" { Keywords { \"A\" } \"!!GLES\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
              "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n\" } "
              "SubProgram \"gles \" { Keywords { \"B\" } \"!!GLES\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
              "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n\" } "
              "SubProgram \"gles \" { Keywords { \"C\" } \"!!GLES\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n"
              "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0); }\n#endif\n\" } } } } }");
    NewShader(ColorShader("Plain", "(1, 1, 1, 1)", "Geometry"));
    // The second run must report the same numbers, so having warmed the programs up before does
    // not lower the count.
    for (int run = 0; run < 2; ++run)
    {
        // A capture for each run, so the text of the first cannot satisfy the checks of the
        // second.
        ConsoleCapture capture;
        WarmupAllShaders();
        const std::string text = capture.Text();
        EXPECT_NE(text.find("Shader warmup: "), std::string::npos) << text;
        // The two shaders of the test, and the shared error shader when one was made.
        const bool withDefault = text.find("Shader warmup: 3 shaders") != std::string::npos;
        // Three variants and the single plain shader make 4 combinations from 2 shaders; the error
        // shader, when present, adds one to both numbers.
        EXPECT_NE(text.find(withDefault ? "Shader warmup: 3 shaders 5 combinations" : "Shader warmup: 2 shaders 4 combinations"),
                  std::string::npos)
            << text;
    }
}
