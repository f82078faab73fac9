#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Face colours +X, -X, +Y, -Y, +Z, -Z.
const uint8_t kFaceColors[6][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

class CubeAndVolumeTest : public TextureDrawTest
{
protected:
    template<class Call>
    std::string Printed(Call call)
    {
        const size_t before = console->Text().size();
        call();
        return console->Text().substr(before);
    }

    // An RGBA32 cube map with one colour per face (every level).
    Cubemap* SolidCube(int side, bool mipMaps)
    {
        Cubemap* cube = NewTexture<Cubemap>();
        EXPECT_TRUE(cube->InitTexture(side, side, kTexFormatRGBA32, mipMaps ? Texture2D::kMipmapMask : 0));
        for (int face = 0; face < 6; ++face)
        {
            UInt8* pixels = cube->GetRawImageData() + size_t(face) * size_t(cube->GetCompleteImageSize());
            for (int i = 0; i < cube->GetCompleteImageSize() / 4; ++i)
                std::memcpy(pixels + i * 4, kFaceColors[face], 4);
        }
        return cube;
    }

    // Draws the viewport with a program that samples the bound cube map in one direction.
    std::vector<uint8_t> SampleCube(Cubemap& cube, const char* direction)
    {
        const std::string fragment = std::string("uniform samplerCube cube;\nvoid main() { gl_FragColor = textureCube(cube, vec3(") + direction + ")); }\n";
        RawGlslProgram program("attribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n", fragment.c_str());
        EXPECT_TRUE(program.IsLinked()) << program.GetLog();
        GfxDeviceGLES20& device = Device();
        BeginPlainFrame();
        device.SetTexture(kShaderFragment, 0, 0, cube.GetTextureID(), kTexDimCUBE, 0.0f);
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
        device.SetShaders(programs, nullptr);
        DrawQuad(-0.5f);
        const std::vector<uint8_t> pixel = PixelOf(ReadFrame(), 32, 32);
        device.SetShaders(nullptr, nullptr);
        device.EndFrame();
        return pixel;
    }
};

TEST_F(CubeAndVolumeTest, CubeFacesAreSquarePowersOfTwo)
{
    Cubemap* cube = NewTexture<Cubemap>();
    EXPECT_NE(Printed([&] { EXPECT_FALSE(cube->InitTexture(64, 32, kTexFormatRGBA32)); }).find("Cubemap faces must be square"),
              std::string::npos);
    EXPECT_NE(Printed([&] { EXPECT_FALSE(cube->InitTexture(48, 48, kTexFormatRGBA32)); }).find("Texture has non-power of two size"),
              std::string::npos);
    ASSERT_TRUE(cube->InitTexture(16, 16, kTexFormatRGB24, Texture2D::kMipmapMask));
    EXPECT_EQ(cube->GetImageCount(), 6);
    EXPECT_EQ(cube->GetDimension(), kTexDimCUBE);
    EXPECT_EQ(cube->GetSourceTextures().size(), 6u);
}

TEST_F(CubeAndVolumeTest, CubeMapsSampleTheirFaces)
{
    Cubemap* cube = SolidCube(8, false);
    hooks->StartRecording();
    cube->UploadTexture(false);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glTexImage2D"), 6);
    EXPECT_EQ(cube->GetWrapMode(), kTexWrapClamp);
    EXPECT_EQ(SampleCube(*cube, "1.0, 0.0, 0.0"), std::vector<uint8_t>(kFaceColors[0], kFaceColors[0] + 4));
    EXPECT_EQ(SampleCube(*cube, "0.0, -1.0, 0.0"), std::vector<uint8_t>(kFaceColors[3], kFaceColors[3] + 4));
    EXPECT_EQ(SampleCube(*cube, "0.0, 0.0, -1.0"), std::vector<uint8_t>(kFaceColors[5], kFaceColors[5] + 4));

    // Not readable: the data goes with the upload. Fewer than six faces never reach the device.
    Cubemap* dropped = SolidCube(4, true);
    dropped->SetIsReadable(false);
    dropped->UploadTexture(false);
    EXPECT_EQ(dropped->GetRawImageData(), nullptr);
    EXPECT_EQ(dropped->GetCompleteImageSize(), 0);
}

TEST_F(CubeAndVolumeTest, SmoothEdgesAveragesWhereFacesMeet)
{
    // At side 1 every face ends with the six-face average.
    Cubemap* cube = SolidCube(4, true);
    cube->SmoothEdges(1);
    const UInt8* level2 = cube->GetRawImageData() + 64 + 16;
    for (int face = 0; face < 6; ++face)
    {
        const UInt8* texel = level2 + size_t(face) * size_t(cube->GetCompleteImageSize());
        EXPECT_EQ(texel[0], 128) << face; // red on three faces of six: 765 / 6 = 127.5
        EXPECT_EQ(texel[1], 128);
        EXPECT_EQ(texel[3], 255);
    }
    // Level 0 with width 1: corners and edges average, the middle keeps its colour.
    const UInt8* face0 = cube->GetRawImageData();
    EXPECT_EQ(face0[(1 * 4 + 1) * 4], 255);
    EXPECT_EQ(face0[(1 * 4 + 1) * 4 + 1], 0);
    // The first texel of face 0 is cube corner 7 with faces 2 (first row, last texel) and 4.
    EXPECT_EQ(face0[0], (255 + 0 + 0) / 3 + 0);
    EXPECT_EQ(face0[1], 85);
    EXPECT_EQ(face0[2], 170);

    // Width 0 reads and writes back unchanged; without mip maps nothing happens at all.
    Cubemap* unchanged = SolidCube(4, true);
    std::vector<UInt8> before(unchanged->GetRawImageData(), unchanged->GetRawImageData() + 6 * unchanged->GetCompleteImageSize());
    unchanged->SmoothEdges(0);
    EXPECT_EQ(std::vector<UInt8>(unchanged->GetRawImageData(), unchanged->GetRawImageData() + before.size()), before);
    Cubemap* flat = SolidCube(4, false);
    flat->SmoothEdges(2);
    EXPECT_EQ(flat->GetRawImageData()[0], 255);
    EXPECT_EQ(flat->GetRawImageData()[1], 0);

    // Rebuilt mips of a cube come from each face's level 0.
    Cubemap* rebuilt = SolidCube(4, true);
    std::memset(rebuilt->GetRawImageData() + 64, 0, 16 + 4);
    rebuilt->RebuildMipMap();
    EXPECT_EQ(rebuilt->GetRawImageData()[64], 255);
}

TEST_F(CubeAndVolumeTest, SeamSmoothingBlendsInwardWithASmoothStep)
{
    // Two faces meeting along face 0's first column (face 4's last column), 8 x 8, width 2:
    // the edge texels take the mean, the next texel inward moves half-way (s = 0.5) towards it.
    const int n = 8;
    std::vector<float> storage(size_t(n) * n * 4 * 6, 0.0f);
    float* faces[6];
    for (int f = 0; f < 6; ++f)
        faces[f] = storage.data() + size_t(f) * n * n * 4;
    for (int i = 0; i < n * n; ++i)
        faces[0][i * 4] = 1.0f;
    SmoothCubemapFaces(faces, n, 2);
    const auto red = [&](int face, int x, int y) { return faces[face][(y * n + x) * 4]; };
    EXPECT_FLOAT_EQ(red(0, 0, 3), 0.5f);
    EXPECT_FLOAT_EQ(red(4, 7, 3), 0.5f);
    EXPECT_FLOAT_EQ(red(0, 1, 3), 0.75f);
    EXPECT_FLOAT_EQ(red(4, 6, 3), 0.25f);
    EXPECT_FLOAT_EQ(red(0, 2, 3), 1.0f);
    // Face 0's last column meets face 5's first column, run in the same direction.
    EXPECT_FLOAT_EQ(red(0, 7, 2), 0.5f);
    EXPECT_FLOAT_EQ(red(5, 0, 2), 0.5f);
    // Face 0's first row meets face 2's last column, run in the opposite direction: texel (2, 0)
    // of face 0 pairs with texel (7, 5) of face 2.
    EXPECT_FLOAT_EQ(red(0, 2, 0), 0.5f);
    EXPECT_FLOAT_EQ(red(2, 7, 5), 0.5f);
}

TEST_F(CubeAndVolumeTest, VolumeTexturesCheckTheirShapeAndFormat)
{
    Texture3D* volume = NewTexture<Texture3D>();
    const struct
    {
        int width, height, depth, format;
        const char* message;
    } refused[] = {
        {16, 16, 16, kTexFormatDXT1, "Invalid texture foramt for Texture3D"},
        {16, 16, 16, kTexFormatRGBA4444, "Invalid texture foramt for Texture3D"},
        {2048, 2, 2, kTexFormatRGBA32, "Texture3D has out of range widht / height / depth"},
        {12, 4, 4, kTexFormatRGBA32, "Texture3D has non-power of two size"},
        {4, 4, -4, kTexFormatRGBA32, "Texture3D has non-power of two size"},
    };
    for (const auto& c : refused)
        EXPECT_NE(Printed([&] { EXPECT_FALSE(volume->Init(c.width, c.height, c.depth, c.format, false)); }).find(c.message), std::string::npos)
            << c.width << "x" << c.height << "x" << c.depth;

    ASSERT_TRUE(volume->Init(4, 4, 16, kTexFormatAlpha8, true));
    EXPECT_EQ(volume->GetDataSize(), 256 + 32 + 4 + 2 + 1);
    EXPECT_EQ(volume->CountMipmaps(), 5);
    EXPECT_EQ(volume->GetRuntimeMemorySize(), 295);
    ASSERT_TRUE(volume->Init(0, 2, 2, kTexFormatAlpha8, false));

    // Levels read and write as one image of width x (height x depth).
    ASSERT_TRUE(volume->Init(2, 2, 2, kTexFormatRGBA32, true));
    std::vector<ColorRGBAf> level0(8, ColorRGBAf(1, 0, 0, 1));
    level0[7] = ColorRGBAf(0, 0, 1, 1);
    volume->SetPixels(8, level0.data(), 0);
    std::vector<ColorRGBAf> read(8);
    ASSERT_TRUE(volume->GetPixels(read.data(), 0));
    EXPECT_EQ(read[7], ColorRGBAf(0, 0, 1, 1));
    volume->Apply(true);
    std::vector<ColorRGBAf> level1(1);
    ASSERT_TRUE(volume->GetPixels(level1.data(), 1));
    EXPECT_NEAR(level1[0].b, 0.125f, 0.01f);
    EXPECT_NE(Printed([&] { EXPECT_FALSE(volume->GetPixels(read.data(), 2)); }).find("Invalid mip level"), std::string::npos);
    EXPECT_FALSE(volume->IsUploaded());
    Texture3D* empty = NewTexture<Texture3D>();
    EXPECT_NE(Printed([&] { EXPECT_FALSE(empty->GetPixels(read.data(), 0)); }).find("Texture has no data"), std::string::npos);
}
} // namespace
