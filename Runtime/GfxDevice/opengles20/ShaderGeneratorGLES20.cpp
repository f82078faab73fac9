/*
 * Builds the two shader texts as plain strings, line by line, from the fields of a
 * FixedFunctionStateGLES20; nothing here calls GL. The vertex text transforms the position, works
 * out v_color, and prepares fog and the coordinates of the texture units. The fragment text starts
 * from v_color, runs the units in order through their combiner words, then applies fog and the
 * alpha test. Both texts must come from the same state, because the varyings declared in one have
 * to match those in the other. CombinerStatement turns a combiner word into one GLSL statement,
 * with its operands written by OperandText.
 */
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"

#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Declarations and uses of these uniforms are both written from the same constants, so the two
// spellings cannot drift apart.
const char kMVP[] = "glstate_matrix_mvp";
const char kMV[] = "glstate_matrix_modelview0";

std::string TextureMatrixName(int unit)
{
    return "glstate_matrix_texture" + std::to_string(unit);
}

void LogError(const std::string& message)
{
    LogMessage(message, 0, "", 0, kError);
}

// The channels a combiner statement writes.
enum CombinerChannel
{
    kChannelFull,  // color = ...; vec4
    kChannelColor, // color.rgb = ...; vec3
    kChannelAlpha, // color.a = ...; float
};

// The names also serve as constructors: the signed add and the fallback for unknown operations
// write vec3(0.5) or float(1.0), so a constant has the width of its statement.
const char* ChannelTypeName(CombinerChannel channel)
{
    return channel == kChannelFull ? "vec4" : (channel == kChannelColor ? "vec3" : "float");
}

// One operand: source 0 previous, 1 texture, 2 constant, 3 primary colour; modifier 0 colour,
// 1 alpha, 2 one minus colour, 3 one minus alpha (above 3: no swizzle).
std::string OperandText(int source, int modifier, int unit, CombinerChannel channel)
{
    // The brackets make the swizzle apply to the whole operand, complement included: source 1 with
    // modifier 3 on the colour channel gives (vec4(1.0) - texture).aaa.
    std::string text = "(";
    if (modifier == 2 || modifier == 3)
        text += "vec4(1.0) - ";
    switch (source)
    {
    case 0: text += "prev"; break;
    case 1: text += "texture"; break;
    case 2: text += "_glesTextureEnvColor" + std::to_string(unit); break;
    case 3: text += "v_color"; break;
    default:
        ConsolePrintf("Error: Unsupported combiner source %d\n", source);
        text += "vec4(1.0)";
        break;
    }
    text += ")";
    if (modifier > 3)
        return text;
    // An alpha modifier repeats alpha over the width of the channel, so the operand has the same
    // size as the target it is assigned to. On the alpha channel, colour and alpha modifiers both
    // come down to .a.
    const bool alpha = modifier == 1 || modifier == 3;
    switch (channel)
    {
    case kChannelFull: text += alpha ? ".aaaa" : ".rgba"; break;
    case kChannelColor: text += alpha ? ".aaa" : ".rgb"; break;
    case kChannelAlpha: text += ".a"; break;
    }
    return text;
}

std::string OperandByteText(UInt32 operand, int unit, CombinerChannel channel)
{
    // The low two bits are the source and the upper six the modifier: 0x0D is source 1 with
    // modifier 3, one minus the texture's alpha.
    return OperandText(static_cast<int>(operand & 3), static_cast<int>((operand >> 2) & 0x3F), unit, channel);
}

// The statement of one combiner word on a channel: bits 24-31 scale, 16-23 first operand,
// 8-15 operation, 0-7 last operand.
std::string CombinerStatement(UInt32 word, CombinerChannel channel, int unit)
{
    // Word 0x01010103 has scale 1, first operand 0x01, operation 1 and last operand 0x03, so on
    // the full channel it becomes color = (texture).rgba * (v_color).rgba;
    const UInt32 operation = (word >> 8) & 0xFF;
    // The top bit of the operation byte marks the three-operand form. The rest of the byte then
    // describes the middle operand and the function, so it must not be compared with the dot
    // product codes 6 and 7.
    const bool threeOperands = (operation & 0x80) != 0;
    const bool dot3 = !threeOperands && (operation == 6 || operation == 7);
    // A dot product statement writes all four components, so it is emitted for the colour word
    // only and an alpha word of this kind yields no text. If the alpha word is another operation,
    // its statement comes later and replaces the alpha written here.
    if (dot3 && channel == kChannelAlpha)
        return std::string();
    if (dot3)
        channel = kChannelFull;

    // Operands are written only after the channel is settled, since a dot product may just have
    // widened it to vec4.
    const UInt32 first = (word >> 16) & 0xFF;
    const UInt32 last = word & 0xFF;
    const std::string p = OperandByteText(first, unit, channel);
    const std::string q = OperandByteText(last, unit, channel);
    const std::string type = ChannelTypeName(channel);

    std::string text = "        color";
    text += channel == kChannelFull ? "" : (channel == kChannelColor ? ".rgb" : ".a");
    text += " = ";
    if (threeOperands)
    {
        const int middleSource = static_cast<int>((word >> 8) & 3);
        // The middle operand is read as alpha, or as one minus alpha when bit 0x800 is set.
        int middleModifier = (word & 0x800) != 0 ? 3 : 1;
        if ((word & 0x1000) != 0)
            middleModifier += 2;
        // mix returns its first argument at weight 0, so the last operand goes first: a weight of
        // 0.25 gives a quarter of p and three quarters of q. The weight is requested on the alpha
        // channel because mix accepts one float for vectors of any width, while the multiply forms
        // below need m at the statement's own width.
        const std::string lerp = "mix(" + q + ", " + p + ", " + OperandText(middleSource, middleModifier, unit, kChannelAlpha) + ")";
        const std::string m = OperandText(middleSource, middleModifier, unit, channel);
        switch ((word >> 13) & 3)
        {
        case 0: text += lerp; break;
        case 1: text += "(" + p + " * " + m + " + " + q + ")"; break;
        case 3: text += "(" + p + " * " + m + " - " + q + ")"; break;
        default:
            // The unsupported function is logged but still gets an expression, so the statement
            // stays complete.
            LogError("Combiner function not supported by OpenGLES, defaulting to LERP!");
            text += lerp;
            break;
        }
    }
    else
    {
        switch (operation)
        {
        case 0: text += p; break;
        // The product needs no brackets because the scale appended later is one more
        // multiplication. Sums and differences are bracketed so that the scale covers the whole
        // result.
        case 1: text += p + " * " + q; break;
        case 2: text += "(" + p + " + " + q + ")"; break;
        // A signed add treats 0.5 as zero: 0.5 + 0.5 - 0.5 stays at 0.5.
        case 3: text += "(" + p + " + " + q + " - " + type + "(0.5)" + ")"; break;
        case 4: text += "(" + p + " - " + q + ")"; break;
        // Both operands are shifted from 0..1 to -0.5..0.5, and the factor 4 restores the range:
        // two inputs of (0.5, 0.5, 1.0) give 4 * 0.25 = 1. Alpha is taken from the first operand.
        case 6:
            text += "vec4(vec3(4.0 * dot(" + OperandByteText(first, unit, kChannelColor) + " - vec3(0.5), " +
                    OperandByteText(last, unit, kChannelColor) + " - vec3(0.5))), " + OperandByteText(first, unit, kChannelAlpha) + ")";
            break;
        // The same dot product, but vec4 with a single argument copies the result into alpha as
        // well.
        case 7:
            text += "vec4(4.0 * dot(" + OperandByteText(first, unit, kChannelColor) + " - vec3(0.5), " +
                    OperandByteText(last, unit, kChannelColor) + " - vec3(0.5)))";
            break;
        default:
            // Codes 5, 8 and 9 are never produced in this form by the parser; above 9 are unknown.
            LogError(Format("Error: Unsupported combiner operation %d\n", static_cast<int>(operation)));
            // A constant one of the right width keeps the shader compilable after the error.
            text += type + "(1.0)";
            break;
        }
    }
    const UInt32 scale = word >> 24;
    // A scale of 1 adds no text; a scale of 2 appends " * float(2.0)".
    if (scale != 1)
        text += " * float(" + std::to_string(scale) + ".0)";
    text += ";\n";
    return text;
}

// The varying declaration of a unit's coordinates (without the unit number and ";\n").
const char* TexCoordVarying(const FixedFunctionStateGLES20& state, int unit)
{
    // The cube test comes first, so a cube unit has a vec3 v_texCoord whatever its generation
    // mode. Both shaders take their declarations from this function, because a program does not
    // link when the types of a varying differ.
    if (state.texUnitCube[unit])
        return "varying highp vec3 v_texCoord";
    if (state.texUnitGen[unit] == kTexGenObject)
        return "varying highp vec4 v_texGenObjCoord";
    return "varying highp vec2 v_texCoord";
}

int UnitCount(const FixedFunctionStateGLES20& state)
{
    // The count bounds the indexes into the per-unit arrays of the state, so it is clamped at both
    // ends: -1 becomes 0 and the shaders have no texture units.
    return state.texUnitCount < 0 ? 0 : (state.texUnitCount > kMaxSupportedTextureUnitsGLES ? kMaxSupportedTextureUnitsGLES : state.texUnitCount);
}
} // namespace

std::string GenerateVertexShader(const FixedFunctionStateGLES20& state)
{
    const int units = UnitCount(state);
    const int lights = state.lightCount;
    // The eye-space position and its matrix are emitted only if something reads them: lights that
    // are not all directional, the fog distance, or cube reflection. Code added below that uses
    // eyePosition needs its condition added here, or the shader names an undeclared variable.
    bool eyePositionRequired = (state.lightingEnabled && lights >= 1 && !state.onlyDirectionalLights) || state.fogMode > 0;
    for (int unit = 0; unit < units; ++unit)
        eyePositionRequired = eyePositionRequired || state.texUnitGen[unit] == kTexGenCubeReflect;

    // The diffuse text is pasted into computeLighting as well as main, so the name vertexColor
    // must be in scope in both. That is why the lighting functions pass it along as a parameter.
    const std::string diffuse = state.useVertexColorAsAmbientAndDiffuse ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const std::string ambient = state.useVertexColorAsAmbientAndDiffuse ? "vertexColor" : "_glesFrontMaterial.ambient";
    const std::string emission = state.useVertexColorAsEmission ? "vertexColor" : "_glesFrontMaterial.emission";

    std::string s;
    s += std::string("uniform highp mat4 ") + kMVP + ";\n";
    if (eyePositionRequired)
        s += std::string("uniform highp mat4 ") + kMV + ";\n";
    s += "attribute highp vec4 _glesVertex;\n";
    s += "attribute mediump vec3 _glesNormal;\n";
    s += state.useUniformInsteadOfVertexColor ? "uniform lowp vec4 _glesFFColor;\n" : "attribute lowp vec4 _glesColor;\n";
    s += "varying lowp vec4 v_color;\n";
    if (state.fogMode > 0)
    {
        s += "uniform highp vec4 _glesFogParams;\n";
        s += "varying lowp float _glesFogFactor;\n";
    }
    for (int unit = 0; unit < units; ++unit)
    {
        const std::string i = std::to_string(unit);
        s += "attribute highp vec4 _glesMultiTexCoord" + i + ";\n";
        s += TexCoordVarying(state, unit) + i + ";\n";
        s += "uniform highp mat4 " + TextureMatrixName(unit) + ";\n";
    }

    // The material and light model uniforms are declared even when there are no lights, since
    // emission and ambient still go into the colour.
    if (state.lightingEnabled)
    {
        s += "struct LightModelParameters {\n";
        s += "    vec4 ambient;\n";
        s += "};\n";
        s += "struct MaterialParameters {\n";
        s += "    vec4 emission;\n";
        s += "    vec4 ambient;\n";
        s += "    vec4 diffuse;\n";
        s += "    vec4 specular;\n";
        s += "    float shininess;\n";
        s += "};\n";
        s += "uniform LightModelParameters _glesLightModel;\n";
        s += "uniform MaterialParameters _glesFrontMaterial;\n";
        if (lights >= 1)
        {
            s += "struct LightSourceParameters {\n";
            s += "    vec4 diffuse;\n";
            s += "    vec4 position;\n";
            s += "    vec3 spotDirection;\n";
            s += "    vec4 atten;\n";
            s += "};\n";
            s += std::string("uniform vec4 ") + GetBuiltinVectorParamName(kShaderVecLightModelAmbient) + ";\n";
            // All four light slots are declared whatever the count; main copies the ones in use
            // into a struct, up to the same limit of four.
            for (int light = 0; light < 4; ++light)
            {
                s += std::string("uniform vec4 ") + GetBuiltinVectorParamName(kShaderVecLightColor0 + light) + ";\n";
                s += std::string("uniform vec4 ") + GetBuiltinVectorParamName(kShaderVecLightPosition0 + light) + ";\n";
                s += std::string("uniform vec4 ") + GetBuiltinVectorParamName(kShaderVecLightSpotDirection0 + light) + ";\n";
                s += std::string("uniform vec4 ") + GetBuiltinVectorParamName(kShaderVecLightAtten0 + light) + ";\n";
            }
            s += "uniform mat3 _glesNormalMatrix;\n";

            s += "\nvec3 direction (vec4 from, vec4 to)\n";
            s += "{\n";
            // Scaling by the w components lets one formula serve both kinds of light. With w of 1
            // on both sides it is a plain difference, so a light at z 5 and a point at z 2 give 3;
            // with a light w of 0 and a point w of 1 it returns the light's xyz as a direction.
            s += "    return (to.xyz * from.w - from.xyz * to.w);\n";
            s += "}\n";

            s += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n";
            s += "{\n";
            s += "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n";
            s += "    vec3 color = NdotL * " + diffuse + ".rgb * light.diffuse.rgb;\n";
            if (state.specularEnabled)
            {
                // The guard keeps highlights off surfaces that face away from the light, where the
                // half vector could still line up with the normal.
                s += "    if (NdotL > 0.0)\n";
                s += "    {\n";
                // The viewer is taken to lie along +z in eye space for every vertex, so the half
                // vector needs no eye position and works for directional lights too.
                s += "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n";
                s += "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n";
                s += "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * light.diffuse.rgb;\n";
                s += "    }\n";
            }
            s += "    return color;\n";
            s += "}\n";

            s += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n";
            s += "{\n";
            // The position is used as the direction without normalising, so it has to arrive at
            // unit length for NdotL to be a cosine.
            s += "    vec3 dirToLight = light.position.xyz;\n";
            s += "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n";
            s += "}\n";

            s += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n";
            s += "{\n";
            s += "    vec3 dirToLight = direction(eyePosition, light.position);\n";
            // The squared length is taken before dirToLight is normalised, as it feeds both the
            // attenuation and the inverse square root. With atten.z 0.25 at distance 2 the
            // attenuation is 1 / (1 + 0.25 * 4) = 0.5.
            s += "    float distSqr = dot(dirToLight, dirToLight);\n";
            s += "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n";
            s += "    dirToLight *= inversesqrt(distSqr);\n";
            s += "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n";
            // A linear ramp over the cosine of the cone angle: atten.x is where light begins and
            // atten.y the slope. With 0.5 and 4, rho 0.6 gives 0.4 and rho 0.75 gives full light.
            // With -1 and 1 the result is at least 1, so the cone has no effect.
            s += "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n";
            s += "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n";
            s += "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n";
            s += "}\n";
        }
    }

    s += "\nvoid main()\n";
    s += "{\n";
    s += std::string("    gl_Position = ") + kMVP + " * _glesVertex;\n";
    // Copied to a local so that the rest of main reads one name, whether the colour comes from the
    // uniform or the attribute.
    s += state.useUniformInsteadOfVertexColor ? "    vec4 vertexColor = _glesFFColor;\n" : "    vec4 vertexColor = _glesColor;\n";
    if (eyePositionRequired)
        s += std::string("    highp vec4 eyePosition  = ") + kMV + " * _glesVertex;\n";

    for (int unit = 0; unit < units; ++unit)
    {
        const std::string i = std::to_string(unit);
        const std::string matrix = TextureMatrixName(unit);
        if (state.texUnitCube[unit])
        {
            // A cube lookup needs only a direction, so w is dropped without a divide.
            s += "    v_texCoord" + i + " = " + "vec3(" + matrix + " * _glesMultiTexCoord" + i + ");\n";
            if (state.texUnitGen[unit] == kTexGenCubeReflect)
            {
                // The braces give each unit its own n, which would otherwise be declared twice
                // when two units reflect. The transformed coordinate acts as the normal, and
                // reflect expects it at unit length.
                s += "{\n";
                s += "    vec3 n = v_texCoord" + i + ".xyz;\n";
                s += "    v_texCoord" + i + " = reflect(eyePosition.xyz * eyePosition.w, n);\n";
                s += "}\n";
            }
        }
        else if (state.texUnitGen[unit] == kTexGenObject)
        {
            // All four components are passed on because the divide by w happens per pixel in the
            // fragment shader. Projected coordinates divided per vertex would be interpolated
            // wrongly across a triangle whose w varies.
            s += "    v_texGenObjCoord" + i + " = " + "(" + matrix + " * _glesMultiTexCoord" + i + ").xyzw;\n";
        }
        else
        {
            // Here the divide is done per vertex, which saves fragment work: (2, 4, 0, 2) becomes
            // (1, 2). The unit number in the temporary's name keeps several units from clashing in
            // main.
            s += "    vec4 tmpTexCoord" + i + " = (" + matrix + " * _glesMultiTexCoord" + i + ").xyzw;\n";
            s += "    v_texCoord" + i + " = tmpTexCoord" + i + ".xy / tmpTexCoord" + i + ".w;\n";
        }
    }

    // The factor is 1 for no fog and 0 for full fog, the order in which the fragment shader mixes.
    // Distance is the length of the eye-space position rather than its depth, so turning the
    // camera does not change the fog on a point.
    switch (state.fogMode)
    {
    case 1:
        s += "\tfloat fogFragCoord = length(eyePosition.xyz);\n";
        // Linear fog: with z -0.01 and w 1, a distance of 25 gives 0.75.
        s += "\t_glesFogFactor = clamp(_glesFogParams.z * fogFragCoord + _glesFogParams.w, 0.0, 1.0);\n";
        break;
    case 2:
        s += "\tfloat fogFragCoord = length(eyePosition.xyz);\n";
        s += "\tfloat _fogArg = _glesFogParams.y * fogFragCoord;\n";
        // Exponential fog: an argument of 2 leaves 2^-2 = 0.25 of the colour.
        s += "\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n";
        break;
    case 3:
        s += "\tfloat fogFragCoord = length(eyePosition.xyz);\n";
        s += "\tfloat _fogArg = _glesFogParams.x * fogFragCoord;\n";
        // Squared exponential fog: the same argument of 2 leaves 2^-4 = 0.0625, but small
        // arguments fade more slowly.
        s += "\t_glesFogFactor = clamp(exp2(-_fogArg*_fogArg), 0.0, 1.0);\n";
        break;
    default: break;
    }

    if (state.lightingEnabled)
    {
        s += "    vec3 color        = " + emission + ".rgb + " + ambient + ".rgb * _glesLightModel.ambient.rgb;\n";
        if (lights >= 1)
        {
            s += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Stops at four even if the state counts more lights, since no uniforms are declared
            // beyond that.
            for (int light = 0; light < lights && light < 4; ++light)
            {
                const std::string i = std::to_string(light);
                s += "    LightSourceParameters light" + i + ";\n";
                s += "    light" + i + ".diffuse = " + GetBuiltinVectorParamName(kShaderVecLightColor0 + light) + ";\n";
                s += "    light" + i + ".position = " + GetBuiltinVectorParamName(kShaderVecLightPosition0 + light) + ";\n";
                s += "    light" + i + ".spotDirection = " + GetBuiltinVectorParamName(kShaderVecLightSpotDirection0 + light) + ".xyz;\n";
                s += "    light" + i + ".atten = " + GetBuiltinVectorParamName(kShaderVecLightAtten0 + light) + ";\n";
                if (state.onlyDirectionalLights)
                    s += "    color += computeDirLight(light" + i + ", eyeNormal, vertexColor);\n";
                else
                    s += "    color += computeSpotLight(light" + i + ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Lights change only the rgb part; alpha comes straight from the diffuse source.
        s += "    float alpha = " + diffuse + ".a;\n";
        s += "    v_color = vec4(color, alpha);\n";
    }
    else
    {
        s += "    v_color = vertexColor;\n";
    }
    s += "}\n";
    return s;
}

std::string GenerateFragmentShader(const FixedFunctionStateGLES20& state)
{
    const int units = UnitCount(state);
    // Disabled and always both let every fragment through, so neither needs the reference uniform
    // or a discard, which can cost the GPU its early depth test.
    const bool alphaTest = state.alphaTest != kFuncDisabled && state.alphaTest != kFuncAlways;

    std::string s;
    s += "varying lowp vec4 v_color;\n";
    if (alphaTest)
        s += "uniform lowp float _glesAlphaTestReference;\n";
    if (state.fogMode > 0)
    {
        s += "uniform lowp vec4 _glesFogColor;\n";
        s += "varying lowp float _glesFogFactor;\n";
    }
    for (int unit = 0; unit < units; ++unit)
    {
        const std::string i = std::to_string(unit);
        s += TexCoordVarying(state, unit) + i + ";\n";
        s += (state.texUnitCube[unit] ? "uniform samplerCube u_sampler" : "uniform sampler2D u_sampler") + i + ";\n";
        s += "uniform lowp vec4 _glesTextureEnvColor" + i + ";\n";
    }

    s += "\nvoid main()\n";
    s += "{\n";
    s += "    lowp vec4 color = v_color;\n";
    for (int unit = 0; unit < units; ++unit)
    {
        // The per-pixel divide for object-generated coordinates. The result takes the name
        // v_texCoord, which is not a varying for these units, so the sampling code below can treat
        // all units alike. The condition has to agree with TexCoordVarying, where cube wins.
        if (state.texUnitGen[unit] == kTexGenObject && !state.texUnitCube[unit])
        {
            const std::string i = std::to_string(unit);
            s += "\thighp vec2 v_texCoord" + i + " = v_texGenObjCoord" + i + ".xy / v_texGenObjCoord" + i + ".w;\n";
        }
    }
    for (int unit = 0; unit < units; ++unit)
    {
        const std::string i = std::to_string(unit);
        // Each unit gets its own block, so texture and prev can be declared again by the next one.
        s += "    {\n        /* Combiner " + i + " */\n";
        s += std::string("        lowp vec4 texture = ") + (state.texUnitCube[unit] ? "textureCube" : "texture2D") + "(u_sampler" + i +
             ", v_texCoord" + i + ");\n";
        // prev is a copy of the incoming colour. Separate colour and alpha statements both read
        // it, so the alpha statement does not see the rgb just written.
        s += std::string("        lowp vec4 prev = ") + (unit == 0 ? "v_color" : "color") + ";\n";
        const UInt32 colorWord = state.texUnitColorCombiner[unit];
        const UInt32 alphaWord = state.texUnitAlphaCombiner[unit];
        // Equal words need only one vec4 statement. Otherwise colour goes first, and the alpha
        // statement then sets its own component.
        if (colorWord == alphaWord)
        {
            s += CombinerStatement(colorWord, kChannelFull, unit);
        }
        else
        {
            s += CombinerStatement(colorWord, kChannelColor, unit);
            s += CombinerStatement(alphaWord, kChannelAlpha, unit);
        }
        s += "    }\n";
    }
    // Fog is mixed in after all units and leaves alpha alone, so the alpha test below sees the
    // combiners' value.
    if (state.fogMode <= 0)
        s += "    gl_FragColor = color;\n";
    else
        s += "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n";

    if (alphaTest)
    {
        // The test discards what the compare function would reject.
        static const char* const kDiscardComparisons[] = {"", "", ">=", "!=", ">", "<=", "==", "<"};
        // A less test keeps smaller values, so the text discards on >=. For never, no condition is
        // written and the discard below applies to every fragment.
        if (state.alphaTest != kFuncNever && state.alphaTest >= kFuncLess && state.alphaTest <= kFuncGEqual)
            s += std::string("    if (color.a ") + kDiscardComparisons[state.alphaTest] + "_glesAlphaTestReference)\n";
        s += "        discard;\n";
    }
    s += "}\n";
    return s;
}
