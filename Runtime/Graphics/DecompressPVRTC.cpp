#include "Runtime/Graphics/DecompressPVRTC.h"

#include <algorithm>

namespace
{
const int kBlockHeight = 4;
const int kBlockBytes = 8;

bool IsPVRTCFormat(int format) { return format >= 30 && format <= 33; }
bool IsTwoBitFormat(int format) { return format == 30 || format == 31; }

// The grid never has fewer than 2 × 2 blocks, so that every pixel has four distinct
// neighbouring blocks to interpolate between.
int BlockCount(int pixels, int blockSize) { return std::max(pixels / blockSize, 2); }

// Any integer into 0 .. count - 1, negative ones included.
int Wrap(int value, int count)
{
    const int rest = value % count;
    return rest < 0 ? rest + count : rest;
}

int FloorDiv(int value, int divisor) { return (value - Wrap(value, divisor)) / divisor; }

// Bits that the indices along the smaller block count need.
int SharedIndexBits(int blocksX, int blocksY)
{
    const int smaller = std::min(blocksX, blocksY);
    int bits = 0;
    while (bits < 31 && (1 << bits) < smaller)
        ++bits;
    return bits;
}

// Bit i of value to bit 2 i, for the low `bits` bits.
uint64_t SpreadToEvenBits(uint32_t value, int bits)
{
    uint64_t spread = 0;
    for (int i = 0; i < bits; ++i)
        spread |= uint64_t((value >> i) & 1u) << (2 * i);
    return spread;
}

struct BlockGrid
{
    const uint8_t* data;
    int blocksX, blocksY;
    int blockWidth; // pixels: 8 at 2 bpp, 4 at 4 bpp
    uint64_t blockCount;
    bool twoBit;

    int PixelWidth() const { return blocksX * blockWidth; }
    int PixelHeight() const { return blocksY * kBlockHeight; }

    // The block at a (wrapped) grid position, or 0 when its Morton index lies past the grid.
    uint64_t Block(int bx, int by) const
    {
        bx = Wrap(bx, blocksX);
        by = Wrap(by, blocksY);
        const uint64_t index = PVRTCBlockIndexY(blocksX, blocksY, by) | PVRTCBlockIndexX(blocksX, blocksY, bx);
        if (index >= blockCount)
            return 0;
        const uint8_t* bytes = data + index * kBlockBytes;
        uint64_t block = 0;
        for (int i = kBlockBytes - 1; i >= 0; --i)
            block = (block << 8) | bytes[i];
        return block;
    }
};

const int kStandardWeights[4] = {0, 3, 5, 8};
const int kPunchThroughWeights[4] = {0, 4, 4, 8};
const int kPunchThroughValue = 2;
const int kNotStored = -1;

// The modulation weight (eighths) that the block holding grid pixel (x, y) stores for it;
// kNotStored for the 2 bpp mode-1 pixels that take their neighbours' average.
int StoredWeight(const BlockGrid& grid, int x, int y, bool* punchThrough)
{
    x = Wrap(x, grid.PixelWidth());
    y = Wrap(y, grid.PixelHeight());
    const uint64_t block = grid.Block(x / grid.blockWidth, y / kBlockHeight);
    const uint32_t modulation = uint32_t(block);
    const bool modeBit = ((block >> 32) & 1u) != 0;
    const int localX = x % grid.blockWidth;
    const int localY = y % kBlockHeight;
    *punchThrough = false;

    if (!grid.twoBit)
    {
        const int value = int((modulation >> (2 * (localY * 4 + localX))) & 3u);
        if (!modeBit)
            return kStandardWeights[value];
        *punchThrough = value == kPunchThroughValue;
        return kPunchThroughWeights[value];
    }
    if (!modeBit)
        return ((modulation >> (localY * 8 + localX)) & 1u) != 0 ? 8 : 0;
    // A checkerboard: the pixels whose x + y is even hold two bits each, in row order.
    if (((localX + localY) & 1) != 0)
        return kNotStored;
    const int storedIndex = localY * 4 + localX / 2;
    return kStandardWeights[(modulation >> (2 * storedIndex)) & 3u];
}

int ModulationWeight(const BlockGrid& grid, int x, int y, bool* punchThrough)
{
    const int weight = StoredWeight(grid, x, y, punchThrough);
    if (weight != kNotStored)
        return weight;
    // Every such pixel takes the four-neighbour average; the format's horizontal-only and
    // vertical-only variants are not selected. The grid's pixel sides are even, so all four
    // neighbours (across block and texture edges) are pixels that store their weight.
    bool unused;
    const int sum = StoredWeight(grid, x - 1, y, &unused) + StoredWeight(grid, x + 1, y, &unused) +
                    StoredWeight(grid, x, y - 1, &unused) + StoredWeight(grid, x, y + 1, &unused);
    return (sum + 2) / 4;
}

// Bilinear weights over a window of two by two blocks: u runs over the block width (scale),
// v over the block height; the result is the 5-bit (4-bit alpha) value × scale × 4.
int BilinearChannel(int p, int q, int r, int s, int u, int v, int scale)
{
    const int top = p * scale + u * (q - p);
    const int bottom = r * scale + u * (s - r);
    return top * kBlockHeight + v * (bottom - top);
}

PVRTCColor Interpolate(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r, const PVRTCColor& s, int x, int y, int blockWidth)
{
    // Each block's colour sits at its centre: the window starts half a block to the right and down.
    const int u = Wrap(x - blockWidth / 2, blockWidth);
    const int v = Wrap(y - kBlockHeight / 2, kBlockHeight);
    PVRTCColor c;
    c.r = BilinearChannel(p.r, q.r, r.r, s.r, u, v, blockWidth);
    c.g = BilinearChannel(p.g, q.g, r.g, s.g, u, v, blockWidth);
    c.b = BilinearChannel(p.b, q.b, r.b, s.b, u, v, blockWidth);
    c.a = BilinearChannel(p.a, q.a, r.a, s.a, u, v, blockWidth);
    return c;
}

// From 5.3 fixed point (4.4 for alpha) to 8 bits, repeating the top bits as the lowest ones.
PVRTCColor WidenTo8Bits(PVRTCColor c)
{
    c.r += c.r >> 5;
    c.g += c.g >> 5;
    c.b += c.b >> 5;
    c.a += c.a >> 4;
    return c;
}

// A 5-bit channel from a narrower one by repeating its top bits below it.
int WidenTo5Bits(int value, int bits) { return (value << (5 - bits)) | (value >> (2 * bits - 5)); }

PVRTCColor UnpackColor(uint32_t raw, bool isColorA)
{
    PVRTCColor c;
    if ((raw & 0x8000u) != 0)
    {
        c.r = int((raw >> 10) & 0x1Fu);
        c.g = int((raw >> 5) & 0x1Fu);
        c.b = isColorA ? WidenTo5Bits(int((raw >> 1) & 0xFu), 4) : int(raw & 0x1Fu);
        c.a = 0xF;
    }
    else
    {
        c.a = int((raw >> 12) & 0x7u) << 1;
        c.r = WidenTo5Bits(int((raw >> 8) & 0xFu), 4);
        c.g = WidenTo5Bits(int((raw >> 4) & 0xFu), 4);
        c.b = isColorA ? WidenTo5Bits(int((raw >> 1) & 0x7u), 3) : WidenTo5Bits(int(raw & 0xFu), 4);
    }
    return c;
}

uint8_t Modulate(int a, int b, int weight) { return uint8_t((a * 8 + (b - a) * weight) / 8); }

void DecodePixels(const BlockGrid& grid, int width, int height, uint8_t* destination)
{
    const int halfBlock = grid.blockWidth / 2;
    uint8_t* out = destination;
    for (int py = 0; py < height; ++py)
    {
        const int y = Wrap(py, grid.PixelHeight());
        const int by = FloorDiv(y - kBlockHeight / 2, kBlockHeight);
        for (int px = 0; px < width; ++px)
        {
            const int x = Wrap(px, grid.PixelWidth());
            const int bx = FloorDiv(x - halfBlock, grid.blockWidth);
            PVRTCColor a[4], b[4];
            UnpackPVRTCColors(grid.Block(bx, by), a[0], b[0]);
            UnpackPVRTCColors(grid.Block(bx + 1, by), a[1], b[1]);
            UnpackPVRTCColors(grid.Block(bx, by + 1), a[2], b[2]);
            UnpackPVRTCColors(grid.Block(bx + 1, by + 1), a[3], b[3]);
            PVRTCColor colorA, colorB;
            if (grid.twoBit)
            {
                colorA = InterpolatePVRTCColors2bpp(a[0], a[1], a[2], a[3], x, y);
                colorB = InterpolatePVRTCColors2bpp(b[0], b[1], b[2], b[3], x, y);
            }
            else
            {
                colorA = InterpolatePVRTCColors4bpp(a[0], a[1], a[2], a[3], x, y);
                colorB = InterpolatePVRTCColors4bpp(b[0], b[1], b[2], b[3], x, y);
            }
            bool punchThrough;
            const int weight = ModulationWeight(grid, x, y, &punchThrough);
            out[0] = Modulate(colorA.r, colorB.r, weight);
            out[1] = Modulate(colorA.g, colorB.g, weight);
            out[2] = Modulate(colorA.b, colorB.b, weight);
            out[3] = punchThrough ? 0 : Modulate(colorA.a, colorB.a, weight);
            out += 4;
        }
    }
}

BlockGrid MakeGrid(int format, int width, int height, const uint8_t* source)
{
    BlockGrid grid;
    grid.data = source;
    grid.twoBit = IsTwoBitFormat(format);
    grid.blockWidth = grid.twoBit ? 8 : 4;
    grid.blocksX = BlockCount(width, grid.blockWidth);
    grid.blocksY = BlockCount(height, kBlockHeight);
    grid.blockCount = uint64_t(grid.blocksX) * uint64_t(grid.blocksY);
    return grid;
}
} // namespace

size_t GetPVRTCDataSize(int format, int width, int height)
{
    if (!IsPVRTCFormat(format) || width <= 0 || height <= 0)
        return 0;
    return size_t(MakeGrid(format, width, height, nullptr).blockCount) * kBlockBytes;
}

bool DecompressPVRTC(int format, int width, int height, const uint8_t* source, size_t sourceSize, uint8_t* destination)
{
    if (!IsPVRTCFormat(format))
        return false;
    if (width <= 0 || height <= 0)
        return true;
    if (source == nullptr || sourceSize < GetPVRTCDataSize(format, width, height))
        return false;
    DecodePixels(MakeGrid(format, width, height, source), width, height, destination);
    return true;
}

uint64_t PVRTCBlockIndexY(int blocksX, int blocksY, int y)
{
    const int bits = SharedIndexBits(blocksX, blocksY);
    uint64_t index = SpreadToEvenBits(uint32_t(y), bits);
    if (blocksY >= blocksX)
        index |= uint64_t(uint32_t(y) >> bits) << (2 * bits);
    return index;
}

uint64_t PVRTCBlockIndexX(int blocksX, int blocksY, int x)
{
    const int bits = SharedIndexBits(blocksX, blocksY);
    uint64_t index = SpreadToEvenBits(uint32_t(x), bits) << 1;
    if (blocksY < blocksX)
        index |= uint64_t(uint32_t(x) >> bits) << (2 * bits);
    return index;
}

void UnpackPVRTCColors(uint64_t block, PVRTCColor& colorA, PVRTCColor& colorB)
{
    const uint32_t colors = uint32_t(block >> 32);
    colorA = UnpackColor(colors & 0xFFFFu, true);
    colorB = UnpackColor(colors >> 16, false);
}

PVRTCColor InterpolatePVRTCColors4bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r, const PVRTCColor& s, int x, int y)
{
    // 5-bit × 16 is 9 bits: one bit too many for 5.3 fixed point; alpha (4-bit × 16) is 8 bits.
    PVRTCColor c = Interpolate(p, q, r, s, x, y, 4);
    c.r >>= 1;
    c.g >>= 1;
    c.b >>= 1;
    return WidenTo8Bits(c);
}

PVRTCColor InterpolatePVRTCColors2bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r, const PVRTCColor& s, int x, int y)
{
    // 5-bit × 32 is 10 bits, alpha 9 bits.
    PVRTCColor c = Interpolate(p, q, r, s, x, y, 8);
    c.r >>= 2;
    c.g >>= 2;
    c.b >>= 2;
    c.a >>= 1;
    return WidenTo8Bits(c);
}
