/*
 * Follows vertex data from its layout to its bytes: where channels and streams are placed, how
 * values convert when the format table changes, how records are read and written, and how vertices
 * are transformed. LayoutOf condenses a channel and its stream into one comparable value.
 * VertexDataBytes composes a stored record by hand, which Read passes through Transfer, and Write
 * makes such a record from live data. The transform cases take the strided loop as the reference
 * and demand identical bytes from the other kernels.
 */
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
const UInt32 kAll = kShaderChannelsAll;

// A channel's place seen whole: which stream it is in, its offset within a vertex, and that
// stream's stride and start within the block.
struct Layout
{
    UInt32 stream, offset, stride, streamOffset;
};

Layout LayoutOf(const VertexData& data, int channel)
{
    const ChannelInfo& info = data.GetChannel(channel);
    return {info.stream, info.offset, data.GetStream(info.stream).stride, data.GetStream(info.stream).offset};
}

bool operator==(const Layout& a, const Layout& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.stride == b.stride && a.streamOffset == b.streamOffset;
}

// Lets a failed EXPECT_EQ print the fields by name instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Layout& l)
{
    return out << "{stream " << l.stream << ", offset " << l.offset << ", stride " << l.stride << ", at " << l.streamOffset << "}";
}

// A serialized VertexData, field by field as a file holds it.
class VertexDataBytes
{
public:
    void U32(UInt32 value) { Put(&value, 4); }
    // A count, then four raw bytes for each channel, which relies on ChannelInfo being four bytes
    // without padding.
    void Channels(const std::vector<ChannelInfo>& channels)
    {
        U32(UInt32(channels.size()));
        for (const ChannelInfo& c : channels)
            Put(&c, 4);
    }
    // Twelve bytes for each stream: mask and offset at four each, stride and divider at one each,
    // and the frequency at two. They are written one by one because StreamInfo in memory holds
    // more than the record does.
    void Streams(const std::vector<StreamInfo>& streams)
    {
        U32(UInt32(streams.size()));
        for (const StreamInfo& s : streams)
        {
            U32(s.channelMask);
            U32(s.offset);
            bytes.push_back(s.stride);
            bytes.push_back(s.dividerOp);
            Put(&s.frequency, 2);
        }
    }
    // The count gives the true length and the padding follows it. 23 bytes of data after the
    // 4-byte count make 27, so one zero is added; the fields before are already multiples of four.
    void Data(const std::vector<UInt8>& data)
    {
        U32(UInt32(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }

    std::vector<UInt8> bytes;

private:
    void Put(const void* data, size_t size)
    {
        const UInt8* p = static_cast<const UInt8*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

// Returns the position where reading stopped, which lets a test check how much of the buffer the
// transfer consumed.
size_t Read(VertexData& data, const std::vector<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    data.Transfer(reader);
    return reader.GetCache().EndRead();
}

std::vector<UInt8> Write(VertexData& data)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    data.Transfer(writer);
    // The writer has to be completed before the bytes are returned, since the cache may still hold
    // the last of them.
    writer.GetCache().CompleteWriting();
    return bytes;
}

// The bit pattern tells 0 from -0 and allows NaN to be checked, which compares unequal to itself
// as a float.
UInt32 FloatBits(float value)
{
    UInt32 bits;
    memcpy(&bits, &value, 4);
    return bits;
}
} // namespace

TEST(VertexData, LayoutsPlaceStreamsOnSixteenByteBoundariesAndChannelsInOrder)
{
    const struct
    {
        const char* name;
        UInt32 vertices;
        const VertexStreamsLayout* streams;
        // Indexed by channel: position, normal, colour, two texture sets, tangent. In the single
        // stream these take 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes. The skin layout puts position,
        // normal and tangent (40) in stream 0 and the rest (20) in stream 1.
        Layout expected[kShaderChannelCount];
        UInt32 dataSize;
    } cases[] = {
        {"single stream, 10 vertices", 10, &kVertexStreamsDefault,
         {{0, 0, 60, 0}, {0, 12, 60, 0}, {0, 24, 60, 0}, {0, 28, 60, 0}, {0, 36, 60, 0}, {0, 44, 60, 0}}, 600},
        {"skin layout, 10 vertices: stream 1 at 400", 10, &kVertexStreamsSkin,
         {{0, 0, 40, 0}, {0, 12, 40, 0}, {1, 0, 20, 400}, {1, 4, 20, 400}, {1, 12, 20, 400}, {0, 24, 40, 0}}, 600},
        {"skin layout, 3 vertices: stream 1 at 120 rounded up", 3, &kVertexStreamsSkin,
         {{0, 0, 40, 0}, {0, 12, 40, 0}, {1, 0, 20, 128}, {1, 4, 20, 128}, {1, 12, 20, 128}, {0, 24, 40, 0}}, 188},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        VertexData data;
        ASSERT_TRUE(data.UpdateStreams(kAll, test.vertices, *test.streams, GetVertexFormatTable(0)));
        for (int c = 0; c < kShaderChannelCount; ++c)
            EXPECT_EQ(LayoutOf(data, c), test.expected[c]) << "channel " << c;
        // The start of a stream is rounded up but the end of the block is not: for 3 vertices, 3 x
        // 40 = 120 becomes 128, and 128 + 3 x 20 = 188.
        EXPECT_EQ(data.GetDataSize(), test.dataSize);
        EXPECT_EQ(data.GetChannelMask(), kAll);
        EXPECT_EQ(data.GetDataPtr(), nullptr) << "UpdateStreams leaves the block alone";
    }

    // Absent channels get all-zero records; a size past 32 bits is refused.
    VertexData data;
    // Mask 0x05 is position and colour, 12 + 4 = 16 bytes. The normal is absent, so its record has
    // dimension 0.
    ASSERT_TRUE(data.UpdateStreams(0x05, 4, kVertexStreamsDefault, GetVertexFormatTable(0)));
    EXPECT_EQ(data.GetStream(0).stride, 16);
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).dimension, 0);
    // 60 bytes for each of 4294967295 vertices does not fit in 32 bits; the call has to fail, not
    // wrap round to a small size.
    EXPECT_FALSE(data.UpdateStreams(kAll, 0xFFFFFFFFu, kVertexStreamsDefault, GetVertexFormatTable(0)));
}

TEST(VertexData, ResizeKeepsCommonVerticesAndConvertsHalfAndByteChannels)
{
    // Table 2: byte normals and tangents, half-float texture coordinates.
    VertexData data;
    // Mask 0x2B is position, normal, first texture set and tangent: bits 0, 1, 3 and 5. The
    // channel numbers in the loop below are the same bit positions.
    ASSERT_TRUE(data.Resize(2, 0x2B, kVertexStreamsDefault, GetVertexFormatTable(2)));
    const float positions[2][3] = {{1, 2, 3}, {4, 5, 6}};
    // Over the range -1 to 1, byte 255 becomes 1 and byte 0 becomes -1. There is no byte for
    // exactly 0: 128 gives about 0.0039.
    const UInt8 tangent[4] = {255, 0, 128, 255};
    // 0x3C00 = 1, 0x0001 = 2^-24 (subnormal), 0x7C00 = infinity, 0xFC00 = -infinity.
    const UInt16 uvs[2][2] = {{0x3C00, 0x0001}, {0x7C00, 0xFC00}};
    for (int v = 0; v < 2; ++v)
    {
        // Each channel is written through its own pointer and stride, because the four share one
        // interleaved stream.
        memcpy(data.GetChannelDataPtr(kShaderChannelVertex) + v * data.GetChannelStride(0), positions[v], 12);
        memcpy(data.GetChannelDataPtr(kShaderChannelTangent) + v * data.GetChannelStride(5), tangent, 4);
        memcpy(data.GetChannelDataPtr(kShaderChannelTexCoord0) + v * data.GetChannelStride(3), uvs[v], 4);
        memset(data.GetChannelDataPtr(kShaderChannelNormal) + v * data.GetChannelStride(1), 255, 4);
    }

    // To table 0 with more vertices: the first two keep their values, as floats.
    ASSERT_TRUE(data.Resize(3, 0x2B, kVertexStreamsDefault, GetVertexFormatTable(0)));
    // The iterators below read floats straight from memory, so the channels must really have table
    // 0's formats by now.
    ASSERT_TRUE(data.ConformsToChannelsFormat(GetVertexFormatTable(0)));
    StrideIterator<Vector3f> p = data.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    EXPECT_EQ(p[1], Vector3f(4, 5, 6));
    StrideIterator<Vector4f> t = data.MakeStrideIterator<Vector4f>(kShaderChannelTangent);
    EXPECT_EQ(t[0].x, 1.0f);
    EXPECT_EQ(t[0].y, -1.0f);
    // Compared exactly, so the conversion must do the same float steps in the same order. The next
    // line checks the value against a decimal worked out separately.
    EXPECT_EQ(t[0].z, 128.0f / 255.0f * 2.0f - 1.0f) << "value / 255 x 2 - 1, in float";
    EXPECT_NEAR(t[0].z, 0.0039216f, 1e-7f);
    EXPECT_EQ(t[1].w, 1.0f);
    // Byte normals are four components; the float normal keeps three.
    EXPECT_EQ(data.MakeStrideIterator<Vector3f>(kShaderChannelNormal)[0], Vector3f(1, 1, 1));
    StrideIterator<Vector2f> uv = data.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    EXPECT_EQ(uv[0].x, 1.0f);
    EXPECT_EQ(uv[0].y, std::ldexp(1.0f, -24));
    EXPECT_EQ(uv[1].x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(uv[1].y, -std::numeric_limits<float>::infinity());
}

TEST(VertexData, HalfFloatsConvertExactly)
{
    const struct
    {
        // Halves have 10 mantissa bits and floats 23, so a normal value's mantissa moves up by 13
        // and its exponent is rebiased from 15 to 127. A subnormal has to be normalised first:
        // 2^-24 gets the exponent 127 - 24 = 103, and 103 shifted by 23 is 0x33800000.
        UInt16 half;
        UInt32 floatBits;
    } cases[] = {
        {0x0000, 0x00000000}, // zero
        {0x8000, 0x80000000}, // negative zero keeps its sign
        {0x0001, 0x33800000}, // smallest subnormal, 2^-24
        {0x83FF, 0xB87FC000}, // largest negative subnormal, -1023 x 2^-24
        {0x3C00, 0x3F800000}, // 1
        {0xC000, 0xC0000000}, // -2
        {0x7BFF, 0x477FE000}, // 65504
        {0x7C00, 0x7F800000}, // infinity
        {0x7E01, 0x7FC02000}, // NaN, mantissa kept
    };
    // Compared as bits, since the table holds a negative zero and a NaN.
    for (const auto& test : cases)
        EXPECT_EQ(FloatBits(HalfToFloat(test.half)), test.floatBits) << std::hex << test.half;
}

TEST(VertexData, HalfNormalsOfTableOneKeepThreeComponentsAsFloats)
{
    VertexData data;
    ASSERT_TRUE(data.Resize(1, 0x03, kVertexStreamsDefault, GetVertexFormatTable(1)));
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).dimension, 4);
    EXPECT_EQ(data.GetStream(0).stride, 12 + 8) << "four half floats: 8 bytes";
    const UInt16 normal[4] = {0x3800, 0xB800, 0x3C00, 0x3C00}; // 0.5, -0.5, 1, 1
    memcpy(data.GetChannelDataPtr(kShaderChannelNormal), normal, 8);
    // Going to table 0 reduces the dimension from 4 to 3. The fourth half, a 1, is dropped and x,
    // y and z arrive as 0.5, -0.5 and 1.
    ASSERT_TRUE(data.Resize(1, 0x03, kVertexStreamsDefault, GetVertexFormatTable(0)));
    EXPECT_EQ(data.GetChannel(kShaderChannelNormal).dimension, 3);
    EXPECT_EQ(data.MakeStrideIterator<Vector3f>(kShaderChannelNormal)[0], Vector3f(0.5f, -0.5f, 1));
}

TEST(VertexData, CopyChannelsRefusesFloatToHalfAndFitsSameFormatDimensions)
{
    LogRecorder log;
    // Source: one float normal (x3) and float texture set (x2); destination: half normal, float
    // texture set of three components (foreign data).
    ChannelInfo sourceChannels[kShaderChannelCount] = {};
    StreamInfo sourceStreams[kMaxVertexStreams] = {};
    sourceChannels[kShaderChannelNormal] = {0, 0, kChannelFormatFloat, 3};
    // The mask 0x0A used throughout is normal and first texture set, bits 1 and 3. The source
    // stride is 12 + 8 = 20 bytes.
    sourceChannels[kShaderChannelTexCoord0] = {0, 12, kChannelFormatFloat, 2};
    sourceStreams[0] = {0x0A, 0, 0, 20, 0};
    const float source[5] = {1, 2, 3, 4, 5};
    ChannelInfo destChannels[kShaderChannelCount] = {};
    StreamInfo destStreams[kMaxVertexStreams] = {};
    destChannels[kShaderChannelNormal] = {0, 0, kChannelFormatFloat16, 4};
    // Eight bytes of half normal come first, then three floats, so this stride is 20 as well
    // although the channels lie differently.
    destChannels[kShaderChannelTexCoord0] = {0, 8, kChannelFormatFloat, 3};
    destStreams[0] = {0x0A, 0, 0, 20, 0};
    UInt8 dest[20];
    // A marker pattern, so that bytes the copy leaves alone can be recognised afterwards.
    memset(dest, 0xAB, sizeof(dest));

    CopyChannels(1, 0x0A, sourceChannels, sourceStreams, reinterpret_cast<const UInt8*>(source), destChannels, destStreams, dest);
    EXPECT_EQ(log.Count("Unsupported conversion of vertex formats"), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dest[i], 0xAB) << "the refused channel is left as it was";
    // The refusal of the normal does not stop the copy: the texture set behind it still arrives.
    // The source has two components, 4 and 5, so the third is written as 0 over the marker.
    float uv[3];
    memcpy(uv, dest + 8, 12);
    EXPECT_EQ(uv[0], 4.0f);
    EXPECT_EQ(uv[1], 5.0f);
    EXPECT_EQ(uv[2], 0.0f) << "components the source lacks are zeroed";
}

TEST(VertexData, ReadRecomputesTheLayoutAndRefusesRecordsItCannotAddress)
{
    const ChannelInfo position = {0, 0, kChannelFormatFloat, 3};
    const ChannelInfo none = {};
    // Two vertices of one float position, 2 x 12 bytes: the exact size the layouts of the position
    // cases need.
    const std::vector<UInt8> twoVertices(24, 0x11);
    struct Case
    {
        const char* name;
        // Written as m_CurrentChannels. It decides the channels in the first case, which has no
        // channel or stream records: position and colour take 16 bytes, so two vertices fill the
        // 32 bytes given.
        UInt32 currentChannels;
        std::vector<ChannelInfo> channels;
        std::vector<StreamInfo> streams;
        std::vector<UInt8> data;
        bool accepted;
        // The mask expected after reading, 0 for a refused record. The last case shows that a
        // channel's dimension decides: the stream claims 0x03, but channel 1 has dimension 0, so
        // 0x01 results.
        UInt32 channelMask;
    };
    const Case cases[] = {
        {"no stream records: one float stream of m_CurrentChannels", 0x05, {}, {}, std::vector<UInt8>(32), true, 0x05},
        {"stored offsets and strides are ignored", 0x01, {{3, 99, kChannelFormatFloat, 3}, none, none, none, none, none},
         {{0x01, 77, 0, 200, 0}, {}, {}, {}}, twoVertices, true, 0x01},
        {"a present channel of format 4", 0x01, {{0, 0, 4, 3}, none, none, none, none, none}, {{0x01, 0, 0, 12, 0}, {}, {}, {}}, twoVertices,
         false, 0},
        {"a present channel of dimension 5", 0x01, {{0, 0, kChannelFormatFloat, 5}, none, none, none, none, none},
         {{0x01, 0, 0, 20, 0}, {}, {}, {}}, std::vector<UInt8>(40), false, 0},
        {"a present channel in stream 4", 0x01, {{4, 0, kChannelFormatFloat, 3}, none, none, none, none, none},
         {{0x01, 0, 0, 12, 0}, {}, {}, {}}, twoVertices, false, 0},
        {"a layout larger than the data", 0x01, {position, none, none, none, none, none}, {{0x01, 0, 0, 12, 0}, {}, {}, {}},
         std::vector<UInt8>(23), false, 0},
        {"absent channels may hold anything but zero dimension", 0x01, {position, {9, 9, 9, 0}, none, none, none, none},
         {{0x03, 0, 0, 12, 0}, {}, {}, {}}, twoVertices, true, 0x01},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        LogRecorder log;
        VertexDataBytes bytes;
        bytes.U32(test.currentChannels);
        // The vertex count, the same in each case. It sets the size needed: with 12-byte positions
        // 24 bytes pass and 23 are refused.
        bytes.U32(2);
        bytes.Channels(test.channels);
        bytes.Streams(test.streams);
        bytes.Data(test.data);
        // Stands for whatever follows in a file. Reading must stop just before it, so a refused
        // record cannot shift the fields after it.
        bytes.U32(0xC0FFEE); // the next field
        VertexData data;
        const size_t end = Read(data, bytes.bytes);
        EXPECT_EQ(end, bytes.bytes.size() - 4) << "the block is consumed either way";
        EXPECT_EQ(data.GetChannelMask(), test.channelMask);
        if (!test.accepted)
        {
            // A refused record is reported once and leaves the object empty, with neither vertices
            // nor a block.
            EXPECT_EQ(log.Messages().size(), 1u);
            EXPECT_EQ(data.GetVertexCount(), 0u);
            EXPECT_EQ(data.GetDataPtr(), nullptr);
            continue;
        }
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(data.GetVertexCount(), 2u);
        EXPECT_EQ(data.GetDataSize(), test.data.size()) << "the block keeps its stored size";
        // The stride depends on the case and is taken from the data itself, so what this checks is
        // the stream, the channel's offset and the stream's start. The case that stores stream 3
        // and offset 99 must come out as stream 0 and offset 0.
        EXPECT_EQ(LayoutOf(data, kShaderChannelVertex), (Layout{0, 0, data.GetStream(0).stride, 0}));
        EXPECT_EQ(data.GetChannel(kShaderChannelVertex).format, kChannelFormatFloat);
    }
}

TEST(VertexData, WriteThenReadGivesTheSameRecordsAndBytes)
{
    VertexData data;
    // Mask 0x1D is position, colour and both texture sets. In the skin layout stream 0 is then 5 x
    // 12 = 60 bytes, stream 1 starts at 64 and the block has 64 + 5 x 20 = 164 bytes.
    ASSERT_TRUE(data.Resize(5, 0x1D, kVertexStreamsSkin, GetVertexFormatTable(0)));
    // Fills the gap between the streams too, so the comparison below covers the padding bytes as
    // well as the channels.
    for (UInt32 i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = UInt8(i * 13);
    std::vector<UInt8> bytes = Write(data);
    VertexData copy;
    ASSERT_EQ(Read(copy, bytes), bytes.size());
    EXPECT_EQ(memcmp(copy.GetChannels(), data.GetChannels(), sizeof(ChannelInfo) * kShaderChannelCount), 0);
    EXPECT_EQ(memcmp(copy.GetStreams(), data.GetStreams(), sizeof(StreamInfo) * kMaxVertexStreams), 0);
    ASSERT_EQ(copy.GetDataSize(), data.GetDataSize());
    EXPECT_EQ(memcmp(copy.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);

    // A block given up (after upload) writes a record of no vertices.
    data.Deallocate();
    // The object still had five vertices' worth of layout, yet what it writes must read back as no
    // vertices and no channels.
    VertexData empty;
    Read(empty, Write(data));
    EXPECT_EQ(empty.GetVertexCount(), 0u);
    EXPECT_EQ(empty.GetChannelMask(), 0u);
}

TEST(VertexData, TransformKernelsGiveTheStridedLoopsBytesForEveryChannelSet)
{
    // One interleaved stream in the single-stream layout, 7 vertices of distinct values.
    VertexData data;
    ASSERT_TRUE(data.Resize(7, kAll, kVertexStreamsDefault, GetVertexFormatTable(0)));
    float* floats = reinterpret_cast<float*>(data.GetDataPtr());
    for (UInt32 i = 0; i < data.GetDataSize() / 4; ++i)
        floats[i] = std::sin(float(i) * 0.37f) * 3.0f;
    Matrix4x4f scaled;
    // A rotation, a translation and a different scale on each axis, so a kernel that mixed up rows
    // or columns would not match by chance.
    scaled.SetTRS(Vector3f(1, -2, 3), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(2, 0.5f, 3));
    const Matrix4x4f matrices[] = {Matrix4x4f(Matrix4x4f::kIdentity), scaled};
    // Odd masks from 1 to 63 give 32 channel sets, each run with both matrices.
    for (UInt32 mask = 1; mask <= kAll; mask += 2) // the position is always present
    {
        // A channel outside the mask keeps its default source, and that is how the loops learn it
        // is absent.
        StridedVertexChannel sources[kShaderChannelCount];
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (mask & (1u << c))
                sources[c] = {data.GetChannelDataPtr(c), data.GetChannelStride(c)};
        const UInt32 size = GetTransformedVertexSize(sources);
        for (const Matrix4x4f& matrix : matrices)
        {
            // Sixteen marker bytes follow the vertices and are part of the comparison, so a kernel
            // writing past the end where the strided loop does not is caught.
            std::vector<UInt8> reference(size * 7 + 16, 0xCD);
            std::vector<UInt8> fast(size * 7 + 16, 0xCD);
            TransformVerticesStrided(sources, reference.data(), matrix, 7);
            TransformVertices(sources, fast.data(), matrix, 7, false);
            EXPECT_EQ(fast, reference) << "channels 0x" << std::hex << mask;
        }
    }

    // Another stream for one channel takes the loop, with the same result.
    StridedVertexChannel split[kShaderChannelCount];
    // The two channels still lie in the same block; it is the flag passed below that says they
    // come from more than one stream. Position and normal make 24 bytes a vertex.
    split[kShaderChannelVertex] = {data.GetChannelDataPtr(0), data.GetChannelStride(0)};
    split[kShaderChannelNormal] = {data.GetChannelDataPtr(1), data.GetChannelStride(1)};
    std::vector<UInt8> reference(24 * 7), flagged(24 * 7);
    TransformVerticesStrided(split, reference.data(), scaled, 7);
    TransformVertices(split, flagged.data(), scaled, 7, true);
    EXPECT_EQ(flagged, reference);
}

// The loop chosen once at a layout's first vertex transforms a run starting further on exactly as
// the strided loop does there, and it is the loop the run's own sources would choose.
TEST(VertexData, ALoopChosenForALayoutServesRunsFromAnyFirstVertex)
{
    VertexData data;
    // Nine vertices are a start of 5 plus a run of 4, so the later run ends exactly at the last
    // one.
    ASSERT_TRUE(data.Resize(9, kAll, kVertexStreamsDefault, GetVertexFormatTable(0)));
    float* floats = reinterpret_cast<float*>(data.GetDataPtr());
    for (UInt32 i = 0; i < data.GetDataSize() / 4; ++i)
        floats[i] = std::cos(float(i) * 0.29f) * 2.0f;
    Matrix4x4f matrix;
    matrix.SetTRS(Vector3f(4, 0, -1), Quaternionf(0.1f, 0.7f, 0.1f, 0.7f), Vector3f(1.5f, 1.5f, 1.5f));
    for (UInt32 mask = 1; mask <= kAll; mask += 2)
    {
        StridedVertexChannel first[kShaderChannelCount];
        StridedVertexChannel later[kShaderChannelCount];
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (mask & (1u << c))
            {
                first[c] = {data.GetChannelDataPtr(c), data.GetChannelStride(c)};
                // Five strides of 60 bytes put each channel 300 bytes further on. The stride and
                // the distances between channels stay the same, and so the choice of loop must
                // too.
                later[c] = {static_cast<const UInt8*>(first[c].data) + 5 * first[c].stride, first[c].stride};
            }
        const VertexTransformLoop chosen = ChooseVertexTransformLoop(first, false);
        const VertexTransformLoop own = ChooseVertexTransformLoop(later, false);
        // Two null kernels would also compare equal. This one set makes sure that a real kernel is
        // chosen at least once.
        if (mask == 0x3)
        {
            EXPECT_NE(chosen.kernel, nullptr) << "position and normal in one stream take a kernel";
        }
        EXPECT_EQ(chosen.kernel, own.kernel) << "channels 0x" << std::hex << mask;
        EXPECT_EQ(chosen.copyChannel, own.copyChannel) << "channels 0x" << std::hex << mask;
        // Measured on the first sources but valid for the later ones, which hold the same
        // channels.
        const UInt32 size = GetTransformedVertexSize(first);
        std::vector<UInt8> reference(size * 4 + 16, 0xCD);
        std::vector<UInt8> fast(size * 4 + 16, 0xCD);
        TransformVerticesStrided(later, reference.data(), matrix, 4);
        // The loop chosen at vertex 0 is given the sources at vertex 5: the choice must not have
        // kept any address from the first run.
        TransformVertices(chosen, later, fast.data(), matrix, 4);
        EXPECT_EQ(fast, reference) << "channels 0x" << std::hex << mask;
    }
}
