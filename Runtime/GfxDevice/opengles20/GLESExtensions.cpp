/*
 * Answers extension queries from the GL_EXTENSIONS string of the current context, which is fetched
 * through a replaceable query function and kept until ResetGLExtensionCache. A failed fetch is
 * kept as well, as an empty list.
 */
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"

#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"

#include <cstring>
#include <string>

namespace
{
bool gExtensionsFetched = false;
std::string gExtensions;
GLStringQuery gStringQuery = nullptr;
} // namespace

void SetGLStringQuery(GLStringQuery query)
{
    gStringQuery = query;
}

const unsigned char* QueryGLString(unsigned name)
{
    if (gStringQuery != nullptr)
        return gStringQuery(name);
    return gGL.GetString != nullptr ? gGL.GetString(name) : nullptr;
}

bool FindGLExtension(const char* list, const char* name)
{
    // A name with a blank could otherwise match across two neighbouring entries of the
    // blank-separated list.
    if (name == nullptr || strchr(name, ' ') != nullptr)
        return false;
    return HasExtensionWord(list, name);
}

bool QueryGLExtension(const char* name)
{
    if (!gExtensionsFetched)
    {
        const GLubyte* list = QueryGLString(GL_EXTENSIONS);
        gExtensions = list != nullptr ? reinterpret_cast<const char*>(list) : "";
        gExtensionsFetched = true;
    }
    return FindGLExtension(gExtensions.c_str(), name);
}

void ResetGLExtensionCache()
{
    gExtensionsFetched = false;
    gExtensions.clear();
}
