/*
 * Hands the device and folder answers on as plain values; only the processor type asks the kernel
 * directly, so a model set with SetHardwareModel changes the vibration answer but not this one.
 */
#include "Platform/DeviceQueries/PlatformInfo.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/HostFolders.h"

#include <sys/utsname.h>

std::string GetOperatingSystem()
{
    return std::string(GetSystemName()) + " " + GetSystemVersion();
}

std::string GetProcessorType()
{
    struct utsname name;
    if (uname(&name) != 0 || name.machine[0] == '\0')
        return "UNKNOWN";
    return name.machine;
}

int GetSystemLanguageIndex()
{
    return GetSystemLanguage();
}

std::string GetDocumentsFolder()
{
    std::string folder;
    GetDocumentsDirectory(folder);
    return folder;
}

std::string GetCachesFolder()
{
    std::string folder;
    GetCachesDirectory(folder);
    return folder;
}

bool SupportsVibration()
{
    return IsIPhone();
}
