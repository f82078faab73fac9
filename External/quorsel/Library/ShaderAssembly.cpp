/*
 * Turns the parse tree of one shader into the runtime objects that render it. ParseShader has the
 * text parsed, stops on errors, and otherwise hands the tree to BuildShader, which works downwards
 * through subshaders, passes, programs and program variants. Two lists travel along the way: the
 * shader dependencies, used when a UsePass or fallback name is looked up, and the property names
 * that each subshader's state reads. A null subshader is left out by the level above, so one
 * unusable subshader does not end the build. Success is judged last, by whether any subshader
 * remains after the fallback's have been added and the unusable ones pruned.
 */
#include "External/quorsel/Library/ShaderAssembly.h"

#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>

namespace Quorsel
{
namespace
{
// The shader-name part of a UsePass string is at most this long; a longer one names no shader.
const size_t kMaximumUsePassShaderName = 255;

// Keeps the list free of duplicates by a linear search, so names stay in order of first use. An
// invalid name marks a plain literal and adds nothing.
void AddUsedProperty(std::vector<FastPropertyName>& used, FastPropertyName name)
{
    if (name.IsValid() && std::find(used.begin(), used.end(), name) == used.end())
        used.push_back(name);
}

// Carries both the literal and the property name over, and records the name as used when it is
// valid.
FloatVal ConvertFloat(const ParserFloatValue& value, std::vector<FastPropertyName>& used)
{
    FloatVal converted(value.value);
    converted.name = value.name;
    AddUsedProperty(used, value.name);
    return converted;
}

VectorVal ConvertColor(const ParserColorValue& color, std::vector<FastPropertyName>& used)
{
    VectorVal converted;
    // A colour given by one property name records that single name and returns early, so the four
    // components are not looked at and the literal values stay as constructed.
    if (color.wholeName.IsValid())
    {
        converted.name = color.wholeName;
        AddUsedProperty(used, color.wholeName);
        return converted;
    }
    // Otherwise each component can be a literal or have its own name. If only component 1 has a
    // valid name, three literals are copied and one name is recorded.
    for (int i = 0; i < 4; ++i)
        converted.val[i] = ConvertFloat(color.components[i], used);
    return converted;
}

// The order of the conversions here fixes the order in which names enter the used list, starting
// with shininess and alphaRef. Moving a line changes that order.
void ConvertState(const ParserState& parsed, ShaderState& state, std::vector<FastPropertyName>& used)
{
    state.shininess = ConvertFloat(parsed.shininess, used);
    state.alphaRef = ConvertFloat(parsed.alphaRef, used);
    state.lighting = parsed.lighting;
    state.alphaToMask = parsed.alphaToMask;

    state.color = ConvertColor(parsed.color, used);
    state.matDiffuse = ConvertColor(parsed.diffuse, used);
    state.matAmbient = ConvertColor(parsed.ambient, used);
    state.matSpecular = ConvertColor(parsed.specular, used);
    state.matEmission = ConvertColor(parsed.emission, used);
    state.separateSpecular = parsed.separateSpecular;

    state.fogStart = ConvertFloat(parsed.fogStart, used);
    state.fogEnd = ConvertFloat(parsed.fogEnd, used);
    state.fogDensity = ConvertFloat(parsed.fogDensity, used);
    state.fogColor = ConvertColor(parsed.fogColor, used);
    state.fogMode = parsed.fogMode;
    state.colorMaterial = parsed.colorMaterial;

    // Everything above needs no device, so values and used names are complete even without one.
    // Only the blend, depth and raster objects are then left unset.
    if (!IsGfxDevice())
        return;
    GfxBlendState blend;
    blend.srcBlend = parsed.srcBlend;
    blend.dstBlend = parsed.dstBlend;
    blend.srcBlendAlpha = parsed.srcBlendAlpha;
    blend.dstBlendAlpha = parsed.dstBlendAlpha;
    blend.blendOp = parsed.blendOp;
    blend.blendOpAlpha = parsed.blendOpAlpha;
    blend.renderTargetWriteMask = static_cast<UInt32>(parsed.colorMask);
    blend.alphaTest = parsed.alphaTest;
    blend.alphaToMask = parsed.alphaToMask;
    GfxDepthState depth;
    depth.depthWrite = parsed.zWrite;
    depth.depthFunc = parsed.zTest;
    GfxRasterState raster;
    raster.cullMode = parsed.cullMode;
    // The units become an integer here and lose their fraction, so 1.7 gives 1, while the slope
    // factor below is passed on unchanged.
    raster.depthBias = TruncateToInt(parsed.offsetUnits);
    raster.slopeScaledDepthBias = parsed.offsetFactor;
    GfxDevice& device = GetGfxDevice();
    state.blendState = device.CreateBlendState(blend);
    state.depthState = device.CreateDepthState(depth);
    state.rasterState = device.CreateRasterState(raster);
}

void CopyChannels(const ParserChannelAssigns& parsed, ChannelAssigns& channels)
{
    for (int target = 0; target < kVertexCompCount; ++target)
    {
        // Bit n of the mask says whether sources[n] holds a binding. A mask of 5 (binary 101)
        // binds targets 0 and 2, and sources[1] is ignored.
        if ((parsed.targetMask & (1u << target)) != 0)
            channels.Bind(static_cast<ShaderChannel>(parsed.sources[target]), static_cast<VertexComponent>(target));
    }
}

void CopyTags(const ParserTagMap& parsed, TagMap& tags)
{
    tags.insert(parsed.begin(), parsed.end());
}

// The passes borrowed by one UsePass string; 0 when it names no shader or no pass of its first
// subshader.
int AddUsedPasses(const std::string& text, SubShader& subShader, ShaderDependencyList& dependencies, bool listOnly,
                  ShaderErrors& errors)
{
    // Shader names may contain slashes themselves, so the split is at the last one: "A/B/BASE"
    // gives shader "A/B" and pass "BASE". A slash at position 0 would leave an empty shader name
    // and is refused.
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        errors.AddShaderError("UsePass: unable to separate shader/passname part in '" + text + "'", -1, false);
        return 0;
    }
    const std::string shaderName = text.substr(0, slash);
    // A name of 255 characters is still looked up; one of 256 yields 0 without a message, as does
    // an unknown shader below. The caller drops the subshader in both cases.
    if (shaderName.size() > kMaximumUsePassShaderName)
        return 0;
    const IntShader* source = FindShaderByName(shaderName, dependencies, listOnly);
    if (source == nullptr || source->GetSubShaders().empty())
        return 0;
    return subShader.AddPassesNamed(*source->GetSubShaders()[0], text.substr(slash + 1));
}
} // namespace

IntShader* ParseShader(const char* text, size_t length, ShaderDependencyList& dependencies, bool listOnly,
                       std::unique_ptr<ParserShader>& outParsed, ShaderErrors& errors, int platform)
{
    // Must come before parsing: records left from an earlier compilation could otherwise make the
    // HasErrors test below reject a good text.
    errors.RemoveUnkeptShaderErrors();
    outParsed = ParseShaderText(text, length, platform, errors);
    // A tree can exist alongside errors. It then stays in outParsed for the caller, but no runtime
    // shader is built from it.
    if (outParsed == nullptr || errors.HasErrors())
        return nullptr;
    IntShader* shader = BuildShader(*outParsed, dependencies, listOnly, errors);
    if (shader == nullptr)
        return nullptr;
    // BuildShader has already added the fallback's subshaders and pruned by now, so a shader whose
    // own subshaders were all dropped still succeeds if the fallback supplied a usable one.
    if (!shader->GetSubShaders().empty())
        return shader;
    if (!outParsed->fallbackOff)
        errors.AddShaderError("No subshaders can run on this graphics card", -1, true);
    delete shader;
    return nullptr;
}

IntShader* BuildShader(const ParserShader& parsed, ShaderDependencyList& dependencies, bool listOnly, ShaderErrors& errors)
{
    // With listOnly the list is the source for name lookups and must survive; otherwise the build
    // starts from an empty one.
    if (!listOnly)
        dependencies.clear();
    IntShader* shader = new IntShader();
    shader->SetName(parsed.name);
    // A shader naming itself would fall back to itself, so the name is not set and a warning is
    // recorded. Testing for empty first keeps an unnamed shader without a fallback from matching
    // here.
    if (parsed.fallbackName.empty() || parsed.fallbackName != parsed.name)
        shader->SetFallbackName(parsed.fallbackName);
    else
        errors.AddShaderError(Format("can't fallback to the same shader name '%s'", parsed.name.c_str()), 0, true);
    shader->SetCustomEditorName(parsed.customEditorName);
    shader->GetDependencies() = parsed.dependencies;

    PropertySheet* sheet = new PropertySheet();
    for (const ParserProperty& property : parsed.properties)
    {
        const FastPropertyName name(property.name.c_str());
        switch (property.type)
        {
        // A colour differs from a vector only in having its name registered as a colour; the value
        // is stored the same way.
        case ParserProperty::kColor:
            sheet->AddColorName(name);
            sheet->SetVector(name, property.values);
            break;
        case ParserProperty::kVector: sheet->SetVector(name, property.values); break;
        // A range is stored like a float: values[0] is the default, and nothing else of the range
        // enters the sheet.
        case ParserProperty::kFloat:
        case ParserProperty::kRange: sheet->SetFloat(name, property.values[0]); break;
        case ParserProperty::kTexture:
        {
            PropertySheet::TextureProperty& entry = sheet->GetOrCreateTexEnv(name);
            // The entry may already exist when a property is declared twice. The old object is
            // deleted before its pointer is overwritten, so the last declaration wins; deleting
            // null does nothing.
            delete entry.texEnv;
            entry.texEnv = new TexEnv(property.matrixName, property.defaultTextureName, property.dimension, property.texGen);
            entry.texEnv->SetOwnerSheet(sheet);
            entry.texEnv->SetScaleOffsetVector(entry.scaleOffsetValue);
            break;
        }
        default: break;
        }
    }
    shader->SetDefaultProperties(sheet);

    for (const std::unique_ptr<ParserSubShader>& parsedSubShader : parsed.subShaders)
    {
        if (SubShader* subShader = BuildSubShader(*parsedSubShader, dependencies, listOnly, errors))
            shader->GetSubShaders().push_back(subShader);
    }
    // Runs after the loop so that the shader's own subshaders come before the fallback's, and
    // before pruning so that the added ones are covered too.
    shader->AddFallbackSubShaders(dependencies, listOnly);
    shader->ResolveDependenciesAndPrune(dependencies, listOnly);
    return shader;
}

SubShader* BuildSubShader(const ParserSubShader& parsed, ShaderDependencyList& dependencies, bool listOnly, ShaderErrors& errors)
{
    SubShader* subShader = new SubShader();
    subShader->ReservePasses(parsed.passes.size());
    std::vector<FastPropertyName> usedProperties;
    for (const std::unique_ptr<ParserBasePass>& parsedPass : parsed.passes)
    {
        // The kind tag alone justifies the static_casts below, so it must match the concrete type
        // of the parsed pass.
        switch (parsedPass->kind)
        {
        case ParserBasePass::kGrabPass: subShader->AddPass(BuildGrabPass(static_cast<const ParserGrabPass&>(*parsedPass))); break;
        case ParserBasePass::kNormal:
            subShader->AddPass(BuildPass(static_cast<const ParserPass&>(*parsedPass), errors, usedProperties));
            break;
        case ParserBasePass::kUsePass:
        {
            const std::string& text = static_cast<const ParserUsePass&>(*parsedPass).name;
            const int added = AddUsedPasses(text, *subShader, dependencies, listOnly, errors);
            if (added == 0)
            {
                // A missing borrowed pass drops the whole subshader, including passes already
                // built for it, instead of leaving it incomplete.
                delete subShader;
                return nullptr;
            }
            subShader->SetPassCount(subShader->GetPassCount() + added);
            break;
        }
        default: break;
        }
    }
    CopyTags(parsed.tags, subShader->GetTags());
    subShader->SetLOD(parsed.lod);
    subShader->SetUsedProperties(std::move(usedProperties));
    return subShader;
}

Pass* BuildPass(const ParserPass& parsed, ShaderErrors& errors, std::vector<FastPropertyName>& usedProperties)
{
    Pass* pass = new Pass(Pass::kPassNormal);
    ConvertState(parsed.state, pass->GetState(), usedProperties);
    CopyChannels(parsed.state.channels, pass->GetChannelAssigns());
    CopyTags(parsed.state.tags, pass->GetTags());
    pass->SetName(parsed.state.name);

    for (int type = 0; type < kShaderTypeCount; ++type)
    {
        if (parsed.programs[type] == nullptr)
            continue;
        Program* program = BuildProgram(*parsed.programs[type], errors);
        pass->SetProgram(type, program);
        // Gives up the reference held since BuildProgram created the object. This has to follow
        // SetProgram, when the pass holds its own.
        program->Release();
    }

    std::vector<TextureBinding>& stages = pass->GetTextureStages();
    stages.reserve(parsed.stages.size());
    for (const ParserTextureStage& parsedStage : parsed.stages)
    {
        TextureBinding stage;
        stage.texName = parsedStage.textureName;
        stage.matrixName = parsedStage.matrixName;
        AddUsedProperty(usedProperties, parsedStage.matrixName);
        stage.combColor = parsedStage.colorCombiner;
        stage.combAlpha = parsedStage.alphaCombiner;
        // The constant colour is converted only when the stage declares one, so an undeclared
        // colour adds no names to the used list.
        if (parsedStage.hasConstantColor)
        {
            stage.constantColor = ConvertColor(parsedStage.constantColor, usedProperties);
            stage.hasConstantColor = true;
        }
        stages.push_back(stage);
    }
    // The light mode follows the tags and the lighting flag just set.
    pass->ParseLightMode();
    return pass;
}

Pass* BuildGrabPass(const ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kPassGrab);
    pass->SetName(parsed.name);
    CopyTags(parsed.tags, pass->GetTags());
    if (!parsed.textureName.empty())
        pass->SetGrabTextureName(FastPropertyName(parsed.textureName.c_str()));
    // Needs the tags copied above, since the light mode is derived from them.
    pass->ParseLightMode();
    return pass;
}

Program* BuildProgram(const ParserProgram& parsed, ShaderErrors& errors)
{
    // A function static, so the keyword index is looked up once, on the first call.
    static const ShaderKeyword kShadowsNative = ShaderKeywords::GetKeywordIndex("SHADOWS_NATIVE");
    Program* program = new Program(static_cast<int>(parsed.subPrograms.size()));
    for (const std::unique_ptr<ParserSubProgram>& subProgram : parsed.subPrograms)
    {
        const ShaderKeywordSet keywords = subProgram->GetKeywords();
        // Variants that rely on native shadow maps are skipped on devices without them, so the
        // program can end up with fewer variants than were parsed, even none.
        if (!gGraphicsCaps.hasNativeShadowMap && keywords.IsEnabled(kShadowsNative))
            continue;
        // The first variant kept is built now; the others have their stages compiled now and are
        // linked when first chosen. A text this device cannot compile leaves the program unsupported
        // at load, and the subshader falls back.
        program->AddVariant(BuildSubProgram(*subProgram, errors, program->GetVariantCount() > 0), keywords);
    }
    return program;
}

SubProgram* BuildSubProgram(const ParserSubProgram& parsed, ShaderErrors& errors, bool deferBuild)
{
    // Without a device nothing is compiled. BuildProgram passes the null on to AddVariant together
    // with its keywords.
    if (!IsGfxDevice() || !IsProgramTextSupported(parsed.text))
        return nullptr;
    SubProgram* subProgram = new SubProgram(parsed.text, errors, deferBuild);

    ChannelAssigns& channels = subProgram->GetChannels();
    // Channels come from three sources in order of preference: those the new subprogram already
    // has, then the parsed bindings, then plain vertex position. A target map of 0 means that
    // nothing is bound yet.
    if (channels.GetTargetMap() == 0)
        CopyChannels(parsed.channels, channels);
    if (channels.GetTargetMap() == 0)
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);

    GpuProgramParameters& params = subProgram->GetParams();
    for (const ParserValueParameter& value : parsed.values)
        params.AddVectorParam(value.index, value.count, value.name.c_str());
    for (const ParserValueParameter& matrix : parsed.matrices)
        params.AddMatrixParam(matrix.index, matrix.name.c_str(), matrix.count, 4);
    params.MakeReady();
    for (const ParserTextureParameter& texture : parsed.textures)
        params.AddTextureParam(texture.index, texture.samplerIndex, texture.name.c_str(), texture.dimension);
    GpuProgram* gpuProgram = subProgram->GetGpuProgram();
    // The limit is on the number of declared textures, not on their indices: with 8 units, 8
    // textures pass and 9 mark the GPU program unsupported. The subprogram is still returned, with
    // its parameters filled in.
    if (gpuProgram != nullptr && static_cast<int>(parsed.textures.size()) > gGraphicsCaps.maxTexUnits)
        gpuProgram->SetNotSupported(true);
    for (const ParserBinding& buffer : parsed.bufferBindings)
        params.AddBufferParam(buffer.index, buffer.name.c_str());
    return subProgram;
}
} // namespace Quorsel
