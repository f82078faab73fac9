/*
 * Swaps the GL entry-point lookup for one that hands out wrappers, so that gGL calls made by a
 * device under test are logged, faked or reported as missing. A wrapper notes the call in gCalls
 * while recording is on and then forwards to the pointer kept in gRealGL, unless a fake answers
 * instead. Those pointers must be captured with the default lookup before the hooked one goes in.
 * The fixtures build on this in layers: context and device first, then the hooks, then the shader
 * runtime, taken down in reverse. The log and the fakes are file-level state, so only one GLHooks
 * can be alive at a time.
 */
#include "Tests/GfxDevice/GLTestSupport.h"

#include "Tests/GfxDevice/GLES1TestSupport.h"

#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Utilities/LogAssert.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <sstream>
#include <type_traits>

namespace
{
// The entry points as the default lookup gives them, for the wrappers to call through.
GLES2Functions gRealGL;
// Switches only the logging; the wrappers stay installed and keep forwarding when this is false.
bool gRecording = false;
std::vector<RecordedGLCall> gCalls;
// FakeGetString hands out pointers into these strings, so replacing or clearing an entry
// invalidates what a caller still holds. Adding another name leaves them valid, because map nodes
// do not move.
std::map<GLenum, std::string> gFakeStrings;
std::map<GLenum, int> gFakeIntegers;
std::set<std::string> gMissing;
struct FakeUniform
{
    std::string name;
    int size;
    GLenum type;
    int location;
};
// Listed after a program's own uniforms, in the order they were added.
std::vector<FakeUniform> gFakeUniforms;

// One argument type for the whole log. A double holds 32-bit integers and enums exactly, and
// pointers up to 2^53. The branch must be constexpr because a pointer has no direct cast to
// double.
template <typename T>
double Widen(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

void Note(const char* name, std::vector<double> args)
{
    if (gRecording)
        gCalls.push_back({name, std::move(args), std::string()});
}

// Signature is deduced from the member's own pointer type, and the specialisation below splits it
// into result and parameters, so each wrapper matches its entry point exactly. Name must be an
// array with static storage, since a string literal cannot be a template argument.
template <auto Member, const char* Name, typename Signature = std::remove_reference_t<decltype(gRealGL.*Member)>>
struct Recorder;

template <auto Member, const char* Name, typename R, typename... A>
struct Recorder<Member, Name, R (*)(A...)>
{
    static R Call(A... args)
    {
        // Noted before forwarding, so output parameters appear as addresses, not as what the
        // driver writes there. glGenBuffers, for example, logs the count and the pointer, never
        // the new names.
        Note(Name, {Widen(args)...});
        auto real = gRealGL.*Member;
        // The driver may lack an extension function while a test still wants its calls counted.
        // The wrapper then returns a zero value, such as a null pointer for glMapBufferOES.
        if (real == nullptr)
        {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R();
        }
        return real(args...);
    }
};

const GLubyte* FakeGetString(GLenum name)
{
    Note("glGetString", {static_cast<double>(name)});
    auto fake = gFakeStrings.find(name);
    if (fake != gFakeStrings.end())
        return reinterpret_cast<const GLubyte*>(fake->second.c_str());
    return gRealGL.GetString(name);
}

// Writes a single integer, so a fake suits queries that return one value.
void FakeGetIntegerv(GLenum name, GLint* data)
{
    Note("glGetIntegerv", {static_cast<double>(name)});
    auto fake = gFakeIntegers.find(name);
    if (fake != gFakeIntegers.end())
    {
        *data = fake->second;
        return;
    }
    gRealGL.GetIntegerv(name, data);
}

} // namespace

// Gives other source files a way into the log, which has internal linkage here.
void NoteGLCall(const char* name, std::vector<double> args)
{
    Note(name, std::move(args));
}

namespace
{
void Note(const char* name, std::vector<double> args, std::string text)
{
    if (gRecording)
        gCalls.push_back({name, std::move(args), std::move(text)});
}

// Uniform uploads record the location, the count and every float sent.
template <auto Member, const char* Name, int Floats>
struct UniformRecorder
{
    // The floats follow location and count, starting at args[2]. Two vec3 values through
    // glUniform3fv give 2 + 3 * 2 = 8 arguments.
    static void Call(GLint location, GLsizei count, const GLfloat* values)
    {
        std::vector<double> args{static_cast<double>(location), static_cast<double>(count)};
        for (int i = 0; values != nullptr && i < Floats * count; ++i)
            args.push_back(values[i]);
        Note(Name, std::move(args));
        (gRealGL.*Member)(location, count, values);
    }
};

template <auto Member, const char* Name, int Floats>
struct UniformMatrixRecorder
{
    // One argument more than the vector form, so the floats start at args[3]; a single 4 x 4
    // matrix gives 3 + 16 = 19 arguments.
    static void Call(GLint location, GLsizei count, GLboolean transpose, const GLfloat* values)
    {
        std::vector<double> args{static_cast<double>(location), static_cast<double>(count), static_cast<double>(transpose)};
        for (int i = 0; values != nullptr && i < Floats * count; ++i)
            args.push_back(values[i]);
        Note(Name, std::move(args));
        (gRealGL.*Member)(location, count, transpose, values);
    }
};

constexpr char kNameBindAttribLocation[] = "glBindAttribLocation";
constexpr char kNameShaderSource[] = "glShaderSource";
constexpr char kNameUniform1fv[] = "glUniform1fv";
constexpr char kNameUniform2fv[] = "glUniform2fv";
constexpr char kNameUniform3fv[] = "glUniform3fv";
constexpr char kNameUniform4fv[] = "glUniform4fv";
constexpr char kNameUniformMatrix3fv[] = "glUniformMatrix3fv";
constexpr char kNameUniformMatrix4fv[] = "glUniformMatrix4fv";

void RecordBindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{
    Note(kNameBindAttribLocation, {static_cast<double>(program), static_cast<double>(index)}, name != nullptr ? name : "");
    gRealGL.BindAttribLocation(program, index, name);
}

void RecordShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths)
{
    std::string text;
    // As in GL, a null length array or a negative length means the piece ends at its null
    // character. The pieces are joined so that a test can search the whole source as one text.
    for (GLsizei i = 0; i < count; ++i)
        text += lengths != nullptr && lengths[i] >= 0 ? std::string(strings[i], static_cast<size_t>(lengths[i])) : std::string(strings[i]);
    Note(kNameShaderSource, {static_cast<double>(shader)}, std::move(text));
    gRealGL.ShaderSource(shader, count, strings, lengths);
}

// Asks the driver first and then adds the fakes: a program with 3 uniforms of its own and 1 fake
// reports 4. Other queries keep the driver's answer.
void FakeGetProgramiv(GLuint program, GLenum name, GLint* value)
{
    gRealGL.GetProgramiv(program, name, value);
    if (name == GL_ACTIVE_UNIFORMS)
        *value += static_cast<GLint>(gFakeUniforms.size());
}

void FakeGetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name)
{
    GLint real = 0;
    gRealGL.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &real);
    // Indices below the real count belong to the driver, and those past the last fake go there too
    // so that it raises its usual error. The first test also keeps the unsigned subtraction in the
    // second from wrapping. With 3 real uniforms, index 3 is gFakeUniforms[0].
    if (index < static_cast<GLuint>(real) || index - static_cast<GLuint>(real) >= gFakeUniforms.size())
    {
        gRealGL.GetActiveUniform(program, index, bufSize, length, size, type, name);
        return;
    }
    const FakeUniform& fake = gFakeUniforms[index - static_cast<GLuint>(real)];
    // Leaves room for the terminator: a buffer of 8 takes at most 7 characters, and length reports
    // the characters copied without it.
    const size_t copied = std::min(fake.name.size(), static_cast<size_t>(bufSize > 0 ? bufSize - 1 : 0));
    memcpy(name, fake.name.data(), copied);
    name[copied] = '\0';
    if (length != nullptr)
        *length = static_cast<GLsizei>(copied);
    *size = fake.size;
    *type = fake.type;
}

// A fake wins over a real uniform of the same name, in every program. Of two fakes with one name,
// the first added answers.
GLint FakeGetUniformLocation(GLuint program, const GLchar* name)
{
    for (const FakeUniform& fake : gFakeUniforms)
    {
        if (fake.name == name)
            return fake.location;
    }
    return gRealGL.GetUniformLocation(program, name);
}

// Attachment lists are recorded by value (target or count first, then the entries).
void RecordDiscardFramebuffer(GLenum target, GLsizei count, const GLenum* attachments)
{
    std::vector<double> args{static_cast<double>(target), static_cast<double>(count)};
    for (GLsizei i = 0; i < count; ++i)
        args.push_back(static_cast<double>(attachments[i]));
    Note("glDiscardFramebufferEXT", std::move(args));
    // An extension function may be null in gRealGL; the call is still logged, but there is nothing
    // to forward to.
    if (gRealGL.DiscardFramebufferEXT != nullptr)
        gRealGL.DiscardFramebufferEXT(target, count, attachments);
}

void RecordDrawBuffers(GLsizei count, const GLenum* buffers)
{
    std::vector<double> args{static_cast<double>(count)};
    for (GLsizei i = 0; i < count; ++i)
        args.push_back(static_cast<double>(buffers[i]));
    Note("glDrawBuffersNV", std::move(args));
    if (gRealGL.DrawBuffersNV != nullptr)
        gRealGL.DrawBuffersNV(count, buffers);
}

// Entry points that need no special treatment. Each name must be a member of GLES2Functions, and
// adding one here both creates its name constant and hooks it in HookedLookup. Functions with a
// wrapper of their own stay off this list, as their checks come first and the generic one would
// never be reached.
#define ILVAR_RECORDED_GL(X) \
    X(ActiveTexture) X(BindBuffer) X(BindFramebuffer) X(BindTexture) X(BlendEquationSeparate) X(BlendFuncSeparate) \
    X(BufferData) X(BufferSubData) X(Clear) X(ClearColor) X(ClearDepthf) X(ClearStencil) X(ColorMask) X(CullFace) \
    X(DeleteBuffers) X(DepthFunc) X(DepthMask) X(Disable) X(DisableVertexAttribArray) X(DrawArrays) X(DrawElements) \
    X(Enable) X(EnableVertexAttribArray) X(FrontFace) X(GenBuffers) X(GenFramebuffers) X(PolygonOffset) X(Scissor) \
    X(StencilFunc) X(StencilFuncSeparate) X(StencilMask) X(StencilOp) X(StencilOpSeparate) X(TexParameterf) \
    X(TexParameteri) X(VertexAttribPointer) X(Viewport) X(MapBufferOES) X(UnmapBufferOES) X(GenVertexArraysOES) \
    X(BindVertexArrayOES) X(AlphaFuncQCOM) X(UseProgram) X(CompileShader) X(CreateShader) X(CreateProgram) X(LinkProgram) \
    X(DeleteShader) X(DeleteProgram) X(Uniform1i) X(GenTextures) X(FramebufferTexture2D) \
    X(FramebufferRenderbuffer) X(RenderbufferStorage) X(GenRenderbuffers) X(DeleteRenderbuffers) \
    X(DeleteFramebuffers) X(CheckFramebufferStatus) X(GenerateMipmap) X(CopyTexSubImage2D) X(TexImage2D) \
    X(DeleteTextures) X(CompressedTexImage2D) X(TexSubImage2D) X(PixelStorei) X(ReadPixels)

// Clear, for example, becomes kNameClear holding "glClear", an array with the static storage that
// Recorder's Name parameter needs.
#define ILVAR_DEFINE_NAME(name) constexpr char kName##name[] = "gl" #name;
ILVAR_RECORDED_GL(ILVAR_DEFINE_NAME)
#undef ILVAR_DEFINE_NAME

GLFunctionPointer HookedLookup(const char* name)
{
    // Checked before everything else, so a missing name is not found even if a wrapper or a fake
    // exists for it.
    if (gMissing.count(name) != 0)
        return nullptr;
    std::string text = name;
    if (text == "glGetString")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetString);
    if (text == "glGetIntegerv")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetIntegerv);
    if (text == "glGetProgramiv")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetProgramiv);
    if (text == "glGetActiveUniform")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetActiveUniform);
    if (text == "glGetUniformLocation")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetUniformLocation);
    if (text == "glBindAttribLocation")
        return reinterpret_cast<GLFunctionPointer>(&RecordBindAttribLocation);
    if (text == "glShaderSource")
        return reinterpret_cast<GLFunctionPointer>(&RecordShaderSource);
    if (text == "glDiscardFramebufferEXT")
        return reinterpret_cast<GLFunctionPointer>(&RecordDiscardFramebuffer);
    if (text == "glDrawBuffersNV")
        return reinterpret_cast<GLFunctionPointer>(&RecordDrawBuffers);
#define ILVAR_HOOK_UNIFORM(function, floats) \
    if (text == "gl" #function) \
        return reinterpret_cast<GLFunctionPointer>(&UniformRecorder<&GLES2Functions::function, kName##function, floats>::Call);
    ILVAR_HOOK_UNIFORM(Uniform1fv, 1)
    ILVAR_HOOK_UNIFORM(Uniform2fv, 2)
    ILVAR_HOOK_UNIFORM(Uniform3fv, 3)
    ILVAR_HOOK_UNIFORM(Uniform4fv, 4)
#undef ILVAR_HOOK_UNIFORM
    if (text == "glUniformMatrix3fv")
        return reinterpret_cast<GLFunctionPointer>(&UniformMatrixRecorder<&GLES2Functions::UniformMatrix3fv, kNameUniformMatrix3fv, 9>::Call);
    if (text == "glUniformMatrix4fv")
        return reinterpret_cast<GLFunctionPointer>(&UniformMatrixRecorder<&GLES2Functions::UniformMatrix4fv, kNameUniformMatrix4fv, 16>::Call);
// The wrapper is returned whether or not the driver has the function, so a non-null pointer says
// nothing about driver support while the hooks are in.
#define ILVAR_HOOK_ENTRY(function) \
    if (text == "gl" #function) \
        return reinterpret_cast<GLFunctionPointer>(&Recorder<&GLES2Functions::function, kName##function>::Call);
    ILVAR_RECORDED_GL(ILVAR_HOOK_ENTRY)
#undef ILVAR_HOOK_ENTRY
    if (GLFunctionPointer es1 = HookedLookupGLES1(name))
        return es1;
    // Functions without a wrapper work normally but leave no trace in the log.
    return DefaultGLProcAddressLookup(name);
}

// Loads gGL with the lookup in force, including the extension functions the context lists.
void LoadAll()
{
    LoadGLES2Functions();
    LoadGLES2ExtensionFunctions();
    ReloadGLES1FunctionsForHooks();
}
} // namespace

GLHooks::GLHooks()
{
    // The default lookup must be in force while gRealGL is filled. If wrappers were captured
    // instead, they would forward to themselves without end.
    SetGLProcAddressLookup(nullptr);
    LoadAll();
    gRealGL = gGL;
    CaptureRealGLES1Functions();
    // Starts with an empty log and recording off, so calls made before StartRecording are not
    // counted.
    gCalls.clear();
    gRecording = false;
    SetGLProcAddressLookup(&HookedLookup);
    Reload();
}

// Clears the fakes and the missing set as well, since they are file-level and would otherwise
// carry over into the next test.
GLHooks::~GLHooks()
{
    gRecording = false;
    gCalls.clear();
    gFakeStrings.clear();
    gFakeIntegers.clear();
    gMissing.clear();
    gFakeUniforms.clear();
    SetGLProcAddressLookup(nullptr);
    // The cached extension list may come from a faked string. It has to go before LoadAll, which
    // picks extension functions by that list.
    ResetGLExtensionCache();
    LoadAll();
}

void GLHooks::FakeString(GLenum name, const std::string& value)
{
    gFakeStrings[name] = value;
    // Without this the old list would stay in use. Extension pointers already in gGL change only
    // with the next Reload.
    if (name == GL_EXTENSIONS)
        ResetGLExtensionCache();
}

void GLHooks::FakeInteger(GLenum name, int value)
{
    gFakeIntegers[name] = value;
}

// Programs whose uniforms were listed before this call are not affected; the fake shows up in
// later queries.
void GLHooks::FakeActiveUniform(const std::string& name, int size, GLenum type, int location)
{
    gFakeUniforms.push_back({name, size, type, location});
}

// gGL keeps the pointers it already has, so this takes effect only at the next Reload. The same
// holds for ClearMissing.
void GLHooks::MakeMissing(const std::string& functionName)
{
    gMissing.insert(functionName);
}

void GLHooks::ClearMissing()
{
    gMissing.clear();
}

void GLHooks::Reload()
{
    LoadAll();
}

// Keeps what is already in the log; call Clear first to count from zero.
void GLHooks::StartRecording()
{
    gRecording = true;
}

void GLHooks::StopRecording()
{
    gRecording = false;
}

void GLHooks::Clear()
{
    gCalls.clear();
}

// Refers to the live log: later recorded calls extend it and Clear empties it. CallsTo returns
// copies, which stay as they are.
const std::vector<RecordedGLCall>& GLHooks::Calls() const
{
    return gCalls;
}

int GLHooks::Count(const std::string& name) const
{
    if (name.empty())
        return static_cast<int>(gCalls.size());
    int count = 0;
    for (const RecordedGLCall& call : gCalls)
        count += call.name == name;
    return count;
}

std::vector<RecordedGLCall> GLHooks::CallsTo(const std::string& name) const
{
    std::vector<RecordedGLCall> result;
    for (const RecordedGLCall& call : gCalls)
    {
        if (call.name == name)
            result.push_back(call);
    }
    return result;
}

// Meant for failure messages. Enums come out as decimal numbers, so enabling blending reads
// "glEnable(3042)".
std::string GLHooks::Describe() const
{
    std::ostringstream text;
    for (const RecordedGLCall& call : gCalls)
    {
        text << call.name << "(";
        for (size_t i = 0; i < call.args.size(); ++i)
            text << (i ? ", " : "") << call.args[i];
        text << ") ";
    }
    return text.str();
}

void GLES20DeviceTest::SetUp()
{
    if (!IsGLContextSupported())
        GTEST_SKIP() << "EGL cannot create a context on this machine";
    console = new ConsoleCapture();
    // Tests write to these globals directly, so each one starts from default values.
    gGraphicsCaps = GraphicsCaps();
    SetHostContextAPILevel(2);
    if (!InitializeGfxDevice())
    {
        // GoogleTest runs TearDown even after a skip in SetUp. The null pointer keeps the capture
        // from being deleted twice.
        delete console;
        console = nullptr;
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
    }
}

void GLES20DeviceTest::TearDown()
{
    ShutdownHostGfxDevice();
    SetHostContextAPILevel(0);
    gGraphicsCaps = GraphicsCaps();
    delete console;
    console = nullptr;
}

// The cast is unchecked and relies on SetUp having asked for API level 2.
GfxDeviceGLES20& GLES20DeviceTest::Device()
{
    return static_cast<GfxDeviceGLES20&>(GetGfxDevice());
}

std::vector<unsigned char> GLES20DeviceTest::ReadPixel(int x, int y)
{
    std::vector<unsigned char> pixel(4);
    // Goes through gGL, so with hooks recording it adds a glReadPixels entry to the log.
    gGL.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

void GLES20HookedDeviceTest::SetUp()
{
    GLES20DeviceTest::SetUp();
    // After a skip there is no context to load entry points from.
    if (!IsSkipped())
        hooks.reset(new GLHooks());
}

void GLES20HookedDeviceTest::TearDown()
{
    // The hooks' destructor reloads the real entry points, which needs the context still alive, so
    // it must run before the device shuts down.
    hooks.reset();
    GLES20DeviceTest::TearDown();
}

void GLES20DrawTest::SetUp()
{
    GLES20HookedDeviceTest::SetUp();
    if (!IsSkipped())
        InitializeQuorsel();
}

void GLES20DrawTest::TearDown()
{
    if (!IsSkipped())
    {
        // Must happen while the context exists, hence before the base class's TearDown.
        if (!textures.empty())
            gGL.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        textures.clear();
        CleanupQuorsel();
    }
    GLES20HookedDeviceTest::TearDown();
}

void GLES20DrawTest::BeginPlainFrame()
{
    BeginPlainFrameOn(Device());
}

void GLES20DrawTest::DrawQuad(float z)
{
    DrawFullViewportQuad(Device(), z);
}

unsigned GLES20DrawTest::MakeTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    GLuint name = 0;
    gGL.GenTextures(1, &name);
    gGL.BindTexture(GL_TEXTURE_2D, name);
    const unsigned char texels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minification filter uses mip levels. With only level 0 present the texture would
    // be incomplete and sample as black.
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGL.BindTexture(GL_TEXTURE_2D, 0);
    textures.push_back(name);
    // The device's record of unit 0 no longer matches the library.
    Device().InvalidateState();
    return name;
}

void GLES20DrawTest::SavePNG(const std::string& path)
{
    // 64 * 64 * 4 = 16384 bytes, the size WriteFramePNG reads.
    std::vector<unsigned char> pixels(64 * 64 * 4);
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    WriteFramePNG(path, pixels);
}

void BeginPlainFrameOn(GfxDevice& device)
{
    device.BeginFrame();
    device.SetViewport(0, 0, 64, 64);
    device.SetRasterState(device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));
    GfxDepthState depth;
    depth.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(depth));
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
}

void DrawFullViewportQuad(GfxDevice& device, float z)
{
    device.ImmediateBegin(kPrimitiveQuads);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Maps the 0 to 1 corners onto -1 to 1: (1, 0) becomes (1, -1). The quad fills the viewport as
    // long as the matrices in force leave positions unchanged. Texture coordinate and normal come
    // before the vertex they belong to.
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateNormal(0.0f, 0.0f, 1.0f);
        device.ImmediateVertex(corner[0] * 2.0f - 1.0f, corner[1] * 2.0f - 1.0f, z);
    }
    device.ImmediateEnd();
}

void WriteFramePNG(const std::string& path, const std::vector<unsigned char>& pixels)
{
    // libpng requires the opaque pointer to be null before first use, which the zero fill
    // provides.
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = 64;
    image.height = 64;
    image.format = PNG_FORMAT_RGBA;
    // Rows are bottom-up: a negative stride writes them top-down.
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), -64 * 4, nullptr);
}

namespace
{
GLContext* gTestContext = nullptr;
}

void GLContextTest::SetUp()
{
    if (!IsGLContextSupported() || (gTestContext = CreateGLContext(2)) == nullptr)
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
    // Loading entry points and reading the extension list both need a current context, and the
    // cache may still describe an earlier one.
    MakeGLContextCurrent(gTestContext);
    CreateGLMainSurface(gTestContext, 16, 16);
    ResetGLExtensionCache();
    LoadAll();
    gGraphicsCaps = GraphicsCaps();
}

void GLContextTest::TearDown()
{
    DestroyGLContext(gTestContext);
    gTestContext = nullptr;
    ResetGLExtensionCache();
    gGraphicsCaps = GraphicsCaps();
}
