#include "Runtime/BaseClasses/IntHashMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace
{
// Values are never dereferenced: any distinct address-like word does.
Object* Value(SInt32 key)
{
    return reinterpret_cast<Object*>(uintptr_t(UInt32(key)) * 16 + 16);
}
} // namespace

TEST(IntHashMap, GrowsAtTheSeventeenthInsertOfThirtyTwoBuckets)
{
    IntHashMap map(32);
    for (SInt32 key = 2; key <= 32; key += 2)
        ASSERT_TRUE(map.Insert(key, Value(key)));
    EXPECT_EQ(map.Size(), 16u);
    EXPECT_EQ(map.BucketCount(), 32u);
    ASSERT_TRUE(map.Insert(34, Value(34)));
    EXPECT_EQ(map.BucketCount(), 64u);
    for (SInt32 key = 2; key <= 34; key += 2)
        EXPECT_EQ(map.Find(key), Value(key)) << key;
}

TEST(IntHashMap, ShrinksAtTheInsertAfterErasingAndNeverBelowThirtyTwo)
{
    IntHashMap map(32);
    for (SInt32 key = 0; key < 400; ++key)
        map.Insert(key * 2 + 2, Value(key));
    EXPECT_EQ(map.BucketCount(), 1024u);
    for (SInt32 key = 3; key < 400; ++key)
        ASSERT_TRUE(map.Erase(key * 2 + 2));
    EXPECT_EQ(map.BucketCount(), 1024u);
    EXPECT_EQ(map.Size(), 3u);
    map.Insert(-100, Value(-100));
    EXPECT_EQ(map.BucketCount(), 32u);
    for (int round = 0; round < 3; ++round)
    {
        map.Erase(-100);
        map.Insert(-100, Value(-100));
    }
    EXPECT_EQ(map.BucketCount(), 32u);
    EXPECT_EQ(map.Size(), 4u);
    EXPECT_EQ(map.Find(2), Value(0));
    EXPECT_EQ(map.Find(-100), Value(-100));
}

TEST(IntHashMap, FirstInsertWinsAndReservedKeysAreRefused)
{
    IntHashMap map;
    EXPECT_TRUE(map.Insert(8, Value(1)));
    EXPECT_FALSE(map.Insert(8, Value(2)));
    EXPECT_EQ(map.Find(8), Value(1));
    EXPECT_FALSE(map.Insert(IntHashMap::kEmptyKey, Value(3)));
    EXPECT_FALSE(map.Insert(IntHashMap::kDeletedKey, Value(3)));
    EXPECT_FALSE(map.Erase(10));
    EXPECT_TRUE(map.Erase(8));
    EXPECT_EQ(map.Find(8), nullptr);
    EXPECT_EQ(map.Find(IntHashMap::kDeletedKey), nullptr);
    EXPECT_EQ(IntHashMap(100000).BucketCount(), 131072u);
}

// Unregistering an object erases its ID only while the ID still maps to that object.
TEST(IntHashMap, EraseIfValueErasesOnlyTheEntryOfThatValue)
{
    IntHashMap map;
    ASSERT_TRUE(map.Insert(8, Value(8)));
    EXPECT_FALSE(map.EraseIfValue(8, Value(10)));
    EXPECT_EQ(map.Find(8), Value(8));
    EXPECT_FALSE(map.EraseIfValue(12, Value(12)));
    EXPECT_TRUE(map.EraseIfValue(8, Value(8)));
    EXPECT_EQ(map.Find(8), nullptr);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_FALSE(map.EraseIfValue(8, Value(8)));
    EXPECT_FALSE(map.EraseIfValue(IntHashMap::kDeletedKey, nullptr));
}

TEST(IntHashMap, EraseAtErasesOnlyTheKeysOwnBucket)
{
    IntHashMap map;
    ASSERT_TRUE(map.Insert(8, Value(8)));
    ASSERT_TRUE(map.Insert(10, Value(10)));
    const size_t bucket = map.FindBucket(8);
    ASSERT_NE(bucket, IntHashMap::kNoBucket);
    EXPECT_EQ(map.ValueAt(bucket), Value(8));
    EXPECT_EQ(map.FindBucket(12), IntHashMap::kNoBucket);
    // Another key's bucket, a bucket past the table, a reserved key: nothing changes.
    EXPECT_FALSE(map.EraseAt(map.FindBucket(10), 8));
    EXPECT_FALSE(map.EraseAt(IntHashMap::kNoBucket, 8));
    EXPECT_FALSE(map.EraseAt(bucket, IntHashMap::kDeletedKey));
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_TRUE(map.EraseAt(bucket, 8));
    EXPECT_EQ(map.Find(8), nullptr);
    EXPECT_FALSE(map.EraseAt(bucket, 8));
    EXPECT_EQ(map.Find(10), Value(10));

    // Buckets found before the table grew: each either still holds its key and erases it, or
    // does not and leaves the entry where it now lies.
    std::vector<size_t> found;
    for (SInt32 key = 2; key <= 40; key += 2)
    {
        map.Insert(key, Value(key));
        found.push_back(map.FindBucket(key));
    }
    for (SInt32 key = 42; key <= 400; key += 2)
        ASSERT_TRUE(map.Insert(key, Value(key)));
    ASSERT_GT(map.BucketCount(), 32u);
    for (SInt32 key = 2; key <= 40; key += 2)
    {
        if (!map.EraseAt(found[size_t(key / 2 - 1)], key))
            EXPECT_EQ(map.Find(key), Value(key)) << key;
        else
            EXPECT_EQ(map.Find(key), nullptr) << key;
    }
}

namespace
{
// Random inserts and erases, in phases that grow and shrink the table, against an ordered map.
void CheckAgainstOrderedMap(IntHashMap::KeyPattern pattern)
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> keys(-3000, 3000);
    std::uniform_int_distribution<int> action(0, 9);
    IntHashMap map(IntHashMap::kMinimumBuckets, pattern);
    std::map<SInt32, Object*> reference;
    for (int step = 0; step < 200000; ++step)
    {
        SInt32 key = keys(random) * 2;
        if (key == IntHashMap::kDeletedKey)
            key = 0;
        // Insert-heavy phases alternate with erase-heavy ones so that the table grows and shrinks.
        const bool inserting = action(random) < ((step / 20000) % 2 == 0 ? 7 : 3);
        if (inserting)
            ASSERT_EQ(map.Insert(key, Value(key)), reference.emplace(key, Value(key)).second) << step;
        else
            ASSERT_EQ(map.Erase(key), reference.erase(key) == 1) << step;
        ASSERT_EQ(map.Find(key), reference.count(key) != 0 ? Value(key) : nullptr) << step;
        if (step % 20000 == 19999)
        {
            ASSERT_EQ(map.Size(), reference.size());
            size_t visited = 0;
            map.ForEach([&](SInt32 k, Object* value) {
                ++visited;
                const auto found = reference.find(k);
                EXPECT_TRUE(found != reference.end() && found->second == value) << k;
            });
            ASSERT_EQ(visited, reference.size());
        }
    }
}
} // namespace

TEST(IntHashMap, RandomInsertsAndErasesAgreeWithAnOrderedMap)
{
    CheckAgainstOrderedMap(IntHashMap::kMixedKeys);
    // The run-keeping first buckets, here over scattered keys.
    CheckAgainstOrderedMap(IntHashMap::kRunsOfKeys);
}

TEST(IntHashMap, ReserveKeepsInsertsFromRebuildingAndClearEmptiesToTheSmallestTable)
{
    // A key stored with a null value is present all the same.
    IntKeyTable table;
    table.Reserve(1000);
    const size_t reserved = table.BucketCount();
    EXPECT_EQ(reserved, 2048u);
    for (SInt32 key = 0; key < 1000; ++key)
        ASSERT_TRUE(table.Insert(key * 2, nullptr));
    EXPECT_EQ(table.BucketCount(), reserved);
    EXPECT_TRUE(table.Contains(0));
    EXPECT_TRUE(table.Contains(1998));
    EXPECT_FALSE(table.Contains(2000));
    table.Reserve(10);
    EXPECT_EQ(table.BucketCount(), reserved);
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.BucketCount(), 32u);
    EXPECT_FALSE(table.Contains(0));
    EXPECT_TRUE(table.Insert(0, nullptr));
}

// A batch announced after most entries were erased (a scene unloaded, the next one loading) finds
// a table of the same size that still holds every live entry and none of the erased ones.
TEST(IntHashMap, ReserveAfterAMassEraseKeepsTheSizeAndTheLiveEntries)
{
    IntKeyTable table;
    for (SInt32 key = 0; key < 3000; ++key)
        ASSERT_TRUE(table.Insert(key * 2, nullptr));
    const size_t buckets = table.BucketCount();
    for (SInt32 key = 100; key < 3000; ++key)
        ASSERT_TRUE(table.Erase(key * 2));
    table.Reserve(3000);
    EXPECT_EQ(table.BucketCount(), buckets);
    EXPECT_EQ(table.Size(), 100u);
    for (SInt32 key = 0; key < 3000; ++key)
        ASSERT_EQ(table.Contains(key * 2), key < 100) << key;
    for (SInt32 key = 3000; key < 5900; ++key)
        ASSERT_TRUE(table.Insert(key * 2, nullptr));
    EXPECT_EQ(table.BucketCount(), buckets);
    size_t visited = 0;
    table.ForEach([&visited](SInt32, void*) { ++visited; });
    EXPECT_EQ(visited, 3000u);
}

// The destruction look-ahead reads objects by bucket: exactly the live entries, in ForEach's order.
TEST(IntHashMap, ValueAtAnswersTheLiveEntriesByBucket)
{
    IntHashMap map(64);
    for (SInt32 key = 2; key <= 40; key += 2)
        ASSERT_TRUE(map.Insert(key, Value(key)));
    ASSERT_TRUE(map.Erase(10));
    ASSERT_TRUE(map.Erase(24));
    std::vector<Object*> visited;
    map.ForEach([&](SInt32, Object* value) { visited.push_back(value); });
    std::vector<Object*> byBucket;
    for (size_t bucket = 0; bucket < map.BucketCount(); ++bucket)
        if (Object* value = map.ValueAt(bucket))
            byBucket.push_back(value);
    EXPECT_EQ(byBucket, visited);
    EXPECT_EQ(byBucket.size(), 18u);
    EXPECT_EQ(map.ValueAt(map.BucketCount()), nullptr);
    EXPECT_EQ(map.ValueAt(size_t(-1)), nullptr);
}
