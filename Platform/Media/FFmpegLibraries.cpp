#include "Platform/Media/FFmpegLibraries.h"

#include "Runtime/Utilities/DynamicLibrary.h"
#include "Runtime/Utilities/LogAssert.h"

#include <mutex>
#include <string>

namespace
{
// Run-time names of the library versions the decoder is compiled against (a different major
// version has a different layout of the structures the decoder reads).
const char* const kAvUtilName = "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
const char* const kAvCodecName = "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
const char* const kAvFormatName = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
const char* const kSwScaleName = "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);
const char* const kSwResampleName = "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR);

// One DynamicLibrary opens the five in turn (their handles are never closed, so moving on to the
// next loses nothing); after the first failure nothing more is opened and its reason is kept.
bool Fill(DynamicLibrary& library, FFmpegFunctions& functions)
{
#define ILVAR_FFMPEG_FIND(name) found = found && library.Find(#name, functions.name);
    bool found = library.Open(kAvUtilName);
    ILVAR_AVUTIL_FUNCTIONS(ILVAR_FFMPEG_FIND)
    found = found && library.Open(kAvCodecName);
    ILVAR_AVCODEC_FUNCTIONS(ILVAR_FFMPEG_FIND)
    found = found && library.Open(kAvFormatName);
    ILVAR_AVFORMAT_FUNCTIONS(ILVAR_FFMPEG_FIND)
    found = found && library.Open(kSwScaleName);
    ILVAR_SWSCALE_FUNCTIONS(ILVAR_FFMPEG_FIND)
    found = found && library.Open(kSwResampleName);
    ILVAR_SWRESAMPLE_FUNCTIONS(ILVAR_FFMPEG_FIND)
#undef ILVAR_FFMPEG_FIND
    return found;
}

LibraryFunctionTable<FFmpegFunctions> gTable;
std::once_flag gReported;

const char* const kAvDeviceName = "libavdevice.so." AV_STRINGIFY(LIBAVDEVICE_VERSION_MAJOR);

bool FillDevices(DynamicLibrary& library, FFmpegDeviceFunctions& functions)
{
    // The device formats join the container formats once, when the library is first opened.
    if (!library.Open(kAvDeviceName) || !library.Find("avdevice_register_all", functions.avdevice_register_all))
        return false;
    functions.avdevice_register_all();
    return true;
}

LibraryFunctionTable<FFmpegDeviceFunctions> gDeviceTable;
std::once_flag gDevicesReported;
} // namespace

const FFmpegFunctions* FFmpeg()
{
    const FFmpegFunctions* functions = gTable.Get(Fill);
    if (functions == nullptr)
        std::call_once(gReported, [] {
            ErrorString(std::string("The movie decoder libraries could not be loaded (") + gTable.Error() +
                        "): movies and movie cameras cannot be opened.");
        });
    return functions;
}

const char* FFmpegLoadError()
{
    return gTable.Error();
}

const FFmpegDeviceFunctions* FFmpegDevices()
{
    if (FFmpeg() == nullptr)
        return nullptr;
    const FFmpegDeviceFunctions* functions = gDeviceTable.Get(FillDevices);
    if (functions == nullptr)
        std::call_once(gDevicesReported, [] {
            ErrorString(std::string("The capture device library could not be loaded (") + gDeviceTable.Error() + "): device cameras cannot be opened.");
        });
    return functions;
}

const char* FFmpegDevicesLoadError()
{
    return gDeviceTable.Error();
}
