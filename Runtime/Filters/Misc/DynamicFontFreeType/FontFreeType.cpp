// Dynamic fonts over FreeType: the library handle, the map of installed faces by family and style,
// each font's opened faces, the choice of a face for a character and the rasterisation of one glyph
// into an 8-bit coverage bitmap, with synthetic bold and italic where the face lacks them.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GetFonts/SystemFontLookup.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <cmath>
#include <map>
#include <set>

namespace
{
typedef std::map<std::pair<std::string, int>, std::pair<std::string, int>> SystemFaceMap;

FT_Library gLibrary = nullptr;
unsigned gLibraryGeneration = 0;
bool gDynamicFontsStarted = false;
SystemFaceMap* gSystemFaces = nullptr;
// The map is built on its first look-up: listing and opening every installed font file is work a
// start-up does not need before its first frame, and a game that draws no dynamic text never does.
bool gSystemFacesBuilt = false;
FT_Bitmap gScratchBitmap;
bool gScratchBitmapMade = false;
FT_Matrix gLastTransform = {0x10000, 0, 0, 0x10000};
// fontconfig's answer for a character and style bits: the face's file and index ("" when no
// installed face has it), and the characters no face has, reported once each.
std::map<std::pair<unsigned, unsigned>, std::pair<std::string, int>> gInstalledFaceOfCharacter;
std::set<unsigned> gCharactersWithoutFace;
bool gFontconfigStarted = false;

int StyleBitsOf(FT_Face face)
{
    int bits = 0;
    if (face->style_flags & FT_STYLE_FLAG_BOLD)
        bits |= kFontStyleBold;
    if (face->style_flags & FT_STYLE_FLAG_ITALIC)
        bits |= kFontStyleItalic;
    return bits;
}

int StyleBitsOfFlags(int styleFlags)
{
    return ((styleFlags & 2) ? kFontStyleBold : 0) | ((styleFlags & 1) ? kFontStyleItalic : 0);
}

const char* CanonicalStyleName(int bits)
{
    static const char* const names[] = {"Regular", "Bold", "Italic", "Bold Italic"};
    return names[bits & 3];
}

// The face a family's style should map to, among faces of other weights and widths with the same
// style bits: its canonical name, or "Book", the name the host's families give their regular face.
bool IsCanonicalStyle(const std::string& style, int bits)
{
    return style == CanonicalStyleName(bits) || (bits == 0 && style == "Book");
}

// Describes face `index` of the file: from the table when its base name is listed (only face 0,
// the file unopened), else by opening it. False when the face is to be skipped.
bool DescribeFontFace(const std::string& path, int index, int& faceCount, SystemFontFileInfo& info)
{
    const std::string baseName = DeletePathNameExtension(GetLastPathNameComponent(path));
    if (LookupSystemFontFile(baseName, info))
        return true;
    if (gLibrary == nullptr)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(gLibrary, path.c_str(), index, &face) != 0)
        return false;
    faceCount = int(face->num_faces);
    const bool named = face->family_name != nullptr;
    if (named)
    {
        info.family = face->family_name;
        info.style = face->style_name != nullptr ? face->style_name : "";
        info.styleFlags = int(face->style_flags & 3);
        info.faceFlags = int(face->face_flags & 1);
    }
    FT_Done_Face(face);
    return named;
}

void BuildSystemFaceMap()
{
    if (gSystemFaces == nullptr)
        return;
    gSystemFacesBuilt = true;
    gSystemFaces->clear();
    std::vector<std::string> files;
    ListSystemFontFiles(files);
    for (const std::string& path : files)
    {
        int faceCount = 1;
        for (int j = 0; j < faceCount; ++j)
        {
            SystemFontFileInfo info;
            if (!DescribeFontFace(path, j, faceCount, info))
                continue;
            if ((info.faceFlags & 1) == 0)
                continue;
            const int bits = StyleBitsOfFlags(info.styleFlags);
            const auto key = std::make_pair(info.family, bits);
            auto it = gSystemFaces->find(key);
            if (it == gSystemFaces->end())
                (*gSystemFaces)[key] = std::make_pair(path, j);
            else if ((it->second.first != path || it->second.second != j) && IsCanonicalStyle(info.style, bits))
                it->second = std::make_pair(path, j);
        }
    }
}

// The installed faces, the map built first when it has not been; null before the fonts start.
SystemFaceMap* SystemFaces()
{
    if (gSystemFaces != nullptr && !gSystemFacesBuilt)
        BuildSystemFaceMap();
    return gSystemFaces;
}

// The key's face from the owner's cache, the owner's fallback fonts, or the installed faces
// (opened into the owner's cache).
FT_Face FindFace(Font& owner, const Font::FaceKey& key)
{
    std::map<Font::FaceKey, FT_Face>& cache = owner.GetFaceCache();
    auto cached = cache.find(key);
    if (cached != cache.end())
        return cached->second;
    for (const PPtr<Font>& fallback : owner.GetFallbackFonts())
    {
        Font* font = fallback;
        if (font == nullptr)
            continue;
        auto found = font->GetFaceCache().find(key);
        if (found != font->GetFaceCache().end())
            return found->second;
    }
    SystemFaceMap* faces = SystemFaces();
    if (faces == nullptr)
        return nullptr;
    auto system = faces->find(key);
    if (system == faces->end() || system->second.first.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (gLibrary == nullptr || FT_New_Face(gLibrary, system->second.first.c_str(), system->second.second, &face) != 0)
        face = nullptr;
    cache[key] = face;
    return face;
}

FT_Face FindFaceWithCharacter(Font& owner, const std::string& name, unsigned style, unsigned code)
{
    FT_Face face = FindFace(owner, std::make_pair(name, int(style)));
    if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
        return face;
    if (style != 0)
    {
        face = FindFace(owner, std::make_pair(name, 0));
        if (face != nullptr && FT_Get_Char_Index(face, code) != 0)
            return face;
    }
    return nullptr;
}

// The installed face fontconfig matches for a character of the style, when it holds the character:
// the file and face index, or an empty file.
std::pair<std::string, int> MatchInstalledFace(unsigned style, unsigned code)
{
    std::pair<std::string, int> found;
    if (!gFontconfigStarted && FcInit() == FcFalse)
        return found;
    gFontconfigStarted = true;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* characters = FcCharSetCreate();
    if (pattern == nullptr || characters == nullptr)
    {
        if (pattern != nullptr)
            FcPatternDestroy(pattern);
        if (characters != nullptr)
            FcCharSetDestroy(characters);
        return found;
    }
    FcCharSetAddChar(characters, FcChar32(code));
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (style & kFontStyleBold)
        FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_BOLD);
    if (style & kFontStyleItalic)
        FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ITALIC);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    // The best match may still lack the character: only a face that has it counts.
    FcCharSet* matched = nullptr;
    FcChar8* file = nullptr;
    int index = 0;
    if (match != nullptr && FcPatternGetCharSet(match, FC_CHARSET, 0, &matched) == FcResultMatch && FcCharSetHasChar(matched, FcChar32(code)) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr)
    {
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        found = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    FcCharSetDestroy(characters);
    FcPatternDestroy(pattern);
    return found;
}

// Any installed face that has the character, as fontconfig matches it (opened into the owner's
// cache under the file's name); one warning for each character no face has.
FT_Face FindInstalledFaceWithCharacter(Font& owner, unsigned style, unsigned code)
{
    // Text is drawn by its UTF-16 units: a character beyond U+FFFF (an emoji) comes as the two
    // halves of its surrogate pair, which no face holds as characters.
    if (code >= 0xD800 && code <= 0xDFFF)
    {
        static bool warned = false;
        if (!warned)
            WarningString("A character beyond U+FFFF (an emoji, for one) is drawn as nothing: text is drawn by its UTF-16 units");
        warned = true;
        return nullptr;
    }
    const auto key = std::make_pair(code, style & 3u);
    auto known = gInstalledFaceOfCharacter.find(key);
    if (known == gInstalledFaceOfCharacter.end())
        known = gInstalledFaceOfCharacter.emplace(key, MatchInstalledFace(style, code)).first;
    const std::pair<std::string, int> installed = known->second;
    FT_Face face = nullptr;
    if (!installed.first.empty() && gLibrary != nullptr)
    {
        const Font::FaceKey faceKey = std::make_pair("file:" + installed.first + "#" + std::to_string(installed.second), 0);
        std::map<Font::FaceKey, FT_Face>& cache = owner.GetFaceCache();
        auto cached = cache.find(faceKey);
        if (cached != cache.end())
            face = cached->second;
        else
        {
            if (FT_New_Face(gLibrary, installed.first.c_str(), installed.second, &face) != 0)
                face = nullptr;
            cache[faceKey] = face;
        }
        if (face != nullptr && FT_Get_Char_Index(face, code) == 0)
            face = nullptr;
    }
    if (face == nullptr && gCharactersWithoutFace.insert(code).second)
        WarningString(Format("No installed font has the character U+%04X: it is drawn as nothing", code));
    return face;
}

FT_Face ChooseFace(Font& owner, const std::vector<std::string>& names, unsigned style, unsigned code)
{
    for (const std::string& name : names)
    {
        if (FT_Face face = FindFaceWithCharacter(owner, name, style, code))
            return face;
        std::string stripped = name;
        unsigned strippedStyle = style;
        size_t at = stripped.find(" Bold");
        if (at != std::string::npos)
        {
            stripped.erase(at, 5);
            strippedStyle |= kFontStyleBold;
        }
        at = stripped.find(" Italic");
        if (at != std::string::npos)
        {
            stripped.erase(at, 7);
            strippedStyle |= kFontStyleItalic;
        }
        if (FT_Face face = FindFaceWithCharacter(owner, stripped, strippedStyle, code))
            return face;
    }
    for (const std::string& family : GetSystemFallbackFamilies())
    {
        if (FT_Face face = FindFaceWithCharacter(owner, family, style, code))
            return face;
    }
    return nullptr;
}


} // namespace

void InitializeDynamicFonts()
{
    CreateSystemFontLists();
    gSystemFaces = new SystemFaceMap();
    if (FT_Init_FreeType(&gLibrary) != 0)
    {
        ErrorString("Could not initialize FreeType");
        gLibrary = nullptr;
    }
    ++gLibraryGeneration;
    gSystemFacesBuilt = false;
    gDynamicFontsStarted = true;
}

void CleanupDynamicFonts()
{
    if (!gDynamicFontsStarted)
        return;
    if (gScratchBitmapMade && gLibrary != nullptr)
        FT_Bitmap_Done(gLibrary, &gScratchBitmap);
    gScratchBitmapMade = false;
    if (gLibrary != nullptr)
        FT_Done_FreeType(gLibrary);
    gLibrary = nullptr;
    delete gSystemFaces;
    gSystemFaces = nullptr;
    gSystemFacesBuilt = false;
    gInstalledFaceOfCharacter.clear();
    gCharactersWithoutFace.clear();
    if (gFontconfigStarted)
        FcFini();
    gFontconfigStarted = false;
    DestroySystemFontLists();
    gDynamicFontsStarted = false;
}

void RebuildSystemFaceMap()
{
    if (gSystemFaces == nullptr)
        gSystemFaces = new SystemFaceMap();
    BuildSystemFaceMap();
}

bool FindSystemFace(const std::string& family, int style, std::string& path, int& faceIndex)
{
    SystemFaceMap* faces = SystemFaces();
    if (faces == nullptr)
        return false;
    auto it = faces->find(std::make_pair(family, style));
    if (it == faces->end())
        return false;
    path = it->second.first;
    faceIndex = it->second.second;
    return true;
}

void GetLastGlyphTransform(long& xx, long& xy)
{
    xx = long(gLastTransform.xx);
    xy = long(gLastTransform.xy);
}

void Font::ReleaseFaces()
{
    // Faces of a library already shut down went with it.
    const bool live = gLibrary != nullptr && m_FaceGeneration == gLibraryGeneration;
    for (auto& entry : m_FaceCache)
    {
        if (entry.second != nullptr && live)
            FT_Done_Face(entry.second);
    }
    m_FaceCache.clear();
}

void Font::LoadEmbeddedFace()
{
    if (m_FontData.empty() || gLibrary == nullptr)
    {
        if (!m_FontData.empty())
            ErrorStringObject("Failed to load font from memory", GetInstanceID());
        return;
    }
    if (m_FaceGeneration != gLibraryGeneration)
    {
        m_FaceCache.clear();
        m_FaceGeneration = gLibraryGeneration;
    }
    const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(m_FontData.data());
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(gLibrary, bytes, FT_Long(m_FontData.size()), 0, &face) != 0)
    {
        ErrorStringObject("Failed to load font from memory", GetInstanceID());
        return;
    }
    const std::string family = face->family_name != nullptr ? face->family_name : "Unreadeable font name.";
    if (m_FontNames.empty() || m_FontNames.front() != family)
        m_FontNames.insert(m_FontNames.begin(), family);
    auto store = [this](const FaceKey& key, FT_Face value) {
        auto it = m_FaceCache.find(key);
        if (it != m_FaceCache.end() && it->second != nullptr)
            FT_Done_Face(it->second);
        m_FaceCache[key] = value;
    };
    const int bits = StyleBitsOf(face);
    store(std::make_pair(family, bits), face);
    if (bits != 0)
    {
        FT_Face plain = nullptr;
        if (FT_New_Memory_Face(gLibrary, bytes, FT_Long(m_FontData.size()), 0, &plain) == 0)
            store(std::make_pair(family, 0), plain);
    }
}

FT_Face Font::FindFaceForCharacter(unsigned style, unsigned code)
{
    if (m_FaceGeneration != gLibraryGeneration)
    {
        m_FaceCache.clear();
        m_FaceGeneration = gLibraryGeneration;
    }
    return ChooseFace(*this, m_FontNames, style, code);
}

bool Font::RenderGlyph(unsigned code, int size, unsigned style, GlyphBitmap& glyph)
{
    if (size == 0)
        size = m_FontSize;
    if (size <= 0 || size > kMaxGlyphSize || gLibrary == nullptr)
        return false;
    // The font's own faces, the built-in font's, then any installed face that has the character.
    FT_Face face = FindFaceForCharacter(style, code);
    if (face == nullptr)
    {
        if (Font* builtin = GetBuiltinFont())
        {
            if (builtin->m_FaceGeneration != gLibraryGeneration)
            {
                builtin->m_FaceCache.clear();
                builtin->m_FaceGeneration = gLibraryGeneration;
            }
            face = ChooseFace(*builtin, m_FontNames, style, code);
        }
    }
    if (face == nullptr)
        face = FindInstalledFaceWithCharacter(*this, style, code);
    if (face == nullptr)
        return false;

    FT_Matrix matrix;
    matrix.xx = (style & kFontStyleBold) && !(face->style_flags & FT_STYLE_FLAG_BOLD) ? 0x14000 : 0x10000;
    matrix.xy = (style & kFontStyleItalic) && !(face->style_flags & FT_STYLE_FLAG_ITALIC) ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    FT_Set_Transform(face, &matrix, nullptr);
    gLastTransform = matrix;
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(float(size) * 64.0f), 72, 72) != 0)
        return false;

    FT_Int32 flags = FT_LOAD_NO_HINTING;
    FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
    switch (m_FontRenderingMode)
    {
    case 0:
    case 3: flags = FT_LOAD_NO_HINTING; break;
    case 1: flags = FT_LOAD_DEFAULT; break;
    case 2:
        flags = FT_LOAD_TARGET_MONO;
        renderMode = FT_RENDER_MODE_MONO;
        break;
    default: ErrorStringObject("Unknown font rendering mode.", GetInstanceID()); break;
    }
    const FT_UInt glyphIndex = FT_Get_Char_Index(face, code);
    if (glyphIndex == 0 || FT_Load_Glyph(face, glyphIndex, flags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, renderMode) != 0)
        return false;

    const FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!gScratchBitmapMade)
        {
            FT_Bitmap_New(&gScratchBitmap);
            gScratchBitmapMade = true;
        }
        if (FT_Bitmap_Convert(gLibrary, bitmap, &gScratchBitmap, 4) != 0)
            return false;
        const int levels = gScratchBitmap.num_grays;
        if (levels != 256 && levels > 1)
        {
            const float k = (1.0f / float(levels - 1)) * 255.0f;
            const size_t bytes = size_t(gScratchBitmap.rows) * size_t(std::abs(gScratchBitmap.pitch));
            for (size_t i = 0; i < bytes; ++i)
                gScratchBitmap.buffer[i] = UInt8(float(gScratchBitmap.buffer[i]) * k);
        }
        bitmap = &gScratchBitmap;
    }
    glyph.width = int(bitmap->width);
    glyph.height = int(bitmap->rows);
    glyph.pitch = std::abs(bitmap->pitch);
    glyph.vert = Rectf(float(slot->bitmap_left), float(slot->bitmap_top) - m_Ascent, float(bitmap->width), -float(bitmap->rows));
    glyph.advance = float(std::floor(double(slot->advance.x) / 64.0 + 0.5));
    glyph.pixels = glyph.width * glyph.height != 0 ? bitmap->buffer : nullptr;
    return true;
}
