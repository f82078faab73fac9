#pragma once
// The engine's small text helpers. Case handling is ASCII only: other bytes pass unchanged, so UTF-8
// text keeps its multi-byte sequences. The number parsers never report bad input; they stop at the
// first character they do not take.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The first bytes of text equal prefix (a null text or prefix gives false).
bool BeginsWith(const char* text, const char* prefix);
inline bool BeginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

inline char ToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }
std::string ToLowerString(const std::string& text);

// Byte-wise comparison with "A"-"Z" mapped to lower case: the difference of the first differing
// lowered bytes taken as signed chars, 0 when equal.
int StrICmp(const char* a, const char* b);
inline int StrICmp(const std::string& a, const std::string& b) { return StrICmp(a.c_str(), b.c_str()); }

std::string IntToString(int value);

// A leading decimal integer (spaces and sign allowed), clamped to the int range; 0 without digits.
int StringToInt(const char* text);
inline int StringToInt(const std::string& text) { return StringToInt(text.c_str()); }

// An optional sign, decimal digits, optionally "." and more digits; no exponent ("1e5" reads 1).
// consumed, when given, receives the number of characters taken. Accumulated in double precision,
// answered in single precision.
float StringToFloat(const char* text, size_t* consumed = nullptr);

// Byte i from the hexadecimal digits at 2i (high half) and 2i+1 (low half); digits are 0-9, a-f and
// A-F. Refuses (false, bytes untouched) when the text holds fewer than 2 * byteCount characters or a
// character that is not a digit.
bool HexStringToBytes(const char* text, size_t byteCount, void* bytes);

// Both texts one after the other; a null text counts as empty.
std::string ConcatCStrings(const char* a, const char* b);

// Appends to pieces every non-empty run of the first length bytes of text between separators.
void SplitString(const char* text, size_t length, char separator, std::vector<std::string>& pieces);

// A release text such as "3.5.7f2" packed as binary-coded decimal digits:
//   bits 28-31 major tens, 24-27 major units, 20-23 minor, 16-19 fix,
//   12-15 release type (0x8 final "f"/"r" or no letter, 0x6 "b", 0x4 "a", 0x2 "d", 0x0 other letters),
//   8-11, 4-7, 0-3 hundreds, tens and units of the release number.
// So 3.5.7f2 is 0x03578002. Characters out of place are read by position, not checked; each lands
// only in its own 4 bits. An empty or null text gives 0.
uint32_t ParseNumericVersion(const char* text);
inline uint32_t ParseNumericVersion(const std::string& text) { return ParseNumericVersion(text.c_str()); }
