/*
 * Serializes an object reference, held in memory as one instance ID, as a file index followed by a
 * local identifier, with one overload per transfer function.
 */
#include "Runtime/BaseClasses/PPtr.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

void TransferPPtrInstanceID(SInt32& instanceID, TypeTreeBuilder& transfer)
{
    transfer.OpenNode("m_FileID", "SInt32", &instanceID, 1);
    transfer.SetCurrentNodeByteSize(4);
    transfer.CloseNode();
    // Memory holds a single ID, so this second half has no address to give.
    transfer.OpenNode("m_PathID", "SInt32", nullptr, 1);
    transfer.SetCurrentNodeByteSize(4);
    transfer.CloseNode();
}

void TransferPPtrInstanceID(SInt32& instanceID, StreamWriter& transfer)
{
    LocalSerializedObjectIdentifier identifier;
    // Without remapping the raw ID travels in the file index slot: -10 is written as -10 and read
    // back unchanged.
    if (transfer.NeedsInstanceIDRemapping())
        InstanceIDToFileAndLocalID(instanceID, identifier);
    else
        identifier.localSerializedFileIndex = instanceID;
    transfer.GetCache().Write(identifier.localSerializedFileIndex);
    transfer.GetCache().Write(identifier.localIdentifierInFile);
}

void TransferPPtrInstanceID(SInt32& instanceID, StreamReader& transfer)
{
    LocalSerializedObjectIdentifier identifier;
    transfer.GetCache().Read(identifier.localSerializedFileIndex);
    // Read even when remapping is off and the value goes unused, so the stream moves past both
    // fields.
    transfer.GetCache().Read(identifier.localIdentifierInFile);
    if (transfer.NeedsInstanceIDRemapping())
        LocalFileIDToInstanceID(identifier, instanceID);
    else
        instanceID = identifier.localSerializedFileIndex;
}

void TransferPPtrInstanceID(SInt32& instanceID, RemapPPtrTransfer& transfer)
{
    transfer.VisitInstanceID(instanceID);
}
