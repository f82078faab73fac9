/*
 * Checks how shader keyword names turn into bit indices and how those indices drive the enabled
 * mask. ShaderKeywords hands out indices from a process-wide name table, filled on first use with
 * 19 built-in names and then extended in order of lookup. gShaderKeywords is the separate mask of
 * enabled indices. The fixture clears both around each test, because the expected numbers hold
 * only when lookups start from an unbuilt table.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

namespace
{
class ShaderKeywordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Names left by an earlier test would shift the indices expected here, and leftover bits
        // would spoil the mask comparisons.
        ShaderKeywords::Cleanup();
        gShaderKeywords.Reset();
    }
    void TearDown() override
    {
        ShaderKeywords::Cleanup();
        gShaderKeywords.Reset();
    }
};

TEST_F(ShaderKeywordTest, BuiltInNamesHaveFixedIndices)
{
    // The very first lookup builds the table before the name is looked up.
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("HDR_LIGHT_PREPASS_ON"), 18);
    const struct
    {
        const char* name;
        int index;
    } cases[] = {{"SPOT", 0}, {"POINT_COOKIE", 4}, {"SHADOWS_SCREEN", 7}, {"SHADOWS_NATIVE", 11}, {"LIGHTMAP_ON", 13},
                 {"SOFTPARTICLES_ON", 17}};
    for (const auto& c : cases)
        EXPECT_EQ(ShaderKeywords::GetKeywordIndex(c.name), c.index) << c.name;
    EXPECT_EQ(ShaderKeywords::GetKeywordCount(), 19);
}

TEST_F(ShaderKeywordTest, NewNamesTakeTheNextIndexAndCaseMatters)
{
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("ENABLE_LOD_FADE"), 19);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("MY_KEYWORD"), 20);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("MY_KEYWORD"), 20);
    // Lookup compares case, so "spot" is a new name at 21 and not the built-in "SPOT" at 0.
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("spot"), 21);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex(""), 22);
}

TEST_F(ShaderKeywordTest, TableHoldsExactlySixtyFourNamesAndRefusesTheNext)
{
    // The built-in names occupy 0 to 18, so these 45 names fill 19 to 63.
    for (int i = 19; i < 64; ++i)
        EXPECT_EQ(ShaderKeywords::GetKeywordIndex("KEYWORD_" + std::to_string(i)), i);
    EXPECT_EQ(ShaderKeywords::GetKeywordCount(), 64);

    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("ONE_TOO_MANY"), kNoShaderKeyword);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("ONE_TOO_MANY"), kNoShaderKeyword);
    EXPECT_EQ(ShaderKeywords::GetKeywordCount(), 64);

    gShaderKeywords.Enable(5);
    const ShaderKeywordSet before = gShaderKeywords;
    // A refused name yields kNoShaderKeyword, which the mask must ignore in Enable, IsEnabled and
    // Disable. Bit 5 is set beforehand so that a wrongly cleared mask would show as well.
    gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex("ONE_TOO_MANY"));
    EXPECT_EQ(gShaderKeywords, before);
    EXPECT_FALSE(gShaderKeywords.IsEnabled(kNoShaderKeyword));
    gShaderKeywords.Disable(kNoShaderKeyword);
    EXPECT_EQ(gShaderKeywords, before);
}

TEST_F(ShaderKeywordTest, EnablingThenDisablingRestoresTheMask)
{
    gShaderKeywords.Enable(3);
    gShaderKeywords.Enable(40);
    const ShaderKeywordSet before = gShaderKeywords;
    const ShaderKeyword index = ShaderKeywords::GetKeywordIndex("FOG_ON");
    gShaderKeywords.Enable(index);
    EXPECT_TRUE(gShaderKeywords.IsEnabled(index));
    EXPECT_NE(gShaderKeywords, before);
    gShaderKeywords.Disable(index);
    EXPECT_EQ(gShaderKeywords, before);
}

TEST_F(ShaderKeywordTest, IndicesMapToTheTwoWords)
{
    ShaderKeywordSet set;
    // The mask is two 32-bit words: index 31 is the top bit of the low word, and 63 is bit 63 - 32
    // = 31 of the high word.
    set.Enable(31);
    EXPECT_EQ(set.GetLow(), 0x80000000u);
    EXPECT_EQ(set.GetHigh(), 0u);
    set.Enable(63);
    EXPECT_EQ(set.GetHigh(), 0x80000000u);
    ShaderKeywordSet other;
    other.Enable(0);
    EXPECT_EQ((set | other).GetLow(), 0x80000001u);
}

TEST_F(ShaderKeywordTest, RebuiltTableStartsAgainWithBuiltInNames)
{
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("FIRST"), 19);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("SECOND"), 20);
    ShaderKeywords::Cleanup();
    EXPECT_EQ(ShaderKeywords::GetKeywordCount(), 0);
    // "SECOND" had index 20 before the cleanup. It now gets 19 because it is looked up first, so
    // an index must not be kept across Cleanup.
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("SECOND"), 19);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("SPOT"), 0);
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("FIRST"), 20);
}
} // namespace
