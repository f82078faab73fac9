/*
 * Keeps two maps in step, place to ID and ID to place, and hands out new IDs from one counter that
 * is never lowered, so an ID freed by a removal is not given to another place. One file at a time
 * may have a preallocated range, whose IDs are computed in both directions before the maps are
 * consulted. Removal works on map entries alone; the range ends only through
 * ClearPreallocatedRange.
 */
#include "Runtime/Serialize/Remapper.h"

#include <limits>

namespace
{
// 2147483646, the largest even SInt32.
const SInt32 kMaximumInstanceID = std::numeric_limits<SInt32>::max() - 1;
}

SInt32 Remapper::GetOrCreateInstanceID(SInt32 fileIndex, SInt32 localID)
{
    if (fileIndex == -1)
        return 0;
    // The formula covers only the requested local IDs: any other place of the file takes an ordinary
    // ID, so that it can never fall on an ID of a later range.
    if (fileIndex == m_PreallocatedFile && localID >= 1 && localID <= (m_RangeEnd - m_RangeStart) / 2)
        return m_RangeStart + 2 * localID;

    const SerializedObjectIdentifier place{fileIndex, localID};
    const auto found = m_FileToInstanceID.find(place);
    if (found != m_FileToInstanceID.end())
        return found->second;
    // Testing before the addition keeps the counter from overflowing: 2147483644 still yields
    // 2147483646, and the next new place gets 0 with neither map changed.
    if (m_HighestID > kMaximumInstanceID - 2)
        return 0;
    m_HighestID += 2;
    m_FileToInstanceID.emplace(place, m_HighestID);
    m_InstanceIDToFile.emplace(m_HighestID, place);
    return m_HighestID;
}

bool Remapper::IsInPreallocatedRange(SInt32 instanceID) const
{
    return m_PreallocatedFile != -1 && instanceID >= m_RangeStart && instanceID <= m_RangeEnd;
}

bool Remapper::InstanceIDToPlace(SInt32 instanceID, SerializedObjectIdentifier& place) const
{
    // Odd offsets and the range start itself name no requested object.
    if (IsInPreallocatedRange(instanceID) && (instanceID - m_RangeStart) % 2 == 0 && instanceID != m_RangeStart)
    {
        // Inverse of the formula above: with a range start of 102, local ID 3 has ID 108, and (108
        // - 102) / 2 gives 3 again.
        place.serializedFileIndex = m_PreallocatedFile;
        place.localIdentifierInFile = (instanceID - m_RangeStart) / 2;
        return true;
    }
    const auto found = m_InstanceIDToFile.find(instanceID);
    if (found == m_InstanceIDToFile.end())
    {
        place = SerializedObjectIdentifier();
        return false;
    }
    place = found->second;
    return true;
}

void Remapper::RemoveFile(SInt32 fileIndex, std::vector<SInt32>* removedIDs)
{
    // Places sort by file, then local ID, so the smallest possible local ID finds the file's first
    // entry and the rest follow it directly.
    auto it = m_FileToInstanceID.lower_bound(SerializedObjectIdentifier{fileIndex, std::numeric_limits<SInt32>::min()});
    while (it != m_FileToInstanceID.end() && it->first.serializedFileIndex == fileIndex)
    {
        if (removedIDs != nullptr)
            removedIDs->push_back(it->second);
        // The reverse entry goes first, while the iterator still holds the ID.
        m_InstanceIDToFile.erase(it->second);
        it = m_FileToInstanceID.erase(it);
    }
}

void Remapper::RemoveInstanceID(SInt32 instanceID)
{
    const auto found = m_InstanceIDToFile.find(instanceID);
    if (found == m_InstanceIDToFile.end())
        return;
    // The key is read from the reverse entry, so that entry must be erased last.
    m_FileToInstanceID.erase(found->second);
    m_InstanceIDToFile.erase(found);
}

void Remapper::GetInstanceIDsOfFile(SInt32 fileIndex, std::vector<SInt32>& instanceIDs) const
{
    auto it = m_FileToInstanceID.lower_bound(SerializedObjectIdentifier{fileIndex, std::numeric_limits<SInt32>::min()});
    for (; it != m_FileToInstanceID.end() && it->first.serializedFileIndex == fileIndex; ++it)
        instanceIDs.push_back(it->second);
}

bool Remapper::SetPreallocatedRange(SInt32 fileIndex, SInt32 highestLocalID)
{
    // A set range has to be cleared before another is accepted.
    if (m_PreallocatedFile != -1 || fileIndex == -1 || highestLocalID < 0)
        return false;
    // start = highest + 2 and end = start + 2 * highestLocalID must stay positive SInt32s.
    const SInt64 end = SInt64(m_HighestID) + 2 + 2 * SInt64(highestLocalID);
    if (end > kMaximumInstanceID)
        return false;
    m_PreallocatedFile = fileIndex;
    m_RangeStart = m_HighestID + 2;
    m_RangeEnd = SInt32(end);
    // Ordinary IDs continue behind the range: highest 100 and five local IDs give start 102 and
    // end 112, and the next new place takes 114.
    m_HighestID = m_RangeEnd;
    return true;
}

void Remapper::ClearPreallocatedRange()
{
    // The highest ID stays where it is, so later places cannot receive IDs of the old range.
    m_PreallocatedFile = -1;
    m_RangeStart = 0;
    m_RangeEnd = 0;
}

void Remapper::ReserveInstanceIDsUpTo(SInt32 minimum)
{
    // New IDs add 2 to this value, so an even minimum is needed to keep them even.
    if (m_HighestID < minimum)
        m_HighestID = minimum;
}
