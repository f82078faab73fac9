/*
 * Walks strong references without recursion: an ID new to the set goes on a pending list, and the
 * outermost call empties that list by sending a remap transfer through each object, which calls
 * back into the same functor for the references it holds.
 */
#include "Runtime/Serialize/IDCollector.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"

SInt32 IDCollectorFunctor::GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags)
{
    if ((metaFlags & MetaFlagStrongPPtr) == 0)
        return instanceID;
    if (InstanceIDToObject(instanceID) == nullptr)
        return instanceID;
    if (!m_Collected->insert(instanceID).second)
        return instanceID;
    m_Pending.push_back(instanceID);
    // A call made from within a visit only queues its ID; the loop of the outermost call takes it
    // up later.
    if (m_Visiting)
        return instanceID;

    m_Visiting = true;
    while (!m_Pending.empty())
    {
        const SInt32 next = m_Pending.back();
        m_Pending.pop_back();
        // Pointers are not held across other objects' visits, which may load objects.
        Object* object = InstanceIDToObject(next);
        if (object == nullptr)
            continue;
        RemapPPtrTransfer remap(kNoTransferInstructionFlags, false);
        remap.SetGenerateIDFunctor(this);
        object->TransferRemap(remap);
    }
    m_Visiting = false;
    return instanceID;
}

void CollectPPtrs(Object& object, std::set<SInt32>& collected)
{
    IDCollectorFunctor collector(&collected);
    collector.GenerateInstanceID(object.GetInstanceID(), MetaFlagStrongPPtr);
}
