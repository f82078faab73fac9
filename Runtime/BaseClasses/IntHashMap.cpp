/*
 * Open-addressing hash table from 32-bit integer keys to untyped pointers, kept in one
 * power-of-two array of buckets. Lookups, inserts and erases by key share one probe loop, and an
 * erase leaves a deleted marker so that chains running through its bucket stay intact. Markers
 * count as occupied until an insert reuses them or a rebuild drops them. An erase only requests a
 * shrink, which the next insert considers unless Reserve cancels it, so bucket indices survive
 * erases but not a rebuild.
 */
#include "Runtime/BaseClasses/IntHashMap.h"

#include <cstdint>
#include <sys/mman.h>

namespace
{
size_t RoundUpToPowerOfTwo(size_t count)
{
    size_t size = IntKeyTable::kMinimumBuckets;
    while (size < count)
        size *= 2;
    return size;
}

// Smallest power of two, at least 32, with entries < size * 0.5.
size_t SizeHolding(size_t entries)
{
    size_t size = IntKeyTable::kMinimumBuckets;
    // The limit is strict: 15 entries fit 32 buckets, 16 give 64.
    while (double(entries) >= double(size) * 0.5)
        size *= 2;
    return size;
}
} // namespace

IntKeyTable::IntKeyTable(size_t bucketCount, KeyPattern pattern) : m_Pattern(pattern)
{
    // The argument counts buckets, not entries: 100 gives 128, which take 64 keys before growing.
    Rebuild(RoundUpToPowerOfTwo(bucketCount));
}

UInt32 IntKeyTable::Hash(SInt32 key)
{
    // Unsigned arithmetic wraps, and the right shifts bring high bits down to the low ones that
    // the probe's mask keeps.
    UInt32 a = UInt32(key);
    a = (a + 0x7ed55d16) + (a << 12);
    a = (a ^ 0xc761c23c) ^ (a >> 19);
    a = (a + 0x165667b1) + (a << 5);
    a = (a + 0xd3a2646c) ^ (a << 9);
    a = (a + 0xfd7046c5) + (a << 3);
    a = (a ^ 0xb55a4f09) ^ (a >> 16);
    return a;
}

// Returns the key's bucket, or the empty one that ends its chain. Callers reject both reserved
// keys first, since kDeletedKey would match a marker.
size_t IntKeyTable::Probe(SInt32 key, bool* found, size_t* firstDeleted) const
{
    const size_t mask = m_Buckets.size() - 1;
    // With kRunsOfKeys neighbours share a starting bucket: keys 10 and 11 both start at 5. The
    // cast keeps the shift logical for negative keys.
    size_t bucket = (m_Pattern == kRunsOfKeys ? UInt32(key) >> 1 : Hash(key)) & mask;
    size_t step = 0;
    *found = false;
    if (firstDeleted != nullptr)
        *firstDeleted = size_t(-1);
    // Triangular steps visit every bucket of a power-of-two table; there is always an empty one.
    for (;;)
    {
        const SInt32 current = m_Buckets[bucket].key;
        if (current == kEmptyKey)
            return bucket;
        if (current == key)
        {
            *found = true;
            return bucket;
        }
        // The search goes on past a marker, as the key may sit further along the chain.
        if (current == kDeletedKey && firstDeleted != nullptr && *firstDeleted == size_t(-1))
            *firstDeleted = bucket;
        ++step;
        bucket = (bucket + step) & mask;
    }
}

// bucketCount must be a power of two, for the mask, and exceed the live entries, so that a probe
// can end.
void IntKeyTable::Rebuild(size_t bucketCount)
{
    std::vector<Bucket> old;
    old.swap(m_Buckets);
    // Reserving allocates without writing, so the huge-page advice comes before assign fills the
    // buckets.
    m_Buckets.reserve(bucketCount);
    const size_t kHuge = size_t(2) << 20;
    if (bucketCount * sizeof(Bucket) >= 4 * kHuge)
    {
        // Only whole 2 MiB pages inside the allocation are advised. The result is ignored because
        // the table works without them.
        const uintptr_t begin = (reinterpret_cast<uintptr_t>(m_Buckets.data()) + kHuge - 1) & ~(kHuge - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(m_Buckets.data() + bucketCount)) & ~(kHuge - 1);
        if (end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    m_Buckets.assign(bucketCount, Bucket{kEmptyKey, nullptr});
    m_Elements = 0;
    m_Deleted = 0;
    m_ShrinkThreshold = size_t(double(bucketCount) * 0.2);
    m_EnlargeThreshold = size_t(double(bucketCount) * 0.5);
    m_ConsiderShrink = false;
    for (const Bucket& entry : old)
    {
        if (entry.key == kEmptyKey || entry.key == kDeletedKey)
            continue;
        bool found;
        // Live keys are unique and the new array has no markers, so this ends at an empty bucket.
        const size_t bucket = Probe(entry.key, &found, nullptr);
        m_Buckets[bucket] = entry;
        ++m_Elements;
    }
}

void IntKeyTable::MaybeShrink()
{
    const size_t live = m_Elements - m_Deleted;
    if (live >= m_ShrinkThreshold || m_Buckets.size() <= kMinimumBuckets)
        return;
    // With 10 live entries in 256 buckets, 128 and 64 are still under a fifth full, so the table
    // drops to 32.
    size_t size = m_Buckets.size() / 2;
    while (size > kMinimumBuckets && double(live) < double(size) * 0.2)
        size /= 2;
    Rebuild(size);
}

// False for a reserved key or one already present, whose stored value is kept.
bool IntKeyTable::Insert(SInt32 key, void* value)
{
    if (key == kEmptyKey || key == kDeletedKey)
        return false;
    if (m_ConsiderShrink)
    {
        MaybeShrink();
        m_ConsiderShrink = false;
    }
    // Sized by live entries: at 16 occupied of 32 buckets, 10 deleted markers mean a rebuild at
    // 32, while none means 64.
    if (m_Elements + 1 > m_EnlargeThreshold && SizeHolding(m_Elements + 1) > m_Buckets.size())
        Rebuild(SizeHolding(m_Elements + 1 - m_Deleted));

    bool found;
    size_t firstDeleted;
    const size_t bucket = Probe(key, &found, &firstDeleted);
    if (found)
        return false;
    if (firstDeleted != size_t(-1))
    {
        m_Buckets[firstDeleted] = Bucket{key, value};
        // m_Elements already counts this bucket, so only the marker count changes.
        --m_Deleted;
    }
    else
    {
        m_Buckets[bucket] = Bucket{key, value};
        ++m_Elements;
    }
    return true;
}

bool IntKeyTable::Erase(SInt32 key)
{
    if (m_Elements == m_Deleted || key == kEmptyKey || key == kDeletedKey)
        return false;
    bool found;
    const size_t bucket = Probe(key, &found, nullptr);
    if (!found)
        return false;
    m_Buckets[bucket] = Bucket{kDeletedKey, nullptr};
    ++m_Deleted;
    m_ConsiderShrink = true;
    return true;
}

// Erases only while the key still maps to this very pointer, and returns the bucket freed.
size_t IntKeyTable::EraseIfValueAt(SInt32 key, const void* value)
{
    if (m_Elements == m_Deleted || key == kEmptyKey || key == kDeletedKey)
        return kNoBucket;
    bool found;
    const size_t bucket = Probe(key, &found, nullptr);
    if (!found || m_Buckets[bucket].value != value)
        return kNoBucket;
    m_Buckets[bucket] = Bucket{kDeletedKey, nullptr};
    ++m_Deleted;
    m_ConsiderShrink = true;
    return bucket;
}

// Null means either an absent key or a stored null; Contains tells them apart.
void* IntKeyTable::Find(SInt32 key) const
{
    if (m_Elements == m_Deleted || key == kEmptyKey || key == kDeletedKey)
        return nullptr;
    bool found;
    const size_t bucket = Probe(key, &found, nullptr);
    return found ? m_Buckets[bucket].value : nullptr;
}

size_t IntKeyTable::FindBucket(SInt32 key) const
{
    if (m_Elements == m_Deleted || key == kEmptyKey || key == kDeletedKey)
        return kNoBucket;
    bool found;
    const size_t bucket = Probe(key, &found, nullptr);
    return found ? bucket : kNoBucket;
}

bool IntKeyTable::EraseAt(size_t bucket, SInt32 key)
{
    // The key is compared again because a rebuild may have moved the entry since FindBucket gave
    // the index.
    if (bucket >= m_Buckets.size() || key == kEmptyKey || key == kDeletedKey || m_Buckets[bucket].key != key)
        return false;
    m_Buckets[bucket] = Bucket{kDeletedKey, nullptr};
    ++m_Deleted;
    m_ConsiderShrink = true;
    return true;
}

bool IntKeyTable::Contains(SInt32 key) const
{
    if (m_Elements == m_Deleted || key == kEmptyKey || key == kDeletedKey)
        return false;
    bool found;
    Probe(key, &found, nullptr);
    return found;
}

void IntKeyTable::Reserve(size_t entries)
{
    // The inserts announced come first: an erase before them does not shrink the table under them.
    m_ConsiderShrink = false;
    const size_t needed = SizeHolding(entries);
    if (needed > m_Buckets.size())
        Rebuild(needed);
    // An insert probes past every deleted entry on its way to an empty bucket: after a mass erase
    // (a scene unloaded) the next batch would walk long runs of them. A rebuild costs a pass over
    // the buckets and saves each insert of the batch announced probes in proportion to the share
    // of deleted buckets, so the table is rebuilt at its size when batch × deleted reaches a
    // sixteenth of buckets².
    else
    {
        // entries is the total wanted, not the addition. With 1024 buckets and 256 deleted, a
        // batch of 256 or more triggers the rebuild.
        const double incoming = entries > Size() ? double(entries - Size()) : 0.0;
        const double buckets = double(m_Buckets.size());
        if (incoming * double(m_Deleted) * 16.0 >= buckets * buckets)
            Rebuild(m_Buckets.size());
    }
}

void IntKeyTable::Clear()
{
    // Emptying the array first leaves Rebuild nothing to carry over; the pointed-to objects are
    // not freed.
    std::vector<Bucket>().swap(m_Buckets);
    Rebuild(kMinimumBuckets);
}
