#pragma once
// The local Game Center service: a local player (a setting can switch the service off), other
// players with PNG photos, achievement descriptions, the local player's achievement progress and
// dated scores per category. Progress and scores are kept in one JSON file written atomically
// (a temporary file renamed over it); the players and descriptions come from the "gameCenter"
// section of the services settings file (ServiceSettings.h). Processes sharing the file read it
// again when it changed and change it under its lock, so each keeps the other's scores and
// progress; a change that cannot be written fails its request and is not kept.
//
// Requests answer through completion handlers, never inside the request: the handlers wait in a
// queue that PumpLocalGameKit runs (the shell pumps it beside its events, on the main thread), or,
// with workers set, run on up to four worker threads, as the platform's handlers may. Requests
// and the pump may come from any thread; one mutex guards the state.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct GameKitError
{
    // 0: no error. Code 3 of the domain "GKErrorDomain" is "no such data" (e.g. no photo).
    int code = 0;
    std::string domain;
    std::string description;
    explicit operator bool() const { return code != 0; }
};

struct GameKitPlayer
{
    std::string playerID;
    std::string alias;
    bool isFriend = false;
    bool underage = false;
    // A PNG file; empty: the player has no photo.
    std::string photoPath;
};

struct GameKitAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int maximumPoints = 0;
    std::string imagePath;
};

struct GameKitAchievement
{
    std::string identifier;
    double percentComplete = 0.0;
    bool hidden = false;
    bool showsCompletionBanner = false;
    // Seconds since 1970-01-01 UTC.
    double lastReportedDate = 0.0;
    bool completed() const { return percentComplete >= 100.0; }
};

struct GameKitScore
{
    std::string category;
    int64_t value = 0;
    double date = 0.0;
    std::string formattedValue;
    std::string playerID;
    int rank = 0;
};

struct GameKitLeaderboardQuery
{
    std::string category;
    int timeScope = 2;
    int playerScope = 0;
    int rangeLocation = 1;
    int rangeLength = 10;
    // Empty: every player; else only these.
    std::vector<std::string> playerIDs;
};

struct GameKitLeaderboardResult
{
    std::vector<GameKitScore> scores;
    bool hasLocalPlayerScore = false;
    GameKitScore localPlayerScore;
    int maxRange = 0;
    std::string title;
};

// ---- Settings and tests ----

// Reads the "gameCenter" section of the services settings and the kept progress file; a test
// resets to: enabled, local player "G:0" alias "Player" (not signed in), no others, nothing kept.
void ResetLocalGameKit();
// Forgets everything, as ResetLocalGameKit does; the next use reads the settings and the kept file
// again, as at the player's start.
void ReloadLocalGameKit();
void SetLocalGameKitEnabled(bool enabled);
void SetLocalGameKitLocalPlayer(const GameKitPlayer& player);
void SetLocalGameKitPlayers(const std::vector<GameKitPlayer>& players);
void SetLocalGameKitDescriptions(const std::vector<GameKitAchievementDescription>& descriptions);
void SetLocalGameKitAchievements(const std::vector<GameKitAchievement>& achievements);
void SetLocalGameKitLeaderboardTitle(const std::string& category, const std::string& title);
// The categories that keep at least one score, in name order.
std::vector<std::string> GetLocalGameKitCategories();
// Every leaderboard: the titled ones (settings "leaderboards") and those keeping scores, as
// category -> title (the category itself when untitled).
std::map<std::string, std::string> GetLocalGameKitLeaderboards();
// The next request of the named kind ("authenticate", "friends", "players", "descriptions",
// "achievements", "report", "reset", "score", "scores", "photo") fails with this error.
void FailNextLocalGameKitRequest(const std::string& kind, const GameKitError& error);
// The file progress and scores are kept in; empty: "<library folder>/GameCenter.json".
void SetLocalGameKitStoreFile(const std::string& path);
std::string GetLocalGameKitStoreFile();

// 0: handlers wait for PumpLocalGameKit; 1 to 4: they run on that many worker threads.
void SetLocalGameKitWorkers(int count);
// Runs the waiting handlers on the calling thread; answers how many ran.
int PumpLocalGameKit();
// Waits until no handler waits or runs (workers) or for the timeout; true when idle.
bool WaitForLocalGameKitIdle(int timeoutMilliseconds);

// ---- The service ----

bool IsLocalGameKitAvailable();
bool IsLocalPlayerAuthenticated();
GameKitPlayer GetLocalGameKitPlayer();

void AuthenticateLocalPlayer(std::function<void(const GameKitError&)> handler);
void LoadFriendIdentifiers(std::function<void(const std::vector<std::string>&, const GameKitError&)> handler);
void LoadPlayers(const std::vector<std::string>& playerIDs,
                 std::function<void(const std::vector<GameKitPlayer>&, const GameKitError&)> handler);
// The photo's PNG bytes; empty with an error (code 3) when the player has none.
void LoadPlayerPhoto(const std::string& playerID, std::function<void(const std::vector<uint8_t>&, const GameKitError&)> handler);
void LoadAchievementDescriptions(std::function<void(const std::vector<GameKitAchievementDescription>&, const GameKitError&)> handler);
void LoadAchievementImage(const std::string& identifier, std::function<void(const std::vector<uint8_t>&, const GameKitError&)> handler);
void LoadAchievements(std::function<void(const std::vector<GameKitAchievement>&, const GameKitError&)> handler);
void ReportAchievement(const GameKitAchievement& achievement, std::function<void(const GameKitError&)> handler);
void ResetAchievements(std::function<void(const GameKitError&)> handler);
void ReportScore(const std::string& category, int64_t value, std::function<void(const GameKitError&)> handler);
void LoadScores(const GameKitLeaderboardQuery& query, std::function<void(const GameKitLeaderboardResult&, const GameKitError&)> handler);
