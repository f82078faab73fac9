#pragma once
// A stable ascending sort of 32-bit keys that answers a permutation of indices. Successive sorts on
// one sorter start from the previous permutation, so sorting by key C, then B, then A orders by
// (A, B, C). Four 8-bit passes with 256-entry histograms; a pass is skipped when every key has the
// same byte there, and a sort ends at once when the keys are already in order. Any thread, one
// sorter per thread.

#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

class RadixSort
{
public:
    // The permutation (count entries): keys[ranks[0]] is the smallest. The keys are read as signed
    // 32-bit values when signedKeys is set. A count that differs from the previous sort's starts
    // from the identity.
    const UInt32* Sort(const UInt32* keys, UInt32 count, bool signedKeys = false);
    const UInt32* GetRanks() const { return m_Ranks.data(); }
    // The next sort starts from the identity.
    void Reset() { m_Ranks.clear(); }

private:
    std::vector<UInt32> m_Ranks;
    std::vector<UInt32> m_Scratch;
};
