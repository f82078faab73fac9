/*
 * Checks PackTextures and the AtlasNode tree with layouts and bytes that can be worked out by
 * hand. Each packing test fills its sources with one repeated byte, packs them, and then looks at
 * the atlas format and size, the rectangles and, in places, the bytes those rectangles point at.
 * Sources and atlas come from NewTexture, so the fixture destroys them at tear-down and no test
 * frees them. The tree is tested alone, without a device, by inserting into a bare root node.
 */
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TexturePacking.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The drawing fixture is the base because packing ends in an upload, which needs a live device,
// and because it keeps the list of textures that Make hands out.
class TexturePackingTest : public TextureDrawTest
{
protected:
    // A texture of one colour (uncompressed formats) or of blocks filled with one byte.
    Texture2D* Make(int width, int height, int format, bool mipMap, UInt8 fill)
    {
        Texture2D* texture = NewTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, format, mipMap ? Texture2D::kMipmapMask : 0, 1));
        // The complete image size is only known once InitTexture has run. With mipMap set it
        // covers the lower levels too, so the whole chain holds the fill byte.
        memset(texture->GetRawImageData(), fill, size_t(texture->GetCompleteImageSize()));
        return texture;
    }
};

// EXPECT_FLOAT_EQ allows a few units in the last place, as the values come from float arithmetic.
// A mismatch is reported at a line in here, and the calling test goes on.
void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}
} // namespace

TEST_F(TexturePackingTest, RepeatedSourcesShareARectangleAndNullsGetNone)
{
    Texture2D* a = Make(32, 32, kTexFormatARGB32, false, 0x40);
    Texture2D* b = Make(16, 16, kTexFormatARGB32, false, 0x80);
    Texture2D* atlas = NewTexture<Texture2D>();
    Texture2D* sources[4] = {a, b, nullptr, a};
    Rectf rects[4];
    // A non-zero rectangle goes in first, so the zeros expected below can only come from
    // PackTextures writing the null source's entry.
    rects[2] = Rectf(1, 1, 1, 1);
    ASSERT_TRUE(PackTextures(*atlas, 256, 4, sources, rects, 0, true, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    ExpectRect(rects[2], 0, 0, 0, 0);
    ExpectRect(rects[3], rects[0].x, rects[0].y, rects[0].width, rects[0].height);
    EXPECT_FALSE(rects[0].x == rects[1].x && rects[0].y == rects[1].y);
    EXPECT_TRUE(atlas->IsUploaded());
    // The copied pixels sit at each source's corner.
    ImageReference level;
    ASSERT_TRUE(atlas->GetImageReference(&level, 0, 0));
    // Rectangles are fractions of the atlas, so they are scaled by its data size to reach a texel.
    // The + 1 steps over alpha, the first byte in ARGB32, to red.
    auto byteAt = [&](const Rectf& rect) {
        const int x = int(rect.x * float(atlas->GetDataWidth()));
        const int y = int(rect.y * float(atlas->GetDataHeight()));
        return level.GetImageData()[size_t(y) * size_t(level.GetRowBytes()) + size_t(x) * 4 + 1];
    };
    EXPECT_EQ(byteAt(rects[0]), 0x40);
    EXPECT_EQ(byteAt(rects[1]), 0x80);
}

TEST_F(TexturePackingTest, DXTSourcesStayCompressedWhenEverySourceAllowsIt)
{
    // Two DXT1 sources side by side: a DXT1 atlas of 128 x 64 with the blocks copied.
    Texture2D* first = Make(64, 64, kTexFormatDXT1, false, 0x11);
    Texture2D* second = Make(64, 64, kTexFormatDXT1, false, 0x22);
    Texture2D* atlas = NewTexture<Texture2D>();
    Texture2D* sources[2] = {first, second};
    Rectf rects[2];
    ASSERT_TRUE(PackTextures(*atlas, 256, 2, sources, rects, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatDXT1);
    EXPECT_EQ(atlas->GetDataWidth(), 128);
    EXPECT_EQ(atlas->GetDataHeight(), 64);
    ExpectRect(rects[0], 0, 0, 0.5f, 1);
    ExpectRect(rects[1], 0.5f, 0, 0.5f, 1);
    // A 64-texel side is 16 blocks, and a DXT1 block has 8 bytes, so the second source begins at
    // byte 128.
    const UInt8* blocks = atlas->GetRawImageData();
    EXPECT_EQ(blocks[0], 0x11);
    EXPECT_EQ(blocks[16 * 8], 0x22); // block column 16 of the first block row

    // DXT5 with DXT1: a DXT5 atlas in which the DXT1 blocks get an opaque alpha block.
    Texture2D* dxt5 = Make(64, 64, kTexFormatDXT5, false, 0x33);
    Texture2D* mixed[2] = {dxt5, first};
    ASSERT_TRUE(PackTextures(*atlas, 256, 2, mixed, rects, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatDXT5);
    // The column is taken from the rectangle, so the test does not depend on which source is
    // placed first. At x = 0.5 it is 64 / 4 = 16, or byte 256 with 16 bytes per DXT5 block.
    const int column = int(rects[1].x * 128.0f) / 4;
    const UInt8* expanded = atlas->GetRawImageData() + size_t(column) * 16;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expanded[i], 0xFF) << i;
    // The colour half of a DXT5 block follows its 8 alpha bytes, and here it starts with the DXT1
    // source's own byte.
    EXPECT_EQ(expanded[8], 0x11);

    // Mixed mip maps: the atlas is uncompressed.
    Texture2D* withMips = Make(64, 64, kTexFormatDXT1, true, 0x11);
    Texture2D* mips[2] = {withMips, second};
    ASSERT_TRUE(PackTextures(*atlas, 256, 2, mips, rects, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
}

TEST_F(TexturePackingTest, SidesAboveTheLimitAreHalvedAndScaled)
{
    // 4096 x 100 with a maximum of 1024 packs as 1024 x 100, uncompressed and scaled down.
    Texture2D* wide = Make(4096, 100, kTexFormatARGB32, false, 0x60);
    Texture2D* atlas = NewTexture<Texture2D>();
    Rectf rect;
    ASSERT_TRUE(PackTextures(*atlas, 1024, 1, &wide, &rect, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_EQ(atlas->GetDataWidth(), 1024);
    EXPECT_FLOAT_EQ(rect.width * float(atlas->GetDataWidth()), 1024.0f);
    EXPECT_FLOAT_EQ(rect.height * float(atlas->GetDataHeight()), 100.0f);
    ImageReference level;
    ASSERT_TRUE(atlas->GetImageReference(&level, 0, 0));
    // Row 50, column 500 lies well inside the 1024 x 100 area. Scaling a source of one value must
    // give that value back.
    EXPECT_EQ(level.GetImageData()[size_t(50) * size_t(level.GetRowBytes()) + 500 * 4 + 2], 0x60);

    // 20 x 20 with a maximum of 8: halved to 10 (still above 8), then to 5.
    Texture2D* small = Make(20, 20, kTexFormatDXT1, false, 0);
    ASSERT_TRUE(PackTextures(*atlas, 8, 1, &small, &rect, 0, false, false));
    EXPECT_EQ(atlas->GetTextureFormat(), kTexFormatARGB32);
    EXPECT_FLOAT_EQ(rect.width * float(atlas->GetDataWidth()), 5.0f);
    EXPECT_FLOAT_EQ(rect.height * float(atlas->GetDataHeight()), 5.0f);
}

TEST(AtlasNodeTest, PaddingSplitsTheLongerSideFirst)
{
    AtlasNode root;
    root.rect = Rectf(0, 0, 64, 64);
    // 30 plus the padding of 2 asks for a 32 x 32 cell. The 64 x 64 root leaves 32 over on both
    // sides; the height is cut first, into two 64 x 32 halves, and then the first half is cut in
    // width.
    AtlasNode* placed = root.Insert(30, 30, 2, false);
    ASSERT_NE(placed, nullptr);
    ASSERT_TRUE(root.left && root.right);
    ExpectRect(root.left->rect, 0, 0, 64, 32);
    ExpectRect(root.right->rect, 0, 32, 64, 32);
    ASSERT_TRUE(root.left->left && root.left->right);
    ExpectRect(root.left->left->rect, 0, 0, 32, 32);
    ExpectRect(root.left->right->rect, 32, 0, 32, 32);
    EXPECT_EQ(placed, root.left->left.get());
    EXPECT_TRUE(placed->used);
    // A used leaf takes nothing more; the rest of the tree still does.
    EXPECT_EQ(placed->Insert(1, 1, 0, false), nullptr);
    // The search starts again at the root, passes the used leaf and still finds room, for instance
    // in the free 32 x 32 cell beside it.
    EXPECT_NE(root.Insert(30, 30, 2, false), nullptr);
}
