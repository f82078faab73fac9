#include "Runtime/Dynamics/MemoryStream.h"

#include "Runtime/Allocator/MemoryMacros.h"

#include <algorithm>
#include <cstring>

namespace
{
// Small stores grow the buffer by a page's worth so that cooking does not reallocate per value.
constexpr uint32_t kGrowthStep = 4096;

uint8_t* AllocateStreamBuffer(uint64_t size)
{
    return static_cast<uint8_t*>(MallocAlignedWithLabel(size_t(size), 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
}
} // namespace

MemoryStream::MemoryStream(uint8_t* data, uint32_t length) : m_Capacity(length)
{
    if (data != nullptr)
    {
        m_Buffer = data;
        m_WrappedLength = length;
        return;
    }
    m_Buffer = length > 0 ? AllocateStreamBuffer(length) : nullptr;
    if (m_Buffer == nullptr)
        m_Capacity = 0;
    m_Flags = kOwnsBuffer;
}

MemoryStream::~MemoryStream()
{
    if (OwnsBuffer())
        FreeWithLabel(m_Buffer, kMemFile);
}

void MemoryStream::ReadBuffer(void* destination, uint32_t size)
{
    // Only bytes that hold data can be read: what was stored, or the wrapped data. The capacity of
    // a grown or freshly allocated buffer also covers bytes nobody wrote.
    const uint64_t end = uint64_t(m_ReadPosition) + size;
    if (end > std::max(m_BytesWritten, m_WrappedLength))
        return;
    std::memcpy(destination, m_Buffer + m_ReadPosition, size);
    m_ReadPosition = uint32_t(end);
}

MemoryStream& MemoryStream::StoreBuffer(const void* source, uint32_t size)
{
    const uint64_t end = uint64_t(m_BytesWritten) + size;
    if (end >= m_Capacity)
    {
        // A store that would fill the buffer exactly grows it too.
        const uint64_t increment = size <= kGrowthStep ? kGrowthStep : 2 * uint64_t(size);
        const uint64_t capacity = uint64_t(m_Capacity) + increment;
        if (capacity > UINT32_MAX)
            return *this;
        uint8_t* buffer = AllocateStreamBuffer(capacity);
        if (buffer == nullptr)
            return *this;
        if (m_BytesWritten > 0)
            std::memcpy(buffer, m_Buffer, m_BytesWritten);
        if (OwnsBuffer())
            FreeWithLabel(m_Buffer, kMemFile);
        m_Buffer = buffer;
        m_Flags |= kOwnsBuffer;
        m_Capacity = uint32_t(capacity);
        m_WrappedLength = 0;
    }
    if (size > 0)
        std::memcpy(m_Buffer + m_BytesWritten, source, size);
    m_BytesWritten = uint32_t(end);
    return *this;
}

namespace
{
template<class T>
T ReadValue(MemoryStream& stream)
{
    T value{};
    stream.ReadBuffer(&value, sizeof(value));
    return value;
}
} // namespace

uint8_t MemoryStream::ReadByte() { return ReadValue<uint8_t>(*this); }
uint16_t MemoryStream::ReadWord() { return ReadValue<uint16_t>(*this); }
uint32_t MemoryStream::ReadDword() { return ReadValue<uint32_t>(*this); }
float MemoryStream::ReadFloat() { return ReadValue<float>(*this); }
double MemoryStream::ReadDouble() { return ReadValue<double>(*this); }
