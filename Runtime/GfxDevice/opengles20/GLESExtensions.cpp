#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"

#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"

#include <cstring>
#include <string>

namespace
{
bool gExtensionsFetched = false;
std::string gExtensions;
} // namespace

bool FindGLExtension(const char* list, const char* name)
{
    if (list == nullptr || name == nullptr || name[0] == '\0' || strchr(name, ' ') != nullptr)
        return false;
    size_t length = strlen(name);
    const char* start = list;
    for (;;)
    {
        const char* found = strstr(start, name);
        if (found == nullptr)
            return false;
        const char* end = found + length;
        if ((found == list || found[-1] == ' ') && (*end == ' ' || *end == '\0'))
            return true;
        start = end;
    }
}

bool QueryGLExtension(const char* name)
{
    if (!gExtensionsFetched)
    {
        const GLubyte* list = gGL.GetString != nullptr ? gGL.GetString(GL_EXTENSIONS) : nullptr;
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
