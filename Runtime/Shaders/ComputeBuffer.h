#pragma once
// A device buffer of structured elements that compute kernels read and write and materials bind
// (not an engine object). The device keeps its storage; both OpenGL ES devices keep none.
// Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>

class ComputeBuffer
{
public:
    // Type flags: bits 1 and 2 (2, 4) mark buffers with a hidden counter (append and counter
    // buffers).
    ComputeBuffer(int count, int stride, int typeFlags);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    // Sends or reads min(count x stride, byteCount) bytes, rounded down to whole elements; nothing
    // for null data or a count of 0.
    void SetData(const void* data, size_t byteCount);
    void GetData(void* destination, size_t byteCount);
    // Copies the source's hidden counter into the destination at the byte offset; only counter
    // buffers have one.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, UInt32 destinationOffset);

    int GetCount() const { return m_Count; }
    int GetStride() const { return m_Stride; }
    int GetTypeFlags() const { return m_TypeFlags; }
    ComputeBufferID GetBufferID() const { return m_BufferID; }

private:
    size_t TransferSize(size_t byteCount) const;

    int m_Count;
    int m_Stride;
    int m_TypeFlags;
    ComputeBufferID m_BufferID = 0;
};
