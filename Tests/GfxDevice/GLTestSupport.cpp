#include "Tests/GfxDevice/GLTestSupport.h"

#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <type_traits>

namespace
{
// The entry points as the default lookup gives them, for the wrappers to call through.
GLES2Functions gRealGL;
bool gRecording = false;
std::vector<RecordedGLCall> gCalls;
std::map<GLenum, std::string> gFakeStrings;
std::map<GLenum, int> gFakeIntegers;
std::set<std::string> gMissing;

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
        gCalls.push_back({name, std::move(args)});
}

template <auto Member, const char* Name, typename Signature = std::remove_reference_t<decltype(gRealGL.*Member)>>
struct Recorder;

template <auto Member, const char* Name, typename R, typename... A>
struct Recorder<Member, Name, R (*)(A...)>
{
    static R Call(A... args)
    {
        Note(Name, {Widen(args)...});
        auto real = gRealGL.*Member;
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

#define ILVAR_RECORDED_GL(X) \
    X(ActiveTexture) X(BindBuffer) X(BindFramebuffer) X(BindTexture) X(BlendEquationSeparate) X(BlendFuncSeparate) \
    X(BufferData) X(BufferSubData) X(Clear) X(ClearColor) X(ClearDepthf) X(ClearStencil) X(ColorMask) X(CullFace) \
    X(DeleteBuffers) X(DepthFunc) X(DepthMask) X(Disable) X(DisableVertexAttribArray) X(DrawArrays) X(DrawElements) \
    X(Enable) X(EnableVertexAttribArray) X(FrontFace) X(GenBuffers) X(GenFramebuffers) X(PolygonOffset) X(Scissor) \
    X(StencilFunc) X(StencilFuncSeparate) X(StencilMask) X(StencilOp) X(StencilOpSeparate) X(TexParameterf) \
    X(TexParameteri) X(VertexAttribPointer) X(Viewport) X(MapBufferOES) X(UnmapBufferOES) X(GenVertexArraysOES) \
    X(BindVertexArrayOES) X(AlphaFuncQCOM)

#define ILVAR_DEFINE_NAME(name) constexpr char kName##name[] = "gl" #name;
ILVAR_RECORDED_GL(ILVAR_DEFINE_NAME)
#undef ILVAR_DEFINE_NAME

GLFunctionPointer HookedLookup(const char* name)
{
    if (gMissing.count(name) != 0)
        return nullptr;
    std::string text = name;
    if (text == "glGetString")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetString);
    if (text == "glGetIntegerv")
        return reinterpret_cast<GLFunctionPointer>(&FakeGetIntegerv);
#define ILVAR_HOOK_ENTRY(function) \
    if (text == "gl" #function) \
        return reinterpret_cast<GLFunctionPointer>(&Recorder<&GLES2Functions::function, kName##function>::Call);
    ILVAR_RECORDED_GL(ILVAR_HOOK_ENTRY)
#undef ILVAR_HOOK_ENTRY
    return DefaultGLProcAddressLookup(name);
}

// Loads gGL with the lookup in force, including the extension functions the context lists.
void LoadAll()
{
    LoadGLES2Functions();
    LoadGLES2ExtensionFunctions();
}
} // namespace

ConsoleCapture::ConsoleCapture() : stream(open_memstream(&buffer, &size))
{
    SetConsoleOutputStreamForTests(stream);
}

ConsoleCapture::~ConsoleCapture()
{
    SetConsoleOutputStreamForTests(nullptr);
    fclose(stream);
    free(buffer);
}

std::string ConsoleCapture::Text()
{
    fflush(stream);
    return std::string(buffer, size);
}

GLHooks::GLHooks()
{
    SetGLProcAddressLookup(nullptr);
    LoadAll();
    gRealGL = gGL;
    gCalls.clear();
    gRecording = false;
    SetGLProcAddressLookup(&HookedLookup);
    Reload();
}

GLHooks::~GLHooks()
{
    gRecording = false;
    gCalls.clear();
    gFakeStrings.clear();
    gFakeIntegers.clear();
    gMissing.clear();
    SetGLProcAddressLookup(nullptr);
    ResetGLExtensionCache();
    LoadAll();
}

void GLHooks::FakeString(GLenum name, const std::string& value)
{
    gFakeStrings[name] = value;
    if (name == GL_EXTENSIONS)
        ResetGLExtensionCache();
}

void GLHooks::FakeInteger(GLenum name, int value)
{
    gFakeIntegers[name] = value;
}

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
    gGraphicsCaps = GraphicsCaps();
    SetHostContextAPILevel(2);
    if (!InitializeGfxDevice())
    {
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

GfxDeviceGLES20& GLES20DeviceTest::Device()
{
    return static_cast<GfxDeviceGLES20&>(GetGfxDevice());
}

std::vector<unsigned char> GLES20DeviceTest::ReadPixel(int x, int y)
{
    std::vector<unsigned char> pixel(4);
    gGL.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

void GLES20HookedDeviceTest::SetUp()
{
    GLES20DeviceTest::SetUp();
    if (!IsSkipped())
        hooks.reset(new GLHooks());
}

void GLES20HookedDeviceTest::TearDown()
{
    hooks.reset();
    GLES20DeviceTest::TearDown();
}

namespace
{
GLContext* gTestContext = nullptr;
}

void GLContextTest::SetUp()
{
    if (!IsGLContextSupported() || (gTestContext = CreateGLContext(2)) == nullptr)
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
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
