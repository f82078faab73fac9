/*
 * Compares, converts, splits and parses short texts without locale-dependent case rules.
 * ToLowerString and StrICmp share the ASCII ToLower, and HexStringToBytes relies on HexDigitValue
 * both to validate and to decode. ParseNumericVersion walks a release text once, then packs its
 * fields with Nibble. Most helpers accept a null text, but StrICmp does not.
 */
#include "Runtime/Utilities/Word.h"

#include "Runtime/Utilities/Format.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// -1 for a character that is not a hexadecimal digit.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Version characters are taken as digits by position without a check; unsigned so that a stray
// character wraps instead of overflowing.
inline uint32_t VersionDigit(char c) { return static_cast<uint32_t>(static_cast<unsigned char>(c)) - '0'; }

// The codes rise from "d" through "a" and "b" to "f", so packed versions with equal numbers order
// by letter: 3.5.7b9 is 0x03576009, below 3.5.7f1 at 0x03578001.
uint32_t ReleaseType(char letter)
{
    switch (letter)
    {
        case 'f': case 'F': case 'r': case 'R': return 0x8;
        case 'b': case 'B': return 0x6;
        case 'a': case 'A': return 0x4;
        case 'd': case 'D': return 0x2;
        default: return 0x0;
    }
}

// The mask keeps an out-of-range digit from spilling into neighbouring fields.
inline uint32_t Nibble(uint32_t digit, int shift) { return (digit & 0xF) << shift; }
} // namespace

bool BeginsWith(const char* text, const char* prefix)
{
    if (text == nullptr || prefix == nullptr)
        return false;
    // strncmp stops at the end of a shorter text, which then counts as no match; an empty prefix
    // matches.
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

std::string ToLowerString(const std::string& text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = ToLower(c);
    return lowered;
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        // As signed values, bytes from 0x80 up sort before ASCII: 0xC3 is -61, below "a" at 97.
        const signed char ca = static_cast<signed char>(ToLower(*a));
        const signed char cb = static_cast<signed char>(ToLower(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

std::string IntToString(int value) { return Format("%i", value); }

int StringToInt(const char* text)
{
    if (text == nullptr)
        return 0;
    // long is 64-bit here: clamp to what an int holds, as a 32-bit long parse would saturate.
    const long value = strtol(text, nullptr, 10);
    // "3000000000" fits the long and returns 2147483647; a plain cast would not keep it positive.
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

float StringToFloat(const char* text, size_t* consumed)
{
    size_t i = 0;
    double value = 0.0;
    bool negative = false;
    if (text != nullptr)
    {
        // Either sign is consumed, but only "-" sets negative.
        if (text[i] == '-' || text[i] == '+')
            negative = text[i++] == '-';
        while (text[i] >= '0' && text[i] <= '9')
            value = value * 10.0 + (text[i++] - '0');
        // The point counts as consumed even without digits after it: "3." takes 2 characters.
        // "-12.5" builds 12, adds 5 * 0.1, takes 5 characters and gives -12.5.
        if (text[i] == '.')
        {
            ++i;
            double weight = 0.1;
            while (text[i] >= '0' && text[i] <= '9')
            {
                value += (text[i++] - '0') * weight;
                weight *= 0.1;
            }
        }
    }
    if (consumed != nullptr)
        *consumed = i;
    return static_cast<float>(negative ? -value : value);
}

bool HexStringToBytes(const char* text, size_t byteCount, void* bytes)
{
    if (byteCount == 0)
        return true;
    // The upper bound keeps byteCount * 2 from wrapping.
    if (text == nullptr || bytes == nullptr || byteCount > SIZE_MAX / 2)
        return false;
    const size_t digitCount = byteCount * 2;
    // strnlen looks at no more than digitCount characters, so the text needs no terminator when it
    // is long enough, and anything after the digits is ignored.
    if (strnlen(text, digitCount) < digitCount)
        return false;
    // All digits are checked before the first write, which is what leaves the output unchanged on
    // refusal. In the second pass "1f" becomes 1 << 4 | 15, or 31.
    for (size_t i = 0; i < digitCount; ++i)
        if (HexDigitValue(text[i]) < 0)
            return false;

    unsigned char* out = static_cast<unsigned char*>(bytes);
    for (size_t i = 0; i < byteCount; ++i)
        out[i] = static_cast<unsigned char>((HexDigitValue(text[2 * i]) << 4) | HexDigitValue(text[2 * i + 1]));
    return true;
}

std::string ConcatCStrings(const char* a, const char* b)
{
    std::string result(a != nullptr ? a : "");
    if (b != nullptr)
        result += b;
    return result;
}

void SplitString(const char* text, size_t length, char separator, std::vector<std::string>& pieces)
{
    if (text == nullptr)
        return;
    size_t start = 0;
    // Running i up to length itself closes the last piece. The end test comes first, so
    // text[length] is not read. "a,,b" split at "," adds "a" and "b" after whatever pieces already
    // holds.
    for (size_t i = 0; i <= length; ++i)
    {
        if (i == length || text[i] == separator)
        {
            if (i > start)
                pieces.emplace_back(text + start, i - start);
            start = i + 1;
        }
    }
}

uint32_t ParseNumericVersion(const char* text)
{
    if (text == nullptr || text[0] == 0)
        return 0;

    // Every step checks for the terminator before it reads, so a text cut short ("3.", "4.2.0b")
    // ends the parse with zeros in the remaining fields.
    const char* p = text;
    // The major number takes up to two digits, while minor and fix take one each.
    uint32_t major = VersionDigit(*p++);
    if (*p >= '0' && *p <= '9')
        major = major * 10 + VersionDigit(*p++);

    uint32_t minor = 0;
    uint32_t fix = 0;
    // The pointer moves past the dot before the terminator test, so "3." leaves it at the end and
    // later steps see nothing.
    if (*p == '.' && *++p != 0)
        minor = VersionDigit(*p++);
    if (*p == '.' && *++p != 0)
        fix = VersionDigit(*p++);

    // Without a letter the type stays 0x8, so "4.2.0" packs to 0x04208000, the same as "4.2.0f0".
    uint32_t type = 0x8;
    uint32_t release = 0;
    if (*p != 0)
    {
        type = ReleaseType(*p++);
        // Three digits fill the release field's 12 bits; further characters are ignored.
        for (int i = 0; i < 3 && *p != 0; ++i)
            release = release * 10 + VersionDigit(*p++);
    }

    // Each decimal digit gets its own hexadecimal digit: major 10 becomes 0x10, and release 12
    // becomes 0x012.
    return Nibble(major / 10, 28) | Nibble(major % 10, 24) | Nibble(minor, 20) | Nibble(fix, 16) | Nibble(type, 12) |
           Nibble(release / 100 % 10, 8) | Nibble(release / 10 % 10, 4) | Nibble(release % 10, 0);
}
