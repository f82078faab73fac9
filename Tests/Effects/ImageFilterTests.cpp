// Image filters and blits on the headless device (llvmpipe render textures): the lists a camera
// keeps, the chain of textures each filter is handed, the blits' passes, flip and depth binding, and
// a camera whose filter inverts its image, checked by pixels.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
// Outputs one minus the texture in each channel, so red (1, 0, 0) comes out as cyan (0, 1, 1) and
// a filter that ran can be told from a plain copy.
const char kInvertShader[] =
    "Shader \"Test/Invert\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { ZTest Always Cull Off "
    "ZWrite Off BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", texcoord } "
    "SetTexture [_MainTex] { combine one - texture } } } }";
const char kCopyShader[] =
    "Shader \"Test/Copy\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { ZTest Always Cull Off "
    "ZWrite Off BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", texcoord } "
    "SetTexture [_MainTex] { combine texture } } } }";
// Two additive passes of red: a quarter and a half.
const char kTwoPassShader[] =
    "Shader \"Test/TwoPass\" { SubShader { ZTest Always Cull Off ZWrite Off Blend One One "
    "Pass { SetTexture [_Dummy] { constantColor (0.25, 0, 0, 1) combine constant } } "
    "Pass { SetTexture [_Dummy] { constantColor (0.5, 0, 0, 1) combine constant } } } }";

// One run of a filter. The pointers are borrowed: once a frame ends, its temporaries are back in
// the pool, so tests compare them and read their formats rather than their pixels. A null
// destination stands for the screen.
struct FilterCall
{
    int filter;
    RenderTexture* source;
    RenderTexture* destination;
};

// The test's filters reach it through this.
struct FilterLog
{
    // In the order the filters ran. It grows across frames until a test clears it.
    std::vector<FilterCall> calls;
    // Optional work for the filter, run after the call is recorded. When empty, the filter writes
    // nothing to its destination, which is enough for tests that look at the chain alone.
    std::function<void(int, RenderTexture*, RenderTexture*)> action;
};
// Set from SetUp to TearDown of a test that was not skipped. RecordFilter dereferences it without
// a check, so filters may run only within that span.
FilterLog* gLog = nullptr;

// The filter's number is its component's index on the game object.
void RecordFilter(Object* behaviour, RenderTexture* source, RenderTexture* destination)
{
    // The downcast holds because AddFilter registers nothing but components as behaviours.
    const Component& component = *static_cast<Component*>(behaviour);
    const int index = component.GetGameObject()->GetComponentIndex(&component);
    gLog->calls.push_back({index, source, destination});
    if (gLog->action)
        gLog->action(index, source, destination);
}

// Gives each test a camera that clears to red and filters that record their calls. AddFilter
// registers RecordFilter, a plain function without user data, so it finds the running test's log
// through gLog; a test sets log.action to make the filters draw.
class ImageFilterTest : public EffectsTest
{
protected:
    bool CaptureChunks() const override { return false; }
    void SetUp() override
    {
        EffectsTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here. gLog then stays null, which tells TearDown that there is nothing to undo.
        if (IsSkipped())
            return;
        gLog = &log;
        camera->SetClearFlags(2);
        // Opaque red separates the outcomes: a copied image reads (255, 0, 0), an inverted one (0,
        // 255, 255).
        camera->SetBackgroundColor(ColorRGBAf(1, 0, 0, 1));
        SetBlitCopyShader(MakeShader(kCopyShader));
    }
    void TearDown() override
    {
        if (gLog != nullptr)
        {
            SetBlitCopyShader(nullptr);
            gLog = nullptr;
        }
        EffectsTest::TearDown();
    }
    // A filter of the component at the index (1 to 3) of the filters' game object, on the camera.
    ImageFilter AddFilter(int component, bool opaque = false, bool toLDR = false)
    {
        // Made on first use and shared by the test's filters. The component kinds don't matter,
        // just their positions: Transform is 0, MeshFilter 1, MeshRenderer 2 and GUITexture 3.
        if (filterObject == nullptr)
            filterObject = &Make({"Transform", "MeshFilter", "MeshRenderer", "GUITexture"});
        // The initializer takes toLDR before opaque, the reverse of this function's parameters.
        // Both are bools, so a swap would compile silently.
        ImageFilter filter = {&filterObject->GetComponentAtIndex(component), &RecordFilter, toLDR, opaque};
        camera->AddImageFilter(filter);
        return filter;
    }
    ImageFilters& Filters() { return camera->GetRenderLoop().GetImageFilters(); }
    GameObject* filterObject = nullptr;
    FilterLog log;
};
} // namespace

// Filters are added as 3, 1, 2 and must be listed as 1, 2, 3. The opaque one goes to a list of its
// own and doesn't count among the three.
TEST_F(ImageFilterTest, ListsKeepComponentOrderAndRemovalMatchesComponentAndCallback)
{
    AddFilter(3);
    AddFilter(1);
    AddFilter(2, true);
    const ImageFilter middle = AddFilter(2);
    ASSERT_EQ(Filters().GetFinalFilters().size(), 3u);
    EXPECT_EQ(Filters().GetFinalFilters()[0].behaviour, &filterObject->GetComponentAtIndex(1));
    EXPECT_EQ(Filters().GetFinalFilters()[1].behaviour, &filterObject->GetComponentAtIndex(2));
    EXPECT_EQ(Filters().GetFinalFilters()[2].behaviour, &filterObject->GetComponentAtIndex(3));
    ASSERT_EQ(Filters().GetOpaqueFilters().size(), 1u);
    // This filter was added as not opaque, yet its removal also takes the opaque entry of
    // component 2: the flags play no part in the match.
    camera->RemoveImageFilter(middle);
    EXPECT_EQ(Filters().GetFinalFilters().size(), 2u);
    EXPECT_TRUE(Filters().GetOpaqueFilters().empty()) << "both lists lose the component's filter";
}

TEST_F(ImageFilterTest, AFilterInvertingTheImageReachesTheScreen)
{
    Material* invert = MakeMaterial(kInvertShader);
    AddFilter(1);
    log.action = [&](int, RenderTexture* source, RenderTexture* destination) {
        Graphics::BlitMaterial(source, destination, invert, -1, true);
    };
    const std::vector<unsigned char> pixels = RenderFrame("inverted_camera");
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_NE(log.calls[0].source, nullptr);
    EXPECT_EQ(log.calls[0].destination, nullptr) << "the last filter writes the camera's target: the screen";
    // Cleared red, inverted to cyan.
    for (const auto& p : {At(pixels, 2, 2), At(pixels, 32, 32), At(pixels, 61, 61)})
    {
        EXPECT_EQ(p[0], 0);
        EXPECT_EQ(p[1], 255);
        EXPECT_EQ(p[2], 255);
    }
    // The intermediate targets went back to the pool.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0);
    // Without the filter the camera draws red again.
    camera->RemoveImageFilter({&filterObject->GetComponentAtIndex(1), &RecordFilter, false, false});
    EXPECT_EQ(At(RenderFrame("plain_camera"), 32, 32)[0], 255);
}

// The opaque filter sits on the highest component index and is added last, so its running first
// can come only from its being opaque.
TEST_F(ImageFilterTest, FinalFiltersPingPongAndOpaqueFiltersRunBeforeThem)
{
    AddFilter(1);
    AddFilter(2);
    AddFilter(3, true);
    log.action = [&](int, RenderTexture* source, RenderTexture* destination) { Graphics::Blit(source, destination); };
    const std::vector<unsigned char> pixels = RenderFrame("filter_chain");
    ASSERT_EQ(log.calls.size(), 3u);
    // The opaque filter: from the first target (the camera drew there) into the second.
    EXPECT_EQ(log.calls[0].filter, 3);
    RenderTexture* first = log.calls[0].source;
    RenderTexture* second = log.calls[0].destination;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The camera draws its scene into the first target and needs depth there; the second receives
    // the filter's output and has none.
    EXPECT_GT(first->GetDepthFormat(), 0);
    EXPECT_EQ(second->GetDepthFormat(), 0);
    // The final ones: the second target into a temporary, the temporary into the screen.
    EXPECT_EQ(log.calls[1].filter, 1);
    EXPECT_EQ(log.calls[1].source, second);
    ASSERT_NE(log.calls[1].destination, nullptr);
    EXPECT_EQ(log.calls[2].filter, 2);
    EXPECT_EQ(log.calls[2].source, log.calls[1].destination);
    EXPECT_EQ(log.calls[2].destination, nullptr);
    EXPECT_EQ(At(pixels, 32, 32)[0], 255) << "copied through every step";
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0);

    // Each filter runs once a frame.
    log.calls.clear();
    // The log was emptied before this frame; otherwise the count would be six.
    RenderFrame("filter_chain_again");
    EXPECT_EQ(log.calls.size(), 3u);
}

// With no final filter to write the screen, the opaque filter's output stays in an intermediate
// target. The inverted pixels on screen show that it was copied on afterwards.
TEST_F(ImageFilterTest, OnlyOpaqueFiltersAreCopiedToTheTarget)
{
    Material* invert = MakeMaterial(kInvertShader);
    AddFilter(1, true);
    log.action = [&](int, RenderTexture* source, RenderTexture* destination) {
        Graphics::BlitMaterial(source, destination, invert, -1, true);
    };
    const std::vector<unsigned char> pixels = RenderFrame("opaque_only");
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_NE(log.calls[0].destination, nullptr);
    EXPECT_EQ(At(pixels, 32, 32)[0], 0);
    EXPECT_EQ(At(pixels, 32, 32)[1], 255);
}

TEST_F(ImageFilterTest, AnLDRFilterInAnHDRChainGivesLDRTemporariesAfterIt)
{
    AddFilter(1);
    AddFilter(2, false, true);
    AddFilter(3);
    // Component 0 is added last but runs first, so the log's indices equal the component numbers.
    AddFilter(0);
    ImageFilters& filters = Filters();
    filters.Prepare(false, true);
    ASSERT_NE(filters.GetFirstTarget(), nullptr);
    GfxDevice& device = GetGfxDevice();
    const int hdr = device.GetDefaultHDRRTFormat(), ldr = device.GetDefaultRTFormat();
    // If the device used one format for both, the checks below could not tell where the chain
    // changes.
    ASSERT_NE(hdr, ldr);
    EXPECT_EQ(filters.GetFirstTarget()->GetColorFormat(), hdr);
    // Runs the chain directly, without a camera frame. No action is set, so the filters just
    // record the targets they are handed.
    filters.DoRender(nullptr, true, false, false, true);
    ASSERT_EQ(log.calls.size(), 4u);
    // Component order: 0, 1, 2 (the LDR one), 3.
    EXPECT_EQ(log.calls[0].destination->GetColorFormat(), hdr);
    EXPECT_EQ(log.calls[1].source->GetColorFormat(), hdr);
    EXPECT_EQ(log.calls[2].filter, 2);
    EXPECT_EQ(log.calls[2].destination->GetColorFormat(), ldr);
    EXPECT_EQ(log.calls[3].source->GetColorFormat(), ldr);
    EXPECT_EQ(log.calls[3].destination, nullptr);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0);
}

TEST_F(ImageFilterTest, BlitPassesFlipAndInvalidPass)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* source = pool.GetTempBuffer(64, 64, 0, kRTFormatARGB32, 0, TempRenderTexturePool::kReadWriteDefault);
    ASSERT_TRUE(source->Create());
    // The source: green in its lower half, blue in its upper half.
    RenderTexture::SetActive(source);
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(0, 0, 64, 64);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // The scissor limits the second clear to rows 0 to 31, so green replaces blue there and the
    // upper half stays blue.
    device.SetScissorRect(0, 0, 64, 32);
    device.Clear(kGfxClearAll, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    device.DisableScissor();

    RenderTexture::SetActive(nullptr);
    BeginPlainFrameOn(device);
    Graphics::Blit(source, nullptr);
    std::vector<unsigned char> pixels = ReadFrame("blit_copy");
    EXPECT_EQ(At(pixels, 32, 8)[1], 255);
    EXPECT_EQ(At(pixels, 32, 56)[2], 255);
    // A negative vertical texel size draws with v reversed.
    source->SetTexelSize(source->GetTexelSizeX(), -std::fabs(source->GetTexelSizeY()));
    // The copy shader doesn't blend, so this draw replaces the earlier image without a new frame.
    Graphics::Blit(source, nullptr);
    pixels = ReadFrame("blit_flipped");
    EXPECT_EQ(At(pixels, 32, 8)[2], 255);
    EXPECT_EQ(At(pixels, 32, 56)[1], 255);

    // Pass -1 draws both passes in order; one pass draws only that one; others log.
    Material* twoPass = MakeMaterial(kTwoPassShader);
    // Expected red is the sum of the passes drawn, times 255: 0.25 gives 64, 0.5 gives 128, and
    // both give 0.75, or 191. Zero marks an invalid pass, which must draw nothing and log once.
    struct Case { int pass; int red; };
    for (const Case& c : {Case{-1, 191}, Case{1, 128}, Case{0, 64}, Case{2, 0}, Case{-2, 0}})
    {
        LogMessages messages;
        // The passes add to what is already there, so each case needs a fresh frame; otherwise
        // pass 1 would land on top of the 191 left by the first case.
        BeginPlainFrameOn(device);
        Graphics::BlitMaterial(nullptr, nullptr, twoPass, c.pass, true);
        pixels = ReadFrame("blit_passes");
        EXPECT_NEAR(At(pixels, 32, 32)[0], c.red, 1) << c.pass;
        EXPECT_EQ(messages.Count("Invalid pass number for Graphics.Blit"), c.red == 0 ? 1 : 0) << c.pass;
    }
    pool.ReleaseTempBuffer(source);
}

TEST_F(ImageFilterTest, TheLastBlitIntoASameSizeTargetKeepsTheCameraDepth)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    RenderTexture* target = pool.GetTempBuffer(64, 64, 24, kRTFormatARGB32, 0, TempRenderTexturePool::kReadWriteDefault);
    camera->SetTargetTexture(target);
    AddFilter(1);
    // A failed ASSERT inside the lambda leaves just the lambda. This flag shows that the filter
    // ran and got past it.
    bool checked = false;
    log.action = [&](int, RenderTexture* source, RenderTexture* destination) {
        ASSERT_EQ(destination, target);
        Graphics::Blit(source, destination);
        GfxDevice& device = GetGfxDevice();
        EXPECT_EQ(device.GetActiveRenderColorSurface(0).object, destination->GetColorSurfaceHandle().object);
        // The target has a depth buffer of its own, yet the source's stays bound beside the
        // target's colour. This is checked inside the filter, while the blit's binding is still
        // active.
        EXPECT_EQ(device.GetActiveRenderDepthSurface().object, source->GetDepthSurfaceHandle().object);
        checked = true;
    };
    manager->SetCurrentCamera(nullptr);
    manager->UpdateAllRenderers();
    manager->RenderOffscreenCameras();
    EXPECT_TRUE(checked);
    // Detached before the release, so the camera doesn't keep a texture that the pool may hand out
    // again.
    camera->SetTargetTexture(nullptr);
    pool.ReleaseTempBuffer(target);
}

TEST_F(ImageFilterTest, UnusableRenderTexturesLogOncePerRunAndTheCameraDrawsUnfiltered)
{
    AddFilter(1);
    // The error is logged once per run, so an earlier test could have used it up.
    ResetImageFilterErrorForTests();
    RenderTexture::SetEnabled(false);
    LogMessages messages;
    RenderFrame("no_render_textures");
    const std::vector<unsigned char> pixels = RenderFrame("no_render_textures");
    // The switch is global and is turned back on before the checks, so that later tests get render
    // textures again.
    RenderTexture::SetEnabled(true);
    EXPECT_EQ(messages.Count("can't use image filters (npot-RT are not supported or RT are disabled completely)"), 1);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(At(pixels, 32, 32)[0], 255);
}
