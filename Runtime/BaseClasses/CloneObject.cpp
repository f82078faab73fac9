/*
 * Copies live objects by writing each one to memory and reading the bytes into a fresh object of
 * the same class. CloneObjectImpl first creates all the copies and records source and copy IDs in
 * a sorted table, then fills each copy and redirects its references through that table.
 * AwakeAndActivateClonedObjects must follow to complete the copies; CloneObject does this itself,
 * while InstantiateObject leaves it to its caller so the copy can be placed first.
 */
#include "Runtime/BaseClasses/CloneObject.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
const int kCompleteLoadCreated = 4;
const size_t kInitialRemapCapacity = 64;

// Answers the copy's ID for a source of the table and any other ID unchanged.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& remap) : m_Remap(remap) {}

    SInt32 GenerateInstanceID(SInt32 oldInstanceID, TransferMetaFlags) override
    {
        // Paired with the smallest possible second value, the search lands on the entry for this
        // source ID whatever its copy's ID is.
        const auto found = std::lower_bound(m_Remap.begin(), m_Remap.end(), std::make_pair(oldInstanceID, SInt32(INT32_MIN)));
        return found != m_Remap.end() && found->first == oldInstanceID ? found->second : oldInstanceID;
    }

private:
    // A reference, so the table must outlive the functor.
    const TempRemapTable& m_Remap;
};

// Inserts at the sorted position, which the binary searches depend on. A source already listed
// keeps its first copy.
void AddPair(TempRemapTable& remap, SInt32 source, SInt32 copy)
{
    const auto position = std::lower_bound(remap.begin(), remap.end(), std::make_pair(source, SInt32(INT32_MIN)));
    if (position == remap.end() || position->first != source)
        remap.insert(position, std::make_pair(source, copy));
}

// Answers 0 for a source that is not in the table, where the functor would answer the ID itself.
SInt32 CopyOf(const TempRemapTable& remap, SInt32 source)
{
    const auto found = std::lower_bound(remap.begin(), remap.end(), std::make_pair(source, SInt32(INT32_MIN)));
    return found != remap.end() && found->first == source ? found->second : 0;
}

// A fresh object of the source's class; a script component first gets the source's script, so its
// managed instance has the right class before its fields are read.
Object* ProduceClone(Object& source)
{
    Object* clone = Object::CreateByClassID(source.GetClassID(), 0, kMemBaseObject);
    // Everything but a script component is finished here. One whose hooks are not installed is
    // returned without a script being set.
    if (clone == nullptr || clone->GetClassID() != ClassID(MonoBehaviour))
        return clone;
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || hooks->getScript == nullptr || hooks->setScript == nullptr)
        return clone;
    if (Object* script = hooks->getScript(static_cast<Component&>(source)))
        hooks->setScript(static_cast<Component&>(*clone), *script);
    return clone;
}

// The links made here are direct pointers; the serialized copy leaves them alone.
GameObject* ProduceHierarchy(GameObject& source, TempRemapTable& remap)
{
    GameObject* copy = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject), 0, kMemBaseObject));
    if (copy == nullptr)
        return nullptr;
    AddPair(remap, source.GetInstanceID(), copy->GetInstanceID());

    GameObject::Container& components = copy->GetComponentContainerInternal();
    components.reserve(size_t(source.GetComponentCount()));
    for (int i = 0; i < source.GetComponentCount(); ++i)
    {
        Component* component = source.GetComponentPtrAtIndex(i);
        Component* componentCopy = component != nullptr ? dynamic_cast<Component*>(ProduceClone(*component)) : nullptr;
        // A component that could not be copied is left out of the container and the table, so
        // references to it keep pointing at the source's component.
        if (componentCopy == nullptr)
            continue;
        GameObject::ComponentPair entry;
        entry.classID = source.GetComponentClassIDAtIndex(i);
        entry.component = componentCopy;
        components.push_back(entry);
        componentCopy->SetGameObjectInternal(copy);
        AddPair(remap, component->GetInstanceID(), componentCopy->GetInstanceID());
    }

    // Looked up only after the loop, because the copy's transform is one of the components just
    // added.
    Transform* transform = static_cast<Transform*>(source.GetTransformComponent());
    Transform* transformCopy = static_cast<Transform*>(copy->GetTransformComponent());
    if (transform == nullptr || transformCopy == nullptr)
        return copy;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        // Recurses once per child, so the stack depth follows the depth of the hierarchy. The
        // child's own pairs join the same table.
        GameObject* childCopy = childObject != nullptr ? ProduceHierarchy(*childObject, remap) : nullptr;
        Transform* childTransformCopy = childCopy != nullptr ? static_cast<Transform*>(childCopy->GetTransformComponent()) : nullptr;
        if (childTransformCopy != nullptr)
            transformCopy->AppendChildInternal(*childTransformCopy);
    }
    return copy;
}

// For a component this is its own game object, not the topmost parent, so ancestors are not
// copied. Null tells CloneObjectImpl to copy the object alone.
GameObject* RootOf(Object& source)
{
    if (source.GetClassID() == ClassID(GameObject))
        return static_cast<GameObject*>(&source);
    if (Component* component = dynamic_cast<Component*>(&source))
        return component->GetGameObject();
    return nullptr;
}

void Rename(Object& copy)
{
    const std::string name = std::string(copy.GetName()) + "(Clone)";
    copy.SetName(name.c_str());
}
} // namespace

// ---- Block writer ----

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemLabelIdentifier label) : m_Label(label)
{
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (UInt8* block : m_Blocks)
        ILVAR_FREE(m_Label, block);
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    // 600 bytes keep 600 / 256 + 1 = 3 blocks. An exact multiple keeps one spare: 256 bytes keep
    // 2. At least one block therefore remains for the next object.
    const size_t keep = size / kBlockSize + 1;
    while (m_Blocks.size() > keep)
    {
        ILVAR_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(int block, UInt8** start, UInt8** end)
{
    // Blocks left from an earlier object are reused without being cleared; the recorded size tells
    // how much of them is current.
    while (m_Blocks.size() < size_t(block) + 1)
        m_Blocks.push_back(static_cast<UInt8*>(ILVAR_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
    *start = m_Blocks[size_t(block)];
    *end = *start + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(int)
{
    --m_LockCount;
}

// ---- Cloning ----

Object* CloneObjectImpl(Object& source, TempRemapTable& remap)
{
    remap.reserve(kInitialRemapCapacity);
    // A component source goes through the hierarchy path as well; its own copy is found again in
    // the table at the end.
    if (GameObject* root = RootOf(source))
        ProduceHierarchy(*root, remap);
    else if (Object* copy = ProduceClone(source))
        AddPair(remap, source.GetInstanceID(), copy->GetInstanceID());

    BlockMemoryCacheWriter blocks(kMemSerializationTemp);
    RemapFunctorTempRemapTable functor(remap);
    // All the copies exist before the first is filled, so a reference to an object that comes
    // later in the table can already be redirected.
    for (const std::pair<SInt32, SInt32>& pair : remap)
    {
        Object* original = InstanceIDToObject(pair.first);
        Object* copy = Object::IDToPointer(pair.second);
        if (original == nullptr || copy == nullptr)
            continue;

        StreamWriter writer(TransferFlagSerializedCopy, -2);
        writer.GetCache().InitWrite(blocks);
        original->TransferWrite(writer);
        writer.GetCache().CompleteWriting();

        // The blocks are shared by all objects and their length is set when writing completes, so
        // it is read only now; earlier it would still be the previous object's size.
        const size_t size = blocks.GetFileLength();
        MemoryCacherReadBlocks cacher(blocks.GetBlocks(), size, BlockMemoryCacheWriter::kBlockSize);
        StreamReader reader(TransferFlagSerializedCopy);
        reader.GetCache().InitRead(cacher, 0, size);
        copy->TransferRead(reader);
        reader.GetCache().EndRead();

        // Reading has just given the copy the source's references, so redirecting has to come
        // after it. Only the copy is changed.
        RemapPPtrTransfer remapper(TransferFlagSerializedCopy, true);
        remapper.SetGenerateIDFunctor(&functor);
        copy->TransferRemap(remapper);
    }
    // Looks the source up rather than returning the root copy, so cloning a component answers the
    // component's copy. If nothing was created for the source, ID 0 is looked up.
    return Object::IDToPointer(CopyOf(remap, source.GetInstanceID()));
}

void AwakeAndActivateClonedObjects(const TempRemapTable& remap)
{
    CompleteLoadQueue queue;
    queue.Reserve(remap.size());
    // All copies are queued before the queue runs, so they are completed as one set. An ID that no
    // longer resolves to an object is skipped.
    for (const std::pair<SInt32, SInt32>& pair : remap)
    {
        if (Object* copy = Object::IDToPointer(pair.second))
        {
            copy->SetHideFlags(0);
            queue.Add(*copy);
        }
    }
    queue.Run(kCompleteLoadCreated);
}

Object* CloneObject(Object& source)
{
    TempRemapTable remap;
    Object* copy = CloneObjectImpl(source, remap);
    // The name is changed before the copies are completed, so code that runs on completion sees
    // the final one.
    if (copy != nullptr)
        Rename(*copy);
    // Runs even when the source's own copy is null, since other copies may be in the table.
    AwakeAndActivateClonedObjects(remap);
    return copy;
}

bool KeepFinitePlace(Object& source, Vector3f& position, Quaternionf& rotation)
{
    const bool finitePosition = std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
    const bool finiteRotation = std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) && std::isfinite(rotation.w);
    // Finite input is left untouched.
    if (finitePosition && finiteRotation)
        return false;
    GameObject* root = RootOf(source);
    const Transform* own = root != nullptr ? static_cast<Transform*>(root->GetTransformComponent()) : nullptr;
    // One bad component replaces the whole vector: (NaN, 2, 3) becomes the source's local
    // position, not a mix. The local value is used because the copy is not attached to the
    // source's parent, so it becomes the copy's world position.
    if (!finitePosition)
        position = own != nullptr ? own->GetLocalPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    if (!finiteRotation)
        rotation = own != nullptr ? own->GetLocalRotation() : Quaternionf::identity;
    return true;
}

Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& remap)
{
    Object* copy = CloneObjectImpl(source, remap);
    if (copy == nullptr)
        return nullptr;
    // Taken from the copy, not the source. For a component this is the copied game object, so the
    // whole copied hierarchy is placed.
    GameObject* root = RootOf(*copy);
    Transform* transform = root != nullptr ? static_cast<Transform*>(root->GetTransformComponent()) : nullptr;
    Rename(*copy);
    if (transform != nullptr)
    {
        // Placement happens before the caller completes the copies, so they are completed at their
        // final place.
        transform->SetPosition(position);
        transform->SetRotationSafe(rotation);
    }
    return copy;
}
