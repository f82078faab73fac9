/*
 * Appends fields to a BlockCacheWriter in the order the class routine visits them. Basic values go
 * straight to the cache, while containers write an SInt32 count first and pass non-basic elements
 * back through Transfer, which dispatches to SerializeTraits, so nested containers recurse. A raw
 * block takes two calls, the size and then the bytes.
 */
#pragma once
// The binary write transfer, mirror of StreamReader.

#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class StreamWriter : public StreamTransferBase<StreamWriter>
{
public:
    // Writers into memory use target platform -2.
    explicit StreamWriter(UInt32 flags = 0, int targetPlatform = -2) : StreamTransferBase(flags), m_TargetPlatform(targetPlatform) {}

    BlockCacheWriter& GetCache() { return m_Cache; }
    bool IsWriting() const { return true; }
    int GetTargetPlatform() const { return m_TargetPlatform; }

    void Align() { m_Cache.Align(); }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Write(data); }
    void TransferBasicData(bool& data) { m_Cache.Write(UInt8(data ? 1 : 0)); }
    void TransferString(std::string& data);
    template<class T>
    void TransferSTLStyleArray(std::vector<T>& data)
    {
        m_Cache.Write(SInt32(data.size()));
        // Three SInt32 elements make 4 bytes of count and 12 of data, the latter copied in one
        // call; no alignment is added here.
        if constexpr (SerializeTraits<T>::kIsBasicType && !std::is_same<T, bool>::value)
            m_Cache.WriteBytes(data.data(), data.size() * sizeof(T));
        else
        {
            for (T& element : data)
                Transfer(element, "data");
        }
    }
    template<class Element, class Container>
    void TransferSTLStyleAssociative(Container& data)
    {
        m_Cache.Write(SInt32(data.size()));
        for (const auto& entry : data)
        {
            // Keys inside a set or map are constant but Transfer takes a mutable reference, so a
            // copy of the entry is written.
            Element element(entry);
            Transfer(element, "data");
        }
    }

    void TransferTypeless(UInt32* byteSize, const char*, TransferMetaFlags = kNoTransferMetaFlags) { WriteRawBlockSize(*byteSize); }
    void TransferTypelessData(UInt32 byteSize, void* data) { WriteRawBlockData(byteSize, data); }
    void WriteRawBlockSize(UInt32 byteSize) { m_Cache.Write(SInt32(byteSize)); }
    // The bytes, then alignment; nothing at all for 0 bytes, as the reader expects.
    void WriteRawBlockData(UInt32 byteSize, const void* data);
    void WriteBytes(const void* data, size_t count) { m_Cache.WriteBytes(data, count); }

private:
    BlockCacheWriter m_Cache;
    int m_TargetPlatform;
};
