#pragma once
// Strings on the wire: the encoded bit count as a compressed 32-bit number, then Huffman code bits
// from one fixed frequency table (both ends must share it). At most kMaxStringBytes are encoded; a
// longer text is cut. Thread-safe after the first use (the code table is built once).

#include <cstddef>
#include <string>

namespace netkit
{
class BitStream;

const size_t kMaxStringBytes = 4095;

// Writes the first kMaxStringBytes bytes of text at most.
void EncodeString(const std::string& text, BitStream& out);
// Decodes at most kMaxStringBytes bytes; false (and text unchanged) when the stream holds no
// complete, valid code.
bool DecodeString(BitStream& in, std::string& text);
} // namespace netkit
