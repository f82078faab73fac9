// On the headless device (llvmpipe): scene effects drawn by a camera frame, checked by pixels.
// Set ILVAR_EFFECTS_PNG to a folder to keep the frames as PNG files.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

namespace
{
const char kVertexColorShader[] =
    "Shader \"Test/VertexColor\" { SubShader { Pass { Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha "
    "BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }";

class EffectsPixelTest : public EffectsTest
{
protected:
    bool CaptureChunks() const override { return false; }
    void SetUp() override
    {
        EffectsTest::SetUp();
        if (IsSkipped())
            return;
        camera->SetClearFlags(2);
        camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    }
};
} // namespace

TEST_F(EffectsPixelTest, ALineAndATrailDrawAsRibbonsFacingTheCamera)
{
    Material* material = MakeMaterial(kVertexColorShader);
    // A red-to-green line across the upper half, 1 unit wide at 10 units (fov 60: the view is
    // about 11.5 units high there).
    GameObject& lineObject = Make({"Transform", "LineRenderer"});
    LineRenderer& line = *lineObject.QueryComponent<LineRenderer>();
    line.SetMaterial(PPtr<Material>(material), 0);
    line.SetVertexCount(2);
    line.SetPosition(0, Vector3f(-4, 3, 10));
    line.SetPosition(1, Vector3f(4, 3, 10));
    line.SetColors(ColorRGBAf(1, 0, 0, 1), ColorRGBAf(0, 1, 0, 1));
    // A trail in the lower half, moved from left to right over three frames.
    GameObject& trailObject = Make({"Transform", "TrailRenderer"}, Vector3f(-4, -3, 10));
    TrailRenderer& trail = *trailObject.QueryComponent<TrailRenderer>();
    trail.SetMaterial(PPtr<Material>(material), 0);
    for (float x : {-4.0f, 0.0f, 4.0f})
    {
        TransformOf(trailObject).SetPosition(Vector3f(x, -3, 10));
        NextFrame();
        Renderer::UpdateRenderersOnList();
    }
    ASSERT_EQ(trail.GetRecordedPositions().size(), 3u);

    const std::vector<unsigned char> pixels = RenderFrame("line_and_trail");
    // The line: reddish at its left end, greenish at its right, nothing above or below it.
    const int lineRow = 32 + int(3.0f / 5.7735f * 32.0f);
    EXPECT_GT(At(pixels, 12, lineRow)[0], 150);
    EXPECT_LT(At(pixels, 12, lineRow)[1], 100);
    EXPECT_GT(At(pixels, 52, lineRow)[1], 150);
    EXPECT_LT(At(pixels, 52, lineRow)[0], 100);
    EXPECT_EQ(At(pixels, 32, lineRow + 8)[0] + At(pixels, 32, lineRow + 8)[1], 0);
    // The trail: white fading toward the tail (the object end is at the right).
    const int trailRow = 32 - int(3.0f / 5.7735f * 32.0f);
    EXPECT_GT(At(pixels, 50, trailRow)[2], 200);
    EXPECT_LT(At(pixels, 14, trailRow)[2], At(pixels, 50, trailRow)[2]);
    EXPECT_EQ(At(pixels, 32, 32)[2], 0);
}
