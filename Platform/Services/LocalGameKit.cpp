/*
 * Plays the part of a Game Center server inside the process: it answers sign-in, friends, players,
 * photos, achievements and leaderboard requests from settings and a JSON store. A request locks
 * the state, works out its error and result at once, and queues a closure holding copies of both;
 * the game's handler runs later, from PumpLocalGameKit or a worker thread. Settings and store load
 * on the first use of GameKitData. Changes to progress and scores go through ChangeStoreLocked,
 * which rereads, changes and writes the file as one step. Functions ending in "Locked" expect the
 * caller to hold gGameKitMutex; the handler queue has its own mutex.
 */
#include "Platform/Services/LocalGameKit.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace
{
using Json = nlohmann::json;

// One reported score. A player may have many in a category, since reports are appended and the
// best is picked only when LoadScores reads them.
struct KeptScore
{
    std::string playerID;
    int64_t value = 0;
    // Seconds since the system clock's epoch, as GameKitNow gives them; the time scopes of
    // LoadScores compare against it.
    double date = 0.0;
};

// Everything gGameKitMutex guards. Only achievements and scores are written to the store file; the
// rest comes from the settings or the setters and is lost when the process ends.
struct GameKitState
{
    // False makes the next GameKitData call read the settings and the store; ResetLocalGameKit
    // sets it true to keep the bare defaults.
    bool loaded = false;
    bool enabled = true;
    bool authenticated = false;
    GameKitPlayer localPlayer;
    std::vector<GameKitPlayer> players;
    std::vector<GameKitAchievementDescription> descriptions;
    std::map<std::string, GameKitAchievement> achievements;
    // By category, in the order reported.
    std::map<std::string, std::vector<KeptScore>> scores;
    std::map<std::string, std::string> titles;
    // Errors planted by FailNextLocalGameKitRequest, by request kind, at most one waiting per
    // kind. "score" is for reporting a score and "scores" for loading them.
    std::map<std::string, GameKitError> failures;
    // Path set by SetLocalGameKitStoreFile; empty means the default file in the user's library
    // folder.
    std::string storeFile;
    // The kept file as this process last read or wrote it (device, inode, size, change time):
    // another stamp means another process or a person changed it since.
    std::vector<int64_t> storeStamp;
};

// Taken before gQueueMutex when both are needed, as requests hold it while Dispatch queues their
// answer. Taking it while holding gQueueMutex would reverse that order and could deadlock.
std::recursive_mutex gGameKitMutex;
GameKitState gGameKitState;

// Handlers waiting to run, and the workers that run them.
std::mutex gQueueMutex;
// Signalled when a handler is queued, when a worker finishes one and when the workers must stop;
// workers and WaitForLocalGameKitIdle both wait on it, so it is notified with notify_all.
std::condition_variable gQueueChanged;
std::deque<std::function<void()>> gHandlers;
// Handlers that workers are running now; those run by PumpLocalGameKit are not counted.
int gRunning = 0;
// Above zero, the workers own the queue and PumpLocalGameKit leaves it alone.
int gWorkerCount = 0;
bool gStopWorkers = false;
std::vector<std::thread> gWorkers;

double GameKitNow()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

GameKitPlayer ReadPlayer(const ServiceFields& fields)
{
    GameKitPlayer player;
    player.playerID = fields.Text("playerID");
    player.alias = fields.Text("alias");
    player.isFriend = fields.Bool("friend", false);
    player.underage = fields.Bool("underage", false);
    player.photoPath = fields.Text("photo");
    return player;
}

// The identity used until the settings or SetLocalGameKitLocalPlayer give another.
GameKitPlayer DefaultLocalPlayer()
{
    GameKitPlayer player;
    player.playerID = "G:0";
    player.alias = "Player";
    return player;
}

// An empty result means there is nowhere to keep the store: progress and scores then live in
// memory only.
std::string GameKitStoreFileLocked()
{
    if (!gGameKitState.storeFile.empty())
        return gGameKitState.storeFile;
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + "/GameCenter.json";
}

// A file that is missing gives an empty stamp, the same as a state that has read nothing yet, so
// an absent store does not count as changed. The nanoseconds tell apart two writes within one
// second that leave the same size.
std::vector<int64_t> StoreStamp(const std::string& path)
{
    struct stat status;
    if (path.empty() || stat(path.c_str(), &status) != 0)
        return {};
    return {int64_t(status.st_dev), int64_t(status.st_ino), int64_t(status.st_size), int64_t(status.st_mtim.tv_sec),
            int64_t(status.st_mtim.tv_nsec)};
}

// Takes the kept progress and scores from the file. A file that is missing or cannot be read
// leaves what this process holds: the next write keeps it (a damaged one is kept aside first).
void ReadStoreLocked()
{
    const std::string path = GameKitStoreFileLocked();
    // Stamped before reading: if another process writes in between, the stamp is already out of
    // date and the next refresh reads again. Stamping afterwards could hide that write.
    gGameKitState.storeStamp = StoreStamp(path);
    if (gGameKitState.storeStamp.empty())
        return;
    const Json store = ReadServiceJsonFile(path);
    if (!store.is_object())
    {
        // The path may name something else once the damaged file is set aside, so the stamp is
        // taken again for later refreshes to compare with.
        if (KeepDamagedServiceStore(path))
            gGameKitState.storeStamp = StoreStamp(path);
        return;
    }
    // Cleared only once the file has parsed as an object, so a failed read cannot wipe what is in
    // memory. From here the file replaces memory and is not merged with it.
    gGameKitState.achievements.clear();
    gGameKitState.scores.clear();
    const ServiceFields fields(store, path);
    const Json& achievements = fields.Array("achievements");
    for (size_t i = 0; i < achievements.size(); ++i)
    {
        const ServiceFields entry = fields.Element(achievements[i], "achievements", i);
        if (!entry.IsObject())
            continue;
        GameKitAchievement achievement;
        achievement.identifier = entry.Text("identifier");
        achievement.percentComplete = entry.Number("percent", 0.0);
        achievement.hidden = entry.Bool("hidden", false);
        achievement.lastReportedDate = entry.Number("date", 0.0);
        // An entry without an identifier is dropped; of two with the same identifier the later one
        // stays.
        if (!achievement.identifier.empty())
            gGameKitState.achievements[achievement.identifier] = achievement;
    }
    const ServiceFields scores = fields.Fields("scores");
    const Json& categories = fields.Object("scores");
    for (auto category = categories.begin(); category != categories.end(); ++category)
    {
        const Json& list = scores.Array(category.key().c_str());
        for (size_t i = 0; i < list.size(); ++i)
        {
            const ServiceFields entry = scores.Element(list[i], category.key().c_str(), i);
            if (entry.IsObject())
                gGameKitState.scores[category.key()].push_back({entry.Text("playerID"), entry.Int64("value", 0), entry.Number("date", 0.0)});
        }
    }
}

// Reads the file again when it changed since this process last read or wrote it: two players on
// one user folder see each other's scores and progress.
void RefreshStoreLocked()
{
    // A changed path also shows up here, because another file has another stamp; this is how a new
    // SetLocalGameKitStoreFile path takes effect after loading.
    if (StoreStamp(GameKitStoreFileLocked()) != gGameKitState.storeStamp)
        ReadStoreLocked();
}

bool WriteStoreLocked(std::string& error)
{
    const std::string path = GameKitStoreFileLocked();
    // No file to write counts as success, so changes still hold in memory for this run.
    if (path.empty())
        return true;
    Json store = {{"achievements", Json::array()}, {"scores", Json::object()}};
    for (const auto& [identifier, achievement] : gGameKitState.achievements)
        store["achievements"].push_back({{"identifier", identifier},
                                         {"percent", achievement.percentComplete},
                                         {"hidden", achievement.hidden},
                                         {"date", achievement.lastReportedDate}});
    for (const auto& [category, scores] : gGameKitState.scores)
    {
        Json list = Json::array();
        for (const KeptScore& score : scores)
            list.push_back({{"playerID", score.playerID}, {"value", score.value}, {"date", score.date}});
        store["scores"][category] = list;
    }
    if (!WriteServiceFileAtomically(path, ServiceJsonText(store, 1), &error))
        return false;
    // Records this process's own write, so that the next refresh does not take it for someone
    // else's and read the file again.
    gGameKitState.storeStamp = StoreStamp(path);
    return true;
}

// Changes the kept progress or scores under the file's lock: the file as it is now (another
// process may have written it since), the change, the file written. A change that cannot be
// written is undone and fails: the game hears that its score or progress was not kept.
GameKitError ChangeStoreLocked(const std::function<void()>& change)
{
    const std::string path = GameKitStoreFileLocked();
    // Held until the function returns, so the reread, the change and the write are one step for
    // other processes that take the same lock. Without it, two processes could each start from the
    // same file and the later write would drop the earlier one's score.
    std::unique_ptr<ServiceFileLock> lock;
    if (!path.empty())
    {
        // The lock file sits beside the store, in a folder a fresh user folder may lack.
        std::error_code ignored;
        // A failure here is not reported by itself; the result of the write below decides.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        lock = std::make_unique<ServiceFileLock>(path, true);
    }
    RefreshStoreLocked();
    // Copied after the refresh, so that undoing goes back to what the file held and not to an
    // older view of it.
    const auto achievements = gGameKitState.achievements;
    const auto scores = gGameKitState.scores;
    change();
    std::string error;
    if (WriteStoreLocked(error))
        return {};
    WarnServiceFile(path, "cannot be written (" + error + "); the change is not kept");
    gGameKitState.achievements = achievements;
    gGameKitState.scores = scores;
    return {1, "GKErrorDomain", "The change could not be kept: " + error};
}

// Fills the state once, from the "gameCenter" settings and then the store file. It appends to
// players and descriptions, so it relies on the lists being empty, as ResetLocalGameKit leaves
// them.
void LoadSettingsLocked()
{
    if (gGameKitState.loaded)
        return;
    gGameKitState.loaded = true;
    gGameKitState.localPlayer = DefaultLocalPlayer();
    const Json settings = ReadServiceSettingsObject("gameCenter");
    const ServiceFields fields(settings, GetServiceSettingsFile(), "gameCenter");
    gGameKitState.enabled = fields.Bool("enabled", true);
    // A configured player replaces the default as a whole: an alias left out does not fall back to
    // "Player", nor an identifier to "G:0".
    if (fields.Has("localPlayer"))
        gGameKitState.localPlayer = ReadPlayer(fields.Fields("localPlayer"));
    const Json& players = fields.Array("players");
    for (size_t i = 0; i < players.size(); ++i)
    {
        const ServiceFields entry = fields.Element(players[i], "players", i);
        if (entry.IsObject())
            gGameKitState.players.push_back(ReadPlayer(entry));
    }
    const Json& descriptions = fields.Array("achievementDescriptions");
    for (size_t i = 0; i < descriptions.size(); ++i)
    {
        const ServiceFields entry = fields.Element(descriptions[i], "achievementDescriptions", i);
        if (!entry.IsObject())
            continue;
        GameKitAchievementDescription description;
        description.identifier = entry.Text("identifier");
        description.title = entry.Text("title");
        description.achievedDescription = entry.Text("achievedDescription");
        description.unachievedDescription = entry.Text("unachievedDescription");
        description.hidden = entry.Bool("hidden", false);
        description.maximumPoints = entry.Int("points", 0);
        description.imagePath = entry.Text("image");
        gGameKitState.descriptions.push_back(description);
    }
    const ServiceFields titles = fields.Fields("leaderboards");
    const Json& titleObject = fields.Object("leaderboards");
    for (auto title = titleObject.begin(); title != titleObject.end(); ++title)
    {
        const std::string text = titles.Text(title.key().c_str());
        // An empty title is not kept, so GetLocalGameKitLeaderboards can fall back to the
        // category's identifier.
        if (!text.empty())
            gGameKitState.titles[title.key()] = text;
    }
    ReadStoreLocked();
}

// The way to the state for code that may be the first to run. Code that uses gGameKitState
// directly either follows a call to this or must not trigger loading.
GameKitState& GameKitData()
{
    LoadSettingsLocked();
    return gGameKitState;
}

// The error the next request of the kind fails with; "not authenticated" for requests that need
// the local player while nobody is signed in.
GameKitError TakeFailureLocked(const std::string& kind, bool needsPlayer)
{
    GameKitState& state = GameKitData();
    // A planted failure comes before the other checks and is used up by one request. After
    // FailNextLocalGameKitRequest("score", e), the first ReportScore answers e and the second is
    // judged normally.
    const auto failure = state.failures.find(kind);
    if (failure != state.failures.end())
    {
        GameKitError error = failure->second;
        state.failures.erase(failure);
        return error;
    }
    // Checked before the sign-in, so a disabled Game Center answers 2 and not 6 even when nobody
    // is signed in.
    if (!state.enabled)
        return {2, "GKErrorDomain", "The requested operation is not supported."};
    if (needsPlayer && !state.authenticated)
        return {6, "GKErrorDomain", "The local player is not authenticated."};
    return {};
}

// Queues an answer without running it, so a handler never runs inside the request that caused it,
// where gGameKitMutex is still held.
void Dispatch(std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> lock(gQueueMutex);
        gHandlers.push_back(std::move(handler));
    }
    gQueueChanged.notify_all();
}

void WorkerLoop()
{
    std::unique_lock<std::mutex> lock(gQueueMutex);
    for (;;)
    {
        // The stop flag is tested first on waking, so handlers still queued when workers stop stay
        // in the queue for the next pump or the next workers.
        gQueueChanged.wait(lock, [] { return gStopWorkers || !gHandlers.empty(); });
        if (gStopWorkers)
            return;
        std::function<void()> handler = std::move(gHandlers.front());
        gHandlers.pop_front();
        // Counted before the lock is released; otherwise WaitForLocalGameKitIdle could see an
        // empty queue and report idle just before this handler starts.
        ++gRunning;
        // The handler runs unlocked because it may make a new request, and Dispatch needs this
        // mutex. With several workers, handlers start in queue order but may overlap.
        lock.unlock();
        handler();
        lock.lock();
        --gRunning;
        gQueueChanged.notify_all();
    }
}

// Waits for the handlers already running and leaves the queued ones. It must not be called from a
// handler on a worker, which would join itself, nor while holding gGameKitMutex, which a running
// handler may be waiting for.
void StopWorkers()
{
    {
        std::lock_guard<std::mutex> lock(gQueueMutex);
        gStopWorkers = true;
    }
    gQueueChanged.notify_all();
    // Joined without gQueueMutex, as a worker needs it to wake, see the flag and leave.
    for (std::thread& worker : gWorkers)
        worker.join();
    gWorkers.clear();
    std::lock_guard<std::mutex> lock(gQueueMutex);
    // Lowered only after all workers have ended, so that threads started later do not quit at
    // once.
    gStopWorkers = false;
    gWorkerCount = 0;
}

// Joins the workers at exit. Being defined after the queue, its mutex and gWorkers, it is
// destroyed before them; a std::thread still joinable when destroyed would end the process through
// std::terminate.
struct WorkerShutdown
{
    ~WorkerShutdown() { StopWorkers(); }
} gWorkerShutdown;

// Any failure gives an empty result, which the photo and image requests turn into error 3; a file
// with no bytes ends the same way.
std::vector<uint8_t> ReadGameKitFile(const std::string& path)
{
    std::string bytes, reason;
    if (ReadServiceFileBytes(path, bytes, kMaxServiceFileBytes, reason) != kServiceFileRead)
        return {};
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

GameKitError NoData(const char* what)
{
    return {3, "GKErrorDomain", std::string("The requested ") + what + " could not be found."};
}

// The local player is tried first and so wins over a listed player with the same identifier. The
// pointer leads into the state: use it only while the lock is held and the players are unchanged.
const GameKitPlayer* FindPlayerLocked(const std::string& playerID)
{
    GameKitState& state = GameKitData();
    if (state.localPlayer.playerID == playerID)
        return &state.localPlayer;
    for (const GameKitPlayer& player : state.players)
    {
        if (player.playerID == playerID)
            return &player;
    }
    return nullptr;
}
} // namespace

void ResetLocalGameKit()
{
    // Workers are stopped before gGameKitMutex is taken, since a handler still running may need
    // that mutex to finish. Only then can the queue be emptied without a late handler writing into
    // the fresh state.
    SetLocalGameKitWorkers(0);
    {
        std::lock_guard<std::mutex> lock(gQueueMutex);
        gHandlers.clear();
    }
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    // The chosen store file outlives the reset. The stamp does not, so if that file exists the
    // next refresh reads it.
    const std::string storeFile = gGameKitState.storeFile;
    gGameKitState = GameKitState();
    gGameKitState.storeFile = storeFile;
    gGameKitState.loaded = true;
    gGameKitState.localPlayer = DefaultLocalPlayer();
}

void ReloadLocalGameKit()
{
    ResetLocalGameKit();
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    // Undoes the "already loaded" mark the reset leaves, so the next use reads settings and store
    // again.
    gGameKitState.loaded = false;
}

void SetLocalGameKitEnabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().enabled = enabled;
    // Enabling again does not sign the player back in; AuthenticateLocalPlayer has to run anew.
    if (!enabled)
        gGameKitState.authenticated = false;
}

void SetLocalGameKitLocalPlayer(const GameKitPlayer& player)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().localPlayer = player;
    // The sign-in belonged to the former player.
    gGameKitState.authenticated = false;
}

void SetLocalGameKitPlayers(const std::vector<GameKitPlayer>& players)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().players = players;
}

void SetLocalGameKitDescriptions(const std::vector<GameKitAchievementDescription>& descriptions)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().descriptions = descriptions;
}

// Replaces the progress in memory without writing it. The next successful change writes it, unless
// the file has changed by then and is read over it.
void SetLocalGameKitAchievements(const std::vector<GameKitAchievement>& achievements)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().achievements.clear();
    for (const GameKitAchievement& achievement : achievements)
        gGameKitState.achievements[achievement.identifier] = achievement;
}

void SetLocalGameKitLeaderboardTitle(const std::string& category, const std::string& title)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().titles[category] = title;
}

std::vector<std::string> GetLocalGameKitCategories()
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    std::vector<std::string> categories;
    for (const auto& entry : GameKitData().scores)
    {
        // Categories come out sorted by name, and a category whose list is empty is not reported
        // as having scores.
        if (!entry.second.empty())
            categories.push_back(entry.first);
    }
    return categories;
}

std::map<std::string, std::string> GetLocalGameKitLeaderboards()
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    std::map<std::string, std::string> boards = GameKitData().titles;
    for (const auto& entry : gGameKitState.scores)
    {
        // Boards with scores but no title go under their identifier: with the title "Alpha" for
        // "a" and scores in "a" and "b", the result is a = "Alpha", b = "b".
        if (!entry.second.empty() && boards.find(entry.first) == boards.end())
            boards[entry.first] = entry.first;
    }
    return boards;
}

void FailNextLocalGameKitRequest(const std::string& kind, const GameKitError& error)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitData().failures[kind] = error;
}

void SetLocalGameKitStoreFile(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    // Nothing is read here. If the new file does not exist, the progress in memory stays and goes
    // into it with the next change.
    gGameKitState.storeFile = path;
}

std::string GetLocalGameKitStoreFile()
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    return GameKitStoreFileLocked();
}

// Chooses who runs the handlers: 0 leaves them to PumpLocalGameKit, 1 to 4 start that many
// threads, and other counts are clamped. The old workers are joined first, so the rules of
// StopWorkers hold here, and calls must come from one thread at a time.
void SetLocalGameKitWorkers(int count)
{
    count = std::clamp(count, 0, 4);
    StopWorkers();
    std::lock_guard<std::mutex> lock(gQueueMutex);
    gWorkerCount = count;
    for (int i = 0; i < count; ++i)
        gWorkers.emplace_back(WorkerLoop);
}

int PumpLocalGameKit()
{
    std::deque<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(gQueueMutex);
        if (gWorkerCount > 0)
            return 0;
        // Takes the whole batch and runs it unlocked, so handlers can queue more without blocking.
        // With two queued that each request one more, this returns 2 and leaves two for the next
        // call.
        handlers.swap(gHandlers);
    }
    // Handlers that request more queue them for the next pump.
    for (std::function<void()>& handler : handlers)
        handler();
    return int(handlers.size());
}

// Meant for use with workers, as it runs nothing itself. False means the time ran out with
// handlers still queued or running.
bool WaitForLocalGameKitIdle(int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> lock(gQueueMutex);
    return gQueueChanged.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds), [] { return gHandlers.empty() && gRunning == 0; });
}

bool IsLocalGameKitAvailable()
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    return GameKitData().enabled;
}

bool IsLocalPlayerAuthenticated()
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    return GameKitData().authenticated;
}

GameKitPlayer GetLocalGameKitPlayer()
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    return GameKitData().localPlayer;
}

void AuthenticateLocalPlayer(std::function<void(const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    // The outcome is fixed now, but the player counts as signed in only once the queued closure
    // runs: from a signed-out state, a score reported before that fails with error 6.
    const GameKitError error = TakeFailureLocked("authenticate", false);
    Dispatch([handler, error] {
        {
            // The state lock ends before the game's handler is called, so the handler sees the new
            // sign-in state and does not hold up other threads' requests.
            std::lock_guard<std::recursive_mutex> stateLock(gGameKitMutex);
            gGameKitState.authenticated = !error;
        }
        handler(error);
    });
}

void LoadFriendIdentifiers(std::function<void(const std::vector<std::string>&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    const GameKitError error = TakeFailureLocked("friends", true);
    std::vector<std::string> friends;
    if (!error)
    {
        for (const GameKitPlayer& player : GameKitData().players)
        {
            if (player.isFriend)
                friends.push_back(player.playerID);
        }
    }
    Dispatch([handler, friends, error] { handler(friends, error); });
}

void LoadPlayers(const std::vector<std::string>& playerIDs,
                 std::function<void(const std::vector<GameKitPlayer>&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitError error = TakeFailureLocked("players", false);
    std::vector<GameKitPlayer> players;
    for (const std::string& playerID : playerIDs)
    {
        if (error)
            break;
        // Unknown identifiers are skipped, and found players keep the order asked for. Asking for
        // "G:0" and an unknown one gives one player and no error; the unknown one alone gives
        // error 3; an empty request succeeds with an empty list.
        if (const GameKitPlayer* player = FindPlayerLocked(playerID))
            players.push_back(*player);
    }
    if (!error && players.empty() && !playerIDs.empty())
        error = NoData("players");
    Dispatch([handler, players, error] { handler(players, error); });
}

void LoadPlayerPhoto(const std::string& playerID, std::function<void(const std::vector<uint8_t>&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitError error = TakeFailureLocked("photo", false);
    std::vector<uint8_t> photo;
    if (!error)
    {
        const GameKitPlayer* player = FindPlayerLocked(playerID);
        // An unknown player gets no error of its own but goes on with an empty path; whatever
        // yields no bytes becomes error 3.
        photo = ReadGameKitFile(player != nullptr ? player->photoPath : std::string());
        if (photo.empty())
            error = NoData("photo");
    }
    Dispatch([handler, photo, error] { handler(photo, error); });
}

void LoadAchievementDescriptions(std::function<void(const std::vector<GameKitAchievementDescription>&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    const GameKitError error = TakeFailureLocked("descriptions", true);
    const std::vector<GameKitAchievementDescription> descriptions = error ? std::vector<GameKitAchievementDescription>() : GameKitData().descriptions;
    Dispatch([handler, descriptions, error] { handler(descriptions, error); });
}

void LoadAchievementImage(const std::string& identifier, std::function<void(const std::vector<uint8_t>&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitError error = TakeFailureLocked("image", false);
    std::vector<uint8_t> image;
    if (!error)
    {
        // The search does not stop at a match, so of several descriptions with one identifier the
        // last decides.
        for (const GameKitAchievementDescription& description : GameKitData().descriptions)
        {
            if (description.identifier == identifier)
                image = ReadGameKitFile(description.imagePath);
        }
        if (image.empty())
            error = NoData("image");
    }
    Dispatch([handler, image, error] { handler(image, error); });
}

void LoadAchievements(std::function<void(const std::vector<GameKitAchievement>&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    const GameKitError error = TakeFailureLocked("achievements", true);
    std::vector<GameKitAchievement> achievements;
    if (!error)
    {
        // Picks up progress that another process has written since; the answer then lists
        // achievements by identifier.
        RefreshStoreLocked();
        for (const auto& entry : GameKitData().achievements)
            achievements.push_back(entry.second);
    }
    Dispatch([handler, achievements, error] { handler(achievements, error); });
}

void ReportAchievement(const GameKitAchievement& achievement, std::function<void(const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitError error = TakeFailureLocked("report", true);
    // Nothing could find an achievement without a name again, nor rank a progress that is no number.
    if (!error && achievement.identifier.empty())
        error = {17, "GKErrorDomain", "The requested achievement is not valid: progress needs an achievement identifier."};
    if (!error && std::isnan(achievement.percentComplete))
        error = {17, "GKErrorDomain", "The achievement's progress is not a number."};
    if (!error)
    {
        error = ChangeStoreLocked([&] {
            // Progress never goes back (another process may have reported more since); a reset does that.
            const auto earlier = gGameKitState.achievements.find(achievement.identifier);
            // Copied before the entry is overwritten below. With 60 kept, a report of 40 stays at
            // 60, and one of 130 is clamped to 100; the hidden flag and the date are replaced
            // either way.
            const double before = earlier != gGameKitState.achievements.end() ? earlier->second.percentComplete : 0.0;
            GameKitAchievement& kept = gGameKitState.achievements[achievement.identifier];
            kept = achievement;
            kept.percentComplete = std::max(before, std::clamp(achievement.percentComplete, 0.0, 100.0));
            kept.lastReportedDate = GameKitNow();
        });
    }
    Dispatch([handler, error] { handler(error); });
}

void ResetAchievements(std::function<void(const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitError error = TakeFailureLocked("reset", true);
    // Runs on the freshly read file, so it also clears what another process reported; if the write
    // fails, the progress is put back.
    if (!error)
        error = ChangeStoreLocked([] { gGameKitState.achievements.clear(); });
    Dispatch([handler, error] { handler(error); });
}

void ReportScore(const std::string& category, int64_t value, std::function<void(const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    GameKitError error = TakeFailureLocked("score", true);
    // A score belongs to a leaderboard: none is made under an empty name.
    if (!error && category.empty())
        error = {17, "GKErrorDomain", "The requested leaderboard is not valid: a score needs a leaderboard identifier."};
    // Appends even when the player already has a better score, because a narrower time scope may
    // need this one. The lambda may capture by reference as ChangeStoreLocked runs it before
    // returning.
    if (!error)
        error = ChangeStoreLocked([&] { gGameKitState.scores[category].push_back({gGameKitState.localPlayer.playerID, value, GameKitNow()}); });
    Dispatch([handler, error] { handler(error); });
}

void LoadScores(const GameKitLeaderboardQuery& query, std::function<void(const GameKitLeaderboardResult&, const GameKitError&)> handler)
{
    std::lock_guard<std::recursive_mutex> lock(gGameKitMutex);
    const GameKitError error = TakeFailureLocked("scores", true);
    GameKitLeaderboardResult result;
    if (!error)
    {
        RefreshStoreLocked();
        // Each player's best score of the category in the time scope (0 the last day, 1 the last
        // week, else all time), best first. A score dated after now (the clock was set back since)
        // is within any scope.
        const double now = GameKitNow();
        // One day is 86400 seconds and a week 604800; minus infinity lets scores of any date
        // through.
        const double oldest = query.timeScope == 0 ? now - 86400.0 : query.timeScope == 1 ? now - 7 * 86400.0 : -HUGE_VAL;
        std::map<std::string, KeptScore> best;
        // A board nobody reported to reads as empty; nothing is kept for it.
        static const std::vector<KeptScore> kNoScores;
        const auto kept = GameKitData().scores.find(query.category);
        for (const KeptScore& score : kept != gGameKitState.scores.end() ? kept->second : kNoScores)
        {
            if (!query.playerIDs.empty() && std::find(query.playerIDs.begin(), query.playerIDs.end(), score.playerID) == query.playerIDs.end())
                continue;
            if (score.date < oldest)
                continue;
            auto found = best.find(score.playerID);
            // Strictly greater, so of equal scores by one player the one reported first stays,
            // with its date.
            if (found == best.end() || score.value > found->second.value)
                best[score.playerID] = score;
        }
        std::vector<KeptScore> ordered;
        for (const auto& entry : best)
            ordered.push_back(entry.second);
        // The list arrives in player identifier order and the sort is stable, so ties keep that
        // order and still get separate ranks: A 50, B 70, C 50 become B 1, A 2, C 3.
        std::stable_sort(ordered.begin(), ordered.end(), [](const KeptScore& a, const KeptScore& b) { return a.value > b.value; });
        auto toScore = [&](const KeptScore& kept, size_t index) {
            GameKitScore score;
            score.category = query.category;
            score.value = kept.value;
            score.date = kept.date;
            score.formattedValue = std::to_string(kept.value);
            score.playerID = kept.playerID;
            score.rank = int(index) + 1;
            return score;
        };
        // rangeLocation counts from 1, and lower values are taken as 1. Location 2 with length 2
        // gives first = 1, so indexes 1 and 2, ranks 2 and 3; a negative length gives no scores.
        const size_t first = size_t(std::max(query.rangeLocation, 1) - 1);
        for (size_t i = first; i < ordered.size() && i < first + size_t(std::max(query.rangeLength, 0)); ++i)
            result.scores.push_back(toScore(ordered[i], i));
        for (size_t i = 0; i < ordered.size(); ++i)
        {
            // Looks through the whole ranking, not just the range asked for, so the local player's
            // rank is known even off the page. It is still absent if the player filter or the time
            // scope left the player out.
            if (ordered[i].playerID == gGameKitState.localPlayer.playerID)
            {
                result.hasLocalPlayerScore = true;
                result.localPlayerScore = toScore(ordered[i], i);
            }
        }
        // Counts ranked players after filtering, not reported scores, so a caller can tell how far
        // it can page.
        result.maxRange = int(ordered.size());
        const auto title = gGameKitState.titles.find(query.category);
        result.title = title != gGameKitState.titles.end() ? title->second : std::string();
    }
    Dispatch([handler, result, error] { handler(result, error); });
}
