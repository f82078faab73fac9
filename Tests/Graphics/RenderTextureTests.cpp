// Render textures on the headless OpenGL ES 2.0 device: creation checks and size fitting, loading
// fixes, setters refused while created, binding, release, the global list, memory records and the
// serialized form.
#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
class RenderTextureTest : public RecordingDeviceTest
{
protected:
    // Builds a texture the way loading does: defaults first, then the shape, then CompleteLoad,
    // which fits the sizes and so has to come after the setters. No surface exists until Create or
    // the first binding.
    RenderTexture* Make(int width, int height, int dimension = kTexDim2D, int colorFormat = kRTFormatARGB32, int mode = 4)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        texture->SetColorFormat(colorFormat);
        texture->CompleteLoad(mode);
        // Instance ids are kept instead of pointers, so TearDown looks each object up again when
        // it destroys it.
        textures.push_back(texture->GetInstanceID());
        return texture;
    }
    int Occurrences(const std::string& text)
    {
        const std::string all = console->Text();
        int count = 0;
        // The search resumes one character after the last hit, so overlapping matches would count
        // too. The tests use the count to prove that a message came exactly once, which a plain
        // find could not.
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }
    void TearDown() override
    {
        // A skipped test leaves out the texture cleanup but still runs the base TearDown.
        if (!IsSkipped())
        {
            // The screen is bound before the textures go, since releasing the active one logs a
            // message. The enabled switch is static and would otherwise stay off for later tests.
            RenderTexture::SetActive(nullptr);
            RenderTexture::SetEnabled(true);
            for (SInt32 id : textures)
                DestroySingleObject(Object::IDToPointer(id));
        }
        RecordingDeviceTest::TearDown();
    }

    std::vector<SInt32> textures;
};
} // namespace

TEST_F(RenderTextureTest, CreationFitsTheSizeOrRefusesWithTheReason)
{
    gGraphicsCaps.maxRenderTextureSize = 2048;
    // 3000 × 2000 is over the limit of 2048 and not a power of two, and it is refused outright.
    // The 4096 square below is over the limit as well but is brought down to 2048.
    RenderTexture* odd = Make(3000, 2000);
    EXPECT_FALSE(odd->Create());
    EXPECT_EQ(Occurrences("RenderTexture.Create failed: requested size is too large."), 1);
    EXPECT_FALSE(odd->IsCreated());

    RenderTexture* large = Make(4096, 4096);
    ASSERT_TRUE(large->Create());
    EXPECT_EQ(large->GetDataWidth(), 2048);
    EXPECT_EQ(large->GetDataHeight(), 2048);
    // The texel size follows the fitted width, not the 4096 that was asked for.
    EXPECT_FLOAT_EQ(large->GetTexelSizeX(), 1.0f / 2048.0f);
    large->Release();

    // A cube takes its height from its width when loaded; a later height is refused at creation.
    RenderTexture* cube = Make(256, 128, kTexDimCUBE);
    EXPECT_EQ(cube->GetDataHeight(), 256);
    // The setter is accepted because nothing has been created yet. The mismatch of 256 and 128
    // therefore surfaces only in Create.
    cube->SetHeight(128);
    EXPECT_FALSE(cube->Create());
    EXPECT_EQ(Occurrences("RenderTexture.Create failed: cube maps must be power of two and width must match height"), 1);

    // Zero and negative sides are both raised to 1 when the load completes.
    RenderTexture* empty = Make(0, -3);
    EXPECT_EQ(empty->GetDataWidth(), 1);
    EXPECT_EQ(empty->GetDataHeight(), 1);

    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf] = false;
    EXPECT_FALSE(Make(16, 16, kTexDim2D, kRTFormatARGBHalf)->Create());
    EXPECT_EQ(Occurrences("RenderTexture.Create failed: format unsupported."), 1);
}

TEST_F(RenderTextureTest, ShapingSettersAreRefusedWhileCreated)
{
    RenderTexture* texture = Make(64, 64);
    ASSERT_TRUE(texture->Create());
    struct Case
    {
        const char* message;
        std::function<void()> set;
        // True for setters that stay quiet when given the value already held, false for those that
        // report any call while the texture is created.
        bool silentWhenUnchanged;
    };
    // Width 64 is the current value and is still reported. The entries marked true pass the
    // current value too, and must log nothing.
    const Case cases[] = {
        {"Resizing of render texture that is loaded not supported!", [&] { texture->SetWidth(64); }, false},
        {"Resizing of render texture that is loaded not supported!", [&] { texture->SetHeight(32); }, false},
        {"Setting depth of render texture that is loaded not supported!", [&] { texture->SetDepthFormat(kDepthFormat24); }, false},
        {"Changing format of render texture that is loaded not supported!", [&] { texture->SetColorFormat(kRTFormatARGB32); }, false},
        {"Changing srgb mode of render texture that is loaded not supported!", [&] { texture->SetSRGB(false); }, false},
        {"Setting mipmap mode of render texture that is loaded not supported!", [&] { texture->SetMipMap(false); }, true},
        {"Setting dimension of already created render texture is not supported!", [&] { texture->SetDimension(kTexDim2D); }, true},
        {"Setting volume depth of already created render texture is not supported!", [&] { texture->SetVolumeDepth(1); }, true},
        {"Can't change random write mode of already created render texture!", [&] { texture->SetEnableRandomWrite(false); }, true},
    };
    for (const Case& c : cases)
    {
        // The width and height entries share one message, so each call is judged by the increase
        // and not by the total.
        const int before = Occurrences(c.message);
        c.set();
        EXPECT_EQ(Occurrences(c.message) - before, c.silentWhenUnchanged ? 0 : 1) << c.message;
    }
    // The refused height of 32 has left the old one in place.
    EXPECT_EQ(texture->GetDataHeight(), 64);
    // A real change of dimension is reported even though the same value was silent above, so the
    // total for this message is exactly one.
    texture->SetDimension(kTexDimCUBE);
    EXPECT_EQ(Occurrences("Setting dimension of already created render texture is not supported!"), 1);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
}

TEST_F(RenderTextureTest, BindingSetsTheViewportOnceAndReleaseLeavesTheScreenActive)
{
    RenderTexture* texture = Make(32, 16);
    // Binding creates the surfaces on demand; Create is not called here.
    RenderTexture::SetActive(texture);
    EXPECT_TRUE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), texture);
    int viewport[4];
    Recorder().GetViewport(viewport);
    EXPECT_EQ(viewport[2], 32);
    EXPECT_EQ(viewport[3], 16);

    // The odd viewport serves as a marker. Binding the same target again returns false and must
    // leave it standing, so x is still 1 afterwards.
    Recorder().SetViewport(1, 2, 3, 4);
    RenderSurfaceHandle color = texture->GetColorSurfaceHandle();
    EXPECT_FALSE(SetRenderTargets(1, &color, texture->GetDepthSurfaceHandle(), texture, 32, 16, -1, 0));
    Recorder().GetViewport(viewport);
    EXPECT_EQ(viewport[0], 1);

    // Releasing the active texture is allowed but logged, and the device falls back to the screen
    // so that it does not keep pointing at freed surfaces.
    texture->Release();
    EXPECT_EQ(Occurrences("Releasing render texture that is set to be RenderTexture.active!"), 1);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    EXPECT_EQ(Recorder().GetActiveRenderColorSurface(0).object, nullptr);

    // Disabled, every texture binds the screen (and none is created).
    RenderTexture::SetEnabled(false);
    RenderTexture* other = Make(8, 8);
    // The same call created the first texture above; with render textures disabled it must leave
    // this one without surfaces.
    RenderTexture::SetActive(other);
    EXPECT_FALSE(other->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
}

TEST_F(RenderTextureTest, MemoryIsRecordedWhileCreatedAndReleaseAllDropsEverySurface)
{
    // Both totals may already hold other allocations, so the checks work with differences from
    // these values.
    const int before = Recorder().GetFrameStats().GetMemoryStats().renderTextureBytes;
    const size_t trackedBefore = GetTrackedGpuMemorySize();
    RenderTexture* a = Make(64, 32);
    RenderTexture* b = Make(16, 16, kTexDim2D, kRTFormatRGB565);
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    // Colour 4 bytes and 24-bit depth 4 bytes per pixel; 5/6/5 colour 2 bytes.
    const int expected = 64 * 32 * 8 + 16 * 16 * 6;
    // 64 × 32 × 8 is 16384 and 16 × 16 × 6 is 1536, together 17920 bytes. The 6 is 2 bytes of
    // colour plus 4 of depth.
    EXPECT_EQ(a->GetSurfaceMemorySize() + b->GetSurfaceMemorySize(), expected);
    EXPECT_EQ(Recorder().GetFrameStats().GetMemoryStats().renderTextureBytes - before, expected);
    EXPECT_EQ(GetTrackedGpuMemorySize() - trackedBefore, static_cast<size_t>(expected));

    // One texture is made active first, so that ReleaseAll also has to unbind it.
    RenderTexture::SetActive(a);
    RenderTexture::ReleaseAll();
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    // Both records return exactly to where they began, so each surface is taken off as often as it
    // was added.
    EXPECT_EQ(Recorder().GetFrameStats().GetMemoryStats().renderTextureBytes, before);
    EXPECT_EQ(GetTrackedGpuMemorySize(), trackedBefore);
}

TEST_F(RenderTextureTest, TheSerializedFormPutsTheDepthFormatBeforeTheColourFormat)
{
    RenderTexture* texture = Make(128, 64, kTexDim2D, kRTFormatRGB565);
    texture->SetName("Target");
    texture->SetDepthFormat(kDepthFormat16);
    const std::vector<UInt8> bytes = WriteObjectBytes(*texture);
    // Name, width, height, depth format, colour format, mip map, sRGB, padding, then the settings:
    // filter, aniso, mip bias, wrap.
    const std::vector<UInt8> expected = {6, 0, 0, 0, 'T', 'a', 'r', 'g', 'e', 't', 0, 0, 128, 0, 0, 0, 64, 0, 0, 0,
                                         1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                         0, 0, 0, 0, 1, 0, 0, 0};
    // The name's 6 letters are padded to 8 bytes, and the two flag bytes to 4. Depth format 1
    // comes before colour format 4, so swapping the two fields would change the bytes and break
    // data already stored in this layout.
    EXPECT_EQ(bytes, expected);

    // The target starts as 1 × 1 with another name and colour format, so the values checked below
    // can only have come from the bytes.
    RenderTexture* read = Make(1, 1);
    ReadObjectBytes(*read, bytes);
    // Reading only fills in the fields; the load is completed before the sizes are queried.
    read->CompleteLoad(0);
    EXPECT_STREQ(read->GetName(), "Target");
    EXPECT_EQ(read->GetDataWidth(), 128);
    EXPECT_EQ(read->GetDepthFormat(), kDepthFormat16);
    EXPECT_EQ(read->GetColorFormat(), kRTFormatRGB565);
    EXPECT_EQ(read->GetWrapMode(), kTexWrapClamp);
}
