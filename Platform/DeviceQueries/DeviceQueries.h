#pragma once
// Questions the engine asks the host about the machine. On Linux they are answered from uname and
// sysinfo; the host shell completes this set (model string table, languages, folders, services).
// Any thread may call these; the cached answers are computed once.

// The hardware model string (uname's machine field here, e.g. "x86_64"), cached.
const char* GetHardwareModel();

// The hardware generation code derived from the model string; 0 means unknown, which is the
// answer for every model that is not one of the handheld models the code table lists.
int GetDeviceGeneration();

// The operating system's version string (uname's release field, e.g. "6.1.0-18-amd64"), cached.
const char* GetSystemVersion();

// True when the system version is not below `lower` and below `upper`, comparing the dotted
// numbers numerically ("10.2" is above "9.9"; text after the numbers is ignored).
bool IsSystemVersionInRange(const char* lower, const char* upper);

// Compares two dotted version strings numerically: negative, 0 or positive.
int CompareVersionStrings(const char* a, const char* b);

// Physical memory in MiB, cached after the first call; 0 when the kernel cannot tell.
int GetPhysicalMemoryMB();

// Seconds since the first call of this function in the process (monotonic clock).
double GetTimeSinceStartup();
