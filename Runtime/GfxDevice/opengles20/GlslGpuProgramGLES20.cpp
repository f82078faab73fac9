/*
 * Turns a GLSL text into a linked OpenGL ES 2.0 program, adds fog variants on demand, and binds
 * one with its uniforms and textures for drawing. The constructor splits the text into two stages
 * and either builds at once or just checks that both compile; then BuildPending must run before
 * ApplyGlslProgram can bind anything. A build fixes attribute locations, links, and reads the
 * active uniforms into the subprogram's parameter set. ApplyGlslProgram gets its program from
 * GetFogVariant, which falls back to the plain one. Names, shaders and fog locations are indexed
 * by fog mode, 0 being plain.
 */
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"

#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GLSLUtilities.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// The fixed vertex attributes: name in the text, location, mesh channel name, vertex input.
struct AttributeEntry
{
    const char* name;
    int location; // -1: none (read as unsigned it is never below the attribute count)
    const char* channelName;
    int target;
};

// The locations are fixed here rather than left to the linker, so different programs agree on
// where each attribute sits. The channel name decides which mesh channel feeds the target; a name
// that SourceChannelFromName does not know still gets its location but no channel.
const AttributeEntry kAttributes[] = {
    {"_glesVertex", 0, "Vertex", kVertexCompVertex},
    {"_glesColor", 1, "Color", kVertexCompColor},
    {"_glesNormal", 2, "Normal", kVertexCompNormal},
    {"_gles_unused__", -1, "", kVertexCompTexCoord},
    {"_glesMultiTexCoord0", 3, "TexCoord", kVertexCompTexCoord0},
    {"_glesMultiTexCoord1", 4, "TexCoord1", kVertexCompTexCoord0 + 1},
    {"_glesMultiTexCoord2", 5, "TexCoord2", kVertexCompTexCoord0 + 2},
    {"_glesMultiTexCoord3", 6, "TexCoord3", kVertexCompTexCoord0 + 3},
    {"_glesMultiTexCoord4", 7, "TexCoord4", kVertexCompTexCoord0 + 4},
    {"_glesMultiTexCoord5", 8, "TexCoord5", kVertexCompTexCoord0 + 5},
    {"_glesMultiTexCoord6", 9, "TexCoord6", kVertexCompTexCoord0 + 6},
    {"_glesMultiTexCoord7", 10, "TexCoord7", kVertexCompTexCoord0 + 7},
};

// The mesh channel a channel name stands for (compared upper-cased), or none.
ShaderChannel SourceChannelFromName(const char* name)
{
    // The index of a name is cast straight to ShaderChannel, so this order has to follow the
    // enumeration. TexCoord2 to TexCoord7 and the empty name match nothing here.
    static const char* const kSourceNames[kShaderChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1", "TANGENT"};
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    for (int source = 0; source < kShaderChannelCount; ++source)
    {
        if (upper == kSourceNames[source])
            return static_cast<ShaderChannel>(source);
    }
    return kShaderChannelNone;
}

void LogProgramError(const char* message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

GfxDeviceGLES20& Device()
{
    // The downcast is unchecked: it holds only while the real device is the OpenGL ES 2.0 one.
    return static_cast<GfxDeviceGLES20&>(GetRealGfxDevice());
}

// Uniform names the library reports for the fixed-function style built-ins, and the engine names
// the device fills them under (31 entries).
struct BuiltinUniformTable
{
    // GetGlslBuiltinUniformName hands out pointers into these strings, so the list must not change
    // once the constructor has filled it.
    std::vector<std::pair<std::string, std::string>> entries;

    BuiltinUniformTable()
    {
        auto add = [this](const std::string& uniform, const char* registered) { entries.emplace_back(uniform, registered); };
        add("gl_ProjectionMatrix", GetBuiltinMatrixParamName(kShaderMatProj));
        add("gl_NormalMatrix", "_glesNormalMatrix");
        add("gl_ModelViewProjectionMatrix", "glstate_matrix_mvp");
        add("gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0");
        add("gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0");
        add("gl_ModelViewMatrix", "glstate_matrix_modelview0");
        static const char* const kTextureMatrices[8] = {"glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2",
                                                        "glstate_matrix_texture3", "glstate_matrix_texture4", "glstate_matrix_texture5",
                                                        "glstate_matrix_texture6", "glstate_matrix_texture7"};
        for (int i = 0; i < 8; ++i)
            add("gl_TextureMatrix" + std::to_string(i), kTextureMatrices[i]);
        // Each number is the id for light 0 and the light index is added to it, so the four ids of
        // a member must be consecutive. For example "_glesLightSource[2].diffuse" maps to the name
        // of kShaderVecLightColor0 + 2.
        const std::pair<const char*, int> members[] = {{"diffuse", kShaderVecLightColor0},
                                                       {"position", kShaderVecLightPosition0},
                                                       {"spotDirection", kShaderVecLightSpotDirection0},
                                                       {"atten", kShaderVecLightAtten0}};
        for (const auto& member : members)
        {
            for (int light = 0; light < 4; ++light)
                add("_glesLightSource[" + std::to_string(light) + "]." + member.first, GetBuiltinVectorParamName(member.second + light));
        }
        add("_glesLightModel.ambient", GetBuiltinVectorParamName(kShaderVecLightModelAmbient));
    }
};

// Constructed during static initialisation, so the parameter name lookups it calls have to work
// before main starts.
const BuiltinUniformTable gBuiltinUniforms;

// Reads the active uniforms of a linked program into a parameter set (value, matrix and texture
// parameters; samplers take texture units in the order the library lists them).
void ReadActiveUniforms(GLuint program, GpuProgramParameters& params)
{
    // Uniform1i below writes to the program in use, so this one must be current before any sampler
    // is given its unit.
    Device().UseGLProgram(program);
    for (const GlslActiveUniform& uniform : GetActiveUniforms(program))
    {
        const char* name = uniform.name.c_str();
        const int length = static_cast<int>(uniform.name.size());
        int size = uniform.size;
        const GLenum type = uniform.type;
        // The fog uniforms stay out of the parameter set: GetFogVariant looks up their locations
        // and ApplyGlslProgram fills them from the device's fog state, not from a property sheet.
        if (strcmp(name, "_ilvar_FogParams") == 0 || strcmp(name, "_ilvar_FogColor") == 0)
            continue;
        const char* builtinName = GetGlslBuiltinUniformName(name);
        // Uniforms with the reserved prefix have no location to upload to. The built-in name found
        // above therefore matters here just for the others, such as "_glesLightModel.ambient".
        if (strncmp(name, "gl_", 3) == 0)
            continue;
        const GLint location = gGL.GetUniformLocation(program, name);

        bool endsWithIndex0 = false;
        const bool isArray = IsUniformArrayName(name, length, size, endsWithIndex0);
        std::string paramName = name;
        std::string baseName = name;
        if (isArray)
        {
            // A longer array is cut, not refused: one of 120 elements logs the error and keeps
            // elements 0 to 98.
            if (size > 99)
            {
                LogProgramError("GLSL: array sizes larger than 99 not supported");
                size = 99;
            }
            if (endsWithIndex0)
            {
                // Drops the three characters "[0]". "_Colors[0]" has length 10, so the base
                // becomes "_Colors" and the parameter name "_Colors0".
                baseName.assign(uniform.name, 0, static_cast<size_t>(length - 3));
                paramName = baseName + "0";
            }
        }

        // Types the switch does not list, such as integers and 2x2 matrices, leave rows at 0 and
        // the dimension at none, and are skipped further down.
        int columns = 0;
        int rows = 0;
        int dimension = kTexDimNone;
        switch (type)
        {
        case GL_FLOAT: rows = 1; columns = 1; break;
        case GL_FLOAT_VEC2: rows = 1; columns = 2; break;
        case GL_FLOAT_VEC3: rows = 1; columns = 3; break;
        case GL_FLOAT_VEC4: rows = 1; columns = 4; break;
        case GL_FLOAT_MAT3: rows = 3; columns = 3; break;
        case GL_FLOAT_MAT4: rows = 4; columns = 4; break;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_2D_SHADOW_EXT: dimension = kTexDim2D; break;
        case GL_SAMPLER_CUBE: dimension = kTexDimCUBE; break;
        default: break;
        }

        if (dimension != kTexDimNone)
        {
            // The unit is the number of textures added so far, so the first sampler gets 0 and the
            // next 1. ApplyGlslProgram relies on a texture's place in the list being its unit, so
            // the value must be read before AddTextureParam.
            gGL.Uniform1i(location, static_cast<GLint>(params.GetTextureParams().size()));
            params.AddTextureParam(location, -1, paramName.c_str(), dimension);
            continue;
        }
        if (rows == 0)
            continue;
        auto add = [&](int elementLocation, const char* elementName) {
            if (rows == 1)
                params.AddVectorParam(elementLocation, columns, elementName);
            else
                params.AddMatrixParam(elementLocation, elementName, rows, columns);
        };
        // A single value needs no further location query. An array of one element also ends here,
        // under its name with the 0 appended.
        if (!isArray || size == 1)
        {
            add(location, builtinName != nullptr ? builtinName : paramName.c_str());
            continue;
        }
        // Each element becomes a parameter of its own with its own queried location, since OpenGL
        // ES 2.0 does not promise consecutive locations. Element 2 of "_Colors" is queried as
        // "_Colors[2]" and registered as "_Colors2".
        for (int element = 0; element < size; ++element)
        {
            const std::string index = std::to_string(element);
            const GLint elementLocation = gGL.GetUniformLocation(program, (baseName + "[" + index + "]").c_str());
            add(elementLocation, (baseName + index).c_str());
        }
    }
}

// The shader's source as the library keeps it (for the dump after a failed link).
std::string GetShaderSourceText(GLuint shader)
{
    GLint length = 0;
    gGL.GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The reported length includes the terminator, so 0 means the shader has no source at all.
    if (length <= 0)
        return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
    gGL.GetShaderSource(shader, length, nullptr, text.data());
    return text.data();
}
} // namespace

// Keeps the library's order, which ReadActiveUniforms turns into texture unit numbers. The program
// should be linked, as the active uniforms are a result of linking.
std::vector<GlslActiveUniform> GetActiveUniforms(unsigned program)
{
    GLint count = 0;
    gGL.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<GlslActiveUniform> uniforms(static_cast<size_t>(std::max(count, 0)));
    for (GLint index = 0; index < count; ++index)
    {
        char name[1024] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gGL.GetActiveUniform(program, static_cast<GLuint>(index), sizeof(name), &length, &size, &type, name);
        GlslActiveUniform& uniform = uniforms[static_cast<size_t>(index)];
        // The clamp keeps the length within the buffer, leaving room for the terminator: at most
        // 1023 characters of a name are kept.
        uniform.name.assign(name, static_cast<size_t>(std::clamp(length, 0, static_cast<GLsizei>(sizeof(name) - 1))));
        uniform.size = size;
        uniform.type = type;
    }
    return uniforms;
}

// Searches the table from front to back and returns null for a name that is not in it. The
// returned pointer stays valid as long as the static table does.
const char* GetGlslBuiltinUniformName(const char* uniformName)
{
    for (const auto& entry : gBuiltinUniforms.entries)
    {
        if (entry.first == uniformName)
            return entry.second.c_str();
    }
    return nullptr;
}

// Finds attributes by plain text search, so a name in a comment or in an unused declaration counts
// as well. With program 0 just the channels are filled, which is how the deferred path uses it. A
// false result can leave the channels found before the failure bound.
bool BindAttributesFromText(const std::string& text, ChannelAssigns& channels, unsigned program)
{
    for (const AttributeEntry& attribute : kAttributes)
    {
        if (text.find(attribute.name) == std::string::npos)
            continue;
        // With a limit of 8 attributes, locations 0 to 7 pass and "_glesMultiTexCoord5" at
        // location 8 fails. The location -1 turns into the largest unsigned value and fails too.
        if (static_cast<unsigned>(attribute.location) >= static_cast<unsigned>(gGraphicsCaps.maxVertexAttribs))
        {
            LogProgramError("Shader uses too many vertex attributes for this platform");
            return false;
        }
        // A binding takes effect at the next link, so this has to happen before LinkProgram.
        if (program != 0)
            gGL.BindAttribLocation(program, static_cast<GLuint>(attribute.location), attribute.name);
        ShaderChannel source = SourceChannelFromName(attribute.channelName);
        if (source != kShaderChannelNone)
            channels.Bind(source, static_cast<VertexComponent>(attribute.target));
    }
    // The tangent has no row in the table. The word is counted in the raw text, and a single
    // occurrence binds nothing.
    if (CountOccurrences(text, "TANGENT") >= 2)
    {
        for (int target = kVertexCompTexCoord0 + 2; target <= kVertexCompTexCoord0 + 6; ++target)
        {
            if (channels.GetSourceForTarget(static_cast<VertexComponent>(target)) != kShaderChannelNone)
                continue;
            channels.Bind(kShaderChannelTangent, static_cast<VertexComponent>(target));
            if (program != 0)
                gGL.BindAttribLocation(program, static_cast<GLuint>(target - 2), "_glesTANGENT");
            break;
        }
    }
    return true;
}

// Binds without looking at a text or touching any channels; names the shader does not use are
// harmless to OpenGL. Locations that are negative or beyond the platform's limit are passed over
// without an error. The caller has to link afterwards.
void BindAllFixedAttributes(unsigned program)
{
    for (const AttributeEntry& attribute : kAttributes)
    {
        if (attribute.location >= 0 && attribute.location < gGraphicsCaps.maxVertexAttribs)
            gGL.BindAttribLocation(program, static_cast<GLuint>(attribute.location), attribute.name);
    }
}

namespace
{
// A fragment stage's text as it is compiled: the precision the GLSL ES fragment stage has no
// default for, then the text.
std::string FragmentStageText(const std::string& fragment)
{
    // CompileAndLink and StagesCompile print this full text on failure, not the bare fragment, so
    // the line numbers in the driver's log match what is printed.
    return (gGraphicsCaps.isTegra ? "precision highp float;\n" : "precision mediump float;\n") + fragment;
}
} // namespace

// Replaces the shader's source and compiles it, reporting the log on failure. The shader object
// stays with the caller in both cases and has to be deleted there.
bool CompileShader(unsigned shader, const std::string& source)
{
    const GLchar* text = source.c_str();
    // A null length array tells OpenGL that the string is null-terminated. The library copies the
    // text, so the source need not outlive the call.
    gGL.ShaderSource(shader, 1, &text, nullptr);
    gGL.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gGL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE)
    {
        DumpGlslError(shader, 1, source.c_str());
        return false;
    }
    return true;
}

// The kind picks the log to read: 0 and 1 for a shader, 2 for a program. When the log is empty
// nothing is printed, not even the source.
void DumpGlslError(unsigned object, int kind, const char* source)
{
    char log[4096] = {};
    GLsizei length = 0;
    if (kind == 2)
        gGL.GetProgramInfoLog(object, sizeof(log), &length, log);
    else if (kind == 0 || kind == 1)
        gGL.GetShaderInfoLog(object, sizeof(log), &length, log);
    else
    {
        LogProgramError("Unknown error type");
        return;
    }
    length = std::clamp(length, 0, static_cast<GLsizei>(sizeof(log) - 1));
    log[length] = '\0';
    if (log[0] == '\0')
        return;
    if (source != nullptr)
    {
        ConsolePrintf("-------- GLSL source: \n");
        PrintLongText(source);
    }
    ConsolePrintf("-------- GLSL error: %s\n\n", log);
}

// Writes into whichever program is in use, so the caller must have bound the one these parameters
// were read from. Values are looked up by name on every call and nothing is cached here.
void UploadGlslValueParams(const GpuProgramParameters& params, const Quorsel::PropertySheet* props)
{
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
    {
        if (param.arraySize == 1 && param.rowCount == 1)
        {
            if (param.colCount == 1)
            {
                gGL.Uniform1fv(param.index, 1, LookupFloat(props, param.name, nullptr));
                continue;
            }
            // The address of x is read as two to four consecutive floats, which relies on the
            // vector's components lying next to each other.
            const float* vector = &LookupVector(props, param.name, nullptr)->x;
            switch (param.colCount)
            {
            case 2: gGL.Uniform2fv(param.index, 1, vector); break;
            case 3: gGL.Uniform3fv(param.index, 1, vector); break;
            case 4: gGL.Uniform4fv(param.index, 1, vector); break;
            default: break;
            }
            continue;
        }
        // Sixteen floats are requested even for a 3x3 uniform, because the code below picks its
        // nine out of a 4x4 matrix.
        const float* matrix = LookupValueArray(props, param.name, 16, nullptr, nullptr);
        if (param.rowCount == 3 && param.colCount == 3)
        {
            // Takes the first three floats of each of the first three groups of four, so indices
            // 3, 7 and 11 to 15 are dropped.
            const float upper[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5], matrix[6], matrix[8], matrix[9], matrix[10]};
            // OpenGL ES 2.0 accepts only GL_FALSE for the transpose argument, so the values must
            // already be in column order.
            gGL.UniformMatrix3fv(param.index, 1, GL_FALSE, upper);
        }
        else
        {
            gGL.UniformMatrix4fv(param.index, 1, GL_FALSE, matrix);
        }
    }
}

GlslGpuProgramGLES20::GlslGpuProgramGLES20(const std::string& source, Quorsel::SubProgram* subprogram, bool deferBuild)
    : subProgram(subprogram)
{
    programType = kShaderProgramGLSLES;
    if (subProgram != nullptr)
        subProgram->SetFogVariants(true);
    // An empty text is not marked as unsupported; no program is created, and ApplyGlslProgram
    // returns 0 without binding.
    if (source.empty())
        return;
    // The parameter sets live in the subprogram: without one there is nowhere to put them.
    if (subProgram == nullptr || !gGraphicsCaps.hasGLSL)
    {
        notSupported = true;
        return;
    }
    SplitText(source);
    if (!deferBuild)
    {
        Build();
        return;
    }
    // The mesh's vertex layout asks for the channels before the first draw; the attribute
    // locations are bound when the program is built.
    if (!BindAttributesFromText(pendingVertex, subProgram->GetChannels(), 0))
    {
        notSupported = true;
        return;
    }
    // Both stages compile now, so that a text the driver rejects leaves the program unsupported at
    // load, as a built one does; their objects go at once, and the link (where the driver keeps
    // the program's code) waits for the first use.
    if (!StagesCompile(pendingVertex, pendingFragment))
    {
        notSupported = true;
        return;
    }
    // Set only after both checks pass, so BuildPending does nothing for a program that was refused
    // here.
    buildPending = true;
}

// Finishes a deferred program; it must run before the first ApplyGlslProgram, which does not call
// it. Further calls do nothing.
void GlslGpuProgramGLES20::BuildPending()
{
    if (!buildPending)
        return;
    // Cleared before building, so a build that fails is not tried again.
    buildPending = false;
    if (!notSupported)
        Build();
}

// Text outside the two sections is shared and goes in front of both stages. Both sections are
// taken out before either stage is put together, so that neither ends up with the other's code.
void GlslGpuProgramGLES20::SplitText(const std::string& text)
{
    std::string common = text;
    const std::string vertexSection = ExtractSection("VERTEX", common);
    const std::string fragmentSection = ExtractSection("FRAGMENT", common);
    pendingVertex = common + vertexSection;
    pendingFragment = common + fragmentSection;
}

// Needs the pending texts from SplitText and a subprogram, which the constructor has checked. On
// failure the objects created so far are kept until the destructor.
void GlslGpuProgramGLES20::Build()
{
    if (!BuildPlainProgram())
    {
        notSupported = true;
        return;
    }
    GpuProgramParameters& params = subProgram->GetParams(0);
    ReadActiveUniforms(static_cast<GLuint>(programNames[0]), params);
    // A program can link and still be unusable: it may have more samplers than the platform has
    // units, or attributes that CompileAndLink could not bind.
    if (static_cast<int>(params.GetTextureParams().size()) > gGraphicsCaps.maxTexImageUnits || attributesFailed)
        notSupported = true;
}

GlslGpuProgramGLES20::~GlslGpuProgramGLES20()
{
    for (int mode = 0; mode < 4; ++mode)
        DeleteVariant(mode);
}

// Can be called for a mode that was never built or was already deleted, because zero names are
// skipped and the names are reset at the end.
void GlslGpuProgramGLES20::DeleteVariant(int fogMode)
{
    // A shader still attached to a program is just flagged by OpenGL and goes away when the
    // program below is deleted.
    if (vertexShaders[fogMode] != 0)
        gGL.DeleteShader(vertexShaders[fogMode]);
    if (fragmentShaders[fogMode] != 0)
        gGL.DeleteShader(fragmentShaders[fogMode]);
    if (programNames[fogMode] != 0)
    {
        // The library reuses names: the device must not take a later program for this one.
        if (IsGfxDevice())
            Device().ForgetGLProgram(static_cast<unsigned>(programNames[fogMode]));
        gGL.DeleteProgram(static_cast<GLuint>(programNames[fogMode]));
    }
    vertexShaders[fogMode] = 0;
    fragmentShaders[fogMode] = 0;
    programNames[fogMode] = 0;
}

bool GlslGpuProgramGLES20::BuildPlainProgram()
{
    // The program must exist before CompileAndLink, which binds attribute locations on it before
    // linking.
    programNames[0] = static_cast<int>(gGL.CreateProgram());
    if (CompileAndLink(0, pendingVertex, pendingFragment, subProgram->GetChannels()))
    {
        // The texts move over only after a successful link, so a filled sourceText also tells
        // GetFogVariant and ApplyGlslProgram that the plain program is there. Both texts are kept
        // as the base for the fog patches.
        vertexText = std::move(pendingVertex);
        sourceText = std::move(pendingFragment);
        pendingVertex.clear();
        pendingFragment.clear();
        return true;
    }

    DumpGlslError(static_cast<unsigned>(programNames[0]), 2, nullptr);
    if (vertexShaders[0] != 0)
    {
        ConsolePrintf("Vertex Shader:\n");
        PrintLongText(GetShaderSourceText(vertexShaders[0]).c_str());
    }
    // Created only after the vertex stage has compiled, so this stays 0 when that stage was the
    // one that failed.
    if (fragmentShaders[0] != 0)
    {
        ConsolePrintf("Fragment Shader:\n");
        PrintLongText(GetShaderSourceText(fragmentShaders[0]).c_str());
    }
    return false;
}

// Compiles both stages in throwaway objects and stops at the first failure. It uses the same
// fragment prefix as CompileAndLink, so the check sees the text that is built later.
bool GlslGpuProgramGLES20::StagesCompile(const std::string& vertex, const std::string& fragment)
{
    const GLuint vertexShader = gGL.CreateShader(GL_VERTEX_SHADER);
    const bool vertexCompiled = CompileShader(vertexShader, vertex);
    gGL.DeleteShader(vertexShader);
    if (!vertexCompiled)
    {
        ConsolePrintf("GLES20: failed to compile vertex shader:\n%s\n", vertex.c_str());
        return false;
    }
    const std::string source = FragmentStageText(fragment);
    const GLuint fragmentShader = gGL.CreateShader(GL_FRAGMENT_SHADER);
    const bool fragmentCompiled = CompileShader(fragmentShader, source);
    gGL.DeleteShader(fragmentShader);
    if (!fragmentCompiled)
    {
        ConsolePrintf("GLES20: failed to compile fragment shader:\n%s\n", source.c_str());
        return false;
    }
    return true;
}

// Expects programNames[fogMode] to be set, and for a fog mode also a linked plain program. The
// channels are changed only for mode 0. On failure the objects stay in the arrays: GetFogVariant
// deletes them for a variant, the destructor for the plain program.
bool GlslGpuProgramGLES20::CompileAndLink(int fogMode, const std::string& vertex, const std::string& fragment, ChannelAssigns& channels)
{
    const GLuint program = static_cast<GLuint>(programNames[fogMode]);
    vertexShaders[fogMode] = gGL.CreateShader(GL_VERTEX_SHADER);
    if (fogMode == 0)
    {
        // The failure is just recorded, so compiling and linking go on and report their own
        // errors; Build tests the flag afterwards.
        if (!BindAttributesFromText(vertex, channels, program))
            attributesFailed = true;
    }
    else
    {
        // A variant takes the plain program's bindings, so that one vertex layout feeds both.
        const GLuint plain = static_cast<GLuint>(programNames[0]);
        GLint count = 0;
        gGL.GetProgramiv(plain, GL_ACTIVE_ATTRIBUTES, &count);
        for (GLint i = 0; i < count; ++i)
        {
            char name[256] = {};
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            gGL.GetActiveAttrib(plain, static_cast<GLuint>(i), sizeof(name), &length, &size, &type, name);
            const GLint location = gGL.GetAttribLocation(plain, name);
            if (location >= 0)
                gGL.BindAttribLocation(program, static_cast<GLuint>(location), name);
        }
    }
    if (!CompileShader(vertexShaders[fogMode], vertex))
    {
        ConsolePrintf("GLES20: failed to compile vertex shader:\n%s\n", vertex.c_str());
        return false;
    }

    fragmentShaders[fogMode] = gGL.CreateShader(GL_FRAGMENT_SHADER);
    const std::string source = FragmentStageText(fragment);
    if (!CompileShader(fragmentShaders[fogMode], source))
    {
        ConsolePrintf("GLES20: failed to compile fragment shader:\n%s\n", source.c_str());
        return false;
    }

    gGL.AttachShader(program, vertexShaders[fogMode]);
    gGL.AttachShader(program, fragmentShaders[fogMode]);
    gGL.LinkProgram(program);
    GLint linked = GL_FALSE;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked != GL_FALSE;
}

// Returns the mode whose program should be used, building it on first need. Any result of 0 means
// the plain program: for no fog, a mode out of range, a failed variant or a missing plain program.
int GlslGpuProgramGLES20::GetFogVariant(int fogMode)
{
    // The range tests come first because the mode then indexes the arrays, which are used for
    // modes 0 to 3.
    if (fogMode <= 0 || fogMode > 3 || fogVariantFailed[fogMode] || sourceText.empty())
        return 0;
    if (programNames[fogMode] != 0)
        return fogMode;

    // Patched as copies, since the kept texts must stay clean of fog code for the other modes.
    std::string vertex = vertexText;
    std::string fragment = sourceText;
    if (!PatchGLSLFog(vertex, fragment, fogMode, HasRoomForFogVaryings(vertexText)))
    {
        // Remembered so that later draws fall back at once instead of patching the same text
        // again.
        fogVariantFailed[fogMode] = true;
        return 0;
    }
    programNames[fogMode] = static_cast<int>(gGL.CreateProgram());
    if (CompileAndLink(fogMode, vertex, fragment, subProgram->GetChannels()))
    {
        const GLuint program = static_cast<GLuint>(programNames[fogMode]);
        // Each variant is linked separately and can have other uniform locations, so it needs its
        // own parameter set.
        ReadActiveUniforms(program, subProgram->GetParams(fogMode));
        // A location is -1 when the linker dropped the uniform as unused; ApplyGlslProgram checks
        // for that before uploading.
        fogParamsLocations[fogMode] = gGL.GetUniformLocation(program, "_ilvar_FogParams");
        fogColorLocations[fogMode] = gGL.GetUniformLocation(program, "_ilvar_FogColor");
        return fogMode;
    }
    DeleteVariant(fogMode);
    fogVariantFailed[fogMode] = true;
    return 0;
}

// Binds the program for the device's current fog mode, then uploads values, textures and fog.
// Returns the mode really used, so if the device asks for 2 and that variant fails, the result is
// 0 and no fog uniforms are written.
int GlslGpuProgramGLES20::ApplyGlslProgram(const Quorsel::PropertySheet* props)
{
    // Without a linked plain program (empty or failed text) there is nothing to bind.
    if (programNames[0] == 0 || sourceText.empty())
        return 0;
    GfxDeviceGLES20& device = Device();
    const GfxFogParams& fog = device.GetFogParams();
    const int fogMode = GetFogVariant(fog.mode);
    // Has to follow GetFogVariant, because building a variant makes that variant current while its
    // uniforms are read.
    device.UseGLProgram(static_cast<unsigned>(programNames[fogMode]));
    GpuProgramParameters& params = subProgram->GetParams(fogMode);
    params.MakeReady();
    UploadGlslValueParams(params, props);

    const std::vector<GpuProgramParameters::TextureParameter>& textures = params.GetTextureParams();
    for (size_t unit = 0; unit < textures.size(); ++unit)
    {
        TexEnv* texEnv = LookupTexEnv(props, textures[unit].name, textures[unit].dimension, nullptr);
        // The unit is left as it was, and the following textures keep their own unit numbers.
        if (texEnv == nullptr)
            continue;
        TextureStageDescription stage;
        texEnv->PrepareStage(static_cast<int>(unit), props, stage);
        TexEnv::ApplyStage(static_cast<int>(unit), static_cast<int>(unit), stage);
    }

    if (fogMode > 0)
    {
        // The four colour components are read as consecutive floats starting at r.
        if (fogColorLocations[fogMode] != -1)
            gGL.Uniform4fv(fogColorLocations[fogMode], 1, &fog.color.r);
        if (fogParamsLocations[fogMode] != -1)
        {
            const Vector4f params = GetFogParamsVector(fog);
            gGL.Uniform4fv(fogParamsLocations[fogMode], 1, &params.x);
        }
    }
    return fogMode;
}

// The caller owns the returned object. It is returned even when the text was refused, so success
// has to be judged from the program's own state and not from the pointer.
GpuProgram* CreateGlslGpuProgramGLES20(const std::string& source, Quorsel::SubProgram* subprogram, bool deferBuild)
{
    return new GlslGpuProgramGLES20(source, subprogram, deferBuild);
}
