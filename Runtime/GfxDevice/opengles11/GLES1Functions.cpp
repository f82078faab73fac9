/*
 * Fills the gGLES1 table with GL function addresses in two steps. LoadGLES1Functions clears the
 * table, loads the core entries and installs the string query; LoadGLES1ExtensionFunctions must
 * follow it, since its extension checks depend on that query and a later clear would wipe its
 * pointers.
 */
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"

#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/Utilities/LogAssert.h"

GLES1Functions gGLES1;

namespace
{
template <typename Function>
bool Load(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(LookupGLProcAddress(name));
    return function != nullptr;
}

template <typename Function>
void LoadIfListed(Function& function, const char* name, const char* extension)
{
    // An unlisted extension leaves its pointer null, so callers can test the pointer before they
    // use the extension.
    function = QueryGLExtension(extension) ? reinterpret_cast<Function>(LookupGLProcAddress(name)) : nullptr;
}

const unsigned char* GetStringThroughTable(unsigned name)
{
    // The query is installed even when loading was incomplete, so GetString itself may be null
    // here.
    return gGLES1.GetString != nullptr ? gGLES1.GetString(name) : nullptr;
}
} // namespace

bool LoadGLES1Functions()
{
    // Starting from an empty table also drops extension pointers left from an earlier load.
    gGLES1 = GLES1Functions();
    bool complete = true;
// Loading goes on after a missing function, so one run logs all the missing names before the
// answer is false.
#define ILVAR_GLES1_LOAD(ret, name, params) \
    if (!Load(gGLES1.name, "gl" #name)) \
    { \
        ErrorString("OpenGL ES 1.1 entry point missing: gl" #name); \
        complete = false; \
    }
    ILVAR_GLES1_CORE_FUNCTIONS(ILVAR_GLES1_LOAD)
#undef ILVAR_GLES1_LOAD
    SetGLStringQuery(&GetStringThroughTable);
    return complete;
}

void LoadGLES1ExtensionFunctions()
{
    const char* fbo = "GL_OES_framebuffer_object";
    LoadIfListed(gGLES1.BindFramebufferOES, "glBindFramebufferOES", fbo);
    LoadIfListed(gGLES1.BindRenderbufferOES, "glBindRenderbufferOES", fbo);
    LoadIfListed(gGLES1.CheckFramebufferStatusOES, "glCheckFramebufferStatusOES", fbo);
    LoadIfListed(gGLES1.DeleteFramebuffersOES, "glDeleteFramebuffersOES", fbo);
    LoadIfListed(gGLES1.DeleteRenderbuffersOES, "glDeleteRenderbuffersOES", fbo);
    LoadIfListed(gGLES1.FramebufferRenderbufferOES, "glFramebufferRenderbufferOES", fbo);
    LoadIfListed(gGLES1.FramebufferTexture2DOES, "glFramebufferTexture2DOES", fbo);
    LoadIfListed(gGLES1.GenFramebuffersOES, "glGenFramebuffersOES", fbo);
    LoadIfListed(gGLES1.GenRenderbuffersOES, "glGenRenderbuffersOES", fbo);
    LoadIfListed(gGLES1.GenerateMipmapOES, "glGenerateMipmapOES", fbo);
    LoadIfListed(gGLES1.GetFramebufferAttachmentParameterivOES, "glGetFramebufferAttachmentParameterivOES", fbo);
    LoadIfListed(gGLES1.RenderbufferStorageOES, "glRenderbufferStorageOES", fbo);
    const char* vao = "GL_OES_vertex_array_object";
    LoadIfListed(gGLES1.GenVertexArraysOES, "glGenVertexArraysOES", vao);
    LoadIfListed(gGLES1.BindVertexArrayOES, "glBindVertexArrayOES", vao);
    LoadIfListed(gGLES1.DeleteVertexArraysOES, "glDeleteVertexArraysOES", vao);
}
