// Fonts: the character table of static fonts, the packing of dynamic glyphs into the font texture
// and its growth, rasterisation over FreeType with the DejaVu faces, and the system font lookup.
#include "Runtime/Filters/Misc/GetFonts/SystemFontLookup.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/stat.h>

using namespace texttest;

namespace
{
class FontTest : public TextDeviceTest
{
protected:
    Font* Fixed()
    {
        fonts.push_back(MakeFixedFont());
        return fonts.back();
    }
    Font* Dynamic(const char* path = kDejaVuSans, int size = 16)
    {
        fonts.push_back(MakeDynamicFont(path, size));
        return fonts.back();
    }
    bool Request(Font& font, const std::string& text, int size = 0, unsigned style = 0)
    {
        const std::vector<uint16_t> units = Units(text);
        return font.RequestCharactersInTexture(units.data(), int(units.size()), size, style, nullptr);
    }
    // An empty coverage bitmap of the size (the packing does not care about the pixels).
    Font::GlyphBitmap Glyph(int width, int height)
    {
        pixels.assign(size_t(width) * height, 200);
        Font::GlyphBitmap glyph;
        glyph.pixels = pixels.data();
        glyph.width = width;
        glyph.height = height;
        glyph.pitch = width;
        glyph.vert = Rectf(0, float(height), float(width), -float(height));
        glyph.advance = float(width);
        return glyph;
    }
    const CharacterInfo& Last(Font& font) { return font.GetCharacterInfos().back(); }

    std::vector<UInt8> pixels;
};

std::string MakeFolder()
{
    char pattern[] = "/tmp/ilvar-fonts-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made != nullptr ? made : "";
}

void CopyFile(const std::string& from, const std::string& to)
{
    const std::vector<char> bytes = ReadFile(from);
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}
} // namespace

TEST_F(FontTest, StaticFontsLookUpTheirTable)
{
    Font& font = *Fixed();
    Rectf vert, uv;
    bool flipped = true;
    font.GetCharacterRenderInfo('A', 0, 0, vert, uv, flipped);
    EXPECT_EQ(vert, Rectf(1, 12, 8, -12));
    EXPECT_FALSE(flipped);
    EXPECT_FLOAT_EQ(font.GetCharacterWidth('W'), 20.0f);
    // Lower case maps to the upper-case entry; codes above 255 are narrowed to their low byte.
    font.SetConvertCase(1);
    std::vector<CharacterInfo> upperOnly;
    for (const CharacterInfo& info : font.GetCharacterInfos())
        if (info.index < 'a' || info.index > 'z')
            upperOnly.push_back(info);
    upperOnly.back().width = 5.0f;
    font.SetCharacterInfos(upperOnly);
    EXPECT_TRUE(font.HasCharacter('a'));
    EXPECT_EQ(font.GetCharacterIndex('a'), 'A');
    EXPECT_EQ(font.GetCharacterIndex(0x141), 'A');
    // A file's start offset may be any int: the index wraps rather than overflowing, and a code
    // whose index lands past the table is no character.
    for (int offset : {INT_MIN, INT_MAX, -1000})
    {
        font.SetAsciiStartOffset(offset);
        EXPECT_EQ(unsigned(font.GetCharacterIndex('A')), unsigned('A') - unsigned(offset)) << offset;
        EXPECT_FALSE(font.HasCharacter('A')) << offset;
    }
    font.SetAsciiStartOffset(0);

    LogMessages log;
    EXPECT_FLOAT_EQ(font.GetCharacterWidth('A', 24, 0), 10.0f);
    EXPECT_EQ(log.Count("Font size and style overrides are only supported for dynamic fonts."), 1);
    font.SetFontNames({"Other"});
    EXPECT_EQ(log.Count("Font.names can only be set for dynamic fonts."), 1);
    EXPECT_TRUE(font.GetFontNames().empty());
    EXPECT_TRUE(Request(font, "xyz", 30, 1));

    EXPECT_FLOAT_EQ(font.GetLineSpacing(0), 20.0f);
    EXPECT_FLOAT_EQ(font.GetLineSpacing(32), 40.0f);
    font.SetFontSize(0);
    EXPECT_FLOAT_EQ(font.GetLineSpacing(32), 20.0f);
}

TEST_F(FontTest, GlyphsArePackedIntoCellsOfTheFontTexture)
{
    Font& font = *Dynamic();
    EXPECT_EQ(font.GetPackBlockSize(), 128u); // the smallest power of two at least 8 x 16
    font.SetCharacterPadding(1);
    font.SetCharacterSpacing(1);
    const float W = float(font.GetTexWidth()), H = float(font.GetTexHeight());

    ASSERT_TRUE(font.AddGlyphToTexture('a', 0, 0, Glyph(5, 7)));
    const CharacterInfo a = Last(font);
    EXPECT_FLOAT_EQ(a.uv.x, 0.0f);
    EXPECT_FLOAT_EQ(a.uv.width, 7.0f / W);
    EXPECT_FLOAT_EQ(a.uv.height, -(9.0f / H));
    EXPECT_FLOAT_EQ(a.uv.y, 9.0f / H);
    EXPECT_EQ(a.vert, Rectf(-1, 8, 7, -9));
    EXPECT_FALSE(a.flipped);
    // The 8 x 10 cell leaves the next glyph at column 8.
    ASSERT_TRUE(font.AddGlyphToTexture('b', 0, 0, Glyph(4, 10)));
    EXPECT_FLOAT_EQ(Last(font).uv.x, 8.0f / W);
    EXPECT_FALSE(Last(font).flipped);
    // Wider than high: stored rotated, 4 wide and 10 high.
    ASSERT_TRUE(font.AddGlyphToTexture('c', 0, 0, Glyph(10, 4)));
    EXPECT_TRUE(Last(font).flipped);
    EXPECT_FLOAT_EQ(Last(font).uv.width, 6.0f / W);
    EXPECT_FLOAT_EQ(Last(font).uv.height, -(12.0f / H));
    // Entries at the font's own size sit in the direct table.
    EXPECT_TRUE(font.HasCharacterInTexture('a', 16, 0));
    EXPECT_FALSE(font.HasCharacterInTexture('a', 24, 0));
}

// A stored negative padding would place each glyph before its cell, in front of the texture's first
// row: it is read as 0 with a warning, and the glyphs land inside the pixel buffer.
TEST_F(FontTest, ANegativeStoredPaddingIsReadAsZero)
{
    Font& source = *Dynamic();
    source.SetCharacterPadding(-5);
    std::vector<UInt8> bytes;
    {
        MemoryCacheWriter cacher(bytes);
        StreamWriter writer;
        writer.GetCache().InitWrite(cacher);
        source.TransferWrite(writer);
        writer.GetCache().CompleteWriting();
    }
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    LogMessages log;
    {
        MemoryCacheReader cacher(bytes);
        StreamReader reader;
        reader.GetCache().InitRead(cacher, 0, bytes.size());
        font->TransferRead(reader);
        reader.GetCache().EndRead();
    }
    font->CompleteLoad(1);
    EXPECT_EQ(log.Count("The font 'Dynamic' has a negative character padding (-5); it is read as 0"), 1);
    EXPECT_EQ(font->GetCharacterPadding(), 0);
    ASSERT_TRUE(Request(*font, "Hello"));
    Texture2D* texture = static_cast<Texture2D*>(font->GetTexture().Deref());
    const UInt8* data = texture->GetRawImageData();
    EXPECT_GT(std::count_if(data, data + texture->GetDataWidth() * texture->GetDataHeight(), [](UInt8 v) { return v > 128; }), 20);
    DestroySingleObject(font);

    // Set at run time, the glyph in the first cell still starts inside the texture.
    ASSERT_TRUE(source.AddGlyphToTexture('a', 0, 0, Glyph(5, 7)));
    EXPECT_EQ(Last(source).vert, Rectf(0, 7, 5, -7));
    // A padding or spacing near the int range makes a cell no texture holds (nothing overflows).
    const std::pair<int, int> huge[] = {{1761607681, 0}, {0, INT_MAX}, {INT_MAX, INT_MAX}};
    for (const auto& [padding, spacing] : huge)
    {
        source.SetCharacterPadding(padding);
        source.SetCharacterSpacing(spacing);
        EXPECT_FALSE(source.AddGlyphToTexture('b', 0, 0, Glyph(5, 7))) << padding << " " << spacing;
    }
}

TEST_F(FontTest, ACellSlidesLeftIntoFreeColumnsButNotIntoColumnZero)
{
    Font& font = *Dynamic();
    font.SetCharacterSpacing(0);
    const float W = float(font.GetTexWidth()), H = float(font.GetTexHeight());
    // A 2 x 4 at (0, 0), then a 10 x 10 beside it at (2, 0).
    ASSERT_TRUE(font.AddGlyphToTexture('a', 0, 0, Glyph(2, 4)));
    EXPECT_FLOAT_EQ(Last(font).uv.x, 0.0f);
    ASSERT_TRUE(font.AddGlyphToTexture('b', 0, 0, Glyph(10, 10)));
    EXPECT_FLOAT_EQ(Last(font).uv.x, 2.0f / W);
    // A 3 x 3 fits neither below the first (it would cross the second) nor beside the second before
    // the point (2, 10) below it; from there it slides left over the free columns to x = 1.
    ASSERT_TRUE(font.AddGlyphToTexture('c', 0, 0, Glyph(3, 3)));
    EXPECT_FLOAT_EQ(Last(font).uv.x, 1.0f / W);
    EXPECT_FLOAT_EQ(Last(font).uv.y, 13.0f / H);
}

TEST_F(FontTest, TheTextureGrowsUpToItsLimit)
{
    Font& font = *Dynamic();
    font.GrowTexture(40);
    EXPECT_EQ(font.GetTexWidth(), 256u);
    EXPECT_EQ(font.GetTexHeight(), 512u);
    EXPECT_EQ(font.GetPackBlockSize(), 256u); // the smallest power of two at least 4 x 40
    font.GrowTexture(16);
    EXPECT_EQ(font.GetTexWidth(), 512u);
    EXPECT_EQ(font.GetTexHeight(), 512u);
    font.GrowTexture(16);
    EXPECT_EQ(font.GetTexHeight(), 1024u);
    ASSERT_TRUE(font.ResetCachedTexture());
    Texture2D* texture = static_cast<Texture2D*>(font.GetTexture().Deref());
    EXPECT_EQ(texture->GetDataWidth(), 512);
    EXPECT_EQ(texture->GetDataHeight(), 1024);
    EXPECT_EQ(texture->GetTextureFormat(), 1);

    while (font.GetTexHeight() <= 4096)
        font.GrowTexture(16);
    LogMessages log;
    EXPECT_FALSE(font.ResetCachedTexture());
    EXPECT_EQ(log.Count("Failed to generate dynamic font texture, because all the needed characters do not fit onto a single "
                        "texture. Try using less text or a smaller font size."),
              1);
    EXPECT_EQ(font.GetTexWidth(), 4096u);
    EXPECT_EQ(font.GetTexHeight(), 4096u);
}

TEST_F(FontTest, RequestsRenderTheCharactersOfEachSize)
{
    Font& font = *Dynamic();
    ASSERT_TRUE(Request(font, "AB"));
    EXPECT_TRUE(font.HasCharacterInTexture('A', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('B', 16, 0));
    const size_t own = font.GetCharacterInfos().size();
    EXPECT_EQ(own, 2u);
    EXPECT_EQ(font.GetCharacterInfos()[0].size, 0);
    ASSERT_TRUE(Request(font, "AB", 24));
    ASSERT_EQ(font.GetCharacterInfos().size(), 4u);
    EXPECT_EQ(font.GetCharacterInfos()[2].size, 24);
    EXPECT_TRUE(font.HasCharacterInTexture('A', 24, 0));
    // A larger size draws a larger glyph.
    Rectf small, large, uv;
    bool flipped = false;
    font.GetCharacterRenderInfo('A', 0, 0, small, uv, flipped);
    font.GetCharacterRenderInfo('A', 24, 0, large, uv, flipped);
    EXPECT_GT(large.width, small.width);
    // Glyph pixels reached the texture.
    Texture2D* texture = static_cast<Texture2D*>(font.GetTexture().Deref());
    const UInt8* data = texture->GetRawImageData();
    EXPECT_GT(std::count_if(data, data + texture->GetDataWidth() * texture->GetDataHeight(), [](UInt8 v) { return v > 128; }), 20);

    // Sizes no texture could hold render nothing: an empty entry, and no huge bitmap.
    ASSERT_TRUE(Request(font, "x", 100000));
    font.GetCharacterRenderInfo('x', 100000, 0, large, uv, flipped);
    EXPECT_EQ(large, Rectf(0, 0, 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('x', 100000, 0));
    EXPECT_FLOAT_EQ(font.GetCharacterWidth('x', 100000, 0), 0.0f);
}

// A dynamic font described without its texture draws nothing: one warning names the font and
// what it lacks, however often its text is asked for.
TEST_F(FontTest, ADynamicFontWithoutATextureSaysSoOnce)
{
    Font& font = *Dynamic();
    font.SetName("Notes");
    font.SetTexture(PPtr<Texture>());
    LogMessages log;
    EXPECT_FALSE(Request(font, "AB"));
    EXPECT_FALSE(Request(font, "CD", 24));
    EXPECT_EQ(log.Count("The dynamic font 'Notes' has no texture (m_Texture) to draw its characters into: its text is drawn as nothing"), 1);
    EXPECT_EQ(log.All().size(), 1u);
}

TEST_F(FontTest, ARebuildKeepsTheCharactersOfTheFrame)
{
    Font& font = *Dynamic();
    ASSERT_TRUE(Request(font, "xyzb"));
    NextFrame();
    // 'b' is in the texture already and used again this frame; 'a' is new.
    ASSERT_TRUE(Request(font, "ab"));
    const UTF16String text("a");
    CachedTextMesh::Get(text, &font, 0, 0, 0, 4, 1, false, false, 0, 0);
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 1u);
    // Far more than a 256 x 256 texture holds at this size: rebuilt (and grown).
    ASSERT_TRUE(Request(font, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 64));
    EXPECT_TRUE(font.HasCharacterInTexture('a', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('b', 0, 0));
    EXPECT_TRUE(font.HasCharacterInTexture('Q', 64, 0));
    EXPECT_FALSE(font.HasCharacterInTexture('x', 0, 0));
    EXPECT_GT(font.GetTexWidth() * font.GetTexHeight(), 256u * 256u);
    EXPECT_EQ(CachedTextMesh::GetCacheSize(), 0u);
}

TEST_F(FontTest, NamesAndEmbeddedFaces)
{
    LogMessages log;
    Font& unnamed = *Dynamic();
    EXPECT_EQ(unnamed.GetFontNames(), (std::vector<std::string>{"DejaVu Sans", "Arial"}));
    EXPECT_EQ(log.Count("Font does not contain font names!"), 1);

    Font* broken = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    broken->Reset();
    broken->SetConvertCase(Font::kDynamicFont);
    broken->GetFontData() = {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'};
    broken->CompleteLoad(1);
    EXPECT_EQ(log.Count("Failed to load font from memory"), 1);
    EXPECT_EQ(broken->GetFontNames(), std::vector<std::string>{"Arial"});
    DestroySingleObject(broken);

    // New names reset the texture.
    ASSERT_TRUE(Request(unnamed, "AB"));
    unnamed.SetFontNames({"DejaVu Sans"});
    EXPECT_TRUE(unnamed.GetCharacterInfos().empty());
}

TEST_F(FontTest, FreeTypeGlyphsAndSyntheticStyles)
{
    // Only the embedded faces: no installed bold or italic face of the family stands in for the
    // synthetic styles.
    const std::vector<std::string> noFolders;
    SetHostSystemFontFolders(&noFolders);
    RebuildSystemFaceMap();
    struct RestoreHostFolders
    {
        ~RestoreHostFolders()
        {
            SetHostSystemFontFolders(nullptr);
            RebuildSystemFaceMap();
        }
    } restore;
    Font& plain = *Dynamic();
    Font::GlyphBitmap glyph;
    long xx = 0, xy = 0;
    ASSERT_TRUE(plain.RenderGlyph('A', 16, 3, glyph));
    GetLastGlyphTransform(xx, xy);
    EXPECT_EQ(xx, 0x14000);
    EXPECT_EQ(xy, 0x4000);
    ASSERT_NE(glyph.pixels, nullptr);
    EXPECT_GT(glyph.width, 0);

    // A bold face serves the plain style too, and is never widened.
    Font& bold = *Dynamic(kDejaVuSansBold);
    EXPECT_EQ(bold.GetFaceCache().count(std::make_pair(std::string("DejaVu Sans"), 0)), 1u);
    EXPECT_EQ(bold.GetFaceCache().count(std::make_pair(std::string("DejaVu Sans"), 1)), 1u);
    ASSERT_TRUE(bold.RenderGlyph('A', 16, 0, glyph));
    GetLastGlyphTransform(xx, xy);
    EXPECT_EQ(xx, 0x10000);
    ASSERT_TRUE(bold.RenderGlyph('A', 16, 1, glyph));
    GetLastGlyphTransform(xx, xy);
    EXPECT_EQ(xx, 0x10000);

    // A space: no bitmap, a whole advance.
    ASSERT_TRUE(plain.RenderGlyph(' ', 16, 0, glyph));
    EXPECT_EQ(glyph.pixels, nullptr);
    EXPECT_GT(glyph.advance, 0.0f);
    EXPECT_EQ(glyph.advance, float(int(glyph.advance)));

    // Monochrome rendering gives only 0 and 255.
    plain.SetFontRenderingMode(2);
    ASSERT_TRUE(plain.RenderGlyph('g', 32, 0, glyph));
    ASSERT_NE(glyph.pixels, nullptr);
    bool onlyExtremes = true, anySet = false;
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
        {
            const UInt8 v = glyph.pixels[y * glyph.pitch + x];
            onlyExtremes = onlyExtremes && (v == 0 || v == 255);
            anySet = anySet || v == 255;
        }
    EXPECT_TRUE(onlyExtremes);
    EXPECT_TRUE(anySet);

    LogMessages log;
    plain.SetFontRenderingMode(7);
    EXPECT_TRUE(plain.RenderGlyph('g', 16, 0, glyph));
    EXPECT_EQ(log.Count("Unknown font rendering mode."), 1);
}

TEST_F(FontTest, SystemFontsInAFolder)
{
    const std::string folder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    // Empty files: a face described from the table is never opened.
    std::ofstream(folder + "/Georgia.ttf").close();
    std::ofstream(folder + "/AppleColorEmoji@2x.ttf").close();
    CopyFile(kDejaVuSans, folder + "/Upper.TTF");
    CopyFile(kDejaVuSans, folder + "/dejavuttf");
    CopyFile(kDejaVuSansBold, folder + "/DejaVuSans-Bold.ttf");
    // Not files: a named pipe would hold the font library's open of it.
    ASSERT_EQ(mkfifo((folder + "/Pipe.ttf").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((folder + "/Folder.otf").c_str(), 0755), 0);
    SetAdditionalSystemFontFolders({folder});

    std::vector<std::string> files, inFolder;
    ListSystemFontFiles(files);
    for (const std::string& file : files)
        if (file.compare(0, folder.size() + 1, folder + "/") == 0)
            inFolder.push_back(file);
    EXPECT_EQ(inFolder, (std::vector<std::string>{folder + "/AppleColorEmoji@2x.ttf", folder + "/DejaVuSans-Bold.ttf",
                                                  folder + "/Georgia.ttf", folder + "/dejavuttf"}));
    // The setting's folder is searched last, its files listed after every other folder's.
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.back(), folder + "/dejavuttf");
    EXPECT_EQ(GetSystemFontFolders().front(), "/System/Library/Fonts/Cache");
    EXPECT_EQ(GetSystemFontFolders().back(), folder);

    RebuildSystemFaceMap();
    std::string path;
    int index = -1;
    ASSERT_TRUE(FindSystemFace("Georgia", 0, path, index));
    EXPECT_EQ(path, folder + "/Georgia.ttf");
    ASSERT_TRUE(FindSystemFace("Apple Color Emoji", 0, path, index));
    EXPECT_EQ(path, folder + "/AppleColorEmoji@2x.ttf");
    ASSERT_TRUE(FindSystemFace("DejaVu Sans", 0, path, index));
    EXPECT_EQ(path, folder + "/dejavuttf");
    ASSERT_TRUE(FindSystemFace("DejaVu Sans", 1, path, index));
    EXPECT_EQ(path, folder + "/DejaVuSans-Bold.ttf");

    SystemFontFileInfo info;
    ASSERT_TRUE(LookupSystemFontFile("AppleColorEmoji@2x", info));
    EXPECT_EQ(info.family, "Apple Color Emoji");
    EXPECT_EQ(GetSystemFontFileTableSize(), 117);
    const std::vector<std::string>& fallbacks = GetSystemFallbackFamilies();
    ASSERT_EQ(fallbacks.size(), 12u);
    EXPECT_EQ(fallbacks.front(), "Arial");
    EXPECT_EQ(fallbacks[9], ".LastResort");
    EXPECT_EQ(fallbacks[10], "LastResort");
    EXPECT_EQ(fallbacks[11], "DejaVu Sans");

    // A font named "DejaVu Sans Bold", with no family of that name: the bold face of the family.
    Font* named = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    named->Reset();
    named->SetConvertCase(Font::kDynamicFont);
    named->SetFontSize(16);
    named->CompleteLoad(1);
    named->SetFontNames({"DejaVu Sans Bold"});
    FT_Face face = named->FindFaceForCharacter(0, 'A');
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(named->GetFaceCache().count(std::make_pair(std::string("DejaVu Sans"), 1)), 1u);
    EXPECT_EQ(named->GetFaceCache().at(std::make_pair(std::string("DejaVu Sans"), 1)), face);
    DestroySingleObject(named);

    SetAdditionalSystemFontFolders({});
    RebuildSystemFaceMap();
    DeleteFileOrDirectory(folder);
}

// The host's installed fonts (fonts-dejavu-core under /usr/share/fonts, in a sub-folder): found by
// family name, the regular face rather than one of the family's other weights or widths, and reached
// by a font whose own names are not installed, through the fallback list.
TEST_F(FontTest, InstalledHostFontsAreFoundByFamily)
{
    SetAdditionalSystemFontFolders({});
    RebuildSystemFaceMap();
    std::vector<std::string> files;
    ListSystemFontFiles(files);
    const std::vector<std::string>& folders = GetSystemFontFolders();
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/share/fonts"), folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), "/usr/local/share/fonts"), folders.end());

    struct Case
    {
        const char* family;
        int style;
        const char* file;
    };
    const Case cases[] = {
        {"DejaVu Sans", 0, "/DejaVuSans.ttf"},
        {"DejaVu Sans", 1, "/DejaVuSans-Bold.ttf"},
        {"DejaVu Serif", 0, "/DejaVuSerif.ttf"},
        {"DejaVu Sans Mono", 0, "/DejaVuSansMono.ttf"},
    };
    for (const Case& c : cases)
    {
        std::string path;
        int index = -1;
        ASSERT_TRUE(FindSystemFace(c.family, c.style, path, index)) << c.family;
        EXPECT_EQ(path.compare(0, 17, "/usr/share/fonts/"), 0) << path;
        ASSERT_GE(path.size(), strlen(c.file));
        EXPECT_EQ(path.substr(path.size() - strlen(c.file)), c.file) << c.family << " " << c.style;
        EXPECT_EQ(index, 0);
    }

    // A dynamic font naming an installed family draws with it; one naming only missing families falls
    // back to the host's default family at the end of the list.
    for (const char* name : {"DejaVu Serif", "No Such Family"})
    {
        Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
        font->Reset();
        font->SetConvertCase(Font::kDynamicFont);
        font->SetFontSize(16);
        font->CompleteLoad(1);
        font->SetFontNames({name});
        FT_Face face = font->FindFaceForCharacter(0, 'A');
        ASSERT_NE(face, nullptr) << name;
        const Font::FaceKey key(strcmp(name, "DejaVu Serif") == 0 ? "DejaVu Serif" : "DejaVu Sans", 0);
        ASSERT_EQ(font->GetFaceCache().count(key), 1u) << name;
        EXPECT_EQ(font->GetFaceCache().at(key), face) << name;
        DestroySingleObject(font);
    }
}

// A character that neither the named faces nor DejaVu Sans hold (U+2314, here only in DejaVu Sans
// Mono) is drawn with whichever installed face has it, as fontconfig matches it; one that no
// installed face has (U+2B4D) is drawn as nothing, with one warning however often it is asked for;
// so are the halves of a character beyond U+FFFF, with a warning of their own.
TEST_F(FontTest, CharactersNoNamedFaceHoldsFallBackToAnyInstalledFace)
{
    SetAdditionalSystemFontFolders({});
    RebuildSystemFaceMap();
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    font->CompleteLoad(1);
    font->SetFontNames({"No Such Family"});
    LogMessages log;
    Font::GlyphBitmap glyph;
    ASSERT_TRUE(font->RenderGlyph(0x2314, 16, 0, glyph));
    int ink = 0;
    for (int i = 0; i < glyph.height * glyph.pitch; ++i)
        ink += glyph.pixels != nullptr && glyph.pixels[i] > 128 ? 1 : 0;
    EXPECT_GT(ink, 4);
    EXPECT_TRUE(log.All().empty());
    // Each warning is said once per process: a run of this case again in it hears neither.
    static int run = 0;
    const int once = run++ == 0 ? 1 : 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(font->RenderGlyph(0x2B4D, 16, 0, glyph));
    EXPECT_EQ(log.Count("No installed font has the character U+2B4D: it is drawn as nothing"), once) << log.All().size();
    EXPECT_EQ(log.All().size(), size_t(once));
    // The halves of a surrogate pair (U+1F600, which DejaVu Sans has, as D83D DE00) are not
    // characters: one warning says what is not drawn, not that no font has "U+D83D".
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_FALSE(font->RenderGlyph(0xD83D, 16, 0, glyph));
        EXPECT_FALSE(font->RenderGlyph(0xDE00, 16, 0, glyph));
    }
    EXPECT_EQ(log.Count("A character beyond U+FFFF (an emoji, for one) is drawn as nothing: text is drawn by its UTF-16 units"), once);
    EXPECT_EQ(log.All().size(), size_t(2 * once));
    DestroySingleObject(font);
}
