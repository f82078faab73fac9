#pragma once
// GL contexts for the engine, in place of the platform's context kit. Nothing here exposes EGL or GL
// types: the graphics device includes the GL headers itself (Runtime/GfxDevice/opengles20).
//
// Headless (tests, CI, servers) the contexts live on EGL's surfaceless platform. An API level 2
// context renders into a framebuffer object made by CreateGLMainSurface; a level 1 context into a
// pbuffer of the same size (OpenGL ES 1.x has framebuffer objects only as an extension).
// All calls belong to the thread that makes the context current (the main thread in the player).

struct GLContext;

typedef void (*GLFunctionPointer)();
typedef GLFunctionPointer (*GLProcAddressLookup)(const char* name);

// The GL names of a main surface. `framebuffer` is 0 for a pbuffer surface.
struct GLMainSurface
{
    unsigned framebuffer = 0;
    unsigned colorRenderbuffer = 0;
    unsigned depthRenderbuffer = 0;
    int width = 0;
    int height = 0;
};

// True when EGL can give this process a display at all (cached after the first call).
bool IsGLContextSupported();

// Starts finding the display (loading the graphics driver) on a thread of its own, so that the
// caller can go on with work that needs no GL meanwhile; the first call here that needs the
// display waits for it. The same thread then makes an API level 2 context: the first
// CreateGLContext takes it when it asks for level 2 without a share group, and releases it
// otherwise. Does nothing once the display is being found or has been.
void PrepareGLContextSupport();
// True while the thread PrepareGLContextSupport started is still at work (it never waits).
bool IsPreparingGLContextSupport();

// Makes a context of exactly this OpenGL ES API level (1, 2 or 3), in the share group of
// `shareGroup` when that is not null. Null when the level cannot be had.
GLContext* CreateGLContext(int apiLevel, GLContext* shareGroup = nullptr);

// Tries API level 2, then 1. Null when neither can be had.
GLContext* CreateBestGLContext(GLContext* shareGroup = nullptr);

// Releases the context (and its main surface); it is made not current first when it is current.
void DestroyGLContext(GLContext* context);

// The API level the context was made for (1, 2 or 3).
int GetGLContextAPILevel(const GLContext* context);

// Makes the context current on the calling thread; null releases the current one.
bool MakeGLContextCurrent(GLContext* context);
GLContext* GetCurrentGLContext();

// Makes (or remakes, at a new size) the context's main surface: 8-bit RGBA colour and 24-bit
// depth with 8-bit stencil. The context must be current. Leaves the surface bound.
bool CreateGLMainSurface(GLContext* context, int width, int height);
const GLMainSurface& GetGLMainSurface(const GLContext* context);

// Binds the main surface as the render target (framebuffer 0 for a pbuffer surface).
void BindGLMainSurface(GLContext* context);

// Ends the frame: submits the commands for the main surface and counts the present.
void PresentGLContext(GLContext* context);
int GetGLContextPresentCount(const GLContext* context);

// True when a blank-separated list (of GL or EGL extensions) holds the name as a whole word: where
// it starts the list or follows a blank, and is followed by a blank or the end. A partial match
// does not stop the search.
bool HasExtensionWord(const char* list, const char* name);

// Entry-point lookup. The default looks the symbol up in the program's own image and then asks
// EGL. EGL may answer a dispatch stub even for a function the driver lacks, so callers look up an
// extension's functions only when the extension is listed. Tests install their own lookup (to
// record or fake GL calls); null restores the default.
GLFunctionPointer LookupGLProcAddress(const char* name);
GLFunctionPointer DefaultGLProcAddressLookup(const char* name);
void SetGLProcAddressLookup(GLProcAddressLookup lookup);
