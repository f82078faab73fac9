#include "Platform/DeviceQueries/DeviceQueries.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

namespace
{
struct UnameStrings
{
    std::string machine;
    std::string release;
};

const UnameStrings& GetUname()
{
    static const UnameStrings strings = [] {
        UnameStrings result;
        struct utsname name;
        if (uname(&name) == 0)
        {
            result.machine = name.machine;
            result.release = name.release;
        }
        return result;
    }();
    return strings;
}

// Reads the next number of a dotted version; missing components count as 0.
long NextVersionComponent(const char*& text)
{
    if (!isdigit(static_cast<unsigned char>(*text)))
        return 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    text = end;
    if (*text == '.' && isdigit(static_cast<unsigned char>(text[1])))
        ++text;
    return value;
}

double MonotonicSeconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
} // namespace

const char* GetHardwareModel()
{
    return GetUname().machine.c_str();
}

int GetDeviceGeneration()
{
    // No model of the generation table runs Linux: every host here is "unknown".
    return 0;
}

const char* GetSystemVersion()
{
    return GetUname().release.c_str();
}

int CompareVersionStrings(const char* a, const char* b)
{
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    while (isdigit(static_cast<unsigned char>(*a)) || isdigit(static_cast<unsigned char>(*b)))
    {
        long x = NextVersionComponent(a);
        long y = NextVersionComponent(b);
        if (x != y)
            return x < y ? -1 : 1;
        if (!isdigit(static_cast<unsigned char>(*a)) && !isdigit(static_cast<unsigned char>(*b)))
            break;
    }
    return 0;
}

bool IsSystemVersionInRange(const char* lower, const char* upper)
{
    const char* version = GetSystemVersion();
    return CompareVersionStrings(version, lower) >= 0 && CompareVersionStrings(version, upper) < 0;
}

int GetPhysicalMemoryMB()
{
    static const int megabytes = [] {
        struct sysinfo info;
        if (sysinfo(&info) != 0)
            return 0;
        unsigned long long bytes = static_cast<unsigned long long>(info.totalram) * info.mem_unit;
        return static_cast<int>(bytes >> 20);
    }();
    return megabytes;
}

double GetTimeSinceStartup()
{
    static const double start = MonotonicSeconds();
    return MonotonicSeconds() - start;
}
