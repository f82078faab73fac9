#include "Runtime/Serialize/SerializedCopy.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Completion mode of objects made at run time or by a serialized copy.
const int kCompleteLoadSerializedCopy = 4;

bool HaveSameLayout(Object& source, Object& destination)
{
    if (source.GetClassID() != destination.GetClassID())
        return false;
    if (!source.HasVariableSerializedLayout())
        return true;
    TypeTree sourceTree;
    TypeTree destinationTree;
    GenerateTypeTree(source, sourceTree, TransferFlagSerializedCopy);
    GenerateTypeTree(destination, destinationTree, TransferFlagSerializedCopy);
    return TypeTree::IsEqual(sourceTree, destinationTree);
}
} // namespace

bool WriteObjectToMemory(Object& object, std::vector<UInt8>& bytes, UInt32 transferFlags)
{
    std::vector<UInt8>().swap(bytes);
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer(transferFlags, -2);
    writer.GetCache().InitWrite(cacher);
    object.TransferWrite(writer);
    const size_t position = writer.GetCache().GetPosition();
    if (!writer.GetCache().CompleteWriting() || position != bytes.size())
    {
        ErrorString("Error while writing serialized data.");
        return false;
    }
    return true;
}

bool ReadObjectFromMemory(Object& object, const std::vector<UInt8>& bytes, UInt32 transferFlags)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader(transferFlags);
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    object.TransferRead(reader);
    // A read past the end stops the cursor where it failed (and reads zeros), so the flag reports
    // it as well as a position beyond the end.
    const bool outOfBounds = reader.GetCache().IsOutOfBounds();
    if (reader.GetCache().EndRead() > bytes.size() || outOfBounds)
    {
        ErrorString("Error while reading serialized data.");
        return false;
    }
    return true;
}

bool CopyObjectBySerialization(Object& source, Object& destination)
{
    if (!HaveSameLayout(source, destination))
    {
        ErrorString("Source and Destination Types do not match");
        return false;
    }
    std::vector<UInt8> bytes;
    // A faulty form is logged and still used as it stands.
    const bool written = WriteObjectToMemory(source, bytes, TransferFlagSerializedCopy);
    const bool read = ReadObjectFromMemory(destination, bytes, TransferFlagSerializedCopy);
    destination.CompleteLoad(kCompleteLoadSerializedCopy);
    return written && read;
}
