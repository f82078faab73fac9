// The built-in textures on the headless OpenGL ES 2.0 device: made once, shown under the device's
// built-in texture properties, the default texture table, and their contents.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Lets a test change the global graphics caps and build the built-in textures without affecting
// the next test. The helpers go from a property name to its index and then to the value held by
// the device, so the tests see what shaders would be given.
class BuiltinTextureTest : public TextureDrawTest
{
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        savedCaps = gGraphicsCaps;
    }
    void TearDown() override
    {
        // Cleanup runs before the caps are restored, so the textures are released under the same
        // flags they were created with, and while the base fixture is still up.
        if (!IsSkipped())
            CleanupBuiltinTextures();
        gGraphicsCaps = savedCaps;
        TextureDrawTest::TearDown();
    }

    const TexEnv& Builtin(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsTexEnvBuiltinParam(name, &index)) << name;
        return GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(index);
    }
    Vector4f TexelSize(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index);
    }
    // RGBA32 texel (x, y) of a built-in two-dimensional texture.
    std::vector<uint8_t> Texel(const char* name, int x, int y)
    {
        // The cast also yields null for an unset property or a texture that is not
        // two-dimensional. The empty result then fails the caller's comparison instead of crashing
        // the test.
        Texture2D* texture = dynamic_cast<Texture2D*>(Builtin(name).GetUsedTexture());
        if (texture == nullptr || texture->GetRawImageData() == nullptr)
            return {};
        // Rows are tightly packed at four bytes per texel: with a width of 4, texel (3, 1) starts
        // at byte (1 * 4 + 3) * 4 = 28.
        const UInt8* texel = texture->GetRawImageData() + (size_t(y) * texture->GetDataWidth() + x) * 4;
        return std::vector<uint8_t>(texel, texel + 4);
    }

    GraphicsCaps savedCaps;
};
} // namespace

TEST_F(BuiltinTextureTest, TheyAreMadeOnceAndShownUnderTheBuiltinProperties)
{
    InitializeBuiltinTextures();
    Texture2D* white = GetWhiteTexture();
    ASSERT_NE(white, nullptr);
    const TextureID defaultID = GetDefaultTextureID(kTexDim2D);
    // The second call must leave the existing objects alone, so both the pointer and the device ID
    // are compared with those from the first.
    InitializeBuiltinTextures();
    EXPECT_EQ(GetWhiteTexture(), white);
    EXPECT_EQ(GetDefaultTextureID(kTexDim2D).m_ID, defaultID.m_ID);

    EXPECT_NE(defaultID.m_ID, 0);
    EXPECT_EQ(GetDefaultTextureID(kTexDimAny).m_ID, defaultID.m_ID);
    EXPECT_EQ(white->GetHideFlags(), 13);
    EXPECT_EQ(white->GetAnisoLevel(), 0);
    EXPECT_EQ(Builtin("white").GetEffectiveTextureID().m_ID, white->GetTextureID().m_ID);
    const Vector4f texel = TexelSize("white_TexelSize");
    // The vector holds 1/width, 1/height, width and height, so a 4 x 4 texture gives 0.25, 0.25,
    // 4, 4.
    EXPECT_EQ(texel, Vector4f(0.25f, 0.25f, 4, 4));
    for (const char* name : {"black", "lightmap", "ilvar_Lightmap", "ilvar_LightmapInd", "ilvar_LightmapThird"})
        EXPECT_EQ(Builtin(name).GetEffectiveTextureID().m_ID, GetBlackTextureID().m_ID) << name;
    EXPECT_EQ(Builtin("gray").GetUsedTexture(), Builtin("grey").GetUsedTexture());
    EXPECT_EQ(Builtin("grayscaleRamp").GetUsedTexture()->GetWrapMode(), kTexWrapClamp);
    EXPECT_TRUE(Builtin("red").GetUsedTexture()->HasMipMap());

    // OpenGL ES 2.0 has cube maps but no volume textures: no default volume and no dither mask.
    ASSERT_TRUE(gGraphicsCaps.hasCubeTextures);
    ASSERT_FALSE(gGraphicsCaps.has3DTextures);
    EXPECT_NE(GetDefaultTextureID(kTexDimCUBE).m_ID, 0);
    EXPECT_EQ(GetDefaultTextureID(kTexDim3D).m_ID, 0);
    EXPECT_EQ(Builtin("_DitherMaskLOD").GetUsedTexture(), nullptr);
    EXPECT_EQ(Builtin("_DitherMaskLOD").GetGivenTextureID().m_ID, 0);

    // What the device shows for the white and the default textures.
    EXPECT_EQ(PixelOf(DrawTexture(*white), 10, 10), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(PixelOf(DrawDeviceTexture(defaultID, kTexDim2D), 40, 20), (std::vector<uint8_t>{128, 128, 128, 128}));
}

TEST_F(BuiltinTextureTest, ContentsFollowTheirFillRules)
{
    InitializeBuiltinTextures();
    // Expected values are raw bytes in RGBA order, so half intensity appears as 127. In the ramp
    // the column is the value: column 200 holds 200 in all four channels. Red and black have zero
    // alpha.
    const struct
    {
        const char* name;
        int x, y;
        std::vector<uint8_t> rgba;
    } cases[] = {
        {"bump", 3, 1, {127, 127, 255, 127}},
        {"black", 0, 0, {0, 0, 0, 0}},
        {"red", 2, 2, {255, 0, 0, 0}},
        {"gray", 1, 3, {127, 127, 127, 127}},
        {"grayscaleRamp", 200, 1, {200, 200, 200, 200}},
        // The seeded generator makes the same rotations on every run.
        {"ilvar_RandomRotation16", 0, 0, {17, 192, 63, 17}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texel(c.name, c.x, c.y), c.rgba) << c.name;
    // Kept for comparison after the rebuild below. Matching it as well as the first texel shows
    // that the generator restarts from its seed instead of continuing its sequence.
    const std::vector<uint8_t> secondTexel = Texel("ilvar_RandomRotation16", 1, 0);

    // Cleanup must also reset the made-once state, otherwise the next initialization would build
    // nothing and the texel reads after it would come back empty.
    CleanupBuiltinTextures();
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetDefaultTextureID(kTexDim2D).m_ID, 0);
    InitializeBuiltinTextures();
    EXPECT_EQ(Texel("ilvar_RandomRotation16", 0, 0), (std::vector<uint8_t>{17, 192, 63, 17}));
    EXPECT_EQ(Texel("ilvar_RandomRotation16", 1, 0), secondTexel);

    // The halo: full at the centre, nothing at the corner.
    Texture2D* halo = GetHaloTexture();
    ASSERT_NE(halo, nullptr);
    EXPECT_EQ(halo->GetTextureFormat(), kTexFormatAlpha8);
    // Alpha8 takes one byte per texel and the halo's rows are 64 wide, so this index is column 32
    // of row 32.
    EXPECT_EQ(halo->GetRawImageData()[32 * 64 + 32], 255);
    EXPECT_EQ(halo->GetRawImageData()[0], 0);
    EXPECT_EQ(halo->GetWrapMode(), kTexWrapClamp);

    // The attenuation curve in the device's best one-channel format.
    Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->GetDataWidth(), 1024);
    const UInt8* data = attenuation->GetRawImageData();
    if (attenuation->GetTextureFormat() == kTexFormatAlpha16)
    {
        // The raw bytes are copied into 16-bit variables, which avoids reading them through a
        // pointer of another type. Texel 256 starts at byte 512.
        UInt16 first, quarter;
        std::memcpy(&first, data, 2);
        std::memcpy(&quarter, data + 2 * 256, 2);
        EXPECT_EQ(first, 65535);
        // Texel 256 of 1024 stands for x = 0.25, where the curve is 1 / (1 + 25 * 0.25) = 1 /
        // 7.25. Scaled to 65535 and rounded, that is 9039; the 8-bit branch below expects 35 from
        // the same formula.
        EXPECT_EQ(quarter, UInt16(65535.0f / (1.0f + 25.0f * 0.25f) + 0.5f));
    }
    else
    {
        EXPECT_EQ(attenuation->GetTextureFormat(), kTexFormatAlpha8);
        EXPECT_EQ(data[0], 255);
        EXPECT_EQ(data[256], UInt8(255.0f / (1.0f + 25.0f * 0.25f) + 0.5f));
    }
}

TEST_F(BuiltinTextureTest, WithVolumeTexturesTheDitherMaskFadesOverItsSlices)
{
    // The flags have to change before initialization, which consults them to choose the textures
    // to make. Turning cube maps off covers the opposite case from the first test, and TearDown
    // puts the real caps back.
    gGraphicsCaps.has3DTextures = true;
    gGraphicsCaps.hasCubeTextures = false;
    InitializeBuiltinTextures();
    EXPECT_EQ(GetDefaultTextureID(kTexDimCUBE).m_ID, 0);
    EXPECT_NE(GetDefaultTextureID(kTexDim3D).m_ID, 0);
    Texture3D* dither = dynamic_cast<Texture3D*>(Builtin("_DitherMaskLOD").GetUsedTexture());
    ASSERT_NE(dither, nullptr);
    EXPECT_EQ(dither->GetDepth(), 16);
    EXPECT_EQ(dither->GetFilterMode(), kTexFilterNearest);
    EXPECT_EQ(dither->GetAnisoLevel(), 0);
    const Vector4f texel = TexelSize("_DitherMaskLOD_TexelSize");
    EXPECT_EQ(texel, Vector4f(0.25f, 0.25f, 4, 4));

    // Slice 3 sets the texels whose threshold is below 3 (indices 0, 8 and 10), slice 12 the rest.
    const UInt8* slices = dither->GetImageData();
    // Each slice is 4 x 4 at one byte per texel, so texel j of slice s is at s * 16 + j and slice
    // 3 starts at byte 48. The two end slices are checked as well: slice 0 has no texel set and
    // slice 15 has all of them.
    for (int j = 0; j < 16; ++j)
    {
        const bool set = j == 0 || j == 8 || j == 10;
        EXPECT_EQ(slices[3 * 16 + j], set ? 255 : 0) << j;
        EXPECT_EQ(slices[12 * 16 + j], set ? 0 : 255) << j;
        EXPECT_EQ(slices[j], 0) << j;
        EXPECT_EQ(slices[15 * 16 + j], 255) << j;
    }
}

TEST(LightAttenuation, TheCurveFadesToZeroFromPointSixFour)
{
    const struct
    {
        float x, expected;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f / 13.5f}, {0.64f, 1.0f / 17.0f}, {0.82f, 0.5f / 21.5f}, {1.0f, 0.0f}, {1.5f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(LightAttenuationCurve(c.x), c.expected, 1e-6f) << c.x;
}
