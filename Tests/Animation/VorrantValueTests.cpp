// Value arrays of the animator runtime: creation from a constant, lookup by ID, copies, copy by ID,
// blending, float lerp and add, the damper, and the fixed name IDs against zlib's CRC-32.

#include "Runtime/Animation/vorrant/animation/ValueArray.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <thread>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// A constant in the chained allocator from (id, type, index) triples.
ValueArrayConstant* MakeConstant(memory::ChainedAllocator& allocator, std::initializer_list<ValueConstant> values)
{
    // The record and its elements both live in the caller's allocator, so a constant stays usable
    // for as long as that chain does.
    ValueArrayConstant* constant = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
    constant->m_ValueArray.m_Count = UInt32(values.size());
    ValueConstant* elements = CreateBlobArray<ValueConstant>(allocator, values.size(), 4);
    // The values are copied because the initializer list's own storage ends with the caller's
    // statement, while the constant is read long after it.
    std::copy(values.begin(), values.end(), elements);
    constant->m_ValueArray.m_Data.Set(elements);
    return constant;
}

// Records what is freed, in order.
class FreeRecorder final : public memory::Allocator
{
public:
    void* Allocate(size_t size, size_t alignment) override { return m_Chain.Allocate(size, alignment); }
    // Nothing is released here: the address is only noted, so a test can still compare pointers
    // after the array has been destroyed.
    void Deallocate(void* address) override { freed.push_back(address); }
    void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}
    std::vector<void*> freed;

private:
    memory::ChainedAllocator m_Chain{0x1000};
};
} // namespace

// First in the suite: the table's first use comes from many threads at once.
TEST(VorrantValues, NameIDsAreTheCRC32OfTheNamesAlsoOnConcurrentFirstUse)
{
    // These calls must stay ahead of any other use of the table in this test, or the first use
    // would no longer be concurrent.
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector never reallocates under them; each thread
    // writes only its own element and needs no lock.
    std::vector<UInt32> seen(8);
    // The eight threads ask for indices 0, 12, 24 and so on up to 84, so their reads are spread
    // over the table.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = GetNameID(UInt32(t * 12)); });
    // Joining makes every write to seen visible before the comparisons below.
    for (std::thread& thread : threads)
        thread.join();
    const NameID* table = GetNameIDTable();
    for (size_t t = 0; t < seen.size(); ++t)
        EXPECT_EQ(seen[t], table[t * 12].m_ID);
    for (UInt32 i = 0; i < kNameIDCount; ++i)
    {
        // The checksum covers the characters without the terminating zero, since the length comes
        // from strlen.
        const char* name = table[i].m_Name;
        EXPECT_EQ(table[i].m_ID, UInt32(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))))) << name;
    }
    // The loop would still pass if names were reordered together with their IDs; these checks tie
    // the enumerators, and the plain index 67, to particular names.
    EXPECT_STREQ(table[kGravityWeight].m_Name, "GravityWeight");
    EXPECT_STREQ(table[kPositionX].m_Name, "PositionX");
    EXPECT_STREQ(table[kQuaternionW].m_Name, "QuaternionW");
    EXPECT_STREQ(table[kScaleZ].m_Name, "ScaleZ");
    EXPECT_STREQ(table[67].m_Name, "LeftFoot.WeightT");
}

TEST(VorrantValues, CreatedPerTypeZeroedAndDestroyedArrayByArray)
{
    memory::ChainedAllocator chain(0x1000);
    // Seven entries, of which five have a type with its own array: two floats, one bool, one
    // vector and one int. The entries of type 2 and type 9 add nothing to the counts expected
    // below.
    const ValueArrayConstant* constant =
        MakeConstant(chain, {{1, 0, kFloatType, 0}, {2, 0, kBoolType, 0}, {3, 0, kVectorType, 0}, {4, 0, 2, 0}, {5, 0, kFloatType, 1},
                             {6, 0, kInt32Type, 0}, {7, 0, 9, 0}});
    FreeRecorder allocator;
    ValueArray* values = CreateValueArray(constant, allocator);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(values->m_FloatCount, 2u);
    EXPECT_EQ(values->m_BoolCount, 1u);
    EXPECT_EQ(values->m_IntCount, 1u);
    EXPECT_EQ(values->m_VectorCount, 1u);
    // The vector array has to start on a 16-byte boundary, although the constant itself is built
    // with an alignment argument of 4.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values->m_VectorValues.Get()) % 16, 0u);
    // Index 1 is the last float, so zeroing has to reach past the first element.
    EXPECT_EQ(values->m_FloatValues.Get()[1], 0.0f);
    EXPECT_FALSE(values->m_BoolValues.Get()[0]);
    EXPECT_EQ(values->m_VectorValues.Get()[0], math::float4());
    // The order matters: bools, ints, floats, vectors, and last the record that holds the pointers
    // to them. The addresses are collected before the destroy call.
    const std::vector<void*> expected = {values->m_BoolValues.Get(), values->m_IntValues.Get(), values->m_FloatValues.Get(),
                                         values->m_VectorValues.Get(), values};
    DestroyValueArray(values, allocator);
    EXPECT_EQ(allocator.freed, expected);
    // Destroying null must free nothing, so the record stays at five addresses.
    DestroyValueArray(nullptr, allocator);
    EXPECT_EQ(allocator.freed.size(), expected.size());

    // A null constant still yields a record, not null: its counts are zero and its float pointer
    // is null.
    ValueArray* none = CreateValueArray(nullptr, allocator);
    EXPECT_EQ(none->m_FloatCount + none->m_BoolCount, 0u);
    EXPECT_TRUE(none->m_FloatValues.IsNull());
}

TEST(VorrantValues, LookupCopyAndCopyByID)
{
    memory::ChainedAllocator chain(0x1000);
    // ID 10 appears twice, at positions 0 and 1, so the lookup below also shows that the first
    // match wins. An unknown ID and a null constant both give -1.
    const ValueArrayConstant* source = MakeConstant(chain, {{10, 0, kFloatType, 0}, {10, 0, kFloatType, 1}, {20, 0, kInt32Type, 0},
                                                            {30, 0, kBoolType, 0}, {40, 0, kFloatType, 2}});
    EXPECT_EQ(FindValueIndex(source, 10), 0);
    EXPECT_EQ(FindValueIndex(source, 99), -1);
    EXPECT_EQ(FindValueIndex(nullptr, 10), -1);

    ValueArray* from = CreateValueArray(source, chain);
    from->m_FloatValues.Get()[0] = 1.5f;
    from->m_FloatValues.Get()[2] = 4.0f;
    from->m_IntValues.Get()[0] = 7;
    from->m_BoolValues.Get()[0] = true;

    // The destination has 20 as a float (a different type), 30 as a bool, 40 as a float, 50 alone.
    const ValueArrayConstant* target =
        MakeConstant(chain, {{50, 0, kFloatType, 0}, {20, 0, kFloatType, 1}, {30, 0, kBoolType, 0}, {40, 0, kFloatType, 2}});
    ValueArray* to = CreateValueArray(target, chain);
    // Filled with 9 so that a 0 in the result proves the call wrote it.
    float matched[4] = {9, 9, 9, 9};
    // Null positions with a count of 5 take all five source entries. The flags follow the target's
    // order: 50 has no source, 20 is an int in the source but a float here, and 30 and 40 match,
    // giving 0, 0, 1, 1.
    ValueArrayCopyByID(source, *from, nullptr, 5, target, *to, matched);
    EXPECT_EQ(std::vector<float>(matched, matched + 4), (std::vector<float>{0, 0, 1, 1}));
    // The int 7 under ID 20 must not be converted into the float slot, which keeps its zero.
    EXPECT_EQ(to->m_FloatValues.Get()[1], 0.0f);
    EXPECT_TRUE(to->m_BoolValues.Get()[0]);
    EXPECT_EQ(to->m_FloatValues.Get()[2], 4.0f);

    // Chosen positions only.
    ValueArray* picked = CreateValueArray(target, chain);
    // Position 4 in the source is ID 40, so ID 30 is left out this time and its flag drops from 1
    // back to 0.
    const SInt32 positions[] = {4};
    ValueArrayCopyByID(source, *from, positions, 1, target, *picked, matched);
    EXPECT_EQ(std::vector<float>(matched, matched + 4), (std::vector<float>{0, 0, 0, 1}));
    EXPECT_FALSE(picked->m_BoolValues.Get()[0]);

    // Slot by slot up to the smaller count.
    ValueArray* copy = CreateValueArray(source, chain);
    ValueArrayCopy(*from, *copy);
    EXPECT_EQ(copy->m_FloatValues.Get()[2], 4.0f);
    EXPECT_EQ(copy->m_IntValues.Get()[0], 7);
    // The target layout has no ints, so the smaller int count is 0 and the 7 from the previous
    // copy survives.
    ValueArrayCopy(*to, *copy);
    EXPECT_EQ(copy->m_IntValues.Get()[0], 7);
}

TEST(VorrantValues, BlendsLerpsAndAdds)
{
    memory::ChainedAllocator chain(0x1000);
    const ValueArrayConstant* destination = MakeConstant(chain, {{1, 0, kInt32Type, 0}, {5, 0, kFloatType, 0}});
    // The first source holds only ID 6, which the destination lacks, so its value 100 must never
    // reach the output.
    const ValueArrayConstant* first = MakeConstant(chain, {{6, 0, kFloatType, 0}});
    const ValueArrayConstant* second = MakeConstant(chain, {{5, 0, kFloatType, 0}});
    ValueArray* a = CreateValueArray(first, chain);
    ValueArray* b = CreateValueArray(second, chain);
    a->m_FloatValues.Get()[0] = 100.0f;
    b->m_FloatValues.Get()[0] = 2.0f;
    ValueArray* defaults = CreateValueArray(destination, chain);
    defaults->m_FloatValues.Get()[0] = 4.0f;
    ValueArray* out = CreateValueArray(destination, chain);
    const ValueArrayConstant* constants[] = {first, second};
    const ValueArray* sources[] = {a, b};
    const float weights[] = {0.25f, 0.5f};
    float sums[2] = {9, 9};
    // For ID 5 the expected result is 0.25 * 4 from the default plus 0.5 * 2 from the second
    // source, which is 2, with a weight sum of 0.75. The int entry is not blended and its sum is
    // set to 0.
    ValueArrayBlend(constants, sources, weights, 2, destination, *defaults, *out, sums);
    EXPECT_FLOAT_EQ(out->m_FloatValues.Get()[0], 2.0f);
    EXPECT_FLOAT_EQ(sums[1], 0.75f);
    EXPECT_EQ(sums[0], 0.0f);
    // A null source constant counts its weight with the default.
    const ValueArrayConstant* withNull[] = {nullptr, second};
    ValueArrayBlend(withNull, sources, weights, 2, destination, *defaults, *out, sums);
    EXPECT_FLOAT_EQ(out->m_FloatValues.Get()[0], 2.0f);

    // Lerp and add over two floats, with per-element weights and a mask.
    const ValueArrayConstant* pair = MakeConstant(chain, {{1, 0, kFloatType, 0}, {2, 0, kFloatType, 1}, {3, 0, kInt32Type, 0}});
    ValueArray* x = CreateValueArray(pair, chain);
    ValueArray* y = CreateValueArray(pair, chain);
    x->m_FloatValues.Get()[0] = 1.0f;
    x->m_FloatValues.Get()[1] = 1.0f;
    y->m_FloatValues.Get()[0] = 3.0f;
    y->m_FloatValues.Get()[1] = 3.0f;
    y->m_IntValues.Get()[0] = 5;
    // With weight 1 and neither element weights nor mask, each float lands exactly on y, while the
    // int stays 0 although y holds 5.
    ValueArrayLerpFloats(*pair, *x, *y, 1.0f, nullptr, nullptr);
    EXPECT_EQ(x->m_FloatValues.Get()[0], 3.0f);
    EXPECT_EQ(x->m_IntValues.Get()[0], 0);
    x->m_FloatValues.Get()[0] = 1.0f;
    x->m_FloatValues.Get()[1] = 1.0f;
    // The mask and the weights have one entry for each of the three values in the constant, the
    // int included.
    const bool mask[] = {true, false, true};
    const float elementWeights[] = {0.5f, 1.0f, 1.0f};
    // Element 0 moves by 1 * 0.5 of the distance from 1 to 3 and gives 2; element 1 is masked out
    // and stays 1 despite its full weight.
    ValueArrayLerpFloats(*pair, *x, *y, 1.0f, elementWeights, mask);
    EXPECT_EQ(x->m_FloatValues.Get()[0], 2.0f);
    EXPECT_EQ(x->m_FloatValues.Get()[1], 1.0f);
    // The add continues from the lerp's results: 2 + 3 * 2 * 0.5 = 5, and 1 + 3 * 2 * 1 = 7 now
    // that no mask holds the second element back.
    ValueArrayAddFloats(*pair, *x, *y, 2.0f, elementWeights, nullptr);
    EXPECT_EQ(x->m_FloatValues.Get()[0], 5.0f);
    EXPECT_EQ(x->m_FloatValues.Get()[1], 7.0f);
}

TEST(VorrantValues, TheDamperApproachesItsTarget)
{
    // With its first field at 0 the damper does not smooth and returns the target in one step.
    ValueDamper jump{0.0f, 0.0f};
    EXPECT_EQ(ValueDamperEvaluate(jump, 3.0f, 0.1f), 3.0f);
    // A step of -1 has to give the same result as a step of 1.
    for (float dt : {1.0f, -1.0f})
    {
        // A new damper for each pass, because evaluating stores the result in m_Value and would
        // shift the next pass's start.
        ValueDamper damped{1.0f, 0.0f};
        EXPECT_EQ(ValueDamperEvaluate(damped, 1.0f, dt), 0.5f);
        EXPECT_EQ(damped.m_Value, 0.5f);
    }
}
