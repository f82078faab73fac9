#pragma once
// Texture atlases: packs source textures into one Texture2D, copies their pixels (and mip levels)
// into it, and reports the rectangle each source occupies in normalised atlas coordinates. The
// atlas keeps DXT1 or DXT5 when every source allows it, otherwise it is ARGB32. Main thread only.

#include "Runtime/Math/Rect.h"

#include <memory>

class Texture2D;

// One node of the packing tree: a leaf holds one source (used) or is free; an inner node has two
// children that split its rectangle.
struct AtlasNode
{
    std::unique_ptr<AtlasNode> left;
    std::unique_ptr<AtlasNode> right;
    Rectf rect;
    bool used = false;

    // The node that receives a w x h rectangle (with the padding to its right and above it), or
    // null. In aligned mode every node corner is a multiple of 4, so compressed blocks copy whole.
    AtlasNode* Insert(float w, float h, float padding, bool aligned);
};

// Packs `count` sources (nulls allowed: they get the zero rectangle) into `atlas`, no side above
// min(maxAtlasSize, the device's maximum); repeated sources share one rectangle. True when every
// unique source was placed and copied; false (nothing copied, the rectangles of non-null sources
// left as they were) when packing failed. With `apply` the atlas builds its mip maps (uncompressed
// atlases), optionally drops its readable copy, and uploads.
bool PackTextures(Texture2D& atlas, int maxAtlasSize, int count, Texture2D* const* sources, Rectf* outRects, int padding, bool apply,
                  bool makeNoLongerReadable);
