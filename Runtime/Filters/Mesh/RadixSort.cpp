/*
 * Least-significant-byte radix sort that moves indices and leaves the keys untouched. Each pass
 * reads the order in m_Ranks, scatters it into m_Scratch and swaps the two, so one pass feeds the
 * next.
 */
#include "Runtime/Filters/Mesh/RadixSort.h"

#include <cstring>

const UInt32* RadixSort::Sort(const UInt32* keys, UInt32 count, bool signedKeys)
{
    if (m_Ranks.size() != count)
    {
        m_Ranks.resize(count);
        for (UInt32 i = 0; i < count; ++i)
            m_Ranks[i] = i;
    }
    if (count < 2)
        return m_Ranks.data();

    // Signed keys sort as unsigned ones with the sign bit flipped.
    const UInt32 flip = signedKeys ? 0x80000000u : 0u;
    bool ordered = true;
    for (UInt32 i = 1; i < count && ordered; ++i)
        ordered = (keys[m_Ranks[i - 1]] ^ flip) <= (keys[m_Ranks[i]] ^ flip);
    if (ordered)
        return m_Ranks.data();

    m_Scratch.resize(count);
    for (int pass = 0; pass < 4; ++pass)
    {
        const int shift = pass * 8;
        UInt32 histogram[256];
        memset(histogram, 0, sizeof(histogram));
        for (UInt32 i = 0; i < count; ++i)
            ++histogram[((keys[i] ^ flip) >> shift) & 0xFF];
        // Every key in the same bucket: this byte leaves the order as it is.
        if (histogram[((keys[0] ^ flip) >> shift) & 0xFF] == count)
            continue;
        // Running sums turn bucket counts into first slots: counts 2, 0, 3 give offsets 0, 2, 2.
        UInt32 offsets[256];
        UInt32 running = 0;
        for (int b = 0; b < 256; ++b)
        {
            offsets[b] = running;
            running += histogram[b];
        }
        // Walking in rank order keeps indices with equal bytes in their earlier order, which the
        // later passes and successive sorts depend on.
        for (UInt32 i = 0; i < count; ++i)
        {
            const UInt32 rank = m_Ranks[i];
            m_Scratch[offsets[((keys[rank] ^ flip) >> shift) & 0xFF]++] = rank;
        }
        m_Ranks.swap(m_Scratch);
    }
    return m_Ranks.data();
}
