// The muscle clip blob: defaults, how its records are made through the transfer's allocator, and how
// static vectors, blob arrays and offset pointers are read.

#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace vorrant;
using vorrant::animation::ClipMuscleConstant;

namespace
{
// Hands out heap memory and records every call, in order.
class RecordingAllocator final : public memory::Allocator
{
public:
    // Frees with the same 16-byte alignment that Allocate passes to operator new; the aligned
    // forms of new and delete must agree. Blocks live until here, so a constant whose records came
    // from this allocator must not be read after it.
    ~RecordingAllocator()
    {
        for (void* block : m_Blocks)
            ::operator delete(block, std::align_val_t(16));
    }
    // Logs the request before looking at refuse, so a refused call still shows up in calls. The
    // log holds the alignment asked for, while the block itself is aligned to 16.
    void* Allocate(size_t size, size_t alignment) override
    {
        calls.push_back("allocate " + std::to_string(size) + " " + std::to_string(alignment));
        if (refuse)
            return nullptr;
        void* block = ::operator new(size, std::align_val_t(16));
        // Fills the block with a non-zero pattern, so a field that reads 0 afterwards was set by
        // whoever made the record and is not a leftover of fresh memory.
        std::memset(block, 0xCD, size);
        m_Blocks.push_back(block);
        return block;
    }
    // Does nothing on purpose of lifetime: m_Blocks owns the memory, and freeing here as well
    // would release a block twice.
    void Deallocate(void*) override {}
    // Writes one line in the form "record size count alignment type null|file line". The tests
    // compare these strings exactly, so a change of spacing or field order breaks their expected
    // lists.
    void RecordAllocation(size_t size, size_t count, size_t alignment, const char* typeName, const char* file, int line) override
    {
        calls.push_back("record " + std::to_string(size) + " " + std::to_string(count) + " " + std::to_string(alignment) + " " + typeName +
                        (file == nullptr ? " null " : " file ") + std::to_string(line));
    }

    std::vector<std::string> calls;
    bool refuse = false;

private:
    std::vector<void*> m_Blocks;
};

// Takes the constant by non-const reference because writing can change it: a null m_Clip is given
// a record from the allocator on the way, as the second test checks. The allocator reaches the
// transfer as the writer's user data, so it has to be set before Transfer.
std::vector<UInt8> Write(ClipMuscleConstant& constant, memory::Allocator& allocator)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer(0);
    writer.GetCache().InitWrite(cacher);
    writer.SetUserData(&allocator);
    writer.Transfer(constant, "m_MuscleClip");
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    return bytes;
}

// Returns the position at which reading ended. Tests compare it with the stream's size: equality
// shows that the fields were consumed to the last byte, even where stored counts differ from the
// capacity.
size_t Read(ClipMuscleConstant& constant, memory::Allocator& allocator, const std::vector<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader(0);
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    reader.SetUserData(&allocator);
    reader.Transfer(constant, "m_MuscleClip");
    return reader.GetCache().EndRead();
}

// Overwrites four bytes in place, lowest byte first: 0x40000000 becomes 00 00 00 40. The vector is
// not grown, so at + 4 must not pass its end.
void PutWord(std::vector<UInt8>& bytes, size_t at, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = UInt8(value >> (8 * i));
}

// The inverse of PutWord: the byte at `at` supplies the lowest eight bits. The same bound holds,
// with four readable bytes needed from `at`.
UInt32 GetWord(const std::vector<UInt8>& bytes, size_t at)
{
    UInt32 value = 0;
    for (int i = 0; i < 4; ++i)
        value |= UInt32(bytes[at + size_t(i)]) << (8 * i);
    return value;
}

// Stream offsets of a default constant: the pose is 816 bytes, five frames and a speed 256, the
// Clip 32, six floats 24; then the index array.
const size_t kClipAt = 816 + 256;
// 1072 + 32 + 24 = 1128, where the index array's four-byte count stands. A field added to the
// stream before it moves this offset and the ones built on it.
const size_t kIndexArrayAt = kClipAt + 32 + 24;
// Steps over the count and 134 four-byte indices: 1128 + 4 + 536 = 1668, the position of the
// additional curve array's count.
const size_t kAdditionalAt = kIndexArrayAt + 4 + 134 * 4;

TEST(MuscleClip, ANewConstantHasItsDefaults)
{
    ClipMuscleConstant constant;
    EXPECT_EQ(constant.m_StopTime, 1.0f);
    EXPECT_EQ(constant.m_StartTime, 0.0f);
    EXPECT_TRUE(constant.m_KeepOriginalPositionY);
    EXPECT_FALSE(constant.m_Mirror || constant.m_LoopBlend || constant.m_LoopBlendOrientation || constant.m_LoopBlendPositionY ||
                 constant.m_LoopBlendPositionXZ || constant.m_KeepOriginalOrientation || constant.m_KeepOriginalPositionXZ ||
                 constant.m_HeightFromFeet);
    // -1 marks an entry with no curve. Zero would not do, since it is a valid curve number.
    for (SInt32 index : constant.m_IndexArray.m_Data)
        EXPECT_EQ(index, -1);
    const math::xform identity;
    EXPECT_EQ(identity.q, math::float4(0, 0, 0, 1));
    EXPECT_EQ(identity.s, math::float4(1, 1, 1, 1));
    EXPECT_EQ(constant.m_StartX, identity);
    EXPECT_EQ(constant.m_MotionStopX, identity);
    EXPECT_EQ(constant.m_DeltaPose.m_RootX, identity);
    EXPECT_EQ(constant.m_DeltaPose.m_GoalArray[3].m_X, identity);
    EXPECT_EQ(constant.m_DeltaPose.m_GoalArray[3].m_WeightR, 0.0f);
    EXPECT_EQ(constant.m_DeltaPose.m_LookAtWeight, math::float4());
    EXPECT_EQ(constant.m_DeltaPose.m_DoFArray[51], 0.0f);
    EXPECT_EQ(constant.m_DeltaPose.m_RightHandPose.m_DoFArray[19], 0.0f);
    EXPECT_TRUE(constant.m_Clip.IsNull());
    EXPECT_EQ(constant.GetCurveCount(), 0u);
    EXPECT_EQ(constant.m_AdditionalCurveIndexArray.m_Count, 0u);
    const animation::ValueConstant value;
    EXPECT_EQ(value.m_Type, 6u);
    EXPECT_EQ(sizeof(OffsetPtr<animation::Clip>), 16u);
}

TEST(MuscleClip, EveryRecordIsRecordedBeforeItIsMade)
{
    RecordingAllocator allocator;
    ClipMuscleConstant constant;
    const std::vector<UInt8> bytes = Write(constant, allocator);
    // The Clip and its binding table, each recorded first; the arrays are empty.
    const size_t clipSize = sizeof(animation::Clip);
    const size_t tableSize = sizeof(animation::ValueArrayConstant);
    // The whole list is compared, so order and number of calls both matter: one record line
    // directly before its allocate line, the Clip ahead of the table it points to, and no call for
    // an empty array.
    EXPECT_EQ(allocator.calls, (std::vector<std::string>{
                                   "record " + std::to_string(clipSize) + " 1 8 unknow null 0",
                                   "allocate " + std::to_string(clipSize) + " 8",
                                   "record " + std::to_string(tableSize) + " 1 8 unknow null 0",
                                   "allocate " + std::to_string(tableSize) + " 8",
                               }));
    ASSERT_FALSE(constant.m_Clip.IsNull());
    animation::Clip* clip = constant.m_Clip.Get();
    // The block was filled with 0xCD, so these zeros prove that the new records were initialised.
    EXPECT_EQ(clip->m_StreamedClip.curveCount, 0u);
    EXPECT_EQ(clip->m_DenseClip.m_SampleRate, 0.0f);
    EXPECT_EQ(clip->m_Binding.Get()->m_ValueArray.m_Count, 0u);
    EXPECT_EQ(constant.m_Clip.GetResolved(), clip);

    // Reading reuses the Clip and its table, and makes each stored array.
    std::vector<UInt8> stored = bytes;
    // The last of the Clip's eight words, at 1072 + 28 = 1100, is the count of the binding table's
    // values; it is 0 in the written stream.
    const size_t bindingCountAt = kClipAt + 28;
    // Builds a longer stream by splicing: the bytes before the count, then a count of 2 with two
    // records of four words, then the rest. The first record is 11, 22, 33, 44 and the second 55,
    // 66, 77, 88.
    std::vector<UInt8> withValues(stored.begin(), stored.begin() + ptrdiff_t(bindingCountAt));
    const UInt32 values[] = {2, 11, 22, 33, 44, 55, 66, 77, 88};
    // Stores a value as one low byte and three zeros, which is right only for values below 256.
    for (UInt32 v : values)
        withValues.insert(withValues.end(), {UInt8(v), 0, 0, 0});
    // The extra 4 skips the old zero count, which the new one replaces. The stream grows by 32
    // bytes in total.
    withValues.insert(withValues.end(), stored.begin() + ptrdiff_t(bindingCountAt + 4), stored.end());
    allocator.calls.clear();
    EXPECT_EQ(Read(constant, allocator, withValues), withValues.size());
    EXPECT_EQ(constant.m_Clip.Get(), clip);
    // Two values of 16 bytes make one request of 32. No line for the Clip or the table may appear,
    // since both exist from the write and are reused.
    EXPECT_EQ(allocator.calls, (std::vector<std::string>{"record 32 2 4 unknow null 0", "allocate 32 4"}));
    animation::ValueArrayConstant* table = clip->m_Binding.Get();
    ASSERT_EQ(table->m_ValueArray.m_Count, 2u);
    EXPECT_EQ(table->m_ValueArray[1].m_ID, 55u);
    EXPECT_EQ(table->m_ValueArray[1].m_Index, 88u);
}

TEST(MuscleClip, StoredCountsOfStaticVectorsAndArraysAreHonouredAndBounded)
{
    RecordingAllocator allocator;
    ClipMuscleConstant constant;
    std::vector<UInt8> bytes = Write(constant, allocator);
    // Checks the computed offset against real bytes before the streams below are cut there. A
    // wrong offset stops the test here instead of producing confusing failures later.
    ASSERT_EQ(GetWord(bytes, kIndexArrayAt), 134u);

    // A count of 10 replaces the first ten indices only.
    std::vector<UInt8> ten(bytes.begin(), bytes.begin() + ptrdiff_t(kIndexArrayAt));
    ten.insert(ten.end(), {10, 0, 0, 0});
    for (SInt32 i = 0; i < 10; ++i)
        ten.insert(ten.end(), {UInt8(i), 0, 0, 0});
    // Resumes at the old stream's additional array, leaving out its count and all 134 old indices.
    ten.insert(ten.end(), bytes.begin() + ptrdiff_t(kAdditionalAt), bytes.end());
    ClipMuscleConstant read;
    EXPECT_EQ(Read(read, allocator, ten), ten.size());
    EXPECT_EQ(read.m_IndexArray[9], 9);
    EXPECT_EQ(read.m_IndexArray[10], -1);
    EXPECT_EQ(read.m_IndexArray[133], -1);
    EXPECT_TRUE(read.m_KeepOriginalPositionY);

    // More than the capacity: the surplus is read and dropped, later fields stay in place.
    std::vector<UInt8> more(bytes.begin(), bytes.begin() + ptrdiff_t(kIndexArrayAt));
    // Two more than the capacity of 134. Values 134 and 135 have no place to go, but their eight
    // bytes must still be consumed or the following count would be read from them.
    more.insert(more.end(), {136, 0, 0, 0});
    for (SInt32 i = 0; i < 136; ++i)
        more.insert(more.end(), {UInt8(i), 0, 0, 0});
    more.insert(more.end(), {2, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0}); // two additional indices
    more.insert(more.end(), bytes.begin() + ptrdiff_t(kAdditionalAt + 4), bytes.end());
    // The nine one-byte flags end the stream and take 12 bytes once rounded up to a multiple of
    // four, so the first lies 12 bytes from the end.
    more[more.size() - 12] = 1; // m_Mirror, the first of the nine flags
    ClipMuscleConstant surplus;
    EXPECT_EQ(Read(surplus, allocator, more), more.size());
    EXPECT_EQ(surplus.m_IndexArray[133], 133);
    ASSERT_EQ(surplus.m_AdditionalCurveIndexArray.m_Count, 2u);
    EXPECT_EQ(surplus.m_AdditionalCurveIndexArray[1], 9);
    EXPECT_TRUE(surplus.m_Mirror);
    EXPECT_TRUE(surplus.m_KeepOriginalPositionY);

    // An array count past the stream reads as empty and allocates nothing.
    std::vector<UInt8> huge = bytes;
    PutWord(huge, kAdditionalAt, 0x40000000);
    allocator.calls.clear();
    ClipMuscleConstant bounded;
    {
        // Scoped to this one read, so the messages it holds come from the oversized count.
        LogRecorder log;
        Read(bounded, allocator, huge);
        EXPECT_FALSE(log.Messages().empty());
    }
    EXPECT_EQ(bounded.m_AdditionalCurveIndexArray.m_Count, 0u);
    // 0x40000000 is 1073741824 in decimal, the form in which RecordAllocation would have logged
    // the count.
    for (const std::string& call : allocator.calls)
        EXPECT_EQ(call.find("1073741824"), std::string::npos) << call;

    // A refusing allocator: the fields after the arrays still read in place.
    RecordingAllocator refusing;
    refusing.refuse = true;
    ClipMuscleConstant unplaced;
    // The stream position must advance past elements that got no memory. The array reads as empty
    // and the Clip stays null, while the static index array, which lives inside the constant, is
    // filled as usual.
    EXPECT_EQ(Read(unplaced, refusing, more), more.size());
    EXPECT_EQ(unplaced.m_AdditionalCurveIndexArray.m_Count, 0u);
    EXPECT_TRUE(unplaced.m_Clip.IsNull());
    EXPECT_EQ(unplaced.m_IndexArray[133], 133);
}

TEST(MuscleClip, OffsetPointersSpanBlocksFarApart)
{
    // Two records more than 4 GiB apart in address space still find each other.
    struct Holder
    {
        OffsetPtr<int> pointer;
    };
    // One address on the stack and one on the heap give a distance that does not fit in 32 bits,
    // so an offset cut to that width would miss the target.
    int target = 5;
    Holder* holder = new Holder;
    const intptr_t distance = reinterpret_cast<intptr_t>(&target) - reinterpret_cast<intptr_t>(holder);
    EXPECT_GT(distance > 0 ? distance : -distance, intptr_t(1) << 32) << "the stack and the heap lie far apart here";
    holder->pointer.Set(&target);
    EXPECT_EQ(*holder->pointer.Get(), 5);
    // The offset counts from the pointer member's own address, so its value is tied to where that
    // member stands in memory.
    EXPECT_EQ(holder->pointer.GetOffset(), reinterpret_cast<intptr_t>(&target) - reinterpret_cast<intptr_t>(&holder->pointer));
    holder->pointer.Set(nullptr);
    EXPECT_TRUE(holder->pointer.IsNull());
    EXPECT_EQ(holder->pointer.Get(), nullptr);
    delete holder;
}
} // namespace
