/*
 * Carries the Game Center calls of scripts to the local GameKit service and brings its answers
 * back to managed code. An internal call starts a load with a handler, and the handler answers in
 * one of three ways: it calls the managed platform class directly, posts work for the main thread,
 * or queues a callback by name. FlushSocialCallbacks has to be called again and again for the last
 * two to arrive: it runs the posted work first, then a single queued callback. The lazily made
 * state, the achievement cache and the two queues are shared by the process, under separate
 * mutexes.
 */
#include "Classes/Services/GameCenterBindings.h"

#include "Classes/Services/GameCenterScreens.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Services/LocalGameKit.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingCallsByName.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace
{
const char* const kNamespace = "IlvarEngine.SocialPlatforms.GameCenter";
// Marks a queued callback that takes no argument, so this value can't be sent to a callback as a
// real one.
const int kNoArgument = -1000;

// ---- Managed records (their managed twins: ScriptingAPI/SocialPlatforms/GameCenterData.cs) ----

struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    ScriptingObjectPtr image;
};

// Passed to managed code by address, so the order and width of the fields must match the managed
// struct. The image goes out null here and follows in a call of its own.
struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};

// Written straight into the elements of a managed array, so a field moved or resized here must
// change in the managed struct too.
struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};

struct GcScoreData
{
    ScriptingStringPtr category;
    // The 64-bit score travels as two 32-bit halves, which FillScore splits.
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};

// ---- Process-wide state ----

struct SocialCallback
{
    const char* callbackName;
    int argumentValue;
};

// Recursive because FlushSocialCallbacks holds it while a managed callback runs, and that callback
// may queue another on the same thread; a plain mutex would deadlock there.
std::recursive_mutex gQueueMutex;
std::deque<SocialCallback> gQueue;
// Held only to add work or to take the whole list, not while the work runs, so work may post more
// work.
std::mutex gMainThreadWorkMutex;
std::vector<std::function<void()>> gMainThreadWork;

struct GameCenterState
{
    bool supported = false;
    // A pinned handle on the managed texture of the local player's photo; 0: none.
    uint32_t localPlayerImage = 0;
    // The scripting domain current when the state was made; handler threads attach to it.
    ScriptingDomainPtr domain = nullptr;
};

std::mutex gStateMutex;
std::unique_ptr<GameCenterState> gGameCenterState;
// When empty, the device's own version is used.
std::string gSystemVersion;
// Null means not loaded yet, which makes ReportProgress load it first. An empty map means loaded,
// with no achievements in it.
std::unique_ptr<std::map<std::string, GameKitAchievement>> gAchievementCache;
std::mutex gCacheMutex;
std::atomic<bool> gShowCompletionBanner{false};

// The pointer may lead into gSystemVersion, so it must not be kept across a call of
// SetGameCenterSystemVersion.
const char* SystemVersion()
{
    return gSystemVersion.empty() ? GetSystemVersion() : gSystemVersion.c_str();
}

bool SystemVersionAtLeast(const char* version)
{
    return CompareVersionStrings(SystemVersion(), version) >= 0;
}

// Makes the state on first use. The lock covers the making only: the reference is used after it is
// released, and ResetGameCenterBackEnd ends its life, so callers fetch it anew instead of storing
// it.
GameCenterState& State()
{
    std::lock_guard<std::mutex> lock(gStateMutex);
    if (!gGameCenterState)
    {
        gGameCenterState = std::make_unique<GameCenterState>();
        // Decided once for each state made. A version set later changes this only after
        // ResetGameCenterBackEnd has dropped the state.
        gGameCenterState->supported = IsLocalGameKitAvailable() && SystemVersionAtLeast("4.1");
        if (!gGameCenterState->supported)
            ConsolePrintf("Warning, GameCenter is not supported on this device\n");
        gGameCenterState->domain = GetCurrentScriptingDomain();
    }
    return *gGameCenterState;
}

// Attaches a handler's thread to scripting for the calls it makes into managed code.
class ScriptingThreadScope
{
public:
    // The main thread is not attached here, so it must not be detached either: m_Attached says
    // both that attaching is wanted and that the destructor has to undo it.
    ScriptingThreadScope() : m_Attached(!Thread::CurrentThreadIsMainThread())
    {
        if (!m_Attached)
            return;
        // Falls back on the root domain when no domain was current as the state was made.
        ScriptingDomainPtr domain = State().domain != nullptr ? State().domain : GetScriptingRootDomain();
        if (AttachCurrentThreadToScripting(domain) == nullptr)
        {
            // Cleared so that the destructor does not detach a thread that was never attached.
            m_Attached = false;
            m_Refused = true;
            ErrorString("A Game Center handler could not attach to scripting: too many threads are attached");
        }
    }
    ~ScriptingThreadScope()
    {
        if (m_Attached)
            DetachCurrentThreadFromScripting();
    }
    // A copy would detach the same thread a second time.
    ScriptingThreadScope(const ScriptingThreadScope&) = delete;
    ScriptingThreadScope& operator=(const ScriptingThreadScope&) = delete;
    // False when the thread may not call managed code.
    bool Usable() const { return !m_Refused; }

private:
    bool m_Attached;
    bool m_Refused = false;
};

// On the main thread the work runs before this returns; from another thread it waits for the next
// FlushSocialCallbacks, in the order posted. A caller must therefore not hold a lock that the work
// takes, and the work must own what it captures.
void RunOnMainThread(std::function<void()> work)
{
    if (Thread::CurrentThreadIsMainThread())
    {
        work();
        return;
    }
    std::lock_guard<std::mutex> lock(gMainThreadWorkMutex);
    gMainThreadWork.push_back(std::move(work));
}

ScriptingClassPtr PlatformClass()
{
    return GetMonoManager().FindClass(kNamespace, "GameCenterPlatform");
}

ScriptingClassPtr DataClass(const char* name)
{
    return GetMonoManager().FindClass(kNamespace, name);
}

// Calls a static method of the platform class from whichever thread the handler runs on. When the
// thread can't be attached, the call is dropped and the scope has logged the reason.
void CallPlatform(const char* name, void** arguments, int count)
{
    ScriptingThreadScope attached;
    if (attached.Usable())
        InvokeStaticMethodByName(PlatformClass(), name, arguments, count);
}

void CallPlatformInt(const char* name, int value)
{
    ScriptingThreadScope attached;
    // An int parameter is passed as the address of its value; the local copy lives until the call
    // returns.
    void* arguments[] = {&value};
    if (attached.Usable())
        InvokeStaticMethodByName(PlatformClass(), name, arguments, 1);
}

// Seconds since 1970 as the records carry them: a date a person wrote into the store's file may lie
// beyond what 32 bits hold.
int32_t RecordSeconds(double seconds)
{
    // Tested first, since a clamp leaves NaN as it is and converting NaN to an integer is
    // undefined.
    if (std::isnan(seconds))
        return 0;
    // 4102444800 becomes 2147483647, and 1.9 becomes 1, as the fraction is cut off.
    return int32_t(std::clamp(seconds, double(INT32_MIN), double(INT32_MAX)));
}

// Empty text reaches the managed record as null, not as an empty string.
ScriptingStringPtr NullableString(const std::string& text)
{
    return text.empty() ? nullptr : CreateManagedStringFromStdString(text);
}

// ---- Textures ----

Texture2D* NewTexture(int width, int height)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(Texture2D::GetClassIDStatic()));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    if (!texture->InitTexture(width, height, kTexFormatARGB32, 0, 1))
    {
        // The half-made object has no other owner yet, so it is destroyed here.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->CompleteLoad(4);
    return texture;
}

// Makes a new texture at each call and writes no picture into it. The result is null when the
// texture can't be made, so callers must bear a null image.
ScriptingObjectPtr PlaceholderTexture()
{
    Texture2D* texture = NewTexture(76, 76);
    return texture != nullptr ? GetManagedWrapper(texture) : nullptr;
}

// The photo rule: the image's texture, or a placeholder when none came.
ScriptingObjectPtr TextureFromPhoto(const std::vector<uint8_t>& png, const GameKitError& error)
{
    // An error alone does not decide: with no bytes the placeholder is returned, but bytes that
    // came along with the error are a cached picture and go on to be decoded.
    if (error)
    {
        ConsolePrintf("Failed to download image: %s\n", error.description.c_str());
        if (error.domain == "GKErrorDomain" && error.code == 3)
            ConsolePrintf("The user probably does not have a profile photo set up\n");
        if (png.empty())
            return PlaceholderTexture();
        ConsolePrintf("Using cached image\n");
    }
    // The size from the header; the loader re-initialises the texture when the image differs.
    if (png.size() < 24 || png[12] != 'I' || png[13] != 'H' || png[14] != 'D' || png[15] != 'R')
        return PlaceholderTexture();
    // Reads a big-endian 32-bit number: bytes 0, 0, 1, 0 give 256. In a PNG the 8 signature bytes,
    // 4 length bytes and the IHDR tag come first, so the width stands at 16 and the height at 20,
    // and the 24 bytes asked for above cover both.
    auto word = [&](size_t at) { return int((uint32_t(png[at]) << 24) | (uint32_t(png[at + 1]) << 16) | (uint32_t(png[at + 2]) << 8) | png[at + 3]); };
    // A size of zero, or one with its top bit set, which turns negative as an int, is raised to 1
    // so that the texture can still be made.
    Texture2D* texture = NewTexture(std::max(word(16), 1), std::max(word(20), 1));
    if (texture == nullptr)
        return nullptr;
    // Filled in by the loader and released here once the picture is in the texture.
    uint8_t* scratch = nullptr;
    LoadPNGIntoTexture(*texture, png.data(), png.size(), false, &scratch);
    FreeImageScratch(scratch);
    return GetManagedWrapper(texture);
}

// Replaces the photo held for UserImage. The pinned handle keeps the managed texture from being
// collected; the old handle is freed first, or its texture would stay alive for good. A null
// texture leaves no handle.
void SetLocalPlayerImage(ScriptingObjectPtr texture)
{
    GameCenterState& state = State();
    if (state.localPlayerImage != 0)
        FreeGCHandle(state.localPlayerImage);
    state.localPlayerImage = texture != nullptr ? CreatePinnedGCHandle(texture) : 0;
}

// ---- Player lists ----

void TriggerUsersCallback(int condition)
{
    // Condition 1 means the friends list, any other value a plain list of users. The friends
    // callback gets 1 however the load went.
    if (condition == 1)
        QueueSocialCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueSocialCallback("TriggerUsersCallbackWrapper", kNoArgument);
}

// Sends one loaded list to managed code: the count, then the records, then the end callback. From
// 5.0 on the records go out with a null image, the photos follow one at a time, and the last one
// to finish queues the end. Before 5.0 each record carries a placeholder and the end is queued
// right after the loop.
void ProcessUsers(const std::vector<GameKitPlayer>& players, int condition)
{
    const bool photos = SystemVersionAtLeast("5.0");
    const int count = int(players.size());
    // Goes ahead of the records, whose indices run from 0 to count - 1.
    CallPlatformInt(condition == 1 ? "ClearFriends" : "ClearUsers", count);
    // This load's own count of finished photos.
    auto finished = std::make_shared<std::atomic<int>>(0);
    for (int i = 0; i < count; ++i)
    {
        const GameKitPlayer& player = players[size_t(i)];
        // Captures copies, because posted work may run after this function has returned and its
        // list is gone. The managed strings are made inside, on the main thread.
        RunOnMainThread([player, i, condition, photos] {
            GcUserProfileData data = {CreateManagedStringFromStdString(player.alias), CreateManagedStringFromStdString(player.playerID),
                                      player.isFriend ? 1 : 0, photos ? nullptr : PlaceholderTexture()};
            // Captured values are const inside the lambda, and the argument list needs a plain
            // pointer, hence the copy.
            int index = i;
            void* arguments[] = {&data, &index};
            CallPlatform(condition == 1 ? "SetFriends" : "SetUser", arguments, 2);
        });
        if (!photos)
            continue;
        // The photos may arrive in any order, so each handler carries the index of its own player.
        LoadPlayerPhoto(player.playerID, [i, count, condition, finished](const std::vector<uint8_t>& png, const GameKitError& error) {
            RunOnMainThread([png, error, i, count, condition, finished] {
                ScriptingObjectPtr texture = TextureFromPhoto(png, error);
                int index = i;
                void* arguments[] = {texture, &index};
                CallPlatform(condition == 1 ? "SetFriendImage" : "SetUserImage", arguments, 2);
                // A failed photo counts as well, since it ends in a placeholder. With three
                // players whose photos finish in the order 2, 0, 1, the counter reads 1, 2, 3 and
                // only the third queues the end.
                if (++*finished == count)
                    TriggerUsersCallback(condition);
            });
        });
    }
    // With no players there is no last photo to queue the end, and without photos nothing else
    // would do it.
    if (count == 0 || !photos)
        TriggerUsersCallback(condition);
}

// Each way out ends in TriggerUsersCallback, so the script's wait ends as well. With no
// identifiers, or after a failed or empty load, the end is queued without clearing or filling the
// managed list.
void LoadUsersWithCondition(const std::vector<std::string>& playerIDs, int condition)
{
    if (playerIDs.empty())
    {
        TriggerUsersCallback(condition);
        return;
    }
    LoadPlayers(playerIDs, [condition](const std::vector<GameKitPlayer>& players, const GameKitError& error) {
        if (error || players.empty())
        {
            ConsolePrintf("Error while loading user list\n");
            TriggerUsersCallback(condition);
            return;
        }
        ProcessUsers(players, condition);
    });
}

// Copies the managed strings into native ones, since the service's handlers may use them after the
// internal call is over. A null array gives an empty list.
std::vector<std::string> StringArray(ScriptingArrayPtr array)
{
    std::vector<std::string> strings;
    if (array == nullptr)
        return strings;
    const size_t length = GetScriptingArrayLength(array);
    for (size_t i = 0; i < length; ++i)
        strings.push_back(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(array, i))));
    return strings;
}

// ---- Achievements ----

ScriptingArrayPtr AchievementArray(const std::vector<GameKitAchievement>& achievements)
{
    ScriptingClassPtr klass = DataClass("GcAchievementData");
    ScriptingArrayPtr array = CreateManagedArray(klass, achievements.size());
    // The step from one element to the next is the size the runtime reports, not sizeof of the
    // native struct: with a size of 32, element 2 starts 64 bytes into the array.
    const int size = GetScriptingValueTypeSize(klass);
    for (size_t i = 0; i < achievements.size(); ++i)
    {
        const GameKitAchievement& achievement = achievements[i];
        GcAchievementData* data = reinterpret_cast<GcAchievementData*>(static_cast<char*>(GetScriptingArrayStart(array, size)) + i * size_t(size));
        // The string reference goes in through StoreManagedReference because the element lies in a
        // managed array; the numbers below are assigned directly.
        StoreManagedReference(&data->identifier, reinterpret_cast<ScriptingObjectPtr>(NullableString(achievement.identifier)));
        data->percentCompleted = achievement.percentComplete;
        data->completed = achievement.completed() ? 1 : 0;
        data->hidden = achievement.hidden ? 1 : 0;
        data->lastReportedDate = RecordSeconds(achievement.lastReportedDate);
    }
    return array;
}

// Sends the report without touching the cache; the outcome reaches the script later through the
// queue, as 1 for success and 0 for failure.
void ReportAchievementNow(const GameKitAchievement& achievement)
{
    ConsolePrintf("Reporting achievement %s, with %f\n", achievement.identifier.c_str(), achievement.percentComplete);
    ReportAchievement(achievement, [](const GameKitError& error) {
        // The script hears only false: the reason goes to the log.
        if (error)
            std::fprintf(stderr, "Failed to report achievement progress %s\n", error.description.c_str());
        QueueSocialCallback("ProgressCallbackWrapper", error ? 0 : 1);
    });
}

// Reports only progress that beats what the cache holds. When there is no cache yet, it loads the
// achievements, fills the cache from the handler and calls itself again with the same values; that
// second pass finds the cache and goes on to the report. After a failed load the cache stays null,
// so the next report tries the load again.
void ReportProgress(const std::string& identifier, double progress)
{
    {
        std::unique_lock<std::mutex> lock(gCacheMutex);
        if (!gAchievementCache)
        {
            // Released before the load because the handler takes the same mutex, which is not
            // recursive: a handler run inside this call would deadlock.
            lock.unlock();
            LoadAchievements([identifier, progress](const std::vector<GameKitAchievement>& achievements, const GameKitError& error) {
                if (error)
                {
                    ConsolePrintf("Failed to populate achievement cache\n");
                    // Scripts still hear that nothing was reported.
                    QueueSocialCallback("ProgressCallbackWrapper", 0);
                    return;
                }
                {
                    std::lock_guard<std::mutex> cacheLock(gCacheMutex);
                    gAchievementCache = std::make_unique<std::map<std::string, GameKitAchievement>>();
                    for (const GameKitAchievement& achievement : achievements)
                    {
                        ConsolePrintf("Adding to cache %s - %f\n", achievement.identifier.c_str(), achievement.percentComplete);
                        (*gAchievementCache)[achievement.identifier] = achievement;
                    }
                }
                // Called after the inner block has let go of the cache lock, which ReportProgress
                // takes again.
                ReportProgress(identifier, progress);
            });
            return;
        }
    }
    // A copy made under the lock, so that the service is called without holding it.
    GameKitAchievement report;
    {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        ConsolePrintf("Looking for %s, cache count is %d\n", identifier.c_str(), int(gAchievementCache->size()));
        auto found = gAchievementCache->find(identifier);
        if (found != gAchievementCache->end())
        {
            GameKitAchievement& cached = found->second;
            // With 50 in the cache, a report of 40 or 50 is refused with a queued 0, while 60 goes
            // through. Once 100 is reached nothing more is sent, not even a higher figure.
            if (cached.percentComplete >= 100.0 || cached.percentComplete >= progress)
            {
                ConsolePrintf("Already reported %s\n", identifier.c_str());
                QueueSocialCallback("ProgressCallbackWrapper", 0);
                return;
            }
            cached.percentComplete = progress;
            report = cached;
        }
        else
        {
            // An identifier the cache does not know is not turned away: it gets a new record and
            // is sent.
            report.identifier = identifier;
            report.percentComplete = progress;
            // The banner setting is applied only to a new record and only from 5.0 on; an
            // achievement already in the cache keeps the flag it was loaded with.
            if (SystemVersionAtLeast("5.0"))
                report.showsCompletionBanner = gShowCompletionBanner.load();
            (*gAchievementCache)[identifier] = report;
        }
    }
    ReportAchievementNow(report);
}

// ---- Scores ----

void FillScore(GcScoreData* data, const GameKitScore& score)
{
    StoreManagedReference(&data->category, reinterpret_cast<ScriptingObjectPtr>(NullableString(score.category)));
    // Made unsigned first, so the shift brings in no sign bits. 5000000000 gives a high half of 1
    // and a low half of 705032704; -1 gives -1 in both.
    data->valueLow = int32_t(uint32_t(uint64_t(score.value) & 0xffffffffu));
    data->valueHigh = int32_t(uint32_t(uint64_t(score.value) >> 32));
    data->date = RecordSeconds(score.date);
    StoreManagedReference(&data->formattedValue, reinterpret_cast<ScriptingObjectPtr>(NullableString(score.formattedValue)));
    StoreManagedReference(&data->playerID, reinterpret_cast<ScriptingObjectPtr>(NullableString(score.playerID)));
    data->rank = score.rank;
}

// No scores give an array of length zero, which is what a failed load without an owner hands to
// the script.
ScriptingArrayPtr ScoreArray(const std::vector<GameKitScore>& scores)
{
    ScriptingClassPtr klass = DataClass("GcScoreData");
    ScriptingArrayPtr array = CreateManagedArray(klass, scores.size());
    const int size = GetScriptingValueTypeSize(klass);
    for (size_t i = 0; i < scores.size(); ++i)
        FillScore(reinterpret_cast<GcScoreData*>(static_cast<char*>(GetScriptingArrayStart(array, size)) + i * size_t(size)), scores[i]);
    return array;
}

// The native side of one managed GcLeaderboard. A load's handler holds it too, so the managed
// object's Dispose or a second load frees nothing a handler still uses.
struct NativeLeaderboard
{
    GameKitLeaderboardQuery query;
    // Set before the load is asked for and cleared as the handler's last step, so a script that
    // polls Loading sees false only when the results are in place.
    std::atomic<bool> loading{false};
    // A pinned handle on the managed owner while a load runs; 0 otherwise.
    uint32_t owner = 0;
};
using LeaderboardHandle = std::shared_ptr<NativeLeaderboard>;

// Gives the address of the managed object's first field, right behind the object header, so that
// callers can both read and replace the pointer in it. The managed class must keep that field
// first.
LeaderboardHandle** LeaderboardField(ScriptingObjectPtr self)
{
    return reinterpret_cast<LeaderboardHandle**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// Serves two callers. A record with an owner comes from a GcLeaderboard: its setters are called
// and the outcome is queued. A record without one comes from the platform's own LoadScores, and
// the scores go straight to ScoreLoaderCallbackWrapper, as an empty array on an error. The
// handler's copy of the shared pointer keeps the record alive until the answer has been dealt
// with.
void LoadLeaderboardScores(const LeaderboardHandle& leaderboard)
{
    leaderboard->loading = true;
    LoadScores(leaderboard->query, [leaderboard](const GameKitLeaderboardResult& result, const GameKitError& error) {
        RunOnMainThread([leaderboard, result, error] {
            ScriptingThreadScope attached;
            // The pinned handle is what keeps the owner alive, so it is freed only after the last
            // call on the owner.
            ScriptingObjectPtr owner = leaderboard->owner != 0 ? GetGCHandleTarget(leaderboard->owner) : nullptr;
            if (error)
            {
                ConsolePrintf("Failed to load scores %s\n", error.description.c_str());
                if (owner != nullptr)
                    QueueSocialCallback("LeaderboardCallbackWrapper", 0);
            }
            ScriptingArrayPtr scores = ScoreArray(error ? std::vector<GameKitScore>() : result.scores);
            if (owner == nullptr)
            {
                void* arguments[] = {scores};
                CallPlatform("ScoreLoaderCallbackWrapper", arguments, 1);
            }
            else if (!error)
            {
                for (size_t i = 0; i < result.scores.size(); ++i)
                    ConsolePrintf("Nr %d: %s - %s - %d\n", int(i), result.scores[i].playerID.c_str(), result.scores[i].formattedValue.c_str(),
                                  int(result.scores[i].date));
                void* scoreArguments[] = {scores};
                // The setters run at once while the end is only queued, so the leaderboard is
                // filled before the script hears of it.
                InvokeMethodByName(owner, "SetScores", scoreArguments, 1);
                if (result.hasLocalPlayerScore)
                {
                    // The struct itself is the argument here, not an array element, so its address
                    // is passed.
                    GcScoreData local = {};
                    FillScore(&local, result.localPlayerScore);
                    void* localArguments[] = {&local};
                    InvokeMethodByName(owner, "SetLocalScore", localArguments, 1);
                }
                else
                    ConsolePrintf("No local player score found\n");
                // A value-type parameter takes the address of the value.
                uint32_t maxRange = uint32_t(result.maxRange);
                void* rangeArguments[] = {&maxRange};
                InvokeMethodByName(owner, "SetMaxRange", rangeArguments, 1);
                // A string is a reference type: the pointer itself is the argument, not its
                // address.
                void* titleArguments[] = {CreateManagedStringFromStdString(result.title)};
                InvokeMethodByName(owner, "SetTitle", titleArguments, 1);
                QueueSocialCallback("LeaderboardCallbackWrapper", 1);
            }
            if (leaderboard->owner != 0)
                FreeGCHandle(leaderboard->owner);
            // Zeroed so that the freed handle can't be used or freed again.
            leaderboard->owner = 0;
            leaderboard->loading = false;
        });
    });
}

void StartLeaderboardLoad(ScriptingObjectPtr self, const GameKitLeaderboardQuery& query)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    // A second load makes a new record; the old one lives on in its handler, if any.
    if (LeaderboardHandle* old = *LeaderboardField(self))
    {
        // Taken off the list of live records before the memory goes, as the list holds this very
        // pointer.
        UnlistLiveManagedRecord(old);
        delete old;
    }
    auto leaderboard = std::make_shared<NativeLeaderboard>();
    leaderboard->query = query;
    // Pins the managed object for the length of the load; the handler in LoadLeaderboardScores
    // frees the handle.
    leaderboard->owner = CreatePinnedGCHandle(self);
    // The managed field can hold only a raw pointer, so the shared pointer itself lives on the
    // heap. The field then owns one share of the record and a running load another, and either may
    // end first.
    LeaderboardHandle* handle = new LeaderboardHandle(leaderboard);
    ListLiveManagedRecord(handle);
    *LeaderboardField(self) = handle;
    // Comes last, so the field already points to the new record should the handler run inside this
    // call.
    LoadLeaderboardScores(leaderboard);
}

// ---- Internal calls of GameCenterPlatform ----

void GameCenterPlatform_CUSTOM_Internal_Authenticate()
{
    GameCenterState& state = State();
    // The two cases known at once call the script back directly, before this internal call
    // returns. The cases below answer through the queue.
    if (!state.supported)
    {
        CallPlatformInt("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (IsLocalPlayerAuthenticated())
    {
        CallPlatformInt("AuthenticateCallbackWrapper", 1);
        return;
    }
    AuthenticateLocalPlayer([](const GameKitError& error) {
        if (error)
        {
            ConsolePrintf("Failed to authenticate local user %s\n", error.description.c_str());
            QueueSocialCallback("AuthenticateCallbackWrapper", 0);
            return;
        }
        // Before 5.0 no photo is loaded: the player gets a placeholder and the success is queued.
        if (!SystemVersionAtLeast("5.0"))
        {
            ConsolePrintf("User authenticated\n");
            // The texture and its handle are made on the main thread, whichever thread the service
            // answers on.
            RunOnMainThread([] {
                SetLocalPlayerImage(PlaceholderTexture());
                QueueSocialCallback("AuthenticateCallbackWrapper", 1);
            });
            return;
        }
        ConsolePrintf("User authenticated (>iOS5)\n");
        LoadPlayerPhoto(GetLocalGameKitPlayer().playerID, [](const std::vector<uint8_t>& png, const GameKitError& photoError) {
            RunOnMainThread([png, photoError] {
                // The image is in place before the callback is queued, so a script asking for it
                // there gets the photo. A failed photo does not fail the sign-in: it becomes a
                // placeholder or the cached picture.
                SetLocalPlayerImage(TextureFromPhoto(png, photoError));
                QueueSocialCallback("AuthenticateCallbackWrapper", 1);
            });
        });
    });
}

ManagedBoolResult GameCenterPlatform_CUSTOM_Internal_Authenticated()
{
    // An unsupported device answers false without asking the service.
    return ToManagedBool(State().supported && IsLocalPlayerAuthenticated());
}

ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserName()
{
    // Without support the script gets an empty string, not null.
    return CreateManagedStringFromStdString(State().supported ? GetLocalGameKitPlayer().alias : std::string());
}

ScriptingStringPtr GameCenterPlatform_CUSTOM_Internal_UserID()
{
    return CreateManagedStringFromStdString(State().supported ? GetLocalGameKitPlayer().playerID : std::string());
}

ManagedBoolResult GameCenterPlatform_CUSTOM_Internal_Underage()
{
    return ToManagedBool(State().supported && GetLocalGameKitPlayer().underage);
}

// Returns the held photo of a signed-in player. When there is none, a placeholder is made and held
// in its place, so a signed-in player's next call returns that same texture; for a player not
// signed in each call makes a new one.
ScriptingObjectPtr GameCenterPlatform_CUSTOM_Internal_UserImage()
{
    GameCenterState& state = State();
    if (IsLocalPlayerAuthenticated() && state.localPlayerImage != 0)
    {
        if (ScriptingObjectPtr image = GetGCHandleTarget(state.localPlayerImage))
            return image;
    }
    ScriptingObjectPtr placeholder = PlaceholderTexture();
    SetLocalPlayerImage(placeholder);
    return placeholder;
}

void GameCenterPlatform_CUSTOM_Internal_LoadFriends()
{
    if (!State().supported || !IsLocalPlayerAuthenticated())
    {
        ConsolePrintf("Must authenticate first\n");
        // Called directly, not queued, so the script hears of the refusal before this call
        // returns.
        CallPlatformInt("FriendsCallbackWrapper", 0);
        return;
    }
    // An empty list without an error is still a list (cleared with 0, then its end); an error
    // reports the end at once.
    LoadFriendIdentifiers([](const std::vector<std::string>& friends, const GameKitError& error) {
        // LoadUsersWithCondition treats an empty list as nothing to load and would leave the old
        // friends in place; ProcessUsers clears them with a count of 0 first.
        if (!error && friends.empty())
            ProcessUsers({}, 1);
        else
            LoadUsersWithCondition(friends, 1);
    });
}

// Sends the count, then each description without its image, then the images as they load; the last
// image to finish queues the end. An error or an empty list queues the end at once.
void GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions()
{
    LoadAchievementDescriptions([](const std::vector<GameKitAchievementDescription>& descriptions, const GameKitError& error) {
        if (error)
        {
            std::fprintf(stderr, "Failed to load achievement descriptions %s\n", error.description.c_str());
            // The queue keeps its order, so the list is cleared before the end is heard, one flush
            // later.
            QueueSocialCallback("ClearAchievementDescriptions", 0);
            QueueSocialCallback("TriggerAchievementDescriptionCallback", kNoArgument);
            return;
        }
        const int count = int(descriptions.size());
        CallPlatformInt("ClearAchievementDescriptions", count);
        if (count == 0)
        {
            ConsolePrintf("Achievement description loading was successful but none were returned\n");
            QueueSocialCallback("TriggerAchievementDescriptionCallback", kNoArgument);
            return;
        }
        auto finished = std::make_shared<std::atomic<int>>(0);
        for (int i = 0; i < count; ++i)
        {
            const GameKitAchievementDescription& description = descriptions[size_t(i)];
            {
                // The strings are made on the handler's own thread, so it must be attached before
                // the record is built. The block ends the attachment before the image is asked
                // for.
                ScriptingThreadScope attached;
                GcAchievementDescriptionData data = {NullableString(description.identifier),
                                                     NullableString(description.title),
                                                     nullptr,
                                                     NullableString(description.achievedDescription),
                                                     NullableString(description.unachievedDescription),
                                                     description.hidden ? 1 : 0,
                                                     description.maximumPoints};
                int index = i;
                void* arguments[] = {&data, &index};
                CallPlatform("SetAchievementDescription", arguments, 2);
            }
            LoadAchievementImage(description.identifier, [i, count, finished](const std::vector<uint8_t>& png, const GameKitError& imageError) {
                RunOnMainThread([png, imageError, i, count, finished] {
                    // A failed image is left out and the description keeps its null image, but it
                    // still counts below; otherwise the end would not be queued.
                    if (imageError)
                        ConsolePrintf("Failed to load achievement image nr %d\n", i);
                    else
                    {
                        int index = i;
                        void* arguments[] = {TextureFromPhoto(png, imageError), &index};
                        CallPlatform("SetAchievementDescriptionImage", arguments, 2);
                    }
                    if (++*finished == count)
                        QueueSocialCallback("TriggerAchievementDescriptionCallback", kNoArgument);
                });
            });
        }
    });
}

void GameCenterPlatform_CUSTOM_Internal_LoadAchievements()
{
    LoadAchievements([](const std::vector<GameKitAchievement>& achievements, const GameKitError& error) {
        // Covers the building of the array as well as the call, since both work on managed
        // objects.
        ScriptingThreadScope attached;
        if (!attached.Usable())
            return;
        if (error)
        {
            std::fprintf(stderr, "Failed to load achievements %s\n", error.description.c_str());
            // A failure reaches the script as an empty array; the reason goes only to the log.
            void* arguments[] = {AchievementArray({})};
            CallPlatform("AchievementCallbackWrapper", arguments, 1);
            return;
        }
        ConsolePrintf("Achievements loaded %d\n", int(achievements.size()));
        {
            // Replaces the cache with the fresh list, which spares a later ReportProgress its own
            // load. The lock is let go before the script is called, because a callback that
            // reports progress takes the same mutex.
            std::lock_guard<std::mutex> lock(gCacheMutex);
            gAchievementCache = std::make_unique<std::map<std::string, GameKitAchievement>>();
            for (size_t i = 0; i < achievements.size(); ++i)
                (*gAchievementCache)[achievements[i].identifier] = achievements[i];
        }
        void* arguments[] = {AchievementArray(achievements)};
        CallPlatform("AchievementCallbackWrapper", arguments, 1);
    });
}

void GameCenterPlatform_CUSTOM_Internal_ReportProgress(ScriptingStringPtr identifier, double progress)
{
    ReportProgress(ManagedStringToString(identifier), progress);
}

void GameCenterPlatform_CUSTOM_Internal_ReportScore(int64_t score, ScriptingStringPtr category)
{
    // Like a reported achievement, the outcome arrives through the queue as 1 or 0.
    ReportScore(ManagedStringToString(category), score,
                [](const GameKitError& error) {
                    if (error)
                        std::fprintf(stderr, "Failed to report score %s\n", error.description.c_str());
                    QueueSocialCallback("ScoreCallbackWrapper", error ? 0 : 1);
                });
}

void GameCenterPlatform_CUSTOM_Internal_LoadScores(ScriptingStringPtr category)
{
    // Has no owner, so the handler passes the scores to the platform class. Nothing here keeps the
    // record: the handler's share alone holds it while the load runs.
    auto leaderboard = std::make_shared<NativeLeaderboard>();
    leaderboard->query.category = ManagedStringToString(category);
    leaderboard->query.timeScope = 2;
    leaderboard->query.rangeLocation = 1;
    // A range that starts at 1 with a length of 1 asks for a single score.
    leaderboard->query.rangeLength = 1;
    LoadLeaderboardScores(leaderboard);
}

// The platform screens, painted from the local service over the game; a touch or "Done" closes them.
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI()
{
    ShowGameCenterAchievementsScreen();
}

void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI()
{
    ShowGameCenterLeaderboardScreen(std::string(), 2);
}

void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringPtr category, int timeScope)
{
    ShowGameCenterLeaderboardScreen(ManagedStringToString(category), timeScope);
}

void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayPtr playerIDs)
{
    LoadUsersWithCondition(StringArray(playerIDs), 0);
}

void GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements()
{
    ResetAchievements([](const GameKitError& error) { QueueSocialCallback("TriggerResetAchievementCallback", error ? 0 : 1); });
}

void GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner(ManagedBoolArgument value)
{
    // Read when ReportProgress makes a new record, so achievements already in the cache are not
    // affected.
    gShowCompletionBanner = IsManagedTrue(value);
}

// ---- Internal calls of GcLeaderboard ----

void GcLeaderboard_CUSTOM_Internal_LoadScores(ScriptingObjectPtr self, ScriptingStringPtr category, int from, int count, int playerScope,
                                              int timeScope)
{
    GameKitLeaderboardQuery query;
    query.category = ManagedStringToString(category);
    query.timeScope = timeScope;
    query.playerScope = playerScope;
    query.rangeLocation = from;
    query.rangeLength = count;
    StartLeaderboardLoad(self, query);
}

void GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers(ScriptingObjectPtr self, ScriptingStringPtr category, int timeScope,
                                                       ScriptingArrayPtr playerIDs)
{
    GameKitLeaderboardQuery query;
    query.category = ManagedStringToString(category);
    query.timeScope = timeScope;
    query.playerScope = 0;
    // Scripts pass no range with a list of players, so it is fixed to ten scores from 1.
    query.rangeLocation = 1;
    query.rangeLength = 10;
    query.playerIDs = StringArray(playerIDs);
    StartLeaderboardLoad(self, query);
}

// False for a null object, for one that has not started a load, and after Dispose, which clears
// the field.
ManagedBoolResult GcLeaderboard_CUSTOM_Loading(ScriptingObjectPtr self)
{
    LeaderboardHandle* handle = self != nullptr ? *LeaderboardField(self) : nullptr;
    return ToManagedBool(handle != nullptr && (*handle)->loading);
}

// Run by the main thread's release queue. It deletes only the field's share of the record; a load
// still running holds its own and finishes as usual.
void ReleaseLeaderboardHandle(void* handle)
{
    UnlistLiveManagedRecord(handle);
    delete static_cast<LeaderboardHandle*>(handle);
}

// The finalizer calls this on the collector's thread: the record goes on the main thread.
void GcLeaderboard_CUSTOM_Dispose(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // The field is cleared as soon as it is read, so a second Dispose finds null and does not
    // release the record twice.
    LeaderboardHandle* handle = *LeaderboardField(self);
    *LeaderboardField(self) = nullptr;
    if (handle != nullptr)
        QueueMainThreadRelease(&ReleaseLeaderboardHandle, handle);
}

// Joins the literals into the full name, such as
// "IlvarEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading", and pairs it with the wrapped
// function.
#define ENTRY(cls, name, function) {"IlvarEngine.SocialPlatforms.GameCenter." cls "::" name, InternalCallEntry<&function>()}
// Dispose stands apart from the macro because the collector's thread calls it and it needs the
// entry that allows any thread. A name here must match the managed method's exactly to be found.
const InternalCall kGameCenterBindings[] = {
    ENTRY("GameCenterPlatform", "Internal_Authenticate", GameCenterPlatform_CUSTOM_Internal_Authenticate),
    ENTRY("GameCenterPlatform", "Internal_Authenticated", GameCenterPlatform_CUSTOM_Internal_Authenticated),
    ENTRY("GameCenterPlatform", "Internal_UserName", GameCenterPlatform_CUSTOM_Internal_UserName),
    ENTRY("GameCenterPlatform", "Internal_UserID", GameCenterPlatform_CUSTOM_Internal_UserID),
    ENTRY("GameCenterPlatform", "Internal_Underage", GameCenterPlatform_CUSTOM_Internal_Underage),
    ENTRY("GameCenterPlatform", "Internal_UserImage", GameCenterPlatform_CUSTOM_Internal_UserImage),
    ENTRY("GameCenterPlatform", "Internal_LoadFriends", GameCenterPlatform_CUSTOM_Internal_LoadFriends),
    ENTRY("GameCenterPlatform", "Internal_LoadAchievementDescriptions", GameCenterPlatform_CUSTOM_Internal_LoadAchievementDescriptions),
    ENTRY("GameCenterPlatform", "Internal_LoadAchievements", GameCenterPlatform_CUSTOM_Internal_LoadAchievements),
    ENTRY("GameCenterPlatform", "Internal_ReportProgress", GameCenterPlatform_CUSTOM_Internal_ReportProgress),
    ENTRY("GameCenterPlatform", "Internal_ReportScore", GameCenterPlatform_CUSTOM_Internal_ReportScore),
    ENTRY("GameCenterPlatform", "Internal_LoadScores", GameCenterPlatform_CUSTOM_Internal_LoadScores),
    ENTRY("GameCenterPlatform", "Internal_ShowAchievementsUI", GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI),
    ENTRY("GameCenterPlatform", "Internal_ShowLeaderboardUI", GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI),
    ENTRY("GameCenterPlatform", "Internal_LoadUsers", GameCenterPlatform_CUSTOM_Internal_LoadUsers),
    ENTRY("GameCenterPlatform", "Internal_ResetAllAchievements", GameCenterPlatform_CUSTOM_Internal_ResetAllAchievements),
    ENTRY("GameCenterPlatform", "Internal_ShowDefaultAchievementBanner", GameCenterPlatform_CUSTOM_Internal_ShowDefaultAchievementBanner),
    ENTRY("GameCenterPlatform", "Internal_ShowSpecificLeaderboardUI", GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI),
    ENTRY("GcLeaderboard", "Internal_LoadScores", GcLeaderboard_CUSTOM_Internal_LoadScores),
    ENTRY("GcLeaderboard", "Internal_LoadScoresWithUsers", GcLeaderboard_CUSTOM_Internal_LoadScoresWithUsers),
    ENTRY("GcLeaderboard", "Loading", GcLeaderboard_CUSTOM_Loading),
    {"IlvarEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose", AnyThreadInternalCallEntry<&GcLeaderboard_CUSTOM_Dispose>()},
};
#undef ENTRY
} // namespace

InternalCallTable GetGameCenterBindings()
{
    return InternalCallTable(kGameCenterBindings);
}

// May be called from any thread. Only the pointer to the name is stored, so pass a literal or text
// that outlives its stay in the queue.
void QueueSocialCallback(const char* callbackName, int argumentValue)
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    gQueue.push_back({callbackName, argumentValue});
}

// Runs all the work posted so far, then at most one queued callback, so three queued callbacks
// need three calls. Work comes first, and a callback it queues can go out in the same call if
// nothing is ahead of it.
void FlushSocialCallbacks()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(gMainThreadWorkMutex);
        // Takes the list whole and lets the lock go before anything runs. Work posted meanwhile
        // lands in the emptied list and waits for the next call.
        work.swap(gMainThreadWork);
    }
    for (std::function<void()>& call : work)
        call();

    // Held through the managed call: other threads that queue a callback wait until it returns,
    // while the callback itself may queue more.
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    if (gQueue.empty())
        return;
    const SocialCallback record = gQueue.front();
    if (record.callbackName != nullptr)
    {
        if (record.argumentValue == kNoArgument)
            InvokeStaticMethodByName(PlatformClass(), record.callbackName, nullptr, 0);
        else
        {
            int value = record.argumentValue;
            void* arguments[] = {&value};
            InvokeStaticMethodByName(PlatformClass(), record.callbackName, arguments, 1);
        }
    }
    // Removed only after the call, so a callback still counts itself in
    // GetQueuedSocialCallbackCount. Those it queues go to the back, which leaves this one at the
    // front to be popped.
    gQueue.pop_front();
}

size_t GetQueuedSocialCallbackCount()
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    return gQueue.size();
}

void SetGameCenterSystemVersion(const char* version)
{
    // Null or an empty string brings back the device's own version.
    gSystemVersion = version != nullptr ? version : "";
}

// Puts the process-wide state back to its start. Waiting callbacks and posted work are dropped
// without being run, and each lock is released before the next is taken. The version set by
// SetGameCenterSystemVersion stays, and the next State() decides support by it.
void ResetGameCenterBackEnd()
{
    {
        std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
        gQueue.clear();
    }
    {
        std::lock_guard<std::mutex> lock(gMainThreadWorkMutex);
        gMainThreadWork.clear();
    }
    {
        std::lock_guard<std::mutex> lock(gStateMutex);
        // Freed before the state goes, since the handle's number is kept nowhere else and the
        // texture would stay pinned.
        if (gGameCenterState && gGameCenterState->localPlayerImage != 0)
            FreeGCHandle(gGameCenterState->localPlayerImage);
        gGameCenterState.reset();
    }
    std::lock_guard<std::mutex> lock(gCacheMutex);
    // Back to null, not to an empty map, so the next report loads the achievements again.
    gAchievementCache.reset();
    gShowCompletionBanner = false;
}
