// What the clip stack loads for a repaint, drawn on the real device: a point in a region's local
// coordinates lands on the pixel the region's offsets give.
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/IMGUI/GUIClipStack.h"
#include "Runtime/IMGUI/GUIEventRecord.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Pushes one clip region for a repaint, draws a red quad in that region's local coordinates and
// reads single pixels back to see where it landed. SetUp reports a 64 by 64 screen through the
// player services, the test sets up the colour stage before drawing, and TearDown undoes both. The
// services are saved and replaced even when the base fixture skips, so TearDown can put them back
// without a check.
class GUIClipDrawing : public GLES20DrawTest
{
protected:
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        saved = GetPlayerServices();
        PlayerServices services = saved;
        services.getScreenWidth = [] { return 64; };
        services.getScreenHeight = [] { return 64; };
        SetPlayerServices(services);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            Device().SetShaders(nullptr, nullptr);
            if (combiners != nullptr)
                Device().DeleteTextureCombiners(combiners);
        }
        SetPlayerServices(saved);
        GLES20DrawTest::TearDown();
    }
    // White texture times the vertex colour through the fixed-function stage.
    void UseVertexColour()
    {
        sheet.GetOrCreateTexEnv(FastPropertyName("_MainTex")).texEnv->SetTexture(TextureID(static_cast<int>(MakeTexture(255, 255, 255, 255))), kTexDim2D, nullptr, nullptr);
        // The stage finds the white texture by this name, so it must match the name used in the
        // sheet.
        stage.texName = FastPropertyName("_MainTex");
        stage.combColor = 0x01010103;
        stage.combAlpha = 0x01010103;
        combiners = Device().CreateTextureCombiners(1, &stage, &sheet, false, false);
        Device().SetShaders(nullptr, &sheet);
        Device().SetTextureCombiners(combiners, &sheet);
    }

    PlayerServices saved;
    Quorsel::PropertySheet sheet;
    Quorsel::TextureBinding stage;
    TextureCombiners* combiners = nullptr;
};

TEST_F(GUIClipDrawing, ALocalPointLandsOnTheRegionsPixel)
{
    GfxDeviceGLES20& device = Device();
    BeginPlainFrame();
    UseVertexColour();
    device.SetWorldMatrix(Matrix4x4f::identity);

    GUIClipStack clip;
    GUIEventRecord event;
    event.type = kEventRepaint;
    clip.Begin(event);
    // The region covers 10 to 40 across and 20 to 50 down, so the quad at (15, 29) is inside it
    // and is not cut.
    clip.Push(event, Rectf(10, 20, 30, 30), Vector2f(3, 4), Vector2f(0, 0), false);
    // A one-pixel quad at local (2, 5): x = 2 + 10 + 3, y = 5 + 20 + 4 from the top.
    device.ImmediateColor(1.0f, 0.0f, 0.0f, 1.0f);
    device.ImmediateBegin(kPrimitiveQuads);
    const float corners[4][2] = {{2, 5}, {3, 5}, {3, 6}, {2, 6}};
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(0.5f, 0.5f, 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(directory) + "/gui_clip_pixel.png");

    // Read-back rows count from the bottom.
    EXPECT_EQ(ReadPixel(15, 63 - 29)[0], 255);
    // The white texture without the vertex colour would also give red 255; zero green tells the
    // two apart.
    EXPECT_EQ(ReadPixel(15, 63 - 29)[1], 0);
    // The four direct neighbours stay black, which catches a quad that is too large or off by a
    // pixel.
    for (const auto& [x, y] : {std::pair{14, 29}, {16, 29}, {15, 28}, {15, 30}})
        EXPECT_EQ(ReadPixel(x, 63 - y)[0], 0) << x << ", " << y;
    clip.Pop(event);
    clip.End(event);
}
} // namespace
