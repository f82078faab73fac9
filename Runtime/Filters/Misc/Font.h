#pragma once
// The font asset (class 128): a character table that turns character codes into textured quads,
// its texture and default material, line spacing and kerning. A static font's table and texture
// were made ahead of time; a dynamic font ("m_ConvertCase" -2) carries a TrueType or OpenType file
// and rasterises glyphs on demand (DynamicFontFreeType) into one 8-bit alpha texture, which is
// cleared, refilled and if need be enlarged when it runs full. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/TextFormatting.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class Material;
class Texture;
class Texture2D;
typedef struct FT_FaceRec_* FT_Face;

// One glyph of the table: its cell in the texture (normalized; a dynamic glyph's height is negative
// and y lies one past its last row), its quad relative to the pen in font pixels (negative height),
// and its advance.
struct CharacterInfo
{
    unsigned int index = unsigned(-1);
    Rectf uv{0, 0, 0, 0};
    Rectf vert{0, 0, 0, 0};
    float width = 0.0f;
    int size = 0;  // 0: the font's own size (not serialized)
    int style = 0; // 1 bold, 2 italic (not serialized)
    int lastUsedInFrame = 0;
    bool flipped = false; // stored rotated in the texture
    int tableIndex = -1;  // the entry's place in the character table (lookup copies only)

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum FontStyleBits
{
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
};

class Font : public NamedObject
{
    REGISTER_DERIVED_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr int kDynamicFont = -2;
    // Sizes at or above this render no glyph: no font texture can hold one, and FreeType is never
    // asked for such a bitmap.
    static constexpr int kMaxGlyphSize = 4096;

    Font(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Font() override;

    void Reset() override;
    void CompleteLoad(int mode) override;
    void CheckConsistency() override;

    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }

    int GetCharacterIndex(unsigned code) const;
    // Vert and uv of the glyph at that size and style; zero rectangles when the table lacks it.
    void GetCharacterRenderInfo(unsigned code, int size, unsigned style, Rectf& vert, Rectf& uv, bool& flipped) const;
    bool HasCharacterInTexture(unsigned code, int size, unsigned style);
    bool HasCharacter(unsigned code);
    float GetCharacterWidth(unsigned code, int size = 0, unsigned style = 0) const;
    float GetLineSpacing(int size = 0) const;
    // Makes sure the characters are in a dynamic font's texture at the size and style, and at every
    // size and style the changes select. False when the texture cannot hold them.
    bool RequestCharactersInTexture(const uint16_t* characters, int count, int size, unsigned style,
                                    const std::vector<FormatChange>* changes);
    bool ResetCachedTexture();
    void SetFontNames(const std::vector<std::string>& names);
    void SetCharacterInfos(const std::vector<CharacterInfo>& infos);
    void RebuildCharacterLookup();

    // ---- Fields ----
    int GetAsciiStartOffset() const { return m_AsciiStartOffset; }
    void SetAsciiStartOffset(int offset) { m_AsciiStartOffset = offset; }
    float GetKerning() const { return m_Kerning; }
    void SetKerning(float kerning) { m_Kerning = kerning; }
    float GetLineSpacingField() const { return m_LineSpacing; }
    void SetLineSpacingField(float spacing) { m_LineSpacing = spacing; }
    int GetCharacterSpacing() const { return m_CharacterSpacing; }
    void SetCharacterSpacing(int spacing) { m_CharacterSpacing = spacing; }
    int GetCharacterPadding() const { return m_CharacterPadding; }
    void SetCharacterPadding(int padding) { m_CharacterPadding = padding; }
    int GetConvertCase() const { return m_ConvertCase; }
    void SetConvertCase(int convertCase) { m_ConvertCase = convertCase; }
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    PPtr<Texture> GetTexture() const { return m_Texture; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    float GetPixelScale() const { return m_PixelScale; }
    void SetPixelScale(float scale) { m_PixelScale = scale; }
    std::vector<char>& GetFontData() { return m_FontData; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    float GetAscent() const { return m_Ascent; }
    void SetAscent(float ascent) { m_Ascent = ascent; }
    unsigned GetDefaultStyle() const { return m_DefaultStyle; }
    void SetDefaultStyle(unsigned style) { m_DefaultStyle = style; }
    const std::vector<std::string>& GetFontNames() const { return m_FontNames; }
    std::vector<PPtr<Font>>& GetFallbackFonts() { return m_FallbackFonts; }
    int GetFontRenderingMode() const { return m_FontRenderingMode; }
    void SetFontRenderingMode(int mode) { m_FontRenderingMode = mode; }
    const std::vector<CharacterInfo>& GetCharacterInfos() const { return m_CharacterRects; }

    // Kerning pairs (first, second) → amount, ordered by the low bytes of the codes read as signed.
    struct KerningEntry
    {
        UInt16 first, second;
        float amount;
    };
    const std::vector<KerningEntry>& GetKerningEntries() const { return m_KerningEntries; }
    void SetKerningValues(const std::map<std::pair<UInt16, UInt16>, float>& values);
    // The amount of the pair, when the table holds it.
    bool FindKerning(unsigned first, unsigned second, float& amount) const;

    // ---- Packing state, for the texture's owner and tests ----
    unsigned GetTexWidth() const { return m_TexWidth; }
    unsigned GetTexHeight() const { return m_TexHeight; }
    unsigned GetPackBlockSize() const { return m_PackBlockSize; }
    unsigned GetPackBlockIndex() const { return m_PackBlockIndex; }
    void GrowTexture(int largestSize);

    // A glyph as the rasteriser hands it over: 8-bit coverage rows (null for an empty glyph).
    struct GlyphBitmap
    {
        const UInt8* pixels = nullptr;
        int width = 0, height = 0, pitch = 0;
        Rectf vert{0, 0, 0, 0};
        float advance = 0.0f;
    };
    // Packs one rasterised glyph as the entry (code, size, style); false when the texture is full.
    bool AddGlyphToTexture(unsigned code, int size, unsigned style, GlyphBitmap glyph);

    // ---- Faces (DynamicFontFreeType) ----
    typedef std::pair<std::string, int> FaceKey;
    void LoadEmbeddedFace();
    FT_Face FindFaceForCharacter(unsigned style, unsigned code);
    // The glyph's coverage bitmap (null for an empty one; valid until the next glyph); false when
    // no face has it or FreeType fails, with nothing written.
    bool RenderGlyph(unsigned code, int size, unsigned style, GlyphBitmap& glyph);
    std::map<FaceKey, FT_Face>& GetFaceCache() { return m_FaceCache; }

private:
    struct IntRect
    {
        int x, y, width, height;
    };
    struct FreePositionLess
    {
        bool operator()(const std::pair<int, int>& a, const std::pair<int, int>& b) const
        {
            const int sa = a.first + a.second, sb = b.first + b.second;
            return sa != sb ? sa < sb : a.first < b.first;
        }
    };
    typedef std::set<std::pair<int, int>, FreePositionLess> FreePositions;

    void NormalizeSizeAndStyle(int& size, unsigned& style) const;
    const CharacterInfo* FindEntry(unsigned code, int size, unsigned style) const;
    void AddCharacterToLookup(const CharacterInfo& info, int tableIndex);
    void StampUsed(CharacterInfo& lookupEntry);
    bool AddCharacterToTexture(unsigned code, int size, unsigned style);
    void ResetPacking();
    bool IsRectFree(int x, int y, int w, int h) const;
    bool FindPlace(int width, int height, int& outX, int& outY);
    void ReleaseFaces();
    FT_Face FindFace(const FaceKey& key);
    FT_Face FindFaceWithCharacter(const std::string& name, unsigned style, unsigned code);
    void CollectCharactersUsedThisFrame(std::vector<uint16_t>& characters, std::vector<int>& sizes, std::vector<int>& styles);

    int m_AsciiStartOffset = 0;
    float m_Kerning = 1.0f;
    float m_LineSpacing = 0.1f;
    int m_CharacterSpacing = 1;
    int m_CharacterPadding = 0;
    int m_ConvertCase = 0;
    PPtr<Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    std::map<std::pair<UInt16, UInt16>, float> m_KerningValues;
    std::vector<KerningEntry> m_KerningEntries;
    float m_PixelScale = 0.1f;
    std::vector<char> m_FontData;
    int m_FontSize = 0;
    float m_Ascent = 0.0f;
    unsigned m_DefaultStyle = 0;
    std::vector<std::string> m_FontNames;
    std::vector<PPtr<Font>> m_FallbackFonts;
    int m_FontRenderingMode = 0;

    std::vector<CharacterInfo> m_AsciiCharacters;
    std::vector<CharacterInfo> m_SizedCharacters;
    unsigned m_TexWidth = 256;
    unsigned m_TexHeight = 256;
    unsigned m_PackBlockSize = 1;
    unsigned m_PackBlockIndex = 0;
    std::list<IntRect> m_UsedRects;
    FreePositions m_FreePositions;
    FreePositions::iterator m_FreePositionCursor;
    std::map<FaceKey, FT_Face> m_FaceCache;
    bool m_TextureTouched = false;
    bool m_ToldOfMissingTexture = false;
    unsigned m_FaceGeneration = 0; // the FreeType library the faces belong to
};

// Rebuilds the mesh of every text mesh (after a font load or a font texture rebuild).
void RefreshAllTextMeshes();
// Installed by the text mesh class: how RefreshAllTextMeshes reaches it.
void SetRefreshAllTextMeshesFunction(void (*refresh)());

// Called once a dynamic font's texture was rebuilt and the text meshes were made again; nested
// rebuilds call it once, when the outermost one ends. The scripting API installs it.
void SetFontTextureRebuiltFunction(void (*rebuilt)(Font& font));

// The built-in "Arial.ttf" font through the resource manager, looked up once and remembered; null
// when the resources have none. Tests may set it.
Font* GetBuiltinFont();
void SetBuiltinFontForTests(Font* font);

// The glyph rasteriser and system font lookup (the class's start-up and clean-up callbacks).
void InitializeDynamicFonts();
void CleanupDynamicFonts();

int RegisterClass_Font();
// Registers the font, text mesh, GUI element, line renderer and trail renderer classes.
void RegisterTextRenderingClasses();

// FreeType's transform of the last glyph rendered, 16.16 fixed point (xx, xy): synthetic bold
// widens, synthetic italic slants. For tests.
void GetLastGlyphTransform(long& xx, long& xy);
// Builds the map of installed faces again from the system font folders.
void RebuildSystemFaceMap();
// The face the map holds for (family, style bits): its path and index.
bool FindSystemFace(const std::string& family, int style, std::string& path, int& faceIndex);
