#pragma once
// The transfer of an asset that keeps one animation-runtime constant in its own chained allocator
// (the avatar, the controller): the stored byte size, then the constant's records, all made on that
// allocator. The size only reserves one block before a first read, never beyond the bytes the
// stream still holds; type trees describe a default constant and make nothing.

#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>
#include <map>
#include <string>
#include <type_traits>

template<class Root, class TransferFunction>
void TransferBlobConstant(TransferFunction& transfer, vorrant::memory::ChainedAllocator& allocator, Root*& root, UInt32& size,
                          const char* sizeName, const char* rootName)
{
    transfer.TransferWithTypeString(size, sizeName, "UInt32");
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        void* const previous = transfer.GetUserData();
        transfer.SetUserData(nullptr);
        Root description;
        transfer.Transfer(description, rootName);
        transfer.SetUserData(previous);
        return;
    }
    else
    {
        if (root == nullptr)
        {
            size_t reservation = size;
            if constexpr (std::is_same_v<TransferFunction, StreamReader>)
                reservation = std::min(reservation, transfer.GetCache().GetBytesLeft());
            allocator.Reserve(reservation);
        }
        if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
            return;
        else
        {
            void* const previous = transfer.GetUserData();
            transfer.SetUserData(static_cast<vorrant::memory::Allocator*>(&allocator));
            if (root == nullptr)
                root = vorrant::CreateBlobRecord<Root>(allocator, vorrant::BlobRecordAlignment<Root>());
            if (root != nullptr)
                transfer.Transfer(*root, rootName);
            else
            {
                Root unplaced;
                transfer.Transfer(unplaced, rootName);
            }
            transfer.SetUserData(previous);
        }
    }
}

// The ID-to-name table of such an asset ("m_TOS"): keys ascending, the first of a repeated key kept.
template<class TransferFunction>
void TransferNameTable(TransferFunction& transfer, std::map<UInt32, std::string>& table)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        transfer.OpenNode("m_TOS", "map", &table, kNoTransferMetaFlags);
        transfer.OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
        std::pair<UInt32, std::string> entry;
        transfer.OpenNode("data", "pair", &entry, kNoTransferMetaFlags);
        transfer.TransferWithTypeString(entry.first, "first", "UInt32");
        transfer.Transfer(entry.second, "second");
        transfer.CloseNode();
        transfer.CloseVariableSizeNode();
        transfer.CloseNode();
    }
    else if constexpr (!std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        transfer.Transfer(table, "m_TOS");
}
