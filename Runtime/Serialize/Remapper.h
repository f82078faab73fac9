#pragma once
// The two-way table between persistent instance IDs and places (file index, local ID) of the
// persistent manager. A new place takes the highest ID handed out + 2, so persistent IDs are
// positive and even. A preallocated range gives one file's objects IDs by formula instead
// (range start + 2 * local ID) without entries in either map: a level's objects add nothing here.
//
// Threads: under the persistent manager's main lock.

#include "Runtime/Serialize/SerializeTypes.h"

#include <map>
#include <unordered_map>
#include <vector>

struct SerializedObjectIdentifier
{
    SInt32 serializedFileIndex = -1;
    SInt32 localIdentifierInFile = 0;

    bool operator<(const SerializedObjectIdentifier& other) const
    {
        if (serializedFileIndex != other.serializedFileIndex)
            return serializedFileIndex < other.serializedFileIndex;
        return localIdentifierInFile < other.localIdentifierInFile;
    }
};

class Remapper
{
public:
    // The place's ID, created when new; 0 for file -1 and once the positive IDs are used up.
    SInt32 GetOrCreateInstanceID(SInt32 fileIndex, SInt32 localID);
    // False (place (-1, 0)) for an ID without a place.
    bool InstanceIDToPlace(SInt32 instanceID, SerializedObjectIdentifier& place) const;
    // Forgets every place of the file; answers their IDs.
    void RemoveFile(SInt32 fileIndex, std::vector<SInt32>* removedIDs = nullptr);
    void RemoveInstanceID(SInt32 instanceID);
    // IDs of the file's places with map entries, ascending by local ID.
    void GetInstanceIDsOfFile(SInt32 fileIndex, std::vector<SInt32>& instanceIDs) const;

    // Range [highest + 2, highest + 2 + 2 * highestLocalID] for the file's local IDs 1 to
    // highestLocalID; the highest ID moves to its end. False, nothing changed, when the range would
    // leave the positive IDs or a range is set already.
    bool SetPreallocatedRange(SInt32 fileIndex, SInt32 highestLocalID);
    void ClearPreallocatedRange();
    bool IsInPreallocatedRange(SInt32 instanceID) const;
    SInt32 GetPreallocatedFile() const { return m_PreallocatedFile; }
    SInt32 GetPreallocatedRangeStart() const { return m_RangeStart; }
    SInt32 GetPreallocatedRangeEnd() const { return m_RangeEnd; }

    SInt32 GetHighestInstanceID() const { return m_HighestID; }
    // Raises the highest ID to at least minimum.
    void ReserveInstanceIDsUpTo(SInt32 minimum);

private:
    std::map<SerializedObjectIdentifier, SInt32> m_FileToInstanceID;
    std::unordered_map<SInt32, SerializedObjectIdentifier> m_InstanceIDToFile;
    SInt32 m_HighestID = 0;
    SInt32 m_PreallocatedFile = -1;
    SInt32 m_RangeStart = 0;
    SInt32 m_RangeEnd = 0;
};
