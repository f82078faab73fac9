#pragma once
// A growable in-memory byte stream: cooking writes its output here and the kit reads it back from
// the start. Values lie in the machine's byte order (little-endian), exactly as in memory. Reads
// past the data read nothing (the typed reads then answer 0); stores grow the buffer. One thread
// at a time: the one that cooks with it.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cstdint>

class MemoryStream : public KitStream
{
public:
    // With data: wraps length bytes that the caller keeps owning (stores write into them until the
    // stream grows). With null: allocates length bytes of its own.
    MemoryStream(uint8_t* data, uint32_t length);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // The typed forms all go through these two.
    void ReadBuffer(void* destination, uint32_t size) override;
    MemoryStream& StoreBuffer(const void* source, uint32_t size) override;

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDword();
    float ReadFloat();
    double ReadDouble();
    MemoryStream& StoreByte(uint8_t value) { return StoreBuffer(&value, sizeof(value)); }
    MemoryStream& StoreWord(uint16_t value) { return StoreBuffer(&value, sizeof(value)); }
    MemoryStream& StoreDword(uint32_t value) { return StoreBuffer(&value, sizeof(value)); }
    MemoryStream& StoreFloat(float value) { return StoreBuffer(&value, sizeof(value)); }
    MemoryStream& StoreDouble(double value) { return StoreBuffer(&value, sizeof(value)); }

    uint32_t GetReadPosition() const { return m_ReadPosition; }
    void SetReadPosition(uint32_t position) { m_ReadPosition = position; }
    uint32_t GetBytesWritten() const { return m_BytesWritten; }
    uint32_t GetCapacity() const { return m_Capacity; }
    const uint8_t* GetBuffer() const { return m_Buffer; }
    bool OwnsBuffer() const { return (m_Flags & kOwnsBuffer) != 0; }

private:
    enum { kOwnsBuffer = 1 };

    uint32_t m_Flags = 0;
    uint32_t m_ReadPosition = 0;
    uint32_t m_BytesWritten = 0;
    uint32_t m_Capacity = 0;
    // Bytes of the wrapped data that are readable before anything is stored.
    uint32_t m_WrappedLength = 0;
    uint8_t* m_Buffer = nullptr;
};
