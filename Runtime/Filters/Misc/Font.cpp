/*
 * Keeps a font's character table, the lookups built from it and, for a dynamic font, the texture
 * its glyphs are packed into. m_CharacterRects is the master table; m_AsciiCharacters and
 * m_SizedCharacters are copies for searching and must be rebuilt or extended whenever the table
 * changes. Text code first calls RequestCharactersInTexture, which rasterises and packs what is
 * absent, then reads rectangles and widths through the getters. When the packing runs out of room,
 * the table and texture are emptied, refilled with what the current frame uses, enlarged if
 * needed, and the text meshes are told to refresh.
 */
#include "Runtime/Filters/Misc/Font.h"

#include "Runtime/Filters/Misc/GUIText.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Misc/TrailRenderer.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace
{
// A cap on top of the device's own limit, applied by FontTextureLimit.
const int kMaxFontTextureSide = 4096;
// Nested rebuilds happen when refreshing text meshes requests characters again; only the
// outermost one would tell scripts.
int gFontRebuildDepth = 0;
// Both hooks stay null until they are installed through the setters below, so callers test them
// first.
void (*gRefreshAllTextMeshes)() = nullptr;
void (*gFontTextureRebuilt)(Font& font) = nullptr;
Font* gBuiltinFont = nullptr;
bool gBuiltinFontLookedUp = false;

// Without a time manager the frame is 0, so all stamps made then compare as the same frame.
int CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Smallest power of two not below the value: 100 gives 128, and 0 gives 1. It stops at 2^31 so
// that the result still fits an unsigned.
unsigned NextPowerOfTwo(uint64_t value)
{
    uint64_t p = 1;
    while (p < value && p < (uint64_t(1) << 31))
        p <<= 1;
    return unsigned(p);
}

// At least 1, so the result can serve as the upper bound of a clamp that starts at 0.
int FontTextureLimit()
{
    return std::max(1, std::min(gGraphicsCaps.maxTextureSize, kMaxFontTextureSide));
}

// The order of m_SizedCharacters: index, then size, then style. The binary searches and the
// duplicate removal all use this one function, so a change here must hold for sorting and
// searching alike. Style is compared unsigned, which puts negative values last.
bool SortedLess(const CharacterInfo& a, const CharacterInfo& b)
{
    if (a.index != b.index)
        return a.index < b.index;
    if (a.size != b.size)
        return a.size < b.size;
    return unsigned(a.style) < unsigned(b.style);
}

// Kerning pairs are ordered by the low byte of each code read as a signed byte.
bool KerningLess(const Font::KerningEntry& a, unsigned first, unsigned second)
{
    // Only the low byte counts, so 0x0141 and 0x41 compare as equal, and 0xE9 reads as -23 and
    // sorts before 'A' (65).
    const int af = SInt8(a.first & 0xFF), bf = SInt8(first & 0xFF);
    if (af != bf)
        return af < bf;
    return SInt8(a.second & 0xFF) < SInt8(second & 0xFF);
}
} // namespace

// Size, style, the frame stamp and the table index are not stored. The final Align pads the stream
// after the flag.
template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(index, "index");
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(width, "width");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
}

Font::Font(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // FindEntry indexes this table with any value below 256 without checking its length, so it
    // must hold 256 entries from the start.
    m_AsciiCharacters.resize(256);
    m_FreePositions.insert(std::make_pair(0, 0));
    // FindPlace resumes its scan at this cursor, so it must point into m_FreePositions at all
    // times.
    m_FreePositionCursor = m_FreePositions.begin();
}

Font::~Font()
{
    ReleaseFaces();
}

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_LineSpacing = 0.1f;
    m_AsciiStartOffset = 0;
    m_ConvertCase = 0;
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(m_Kerning, "m_Kerning");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
    transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
    transfer.Transfer(m_ConvertCase, "m_ConvertCase");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    // A dynamic font's table exists only at run time.
    if (IsDynamic())
    {
        // On writing, an empty table goes out; on reading, whatever the stream holds is consumed
        // to keep its position right and then dropped.
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(m_CharacterRects, "m_CharacterRects");
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_KerningValues, "m_KerningValues");
    transfer.Transfer(m_PixelScale, "m_PixelScale");
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData");
    transfer.Align();
    // The size is a float in the stream but an int in memory, hence the temporary and the
    // conversion back on reading.
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize");
    if (transfer.IsReading())
    {
        // Truncated toward zero; values outside the int range saturate (NaN reads as 0).
        if (!(fontSize == fontSize))
            m_FontSize = 0;
        else if (fontSize >= 2147483520.0f)
            m_FontSize = INT_MAX;
        else if (fontSize <= -2147483648.0f)
            m_FontSize = INT_MIN;
        else
            m_FontSize = int(fontSize);
    }
    transfer.Transfer(m_Ascent, "m_Ascent");
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle");
    transfer.Transfer(m_FontNames, "m_FontNames");
    transfer.Transfer(m_FallbackFonts, "m_FallbackFonts");
    transfer.Align();
    transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
    if (transfer.IsReading())
    {
        // m_KerningEntries is not stored; it is derived from the map here, or FindKerning would
        // search an outdated list.
        SetKerningValues(m_KerningValues);
        // A negative border would place glyphs before their cell, off the texture's first row.
        if (m_CharacterPadding < 0)
        {
            WarningString(Format("The font '%s' has a negative character padding (%d); it is read as 0", GetName(), m_CharacterPadding));
            m_CharacterPadding = 0;
        }
    }
}

// Stores the pairs and derives the sorted list that FindKerning searches. Transfer passes the
// member itself, so the copy is skipped in that case.
void Font::SetKerningValues(const std::map<std::pair<UInt16, UInt16>, float>& values)
{
    if (&values != &m_KerningValues)
        m_KerningValues = values;
    m_KerningEntries.clear();
    for (const auto& value : m_KerningValues)
        m_KerningEntries.push_back({value.first.first, value.first.second, value.second});
    // Pairs that differ only in their high bytes are equal in this order. The stable sort keeps
    // them in map order, so FindKerning gets the one with the lowest codes.
    std::stable_sort(m_KerningEntries.begin(), m_KerningEntries.end(),
                     [](const KerningEntry& a, const KerningEntry& b) { return KerningLess(a, b.first, b.second); });
}

bool Font::FindKerning(unsigned first, unsigned second, float& amount) const
{
    // lower_bound gives the first entry not below the key, which may be a different pair; the low
    // bytes are therefore compared again. The amount is left untouched when no pair is found.
    auto it = std::lower_bound(m_KerningEntries.begin(), m_KerningEntries.end(), std::make_pair(first, second),
                               [](const KerningEntry& e, const std::pair<unsigned, unsigned>& key) {
                                   return KerningLess(e, key.first, key.second);
                               });
    if (it == m_KerningEntries.end() || SInt8(it->first & 0xFF) != SInt8(first & 0xFF) ||
        SInt8(it->second & 0xFF) != SInt8(second & 0xFF))
        return false;
    amount = it->amount;
    return true;
}

// The lookup is derived data and must be built after loading. For a dynamic font
// ResetCachedTexture then empties the table and the lookup again, so its glyphs come only from
// later requests.
void Font::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    RebuildCharacterLookup();
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        LoadEmbeddedFace();
        ResetCachedTexture();
    }
    // Bit 0 of the mode suppresses the refresh of the text meshes.
    if ((mode & 1) == 0)
        RefreshAllTextMeshes();
}

// A negative m_PixelScale marks data in an older unit that has to be converted. The scale becomes
// positive here, so a second call changes nothing. Only the table is converted; the lookup copies
// follow at the next RebuildCharacterLookup.
void Font::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_PixelScale >= 0.0f)
        return;
    Texture* texture = m_Texture;
    if (texture == nullptr)
    {
        Material* material = m_DefaultMaterial;
        if (material != nullptr)
            texture = material->GetTexture(FastPropertyName("_MainTex"));
    }
    // With -16 and a texture 256 wide the scale is 16 / 256 = 0.0625, so a character becomes 16
    // units high and a width of 0.5 becomes 8. Without a usable texture width the scale is 1 and
    // the widths stay as they are.
    const float scale = texture != nullptr && texture->GetDataWidth() != 0 ? -m_PixelScale / float(texture->GetDataWidth()) : 1.0f;
    m_PixelScale = scale;
    for (CharacterInfo& info : m_CharacterRects)
    {
        info.vert = Rectf(0, 0, 1.0f / scale, -1.0f / scale);
        info.width /= scale;
    }
    m_LineSpacing /= scale;
}

// Turns a character code into the key used by the lookups. With m_ConvertCase 1 and a start offset
// of 32, 'a' (97) becomes 65 and then 33. A code below the offset wraps to a large unsigned value,
// which sends FindEntry past the ASCII table.
int Font::GetCharacterIndex(unsigned code) const
{
    int value = int(code & 0xFFFF);
    if (m_ConvertCase == 1 || m_ConvertCase == 2)
    {
        // Case conversion works on the low byte read as signed, so 0xE9 becomes -23 here, while
        // without conversion the low 16 bits are kept.
        value = SInt8(code & 0xFF);
        if (m_ConvertCase == 1 && value >= 'a' && value <= 'z')
            value -= 'a' - 'A';
        else if (m_ConvertCase == 2 && value >= 'A' && value <= 'Z')
            value += 'a' - 'A';
    }
    // In unsigned arithmetic: a file's start offset may be any int, and the index is a key that wraps.
    return int(unsigned(value) - unsigned(m_AsciiStartOffset));
}

// Size 0 stands for the font's own size. Mapping an explicit m_FontSize to 0 makes both spellings
// find the same entry, and lets a static font be asked for its own size without an error.
void Font::NormalizeSizeAndStyle(int& size, unsigned& style) const
{
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorStringObject("Font size and style overrides are only supported for dynamic fonts.", GetInstanceID());
        size = 0;
        style = 0;
    }
}

// Expects a size and style already passed through NormalizeSizeAndStyle. For the plain ASCII range
// it returns the slot even if no character was put there, so null is only possible for the sized
// table. The pointer aims into a vector and must not be kept across a request or rebuild.
const CharacterInfo* Font::FindEntry(unsigned code, int size, unsigned style) const
{
    const unsigned index = unsigned(GetCharacterIndex(code));
    if (index < 256 && size == 0 && style == 0)
        return &m_AsciiCharacters[index];
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = int(style);
    auto it = std::lower_bound(m_SizedCharacters.begin(), m_SizedCharacters.end(), key, SortedLess);
    if (it == m_SizedCharacters.end() || SortedLess(key, *it))
        return nullptr;
    return &*it;
}

void Font::GetCharacterRenderInfo(unsigned code, int size, unsigned style, Rectf& vert, Rectf& uv, bool& flipped) const
{
    NormalizeSizeAndStyle(size, style);
    const CharacterInfo* info = FindEntry(code, size, style);
    if (info == nullptr)
    {
        // An unknown character gets empty rectangles, so the outputs are set on both paths.
        vert = Rectf(0, 0, 0, 0);
        uv = Rectf(0, 0, 0, 0);
        flipped = false;
        return;
    }
    vert = info->vert;
    uv = info->uv;
    flipped = info->flipped;
}

void Font::StampUsed(CharacterInfo& lookupEntry)
{
    // The table entry is what a rebuild collects: stamp it with its lookup copy.
    lookupEntry.lastUsedInFrame = CurrentFrame();
    if (lookupEntry.tableIndex >= 0 && size_t(lookupEntry.tableIndex) < m_CharacterRects.size())
        m_CharacterRects[size_t(lookupEntry.tableIndex)].lastUsedInFrame = lookupEntry.lastUsedInFrame;
}

// Besides answering, this stamps the entry with the current frame, which is what keeps the
// character when the texture is rebuilt in the same frame.
bool Font::HasCharacterInTexture(unsigned code, int size, unsigned style)
{
    NormalizeSizeAndStyle(size, style);
    const unsigned index = unsigned(GetCharacterIndex(code));
    // An ASCII slot of zero width does not count as present, and the search goes on in the sized
    // table.
    if (index < 256 && size == 0 && style == 0 && m_AsciiCharacters[index].width != 0.0f)
    {
        StampUsed(m_AsciiCharacters[index]);
        return true;
    }
    CharacterInfo key;
    key.index = index;
    key.size = size;
    key.style = int(style);
    auto it = std::lower_bound(m_SizedCharacters.begin(), m_SizedCharacters.end(), key, SortedLess);
    if (it == m_SizedCharacters.end() || SortedLess(key, *it))
        return false;
    StampUsed(*it);
    return true;
}

bool Font::HasCharacter(unsigned code)
{
    // A dynamic font answers for any code from 32 up without trying to render it; only a static
    // font looks in its table.
    if (IsDynamic())
        return code >= 32;
    return HasCharacterInTexture(code, 0, 0);
}

float Font::GetCharacterWidth(unsigned code, int size, unsigned style) const
{
    NormalizeSizeAndStyle(size, style);
    const CharacterInfo* info = FindEntry(code, size, style);
    // m_Kerning multiplies the advance of each character; the pair values are separate and come
    // from FindKerning.
    return info != nullptr ? info->width * m_Kerning : 0.0f;
}

float Font::GetLineSpacing(int size) const
{
    // Scaled in proportion to the size: 32 on a font of size 16 doubles the spacing. The zero test
    // on m_FontSize also keeps the division valid.
    if (size != 0 && m_FontSize != 0)
        return m_LineSpacing * float(size) / float(m_FontSize);
    return m_LineSpacing;
}

void Font::SetFontNames(const std::vector<std::string>& names)
{
    if (!IsDynamic())
    {
        ErrorStringObject("Font.names can only be set for dynamic fonts.", GetInstanceID());
        return;
    }
    // An unchanged list returns early because the reset below throws away all packed glyphs.
    if (names == m_FontNames)
        return;
    m_FontNames = names;
    ResetCachedTexture();
}

void Font::SetCharacterInfos(const std::vector<CharacterInfo>& infos)
{
    m_CharacterRects = infos;
    RebuildCharacterLookup();
}

// Adds one row of the table to the lookup and keeps the sized table sorted. On a duplicate the
// ASCII table takes the newer entry, while the sized table keeps the older one.
// RebuildCharacterLookup follows the same rule.
void Font::AddCharacterToLookup(const CharacterInfo& info, int tableIndex)
{
    CharacterInfo entry = info;
    entry.tableIndex = tableIndex;
    if (entry.index < 256 && entry.size == 0 && entry.style == 0)
    {
        m_AsciiCharacters[entry.index] = entry;
        return;
    }
    auto it = std::lower_bound(m_SizedCharacters.begin(), m_SizedCharacters.end(), entry, SortedLess);
    if (it != m_SizedCharacters.end() && !SortedLess(entry, *it))
        return;
    m_SizedCharacters.insert(it, entry);
}

void Font::RebuildCharacterLookup()
{
    m_AsciiCharacters.assign(256, CharacterInfo());
    m_SizedCharacters.clear();
    // The sized entries sorted at once, the first of equal ones kept, as one insertion after another
    // would keep them: inserting each into the sorted table is quadratic in a large stored table.
    for (size_t i = 0; i < m_CharacterRects.size(); ++i)
    {
        // An index of -1 means the character is numbered by its row: row 5 gets index 5.
        if (m_CharacterRects[i].index == unsigned(-1))
            m_CharacterRects[i].index = unsigned(i);
        CharacterInfo entry = m_CharacterRects[i];
        entry.tableIndex = int(i);
        if (entry.index < 256 && entry.size == 0 && entry.style == 0)
            m_AsciiCharacters[entry.index] = entry;
        else
            m_SizedCharacters.push_back(entry);
    }
    std::stable_sort(m_SizedCharacters.begin(), m_SizedCharacters.end(), SortedLess);
    m_SizedCharacters.erase(std::unique(m_SizedCharacters.begin(), m_SizedCharacters.end(),
                                        [](const CharacterInfo& a, const CharacterInfo& b) { return !SortedLess(a, b) && !SortedLess(b, a); }),
                            m_SizedCharacters.end());
}

// Starts an empty block. Rectangles and positions are relative to the current block, so nothing
// from the previous one may remain. Clearing the positions invalidates the cursor, which is why it
// is set again.
void Font::ResetPacking()
{
    m_UsedRects.clear();
    m_FreePositions.clear();
    m_FreePositions.insert(std::make_pair(0, 0));
    m_FreePositionCursor = m_FreePositions.begin();
}

// Empties the character table, then the texture and its packing. The table is cleared even when
// the method returns false, so after a failure the font has no packed characters. False means that
// the wanted size is over the limit, that m_Texture is not a Texture2D, or that the image could
// not be created.
bool Font::ResetCachedTexture()
{
    m_CharacterRects.clear();
    RebuildCharacterLookup();
    const unsigned limit = unsigned(FontTextureLimit());
    if (m_TexWidth > limit || m_TexHeight > limit)
    {
        ErrorStringObject("Failed to generate dynamic font texture, because all the needed characters do not fit onto a single "
                          "texture. Try using less text or a smaller font size.",
                          GetInstanceID());
        // Cut back to the limit so that a later request can start from a permitted size instead of
        // failing at once.
        m_TexWidth = limit;
        m_TexHeight = limit;
        return false;
    }
    Texture* texture = m_Texture;
    if (texture == nullptr || texture->GetClassID() != ClassID(Texture2D))
        return false;
    Texture2D& image = *static_cast<Texture2D*>(texture);
    // The font texture is updated through its CPU-side image, then applied. A filtered one gets mip
    // levels and samples them: a text drawn below the size its glyphs were rasterised at keeps every
    // stroke (a thin column no longer falls between the samples of a minified level 0).
    image.SetIsReadable(true);
    const bool mipmapped = image.GetSettings().m_FilterMode != kTexFilterNearest;
    // The image is created anew only if its size, format, data or mip setup differs; otherwise the
    // existing one is cleared and reused.
    if (image.GetDataWidth() != int(m_TexWidth) || image.GetDataHeight() != int(m_TexHeight) ||
        image.GetTextureFormat() != kTexFormatAlpha8 || image.GetRawImageData() == nullptr || image.HasMipMap() != mipmapped)
    {
        if (!image.InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, mipmapped ? Texture2D::kMipmapMask : 0, 1))
            return false;
    }
    if (mipmapped && image.GetSettings().m_FilterMode != kTexFilterTrilinear)
        image.SetFilterMode(kTexFilterTrilinear);
    // Alpha8 takes one byte per pixel, so width times height covers level 0; Apply then brings the
    // mip levels into line.
    std::memset(image.GetRawImageData(), 0, size_t(m_TexWidth) * m_TexHeight);
    image.Apply(mipmapped, false);
    ResetPacking();
    m_PackBlockIndex = 0;
    const uint64_t fontSize = uint64_t(std::clamp(m_FontSize, 0, kMaxGlyphSize));
    // A font size of 16 asks for 8 * 16 = 128, so blocks are at least 128 on a side. The block
    // size keeps any larger earlier value but never exceeds the texture width.
    m_PackBlockSize = std::min(m_TexWidth, std::max(m_PackBlockSize, NextPowerOfTwo(8 * fontSize)));
    return true;
}

// Doubles the shorter side, or the height when they are equal: 256x256 becomes 256x512, then
// 512x512. Only the wanted size changes here; ResetCachedTexture must follow to check the limit
// and resize the image.
void Font::GrowTexture(int largestSize)
{
    if (m_TexWidth < m_TexHeight)
        m_TexWidth *= 2;
    else
        m_TexHeight *= 2;
    const uint64_t size = uint64_t(std::clamp(largestSize, 0, kMaxGlyphSize));
    m_PackBlockSize = std::min(m_TexWidth, std::max(m_PackBlockSize, NextPowerOfTwo(4 * size)));
}

// Coordinates are relative to the current block. Rectangles that merely touch do not overlap: with
// one covering 0 to 10, another may start at 10. The sums against the block size are in 64 bits so
// that a huge cell cannot overflow past the check.
bool Font::IsRectFree(int x, int y, int w, int h) const
{
    if (x < 0 || y < 0 || int64_t(x) + w > int64_t(m_PackBlockSize) || int64_t(y) + h > int64_t(m_PackBlockSize))
        return false;
    for (const IntRect& r : m_UsedRects)
    {
        if (x < r.x + r.width && y < r.y + r.height && r.x < x + w && r.y < y + h)
            return false;
    }
    return true;
}

// Tries the free positions, which are the corners left by earlier rectangles, and takes the first
// where the cell fits. If none fits, it moves on to the next block and does not come back to
// earlier ones. The loop ends because the block index only rises, and false means the last block
// had no room either.
bool Font::FindPlace(int w, int h, int& outX, int& outY)
{
    for (;;)
    {
        // Positions inserted before the cursor are missed by a scan from the middle. A failed scan
        // is therefore repeated from the beginning before the block is given up.
        const bool fromFirst = m_FreePositionCursor == m_FreePositions.begin();
        for (auto it = m_FreePositionCursor; it != m_FreePositions.end(); ++it)
        {
            if (!IsRectFree(it->first, it->second, w, h))
                continue;
            int x = it->first, y = it->second;
            // Slides the cell left, then up, to close gaps. It stops at 1, so only a cell that
            // starts at 0 lies on the block's edge.
            while (x - 1 >= 1 && IsRectFree(x - 1, y, w, h))
                --x;
            while (y - 1 >= 1 && IsRectFree(x, y - 1, w, h))
                --y;
            m_UsedRects.push_back({x, y, w, h});
            // The cursor moves on before the erase, which would otherwise leave it pointing at a
            // removed element.
            m_FreePositionCursor = std::next(it);
            m_FreePositions.erase(it);
            // The corners to the right of and below the new cell become the next candidates.
            m_FreePositions.insert(std::make_pair(x + w, y));
            m_FreePositions.insert(std::make_pair(x, y + h));
            outX = x;
            outY = y;
            return true;
        }
        if (!fromFirst)
        {
            m_FreePositionCursor = m_FreePositions.begin();
            continue;
        }
        const unsigned blocks = (m_TexWidth / m_PackBlockSize) * (m_TexHeight / m_PackBlockSize);
        if (m_PackBlockIndex + 1 >= blocks)
            return false;
        ++m_PackBlockIndex;
        ResetPacking();
    }
}

// Renders one character and packs it. A glyph that fails to render is still packed as an empty
// one, so false comes only from AddGlyphToTexture, and the caller answers it with a rebuild.
bool Font::AddCharacterToTexture(unsigned code, int size, unsigned style)
{
    GlyphBitmap glyph;
    const int pixelSize = size == 0 ? m_FontSize : size;
    // Oversized (and negative) sizes render nothing: an empty character, as a failed glyph.
    if (pixelSize > 0 && pixelSize <= std::min(FontTextureLimit(), kMaxGlyphSize))
    {
        if (!RenderGlyph(code, size, style | m_DefaultStyle, glyph))
            glyph = GlyphBitmap();
    }
    // A glyph with an area but no pixels loses its size and advance. One with no area, which needs
    // no pixels, keeps its advance.
    if (glyph.pixels == nullptr && glyph.width * glyph.height != 0)
    {
        glyph.width = 0;
        glyph.height = 0;
        glyph.advance = 0.0f;
    }
    return AddGlyphToTexture(code, size, style, glyph);
}

// Packs a rendered glyph, copies its pixels and records the character. On false nothing has been
// recorded.
bool Font::AddGlyphToTexture(unsigned code, int size, unsigned style, GlyphBitmap glyph)
{
    Texture* texture = m_Texture;
    if (texture == nullptr || texture->GetClassID() != ClassID(Texture2D))
        return false;
    Texture2D& image = *static_cast<Texture2D*>(texture);

    std::vector<UInt8> storage;
    int storedWidth = glyph.width, storedHeight = glyph.height;
    const UInt8* pixels = glyph.pixels;
    bool flipped = false;
    if (pixels != nullptr && glyph.width > glyph.height)
    {
        const int w = glyph.width, h = glyph.height;
        storage.resize(size_t(w) * h);
        // A glyph wider than high is stored on its side, so no stored glyph is wider than high. In
        // a 3x2 glyph, pixel (0, 0) goes to row 2, column 1 of an image 2 wide and 3 high, which
        // is byte 5, the last. The flipped flag passes this on to whoever draws it.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                storage[size_t(w - 1 - x) * h + (h - 1 - y)] = glyph.pixels[size_t(y) * glyph.pitch + x];
        storedWidth = h;
        storedHeight = w;
        flipped = true;
        pixels = storage.data();
    }
    else if (pixels != nullptr && glyph.pitch > glyph.width)
    {
        // Removes the gap between rows, because the copy into the texture steps by storedWidth.
        storage.resize(size_t(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y)
            std::memcpy(&storage[size_t(y) * glyph.width], glyph.pixels + size_t(y) * glyph.pitch, size_t(glyph.width));
        pixels = storage.data();
    }
    else if (pixels == nullptr)
    {
        storedWidth = 0;
        storedHeight = 0;
    }

    // A padding wider than any texture leaves no cell that fits, whatever its value beyond that; the
    // cell's sides in 64 bits, as spacing and padding come from the file.
    const int p = std::clamp(m_CharacterPadding, 0, FontTextureLimit());
    // The quad grows by the padding on each side. Its height runs downward as a negative number:
    // with a padding of 1, (0, 10, 8, -10) becomes (-1, 11, 10, -12).
    const Rectf vert(glyph.vert.x - float(p), glyph.vert.y + float(p), glyph.vert.width + float(2 * p), glyph.vert.height - float(2 * p));
    // Spacing enlarges the cell but not the uv rectangle, so it stays as an empty gap: 10 pixels
    // with spacing 1 and padding 1 take 13.
    const SInt64 cellWidth = SInt64(storedWidth) + m_CharacterSpacing + 2 * SInt64(p);
    const SInt64 cellHeight = SInt64(storedHeight) + m_CharacterSpacing + 2 * SInt64(p);
    int x = 0, y = 0;
    if (cellWidth < 0 || cellHeight < 0 || cellWidth > INT_MAX || cellHeight > INT_MAX || !FindPlace(int(cellWidth), int(cellHeight), x, y))
        return false;

    // Blocks are numbered along a row, then down. In a texture 512 wide with blocks of 128, block
    // 5 gives 640, so it starts at 640 % 512 = 128 across and 128 * (640 / 512) = 128 down.
    const unsigned o = m_PackBlockSize * m_PackBlockIndex;
    const int tx = int(o % m_TexWidth) + x;
    const int ty = int(m_PackBlockSize * (o / m_TexWidth)) + y;
    UInt8* destination = image.GetRawImageData();
    // Both bounds of the glyph's rows, in 64 bits: the packing offsets come from a file's sizes.
    const SInt64 left = SInt64(tx) + p, top = SInt64(ty) + p;
    if (pixels != nullptr && destination != nullptr && image.GetTextureFormat() == kTexFormatAlpha8 && left >= 0 && top >= 0 &&
        left + storedWidth <= SInt64(image.GetDataWidth()) && top + storedHeight <= SInt64(image.GetDataHeight()))
    {
        for (int row = 0; row < storedHeight; ++row)
            std::memcpy(destination + size_t(top + row) * size_t(image.GetDataWidth()) + size_t(left), pixels + size_t(row) * storedWidth,
                        size_t(storedWidth));
        // Tells RequestCharactersInTexture that the CPU-side image changed and must be applied.
        m_TextureTouched = true;
    }

    CharacterInfo info;
    info.index = code - unsigned(m_AsciiStartOffset);
    // The uv rectangle includes the padding, like the quad, and starts at the far row with a
    // negative height. With ty 10, a stored height of 20, padding 1 and a texture 256 high, it
    // starts at 32 / 256 and has a height of -22 / 256.
    info.uv = Rectf(float(tx) / float(m_TexWidth), float(ty + storedHeight + 2 * p) / float(m_TexHeight),
                    float(storedWidth + 2 * p) / float(m_TexWidth), -(float(storedHeight + 2 * p) / float(m_TexHeight)));
    info.vert = vert;
    info.width = glyph.advance;
    // The font's own size is recorded as 0, the form NormalizeSizeAndStyle gives to lookups.
    info.size = size == m_FontSize ? 0 : size;
    info.style = int(style);
    info.lastUsedInFrame = CurrentFrame();
    info.flipped = flipped;
    m_CharacterRects.push_back(info);
    // The row must be in the table first, since the lookup copy keeps its position for StampUsed.
    AddCharacterToLookup(info, int(m_CharacterRects.size()) - 1);
    return true;
}

// Appends the characters stamped this frame to the text, with the size and style each was packed
// at. The three lists stay parallel; -1 marks the original characters, whose format still comes
// from the format changes. It has to run before ResetCachedTexture, which clears the table it
// reads.
void Font::CollectCharactersUsedThisFrame(std::vector<uint16_t>& characters, std::vector<int>& sizes, std::vector<int>& styles)
{
    sizes.assign(characters.size(), -1);
    styles.assign(characters.size(), -1);
    const int frame = CurrentFrame();
    for (const CharacterInfo& info : m_CharacterRects)
    {
        if (info.lastUsedInFrame != frame)
            continue;
        characters.push_back(uint16_t(info.index));
        sizes.push_back(info.size);
        styles.push_back(info.style);
    }
}

// Makes sure the characters are in the texture, and returns false if they cannot be. The first
// failure repacks at the same texture size with only this frame's characters, as older ones may
// have taken the room. Later failures enlarge the texture until everything fits or
// ResetCachedTexture refuses the size.
bool Font::RequestCharactersInTexture(const uint16_t* characters, int count, int size, unsigned style,
                                      const std::vector<FormatChange>* changes)
{
    if (!IsDynamic())
        return true;
    Texture* texture = m_Texture;
    if (texture == nullptr && !ResetCachedTexture())
    {
        // A font made by hand may leave its texture out: say once why its text never shows.
        if (!m_ToldOfMissingTexture)
            WarningString(Format("The dynamic font '%s' has no texture (m_Texture) to draw its characters into: its text is drawn as nothing",
                                 GetName()));
        m_ToldOfMissingTexture = true;
        return false;
    }
    // A private copy, because a retry appends further characters to it. A negative count is read
    // as an empty text.
    std::vector<uint16_t> text(characters, characters + std::max(count, 0));
    std::vector<int> retrySizes, retryStyles;
    bool retry = false;
    int largest = 0;
    m_TextureTouched = false;
    for (;;)
    {
        // Made anew for each pass, since the text is walked again from its start and the changes
        // must be applied again in order.
        TextFormatStack stack(size, int(style));
        size_t nextChange = 0;
        bool failed = false;
        const int n = int(text.size());
        for (int d = 0; d < n;)
        {
            // Applies the changes that begin at or before this position and skips the characters
            // they cover: one at 5 with length 3 continues at 8. The max keeps the position from
            // moving back when changes overlap, and the skip may run past the end, hence the test
            // after the loop.
            while (changes != nullptr && nextChange < changes->size() && (*changes)[nextChange].start <= d)
            {
                const FormatChange& change = (*changes)[nextChange++];
                stack.ApplyChange(change);
                d = std::max(d, change.start + change.length);
            }
            if (d >= n)
                break;
            int charSize = stack.Top().size;
            unsigned charStyle = unsigned(stack.Top().style);
            if (retry && retrySizes[d] != -1)
            {
                charSize = retrySizes[d];
                charStyle = unsigned(retryStyles[d]);
            }
            // The real size is needed for the largest value, from which GrowTexture derives the
            // block size.
            if (charSize == 0)
                charSize = m_FontSize;
            largest = std::max(largest, charSize);
            const unsigned c = text[d++];
            // Codes below 32 get no glyph. For a character already packed the test also stamps it,
            // so it survives a rebuild later in this frame.
            if (c < 32 || HasCharacterInTexture(c, charSize, charStyle))
                continue;
            if (!AddCharacterToTexture(c, charSize, charStyle))
            {
                failed = true;
                break;
            }
        }
        if (!failed)
            break;
        if (retry)
            GrowTexture(largest);
        else
        {
            CollectCharactersUsedThisFrame(text, retrySizes, retryStyles);
            retry = true;
        }
        if (!ResetCachedTexture())
            return false;
    }
    if (m_TextureTouched)
    {
        Texture* current = m_Texture;
        if (current != nullptr && current->GetClassID() == ClassID(Texture2D))
        {
            Texture2D& image = *static_cast<Texture2D*>(current);
            // Applied once after the whole text instead of once per glyph.
            image.Apply(image.HasMipMap(), false);
        }
        m_TextureTouched = false;
    }
    // A rebuild moves glyphs, so meshes built earlier hold outdated uv rectangles. The cached ones
    // are dropped before the refresh, which could otherwise pick them up again.
    if (retry)
    {
        ++gFontRebuildDepth;
        ClearCachedTextMeshes();
        RefreshAllTextMeshes();
        --gFontRebuildDepth;
        if (gFontRebuildDepth == 0 && gFontTextureRebuilt != nullptr)
            gFontTextureRebuilt(*this);
    }
    return true;
}

void RefreshAllTextMeshes()
{
    if (gRefreshAllTextMeshes != nullptr)
        gRefreshAllTextMeshes();
}

void SetFontTextureRebuiltFunction(void (*rebuilt)(Font& font))
{
    gFontTextureRebuilt = rebuilt;
}

void SetRefreshAllTextMeshesFunction(void (*refresh)())
{
    gRefreshAllTextMeshes = refresh;
}

// Looks the font up once and remembers the result, including a null one. The flag is set before
// the lookup, so a call made during it returns null instead of starting another.
Font* GetBuiltinFont()
{
    if (!gBuiltinFontLookedUp)
    {
        gBuiltinFontLookedUp = true;
        gBuiltinFont = static_cast<Font*>(ResourceManager::GetBuiltinResource(GetResourceManager(), ClassID(Font), "Arial.ttf"));
    }
    return gBuiltinFont;
}

void SetBuiltinFontForTests(Font* font)
{
    gBuiltinFont = font;
    // Marks the lookup as done, or the next GetBuiltinFont would replace the given font.
    gBuiltinFontLookedUp = true;
}

IMPLEMENT_CLASS_WITH_INIT(Font, &InitializeDynamicFonts, nullptr, &CleanupDynamicFonts)
IMPLEMENT_OBJECT_SERIALIZE(Font)

void RegisterTextRenderingClasses()
{
    RegisterClass_Font();
    RegisterClass_TextMesh();
    RegisterClass_GUIElement();
    RegisterClass_GUILayer();
    RegisterClass_GUIText();
    RegisterClass_GUITexture();
    RegisterClass_LineRenderer();
    RegisterClass_TrailRenderer();
}
