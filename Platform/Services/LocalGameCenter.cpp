/*
 * Answers a game's C-style Game Center calls from a local store and reports the results as named
 * text messages. A call is first noted in a log when recording is on, then passed to the store,
 * whose callback turns the result into JSON or plain text and posts it. Session state sits in one
 * struct behind one mutex. A score whose report fails, or that arrives while the store has not yet
 * answered the sign-in, goes to a JSON file and is sent again after the next successful sign-in.
 */
#include "Platform/Services/LocalGameCenter.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceScreens.h"
#include "Platform/Services/ServiceSettings.h"

#include "Platform/Services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Json = nlohmann::json;

// The receiver name passed with each message that PostGameCenter sends.
const char* const kGameCenterManager = "GameCenterManager";
const char* const kFailedScoresFile = "/GameCenterFailedScores.json";

// Session state shared by the entry points. ResetLocalGameCenter replaces it with a fresh value,
// so the defaults here are also what a reset restores, apart from the pause hook.
struct GameCenterState
{
    bool available = true;
    // Set when sign-in starts, before the store has answered, and cleared again if that answer is
    // an error or the player is changed.
    bool authenticated = false;
    // False makes the next sign-in attempt answer as if the player had cancelled it.
    bool signsIn = true;
    // Between the sign-in and the store's answer: reports wait in the archive for the re-send.
    bool storeSignInPending = false;
    bool largePhotos = false;
    bool showCompletionBanner = false;
    bool challengeBanners[3] = {true, true, true};
    std::string playerId = "local-player";
    int notificationTypes = 0;
    // Called with true before a screen opens and with false when it closes; null means no pausing.
    void (*pauseHook)(bool paused) = nullptr;
    std::vector<std::string> calls;
};

// Recursive because _gameCenterReportScore calls ArchiveFailedScore while already holding it. It
// guards both the session state and the read-change-write cycles on the failed scores file.
std::recursive_mutex gGameCenterMutex;

// Built on first use. The reference is to shared state, so hold gGameCenterMutex for as long as it
// is used.
GameCenterState& GameCenterData()
{
    static GameCenterState state;
    return state;
}

// Adds to the log only while recording is on; the entries stay until TakeGameCenterCallLog
// collects them or a reset drops them.
void Record(const std::string& call)
{
    if (!IsServiceCallRecording())
        return;
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    GameCenterData().calls.push_back(call);
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

bool Authenticated()
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    return GameCenterData().authenticated;
}

std::string LocalPlayerId()
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    return GameCenterData().playerId;
}

void PostGameCenter(const char* method, const std::string& text)
{
    PostServiceMessage(kGameCenterManager, method, text.c_str());
}

// The shared answer for entry points refused while signed out. The object is static, so the
// returned reference stays valid after the call.
const GameKitError& NotAuthenticated()
{
    static const GameKitError error{6, "GKErrorDomain", "The local player is not authenticated."};
    return error;
}

// Identifiers joined with ","; empty ones dropped.
std::vector<std::string> SplitIdentifiers(const char* joined)
{
    // "a,,b," gives "a" and "b". Spaces are not trimmed, so "a, b" gives "a" and " b".
    std::vector<std::string> ids;
    std::stringstream stream(ServiceText(joined));
    std::string id;
    while (std::getline(stream, id, ','))
    {
        if (!id.empty())
            ids.push_back(id);
    }
    return ids;
}

Json PlayerJson(const GameKitPlayer& player)
{
    return {{"playerId", player.playerID}, {"alias", player.alias}, {"displayName", player.alias}, {"isFriend", player.isFriend}};
}

// ---- Failed score reports, kept in the library folder until a sign-in re-sends them ----

struct FailedScore
{
    int64_t value = 0;
    int64_t context = 0;
    std::string leaderboardId;
};

// Empty when there is no library folder, in which case WriteFailedScores keeps nothing.
std::string FailedScoresPath()
{
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + kFailedScoresFile;
}

// Anything but a JSON array counts as no kept scores, and an unreadable entry is skipped without
// losing the others.
std::vector<FailedScore> ReadFailedScores()
{
    std::vector<FailedScore> scores;
    const std::string path = FailedScoresPath();
    const Json kept = ReadServiceJsonFile(path);
    if (!kept.is_array())
        return scores;
    const ServiceFields root(kept, path);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const ServiceFields entry = root.Element(kept[i], "", i);
        // A score whose value is unreadable is not sent again.
        const int64_t value = entry.Int64("value", std::numeric_limits<int64_t>::min());
        if (value == std::numeric_limits<int64_t>::min())
            continue;
        FailedScore score;
        score.value = value;
        score.context = entry.Int64("context", 0);
        score.leaderboardId = entry.Text("leaderboardId");
        scores.push_back(score);
    }
    return scores;
}

// Replaces the whole file with the given list, so callers must pass the entries they want to keep,
// not just the new one. A failed write only gives a warning, and the caller is not told.
void WriteFailedScores(const std::vector<FailedScore>& scores)
{
    const std::string path = FailedScoresPath();
    if (path.empty())
        return;
    Json kept = Json::array();
    for (const FailedScore& score : scores)
        kept.push_back({{"value", score.value}, {"context", score.context}, {"leaderboardId", score.leaderboardId}});
    std::string error;
    if (!WriteServiceFileAtomically(path, ServiceJsonText(kept), &error))
        WarnServiceFile(path, "cannot be written (" + error + "); the score is not kept for sending again");
}

// Reading, appending and writing form one step under the lock; without it, two reports failing at
// once could each write a list that lacks the other's score.
void ArchiveFailedScore(const FailedScore& score)
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    std::vector<FailedScore> scores = ReadFailedScores();
    scores.push_back(score);
    WriteFailedScores(scores);
}

// Works from a fresh read of the file, not from the list ResendFailedScores started with, so
// scores archived in the meantime survive.
void RemoveFailedScore(const FailedScore& score)
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    std::vector<FailedScore> scores = ReadFailedScores();
    for (auto it = scores.begin(); it != scores.end(); ++it)
    {
        if (it->value == score.value && it->context == score.context && it->leaderboardId == score.leaderboardId)
        {
            // Only one match goes, because equal reports are separate entries: with 500, 500 and
            // 700 kept for the same board and context, one success leaves 500 and 700. The loop
            // must stop here since erase invalidates the iterator.
            scores.erase(it);
            break;
        }
    }
    WriteFailedScores(scores);
}

// Loops over a list read once, so callbacks may rewrite the file while it runs. It calls the store
// directly, not through _gameCenterReportScore, because that would archive a score failing again a
// second time; here the entry simply stays in the file for the next sign-in.
void ResendFailedScores()
{
    for (const FailedScore& score : ReadFailedScores())
    {
        ReportScore(score.leaderboardId, score.value, [score](const GameKitError& error) {
            if (error)
            {
                // The game gets no message about a repeated failure, only this line on stderr.
                fprintf(stderr, "Game Center: re-sending the score %lld to %s failed again: %s\n", static_cast<long long>(score.value),
                        score.leaderboardId.c_str(), error.description.c_str());
                return;
            }
            RemoveFailedScore(score);
            PostGameCenter("reportScoreDidFinish", score.leaderboardId);
        });
    }
}

// ---- Answers ----

void PostAchievements(const char* failMessage)
{
    LoadAchievements([failMessage](const std::vector<GameKitAchievement>& achievements, const GameKitError& error) {
        if (error)
        {
            if (failMessage != nullptr)
                PostGameCenter(failMessage, error.description);
            else
                PostGameCenter("achievementsDidLoad", "[]");
            return;
        }
        Json rows = Json::array();
        for (const GameKitAchievement& achievement : achievements)
        {
            rows.push_back({{"identifier", achievement.identifier},
                            {"hidden", achievement.hidden},
                            {"completed", achievement.completed()},
                            {"percentComplete", achievement.percentComplete},
                            {"lastReportedDate", achievement.lastReportedDate}});
        }
        PostGameCenter("achievementsDidLoad", rows.dump());
    });
}

// The player's photo as "<documents>/<identifier without ':'>.png"; an existing file is not
// fetched again.
void LoadPhotoFor(const GameKitPlayer& player)
{
    // The identifier "G:12" gives the file name "G12.png", while failure texts keep the identifier
    // as it was: "G:12 : Ann - " followed by the reason.
    std::string name = player.playerID + ".png";
    name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
    const std::string documents = GetDocumentsPath();
    const std::string path = documents + "/" + name;
    const std::string failPrefix = player.playerID + " : " + player.alias + " - ";
    // The identifier is the service's: one that would name a file in another folder ("../x", "a/b")
    // gets no photo file.
    if (name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
    {
        PostGameCenter("loadProfilePhotoDidFail", failPrefix + "The player's identifier cannot name a photo file.");
        return;
    }
    struct stat status;
    // Only a readable regular file counts as already fetched; a folder of that name or an
    // unreadable file leads to a new load from the store.
    if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), R_OK) == 0)
    {
        PostGameCenter("loadProfilePhotoDidLoad", path);
        return;
    }
    // The path and prefix are captured by value, so they hold whenever the store answers. Success
    // is posted only after the file is written, because the message carries just the path.
    LoadPlayerPhoto(player.playerID, [path, failPrefix](const std::vector<uint8_t>& png, const GameKitError& error) {
        if (error)
        {
            PostGameCenter("loadProfilePhotoDidFail", failPrefix + error.description);
            return;
        }
        if (!WriteServiceFileAtomically(path, std::string(png.begin(), png.end())))
        {
            PostGameCenter("loadProfilePhotoDidFail", failPrefix + "The photo could not be written.");
            return;
        }
        PostGameCenter("loadProfilePhotoDidLoad", path);
    });
}

// An empty list is answered at once with "[]" and never reaches the store. Otherwise the players
// are posted first and photos are requested after that, so the receiver has the player rows before
// the photo messages for them.
void PostPlayers(const std::vector<std::string>& ids, bool loadPhotos)
{
    if (ids.empty())
    {
        PostGameCenter("loadPlayerDataDidLoad", "[]");
        return;
    }
    LoadPlayers(ids, [loadPhotos](const std::vector<GameKitPlayer>& players, const GameKitError& error) {
        if (error)
        {
            PostGameCenter("loadPlayerDataDidFail", error.description);
            return;
        }
        Json rows = Json::array();
        for (const GameKitPlayer& player : players)
            rows.push_back(PlayerJson(player));
        PostGameCenter("loadPlayerDataDidLoad", rows.dump());
        if (loadPhotos)
        {
            for (const GameKitPlayer& player : players)
                LoadPhotoFor(player);
        }
    });
}

// The two kinds of answer differ in one field: a player's own score carries "context", always 0,
// and a leaderboard range carries "maxRange".
Json ScoreJson(const GameKitScore& score, int maxRange, bool forPlayer)
{
    Json row = {{"category", score.category},   {"date", score.date}, {"formattedValue", score.formattedValue},
                {"playerId", score.playerID},   {"rank", score.rank}, {"value", score.value}};
    if (forPlayer)
        row["context"] = 0;
    else
        row["maxRange"] = maxRange;
    return row;
}

// The scores, then their players' details; a failed second load sends the fail message and
// still the scores, without "alias" and "isFriend".
void PostScores(const GameKitLeaderboardResult& result, bool forPlayer)
{
    const char* loaded = forPlayer ? "retrieveScoresForPlayerIdDidLoad" : "retrieveScoresDidLoad";
    Json rows = Json::array();
    std::vector<std::string> ids;
    for (const GameKitScore& score : result.scores)
    {
        rows.push_back(ScoreJson(score, result.maxRange, forPlayer));
        ids.push_back(score.playerID);
    }
    if (ids.empty())
    {
        PostGameCenter(loaded, rows.dump());
        return;
    }
    // The callback owns a copy of the rows and is mutable so that it can add names to them. The
    // message name is a literal, so capturing its pointer is enough.
    LoadPlayers(ids, [rows, loaded](const std::vector<GameKitPlayer>& players, const GameKitError& error) mutable {
        if (error)
        {
            PostGameCenter("retrieveScoresDidFail", error.description);
            PostGameCenter(loaded, rows.dump());
            return;
        }
        for (Json& row : rows)
        {
            for (const GameKitPlayer& player : players)
            {
                // Rows are matched by player identifier, not by position, so the store may answer
                // in another order. A row whose player is missing from the answer is still posted,
                // without "alias" and "isFriend".
                if (player.playerID == row["playerId"].get<std::string>())
                {
                    row["alias"] = player.alias;
                    row["isFriend"] = player.isFriend;
                }
            }
        }
        PostGameCenter(loaded, rows.dump());
    });
}

// First half of a score request: an error ends it with the fail message that suits the kind of
// request, and a result goes on to PostScores for the players' names.
void LoadScoresAndPost(GameKitLeaderboardQuery query, bool forPlayer)
{
    const char* failed = forPlayer ? "retrieveScoresForPlayerIdDidFail" : "retrieveScoresDidFail";
    LoadScores(query, [failed, forPlayer](const GameKitLeaderboardResult& result, const GameKitError& error) {
        if (error)
            PostGameCenter(failed, error.description);
        else
            PostScores(result, forPlayer);
    });
}

// The board whose identifier sorts first, since the map is ordered by key: with "b" and "a" it is
// "a". Without boards the result is empty.
std::string DefaultLeaderboard()
{
    const std::map<std::string, std::string> boards = GetLocalGameKitLeaderboards();
    return boards.empty() ? std::string() : boards.begin()->first;
}

// Shared by both score range calls. A friends request takes one more store call than a global one,
// because the friends' identifiers must be known before the scores can be narrowed to them.
void RetrieveScoresOf(bool friendsOnly, int timeScope, int rangeStart, int rangeLength, const std::string& leaderboardId)
{
    GameKitLeaderboardQuery query;
    query.category = leaderboardId;
    query.timeScope = timeScope;
    query.playerScope = friendsOnly ? 1 : 0;
    // Ranks count from 1, so a start of 0 or below becomes 1. The length is held to 1 through 100:
    // 0 asks for one score and 500 for a hundred.
    query.rangeLocation = std::max(rangeStart, 1);
    query.rangeLength = std::clamp(rangeLength, 1, 100);
    if (!friendsOnly)
    {
        LoadScoresAndPost(query, false);
        return;
    }
    // Friends only: the friends' and the local player's scores.
    LoadFriendIdentifiers([query](const std::vector<std::string>& friends, const GameKitError& error) {
        if (error)
        {
            PostGameCenter("retrieveScoresDidFail", error.description);
            return;
        }
        GameKitLeaderboardQuery narrowed = query;
        narrowed.playerIDs = friends;
        // Added by hand so that the local player is ranked among the friends; it also keeps the
        // list from being empty for a player without friends.
        narrowed.playerIDs.push_back(GetLocalGameKitPlayer().playerID);
        LoadScoresAndPost(narrowed, false);
    });
}

// Narrows the query to a single player and a single score, and passes true so that the answers go
// out under the "ForPlayerId" names.
void RetrieveScoresForPlayer(const std::string& playerId, const std::string& leaderboardId)
{
    GameKitLeaderboardQuery query;
    query.category = leaderboardId;
    query.rangeLength = 1;
    query.playerIDs = {playerId};
    LoadScoresAndPost(query, true);
}

// Pauses the player until the screen's `closed` runs.
std::function<void()> PauseUntilClosed()
{
    void (*hook)(bool) = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        hook = GameCenterData().pauseHook;
    }
    if (hook == nullptr)
        return {};
    // Runs after the lock is released, so the hook does not hold up other users of the state. The
    // returned function keeps this same hook, so the one that paused also resumes, even if another
    // is set meanwhile.
    hook(true);
    return [hook] { hook(false); };
}

void ShowLeaderboard(int timeScope, const std::string& leaderboardId)
{
    Record("ShowLeaderboard(" + std::to_string(timeScope) + ", " + leaderboardId + ")");
    // The presenter is tested before PauseUntilClosed runs; otherwise, with no screen to close,
    // the game would stay paused.
    if (GetServiceScreenPresenter().showLeaderboard != nullptr)
        GetServiceScreenPresenter().showLeaderboard(leaderboardId, timeScope, PauseUntilClosed());
}
} // namespace

// Null turns pausing off for screens opened later.
void SetGameCenterPauseHook(void (*hook)(bool paused))
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    GameCenterData().pauseHook = hook;
}

void SetLocalGameCenterAvailable(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    GameCenterData().available = available;
}

// Changing the player also signs out, so the game must authenticate again. The store's player is
// read, given the new identifier and written back, which keeps its alias and other fields.
void SetLocalGameCenterPlayer(const std::string& playerId, bool signsIn)
{
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        GameCenterState& state = GameCenterData();
        state.playerId = playerId;
        state.signsIn = signsIn;
        state.authenticated = false;
    }
    // The shared store serves the same player.
    GameKitPlayer player = GetLocalGameKitPlayer();
    player.playerID = playerId;
    SetLocalGameKitLocalPlayer(player);
}

void ResetLocalGameCenter()
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    // The hook is saved over the reset because it is set up by the host and is not part of a
    // session.
    void (*hook)(bool) = GameCenterData().pauseHook;
    GameCenterData() = GameCenterState();
    GameCenterData().pauseHook = hook;
}

void SetLocalNotificationTypes(int types)
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    GameCenterData().notificationTypes = types;
}

int GetLocalNotificationTypes()
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    return GameCenterData().notificationTypes;
}

void RecordGameCenterCall(const std::string& call)
{
    Record(call);
}

std::vector<std::string> TakeGameCenterCallLog()
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    std::vector<std::string> calls;
    // Swapping hands over the log and empties it in one step, so a call is returned once only.
    calls.swap(GameCenterData().calls);
    return calls;
}

bool _gameCenterIsGameCenterAvailable()
{
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    return GameCenterData().available;
}

bool _gameCenterIsPlayerAuthenticated()
{
    return Authenticated();
}

// Signs in in two stages. The game hears "playerDidAuthenticate" at once, before the store has
// answered; a store error then takes the sign-in back and posts "playerAuthenticationFailed", so
// the receiver must cope with both messages in that order.
void _gameCenterAuthenticateLocalPlayer()
{
    Record("AuthenticateLocalPlayer()");
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        GameCenterState& state = GameCenterData();
        if (!state.available || !IsLocalGameKitAvailable())
        {
            PostGameCenter("playerAuthenticationFailed", "Game Center is not available on this device.");
            return;
        }
        if (!state.signsIn)
        {
            PostGameCenter("playerAuthenticationFailed", "The requested operation has been cancelled.");
            return;
        }
        state.authenticated = true;
        // Set together with authenticated under one lock, so that a score reported from now on is
        // archived until the store answers.
        state.storeSignInPending = true;
    }
    PostGameCenter("playerDidAuthenticate", GetLocalGameKitPlayer().alias);
    // The shared store serves the signed-in player from its answer on: the plugin's achievements
    // load and the scores that failed earlier go again.
    AuthenticateLocalPlayer([](const GameKitError& error) {
        {
            std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
            // Cleared before the archive is re-sent. A report either saw the flag and is already
            // in the file that ResendFailedScores reads, or comes later and goes straight to the
            // store.
            GameCenterData().storeSignInPending = false;
            if (error)
                GameCenterData().authenticated = false;
        }
        if (error)
        {
            PostGameCenter("playerAuthenticationFailed", error.description);
            return;
        }
        PostAchievements("loadAchievementsDidFail");
        ResendFailedScores();
    });
}

// Null while signed out; the same holds for the identifier below.
char* _gameCenterPlayerAlias()
{
    return Authenticated() ? CopyServiceText(GetLocalGameKitPlayer().alias) : nullptr;
}

char* _gameCenterPlayerIdentifier()
{
    return Authenticated() ? CopyServiceText(LocalPlayerId()) : nullptr;
}

bool _gameCenterIsUnderage()
{
    return Authenticated() && GetLocalGameKitPlayer().underage;
}

// While signed out it returns without posting anything, unlike _gameCenterLoadPlayerData, which
// posts a failure.
void _gameCenterRetrieveFriends(bool loadProfileImages, bool loadLargeImages)
{
    Record(std::string("RetrieveFriends(") + BoolText(loadProfileImages) + ", " + BoolText(loadLargeImages) + ")");
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        GameCenterData().largePhotos = loadLargeImages;
    }
    if (!Authenticated())
        return;
    LoadFriendIdentifiers([loadProfileImages](const std::vector<std::string>& friends, const GameKitError& error) {
        if (error)
            PostGameCenter("loadPlayerDataDidFail", error.description);
        else
            PostPlayers(friends, loadProfileImages);
    });
}

void _gameCenterLoadPlayerData(const char* playerIds, bool loadProfileImages, bool loadLargeImages)
{
    Record("LoadPlayerData(" + ServiceText(playerIds) + ", " + BoolText(loadProfileImages) + ", " + BoolText(loadLargeImages) + ")");
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        GameCenterData().largePhotos = loadLargeImages;
    }
    if (!Authenticated())
    {
        PostGameCenter("loadPlayerDataDidFail", NotAuthenticated().description);
        return;
    }
    PostPlayers(SplitIdentifiers(playerIds), loadProfileImages);
}

void _gameCenterLoadProfilePhotoForLocalPlayer()
{
    Record("LoadProfilePhotoForLocalPlayer()");
    GameKitPlayer player = GetLocalGameKitPlayer();
    // The identifier comes from the session state and the alias from the store's player.
    player.playerID = LocalPlayerId();
    if (!Authenticated())
    {
        PostGameCenter("loadProfilePhotoDidFail", player.playerID + " : " + player.alias + " - " + NotAuthenticated().description);
        return;
    }
    LoadPhotoFor(player);
}

void _gameCenterLoadLeaderboardLeaderboardTitles()
{
    Record("LoadLeaderboardTitles()");
    if (!Authenticated())
    {
        PostGameCenter("loadCategoryTitlesDidFail", NotAuthenticated().description);
        return;
    }
    Json titles = Json::object();
    // The JSON maps title to identifier, the reverse of the store's map. If two boards share a
    // title, the identifier that sorts last is the one that remains.
    for (const auto& board : GetLocalGameKitLeaderboards())
        titles[board.second] = board.first;
    PostGameCenter("categoriesDidLoad", titles.dump());
}

void _gameCenterReportScore(int64_t score, int64_t context, const char* leaderboardId)
{
    std::ostringstream call;
    call << "ReportScore(" << score << ", " << context << ", " << ServiceText(leaderboardId) << ")";
    Record(call.str());
    const FailedScore report{score, context, ServiceText(leaderboardId)};
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        // The test and the archiving share one lock, so the sign-in answer cannot clear the flag
        // between them and leave this score behind in the file. Nothing is posted now;
        // "reportScoreDidFinish" follows once a re-send succeeds.
        if (GameCenterData().authenticated && GameCenterData().storeSignInPending)
        {
            ArchiveFailedScore(report);
            return;
        }
    }
    ReportScore(report.leaderboardId, score, [report](const GameKitError& error) {
        if (error)
        {
            // Archived before the failure is posted, so the score is already in the file when the
            // message goes out.
            ArchiveFailedScore(report);
            PostGameCenter("reportScoreDidFail", report.leaderboardId);
            return;
        }
        PostGameCenter("reportScoreDidFinish", report.leaderboardId);
    });
}

// An empty identifier is passed on to the presenter, and the log then shows, for example,
// "ShowLeaderboard(2, )".
void _gameCenterShowLeaderboardWithTimeScope(int timeScope)
{
    ShowLeaderboard(timeScope, std::string());
}

void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, const char* leaderboardId)
{
    ShowLeaderboard(timeScope, ServiceText(leaderboardId));
}

void _gameCenterRetrieveScores(bool friendsOnly, int timeScope, int rangeStart, int rangeLength)
{
    std::ostringstream call;
    call << "RetrieveScores(" << BoolText(friendsOnly) << ", " << timeScope << ", " << rangeStart << ", " << rangeLength << ")";
    Record(call.str());
    RetrieveScoresOf(friendsOnly, timeScope, rangeStart, rangeLength, DefaultLeaderboard());
}

void _gameCenterRetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int rangeStart, int rangeLength, const char* leaderboardId)
{
    std::ostringstream call;
    call << "RetrieveScores(" << BoolText(friendsOnly) << ", " << timeScope << ", " << rangeStart << ", " << rangeLength << ", "
         << ServiceText(leaderboardId) << ")";
    Record(call.str());
    RetrieveScoresOf(friendsOnly, timeScope, rangeStart, rangeLength, ServiceText(leaderboardId));
}

void _gameCenterRetrieveScoresForPlayerId(const char* playerId)
{
    Record("RetrieveScoresForPlayerId(" + ServiceText(playerId) + ")");
    RetrieveScoresForPlayer(ServiceText(playerId), DefaultLeaderboard());
}

void _gameCenterRetrieveScoresForPlayerIdAndLeaderboard(const char* playerId, const char* leaderboardId)
{
    Record("RetrieveScoresForPlayerId(" + ServiceText(playerId) + ", " + ServiceText(leaderboardId) + ")");
    RetrieveScoresForPlayer(ServiceText(playerId), ServiceText(leaderboardId));
}

void _gameCenterReportAchievement(const char* achievementId, float percent)
{
    std::ostringstream call;
    call << "ReportAchievement(" << ServiceText(achievementId) << ", " << percent << ")";
    Record(call.str());
    GameKitAchievement achievement;
    achievement.identifier = ServiceText(achievementId);
    // A NaN percentage counts as 0, since it would fail every comparison with a threshold. Other
    // values pass unchanged.
    achievement.percentComplete = std::isnan(percent) ? 0.0 : double(percent);
    {
        std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
        // The flag is read at report time, so a change to it affects later reports but not one
        // already sent.
        achievement.showsCompletionBanner = GameCenterData().showCompletionBanner;
    }
    ReportAchievement(achievement, [identifier = achievement.identifier](const GameKitError& error) {
        if (error)
            PostGameCenter("reportAchievementDidFail", error.description);
        else
            PostGameCenter("reportAchievementDidFinish", identifier);
    });
}

// Passes no fail message, so an error reaches the game as an empty list.
void _gameCenterGetAchievements()
{
    Record("GetAchievements()");
    PostAchievements(nullptr);
}

void _gameCenterResetAchievements()
{
    Record("ResetAchievements()");
    ResetAchievements([](const GameKitError& error) {
        if (error)
            PostGameCenter("resetAchievementsDidFail", error.description);
        else
            PostGameCenter("resetAchievementsDidFinish", "");
    });
}

void _gameCenterShowAchievements()
{
    Record("ShowAchievements()");
    // As in ShowLeaderboard, the game is paused only if there is a screen to open.
    if (GetServiceScreenPresenter().showAchievements != nullptr)
        GetServiceScreenPresenter().showAchievements(PauseUntilClosed());
}

void _gameCenterRetrieveAchievementMetadata()
{
    Record("RetrieveAchievementMetadata()");
    LoadAchievementDescriptions([](const std::vector<GameKitAchievementDescription>& descriptions, const GameKitError& error) {
        if (error)
        {
            PostGameCenter("retrieveAchievementsMetaDataDidFail", error.description);
            return;
        }
        Json rows = Json::array();
        for (const GameKitAchievementDescription& description : descriptions)
        {
            rows.push_back({{"identifier", description.identifier},
                            {"title", description.title},
                            {"achievedDescription", description.achievedDescription},
                            {"unachievedDescription", description.unachievedDescription},
                            {"hidden", description.hidden},
                            {"maximumPoints", description.maximumPoints}});
        }
        PostGameCenter("achievementMetadataDidLoad", rows.dump());
    });
}

void _gameCenterShowCompletionBannerForAchievements()
{
    Record("ShowCompletionBannerForAchievements()");
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    // Stays on for later achievement reports until ResetLocalGameCenter restores the default.
    GameCenterData().showCompletionBanner = true;
}

void _gameCenterConfigureChallengeBanners(bool showForLocallyCompleted, bool showForLocallyReceived, bool showForRemotelyCompleted)
{
    Record(std::string("ConfigureChallengeBanners(") + BoolText(showForLocallyCompleted) + ", " + BoolText(showForLocallyReceived) + ", " +
           BoolText(showForRemotelyCompleted) + ")");
    std::lock_guard<std::recursive_mutex> lock(gGameCenterMutex);
    GameCenterData().challengeBanners[0] = showForLocallyCompleted;
    GameCenterData().challengeBanners[1] = showForLocallyReceived;
    GameCenterData().challengeBanners[2] = showForRemotelyCompleted;
}

void _gameCenterLoadReceivedChallenges()
{
    Record("LoadReceivedChallenges()");
    if (!Authenticated())
    {
        PostGameCenter("challengesFailedToLoad", NotAuthenticated().description);
        return;
    }
    // Nobody else plays on this machine's store: nothing is ever received.
    PostGameCenter("challengesLoaded", "[]");
}

void _gameCenterIssueScoreChallenge(int64_t score, int64_t context, const char* leaderboardId, const char* playerIds, const char* message)
{
    std::ostringstream call;
    call << "IssueScoreChallenge(" << score << ", " << context << ", " << ServiceText(leaderboardId) << ", " << ServiceText(playerIds) << ", "
         << ServiceText(message) << ")";
    Record(call.str());
}

void _gameCenterSelectChallengeablePlayerIDsForAchievement(const char* achievementId, const char* playerIds)
{
    Record("SelectChallengeablePlayerIDs(" + ServiceText(achievementId) + ", " + ServiceText(playerIds) + ")");
    if (!Authenticated())
    {
        PostGameCenter("selectChallengeablePlayerIDsDidFail", NotAuthenticated().description);
        return;
    }
    const std::vector<std::string> ids = SplitIdentifiers(playerIds);
    // With no identifiers there is nothing to look up, so the empty answer is posted without
    // asking the store.
    if (ids.empty())
    {
        PostGameCenter("selectChallengeablePlayerIDsDidFinish", "[]");
        return;
    }
    // The players the store knows can be challenged.
    LoadPlayers(ids, [](const std::vector<GameKitPlayer>& players, const GameKitError&) {
        Json known = Json::array();
        for (const GameKitPlayer& player : players)
            known.push_back(player.playerID);
        PostGameCenter("selectChallengeablePlayerIDsDidFinish", known.dump());
    });
}

void _gameCenterIssueAchievementChallenge(const char* achievementId, const char* playerIds, const char* message)
{
    Record("IssueAchievementChallenge(" + ServiceText(achievementId) + ", " + ServiceText(playerIds) + ", " + ServiceText(message) + ")");
    // A challenge is issued on a completed achievement.
    GameKitAchievement achievement;
    achievement.identifier = ServiceText(achievementId);
    achievement.percentComplete = 100.0;
    // The result is dropped, so no message follows, unlike a report made through
    // _gameCenterReportAchievement.
    ReportAchievement(achievement, [](const GameKitError&) {});
}
