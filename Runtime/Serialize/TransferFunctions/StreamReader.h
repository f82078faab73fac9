#pragma once
// The binary read transfer: fields in transfer order, little-endian, alignment points as the class
// routine requests them. A count or length that cannot fit in the bytes left marks the read out of
// bounds (with the corruption message) and reads as 0; the routine still runs to its end.

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

class StreamReader : public StreamTransferBase<StreamReader>
{
public:
    explicit StreamReader(UInt32 flags = 0) : StreamTransferBase(flags) {}

    BlockCacheReader& GetCache() { return m_Cache; }
    bool IsReading() const { return true; }

    void Align() { m_Cache.Align(); }

    template<class T>
    void TransferBasicData(T& data) { m_Cache.Read(data); }
    void TransferBasicData(bool& data);
    void TransferString(std::string& data);
    template<class T>
    void TransferSTLStyleArray(std::vector<T>& data)
    {
        data.resize(ReadElementCount(SerializeTraits<T>::kMinimumSerializedSize));
        if constexpr (SerializeTraits<T>::kIsBasicType && !std::is_same<T, bool>::value)
        {
            if (!data.empty())
                m_Cache.ReadBytes(data.data(), data.size() * sizeof(T));
        }
        else
        {
            for (T& element : data)
                Transfer(element, "data");
        }
    }
    template<class Element, class Container>
    void TransferSTLStyleAssociative(Container& data)
    {
        data.clear();
        const size_t count = ReadElementCount(SerializeTraits<Element>::kMinimumSerializedSize);
        for (size_t i = 0; i < count; ++i)
        {
            Element element{};
            Transfer(element, "data");
            data.insert(std::move(element));
        }
    }

    // A raw byte block: TransferTypeless reads its size, TransferTypelessData its bytes.
    void TransferTypeless(UInt32* byteSize, const char*, TransferMetaFlags = kNoTransferMetaFlags) { ReadRawBlockSize(byteSize); }
    void TransferTypelessData(UInt32 byteSize, void* data) { ReadRawBlockData(byteSize, data); }
    void ReadRawBlockSize(UInt32* byteSize);
    // Nothing at all for 0 bytes (no alignment); else the bytes (skipped when data is null), aligned.
    void ReadRawBlockData(UInt32 byteSize, void* data);
    void ReadBytes(void* data, size_t count) { m_Cache.ReadBytes(data, count); }
    // A byte block kept in the offered resource image: its byte count and its offset into the image,
    // two UInt32 in the stream. Answers the bytes, or null (logged) when they are not in the image.
    const UInt8* ReadResourceImageBlock(UInt32& byteSize);

    // An SInt32 count of elements that take at least elementSize bytes each; 0 when they cannot fit.
    size_t ReadElementCount(size_t elementSize)
    {
        SInt32 count;
        m_Cache.Read(count);
        // Elements that fit in the block's readable rest fit in the range.
        if (count > 0 && size_t(count) * (elementSize > 0 ? elementSize : 1) <= m_Cache.GetBytesInBlock())
            return size_t(count);
        return CheckElementCount(count, elementSize);
    }

private:
    // ReadElementCount's check against the bytes left in the range.
    size_t CheckElementCount(SInt32 count, size_t elementSize);

    BlockCacheReader m_Cache;
};
