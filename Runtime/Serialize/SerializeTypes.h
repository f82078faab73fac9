#pragma once
// Fixed-width integer names of the serialized layout ("UInt8", "SInt32"...): a field's C++ type
// says how many bytes it takes in a stream.

#include <cstddef>
#include <cstdint>

typedef std::int8_t SInt8;
typedef std::uint8_t UInt8;
typedef std::int16_t SInt16;
typedef std::uint16_t UInt16;
typedef std::int32_t SInt32;
typedef std::uint32_t UInt32;
typedef std::int64_t SInt64;
typedef std::uint64_t UInt64;
