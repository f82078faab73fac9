#pragma once
// Instantiation: a live copy of an object made through its serialized form. A game object, or a
// component with a game object, is copied with its whole hierarchy (every component, every
// descendant); any other object alone. References inside the copies that point into the copied set
// are redirected to the copies; references to anything else keep their targets. The copies are
// completed together, in the engine's loading order, once all of them are filled. Main thread only.

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <utility>
#include <vector>

class Object;

// (source instance ID, copy instance ID), ascending by source ID, each source once.
typedef std::vector<std::pair<SInt32, SInt32>> TempRemapTable;

// A memory sink of 256-byte blocks, reused by every object of one instantiation.
class BlockMemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };

    explicit BlockMemoryCacheWriter(MemLabelIdentifier label);
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Keeps size / 256 + 1 blocks and frees the others.
    bool CompleteWriting(size_t size) override;
    // Allocates the blocks up to the index as needed.
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Size; }

    UInt8** GetBlocks() { return m_Blocks.data(); }
    int GetLockCount() const { return m_LockCount; }

private:
    size_t m_Size = 0;
    int m_LockCount = 0;
    MemLabelIdentifier m_Label;
    std::vector<UInt8*> m_Blocks;
};

// Copies the source (and, for a game object or component, its hierarchy) into fresh objects listed
// in the table; answers the copy of the source itself. The copies are not completed yet.
Object* CloneObjectImpl(Object& source, TempRemapTable& remap);
// Clears the copies' hide flags and completes them with mode 4 in the load queue's order.
void AwakeAndActivateClonedObjects(const TempRemapTable& remap);
// A complete, renamed ("(Clone)" appended) copy; a copied hierarchy is a root of the scene.
Object* CloneObject(Object& source);
// The same, placed at the world position and rotation; the caller then runs
// AwakeAndActivateClonedObjects on the table.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& remap);

// A place for a copy whose position or rotation is not finite would put the copy at NaN for good:
// such a part becomes the source's own (what a copy made without a place keeps). Returns whether
// anything was replaced.
bool KeepFinitePlace(Object& source, Vector3f& position, Quaternionf& rotation);
