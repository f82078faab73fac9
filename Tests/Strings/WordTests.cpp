/*
 * Pins down small text helpers with tables of inputs and expected results: version packing, number
 * parsing, case mapping and comparison, prefix checks, hex decoding, joining and splitting. The
 * tests call free functions directly and share no state. Much of the tables is given to edge
 * cases, such as text that ends early, null pointers, numbers out of range and bytes past ASCII.
 */
#include "Runtime/Utilities/Word.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

TEST(ParseNumericVersion, PacksReleaseTextsAsDecimalDigits)
{
    struct Case { const char* text; uint32_t expected; };
    // The eight hex digits hold two for the major number, one each for minor, patch and release
    // letter, and three for the release number: 12.0.1a3 packs as 12 0 1 4 003. The letters d, a,
    // b and f give 2, 4, 6 and 8, r also gives 8, and an unknown letter gives 0. A missing letter
    // counts as 8 unless the whole text is empty. In 3.x.7f2 the x shows as 8, the low four bits
    // of its code 0x78.
    const Case cases[] = {
        {"3.5.7f2", 0x03578002u},  {"3.5.7", 0x03578000u},    {"4.2.0b4", 0x04206004u},  {"12.0.1a3", 0x12014003u},
        {"", 0x0u},                {"2.6.1d12", 0x02612012u}, {"3.0.0r345", 0x03008345u}, {"1.0.0F1", 0x01008001u},
        {"3.0.0x1", 0x03000001u},  {"3f2", 0x03008002u},      {"5", 0x05008000u},        {"19.1.0f1", 0x19108001u},
        // Extra release characters past three are ignored; a stray character stays in its own digit.
        {"3.5.7f1234", 0x03578123u}, {"3.x.7f2", 0x03878002u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumericVersion(c.text), c.expected) << c.text;
    EXPECT_EQ(ParseNumericVersion(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(ParseNumericVersion(std::string("3.5.7f2")), 0x03578002u);
}

TEST(ParseNumericVersion, TextCutShortStopsAtItsTerminator)
{
    // Each buffer continues past its terminator with characters a runaway parse would pick up.
    struct Case { const char buffer[12]; uint32_t expected; };
    // Parts behind the terminator stay 0 and a missing letter still counts as 8. Once the letter b
    // has been read its 6 is kept, even with no release number after it.
    const Case cases[] = {
        {{'3', '.', 0, '7', '.', '9', 'b', '5', 0}, 0x03008000u},
        {{'3', '.', '5', '.', 0, '9', 'b', '5', 0}, 0x03508000u},
        {{'4', '.', '2', '.', '0', 'b', 0, '7', '7', 0}, 0x04206000u},
        {{'4', '.', '2', '.', '0', 'b', '1', 0, '7', '7', 0}, 0x04206001u},
        {{'1', 0, '2', '.', '3', 0}, 0x01008000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumericVersion(c.buffer), c.expected) << c.buffer;
}

TEST(StringToFloat, ReadsSignDigitsAndFractionWithoutExponent)
{
    struct Case { const char* text; float value; size_t consumed; };
    // The consumed count takes in the sign and the point: -12.25x gives 1 + 2 + 1 + 2 = 6. A lone
    // sign counts as 1 although the value is 0, and 1e5 stops at the e.
    const Case cases[] = {
        {"-12.25x", -12.25f, 6}, {"1e5", 1.0f, 1}, {"+3.5", 3.5f, 4},   {".5", 0.5f, 2},
        {"7.", 7.0f, 2},         {"", 0.0f, 0},    {"abc", 0.0f, 0},    {"0.001", 0.001f, 5},
        {"-", 0.0f, 1},          {"42 ", 42.0f, 2},
    };
    for (const Case& c : cases)
    {
        // Starting from 99 exposes a call that leaves the count unwritten, even where 0 is
        // expected.
        size_t consumed = 99;
        EXPECT_FLOAT_EQ(StringToFloat(c.text, &consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
    EXPECT_FLOAT_EQ(StringToFloat("2.5"), 2.5f);
}

TEST(StringToFloat, FractionDigitsUseARunningTenthWeightInDouble)
{
    // Rounding errors build up in the weight as it is multiplied, so the test repeats the same
    // steps and compares exactly. Another formula, such as dividing by a power of ten, could
    // differ in the last bit.
    double expected = 0.0;
    double weight = 0.1;
    for (int digit : {1, 2, 3, 4, 5, 6, 7, 8, 9})
    {
        expected += digit * weight;
        weight *= 0.1;
    }
    EXPECT_EQ(StringToFloat("0.123456789"), static_cast<float>(expected));
}

TEST(StrICmp, ComparesBytesWithAsciiUpperCaseLowered)
{
    struct Case { const char* a; const char* b; int sign; };
    // "[" is 0x5B, between "A" at 0x41 and "a" at 0x61. As a signed byte C3 is -61, hence below
    // "a".
    const Case cases[] = {
        {"ABC", "abd", -1}, {"cvs", "CVS", 0}, {"a", "ab", -1}, {"b", "A", 1},
        // "[" sorts after "A" in raw bytes but before its lowered "a".
        {"[", "A", -1},
        // Bytes past ASCII compare as signed and are not case-mapped.
        {"\xC3\xA9", "a", -1}, {"\xC3\x89", "\xC3\xA9", -1},
    };
    for (const Case& c : cases)
    {
        const int result = StrICmp(c.a, c.b);
        // Reduces the result to -1, 0 or 1, because only its sign is fixed.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(StrICmp(std::string("Data"), std::string("dATA")), 0);
}

TEST(Word, CaseMappingTouchesAsciiLettersOnly)
{
    EXPECT_EQ(ToLower('Q'), 'q');
    EXPECT_EQ(ToUpper('q'), 'Q');
    // "@" comes just before "A" and "{" just after "z", so a range check that is off by one fails
    // here.
    EXPECT_EQ(ToLower('@'), '@');
    EXPECT_EQ(ToUpper('{'), '{');
    EXPECT_EQ(ToLowerString("MiXeD 1.PNG \xC3\x89"), "mixed 1.png \xC3\x89");
}

TEST(Word, BeginsWithComparesPrefixBytes)
{
    EXPECT_TRUE(BeginsWith("IlvarEngine.Object", "IlvarEngine."));
    EXPECT_TRUE(BeginsWith("abc", ""));
    EXPECT_FALSE(BeginsWith("ab", "abc"));
    EXPECT_FALSE(BeginsWith("Abc", "abc"));
    EXPECT_FALSE(BeginsWith(static_cast<const char*>(nullptr), "a"));
    EXPECT_TRUE(BeginsWith(std::string("level12"), std::string("level")));
    EXPECT_FALSE(BeginsWith(std::string("lev"), std::string("level")));
}

TEST(Word, IntegerTextsRoundTripAndClampToIntRange)
{
    EXPECT_EQ(IntToString(-42), "-42");
    // INT_MIN has no positive counterpart in int, so negating it before printing would overflow.
    EXPECT_EQ(IntToString(INT_MIN), "-2147483648");
    EXPECT_EQ(StringToInt("123abc"), 123);
    EXPECT_EQ(StringToInt("  -7"), -7);
    // Text without a number gives 0, which callers cannot tell from a real zero.
    EXPECT_EQ(StringToInt("x1"), 0);
    EXPECT_EQ(StringToInt("99999999999"), INT_MAX);
    EXPECT_EQ(StringToInt("-99999999999"), INT_MIN);
    EXPECT_EQ(StringToInt(std::string("2147483647")), INT_MAX);
}

TEST(HexStringToBytes, DecodesDigitPairsHighHalfFirst)
{
    uint8_t bytes[4] = {};
    // The count is in bytes, so 4 needs eight digits. The pair 7a gives 7 * 16 + 10 = 0x7A.
    ASSERT_TRUE(HexStringToBytes("00ff7a1C", 4, bytes));
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x00, 0xFF, 0x7A, 0x1C}));
    // Only the digits needed are read.
    ASSERT_TRUE(HexStringToBytes("abcdef", 1, bytes));
    EXPECT_EQ(bytes[0], 0xAB);
}

TEST(HexStringToBytes, RefusesShortOrNonDigitTextLeavingBytesUntouched)
{
    // The terminator comes before the fourth digit; digits behind it must not be read.
    const char shortText[] = {'a', 'b', 'c', 0, 'd', 'e', 0};
    const char* cases[] = {shortText, "", "0g", "12 4", "0x12"};
    for (const char* text : cases)
    {
        // Some texts begin with a valid pair, such as 12 or ab, so unchanged bytes show that
        // nothing is written before all digits are checked.
        uint8_t bytes[2] = {0x55, 0x55};
        EXPECT_FALSE(HexStringToBytes(text, 2, bytes)) << text;
        EXPECT_EQ(bytes[0], 0x55) << text;
        EXPECT_EQ(bytes[1], 0x55) << text;
    }
    uint8_t untouched = 0x55;
    // Zero bytes need no digits, so empty text succeeds and writes nothing.
    EXPECT_TRUE(HexStringToBytes("", 0, &untouched));
    EXPECT_FALSE(HexStringToBytes(nullptr, 1, &untouched));
    EXPECT_EQ(untouched, 0x55);
}

TEST(Word, ConcatCStringsJoinsBothTexts)
{
    EXPECT_EQ(ConcatCStrings("Assets/", "level1"), "Assets/level1");
    EXPECT_EQ(ConcatCStrings("", "b"), "b");
    EXPECT_EQ(ConcatCStrings(nullptr, "b"), "b");
    EXPECT_EQ(ConcatCStrings("a", nullptr), "a");
}

TEST(SplitString, AppendsNonEmptyPiecesWithinLength)
{
    struct Case { const char* text; size_t length; std::vector<std::string> pieces; };
    // A length of 4 covers "ab,c", so the piece cut by the end is kept as "c".
    const Case cases[] = {
        {"a,,b,", 5, {"a", "b"}},
        {",,,", 3, {}},
        {"one", 3, {"one"}},
        {"ab,cd,ef", 4, {"ab", "c"}},
        {"", 0, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> pieces;
        SplitString(c.text, c.length, ',', pieces);
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
    // Pieces are added behind what the vector already holds; clearing it is up to the caller.
    std::vector<std::string> pieces{"kept"};
    SplitString("x;y", 3, ';', pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"kept", "x", "y"}));
}
