/*
 * Packs floats, integers and quaternions into one stream of bit codes and unpacks them again. Each
 * packing function fixes the bit width, sizes the byte array and then hands codes to a BitWriter;
 * each unpacking function checks the record first and reads the same codes back through a
 * BitReader. Neither bit class checks bounds, so the sizing in packing and the consistency test in
 * unpacking are what keep them inside the array.
 */
#include "Runtime/Serialize/PackedBitVector.h"

#include "Runtime/Math/Quaternion.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Appends codes by OR, so the array must already be zero-filled and long enough for all that will
// be written.
class BitWriter
{
public:
    explicit BitWriter(std::vector<UInt8>& data) : m_Data(data) {}
    void Write(UInt32 code, int bits)
    {
        for (int written = 0; written < bits;)
        {
            const int bit = int(m_Position & 7);
            // Takes what still fits in the current byte: a 5-bit code at bit 6 puts its low 2 bits
            // there and its upper 3 at the start of the next byte.
            const int take = std::min(8 - bit, bits - written);
            const UInt32 part = (code >> written) & ((1u << take) - 1);
            m_Data[m_Position >> 3] |= UInt8(part << bit);
            written += take;
            m_Position += size_t(take);
        }
    }

private:
    std::vector<UInt8>& m_Data;
    size_t m_Position = 0;
};

// The mirror of BitWriter: it splits codes at the same byte boundaries and puts the low bits back
// first. The start position counts bits, not bytes.
class BitReader
{
public:
    BitReader(const std::vector<UInt8>& data, size_t position) : m_Data(data), m_Position(position) {}
    UInt32 Read(int bits)
    {
        UInt32 code = 0;
        for (int read = 0; read < bits;)
        {
            const int bit = int(m_Position & 7);
            const int take = std::min(8 - bit, bits - read);
            const UInt32 part = (UInt32(m_Data[m_Position >> 3]) >> bit) & ((1u << take) - 1);
            code |= part << read;
            read += take;
            m_Position += size_t(take);
        }
        return code;
    }

private:
    const std::vector<UInt8>& m_Data;
    size_t m_Position;
};

// Rounds up to whole bytes: 3 items of 5 bits are 15 bits and take 2 bytes. The product is made in
// 64 bits because 32-bit item counts times up to 32 bits overflow 32.
UInt64 BytesFor(UInt64 items, UInt64 bits)
{
    return (items * bits + 7) / 8;
}

bool HoldsItems(const std::vector<UInt8>& data, UInt32 items, int bits)
{
    return bits >= 0 && bits <= 32 && data.size() >= BytesFor(items, UInt64(bits));
}

// 2^bits - 1 as the float the quantisation multiplies by.
float MaxCode(int bits)
{
    return float(bits >= 32 ? 4294967295.0 : double((UInt64(1) << bits) - 1));
}

// x in [0, 1] times the largest code, truncated; 1 at 32 bits would round past the largest code.
UInt32 Quantise(float x, float maxCode)
{
    // The fraction is cut off, not rounded: 0.5 at 10 bits gives 511.5 and so code 511.
    const double scaled = double(x * maxCode);
    return scaled >= 4294967295.0 ? 0xFFFFFFFFu : UInt32(scaled);
}

// Position of the highest set bit plus one: 5 gives 3 and 0 gives 0. The test against 32 comes
// first because shifting a 32-bit value by 32 is undefined.
int BitWidth(UInt32 value)
{
    int bits = 0;
    while (bits < 32 && (value >> bits) != 0)
        ++bits;
    return bits;
}

template<class T>
void PackIntsTyped(PackedIntVector& vector, const T* values, size_t count)
{
    UInt32 largest = 0;
    for (size_t i = 0; i < count; ++i)
        largest = std::max(largest, UInt32(values[i]));
    // The exact width of the largest value: ceil(log2(largest + 1)) taken in single precision
    // would round values above 2^24 down a bit and lose their top bit.
    const int bits = BitWidth(largest);
    vector.m_NumItems = UInt32(count);
    vector.m_BitSize = UInt8(bits);
    // Discards earlier contents as well as sizing the array, since the writer ORs into it.
    // All-zero values have width 0 and leave it empty.
    vector.m_Data.assign(BytesFor(count, UInt64(bits)), 0);
    BitWriter writer(vector.m_Data);
    for (size_t i = 0; i < count; ++i)
        writer.Write(UInt32(values[i]), bits);
}

// The caller's array must have room for m_NumItems values; nothing is written when the record
// fails the check.
template<class T>
bool UnpackIntsTyped(const PackedIntVector& vector, T* dest)
{
    if (!IsPackedVectorConsistent(vector))
        return false;
    BitReader reader(vector.m_Data, 0);
    for (UInt32 i = 0; i < vector.m_NumItems; ++i)
        dest[i] = T(reader.Read(vector.m_BitSize));
    return true;
}
} // namespace

bool IsPackedVectorConsistent(const PackedFloatVector& vector)
{
    return HoldsItems(vector.m_Data, vector.m_NumItems, vector.m_BitSize);
}

bool IsPackedVectorConsistent(const PackedIntVector& vector)
{
    return HoldsItems(vector.m_Data, vector.m_NumItems, vector.m_BitSize);
}

bool IsPackedVectorConsistent(const PackedQuatVector& vector)
{
    return HoldsItems(vector.m_Data, vector.m_NumItems, 32);
}

void PackFloats(PackedFloatVector& vector, const float* source, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
                bool adjustBitSize)
{
    const int chunks = std::max(chunkCount, 0);
    const int items = std::max(itemsPerChunk, 0);
    // The stride counts bytes, so the floats can sit inside larger structures, such as 3 floats at
    // the start of every 32 bytes.
    auto value = [&](int chunk, int item) {
        return reinterpret_cast<const float*>(reinterpret_cast<const UInt8*>(source) + ptrdiff_t(chunk) * chunkStride)[item];
    };
    float smallest = std::numeric_limits<float>::infinity();
    float largest = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunks; ++c)
        for (int i = 0; i < items; ++i)
        {
            smallest = std::min(smallest, value(c, i));
            largest = std::max(largest, value(c, i));
        }
    vector.m_Range = largest - smallest;
    vector.m_Start = smallest;
    int bits = bitSize;
    // A range of 0 or less has no logarithm to add.
    if (adjustBitSize && vector.m_Range > 0.0f)
    {
        // A range of 10 adds 4 bits and one of 0.25 takes 2 away, which keeps the step size about
        // the same whatever the range. The clamp comes before the cast because an infinite float
        // cannot be converted to int.
        const float extra = std::ceil(std::log2(vector.m_Range));
        bits += int(std::clamp(extra, -64.0f, 64.0f));
    }
    bits = std::clamp(bits, 0, 32);
    vector.m_BitSize = UInt8(bits);
    vector.m_NumItems = UInt32(chunks) * UInt32(items);
    vector.m_Data.assign(BytesFor(vector.m_NumItems, UInt64(bits)), 0);
    BitWriter writer(vector.m_Data);
    const float scale = 1.0f / vector.m_Range;
    const float maxCode = MaxCode(bits);
    for (int c = 0; c < chunks; ++c)
        for (int i = 0; i < items; ++i)
        {
            float x = (value(c, i) - vector.m_Start) * scale;
            // NaN (a range of 0) counts as 0.
            x = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
            writer.Write(Quantise(x, maxCode), bits);
        }
}

bool UnpackFloats(const PackedFloatVector& vector, float* dest, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount)
{
    if (!IsPackedVectorConsistent(vector) || itemsPerChunk <= 0 || firstItem < 0 || UInt32(firstItem) > vector.m_NumItems)
        return false;
    // Cannot wrap, as firstItem was checked against m_NumItems above.
    const UInt32 available = vector.m_NumItems - UInt32(firstItem);
    // A negative count takes whole chunks only: 11 items from item 1 in chunks of 3 give 3 chunks
    // and leave the last item unread.
    const UInt64 chunks = chunkCount < 0 ? available / UInt32(itemsPerChunk) : UInt64(chunkCount);
    if (chunks * UInt64(itemsPerChunk) > available)
        return false;
    const int bits = vector.m_BitSize;
    BitReader reader(vector.m_Data, size_t(firstItem) * size_t(bits));
    // Undoes the scaling of PackFloats: at 8 bits and a range of 2 the divisor is 127.5, so code
    // 255 comes back as the start plus 2. A range of 0 at that width makes the divisor infinite,
    // and every code decodes to the start.
    const float divisor = (1.0f / vector.m_Range) * MaxCode(bits);
    for (UInt64 c = 0; c < chunks; ++c)
    {
        float* chunk = reinterpret_cast<float*>(reinterpret_cast<UInt8*>(dest) + ptrdiff_t(c) * chunkStride);
        for (int i = 0; i < itemsPerChunk; ++i)
            chunk[i] = float(reader.Read(bits)) / divisor + vector.m_Start;
    }
    return true;
}

void PackInts(PackedIntVector& vector, const UInt32* values, size_t count)
{
    PackIntsTyped(vector, values, count);
}

void PackInts(PackedIntVector& vector, const UInt16* values, size_t count)
{
    PackIntsTyped(vector, values, count);
}

bool UnpackInts(const PackedIntVector& vector, UInt32* dest)
{
    return UnpackIntsTyped(vector, dest);
}

bool UnpackInts(const PackedIntVector& vector, UInt16* dest)
{
    return UnpackIntsTyped(vector, dest);
}

void PackQuats(PackedQuatVector& vector, const Quaternionf* values, size_t count)
{
    vector.m_NumItems = UInt32(count);
    vector.m_Data.assign(count * 4, 0);
    BitWriter writer(vector.m_Data);
    for (size_t q = 0; q < count; ++q)
    {
        const Quaternionf& value = values[q];
        int largest = 0;
        for (int k = 1; k < 4; ++k)
            if (std::fabs(value[k]) > std::fabs(value[largest]))
                largest = k;
        // A largest component 2 that is negative gives header 6. The sign has to be kept because
        // the square root in unpacking yields only the positive value.
        writer.Write(UInt32(largest + (value[largest] < 0.0f ? 4 : 0)), 3);
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            // 3 header bits and 9 + 10 + 10 make 32. UnpackQuats must pick the widths by the same
            // rule, or each code after the first difference is misread.
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            float x = (value[k] + 1.0f) * 0.5f;
            x = x > 0.0f ? std::min(x, 1.0f) : 0.0f;
            writer.Write(Quantise(x, MaxCode(bits)), bits);
        }
    }
}

bool UnpackQuats(const PackedQuatVector& vector, Quaternionf* dest)
{
    if (!IsPackedVectorConsistent(vector))
        return false;
    BitReader reader(vector.m_Data, 0);
    for (UInt32 q = 0; q < vector.m_NumItems; ++q)
    {
        const UInt32 header = reader.Read(3);
        const int largest = int(header & 3);
        Quaternionf value;
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const int bits = k == (largest + 1) % 4 ? 9 : 10;
            const double maxCode = double((1u << bits) - 1);
            // Maps code 0 to -1 and the largest code to 1, the inverse of the shift and halving
            // done when packing.
            value[k] = float(double(reader.Read(bits)) / (maxCode * 0.5) - 1.0);
            sum += value[k] * value[k];
        }
        // In a unit quaternion the largest component is at least 0.5 in size, so the squares of
        // the others add up to at most 0.75 before quantising.
        const float w = std::sqrt(1.0f - sum);
        value[largest] = (header & 4) != 0 ? -w : w;
        dest[q] = value;
    }
    return true;
}
