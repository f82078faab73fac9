// The Game Center back end in the embedded runtime (Tests/GameCenter/*.cs), over the local Game
// Center service: what reaches the social platform's completions and the objects it fills, when,
// and on which path (during the call, from the service's handlers, or a frame's flush); and the
// social platforms' own cases.

#include "Classes/Services/GameCenterBindings.h"
#include "Platform/Services/LocalGameKit.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>

namespace
{
// Path of the file the local service keeps its store in. It stays empty until the first Reset
// fills it, then holds for the rest of the process, so both managed groups can delete the same
// file when they end.
std::string gStoreFile;

// Puts every case on the same footing. The old file is deleted before the service is pointed at
// the path and reset, so nothing that reads the path afterwards can find an earlier case's scores.
void GameCenterHost_Reset(ScriptingStringPtr systemVersion)
{
    // The process id in the name keeps test processes that run at the same time off each other's
    // store.
    if (gStoreFile.empty())
        gStoreFile = "/tmp/ilvar-game-center-" + std::to_string(getpid()) + ".json";
    std::remove(gStoreFile.c_str());
    SetLocalGameKitStoreFile(gStoreFile);
    ResetLocalGameKit();
    ResetGameCenterBackEnd();
    // A null version is passed on as null instead of being converted. The converted text is a
    // temporary, so its pointer holds only until this call returns.
    SetGameCenterSystemVersion(systemVersion != nullptr ? ManagedStringToString(systemVersion).c_str() : nullptr);
}

void GameCenterHost_SetAvailable(ManagedBoolArgument available)
{
    SetLocalGameKitEnabled(IsManagedTrue(available));
}

void GameCenterHost_SetPlayers(ScriptingArrayPtr entries)
{
    std::vector<GameKitPlayer> players;
    for (size_t i = 0; i < GetScriptingArrayLength(entries); ++i)
    {
        const std::string entry = ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(entries, i)));
        // "G:1:Ann:friend": the identifier holds one colon.
        const size_t alias = entry.find(':', entry.find(':') + 1);
        // In "G:1:Ann:friend" the alias colon is at 3 and the kind colon at 7, which gives "G:1",
        // "Ann" (3 characters from 4) and "friend".
        const size_t kind = entry.find(':', alias + 1);
        GameKitPlayer player;
        player.playerID = entry.substr(0, alias);
        player.alias = entry.substr(alias + 1, kind - alias - 1);
        // Without a kind, as in "G:1:Ann", the search gives npos and npos + 1 wraps to 0. The
        // whole entry is then compared with "friend", so the player is no friend, and the alias
        // runs to the end.
        player.isFriend = entry.substr(kind + 1) == "friend";
        players.push_back(player);
    }
    SetLocalGameKitPlayers(players);
}

void GameCenterHost_SetAchievement(ScriptingStringPtr identifier, double percent, double date)
{
    GameKitAchievement achievement;
    achievement.identifier = ManagedStringToString(identifier);
    achievement.percentComplete = percent;
    achievement.lastReportedDate = date;
    SetLocalGameKitAchievements({achievement});
}

void GameCenterHost_AddScore(ScriptingStringPtr category, ScriptingStringPtr playerID, int64_t value)
{
    // Another player's score is the local service's: sign them in for the report, then back.
    const GameKitPlayer local = GetLocalGameKitPlayer();
    // Read before the switch, because signing in the other player below would hide whether the
    // local one had been signed in.
    const bool signedIn = IsLocalPlayerAuthenticated();
    // Starts as a copy of the local player, so the two differ in the identifier alone.
    GameKitPlayer other = local;
    other.playerID = ManagedStringToString(playerID);
    SetLocalGameKitLocalPlayer(other);
    AuthenticateLocalPlayer([](const GameKitError&) {});
    // The sign-in has to be answered before the report is made, or the score could not count as
    // the other player's.
    PumpLocalGameKit();
    ReportScore(ManagedStringToString(category), value, [](const GameKitError&) {});
    PumpLocalGameKit();
    SetLocalGameKitLocalPlayer(local);
    // A local player who was signed out is put back but not signed in again. The empty handlers
    // drop errors, so a refused report shows only as a missing score.
    if (signedIn)
    {
        AuthenticateLocalPlayer([](const GameKitError&) {});
        PumpLocalGameKit();
    }
}

void GameCenterHost_SetLeaderboardTitle(ScriptingStringPtr category, ScriptingStringPtr title)
{
    SetLocalGameKitLeaderboardTitle(ManagedStringToString(category), ManagedStringToString(title));
}

void GameCenterHost_FailNext(ScriptingStringPtr kind)
{
    // The error is fixed, so cases can choose which kind of request fails but not the code or text
    // they get back.
    FailNextLocalGameKitRequest(ManagedStringToString(kind), {1, "GKErrorDomain", "The requested operation could not be completed."});
}

void GameCenterHost_SetWorkers(int count)
{
    SetLocalGameKitWorkers(count);
}

ManagedBoolResult GameCenterHost_WaitIdle()
{
    // The outcome is handed back, not asserted here, so the managed case has to check it.
    return ToManagedBool(WaitForLocalGameKitIdle(10000));
}

int GameCenterHost_Pump()
{
    return PumpLocalGameKit();
}

void GameCenterHost_Flush()
{
    FlushSocialCallbacks();
}

int GameCenterHost_QueuedCount()
{
    return int(GetQueuedSocialCallbackCount());
}

// Queued names are not copied: the host keeps them.
void GameCenterHost_Queue(ScriptingStringPtr name, int value)
{
    static std::set<std::string> names;
    // A set's strings stay where they are as others are added, and being static it outlives the
    // queue's use of them. A repeated name yields the pointer already held.
    QueueSocialCallback(names.insert(ManagedStringToString(name)).first->c_str(), value);
}

int GameCenterHost_AttachedWorkerCount()
{
    return GetAttachedScriptingThreadCount();
}

int GameCenterHost_QueuedReleases()
{
    return GetQueuedMainThreadReleaseCount();
}

void GameCenterHost_RunReleases()
{
    RunQueuedMainThreadReleases();
}

// NAME serves as both text and function suffix: Pump binds "IlvarTests.GameCenterHost::Pump" to
// GameCenterHost_Pump, so renaming one side means renaming the other.
#define ILVAR_HOST_CALL(NAME) {"IlvarTests.GameCenterHost::" #NAME, InternalCallEntry<&GameCenterHost_##NAME>()}
const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL(Reset),   ILVAR_HOST_CALL(SetAvailable), ILVAR_HOST_CALL(SetPlayers), ILVAR_HOST_CALL(SetAchievement),
    ILVAR_HOST_CALL(AddScore), ILVAR_HOST_CALL(SetLeaderboardTitle), ILVAR_HOST_CALL(FailNext), ILVAR_HOST_CALL(SetWorkers),
    ILVAR_HOST_CALL(WaitIdle), ILVAR_HOST_CALL(Pump),        ILVAR_HOST_CALL(Flush),      ILVAR_HOST_CALL(QueuedCount),
    ILVAR_HOST_CALL(Queue),   ILVAR_HOST_CALL(AttachedWorkerCount), ILVAR_HOST_CALL(QueuedReleases), ILVAR_HOST_CALL(RunReleases),
};
#undef ILVAR_HOST_CALL

// Player photos and placeholders are textures.
void RegisterGameCenterTestClasses()
{
    RegisterClass_Texture2D();
}

// Installed while statics are initialised, before any test runs. Keep it below kHostCalls, since a
// file's dynamic initialisers run in order of definition. The comma expression only supplies a
// value for the constant.
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarGameCenterTests.dll", {GetGameCenterBindings(), InternalCallTable(kHostCalls)},
                                                              &RegisterGameCenterTestClasses),
                             true);

// Pins the managed records' field offsets, so reordering or resizing a field fails here. The
// value's halves at 8 and 12, for example, leave 4 bytes for the low one.
TEST(GameCenter, RecordsAreLaidOutAsTheBackEndWritesThem)
{
    struct Field
    {
        const char* type;
        const char* field;
        long offset;
    };
    // amd64: references take 8 bytes.
    const Field fields[] = {
        {"SocialPlatforms.GameCenter.GcUserProfileData", "userID", 8},        {"SocialPlatforms.GameCenter.GcUserProfileData", "isFriend", 16},     {"SocialPlatforms.GameCenter.GcUserProfileData", "image", 24},
        {"SocialPlatforms.GameCenter.GcAchievementData", "m_PercentCompleted", 8}, {"SocialPlatforms.GameCenter.GcAchievementData", "m_LastReportedDate", 24},
        {"SocialPlatforms.GameCenter.GcScoreData", "m_ValueLow", 8},          {"SocialPlatforms.GameCenter.GcScoreData", "m_ValueHigh", 12},       {"SocialPlatforms.GameCenter.GcScoreData", "m_FormattedValue", 24},
        {"SocialPlatforms.GameCenter.GcScoreData", "m_Rank", 40},             {"SocialPlatforms.GameCenter.GcAchievementDescriptionData", "m_Hidden", 40},
    };
    // EXPECT rather than ASSERT, so one run lists every field that moved.
    for (const Field& f : fields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset(f.type, f.field), f.offset) << f.type << "." << f.field;
}

TEST(GameCenter, ManagedCases)
{
    MonoTestHost::RunManagedTests("GameCenterTests");
    // The worker count is process-wide, so a count set by a case must not carry over into the
    // tests that follow.
    SetLocalGameKitWorkers(0);
    std::remove(gStoreFile.c_str());
}

TEST(GameCenter, SocialPlatformCases)
{
    MonoTestHost::RunManagedTests("SocialPlatformTests");
    std::remove(gStoreFile.c_str());
}
} // namespace
