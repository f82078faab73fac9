#pragma once
// UTF-8 engine text to UTF-16 code units, for consumers that work in 16-bit units. Any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum UTFConversionResult
{
    kUTFConversionOK = 0,
    kUTFSourceExhausted = 1, // a sequence is cut off at the end of the input (the bytes present are legal)
    kUTFTargetExhausted = 2,
    kUTFSourceIllegal = 3,
};

enum UTFConversionFlags
{
    kUTFStrictConversion = 0,
    // Encoded surrogate code points (U+D800-U+DFFF) become U+FFFD instead of failing.
    kUTFLenientConversion = 1,
};

// Converts from *sourceStart up to sourceEnd into [*targetStart, targetEnd). On return both cursors
// point behind what was converted; a sequence that was not converted (cut off, illegal, or without
// room in the target) leaves the source cursor on its lead byte.
UTFConversionResult ConvertUTF8toUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart,
                                       uint16_t* targetEnd, UTFConversionFlags flags);

// Lenient conversion of byteCount bytes into target, which must hold byteCount units (always
// enough: no byte gives more than one unit). Illegal input gives false and unitCount 0; a sequence
// cut off at the end is dropped and the rest reported as success.
bool UTF8ToUTF16(const char* bytes, size_t byteCount, uint16_t* target, size_t& unitCount);

// The units of text in units (emptied when the text is illegal).
bool UTF8ToUTF16Array(const std::string& text, std::vector<uint16_t>& units);
