// The text-mesh generator: layout with a font of fixed advances (lines, wrapping, tabs, alignment,
// markup, materials), the mesh it writes, the cache and its ageing, carets; then DejaVu.
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Tests/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace texttest;

namespace
{
class GeneratorTest : public TextDeviceTest
{
protected:
    void SetUp() override
    {
        TextDeviceTest::SetUp();
        if (IsSkipped())
            return;
        fonts.push_back(MakeFixedFont());
        fixed = fonts.back();
    }
    CachedTextMesh* Get(const std::string& text, float wrap = 0.0f, int alignment = 0, bool pixelCorrect = false, int anchor = 0,
                        bool rich = true, Font* font = nullptr, float tabSize = 16.0f, int fontSize = 0)
    {
        const std::vector<uint16_t> units = Units(text);
        const UTF16String utf16(units.data(), int(units.size()), false);
        return CachedTextMesh::Get(utf16, font != nullptr ? font : fixed, anchor, alignment, wrap, tabSize, 1.0f, rich, pixelCorrect,
                                   fontSize, 0);
    }
    static Vector2f Cursor(CachedTextMesh* mesh, int index) { return mesh->GetCursorPositions()[size_t(index)]; }
    static Vector3f Vertex(CachedTextMesh* mesh, int index)
    {
        std::vector<Vector3f> positions(mesh->GetMesh()->GetVertexCount());
        mesh->GetMesh()->GetVertices(positions.data());
        return positions[size_t(index)];
    }
    static int Triangles(CachedTextMesh* mesh, int subMesh = 0)
    {
        return int(mesh->GetMesh()->GetSubMesh(UInt32(subMesh)).indexCount / 3);
    }

    Font* fixed = nullptr;
};
} // namespace

TEST_F(GeneratorTest, AnEmptyTextIsOneDegenerateQuad)
{
    CachedTextMesh* mesh = Get("");
    EXPECT_EQ(mesh->GetMesh()->GetVertexCount(), 4u);
    EXPECT_EQ(Triangles(mesh), 0);
    EXPECT_EQ(mesh->GetRect(), Rectf(0, 0, 0, 20));
    ASSERT_EQ(mesh->GetCursorPositions().size(), 1u);
    EXPECT_EQ(Cursor(mesh, 0), Vector2f(0, 0));
}

TEST_F(GeneratorTest, CharactersBecomeQuadsAlongTheLine)
{
    CachedTextMesh* ab = Get("ab");
    EXPECT_EQ(Cursor(ab, 0), Vector2f(0, 0));
    EXPECT_EQ(Cursor(ab, 1), Vector2f(10, 0));
    EXPECT_EQ(Cursor(ab, 2), Vector2f(20, 0));
    EXPECT_EQ(ab->GetRect(), Rectf(0, 0, 20, 20));
    // 'b' drawn at pen 10 from its quad (1, 12, 8, -12): y grows downward from the top.
    EXPECT_EQ(Vertex(ab, 4), Vector3f(11, -12, 0));
    EXPECT_EQ(Vertex(ab, 6), Vector3f(19, 0, 0));
    EXPECT_EQ(Triangles(ab), 4);
    const Mesh& mesh = *ab->GetMesh();
    EXPECT_EQ(mesh.GetAvailableChannels(), 13u);
    EXPECT_EQ(mesh.GetVertexData().GetChannelStride(0), 24u);
    EXPECT_EQ(mesh.GetVertexCount(), 12u);
    EXPECT_EQ(mesh.GetSubMeshCount(), 1u);

    // Trailing spaces move the cursor but not the width; kerning moves the pen.
    CachedTextMesh* spaced = Get("ab  ");
    EXPECT_EQ(Cursor(spaced, 4), Vector2f(30, 0));
    EXPECT_EQ(spaced->GetRect().width, 20.0f);
    CachedTextMesh* kerned = Get("AV");
    EXPECT_EQ(Cursor(kerned, 2), Vector2f(18, 0));
    // Newlines add the line height.
    CachedTextMesh* lines = Get("a\nbb");
    EXPECT_EQ(Cursor(lines, 3), Vector2f(10, 20));
    EXPECT_EQ(lines->GetRect(), Rectf(0, 0, 20, 40));
}

TEST_F(GeneratorTest, WordWrapping)
{
    const struct
    {
        const char* text;
        float wrap;
        int index;
        Vector2f cursor;
        float height;
    } cases[] = {
        {"aa aa", 35, 3, {0, 20}, 40},   // the second word moves whole
        {"aa aa", 35, 4, {10, 20}, 40},
        {"aaaa", 25, 2, {0, 20}, 40},    // a word longer than the line breaks where it crosses
        {"aaaa", 25, 1, {10, 0}, 40},
        {"W", 15, 0, {0, 20}, 40},       // a first glyph wider than the line leaves the first line empty
        {"ab", -1, 0, {0, 20}, 60},      // a negative width wraps before every glyph
        {"ab", -1, 1, {0, 40}, 60},
        {"a b", -1, 1, {10, 20}, 60},    // spaces never wrap
        {"aa\tb", 30, 3, {16, 20}, 40},  // a tab past the width starts a line at one tab size
        {"a\tb", 30, 2, {16, 0}, 20},
    };
    for (const auto& c : cases)
    {
        ClearCachedTextMeshes();
        CachedTextMesh* mesh = Get(c.text, c.wrap);
        EXPECT_EQ(Cursor(mesh, c.index), c.cursor) << c.text << " at " << c.index << " wrap " << c.wrap;
        EXPECT_EQ(mesh->GetRect().height, c.height) << c.text << " wrap " << c.wrap;
    }
    // A tab size of 0 advances like a space.
    CachedTextMesh* mesh = Get("a\tb", 0, 0, false, 0, true, nullptr, 0.0f);
    EXPECT_EQ(Cursor(mesh, 2), Vector2f(15, 0));
}

TEST_F(GeneratorTest, AlignmentWithAndWithoutPixelCorrection)
{
    // Ten 10-pixel glyphs and one of 1 pixel: a line of 101.
    CachedTextMesh* exact = Get("aaaaaaaaaa|", 0, 1, true);
    EXPECT_EQ(Cursor(exact, 0).x, -50.0f);
    EXPECT_EQ(Vertex(exact, 0).x, -49.0f);
    EXPECT_EQ(exact->GetRect(), Rectf(-51, 0, 101, 20));
    CachedTextMesh* scaled = Get("aaaaaaaaaa|", 0, 1, false);
    EXPECT_EQ(Cursor(scaled, 0).x, -50.5f);
    CachedTextMesh* right = Get("ab", 0, 2);
    EXPECT_EQ(Cursor(right, 0).x, -20.0f);
    EXPECT_EQ(right->GetRect(), Rectf(-20, 0, 20, 20));
    // Alignment 3 takes the anchor's column.
    CachedTextMesh* column = Get("ab", 0, 3, false, 5);
    EXPECT_EQ(Cursor(column, 0).x, -20.0f);
}

TEST_F(GeneratorTest, MarkupCharactersDrawNothing)
{
    CachedTextMesh* mesh = Get("<b>ab</b>");
    EXPECT_EQ(Cursor(mesh, 1), Vector2f(0, 0));
    EXPECT_EQ(Cursor(mesh, 3), Vector2f(0, 0));
    EXPECT_EQ(Cursor(mesh, 4), Vector2f(10, 0));
    EXPECT_EQ(Cursor(mesh, 6), Vector2f(0, 0));
    EXPECT_EQ(Cursor(mesh, 9), Vector2f(20, 0));
    EXPECT_EQ(Triangles(mesh), 4);
    // Without rich text, or unbalanced, the tags are characters.
    EXPECT_EQ(Triangles(Get("<b>ab</b>", 0, 0, false, 0, false)), 18);
    EXPECT_EQ(Triangles(Get("<b>ab")), 10);

    // Colours reach the vertices.
    CachedTextMesh* red = Get("<color=red>a</color>b");
    std::vector<ColorRGBA32> colors(red->GetMesh()->GetVertexCount());
    red->GetMesh()->GetColors32(colors.data());
    EXPECT_EQ(colors[4 * 11].GetUInt32(), ColorRGBA32(255, 0, 0, 255).GetUInt32());
    EXPECT_EQ(colors[4 * 20].GetUInt32(), ColorRGBA32(255, 255, 255, 255).GetUInt32());
}

TEST_F(GeneratorTest, MaterialsGetASubMeshEach)
{
    CachedTextMesh* mesh = Get("<material=1>a</material>bc");
    ASSERT_EQ(mesh->GetMesh()->GetSubMeshCount(), 2u);
    EXPECT_EQ(Triangles(mesh, 0), 4);
    EXPECT_EQ(Triangles(mesh, 1), 2);
    // A quad is an image of the ascent's side in its own material.
    CachedTextMesh* quad = Get("a<quad material=2 width=0.5>b");
    ASSERT_EQ(quad->GetMesh()->GetSubMeshCount(), 3u);
    EXPECT_EQ(Triangles(quad, 2), 1 * 2);
    EXPECT_EQ(Cursor(quad, 28), Vector2f(22, 0));

    LogMessages log;
    CachedTextMesh* tooMany = Get("<material=8>a</material>");
    EXPECT_EQ(log.Count("Only 8 materials are allowed per TextMesh."), 1);
    EXPECT_EQ(tooMany->GetMesh()->GetSubMeshCount(), 1u);
    EXPECT_EQ(Triangles(tooMany), 2);

    // Size overrides on a static font are warned about once and ignored.
    CachedTextMesh* sized = Get("ab", 0, 0, false, 0, true, nullptr, 16.0f, 30);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    EXPECT_EQ(sized, Get("ab", 0, 0, false, 0, true, nullptr, 16.0f, 30));
    EXPECT_EQ(sized, Get("ab"));
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
}

// No font at all (the built-in one missing from a damaged resources file): a sized text that
// changes each frame (a score counting up) says nothing about overrides, where it warned at each
// new text, for as long as the game ran.
TEST_F(GeneratorTest, TextsWithoutAnyFontDoNotWarnAboutSizeOverrides)
{
    LogMessages log;
    for (int frame = 0; frame < 30; ++frame)
    {
        const std::vector<uint16_t> units = Units(std::to_string(frame * 10));
        const UTF16String utf16(units.data(), int(units.size()), false);
        if (frame == 0 && GetBuiltinFont() != nullptr)
            GTEST_SKIP() << "a built-in font is loaded";
        CachedTextMesh::Get(utf16, nullptr, 0, 0, 0.0f, 16.0f, 1.0f, true, false, 32, 1);
    }
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 0);
    // A static font still says so.
    Get("ab", 0, 0, false, 0, true, nullptr, 16.0f, 30);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
}

TEST_F(GeneratorTest, LongTextsAreCut)
{
    CachedTextMesh* mesh = Get(std::string(16383, 'a'));
    EXPECT_EQ(mesh->GetCursorPositions().size(), 16383u);
    EXPECT_EQ(mesh->GetMesh()->GetVertexCount(), 4u * 16382u + 4u);
    EXPECT_EQ(Cursor(mesh, 16382), Vector2f(163820, 0));
    EXPECT_EQ(Triangles(mesh), 2 * 16382);
}

TEST_F(GeneratorTest, TheCacheReusesAndAges)
{
    InstallTextMeshCacheServices();
    CachedTextMesh* first = Get("ab");
    EXPECT_EQ(Get("ab"), first);
    EXPECT_NE(Get("ab", 0, 0, false, 4), first);
    EXPECT_NE(Get("ab", 0, 0, true), first);
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 3u);
    // Anchor 9 takes any entry with the other settings equal.
    EXPECT_EQ(Get("ab", 0, 0, false, 9), first);

    // Entries not used for 6 frames go at the frame's ageing pass.
    for (int frame = 0; frame < 5; ++frame)
    {
        NextFrame();
        GetPlayerServices().releaseUnusedTextMeshes();
        Get("ab");
    }
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 3u);
    NextFrame();
    GetPlayerServices().releaseUnusedTextMeshes();
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 1u);
    EXPECT_EQ(Get("ab"), first);
    // A new entry no one uses again is dropped by the next pass.
    Get("xyz");
    NextFrame();
    GetPlayerServices().releaseUnusedTextMeshes();
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 1u);
    GetPlayerServices().destroyTextMeshes();
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 0u);
}

// A long list keeps thousands of entries: each text still finds its own, anchor 9 the first one
// made, and the entries a frame used outlive those it did not.
TEST_F(GeneratorTest, ThousandsOfEntriesEachFindTheirOwn)
{
    InstallTextMeshCacheServices();
    const int count = 3000;
    std::vector<CachedTextMesh*> made;
    for (int i = 0; i < count; ++i)
        made.push_back(Get("note " + std::to_string(i)));
    CachedTextMesh* centred = Get("note 7", 0, 0, false, 4);
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), size_t(count) + 1);
    for (int i = 0; i < count; i += 97)
        EXPECT_EQ(Get("note " + std::to_string(i)), made[size_t(i)]) << i;
    EXPECT_EQ(Get("note 7", 0, 0, false, 9), made[7]);
    EXPECT_EQ(Get("note 7", 0, 0, false, 4), centred);
    // A wrap width of -0 is the same setting as 0.
    EXPECT_EQ(Get("note 8", -0.0f), made[8]);

    // Only the even texts are used over the next frames: the odd ones age out, the even ones stay.
    for (int frame = 0; frame < 6; ++frame)
    {
        NextFrame();
        GetPlayerServices().releaseUnusedTextMeshes();
        for (int i = 0; i < count; i += 2)
            Get("note " + std::to_string(i));
    }
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), size_t(count / 2));
    for (int i = 0; i < count; i += 2)
        ASSERT_EQ(Get("note " + std::to_string(i)), made[size_t(i)]) << i;
    CachedTextMesh* again = Get("note 1");
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), size_t(count / 2) + 1);
    EXPECT_EQ(Get("note 1"), again);
    GetPlayerServices().destroyTextMeshes();
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 0u);
    EXPECT_NE(Get("note 0"), nullptr);
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 1u);
}

TEST_F(GeneratorTest, CaretsAndOrigins)
{
    CachedTextMesh* mesh = Get("ab\ncd");
    const Rectf rect(100, 50, 200, 100);
    EXPECT_EQ(mesh->GetCaretPosition(rect, 1), Vector2f(110, 50));
    EXPECT_EQ(mesh->GetCaretPosition(rect, 4), Vector2f(110, 70));
    EXPECT_EQ(mesh->GetCaretPosition(rect, 99), Vector2f(120, 70));
    EXPECT_EQ(mesh->GetCaretPosition(rect, -3), Vector2f(100, 50));
    EXPECT_EQ(mesh->GetCaretIndexAtPoint(rect, Vector2f(112, 55)), 1);
    EXPECT_EQ(mesh->GetCaretIndexAtPoint(rect, Vector2f(103, 55)), 0);
    EXPECT_EQ(mesh->GetCaretIndexAtPoint(rect, Vector2f(117, 75)), 5);
    EXPECT_EQ(mesh->GetCaretIndexAtPoint(rect, Vector2f(0, 0)), 0);

    // Anchors place the block in the rect: middle centre, lower right.
    CachedTextMesh* centred = Get("ab", 0, 0, false, 4);
    EXPECT_EQ(centred->GetBlockOrigin(rect), Vector2f(200, 90));
    CachedTextMesh* lower = Get("ab", 0, 0, false, 8);
    EXPECT_EQ(lower->GetBlockOrigin(rect), Vector2f(300, 130));
}

TEST_F(GeneratorTest, DynamicFontsLayOutTheirGlyphs)
{
    fonts.push_back(MakeDynamicFont(kDejaVuSans));
    Font& dejavu = *fonts.back();
    CachedTextMesh* mesh = Get("ab", 0, 0, true, 0, true, &dejavu);
    const float a = dejavu.GetCharacterWidth('a'), b = dejavu.GetCharacterWidth('b');
    EXPECT_GT(a, 5.0f);
    EXPECT_EQ(Cursor(mesh, 1), Vector2f(a, 0));
    EXPECT_EQ(mesh->GetRect().width, a + b);
    std::vector<Vector2f> uvs(mesh->GetMesh()->GetVertexCount());
    mesh->GetMesh()->GetUv(0, uvs.data());
    EXPECT_NE(uvs[1], uvs[3]);

    // A larger size in the markup makes the line taller and pushes the first line down.
    CachedTextMesh* sized = Get("a<size=32>b</size>", 0, 0, true, 0, true, &dejavu);
    EXPECT_EQ(sized->GetRect().height, std::floor(16 * 1.2f * 2.0f + 0.5f));
    EXPECT_EQ(sized->GetRect().y, 12.0f);
    EXPECT_TRUE(dejavu.HasCharacterInTexture('b', 32, 0));
    // A size no texture holds: the character draws nothing and the layout goes on.
    CachedTextMesh* huge = Get("a<size=99999999999>b</size>c", 0, 0, true, 0, true, &dejavu);
    EXPECT_EQ(huge->GetCursorPositions().size(), 29u);
    EXPECT_FLOAT_EQ(dejavu.GetCharacterWidth('b', 2147483647, 0), 0.0f);
}
