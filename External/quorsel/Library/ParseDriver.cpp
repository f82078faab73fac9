#include "External/quorsel/Library/ParseDriver.h"

#include "External/quorsel/Library/ParseTree.h"
#include "External/quorsel/Library/QuorselLexer.h"
#include "External/quorsel/Library/QuorselParser.h"

#include <cstring>

namespace Quorsel
{
namespace
{
std::string gCurrentShaderName;

struct PlatformText
{
    int renderer;
    const char* text;
};

// The text a SubProgram's name must contain to be used on a device of that renderer code. Code 5
// uses only unnamed SubPrograms; codes not listed use every SubProgram.
const PlatformText kPlatformTexts[] = {
    {0, "opengl"}, {1, "d3d9"}, {2, "d3d11"}, {3, "ps3"}, {6, "xbox360"}, {8, "gles "}, {9, "flash"}, {10, "glesdesktop "},
};
const int kRendererNamedSkipped = 5;

ParserFloatValue PropertyValue(const char* name)
{
    ParserFloatValue value;
    value.name = FastPropertyName(name);
    return value;
}
} // namespace

const std::string& GetCurrentShaderName()
{
    return gCurrentShaderName;
}

void SetCurrentShaderName(const std::string& name)
{
    gCurrentShaderName = name;
}

bool IsSubProgramPlatformSkipped(int platform, const char* name)
{
    if (name == nullptr)
        return false;
    if (platform == kRendererNamedSkipped)
        return true;
    for (const PlatformText& entry : kPlatformTexts)
    {
        if (entry.renderer == platform)
            return strstr(name, entry.text) == nullptr;
    }
    return false;
}

void InitRootParserState(ParserState& state)
{
    state = ParserState();
    state.zTest = kFuncLEqual;
    state.alphaTest = kFuncDisabled;
    state.cullMode = kCullBack;
    state.zWrite = true;
    state.srcBlend = kBlendOne;
    state.dstBlend = kBlendZero;
    state.srcBlendAlpha = kBlendOne;
    state.dstBlendAlpha = kBlendZero;
    state.blendOp = kBlendOpAdd;
    state.blendOpAlpha = kBlendOpAdd;
    state.colorMask = kColorWriteAll;
    for (ParserColorValue* color : {&state.color, &state.diffuse, &state.ambient, &state.specular, &state.emission})
        *color = ParserColorValue::Literal(0.0f, 0.0f, 0.0f, 1.0f);
    // The fog values follow the device's built-in fog values when the pass is drawn, so a pass
    // without a Fog block (or with a partial one) takes the rest from the render settings.
    state.fogStart = PropertyValue("ilvar_FogStart");
    state.fogEnd = PropertyValue("ilvar_FogEnd");
    state.fogDensity = PropertyValue("ilvar_FogDensity");
    state.fogColor = ParserColorValue();
    state.fogColor.wholeName = FastPropertyName("ilvar_FogColor");
    state.fogMode = kFogUnknown;
}

std::unique_ptr<ParserShader> ParseShaderText(const char* text, size_t length, int platform, ShaderErrors& errors)
{
    ParserState root;
    InitRootParserState(root);
    // Room for a usual name, then empty until the parser reads the name.
    gCurrentShaderName.assign(99, ' ');
    gCurrentShaderName.clear();

    std::unique_ptr<ParserShader> shader = std::make_unique<ParserShader>();
    SetParseErrorList(&errors);
    BeginScan(text, length);
    const int result = ParseQuorsel(*shader, root, platform);
    EndScan();
    SetParseErrorList(nullptr);
    if (result != kParseOK)
        shader.reset();
    return shader;
}
} // namespace Quorsel
