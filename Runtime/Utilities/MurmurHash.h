#pragma once
// MurmurHash2, 64-bit variant for 64-bit platforms (MurmurHash64A). Reads the key bytes as
// little-endian 64-bit words, so it answers the same on every little-endian host. Any thread.

#include <cstddef>
#include <cstdint>

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);
