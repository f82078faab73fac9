#pragma once
// The Quorsel scanner: turns shader text into the parser's tokens. It is a longest-match scanner
// with eight modes that it switches itself after certain keywords (the parser never changes the
// mode), so that words such as Color, One, Off or Range mean different tokens in different parts of a
// shader. Keywords ignore ASCII case. It counts lines, skips comments, obeys #line and records #warning
// and #error lines in the error list of the parse in progress.
//
// One process-wide scanner, one parse at a time, on the thread that loads the shader; no lock.

#include <string>

namespace Quorsel
{
// Token kinds. Single characters are their own code; 0 is the end of input.
namespace Tok
{
enum : int
{
    End = 0,
    // Value tokens.
    IDENTIFIER = 258,
    STRING,
    BRACKET_NAME,
    NUMBER,
    CULL_MODE,
    BLEND_FACTOR,
    BLEND_OP,
    COMPARE_FUNC,
    TEXGEN_MODE,
    COLOR_MASK,
    CHANNEL,
    FOG_MODE,
    COMBINER_SOURCE,
    TEXTURE_DIMENSION,
    COLOR_MATERIAL_MODE,
    // Keywords, one token each (On covers True, Off covers False).
    Properties,
    Range,
    Bind,
    BindChannels,
    Tags,
    LOD,
    Shader,
    SubShader,
    Category,
    Fallback,
    Dependency,
    CustomEditor,
    On,
    Off,
    SeparateSpecular,
    Offset,
    Name,
    ZWrite,
    ZTest,
    AlphaTest,
    Fog,
    ColorMask,
    AlphaToMask,
    Cull,
    Material,
    Ambient,
    Diffuse,
    Specular,
    Emission,
    Shininess,
    Blend,
    BlendOp,
    ColorMaterial,
    Color,
    Lighting,
    Pass,
    GrabPass,
    UsePass,
    Program,
    SubProgram,
    SetTexture,
    Float,
    Vector,
    Matrix,
    KeyWords,
    ConstBuffer,
    BindCB,
    SetBuffer,
    ConstantColor,
    Combine,
    One,
    Quad,
    Double,
    Lerp,
    Dot3,
    Dot3rgba,
    LightmapMode,
    TexGen,
    Mode,
    Density,
};
} // namespace Tok

// The value of the last token: `integer` for the enumeration tokens (codes, masks), `number` for
// NUMBER, `text` for IDENTIFIER, STRING and BRACKET_NAME. Other tokens leave it as it was.
struct TokenValue
{
    int integer = 0;
    float number = 0.0f;
    std::string text;
};

// Copies `length` bytes of the text (embedded NULs end the input) and starts at line 1 in main mode.
void BeginScan(const char* text, size_t length);
// The next token kind; 0 at the end of input and after the three scanner errors ("Block comment not
// closed (EOF in comment)", "#warning not terminated", "#error not terminated"), which are reported
// through ReportParseError.
int NextToken();
const TokenValue& GetTokenValue();
// The current line (1 at the start; #line sets it; saturates at the 32-bit maximum).
int GetScanLine();
void EndScan();
} // namespace Quorsel
