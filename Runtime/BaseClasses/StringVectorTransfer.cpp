/*
 * Gives a vector of strings one layout for writing, reading and the type tree: a count, then the
 * strings in order. The TransferStringVector overloads pick the routine by transfer type, so a
 * templated Transfer makes the same call for each. The name and flags are used only by the type
 * tree.
 */
#include "Runtime/BaseClasses/StringVectorTransfer.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

void TransferStringVectorWrite(StreamWriter& transfer, std::vector<std::string>& data)
{
    transfer.GetCache().Write(SInt32(data.size()));
    for (std::string& text : data)
        transfer.TransferString(text);
}

void TransferStringVectorRead(StreamReader& transfer, std::vector<std::string>& data)
{
    // The minimum size of one string lets the reader reject a count the remaining bytes can't
    // hold, before resize allocates for it.
    data.resize(transfer.ReadElementCount(SerializeTraits<std::string>::kMinimumSerializedSize));
    for (std::string& text : data)
        transfer.TransferString(text);
}

void TransferStringVectorTypeTree(TypeTreeBuilder& transfer, const char* name, TransferMetaFlags metaFlags)
{
    transfer.OpenNode(name, "vector", nullptr, metaFlags);
    transfer.OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
    // The tree describes one element whatever the vector holds, so an empty local is enough.
    std::string element;
    transfer.OpenNode("data", "string", nullptr, kNoTransferMetaFlags);
    transfer.TransferString(element);
    transfer.CloseNode();
    transfer.CloseVariableSizeNode();
    transfer.CloseNode();
}

void TransferStringVector(StreamWriter& transfer, std::vector<std::string>& data, const char*, TransferMetaFlags)
{
    TransferStringVectorWrite(transfer, data);
}

void TransferStringVector(StreamReader& transfer, std::vector<std::string>& data, const char*, TransferMetaFlags)
{
    TransferStringVectorRead(transfer, data);
}

void TransferStringVector(TypeTreeBuilder& transfer, std::vector<std::string>&, const char* name, TransferMetaFlags metaFlags)
{
    TransferStringVectorTypeTree(transfer, name, metaFlags);
}
