/*
 * Turns a fixed-function key into a linked program, building whatever is missing, and binds it for
 * a draw. GetFixedFunctionProgram finds or makes the two shaders and passes their names to the
 * FixedFunctionProgram constructor, which links them and collects the uniforms that
 * ApplyFixedFunctionProgram later uploads. The shader maps own the shader names while a program
 * object owns only its GL program, so the purge has to delete the shaders itself.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/ShaderGeneratorGLES20.h"

#include <map>
#include <memory>
#include <string>

namespace
{
// All three maps store the full key but order it differently, so one shader entry can serve
// several programs.
struct FixedFunctionCaches
{
    std::map<FixedFunctionStateGLES20, std::unique_ptr<FixedFunctionProgram>, FixedFunctionProgramKeyLess> programs;
    std::map<FixedFunctionStateGLES20, GLuint, FixedFunctionVertexKeyLess> vertexShaders;
    std::map<FixedFunctionStateGLES20, GLuint, FixedFunctionFragmentKeyLess> fragmentShaders;
};

FixedFunctionCaches& Caches()
{
    static FixedFunctionCaches caches;
    return caches;
}

GfxDeviceGLES20& Device()
{
    return static_cast<GfxDeviceGLES20&>(GetRealGfxDevice());
}

GLuint MakeShader(GLenum type, const std::string& source)
{
    GLuint shader = gGL.CreateShader(type);
    CompileShader(shader, source);
    return shader;
}
} // namespace

FixedFunctionProgram::FixedFunctionProgram(unsigned vertex, unsigned fragment) : vertexShader(vertex), fragmentShader(fragment)
{
    if (!gGraphicsCaps.hasGLSL)
        return;
    program = gGL.CreateProgram();
    // Attribute bindings take effect only at the next link, so they must come before LinkProgram.
    BindAllFixedAttributes(program);
    gGL.AttachShader(program, vertexShader);
    gGL.AttachShader(program, fragmentShader);
    gGL.LinkProgram(program);
    GLint linked = GL_FALSE;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE)
    {
        DumpGlslError(program, 2, nullptr);
        gGL.DeleteProgram(program);
        program = 0;
        return;
    }

    // Uniform1i writes to the program in use, hence the bind first. Sampler u_sampler3, for
    // example, is set to unit 3; location -1 means the linked program has no such active uniform.
    Device().UseGLProgram(program);
    for (int unit = 0; unit < kMaxSupportedTextureUnitsGLES; ++unit)
    {
        const GLint location = gGL.GetUniformLocation(program, ("u_sampler" + std::to_string(unit)).c_str());
        if (location != -1)
            gGL.Uniform1i(location, unit);
    }
    for (const GlslActiveUniform& uniform : GetActiveUniforms(program))
    {
        const char* name = uniform.name.c_str();
        const GLenum type = uniform.type;
        const GLint location = gGL.GetUniformLocation(program, name);
        // The location comes from the GLSL name, but the parameter is recorded under the built-in
        // name if there is one.
        const char* builtinName = GetGlslBuiltinUniformName(name);
        const char* paramName = builtinName != nullptr ? builtinName : name;
        switch (type)
        {
        case GL_FLOAT: params.AddVectorParam(location, 1, paramName); break;
        case GL_FLOAT_VEC2: params.AddVectorParam(location, 2, paramName); break;
        case GL_FLOAT_VEC3: params.AddVectorParam(location, 3, paramName); break;
        case GL_FLOAT_VEC4: params.AddVectorParam(location, 4, paramName); break;
        case GL_FLOAT_MAT3: params.AddMatrixParam(location, paramName, 3, 3); break;
        case GL_FLOAT_MAT4: params.AddMatrixParam(location, paramName, 4, 4); break;
        // Samplers land here and get no parameter; their units were set above.
        default: break;
        }
    }
}

FixedFunctionProgram::~FixedFunctionProgram()
{
    if (program == 0)
        return;
    // The destructor may run when no device exists, and Device() must not be called then.
    if (IsGfxDevice())
        Device().ForgetGLProgram(program);
    gGL.DeleteProgram(program);
}

void ApplyFixedFunctionProgram(FixedFunctionProgram& program, const Quorsel::PropertySheet* props)
{
    Device().UseGLProgram(program.GetGLProgram());
    GpuProgramParameters& params = program.GetParams();
    params.MakeReady();
    UploadGlslValueParams(params, props);
}

FixedFunctionProgram& GetFixedFunctionProgram(const FixedFunctionStateGLES20& key)
{
    FixedFunctionCaches& caches = Caches();
    auto found = caches.programs.find(key);
    if (found != caches.programs.end())
        return *found->second;

    // A shader is generated from the first key that needs it, so its source may depend only on
    // fields its map's order compares. Keys that differ only in alpha test share a vertex shader
    // but get separate fragment shaders and programs.
    auto vertex = caches.vertexShaders.find(key);
    if (vertex == caches.vertexShaders.end())
        vertex = caches.vertexShaders.emplace(key, MakeShader(GL_VERTEX_SHADER, GenerateVertexShader(key))).first;
    auto fragment = caches.fragmentShaders.find(key);
    if (fragment == caches.fragmentShaders.end())
        fragment = caches.fragmentShaders.emplace(key, MakeShader(GL_FRAGMENT_SHADER, GenerateFragmentShader(key))).first;
    // A program that failed to link is cached too, with GL name 0, so it is not retried before a
    // purge. The returned reference also stays valid until then.
    auto made = caches.programs.emplace(key, std::make_unique<FixedFunctionProgram>(vertex->second, fragment->second)).first;
    return *made->second;
}

void PurgeFixedFunctionCaches()
{
    FixedFunctionCaches& caches = Caches();
    // GL keeps a deleted shader alive while it is attached, so shaders may go before the programs,
    // whose destructors run when their map is cleared.
    for (const auto& entry : caches.vertexShaders)
        gGL.DeleteShader(entry.second);
    for (const auto& entry : caches.fragmentShaders)
        gGL.DeleteShader(entry.second);
    caches.vertexShaders.clear();
    caches.fragmentShaders.clear();
    caches.programs.clear();
}

FixedFunctionCacheSizes GetFixedFunctionCacheSizes()
{
    const FixedFunctionCaches& caches = Caches();
    FixedFunctionCacheSizes sizes;
    sizes.programs = static_cast<int>(caches.programs.size());
    sizes.vertexShaders = static_cast<int>(caches.vertexShaders.size());
    sizes.fragmentShaders = static_cast<int>(caches.fragmentShaders.size());
    return sizes;
}
