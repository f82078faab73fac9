/*
 * Checks the exact bytes BlobWriter produces for structures, pointers and arrays. A structure's
 * Transfer method lists its fields, WriteBlob runs a root value through a writer into a fresh byte
 * vector, and the tests read that vector at computed positions. A pointer is stored as the
 * distance from the pointer field itself to the block where its target was written. The target
 * platform decides how wide that distance is and whether a debug word follows it, so the same
 * structure has a different size for different targets.
 */
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace
{
struct Leaf
{
    UInt32 value = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

// Takes 4 + 4 + 4 = 12 bytes in memory form, 8 on the plain platform and 4 + 8 = 12 with 64-bit
// offsets.
struct Node
{
    UInt32 value = 0;
    Leaf* leaf = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.TransferPointer(leaf, "leaf");
    }
};

// A null pointer, then a structure held by value.
struct NodeWithInline
{
    UInt32 value = 0;
    Leaf* none = nullptr;
    Leaf inlined;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.TransferPointer(none, "none");
        transfer.Transfer(inlined, "inlined");
    }
};

// The 16-byte alignment of the type carries over to the blob: a block for it has to start at a
// multiple of 16.
struct alignas(16) Vector
{
    float x = 0, y = 0, z = 0, w = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};

// Three words and a pointer make 20 bytes in memory form, which is not a multiple of 16, so an
// aligned block after it needs a gap.
struct Holder
{
    UInt32 a = 0, b = 0, c = 0;
    Vector* vector = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(c, "c");
        transfer.TransferPointer(vector, "vector");
    }
};

// The one-byte flag is followed by a word, so three padding bytes bring count to position 4.
struct List
{
    UInt8 flag = 0;
    UInt32 count = 0;
    Node* nodes = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        transfer.Transfer(count, "count");
        // The length comes from the count field; the array stores no length of its own.
        transfer.TransferArray(nodes, count, "nodes");
    }
};

// Fields that do not fill a multiple of 4, and an 8-byte field.
struct Small
{
    UInt16 a = 0;
    UInt8 b = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// The 8-byte field needs a multiple of 8, so 4 bytes of gap follow a and an element takes 16
// bytes.
struct Wide
{
    UInt32 a = 0;
    UInt64 b = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

// Lets one test run the same count and pointer layout over element types of different size and
// alignment.
template<class Element>
struct Array
{
    UInt32 count = 0;
    Element* elements = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.TransferArray(elements, count, "elements");
    }
};

// Writes one field more than its size in the target layout says.
struct Overrunning
{
    UInt32 value = 7;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        // The second write happens for BlobWriter alone. Any other transfer function that visits
        // the fields, such as one that measures them, sees a single 4-byte value.
        if constexpr (std::is_same<TransferFunction, BlobWriter>::value)
            transfer.Transfer(value, "again");
    }
};

// The block of second directly follows the block of first, so an extra word written by first would
// land on it.
struct OverrunningHolder
{
    Overrunning* first = nullptr;
    Leaf* second = nullptr;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPointer(first, "first");
        transfer.TransferPointer(second, "second");
    }
};

const int kInMemory = -2;
const int kPlainPlatform = 9;
const int kSixtyFourBitPlatform = 19;

// Builds the word from single bytes, so the result does not depend on the byte order of the
// machine running the test. Four bytes must exist from the given position, hence the size checks
// before it is used.
UInt32 LittleEndianAt(const std::vector<UInt8>& blob, size_t at)
{
    return UInt32(blob[at]) | UInt32(blob[at + 1]) << 8 | UInt32(blob[at + 2]) << 16 | UInt32(blob[at + 3]) << 24;
}

// The range must lie inside the blob; nothing here checks it.
std::vector<UInt8> BytesAt(const std::vector<UInt8>& blob, size_t at, size_t count)
{
    return std::vector<UInt8>(blob.begin() + long(at), blob.begin() + long(at + count));
}

template<class T>
std::vector<UInt8> WriteBlob(T& root, UInt32 flags, int targetPlatform)
{
    std::vector<UInt8> blob;
    BlobWriter writer(blob, flags, targetPlatform);
    writer.Transfer(root, "Base");
    return blob;
}
} // namespace

TEST(BlobWriter, PointerStoresTheDistanceToItsTargetBlock)
{
    Leaf leaf;
    leaf.value = 0x11223344;
    Node node;
    node.value = 5;
    node.leaf = &leaf;

    // In-memory blobs: value 4, offset 4, debug word 4, then the leaf's block.
    const std::vector<UInt8> blob = WriteBlob(node, 0, kInMemory);
    ASSERT_EQ(blob.size(), 16u);
    EXPECT_EQ(LittleEndianAt(blob, 0), 5u);
    // The pointer field is at 4 and the leaf's block at 12, so the stored distance is 8.
    EXPECT_EQ(LittleEndianAt(blob, 4), 8u);
    EXPECT_EQ(LittleEndianAt(blob, 8), 0u);
    EXPECT_EQ(LittleEndianAt(blob, 12), 0x11223344u);

    // Other targets have no debug word.
    const std::vector<UInt8> plain = WriteBlob(node, 0, kPlainPlatform);
    ASSERT_EQ(plain.size(), 12u);
    EXPECT_EQ(LittleEndianAt(plain, 4), 4u);
    EXPECT_EQ(LittleEndianAt(plain, 8), 0x11223344u);
}

TEST(BlobWriter, NullPointerReservesNothingAndTheNextStructureStaysInTheBlock)
{
    NodeWithInline node;
    node.value = 1;
    node.inlined.value = 9;
    const std::vector<UInt8> blob = WriteBlob(node, 0, kInMemory);
    ASSERT_EQ(blob.size(), 16u);
    // Both the offset and the debug word are zero for a null pointer.
    EXPECT_EQ(BytesAt(blob, 4, 8), std::vector<UInt8>(8, 0));
    // Directly after the pointer's 8 bytes: the null target took no room, and a structure held by
    // value gets no block of its own.
    EXPECT_EQ(LittleEndianAt(blob, 12), 9u);
}

TEST(BlobWriter, AlignedTargetBlocksStartAfterAZeroGap)
{
    Vector vector;
    vector.x = 1.0f;
    Holder holder;
    holder.a = holder.b = holder.c = 0xFFFFFFFF;
    holder.vector = &vector;

    // The holder takes 20 bytes; the vector's block starts at 32.
    const std::vector<UInt8> blob = WriteBlob(holder, 0, kInMemory);
    ASSERT_EQ(blob.size(), 48u);
    EXPECT_EQ(LittleEndianAt(blob, 12), 32u - 12u);
    // Bytes 16 to 19 are the debug word and 20 to 31 the gap up to the next multiple of 16.
    EXPECT_EQ(BytesAt(blob, 16, 16), std::vector<UInt8>(16, 0));
    // The bit pattern of 1.0f.
    EXPECT_EQ(LittleEndianAt(blob, 32), 0x3F800000u);

    // Reserving never keeps old bytes in a gap or block.
    std::vector<UInt8> grown(20, 0xEE);
    BlobWriter writer(grown, 0, kInMemory);
    // Starting from 20 bytes, the block is moved up to 32 and takes 8 more, which gives 40.
    writer.ReserveBlock(8, nullptr, 16);
    ASSERT_EQ(grown.size(), 40u);
    EXPECT_EQ(BytesAt(grown, 0, 20), std::vector<UInt8>(20, 0xEE));
    EXPECT_EQ(BytesAt(grown, 20, 20), std::vector<UInt8>(20, 0));
}

TEST(BlobWriter, ArraysGoIntoOneBlockWithTheirTargetsAfterIt)
{
    Leaf leaves[2];
    leaves[0].value = 100;
    leaves[1].value = 200;
    Node nodes[3];
    for (UInt32 i = 0; i < 3; ++i)
        nodes[i].value = i + 1;
    nodes[0].leaf = &leaves[0];
    nodes[2].leaf = &leaves[1];
    List list;
    list.flag = 1;
    list.count = 3;
    list.nodes = nodes;

    // List: flag, count at 4, pointer at 8. Nodes at 16, 12 bytes each; the first leaf follows the
    // node array, the second follows the first.
    const std::vector<UInt8> blob = WriteBlob(list, 0, kInMemory);
    ASSERT_EQ(blob.size(), 16u + 36u + 8u);
    EXPECT_EQ(BytesAt(blob, 0, 4), (std::vector<UInt8>{1, 0, 0, 0}));
    EXPECT_EQ(LittleEndianAt(blob, 4), 3u);
    EXPECT_EQ(LittleEndianAt(blob, 8), 16u - 8u);
    for (UInt32 i = 0; i < 3; ++i)
        EXPECT_EQ(LittleEndianAt(blob, 16 + 12 * i), i + 1) << i;
    // The nodes start at 16, 28 and 40, and their pointers lie 4 bytes in, at 20, 32 and 44. The
    // leaves are at 52 and 56.
    EXPECT_EQ(LittleEndianAt(blob, 20), 52u - 20u);
    // The middle node has no leaf, and nothing is reserved for it between the other two.
    EXPECT_EQ(LittleEndianAt(blob, 32), 0u);
    EXPECT_EQ(LittleEndianAt(blob, 44), 56u - 44u);
    EXPECT_EQ(LittleEndianAt(blob, 52), 100u);
    EXPECT_EQ(LittleEndianAt(blob, 56), 200u);

    // An empty array is a null pointer.
    list.count = 0;
    const std::vector<UInt8> empty = WriteBlob(list, 0, kInMemory);
    ASSERT_EQ(empty.size(), 16u);
    EXPECT_EQ(BytesAt(empty, 8, 8), std::vector<UInt8>(8, 0));
}

TEST(BlobWriter, ArrayElementsKeepOneStrideWhateverTheirFields)
{
    Small small[3] = {{1, 2}, {3, 4}, {5, 6}};
    Array<Small> smallArray;
    smallArray.count = 3;
    smallArray.elements = small;
    // Count and pointer (8 bytes), then 3 elements of 4 bytes (3 used).
    const std::vector<UInt8> smallBlob = WriteBlob(smallArray, 0, kPlainPlatform);
    // The elements start at 8, and the pointer field at 4 holds the distance 4. Each element has 3
    // used bytes and one zero byte, so the next 16-bit field stays aligned.
    EXPECT_EQ(smallBlob, (std::vector<UInt8>{3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}));

    Wide wide[2] = {{1, 0x0102030405060708ull}, {2, 9}};
    Array<Wide> wideArray;
    wideArray.count = 2;
    wideArray.elements = wide;
    // 16-byte elements starting at a multiple of 8: a, a gap, then b.
    const std::vector<UInt8> wideBlob = WriteBlob(wideArray, 0, kPlainPlatform);
    // The first element is at 8 with b at 16, the second at 24 with b at 32.
    ASSERT_EQ(wideBlob.size(), 8u + 32u);
    EXPECT_EQ(LittleEndianAt(wideBlob, 8), 1u);
    EXPECT_EQ(BytesAt(wideBlob, 16, 8), (std::vector<UInt8>{8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(LittleEndianAt(wideBlob, 24), 2u);
    EXPECT_EQ(LittleEndianAt(wideBlob, 32), 9u);
}

TEST(BlobWriter, SwappedTargetsGetEveryWordInTheOtherByteOrder)
{
    Leaf leaf;
    leaf.value = 1;
    Node node;
    node.value = 1;
    node.leaf = &leaf;

    // The swap covers offsets as well as values. In the first row the leaf is at 12 and the
    // pointer at 4, so the distance 8 appears as 0, 0, 0, 8.
    struct Case { int platform; std::vector<UInt8> expected; };
    const Case cases[] = {
        {kInMemory, {0, 0, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1}},
        {kPlainPlatform, {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 0, 1}},
        // 64-bit offsets: one big-endian 64-bit distance.
        {kSixtyFourBitPlatform, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteBlob(node, TransferFlagSwapEndian, c.platform), c.expected) << c.platform;

    // Unswapped 64-bit offsets: the low word first.
    EXPECT_EQ(WriteBlob(node, 0, kSixtyFourBitPlatform),
              (std::vector<UInt8>{1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));
}

TEST(BlobWriter, StructureWritingPastItsSizeLeavesTheNextBlockIntact)
{
    Overrunning first;
    Leaf second;
    second.value = 0xABCD;
    OverrunningHolder holder;
    holder.first = &first;
    holder.second = &second;

    // Has to exist before the write to receive the message.
    LogRecorder log;
    const std::vector<UInt8> blob = WriteBlob(holder, 0, kPlainPlatform);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Blob structure writes past its block"});
    // Holder 8 bytes, the 4-byte block of first, then second.
    ASSERT_EQ(blob.size(), 16u);
    EXPECT_EQ(LittleEndianAt(blob, 8), 7u);
    // Still the value of second, not the extra 7, and the blob has not grown beyond 8 + 4 + 4
    // bytes.
    EXPECT_EQ(LittleEndianAt(blob, 12), 0xABCDu);
}
