#pragma once
// The SHA-1 message digest (FIPS 180-1). The download cache names its folders with it; not a
// protection of any kind. Any thread.

#include <cstddef>
#include <string>

void ComputeSHA1(const void* data, size_t length, unsigned char digest[20]);
// The digest of the text as 40 lower-case hexadecimal digits, high nibble of each byte first.
std::string GetSHA1HexDigest(const std::string& text);
