/*
 * Keeps the terrain's layer weights in alpha textures, four layers to a texture, and blends the
 * layer textures by these weights into one base map on the CPU. Layer s lives in texture s / 4, in
 * channel r, g, b or a by its remainder. Edits of weights only mark the base map dirty, for
 * RecalculateBasemapIfDirty to pick up, while changes of resolution or prototypes recalculate at
 * once. RecalculateBasemap can run without uploading, using thread-safe lookups; UploadBasemap
 * then has to follow to register the map and complete its loading.
 */
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainDatabases.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const int kSplatClampWrap = 1;

UInt8 WeightToByte(float value)
{
    // Rounds to nearest, so 0.5 becomes 128; clamping first keeps the result within a byte.
    return UInt8(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A lower bound for the sides of a mip level, by texture format. RecalculateBasemap sizes its
// texel buffer with it: a side of 32 at mip 4 shifts down to 2, but a format with minimum 4 gets
// room for 4.
int MinimumMipSize(int format)
{
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33)
        return 8;
    if ((format >= 34 && format <= 36) || (format >= 10 && format <= 12))
        return 4;
    return 1;
}

// One splat's walk over its texture in 16.16 fixed point.
struct SplatSampler
{
    // The defaults describe a single texel: steps of 0 and masks of 0xFFFF keep every position
    // below 65536, so its index is 0. A layer without a texture only needs one texel filled in.
    std::vector<ColorRGBA32> texels;
    int width = 1;
    int xStep = 0;
    int yStep = 0;
    int xStart = 0;
    int yPosition = 0;
    // Positions wrap by a bitwise AND with size * 65536 - 1, which equals a modulo only for sides
    // that are powers of two. It also brings negative offsets back into range.
    int xMask = 0xFFFF;
    int yMask = 0xFFFF;
    int xPosition = 0;
    // Points into texels and is set anew for each row of the base map.
    const ColorRGBA32* row = nullptr;
};
} // namespace

SplatDatabase::~SplatDatabase()
{
    // The ID is 0 between the creation in RecalculateBasemap and the registration in
    // UploadBasemap; in that state the map cannot be found by ID and is deleted directly.
    if (m_BaseMap != nullptr)
    {
        if (m_BaseMapID == 0)
            Object::DeleteUnregisteredObject(m_BaseMap);
        // Once registered it may already be gone with everything else (a whole unload).
        else if (Object::IDToPointer(m_BaseMapID) == m_BaseMap)
            DestroySingleObject(m_BaseMap);
        m_BaseMap = nullptr;
    }
}

Texture2D* SplatDatabase::GetBasemap() const
{
    // Only the pointer values are compared, since m_BaseMap may point to an object already
    // destroyed. A map not yet registered is returned as it is.
    if (m_BaseMap != nullptr && m_BaseMapID != 0 && Object::IDToPointer(m_BaseMapID) != m_BaseMap)
        return nullptr;
    return m_BaseMap;
}

SInt32 SplatDatabase::ContextID() const
{
    return m_TerrainData != nullptr ? m_TerrainData->GetInstanceID() : 0;
}

// Off the main thread the object is looked up by ID through the thread-safe function instead of
// Deref.
Texture2D* SplatDatabase::ResolveTexture(PPtr<Texture2D> texture, bool mainThread) const
{
    if (mainThread)
        return texture.Deref();
    return dynamic_cast<Texture2D*>(InstanceIDToObjectThreadSafe(texture.GetInstanceID()));
}

Texture2D* SplatDatabase::GetAlphaTexture(int index)
{
    if (index < 0 || size_t(index) >= m_AlphaTextures.size())
        return nullptr;
    return m_AlphaTextures[size_t(index)].Deref();
}

void SplatDatabase::CompleteLoad(int awakeMode)
{
    RecordTerrainStep(m_TerrainData, "SplatCompleteLoad");
    if ((awakeMode & 2) != 0)
        return;
    // Rounds up to whole textures: 4 layers need one, 5 need two, none need none.
    const size_t needed = (m_Splats.size() + 3) / 4;
    if (m_AlphaTextures.size() < needed)
        m_AlphaTextures.resize(needed);
    for (size_t k = 0; k < needed; ++k)
    {
        // Textures that are still alive keep their painted weights; only missing ones are created.
        if (m_AlphaTextures[k].Deref() != nullptr)
            continue;
        // The first texture starts with full red and the others with zero, so layer 0 covers the
        // whole terrain and the weights of a texel add up to 1.
        Texture2D* texture = AllocateAlphamap(k == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        m_AlphaTextures[k] = PPtr<Texture2D>(texture);
    }
    m_BasemapDirty = true;
}

Texture2D* SplatDatabase::AllocateAlphamap(const ColorRGBAf& color)
{
    Texture2D* texture = dynamic_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->CompleteLoad(0);
    // Sized before filling, because InitAlphamapWithColor writes as many texels as the image then
    // has.
    texture->Resize(m_AlphamapResolution, m_AlphamapResolution, kTexFormatARGB32, true);
    texture->SetWrapMode(kSplatClampWrap);
    InitAlphamapWithColor(*texture, color);
    texture->SetName(Format("SplatAlpha %u", unsigned(m_AlphaTextures.size())).c_str());
    return texture;
}

void SplatDatabase::InitAlphamapWithColor(Texture2D& texture, const ColorRGBAf& color)
{
    ImageReference image;
    if (!texture.GetImageReference(&image, 0, 0))
    {
        ErrorString("Unable to retrieve image reference");
        return;
    }
    // Bytes lie in the order A, R, G, B. SetSplatPrototypes relies on the same order when it
    // clears single channels.
    const UInt8 argb[4] = {WeightToByte(color.a), WeightToByte(color.r), WeightToByte(color.g), WeightToByte(color.b)};
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        UInt8* row = image.GetRowPtr(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            std::copy(argb, argb + 4, row + 4 * x);
    }
    texture.Apply(true, false);
}

// Writes width * height * GetDepth() floats, row by row, with all layers of a texel side by side.
// With 6 layers, layer 5 of texel 2 goes to index 2 * 6 + 4 + 1 = 17.
void SplatDatabase::GetAlphamaps(int x, int y, int width, int height, float* out)
{
    const int layers = GetDepth();
    if (width <= 0 || height <= 0 || layers == 0)
        return;
    std::vector<ColorRGBAf> block(size_t(width) * size_t(height));
    for (size_t k = 0; k < m_AlphaTextures.size() && int(4 * k) < layers; ++k)
    {
        Texture2D* texture = m_AlphaTextures[k].Deref();
        // Cleared for every texture, so a missing one yields zero weights rather than those of the
        // texture before it.
        std::fill(block.begin(), block.end(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        if (texture == nullptr)
            ErrorStringObject(Format("splatdatabase alphamap %d is null", int(k)), ContextID());
        else
            texture->GetPixels(x, y, width, height, 0, 0, block.data());
        // The last texture may be partly used: with 6 layers the second one supplies only 2
        // channels.
        const int count = std::min(4, layers - int(4 * k));
        for (size_t p = 0; p < block.size(); ++p)
        {
            const float channels[4] = {block[p].r, block[p].g, block[p].b, block[p].a};
            for (int c = 0; c < count; ++c)
                out[p * size_t(layers) + 4 * k + size_t(c)] = channels[c];
        }
    }
}

// Takes the layout that GetAlphamaps writes. Channels beyond the last layer are stored as 0.
void SplatDatabase::SetAlphamaps(int x, int y, int width, int height, const float* in)
{
    const int layers = GetDepth();
    if (width > 0 && height > 0 && layers > 0)
    {
        std::vector<ColorRGBAf> block(size_t(width) * size_t(height));
        for (size_t k = 0; k < m_AlphaTextures.size() && int(4 * k) < layers; ++k)
        {
            const int count = std::min(4, layers - int(4 * k));
            for (size_t p = 0; p < block.size(); ++p)
            {
                float channels[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                for (int c = 0; c < count; ++c)
                    channels[c] = in[p * size_t(layers) + 4 * k + size_t(c)];
                block[p] = ColorRGBAf(channels[0], channels[1], channels[2], channels[3]);
            }
            Texture2D* texture = m_AlphaTextures[k].Deref();
            if (texture == nullptr)
            {
                ErrorStringObject(Format("splatdatabase alphamap %d is null", int(k)), ContextID());
                // A missing texture loses its own four layers only; the rest are still written.
                continue;
            }
            texture->SetPixels(x, y, width, height, int(block.size()), block.data(), 0, 0);
            texture->Apply(true, false);
        }
    }
    // The base map is not rebuilt here, so several edits in a row cost one recalculation.
    m_BasemapDirty = true;
}

// Discards the painted weights: every texture is refilled, which leaves layer 0 covering
// everything.
void SplatDatabase::SetAlphamapResolution(int resolution)
{
    resolution = std::clamp(resolution, 16, 2048);
    m_AlphamapResolution = resolution;
    for (size_t k = 0; k < m_AlphaTextures.size(); ++k)
    {
        Texture2D* texture = m_AlphaTextures[k].Deref();
        if (texture == nullptr)
            continue;
        texture->Resize(resolution, resolution, kTexFormatARGB32, true);
        InitAlphamapWithColor(*texture, k == 0 ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    }
    RecalculateBasemap(true);
}

void SplatDatabase::SetBaseMapResolution(int resolution)
{
    m_BaseMapResolution = std::clamp(resolution, 16, 2048);
    RecalculateBasemap(true);
}

void SplatDatabase::SetSplatPrototypes(const std::vector<SplatPrototype>& splats)
{
    const size_t n = (splats.size() + 3) / 4;
    // AllocateAlphamap names a texture after the current count, so each one must be appended
    // before the next is made.
    while (m_AlphaTextures.size() < n)
    {
        const bool first = m_AlphaTextures.empty();
        Texture2D* texture = AllocateAlphamap(first ? ColorRGBAf(1.0f, 0.0f, 0.0f, 0.0f) : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        m_AlphaTextures.push_back(PPtr<Texture2D>(texture));
    }
    // Surplus textures are looked up by ID, so those already destroyed are skipped.
    for (size_t k = n; k < m_AlphaTextures.size(); ++k)
        if (Object* texture = Object::IDToPointer(m_AlphaTextures[k].GetInstanceID()))
            DestroySingleObject(texture);
    m_AlphaTextures.resize(n);

    // Layers past the new count in the last texture would otherwise keep their weight.
    const int kept = int(splats.size()) - 4 * (int(n) - 1);
    // With 6 layers there are 2 textures and kept is 2, so blue and alpha of the second are
    // cleared. With no layers kept comes out as 4 and there is no last texture.
    Texture2D* last = n > 0 ? m_AlphaTextures[n - 1].Deref() : nullptr;
    ImageReference image;
    // m_Splats still holds the old list here; assigning it earlier would make the test for a
    // shrinking list fail.
    if (last != nullptr && kept < 4 && splats.size() < m_Splats.size() && last->GetTextureFormat() == kTexFormatARGB32 &&
        last->GetImageReference(&image, 0, 0))
    {
        for (int y = 0; y < image.GetHeight(); ++y)
        {
            // Channels 0 to 2 are at bytes 1 to 3 of a texel and channel 3 is at byte 0.
            UInt8* row = image.GetRowPtr(y);
            for (int x = 0; x < image.GetWidth(); ++x)
                for (int c = kept; c < 4; ++c)
                    row[4 * x + (c == 3 ? 0 : c + 1)] = 0;
        }
        last->Apply(true, false);
    }
    m_Splats = splats;
    RecalculateBasemap(true);
}

bool SplatDatabase::RecalculateBasemapIfDirty()
{
    RecordTerrainStep(m_TerrainData, "RecalculateBasemapIfDirty");
    if (!m_BasemapDirty)
        return false;
    RecalculateBasemap(true);
    return true;
}

void SplatDatabase::UploadBasemap()
{
    RecordTerrainStep(m_TerrainData, "UploadBasemap");
    // RecalculateBasemap(true) calls back here once the map exists. If the map cannot be created
    // it returns before that, so the two do not call each other endlessly.
    if (m_BaseMap == nullptr)
    {
        RecalculateBasemap(true);
        return;
    }
    // Only the first upload of a map does this: it gets its instance ID, which from then on shows
    // whether the map is still alive.
    if (m_BaseMap->GetInstanceID() == 0)
    {
        Object::AssignNewInstanceID(m_BaseMap);
        m_BaseMapID = m_BaseMap->GetInstanceID();
        m_BaseMap->SetHideFlags(kTerrainHideFlags);
        m_BaseMap->SetWrapMode(kSplatClampWrap);
    }
    m_BaseMap->CompleteLoad(0);
}

// Fills resolution * resolution * layers bytes, with the layers of a texel side by side.
// Everything starts at 0, so a texture that is missing, empty or unreadable leaves its layers
// without weight.
void SplatDatabase::GetAlphamapBytes(std::vector<UInt8>& bytes, bool mainThread)
{
    const int layers = GetDepth();
    const int resolution = m_AlphamapResolution;
    bytes.assign(size_t(resolution) * size_t(resolution) * size_t(layers), 0);
    std::vector<ColorRGBA32> pixels;
    for (size_t k = 0; 4 * k < size_t(layers); ++k)
    {
        Texture2D* texture = k < m_AlphaTextures.size() ? ResolveTexture(m_AlphaTextures[k], mainThread) : nullptr;
        if (texture == nullptr)
        {
            // A layer without an alpha texture weighs nothing.
            if (k < m_AlphaTextures.size())
                ErrorStringObject(Format("splatdatabase alphamap %d is null", int(k)), ContextID());
            continue;
        }
        const int width = texture->GetDataWidth();
        const int height = texture->GetDataHeight();
        if (width <= 0 || height <= 0)
            continue;
        pixels.assign(size_t(width) * size_t(height), ColorRGBA32());
        if (!texture->GetPixels32(0, pixels.data()))
            continue;
        const int count = std::min(4, layers - int(4 * k));
        for (int y = 0; y < resolution; ++y)
        {
            // Another size than the alphamap's is sampled nearest.
            const int sy = int((long long)(y) * height / resolution);
            for (int x = 0; x < resolution; ++x)
            {
                // For a texture 512 wide and an alphamap of 1024, x = 5 reads column 2. The
                // product is formed in 64 bits before the division.
                const int sx = int((long long)(x) * width / resolution);
                const ColorRGBA32& texel = pixels[size_t(sy) * size_t(width) + size_t(sx)];
                const UInt8 channels[4] = {texel.r, texel.g, texel.b, texel.a};
                UInt8* out = &bytes[(size_t(y) * size_t(resolution) + size_t(x)) * size_t(layers) + 4 * k];
                for (int c = 0; c < count; ++c)
                    out[c] = channels[c];
            }
        }
    }
}

// Readies the map, loads each layer's texture at a fitting mip level, blends them texel by texel
// and rebuilds the mips. With upload false it uses no main thread lookups and leaves the map to a
// later UploadBasemap.
void SplatDatabase::RecalculateBasemap(bool upload)
{
    RecordTerrainStep(m_TerrainData, upload ? "RecalculateBasemap" : "RecalculateBasemapPixels");
    const int R = m_BaseMapResolution;
    const int A = m_AlphamapResolution;
    const int layers = GetDepth();
    const bool mainThread = upload;

    // A map destroyed elsewhere is forgotten before anything reads through the pointer.
    if (m_BaseMap != nullptr && m_BaseMapID != 0 && Object::IDToPointer(m_BaseMapID) != m_BaseMap)
    {
        m_BaseMap = nullptr;
        m_BaseMapID = 0;
    }
    if (m_BaseMap == nullptr)
    {
        // The object gets no instance ID here; UploadBasemap recognises a new map by that.
        m_BaseMap = static_cast<Texture2D*>(ProduceObject<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread));
        if (m_BaseMap == nullptr)
            return;
        m_BaseMap->Reset();
        m_BaseMap->InitTexture(R, R, kTexFormatRGBA32, Texture2D::kMipmapMask | Texture2D::kKeepPreviousData, 1);
    }
    else if (m_BaseMap->GetDataWidth() != R || m_BaseMap->GetDataHeight() != R || m_BaseMap->GetTextureFormat() != kTexFormatRGBA32 ||
             !m_BaseMap->HasMipMap())
    {
        m_BaseMap->Resize(R, R, kTexFormatRGBA32, true);
    }
    // Fetched after any resize, which may move the pixel data. The blend writes straight into the
    // top mip level.
    UInt8* image = m_BaseMap->GetRawImageData();
    if (image == nullptr)
        return;

    const Vector3f size = m_TerrainData != nullptr ? m_TerrainData->GetHeightmap().GetSize() : Vector3f(1.0f, 1.0f, 1.0f);
    std::vector<SplatSampler> samplers(static_cast<size_t>(layers));
    int colorSpace = 0;
    for (int s = 0; s < layers; ++s)
    {
        const SplatPrototype& splat = m_Splats[size_t(s)];
        SplatSampler& sampler = samplers[size_t(s)];
        Texture2D* texture = ResolveTexture(splat.texture, mainThread);
        if (texture == nullptr)
        {
            ErrorStringObject(Format("Terrain splat %d is null.", s), ContextID());
            ColorRGBA32 white;
            white.r = white.g = white.b = white.a = 255;
            sampler.texels.assign(1, white);
            continue;
        }
        // One layer with a nonzero colour space is enough to set it for the whole map.
        if (texture->GetStoredColorSpace() != 0)
            colorSpace = 1;
        const int W = texture->GetDataWidth();
        const int H = texture->GetDataHeight();
        const float tilesX = size.x / splat.tileSize.x;
        const float tilesZ = size.z / splat.tileSize.y;
        // The number of base map texels one tile covers. A terrain 500 wide with tiles of 10 has
        // 50 tiles, so 1024 texels give 20 per tile; the minimum of 1 keeps the division below
        // valid for tiny tiles.
        const long long cellsX = std::max(1, int(float(R) / tilesX));
        const long long cellsZ = std::max(1, int(float(R) / tilesZ));
        const float q = float((long long)(W) * H / (cellsX * cellsZ));
        // Half the log2 of the area ratio is the number of halvings per side. A 512 x 512 texture
        // on 20 x 20 texels has a ratio of 655, which gives 4.68 and so mip 4, with 32 texels a
        // side. A magnified texture gives a negative value, clamped to 0.
        int mip = q > 0.0f ? int(std::floor(0.5f * std::log2(q))) : 0;
        mip = std::clamp(mip, 0, std::max(0, texture->GetMipmapCount() - 1));
        const int minimum = MinimumMipSize(texture->GetTextureFormat());
        const int w = std::max(W >> mip, minimum);
        const int h = std::max(H >> mip, minimum);
        sampler.texels.assign(size_t(w) * size_t(h), ColorRGBA32());
        if (!texture->GetPixels32(mip, sampler.texels.data()))
        {
            std::fill(sampler.texels.begin(), sampler.texels.end(), ColorRGBA32());
            ErrorStringObject("Failed to get pixels of splat texture", ContextID());
        }
        sampler.width = w;
        sampler.xMask = w * 65536 - 1;
        sampler.yMask = h * 65536 - 1;
        // Source texels per base map texel: 50 tiles * 32 / 1024 = 1.5625, or 102400 in fixed
        // point.
        sampler.xStep = int(tilesX * float(w) / float(R) * 65536.0f);
        sampler.yStep = int(tilesZ * float(h) / float(R) * 65536.0f);
        sampler.xStart = int(splat.tileOffset.x / splat.tileSize.x * float(w) * 65536.0f);
        // Starting half a step in samples at the centre of each base map texel. The vertical
        // position is set once and carried from row to row, while the horizontal one restarts in
        // every row.
        sampler.yPosition = (int(splat.tileOffset.y / splat.tileSize.y * float(h) * 65536.0f) + sampler.yStep / 2) & sampler.yMask;
    }
    m_BaseMap->SetStoredColorSpaceNoApply(colorSpace);

    if (layers == 0)
    {
        std::fill(image, image + size_t(R) * size_t(R) * 4, UInt8(255));
    }
    else
    {
        std::vector<UInt8> alpha;
        GetAlphamapBytes(alpha, mainThread);
        // Also 16.16: an alphamap of 512 and a map of 1024 give 32768, so x = 3 reads column 1.
        // With sides up to 2048 the products stay within 2^27, and the index stays below A.
        const int alphaStep = (A << 16) / R;
        for (int y = 0; y < R; ++y)
        {
            for (SplatSampler& sampler : samplers)
            {
                sampler.xPosition = (sampler.xStart + sampler.xStep / 2) & sampler.xMask;
                sampler.row = sampler.texels.data() + size_t(sampler.yPosition >> 16) * size_t(sampler.width);
            }
            const size_t alphaRow = size_t((y * alphaStep) >> 16) * size_t(A);
            UInt8* out = image + size_t(y) * size_t(R) * 4;
            for (int x = 0; x < R; ++x)
            {
                const UInt8* weights = &alpha[(alphaRow + size_t((x * alphaStep) >> 16)) * size_t(layers)];
                UInt32 sum = 0;
                for (int s = 0; s < layers; ++s)
                {
                    SplatSampler& sampler = samplers[size_t(s)];
                    const UInt32 a = weights[s];
                    const ColorRGBA32& t = sampler.row[sampler.xPosition >> 16];
                    // Red, green and blue are summed in one integer, 8 bits apart. This works
                    // while a texel's weights add up to no more than 255: two white layers at 128
                    // and 127 give 127 + 126 = 253 per channel. Larger sums would carry into the
                    // next channel.
                    sum += ((a * t.r) >> 8) + (((a * t.g) >> 8) << 8) + (((a * t.b) >> 8) << 16);
                    sampler.xPosition = (sampler.xPosition + sampler.xStep) & sampler.xMask;
                }
                out[4 * x + 0] = UInt8(sum);
                out[4 * x + 1] = UInt8(sum >> 8);
                out[4 * x + 2] = UInt8(sum >> 16);
                // No layer adds to the top byte, so alpha is 0 as long as blue does not carry.
                out[4 * x + 3] = UInt8(sum >> 24);
            }
            for (SplatSampler& sampler : samplers)
                sampler.yPosition = (sampler.yPosition + sampler.yStep) & sampler.yMask;
        }
    }
    // Has to follow the blend, since only the top level was written, and precede the upload.
    m_BaseMap->RebuildMipMap();
    if (upload)
        UploadBasemap();
    // Reached only after a complete pass; the early returns above leave the flag as it was.
    m_BasemapDirty = false;
}
