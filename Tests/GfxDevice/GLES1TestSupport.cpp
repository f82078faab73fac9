/*
 * Records OpenGL ES 1.1 calls with their arguments and forwards them to the library, and runs the
 * fixture that gives each test a level 1 device. The lookup hands out wrappers; a wrapper notes
 * the call and then goes through the table of real functions. That table has to be captured while
 * the plain lookup is in force and before `gGLES1` is reloaded with wrappers, or a wrapper would
 * end up calling itself. The fixture creates the device first and installs the hooks on top, and
 * takes them down in the opposite order.
 */
#include "Tests/GfxDevice/GLES1TestSupport.h"

#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/Shaders/QuorselGlobals.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace
{
// Copy of the function table made before the hooks apply. Its entries are null until a capture
// with a level 1 context current.
GLES1Functions gRealGLES1;

template <typename T>
double Widen(T value)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<double>(reinterpret_cast<uintptr_t>(value));
    else
        return static_cast<double>(value);
}

// Only declared: `Signature` takes the type of the table entry, and the specialisation below
// splits it into result and arguments. A wrapper therefore has exactly the signature of the
// function it replaces.
template <auto Member, const char* Name, typename Signature = std::remove_reference_t<decltype(gRealGLES1.*Member)>>
struct Recorder;

template <auto Member, const char* Name, typename R, typename... A>
struct Recorder<Member, Name, R (*)(A...)>
{
    static R Call(A... args)
    {
        // Noted before the null check, so a call to an entry the library lacks is still logged; it
        // then returns a zero value, or nothing for a void function.
        NoteGLCall(Name, {Widen(args)...});
        auto real = gRealGLES1.*Member;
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

// Vector parameters are recorded by value: the enums first, then the floats.
std::vector<double> WithFloats(std::vector<double> args, const GLfloat* values, int count)
{
    // A null `values` leaves just the enums in the record.
    for (int i = 0; values != nullptr && i < count; ++i)
        args.push_back(values[i]);
    return args;
}

void RecordLightfv(GLenum light, GLenum name, const GLfloat* values)
{
    // A spot direction has three floats; reading a fourth would run past the caller's array.
    NoteGLCall("glLightfv", WithFloats({double(light), double(name)}, values, name == GL_SPOT_DIRECTION ? 3 : 4));
    gRealGLES1.Lightfv(light, name, values);
}

void RecordMaterialfv(GLenum face, GLenum name, const GLfloat* values)
{
    NoteGLCall("glMaterialfv", WithFloats({double(face), double(name)}, values, 4));
    gRealGLES1.Materialfv(face, name, values);
}

void RecordLoadMatrixf(const GLfloat* values)
{
    NoteGLCall("glLoadMatrixf", WithFloats({}, values, 16));
    gRealGLES1.LoadMatrixf(values);
}

void RecordTexEnvfv(GLenum target, GLenum name, const GLfloat* values)
{
    NoteGLCall("glTexEnvfv", WithFloats({double(target), double(name)}, values, 4));
    gRealGLES1.TexEnvfv(target, name, values);
}

void RecordFogfv(GLenum name, const GLfloat* values)
{
    NoteGLCall("glFogfv", WithFloats({double(name)}, values, 4));
    gRealGLES1.Fogfv(name, values);
}

void RecordLightModelfv(GLenum name, const GLfloat* values)
{
    NoteGLCall("glLightModelfv", WithFloats({double(name)}, values, 4));
    gRealGLES1.LightModelfv(name, values);
}

// Each name is used twice, for a name constant and for a branch in the lookup, so it must be both
// a member of `GLES1Functions` and the GL name without "gl". Functions taking float vectors have
// their own wrappers above, because `Recorder` would log the address instead of the values.
#define ILVAR_RECORDED_GLES1(X) \
    X(AlphaFunc) X(BlendFunc) X(ClientActiveTexture) X(Color4f) X(ColorPointer) X(DisableClientState) X(EnableClientState) \
    X(Fogf) X(Fogx) X(Hint) X(LightModelf) X(Lightf) X(LoadIdentity) X(Materialf) X(MatrixMode) X(NormalPointer) \
    X(TexCoordPointer) X(TexEnvf) X(TexEnvi) X(VertexPointer) X(BindFramebufferOES) X(BindRenderbufferOES) \
    X(FramebufferTexture2DOES) X(FramebufferRenderbufferOES) X(GenerateMipmapOES) X(GenFramebuffersOES) \
    X(GenRenderbuffersOES) X(RenderbufferStorageOES) X(DeleteRenderbuffersOES) X(CheckFramebufferStatusOES)

// A string literal cannot be a template argument, but an array with static storage can. `Fogf`
// gives `kNameFogf` holding "glFogf".
#define ILVAR_DEFINE_NAME(name) constexpr char kName##name[] = "gl" #name;
ILVAR_RECORDED_GLES1(ILVAR_DEFINE_NAME)
#undef ILVAR_DEFINE_NAME

bool IsLevel1Current()
{
    return GetGLContextAPILevel(GetCurrentGLContext()) == 1;
}
} // namespace

GLFunctionPointer HookedLookupGLES1(const char* name)
{
    // `name` must not be null, since a string is built from it.
    const std::string text = name;
    if (text == "glLightfv")
        return reinterpret_cast<GLFunctionPointer>(&RecordLightfv);
    if (text == "glMaterialfv")
        return reinterpret_cast<GLFunctionPointer>(&RecordMaterialfv);
    if (text == "glLoadMatrixf")
        return reinterpret_cast<GLFunctionPointer>(&RecordLoadMatrixf);
    if (text == "glTexEnvfv")
        return reinterpret_cast<GLFunctionPointer>(&RecordTexEnvfv);
    if (text == "glFogfv")
        return reinterpret_cast<GLFunctionPointer>(&RecordFogfv);
    if (text == "glLightModelfv")
        return reinterpret_cast<GLFunctionPointer>(&RecordLightModelfv);
#define ILVAR_HOOK_ENTRY(function) \
    if (text == "gl" #function) \
        return reinterpret_cast<GLFunctionPointer>(&Recorder<&GLES1Functions::function, kName##function>::Call);
    // For `Fogf` this expands to a comparison with "glFogf" that returns the `Call` of its own
    // `Recorder`.
    ILVAR_RECORDED_GLES1(ILVAR_HOOK_ENTRY)
#undef ILVAR_HOOK_ENTRY
    return nullptr;
}

void CaptureRealGLES1Functions()
{
    if (!IsLevel1Current())
        return;
    LoadGLES1Functions();
    LoadGLES1ExtensionFunctions();
    // Copied after both loads, so the extension functions are in the copy as well.
    gRealGLES1 = gGLES1;
}

void ReloadGLES1FunctionsForHooks()
{
    if (!IsLevel1Current())
        return;
    LoadGLES1Functions();
    LoadGLES1ExtensionFunctions();
}

void GLES1DeviceTest::SetUp()
{
    if (!IsGLContextSupported())
        GTEST_SKIP() << "EGL cannot create a context on this machine";
    // A non-null `console` also tells `TearDown` that the setup went through; the failure path
    // below sets it back to null.
    console = new ConsoleCapture();
    gGraphicsCaps = GraphicsCaps();
    // Has to come before the device is created, which needs a level 1 context.
    SetHostContextAPILevel(1);
    if (!InitializeGfxDevice())
    {
        delete console;
        console = nullptr;
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 1.1 context on this machine";
    }
    // Needs the device's context to be current: without level 1, the capture and the reload return
    // without doing anything.
    hooks.reset(new GLHooks());
    InitializeQuorsel();
}

void GLES1DeviceTest::TearDown()
{
    if (console == nullptr)
        return;
    // The names belong to the device's context, so they are deleted before it shuts down.
    if (!textures.empty())
        gGLES1.DeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    textures.clear();
    CleanupQuorsel();
    hooks.reset();
    ShutdownHostGfxDevice();
    SetHostContextAPILevel(0);
    gGraphicsCaps = GraphicsCaps();
    gTextureStageCaching = false;
    delete console;
    console = nullptr;
}

GfxDeviceGLES& GLES1DeviceTest::Device()
{
    // The unchecked cast relies on `SetUp` having asked for level 1.
    return static_cast<GfxDeviceGLES&>(GetGfxDevice());
}

std::vector<unsigned char> GLES1DeviceTest::ReadPixel(int x, int y)
{
    std::vector<unsigned char> pixel(4);
    gGLES1.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

void GLES1DeviceTest::BeginPlainFrame()
{
    BeginPlainFrameOn(Device());
}

void GLES1DeviceTest::DrawQuad(float z)
{
    DrawFullViewportQuad(Device(), z);
}

unsigned GLES1DeviceTest::MakeTexture(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
{
    GLuint name = 0;
    gGLES1.GenTextures(1, &name);
    gGLES1.BindTexture(GL_TEXTURE_2D, name);
    const unsigned char texels[16] = {r, g, b, a, r, g, b, a, r, g, b, a, r, g, b, a};
    gGLES1.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // The default minifying filter reads mipmaps. With only level 0 uploaded the texture would be
    // incomplete and would not be sampled.
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gGLES1.BindTexture(GL_TEXTURE_2D, 0);
    textures.push_back(name);
    // The device's record of unit 0 no longer matches the library.
    Device().InvalidateState();
    return name;
}

void GLES1DeviceTest::SavePNG(const std::string& name)
{
    const char* directory = getenv("ILVAR_TEST_PNG_DIR");
    if (directory == nullptr)
        return;
    // 64 * 64 pixels of 4 bytes, 16384 bytes in all.
    std::vector<unsigned char> pixels(64 * 64 * 4);
    gGLES1.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    WriteFramePNG(std::string(directory) + "/" + name, pixels);
}
