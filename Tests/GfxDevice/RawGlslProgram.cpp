/*
 * Builds a GL program from two GLSL sources directly through gGL, so that tests can draw with
 * shaders of their own. The constructor does not fail on bad source: it collects the compile and
 * link messages in one log and keeps the link result for the test to ask. The object owns the
 * program name until its destructor deletes it, so a GL context must be current from construction
 * to destruction.
 */
#include "Tests/GfxDevice/RawGlslProgram.h"

#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"

namespace
{
// Returns the shader even when compiling failed; linking then fails too, and the log holds both
// messages.
GLuint Compile(GLenum type, const char* source, std::string& log)
{
    GLuint shader = gGL.CreateShader(type);
    gGL.ShaderSource(shader, 1, &source, nullptr);
    gGL.CompileShader(shader);
    GLint compiled = GL_FALSE;
    gGL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled)
    {
        char text[1024] = {};
        gGL.GetShaderInfoLog(shader, sizeof(text), nullptr, text);
        log += text;
    }
    return shader;
}
} // namespace

RawGlslProgram::RawGlslProgram(const char* vertexSource, const char* fragmentSource)
{
    programType = kShaderProgramGLSLES;
    sourceText = fragmentSource;
    GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, log);
    GLuint fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, log);
    program = gGL.CreateProgram();
    gGL.AttachShader(program, vertex);
    gGL.AttachShader(program, fragment);
    // Bound locations take effect only at the next link, so they are set before LinkProgram.
    gGL.BindAttribLocation(program, 0, "_glesVertex");
    gGL.BindAttribLocation(program, 1, "_glesColor");
    gGL.BindAttribLocation(program, 2, "_glesNormal");
    gGL.BindAttribLocation(program, 3, "_glesMultiTexCoord0");
    gGL.LinkProgram(program);
    GLint status = GL_FALSE;
    gGL.GetProgramiv(program, GL_LINK_STATUS, &status);
    linked = status == GL_TRUE;
    if (!linked)
    {
        char text[1024] = {};
        gGL.GetProgramInfoLog(program, sizeof(text), nullptr, text);
        log += text;
    }
    // Shaders attached to a program are only marked here, and GL frees them once the program is
    // deleted.
    gGL.DeleteShader(vertex);
    gGL.DeleteShader(fragment);
    programNames[0] = static_cast<int>(program);
}

RawGlslProgram::~RawGlslProgram()
{
    gGL.DeleteProgram(program);
}

void RawGlslProgram::ApplyGpuProgram()
{
    gGL.UseProgram(program);
}
