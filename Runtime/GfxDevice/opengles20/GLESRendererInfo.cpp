/*
 * Records in gGraphicsCaps what the current context reports about its renderer and prints it to
 * the console. The strings come through QueryGLString, the driver version is cut out of the
 * GL_VERSION text, and the video memory figure is derived from physical memory, not asked of GL.
 */
#include "Runtime/GfxDevice/opengles20/GLESRendererInfo.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cctype>
#include <cstring>

namespace
{
// A missing string becomes "<unknown>"; it has no blank, so the version parser then answers "n/a".
std::string GLString(GLenum name)
{
    const GLubyte* text = QueryGLString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "<unknown>";
}

bool WordStartsWith(const std::string& word, const char* prefix)
{
    return word.compare(0, strlen(prefix), prefix) == 0;
}
} // namespace

// Splits at single blanks: "OpenGL ES 3.0 build 12" gives "build 12", while "OpenGL ES 3.0" has no
// third blank and gives "n/a". Two blanks in a row among the first three words make an empty word,
// which fails the checks below.
std::string GetDriverVersionFromVersionString(const char* version)
{
    const std::string notAvailable = "n/a";
    if (version == nullptr)
        return notAvailable;
    std::string text = version;
    // The first three words and where the fourth starts.
    std::string words[3];
    size_t position = 0;
    for (std::string& word : words)
    {
        size_t blank = text.find(' ', position);
        if (blank == std::string::npos)
            return notAvailable;
        word = text.substr(position, blank - position);
        position = blank + 1;
    }
    if (position >= text.size())
        return notAvailable;
    if (!WordStartsWith(words[0], "OpenGL") || !WordStartsWith(words[1], "ES") ||
        !isdigit(static_cast<unsigned char>(words[2].empty() ? ' ' : words[2][0])))
        return notAvailable;
    return text.substr(position);
}

// Doubles from 1 until the size is reached: 3000 goes to 4096 and gives 1024. Zero or a negative
// size stays at 1 and gives 0.25.
float GetVideoMemoryMBFromPhysicalMemory(int physicalMemoryMB)
{
    unsigned long long rounded = 1;
    while (rounded < static_cast<unsigned long long>(physicalMemoryMB > 0 ? physicalMemoryMB : 0))
        rounded <<= 1;
    return static_cast<float>(rounded) / 4.0f;
}

void FillGLESRendererInformation()
{
    gGraphicsCaps.vendorID = 0;
    gGraphicsCaps.rendererID = 0;
    gGraphicsCaps.rendererString = GLString(GL_RENDERER);
    gGraphicsCaps.vendorString = GLString(GL_VENDOR);
    gGraphicsCaps.driverString = GLString(GL_VERSION);
    gGraphicsCaps.driverVersionString = GetDriverVersionFromVersionString(gGraphicsCaps.driverString.c_str());
    gGraphicsCaps.versionString = gGraphicsCaps.driverString;

    ConsolePrintf("Renderer: %s\n", gGraphicsCaps.rendererString.c_str());
    ConsolePrintf("Vendor:   %s\n", gGraphicsCaps.vendorString.c_str());
    ConsolePrintf("Version:  %s\n", gGraphicsCaps.driverString.c_str());
    const GLubyte* extensions = QueryGLString(GL_EXTENSIONS);
    if (extensions != nullptr)
        PrintLongText(reinterpret_cast<const char*>(extensions));
    else
        ConsolePrintf("glGetString(GL_EXTENSIONS) - failure\n");

    gGraphicsCaps.videoMemoryMB = GetVideoMemoryMBFromPhysicalMemory(GetPhysicalMemoryMB());
}
