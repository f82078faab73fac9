/*
 * Exercises command line flags, GUID text, yes/no preferences and the startup and shutdown table.
 * Apart from the GUIDs, these keep process-wide state, so the tests install what they need and
 * clear it when done. Preferences go through two functions backed by a map here, and the startup
 * callbacks write to a shared log from which their order is read.
 */
#include "FilesTestSupport.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/StartupShutdownPair.h"
#include "Runtime/Utilities/YesNoPreference.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using files_test::ConsoleCapture;

TEST(CommandLine, FlagsMatchDashedNamesIgnoringCase)
{
    struct Case { std::vector<const char*> arguments; bool batchmode; bool automated; };
    // A flag is one dash and then the whole name in any case, so "--batchmode" and "-batchmodex"
    // do not count. An unknown flag such as "-x" does not stop the search.
    const Case cases[] = {
        {{"player"}, false, false},
        {{"player", "-BatchMode"}, true, false},
        {{"player", "batchmode"}, false, false},
        {{"player", "--batchmode"}, false, false},
        {{"player", "-batchmodex"}, false, false},
        {{"player", "-x", "-AUTOMATED"}, false, true},
        {{"player", "-automated", "-batchmode"}, true, true},
    };
    for (const Case& c : cases)
    {
        // The functions take a main-style array of non-const pointers, hence the casts on the
        // literals.
        std::vector<char*> argv;
        for (const char* a : c.arguments)
            argv.push_back(const_cast<char*>(a));
        SetupCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(HasArgument("batchmode"), c.batchmode) << c.arguments.back();
        EXPECT_EQ(IsBatchmode(), c.batchmode) << c.arguments.back();
        EXPECT_EQ(IsAutomated(), c.automated) << c.arguments.back();
        EXPECT_EQ(IsInteractiveRun(), !c.batchmode && !c.automated) << c.arguments.back();
    }
    char* extra[] = {const_cast<char*>("p"), const_cast<char*>("-Headless")};
    SetCommandLine(2, extra);
    EXPECT_TRUE(HasArgument("headless"));
    EXPECT_EQ(GetCommandLineArgumentCount(), 2);
    // An empty command line replaces the previous one, so "-Headless" is no longer found.
    SetupCommandLine(0, nullptr);
    EXPECT_FALSE(HasArgument("headless"));
    EXPECT_TRUE(IsInteractiveRun());
}

TEST(GUID, TextGivesEachWordLowestNibbleFirst)
{
    // The bytes not listed are zero. 0x78 is written as "87", 0x56 as "65", and so on, which gives
    // "87654321" and then 24 zeros.
    unsigned char bytes[16] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(GUIDToString(bytes), "87654321" + std::string(24, '0'));
    for (int i = 0; i < 16; ++i)
        bytes[i] = (unsigned char)(0x10 * (i % 16) + (15 - i));
    // Byte 0 is 0x0f: low digit f, then high digit 0.
    EXPECT_EQ(GUIDToString(bytes), "f0e1d2c3b4a5968778695a4b3c2d1e0f");
    // Words follow the same rule: 0x12345678 becomes "87654321" and 0xabcdef01 becomes "10fedcba".
    GUID guid = {{0x12345678u, 0u, 0xabcdef01u, 0xffffffffu}};
    EXPECT_EQ(GUIDToString(guid), "8765432100000000" "10fedcba" "ffffffff");
}

TEST(GUID, CreatedIdentifiersAreDistinctVersion4)
{
    unsigned char a[16], b[16];
    CreateGUID(a);
    CreateGUID(b);
    EXPECT_NE(GUIDToString(a), GUIDToString(b));
    // The high half of byte 6 holds the version, and the top two bits of byte 8 must be binary 10,
    // which is 2.
    EXPECT_EQ(a[6] >> 4, 4);
    EXPECT_EQ(a[8] >> 6, 2);
    // The first differing word decides: 3 against 4 in the third place, although the fourth words
    // compare the other way.
    GUID first = {{1, 2, 3, 4}}, second = {{1, 2, 4, 0}};
    EXPECT_TRUE(first < second);
    EXPECT_FALSE(second < first);
    EXPECT_TRUE(first == first);
    EXPECT_TRUE(first != second);
}

namespace
{
std::map<std::string, std::string> gPreferences;
// Hands back the caller's default for a missing key, as distinct from a key stored with empty
// text.
std::string GetPreference(const std::string& key, const std::string& defaultValue)
{
    auto it = gPreferences.find(key);
    return it == gPreferences.end() ? defaultValue : it->second;
}
bool SetPreference(const std::string& key, const std::string& value)
{
    gPreferences[key] = value;
    return true;
}
} // namespace

TEST(YesNoPreference, OnlyYesAndNoOverrideTheDefault)
{
    // With no functions installed, reads give the default and writes are lost: after false is set,
    // the default true still comes back.
    SetPlayerPrefsStringFunctions(nullptr, nullptr);
    EXPECT_TRUE(GetYesNoPreference("StatsDone", true));
    SetYesNoPreference("StatsDone", false);
    EXPECT_TRUE(GetYesNoPreference("StatsDone", true));

    SetPlayerPrefsStringFunctions(GetPreference, SetPreference);
    gPreferences = {{"y", "yes"}, {"n", "no"}, {"upper", "YES"}, {"other", "1"}, {"empty", ""}};
    struct Case { const char* key; bool defaultValue; bool expected; };
    // Stored answers are paired with the opposite default so that a default cannot pass for them.
    // "YES", "1" and "" are not recognised, so the default stands.
    const Case cases[] = {
        {"y", false, true}, {"n", true, false}, {"upper", false, false}, {"upper", true, true},
        {"other", true, true}, {"empty", false, false}, {"absent", true, true}, {"absent", false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetYesNoPreference(c.key, c.defaultValue), c.expected) << c.key << " " << c.defaultValue;

    SetYesNoPreference("StatsDone", true);
    EXPECT_EQ(gPreferences["StatsDone"], "yes");
    // The PreferenceBool pair uses the same keys and the same "yes" and "no" text as the
    // YesNoPreference pair.
    SetPreferenceBool("StatsDone", false);
    EXPECT_EQ(gPreferences["StatsDone"], "no");
    EXPECT_FALSE(GetPreferenceBool("StatsDone", true));
    SetPlayerPrefsStringFunctions(nullptr, nullptr);
}

namespace
{
// Call log in order: a positive number for a start, its negative for the matching shutdown.
std::vector<int> gCalls;
void Init1() { gCalls.push_back(1); }
void Init2();
void Init3() { gCalls.push_back(3); }
void Init4() { gCalls.push_back(4); }
void Clean1() { gCalls.push_back(-1); }
void Clean2() { gCalls.push_back(-2); }
void Clean3() { gCalls.push_back(-3); }
void Clean4() { gCalls.push_back(-4); }
void Init2()
{
    gCalls.push_back(2);
    // Registers another pair while the startup run is under way, so that run has to reach entries
    // appended after it began.
    RegisterStartupShutdownPair(Init4, Clean4);
}
} // namespace

TEST(StartupShutdownPairs, StartInOrderAndShutDownInReverse)
{
    ClearStartupShutdownPairsForTests();
    gCalls.clear();
    RegisterStartupShutdownPair(Init1, Clean1);
    // A pair of nulls takes a place in the table but calls nothing.
    RegisterStartupShutdownPair(nullptr, nullptr);
    RegisterStartupShutdownPair(Init2, Clean2);
    RegisterStartupShutdownPair(Init3, Clean3);
    RunStartupFunctions();
    // 4 comes after 3 because its pair was appended behind those already registered.
    EXPECT_EQ(gCalls, (std::vector<int>{1, 2, 3, 4}));
    gCalls.clear();
    RunShutdownCallbacks();
    EXPECT_EQ(gCalls, (std::vector<int>{-4, -3, -2, -1}));
    // Four real pairs and the null one. Running the shutdown functions does not remove entries.
    EXPECT_EQ(GetStartupShutdownPairCount(), 5);
    ClearStartupShutdownPairsForTests();
}

TEST(StartupShutdownPairs, AFortyFirstPairIsRefused)
{
    ClearStartupShutdownPairsForTests();
    gCalls.clear();
    // 39 empty pairs and the real one below fill all 40 places, which puts the real pair in the
    // last.
    for (int i = 0; i < 39; ++i)
        RegisterStartupShutdownPair(nullptr, nullptr);
    RegisterStartupShutdownPair(Init1, Clean1);
    {
        // Capture starts only here, so the single entry must come from the refused registration.
        ConsoleCapture capture;
        RegisterStartupShutdownPair(Init3, Clean3);
        EXPECT_EQ(capture.EntryCount(), 1);
        EXPECT_NE(capture.Text().find("at most 40"), std::string::npos);
    }
    EXPECT_EQ(GetStartupShutdownPairCount(), 40);
    // Init3 and Clean3 leave no trace in the log, while the pair in the last place still runs both
    // ways.
    RunStartupCallbacks();
    RunShutdownFunctions();
    EXPECT_EQ(gCalls, (std::vector<int>{1, -1}));
    ClearStartupShutdownPairsForTests();
}
