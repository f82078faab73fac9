// Rich-text markup: which tags a text holds, what each sets, and texts whose tags do not nest.
#include "Runtime/IMGUI/TextFormatting.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{
// Copies each char into one UTF-16 unit, so the test texts must stay ASCII: then an index into the
// string literal equals the start that ParseMarkup reports.
std::vector<MarkupChange> Parse(const std::string& text)
{
    std::vector<uint16_t> units(text.begin(), text.end());
    std::vector<MarkupChange> changes;
    ParseMarkup(units.data(), int(units.size()), changes);
    return changes;
}

struct Colour
{
    int r, g, b, a;
};

Colour ColourOf(const MarkupChange& change)
{
    return {change.color.r, change.color.g, change.color.b, change.color.a};
}
} // namespace

TEST(MarkupTest, TagsGiveTheirPositionLengthAndFlags)
{
    const std::vector<MarkupChange> bold = Parse("<b>bold</b>");
    ASSERT_EQ(bold.size(), 2u);
    EXPECT_EQ(bold[0].start, 0);
    EXPECT_EQ(bold[0].length, 3);
    EXPECT_EQ(bold[0].flags, 1);
    // The tag takes units 0 to 2 and the word units 3 to 6, so the closing tag starts at 7. A
    // closing change carries its opening flag with 0x8000 added.
    EXPECT_EQ(bold[1].start, 7);
    EXPECT_EQ(bold[1].length, 4);
    EXPECT_EQ(bold[1].flags, 0x8001);

    const std::vector<MarkupChange> nested = Parse("<b><i>x</i></b>");
    // Changes come in text order, so the inner pair sits at indices 1 and 2, between the two bold
    // tags.
    ASSERT_EQ(nested.size(), 4u);
    EXPECT_EQ(nested[1].flags, 2);
    EXPECT_EQ(nested[2].flags, 0x8002);
}

TEST(MarkupTest, ColourValues)
{
    // Tag and colour names match in either case, and quotes are stripped. Short hex forms double
    // each digit: #ff00 reads as ff, ff, 00, 00, a yellow with zero alpha. A trailing space or
    // five digits makes the value unreadable, which gives opaque white.
    const struct
    {
        const char* text;
        Colour expected;
    } cases[] = {
        {"<COLOR=Red>x</color>", {255, 0, 0, 255}},
        {"<color=#f00>x</color>", {255, 0, 0, 255}},
        {"<color=#ff0000>x</color>", {255, 0, 0, 255}},
        {"<color=#ff0000ff>x</color>", {255, 0, 0, 255}},
        {"<color=#ff000080>x</color>", {255, 0, 0, 128}},
        {"<color=#ff00>x</color>", {255, 255, 0, 0}},
        {"<color=red >x</color>", {255, 255, 255, 255}},
        {"<color=#12345>x</color>", {255, 255, 255, 255}},
        {"<color=\"navy\">x</color>", {0, 0, 128, 255}},
        {"<color=darkblue>x</color>", {0, 0, 160, 255}},
    };
    for (const auto& c : cases)
    {
        const std::vector<MarkupChange> changes = Parse(c.text);
        // An unreadable value does not void the tag: both changes are still reported, and just the
        // colour falls back.
        ASSERT_EQ(changes.size(), 2u) << c.text;
        EXPECT_EQ(changes[0].flags, 4) << c.text;
        const Colour got = ColourOf(changes[0]);
        EXPECT_EQ(got.r, c.expected.r) << c.text;
        EXPECT_EQ(got.g, c.expected.g) << c.text;
        EXPECT_EQ(got.b, c.expected.b) << c.text;
        EXPECT_EQ(got.a, c.expected.a) << c.text;
    }
}

TEST(MarkupTest, SizesAndMaterialsReadTheLeadingInteger)
{
    // Reading stops at the first character that is no digit, text without a number gives 0, and
    // values past the int range clamp to its ends instead of wrapping.
    const struct
    {
        const char* text;
        int size;
    } cases[] = {
        {"<size=20 >x</size>", 20},
        {"<size=121>x</size>", 121},
        {"<size=abc>x</size>", 0},
        {"<size='121'>x</size>", 121},
        {"<size=99999999999>x</size>", INT_MAX},
        {"<size=-99999999999>x</size>", INT_MIN},
    };
    for (const auto& c : cases)
    {
        const std::vector<MarkupChange> changes = Parse(c.text);
        ASSERT_EQ(changes.size(), 2u) << c.text;
        EXPECT_EQ(changes[0].size, c.size) << c.text;
        EXPECT_EQ(changes[0].flags, 8) << c.text;
    }
    const std::vector<MarkupChange> material = Parse("<material=3>x</material>");
    ASSERT_EQ(material.size(), 2u);
    EXPECT_EQ(material[0].material, 3);
}

TEST(MarkupTest, QuadsCloseThemselves)
{
    const std::vector<MarkupChange> quad = Parse("<quad material=1 x=0.5 y=0 width=0.5 height=0.5>");
    ASSERT_EQ(quad.size(), 2u);
    // The flags are 32, which a bare quad also gives, plus 16 that comes with the attributes here.
    // The length of 48 is a separate matter: the tag is 48 units long.
    EXPECT_EQ(quad[0].flags, 48);
    EXPECT_EQ(quad[0].material, 1);
    EXPECT_FLOAT_EQ(quad[0].quadX, 0.5f);
    EXPECT_FLOAT_EQ(quad[0].quadY, 0.0f);
    EXPECT_FLOAT_EQ(quad[0].quadWidth, 0.5f);
    EXPECT_FLOAT_EQ(quad[0].quadHeight, 0.5f);
    EXPECT_EQ(quad[0].length, 48);
    // No text closes a quad, so the parser adds the closing change itself: zero length, the same
    // flags with 0x8000, and the material repeated.
    EXPECT_EQ(quad[1].flags, 48 | 0x8000);
    EXPECT_EQ(quad[1].length, 0);
    EXPECT_EQ(quad[1].material, 1);

    const std::vector<MarkupChange> plain = Parse("<quad>");
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(plain[0].flags, 32);
    EXPECT_EQ(plain[0].material, 0);
    EXPECT_FLOAT_EQ(plain[0].quadX, 0.0f);
    EXPECT_FLOAT_EQ(plain[0].quadY, 0.0f);
    EXPECT_FLOAT_EQ(plain[0].quadWidth, 1.0f);
    EXPECT_FLOAT_EQ(plain[0].quadHeight, 1.0f);
}

TEST(MarkupTest, TextsWithoutTagsOrWithUnbalancedTagsGiveNone)
{
    // One bad tag discards the whole result, not just itself: in "<b><i>x</b></i>" all four tags
    // are known, yet the crossed order leaves no changes. Unclosed tags, lone closers, unknown
    // names and a closer with a value end the same way.
    for (const char* text : {"a<b", "x < y", "<b", "<b>x", "<b><i>x</b></i>", "</b>", "<x>", "<width=3>", "</color=red>", "<bold>",
                             "<color>x</color", "", "<"})
        EXPECT_TRUE(Parse(text).empty()) << text;
}
