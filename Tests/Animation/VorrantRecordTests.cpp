// The animation runtime's blob records: offset pointers, the engine adapter, the record table's
// create operations and defaults, the stream rules of fixed arrays, shared counts, bool arrays and
// missing records, and the human model's tables and defaults.

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Animation/IlvarVorrantAllocator.h"
#include "Runtime/Animation/vorrant/animation/AvatarConstant.h"
#include "Runtime/Animation/vorrant/animation/ControllerConstant.h"
#include "Runtime/Serialize/MemoryCacher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vorrant;

namespace
{
// Hands out heap memory (0xCD-filled) and records every call, in order.
class RecordingAllocator final : public memory::Allocator
{
public:
    // Blocks came from the aligned operator new, so they must go back through the delete with the
    // same alignment. Records created from this allocator die here, without destructors being run
    // on them.
    ~RecordingAllocator()
    {
        for (void* block : m_Blocks)
            ::operator delete(block, std::align_val_t(16));
    }
    void* Allocate(size_t size, size_t alignment) override
    {
        // Logs the alignment the caller asked for, not the one used. The block itself is
        // 16-aligned, so a request above 16 would be logged but not honoured.
        calls.push_back("allocate " + std::to_string(size) + " " + std::to_string(alignment));
        void* block = ::operator new(size, std::align_val_t(16));
        // The pattern makes a field that a create forgets to set show up as garbage, where fresh
        // zeroed memory could pass for a default.
        std::memset(block, 0xCD, size);
        m_Blocks.push_back(block);
        return block;
    }
    // Does nothing because m_Blocks still holds the pointer, and the destructor would otherwise
    // delete it a second time.
    void Deallocate(void*) override {}
    void RecordAllocation(size_t size, size_t count, size_t alignment, const char* typeName, const char* file, int line) override
    {
        // The first number is the total byte size, not the element size: an array of three bools
        // logs "record 3 3 1 unknow null 0". The null or file word shows only whether a file name
        // was passed.
        calls.push_back("record " + std::to_string(size) + " " + std::to_string(count) + " " + std::to_string(alignment) + " " + typeName +
                        (file == nullptr ? " null " : " file ") + std::to_string(line));
    }

    std::vector<std::string> calls;

private:
    std::vector<void*> m_Blocks;
};

// Takes the record by non-const reference because writing can change it: missing sub-records are
// created from the allocator given as user data and attached. That allocator must therefore
// outlive the record.
template<class T>
std::vector<UInt8> Write(T& record, memory::Allocator& allocator)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer(0);
    writer.GetCache().InitWrite(cacher);
    writer.SetUserData(&allocator);
    writer.Transfer(record, "record");
    // The write has to be completed before the bytes are used. EXPECT rather than ASSERT, since a
    // gtest ASSERT returns void and cannot stand in a function that returns a value.
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    return bytes;
}

// Returns the position where reading ended. Callers compare it with bytes.size() to prove that the
// record consumed the stream exactly, with nothing skipped or left over. Arrays met on the way are
// allocated from the given allocator.
template<class T>
size_t Read(T& record, memory::Allocator& allocator, const std::vector<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader(0);
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    reader.SetUserData(&allocator);
    reader.Transfer(record, "record");
    return reader.GetCache().EndRead();
}

// Low byte first, whatever the host's byte order: 30 becomes 1E 00 00 00.
void PutWord(std::vector<UInt8>& bytes, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(UInt8(value >> (8 * i)));
}

bool IsIdentity(const math::xform& x)
{
    return x == math::xform();
}

// Pointer and target share one object, so a byte copy moves both and the distance between them
// stays the same. The pointer must remain the first member, because the test expects its offset to
// equal offsetof(Holder, value).
struct Holder
{
    OffsetPtr<int> pointer;
    int value = 5;
};
} // namespace

TEST(VorrantBlob, OffsetPointersAreSelfRelativeAndSurviveAWholeCopy)
{
    Holder holder;
    EXPECT_TRUE(holder.pointer.IsNull());
    EXPECT_EQ(holder.pointer.Get(), nullptr);
    holder.pointer.Set(&holder.value);
    EXPECT_EQ(holder.pointer.GetOffset(), intptr_t(offsetof(Holder, value)));
    holder.pointer.Set(nullptr);
    // Null is stored as offset 0, which means an offset pointer can never refer to its own
    // address.
    EXPECT_EQ(holder.pointer.GetOffset(), 0);

    // A blob copied byte for byte points into the copy.
    alignas(16) unsigned char blob[sizeof(Holder)];
    alignas(16) unsigned char copy[sizeof(Holder)];
    Holder* original = new (blob) Holder();
    original->pointer.Set(&original->value);
    std::memcpy(copy, blob, sizeof blob);
    Holder* moved = reinterpret_cast<Holder*>(copy);
    // Get adds the copied offset to the address of the pointer it is called on, so the same bytes
    // now lead to the copy's value.
    EXPECT_EQ(moved->pointer.Get(), &moved->value);

    // Reading stores nothing; the after-load pass stores the target.
    moved->pointer.Set(nullptr);
    // Copies again after the Set above, bringing back both the offset and the resolved address
    // that Set stored in the original.
    std::memcpy(copy, blob, sizeof blob);
    // The resolved address is an absolute one, so after a byte copy it still names the original's
    // value until it is refreshed.
    EXPECT_EQ(moved->pointer.GetResolved(), &original->value);
    (void)moved->pointer.Get();
    EXPECT_EQ(moved->pointer.GetResolved(), &original->value);
    // Recomputes the stored address from the offset. Without this pass, code that uses GetResolved
    // on a moved blob would keep reading the old memory.
    moved->pointer.RefreshResolved();
    EXPECT_EQ(moved->pointer.GetResolved(), &moved->value);
}

TEST(VorrantBlob, AlignRoundsUpToThePowerOfTwo)
{
    IlvarVorrantAllocator allocator(kMemAnimation);
    // These addresses are only rounded, never dereferenced, so they need not be mapped.
    for (uintptr_t address : {uintptr_t(0x1000), uintptr_t(0x1001), uintptr_t(0x100F), uintptr_t(0x1010)})
    {
        // Adding 15 and clearing the low four bits leaves aligned addresses alone: 0x1000 stays
        // 0x1000, while 0x1001 and 0x100F both become 0x1010.
        const uintptr_t expected = (address + 15) & ~uintptr_t(15);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.Align(reinterpret_cast<void*>(address), 16)), expected) << address;
    }
}

TEST(VorrantBlob, TheEngineAdapterAlignsKeepsTheWholePointerAndIgnoresNull)
{
    IlvarVorrantAllocator allocator(kMemAnimation);
    allocator.Deallocate(nullptr);
    // The total covers the whole memory manager, so the comparison at the end holds only if
    // nothing else allocates or frees through it in between.
    const size_t before = GetMemoryManager().GetTotalAllocatedMemory();
    std::vector<void*> blocks;
    // Sixteen blocks are alive together, with alignments both below and above their sizes, so
    // padding is needed in some cases and not in others.
    for (size_t alignment : {size_t(1), size_t(4), size_t(16), size_t(64)})
    {
        for (size_t size : {size_t(1), size_t(3), size_t(48), size_t(1000)})
        {
            char* block = static_cast<char*>(allocator.Allocate(size, alignment));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;
            // Writes every byte the caller may use. If the adapter kept the data it needs for
            // freeing inside that range, the Deallocate calls below would find it overwritten.
            std::memset(block, 0x5A, size);
            blocks.push_back(block);
        }
    }
    // Every block goes back whole (the memory manager frees exactly what it handed out).
    for (void* block : blocks)
        allocator.Deallocate(block);
    EXPECT_EQ(GetMemoryManager().GetTotalAllocatedMemory(), before);
}

// Each create is announced ("unknow", no file, line 0) just before its allocation and leaves the
// table's defaults.
TEST(VorrantBlob, RecordTableCreatesAnnounceThenAllocateAndSetTheirDefaults)
{
    struct Row
    {
        const char* name;
        std::function<void(RecordingAllocator&)> check;
    };
    // Compares the complete call list, so it must follow exactly one create on a fresh allocator,
    // or one made after calls.clear(). The size is the total for all elements, and the order
    // proves that the announcement comes first.
    auto created = [](RecordingAllocator& allocator, size_t size, size_t alignment, size_t count = 1) {
        const std::string a = std::to_string(alignment);
        EXPECT_EQ(allocator.calls, (std::vector<std::string>{"record " + std::to_string(size) + " " + std::to_string(count) + " " + a +
                                                                  " unknow null 0",
                                                              "allocate " + std::to_string(size) + " " + a}));
    };
    // Records holding pointer-width offsets are at least pointer-aligned on this host.
    const size_t word = alignof(intptr_t);
    // The lambdas capture locals by reference, so the rows can only be run inside this test body.
    const Row rows[] = {
        {"AvatarConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<animation::AvatarConstant>(a, 16);
             created(a, sizeof *r, 16);
             EXPECT_TRUE(r->m_Skeleton.IsNull() && r->m_SkeletonPose.IsNull() && r->m_Human.IsNull());
             EXPECT_EQ(r->m_HumanSkeletonIndexArray.m_Count, 0u);
             EXPECT_EQ(r->m_RootMotionBoneIndex, -1);
             EXPECT_TRUE(IsIdentity(r->m_RootMotionBoneX));
         }},
        {"Node", [&](RecordingAllocator& a) {
             auto* r = CreateBlobArray<skeleton::Node>(a, 2, 4);
             created(a, 2 * sizeof *r, 4, 2);
             // Looks at the second element to show that defaults are set on the whole array and
             // not just on its start.
             EXPECT_EQ(r[1].m_ParentId, -1);
             EXPECT_EQ(r[1].m_AxesId, -1);
         }},
        {"Axes", [&](RecordingAllocator& a) {
             auto* r = CreateBlobArray<skeleton::Axes>(a, 1, 16);
             created(a, sizeof *r, 16);
             EXPECT_EQ(r->m_PreQ, math::float4(0, 0, 0, 1));
             EXPECT_EQ(r->m_PostQ, math::float4(0, 0, 0, 1));
             EXPECT_EQ(r->m_Sgn, math::float4(1, 1, 1, 1));
             // The default minimum of 1 lies above the default maximum of -1, so an untouched
             // limit is an inverted range that contains no value.
             EXPECT_EQ(r->m_Limit.m_Min, math::float4(1, 1, 1, 1));
             EXPECT_EQ(r->m_Limit.m_Max, math::float4(-1, -1, -1, -1));
             EXPECT_EQ(r->m_Length, 1.0f);
             EXPECT_EQ(r->m_Type, 3u);
         }},
        {"Skeleton", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<skeleton::Skeleton>(a, 4);
             // Alignment 4 was requested, but the record holds pointer-width offsets, so the
             // create raises it to the type's own: 8 on a 64-bit host. Node and Hand keep the
             // requested 4.
             created(a, sizeof *r, word);
             EXPECT_EQ(r->m_Node.m_Count, 0u);
             EXPECT_TRUE(r->m_ID.IsNull() && r->m_AxesArray.m_Data.IsNull());
         }},
        {"SkeletonPose and xform", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<skeleton::SkeletonPose>(a, 16);
             EXPECT_EQ(r->m_X.m_Count, 0u);
             // Drops the two entries left by the pose, otherwise the check on the xform array
             // would see four calls.
             a.calls.clear();
             auto* x = CreateBlobArray<math::xform>(a, 3, 16);
             created(a, 3 * sizeof(math::xform), 16, 3);
             EXPECT_TRUE(IsIdentity(x[2]));
         }},
        {"Human", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<human::Human>(a, 16);
             created(a, sizeof *r, 16);
             EXPECT_TRUE(r->m_Skeleton.IsNull() && r->m_LeftHand.IsNull() && r->m_RightHand.IsNull());
             EXPECT_EQ(r->m_Handles.m_Count + r->m_ColliderArray.m_Count, 0u);
             for (UInt32 bone = 0; bone < 24; ++bone)
             {
                 EXPECT_EQ(r->m_HumanBoneIndex[bone], -1);
                 EXPECT_EQ(r->m_ColliderIndex[bone], -1);
             }
             // The shares are already divided by the total, so bone 8 has 24 / 82.5, about 0.291.
             // The compare is approximate because the division rounds; the defaults below are
             // plain literals and compare exactly.
             EXPECT_FLOAT_EQ(r->m_HumanBoneMass[8], 24.0f / 82.5f);
             EXPECT_EQ(r->m_Scale, 1.0f);
             EXPECT_EQ(r->m_ArmTwist, 0.5f);
             EXPECT_EQ(r->m_ForeArmTwist, 0.5f);
             EXPECT_EQ(r->m_UpperLegTwist, 0.5f);
             EXPECT_EQ(r->m_LegTwist, 0.5f);
             EXPECT_EQ(r->m_ArmStretch, 0.05f);
             EXPECT_EQ(r->m_LegStretch, 0.05f);
             EXPECT_EQ(r->m_FeetSpacing, 0.0f);
             EXPECT_FALSE(r->m_HasLeftHand || r->m_HasRightHand);
         }},
        {"Hand", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<human::Hand>(a, 4);
             created(a, sizeof *r, 4);
             for (UInt32 i = 0; i < 15; ++i)
                 EXPECT_EQ(r->m_HandBoneIndex[i], -1);
         }},
        {"Handle and Collider", [&](RecordingAllocator& a) {
             auto* h = CreateBlobArray<human::Handle>(a, 1, 16);
             EXPECT_TRUE(IsIdentity(h->m_X));
             // Unsigned indices and IDs use all bits set for "none", the counterpart of the -1 in
             // the signed bone indices. Zero is a valid index and must not be read as unset.
             EXPECT_EQ(h->m_ParentHumanIndex, ~0u);
             EXPECT_EQ(h->m_ID, ~0u);
             auto* c = CreateBlobArray<human::Collider>(a, 1, 16);
             EXPECT_TRUE(IsIdentity(c->m_X));
             EXPECT_EQ(c->m_Type, 1u);
         }},
        {"ControllerConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<animation::ControllerConstant>(a, 4);
             created(a, sizeof *r, word);
             EXPECT_EQ(r->m_HumanLayerArray.m_Count + r->m_StateMachineArray.m_Count, 0u);
             EXPECT_TRUE(r->m_Values.IsNull() && r->m_DefaultValues.IsNull());
         }},
        {"HumanLayerConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<animation::HumanLayerConstant>(a, 4);
             // The OR is zero only if both mask words are, so a new layer starts with no body part
             // selected.
             EXPECT_EQ(r->m_BodyMask.word0 | r->m_BodyMask.word1, 0u);
             EXPECT_TRUE(r->m_SkeletonMask.IsNull());
             EXPECT_EQ(r->m_LayerBlendingMode, 0);
             EXPECT_TRUE(r->m_IKPass);
         }},
        {"StateConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<statemachine::StateConstant>(a, 4);
             created(a, sizeof *r, word);
             EXPECT_EQ(r->m_Speed, 1.0f);
             EXPECT_TRUE(r->m_IKOnFeet);
             EXPECT_FALSE(r->m_Loop || r->m_Mirror);
             EXPECT_EQ(r->m_ID + r->m_TagID + r->m_TransitionConstantArray.m_Count, 0u);
         }},
        {"TransitionConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<statemachine::TransitionConstant>(a, 4);
             EXPECT_TRUE(r->m_Atomic);
             EXPECT_EQ(r->m_DestinationState, 0u);
             EXPECT_EQ(r->m_TransitionDuration, 0.0f);
         }},
        {"ConditionConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<statemachine::ConditionConstant>(a, 4);
             created(a, sizeof *r, 4);
             EXPECT_EQ(r->m_ConditionMode, 1u);
             EXPECT_EQ(r->m_EventID, 0u);
             EXPECT_EQ(r->m_EventThreshold + r->m_ExitTime, 0.0f);
         }},
        {"BlendTreeNodeConstant", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<animation::BlendTreeNodeConstant>(a, 4);
             EXPECT_EQ(r->m_BlendType, 0u);
             EXPECT_EQ(r->m_BlendEventID, ~0u);
             EXPECT_EQ(r->m_BlendEventYID, ~0u);
             EXPECT_EQ(r->m_ClipID, ~0u);
             EXPECT_EQ(r->m_ChildIndices.m_Count, 0u);
             EXPECT_TRUE(r->m_Blend1dData.IsNull() && r->m_Blend2dData.IsNull());
             EXPECT_EQ(r->m_Duration + r->m_CycleOffset, 0.0f);
             EXPECT_FALSE(r->m_Mirror);
         }},
        {"ValueArray", [&](RecordingAllocator& a) {
             auto* r = CreateBlobRecord<animation::ValueArray>(a, 4);
             EXPECT_EQ(r->m_BoolCount + r->m_IntCount + r->m_FloatCount + r->m_VectorCount, 0u);
             EXPECT_TRUE(r->m_BoolValues.IsNull() && r->m_VectorValues.IsNull());
         }},
        {"bool and float4 arrays", [&](RecordingAllocator& a) {
             // In memory three bools take three bytes with alignment 1. The padding to four bytes
             // belongs to the stream alone.
             CreateBlobArray<bool>(a, 3, BlobArrayAlignment<bool>());
             created(a, 3, 1, 3);
             a.calls.clear();
             CreateBlobArray<math::float4>(a, 2, BlobArrayAlignment<math::float4>());
             created(a, 32, 16, 2);
         }},
        {"count 0", [&](RecordingAllocator& a) {
             // An empty array is a null pointer, with no announcement and no allocation, so the
             // count has to be checked before the data is used.
             EXPECT_EQ(CreateBlobArray<skeleton::Node>(a, 0, 4), nullptr);
             EXPECT_TRUE(a.calls.empty());
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row gets its own allocator, so its call list starts empty and its records are freed
        // before the next row.
        RecordingAllocator allocator;
        row.check(allocator);
    }
}

TEST(VorrantBlob, FixedArraysKeepTheirCapacityAndLaterFieldsStillRead)
{
    // A Hand-like pair: a fixed array of 15, then the next field of a record.
    RecordingAllocator allocator;
    human::Human human;
    // The record has no skeleton, pose or hands, yet the writer puts out defaults for them. That
    // is why the offset below has to count their bytes.
    std::vector<UInt8> stream = Write(human, allocator);
    // m_HumanBoneIndex comes after the root xform, the skeleton's three empty arrays, the pose's, two
    // hands and two empty arrays; its count becomes 30.
    human::Human probe;
    // The sum is 48 + 12 + 4 + 128 + 4 + 4 = 200. Each hand takes 64 bytes: a count and 15
    // indices.
    const size_t at = 48 + 3 * 4 + 4 + 2 * (4 + 15 * 4) + 4 + 4;
    // Guards the arithmetic. If the record's layout changes, the test stops here instead of
    // patching the wrong bytes.
    ASSERT_EQ(stream[at], 24);
    std::vector<UInt8> patched(stream.begin(), stream.begin() + ptrdiff_t(at));
    // Claims 30 elements where the record has room for 24. Each value equals its index, so it is
    // visible which ones were kept.
    PutWord(patched, 30);
    for (UInt32 i = 0; i < 30; ++i)
        PutWord(patched, i);
    // Resumes after the old count and its 24 values, at byte 300, so the patched stream is 24
    // bytes longer than the original.
    patched.insert(patched.end(), stream.begin() + ptrdiff_t(at + 4 + 24 * 4), stream.end());
    // A distinct scale, to see that the fields after the array are read in place.
    human::Human marked;
    marked.m_Scale = 2.5f;
    std::vector<UInt8> markedStream = Write(marked, allocator);
    std::vector<UInt8> expectedTail(markedStream.begin() + ptrdiff_t(at + 4 + 24 * 4), markedStream.end());
    // Aligned from the end, because the longer array shifts the start of the tail but not its
    // length. Only the values differ between the two tails.
    std::copy(expectedTail.begin(), expectedTail.end(), patched.end() - ptrdiff_t(expectedTail.size()));

    // Reaching the end shows that the six surplus values were consumed and dropped. Had they been
    // left in the stream, the scale would be read from the wrong place.
    EXPECT_EQ(Read(probe, allocator, patched), patched.size());
    EXPECT_EQ(probe.m_HumanBoneIndex[23], 23);
    EXPECT_EQ(probe.m_Scale, 2.5f);
    EXPECT_EQ(probe.m_HumanBoneMass[8], human.m_HumanBoneMass[8]);
}

TEST(VorrantBlob, BoolValuesArePaddedAndSharedCountsReadOnce)
{
    RecordingAllocator allocator;
    // Three bools: 4 bytes of count, 3 of values, 1 pad byte, then the int count.
    animation::ValueArray values;
    // Count and data are separate fields that nothing ties together here, so they have to be set
    // to match by hand.
    values.m_BoolCount = 3;
    bool* flags = CreateBlobArray<bool>(allocator, 3, 1);
    flags[0] = true;
    flags[1] = false;
    flags[2] = true;
    values.m_BoolValues.Set(flags);
    const std::vector<UInt8> bytes = Write(values, allocator);
    // Twenty bytes: the padded bools take 8 and the remaining three counts 4 each. The assertion
    // comes first because the next line slices the first 8 bytes.
    ASSERT_EQ(bytes.size(), 4u + 3 + 1 + 4 + 4 + 4);
    EXPECT_EQ(std::vector<UInt8>(bytes.begin(), bytes.begin() + 8), (std::vector<UInt8>{3, 0, 0, 0, 1, 0, 1, 0}));
    animation::ValueArray back;
    EXPECT_EQ(Read(back, allocator, bytes), bytes.size());
    ASSERT_EQ(back.m_BoolCount, 3u);
    EXPECT_TRUE(back.m_BoolValues.Get()[2]);

    // A state with two motion sets: two blend-tree indices and two leaf infos, one count.
    std::vector<UInt8> state;
    PutWord(state, 0);  // transitions
    PutWord(state, 2);  // blend tree indices
    PutWord(state, 0);
    PutWord(state, ~0u);
    PutWord(state, 2);  // leaf infos, the count repeated
    for (int i = 0; i < 2; ++i)
    {
        // One leaf info is 12 bytes: an ID count of 1, the ID itself (77, then 78) and the index
        // offset.
        PutWord(state, 1);
        PutWord(state, 77 + UInt32(i));
        PutWord(state, UInt32(i));
    }
    PutWord(state, 0);  // blend trees
    for (int i = 0; i < 4; ++i)
        PutWord(state, 0);
    state.insert(state.end(), {1, 0, 0, 0});
    statemachine::StateConstant read;
    EXPECT_EQ(Read(read, allocator, state), state.size());
    EXPECT_EQ(read.GetMotionSetCount(), 2u);
    ASSERT_NE(read.m_LeafInfoArray.Get(), nullptr);
    EXPECT_EQ(read.m_LeafInfoArray.Get()[1].m_IDArray[0], 78u);
    EXPECT_EQ(read.m_LeafInfoArray.Get()[1].m_IndexOffset, 1u);
    // The round trip is byte for byte, so the count that memory holds once is written before both
    // arrays.
    EXPECT_EQ(Write(read, allocator), state);

    // A repeated count that differs leaves the shared array unread (and the state unusable).
    std::vector<UInt8> mismatched = state;
    // Byte 16 is the low byte of the repeated count, after the transition count, the first count
    // and two indices. It drops from 2 to 1.
    mismatched[16] = 1;
    // Leaf infos start at byte 20, so this removes the second one, bytes 32 to 43. The stream then
    // agrees with its own count of 1, and only the two counts disagree.
    mismatched.erase(mismatched.begin() + 20 + 12, mismatched.begin() + 20 + 24);
    statemachine::StateConstant refused;
    // The refused leaf info is still consumed, which keeps the fields after it in place.
    EXPECT_EQ(Read(refused, allocator, mismatched), mismatched.size());
    EXPECT_EQ(refused.GetMotionSetCount(), 2u);
    // The first count stays at 2 while the leaf pointer is null, so code must test the pointer and
    // not rely on the motion set count.
    EXPECT_EQ(refused.m_LeafInfoArray.Get(), nullptr);
}

TEST(VorrantBlob, WritingFillsMissingRecordsWithDefaults)
{
    RecordingAllocator allocator;
    animation::BlendTreeConstant tree;
    tree.m_NodeArray.m_Count = 1;
    // Room for one node pointer, left null, so the array claims a node that does not exist yet.
    tree.m_NodeArray.m_Data.Set(CreateBlobArray<OffsetPtr<animation::BlendTreeNodeConstant>>(allocator, 1, 4));
    const std::vector<UInt8> bytes = Write(tree, allocator);
    // count 1; node: type 0, IDs -1, no children, empty 1D and 2D data, clip -1, duration 0; the
    // tree's blend parameters: none.
    std::vector<UInt8> expected;
    for (UInt32 word : {1u, 0u, ~0u, ~0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, ~0u, 0u, 0u})
        PutWord(expected, word);
    EXPECT_EQ(bytes, expected);
    // Writing does more than emit default bytes: it attaches the new records to the tree, so the
    // tree is changed afterwards.
    EXPECT_NE(tree.m_NodeArray[0].Get(), nullptr);
    EXPECT_NE(tree.m_BlendEventArrayConstant.Get(), nullptr);
}

TEST(VorrantHuman, BoneAxisAndMuscleTablesAreInverses)
{
    // Bone 0 has no muscles, so all three of its axes give -1.
    for (UInt32 axis = 0; axis < 3; ++axis)
        EXPECT_EQ(human::BodyMuscleFromBoneAxis(0, axis), -1);
    for (UInt32 muscle = 0; muscle < 52; ++muscle)
    {
        const SInt32 bone = human::BodyBoneFromMuscle(muscle);
        int matches = 0;
        // Adds up one for each axis that maps back to the muscle. A sum of 0 means the muscle is
        // lost, and 2 or more that two axes drive it.
        for (UInt32 axis = 0; axis < 3; ++axis)
            matches += human::BodyMuscleFromBoneAxis(UInt32(bone), axis) == SInt32(muscle);
        EXPECT_EQ(matches, 1) << muscle;
    }
    // The hand tables number their bones and muscles separately from the body, so they need their
    // own pass over 20 muscles.
    for (UInt32 muscle = 0; muscle < 20; ++muscle)
    {
        const SInt32 bone = human::HandBoneFromMuscle(muscle);
        int matches = 0;
        for (UInt32 axis = 0; axis < 3; ++axis)
            matches += human::HandMuscleFromBoneAxis(UInt32(bone), axis) == SInt32(muscle);
        EXPECT_EQ(matches, 1) << muscle;
    }
    // Fixed samples pin down the actual numbering, which the loop above cannot do: two tables
    // shuffled in the same way would still be inverses.
    EXPECT_EQ(human::HandMuscleFromBoneAxis(4, 2), 6);
    EXPECT_EQ(human::HandMuscleFromBoneAxis(4, 1), -1);
    EXPECT_EQ(human::HandMuscleFromBoneAxis(3, 1), 5);
}

TEST(VorrantHuman, MassesMasksAndHandPoses)
{
    float sum = 0.0f;
    for (UInt32 bone = 0; bone < 24; ++bone)
        sum += human::DefaultHumanBoneMass(bone);
    // The bone masses are fractions of the whole body, so they must add up to 1. The tolerance
    // absorbs rounding over 24 additions, and changing one mass means rescaling the others.
    EXPECT_NEAR(sum, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(human::DefaultHumanBoneMass(8), 24.0f / 82.5f);

    human::HumanPoseMask mask;
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0x07FFFFFFu;
    EXPECT_TRUE(human::HumanPoseMaskHasLegs(mask));
    // Clears a single bit of the second word. That is enough to lose the legs, so the check needs
    // all of its bits and not just some.
    mask.word1 &= ~(1u << 2);
    EXPECT_FALSE(human::HumanPoseMaskHasLegs(mask));

    human::HandPose source;
    human::HandPose destination;
    source.m_DoFArray[7] = 0.25f;
    // Source and destination get different grab positions, so an overwrite would be noticed.
    source.m_GrabX.t = math::float4(1, 2, 3, 0);
    destination.m_GrabX.t = math::float4(4, 5, 6, 0);
    destination.m_Grab = 0.75f;
    // Copies the degrees of freedom but leaves the destination's grab transform position and grab
    // weight as they were. A caller that wants those has to copy them itself.
    human::HandPoseCopy(source, destination);
    EXPECT_EQ(destination.m_DoFArray[7], 0.25f);
    EXPECT_EQ(destination.m_GrabX.t, math::float4(4, 5, 6, 0));
    EXPECT_EQ(destination.m_Grab, 0.75f);

    human::HumanPose pose;
    // Puts nonzero values at three levels, the body, a goal and a nested hand, so the reset has to
    // reach each of them to pass.
    pose.m_DoFArray[3] = 1.0f;
    pose.m_GoalArray[2].m_WeightT = 1.0f;
    pose.m_LeftHandPose.m_DoFArray[0] = 1.0f;
    human::HumanPoseSetDefault(pose);
    EXPECT_EQ(pose.m_DoFArray[3], 0.0f);
    EXPECT_EQ(pose.m_GoalArray[2].m_WeightT, 0.0f);
    EXPECT_EQ(pose.m_LeftHandPose.m_DoFArray[0], 0.0f);
    EXPECT_TRUE(IsIdentity(pose.m_GoalArray[3].m_X));
}
