/*
 * Fills one table of GL function pointers per API level and hands out the one that fits the
 * current shell context. ShellGL picks the level, and LoadTable looks the names up: the required
 * list first, then the ES 2.0 program functions, then optional ones guarded by extension or
 * version. A flag per level stops a table from being filled again until ReloadShellGLFunctions
 * clears the flags.
 */
#include "Platform/Shell/ShellGLFunctions.h"

#include "Platform/GLContext/GLContext.h"
#include "Platform/Shell/ShellPlatform.h"

#include <cstring>

namespace
{
// One table per API level 1..3; index 0 unused.
ShellGLFunctions gTables[4];
bool gLoaded[4] = {};

template <typename T>
void Load(T& slot, const char* name)
{
    slot = reinterpret_cast<T>(LookupGLProcAddress(name));
}

const char* ExtensionString(const ShellGLFunctions& gl)
{
    const GLubyte* text = gl.GetString != nullptr ? gl.GetString(GL_EXTENSIONS) : nullptr;
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

void LoadTable(ShellGLFunctions& gl, int apiLevel)
{
    gl = ShellGLFunctions();
    gl.apiLevel = apiLevel;
    bool complete = true;
// Level 1 takes the es1 name (glGenFramebuffersOES), other levels the plain one
// (glGenFramebuffers). A single null leaves complete false.
#define ILVAR_SHELL_GL_LOAD(ret, name, params, es1)                     \
    Load(gl.name, apiLevel == 1 ? es1 : "gl" #name);                    \
    complete = complete && gl.name != nullptr;
    ILVAR_SHELL_GL_FUNCTIONS(ILVAR_SHELL_GL_LOAD)
#undef ILVAR_SHELL_GL_LOAD
    gl.complete = complete;
    // The optional part below calls GetString, which a complete table is sure to have.
    if (!complete)
        return;

    if (apiLevel >= 2)
    {
        bool programs = true;
#define ILVAR_SHELL_GL2_LOAD(ret, name, params) \
    Load(gl.name, "gl" #name);                  \
    programs = programs && gl.name != nullptr;
        ILVAR_SHELL_GL2_FUNCTIONS(ILVAR_SHELL_GL2_LOAD)
#undef ILVAR_SHELL_GL2_LOAD
        gl.programs = programs;
    }

    // Extension entry points only when listed: the lookup may answer stubs for anything.
    const char* extensions = ExtensionString(gl);
    if (HasExtensionWord(extensions, "GL_APPLE_framebuffer_multisample"))
    {
        Load(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisampleAPPLE");
        Load(gl.ResolveMultisampleFramebufferAPPLE, "glResolveMultisampleFramebufferAPPLE");
    }
    if (HasExtensionWord(extensions, "GL_EXT_discard_framebuffer"))
        Load(gl.DiscardFramebufferEXT, "glDiscardFramebufferEXT");

    // OpenGL ES 3.0 and later have multisample renderbuffers and framebuffer blits in core.
    const GLubyte* version = gl.GetString(GL_VERSION);
    // "OpenGL ES 3.2" gives 3; "OpenGL ES-CM 1.1" lacks the prefix and stays 0.
    int major = 0;
    if (version != nullptr)
    {
        const char* text = reinterpret_cast<const char*>(version);
        const char* prefix = "OpenGL ES ";
        if (strncmp(text, prefix, strlen(prefix)) == 0)
            major = text[strlen(prefix)] - '0';
    }
    if (apiLevel >= 2 && major >= 3)
    {
        // Keeps the APPLE entry point if the extension already supplied one.
        if (gl.RenderbufferStorageMultisample == nullptr)
            Load(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
        Load(gl.BlitFramebuffer, "glBlitFramebuffer");
    }
}
} // namespace

const ShellGLFunctions& ShellGL()
{
    int level = GetShellGLContextAPI(GetCurrentShellGLContext());
    // No current context gives 0, which lands on level 2.
    if (level < 1 || level > 3)
        level = 2;
    if (!gLoaded[level])
    {
        LoadTable(gTables[level], level);
        // A table is only final once a context answered its strings.
        gLoaded[level] = gTables[level].GetString != nullptr && gTables[level].GetString(GL_VERSION) != nullptr;
    }
    return gTables[level];
}

void ReloadShellGLFunctions()
{
    // The tables keep their old pointers until the next ShellGL call refills them in place, so a
    // reference held from before sees the change.
    for (bool& loaded : gLoaded)
        loaded = false;
}
