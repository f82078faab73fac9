#pragma once
// The MD5 message digest (RFC 1321), used to fingerprint texts; not a protection of any kind. Any
// thread.

#include <cstddef>
#include <string>

void ComputeMD5(const void* data, size_t length, unsigned char digest[16]);
// The digest as 32 lowercase hexadecimal characters, high nibble of each byte first.
std::string ComputeMD5Hex(const std::string& text);
