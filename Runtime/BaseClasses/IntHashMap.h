#pragma once
// The instance-ID table's map: open addressing from a signed 32-bit key to a pointer (IntKeyTable
// holds untyped pointers, IntPointerMap the typed face; IntHashMap maps to objects). Empty key -1,
// deleted key -2 (neither is ever an instance ID: IDs are even). Bucket counts are
// powers of two, at least 32; the table doubles when live plus deleted entries would pass half of
// the buckets and shrinks, at the first insertion after an erase, when fewer than a fifth are live.
// Not thread-safe: its owner's mutex guards it (the object mutex for the instance-ID table).

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstdint>
#include <vector>

class Object;

class IntKeyTable
{
public:
    enum { kEmptyKey = -1, kDeletedKey = -2, kMinimumBuckets = 32 };

    struct Bucket
    {
        SInt32 key;
        void* value;
    };

    // How keys pick their first bucket. kMixedKeys spreads any keys (the instance-ID table's mix);
    // kRunsOfKeys keeps even keys that come in runs (the IDs of one file's objects, in the order
    // read) in consecutive buckets, so that a pass over them walks the table in order.
    enum KeyPattern { kMixedKeys, kRunsOfKeys };

    // bucketCount is rounded up to a power of two, at least 32.
    explicit IntKeyTable(size_t bucketCount = kMinimumBuckets, KeyPattern pattern = kMixedKeys);

    // False when the key is already present: the earlier value stays.
    bool Insert(SInt32 key, void* value);
    // False when absent.
    bool Erase(SInt32 key);
    // Erases the key only while it maps to value (one probe); false otherwise.
    bool EraseIfValue(SInt32 key, const void* value) { return EraseIfValueAt(key, value) != kNoBucket; }
    // The same, answering the bucket the entry was erased from (kNoBucket when nothing was).
    static constexpr size_t kNoBucket = ~size_t(0);
    size_t EraseIfValueAt(SInt32 key, const void* value);
    // Fetches the bytes [value - before, value + after) of the live entries in buckets
    // [first, end) into the cache, the values taken as addresses; a hint only.
    void PrefetchValues(size_t first, size_t end, size_t before = 0, size_t after = 1) const
    {
        for (size_t bucket = first; bucket < end && bucket < m_Buckets.size(); ++bucket)
        {
            if (m_Buckets[bucket].key == kEmptyKey || m_Buckets[bucket].key == kDeletedKey)
                continue;
            // One fetch per 64 bytes from the first byte, and one for the last: every line of
            // the range, some perhaps twice.
            const char* start = static_cast<const char*>(m_Buckets[bucket].value) - before;
            for (size_t offset = 0; offset < before + after; offset += 64)
                PrefetchAddress(start + offset);
            PrefetchAddress(start + before + after - 1);
        }
    }
    // Fetches the cache lines of buckets [first, end) (those within the table); a hint only.
    void PrefetchBuckets(size_t first, size_t end) const
    {
        if (end > m_Buckets.size())
            end = m_Buckets.size();
        // One fetch per line: from the first bucket, and the line of the last.
        const char* start = reinterpret_cast<const char*>(m_Buckets.data() + first);
        const char* last = reinterpret_cast<const char*>(m_Buckets.data() + end) - 1;
        for (const char* line = start; line < last; line += 64)
            PrefetchAddress(line);
        if (first < end)
            PrefetchAddress(last);
    }
    // The value of a live entry in the bucket; null for an empty or deleted one, or past the table.
    void* ValueAt(size_t bucket) const
    {
        if (bucket >= m_Buckets.size() || m_Buckets[bucket].key == kEmptyKey || m_Buckets[bucket].key == kDeletedKey)
            return nullptr;
        return m_Buckets[bucket].value;
    }
    // Null when absent (or stored as null).
    void* Find(SInt32 key) const;
    // The bucket holding the key; kNoBucket when absent.
    size_t FindBucket(SInt32 key) const;
    // Erases the entry in the bucket when that entry is the key's; false otherwise, and nothing
    // changes. A bucket answered by FindBucket stays good however the table changed since: a key
    // lies in one bucket at most, so a bucket holding it is its bucket.
    bool EraseAt(size_t bucket, SInt32 key);
    bool Contains(SInt32 key) const;
    // The bucket where probing for the key starts (at the table's present size).
    size_t HomeBucket(SInt32 key) const { return (m_Pattern == kRunsOfKeys ? UInt32(key) >> 1 : Hash(key)) & (m_Buckets.size() - 1); }
    // Brings the key's first bucket into the cache ahead of an insert or a look-up; nothing else.
    void Prefetch(SInt32 key) const { __builtin_prefetch(&m_Buckets[HomeBucket(key)], 1); }
    // The same for a bucket already worked out (HomeBucket); an index past the table is ignored.
    void PrefetchBucket(size_t bucket) const
    {
        if (bucket < m_Buckets.size())
            __builtin_prefetch(&m_Buckets[bucket], 1);
    }
    // Room for `entries` live entries in all without a rebuild; never shrinks. Deleted entries are
    // dropped when they are many against the entries still to come.
    void Reserve(size_t entries);
    // Every entry gone; the smallest table.
    void Clear();

    // Live entries.
    size_t Size() const { return m_Elements - m_Deleted; }
    size_t BucketCount() const { return m_Buckets.size(); }

    // Visits every live entry in bucket order (which carries no meaning).
    template<class Visitor>
    void ForEach(Visitor visitor) const
    {
        for (const Bucket& bucket : m_Buckets)
        {
            if (bucket.key != kEmptyKey && bucket.key != kDeletedKey)
                visitor(bucket.key, bucket.value);
        }
    }

    // Robert Jenkins' 32-bit integer mix.
    static UInt32 Hash(SInt32 key);

private:
    // The compiler may drop a loop whose only effect is __builtin_prefetch (it has none it must
    // keep): on x86 the instruction is written out.
    static void PrefetchAddress(const void* address)
    {
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
        __builtin_prefetch(address, 1);
#endif
    }

    // Index of the key's bucket, or of the empty bucket where probing stopped (then found is false).
    size_t Probe(SInt32 key, bool* found, size_t* firstDeleted) const;
    void Rebuild(size_t bucketCount);
    void MaybeShrink();

    std::vector<Bucket> m_Buckets;
    KeyPattern m_Pattern;
    // Live plus deleted entries.
    size_t m_Elements = 0;
    size_t m_Deleted = 0;
    size_t m_ShrinkThreshold = 0;
    size_t m_EnlargeThreshold = 0;
    bool m_ConsiderShrink = false;
};

template<class T>
class IntPointerMap : private IntKeyTable
{
public:
    using IntKeyTable::kDeletedKey;
    using IntKeyTable::kEmptyKey;
    using IntKeyTable::kMinimumBuckets;

    using IntKeyTable::KeyPattern;
    using IntKeyTable::kMixedKeys;
    using IntKeyTable::kRunsOfKeys;

    explicit IntPointerMap(size_t bucketCount = kMinimumBuckets, KeyPattern pattern = kMixedKeys) : IntKeyTable(bucketCount, pattern) {}

    bool Insert(SInt32 key, T* value) { return IntKeyTable::Insert(key, value); }
    using IntKeyTable::Erase;
    bool EraseIfValue(SInt32 key, const T* value) { return IntKeyTable::EraseIfValue(key, value); }
    using IntKeyTable::kNoBucket;
    size_t EraseIfValueAt(SInt32 key, const T* value) { return IntKeyTable::EraseIfValueAt(key, value); }
    using IntKeyTable::PrefetchValues;
    using IntKeyTable::PrefetchBuckets;
    T* Find(SInt32 key) const { return static_cast<T*>(IntKeyTable::Find(key)); }
    using IntKeyTable::FindBucket;
    using IntKeyTable::EraseAt;
    T* ValueAt(size_t bucket) const { return static_cast<T*>(IntKeyTable::ValueAt(bucket)); }
    using IntKeyTable::Contains;
    using IntKeyTable::Prefetch;
    using IntKeyTable::HomeBucket;
    using IntKeyTable::PrefetchBucket;
    using IntKeyTable::Reserve;
    using IntKeyTable::Clear;
    using IntKeyTable::Size;
    using IntKeyTable::BucketCount;
    using IntKeyTable::Hash;

    template<class Visitor>
    void ForEach(Visitor visitor) const
    {
        IntKeyTable::ForEach([&visitor](SInt32 key, void* value) { visitor(key, static_cast<T*>(value)); });
    }
};

typedef IntPointerMap<Object> IntHashMap;
