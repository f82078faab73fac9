/*
 * Links packages of texture generators into one block of data and renders textures from it on the
 * CPU. The linker half merges packages, renames clashing UIDs, adds outputs that shuffle channels
 * of others, and writes the selected ones out as bytes. The handle half reads such bytes, collects
 * input values and requested outputs, and renders them all inside substanceHandleStart: base
 * outputs first, then the channel shuffle, then the mip chain in the wanted format. Finished
 * textures belong to the handle until substanceHandleGetOutputs passes them on. Handles on both
 * sides point to their context without owning it, so the context has to be released last.
 */
#include "Platform/Procedural/ProceduralKit.h"

#include "Platform/Procedural/ProceduralGenerators.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <set>
#include <thread>

#include <sched.h>

namespace prockit
{
namespace
{
// The one call that is made to fail, for the whole process. The entry points that test it do so
// after their first argument checks and before changing state, so a forced failure leaves things
// as they were. Relaxed order is enough, as no other data is published through it.
std::atomic<int> gFailingCall{kCallNone};

bool Fails(KitCall call) { return gFailingCall.load(std::memory_order_relaxed) == call; }

// posix_memalign wants an alignment that is a power of two and a multiple of the pointer size, so
// small alignments are raised. A size of 0 asks for one byte, so that null can mean failure alone.
void* DefaultMalloc(size_t size, size_t alignment)
{
    void* p = nullptr;
    if (posix_memalign(&p, std::max<size_t>(alignment, sizeof(void*)), size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}
void DefaultFree(void* p) { free(p); }

uint8_t Channel(uint32_t rgba, int channel) { return uint8_t(rgba >> (8 * channel)); }
// The values have to lie in 0 to 255 already: nothing is masked here, and a larger one would run
// into the next channel.
uint32_t PackRGBA(int r, int g, int b, int a) { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
uint8_t ToByte(float v)
{
    // Written as a negated test so that NaN, which compares false with everything, gives 0 too.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(std::lround(v * 255.0f));
}

// Counts halvings down to 1 × 1, a side that reaches 1 staying there: 8 × 2, 4 × 1, 2 × 1, 1 × 1
// is four levels. OutputBytes and Downsample halve the same way, and the three have to agree or
// the chain would not fit its buffer.
int CountLevels(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1)
    {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}

// Mixes the bits so that neighbouring texels get unrelated values. Each step can be undone, the
// multipliers being odd, so different inputs keep different results. Changing a constant changes
// the look of every noise output.
uint32_t Hash(uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
} // namespace

// Holds the caller's functions by slot as plain pointers, cast back to their type where they are
// used. Malloc and Free look their callback up at the time of the call, so the two should be set
// as a pair and not changed while textures are outstanding: a block from one allocator would
// otherwise reach the other's free.
struct Context
{
    void* userData = nullptr;
    void* callbacks[kSlotCount] = {};
    void* Malloc(size_t size, size_t alignment)
    {
        auto* fn = reinterpret_cast<MallocCallback*>(callbacks[kSlotMalloc]);
        return fn != nullptr ? fn(size, alignment) : DefaultMalloc(size, alignment);
    }
    void Free(void* p)
    {
        auto* fn = reinterpret_cast<FreeCallback*>(callbacks[kSlotFree]);
        if (fn != nullptr)
            fn(p);
        else
            DefaultFree(p);
    }
};

namespace
{
int AvailableProcessors()
{
    // The affinity mask counts the processors this process may use, which can be fewer than the
    // machine has. The fallback may report 0 when the number is unknown, hence the max.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}
} // namespace

// A linked package with the state of its rendering. Two numberings meet here: callers count the
// inputs that are not fixed, while values and images follow the positions in linked.inputs, called
// slots; inputIndexToSlot leads from one to the other. outputs runs parallel to linked.shuffled,
// so one index serves both.
struct Handle
{
    Context* context = nullptr;
    Package linked;
    std::vector<uint32_t> inputIndexToSlot; // handle input index → linked input position
    std::vector<uint32_t> outputs;          // handle output index → shuffled output UID
    // Current values of the handle inputs (linked order); image inputs keep the request address.
    std::vector<std::array<uint32_t, 4>> values;
    // Not owned and not copied: a request has to stay alive until the start that reads it has
    // returned.
    std::vector<const ImageRequest*> images;
    // UIDs waiting for the next start, without duplicates.
    std::vector<uint32_t> pushedOutputs;
    // Textures finished but not yet fetched, by shuffled output UID. Their pixels come from the
    // context's allocator and go back to it through DropComputed unless the caller fetches them.
    std::map<uint32_t, TextureData> computed;
    // Outputs that combining outputs read, made once within a start (at their own size).
    std::map<uint32_t, std::vector<uint32_t>> sourceCache;
    uint8_t resources[kResourceRecordSize] = {};
    // Outputs completed by the latest start; fetching them does not lower it.
    int computedCount = 0;

    const PackageOutput* FindBase(uint32_t uid) const
    {
        for (const PackageOutput& o : linked.outputs)
            if (o.uid == uid)
                return &o;
        return nullptr;
    }
    int FindInput(uint32_t uid) const
    {
        for (size_t i = 0; i < linked.inputs.size(); ++i)
            if (linked.inputs[i].uid == uid)
                return int(i);
        return -1;
    }
    // The cores the record lets the kit use fully, within the processors this process may run on:
    // at least one (a record never switched in names none).
    int Cores() const
    {
        int cores = 0;
        // Bytes 4 to 35 are 32 entries of one byte, and those holding 9 count as a core. Three
        // such entries in a process limited to two processors give 2.
        for (size_t i = 4; i < 36; ++i)
            cores += resources[i] == 9 ? 1 : 0;
        return std::max(1, std::min(cores, AvailableProcessors()));
    }
    // Stays 0 until a record is switched in, and substanceHandleStart takes 0 as no limit. It is
    // copied out with memcpy because the record is a plain byte array.
    uint32_t Budget() const
    {
        uint32_t b;
        std::memcpy(&b, resources + 68, 4);
        return b;
    }
    // Frees through the context, which therefore has to be alive still when the handle is released
    // or started again.
    void DropComputed()
    {
        for (auto& entry : computed)
            context->Free(entry.second.pixels);
        computed.clear();
    }
};

namespace
{
// The RGBA pixels of a base output at its own size.
bool RenderBase(Handle& h, const PackageOutput& o, std::vector<uint32_t>& pixels, int depth);

bool RenderImageInput(Handle& h, const PackageOutput& o, std::vector<uint32_t>& pixels)
{
    const int slot = h.FindInput(o.referenceUID);
    uint32_t index = 0;
    // The callbacks know inputs by handle index, so the slot is looked up backwards. A fixed input
    // has no such index, and neither has a missing one, whose slot is -1; both end at the white
    // image.
    for (; index < h.inputIndexToSlot.size(); ++index)
        if (int(h.inputIndexToSlot[index]) == slot)
            break;
    // White stays in place when no image was supplied or its format is neither of the two read
    // below.
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    if (index == h.inputIndexToSlot.size())
        return true; // fixed image: white
    ImageRequest request{};
    request.width = o.width;
    request.height = o.height;
    request.format = 0;
    request.mipCount = 1;
    auto* lock = reinterpret_cast<InputImageCallback*>(h.context->callbacks[kSlotInputImageLock]);
    auto* unlock = reinterpret_cast<InputImageCallback*>(h.context->callbacks[kSlotInputImageUnlock]);
    if (lock != nullptr)
        lock(&h, h.context->userData, index, nullptr, &request);
    // Looked up after the lock callback, so that pixels it puts in place are the ones read.
    const ImageRequest* supplied = h.images[slot];
    if (supplied != nullptr && supplied->data.pixels != nullptr && supplied->data.width > 0 && supplied->data.height > 0)
    {
        const int sw = supplied->data.width, sh = supplied->data.height;
        const bool wide = supplied->data.format == 16;
        if (supplied->data.format == 0 || wide)
            for (int y = 0; y < o.height; ++y)
                for (int x = 0; x < o.width; ++x)
                {
                    // Nearest texel without filtering: a source 4 wide shown 8 wide gives column 5
                    // * 4 / 8 = 2 for x = 5.
                    const int sx = x * sw / o.width, sy = y * sh / o.height;
                    if (wide)
                    {
                        // Rows are taken to follow one another without padding. Only the high byte
                        // of each 16-bit channel is kept, so 0xABCD becomes 0xAB.
                        const uint16_t* p = static_cast<const uint16_t*>(supplied->data.pixels) + (size_t(sy) * sw + sx) * 4;
                        pixels[size_t(y) * o.width + x] = PackRGBA(p[0] >> 8, p[1] >> 8, p[2] >> 8, p[3] >> 8);
                    }
                    else
                    {
                        const uint8_t* p = static_cast<const uint8_t*>(supplied->data.pixels) + (size_t(sy) * sw + sx) * 4;
                        pixels[size_t(y) * o.width + x] = PackRGBA(p[0], p[1], p[2], p[3]);
                    }
                }
    }
    // Called after the last read of the supplied pixels, and also when there were none, so that a
    // lock is matched by an unlock.
    if (unlock != nullptr)
        unlock(&h, h.context->userData, index, nullptr, &request);
    return true;
}

// How deep outputs may read outputs that read outputs.
constexpr int kMaxSourceDepth = 8;

// Renders one base output, calling itself for the outputs that it reads. depth grows by one per
// step and starts at 0 in RenderShuffled. On false the pixels hold no usable image.
bool RenderBase(Handle& h, const PackageOutput& o, std::vector<uint32_t>& pixels, int depth)
{
    pixels.assign(size_t(o.width) * o.height, 0);
    if (IsCombinedGenerator(o.generator))
    {
        // Also ends the recursion when outputs read each other in a circle.
        if (depth > kMaxSourceDepth)
            return false;
        std::vector<std::vector<uint32_t>> sources;
        for (uint32_t uid : o.sources)
        {
            const PackageOutput* source = h.FindBase(uid);
            if (source == nullptr)
                return false;
            // Cached at the source's own size, so readers of different sizes share one rendering
            // and each resamples it for itself. This holds within a start because the cache is
            // emptied at both ends of it.
            auto cached = h.sourceCache.find(uid);
            if (cached == h.sourceCache.end())
            {
                std::vector<uint32_t> made;
                if (!RenderBase(h, *source, made, depth + 1))
                    return false;
                cached = h.sourceCache.emplace(uid, std::move(made)).first;
            }
            sources.push_back(Resample(cached->second, source->width, source->height, o.width, o.height));
        }
        return RenderCombined(o, sources, pixels, h.Cores());
    }
    uint32_t colorA = o.colorA;
    if (o.colorInputUID != 0)
    {
        const int slot = h.FindInput(o.colorInputUID);
        if (slot >= 0)
        {
            const PackageInput& in = h.linked.inputs[slot];
            const auto& v = h.values[slot];
            uint8_t c[4] = {Channel(colorA, 0), Channel(colorA, 1), Channel(colorA, 2), Channel(colorA, 3)};
            // Types 0 to 3 carry one to four floats. A single float sets red, green and blue alike
            // and leaves alpha; two floats set red and green and leave the rest of colour A as it
            // was.
            const uint32_t n = in.type + 1;
            if (n == 1)
                c[0] = c[1] = c[2] = ToByte(BitsToFloat(v[0]));
            else
                for (uint32_t k = 0; k < n && k < 4; ++k)
                    c[k] = ToByte(BitsToFloat(v[k]));
            colorA = PackRGBA(c[0], c[1], c[2], c[3]);
        }
    }
    switch (o.generator)
    {
    case kGeneratorSolid:
        std::fill(pixels.begin(), pixels.end(), colorA);
        return true;
    case kGeneratorGradient:
        for (int x = 0; x < o.width; ++x)
        {
            // The last column reaches colour B exactly. Adding half the divisor rounds to nearest:
            // at width 5, a channel going from 0 to 255 is (255 + 2) / 4 = 64 at x = 1. The max
            // avoids dividing by zero at width 1, which shows colour A.
            const int den = std::max(1, o.width - 1);
            int c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = (Channel(colorA, k) * (den - x) + Channel(o.colorB, k) * x + den / 2) / den;
            const uint32_t p = PackRGBA(c[0], c[1], c[2], c[3]);
            for (int y = 0; y < o.height; ++y)
                pixels[size_t(y) * o.width + x] = p;
        }
        return true;
    case kGeneratorNoise:
    {
        uint32_t seed = 0;
        if (o.referenceUID != 0)
        {
            const int slot = h.FindInput(o.referenceUID);
            // Takes the raw first word of the input, whatever its type, as the seed.
            if (slot >= 0)
                seed = h.values[slot][0];
        }
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x)
            {
                // Multiplying the row by 4099 gives each texel its own number in images up to 4099
                // wide. The result depends on position and seed alone, so the same seed repeats
                // the same noise. The low byte is the weight of colour B.
                const uint32_t t = Hash(seed * 0x9E3779B9u ^ Hash(uint32_t(y) * 4099u + uint32_t(x))) & 0xFF;
                int c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] = (Channel(colorA, k) * int(255 - t) + Channel(o.colorB, k) * int(t) + 127) / 255;
                pixels[size_t(y) * o.width + x] = PackRGBA(c[0], c[1], c[2], c[3]);
            }
        return true;
    }
    case kGeneratorImageInput:
        return RenderImageInput(h, o, pixels);
    case kGeneratorChannel:
    {
        const PackageOutput* source = h.FindBase(o.referenceUID);
        // Same depth limit as for the combining outputs, since a channel output may itself point
        // at another channel output.
        if (source == nullptr || depth > kMaxSourceDepth)
            return false;
        std::vector<uint32_t> src;
        if (!RenderBase(h, *source, src, depth + 1))
            return false;
        for (int y = 0; y < o.height; ++y)
            for (int x = 0; x < o.width; ++x)
            {
                // The source is sampled at its own size, so the two outputs may differ in size.
                // The chosen channel becomes an opaque grey.
                const uint8_t v = Channel(src[size_t(y * source->height / o.height) * source->width + x * source->width / o.width], o.channel);
                pixels[size_t(y) * o.width + x] = PackRGBA(v, v, v, 255);
            }
        return true;
    }
    }
    return false;
}

// Morton index of a block, as the PVRTC reader walks the grid (y bits even, x bits odd).
uint64_t MortonIndex(int blocksX, int blocksY, int x, int y)
{
    // Bits are interleaved for the largest square the grid holds; what remains of the longer side
    // goes on top and numbers the squares. In a grid of 4 × 2 blocks, x = 3 and y = 1 interleave
    // to 3, and the rest 3 >> 1 = 1 adds 4, giving index 7. Both sides have to be powers of two
    // for the indices to fill the grid without gaps.
    const int minBlocks = std::min(blocksX, blocksY);
    int bits = 0;
    while ((1 << bits) < minBlocks)
        ++bits;
    uint64_t index = 0;
    for (int b = 0; b < bits; ++b)
    {
        index |= uint64_t((y >> b) & 1) << (2 * b);
        index |= uint64_t((x >> b) & 1) << (2 * b + 1);
    }
    const int rest = blocksX > blocksY ? (x >> bits) : (y >> bits);
    index |= uint64_t(rest) << (2 * bits);
    return index;
}

// One level as PVRTC 4 bpp: each 4 × 4 block stores its mean colour as both colours with zero
// modulation; the reader's bilinear upscaling of the colours then rebuilds smooth images closely.
void EncodePVRTC(const uint32_t* rgba, int width, int height, uint8_t* out)
{
    // The format stores at least 2 × 2 blocks. Levels smaller than 8 texels a side fill the extra
    // blocks by wrapping around, through the remainders below, so a 4 × 4 level writes the same
    // block four times.
    const int blocksX = std::max(width / 4, 2), blocksY = std::max(height / 4, 2);
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx)
        {
            int sum[4] = {0, 0, 0, 0};
            for (int py = 0; py < 4; ++py)
                for (int px = 0; px < 4; ++px)
                {
                    const uint32_t c = rgba[size_t((by * 4 + py) % height) * width + (bx * 4 + px) % width];
                    for (int k = 0; k < 4; ++k)
                        sum[k] += Channel(c, k);
                }
            // Adding 8 rounds the mean of 16 texels to nearest.
            int r = (sum[0] + 8) / 16, g = (sum[1] + 8) / 16, b = (sum[2] + 8) / 16, a = (sum[3] + 8) / 16;
            uint32_t colorA, colorB;
            if (a >= 0xF8)
            {
                // Opaque form: the top bit is set and red and green get five bits. Colour A has
                // one bit less of blue than B, because its lowest bit is the modulation mode, left
                // at 0.
                colorA = 0x8000u | uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 4) << 1;
                colorB = 0x8000u | uint32_t(r >> 3) << 10 | uint32_t(g >> 3) << 5 | uint32_t(b >> 3);
            }
            else
            {
                // Translucent form: the top bit is clear, alpha gets three bits, red and green
                // four. Blue again has one bit less in A than in B.
                colorA = uint32_t(a >> 5) << 12 | uint32_t(r >> 4) << 8 | uint32_t(g >> 4) << 4 | uint32_t(b >> 5) << 1;
                colorB = uint32_t(a >> 5) << 12 | uint32_t(r >> 4) << 8 | uint32_t(g >> 4) << 4 | uint32_t(b >> 4);
            }
            // The low 32 bits are the modulation, all zero, which makes the decoder show colour A.
            // The colours fill the high half with A below B, and the loop below writes the lowest
            // byte first whatever the machine's byte order.
            const uint64_t block = uint64_t(colorA | colorB << 16) << 32;
            const uint64_t index = MortonIndex(blocksX, blocksY, bx, by);
            for (int k = 0; k < 8; ++k)
                out[index * 8 + k] = uint8_t(block >> (8 * k));
        }
}

// Has the same minimum of 2 × 2 blocks as EncodePVRTC, at 8 bytes a block: 64 × 64 takes 2048
// bytes, and levels of 4 × 4 and less still take 32. The two have to change together, as this
// decides how far the writer moves on.
size_t PVRTCLevelBytes(int width, int height) { return size_t(std::max(width / 4, 2)) * std::max(height / 4, 2) * 8; }

// Averages boxes of 2 × 2 texels. Once a side is 1 the box has just two texels, so the divisor n
// counts those actually summed. dst is cleared first and has to be a different vector from src.
void Downsample(const std::vector<uint32_t>& src, int w, int h, std::vector<uint32_t>& dst, int& dw, int& dh)
{
    dw = std::max(1, w / 2);
    dh = std::max(1, h / 2);
    dst.assign(size_t(dw) * dh, 0);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
        {
            int sum[4] = {0, 0, 0, 0}, n = 0;
            for (int sy = y * 2; sy < std::min(h, y * 2 + 2); ++sy)
                for (int sx = x * 2; sx < std::min(w, x * 2 + 2); ++sx, ++n)
                    for (int k = 0; k < 4; ++k)
                        sum[k] += Channel(src[size_t(sy) * w + sx], k);
            dst[size_t(y) * dw + x] = PackRGBA((sum[0] + n / 2) / n, (sum[1] + n / 2) / n, (sum[2] + n / 2) / n, (sum[3] + n / 2) / n);
        }
}

// A shuffled output takes the size of the base output behind its first channel; the other channels
// are scaled to that size. A source that cannot be found gives 1 × 1.
uint32_t ShuffledSourceSize(const Handle& h, const ShuffledOutput& s, uint16_t& width, uint16_t& height)
{
    const PackageOutput* base = h.FindBase(s.descriptor.channels[0].sourceUID);
    width = base ? base->width : 1;
    height = base ? base->height : 1;
    return 0;
}

// Size of the whole chain down to 1 × 1. A 4 × 4 RGBA output needs 64 + 16 + 4 = 84 bytes; as
// PVRTC it needs 3 * 32 = 96, because of the minimum block count.
size_t OutputBytes(int width, int height, uint32_t formatCode)
{
    size_t total = 0;
    for (;;)
    {
        total += formatCode == kFormatPVRTC4 ? PVRTCLevelBytes(width, height) : size_t(width) * height * 4;
        if (width == 1 && height == 1)
            return total;
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
}

// The level-0 pixels of a shuffled output, channel record k giving byte k of every pixel.
bool RenderShuffled(Handle& h, const ShuffledOutput& s, int width, int height, std::vector<uint32_t>& out)
{
    // Keyed by UID, so a base output that feeds several channels is rendered once.
    std::map<uint32_t, std::vector<uint32_t>> sources;
    for (const ShuffleChannel& c : s.descriptor.channels)
    {
        if (sources.count(c.sourceUID) != 0)
            continue;
        const PackageOutput* base = h.FindBase(c.sourceUID);
        if (base == nullptr || !RenderBase(h, *base, sources[c.sourceUID], 0))
            return false;
    }
    out.assign(size_t(width) * height, 0);
    for (int k = 0; k < 4; ++k)
    {
        const ShuffleChannel& c = s.descriptor.channels[k];
        const PackageOutput* base = h.FindBase(c.sourceUID);
        const std::vector<uint32_t>& src = sources[c.sourceUID];
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                float v = Channel(src[size_t(y * base->height / height) * base->width + x * base->width / width], c.sourceChannel) / 255.0f;
                // Maps 0 to level0 and 1 to level1, so levels of 1 and 0 invert the channel.
                // ToByte clamps what leaves the range.
                if (s.descriptor.levelsSet != 0)
                    v = c.level0 + (c.level1 - c.level0) * v;
                // The pixels started at zero, which lets each of the four passes put its own byte
                // in place.
                out[size_t(y) * width + x] |= uint32_t(ToByte(v)) << (8 * k);
            }
    }
    return true;
}
} // namespace

// On success the caller owns the context and gives it back through substanceContextRelease. On
// failure *outContext is left alone.
int substanceContextInit(Context** outContext, void* userData, uint32_t version, int)
{
    if (outContext == nullptr || version != kContextVersion)
        return kErrorInvalidArgument;
    if (Fails(kCallContextInit))
        return kErrorTestSeam;
    Context* c = new (std::nothrow) Context;
    if (c == nullptr)
        return kErrorOutOfMemory;
    c->userData = userData;
    *outContext = c;
    return kOk;
}

// A null function clears the slot: allocation goes back to the defaults, and the other callbacks
// are simply not made.
int substanceContextSetCallback(Context* context, int slot, void* function)
{
    if (context == nullptr || slot < 0 || slot >= kSlotCount)
        return kErrorInvalidArgument;
    if (Fails(kCallSetCallback))
        return kErrorTestSeam;
    context->callbacks[slot] = function;
    return kOk;
}

int substanceContextRelease(Context* context)
{
    delete context;
    return kOk;
}

int substanceHandleInit(Handle** outHandle, Context* context, const void* linkedData, size_t size, void*)
{
    if (outHandle == nullptr || context == nullptr || (reinterpret_cast<uintptr_t>(linkedData) & 3) != 0)
        return kErrorInvalidArgument;
    if (Fails(kCallHandleInit))
        return kErrorTestSeam;
    Handle* h = new (std::nothrow) Handle;
    if (h == nullptr)
        return kErrorOutOfMemory;
    std::string error;
    // A size of 0 means the caller does not know it (stored copies): the header's counts bound it.
    if (size == 0 && linkedData != nullptr)
    {
        // Walk the records to find the size; ReadPackage then validates the whole.
        const uint8_t* d = static_cast<const uint8_t*>(linkedData);
        // The counts are those of inputs, outputs and shuffled outputs, in the order of their
        // records. Two inputs put the first output record at byte 24 + 2 * 28 = 80.
        uint32_t counts[3];
        std::memcpy(counts, d + 8, 12);
        size_t at = 24 + size_t(counts[0]) * 28;
        for (uint32_t i = 0; i < counts[1]; ++i)
        {
            uint32_t altering;
            std::memcpy(&altering, d + at + 28, 4);
            at += 32 + size_t(altering) * 4;
        }
        size = at + size_t(counts[2]) * (8 + sizeof(ShuffleDescriptor));
    }
    if (!ReadPackage(linkedData, size, true, h->linked, error))
    {
        // Nothing else has been allocated yet, and *outHandle is still untouched.
        delete h;
        return kErrorBadData;
    }
    h->context = context;
    // Fixed inputs get no handle index, so callers can neither see nor set them. With the second
    // of three inputs fixed, indices 0 and 1 lead to slots 0 and 2.
    for (size_t i = 0; i < h->linked.inputs.size(); ++i)
        if (!h->linked.inputs[i].fixed)
            h->inputIndexToSlot.push_back(uint32_t(i));
    for (const ShuffledOutput& s : h->linked.shuffled)
        h->outputs.push_back(s.uid);
    h->values.resize(h->linked.inputs.size());
    h->images.assign(h->linked.inputs.size(), nullptr);
    // Inputs start from their package values, so a start without any pushed input renders the
    // defaults, or the constant for a fixed one.
    for (size_t i = 0; i < h->linked.inputs.size(); ++i)
        for (int k = 0; k < 4; ++k)
            h->values[i][k] = h->linked.inputs[i].value[k];
    *outHandle = h;
    return kOk;
}

int substanceHandleRelease(Handle* handle)
{
    if (handle == nullptr)
        return kErrorInvalidArgument;
    // Has to come before the delete, as destroying the map would not free the pixels it points to.
    handle->DropComputed();
    delete handle;
    return kOk;
}

int substanceHandleGetInputDesc(Handle* handle, uint32_t inputIndex, InputDesc* out)
{
    if (handle == nullptr || out == nullptr || inputIndex >= handle->inputIndexToSlot.size())
        return kErrorInvalidArgument;
    if (Fails(kCallInputDesc))
        return kErrorTestSeam;
    const PackageInput& in = handle->linked.inputs[handle->inputIndexToSlot[inputIndex]];
    out->uid = in.uid;
    out->type = in.type;
    // The value from the linked package, not the one pushed last.
    std::memcpy(out->defaultValue, in.value, sizeof(out->defaultValue));
    return kOk;
}

int substanceHandleGetOutputDesc(Handle* handle, uint32_t outputIndex, OutputDesc* out)
{
    if (handle == nullptr || out == nullptr || outputIndex >= handle->outputs.size())
        return kErrorInvalidArgument;
    if (Fails(kCallOutputDesc))
        return kErrorTestSeam;
    // Safe to index with outputIndex because outputs was filled from linked.shuffled in the same
    // order.
    const ShuffledOutput& s = handle->linked.shuffled[outputIndex];
    out->uid = s.uid;
    out->formatCode = s.formatCode;
    ShuffledSourceSize(*handle, s, out->width, out->height);
    return kOk;
}

int substanceHandlePushSetInput(Handle* handle, uint32_t flags, uint32_t inputIndex, uint32_t type, const void* value, int)
{
    if (handle == nullptr || inputIndex >= handle->inputIndexToSlot.size() || (flags != 0 && flags != kPushHint))
        return kErrorInvalidArgument;
    if (Fails(kCallPushInput))
        return kErrorTestSeam;
    const uint32_t slot = handle->inputIndexToSlot[inputIndex];
    // The type has to be named exactly; nothing is converted between types. Inputs of types 6 and
    // 7 cannot be set at all.
    if (handle->linked.inputs[slot].type != type || type == 6 || type == 7)
        return kErrorRefused;
    if (flags == kPushHint)
        return kOk; // hints only help a kit that keeps intermediate results
    if (value == nullptr)
        return kErrorInvalidArgument;
    if (type == 5)
    {
        // Keeps the pointer alone. The pixels are looked at during the start, between the image
        // lock and unlock callbacks.
        handle->images[slot] = static_cast<const ImageRequest*>(value);
        return kOk;
    }
    const uint32_t n = type <= 3 ? type + 1 : type == 4 ? 1 : type - 7;
    std::memcpy(handle->values[slot].data(), value, n * 4);
    return kOk;
}

int substanceHandlePushOutputs(Handle* handle, uint32_t flags, const uint32_t* uids, uint32_t count, int)
{
    if (handle == nullptr || (count != 0 && uids == nullptr) || (flags != kPushOutputs && flags != (kPushOutputs | kPushHint)))
        return kErrorInvalidArgument;
    if (Fails(kCallPushOutputs))
        return kErrorTestSeam;
    // All UIDs are checked before the first is queued, so one unknown UID leaves the queue as it
    // was. The start relies on this too: it looks the UIDs up again without testing for a miss.
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(handle->outputs.begin(), handle->outputs.end(), uids[i]) == handle->outputs.end())
            return kErrorUnknownUID;
    if (flags & kPushHint)
        return kOk;
    // Requests add up over several calls until a start or flush. Pushing 5, 7, 5 queues 5 and 7.
    for (uint32_t i = 0; i < count; ++i)
        if (std::find(handle->pushedOutputs.begin(), handle->pushedOutputs.end(), uids[i]) == handle->pushedOutputs.end())
            handle->pushedOutputs.push_back(uids[i]);
    return kOk;
}

int substanceHandleSwitchHard(Handle* handle, int, const void* resourceRecord, void*, int)
{
    if (handle == nullptr || resourceRecord == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallSwitch))
        return kErrorTestSeam;
    // Copied, so the caller's record need not outlive the call. The budget and core count are read
    // from the copy each time they are needed, which is how a switch made inside a callback takes
    // effect at once.
    std::memcpy(handle->resources, resourceRecord, kResourceRecordSize);
    return kOk;
}

// Renders the queued outputs before it returns. An output that fails is skipped and the rest still
// go ahead, so after an error some textures may be ready; the result is the last error met.
int substanceHandleStart(Handle* handle, int)
{
    if (handle == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallStart))
        return kErrorTestSeam;
    // Textures of an earlier start that were not fetched are lost here.
    handle->DropComputed();
    handle->computedCount = 0;
    handle->sourceCache.clear();
    std::vector<uint32_t> work;
    // Taking the queue away first keeps the list steady while callbacks run: outputs they push
    // wait for the next start.
    work.swap(handle->pushedOutputs);
    // Working memory: every requested output's chain plus one level-0 RGBA image at a time.
    size_t need = 0;
    for (uint32_t uid : work)
    {
        const size_t index = size_t(std::find(handle->outputs.begin(), handle->outputs.end(), uid) - handle->outputs.begin());
        uint16_t w, h;
        ShuffledSourceSize(*handle, handle->linked.shuffled[index], w, h);
        // A single 4 × 4 RGBA output counts as 84 bytes of chain plus 64 for the working image,
        // 148 in all.
        need += OutputBytes(w, h, handle->linked.shuffled[index].formatCode) + size_t(w) * h * 4;
    }
    auto* outOfMemory = reinterpret_cast<OutOfMemoryCallback*>(handle->context->callbacks[kSlotOutOfMemory]);
    // The callback may raise the budget through a resource switch; a few tries, then the kit
    // computes anyway (it would spill intermediate results).
    for (int attempt = 0; attempt < 4 && handle->Budget() != 0 && need > handle->Budget() && outOfMemory != nullptr; ++attempt)
        outOfMemory(handle, 0);
    auto* completed = reinterpret_cast<OutputCompletedCallback*>(handle->context->callbacks[kSlotOutputCompleted]);
    int result = kOk;
    for (uint32_t uid : work)
    {
        const uint32_t index = uint32_t(std::find(handle->outputs.begin(), handle->outputs.end(), uid) - handle->outputs.begin());
        const ShuffledOutput& s = handle->linked.shuffled[index];
        uint16_t w, h;
        ShuffledSourceSize(*handle, s, w, h);
        std::vector<uint32_t> level;
        if (!RenderShuffled(*handle, s, w, h, level))
        {
            result = kErrorBadData;
            continue;
        }
        const size_t bytes = OutputBytes(w, h, s.formatCode);
        // The size comes from OutputBytes while the loop below advances by level, so both have to
        // follow the same level sizes.
        uint8_t* buffer = static_cast<uint8_t*>(handle->context->Malloc(bytes, 16));
        if (buffer == nullptr)
        {
            result = kErrorOutOfMemory;
            continue;
        }
        uint8_t* at = buffer;
        int lw = w, lh = h;
        const int levels = CountLevels(w, h);
        for (int l = 0; l < levels; ++l)
        {
            if (s.formatCode == kFormatPVRTC4)
            {
                EncodePVRTC(level.data(), lw, lh, at);
                at += PVRTCLevelBytes(lw, lh);
            }
            else
            {
                std::memcpy(at, level.data(), size_t(lw) * lh * 4);
                at += size_t(lw) * lh * 4;
            }
            if (l + 1 < levels)
            {
                std::vector<uint32_t> next;
                int nw, nh;
                // Made from the unencoded level before it, so PVRTC losses do not build up down
                // the chain.
                Downsample(level, lw, lh, next, nw, nh);
                level.swap(next);
                lw = nw;
                lh = nh;
            }
        }
        TextureData data{buffer, w, h, uint8_t(s.formatCode), 0, uint8_t(levels), 0};
        auto previous = handle->computed.find(uid);
        // Overwriting an entry would lose the only pointer to its pixels.
        if (previous != handle->computed.end())
            handle->context->Free(previous->second.pixels);
        handle->computed[uid] = data;
        ++handle->computedCount;
        // Comes after the texture is stored, so the callback can already fetch it. It gets the
        // output's index, not its UID.
        if (completed != nullptr)
            completed(handle, index);
    }
    // The next start may have other input values; keeping the images would also hold memory for
    // nothing.
    handle->sourceCache.clear();
    return result;
}

// Drops the outputs waiting for a start. Input values and finished textures stay.
int substanceHandleFlush(Handle* handle)
{
    if (handle == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallFlush))
        return kErrorTestSeam;
    handle->pushedOutputs.clear();
    return kOk;
}

int substanceHandleGetOutputs(Handle* handle, int mode, uint32_t uid, uint32_t count, TextureData* out)
{
    if (handle == nullptr || out == nullptr || mode != kOutputsByUID || count != 1)
        return kErrorInvalidArgument;
    if (Fails(kCallGetOutputs))
        return kErrorTestSeam;
    auto it = handle->computed.find(uid);
    if (it == handle->computed.end())
        return kErrorUnknownUID;
    *out = it->second;
    // Erasing the entry without freeing passes the pixels to the caller, who has to release them
    // with the free that matches the context's allocator. Asking again for the same UID gives
    // kErrorUnknownUID.
    handle->computed.erase(it);
    return kOk;
}

// Passing kCallNone lets the calls work normally again.
void SetFailingCall(KitCall call) { gFailingCall.store(call, std::memory_order_relaxed); }

// Gives the record as last switched in, or zeros if there was none.
void GetResourceRecord(const Handle* handle, uint8_t out[kResourceRecordSize])
{
    std::memcpy(out, handle->resources, kResourceRecordSize);
}

bool ReadShuffledOutputs(const void* linkedData, size_t size, std::vector<ShuffledOutput>& out)
{
    Package p;
    std::string error;
    // out is changed only if the package can be read.
    if (!ReadPackage(linkedData, size, true, p, error))
        return false;
    out = p.shuffled;
    return true;
}

int GetComputedOutputCount(const Handle* handle) { return handle->computedCount; }

// ---- Linker ----

struct LinkerContext
{
    LinkerUIDCallback* uidCallback = nullptr;
};

// A link in progress. merged grows with each package pushed, and used holds the UIDs given out so
// far, inputs and outputs sharing one set. linked holds the bytes handed out by
// substanceLinkerHandleLink, so they live as long as this handle does.
struct LinkerHandle
{
    LinkerContext* context = nullptr;
    Package merged;
    std::set<uint32_t> used;
    uint32_t nextUID = 0x40000000u;
    std::set<uint32_t> selected;
    std::vector<uint8_t> linked;

    // Skips UIDs that packages brought along: if 0x40000000 is taken, the result is 0x40000001.
    // Moving nextUID on keeps the next search from starting over.
    uint32_t Fresh()
    {
        while (used.count(nextUID) != 0)
            ++nextUID;
        used.insert(nextUID);
        return nextUID++;
    }
};

// When memory runs out *outContext is set to null; the other errors leave it alone.
int substanceLinkerContextInit(LinkerContext** outContext, uint32_t version, int value)
{
    if (outContext == nullptr || version != kLinkerContextVersion || value != kLinkerContextValue)
        return kErrorInvalidArgument;
    if (Fails(kCallLinkerContextInit))
        return kErrorTestSeam;
    *outContext = new (std::nothrow) LinkerContext;
    return *outContext != nullptr ? kOk : kErrorOutOfMemory;
}

int substanceLinkerContextSetCallback(LinkerContext* context, int slot, void* function)
{
    if (context == nullptr || slot != kLinkerSlotUID)
        return kErrorInvalidArgument;
    if (Fails(kCallLinkerSetCallback))
        return kErrorTestSeam;
    context->uidCallback = reinterpret_cast<LinkerUIDCallback*>(function);
    return kOk;
}

int substanceLinkerContextRelease(LinkerContext* context)
{
    delete context;
    return kOk;
}

int substanceLinkerHandleInit(LinkerHandle** outHandle, LinkerContext* context)
{
    if (outHandle == nullptr || context == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallLinkerHandleInit))
        return kErrorTestSeam;
    *outHandle = new (std::nothrow) LinkerHandle;
    if (*outHandle == nullptr)
        return kErrorOutOfMemory;
    (*outHandle)->context = context;
    return kOk;
}

// Also ends the life of the data returned by the last link.
int substanceLinkerHandleRelease(LinkerHandle* handle)
{
    delete handle;
    return kOk;
}

// Adds a package to the merge in two passes: first every UID gets its final value, then the
// records are copied with their references rewritten. References may point at records later in the
// package, so one pass would not do. Reading fails before anything is merged.
int substanceLinkerHandlePushAssemblyMemory(LinkerHandle* handle, const void* package, size_t size)
{
    if (handle == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallPushAssembly))
        return kErrorTestSeam;
    Package p;
    std::string error;
    if (!ReadPackage(package, size, false, p, error))
        return kErrorBadData;
    std::map<uint32_t, uint32_t> remap;
    // The first package to use a UID keeps it; a later one gets a fresh UID, and the callback
    // reports the change. If 7 is taken, a second input 7 may become 0x40000000, reported as kind
    // 1, 7, 0x40000000. Outputs are reported as kind 0.
    auto place = [&](uint32_t uid, int kind) {
        if (handle->used.count(uid) == 0)
        {
            handle->used.insert(uid);
            remap[uid] = uid;
            return;
        }
        const uint32_t fresh = handle->Fresh();
        remap[uid] = fresh;
        if (handle->context->uidCallback != nullptr)
            handle->context->uidCallback(kind, uid, fresh);
    };
    for (const PackageInput& in : p.inputs)
        place(in.uid, 1);
    for (const PackageOutput& o : p.outputs)
        place(o.uid, 0);
    // 0 stands for no reference and stays 0; a UID the package does not define passes through as
    // it is.
    auto map = [&](uint32_t uid) { return uid == 0 ? 0u : remap.count(uid) ? remap[uid] : uid; };
    for (PackageInput in : p.inputs)
    {
        in.uid = map(in.uid);
        handle->merged.inputs.push_back(in);
    }
    for (PackageOutput o : p.outputs)
    {
        o.uid = map(o.uid);
        o.referenceUID = map(o.referenceUID);
        o.colorInputUID = map(o.colorInputUID);
        for (uint32_t& a : o.alteringInputs)
            a = map(a);
        for (uint32_t& source : o.sources)
            source = map(source);
        handle->merged.outputs.push_back(o);
    }
    return kOk;
}

int substanceLinkerHandleCreateOutputEx(LinkerHandle* handle, uint32_t* outUID, uint32_t formatCode, int, int mode,
                                        const ShuffleDescriptor* descriptor)
{
    if (handle == nullptr || outUID == nullptr || descriptor == nullptr || mode != 2)
        return kErrorInvalidArgument;
    if (Fails(kCallCreateOutput))
        return kErrorTestSeam;
    if (formatCode != kFormatRGBA8 && formatCode != kFormatPVRTC4)
        return kErrorRefused;
    if (descriptor->levelsSet > 1)
        return kErrorInvalidArgument;
    // Sources are looked up among the base outputs merged so far, so their package has to be
    // pushed first, and a shuffled output cannot read another one.
    for (const ShuffleChannel& c : descriptor->channels)
    {
        bool found = false;
        for (const PackageOutput& o : handle->merged.outputs)
            found = found || o.uid == c.sourceUID;
        if (!found)
            return kErrorUnknownUID;
        if (c.sourceChannel < 0 || c.sourceChannel > 3)
            return kErrorInvalidArgument;
    }
    ShuffledOutput s;
    // Taken after all checks, so a refused call uses up no UID. The output is linked only if it,
    // or a base output it reads, is selected.
    s.uid = handle->Fresh();
    s.formatCode = formatCode;
    s.descriptor = *descriptor;
    handle->merged.shuffled.push_back(s);
    *outUID = s.uid;
    return kOk;
}

int substanceLinkerHandleSetConstantInput(LinkerHandle* handle, uint32_t uid, const int32_t value[4])
{
    if (handle == nullptr || value == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallSetConstant))
        return kErrorTestSeam;
    for (PackageInput& in : handle->merged.inputs)
        if (in.uid == uid)
        {
            // Only types 4 and 8 to 10 take a constant, which arrives as integers.
            if (in.type != 4 && (in.type < 8 || in.type > 10))
                return kErrorRefused;
            for (int k = 0; k < 4; ++k)
                in.value[k] = uint32_t(value[k]);
            // A fixed input stays in the linked data but gets no index in substanceHandleInit, so
            // it can no longer be pushed.
            in.fixed = true;
            return kOk;
        }
    return kErrorUnknownUID;
}

int substanceLinkerHandleSelectOutputs(LinkerHandle* handle, int mode, uint32_t uid)
{
    if (handle == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallSelect))
        return kErrorTestSeam;
    // Mode 2 empties the selection and ignores the UID; mode 1 adds one UID, of a base or a
    // shuffled output.
    if (mode == 2)
    {
        handle->selected.clear();
        return kOk;
    }
    if (mode != 1)
        return kErrorInvalidArgument;
    bool found = false;
    for (const PackageOutput& o : handle->merged.outputs)
        found = found || o.uid == uid;
    for (const ShuffledOutput& s : handle->merged.shuffled)
        found = found || s.uid == uid;
    if (!found)
        return kErrorUnknownUID;
    handle->selected.insert(uid);
    return kOk;
}

int substanceLinkerHandleLink(LinkerHandle* handle, const void** outData, size_t* outSize)
{
    if (handle == nullptr || outData == nullptr || outSize == nullptr)
        return kErrorInvalidArgument;
    if (Fails(kCallLink))
        return kErrorTestSeam;
    Package linked;
    // Inputs are all kept, read or not.
    linked.inputs = handle->merged.inputs;
    std::set<uint32_t> keepBase;
    for (const ShuffledOutput& s : handle->merged.shuffled)
    {
        // A shuffled output is kept if it is selected itself or if a base output it reads is.
        // Selecting a base output that no shuffled output reads therefore adds nothing.
        bool keep = handle->selected.count(s.uid) != 0;
        for (const ShuffleChannel& c : s.descriptor.channels)
            keep = keep || handle->selected.count(c.sourceUID) != 0;
        if (!keep)
            continue;
        linked.shuffled.push_back(s);
        for (const ShuffleChannel& c : s.descriptor.channels)
            keepBase.insert(c.sourceUID);
    }
    // Every output a kept one reads is kept too, however deep.
    for (bool grew = true; grew;)
    {
        grew = false;
        for (const PackageOutput& o : handle->merged.outputs)
        {
            if (keepBase.count(o.uid) == 0)
                continue;
            // insert has to stand before the test of grew: the other way round, || would skip the
            // insertion once grew is true. If C reads B and B reads A, listed as A, B, C, the
            // first pass adds B, the second A, and the third finds nothing new and ends the loop.
            if (o.generator == kGeneratorChannel)
                grew = keepBase.insert(o.referenceUID).second || grew;
            for (uint32_t source : o.sources)
                grew = keepBase.insert(source).second || grew;
        }
    }
    // Going through the merged list, rather than the set, keeps the outputs in the order they were
    // pushed.
    for (const PackageOutput& o : handle->merged.outputs)
        if (keepBase.count(o.uid) != 0)
            linked.outputs.push_back(o);
    // Replaces the bytes of an earlier link, so pointers from that call are no longer valid. The
    // merged state is untouched, and another selection can be linked afterwards.
    handle->linked = WritePackage(linked, true);
    *outData = handle->linked.data();
    *outSize = handle->linked.size();
    return kOk;
}
} // namespace prockit
