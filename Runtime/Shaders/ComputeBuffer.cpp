/*
 * Wraps a device buffer by holding its ID and forwarding each operation to the graphics device.
 * The constructor takes the ID and creates the storage, the transfers and the counter copy refer
 * to it by ID, and the destructor releases it. Each device call is guarded, so without a device
 * these operations do nothing.
 */
#include "Runtime/Shaders/ComputeBuffer.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <algorithm>

ComputeBuffer::ComputeBuffer(int count, int stride, int typeFlags) : m_Count(count), m_Stride(stride), m_TypeFlags(typeFlags)
{
    m_BufferID = GfxDevice::CreateComputeBufferID();
    // Negative counts and strides are passed as 0, since the cast to size_t would make them huge.
    // The members keep the original values.
    if (IsGfxDevice())
        GetGfxDevice().CreateComputeBuffer(m_BufferID, static_cast<size_t>(std::max(count, 0)), static_cast<size_t>(std::max(stride, 0)),
                                           static_cast<UInt32>(typeFlags));
}

ComputeBuffer::~ComputeBuffer()
{
    if (m_BufferID != 0 && IsGfxDevice())
        GetGfxDevice().DestroyComputeBuffer(m_BufferID);
    m_BufferID = 0;
}

// With 10 elements of 16 bytes and a byteCount of 100, the smaller of 160 and 100 is 100, which
// rounds down to 96, six whole elements.
size_t ComputeBuffer::TransferSize(size_t byteCount) const
{
    // Also keeps the division below from dividing by a zero stride.
    if (m_Stride <= 0 || m_Count <= 0)
        return 0;
    const size_t stride = static_cast<size_t>(m_Stride);
    const size_t size = std::min(static_cast<size_t>(m_Count) * stride, byteCount);
    return size / stride * stride;
}

void ComputeBuffer::SetData(const void* data, size_t byteCount)
{
    if (data == nullptr || byteCount == 0 || m_BufferID == 0 || !IsGfxDevice())
        return;
    GetGfxDevice().SetComputeBufferData(m_BufferID, data, TransferSize(byteCount));
}

void ComputeBuffer::GetData(void* destination, size_t byteCount)
{
    if (destination == nullptr || byteCount == 0 || m_BufferID == 0 || !IsGfxDevice())
        return;
    GetGfxDevice().GetComputeBufferData(m_BufferID, destination, TransferSize(byteCount));
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, UInt32 destinationOffset)
{
    if (source == nullptr || destination == nullptr || source->m_BufferID == 0 || destination->m_BufferID == 0 || !IsGfxDevice())
        return;
    // The mask 6 combines flags 2 and 4; a source with neither has no counter to copy.
    if ((source->m_TypeFlags & 6) == 0)
        return;
    GetGfxDevice().CopyComputeBufferCount(source->m_BufferID, destination->m_BufferID, destinationOffset);
}
