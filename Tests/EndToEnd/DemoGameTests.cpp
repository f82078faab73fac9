// The game's demo played headless by its autoplayer in the player executable: the autoplayer's own
// plumbing (the scripted mouse, the frame-stepped real-time clock, the quit at the menu) over a
// small scene, and the game's Data folder played twice alike.
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DATABUILDER_TOOL) || !defined(ILVAR_BUILD_DIR) || \
    !defined(ILVAR_SOURCE_DIR)
#error "ILVAR_MANAGED_DIR, ILVAR_PLAYER_PATH, ILVAR_DATABUILDER_TOOL, ILVAR_BUILD_DIR and ILVAR_SOURCE_DIR must be defined"
#endif

namespace
{
// The lines of the output that begin with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line))
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    }
    return lines;
}

// The kinds named by the lines that report a special prop or mechanism acting for the first time
// ("Autoplay: <kind> acted"), in order; those lines are taken out of the list.
std::vector<std::string> TakeActedKinds(std::vector<std::string>& lines)
{
    static const std::string kPrefix = "Autoplay: ", kSuffix = " acted";
    std::vector<std::string> kinds, rest;
    for (const std::string& line : lines)
    {
        const bool acted = line.size() > kPrefix.size() + kSuffix.size() && line.compare(line.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
                           line.find(' ', kPrefix.size()) == line.size() - kSuffix.size();
        if (acted)
            kinds.push_back(line.substr(kPrefix.size(), line.size() - kPrefix.size() - kSuffix.size()));
        else
            rest.push_back(line);
    }
    lines = rest;
    return kinds;
}

// A Data folder built by the tool with --managed from the description, with the named assemblies
// of the build in its Managed/. A failed step is a fatal failure.
void BuildWithTool(const std::string& description, const std::string& folder, const std::vector<std::string>& assemblies)
{
    ASSERT_FALSE(folder.empty());
    const std::string managed = AppendPathName(folder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const std::string& name : assemblies)
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }
    const std::string path = AppendPathName(folder, "scene.json");
    ASSERT_TRUE(WriteBytesToFile(description.data(), description.size(), path));
    const PlayerRun built = RunCommand(std::string(ILVAR_DATABUILDER_TOOL) + " --managed '" + managed + "' '" + path + "' '" + folder + "'");
    ASSERT_EQ(built.status, 0) << built.output;
}

// A 16-bit PCM WAVE file's samples with its channels mixed down; no samples when it is not one.
struct Mix
{
    int rate = 0;
    std::vector<float> samples;
};

Mix ReadMix(const std::string& path)
{
    Mix mix;
    std::string bytes;
    if (!ReadStringFromFile(&bytes, path) || bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return mix;
    auto u32 = [&](size_t at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint32_t(uint8_t(bytes[at + 2])) << 16 |
                                       uint32_t(uint8_t(bytes[at + 3])) << 24; };
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    int channels = 0, bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const uint32_t size = u32(at + 4);
        const size_t body = at + 8;
        if (bytes.compare(at, 4, "fmt ") == 0 && size >= 16 && body + 16 <= bytes.size() && u16(body) == 1)
        {
            channels = u16(body + 2);
            mix.rate = int(u32(body + 4));
            bits = u16(body + 14);
        }
        else if (bytes.compare(at, 4, "data") == 0 && channels > 0 && bits == 16)
        {
            // A data size of 0 is a mix still being written (its header is filled in as it closes).
            const size_t frames = std::min<size_t>(size == 0 ? bytes.size() : size, bytes.size() - body) / (2 * size_t(channels));
            mix.samples.resize(frames);
            for (size_t f = 0; f < frames; ++f)
            {
                float sum = 0.0f;
                for (int c = 0; c < channels; ++c)
                    sum += float(int16_t(u16(body + (f * channels + size_t(c)) * 2))) / 32768.0f;
                mix.samples[f] = sum / float(channels);
            }
        }
        at = body + size + (size & 1);
    }
    return mix;
}

// The mix's mean square in 10 ms hops; with `rising` that of its first difference, which weighs
// the high, sharp parts of a sound over the low rumble and the music's soft pads.
constexpr double kHopSeconds = 0.01;

std::vector<double> HopEnergy(const Mix& mix, bool rising)
{
    std::vector<double> energy;
    const size_t hop = size_t(mix.rate * kHopSeconds);
    for (size_t at = 0; hop > 0 && at + hop <= mix.samples.size(); at += hop)
    {
        double sum = 0.0;
        for (size_t i = at; i < at + hop; ++i)
        {
            const double v = rising ? double(mix.samples[i]) - (i > 0 ? mix.samples[i - 1] : 0.0f) : mix.samples[i];
            sum += v * v;
        }
        energy.push_back(sum / double(hop));
    }
    return energy;
}

double Decibels(double meanSquare) { return 10.0 * std::log10(meanSquare + 1e-12); }

// Onsets (seconds): hops of the rising energy at least 6 dB above the 100 ms before them and above
// -40 dB.
std::vector<double> Onsets(const std::vector<double>& energy)
{
    std::vector<double> onsets;
    for (size_t i = 10; i < energy.size(); ++i)
    {
        double before = 0.0;
        for (size_t k = i - 10; k < i; ++k)
            before += energy[k] / 10.0;
        if (energy[i] > 4.0 * before && Decibels(energy[i]) > -40.0)
            onsets.push_back(double(i) * kHopSeconds);
    }
    return onsets;
}

// A stretch of the run (seconds).
struct Span
{
    double from, to;
};

// The level of the quietest half second between the two times (dBFS), leaving out the half
// seconds that meet one of the skipped spans.
double QuietestDecibels(const std::vector<double>& energy, double from, double to, const std::vector<Span>& skipped = {})
{
    const size_t window = size_t(0.5 / kHopSeconds);
    double quietest = 1.0;
    for (size_t i = size_t(from / kHopSeconds); i + window <= size_t(to / kHopSeconds) && i + window <= energy.size(); ++i)
    {
        const double start = double(i) * kHopSeconds, end = double(i + window) * kHopSeconds;
        if (std::any_of(skipped.begin(), skipped.end(), [&](const Span& span) { return start < span.to && end > span.from; }))
            continue;
        double sum = 0.0;
        for (size_t k = i; k < i + window; ++k)
            sum += energy[k] / double(window);
        quietest = std::min(quietest, sum);
    }
    return Decibels(quietest);
}

// The autoplayer's trace: "<mixer seconds> <what>" a line.
struct TraceLine
{
    double time;
    std::string what;
};

std::vector<TraceLine> ReadTrace(const std::string& path)
{
    std::vector<TraceLine> lines;
    std::string text;
    if (!ReadStringFromFile(&text, path))
        return lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line))
    {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            lines.push_back({std::atof(line.substr(0, space).c_str()), line.substr(space + 1)});
    }
    return lines;
}

// The run's mix heard against what its trace says it did: an onset in the frames each throw, won
// result and page change starts its sound in (from the frame before the event to two frames
// after it, by the mixer's clock: however long a loaded machine takes for those frames, as many
// seconds of mix pass), within the 0.2 s of mix an onset's measure may lag or lead (a page the
// log reports right after another page was reached by one); music under the menu and the play, none once the options switched it off. The
// loading scene between two scenes has no music of its own and lasts as long as the machine takes
// to load the next: its stretch, from a second before it shows (the scene left, the loading scene
// read) to half a second after the next scene (whose music starts as it wakes), is not listened to.
void ExpectTheMixFollowsThePlay(const std::string& wavPath, const std::string& tracePath)
{
    const Mix mix = ReadMix(wavPath);
    ASSERT_GT(mix.rate, 0) << wavPath;
    ASSERT_FALSE(mix.samples.empty()) << wavPath;
    const std::vector<double> energy = HopEnergy(mix, false);
    double total = 0.0;
    for (double e : energy)
        total += e / double(energy.size());
    EXPECT_GT(Decibels(total), -35.0) << "the mix is not silent";
    const std::vector<double> onsets = Onsets(HopEnergy(mix, true));
    // Each event alone could meet an onset by chance where sounds are dense; all of them together
    // cannot, as long as the onsets leave much of the run free.
    std::vector<bool> covered(energy.size(), false);
    for (double onset : onsets)
        for (long hop = long(std::lround((onset - 0.2) / kHopSeconds)); hop <= long(std::lround((onset + 0.2) / kHopSeconds)); ++hop)
            if (hop >= 0 && size_t(hop) < covered.size())
                covered[size_t(hop)] = true;
    EXPECT_LT(double(std::count(covered.begin(), covered.end(), true)) / double(covered.size()), 0.8) << "onsets are not everywhere";
    const std::vector<TraceLine> trace = ReadTrace(tracePath);
    ASSERT_FALSE(trace.empty()) << tracePath;
    // From the mixer's clock as the frame before the event began ("from <what>") to its clock two
    // frames on ("by <what>"), 0.2 s of mix either side: the sound the event starts reaches the
    // mixer in one of those frames, however long they take.
    auto onsetNear = [&](double since, double until) {
        for (double onset : onsets)
            if (onset >= since - 0.2 && onset <= until + 0.2)
                return true;
        return false;
    };
    int throws = 0, results = 0, wins = 0, changes = 0;
    bool afterPage = false, changed = false;
    double firstMenu = -1.0, firstThrow = -1.0, lastResult = -1.0, options = -1.0, afterOptions = -1.0;
    std::vector<Span> loading;
    for (size_t index = 0; index < trace.size(); ++index)
    {
        const TraceLine& line = trace[index];
        if (line.what.rfind("scene ", 0) == 0)
        {
            if (!loading.empty() && loading.back().to < 0.0)
                loading.back().to = line.time + 0.5;
            if (line.what == "scene Loading")
                loading.push_back({line.time - 1.0, -1.0});
            continue;
        }
        const bool event = line.what == "throw" || line.what == "result shown" || line.what == "page change";
        if (event)
        {
            double since = line.time, until = line.time;
            if (index > 0 && trace[index - 1].what == "from " + line.what)
                since = std::min(since, trace[index - 1].time);
            for (size_t later = index + 1; later < trace.size(); ++later)
                if (trace[later].what == "by " + line.what)
                {
                    until = std::max(until, trace[later].time);
                    break;
                }
            EXPECT_TRUE(onsetNear(since, until)) << "no onset within 0.2 s of the frames of the " << line.what << " at " << line.time
                                                 << " s (the frame before from " << since << " s, two frames on at " << until << " s)";
        }
        if (line.what == "throw")
        {
            ++throws;
            if (firstThrow < 0.0)
                firstThrow = line.time;
        }
        else if (line.what == "result shown")
        {
            ++results;
            lastResult = line.time;
        }
        else if (line.what == "page change")
        {
            ++changes;
            changed = true;
            if (options >= 0.0 && afterOptions < 0.0)
                afterOptions = line.time;
        }
        else if (line.what.rfind("Autoplay: page ", 0) == 0)
        {
            if (afterPage)
            {
                EXPECT_TRUE(changed) << line.what << " at " << line.time << " s follows another page without a page change";
            }
            afterPage = true;
            changed = false;
            if (firstMenu < 0.0)
                firstMenu = line.time;
            if (line.what == "Autoplay: page OptionsPage")
                options = line.time;
        }
        else if (line.what.rfind("Autoplay: ", 0) == 0)
        {
            afterPage = false;
            if (line.what.find(" won: score ") != std::string::npos)
                ++wins;
        }
    }
    EXPECT_GE(throws, 24);
    EXPECT_EQ(results, wins);
    EXPECT_GE(changes, 8);
    ASSERT_GT(firstThrow, firstMenu);
    ASSERT_GT(afterOptions, options);
    ASSERT_GT(options, 0.0);
    ASSERT_FALSE(loading.empty()) << "no loading scene in the trace";
    if (loading.back().to < 0.0)
        loading.back().to = 1e9;
    EXPECT_GT(QuietestDecibels(energy, firstMenu, firstThrow, loading), -40.0) << "music on the menu";
    EXPECT_GT(QuietestDecibels(energy, firstThrow, lastResult, loading), -40.0) << "music in play";
    // The music switch is tapped half a second after the options page shows.
    EXPECT_LT(QuietestDecibels(energy, options + 0.6, afterOptions), -70.0) << "no music once switched off";
    // A sound that begins mid-wave steps out of silence in one sample and is heard as a click (the
    // tunes did at each scene's start): after 5 ms of silence the mix leaves it by at most 1 %.
    const size_t silence = size_t(mix.rate / 200);
    size_t zeros = 0;
    std::vector<double> clicks;
    for (size_t i = 0; i < mix.samples.size(); ++i)
    {
        if (mix.samples[i] == 0.0f)
        {
            ++zeros;
            continue;
        }
        if (zeros >= silence && std::fabs(mix.samples[i]) > 0.01f)
            clicks.push_back(double(i) / mix.rate);
        zeros = 0;
    }
    EXPECT_TRUE(clicks.empty()) << clicks.size() << " sounds step out of silence, the first at " << (clicks.empty() ? 0.0 : clicks[0]) << " s";
    // A sound cut mid-wave drops into silence in one sample (the sounds still playing as a scene
    // ends did, the won result's as the menu loads): before 5 ms of silence the mix enters it from
    // at most 1 %.
    std::vector<double> cuts;
    zeros = 0;
    for (size_t i = mix.samples.size(); i-- > 0;)
    {
        if (mix.samples[i] == 0.0f)
        {
            ++zeros;
            continue;
        }
        if (zeros >= silence && std::fabs(mix.samples[i]) > 0.01f)
            cuts.push_back(double(i) / mix.rate);
        zeros = 0;
    }
    EXPECT_TRUE(cuts.empty()) << cuts.size() << " sounds drop into silence, the last at " << (cuts.empty() ? 0.0 : cuts[0]) << " s";
}

// The played run's autoplay lines, for the managed group reading its preferences.
std::vector<std::string> gRunLines;

ScriptingArrayPtr DemoHost_RunLines() { return StringVectorToManagedArray(gRunLines); }

const InternalCall kHostCalls[] = {
    {"IlvarTests.DemoHost::RunLines", InternalCallEntry<&DemoHost_RunLines>()},
};

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarDemoPreferenceTests.dll", {InternalCallTable(kHostCalls)}), true);

// Each file below the folder with its bytes' checksum, one line each, in name order.
std::string FolderDigest(const std::string& folder)
{
    // The player's log (Player.log, Player-prev.log) is no store, nor is the list of the methods
    // its start compiled (StartupMethods.txt, in the caches folder: here only where a run's
    // caches and data share a folder); the download cache's folder indexes ("__info") hold the
    // time each folder was last used; the cached pictures themselves are compared.
    return RunCommand("cd '" + folder + "' && find . -type f ! -name 'Player*.log' ! -name StartupMethods.txt ! -name __info | LC_ALL=C sort | xargs -r md5sum").output;
}

// A new user folder, its stores filled through the game's own by the managed seed class named,
// and made the standard store.
std::string SeededUserFolder(const char* prefix, const char* seed)
{
    const std::string userFolder = endtoend::MakeTemporaryFolder(prefix);
    SetHostFolderRoot(AppendPathName(userFolder, "ilvar"));
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests(seed);
    return userFolder;
}
} // namespace

// The first scene holds the autoplayer and a probe script; the probe loads the menu scene after 40
// frames, where the autoplayer reports and quits.
TEST(DemoGame, TheAutoplayerStepsRealTimeWithTheFramesTouchesAsTheMouseAndQuitsAtTheMenu)
{
    const std::string description = R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll", "IlvarAutoplay.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/World1.scene", "Assets/Menu.scene"]}},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Autoplayer", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_Script": {"file": "sharedassets0.assets", "local": 1}}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Probe", "m_Component": [31, 32], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
        {"class": "MonoBehaviour", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "m_Script": {"file": "sharedassets0.assets", "local": 2}}}
      ]},
      {"path": "level0", "objects": [
        {"class": "GameObject", "local": 1, "fields": {"m_Name": "Still", "m_Component": [2], "m_IsActive": true}},
        {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}}
      ]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "Autoplayer", "m_ClassName": "Autoplayer", "m_Namespace": "IlvarAutoplay", "m_AssemblyName": "IlvarAutoplay.dll"}},
        {"class": "MonoScript", "local": 2, "fields": {"m_Name": "ScriptedPlay", "m_ClassName": "ScriptedPlay", "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}
      ]}
    ]})";
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_demo_");
    ASSERT_NO_FATAL_FAILURE(BuildWithTool(description, folder, {"IlvarEngine.dll", "IlvarEndToEndTests.dll", "IlvarAutoplay.dll"}));
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_");
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);

    EXPECT_EQ(run.status, 0) << run.output;
    const char* const kLines[] = {
        "Posted down: 1\n",
        "Touches: 1 Began at 100 200\n",
        "Posted up: 1, again: 0\n",
        "Touches: 1 Ended at 100 200\n",
        // The autoplayer lays the device flat; a scripted tilt stays until the next one.
        "Acceleration: 0.00 0.00 -1.00\n",
        "Posted tilt: 1, not finite: 0\n",
        "Acceleration: 0.50 -0.25 -0.75\n",
        "Acceleration 20 frames on: 0.50 -0.25 -0.75\n",
        // One step of the capture interval every frame, however long the frames really took.
        "Real-time steps: 0.0167\n",
        "Capture frame rate: 60\n",
        "Autoplay: done at Menu: 0 won, 0 throws, 0 targets\n",
    };
    size_t at = 0;
    for (const char* line : kLines)
    {
        const size_t found = run.output.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << run.output;
        if (found != std::string::npos)
            at = found;
    }
}

// The game's Data folder played twice at once, each over a user folder of its own, once as the
// README says (scripts/run without a display) and once by the player itself: the same autoplay
// lines and the same preferences, which the game's stores read as the autoplayer logged them
// (world 2 unlocked and its unlock shown); the first run's mix sounds what it played.
TEST(DemoGame, TheDemoGamePlaysToTheBombLevelThroughWorldTwosUnlockTheSameWayTwice)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    std::vector<std::string> lines[2], allLines[2];
    std::string preferences[2];
    std::string userFolders[2];
    std::string storeFolders[2];
    PlayerRun runs[2];
    for (int i = 0; i < 2; ++i)
        userFolders[i] = endtoend::MakeTemporaryFolder("ilvar_demo_");
    // The two runs share nothing but the Data folder they read, and play at the same time.
    // scripts/run keeps the autoplayer's save in a folder of its own (here the one it is given):
    // the player's data folder is "data" below it.
    std::thread scriptRun([&] {
        runs[0] = RunCommand("cd '" ILVAR_SOURCE_DIR "' && env -u DISPLAY -u WAYLAND_DISPLAY -u ILVAR_DEMO ILVAR_BUILD_DIR='" ILVAR_BUILD_DIR
                             "' ILVAR_AUTOPLAY_SAVE=" + userFolders[0] + " ILVAR_AUDIO_WAV=" + userFolders[0] + "/mix.wav ILVAR_AUTOPLAY_TRACE=" +
                             userFolders[0] + "/trace.txt bash scripts/run");
    });
    runs[1] = RunPlayer(ILVAR_PLAYER_PATH, userFolders[1], data, "100000");
    scriptRun.join();
    for (int i = 0; i < 2; ++i)
    {
        const PlayerRun& run = runs[i];
        const std::string& userFolder = userFolders[i];
        storeFolders[i] = i == 0 ? AppendPathName(AppendPathName(userFolder, "data"), "ilvar") : AppendPathName(userFolder, "ilvar");
        // The preferences alone: the graphics driver's shader cache shares the user folder.
        preferences[i] = FolderDigest(storeFolders[i]);
        EXPECT_EQ(run.status, 0) << run.output;
        // The game's own actions (the magnet's catch among them) log no error or warning entry,
        // each of which ends on the place that logged it.
        EXPECT_EQ(run.output.find("(Filename: "), std::string::npos) << run.output;
        lines[i] = allLines[i] = LinesStartingWith(run.output, "Autoplay: ");
        // Every kind of special prop and mechanism acts on the way, each logged once, but for the
        // collector, which a kept save's run buys on 1-10; and so do the presentation's cameras
        // and lighting: the effect camera hands its blurred glow to the lit screen, the companion
        // blends the moods' skies, the lighting relights the light probes, the overlay camera
        // draws the transitions, the pillarbox and rendering-path cameras set their cameras up and
        // the tilt camera turns the view while the autoplayer tilts the device on 1-01; the
        // boot's hint sinks out once the boot has finished; the menu's shell: the main page's
        // hint plays in and out, its totals panel fills in, its stars spin, a swipe up across its
        // buttons presses the play button, the level page picks the regular worlds' heading, and
        // the pause page's link leads into the shop on 1-02; the play page's goal ribbon drops in,
        // and the won page's stamp is revealed and hides itself again. The boot's warm-up clears
        // its copies and gives the stored volume back; the play scene's dressing moves: the
        // lantern's rope follows its shake, its sparks splash on the ground, the banner ripples,
        // the world's badge shows its cell, the weathervane's clip plays at its own speed and
        // throws sparkles off its vane, the butterfly flutters and the bollards are batched. The
        // stages' fixtures act as well: the platforms knock under a ball, the catch below takes
        // what fell out of the play, the balloon turns, floats, is nudged and put back, the ring
        // target switches its collider on and slides back, the greeting's sparks play afresh; the
        // plain screen is kept out of the glow, the banner's renderer gets its bones; and the
        // shop's showcase floor fits the screen and knocks, at its drawn pitch, when the items
        // drop onto it.
        std::vector<std::string> kinds = TakeActedKinds(lines[i]);
        const size_t kindCount = kinds.size();
        std::sort(kinds.begin(), kinds.end());
        EXPECT_EQ(std::unique(kinds.begin(), kinds.end()) - kinds.begin(), static_cast<std::ptrdiff_t>(kindCount)) << run.output;
        const std::vector<std::string> kExpectedKinds = {
            "AnimatedTransformOffset", "AnimationSpeedOnStart", "BombProjectile", "CameraWakeBody", "CarrierProp",
            "CenterBreakProp", "ColliderEnabler", "CompanionCamera", "ConveyorBelt", "DelayedImpulse",
            "DemolitionCharge", "DropInPanel", "EdgeDropper", "EffectCamera", "EffectExclusion", "EmitterBurst",
            "ExplosiveProp", "GridMesh", "HintAnimator", "HintPopup", "HitCountProp", "ImpactSound",
            "LightingController", "MagnetProjectile", "MaterialToggle", "MeshPresetSelector", "ModelCycler",
            "OverlayCamera", "PageLink", "ParticleFloorSplash", "PillarboxCamera", "PlayAnimationOnStart",
            "PropKillZone", "PropLauncher", "RandomPitch", "RandomYaw", "Reactivator", "RenderPathCamera",
            "RevealOnMessage", "RigidbodyPoseReset", "RivalPanel", "RopeMesh", "ScoreTarget", "ScoreZone",
            "ScreenFitCollider", "SelfHider", "Shaker", "ShatterProp", "SkinnedBoundsFix", "SlowMotionTrigger",
            "SpinItem", "SpinnerProp", "StartPoseReset", "StartupWarmup", "StaticBatchGroup", "SwipeSelector",
            "TagImpactSound", "TargetProp", "TiltCamera", "TriggerSwitch", "WorldVariantSwitch"};
        EXPECT_EQ(kinds, kExpectedKinds) << run.output;
        // The menu's pages around the eight won levels: the tutorial board, a pause and its
        // resume on the first, the shop (through the pause page) left without buying on the second, the magnet bought on
        // the third, whose result (world 2's eight stars) is left for the menu, where world 2's
        // lock is demolished and the carousel swiped back to world 1; the bomb bought on the last;
        // no endless run (world 1 is not mastered); and the way back to the options, where the
        // music is switched off.
        const char* const kStarts[] = {"Autoplay: page MainPage", "Autoplay: page WorldPage", "Autoplay: page LevelPage",
                                       "Autoplay: tutorial board dismissed", "Autoplay: paused and resumed at level 1-01",
                                       "Autoplay: level 1-01 won: score ", "Autoplay: shop left without buying: credits ",
                                       "Autoplay: level 1-02 won: score ", "Autoplay: bought magnet: credits ",
                                       "Autoplay: level 1-03 won: score ", "Autoplay: page LevelPage",
                                       "Autoplay: page WorldPage", "Autoplay: world 2 unlocked", "Autoplay: carousel at world 1",
                                       "Autoplay: page LevelPage", "Autoplay: level 1-04 won: score ",
                                       "Autoplay: level 1-05 won: score ", "Autoplay: level 1-06 won: score ",
                                       "Autoplay: level 1-07 won: score ", "Autoplay: bought bomb: credits ",
                                       "Autoplay: level 1-08 won: score ", "Autoplay: page LevelPage", "Autoplay: page WorldPage",
                                       "Autoplay: page MainPage", "Autoplay: page OptionsPage", "Autoplay: option MusicToggle off",
                                       "Autoplay: page MainPage", "Autoplay: done at Menu: 8 won, "};
        const size_t count = sizeof(kStarts) / sizeof(kStarts[0]);
        ASSERT_EQ(lines[i].size(), count) << run.output;
        for (size_t line = 0; line < count; ++line)
            EXPECT_EQ(lines[i][line].rfind(kStarts[line], 0), 0u) << lines[i][line];
        // World 2 unlocks on the result that reaches its eight stars: the stars won before the
        // unlock line reach 8, those before its last result do not.
        int stars = 0, beforeLast = 0;
        for (size_t line = 0; line < count && lines[i][line] != "Autoplay: world 2 unlocked"; ++line)
        {
            const size_t at = lines[i][line].find(", stars ");
            if (at == std::string::npos)
                continue;
            beforeLast = stars;
            stars += std::atoi(lines[i][line].c_str() + at + 8);
        }
        EXPECT_GE(stars, 8);
        EXPECT_LT(beforeLast, 8);
    }
    EXPECT_EQ(allLines[0], allLines[1]);
    // The scripts/run run also wrote its mix and its trace.
    ExpectTheMixFollowsThePlay(userFolders[0] + "/mix.wav", userFolders[0] + "/trace.txt");
    EXPECT_FALSE(preferences[0].empty());
    EXPECT_EQ(preferences[0], preferences[1]);
    // The first run's preferences read through the game's own stores.
    gRunLines = lines[0];
    SetHostFolderRoot(storeFolders[0]);
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoPreferenceTests");
    // One bit flipped in the middle of the preferences file loses nothing: the same reads hold
    // through the copy kept beside it.
    UserDefaults::ResetStandard();
    const std::string file = UserDefaults::GetStandardPath();
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, file)) << file;
    bytes[bytes.size() / 2] ^= 0x04;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), file));
    UserDefaults::ResetStandard();
    EXPECT_EQ(UserDefaults::Standard().GetOrigin(), kUserDefaultsRecovered);
    MonoTestHost::RunManagedTests("DemoPreferenceTests");
    UserDefaults::ResetStandard();
    for (const std::string& folder : userFolders)
        DeleteFileOrDirectory(folder);
}

// A run killed (SIGKILL) right after it printed the second level won, and one bit of its
// preferences file flipped: the next run over the same user folder starts at the third level.
// The game's procedural pictures (crates, targets, ground, backdrops, world cards) are generated at
// the first start and kept in the download cache, one folder a material; the next start reads them
// back instead (the files stay as they were written), and a damaged one (cut short, or one byte
// of its pixels changed) is generated again, with the same bytes as before.
TEST(DemoGame, TheGamesProceduralPicturesAreGeneratedOnceAndReadBackFromTheDiskCache)
{
    char made[] = "/tmp/ilvar-procedural-cache-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string home = made;
    const std::string cache = home + "/ilvar/Library/IlvarCache/Shared";
    auto start = [&] {
        const PlayerRun run = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + home + "' XDG_CACHE_HOME='" + home +
                                         "/cache' '" ILVAR_PLAYER_PATH "' --data '" ILVAR_BUILD_DIR "/GameData' --headless --frames 2 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
    };
    // Each cached picture with its checksum and its modification time, in name order.
    auto pictures = [&] {
        return RunCommand("cd '" + cache + "' && find . -name '*.cache' | LC_ALL=C sort | xargs -r stat -c '%n %.9Y' && "
                          "find . -name '*.cache' | LC_ALL=C sort | xargs -r md5sum").output;
    };
    start();
    const std::string written = pictures();
    // Nine materials, each in its own folder with its picture and the hash that owns the folder.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 18) << written;
    EXPECT_EQ(RunCommand("ls '" + cache + "' | grep -vc __info").output, "9\n");
    EXPECT_EQ(RunCommand("find '" + cache + "' -name __hash | wc -l").output, "9\n");
    start();
    EXPECT_EQ(pictures(), written);

    // One picture cut short, another with one byte of its pixels changed.
    const std::string names = RunCommand("cd '" + cache + "' && find . -name '*.cache' | LC_ALL=C sort | head -2").output;
    std::istringstream lines(names);
    std::string cut, changed;
    ASSERT_TRUE(std::getline(lines, cut) && std::getline(lines, changed)) << names;
    cut = cache + "/" + cut;
    changed = cache + "/" + changed;
    const std::string cutSum = RunCommand("md5sum < '" + cut + "'").output;
    const std::string changedSum = RunCommand("md5sum < '" + changed + "'").output;
    ASSERT_EQ(RunCommand("truncate -s 100 '" + cut + "'").status, 0);
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, changed));
    ASSERT_GT(bytes.size(), 64u);
    bytes[bytes.size() / 2] ^= 0x01;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), changed));
    start();
    EXPECT_EQ(RunCommand("md5sum < '" + cut + "'").output, cutSum);
    EXPECT_EQ(RunCommand("md5sum < '" + changed + "'").output, changedSum) << "the changed picture was taken as it was";
    EXPECT_NE(pictures(), written) << "the damaged pictures were written again";
    std::system(("rm -rf '" + home + "'").c_str());
}

// A count of rounds that is not one ends the run at its start with the reason, status 1: played
// as the one default round, it would pass for the long run that was asked for.
TEST(DemoGame, ARoundCountThatIsNotOneEndsTheRunAtOnce)
{
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    for (const char* rounds : {"abc", "0"})
    {
        const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_rounds_");
        const PlayerRun run = RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY ILVAR_AUTOPLAY_ROUNDS=" + std::string(rounds) + " XDG_DATA_HOME='" + userFolder +
                                         "' XDG_CACHE_HOME='" + userFolder + "' '" ILVAR_PLAYER_PATH "' --data '" ILVAR_BUILD_DIR
                                         "/GameData' --headless --frames 100000 2>&1");
        DeleteFileOrDirectory(userFolder);
        EXPECT_EQ(run.status, 1) << rounds << run.output;
        EXPECT_NE(run.output.find("Autoplay: failed: ILVAR_AUTOPLAY_ROUNDS is \"" + std::string(rounds) + "\", not a number of rounds above 0\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("Autoplay: page "), std::string::npos) << run.output;
    }
}

TEST(DemoGame, ARunKilledAfterAWonLevelIsFollowedByARunPastIt)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_killed_");
    const std::string command = "env XDG_DATA_HOME='" + userFolder + "' XDG_CACHE_HOME='" + userFolder + "' " ILVAR_PLAYER_PATH " --data '" + data +
                                "' --frames 100000 --headless";
    {
        BackgroundRun first(command);
        ASSERT_NE(first.WaitForLine("Autoplay: level 1-02 won", 240), "") << first.Finish(0).output;
        // Leaving the scope kills it at once.
    }
    SetHostFolderRoot(AppendPathName(userFolder, "ilvar"));
    UserDefaults::ResetStandard();
    const std::string file = UserDefaults::GetStandardPath();
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, file)) << file;
    bytes[bytes.size() / 2] ^= 0x01;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), file));
    BackgroundRun second(command);
    const std::string won = second.WaitForLine("Autoplay: level 1-", 240);
    EXPECT_EQ(won.rfind("Autoplay: level 1-03 won: ", 0), 0u) << won << second.Finish(0).output;
    second.Finish(0);
    DeleteFileOrDirectory(userFolder);
}

// Two players on one user folder, one behind: the first is stopped on 1-01 (a window left in the
// background), the second plays to 1-04 and quits; the first goes on, wins 1-01 and quits. The
// levels the second opened, its bests and stars stay, and the credits both earned count: the later
// save lowered the levels open to 2 and put the first's credits over the second's.
TEST(DemoGame, APlayerBehindAnotherOnOneUserFolderLowersNoneOfItsProgress)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_two_players_");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + userFolder + "' XDG_CACHE_HOME='" + userFolder + "' '" +
                                ILVAR_PLAYER_PATH "' --data '" + data + "' --frames 100000 --headless";
    BackgroundRun behind(command);
    ASSERT_NE(behind.WaitForLine("Autoplay: tutorial board dismissed", 240), "") << behind.Finish(0).output;
    ASSERT_TRUE(behind.Signal(SIGSTOP));
    {
        BackgroundRun ahead(command);
        // Under the address sanitizer on two busy processors the four levels took over 300 s.
        const std::string won = ahead.WaitForLine("Autoplay: level 1-04 won", 900);
        ahead.Signal(SIGTERM);
        const PlayerRun quit = ahead.Finish(60);
        ASSERT_NE(won, "") << quit.output;
    }
    SetHostFolderRoot(AppendPathName(userFolder, "ilvar"));
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoAheadSnapshot");
    ASSERT_TRUE(behind.Signal(SIGCONT));
    const std::string won = behind.WaitForLine("Autoplay: level 1-01 won", 240);
    // Past the result's save: the next page is asked for.
    behind.WaitForLine("Autoplay: shop left", 240);
    behind.Signal(SIGTERM);
    const PlayerRun quit = behind.Finish(60);
    ASSERT_NE(won, "") << quit.output;
    gRunLines = LinesStartingWith(quit.output, "Autoplay: ");
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoBehindRunTests");
    DeleteFileOrDirectory(userFolder);
}

// A run whose stores hold every level of world 1 unlocked starts at the last level, wins it, comes
// back through the loading scene to the world page and waits there for the next world's selection.
TEST(DemoGame, AWorldWithEveryLevelUnlockedIsPlayedFromItsLastLevelBackToTheWorldPage)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = SeededUserFolder("ilvar_demo_seeded_", "DemoSeed");
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, data, "100000");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines = LinesStartingWith(run.output, "Autoplay: ");
    TakeActedKinds(lines);
    const char* const kStarts[] = {"Autoplay: page MainPage", "Autoplay: page WorldPage", "Autoplay: page LevelPage",
                                   "Autoplay: level 1-20 won: score ", "Autoplay: page WorldPage", "Autoplay: done at Menu: 1 won, "};
    const size_t count = sizeof(kStarts) / sizeof(kStarts[0]);
    ASSERT_EQ(lines.size(), count) << run.output;
    for (size_t line = 0; line < count; ++line)
        EXPECT_EQ(lines[line].rfind(kStarts[line], 0), 0u) << lines[line];
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoSeededRunTests");
    DeleteFileOrDirectory(userFolder);
}

// A run over a save open to 1-09, as the first run over a kept save leaves it: the first round's
// throws at the centre of the targets in play leave two of the bottom row standing, apart; the
// round is lost, and the restart looks closer (at the targets still standing, a throw between
// two of them) and wins the level. Without the closer look all three rounds were alike, and the
// level was lost.
TEST(DemoGame, ALostRoundIsPlayedAgainWithACloserLookAndTheLevelWon)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = SeededUserFolder("ilvar_demo_ninth_", "DemoNinthLevelSeed");
    UserDefaults::ResetStandard();
    BackgroundRun run("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + userFolder + "' XDG_CACHE_HOME='" + userFolder + "' '" ILVAR_PLAYER_PATH
                      "' --data '" + data + "' --frames 100000 --headless");
    const std::string lost = run.WaitForLine("Autoplay: level 1-09 ", 300);
    EXPECT_EQ(lost, "Autoplay: level 1-09 lost: restarted") << run.Finish(0).output;
    const std::string won = run.WaitForLine("Autoplay: level 1-09 won", 300);
    EXPECT_EQ(won.rfind("Autoplay: level 1-09 won: score ", 0), 0u) << won << run.Finish(0).output;
    run.Finish(0);
    DeleteFileOrDirectory(userFolder);
}

// The collector, which a run from 1-09 buys at the start of 1-10 and throws first, catches the props
// around it with a sparkle each and one sound: every sparkle sounded the same clip in the same
// sample, and the mix stood at full scale for a third of a second.
TEST(DemoGame, TheCollectorsCatchIsHeardOnceBelowFullScale)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = SeededUserFolder("ilvar_demo_collector_", "DemoNinthLevelSeed");
    UserDefaults::ResetStandard();
    const std::string wav = userFolder + "/mix.wav", trace = userFolder + "/trace.txt";
    {
        BackgroundRun run("env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + userFolder + "' XDG_CACHE_HOME='" + userFolder + "' ILVAR_AUDIO_WAV='" +
                          wav + "' ILVAR_AUTOPLAY_TRACE='" + trace + "' '" ILVAR_PLAYER_PATH "' --data '" + data + "' --frames 100000 --headless");
        ASSERT_NE(run.WaitForLine("Autoplay: bought collector", 240), "") << run.Finish(0).output;
        ASSERT_NE(run.WaitForLine("Autoplay: CollectorProjectile acted", 120), "") << run.Finish(0).output;
        // Two seconds of mix after the catch.
        ASSERT_NE(run.WaitForLine("Autoplay: level 1-10 ", 120), "") << run.Finish(0).output;
    }
    double caught = -1.0;
    for (const TraceLine& line : ReadTrace(trace))
        if (line.what == "Autoplay: CollectorProjectile acted")
            caught = line.time;
    ASSERT_GT(caught, 0.0) << "no catch in the trace";
    const Mix mix = ReadMix(wav);
    ASSERT_GT(mix.rate, 0) << wav;
    const size_t from = size_t(std::max(0.0, caught - 0.5) * mix.rate), to = std::min(mix.samples.size(), size_t((caught + 1.5) * mix.rate));
    ASSERT_LT(from, to) << "the mix ends before the catch";
    float peak = 0.0f;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(mix.samples[i]));
    EXPECT_GT(peak, 0.05f) << "the catch is not heard";
    EXPECT_LT(peak, 0.9f) << "the catch drives the mix to full scale";
    DeleteFileOrDirectory(userFolder);
}

// A run whose stores hold world 1 mastered: its card shows the endless button, and the run plays
// world 1's endless round from the world page and ends on its result.
TEST(DemoGame, AMasteredWorldsCardShowsItsEndlessButtonAndTheRunEndsOnTheEndlessResult)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = SeededUserFolder("ilvar_demo_mastered_", "DemoMasteredSeed");
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, data, "100000");
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<std::string> lines = LinesStartingWith(run.output, "Autoplay: ");
    TakeActedKinds(lines);
    const char* const kStarts[] = {"Autoplay: page MainPage", "Autoplay: page WorldPage", "Autoplay: endless over: score "};
    const size_t count = sizeof(kStarts) / sizeof(kStarts[0]);
    ASSERT_EQ(lines.size(), count) << run.output;
    for (size_t line = 0; line < count; ++line)
        EXPECT_EQ(lines[line].rfind(kStarts[line], 0), 0u) << lines[line];
    DeleteFileOrDirectory(userFolder);
}
