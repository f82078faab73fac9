/*
 * Checks the lenient and strict conversions from UTF-8 to UTF-16 against tables of byte sequences
 * and the units expected from them. Convert gives the lenient form ample room and trims the result
 * to the reported count, while ConvertStrict offers a target of chosen size and reports how far
 * both cursors moved. The two forms differ on encoded surrogates and cut-off tails: the lenient
 * one writes U+FFFD for the first and drops a well-formed start of the second, the strict one
 * stops with a result code and leaves the source cursor on the lead byte.
 */
#include "Runtime/Utilities/UTF8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
struct LenientCase
{
    const char* name;
    std::string bytes;
    bool converted;
    // Empty where converted is false, because a refused text has to report zero units.
    std::vector<uint16_t> units;
};

// One unit per byte is enough room: sequences of one to three bytes give one unit, and four bytes
// give two.
std::vector<uint16_t> Convert(const std::string& bytes, bool& converted)
{
    // One spare unit past the byte count, to see that nothing writes there.
    std::vector<uint16_t> target(bytes.size() + 1, 0xBEEF);
    // The odd start value shows whether the converter sets the count on failure too; left at
    // 12345, it would match no case.
    size_t unitCount = 12345;
    converted = UTF8ToUTF16(bytes.data(), bytes.size(), target.data(), unitCount);
    EXPECT_EQ(target.back(), 0xBEEF);
    target.resize(unitCount);
    return target;
}

// Strict conversion of bytes into a target of targetUnits units; answers the result and reports
// how far both cursors went.
UTFConversionResult ConvertStrict(const std::string& bytes, size_t targetUnits, size_t& bytesRead, std::vector<uint16_t>& units)
{
    std::vector<uint16_t> target(targetUnits);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bytes.data());
    uint16_t* cursor = target.data();
    const UTFConversionResult result =
        ConvertUTF8toUTF16(&source, source + bytes.size(), &cursor, target.data() + target.size(), kUTFStrictConversion);
    bytesRead = static_cast<size_t>(source - reinterpret_cast<const uint8_t*>(bytes.data()));
    // Units written before a stop are kept, so callers can check the partial output.
    units.assign(target.data(), cursor);
    return result;
}
} // namespace

TEST(UTF8ToUTF16, LenientConversionOfSequences)
{
    // F0 9F 98 80 is U+1F600. Less 0x10000 that leaves 0xF600, whose upper ten bits 0x3D and lower
    // ten 0x200 give D83D and DE00. The literal before "b" is split because b is a hex digit and
    // would join the escape, and the embedded zero needs an explicit length to survive.
    const LenientCase cases[] = {
        {"ascii and two-byte", "A\xC3\xA9", true, {0x0041, 0x00E9}},
        {"three-byte", "\xE2\x82\xAC", true, {0x20AC}},
        {"four-byte to surrogate pair", "\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},
        {"highest code point", "\xF4\x8F\xBF\xBF", true, {0xDBFF, 0xDFFF}},
        {"encoded surrogate", "\xED\xA0\x80", true, {0xFFFD}},
        {"last encoded surrogate", "a\xED\xBF\xBF" "b", true, {0x0061, 0xFFFD, 0x0062}},
        {"truncated tail dropped", "ab\xE2\x82", true, {0x0061, 0x0062}},
        {"truncated four-byte tail", "x\xF0\x9F\x98", true, {0x0078}},
        // A cut-off tail whose present bytes are already wrong would lose the text after the lead.
        {"truncated tail hiding ASCII", "ab\xE2\x41", false, {}},
        {"truncated overlong tail", "ab\xE0\x80", false, {}},
        {"lone five-byte lead at the end", "ab\xF8", false, {}},
        {"empty", "", true, {}},
        {"embedded zero", std::string("a\0b", 3), true, {0x0061, 0x0000, 0x0062}},
        {"overlong two-byte C0", "\xC0\x80", false, {}},
        {"overlong two-byte C1", "ok\xC1\xBF", false, {}},
        {"overlong three-byte", "\xE0\x80\x80", false, {}},
        {"overlong four-byte", "\xF0\x80\x80\x80", false, {}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", false, {}},
        {"lead past F4", "\xF5\x80\x80\x80", false, {}},
        {"five-byte form", "\xF8\x88\x80\x80\x80", false, {}},
        {"stray continuation byte", "a\x80", false, {}},
        {"trailing byte out of range", "\xC3\x41", false, {}},
        {"ED with ASCII second byte", "\xED\x41\x80", false, {}},
        {"F4 with ASCII second byte", "\xF4\x41\x80\x80", false, {}},
    };
    for (const LenientCase& c : cases)
    {
        bool converted = false;
        const std::vector<uint16_t> units = Convert(c.bytes, converted);
        EXPECT_EQ(converted, c.converted) << c.name;
        EXPECT_EQ(units, c.units) << c.name;
    }
}

TEST(ConvertUTF8toUTF16, StrictRefusesSurrogateWithCursorOnItsLead)
{
    size_t bytesRead = 0;
    std::vector<uint16_t> units;
    // ED B0 80 encodes the surrogate DC00. The cursor stays at 2, after "ab", and the z behind the
    // sequence is not reached.
    EXPECT_EQ(ConvertStrict("ab\xED\xB0\x80z", 8, bytesRead, units), kUTFSourceIllegal);
    EXPECT_EQ(bytesRead, 2u);
    EXPECT_EQ(units, (std::vector<uint16_t>{0x61, 0x62}));
}

TEST(ConvertUTF8toUTF16, StopsWithoutWritingPastTheTarget)
{
    struct Case { const char* name; std::string bytes; size_t targetUnits; UTFConversionResult result; size_t bytesRead; std::vector<uint16_t> units; };
    // In the first case "a" takes one of two units, and the pair is left unwritten instead of
    // being halved. The exact fit reads 1 + 4 bytes and succeeds, so a full target counts as
    // exhausted only when source bytes remain.
    const Case cases[] = {
        {"pair needs two units", "a\xF0\x9F\x98\x80", 2, kUTFTargetExhausted, 1, {0x61}},
        {"single units fill the target", "abc", 2, kUTFTargetExhausted, 2, {0x61, 0x62}},
        {"exact fit", "a\xF0\x9F\x98\x80", 3, kUTFConversionOK, 5, {0x61, 0xD83D, 0xDE00}},
        {"cut-off sequence", "a\xE2\x82", 4, kUTFSourceExhausted, 1, {0x61}},
        {"illegal lead", "a\xFF", 4, kUTFSourceIllegal, 1, {0x61}},
        {"encoded surrogate", "ab\xED\xA0\x80", 4, kUTFSourceIllegal, 2, {0x61, 0x62}},
    };
    for (const Case& c : cases)
    {
        size_t bytesRead = 0;
        std::vector<uint16_t> units;
        EXPECT_EQ(ConvertStrict(c.bytes, c.targetUnits, bytesRead, units), c.result) << c.name;
        EXPECT_EQ(bytesRead, c.bytesRead) << c.name;
        EXPECT_EQ(units, c.units) << c.name;
    }
}

TEST(UTF8ToUTF16Array, SizesTheArrayToTheUnitsWritten)
{
    // The old contents have to be replaced, not appended to.
    std::vector<uint16_t> units{1, 2, 3};
    EXPECT_TRUE(UTF8ToUTF16Array("h\xC3\xA9llo \xF0\x9F\x98\x80", units));
    // Eleven bytes become eight units, so the array follows the units and not the byte count.
    EXPECT_EQ(units, (std::vector<uint16_t>{'h', 0xE9, 'l', 'l', 'o', ' ', 0xD83D, 0xDE00}));

    EXPECT_FALSE(UTF8ToUTF16Array("bad\xC0\x80", units));
    // A refusal also discards "bad", which came before the illegal byte.
    EXPECT_TRUE(units.empty());
}
