#include "Runtime/Utilities/UTF8.h"

namespace
{
// Bytes that follow each lead byte value. 0x80-0xBF are continuation bytes (0 here, and refused as
// leads); 0xF8-0xFF are the old 5- and 6-byte forms, refused as leads past 0xF4.
uint8_t TrailingBytesForUTF8(uint8_t lead)
{
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 1;
    if (lead < 0xF0)
        return 2;
    if (lead < 0xF8)
        return 3;
    if (lead < 0xFC)
        return 4;
    return 5;
}

// Removes the lead-byte marks and the 0x80 of each trailing byte in one subtraction, after the bytes
// have been summed with 6-bit shifts.
const uint32_t kOffsetsFromUTF8[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};

const uint32_t kReplacementCharacter = 0xFFFD;
const uint32_t kMaxBMP = 0xFFFF;
const uint32_t kMaxUTF16 = 0x10FFFF;
const uint32_t kSurrogateHighStart = 0xD800;
const uint32_t kSurrogateLowStart = 0xDC00;
const uint32_t kSurrogateLowEnd = 0xDFFF;

// Refuses overlong forms, values past U+10FFFF, stray continuation bytes and leads of the old 5- and
// 6-byte forms. Encoded surrogates (0xED 0xA0-0xBF) are refused only in strict conversion; lenient
// conversion lets them through to become U+FFFD. Only the available bytes of the sequence are looked
// at, so a sequence cut off at the end of the input is refused when what is there is already wrong.
bool IsLegalUTF8(const uint8_t* source, int available, int length, bool lenient)
{
    const uint8_t lead = source[0];
    if (length > 4 || (lead >= 0x80 && lead < 0xC2) || lead > 0xF4)
        return false;
    const int present = available < length ? available : length;
    for (int i = 1; i < present; ++i)
        if (source[i] < 0x80 || source[i] > 0xBF)
            return false;
    if (present >= 2)
    {
        const uint8_t second = source[1];
        switch (lead)
        {
            case 0xE0: if (second < 0xA0) return false; break;
            case 0xED: if (second >= 0xA0 && !lenient) return false; break;
            case 0xF0: if (second < 0x90) return false; break;
            case 0xF4: if (second >= 0x90) return false; break;
            default: break;
        }
    }
    return true;
}
} // namespace

UTFConversionResult ConvertUTF8toUTF16(const uint8_t** sourceStart, const uint8_t* sourceEnd, uint16_t** targetStart,
                                       uint16_t* targetEnd, UTFConversionFlags flags)
{
    UTFConversionResult result = kUTFConversionOK;
    const uint8_t* source = *sourceStart;
    uint16_t* target = *targetStart;
    const bool lenient = flags == kUTFLenientConversion;

    while (source < sourceEnd)
    {
        const int trailing = TrailingBytesForUTF8(*source);
        const ptrdiff_t available = sourceEnd - source;
        const int clampedAvailable = available > 6 ? 6 : static_cast<int>(available);
        if (!IsLegalUTF8(source, clampedAvailable, trailing + 1, lenient))
        {
            result = kUTFSourceIllegal;
            break;
        }
        if (available <= trailing)
        {
            result = kUTFSourceExhausted;
            break;
        }

        const uint8_t* lead = source;
        uint32_t ch = 0;
        for (int i = 0; i <= trailing; ++i)
        {
            if (i != 0)
                ch <<= 6;
            ch += *source++;
        }
        ch -= kOffsetsFromUTF8[trailing];

        // Every unit is written only when the target has room for it (two for a surrogate pair).
        const bool pair = ch > kMaxBMP && ch <= kMaxUTF16;
        if (targetEnd - target < (pair ? 2 : 1))
        {
            source = lead;
            result = kUTFTargetExhausted;
            break;
        }

        if (pair)
        {
            ch -= 0x10000;
            *target++ = static_cast<uint16_t>((ch >> 10) + kSurrogateHighStart);
            *target++ = static_cast<uint16_t>((ch & 0x3FF) + kSurrogateLowStart);
        }
        else if ((ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd) || ch > kMaxUTF16)
        {
            if (!lenient)
            {
                source = lead;
                result = kUTFSourceIllegal;
                break;
            }
            *target++ = static_cast<uint16_t>(kReplacementCharacter);
        }
        else
        {
            *target++ = static_cast<uint16_t>(ch);
        }
    }

    *sourceStart = source;
    *targetStart = target;
    return result;
}

bool UTF8ToUTF16(const char* bytes, size_t byteCount, uint16_t* target, size_t& unitCount)
{
    unitCount = 0;
    if (byteCount == 0)
        return true;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bytes);
    uint16_t* cursor = target;
    const UTFConversionResult result = ConvertUTF8toUTF16(&source, source + byteCount, &cursor, target + byteCount, kUTFLenientConversion);
    if (result == kUTFSourceIllegal)
        return false;
    unitCount = static_cast<size_t>(cursor - target);
    return true;
}

bool UTF8ToUTF16Array(const std::string& text, std::vector<uint16_t>& units)
{
    units.resize(text.size());
    size_t unitCount = 0;
    const bool converted = UTF8ToUTF16(text.data(), text.size(), units.data(), unitCount);
    units.resize(unitCount);
    return converted;
}
