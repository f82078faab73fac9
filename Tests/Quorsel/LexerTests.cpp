/*
 * Feeds short texts to the shader scanner and compares the tokens with expected strings, lines and
 * recorded messages. Scan flattens a whole text into one string, so a table case is just an input
 * and the words it should give. The scanner is global state: the error list is set first, then
 * BeginScan, then NextToken up to Tok::End, then EndScan, and the list is cleared last. What a
 * word means depends on the scanner's mode, which earlier tokens switch, so many cases put a
 * command before the word under test.
 */
#include "External/quorsel/Library/QuorselLexer.h"
#include "External/quorsel/Library/QuorselParser.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Utilities/Format.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
using namespace Quorsel;

// Tries the table of named kinds first, then reads a kind from 1 to 255 as the character itself,
// so an opening brace prints in quotes. A kind missing from both prints as # and its number, which
// keeps an unexpected token visible in a failed comparison.
std::string TokenName(int kind)
{
    static const std::map<int, std::string> kNames = {
        {Tok::IDENTIFIER, "IDENTIFIER"}, {Tok::STRING, "STRING"}, {Tok::BRACKET_NAME, "BRACKET_NAME"}, {Tok::NUMBER, "NUMBER"},
        {Tok::CULL_MODE, "CULL_MODE"}, {Tok::BLEND_FACTOR, "BLEND_FACTOR"}, {Tok::COMPARE_FUNC, "COMPARE_FUNC"},
        {Tok::TEXGEN_MODE, "TEXGEN_MODE"}, {Tok::COLOR_MASK, "COLOR_MASK"}, {Tok::CHANNEL, "CHANNEL"}, {Tok::FOG_MODE, "FOG_MODE"},
        {Tok::COMBINER_SOURCE, "COMBINER_SOURCE"}, {Tok::TEXTURE_DIMENSION, "TEXTURE_DIMENSION"},
        {Tok::COLOR_MATERIAL_MODE, "COLOR_MATERIAL_MODE"}, {Tok::SubShader, "SubShader"}, {Tok::Pass, "Pass"}, {Tok::ZTest, "ZTest"},
        {Tok::Off, "Off"}, {Tok::On, "On"}, {Tok::ColorMask, "ColorMask"}, {Tok::Blend, "Blend"}, {Tok::SetTexture, "SetTexture"},
        {Tok::Combine, "Combine"}, {Tok::ColorMaterial, "ColorMaterial"}, {Tok::Fog, "Fog"}, {Tok::Mode, "Mode"}, {Tok::Bind, "Bind"},
        {Tok::Color, "Color"}, {Tok::Range, "Range"}, {Tok::Float, "Float"}, {Tok::TexGen, "TexGen"}, {Tok::One, "One"},
        {Tok::ConstantColor, "ConstantColor"}, {Tok::Offset, "Offset"},
    };
    const auto found = kNames.find(kind);
    if (found != kNames.end())
        return found->second;
    if (kind > 0 && kind < 256)
        return std::string("'") + char(kind) + "'";
    return "#" + std::to_string(kind);
}

// The tokens of a text, one word each: a kind and, for value tokens, its value in parentheses.
std::string Scan(const std::string& text, ShaderErrors* errors = nullptr)
{
    SetParseErrorList(errors);
    BeginScan(text.data(), text.size());
    std::string out;
    for (int kind = NextToken(); kind != Tok::End; kind = NextToken())
    {
        const TokenValue& value = GetTokenValue();
        std::string word = TokenName(kind);
        // The last branch takes CULL_MODE to COLOR_MATERIAL_MODE as a range, so it relies on the
        // integer-valued kinds lying between those two in the enumeration. One placed outside
        // would print without its value. Numbers use %g, so 1. prints as 1.
        if (kind == Tok::IDENTIFIER || kind == Tok::STRING || kind == Tok::BRACKET_NAME)
            word += "(" + value.text + ")";
        else if (kind == Tok::NUMBER)
            word += Format("(%g)", value.number);
        else if (kind >= Tok::CULL_MODE && kind <= Tok::COLOR_MATERIAL_MODE)
            word += "(" + std::to_string(value.integer) + ")";
        out += (out.empty() ? "" : " ") + word;
    }
    EndScan();
    // The list is often a local of the calling test, so the global pointer must be cleared before
    // returning or a later scan could write to a dead object.
    SetParseErrorList(nullptr);
    return out;
}

// Mask values add R 8, G 4, B 2 and A 1, so RGB gives 14. The space in "primary alpha" is part of
// the word: one space gives source 7, which is primary's 3 plus 4, while two spaces give source 3
// and a separate identifier. Numbers have no exponent form, so 1e5 splits into 1 and e5.
TEST(QuorselLexer, TokensByMode)
{
    const struct
    {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"subshader SUBSHADER SubShader Pass1 Passes", "SubShader SubShader SubShader IDENTIFIER(Pass1) IDENTIFIER(Passes)"},
        {"ZTest LEqual", "ZTest COMPARE_FUNC(4)"},
        {"ZTest Off", "ZTest Off"},
        {"ZTest True Pass", "ZTest COMPARE_FUNC(4) Pass"},
        {"ColorMask RGB", "ColorMask COLOR_MASK(14)"},
        {"ColorMask 0", "ColorMask COLOR_MASK(0)"},
        {"ColorMask a", "ColorMask COLOR_MASK(1)"},
        {"ColorMask RGBX", "ColorMask IDENTIFIER(RGBX)"},
        {"ColorMask 01", "ColorMask NUMBER(1)"},
        {"ColorMask Off", "ColorMask IDENTIFIER(Off)"},
        {"Blend SrcAlpha OneMinusSrcAlpha", "Blend BLEND_FACTOR(5) BLEND_FACTOR(10)"},
        {"Blend ConstantColor Zero", "Blend BLEND_FACTOR(1) BLEND_FACTOR(0)"},
        {"SetTexture [_T] { combine texture * primary alpha }",
         "SetTexture BRACKET_NAME(_T) '{' Combine COMBINER_SOURCE(1) '*' COMBINER_SOURCE(7) '}'"},
        {"SetTexture [_T] { combine texture * primary  alpha }",
         "SetTexture BRACKET_NAME(_T) '{' Combine COMBINER_SOURCE(1) '*' COMBINER_SOURCE(3) IDENTIFIER(alpha) '}'"},
        {"SetTexture [_T] { constantColor (1,0,1,1) combine One - constant }",
         "SetTexture BRACKET_NAME(_T) '{' ConstantColor '(' NUMBER(1) ',' NUMBER(0) ',' NUMBER(1) ',' NUMBER(1) ')' Combine One '-' "
         "COMBINER_SOURCE(2) '}'"},
        // After the closing brace, main mode again: Color is a keyword, texture is a word.
        {"SetTexture [_T] { } Color texture", "SetTexture BRACKET_NAME(_T) '{' '}' Color IDENTIFIER(texture)"},
        {"SetTexture [_T] { TexGen SphereMap }", "SetTexture BRACKET_NAME(_T) '{' TexGen TEXGEN_MODE(1) '}'"},
        {"-.5 1. 1e5 - 5", "NUMBER(-0.5) NUMBER(1) NUMBER(1) IDENTIFIER(e5) '-' NUMBER(5)"},
        {"2Dx Cube", "TEXTURE_DIMENSION(2) IDENTIFIER(x) TEXTURE_DIMENSION(4)"},
        {"[_MainTex] [ _MainTex] [#a1]", "BRACKET_NAME(_MainTex) '[' IDENTIFIER(_MainTex) ']' BRACKET_NAME(#a1)"},
        {"Bind \"texcoord\", TexCoord1", "Bind STRING(texcoord) ',' CHANNEL(6)"},
        {"Bind \"color\", color Color", "Bind STRING(color) ',' CHANNEL(2) Color"},
        {"Bind \"a\", TexCoord10", "Bind STRING(a) ',' IDENTIFIER(TexCoord10)"},
        {"Bind \"a\", Attr15", "Bind STRING(a) ',' CHANNEL(28)"},
        {"ColorMaterial Foo\nEmission", "ColorMaterial COLOR_MATERIAL_MODE(1)"},
        {"ColorMaterial AmbientAndDiffuse Range", "ColorMaterial COLOR_MATERIAL_MODE(2) Range"},
        {"Fog { Mode Global Color (1,1,1) } Mode", "Fog '{' Mode FOG_MODE(-1) Color '(' NUMBER(1) ',' NUMBER(1) ',' NUMBER(1) ')' '}' "
                                                  "IDENTIFIER(Mode)"},
        {"Fog { Mode Off }", "Fog '{' Mode FOG_MODE(0) '}'"},
        {"/* a /* b */ c **/ Pass // Cull\n Off", "Pass Off"},
        {"Off\"a\nb\"On", "Off STRING(a\nb) On"},
        {"Offset 0 Off", "Offset NUMBER(0) Off"},
    };
    // The cases run back to back on one global scanner, so the expected strings also assume that a
    // new scan starts in main mode, whatever mode the case before ended in.
    for (const auto& c : cases)
        EXPECT_EQ(Scan(c.text), c.tokens) << c.text;
}

TEST(QuorselLexer, ATextureDimensionLeavesTheScannerInTextureStageMode)
{
    // After a texture dimension the scanner stays in texture-stage mode: Color and Range are
    // words there, Float a keyword.
    EXPECT_EQ(Scan("2D Color Range Float"), "TEXTURE_DIMENSION(2) IDENTIFIER(Color) IDENTIFIER(Range) Float");
}

TEST(QuorselLexer, LinesAndDirectives)
{
    ShaderErrors errors;
    SetParseErrorList(&errors);
    // A carriage return and a line feed next to each other, in either order, end one line, and so
    // does a lone carriage return. A #line directive numbers the line after it, and a number too
    // big for an int is held at 2147483647.
    const std::string text = "Pass\r\nPass\n\rPass\rPass \"a\nb\" Pass\n#line 100\nPass\n#line 5000000000000\nPass";
    BeginScan(text.data(), text.size());
    // One entry for each Pass token in the text. The scan is driven by hand here because the line
    // has to be read right after its token.
    const int expected[] = {1, 2, 3, 4, 5, 100, 2147483647};
    for (int line : expected)
    {
        // The line feed inside the string counts.
        if (line == 5)
        {
            EXPECT_EQ(NextToken(), Tok::STRING);
        }
        EXPECT_EQ(NextToken(), Tok::Pass);
        EXPECT_EQ(GetScanLine(), line);
    }
    EXPECT_EQ(NextToken(), Tok::End);
    EndScan();
    SetParseErrorList(nullptr);
    EXPECT_TRUE(errors.GetErrors().empty());
}

TEST(QuorselLexer, MessageDirectivesAndUnfinishedInputAreRecorded)
{
    const struct
    {
        const char* text;
        const char* tokens;
        const char* message;
        int line;
        bool warning;
    } cases[] = {
        {"Pass\n#warning  careful here\nOff", "Pass Off", "careful here", 2, true},
        {"#error broken\r\nOff", "Off", "broken", 1, false},
        {"Pass #warning\nOff", "Pass", "Parse error: #warning not terminated", 1, false},
        {"#error never ends", "", "Parse error: #error not terminated", 1, false},
        {"Pass\n/* /* */ still open\n", "Pass", "Parse error: Block comment not closed (EOF in comment)", 3, false},
    };
    for (const auto& c : cases)
    {
        // A fresh list for each case makes the count of one below belong to that text alone.
        ShaderErrors errors;
        EXPECT_EQ(Scan(c.text, &errors), c.tokens) << c.text;
        ASSERT_EQ(errors.GetErrors().size(), 1u) << c.text;
        EXPECT_EQ(errors.GetErrors()[0].message, c.message) << c.text;
        EXPECT_EQ(errors.GetErrors()[0].line, c.line) << c.text;
        EXPECT_EQ(errors.GetErrors()[0].warning, c.warning) << c.text;
    }
}

TEST(QuorselLexer, AnEmbeddedNulEndsTheInput)
{
    // The length 8 is 4 for Pass, 1 for the NUL and 3 for Off. Without it the string would be
    // built only up to the NUL, and the scanner would never be given the rest.
    const std::string text("Pass\0Off", 8);
    EXPECT_EQ(Scan(text), "Pass");
}
} // namespace
