#pragma once
// The binary read transfer: fields in transfer order, little-endian, alignment points as the class
// routine requests them. A count or length that cannot fit in the bytes left marks the read out of
// bounds (with the corruption message) and reads as 0; the routine still runs to its end.

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

#include <cstring>
#include <iterator>

namespace StreamReaderDetail
{
// Walks values of T stored in bytes of any alignment, each copied out: a vector is made from a
// block's bytes in one allocation, without first clearing its elements.
template<class T>
class UnalignedValues
{
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    explicit UnalignedValues(const UInt8* bytes) : m_Bytes(bytes) {}
    T operator*() const
    {
        T value;
        std::memcpy(&value, m_Bytes, sizeof(T));
        return value;
    }
    UnalignedValues& operator++()
    {
        m_Bytes += sizeof(T);
        return *this;
    }
    UnalignedValues operator++(int)
    {
        UnalignedValues before = *this;
        m_Bytes += sizeof(T);
        return before;
    }
    bool operator==(const UnalignedValues& other) const { return m_Bytes == other.m_Bytes; }
    bool operator!=(const UnalignedValues& other) const { return m_Bytes != other.m_Bytes; }

private:
    const UInt8* m_Bytes;
};
} // namespace StreamReaderDetail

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
        const size_t count = ReadElementCount(SerializeTraits<T>::kMinimumSerializedSize);
        if constexpr (SerializeTraits<T>::kIsBasicType && !std::is_same<T, bool>::value)
        {
            // Elements the block holds are copied straight from it.
            if (const UInt8* bytes = m_Cache.TakeInBlock(count * sizeof(T)))
            {
                using Values = StreamReaderDetail::UnalignedValues<T>;
                data.assign(Values(bytes), Values(bytes + count * sizeof(T)));
            }
            else
            {
                data.resize(count);
                if (count != 0)
                    m_Cache.ReadBytesAcrossBlocks(data.data(), count * sizeof(T));
            }
        }
        else
        {
            data.resize(count);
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
