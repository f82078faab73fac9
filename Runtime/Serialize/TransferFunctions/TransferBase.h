#pragma once
// What every transfer function shares: the transfer flags of this transfer and one word of caller data
// that a class routine may set and read (an animation clip keeps its curve allocator there).

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

class TransferBase
{
public:
    explicit TransferBase(UInt32 flags = 0) : m_Flags(flags) {}

    UInt32 GetFlags() const { return m_Flags; }
    void SetFlags(UInt32 flags) { m_Flags = flags; }
    // References are converted between instance IDs and (file ID, path ID).
    bool NeedsInstanceIDRemapping() const { return (m_Flags & TransferFlagSerializedFile) != 0; }
    bool IsSerializedCopy() const { return (m_Flags & TransferFlagSerializedCopy) != 0; }

    void* GetUserData() const { return m_UserData; }
    void SetUserData(void* data) { m_UserData = data; }

    // Layout version of the node being transferred; only the type-tree builder records it.
    void SetVersion(int) {}

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return false; }
    bool IsBuildingTypeTree() const { return false; }

protected:
    UInt32 m_Flags;
    void* m_UserData = nullptr;
};

// The binary streams transfer every field the same way whatever its name, type name or meta flags.
template<class Derived>
class StreamTransferBase : public TransferBase
{
public:
    using TransferBase::TransferBase;

    template<class T>
    void Transfer(T& data, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, static_cast<Derived&>(*this));
    }
    template<class T>
    void TransferWithTypeString(T& data, const char*, const char*, TransferMetaFlags = kNoTransferMetaFlags)
    {
        SerializeTraits<T>::Transfer(data, static_cast<Derived&>(*this));
    }
};
