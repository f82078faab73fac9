#pragma once
// Bit-packed arrays ("PackedBitVector") in three forms: floats quantised between a start and a
// range, unsigned integers of one bit width, and unit quaternions in 32 bits. Mesh compression and
// compressed rotation curves store their data in them.
//
// "m_Data" is one bit stream: codes follow one another least significant bit first from bit 0 of
// byte 0, and it holds (bits x items + 7) / 8 bytes (4 bytes per quaternion). A bit size of 0 stores
// no bytes and decodes to code 0.
//
// Packing appends to a zero-filled "m_Data" of exactly that size. Unpacking first checks the record
// (bit size 0 to 32, "m_Data" long enough for its items, the items asked for inside "m_NumItems")
// and refuses, writing nothing, when it does not hold: the records come from files. Any thread, one
// record per thread.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <vector>

struct Quaternionf;

struct PackedFloatVector
{
    UInt32 m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedIntVector
{
    UInt32 m_NumItems = 0;
    UInt8 m_BitSize = 0;
    std::vector<UInt8> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedQuatVector
{
    UInt32 m_NumItems = 0;
    std::vector<UInt8> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }
};

// The record's bit size lies in 0 to 32 and "m_Data" holds its m_NumItems codes.
bool IsPackedVectorConsistent(const PackedFloatVector& vector);
bool IsPackedVectorConsistent(const PackedIntVector& vector);
bool IsPackedVectorConsistent(const PackedQuatVector& vector);

// Packs chunkCount chunks of itemsPerChunk floats, chunk c starting chunkStride bytes after chunk
// c - 1. The range and start are the values' extent (+infinity start and -infinity range without
// values); with adjustBitSize the bit size grows by ceil(log2(range)) when the range is above 0.
// The bit size is kept within 0 to 32.
void PackFloats(PackedFloatVector& vector, const float* source, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize,
                bool adjustBitSize);
// Reads chunkCount chunks (-1: every item from firstItem on, in whole chunks) of itemsPerChunk
// floats from item firstItem, chunk c written chunkStride bytes after chunk c - 1.
bool UnpackFloats(const PackedFloatVector& vector, float* dest, int itemsPerChunk, int chunkStride, int firstItem = 0,
                  int chunkCount = -1);

// The bit size is the width of the largest value (0 for none or all zero).
void PackInts(PackedIntVector& vector, const UInt32* values, size_t count);
void PackInts(PackedIntVector& vector, const UInt16* values, size_t count);
// Reads all m_NumItems codes; the 16-bit form keeps each code's low 16 bits.
bool UnpackInts(const PackedIntVector& vector, UInt32* dest);
bool UnpackInts(const PackedIntVector& vector, UInt16* dest);

// 32 bits a quaternion: the index of its largest component (ties keep the first) plus 4 when it is
// negative in 3 bits, then the three others in index order, 9 bits for the one after the largest
// and 10 bits each for the rest. Unpacking rebuilds the largest as sqrt(1 - the others squared).
void PackQuats(PackedQuatVector& vector, const Quaternionf* values, size_t count);
bool UnpackQuats(const PackedQuatVector& vector, Quaternionf* dest);
