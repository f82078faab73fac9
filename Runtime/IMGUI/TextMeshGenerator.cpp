/*
 * Lays text out into meshes of four vertices per character and caches the results. Get searches
 * the index for a layout with equal settings and otherwise builds an entry, whose Generate parses
 * the markup, requests the glyphs, and writes vertices, indices per material, caret positions and
 * the block rectangle. DrawMesh and the caret methods work from those results, so they need a
 * generated entry. The cache owns its entries: AgeCache deletes those not used lately,
 * ClearCachedTextMeshes deletes them all, and both are reached through the player services.
 */
#include "Runtime/IMGUI/TextMeshGenerator.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace
{
// The layouts in the order they were made, and the same layouts by a hash of the settings a lookup
// compares exactly (all but the anchor and the alignment), each bucket in that order too: a list
// of thousands of labels finds each of its texts without comparing it with all the others.
std::vector<CachedTextMesh*> gCache;
// Holds the same pointers as gCache, so the two must gain and lose entries together.
std::unordered_map<size_t, std::vector<CachedTextMesh*>> gCacheIndex;
// Generated meshes are hidden and not saved.
const int kTextMeshHideFlags = 13;
const UInt32 kTextMeshChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

// Shifting the running seed makes the result depend on the order of the values, so swapping a wrap
// width and a tab size tends to give another key.
size_t MixHash(size_t seed, size_t value)
{
    return seed ^ (value + size_t(0x9e3779b97f4a7c15ull) + (seed << 6) + (seed >> 2));
}

size_t FloatHash(float value)
{
    // 0 and -0 compare equal, so they hash alike.
    return value == 0.0f ? 0 : std::hash<float>()(value);
}

// May take in only settings that Get compares for equality, or matching requests would land in
// different buckets. Anchor and alignment stay out because anchor 9 has to find entries of any
// anchor. A null text hashes like an empty one.
size_t LayoutKey(const UTF16String& text, int fontID, float wrapWidth, float tabSize, float lineSpacing, bool richText, bool pixelCorrect,
                 int fontSize, int fontStyle)
{
    size_t key = std::hash<std::u16string_view>()(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.text), text.text != nullptr ? size_t(std::max(text.length, 0)) : 0));
    key = MixHash(key, std::hash<int>()(fontID));
    key = MixHash(key, FloatHash(wrapWidth));
    key = MixHash(key, FloatHash(tabSize));
    key = MixHash(key, FloatHash(lineSpacing));
    key = MixHash(key, size_t(richText) | size_t(pixelCorrect) << 1);
    key = MixHash(key, std::hash<int>()(fontSize));
    return MixHash(key, std::hash<int>()(fontStyle));
}

int CurrentFrame()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

Font* ResolveFont(Font* font)
{
    return font != nullptr ? font : GetBuiltinFont();
}

// Anchors 0 to 8 run in three rows of left, centre and right, so anchor 5 gives column 2. Other
// values, 9 among them, give the left column.
int AnchorColumn(int anchor)
{
    switch (anchor)
    {
    case 1:
    case 4:
    case 7: return 1;
    case 2:
    case 5:
    case 8: return 2;
    default: return 0;
    }
}

// The generator's vertices: channel pointers and strides into the mesh's block.
struct VertexWriter
{
    UInt8* positions = nullptr;
    UInt8* colors = nullptr;
    UInt8* uvs = nullptr;
    UInt32 positionStride = 0, colorStride = 0, uvStride = 0;

    Vector3f& Position(int v) const { return *reinterpret_cast<Vector3f*>(positions + size_t(v) * positionStride); }
    // Character k owns vertices 4k to 4k + 3. The position pointer is not checked, because
    // Generate leaves before any write when that channel is absent.
    void Set(int v, float x, float y, const ColorRGBA32& color, float u, float uvV) const
    {
        Position(v) = Vector3f(x, y, 0.0f);
        if (colors != nullptr)
            std::memcpy(colors + size_t(v) * colorStride, &color, 4);
        if (uvs != nullptr)
            *reinterpret_cast<Vector2f*>(uvs + size_t(v) * uvStride) = Vector2f(u, uvV);
    }
    // Puts all four vertices on one point. Characters that draw nothing still fill their slots
    // this way, which keeps the vertex numbering a plain multiple of the text index.
    void Degenerate(int character, float x, float y, const ColorRGBA32& color) const
    {
        for (int k = 0; k < 4; ++k)
            Set(4 * character + k, x, y, color, 0.0f, 0.0f);
    }
};
} // namespace

// ---- UTF16String ----

UTF16String::UTF16String(const char* utf8)
{
    if (utf8 == nullptr || utf8[0] == 0)
        return;
    const size_t bytes = std::strlen(utf8);
    // One unit per byte is enough: UTF-8 sequences of one to three bytes give one unit, and those
    // of four bytes give two.
    uint16_t* buffer = new uint16_t[bytes];
    size_t units = 0;
    if (!UTF8ToUTF16(utf8, bytes, buffer, units))
        units = 0;
    text = buffer;
    length = int(units);
    owns = true;
}

UTF16String::UTF16String(const uint16_t* units, int count, bool copy)
{
    if (units == nullptr || count <= 0)
        return;
    if (copy)
        CopyFrom(units, count);
    else
    {
        // Borrowed, not copied: the caller's units must outlive this object. A copy made from it
        // gets its own buffer through CopyFrom, which is how a cache entry can outlast the
        // caller's text.
        text = units;
        length = count;
    }
}

UTF16String::UTF16String(const UTF16String& other)
{
    CopyFrom(other.text, other.length);
}

UTF16String& UTF16String::operator=(const UTF16String& other)
{
    // Without this check, assigning a string to itself would free the units before CopyFrom reads
    // them.
    if (this != &other)
    {
        Release();
        CopyFrom(other.text, other.length);
    }
    return *this;
}

UTF16String::~UTF16String()
{
    Release();
}

// Does not free what is already held, so a string with a buffer has to be released first. Empty
// input changes nothing and relies on the fields being reset already.
void UTF16String::CopyFrom(const uint16_t* units, int count)
{
    if (units == nullptr || count <= 0)
        return;
    uint16_t* buffer = new uint16_t[size_t(count)];
    std::memcpy(buffer, units, size_t(count) * 2);
    text = buffer;
    length = count;
    owns = true;
}

void UTF16String::Release()
{
    if (owns)
        delete[] text;
    text = nullptr;
    length = 0;
    owns = false;
}

// ---- The cache ----

CachedTextMesh* CachedTextMesh::Get(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                                    float lineSpacing, bool richText, bool pixelCorrect, int fontSize, int fontStyle)
{
    font = ResolveFont(font);
    bool warnOverride = false;
    if (font == nullptr || !font->IsDynamic())
    {
        // Without a font at all (the built-in one missing from a damaged resources file, which
        // was said once as it was looked up) there is no static font to warn about: the text
        // draws nothing, and a text that changes each frame would repeat the warning each frame.
        warnOverride = font != nullptr && (fontSize != 0 || fontStyle != 0);
        // Zeroed before the key is made, so requests that differ only in these overrides share one
        // layout.
        fontSize = 0;
        fontStyle = 0;
    }
    // Alignment 3 takes the column of the anchor. It is resolved before the search because entries
    // store the resolved value.
    if (alignment == 3)
        alignment = AnchorColumn(anchor);
    const int fontID = font != nullptr ? font->GetInstanceID() : 0;
    const size_t key = LayoutKey(text, fontID, wrapWidth, tabSize, lineSpacing, richText, pixelCorrect, fontSize, fontStyle);
    // Gives the reference below something to bind to when there is no bucket. That reference must
    // not be used after Generate, which may empty the index; the insertion at the end looks the
    // bucket up afresh.
    static const std::vector<CachedTextMesh*> kNoEntries;
    const auto bucket = gCacheIndex.find(key);
    const std::vector<CachedTextMesh*>& entries = bucket != gCacheIndex.end() ? bucket->second : kNoEntries;
    for (CachedTextMesh* entry : entries)
    {
        // Anchor 9 accepts an entry of any anchor as long as the alignment agrees. A new entry
        // made for it is stored with anchor 0.
        if (entry->m_FontID != fontID || (anchor != 9 && (entry->m_Anchor != anchor || entry->m_Alignment != alignment)))
            continue;
        if (anchor == 9 && entry->m_Alignment != alignment)
            continue;
        if (entry->m_WrapWidth != wrapWidth || entry->m_TabSize != tabSize || entry->m_LineSpacing != lineSpacing)
            continue;
        if (entry->m_FontSize != fontSize || entry->m_FontStyle != fontStyle || entry->m_RichText != richText ||
            entry->m_PixelCorrect != pixelCorrect)
            continue;
        // Lengths are compared first so that memcmp stays within both buffers, and it is skipped
        // for empty texts, whose pointer may be null.
        if (entry->m_Text.length != text.length ||
            (text.length != 0 && std::memcmp(entry->m_Text.text, text.text, size_t(text.length) * 2) != 0))
            continue;
        entry->m_LastUsedFrame = CurrentFrame();
        return entry;
    }
    // Reached only on a miss, so a text that stays cached does not warn again on each call.
    if (warnOverride)
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    CachedTextMesh* entry = new CachedTextMesh();
    entry->m_WrapWidth = wrapWidth;
    entry->m_Anchor = anchor == 9 ? 0 : anchor;
    entry->m_Alignment = alignment;
    entry->m_LineSpacing = lineSpacing;
    entry->m_TabSize = tabSize;
    entry->m_RichText = richText;
    entry->m_FontID = fontID;
    entry->m_FontSize = fontSize;
    entry->m_FontStyle = fontStyle;
    entry->m_PixelCorrect = pixelCorrect;
    entry->m_Text = text;
    entry->m_Key = key;
    // Reads the fields set above, the font through m_FontID included. The entry is not in the
    // cache yet, so emptying the cache during this call cannot delete it.
    entry->Generate();
    // Making the mesh may have rebuilt the font's texture, which empties the cache and its index.
    gCache.push_back(entry);
    gCacheIndex[key].push_back(entry);
    // The cache keeps ownership: the pointer is good until AgeCache or ClearCachedTextMeshes
    // deletes the entry.
    return entry;
}

CachedTextMesh::~CachedTextMesh()
{
    DestroySingleObject(m_Mesh);
}

void CachedTextMesh::AgeCache()
{
    const int frame = CurrentFrame();
    // An entry last used in frame 100 stays through frame 105 and goes in frame 106. The stable
    // partition keeps the creation order of those that stay.
    auto kept = std::stable_partition(gCache.begin(), gCache.end(),
                                      [frame](const CachedTextMesh* entry) { return frame - entry->m_LastUsedFrame < 6; });
    // Out of the cache and its index first, then destroyed.
    std::vector<CachedTextMesh*> dropped(kept, gCache.end());
    gCache.erase(kept, gCache.end());
    for (CachedTextMesh* entry : dropped)
    {
        // The stored key finds the bucket without hashing the text again. Buckets left empty are
        // removed, or the map would keep growing as texts change.
        auto bucket = gCacheIndex.find(entry->m_Key);
        if (bucket == gCacheIndex.end())
            continue;
        std::vector<CachedTextMesh*>& entries = bucket->second;
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
        if (entries.empty())
            gCacheIndex.erase(bucket);
    }
    for (CachedTextMesh* entry : dropped)
        delete entry;
}

size_t CachedTextMesh::GetCacheSize()
{
    return gCache.size();
}

void ClearCachedTextMeshes()
{
    std::vector<CachedTextMesh*> entries;
    // Both containers are emptied before the first delete, so neither holds a dangling pointer
    // while the destructors run.
    entries.swap(gCache);
    gCacheIndex.clear();
    for (CachedTextMesh* entry : entries)
        delete entry;
}

void InstallTextMeshCacheServices()
{
    // Changes two entries in a copy of the current services and writes it back, so the other
    // entries are kept.
    PlayerServices services = GetPlayerServices();
    services.releaseUnusedTextMeshes = &CachedTextMesh::AgeCache;
    services.destroyTextMeshes = &ClearCachedTextMeshes;
    SetPlayerServices(services);
}

Font* CachedTextMesh::GetFont() const
{
    // The font is held by instance ID. When the ID no longer leads to a Font the built-in one
    // takes over, and since that can be null too, callers check the result.
    Font* font = dynamic_cast<Font*>(Object::IDToPointer(m_FontID));
    return font != nullptr ? font : GetBuiltinFont();
}

float CachedTextMesh::Round(float value) const
{
    // Halves go up, below zero as well: 2.5 gives 3 and -2.5 gives -2.
    return m_PixelCorrect ? std::floor(value + 0.5f) : value;
}

// ---- Layout ----

void CachedTextMesh::Generate()
{
    Font* font = GetFont();
    std::vector<MarkupChange> changes;
    if (m_RichText)
        ParseMarkup(m_Text.text, m_Text.length, changes);

    const int fontNominal = font != nullptr ? font->GetFontSize() : 0;
    // The largest size used anywhere sets the height of every line and the offset of the first. A
    // size of 0 stands for the font's own.
    int maxSize = m_FontSize != 0 ? m_FontSize : fontNominal;
    int materialCount = 1;
    for (MarkupChange& change : changes)
    {
        if (change.flags & kMarkupClosing)
            continue;
        if (change.flags & kMarkupSize)
            maxSize = std::max(maxSize, change.size != 0 ? change.size : fontNominal);
        if (change.flags & (kMarkupMaterial | kMarkupQuad))
        {
            // The material later picks one of kMaxMaterials index lists, so a value out of range
            // falls back to 0.
            if (change.material < 0 || change.material >= kMaxMaterials)
            {
                WarningString(Format("Only %d materials are allowed per TextMesh.", kMaxMaterials));
                change.material = 0;
            }
            materialCount = std::max(materialCount, change.material + 1);
        }
    }
    // The closing copy of a quad carries the same material.
    for (size_t k = 1; k < changes.size(); ++k)
    {
        if ((changes[k].flags & kMarkupClosing) && (changes[k].flags & kMarkupQuad) && changes[k].length == 0)
            changes[k].material = changes[k - 1].material;
    }

    const bool dynamic = font != nullptr && font->IsDynamic();
    // Comes before any glyph is measured, and passes the changes along so that the font learns the
    // sizes and styles the tags ask for.
    if (font != nullptr)
        font->RequestCharactersInTexture(m_Text.text, m_Text.length, m_FontSize, unsigned(m_FontStyle), &changes);
    const float ascent = font != nullptr ? font->GetAscent() : 0.0f;
    // Makes room for text larger than the nominal size: with ascent 12, nominal size 16 and
    // largest size 32, the first line starts 12 lower.
    const float firstLineOffset =
        dynamic && fontNominal != 0 ? Round(ascent * (float(maxSize) / float(fontNominal) - 1.0f)) : 0.0f;
    const float lineHeight = font != nullptr ? Round(font->GetLineSpacing(maxSize) * m_LineSpacing) : 0.0f;

    // Indices are 16-bit, so the vertex count has to stay below 65536. A length of 16382 gives
    // 65532 and passes; from 16383 on, the layout stops at kMaxCharacters. The product is taken in
    // 64 bits so that it cannot overflow.
    const int N = 4 * int64_t(m_Text.length) + 4 >= 65536 ? kMaxCharacters : m_Text.length;
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        m_Mesh->Reset();
        m_Mesh->CompleteLoad(4);
        m_Mesh->SetHideFlags(kTextMeshHideFlags);
        m_Mesh->SetVBOFlag(true);
    }
    else
        m_Mesh->Clear(true);
    Mesh& mesh = *m_Mesh;
    // The extra four vertices belong to the loop's last step, i = N. The extra caret below is the
    // one behind the last character.
    const UInt32 vertexCount = UInt32(4 * N + 4);
    mesh.ResizeVertices(vertexCount, kTextMeshChannels, mesh.GetStreamsLayout(), mesh.GetChannelsFormat());
    m_CursorPositions.assign(size_t(N) + 1, Vector2f(0.0f, 0.0f));

    const VertexData& data = mesh.GetVertexData();
    VertexWriter out;
    out.positions = data.GetChannelDataPtr(kShaderChannelVertex);
    out.colors = data.GetChannelDataPtr(kShaderChannelColor);
    out.uvs = data.GetChannelDataPtr(kShaderChannelTexCoord0);
    out.positionStride = data.GetChannelStride(kShaderChannelVertex);
    out.colorStride = data.GetChannelStride(kShaderChannelColor);
    out.uvStride = data.GetChannelStride(kShaderChannelTexCoord0);
    if (out.positions == nullptr)
        return;

    std::vector<UInt16> indices[kMaxMaterials];
    indices[0].reserve(size_t(6) * N);

    TextFormatStack formats(m_FontSize, m_FontStyle);
    size_t nextChange = 0;
    // Spaces wait in pendingWhitespace and join lineWidth only when a glyph follows, so trailing
    // ones do not affect alignment. wordStartX is the pen where the current word began, and
    // lineEndX where the last run of spaces began; a wrap needs both to cut the line and move the
    // word.
    float lineWidth = 0.0f, wordWidth = 0.0f, lineEndX = 0.0f, wordStartX = 0.0f, pendingWhitespace = 0.0f, maxLineWidth = 0.0f;
    const bool wrap = m_WrapWidth != 0.0f;
    float penX = 0.0f, penY = firstLineOffset;
    int wordStart = 0, lineStart = 0;
    int previous = -1;

    auto alignLine = [&](int from, int to, float width) {
        float offset = 0.0f;
        if (m_Alignment == 1)
            offset = Round(-width * 0.5f);
        else if (m_Alignment == 2)
            offset = -width;
        if (offset == 0.0f)
            return;
        for (int k = from; k < to; ++k)
        {
            for (int v = 0; v < 4; ++v)
                out.Position(4 * k + v).x += offset;
            m_CursorPositions[size_t(k)].x += offset;
        }
    };
    auto addQuadIndices = [&](int character, int material) {
        const UInt16 base = UInt16(4 * character);
        // Two triangles that share corners 2 and 0: character 2 has base 8 and gives 9, 10, 8 and
        // 10, 11, 8.
        const UInt16 quad[6] = {UInt16(base + 1), UInt16(base + 2), base, UInt16(base + 2), UInt16(base + 3), base};
        indices[material].insert(indices[material].end(), quad, quad + 6);
    };

    // Goes one step past the text, where a newline is assumed, so the last line is aligned and
    // measured like the others. An empty text thus takes up one line.
    for (int i = 0; i <= N; ++i)
    {
        // Adjacent tags are all applied before the next character is laid out, and so is a quad's
        // zero-length closer, right behind its opener.
        while (nextChange < changes.size() && changes[nextChange].start <= i)
        {
            const MarkupChange& change = changes[nextChange];
            const int from = i;
            i += change.length;
            // A tag that reaches past the laid-out part ends here, and the final newline step
            // still runs.
            if (i > N)
            {
                i = N;
                break;
            }
            for (int k = from; k < i; ++k)
                out.Degenerate(k, penX, penY, formats.Top().color);
            formats.ApplyChange(change);
            ++nextChange;
            if ((change.flags & kMarkupQuad) && !(change.flags & kMarkupClosing) && i > from)
            {
                const TextFormat& top = formats.Top();
                // The image is a square as high as the ascent at the current size: size 32 in a
                // font of nominal size 16 with ascent 12 gives 24. The change's quadWidth and
                // quadHeight only select the part of the texture.
                float h = ascent;
                if (dynamic && fontNominal != 0)
                    h = float(top.size != 0 ? top.size : fontNominal) / float(fontNominal) * ascent;
                // The lower edge sits one ascent below the pen, so larger images grow upwards. The
                // quad uses the vertices of the tag's last unit.
                const float b = penY + ascent;
                const int q = i - 1;
                const float qx = change.quadX, qy = change.quadY, qw = change.quadWidth, qh = change.quadHeight;
                out.Set(4 * q + 0, penX, b - h, top.color, qx, qy + qh);
                out.Set(4 * q + 1, penX + h, b - h, top.color, qx + qw, qy + qh);
                out.Set(4 * q + 2, penX + h, b, top.color, qx + qw, qy);
                out.Set(4 * q + 3, penX, b, top.color, qx, qy);
                addQuadIndices(q, std::clamp(top.material, 0, kMaxMaterials - 1));
                penX += Round(h);
            }
        }

        const unsigned c = i < N ? m_Text.text[i] : 10u;
        m_CursorPositions[size_t(i)] = Vector2f(penX, penY - firstLineOffset);
        const TextFormat& format = formats.Top();
        const int size = format.size;
        const unsigned style = unsigned(format.style);
        // Without a positive tab size there are no stops to divide by, so the tab acts as a space.
        const bool tabAsSpace = c == 9 && !(m_TabSize > 0.0f);

        if (c == 32 || tabAsSpace)
        {
            out.Degenerate(i, penX, penY, format.color);
            const float w = font != nullptr ? font->GetCharacterWidth(32, size, style) : 0.0f;
            // Only the first space of a run marks where the line would end; a later one would
            // count the spaces before it into the width.
            if (pendingWhitespace == 0.0f)
                lineEndX = penX;
            pendingWhitespace += w;
            wordStart = i + 1;
            wordWidth = 0.0f;
            wordStartX = penX + w;
            penX += w;
        }
        else if (c == 9)
        {
            if (pendingWhitespace == 0.0f)
                lineEndX = penX;
            pendingWhitespace = 0.0f;
            // The next stop lies strictly right of the pen: with a tab size of 40, a pen at 45
            // goes to 80 and a pen at 80 goes to 120.
            const float stop = m_TabSize * (std::floor(penX / m_TabSize) + 1.0f);
            if (wrap && stop > m_WrapWidth)
            {
                // The old line is aligned by its own width before lineWidth and lineStart are
                // overwritten. The new line then opens one tab size in.
                alignLine(lineStart, i, lineWidth);
                maxLineWidth = std::max(maxLineWidth, lineWidth);
                penY += lineHeight;
                penX = lineWidth = m_TabSize;
                lineStart = i + 1;
            }
            else
                penX = lineWidth = stop;
            out.Degenerate(i, penX, penY, format.color);
            wordStart = i + 1;
            wordWidth = 0.0f;
            wordStartX = penX;
        }
        else if (c == 10)
        {
            out.Degenerate(i, penX, penY, format.color);
            // The range takes in the newline itself, so the caret at the end of the line moves
            // with the text.
            alignLine(lineStart, i + 1, lineWidth);
            penX = 0.0f;
            penY += lineHeight;
            maxLineWidth = std::max(maxLineWidth, lineWidth);
            lineWidth = 0.0f;
            pendingWhitespace = 0.0f;
            wordStart = lineStart = i + 1;
        }
        else
        {
            Rectf vert(0, 0, 0, 0), uv(0, 0, 0, 0);
            bool flipped = false;
            float advance = 0.0f;
            if (font != nullptr)
            {
                font->GetCharacterRenderInfo(c, size, style, vert, uv, flipped);
                advance = Round(font->GetCharacterWidth(c, size, style));
                float kerning = 0.0f;
                // A size override scales the pair distance: -2 at nominal size 16 becomes -4 at
                // 32.
                if (previous >= 0 && !font->GetKerningEntries().empty() && font->FindKerning(unsigned(previous), c, kerning))
                    penX += m_FontSize != 0 && fontNominal != 0 ? Round(kerning * float(m_FontSize) / float(fontNominal)) : kerning;
            }
            const float x = Round(vert.x), y = Round(vert.y), w = Round(vert.width), h = Round(vert.height);
            const float u = uv.x, v = uv.y, uw = uv.width, vh = uv.height;
            // A flipped glyph swaps the texture corners of vertices 0 and 2 and keeps those of 1
            // and 3, which transposes the image.
            out.Set(4 * i + 0, x + penX, penY - y, format.color, flipped ? u + uw : u, flipped ? v : v + vh);
            out.Set(4 * i + 1, x + w + penX, penY - y, format.color, u + uw, v + vh);
            out.Set(4 * i + 2, x + w + penX, penY - (y + h), format.color, flipped ? u : u + uw, flipped ? v + vh : v);
            out.Set(4 * i + 3, x + penX, penY - (y + h), format.color, u, v);
            addQuadIndices(i, std::clamp(format.material, 0, kMaxMaterials - 1));

            // The glyph is already written at its unwrapped place, so a wrap moves it along with
            // its word. With a wrap width of 100, a word begun at 70, the pen at 95 and an advance
            // of 10, the end at 105 is too far: the word shifts left by 70 and the pen goes to 25.
            if (wrap && penX + advance > m_WrapWidth)
            {
                // The word began the line, so there is no earlier place to break; the break falls
                // right before this glyph.
                if (wordStart == lineStart)
                {
                    wordStart = i;
                    wordWidth = 0.0f;
                    lineEndX = wordStartX = penX;
                }
                // The finished line ends where the spaces before the moved word began.
                lineWidth = lineEndX;
                alignLine(lineStart, wordStart, lineWidth);
                // alignLine has just stopped short of wordStart, so these characters still count
                // from the old line's left edge. They get their own shift when the new line ends.
                for (int k = wordStart; k <= i; ++k)
                {
                    for (int vtx = 0; vtx < 4; ++vtx)
                    {
                        Vector3f& p = out.Position(4 * k + vtx);
                        p.x -= wordStartX;
                        p.y += lineHeight;
                    }
                    m_CursorPositions[size_t(k)].x -= wordStartX;
                    m_CursorPositions[size_t(k)].y += lineHeight;
                }
                maxLineWidth = std::max(maxLineWidth, lineWidth);
                penX -= wordStartX;
                lineWidth = wordWidth;
                penY += lineHeight;
                lineStart = wordStart;
                wordStartX = 0.0f;
                pendingWhitespace = 0.0f;
            }
            wordWidth += advance;
            penX += advance;
            lineWidth += pendingWhitespace + advance;
            pendingWhitespace = 0.0f;
            previous = int(c);
        }
    }

    // penY has gained one lineHeight per line, so two lines of 20 give a height of 40, without the
    // first line's offset.
    m_Rect.y = firstLineOffset;
    m_Rect.height = penY - firstLineOffset;
    const float width = Round(maxLineWidth);
    if (m_Alignment == 1)
    {
        m_Rect.x = -Round(maxLineWidth * 0.5f);
        m_Rect.width = width;
    }
    else if (m_Alignment == 2)
    {
        m_Rect.x = -width;
        m_Rect.width = std::fabs(width);
    }
    else
    {
        m_Rect.x = 0.0f;
        m_Rect.width = width;
    }

    mesh.SetSubMeshCount(UInt32(materialCount));
    // A material that drew nothing keeps an empty submesh, so submesh numbers stay equal to
    // material numbers.
    for (int m = 0; m < materialCount; ++m)
    {
        if (!indices[m].empty())
            mesh.SetSubMeshIndices(indices[m].data(), UInt32(indices[m].size()), UInt32(m), kPrimitiveTriangles, kSubMeshIndices16Bit);
    }
    MinMaxAABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    bounds.Encapsulate(Vector3f(m_Rect.x, m_Rect.y, 0.0f));
    bounds.Encapsulate(Vector3f(m_Rect.x + m_Rect.width, m_Rect.y + m_Rect.height, 0.0f));
    mesh.SetBounds(AABB(bounds));
    // The vertices were written through raw pointers, so the mesh is told here that its channels
    // changed.
    mesh.SetChannelsDirty(mesh.GetAvailableChannels(), true);
}

// ---- Placement and carets ----

Vector2f CachedTextMesh::GetBlockOrigin(const Rectf& rect) const
{
    const float H = m_Rect.height;
    float x = 0.0f, y = 0.0f;
    if (m_Anchor < 0 || m_Anchor > 8)
        return Vector2f(0.0f, 0.0f);
    // Picks only the reference edge or centre of the rectangle; the shift of each line by
    // alignment is already in the vertices and carets.
    switch (AnchorColumn(m_Anchor))
    {
    case 0: x = rect.x; break;
    case 1: x = rect.x + rect.width / 2.0f; break;
    default: x = rect.x + rect.width; break;
    }
    // For a rectangle at y 10 with height 100 and a block 40 high, the middle row gives (10 + 110
    // - 40) / 2 = 40 and the bottom row 70.
    if (m_Anchor <= 2)
        y = rect.y;
    else if (m_Anchor <= 5)
        y = (rect.y + (rect.y + rect.height) - H) / 2.0f;
    else
        y = rect.y + rect.height - H;
    return Vector2f(Round(x), Round(y));
}

Vector2f CachedTextMesh::GetCaretPosition(const Rectf& rect, int index) const
{
    index = std::clamp(index, 0, m_Text.length);
    // The same limit as in Generate, so an index in text that was cut off lands on the last caret
    // laid out.
    if (4 * int64_t(index) + 4 >= 65536)
        index = kMaxCharacters;
    index = std::min(index, int(m_CursorPositions.size()) - 1);
    const Vector2f origin = GetBlockOrigin(rect);
    if (index < 0)
        return origin;
    return origin + m_CursorPositions[size_t(index)];
}

int CachedTextMesh::GetCaretIndexAtPoint(const Rectf& rect, const Vector2f& point) const
{
    const Vector2f relative = point - GetBlockOrigin(rect);
    Font* font = GetFont();
    const float lineHeight = font != nullptr ? Round(font->GetLineSpacing(m_FontSize)) : 0.0f;
    const std::vector<Vector2f>& positions = m_CursorPositions;
    const int count = int(positions.size());
    int lo = 0, hi = count - 1;
    // A binary search that assumes reading order: y grows with the index, and x grows within a
    // line. A caret's line reaches from its y to one lineHeight below.
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const Vector2f& at = positions[size_t(mid)];
        if (at.y <= relative.y - lineHeight)
        {
            lo = mid + 1;
            continue;
        }
        if (at.y > relative.y)
        {
            hi = mid - 1;
            continue;
        }
        const int next = mid + 1 < count ? mid + 1 : mid;
        const int prev = mid > 0 ? mid - 1 : mid;
        // Neighbours on a line meet half way: with carets at 0, 10 and 20, the middle one takes
        // points from 5 to 15. Where the neighbour is on another line, a far x of 10000 stands in
        // for it, so points beyond the line's end still hit its last caret.
        const float right = positions[size_t(next)].y == at.y ? (at.x + positions[size_t(next)].x) / 2.0f : (at.x + 10000.0f) / 2.0f;
        if (right < relative.x)
        {
            lo = mid + 1;
            continue;
        }
        const float left = positions[size_t(prev)].y == at.y ? (at.x + positions[size_t(prev)].x) / 2.0f : (at.x - 10000.0f) / 2.0f;
        if (left > relative.x)
        {
            hi = mid - 1;
            continue;
        }
        return mid;
    }
    // No caret claimed the point, and hi is the last one before it: the final caret for a point
    // below the text, 0 for one above.
    return std::max(hi, 0);
}

void CachedTextMesh::DrawMesh(const ChannelAssigns& channels)
{
    // Stamped ahead of the early returns, so a text that draws nothing, such as one of spaces
    // only, still counts as used.
    m_LastUsedFrame = CurrentFrame();
    if (m_Mesh == nullptr || m_Mesh->GetSubMeshCount() == 0)
        return;
    // Submesh 0 holds the quads of material 0, and this call draws no other.
    const SubMesh& subMesh = m_Mesh->GetSubMesh(0);
    if (subMesh.indexCount == 0)
        return;
    VBO* vbo = m_Mesh->GetSharedVBO(channels.GetSourceMap());
    if (vbo == nullptr)
        return;
    vbo->DrawIndexed(channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex,
                     subMesh.vertexCount);
}
