#pragma once
// The animation runtime's relocatable records: one structure plus its arrays, all in one allocator
// (a chained allocator for an asset's constant data), with references between them kept as offsets
// from the referring field itself, so that records never hold absolute addresses of each other.
//
// OffsetPtr<T>: a pointer-width offset from the field to its target (0: none) and the target's
// address as last resolved. Offsets are never stored in files: a record's file form holds the
// target's fields in place of the pointer, under a node named "data".
// BlobArray<T>: an element count and an OffsetPtr to the first element; in files a "vector".
// StaticVector<T, N>: exactly N elements inline; in files a "staticvector" holding the count N.
//
// The transfers of these records take their allocator from the transfer's user data (a
// vorrant::memory::Allocator*), and make every record they need through it: first the statistics
// hook with the type name "unknow", then the allocation. Reading checks every stored count against
// the bytes left; a static vector stored with more elements than its capacity has the surplus read
// and dropped. Main thread (records belong to their asset).
//
// On the blob writer (and its size counter) an OffsetPtr is the writer's pointer to its target, a
// BlobArray its count then the pointer to its elements, a static vector its elements in place.

#include "Runtime/Animation/vorrant/memory/Allocator.h"
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace vorrant
{
// The statistics hook's type name for every record (spelled so).
constexpr const char* kBlobTypeName = "unknow";

template<class T>
class OffsetPtr
{
public:
    OffsetPtr() = default;
    // A copy alone points nowhere: only whole blobs are relocatable.
    OffsetPtr(const OffsetPtr&) = delete;
    OffsetPtr& operator=(const OffsetPtr&) = delete;

    bool IsNull() const { return m_Offset == 0; }
    // The target, recomputed from the offset; null when none. Reading stores nothing, so constants
    // shared by animator jobs are only read by them.
    T* Get() const
    {
        return m_Offset == 0 ? nullptr : reinterpret_cast<T*>(reinterpret_cast<intptr_t>(this) + m_Offset);
    }
    // Stores the target in the resolved-address word (the after-load pass; main thread).
    void RefreshResolved() { m_Resolved = Get(); }
    void Set(T* target)
    {
        m_Offset = target == nullptr ? 0 : reinterpret_cast<intptr_t>(target) - reinterpret_cast<intptr_t>(this);
        m_Resolved = target;
    }
    intptr_t GetOffset() const { return m_Offset; }
    // The address as last resolved (not a source: Get recomputes it).
    T* GetResolved() const { return m_Resolved; }

    static const char* GetTypeString() { return "OffsetPtr"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    intptr_t m_Offset = 0;
    T* m_Resolved = nullptr;
};
static_assert(sizeof(OffsetPtr<int>) == 16, "offset and resolved address");

template<class T>
struct BlobArray
{
    UInt32 m_Count = 0;
    OffsetPtr<T> m_Data;

    T* Get() const { return m_Data.Get(); }
    T& operator[](UInt32 index) const { return m_Data.Get()[index]; }

    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class T, UInt32 N>
struct StaticVector
{
    T m_Data[N];

    static constexpr UInt32 kCapacity = N;
    T& operator[](UInt32 index) { return m_Data[index]; }
    const T& operator[](UInt32 index) const { return m_Data[index]; }

    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The allocator a transfer carries for the records it makes; null when it carries none.
inline memory::Allocator* GetBlobAllocator(const TransferBase& transfer)
{
    return static_cast<memory::Allocator*>(transfer.GetUserData());
}

// The default construction of a record's elements; specialised where a new element is not all zero.
template<class T>
inline void ConstructBlobElement(T* element)
{
    new (element) T();
}

// One record (constructed in place) or count elements, made through the allocator: the statistics
// hook first, then the allocation. Null when the allocator refuses, the count is 0 or the size does
// not fit in memory.
template<class T>
T* CreateBlobRecord(memory::Allocator& allocator, size_t alignment)
{
    alignment = std::max(alignment, alignof(T));
    allocator.RecordAllocation(sizeof(T), 1, alignment, kBlobTypeName, nullptr, 0);
    void* memory = allocator.Allocate(sizeof(T), alignment);
    return memory != nullptr ? new (memory) T() : nullptr;
}

template<class T>
T* CreateBlobArray(memory::Allocator& allocator, size_t count, size_t alignment)
{
    if (count == 0 || count > SIZE_MAX / sizeof(T))
        return nullptr;
    alignment = std::max(alignment, alignof(T));
    allocator.RecordAllocation(count * sizeof(T), count, alignment, kBlobTypeName, nullptr, 0);
    T* elements = static_cast<T*>(allocator.Allocate(count * sizeof(T), alignment));
    if (elements != nullptr)
    {
        for (size_t i = 0; i < count; ++i)
            ConstructBlobElement(elements + i);
    }
    return elements;
}

// The alignment a record is made with (16 for those holding float4 values).
template<class T>
constexpr size_t BlobRecordAlignment()
{
    return alignof(T) >= 16 ? 16 : 4;
}

// The alignment an element array is made with: bools 1, float4 and records holding one 16, else 4.
template<class T>
constexpr size_t BlobArrayAlignment()
{
    return std::is_same_v<T, bool> ? 1 : BlobRecordAlignment<T>();
}

namespace detail
{
template<class TransferFunction>
constexpr bool kIsBlobLayout = std::is_same_v<TransferFunction, BlobWriter> || std::is_same_v<TransferFunction, BlobSizeCounter>;

// Element type names as the files name them.
template<class T>
const char* ElementTypeName()
{
    if constexpr (std::is_same_v<T, SInt32>)
        return "SInt32";
    else if constexpr (std::is_same_v<T, UInt32>)
        return "UInt32";
    else
        return SerializeTraits<T>::GetTypeString();
}

// The fewest stream bytes one element takes: its size for plain values and fixed records, else 4
// (every variable record starts with a count or a 32-bit field).
template<class T>
constexpr size_t ElementStreamSize()
{
    if constexpr (std::is_arithmetic_v<T>)
        return sizeof(T);
    else if constexpr (requires { T::kStreamSize; })
        return T::kStreamSize;
    else if constexpr (requires { SerializeTraits<T>::kMinimumSerializedSize; } && SerializeTraits<T>::kIsBasicType)
        return SerializeTraits<T>::kMinimumSerializedSize;
    else
        return 4;
}

template<class T, class TransferFunction>
void TransferElement(TransferFunction& transfer, T& element)
{
    transfer.TransferWithTypeString(element, "data", ElementTypeName<T>());
}

template<class T, class TransferFunction>
void DescribeElement(TransferFunction& transfer)
{
    T element{};
    TransferElement(transfer, element);
}
} // namespace detail

template<class T>
template<class TransferFunction>
void OffsetPtr<T>::Transfer(TransferFunction& transfer)
{
    if constexpr (detail::kIsBlobLayout<TransferFunction>)
    {
        transfer.TransferPointer(Get(), "data");
        return;
    }
    if (IsNull())
    {
        memory::Allocator* allocator = GetBlobAllocator(transfer);
        T* target = allocator != nullptr ? CreateBlobRecord<T>(*allocator, BlobRecordAlignment<T>()) : nullptr;
        if (target == nullptr)
        {
            // No place for the target: its fields are still described, written as defaults or read
            // and dropped, so the fields after it stay in place.
            T temporary{};
            transfer.TransferWithTypeString(temporary, "data", SerializeTraits<T>::GetTypeString());
            return;
        }
        Set(target);
    }
    transfer.TransferWithTypeString(*Get(), "data", SerializeTraits<T>::GetTypeString());
}

template<class T>
template<class TransferFunction>
void BlobArray<T>::Transfer(TransferFunction& transfer)
{
    if constexpr (detail::kIsBlobLayout<TransferFunction>)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.TransferArray(Get(), m_Count, "m_Data");
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        transfer.OpenArrayNode("Array", "Array", &m_Count, kNoTransferMetaFlags);
        detail::DescribeElement<T>(transfer);
        transfer.CloseVariableSizeNode();
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamWriter>)
    {
        SInt32 count = SInt32(m_Count);
        transfer.TransferBasicData(count);
        T* elements = Get();
        if (elements == nullptr)
            return;
        if constexpr (std::is_arithmetic_v<T>)
            transfer.WriteBytes(elements, size_t(m_Count) * sizeof(T));
        else
        {
            for (UInt32 i = 0; i < m_Count; ++i)
                detail::TransferElement(transfer, elements[i]);
        }
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        const size_t count = transfer.ReadElementCount(detail::ElementStreamSize<T>());
        memory::Allocator* allocator = GetBlobAllocator(transfer);
        T* elements = allocator != nullptr ? CreateBlobArray<T>(*allocator, count, BlobArrayAlignment<T>()) : nullptr;
        if (elements == nullptr)
        {
            // Nothing to read into (no elements, or no memory): the elements are passed over.
            m_Count = 0;
            m_Data.Set(nullptr);
            transfer.GetCache().Skip(count * detail::ElementStreamSize<T>());
            return;
        }
        m_Count = UInt32(count);
        m_Data.Set(elements);
        if constexpr (std::is_same_v<T, bool>)
        {
            // Any non-zero byte is true; a bool never holds another value.
            UInt8* bytes = reinterpret_cast<UInt8*>(elements);
            transfer.ReadBytes(bytes, count);
            for (size_t i = 0; i < count; ++i)
                bytes[i] = bytes[i] != 0 ? 1 : 0;
        }
        else if constexpr (std::is_arithmetic_v<T>)
            transfer.ReadBytes(elements, count * sizeof(T));
        else
        {
            for (size_t i = 0; i < count; ++i)
                detail::TransferElement(transfer, elements[i]);
        }
    }
    else
    {
        // Records hold no object references.
        static_assert(std::is_same_v<TransferFunction, RemapPPtrTransfer>, "unsupported transfer");
    }
}

template<class T, UInt32 N>
template<class TransferFunction>
void StaticVector<T, N>::Transfer(TransferFunction& transfer)
{
    if constexpr (detail::kIsBlobLayout<TransferFunction>)
    {
        for (UInt32 i = 0; i < N; ++i)
            transfer.Transfer(m_Data[i], "data");
    }
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeBuilder>)
    {
        transfer.OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
        detail::TransferElement(transfer, m_Data[0]);
        transfer.CloseVariableSizeNode();
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamWriter>)
    {
        SInt32 count = SInt32(N);
        transfer.TransferBasicData(count);
        for (UInt32 i = 0; i < N; ++i)
            detail::TransferElement(transfer, m_Data[i]);
    }
    else if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        const size_t count = transfer.ReadElementCount(detail::ElementStreamSize<T>());
        const size_t kept = std::min<size_t>(count, N);
        for (size_t i = 0; i < kept; ++i)
            detail::TransferElement(transfer, m_Data[i]);
        // The surplus of a count above the capacity is read and dropped.
        for (size_t i = kept; i < count; ++i)
        {
            T dropped{};
            detail::TransferElement(transfer, dropped);
        }
    }
    else
    {
        static_assert(std::is_same_v<TransferFunction, RemapPPtrTransfer>, "unsupported transfer");
    }
}

// An array whose count member sits apart from its pointer, in the stream a "vector" like a
// BlobArray. With shared set the count belongs to an earlier array of the record: reading keeps it
// and accepts the elements only when the stream repeats the same count; otherwise the elements
// are read and dropped and the pointer stays null, which the constant's check refuses.
template<class T, class TransferFunction>
void TransferBlobArray(TransferFunction& transfer, UInt32& count, OffsetPtr<T>& data, const char* name, bool shared = false)
{
    if constexpr (detail::kIsBlobLayout<TransferFunction>)
    {
        // The count is a field of the record (unless an earlier array's), then the pointer.
        if (!shared)
            transfer.Transfer(count, "m_Count");
        transfer.TransferArray(data.Get(), count, name);
        return;
    }
    BlobArray<T> view;
    if constexpr (!std::is_same_v<TransferFunction, StreamReader>)
    {
        view.m_Count = count;
        view.m_Data.Set(data.Get());
    }
    transfer.TransferWithTypeString(view, name, "vector");
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        if (!shared)
        {
            count = view.m_Count;
            data.Set(view.Get());
        }
        else
            data.Set(view.m_Count == count ? view.Get() : nullptr);
    }
}
} // namespace vorrant
