/*
 * Packs several textures into one atlas and reports where each landed as a fraction of the atlas.
 * PackTextures folds repeated sources together, PackUniqueTextures picks the atlas format and
 * searches for a size at which a tree of AtlasNode rectangles holds them all, and the copy
 * functions then move the pixels or compressed blocks. The format choice and the copying depend on
 * each other: compressed blocks are copied unscaled at positions that are multiples of 4, so any
 * resizing forces an uncompressed atlas. The placed node pointers belong to the tree, which must
 * outlive the copying.
 */
#include "Runtime/Graphics/TexturePacking.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// A pack starts at DXT1 and can move to DXT5 or to uncompressed, but not back towards a more
// compact mode.
enum AtlasFormatMode
{
    kAtlasUncompressed = 0,
    kAtlasDXT1 = 1,
    kAtlasDXT5 = 2,
};

const int kMaxShrinkRounds = 100;

// Whole-pixel size a texture will have in the atlas, after any reduction and without padding.
struct PackingSize
{
    int width;
    int height;
};

// A power of two is returned unchanged, 300 gives 512, and 0 or less gives 1. Stopping at 2^30
// keeps the shift from overflowing int.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// A side above the limit is halved until half of it fits (or it is 9 or less).
int ReduceSide(int side, int limit, bool& reduced)
{
    if (side <= limit || side < 5)
        return side;
    // Only ever set, not cleared, so one flag can collect the result for both sides of a texture.
    // With a limit of 1024, 3000 goes to 1500 and then 750.
    reduced = true;
    int value = side;
    while (true)
    {
        value /= 2;
        if (value <= limit || value <= 9)
            return value;
    }
}

int RoundUpTo4(int value)
{
    return (value + 3) / 4 * 4;
}

bool IsCompressedAtlasFormat(int format)
{
    return IsCompressedTextureFormat(format);
}

// Applied to the format of a compressed atlas, which is DXT1 or DXT5.
int BlockBytes(int format)
{
    return format == kTexFormatDXT1 ? 8 : 16;
}

// The offset comes from the texture's own sides and format, so atlas and source are each stepped
// through their own mip chain. Null when the texture has no data in memory.
UInt8* LevelData(Texture2D& texture, int level)
{
    UInt8* data = texture.GetRawImageData();
    if (data == nullptr)
        return nullptr;
    return data + CalculateMipMapOffset(texture.GetDataWidth(), texture.GetDataHeight(), texture.GetTextureFormat(), level);
}

void CopyUncompressed(Texture2D& atlas, Texture2D& source, const AtlasNode& node, const PackingSize& size, int padding, Image& scratch)
{
    const int x = int(node.rect.x);
    const int y = int(node.rect.y);
    // A node's rectangle includes the padding and may have some slack. With size 64 and padding 2,
    // a node 68 wide leaves 66, and the cap brings the copy back to 64.
    const int copyWidth = std::min(std::max(1, int(node.rect.width) - padding), size.width);
    const int copyHeight = std::min(std::max(1, int(node.rect.height) - padding), size.height);
    const int levels = std::min(atlas.GetMipmapCount(), source.GetMipmapCount());
    for (int level = 0; level < levels; ++level)
    {
        ImageReference atlasLevel;
        if (!atlas.GetImageReference(&atlasLevel, 0, level))
            return;
        // Position and size are halved for each level, with at least one pixel kept: a copy 4 wide
        // at level 3 would otherwise be 0 wide.
        ImageReference destination =
            atlasLevel.ClipImage(x >> level, y >> level, std::max(1, copyWidth >> level), std::max(1, copyHeight >> level));
        if (!destination.IsValidImage())
            continue;
        ImageReference view;
        if (!source.GetImageReference(&view, 0, level))
        {
            // Compressed or without data: the texture's own extraction into an RGBA32 image.
            scratch.SetImageSize(std::max(1, size.width >> level), std::max(1, size.height >> level), kTexFormatRGBA32);
            if (!source.ExtractImage(&scratch, 0))
                continue;
            view = scratch;
        }
        // Sizes differ when the texture was reduced to fit, and then the copy is filtered.
        const bool sameSize = view.GetWidth() == destination.GetWidth() && view.GetHeight() == destination.GetHeight();
        destination.BlitImage(view, sameSize ? kBlitCopy : kBlitBilinear);
    }
}

// Moves whole blocks without scaling. This holds because PackUniqueTextures gives up compression
// as soon as a texture is reduced or shrunk.
void CopyCompressed(Texture2D& atlas, Texture2D& source, const AtlasNode& node)
{
    if (source.GetRawImageData() == nullptr)
    {
        ErrorString(Format("Could not read texture data for texture '%s'. Make sure that Read/Write access is enabled in the texture "
                           "importer advanced settings\n",
                           source.GetName()));
        return;
    }
    const int format = atlas.GetTextureFormat();
    const int blockBytes = BlockBytes(format);
    int sourceWidth = source.GetDataWidth();
    int sourceHeight = source.GetDataHeight();
    int atlasWidth = atlas.GetDataWidth();
    int atlasHeight = atlas.GetDataHeight();
    int nodeWidth = int(node.rect.width);
    int nodeHeight = int(node.rect.height);
    int x = int(node.rect.x);
    int y = int(node.rect.y);
    const int levels = std::min(atlas.GetMipmapCount(), source.GetMipmapCount());
    for (int level = 0; level < levels; ++level)
    {
        UInt8* atlasLevel = LevelData(atlas, level);
        const UInt8* sourceLevel = LevelData(source, level);
        if (atlasLevel == nullptr || sourceLevel == nullptr)
            return;
        // Addresses the block row first and then the block in it. For DXT1 in an atlas 64 wide, x
        // = 8 and y = 4 give 1 * 16 * 8 + 2 * 8 = 144 bytes.
        UInt8* destination = atlasLevel + size_t(y / 4) * size_t((atlasWidth + 3) / 4) * blockBytes + size_t(x / 4) * blockBytes;
        // Formats differ only for a DXT1 source in a DXT5 atlas, since any other mix has already
        // led to an uncompressed one.
        if (source.GetTextureFormat() == format)
            BlitCompressedImage(format, sourceLevel, sourceWidth, sourceHeight, destination, atlasWidth, atlasHeight, false);
        else
            ExpandDXT1ToDXT5(sourceLevel, sourceWidth, sourceHeight, destination, atlasWidth);
        // Taken before the halving below: a node of 8 becomes 4, the smallest that still covers a
        // whole block on the next level.
        const bool wholeBlocksBelow = nodeWidth >= 8 && nodeHeight >= 8;
        sourceWidth = std::max(4, sourceWidth / 2);
        sourceHeight = std::max(4, sourceHeight / 2);
        atlasWidth = std::max(4, atlasWidth / 2);
        atlasHeight = std::max(4, atlasHeight / 2);
        nodeWidth /= 2;
        nodeHeight /= 2;
        x /= 2;
        y /= 2;
        // Stops where the next level would start inside a block, because writing there would
        // overwrite a neighbour's pixels. A node at x = 8 continues at 4, but from 4 it would go
        // to 2 and ends here.
        if (x % 4 != 0 || y % 4 != 0 || !wholeBlocksBelow)
            return;
    }
}

bool PackUniqueTextures(Texture2D& atlas, int maximum, std::vector<Texture2D*>& sources, std::vector<Rectf>& rects, int padding,
                        int initFlags)
{
    // Keeps the limit usable even for a zero or negative maximum.
    const int limit = std::max(maximum, 8);
    const int n = int(sources.size());
    std::vector<PackingSize> sizes(size_t(n), PackingSize{0, 0});
    int mode = kAtlasDXT1;
    bool anyMips = false;
    bool allMips = true;
    for (int i = 0; i < n; ++i)
    {
        Texture2D& source = *sources[size_t(i)];
        bool reduced = false;
        sizes[size_t(i)] = {ReduceSide(source.GetDataWidth(), limit, reduced), ReduceSide(source.GetDataHeight(), limit, reduced)};
        if (reduced)
            mode = kAtlasUncompressed;
        // DXT1 and DXT5 sources together make a DXT5 atlas, as DXT1 blocks can be expanded; one
        // source in any other format makes it uncompressed.
        const int format = source.GetTextureFormat();
        if (format == kTexFormatDXT5)
        {
            if (mode == kAtlasDXT1)
                mode = kAtlasDXT5;
        }
        else if (format != kTexFormatDXT1)
            mode = kAtlasUncompressed;
        anyMips = anyMips || source.HasMipMap();
        allMips = allMips && source.HasMipMap();
    }
    // Compressed levels are copied from the sources, and PackTextures rebuilds mips only for
    // uncompressed atlases, so sources without mips would leave the lower levels unfilled.
    if (anyMips && !allMips)
        mode = kAtlasUncompressed;

    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    auto area = [&](int i) { return sizes[size_t(i)].width * sizes[size_t(i)].height; };
    // Largest first, because a split is never undone and small textures fit more easily into the
    // remaining pieces. Textures of equal area may come in either order.
    std::sort(order.begin(), order.end(), [&](int a, int b) { return area(a) > area(b); });

    long long total = 0;
    for (int i = 0; i < n; ++i)
        total += area(i);
    // A first guess from the bare pixel count, without padding. Three 64 x 64 textures total
    // 12288: the root 110 rounds up to 128, and 12288 / 128 = 96 also becomes 128.
    int width = std::min(limit, NextPowerOfTwo(int(std::sqrt(double(total)))));
    int height = std::min(limit, NextPowerOfTwo(int(std::min<long long>(total / width, 1 << 30))));

    AtlasNode root;
    std::vector<AtlasNode*> placed(size_t(n), nullptr);
    int shrinkRounds = 0;
    while (true)
    {
        // Each attempt starts from an empty tree. This frees the nodes of the last one, so
        // pointers left in placed are stale until they are filled again.
        root = AtlasNode();
        root.rect = Rectf(0.0f, 0.0f, float(width), float(height));
        bool fits = true;
        for (int index : order)
        {
            placed[size_t(index)] = root.Insert(float(sizes[size_t(index)].width), float(sizes[size_t(index)].height), float(padding),
                                                mode != kAtlasUncompressed);
            if (placed[size_t(index)] == nullptr)
            {
                fits = false;
                break;
            }
        }
        if (fits)
            break;
        // Below the limit the atlas grows by doubling one side at a time, such as 64 x 64, 64 x
        // 128, 128 x 128. Once both sides are at the limit, the textures shrink by a quarter
        // instead (64, 48, 36), except those with a side below 5.
        if (width == limit && height == limit)
        {
            for (PackingSize& size : sizes)
            {
                if (size.width >= 5 && size.height >= 5)
                {
                    size.width = size.width * 3 / 4;
                    size.height = size.height * 3 / 4;
                }
            }
            // Shrunk textures have to be resampled, which rules out copying blocks. The next
            // attempt also drops the alignment to 4.
            mode = kAtlasUncompressed;
            if (++shrinkRounds >= kMaxShrinkRounds)
            {
                // A padding as large as the atlas, or more textures than its pixels: no shrinking helps.
                ErrorString(Format("PackTextures: the textures don't fit in an atlas of at most %d x %d pixels with a padding of %d; no "
                                   "atlas was made",
                                   limit, limit, padding));
                return false;
            }
        }
        // Sides are kept at the limit, so a limit that is not a power of two still ends growth.
        else if (width == limit)
            height = std::min(limit, height * 2);
        else if (height == limit)
            width = std::min(limit, width * 2);
        else if (width >= height)
            height = std::min(limit, height * 2);
        else
            width = std::min(limit, width * 2);
    }

    const int format = mode == kAtlasDXT1 ? kTexFormatDXT1 : mode == kAtlasDXT5 ? kTexFormatDXT5 : kTexFormatARGB32;
    if (!atlas.InitTexture(width, height, format, initFlags | (anyMips ? Texture2D::kMipmapMask : 0), 1))
        return false;
    rects.assign(size_t(n), Rectf());
    for (int i = 0; i < n; ++i)
    {
        // Built from the texture's size rather than the node's, so padding stays outside. In an
        // atlas 256 wide, x = 66 and width 64 give 0.2578125 and 0.25.
        const float x = placed[size_t(i)]->rect.x;
        const float y = placed[size_t(i)]->rect.y;
        const float w = float(sizes[size_t(i)].width);
        const float h = float(sizes[size_t(i)].height);
        const float fw = float(width);
        const float fh = float(height);
        rects[size_t(i)] = Rectf(x / fw, y / fh, (x + w) / fw - x / fw, (y + h) / fh - y / fh);
    }
    // Gaps and padding are not written by the copies, so they are cleared first.
    if (atlas.GetRawImageData() != nullptr)
        memset(atlas.GetRawImageData(), 0, size_t(atlas.GetCompleteImageSize()));

    // One image passed to every uncompressed copy, which resizes it as needed.
    Image scratch;
    for (int index : order)
    {
        Texture2D& source = *sources[size_t(index)];
        if (mode == kAtlasUncompressed)
            CopyUncompressed(atlas, source, *placed[size_t(index)], sizes[size_t(index)], padding, scratch);
        else
            CopyCompressed(atlas, source, *placed[size_t(index)]);
    }
    return true;
}
} // namespace

// Places a w x h texture in this subtree and returns its node, or null when there is no room. A
// node is either a leaf, free or used, or has both children; the first child is tried before the
// second.
AtlasNode* AtlasNode::Insert(float w, float h, float padding, bool aligned)
{
    if (left)
    {
        if (AtlasNode* node = left->Insert(w, h, padding, aligned))
            return node;
        return right->Insert(w, h, padding, aligned);
    }
    if (used || rect.width - padding < w || rect.height - padding < h)
        return nullptr;
    const float dw = rect.width - w;
    const float dh = rect.height - h;
    // Takes the leaf whole when little would be left over. With padding 2 a texture of 64 accepts
    // up to 68 on each side; with padding 0 the fit must be exact, or within 3 pixels when
    // aligned.
    if ((dw <= 2.0f * padding && dh <= 2.0f * padding) || (aligned && dw < 4.0f && dh < 4.0f))
    {
        used = true;
        return this;
    }
    int splitWidth = int(w + padding);
    int splitHeight = int(h + padding);
    if (aligned)
    {
        // Rounding moves the second child's origin to a multiple of 4, as block copies need: 30
        // plus padding 1 makes 31, so it starts at 32.
        splitWidth = RoundUpTo4(splitWidth);
        splitHeight = RoundUpTo4(splitHeight);
    }
    left.reset(new AtlasNode());
    right.reset(new AtlasNode());
    // Cuts along the axis with more room to spare, keeping the larger remainder in one piece. For
    // 64 x 32 in 128 x 128 without padding, the first cut leaves 128 x 32 and 128 x 96; the
    // recursion then cuts the strip to 64 x 32, which fits exactly.
    if (dw > dh)
    {
        left->rect = Rectf(rect.x, rect.y, w + padding, rect.height);
        right->rect = Rectf(rect.x + float(splitWidth), rect.y, rect.width - float(splitWidth), rect.height);
    }
    else
    {
        left->rect = Rectf(rect.x, rect.y, rect.width, h + padding);
        right->rect = Rectf(rect.x, rect.y + float(splitHeight), rect.width, rect.height - float(splitHeight));
    }
    return left->Insert(w, h, padding, aligned);
}

bool PackTextures(Texture2D& atlas, int maxAtlasSize, int count, Texture2D* const* sources, Rectf* outRects, int padding, bool apply,
                  bool makeNoLongerReadable)
{
    const int maximum = std::min(maxAtlasSize, gGraphicsCaps.maxTextureSize);
    std::vector<Texture2D*> unique;
    // -1 marks a null source, which gets an empty rectangle and takes no space.
    std::vector<int> uniqueIndex(size_t(std::max(count, 0)), -1);
    for (int i = 0; i < count; ++i)
    {
        Texture2D* source = sources[i];
        if (source == nullptr)
        {
            outRects[i] = Rectf();
            continue;
        }
        auto found = std::find(unique.begin(), unique.end(), source);
        // For a new texture, find returns the end, whose index is the very place push_back is
        // about to fill. Sources A, B, A give 0, 1, 0, so both uses of A share one rectangle.
        uniqueIndex[size_t(i)] = int(found - unique.begin());
        if (found == unique.end())
            unique.push_back(source);
    }
    // With no sources, or only null ones, the atlas is not initialised again, but the apply step
    // below still runs and the result is true.
    if (!unique.empty())
    {
        std::vector<Rectf> rects;
        // On failure the rectangles of non-null sources are left as the caller passed them.
        if (!PackUniqueTextures(atlas, maximum, unique, rects, padding, apply ? 0 : Texture2D::kKeepPreviousData))
            return false;
        for (int i = 0; i < count; ++i)
        {
            if (uniqueIndex[size_t(i)] >= 0)
                outRects[i] = rects[size_t(uniqueIndex[size_t(i)])];
        }
    }
    if (apply)
    {
        // A compressed atlas keeps the mip levels copied block by block.
        if (!IsCompressedAtlasFormat(atlas.GetTextureFormat()))
            atlas.RebuildMipMap();
        // Both flags are changed before CompleteLoad, so that call already sees an atlas that is
        // no longer readable.
        if (makeNoLongerReadable)
        {
            atlas.SetIsReadable(false);
            atlas.SetIsUnreloadable(false);
        }
        atlas.CompleteLoad(0);
    }
    return true;
}
