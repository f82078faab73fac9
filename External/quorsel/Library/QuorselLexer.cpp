/*
 * Splits shader text into tokens, one for each NextToken call. BeginScan copies the text into one
 * process-wide scanner, NextToken skips blanks, comments and directives until it finds a token,
 * and EndScan releases the copy. The scanner's mode selects which keywords are known, and many
 * keywords switch the mode for the text after them, so the same word can give different tokens. At
 * each position the longest match wins, with ties going to the rule offered first. Text, numbers
 * and integers that belong to a token are read through GetTokenValue before the next call.
 */
#include "External/quorsel/Library/QuorselLexer.h"

#include "External/quorsel/Library/QuorselParser.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace Quorsel
{
namespace
{
// Each mode is entered by a keyword of another table, such as ZTest for comparisons, and left by a
// keyword, a closing brace or a colour mask. KeywordTables maps a mode to its tables.
enum Mode
{
    kModeMain,
    kModeComparison,
    kModeColorMask,
    kModeTextureStage,
    kModeFog,
    kModeColorMaterial,
    kModeTexGen,
    kModeBind,
};
// Negative, so it can't be confused with a Mode, whose values start at 0.
const int kStay = -1;

// `value` reaches the parser only when `token` is numbered below Tok::Properties; for other tokens
// the column is ignored.
struct Keyword
{
    const char* text;
    int token;
    int value;
    int nextMode;
};

// Recognized in main, texgen and bind mode; bind mode leaves out Color (a channel there).
const Keyword kMainKeywords[] = {
    {"Properties", Tok::Properties, 0, kStay},
    {"Range", Tok::Range, 0, kStay},
    {"Bind", Tok::Bind, 0, kModeBind},
    {"BindChannels", Tok::BindChannels, 0, kStay},
    {"Tags", Tok::Tags, 0, kStay},
    {"LOD", Tok::LOD, 0, kStay},
    {"Shader", Tok::Shader, 0, kStay},
    {"SubShader", Tok::SubShader, 0, kStay},
    {"Category", Tok::Category, 0, kStay},
    {"Fallback", Tok::Fallback, 0, kStay},
    {"Dependency", Tok::Dependency, 0, kStay},
    {"CustomEditor", Tok::CustomEditor, 0, kStay},
    {"On", Tok::On, 0, kStay},
    {"True", Tok::On, 0, kStay},
    {"Off", Tok::Off, 0, kStay},
    {"False", Tok::Off, 0, kStay},
    {"SeparateSpecular", Tok::SeparateSpecular, 0, kStay},
    {"Offset", Tok::Offset, 0, kStay},
    {"Name", Tok::Name, 0, kStay},
    {"ZWrite", Tok::ZWrite, 0, kStay},
    {"ZTest", Tok::ZTest, 0, kModeComparison},
    {"AlphaTest", Tok::AlphaTest, 0, kModeComparison},
    {"Fog", Tok::Fog, 0, kModeFog},
    {"ColorMask", Tok::ColorMask, 0, kModeColorMask},
    {"AlphaToMask", Tok::AlphaToMask, 0, kStay},
    {"Cull", Tok::Cull, 0, kStay},
    {"Front", Tok::CULL_MODE, 1, kStay},
    {"Back", Tok::CULL_MODE, 2, kStay},
    {"Material", Tok::Material, 0, kStay},
    {"Ambient", Tok::Ambient, 0, kStay},
    {"Diffuse", Tok::Diffuse, 0, kStay},
    {"Specular", Tok::Specular, 0, kStay},
    {"Emission", Tok::Emission, 0, kStay},
    {"Shininess", Tok::Shininess, 0, kStay},
    {"Blend", Tok::Blend, 0, kStay},
    {"Zero", Tok::BLEND_FACTOR, 0, kStay},
    {"One", Tok::BLEND_FACTOR, 1, kStay},
    {"DstColor", Tok::BLEND_FACTOR, 2, kStay},
    {"SrcColor", Tok::BLEND_FACTOR, 3, kStay},
    {"OneMinusDstColor", Tok::BLEND_FACTOR, 4, kStay},
    {"SrcAlpha", Tok::BLEND_FACTOR, 5, kStay},
    {"OneMinusSrcColor", Tok::BLEND_FACTOR, 6, kStay},
    {"DstAlpha", Tok::BLEND_FACTOR, 7, kStay},
    {"OneMinusDstAlpha", Tok::BLEND_FACTOR, 8, kStay},
    {"SrcAlphaSaturate", Tok::BLEND_FACTOR, 9, kStay},
    {"OneMinusSrcAlpha", Tok::BLEND_FACTOR, 10, kStay},
    // The device has no constant blend colour: the constant factors read as One and Zero.
    {"ConstantColor", Tok::BLEND_FACTOR, 1, kStay},
    {"ConstantAlpha", Tok::BLEND_FACTOR, 1, kStay},
    {"OneMinusConstantColor", Tok::BLEND_FACTOR, 0, kStay},
    {"OneMinusConstantAlpha", Tok::BLEND_FACTOR, 0, kStay},
    {"BlendOp", Tok::BlendOp, 0, kStay},
    {"Add", Tok::BLEND_OP, 0, kStay},
    {"Sub", Tok::BLEND_OP, 1, kStay},
    {"RevSub", Tok::BLEND_OP, 2, kStay},
    {"Min", Tok::BLEND_OP, 3, kStay},
    {"Max", Tok::BLEND_OP, 4, kStay},
    {"ColorMaterial", Tok::ColorMaterial, 0, kModeColorMaterial},
    {"Color", Tok::Color, 0, kStay},
    {"Lighting", Tok::Lighting, 0, kStay},
    {"Pass", Tok::Pass, 0, kStay},
    {"GrabPass", Tok::GrabPass, 0, kStay},
    {"UsePass", Tok::UsePass, 0, kStay},
    {"Program", Tok::Program, 0, kStay},
    {"SubProgram", Tok::SubProgram, 0, kStay},
};

// Recognized in main and texture-stage mode.
const Keyword kMainAndStageKeywords[] = {
    {"SetTexture", Tok::SetTexture, 0, kModeTextureStage},
    {"2D", Tok::TEXTURE_DIMENSION, 2, kModeTextureStage},
    {"3D", Tok::TEXTURE_DIMENSION, 3, kModeTextureStage},
    {"Cube", Tok::TEXTURE_DIMENSION, 4, kModeTextureStage},
    {"Rect", Tok::TEXTURE_DIMENSION, 2, kModeTextureStage},
    {"Any", Tok::TEXTURE_DIMENSION, 5, kModeTextureStage},
    {"Float", Tok::Float, 0, kStay},
    {"Vector", Tok::Vector, 0, kStay},
    {"Matrix", Tok::Matrix, 0, kStay},
    {"KeyWords", Tok::KeyWords, 0, kStay},
    {"ConstBuffer", Tok::ConstBuffer, 0, kStay},
    {"BindCB", Tok::BindCB, 0, kStay},
    {"SetBuffer", Tok::SetBuffer, 0, kStay},
};

// Each entry returns to main mode, so just one comparison word is read after ZTest or AlphaTest.
// True gives the same code as LEqual (4).
const Keyword kComparisonKeywords[] = {
    {"Never", Tok::COMPARE_FUNC, 1, kModeMain},
    {"Less", Tok::COMPARE_FUNC, 2, kModeMain},
    {"Equal", Tok::COMPARE_FUNC, 3, kModeMain},
    {"LEqual", Tok::COMPARE_FUNC, 4, kModeMain},
    {"Greater", Tok::COMPARE_FUNC, 5, kModeMain},
    {"NotEqual", Tok::COMPARE_FUNC, 6, kModeMain},
    {"GEqual", Tok::COMPARE_FUNC, 7, kModeMain},
    {"Always", Tok::COMPARE_FUNC, 8, kModeMain},
    {"True", Tok::COMPARE_FUNC, 4, kModeMain},
    {"False", Tok::Off, 0, kModeMain},
    {"Off", Tok::Off, 0, kModeMain},
};

// The closing brace that leaves texture-stage and fog mode is handled beside these tables.
const Keyword kTextureStageKeywords[] = {
    {"Bind", Tok::Bind, 0, kStay},
    {"SetTexture", Tok::SetTexture, 0, kStay},
    {"ConstantColor", Tok::ConstantColor, 0, kStay},
    {"Combine", Tok::Combine, 0, kStay},
    {"Previous", Tok::COMBINER_SOURCE, 0, kStay},
    {"Texture", Tok::COMBINER_SOURCE, 1, kStay},
    {"Constant", Tok::COMBINER_SOURCE, 2, kStay},
    {"Primary", Tok::COMBINER_SOURCE, 3, kStay},
    {"Previous Alpha", Tok::COMBINER_SOURCE, 4, kStay},
    {"Texture Alpha", Tok::COMBINER_SOURCE, 5, kStay},
    {"Constant Alpha", Tok::COMBINER_SOURCE, 6, kStay},
    {"Primary Alpha", Tok::COMBINER_SOURCE, 7, kStay},
    {"One", Tok::One, 0, kStay},
    {"Quad", Tok::Quad, 0, kStay},
    {"Double", Tok::Double, 0, kStay},
    {"Lerp", Tok::Lerp, 0, kStay},
    {"Dot3", Tok::Dot3, 0, kStay},
    {"Dot3rgba", Tok::Dot3rgba, 0, kStay},
    {"LightmapMode", Tok::LightmapMode, 0, kStay},
    {"TexGen", Tok::TexGen, 0, kModeTexGen},
};

// No entry changes the mode, so it lasts until the closing brace of the block. Exp2 wins over Exp
// because the longer match is taken, not because of its place in the table.
const Keyword kFogKeywords[] = {
    {"Color", Tok::Color, 0, kStay},
    {"Mode", Tok::Mode, 0, kStay},
    {"Density", Tok::Density, 0, kStay},
    {"Range", Tok::Range, 0, kStay},
    {"Off", Tok::FOG_MODE, 0, kStay},
    {"Linear", Tok::FOG_MODE, 1, kStay},
    {"Exp", Tok::FOG_MODE, 2, kStay},
    {"Exp2", Tok::FOG_MODE, 3, kStay},
    {"Global", Tok::FOG_MODE, -1, kStay},
};

// These return to texture-stage mode, not main, because TexGen is a keyword of that mode's table.
const Keyword kTexGenKeywords[] = {
    {"SphereMap", Tok::TEXGEN_MODE, 1, kModeTextureStage},
    {"ObjectLinear", Tok::TEXGEN_MODE, 2, kModeTextureStage},
    {"EyeLinear", Tok::TEXGEN_MODE, 3, kModeTextureStage},
    {"CubeReflect", Tok::TEXGEN_MODE, 4, kModeTextureStage},
    {"CubeNormal", Tok::TEXGEN_MODE, 5, kModeTextureStage},
};

// Vertex input targets of Bind.
const Keyword kChannelKeywords[] = {
    {"Vertex", Tok::CHANNEL, 1, kModeMain},
    {"Color", Tok::CHANNEL, 2, kModeMain},
    {"Color0", Tok::CHANNEL, 2, kModeMain},
    {"Normal", Tok::CHANNEL, 3, kModeMain},
    {"TexCoord", Tok::CHANNEL, 4, kModeMain},
    {"TexCoord0", Tok::CHANNEL, 5, kModeMain},
    {"TexCoord1", Tok::CHANNEL, 6, kModeMain},
    {"TexCoord2", Tok::CHANNEL, 7, kModeMain},
    {"TexCoord3", Tok::CHANNEL, 8, kModeMain},
    {"TexCoord4", Tok::CHANNEL, 9, kModeMain},
    {"TexCoord5", Tok::CHANNEL, 10, kModeMain},
    {"TexCoord6", Tok::CHANNEL, 11, kModeMain},
    {"TexCoord7", Tok::CHANNEL, 12, kModeMain},
    {"Attr0", Tok::CHANNEL, 13, kModeMain},
    {"Attr1", Tok::CHANNEL, 14, kModeMain},
    {"Attr2", Tok::CHANNEL, 15, kModeMain},
    {"Attr3", Tok::CHANNEL, 16, kModeMain},
    {"Attr4", Tok::CHANNEL, 17, kModeMain},
    {"Attr5", Tok::CHANNEL, 18, kModeMain},
    {"Attr6", Tok::CHANNEL, 19, kModeMain},
    {"Attr7", Tok::CHANNEL, 20, kModeMain},
    {"Attr8", Tok::CHANNEL, 21, kModeMain},
    {"Attr9", Tok::CHANNEL, 22, kModeMain},
    {"Attr10", Tok::CHANNEL, 23, kModeMain},
    {"Attr11", Tok::CHANNEL, 24, kModeMain},
    {"Attr12", Tok::CHANNEL, 25, kModeMain},
    {"Attr13", Tok::CHANNEL, 26, kModeMain},
    {"Attr14", Tok::CHANNEL, 27, kModeMain},
    {"Attr15", Tok::CHANNEL, 28, kModeMain},
};

// A half-open range over one of the constant tables above: `end` is one past the last entry.
struct KeywordTable
{
    const Keyword* begin;
    const Keyword* end;
    // Bind mode reads the main table without its Color.
    bool withoutColor;
};

// The array length is deduced, so entries can be added to a table without updating a count.
template<size_t N>
KeywordTable Table(const Keyword (&keywords)[N], bool withoutColor = false)
{
    return {keywords, keywords + N, withoutColor};
}

// All the state of a scan. `value` isn't cleared between tokens: each token writes only the field
// it uses, so the other fields may still hold data from earlier tokens.
struct Scanner
{
    // The text up to its first NUL, followed by two NULs.
    std::vector<char> input;
    size_t position = 0;
    int mode = kModeMain;
    int line = 1;
    TokenValue value;
};
// A single instance serves every scan, so a second BeginScan discards the one in progress. Its
// input is empty before the first scan and after EndScan, which NextToken reads as the end.
Scanner gScanner;

// Explicit ASCII ranges, so the locale has no influence and bytes above 127 are simply not
// letters, whether char is signed or not.
bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// '#' counts as a letter, so "#line" is also a valid identifier; the directive wins only because
// LongestMatch offers it first. "#lines" is longer and becomes an identifier.
bool IsIdentifierStart(char c)
{
    return IsLetter(c) || c == '_' || c == '#';
}

bool IsIdentifierChar(char c)
{
    return IsIdentifierStart(c) || IsDigit(c);
}

// The pointer holds only while `input` is unchanged. Looking one character past the first NUL
// stays inside the buffer thanks to the second NUL.
const char* At(size_t offset = 0)
{
    return gScanner.input.data() + gScanner.position + offset;
}

void AddLine()
{
    // #line can set the counter as high as INT_MAX, and a signed increment beyond that would be
    // undefined.
    if (gScanner.line < INT_MAX)
        ++gScanner.line;
}

// Length of `text` at `s` with ASCII letters compared without regard to case; 0 when it differs.
size_t MatchWord(const char* s, const char* text)
{
    // There is no test for a word boundary: "Min" matches the first three letters of "Minimum".
    // The identifier rule then matches seven and wins in LongestMatch.
    size_t i = 0;
    for (; text[i] != '\0'; ++i)
    {
        if (s[i] == '\0' || ToLower(s[i]) != ToLower(text[i]))
            return 0;
    }
    return i;
}

size_t MatchIdentifier(const char* s)
{
    if (!IsIdentifierStart(s[0]))
        return 0;
    size_t i = 1;
    while (IsIdentifierChar(s[i]))
        ++i;
    return i;
}

// No blanks are allowed inside the brackets. For "[_Color]" the name is 6 long and the result is
// 8, both brackets included.
size_t MatchBracketName(const char* s)
{
    if (s[0] != '[')
        return 0;
    const size_t name = MatchIdentifier(s + 1);
    return name != 0 && s[1 + name] == ']' ? name + 2 : 0;
}

// "-"? digits+ ("." digits*)?  or  "-"? "." digits+
size_t MatchNumber(const char* s)
{
    // A lone "-" or "." gives 0 and is left to the single-character rule. "1." matches 2
    // characters and "-.5" matches 3; exponents are not part of the match.
    size_t i = s[0] == '-' ? 1 : 0;
    if (IsDigit(s[i]))
    {
        while (IsDigit(s[i]))
            ++i;
        if (s[i] == '.')
        {
            ++i;
            while (IsDigit(s[i]))
                ++i;
        }
        return i;
    }
    if (s[i] == '.' && IsDigit(s[i + 1]))
    {
        ++i;
        while (IsDigit(s[i]))
            ++i;
        return i;
    }
    return 0;
}

// There are no escapes: the next quote closes the string, even on a later line. Without a closing
// quote the result is 0, and the opening quote becomes an ordinary character token.
size_t MatchString(const char* s)
{
    if (s[0] != '"')
        return 0;
    const char* close = strchr(s + 1, '"');
    return close != nullptr ? static_cast<size_t>(close - s) + 1 : 0;
}

size_t MatchColorMask(const char* s)
{
    size_t i = 0;
    // strchr also finds the terminating NUL of its set, so the second test is what stops the loop
    // at the end of the text.
    while (strchr("RGBArgba0", s[i]) != nullptr && s[i] != '\0')
        ++i;
    return i;
}

// Letters may repeat and come in any order since the bits are or'ed; '0' adds none. "RGB" gives 8
// + 4 + 2 = 14, and "0" gives an empty mask.
int ColorMaskBits(const char* s, size_t length)
{
    int mask = 0;
    for (size_t i = 0; i < length; ++i)
    {
        switch (ToUpper(s[i]))
        {
        case 'R': mask |= 8; break;
        case 'G': mask |= 4; break;
        case 'B': mask |= 2; break;
        case 'A': mask |= 1; break;
        default: break;
        }
    }
    return mask;
}

// Length of the line break at s (CR LF, LF CR, CR or LF), 0 when there is none.
size_t LineBreakLength(const char* s)
{
    // A CR and LF pair counts as one break in either order, while two equal characters in a row
    // are two breaks.
    if (s[0] == '\r')
        return s[1] == '\n' ? 2 : 1;
    if (s[0] == '\n')
        return s[1] == '\r' ? 2 : 1;
    return 0;
}

void SkipBlanks()
{
    while (*At() == ' ' || *At() == '\t')
        ++gScanner.position;
}

// After #line: blanks are skipped anywhere, digits collected; the first other character ends the
// directive and is consumed (usually the line break, which is not counted).
void ReadLineDirective()
{
    const size_t kMaximumDigits = 255;
    size_t digits = 0;
    long long value = 0;
    for (;;)
    {
        const char c = *At();
        if (c == ' ' || c == '\t')
        {
            ++gScanner.position;
            continue;
        }
        if (IsDigit(c))
        {
            if (digits < kMaximumDigits)
            {
                // The value is capped after each digit, so the next multiplication by 10 can't
                // overflow a long long.
                value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
                ++digits;
            }
            ++gScanner.position;
            continue;
        }
        // The NUL is left in place, so the next read still sees the end of the text.
        if (c != '\0')
            ++gScanner.position;
        break;
    }
    gScanner.line = static_cast<int>(value);
}

// After #warning or #error: the rest of the line is recorded; false (reported) when the directive
// has no text or the input ends before the line does.
bool ReadMessageDirective(bool warning)
{
    const char* notTerminated = warning ? "#warning not terminated" : "#error not terminated";
    SkipBlanks();
    const char* start = At();
    if (*start == '\0' || *start == '\n' || *start == '\r')
    {
        ReportParseError(notTerminated);
        return false;
    }
    size_t length = 0;
    while (start[length] != '\n' && start[length] != '\r')
    {
        if (start[length] == '\0')
        {
            // Moving to the NUL makes later NextToken calls return the end as well.
            gScanner.position += length;
            ReportParseError(notTerminated);
            return false;
        }
        ++length;
    }
    // Added before AddLine, so the message carries the line of the directive itself. Without an
    // error list the text is skipped and scanning goes on.
    if (ShaderErrors* errors = GetParseErrorList())
        errors->AddShaderError(std::string(start, length), gScanner.line, warning);
    gScanner.position += length + LineBreakLength(start + length);
    AddLine();
    return true;
}

// After "/*": nested comments; a run of stars before the slash closes one level.
bool SkipBlockComment()
{
    int depth = 1;
    while (depth > 0)
    {
        const char* s = At();
        if (*s == '\0')
        {
            ReportParseError("Block comment not closed (EOF in comment)");
            return false;
        }
        if (s[0] == '/' && s[1] == '*')
        {
            ++depth;
            gScanner.position += 2;
        }
        else if (s[0] == '*')
        {
            size_t stars = 1;
            while (s[stars] == '*')
                ++stars;
            if (s[stars] == '/')
            {
                --depth;
                gScanner.position += stars + 1;
            }
            else
            {
                gScanner.position += stars;
            }
        }
        else if (const size_t lineBreak = LineBreakLength(s))
        {
            // Breaks inside comments are counted too, so that later messages show the right line.
            gScanner.position += lineBreak;
            AddLine();
        }
        else
        {
            ++gScanner.position;
        }
    }
    return true;
}

// The keyword tables of a mode, in rule order.
int KeywordTables(int mode, KeywordTable* tables)
{
    // Table order settles ties. In texture-stage mode SetTexture is in both tables and the stage
    // entry is used; Bind there is the stage's own entry, which doesn't switch to channel names.
    // Callers must provide room for two tables.
    switch (mode)
    {
    case kModeMain:
        tables[0] = Table(kMainKeywords);
        tables[1] = Table(kMainAndStageKeywords);
        return 2;
    case kModeComparison: tables[0] = Table(kComparisonKeywords); return 1;
    case kModeTextureStage:
        tables[0] = Table(kTextureStageKeywords);
        tables[1] = Table(kMainAndStageKeywords);
        return 2;
    case kModeFog: tables[0] = Table(kFogKeywords); return 1;
    case kModeTexGen:
        tables[0] = Table(kMainKeywords);
        tables[1] = Table(kTexGenKeywords);
        return 2;
    case kModeBind:
        tables[0] = Table(kChannelKeywords);
        tables[1] = Table(kMainKeywords, true);
        return 2;
    // Colour-mask mode has no keywords; LongestMatch handles it with a rule of its own.
    // Colour-material mode doesn't get here from NextToken.
    default: return 0;
    }
}

// Color-material mode: only its two words end it; everything else is skipped.
int NextColorMaterialToken()
{
    // The words are searched at every position, so they are found even inside longer text, and
    // comments or quotes have no meaning here. Emission gives 1 and AmbientAndDiffuse 2.
    for (;;)
    {
        const char* s = At();
        if (*s == '\0')
            return Tok::End;
        const size_t emission = MatchWord(s, "Emission");
        const size_t ambientAndDiffuse = MatchWord(s, "AmbientAndDiffuse");
        if (emission != 0 || ambientAndDiffuse != 0)
        {
            gScanner.position += emission != 0 ? emission : ambientAndDiffuse;
            gScanner.value.integer = emission != 0 ? 1 : 2;
            // The search ends with the first word found; without this the rest of the shader would
            // be skipped as well.
            gScanner.mode = kModeMain;
            return Tok::COLOR_MATERIAL_MODE;
        }
        if (const size_t lineBreak = LineBreakLength(s))
        {
            gScanner.position += lineBreak;
            AddLine();
        }
        else
        {
            ++gScanner.position;
        }
    }
}

// What the longest match of the common rules (and the mode's keywords) is.
enum Rule
{
    kRuleNone,
    kRuleKeyword,
    kRuleColorMask,
    kRuleCloseBrace, // the brace that leaves texture-stage and fog mode
    kRuleBracketName,
    kRuleNumber,
    kRuleLineDirective,
    kRuleWarningDirective,
    kRuleErrorDirective,
    kRuleIdentifier,
    kRuleString,
    kRuleBlanks,
    kRuleLineComment,
    kRuleLineBreak,
    kRuleBlockComment,
    kRuleCharacter,
};

// Collects the best candidate so far. The length starts at 0 and must be exceeded, so a matcher
// that returns 0 for no match can't win.
struct Match
{
    Rule rule = kRuleNone;
    size_t length = 0;
    const Keyword* keyword = nullptr;

    // Rules are tried in table order: an equal length keeps the earlier rule.
    void Offer(Rule candidate, size_t candidateLength, const Keyword* candidateKeyword = nullptr)
    {
        if (candidateLength > length)
        {
            rule = candidate;
            length = candidateLength;
            keyword = candidateKeyword;
        }
    }
};

// Expects `s` not to be at the end of the text; then the final one-character rule guarantees a
// match of at least 1. The order of the offers is the precedence among equal lengths, so moving a
// line can change tokens.
Match LongestMatch(const char* s, int mode)
{
    Match match;
    KeywordTable tables[2];
    const int tableCount = KeywordTables(mode, tables);
    // Offered before the plain character rule, which also matches one character and would return
    // the brace without leaving the mode.
    if ((mode == kModeTextureStage || mode == kModeFog) && s[0] == '}')
        match.Offer(kRuleCloseBrace, 1);
    for (int t = 0; t < tableCount; ++t)
    {
        for (const Keyword* keyword = tables[t].begin; keyword != tables[t].end; ++keyword)
        {
            // Comparing the first letter spares a full comparison for entries that would give 0
            // anyway.
            if (ToLower(keyword->text[0]) != ToLower(s[0]) || (tables[t].withoutColor && keyword->token == Tok::Color))
                continue;
            match.Offer(kRuleKeyword, MatchWord(s, keyword->text), keyword);
        }
    }
    // Being offered before numbers and identifiers, the mask wins ties: "RGB" and "0" are masks
    // here. "Red" matches only 1 letter as a mask but 3 as an identifier, so it is an identifier.
    if (mode == kModeColorMask)
        match.Offer(kRuleColorMask, MatchColorMask(s));
    match.Offer(kRuleBracketName, MatchBracketName(s));
    // In main and texture-stage mode, "2D" is 2 long as a keyword and 1 as a number, so the
    // keyword is taken.
    match.Offer(kRuleNumber, MatchNumber(s));
    match.Offer(kRuleLineDirective, MatchWord(s, "#line"));
    match.Offer(kRuleWarningDirective, MatchWord(s, "#warning"));
    match.Offer(kRuleErrorDirective, MatchWord(s, "#error"));
    match.Offer(kRuleIdentifier, MatchIdentifier(s));
    match.Offer(kRuleString, MatchString(s));
    size_t blanks = 0;
    while (s[blanks] == ' ' || s[blanks] == '\t')
        ++blanks;
    match.Offer(kRuleBlanks, blanks);
    // Stops before the line break, which is then matched and counted by its own rule.
    if (s[0] == '/' && s[1] == '/')
        match.Offer(kRuleLineComment, strcspn(s, "\r\n"));
    match.Offer(kRuleLineBreak, LineBreakLength(s));
    // Only the opening is matched; SkipBlockComment consumes the rest, since nesting can't be
    // measured by a simple match.
    if (s[0] == '/' && s[1] == '*')
        match.Offer(kRuleBlockComment, 2);
    match.Offer(kRuleCharacter, 1);
    return match;
}
} // namespace

void BeginScan(const char* text, size_t length)
{
    // A null text scans as empty, and the copy stops at `length` or at the first NUL, whichever
    // comes first.
    const size_t used = text != nullptr ? strnlen(text, length) : 0;
    gScanner.input.assign(text, text + used);
    gScanner.input.push_back('\0');
    gScanner.input.push_back('\0');
    gScanner.position = 0;
    // The mode needs a reset because an earlier scan may have stopped inside a fog or texture
    // block, and EndScan leaves the mode as it was.
    gScanner.mode = kModeMain;
    gScanner.line = 1;
    gScanner.value = TokenValue();
}

// Returns a Tok code, or the character's own code for punctuation. Loops past anything that yields
// no token, and returns Tok::End again on each call once the NUL is reached.
int NextToken()
{
    if (gScanner.input.empty())
        return Tok::End;
    for (;;)
    {
        const char* s = At();
        if (*s == '\0')
            return Tok::End;
        if (gScanner.mode == kModeColorMaterial)
            return NextColorMaterialToken();

        const Match match = LongestMatch(s, gScanner.mode);
        // The position moves past the match before the switch, so the directive and comment
        // readers start right after their opening word. `s` still points at the start of the
        // match.
        gScanner.position += match.length;
        TokenValue& value = gScanner.value;
        switch (match.rule)
        {
        case kRuleKeyword:
            if (match.keyword->nextMode != kStay)
                gScanner.mode = match.keyword->nextMode;
            // Relies on the numbering of the tokens: those that carry an integer must come before
            // Tok::Properties. For other keywords the previous integer stays in place.
            if (match.keyword->token < Tok::Properties)
                value.integer = match.keyword->value;
            return match.keyword->token;
        case kRuleColorMask:
            value.integer = ColorMaskBits(s, match.length);
            gScanner.mode = kModeMain;
            return Tok::COLOR_MASK;
        // Ends texture-stage or fog mode, while the parser still receives an ordinary brace.
        case kRuleCloseBrace: gScanner.mode = kModeMain; return '}';
        case kRuleBracketName: value.text.assign(s + 1, match.length - 2); return Tok::BRACKET_NAME;
        case kRuleNumber: value.number = StringToFloat(s); return Tok::NUMBER;
        case kRuleLineDirective: ReadLineDirective(); break;
        case kRuleWarningDirective:
        case kRuleErrorDirective:
            // A malformed directive ends the token stream here, after its error has been reported.
            if (!ReadMessageDirective(match.rule == kRuleWarningDirective))
                return Tok::End;
            break;
        case kRuleIdentifier: value.text.assign(s, match.length); return Tok::IDENTIFIER;
        case kRuleString:
            // Drops the two quotes; an empty string has length 2 and gives empty text.
            value.text.assign(s + 1, match.length - 2);
            for (char c : value.text)
            {
                // A string can span lines, so each LF inside it is counted to keep later line
                // numbers right.
                if (c == '\n')
                    AddLine();
            }
            return Tok::STRING;
        case kRuleBlanks:
        case kRuleLineComment: break;
        case kRuleLineBreak: AddLine(); break;
        case kRuleBlockComment:
            if (!SkipBlockComment())
                return Tok::End;
            break;
        // The cast keeps bytes above 127 positive (128 to 255) where char is signed, so they can't
        // turn into negative token codes.
        case kRuleCharacter: return static_cast<unsigned char>(s[0]);
        case kRuleNone: return Tok::End;
        }
    }
}

// Refers to the shared scanner value, which later NextToken calls overwrite; copy the text to keep
// it.
const TokenValue& GetTokenValue()
{
    return gScanner.value;
}

// The line the scanner has reached, after the last token and including changes made by #line, not
// the line where that token began.
int GetScanLine()
{
    return gScanner.line;
}

void EndScan()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do. The line
    // and the last token value stay readable afterwards.
    std::vector<char>().swap(gScanner.input);
    gScanner.position = 0;
}
} // namespace Quorsel
