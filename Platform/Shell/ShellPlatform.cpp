#include "Platform/Shell/ShellPlatform.h"

#include "Platform/GLContext/GLContext.h"
#include "Platform/Shell/ShellGLFunctions.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Platform/Shell/ShellPlatformInternal.h"
#include "Platform/Shell/ShellSDL.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

struct ShellGLContext
{
    GLContext* offscreen = nullptr;
    SDL_GLContext windowed = nullptr;
    int apiLevel = 0;
};

namespace
{
struct PlatformState
{
    bool open = false;
    SDL_Window* window = nullptr;
    std::vector<std::unique_ptr<ShellScreen>> screens;
    int nextScreenIdentifier = 0;
    ShellGLContext* current = nullptr;
    // The graphics driver is being loaded on a thread of its own.
    bool loadingGL = false;
};

PlatformState gPlatform;

// SDL's table, once a window exists (it was made through it).
const ShellSDLFunctions& WindowSDL()
{
    return *ShellSDL();
}

void UpdateWindowScreenSize()
{
    if (gPlatform.window == nullptr || gPlatform.screens.empty())
        return;
    int width = 0, height = 0, pixelsWide = 0, pixelsHigh = 0;
    WindowSDL().GetWindowSize(gPlatform.window, &width, &height);
    WindowSDL().GL_GetDrawableSize(gPlatform.window, &pixelsWide, &pixelsHigh);
    ShellScreen& screen = *gPlatform.screens.front();
    screen.width = static_cast<float>(width);
    screen.height = static_cast<float>(height);
    screen.scale = width > 0 && pixelsWide > 0 ? static_cast<float>(pixelsWide) / static_cast<float>(width) : 1.0f;
}

bool OpenWindow(const ShellPlatformOptions& options)
{
    const ShellSDLFunctions* sdl = ShellSDL();
    if (sdl == nullptr)
    {
        WarningString(Format("Could not open a window (%s): running offscreen", ShellSDLLoadError()));
        return false;
    }
    // One EGL for windows and offscreen contexts, so that GL entry points dispatch alike; the
    // mouse and touches are told apart here rather than synthesised from each other.
    sdl->SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    sdl->SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    sdl->SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    if (sdl->InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    {
        WarningString(Format("Could not open a window (%s): running offscreen", sdl->GetError()));
        return false;
    }
    sdl->GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    sdl->GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    sdl->GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    sdl->GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    sdl->GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    sdl->GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // The engine draws into framebuffer objects; the window's own buffer only receives the copy.
    sdl->GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    sdl->GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    gPlatform.window = sdl->CreateWindow(options.title != nullptr ? options.title : "", SDL_WINDOWPOS_UNDEFINED,
                                         SDL_WINDOWPOS_UNDEFINED, options.width, options.height,
                                         SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (gPlatform.window == nullptr)
    {
        WarningString(Format("Could not open a window (%s): running offscreen", sdl->GetError()));
        sdl->QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    return true;
}

ShellScreen* AddScreen(float width, float height, float scale, bool windowed)
{
    auto screen = std::make_unique<ShellScreen>();
    screen->identifier = gPlatform.nextScreenIdentifier++;
    screen->width = width;
    screen->height = height;
    screen->scale = scale > 0.0f ? scale : 1.0f;
    screen->windowed = windowed;
    gPlatform.screens.push_back(std::move(screen));
    return gPlatform.screens.back().get();
}
} // namespace

bool ShouldRunHeadless(bool headlessRequested)
{
    if (headlessRequested)
        return true;
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 == nullptr || x11[0] == '\0') && (wayland == nullptr || wayland[0] == '\0');
}

bool OpenShellPlatform(const ShellPlatformOptions& options)
{
    CloseShellPlatform();
    if (options.width <= 0 || options.height <= 0)
        return false;
    bool windowed = !options.headless && OpenWindow(options);
    if (!windowed && options.loadGLInBackground)
        PrepareGLContextSupport();
    else if (!windowed && !IsGLContextSupported())
        return false;
    gPlatform.open = true;
    gPlatform.loadingGL = !windowed && options.loadGLInBackground;
    AddScreen(static_cast<float>(options.width), static_cast<float>(options.height), options.scale, windowed);
    if (windowed)
    {
        WindowSDL().GL_SetSwapInterval(0);
        UpdateWindowScreenSize();
    }
    return true;
}

void CloseShellPlatform()
{
    if (!gPlatform.open)
        return;
    MakeShellGLContextCurrent(nullptr);
    // A run that ended before its first context still lets the driver finish loading, rather than
    // unloading it from under its own start-up at exit.
    if (gPlatform.loadingGL)
        IsGLContextSupported();
    gPlatform.screens.clear();
    if (gPlatform.window != nullptr)
    {
        WindowSDL().DestroyWindow(gPlatform.window);
        gPlatform.window = nullptr;
        WindowSDL().QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
    gPlatform = PlatformState();
}

bool IsShellPlatformOpen()
{
    return gPlatform.open;
}

bool IsShellWindowed()
{
    return gPlatform.window != nullptr;
}

ShellScreen* GetMainShellScreen()
{
    return gPlatform.screens.empty() ? nullptr : gPlatform.screens.front().get();
}

int GetShellScreenCount()
{
    return static_cast<int>(gPlatform.screens.size());
}

ShellScreen* GetShellScreen(int index)
{
    if (index < 0 || index >= GetShellScreenCount())
        return nullptr;
    return gPlatform.screens[static_cast<size_t>(index)].get();
}

ShellScreen* ConnectSimulatedScreen(int width, int height, float scale)
{
    if (!gPlatform.open || width <= 0 || height <= 0)
        return nullptr;
    ShellScreen* screen = AddScreen(static_cast<float>(width), static_cast<float>(height), scale, false);
    PostShellNotification(kShellScreenDidConnectNotification, screen);
    return screen;
}

void DisconnectSimulatedScreen(ShellScreen* screen)
{
    if (screen == nullptr || screen == GetMainShellScreen())
        return;
    auto found = std::find_if(gPlatform.screens.begin(), gPlatform.screens.end(),
                              [screen](const std::unique_ptr<ShellScreen>& entry) { return entry.get() == screen; });
    if (found == gPlatform.screens.end())
        return;
    PostShellNotification(kShellScreenDidDisconnectNotification, screen);
    // The handlers may have changed the list: look the screen up again.
    found = std::find_if(gPlatform.screens.begin(), gPlatform.screens.end(),
                         [screen](const std::unique_ptr<ShellScreen>& entry) { return entry.get() == screen; });
    if (found != gPlatform.screens.end())
        gPlatform.screens.erase(found);
}

void SetShellScreenSize(ShellScreen* screen, float width, float height, float scale)
{
    if (screen == nullptr || width <= 0.0f || height <= 0.0f)
        return;
    screen->width = width;
    screen->height = height;
    screen->scale = scale > 0.0f ? scale : 1.0f;
}

void UpdateShellWindowScreenSize()
{
    UpdateWindowScreenSize();
}

ShellGLContext* CreateShellGLContext(int apiLevel, ShellGLContext* share)
{
    if (!gPlatform.open || (apiLevel != 1 && apiLevel != 2))
        return nullptr;
    auto context = std::make_unique<ShellGLContext>();
    context->apiLevel = apiLevel;
    if (gPlatform.window != nullptr)
    {
        ShellGLContext* previous = gPlatform.current;
        const ShellSDLFunctions& sdl = WindowSDL();
        sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, apiLevel);
        sdl.GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share != nullptr ? 1 : 0);
        if (share != nullptr)
            MakeShellGLContextCurrent(share);
        context->windowed = sdl.GL_CreateContext(gPlatform.window);
        sdl.GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        // Creation made the new context current; leave the current one as it was.
        gPlatform.current = nullptr;
        MakeShellGLContextCurrent(previous);
        if (context->windowed == nullptr)
            return nullptr;
    }
    else
    {
        context->offscreen = CreateGLContext(apiLevel, share != nullptr ? share->offscreen : nullptr);
        if (context->offscreen == nullptr)
            return nullptr;
    }
    return context.release();
}

void DestroyShellGLContext(ShellGLContext* context)
{
    if (context == nullptr)
        return;
    if (gPlatform.current == context)
        MakeShellGLContextCurrent(nullptr);
    if (context->windowed != nullptr)
        WindowSDL().GL_DeleteContext(context->windowed);
    if (context->offscreen != nullptr)
        DestroyGLContext(context->offscreen);
    delete context;
}

bool MakeShellGLContextCurrent(ShellGLContext* context)
{
    bool made;
    if (context == nullptr)
    {
        made = gPlatform.window != nullptr ? WindowSDL().GL_MakeCurrent(gPlatform.window, nullptr) == 0 : MakeGLContextCurrent(nullptr);
    }
    else if (context->windowed != nullptr)
        made = gPlatform.window != nullptr && WindowSDL().GL_MakeCurrent(gPlatform.window, context->windowed) == 0;
    else
        made = MakeGLContextCurrent(context->offscreen);
    if (made)
        gPlatform.current = context;
    return made;
}

ShellGLContext* GetCurrentShellGLContext()
{
    return gPlatform.current;
}

int GetShellGLContextAPI(const ShellGLContext* context)
{
    return context != nullptr ? context->apiLevel : 0;
}

void PresentShellLayer(const ShellLayer& layer, unsigned framebuffer, int width, int height)
{
    const ShellGLFunctions& gl = ShellGL();
    if (layer.screen != nullptr && layer.screen->windowed && gPlatform.window != nullptr && gl.complete)
    {
        int windowWidth = 0, windowHeight = 0;
        WindowSDL().GL_GetDrawableSize(gPlatform.window, &windowWidth, &windowHeight);
        if (gl.BlitFramebuffer != nullptr)
        {
            gl.BindFramebuffer(ILVAR_GL_READ_FRAMEBUFFER, framebuffer);
            gl.BindFramebuffer(ILVAR_GL_DRAW_FRAMEBUFFER, 0);
            bool sameSize = windowWidth == width && windowHeight == height;
            gl.BlitFramebuffer(0, 0, width, height, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                               sameSize ? GL_NEAREST : GL_LINEAR);
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        }
        WindowSDL().GL_SwapWindow(gPlatform.window);
    }
    else if (gl.complete)
        gl.Flush();
    if (layer.screen != nullptr)
        ++layer.screen->presentCount;
}
