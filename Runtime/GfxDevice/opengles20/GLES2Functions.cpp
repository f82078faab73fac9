/*
 * Fills the gGL table of entry points in two steps. LoadGLES2Functions resets the table and
 * resolves the core functions; LoadGLES2ExtensionFunctions then adds the optional ones, and has to
 * run again after each core load because the reset clears them.
 */
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"

#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

GLES2Functions gGL;

namespace
{
template <typename Function>
bool Load(Function& function, const char* name)
{
    function = reinterpret_cast<Function>(GetGLProcAddress(name));
    return function != nullptr;
}

template <typename Function>
void LoadIfListed(Function& function, const char* name, const char* extension)
{
    // The extension list is checked first because a lookup can return a non-null address for a
    // function the driver does not support.
    function = QueryGLExtension(extension) ? reinterpret_cast<Function>(GetGLProcAddress(name)) : nullptr;
}
} // namespace

GLFunctionPointer GetGLProcAddress(const char* name)
{
    return LookupGLProcAddress(name);
}

bool LoadGLES2Functions()
{
    gGL = GLES2Functions();
    SetGLStringQuery(nullptr);
    bool complete = true;
#define ILVAR_GLES2_LOAD(ret, name, params) \
    if (!Load(gGL.name, "gl" #name)) \
    { \
        ErrorString("OpenGL ES 2.0 entry point missing: gl" #name); \
        complete = false; \
    }
    // A missing function does not stop the loop, so one call logs each missing name.
    ILVAR_GLES2_CORE_FUNCTIONS(ILVAR_GLES2_LOAD)
#undef ILVAR_GLES2_LOAD
    return complete;
}

void LoadGLES2ExtensionFunctions()
{
    // Callers must test these pointers for null before use.
    LoadIfListed(gGL.MapBufferOES, "glMapBufferOES", "GL_OES_mapbuffer");
    LoadIfListed(gGL.UnmapBufferOES, "glUnmapBufferOES", "GL_OES_mapbuffer");
    LoadIfListed(gGL.GenVertexArraysOES, "glGenVertexArraysOES", "GL_OES_vertex_array_object");
    LoadIfListed(gGL.BindVertexArrayOES, "glBindVertexArrayOES", "GL_OES_vertex_array_object");
    LoadIfListed(gGL.DeleteVertexArraysOES, "glDeleteVertexArraysOES", "GL_OES_vertex_array_object");
    LoadIfListed(gGL.DiscardFramebufferEXT, "glDiscardFramebufferEXT", "GL_EXT_discard_framebuffer");
    LoadIfListed(gGL.DrawBuffersNV, "glDrawBuffersNV", "GL_NV_draw_buffers");
}
