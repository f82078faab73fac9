#pragma once
// SDL2's entry points for the shell's window, events and audio devices. Internal to
// Platform/Shell. The library is opened on first use, not linked: a headless run (tests, CI,
// --headless) never needs it, and linking it would load its display, sound and bus libraries into
// every process at start. Any thread; the first call opens the library.

#include <SDL.h>
#include <SDL_syswm.h>

#define ILVAR_SHELL_SDL_FUNCTIONS(X) \
    X(SetHint)                       \
    X(GetError)                      \
    X(InitSubSystem)                 \
    X(QuitSubSystem)                 \
    X(GetCurrentVideoDriver)         \
    X(CreateWindow)                  \
    X(DestroyWindow)                 \
    X(GetWindowSize)                 \
    X(SetWindowSize)                 \
    X(GetWindowPosition)             \
    X(SetWindowPosition)             \
    X(SetWindowFullscreen)           \
    X(ShowWindow)                    \
    X(RaiseWindow)                   \
    X(GetWindowFlags)                \
    X(SetWindowInputFocus)           \
    X(GetDisplayUsableBounds)        \
    X(GetDisplayBounds)              \
    X(GetWindowDisplayIndex)         \
    X(PollEvent)                     \
    X(StartTextInput)                \
    X(StopTextInput)                 \
    X(GL_SetAttribute)               \
    X(GL_CreateContext)              \
    X(GL_DeleteContext)              \
    X(GL_MakeCurrent)                \
    X(GL_GetDrawableSize)            \
    X(GL_SetSwapInterval)            \
    X(GL_SwapWindow)                 \
    X(GetNumAudioDevices)            \
    X(GetAudioDeviceName)            \
    X(OpenAudioDevice)               \
    X(PauseAudioDevice)              \
    X(CloseAudioDevice)              \
    X(ShowMessageBox)                \
    X(GetWindowWMInfo)

struct ShellSDLFunctions
{
#define ILVAR_SHELL_SDL_MEMBER(name) decltype(&SDL_##name) name = nullptr;
    ILVAR_SHELL_SDL_FUNCTIONS(ILVAR_SHELL_SDL_MEMBER)
#undef ILVAR_SHELL_SDL_MEMBER
};

// The table, or null when the library or one of its functions could not be found.
const ShellSDLFunctions* ShellSDL();
// Why ShellSDL() answered null (empty while it has not).
const char* ShellSDLLoadError();
