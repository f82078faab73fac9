#pragma once
// Questions the engine asks the host about the machine, and a few of its services. On Linux they
// are answered from uname, sysinfo, the locale and the network interfaces. The model string can
// be set (tests, a player that wants to behave as a given handheld model); the generation, DPI
// and is-phone answers follow it. Main thread unless a function says otherwise; cached answers
// are computed once.

#include <cstdint>
#include <string>
#include <vector>

// The hardware model string (uname's machine field here, e.g. "x86_64") unless one was set.
const char* GetHardwareModel();
// Null or empty goes back to uname's machine field.
void SetHardwareModel(const char* model);

// The hardware generation code of the model string (the handheld table: "iPhone3,1" 8,
// "iPad2,5" 15 ...; 10001-10003 other iPhone, iPad, iPod models; 0 anything else).
int GetDeviceGeneration();
int DeviceGenerationFromModel(const char* model);
bool IsIPhone();

// Dots per inch of the main screen: 160, 130 for an iPad model, 167 for generation 15, times the
// main screen's scale (which the shell sets; 1 until then).
float GetScreenDPI();
void SetMainScreenScale(float scale);
float GetMainScreenScale();

int GetProcessorCount();
// The host name, the kernel's name ("Linux").
const char* GetDeviceName();
const char* GetSystemName();

// 32 lower-case hex digits: 128 random bits made once per installation and kept in the file
// "device-identifier" of the library folder (Platform/Folders), so that clearing the player
// preferences keeps it; made anew, for this run only, when the file cannot be written.
const char* GetDeviceIdentifier();

// The language value of the first preferred language (the engine's language enumeration: "af" 0
// ... "vi" 39; 40 unknown). The preferred list comes from LANGUAGE, else LC_ALL, LC_MESSAGES,
// LANG ("pt_PT.UTF-8" reads "pt-PT"), unless one was set. Computed once per list.
int GetSystemLanguage();
int SystemLanguageFromCode(const char* code);
std::vector<std::string> GetPreferredLanguages();
// Replaces the list from the environment; the answer is computed again.
void SetPreferredLanguages(const std::vector<std::string>& languages);

// 0 not reachable, 1 through a carrier's data network, 2 through a local network, from the
// reachability flags of the source: 2 reachable, 4 connection required, 0x40000 carrier network.
// The default source reads the network interfaces (reachable through a local network when one
// that is not the loopback is up with an address). A source answers false when it cannot tell.
typedef bool (*ReachabilitySource)(unsigned& flags);
int GetInternetReachability();
int ReachabilityFromFlags(bool flagsRead, unsigned flags);
// Null goes back to the network interfaces.
void SetReachabilitySource(ReachabilitySource source);

// The idle timer: the screen may darken while it is enabled (the default).
bool GetScreenCanDarken();
void SetScreenCanDarken(bool canDarken);

// There is no vibration motor: each call is counted.
void Vibrate();
int GetVibrationCount();

// The player's pause routine calls it when play resumes; answers its argument.
int EmptyPauseHook(int value);

// The operating system's version string (uname's release field, e.g. "6.1.0-18-amd64"), cached,
// unless one was set (tests, a player that behaves as a given system); null or empty unsets it.
const char* GetSystemVersion();
void SetSystemVersion(const char* version);

// True when the system version is not below `lower` and below `upper`, comparing the dotted
// numbers numerically ("10.2" is above "9.9"; text after the numbers is ignored).
bool IsSystemVersionInRange(const char* lower, const char* upper);

// Compares two dotted version strings numerically: negative, 0 or positive.
int CompareVersionStrings(const char* a, const char* b);

// Physical memory in MiB, computed on the first call and kept: the kernel's physical memory size,
// else the page statistics' page count times the page size, else 0.
int GetPhysicalMemoryMB();
// The two kernel questions behind it; each answers false when the kernel cannot tell.
struct PhysicalMemoryQueries
{
    bool (*physicalMemory)(uint64_t& bytes);
    bool (*pageStatistics)(uint64_t& pages, uint64_t& pageSize);
};
// Null goes back to the kernel's; the kept answer is forgotten (tests).
void SetPhysicalMemoryQueries(const PhysicalMemoryQueries* queries);

// Seconds since the first call of this function in the process (monotonic clock). Any thread.
double GetTimeSinceStartup();
