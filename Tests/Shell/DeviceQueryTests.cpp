/*
 * Checks the device queries and the platform information built on them against tables of expected
 * answers. Most tests put an override into process-wide state (hardware model, screen scale,
 * languages, reachability source, memory queries), read the queries that depend on it and then put
 * the default back, because later tests in the same process read the same state. The identifier
 * test works in a child process that reports through its exit code, and the processor test narrows
 * the real affinity mask for a moment and restores it.
 */
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Threads/Thread.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sched.h>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
TEST(DeviceQueries, GenerationTableFromModelStrings)
{
    struct Case
    {
        const char* model;
        int generation;
    };
    // The number after the comma matters: "iPad2,4" gives 10 but "iPad2,5" gives 15, and "iPad3,3"
    // gives 12 but "iPad3,4" gives 16. A bare "iPhone" gives the same 10001 as "iPhone6,1", while
    // "x86_64" and the empty string give 0.
    const Case cases[] = {
        {"iPhone1,1", 1}, {"iPhone1,2", 2},   {"iPhone2,1", 3},   {"iPhone3,3", 8},   {"iPhone4,1", 11}, {"iPhone5,2", 13},
        {"iPod1,1", 4},   {"iPod2,1", 5},     {"iPod3,1", 6},     {"iPod4,1", 9},     {"iPod5,1", 14},   {"iPad1,1", 7},
        {"iPad2,4", 10},  {"iPad2,5", 15},    {"iPad3,3", 12},    {"iPad3,4", 16},    {"iPhone6,1", 10001},
        {"iPad4,1", 10002}, {"iPod7,1", 10003}, {"iPhone", 10001}, {"x86_64", 0},      {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DeviceGenerationFromModel(c.model), c.generation) << c.model;
}

TEST(DeviceQueries, ModelStringDrivesGenerationPhoneAndDPI)
{
    // The expected DPI is a base for the model times this scale, so the scale is fixed first: 167
    // * 2 = 334 for "iPad2,5" but 130 * 2 = 260 for "iPad2,4".
    SetMainScreenScale(2.0f);
    SetHardwareModel("iPad2,5");
    EXPECT_EQ(GetDeviceGeneration(), 15);
    EXPECT_FLOAT_EQ(GetScreenDPI(), 167.0f * 2.0f);
    EXPECT_FALSE(IsIPhone());
    SetHardwareModel("iPad2,4");
    EXPECT_EQ(GetDeviceGeneration(), 10);
    EXPECT_FLOAT_EQ(GetScreenDPI(), 130.0f * 2.0f);
    SetHardwareModel("iPhone5,2");
    EXPECT_EQ(GetDeviceGeneration(), 13);
    EXPECT_TRUE(IsIPhone());
    EXPECT_FLOAT_EQ(GetScreenDPI(), 160.0f * 2.0f);
    // A null model takes the override away. The last check compares with the table's answer for
    // whatever model is then reported, so it holds on any host.
    SetHardwareModel(nullptr);
    SetMainScreenScale(1.0f);
    EXPECT_EQ(GetDeviceGeneration(), DeviceGenerationFromModel(GetHardwareModel()));
}

TEST(DeviceQueries, LanguageTable)
{
    struct Case
    {
        std::vector<std::string> languages;
        int language;
    };
    // Only the first language of the list counts, without regard to case or region: {"EN-us",
    // "de"} gives 10. An empty list and an unknown code such as "x" both give 40, which differs
    // from the valid 0 of "af".
    const Case cases[] = {
        {{"pt-PT"}, 28}, {{"zh-Hans"}, 6}, {{"hr"}, 31}, {{}, 40},      {{"EN-us", "de"}, 10},
        {{"iw"}, 17},    {{"in"}, 20},     {{"x"}, 40},  {{"vi"}, 39}, {{"af"}, 0},
    };
    for (const Case& c : cases)
    {
        SetPreferredLanguages(c.languages);
        EXPECT_EQ(GetSystemLanguage(), c.language) << (c.languages.empty() ? "(none)" : c.languages[0]);
    }
    SetPreferredLanguages({});
}

TEST(DeviceQueries, ReachabilityFromFlags)
{
    struct Case
    {
        bool read;
        unsigned flags;
        int reachability;
    };
    // A failed read gives 0 whatever the flags are. After a good read, 2 alone gives 2, adding 4
    // brings it down to 0, and adding 0x40000 gives 1 even when 4 is set too.
    const Case cases[] = {{false, 2, 0}, {true, 0, 0}, {true, 2, 2}, {true, 2 | 4, 0}, {true, 2 | 0x40000, 1}, {true, 2 | 4 | 0x40000, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ReachabilityFromFlags(c.read, c.flags), c.reachability) << c.flags;
    // The source's return value takes the place of the table's read column and its reference
    // parameter that of the flags, so this one must give 1 as the fifth row does.
    SetReachabilitySource([](unsigned& flags) {
        flags = 2 | 0x40000;
        return true;
    });
    EXPECT_EQ(GetInternetReachability(), 1);
    SetReachabilitySource(nullptr);
}

// The identifier is made once per process: its first reading, with its file, runs in a process of
// its own each time (run again in one process, the case found the first run's identifier and no
// file in its new folder).
void ReadTheIdentifierOfANewProcess()
{
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/ilvar-device-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::exit(10);
    // The root is set before the first reading, because that reading makes the identifier and
    // stores it in the library directory under this root.
    SetHostFolderRoot(folder);
    const std::string identifier = GetDeviceIdentifier();
    // Capital hexadecimal digits are refused too.
    if (identifier.size() != 32u || identifier.find_first_not_of("0123456789abcdef") != std::string::npos)
        std::exit(11);
    std::string path;
    GetLibraryDirectory(path);
    path += "/device-identifier";
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        std::exit(12);
    // Up to 63 bytes are read, more than the 32 expected, so anything stored after the identifier
    // makes the comparison fail.
    char stored[64] = {};
    const size_t length = fread(stored, 1, sizeof(stored) - 1, file);
    fclose(file);
    if (std::string(stored, length) != identifier || std::string(GetDeviceIdentifier()) != identifier)
        std::exit(13);

    // The do-not-back-up mark is set and removed where the file system takes it.
    if (SetNoBackupFlag(path) && (!HasNoBackupFlag(path) || !ClearNoBackupFlag(path) || HasNoBackupFlag(path)))
        std::exit(14);
    // rmdir removes only empty directories, so the file goes first, then the library directory,
    // then the root.
    unlink(path.c_str());
    std::string library;
    GetLibraryDirectory(library);
    rmdir(library.c_str());
    rmdir(folder);
    // EXPECT_EXIT needs the statement to end its process; a plain return would count as a failure.
    std::exit(0);
}

TEST(DeviceQueries, IdentifierIsKeptInItsOwnFileAndIdleTimerAndVibration)
{
    // Exit codes: 10 no folder, 11 not 32 hexadecimal digits, 12 no file, 13 the file or a second
    // reading differs, 14 the do-not-back-up mark.
    EXPECT_EXIT(ReadTheIdentifierOfANewProcess(), ::testing::ExitedWithCode(0), "");

    // The flag is process-wide and must be true on entry, which is why it is set back to true
    // below.
    EXPECT_TRUE(GetScreenCanDarken());
    SetScreenCanDarken(false);
    EXPECT_FALSE(GetScreenCanDarken());
    SetScreenCanDarken(true);
    // The count runs for the whole process, so only the difference made by one call is checked.
    int before = GetVibrationCount();
    Vibrate();
    EXPECT_EQ(GetVibrationCount(), before + 1);
    EXPECT_EQ(EmptyPauseHook(7), 7);
    EXPECT_GE(GetProcessorCount(), 1);
    EXPECT_STREQ(GetSystemName(), "Linux");
}

// Counts calls of the first memory query only; the page statistics functions leave it alone.
int gMemoryQueries = 0;

bool NoPhysicalMemory(uint64_t&)
{
    ++gMemoryQueries;
    return false;
}

bool EightGiB(uint64_t& bytes)
{
    ++gMemoryQueries;
    // The shift is done in 64 bits, as 8 GiB does not fit in 32. Divided by 1024 twice it is the
    // 8192 MB expected below.
    bytes = uint64_t(8) << 30;
    return true;
}

bool PagesOfTwoGiB(uint64_t& pages, uint64_t& pageSize)
{
    // 524288 pages of 4096 bytes are 2147483648 bytes, the 2048 MB expected below.
    pages = 524288;
    pageSize = 4096;
    return true;
}

bool NoPageStatistics(uint64_t&, uint64_t&)
{
    return false;
}

// A process pinned to fewer processors than the machine has (taskset, a container's cpuset) counts
// the ones it may use, in the device queries and in the engine's worker counts alike.
TEST(DeviceQueries, ProcessorCountFollowsTheAffinityMask)
{
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(GetProcessorCount(), CPU_COUNT(&original));
    EXPECT_EQ(GetAvailableProcessorCount(), CPU_COUNT(&original));

    // Processor 0 may be outside the mask, so the first allowed one is searched for. The search
    // ends because a running thread has at least one allowed processor.
    int first = 0;
    while (!CPU_ISSET(first, &original))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    // Both counts are taken while pinned and checked only after the full mask is back.
    const int pinnedQuery = GetProcessorCount();
    const int pinnedEngine = GetAvailableProcessorCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    EXPECT_EQ(pinnedQuery, 1);
    EXPECT_EQ(pinnedEngine, 1);
}

TEST(PlatformInformation, MemoryIsAskedOnceThenThePageStatisticsThenZero)
{
    const struct
    {
        PhysicalMemoryQueries queries;
        int megabytes;
    } cases[] = {
        {{&EightGiB, &PagesOfTwoGiB}, 8192},
        {{&NoPhysicalMemory, &PagesOfTwoGiB}, 2048},
        {{&NoPhysicalMemory, &NoPageStatistics}, 0},
    };
    for (const auto& c : cases)
    {
        // Installing queries must also drop the kept answer, or the second case would still read
        // 8192.
        SetPhysicalMemoryQueries(&c.queries);
        gMemoryQueries = 0;
        EXPECT_EQ(GetPhysicalMemoryMB(), c.megabytes);
        EXPECT_EQ(GetPhysicalMemoryMB(), c.megabytes);
        // Two readings make one query. In the last case this shows that a 0 is kept as well and
        // not asked for again.
        EXPECT_EQ(gMemoryQueries, 1) << "the answer is kept";
    }
    // Null brings back the real queries, whose answer depends on the machine, so it is only
    // checked to be positive and stable.
    SetPhysicalMemoryQueries(nullptr);
    const int real = GetPhysicalMemoryMB();
    EXPECT_GT(real, 0);
    EXPECT_EQ(GetPhysicalMemoryMB(), real);
}

TEST(PlatformInformation, SystemTextsFoldersAndVibration)
{
    EXPECT_EQ(GetOperatingSystem(), std::string(GetSystemName()) + " " + GetSystemVersion());
    EXPECT_FALSE(GetProcessorType().empty());
    EXPECT_EQ(GetSystemLanguageIndex(), GetSystemLanguage());
    std::string documents, caches;
    GetDocumentsDirectory(documents);
    GetCachesDirectory(caches);
    EXPECT_EQ(GetDocumentsFolder(), documents);
    EXPECT_EQ(GetCachesFolder(), caches);

    const struct
    {
        const char* model;
        // Only phones vibrate, and a bare "iPhone" without numbers counts as one.
        bool vibrates;
    } models[] = {{"iPhone3,1", true}, {"iPhone", true}, {"iPad2,5", false}, {"iPod4,1", false}, {"x86_64", false}};
    for (const auto& m : models)
    {
        SetHardwareModel(m.model);
        EXPECT_EQ(SupportsVibration(), m.vibrates) << m.model;
    }
    SetHardwareModel(nullptr);
}
} // namespace
