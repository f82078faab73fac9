/*
 * Fills the records of the parse tree: numbers become integers, channel pairs become source arrays
 * with masks, and declared properties and program parameters become owned entries in lists. Most
 * functions only append to or overwrite the record they are given, so the order of calls decides
 * the result. This matters most in ParserSubProgram, where adding a constant buffer redirects the
 * value and matrix parameters that follow it. Nothing here is shared between records; the only
 * output besides them is the error list passed to Bind.
 */
#include "External/quorsel/Library/ParseTree.h"

#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Word.h"

#include <climits>
#include <cmath>

namespace Quorsel
{
// The limits are tested before the cast because converting NaN or an out-of-range float to int is
// undefined in C++.
int TruncateToInt(float value)
{
    if (std::isnan(value))
        return 0;
    // 2147483648 is 2^31, which a float holds exactly, while INT_MAX has no exact float; the next
    // float below it, 2147483520, converts normally.
    if (value >= 2147483648.0f)
        return INT_MAX;
    if (value <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(value);
}

// Only the component values are set, so the names, the text and the whole-colour name keep their
// defaults and the colour reads as a literal.
ParserColorValue ParserColorValue::Literal(float r, float g, float b, float a)
{
    ParserColorValue color;
    const float values[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i)
        color.components[i].value = values[i];
    return color;
}

ParserChannelAssigns::ParserChannelAssigns()
{
    // -1 stands for no source; 0 would mean VERTEX.
    for (SInt32& source : sources)
        source = -1;
}

// A pair outside the array or mask ranges is refused without a message, even with validation on.
// Bind(3, 5) stores 3 in sources[5], sets bit 5 (0x20) of targetMask and bit 3 (0x8) of
// sourceMask.
bool ParserChannelAssigns::Bind(int source, int target, bool validate, ShaderErrors* errors)
{
    if (target < 0 || target >= kVertexCompCount || source < -1 || source >= kShaderChannelCount)
        return false;
    if (validate && !ChannelAssigns::IsValidBinding(source, target))
    {
        if (errors != nullptr)
            errors->AddShaderError(Format("Invalid channel binding (%d to %d)", source, target), 0, false);
        return false;
    }
    sources[target] = source;
    targetMask |= 1u << target;
    // Shifting by -1 would be undefined, so an unknown source leaves sourceMask alone.
    if (source >= 0)
        sourceMask |= 1u << source;
    return true;
}

void ParserChannelAssigns::Merge(const ParserChannelAssigns& other)
{
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        // The mask decides, not the source: a target bound to -1 in `other` still replaces an
        // entry here.
        if ((other.targetMask & (1u << target)) != 0)
            sources[target] = other.sources[target];
    }
    targetMask |= other.targetMask;
    sourceMask |= other.sourceMask;
}

int ChannelSourceFromName(const std::string& name)
{
    // The position in this table is the returned source number, so its order and length must agree
    // with kShaderChannelCount. "TEXCOORD0" is not listed and gives -1.
    static const char* const kSourceNames[] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
    std::string upper = name;
    for (char& c : upper)
        c = ToUpper(c);
    for (int source = 0; source < kShaderChannelCount; ++source)
    {
        if (upper == kSourceNames[source])
            return source;
    }
    return -1;
}

void AddParserProperty(std::vector<ParserProperty>& properties, const std::string& name, const std::string& description,
                       int type, int flags, const float values[4], const ParserTextureProperty& texture)
{
    ParserProperty property;
    property.name = name;
    property.description = description;
    property.type = type;
    property.flags = flags;
    // Only the parts that belong to the type are copied; the rest keep their defaults. A range of
    // 0.5, 0, 1 leaves values[3] at 0, and a type not listed is still appended with its name,
    // description and flags.
    switch (type)
    {
    case ParserProperty::kColor:
    case ParserProperty::kVector:
        for (int i = 0; i < 4; ++i)
            property.values[i] = values[i];
        break;
    case ParserProperty::kFloat: property.values[0] = values[0]; break;
    case ParserProperty::kRange:
        for (int i = 0; i < 3; ++i)
            property.values[i] = values[i];
        break;
    case ParserProperty::kTexture:
        property.matrixName = texture.matrixName;
        property.defaultTextureName = texture.defaultTextureName;
        property.dimension = texture.dimension;
        property.texGen = texture.texGen;
        break;
    default: break;
    }
    properties.push_back(std::move(property));
}

void ParserSubProgram::SetKeywords(const std::vector<std::string>& names)
{
    keywordsLow = 0;
    keywordsHigh = 0;
    for (const std::string& name : names)
    {
        const int index = ShaderKeywords::GetKeywordIndex(name);
        // Negative indices set nothing. The second word subtracts 32 to keep the shift below the
        // word's width: index 35 sets bit 3 of keywordsHigh.
        if (index >= 0 && index < 32)
            keywordsLow |= 1u << index;
        else if (index >= 32 && index < kMaxShaderKeywords)
            keywordsHigh |= 1u << (index - 32);
    }
}

// From this call on, value and matrix parameters go into this buffer, so parameters meant for the
// subprogram's own lists have to be added before the first buffer.
void ParserSubProgram::AddConstantBuffer(const std::string& name, int size)
{
    ParserConstantBuffer buffer;
    buffer.name = name;
    buffer.size = size;
    constantBuffers.push_back(std::move(buffer));
}

void ParserSubProgram::AddValueParameter(const std::string& name, int index, int componentCount)
{
    std::vector<ParserValueParameter>& list = constantBuffers.empty() ? values : constantBuffers.back().values;
    list.push_back({name, index, componentCount});
}

void ParserSubProgram::AddMatrixParameter(const std::string& name, int index, int rowCount)
{
    std::vector<ParserValueParameter>& list = constantBuffers.empty() ? matrices : constantBuffers.back().matrices;
    list.push_back({name, index, rowCount});
}

// Textures stay in the subprogram's own list even after a constant buffer was added.
void ParserSubProgram::AddTextureParameter(const std::string& name, int index, int samplerIndex, int dimension)
{
    textures.push_back({name, index, samplerIndex, dimension});
}

void ParserSubProgram::AddBufferBinding(const std::string& name, int index)
{
    bufferBindings.push_back({name, index});
}
} // namespace Quorsel
