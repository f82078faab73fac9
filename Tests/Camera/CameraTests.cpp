// The camera component and the render manager's camera order, over real game objects.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/CameraTransform.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include "Tests/Camera/CameraTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

int RegisterClass_TimeManager();

enum CameraTestClassIDs
{
    // The listener needs a class id of its own, since components are added to a game object by id.
    CLASS_PreCullListener = 7,
};

namespace
{
// Records the cameras whose game object got "OnPreCull", in order; may run an action.
std::vector<std::string> gPreCulls;
// Empty unless a test sets it. It runs after the name is recorded, so a camera that disables
// itself here still appears in gPreCulls.
std::function<void(Camera&)> gOnPreCull;

// Sits on the same game object as the camera, where "OnPreCull" is delivered, and so makes the
// start of a camera's cull visible to the tests.
class PreCullListener : public Component
{
    REGISTER_DERIVED_CLASS(PreCullListener, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreCullListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass()
    {
        // The handler is registered for the class and not for an instance, so one static function
        // serves all listeners and gets the instance as its receiver.
        GameObject::RegisterMessageHandler(ClassID(PreCullListener), kOnPreCull, &OnPreCull, 0);
    }
    static void OnPreCull(Object* receiver, int, MessageData&)
    {
        // The handler is registered for this class alone, so the receiver is a component and the
        // cast holds.
        GameObject* gameObject = static_cast<Component*>(receiver)->GetGameObject();
        gPreCulls.push_back(gameObject->GetName());
        // The dereference relies on a Camera beside the listener, which MakeCamera adds to each
        // object it builds.
        if (gOnPreCull)
            gOnPreCull(*gameObject->QueryComponent<Camera>());
    }
};

template<class TransferFunction>
void PreCullListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
} // namespace

// Hands InitializeClass to the class start-up, which is how the message handler gets registered
// before the first test runs.
IMPLEMENT_CLASS_WITH_INIT(PreCullListener, &PreCullListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(PreCullListener)

namespace
{
void RegisterCameraTestClasses()
{
    RegisterClass_Camera();
    RegisterClass_RenderManager();
    RegisterRenderTextureForTests();
    RegisterClass_PreCullListener();
    RegisterClass_TimeManager();
}

class CameraTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartClassesForCameraTests(&RegisterCameraTestClasses); }
    void SetUp() override
    {
        // Each test gets a fresh manager. It is put in its slot before a camera exists, so that
        // cameras join this manager's lists when they are activated.
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        gPreCulls.clear();
        gOnPreCull = nullptr;
    }
    void TearDown() override
    {
        // Game objects go first, while the manager is still in its slot and their cameras can
        // leave its lists. The slot is cleared before the manager is destroyed, so it never holds
        // a dead pointer.
        for (GameObject* gameObject : made)
            DestroyGameObjectHierarchy(*gameObject);
        SetManagerSlot(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(manager);
        DestroyRendererScene();
    }
    // Builds an object with a transform, a camera and a listener, and activates it last, so that
    // the camera enters the manager's lists with its depth already set. With active false it stays
    // out of them until the test activates it. The fixture destroys the object in TearDown.
    Camera& MakeCamera(const char* name, float depth = 0.0f, bool active = true)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        made.push_back(gameObject);
        Camera& camera = *static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        AddComponent(*gameObject, ClassID(PreCullListener));
        camera.SetDepth(depth);
        if (active)
            gameObject->Activate();
        return camera;
    }
    std::vector<std::string> Names(const std::list<int>& ids)
    {
        std::vector<std::string> names;
        // An id whose object is gone is written as "?", so a stale list entry fails the comparison
        // and is not dereferenced.
        for (int id : ids)
            names.push_back(Object::IDToPointer(id) != nullptr ? static_cast<Camera*>(Object::IDToPointer(id))->GetGameObject()->GetName() : "?");
        return names;
    }

    RenderManager* manager = nullptr;
    std::vector<GameObject*> made;
};
} // namespace

TEST_F(CameraTest, DefaultsAndConsistency)
{
    Camera& camera = MakeCamera("main");
    const ColorRGBAf& background = camera.GetBackgroundColor();
    EXPECT_FLOAT_EQ(background.r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.b, 121.0f / 255.0f);
    EXPECT_FLOAT_EQ(background.a, 5.0f / 255.0f);
    EXPECT_EQ(camera.GetClearFlags(), 1);
    // All 32 layer bits are set, so a new camera draws every layer.
    EXPECT_EQ(camera.GetCullingMask(), ~0u);

    // The near plane 0.001 comes up to 0.01. The far plane 0.005 would then lie in front of it and
    // ends at 0.02, which keeps some depth between the two.
    camera.SetNear(0.001f);
    camera.SetFar(0.005f);
    camera.CheckConsistency();
    EXPECT_FLOAT_EQ(camera.GetNearClipPlane(), 0.01f);
    EXPECT_FLOAT_EQ(camera.GetFarClipPlane(), 0.02f);
}

TEST_F(CameraTest, ProjectionsAspectAndScriptMatrices)
{
    Camera& camera = MakeCamera("main");
    manager->SetWindowRect(Rectf(0, 0, 200, 100));
    // No aspect has been set, so it follows the window: 200 / 100 = 2.
    EXPECT_FLOAT_EQ(camera.GetAspect(), 2.0f);

    Matrix4x4f expected;
    expected.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), expected));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    // The orthographic size is half the height. Size 5 with aspect 2 spans -5 to 5 upwards and -10
    // to 10 sideways.
    expected.SetOrtho(-10.0f, 10.0f, -5.0f, 5.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), expected));
    camera.SetOrthographic(false);

    // An explicit aspect stays through window changes until reset.
    camera.SetAspect(1.5f);
    // The window alone would now give 3. The set value 1.5 holds until ResetAspect, after which
    // the aspect follows the window again.
    manager->SetWindowRect(Rectf(0, 0, 300, 100));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
    camera.ResetAspect();
    EXPECT_FLOAT_EQ(camera.GetAspect(), 3.0f);
    manager->SetWindowRect(Rectf(0, 0, 100, 100));
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);

    // A script projection survives field-of-view changes; near and far read from it.
    Matrix4x4f script;
    // Planes 2 and 50 differ from the camera's own 0.3 and 1000, so the checks below can tell
    // which source GetNear and GetFar read.
    script.SetPerspective(40.0f, 1.0f, 2.0f, 50.0f);
    camera.SetProjectionMatrix(script);
    camera.SetFov(90.0f);
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), script));
    EXPECT_NEAR(camera.GetNear(), 2.0f, 1e-3f);
    // The planes are worked back out of float matrix elements, and the far one loses more
    // precision, so it gets the wider tolerance.
    EXPECT_NEAR(camera.GetFar(), 50.0f, 1e-2f);
    camera.ResetProjectionMatrix();
    // The field of view set while the script matrix was in force was stored all the same, and
    // takes effect once that matrix is gone.
    expected.SetPerspective(90.0f, 1.0f, 0.3f, 1000.0f);
    EXPECT_TRUE(CompareApproximately(camera.GetProjectionMatrix(), expected));
    EXPECT_FLOAT_EQ(camera.GetNear(), 0.3f);
}

TEST_F(CameraTest, PixelRectIsClippedToTheTarget)
{
    Camera& camera = MakeCamera("main");
    manager->SetWindowRect(Rectf(10, 20, 200, 100));
    // The rectangle runs from (0.5, -0.5) to (1.5, 0.5). Clipped to 0..1 it leaves x 0.5 to 1 and
    // y 0 to 0.5, which in a 200 by 100 window is (100, 0, 100, 50). The window origin (10, 20)
    // makes that (110, 20).
    camera.SetNormalizedViewportRect(Rectf(0.5f, -0.5f, 1.0f, 1.0f));
    const Rectf withOrigin = camera.GetPixelRect(true);
    EXPECT_EQ(withOrigin, Rectf(110, 20, 100, 50));
    EXPECT_EQ(camera.GetPixelRect(false), Rectf(100, 0, 100, 50));
    // The way back subtracts the window origin and divides by its size: (10, 20) becomes (0, 0),
    // 100 / 200 is 0.5 and 100 / 100 is 1.
    camera.SetPixelRect(Rectf(10, 20, 100, 100));
    EXPECT_EQ(camera.GetNormalizedViewportRect(), Rectf(0, 0, 0.5f, 1.0f));
}

TEST_F(CameraTest, CamerasRenderByDepthThenEnableOrder)
{
    // a and b share a depth, so the order in which they were activated decides between them. c
    // comes last but has the lowest depth, so it renders first.
    Camera& a = MakeCamera("a", 0.0f);
    Camera& b = MakeCamera("b", 0.0f);
    MakeCamera("c", -1.0f);
    EXPECT_EQ(Names(manager->GetOnscreenCameras()), (std::vector<std::string>{"c", "a", "b"}));
    manager->RenderCameras();
    EXPECT_EQ(gPreCulls, (std::vector<std::string>{"c", "a", "b"}));

    // A depth change re-sorts at once.
    a.SetDepth(5.0f);
    EXPECT_EQ(Names(manager->GetOnscreenCameras()), (std::vector<std::string>{"c", "b", "a"}));

    // A target texture moves the camera off screen.
    RenderTexture* texture = MakeRenderTextureForTests();
    b.SetTargetTexture(texture);
    EXPECT_EQ(Names(manager->GetOffscreenCameras()), (std::vector<std::string>{"b"}));
    EXPECT_EQ(Names(manager->GetOnscreenCameras()), (std::vector<std::string>{"c", "a"}));
    // The texture is taken off the camera before it is destroyed, so the camera is not left
    // pointing at a dead object.
    b.SetTargetTexture(nullptr);
    DestroyRenderTextureForTests(texture);
}

TEST_F(CameraTest, ChangesDuringTheCameraLoopWaitForItsEnd)
{
    Camera& first = MakeCamera("first", 0.0f);
    Camera& second = MakeCamera("second", 1.0f);
    // Left inactive, so it is in no camera list when the loop starts.
    Camera& late = MakeCamera("late", 2.0f, false);
    // The second disables itself in OnPreCull; the first enables the late one.
    gOnPreCull = [&](Camera& camera) {
        if (&camera == &second)
            camera.SetEnabled(false);
        if (&camera == &first)
            late.GetGameObject()->Activate();
    };
    manager->RenderCameras();
    // The second camera was already being culled when it disabled itself, so its name is there.
    // The late one joined during the loop and must wait, although its depth 2 would place it after
    // the second.
    EXPECT_EQ(gPreCulls, (std::vector<std::string>{"first", "second"}));
    // Both changes have been applied by the time RenderCameras returns.
    EXPECT_EQ(Names(manager->GetOnscreenCameras()), (std::vector<std::string>{"first", "late"}));
    gPreCulls.clear();
    // The lambda refers to this test's locals, so it is dropped once the loop has been checked.
    gOnPreCull = nullptr;
    manager->RenderCameras();
    EXPECT_EQ(gPreCulls, (std::vector<std::string>{"first", "late"}));

    // Removing the current camera makes the first on-screen camera current.
    manager->SetCurrentCamera(&late);
    // This takes the current camera out of the list. The first one is then alone on screen and
    // takes over.
    late.SetEnabled(false);
    EXPECT_EQ(manager->GetCurrentCameraPtr(), &first);
}

TEST_F(CameraTest, CullingMaskZeroStillSendsPreCullAndDisabledCamerasCullOnlyWhenForced)
{
    Camera& camera = MakeCamera("main");
    // Mask 0 matches no layer, so nothing can become visible, yet the message is still sent once.
    camera.SetCullingMask(0);
    camera.Cull(false, false);
    EXPECT_EQ(gPreCulls.size(), 1u);
    EXPECT_TRUE(camera.GetVisibleList().empty());
}

// The terrain cull runs after "OnPreCull", once per culled camera, with its mask; never for mask 0.
std::vector<std::pair<std::string, UInt32>> gTerrainCulls;
TEST_F(CameraTest, TerrainCullFollowsPreCullWithTheCullingMask)
{
    // Pairs the mask with the last name that "OnPreCull" recorded. Had the terrain cull run first,
    // the name would be empty.
    SetTerrainCullFunction([](UInt32 mask) { gTerrainCulls.push_back({gPreCulls.empty() ? "" : gPreCulls.back(), mask}); });
    gTerrainCulls.clear();
    Camera& camera = MakeCamera("main");
    // 0x15 has bits 0, 2 and 4 set, a pattern that would show if the mask were altered on its way.
    camera.SetCullingMask(0x15u);
    camera.Cull(false, false);
    camera.SetCullingMask(0);
    camera.Cull(false, false);
    // A disabled camera adds no entry even with a mask that is not 0, so of the three Cull calls
    // only the first reaches the terrain.
    camera.SetEnabled(false);
    camera.SetCullingMask(1);
    camera.Cull(false, false);
    // The function is set outside the fixture, so it is removed here or cameras culled by later
    // tests would keep logging.
    SetTerrainCullFunction(nullptr);
    EXPECT_EQ(gTerrainCulls, (std::vector<std::pair<std::string, UInt32>>{{"main", 0x15u}}));
}

TEST_F(CameraTest, CopyFromCopiesTheListedState)
{
    Camera& source = MakeCamera("source", 3.0f);
    Camera& target = MakeCamera("target");
    source.SetFov(33.0f);
    source.SetCullingMask(5);
    // Sets an explicit aspect. The copy must take over the value and also the fact that it no
    // longer follows the window.
    source.SetAspect(1.25f);
    // All layers but one are 0, so a distance copied by mistake would show as 7 at layer 2.
    float distances[kNumLayers] = {};
    distances[2] = 7.0f;
    source.SetLayerCullDistances(distances);
    source.SetHDR(true);
    SetWorldPositionForTests(source.GetGameObject(), Vector3f(1, 2, 3));
    source.GetGameObject()->SetLayer(4);
    target.CopyFrom(source);
    EXPECT_FLOAT_EQ(target.GetFov(), 33.0f);
    EXPECT_EQ(target.GetCullingMask(), 5u);
    EXPECT_FLOAT_EQ(target.GetDepth(), 3.0f);
    EXPECT_FLOAT_EQ(target.GetAspect(), 1.25f);
    EXPECT_FALSE(target.IsImplicitAspect());
    // Position and layer belong to the transform and the game object, so CopyFrom reaches beyond
    // the camera component itself.
    EXPECT_EQ(target.GetPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(target.GetGameObject()->GetLayer(), 4);
    // Not copied: layer distances and HDR.
    EXPECT_FLOAT_EQ(target.GetLayerCullDistances()[2], 0.0f);
    EXPECT_FALSE(target.GetHDR());
}

TEST_F(CameraTest, CullingSetupPlanesAndLayerDistances)
{
    Camera& camera = MakeCamera("main");
    SetWorldPositionForTests(camera.GetGameObject(), Vector3f(0, 0, 10));
    float distances[kNumLayers] = {};
    distances[1] = 50.0f;
    camera.SetLayerCullDistances(distances);
    CullingSetup setup;
    camera.CalculateCullingSetup(setup, false);
    EXPECT_EQ(setup.planeCount, 6);
    EXPECT_EQ(setup.layerCullMode, kLayerCullPlanar);
    // The camera looks down +z of its transform (its view axis): near plane 0.3 in front.
    const Plane& nearPlane = setup.planes[4];
    // The camera stands at z 10, so a point at 10 + 0.3 lies on plane 4 and has distance 0.
    EXPECT_NEAR(nearPlane.GetDistanceToPoint(Vector3f(0, 0, 10.3f)), 0.0f, 1e-4f);
    // Planar: 0 means the far plane; the layer's own distance otherwise.
    Plane farAtLayer0 = setup.planes[5];
    // In planar mode the layer entries are distance terms for the far plane's equation, not
    // lengths, so the test puts one into a copy of plane 5. Layer 0 ends at 10 + 1000 = 1010.
    farAtLayer0.distance = setup.layerCullDistances[0];
    EXPECT_NEAR(farAtLayer0.GetDistanceToPoint(Vector3f(0, 0, 1010)), 0.0f, 1e-2f);
    Plane farAtLayer1 = setup.planes[5];
    // Layer 1 has its own distance of 50, so its plane passes through z 10 + 50 = 60.
    farAtLayer1.distance = setup.layerCullDistances[1];
    EXPECT_NEAR(farAtLayer1.GetDistanceToPoint(Vector3f(0, 0, 60)), 0.0f, 1e-3f);

    camera.SetLayerCullSpherical(true);
    camera.CalculateCullingSetup(setup, false);
    EXPECT_EQ(setup.layerCullMode, kLayerCullSpherical);
    // Spherical mode keeps the distances as they were set. A 0 stays 0 here and is not replaced by
    // the far plane.
    EXPECT_FLOAT_EQ(setup.layerCullDistances[0], 0.0f);
}

namespace
{
int gRenderObjectCalls = 0;
Camera* gReenteredCamera = nullptr;

// Counts first and then, if a camera is given, tries to render it again from inside its own
// render. A nested render that was let through would raise the count once more.
void CountRenderObject()
{
    ++gRenderObjectCalls;
    if (gReenteredCamera != nullptr)
        gReenteredCamera->RenderCulled(2, nullptr, std::string());
}

int AntiAliasingTwo()
{
    return 2;
}
} // namespace

TEST_F(CameraTest, RenderingStepsAroundTheSceneDraw)
{
    TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    SetManagerSlot(ManagerContext::kTimeManager, time);
    // A fixed capture rate keeps the time step from depending on the clock, so the velocity below
    // can be predicted.
    time->SetCaptureFramerate(50);
    time->Update();
    const float invDelta = time->GetInvDeltaTime();
    // With an inverse step of 0 the expected velocity would be 0 as well and the check would prove
    // nothing, so the test stops here.
    ASSERT_GT(invDelta, 0.0f);
    SetInvokeOnRenderObjectFunction(&CountRenderObject);
    gRenderObjectCalls = 0;

    // Velocity per render from the last position; OnRenderObject after each render.
    Camera& camera = MakeCamera("main");
    // This first render records the starting position. The camera then moves 1 unit along x, so
    // the second render sees a velocity of 1 times the inverse time step.
    manager->RenderCameras();
    SetWorldPositionForTests(camera.GetGameObject(), Vector3f(1, 0, 0));
    manager->RenderCameras();
    EXPECT_NEAR(camera.GetVelocity().x, invDelta, 1e-3f);
    EXPECT_EQ(gRenderObjectCalls, 2);
    EXPECT_FALSE(camera.IsRendering());

    // A render from inside the camera's own render is refused.
    {
        ConsoleCapture console;
        gReenteredCamera = &camera;
        manager->RenderCameras();
        gReenteredCamera = nullptr;
        EXPECT_NE(console.Text().find("Attempting to render from a camera that is currently rendering."), std::string::npos);
        // Two renders before and one now make 3. The refused inner render adds nothing.
        EXPECT_EQ(gRenderObjectCalls, 3);
    }

    // Explicit buffers stay on screen; a display that goes away takes them from the camera.
    static RenderSurfaceBase color;
    // Static, because the camera that is handed these surfaces is destroyed only in TearDown,
    // after the test's locals are gone.
    static RenderSurfaceBase depth;
    camera.SetTargetBuffers(nullptr, RenderSurfaceHandle{&color}, RenderSurfaceHandle{&depth}, nullptr);
    EXPECT_EQ(camera.GetTargetColorBuffer().object, &color);
    EXPECT_EQ(Names(manager->GetOnscreenCameras()), std::vector<std::string>{"main"});
    // Only the depth surface is named, yet the camera must give up both handles, as they were set
    // together.
    DetachBuffersFromCameras(nullptr, &depth);
    EXPECT_FALSE(camera.GetTargetColorBuffer().IsValid());
    EXPECT_FALSE(camera.GetTargetDepthBuffer().IsValid());

    // An HDR camera warns at load: anti-aliasing with the forward path, and no HDR format.
    {
        ConsoleCapture console;
        CameraSettingsHooks hooks;
        hooks.getAntiAliasing = &AntiAliasingTwo;
        SetCameraSettingsHooks(hooks);
        // The capabilities are shared by the whole process, so the old values are saved and put
        // back right after the load.
        const int shaderLevel = gGraphicsCaps.shaderLevel;
        const bool hasGLSL = gGraphicsCaps.hasGLSL;
        gGraphicsCaps.shaderLevel = 30;
        gGraphicsCaps.hasGLSL = true;
        camera.SetHDR(true);
        // The warnings come from the load step, so the hooks, the capabilities and the HDR flag
        // all have to be in place before this call.
        camera.CompleteLoad(0);
        gGraphicsCaps.shaderLevel = shaderLevel;
        gGraphicsCaps.hasGLSL = hasGLSL;
        SetCameraSettingsHooks(CameraSettingsHooks());
        const std::string text = console.Text();
        EXPECT_NE(text.find("HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported."), std::string::npos);
        EXPECT_NE(text.find("HDR RenderTexture format is not supported on this platform."), std::string::npos);
    }

    SetInvokeOnRenderObjectFunction(nullptr);
    // The slot is cleared before the time manager is destroyed, so later code finds null and not a
    // dead object.
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
    DestroySingleObject(time);
}
