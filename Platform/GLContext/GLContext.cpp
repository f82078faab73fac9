#include "Platform/GLContext/GLContext.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>

#ifndef EGL_OPENGL_ES3_BIT_KHR
#define EGL_OPENGL_ES3_BIT_KHR 0x00000040
#endif

struct GLContext
{
    EGLContext context = EGL_NO_CONTEXT;
    EGLConfig config = nullptr;
    EGLSurface pbuffer = EGL_NO_SURFACE;
    int apiLevel = 0;
    GLMainSurface surface;
    int presentCount = 0;
};

namespace
{
// The one EGL display of the process, initialised on first use (or on the thread that
// PrepareGLContextSupport starts) and kept for the run.
std::once_flag gDisplayOnce;
EGLDisplay gDisplay = EGL_NO_DISPLAY;
// The EGL error of a failed initialisation, reported once by the first thread that asks for the
// display: the thread that finds it may not be one the log can be written from.
EGLint gDisplayError = EGL_SUCCESS;
std::once_flag gDisplayErrorOnce;

// The thread finding the display ahead of its first use; joined by the first call that waits for
// the display, or at exit.
struct PreparingThread
{
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> pending{false};
    // Set by the thread as its last step.
    std::atomic<bool> finished{false};
    bool started = false;

    ~PreparingThread() { Join(); }
    void Join()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (thread.joinable())
            thread.join();
        pending.store(false, std::memory_order_release);
    }
};
PreparingThread gPreparing;

thread_local GLContext* gCurrentContext = nullptr;

// The first context, made ahead on the preparing thread (API level 2, no share group); taken by
// the first CreateGLContext after the preparing thread is joined.
std::atomic<GLContext*> gPreparedContext{nullptr};

std::atomic<GLProcAddressLookup> gProcAddressLookup{nullptr};

bool HasClientExtension(const char* name)
{
    return HasExtensionWord(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), name);
}

void InitializeDisplay()
{
    EGLDisplay display = EGL_NO_DISPLAY;
    if (HasClientExtension("EGL_MESA_platform_surfaceless") && HasClientExtension("EGL_EXT_platform_base"))
    {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay != nullptr)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
    {
        gDisplayError = eglGetError();
        return;
    }
    gDisplay = display;
}

EGLDisplay GetDisplay()
{
    if (gPreparing.pending.load(std::memory_order_acquire))
        gPreparing.Join();
    std::call_once(gDisplayOnce, InitializeDisplay);
    if (gDisplay == EGL_NO_DISPLAY)
        std::call_once(gDisplayErrorOnce, [] { ErrorString(Format("EGL display could not be initialized (error 0x%x)", gDisplayError)); });
    return gDisplay;
}

EGLint RenderableTypeForLevel(int apiLevel)
{
    switch (apiLevel)
    {
    case 1: return EGL_OPENGL_ES_BIT;
    case 2: return EGL_OPENGL_ES2_BIT;
    case 3: return EGL_OPENGL_ES3_BIT_KHR;
    default: return 0;
    }
}

// A context of the level in the share group (EGL_NO_CONTEXT for none) on the display; null when
// the level cannot be had. Any thread: EGL contexts belong to no thread until made current.
GLContext* MakeContext(EGLDisplay display, int apiLevel, EGLContext share)
{
    EGLint renderable = RenderableTypeForLevel(apiLevel);
    if (display == EGL_NO_DISPLAY || renderable == 0)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_ES_API))
        return nullptr;

    const EGLint configAttributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, renderable,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return nullptr;

    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, apiLevel, EGL_NONE};
    EGLContext eglContext = eglCreateContext(display, config, share, contextAttributes);
    if (eglContext == EGL_NO_CONTEXT)
        return nullptr;

    GLContext* context = new GLContext();
    context->context = eglContext;
    context->config = config;
    context->apiLevel = apiLevel;
    return context;
}

// The driver sets up its shader compiler for a context at the context's first compile (some
// milliseconds, whether or not its shader cache already holds the text): done here for the context
// made ahead, on the thread that made it, so that the first program of the first scene compiles
// at its own cost. Nothing of it stays in the context.
void WarmShaderCompiler(EGLDisplay display, GLContext& context)
{
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context.context))
        return;
    const GLchar* text = "void main() { gl_Position = vec4(0.0); }\n";
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    if (shader != 0)
    {
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        glDeleteShader(shader);
    }
    // The errors it may have raised go with it (a bounded number: a lost context keeps one).
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i)
    {
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// A new thread starts on a processor the scheduler picks, often the one of the thread that made
// it; on a loaded machine it was seen left there, the two taking turns, for 20-30 ms of the
// driver's load while another processor the process may use stayed idle. The loading thread
// moves itself once to one of the other processors, then lets the scheduler place it again as it
// will: the threads the driver makes take their affinity from it.
void MoveOffProcessor(int processor)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (processor < 0 || processor >= CPU_SETSIZE || sched_getaffinity(0, sizeof(allowed), &allowed) != 0)
        return;
    cpu_set_t others = allowed;
    CPU_CLR(processor, &others);
    if (CPU_COUNT(&others) == 0 || sched_getcpu() != processor)
        return;
    if (sched_setaffinity(0, sizeof(others), &others) == 0)
        sched_setaffinity(0, sizeof(allowed), &allowed);
}

void DeleteFramebufferSurface(GLMainSurface& surface)
{
    if (surface.framebuffer != 0)
        glDeleteFramebuffers(1, &surface.framebuffer);
    if (surface.colorRenderbuffer != 0)
        glDeleteRenderbuffers(1, &surface.colorRenderbuffer);
    if (surface.depthRenderbuffer != 0)
        glDeleteRenderbuffers(1, &surface.depthRenderbuffer);
    surface = GLMainSurface();
}

} // namespace

bool HasExtensionWord(const char* list, const char* name)
{
    if (list == nullptr || name == nullptr || name[0] == '\0')
        return false;
    size_t length = strlen(name);
    for (const char* found = strstr(list, name); found != nullptr; found = strstr(found + length, name))
    {
        if ((found == list || found[-1] == ' ') && (found[length] == ' ' || found[length] == '\0'))
            return true;
    }
    return false;
}

void PrepareGLContextSupport()
{
    std::lock_guard<std::mutex> lock(gPreparing.mutex);
    if (gPreparing.started)
        return;
    gPreparing.started = true;
    const int startingProcessor = sched_getcpu();
    gPreparing.thread = std::thread([startingProcessor] {
        pthread_setname_np(pthread_self(), "IlvarGLDisplay");
        MoveOffProcessor(startingProcessor);
        std::call_once(gDisplayOnce, InitializeDisplay);
        if (gDisplay != EGL_NO_DISPLAY)
        {
            GLContext* context = MakeContext(gDisplay, 2, EGL_NO_CONTEXT);
            if (context != nullptr)
                WarmShaderCompiler(gDisplay, *context);
            gPreparedContext.store(context);
            eglReleaseThread();
        }
        gPreparing.finished.store(true, std::memory_order_release);
    });
    gPreparing.pending.store(true, std::memory_order_release);
}

bool IsPreparingGLContextSupport()
{
    return gPreparing.pending.load(std::memory_order_acquire) && !gPreparing.finished.load(std::memory_order_acquire);
}

bool IsGLContextSupported()
{
    return GetDisplay() != EGL_NO_DISPLAY;
}

GLContext* CreateGLContext(int apiLevel, GLContext* shareGroup)
{
    EGLDisplay display = GetDisplay();
    // The context made ahead serves the first request that asks for its level alone; any first
    // request takes it out of waiting, and one it does not serve releases it.
    if (GLContext* ahead = gPreparedContext.exchange(nullptr))
    {
        if (ahead->apiLevel == apiLevel && shareGroup == nullptr && eglBindAPI(EGL_OPENGL_ES_API))
            return ahead;
        eglDestroyContext(display, ahead->context);
        delete ahead;
    }
    return MakeContext(display, apiLevel, shareGroup != nullptr ? shareGroup->context : EGL_NO_CONTEXT);
}

GLContext* CreateBestGLContext(GLContext* shareGroup)
{
    if (GLContext* context = CreateGLContext(2, shareGroup))
        return context;
    return CreateGLContext(1, shareGroup);
}

void DestroyGLContext(GLContext* context)
{
    if (context == nullptr)
        return;
    GLContext* previous = gCurrentContext;
    if (context->surface.framebuffer != 0 && MakeGLContextCurrent(context))
        DeleteFramebufferSurface(context->surface);
    MakeGLContextCurrent(previous == context ? nullptr : previous);

    EGLDisplay display = GetDisplay();
    if (context->pbuffer != EGL_NO_SURFACE)
        eglDestroySurface(display, context->pbuffer);
    eglDestroyContext(display, context->context);
    delete context;
}

int GetGLContextAPILevel(const GLContext* context)
{
    return context != nullptr ? context->apiLevel : 0;
}

bool MakeGLContextCurrent(GLContext* context)
{
    EGLDisplay display = GetDisplay();
    if (display == EGL_NO_DISPLAY)
        return false;
    bool made;
    if (context == nullptr)
        made = eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else
    {
        // No surface for a framebuffer-object context (surfaceless), the pbuffer otherwise.
        made = eglMakeCurrent(display, context->pbuffer, context->pbuffer, context->context);
    }
    if (made)
        gCurrentContext = context;
    return made;
}

GLContext* GetCurrentGLContext()
{
    return gCurrentContext;
}

bool CreateGLMainSurface(GLContext* context, int width, int height)
{
    if (context == nullptr || width <= 0 || height <= 0 || gCurrentContext != context)
        return false;

    if (context->apiLevel == 1)
    {
        const EGLint attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
        EGLDisplay display = GetDisplay();
        EGLSurface pbuffer = eglCreatePbufferSurface(display, context->config, attributes);
        if (pbuffer == EGL_NO_SURFACE)
            return false;
        EGLSurface old = context->pbuffer;
        context->pbuffer = pbuffer;
        if (!MakeGLContextCurrent(context))
        {
            context->pbuffer = old;
            eglDestroySurface(display, pbuffer);
            return false;
        }
        if (old != EGL_NO_SURFACE)
            eglDestroySurface(display, old);
        context->surface = GLMainSurface();
        context->surface.width = width;
        context->surface.height = height;
        return true;
    }

    DeleteFramebufferSurface(context->surface);
    GLMainSurface& surface = context->surface;
    glGenRenderbuffers(1, &surface.colorRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface.colorRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, width, height);
    glGenRenderbuffers(1, &surface.depthRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, surface.depthRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);

    glGenFramebuffers(1, &surface.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface.colorRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface.depthRenderbuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface.depthRenderbuffer);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
    {
        ErrorString(Format("Main framebuffer is incomplete (status 0x%x)", status));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        DeleteFramebufferSurface(surface);
        return false;
    }
    surface.width = width;
    surface.height = height;
    return true;
}

const GLMainSurface& GetGLMainSurface(const GLContext* context)
{
    static const GLMainSurface none;
    return context != nullptr ? context->surface : none;
}

void BindGLMainSurface(GLContext* context)
{
    if (context != nullptr && context->apiLevel >= 2)
        glBindFramebuffer(GL_FRAMEBUFFER, context->surface.framebuffer);
}

void PresentGLContext(GLContext* context)
{
    if (context == nullptr || gCurrentContext != context)
        return;
    glFlush();
    if (context->pbuffer != EGL_NO_SURFACE)
        eglSwapBuffers(GetDisplay(), context->pbuffer);
    ++context->presentCount;
}

int GetGLContextPresentCount(const GLContext* context)
{
    return context != nullptr ? context->presentCount : 0;
}

GLFunctionPointer DefaultGLProcAddressLookup(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    // The program's own image, opened once, lazily bound and local, and kept for the run.
    static void* self = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    if (self != nullptr)
    {
        if (void* symbol = dlsym(self, name))
            return reinterpret_cast<GLFunctionPointer>(symbol);
    }
    return reinterpret_cast<GLFunctionPointer>(eglGetProcAddress(name));
}

GLFunctionPointer LookupGLProcAddress(const char* name)
{
    GLProcAddressLookup lookup = gProcAddressLookup.load();
    return lookup != nullptr ? lookup(name) : DefaultGLProcAddressLookup(name);
}

void SetGLProcAddressLookup(GLProcAddressLookup lookup)
{
    gProcAddressLookup.store(lookup);
}
