#pragma once
// The unused-asset collection: a mark-and-sweep pass over every engine object that destroys what
// nothing in the running game refers to any more (an unloaded asset is read again from its file
// when it is referenced later). Roots are the scene's components, the asset bundles and the objects
// marked not to be saved; references are followed through the native fields of the common classes,
// through every other object's reference-remapping transfer, and through the scripting runtime's
// heap (the liveness walk). It runs after each single level load and when scripts ask for it.
//
// Main thread only.

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

// One collection; prints how many objects went and how long each step took.
void UnloadUnusedAssets();

// Its work is all on the main thread: the loading thread waits for it on the integration semaphore
// (so nothing is read meanwhile).
class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    void Perform() override {}
    // UnloadUnusedAssets, then progress 1 and done.
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() override { return true; }
    bool MustCompleteNextFrame() override { return false; }
};

// Queued on the preload manager; the caller holds the creator's reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation();

// Instance ID to list index of the objects a collection considers: a direct array for positive IDs
// while the largest is below kDirectLimit, else (and always for negative IDs) an open-addressing map
// in the manner of the instance-ID table (Jenkins' hash, power-of-two buckets from 32, empty key -1,
// deleted key -2, growing before the entries would pass half the buckets). Exposed for tests.
class UnusedAssetIDMap
{
public:
    static const SInt32 kDirectLimit = 64000;

    // largestPositiveID decides the form.
    explicit UnusedAssetIDMap(SInt32 largestPositiveID);
    void Insert(SInt32 instanceID, int index);
    // -1 when the ID has no entry (0, beyond the direct array, never inserted).
    int Find(SInt32 instanceID) const;
    bool UsesDirectArray() const { return m_UseDirect; }

private:
    struct Bucket
    {
        SInt32 key;
        int value;
    };
    void Rehash(size_t bucketCount);

    bool m_UseDirect;
    std::vector<int> m_Direct;
    std::vector<Bucket> m_Buckets;
    size_t m_Entries = 0;
};
