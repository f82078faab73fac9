/*
 * Answers questions about the host: system version, model, screen, processors, memory, languages,
 * network reachability and a lasting device identifier. Answers come from the kernel, the
 * environment or a file, and setters can replace several of them, such as the model, version,
 * languages and memory queries. Derived answers (generation, language, megabytes) are worked out
 * on first use and kept, and the matching setter drops the kept result. Model and language state
 * each sit behind their own mutex, while screen, vibration and reachability settings are atomics.
 */
#include "Platform/DeviceQueries/DeviceQueries.h"

#include "Platform/Folders/HostFolders.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <sched.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace
{
struct UnameStrings
{
    std::string machine;
    std::string release;
    std::string sysname;
    std::string nodename;
};

const UnameStrings& GetUname()
{
    // Filled once, on the first call, and never changed, so pointers into these strings hold until
    // the process exits. If uname fails they are all empty.
    static const UnameStrings strings = [] {
        UnameStrings result;
        struct utsname name;
        if (uname(&name) == 0)
        {
            result.machine = name.machine;
            result.release = name.release;
            result.sysname = name.sysname;
            result.nodename = name.nodename;
        }
        return result;
    }();
    return strings;
}

// Reads the next number of a dotted version; missing components count as 0.
long NextVersionComponent(const char*& text)
{
    // No digit means nothing is consumed, so an exhausted version keeps yielding 0 while the other
    // one is still being read.
    if (!isdigit(static_cast<unsigned char>(*text)))
        return 0;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    text = end;
    // The dot is skipped only when a digit follows. "10.3" leaves the pointer at "3"; "10.x"
    // leaves it at ".x", which ends the comparison for that text.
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

// In ASCII: under a Turkish locale the C library keeps "I" as it is ("IT" would not be Italian).
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
} // namespace

// The model string and what follows from it, computed again when the model is set.
struct ModelState
{
    // Guards all the fields below. It is not recursive, so code holding it must not call
    // GetHardwareModel or GetDeviceGeneration.
    std::mutex mutex;
    std::string model;
    bool modelSet = false;
    // Meaningful only while generationComputed is true; 0 is a real result for an unknown model
    // and cannot mark "not computed".
    int generation = 0;
    bool generationComputed = false;
};

ModelState& Model()
{
    static ModelState state;
    return state;
}

struct LanguageState
{
    std::mutex mutex;
    std::vector<std::string> languages;
    bool languagesSet = false;
    // -1 means not worked out yet; an unknown language is 40, so the two cannot be confused.
    int language = -1;
};

LanguageState& Language()
{
    static LanguageState state;
    return state;
}

std::atomic<float> gMainScreenScale{1.0f};
std::atomic<bool> gScreenCanDarken{true};
std::atomic<int> gVibrationCount{0};
std::atomic<ReachabilitySource> gReachabilitySource{nullptr};

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// "pt_PT.UTF-8@euro" reads "pt-PT"; "C" and "POSIX" name no language.
std::string LanguageFromLocale(const char* locale)
{
    std::string text(locale != nullptr ? locale : "");
    // Cuts at whichever of the encoding or the modifier comes first, so "de_DE@euro" also loses
    // its tail.
    size_t end = text.find_first_of(".@");
    if (end != std::string::npos)
        text.resize(end);
    for (char& c : text)
    {
        if (c == '_')
            c = '-';
    }
    if (text == "C" || text == "POSIX")
        return std::string();
    return text;
}

// LANGUAGE, a colon-separated list in order of preference, wins when it names at least one
// language; otherwise a single locale variable decides. "pt_BR:en" gives "pt-BR", then "en".
std::vector<std::string> LanguagesFromEnvironment()
{
    std::vector<std::string> languages;
    const char* list = getenv("LANGUAGE");
    if (list != nullptr && list[0] != '\0')
    {
        std::string all(list);
        size_t start = 0;
        // start may equal the size after a trailing colon; substr then gives an empty entry, which
        // is skipped, and the missing next colon ends the loop.
        while (start <= all.size())
        {
            size_t colon = all.find(':', start);
            std::string entry = LanguageFromLocale(all.substr(start, colon == std::string::npos ? std::string::npos : colon - start).c_str());
            if (!entry.empty())
                languages.push_back(entry);
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
        // A list holding only "C" or empty entries counts as unset and falls through to the locale
        // variables.
        if (!languages.empty())
            return languages;
    }
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = getenv(variable);
        if (value != nullptr && value[0] != '\0')
        {
            std::string entry = LanguageFromLocale(value);
            if (!entry.empty())
                languages.push_back(entry);
            // The first variable that is set decides, even when it names no language: LC_ALL=C
            // gives an empty list whatever LANG says.
            break;
        }
    }
    return languages;
}

// Reachable through a local network when an interface other than the loopback is up with an
// IPv4 or IPv6 address.
bool InterfaceReachability(unsigned& flags)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    flags = 0;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        // getifaddrs may list an interface without an address, so the pointer is tested before the
        // family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        int family = entry->ifa_addr->sa_family;
        // 2 is the bit ReachabilityFromFlags tests as kReachable. No other bit is set here, so
        // this source never reports a carrier network.
        if (family == AF_INET || family == AF_INET6)
            flags |= 2;
    }
    freeifaddrs(list);
    return true;
}

bool MakeFolders(const std::string& path)
{
    // Makes each leading part in turn: "/a/b" makes "/a", then "/a/b". The search starts at 1 so
    // that the root slash does not yield an empty part, and when no slash is left substr returns
    // the whole path, the last one made.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1))
    {
        std::string part = path.substr(0, slash);
        // A part that already exists is no failure, which also covers another process making it at
        // the same moment.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool IsIdentifierText(const std::string& text)
{
    // Exactly the form NewIdentifier writes: 32 lowercase hexadecimal digits. Uppercase digits are
    // refused.
    if (text.size() != 32)
        return false;
    for (char c : text)
    {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

std::string ReadIdentifierFile(const std::string& path)
{
    // Not waiting on a named pipe in the file's place; anything but a file reads as no identifier.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::string();
    struct stat status;
    char buffer[64] = {};
    // Up to 63 bytes are read, more than an identifier and its line ending need, so a file with
    // longer text fails the length test instead of being cut down to a valid one.
    ssize_t length = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) ? read(fd, buffer, sizeof(buffer) - 1) : -1;
    close(fd);
    if (length < 0)
        return std::string();
    std::string text(buffer, size_t(length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return IsIdentifierText(text) ? text : std::string();
}

std::string NewIdentifier()
{
    unsigned char bits[16] = {};
    size_t filled = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so it is
    // repeated until the array is full; another error leaves the remainder to the fallback below.
    while (filled < sizeof(bits))
    {
        ssize_t got = getrandom(bits + filled, sizeof(bits) - filled, 0);
        if (got <= 0)
        {
            if (got < 0 && errno == EINTR)
                continue;
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled < sizeof(bits))
    {
        // No kernel randomness: the clock and the process make a one-off value.
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        unsigned long long mix = static_cast<unsigned long long>(now.tv_nsec) ^ (static_cast<unsigned long long>(now.tv_sec) << 20) ^
                                 static_cast<unsigned long long>(getpid());
        // Only the bytes still missing are filled. Each step takes the top byte of the product,
        // because the low bits of such a generator repeat after short cycles.
        for (size_t i = filled; i < sizeof(bits); ++i)
        {
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
            bits[i] = static_cast<unsigned char>(mix >> 56);
        }
    }
    char text[33];
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands in
    // text[32], hence the size of 33.
    for (size_t i = 0; i < sizeof(bits); ++i)
        snprintf(text + i * 2, 3, "%02x", bits[i]);
    return std::string(text, 32);
}

// Writes through a temporary file of its own, so a reader never sees half an identifier. A
// whole identifier already there (another player on the same folder wrote it first) is kept and
// becomes this process's too; a damaged one is replaced.
bool WriteIdentifierFile(const std::string& folder, const std::string& path, std::string& identifier)
{
    if (!MakeFolders(folder))
        return false;
    std::string temporary = path + ".XXXXXX";
    // The temporary name is unique and lies in the same folder as path, since link and rename do
    // not work across file systems.
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    FILE* file = fdopen(fd, "wb");
    if (file == nullptr)
    {
        close(fd);
        unlink(temporary.c_str());
        return false;
    }
    // mkostemp creates the file readable by its owner only; this opens it to other users for
    // reading.
    fchmod(fd, 0644);
    bool written = fwrite(identifier.data(), 1, identifier.size(), file) == identifier.size();
    // fclose comes first in the expression so that it runs even after a short write. It flushes
    // the buffer, so a full disk may show up only here.
    written = fclose(file) == 0 && written;
    // link fails when path exists, where rename would replace it, so of two processes writing at
    // once the first one wins.
    if (written && link(temporary.c_str(), path.c_str()) != 0)
    {
        // errno still belongs to link at this point; a call placed in between could change it.
        const std::string existing = errno == EEXIST ? ReadIdentifierFile(path) : std::string();
        if (!existing.empty())
            identifier = existing;
        else
            written = rename(temporary.c_str(), path.c_str()) == 0;
    }
    // After a link this removes the second name of the file; after a rename the name is already
    // gone and the call does nothing.
    unlink(temporary.c_str());
    return written;
}

namespace
{
std::string& SystemVersionOverride()
{
    static std::string version;
    return version;
}
} // namespace

const char* GetSystemVersion()
{
    const std::string& version = SystemVersionOverride();
    // The pointer into the override holds only until the next SetSystemVersion; the kernel's
    // release string lasts for the whole run.
    return version.empty() ? GetUname().release.c_str() : version.c_str();
}

void SetSystemVersion(const char* version)
{
    // Null or an empty text brings back the kernel's release.
    SystemVersionOverride() = version != nullptr ? version : "";
}

// Compares component by component as numbers, so "4.10" is above "4.9" and "5" equals "5.0".
// Whatever follows the last numeric component is ignored: "6.1-x" equals "6.1". Null reads as an
// empty text, equal to "0".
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

const char* GetHardwareModel()
{
    ModelState& state = Model();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The lock covers picking the string, not its later use: the pointer to a set model is good
    // until the next SetHardwareModel.
    return state.modelSet ? state.model.c_str() : GetUname().machine.c_str();
}

void SetHardwareModel(const char* model)
{
    ModelState& state = Model();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Null or an empty model returns to the machine name given by uname.
    state.modelSet = model != nullptr && model[0] != '\0';
    state.model = state.modelSet ? model : "";
    // Without this GetDeviceGeneration would go on answering for the former model.
    state.generationComputed = false;
}

int DeviceGenerationFromModel(const char* model)
{
    if (model == nullptr)
        return 0;
    // In the order the tests run: exact models and prefixes interleave as listed.
    if (strcmp(model, "iPhone1,1") == 0) return 1;
    if (strcmp(model, "iPhone1,2") == 0) return 2;
    if (strcmp(model, "iPhone2,1") == 0) return 3;
    if (StartsWith(model, "iPhone3,")) return 8;
    if (StartsWith(model, "iPhone4,")) return 11;
    if (StartsWith(model, "iPhone5,")) return 13;
    if (strcmp(model, "iPod1,1") == 0) return 4;
    if (strcmp(model, "iPod2,1") == 0) return 5;
    if (strcmp(model, "iPod3,1") == 0) return 6;
    if (strcmp(model, "iPod4,1") == 0) return 9;
    if (StartsWith(model, "iPod5,")) return 14;
    if (strcmp(model, "iPad1,1") == 0) return 7;
    // The number after the comma starts at the seventh character.
    if (StartsWith(model, "iPad2,")) return atoi(model + 6) < 5 ? 10 : 15;
    // atoi stops at the first character that is no digit. "iPad3,3" gives 12 and "iPad3,4" gives
    // 16.
    if (StartsWith(model, "iPad3,")) return atoi(model + 6) < 4 ? 12 : 16;
    // These catch models the tests above did not know, so they must stay last: "iPhone6,1" gives
    // 10001, but placed earlier this line would also take "iPhone5,1" from 13.
    if (StartsWith(model, "iPhone")) return 10001;
    if (StartsWith(model, "iPad")) return 10002;
    if (StartsWith(model, "iPod")) return 10003;
    return 0;
}

int GetDeviceGeneration()
{
    ModelState& state = Model();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.generationComputed)
    {
        // Reads the model directly rather than through GetHardwareModel, which would lock the
        // mutex already held here.
        state.generation = DeviceGenerationFromModel(state.modelSet ? state.model.c_str() : GetUname().machine.c_str());
        state.generationComputed = true;
    }
    return state.generation;
}

bool IsIPhone()
{
    return StartsWith(GetHardwareModel(), "iPhone");
}

float GetScreenDPI()
{
    float dpi = 160.0f;
    // "iPad2,5" is generation 15 and gives 167 at scale 1; "iPad3,1" at scale 2 gives 130 × 2 =
    // 260.
    if (StartsWith(GetHardwareModel(), "iPad"))
        dpi = GetDeviceGeneration() == 15 ? 167.0f : 130.0f;
    return dpi * GetMainScreenScale();
}

void SetMainScreenScale(float scale)
{
    // Zero, negative and NaN scales all fail the comparison and become 1, so GetScreenDPI never
    // multiplies by them.
    gMainScreenScale.store(scale > 0.0f ? scale : 1.0f);
}

float GetMainScreenScale()
{
    return gMainScreenScale.load();
}

int GetProcessorCount()
{
    // The processors the process may use, as the job scheduler and the managed runtime count them:
    // a process pinned to two of eight cores reports 2.
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0 && CPU_COUNT(&mask) > 0)
        return CPU_COUNT(&mask);
    // Reached when the affinity call fails, for example because the kernel's mask is larger than
    // cpu_set_t. The count is then of processors online, and at least 1.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

const char* GetDeviceName()
{
    return GetUname().nodename.c_str();
}

const char* GetSystemName()
{
    return GetUname().sysname.c_str();
}

const char* GetDeviceIdentifier()
{
    static std::mutex mutex;
    static std::string identifier;
    // Held through reading, making and writing the file, so that two threads asking first cannot
    // end up with different identifiers. Once set, the string never changes and its pointer stays
    // good.
    std::lock_guard<std::mutex> lock(mutex);
    if (!identifier.empty())
        return identifier.c_str();
    std::string folder;
    GetLibraryDirectory(folder);
    std::string path = folder.empty() ? std::string() : folder + "/device-identifier";
    if (!path.empty())
        identifier = ReadIdentifierFile(path);
    if (identifier.empty())
    {
        identifier = NewIdentifier();
        // May replace identifier with one another process stored first. The result is not needed:
        // if writing fails, the new identifier still serves until this process ends.
        if (!path.empty())
            WriteIdentifierFile(folder, path, identifier);
    }
    return identifier.c_str();
}

// Only the first two letters count, in either case: "pt-BR" and "PT" both give 28. Null, texts
// shorter than two characters and codes not in the table give 40.
int SystemLanguageFromCode(const char* code)
{
    struct Entry
    {
        const char* code;
        int language;
    };
    // Compared in this order; "hr" shares Serbo-Croatian's value, "iw" and "in" are older codes.
    static const Entry kLanguages[] = {
        {"af", 0}, {"ar", 1}, {"eu", 2}, {"be", 3}, {"bg", 4}, {"ca", 5}, {"zh", 6}, {"hr", 31}, {"cs", 7},
        {"da", 8}, {"nl", 9}, {"en", 10}, {"et", 11}, {"fo", 12}, {"fi", 13}, {"fr", 14}, {"de", 15}, {"el", 16},
        {"he", 17}, {"iw", 17}, {"hu", 18}, {"is", 19}, {"id", 20}, {"in", 20}, {"it", 21}, {"ja", 22}, {"ko", 23},
        {"lv", 24}, {"lt", 25}, {"no", 26}, {"pl", 27}, {"pt", 28}, {"ro", 29}, {"ru", 30}, {"sr", 31}, {"sk", 32},
        {"sl", 33}, {"es", 34}, {"sv", 35}, {"th", 36}, {"tr", 37}, {"uk", 38}, {"vi", 39},
    };
    const int kUnknown = 40;
    if (code == nullptr || code[0] == '\0' || code[1] == '\0')
        return kUnknown;
    for (const Entry& entry : kLanguages)
    {
        if (AsciiLower(code[0]) == entry.code[0] && AsciiLower(code[1]) == entry.code[1])
            return entry.language;
    }
    return kUnknown;
}

std::vector<std::string> GetPreferredLanguages()
{
    LanguageState& state = Language();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Until a list is set the environment is read afresh on each call, unlike GetSystemLanguage,
    // which keeps its first result.
    return state.languagesSet ? state.languages : LanguagesFromEnvironment();
}

void SetPreferredLanguages(const std::vector<std::string>& languages)
{
    LanguageState& state = Language();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.languages = languages;
    // Set even for an empty list, which then means "no preference" (language 40) and does not fall
    // back to the environment.
    state.languagesSet = true;
    state.language = -1;
}

int GetSystemLanguage()
{
    LanguageState& state = Language();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.language != -1)
        return state.language;
    std::vector<std::string> languages = state.languagesSet ? state.languages : LanguagesFromEnvironment();
    // Only the first preference counts; when its code is unknown, later entries are not tried.
    state.language = languages.empty() ? 40 : SystemLanguageFromCode(languages.front().c_str());
    return state.language;
}

// Returns 0 for unreachable, 1 for the carrier network and 2 for a local one. Flags 2 give 2,
// 0x40002 gives 1, and 6 (reachable, connection still required) gives 0, while 0x40006 gives 1
// because a carrier connection is exempt from that test.
int ReachabilityFromFlags(bool flagsRead, unsigned flags)
{
    const unsigned kReachable = 2;
    const unsigned kConnectionRequired = 4;
    const unsigned kCarrierNetwork = 0x40000;
    if (!flagsRead || (flags & kReachable) == 0)
        return 0;
    if ((flags & kConnectionRequired) != 0 && (flags & kCarrierNetwork) == 0)
        return 0;
    return (flags & kCarrierNetwork) != 0 ? 1 : 2;
}

int GetInternetReachability()
{
    ReachabilitySource source = gReachabilitySource.load();
    unsigned flags = 0;
    // A source that was set replaces the interface scan entirely; its return value says whether
    // the flags could be read.
    bool read = source != nullptr ? source(flags) : InterfaceReachability(flags);
    return ReachabilityFromFlags(read, flags);
}

void SetReachabilitySource(ReachabilitySource source)
{
    gReachabilitySource.store(source);
}

bool GetScreenCanDarken()
{
    return gScreenCanDarken.load();
}

void SetScreenCanDarken(bool canDarken)
{
    gScreenCanDarken.store(canDarken);
}

void Vibrate()
{
    ++gVibrationCount;
}

int GetVibrationCount()
{
    return gVibrationCount.load();
}

int EmptyPauseHook(int value)
{
    return value;
}

bool IsSystemVersionInRange(const char* lower, const char* upper)
{
    const char* version = GetSystemVersion();
    // The lower bound is included and the upper one is not: with "5.0" and "6.0", version 5.0 is
    // in range and 6.0 is out. A null upper bound compares as 0, so nothing lies below it.
    return CompareVersionStrings(version, lower) >= 0 && CompareVersionStrings(version, upper) < 0;
}

namespace
{
bool KernelPhysicalMemory(uint64_t& bytes)
{
    struct sysinfo info;
    if (sysinfo(&info) != 0)
        return false;
    // totalram counts units of mem_unit bytes; it is widened first so that the product is made in
    // 64 bits.
    bytes = uint64_t(info.totalram) * info.mem_unit;
    return true;
}

bool KernelPageStatistics(uint64_t& pages, uint64_t& pageSize)
{
    const long count = sysconf(_SC_PHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for a value it cannot tell, which would turn into a huge count once cast to
    // unsigned.
    if (count <= 0 || size <= 0)
        return false;
    pages = uint64_t(count);
    pageSize = uint64_t(size);
    return true;
}

const PhysicalMemoryQueries kKernelMemoryQueries = {&KernelPhysicalMemory, &KernelPageStatistics};
PhysicalMemoryQueries gMemoryQueries = kKernelMemoryQueries;
// -1 until the first call.
int gPhysicalMemoryMB = -1;
} // namespace

int GetPhysicalMemoryMB()
{
    if (gPhysicalMemoryMB >= 0)
        return gPhysicalMemoryMB;
    uint64_t bytes = 0;
    uint64_t pages = 0;
    uint64_t pageSize = 0;
    // The page count is asked for only when the first query fails. Shifting by 20 divides by
    // 1048576 and rounds down: 8589934592 bytes give 8192. If both fail, 0 is stored and kept like
    // any other answer, so the queries are not repeated.
    if (gMemoryQueries.physicalMemory(bytes))
        gPhysicalMemoryMB = int(bytes >> 20);
    else if (gMemoryQueries.pageStatistics(pages, pageSize))
        gPhysicalMemoryMB = int((pages * pageSize) >> 20);
    else
        gPhysicalMemoryMB = 0;
    return gPhysicalMemoryMB;
}

void SetPhysicalMemoryQueries(const PhysicalMemoryQueries* queries)
{
    gMemoryQueries = queries != nullptr ? *queries : kKernelMemoryQueries;
    // Forgets the kept answer so that the next call asks the new queries.
    gPhysicalMemoryMB = -1;
}

double GetTimeSinceStartup()
{
    // Set on the first call, which therefore returns about 0; later calls measure from that
    // moment, not from the start of the process.
    static const double start = MonotonicSeconds();
    return MonotonicSeconds() - start;
}
