#pragma once
// The parse tree of one Quorsel shader: what the grammar (QuorselParser) reads, before assembly
// (ShaderAssembly) turns it into the runtime shader. Render state is a ParserState per block; a pass
// keeps a full copy of the state in force when it ends. Texts are owned strings; the shader owns
// everything attached to it.

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ShaderErrors;

namespace Quorsel
{
// Numbers that name an index, a count, a level of detail or offset units: truncated toward zero and
// held in the 32-bit range.
int TruncateToInt(float value);

// Tag-name ID to tag-value ID (GetShaderTagID).
typedef std::map<int, int> ParserTagMap;

// A literal (name -1) or the value of a material property (value 0).
struct ParserFloatValue
{
    float value = 0.0f;
    FastPropertyName name;
};

// Four components, or one whole-colour property name (the components then are 0 with no name).
struct ParserColorValue
{
    // The bracket text; empty for a literal.
    std::string text;
    ParserFloatValue components[4];
    FastPropertyName wholeName;

    static ParserColorValue Literal(float r, float g, float b, float a);
};

// Which source channel feeds each vertex input target (targets 1-28, Bind's channel codes); the
// parse-time form of ChannelAssigns.
struct ParserChannelAssigns
{
    SInt32 sources[kVertexCompCount];
    UInt32 targetMask = 0;
    UInt32 sourceMask = 0;

    ParserChannelAssigns();
    // With `validate`, a pair ChannelAssigns::IsValidBinding refuses is recorded as the error
    // "Invalid channel binding (%d to %d)" at line 0 and not taken. A source of -1 (an unknown
    // name) binds the target without a source bit.
    bool Bind(int source, int target, bool validate, ShaderErrors* errors);
    // Every bound target of `other` replaces this record's entry; the masks are or'ed.
    void Merge(const ParserChannelAssigns& other);
};

// VERTEX 0, NORMAL 1, COLOR 2, TEXCOORD 3, TEXCOORD1 4, TANGENT 5 by the upper-cased name; -1 else.
int ChannelSourceFromName(const std::string& name);

struct ParserTextureStage
{
    FastPropertyName textureName;
    FastPropertyName matrixName;
    UInt32 colorCombiner = 0x01010000;
    // The word of Texture alone with the alpha variants of its sources.
    UInt32 alphaCombiner = 0x01050004;
    ParserColorValue constantColor;
    bool hasConstantColor = false;
};

// The texture part of a texture property's declaration.
struct ParserTextureProperty
{
    std::string matrixName;
    std::string defaultTextureName;
    int dimension = kTexDimAny;
    int texGen = 0;
};

struct ParserProperty
{
    enum Type
    {
        kColor = 0,
        kVector = 1,
        kFloat = 2,
        kRange = 3,
        kTexture = 4,
    };
    enum Flags
    {
        kHideInInspector = 1,
    };

    std::string name;
    std::string description;
    int type = kColor;
    int flags = 0;
    // Colour or vector; a float in the first; a range's default, minimum and maximum in the first three.
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::string matrixName;
    std::string defaultTextureName;
    int dimension = kTexDimAny;
    int texGen = 0;
};

// Appends a property: colours and vectors take the four values, floats the first, ranges the first
// three, textures the texture part.
void AddParserProperty(std::vector<ParserProperty>& properties, const std::string& name, const std::string& description,
                       int type, int flags, const float values[4], const ParserTextureProperty& texture);

struct ParserValueParameter
{
    std::string name;
    int index = 0;
    // Components of a value, rows of a matrix.
    int count = 0;
};

struct ParserTextureParameter
{
    std::string name;
    int index = 0;
    int samplerIndex = 0;
    int dimension = kTexDimAny;
};

struct ParserConstantBuffer
{
    std::string name;
    int size = 0;
    std::vector<ParserValueParameter> values;
    std::vector<ParserValueParameter> matrices;
};

// A named index: constant-buffer and buffer bindings.
struct ParserBinding
{
    std::string name;
    int index = 0;
};

struct ParserSubProgram
{
    std::string text;
    ParserChannelAssigns channels;
    std::vector<ParserValueParameter> values;
    std::vector<ParserValueParameter> matrices;
    std::vector<ParserTextureParameter> textures;
    std::vector<ParserConstantBuffer> constantBuffers;
    std::vector<ParserBinding> constantBufferBindings;
    std::vector<ParserBinding> bufferBindings;
    // Keyword indices 0-31 and 32-63.
    UInt32 keywordsLow = 0;
    UInt32 keywordsHigh = 0;

    // Replaces the set by the keywords' indices (ShaderKeywords); indices of 64 or more set nothing.
    void SetKeywords(const std::vector<std::string>& names);
    ShaderKeywordSet GetKeywords() const { return ShaderKeywordSet((UInt64(keywordsHigh) << 32) | keywordsLow); }
    void AddConstantBuffer(const std::string& name, int size);
    // Into the most recently added constant buffer when there is one, else the subprogram's own list.
    void AddValueParameter(const std::string& name, int index, int componentCount);
    void AddMatrixParameter(const std::string& name, int index, int rowCount);
    void AddTextureParameter(const std::string& name, int index, int samplerIndex, int dimension);
    void AddBufferBinding(const std::string& name, int index);
};

struct ParserProgram
{
    std::vector<std::unique_ptr<ParserSubProgram>> subPrograms;
};

// The render state of a block. The parse driver gives the root its values (InitRootParserState).
struct ParserState
{
    // Upper case.
    std::string name;
    int zTest = 0;     // 0: off
    int alphaTest = 0; // 0: off
    ParserFloatValue alphaRef;
    ParserFloatValue shininess;
    int cullMode = 0;
    bool zWrite = false;
    bool lighting = false;
    bool alphaToMask = false;
    int srcBlend = 0;
    int dstBlend = 0;
    int srcBlendAlpha = 0;
    int dstBlendAlpha = 0;
    int blendOp = 0;
    int blendOpAlpha = 0;
    int colorMask = 0;
    ParserColorValue color;
    ParserColorValue diffuse;
    ParserColorValue ambient;
    ParserColorValue specular;
    ParserColorValue emission;
    bool separateSpecular = false;
    ParserFloatValue fogStart;
    ParserFloatValue fogEnd;
    ParserFloatValue fogDensity;
    ParserColorValue fogColor;
    int fogMode = 0;
    float offsetFactor = 0.0f;
    float offsetUnits = 0.0f;
    int colorMaterial = 0;
    ParserChannelAssigns channels;
    ParserTagMap tags;
    int lod = 0;
};

class ParserBasePass
{
public:
    enum Kind
    {
        kNormal = 0,
        kUsePass = 1,
        kGrabPass = 2,
    };

    explicit ParserBasePass(int passKind) : kind(passKind) {}
    ParserBasePass(const ParserBasePass&) = delete;
    ParserBasePass& operator=(const ParserBasePass&) = delete;
    virtual ~ParserBasePass() = default;

    int kind;
};

class ParserPass : public ParserBasePass
{
public:
    ParserPass() : ParserBasePass(kNormal) {}

    ParserState state;
    std::vector<ParserTextureStage> stages;
    // By program type (1 vertex ... 5); slot 0 is never used.
    std::unique_ptr<ParserProgram> programs[kShaderTypeCount];
};

class ParserUsePass : public ParserBasePass
{
public:
    explicit ParserUsePass(const std::string& text) : ParserBasePass(kUsePass), name(text) {}

    // As written: a shader name, a slash and a pass name.
    std::string name;
};

class ParserGrabPass : public ParserBasePass
{
public:
    ParserGrabPass() : ParserBasePass(kGrabPass) {}

    std::string name; // upper case
    std::string textureName;
    ParserTagMap tags;
};

struct ParserSubShader
{
    std::vector<std::unique_ptr<ParserBasePass>> passes;
    ParserTagMap tags;
    int lod = 0;
};

struct ParserShader
{
    std::vector<ParserProperty> properties;
    // In text order, categories flattened.
    std::vector<std::unique_ptr<ParserSubShader>> subShaders;
    std::string name;
    std::string customEditorName;
    std::string fallbackName;
    // (dependency name, shader name).
    std::vector<std::pair<std::string, std::string>> dependencies;
    bool fallbackOff = false;
};
} // namespace Quorsel
