#pragma once
// Between the platform's files (not for use outside Platform/Shell).

#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellPlatform.h"

// Reads the window's size and scale into the main screen after a resize.
void UpdateShellWindowScreenSize();
// The window's size in points, and its drawable's in pixels (0 × 0 offscreen).
void GetShellWindowSize(int& width, int& height);
void GetShellWindowDrawableSize(int& width, int& height);
// From the termination signal's handler (async-signal-safe): ends the process showing a message
// box, when one is up, so that the box's caller returns and the stop is not held up by it.
void EndShellMessageBoxOnTermination();

#ifdef __FILE_NAME__
#define ILVAR_SHELL_SOURCE_FILE __FILE_NAME__
#else
#define ILVAR_SHELL_SOURCE_FILE __FILE__
#endif

// Every GL call of the shell reports its error with its own file and line.
#define GLES_CHK(call)                                      \
    do                                                      \
    {                                                       \
        call;                                               \
        ReportGLError(ILVAR_SHELL_SOURCE_FILE, __LINE__);   \
    } while (0)

// Makes a context current for a scope when another one is current, and puts the previous one
// back at the end when it differs.
class ContextSwitchScope
{
public:
    explicit ContextSwitchScope(ShellGLContext* context) : m_Previous(GetCurrentShellGLContext())
    {
        if (context != nullptr && context != m_Previous)
            m_Ok = MakeShellGLContextCurrent(context);
        else
            m_Ok = context != nullptr;
    }
    ~ContextSwitchScope()
    {
        if (GetCurrentShellGLContext() != m_Previous)
            MakeShellGLContextCurrent(m_Previous);
    }
    ContextSwitchScope(const ContextSwitchScope&) = delete;
    ContextSwitchScope& operator=(const ContextSwitchScope&) = delete;
    bool Ok() const { return m_Ok; }

private:
    ShellGLContext* m_Previous;
    bool m_Ok = false;
};
