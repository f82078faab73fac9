// Script image effects through the embedded runtime on the headless device: behaviours with
// "OnRenderImage" on a camera join its filter lists, run once a frame in order (the opaque one
// first), the last handed the camera's target, and leave the list when disabled; a script's filter
// blitting through a material of its own changes the pixels that reach the screen.
#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Platform/GLContext/GLContext.h"

using namespace scripttest;
using ::testing::ElementsAre;

namespace
{
void RegisterCameraClasses()
{
    RegisterClass_Texture();
    RegisterClass_RenderTexture();
    RegisterClass_RenderManager();
    RegisterClass_Camera();
    RegisterClass_Shader();
    RegisterClass_Material();
}

const bool kInstalled = InstallEnvironment(&RegisterCameraClasses);

class ImageFilterScripts : public World
{
protected:
    void SetUp() override
    {
        if (!IsGLContextSupported())
            GTEST_SKIP() << "EGL cannot create a context on this machine";
        gGraphicsCaps = GraphicsCaps();
        SetHostContextAPILevel(2);
        ASSERT_TRUE(InitializeGfxDevice());
        device = true;
        // Once per process: its interned names outlive the tests.
        InitializeQuorsel();
        CreateTempRenderTexturePool();
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, 64, 64));
    }
    void TearDown() override
    {
        if (!device)
            return;
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyGameObject(*it);
        RenderTexture::SetActive(nullptr);
        GetTempRenderTexturePool()->ReleaseAll();
        DestroyTempRenderTexturePool();
        SetManagerSlot(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(manager);
        ShutdownHostGfxDevice();
        SetHostContextAPILevel(0);
        gGraphicsCaps = GraphicsCaps();
    }
    // A camera on the game object, which the test destroys at its end.
    Camera* AddCamera(GameObject& gameObject)
    {
        objects.push_back(gameObject.GetInstanceID());
        return static_cast<Camera*>(AddComponentInternal(gameObject, ClassID(Camera), nullptr, nullptr));
    }
    void Render()
    {
        manager->UpdateAllRenderers();
        manager->RenderCameras();
    }

    bool device = false;
    RenderManager* manager = nullptr;
    std::vector<SInt32> objects;
};
} // namespace

TEST_F(ImageFilterScripts, BehavioursFilterTheCameraOnceAFrameOpaqueFirstUntilDisabled)
{
    ASSERT_TRUE(kInstalled);
    GameObject* gameObject = MakeGameObject("Camera");
    Camera* camera = AddCamera(*gameObject);
    ASSERT_NE(camera, nullptr);
    MonoBehaviour* final = AddScript(*gameObject, "FinalImageFilter");
    MonoBehaviour* opaque = AddScript(*gameObject, "OpaqueImageFilter");
    ASSERT_NE(final, nullptr);
    ASSERT_NE(opaque, nullptr);
    const ImageFilters& filters = camera->GetRenderLoop().GetImageFilters();
    ASSERT_EQ(filters.GetOpaqueFilters().size(), 1u);
    ASSERT_EQ(filters.GetFinalFilters().size(), 1u);
    EXPECT_TRUE(filters.GetOpaqueFilters()[0].opaque);

    ClearTrace();
    Render();
    EXPECT_THAT(TraceTexts(), ElementsAre("opaque texture -> texture", "final texture -> screen"));
    ClearTrace();
    Render();
    EXPECT_EQ(TraceTexts().size(), 2u) << "once a frame each";

    opaque->SetEnabled(false);
    EXPECT_TRUE(filters.GetOpaqueFilters().empty());
    ClearTrace();
    Render();
    EXPECT_THAT(TraceTexts(), ElementsAre("final texture -> screen"));
}

// The chain runs over a copy of the list: a filter destroyed by an earlier one in the same chain is
// skipped (its image passes on unchanged) instead of being called on a freed behaviour.
TEST_F(ImageFilterScripts, AFilterDestroyedByAnEarlierOneInTheChainIsNotCalled)
{
    ASSERT_TRUE(kInstalled);
    GameObject* gameObject = MakeGameObject("Camera");
    Camera* camera = AddCamera(*gameObject);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(AddScript(*gameObject, "RemovingImageFilter"), nullptr);
    ASSERT_NE(AddScript(*gameObject, "FinalImageFilter"), nullptr);
    ASSERT_EQ(camera->GetRenderLoop().GetImageFilters().GetFinalFilters().size(), 2u);

    ClearTrace();
    Render();
    EXPECT_THAT(TraceTexts(), ElementsAre("removing the next filter"));
    EXPECT_EQ(camera->GetRenderLoop().GetImageFilters().GetFinalFilters().size(), 1u);
    ClearTrace();
    Render();
    EXPECT_THAT(TraceTexts(), ElementsAre("removing nothing"));
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0);
}

TEST_F(ImageFilterScripts, AScriptBlittingThroughItsOwnMaterialInvertsWhatReachesTheScreen)
{
    ASSERT_TRUE(kInstalled);
    GameObject* gameObject = MakeGameObject("Camera");
    Camera* camera = AddCamera(*gameObject);
    ASSERT_NE(camera, nullptr);
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
    ASSERT_NE(AddScript(*gameObject, "InvertingImageFilter"), nullptr);

    ClearTrace();
    Render();
    EXPECT_THAT(TraceTexts(), ElementsAre("inverted onto screen"));
    // Cleared red, inverted to cyan, over the whole view.
    for (int xy : {1, 32, 62})
    {
        unsigned char pixel[4] = {};
        gGL.ReadPixels(xy, xy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 0) << xy;
        EXPECT_EQ(pixel[1], 255) << xy;
        EXPECT_EQ(pixel[2], 255) << xy;
    }
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0);
}
