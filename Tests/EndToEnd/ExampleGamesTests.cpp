// The data builder's example games, each played headless by its own autopilot in the player to its
// end, as `ILVAR_DEMO=<name> bash scripts/run` plays it: what the autopilot reports at its end, and
// what a second start over the same user folder finds of the first one's saves. The duel is played
// as its README starts it: a web server handing out its content, a host and a guest.
#include "Runtime/Utilities/File.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_BUILD_DIR)
#error "ILVAR_PLAYER_PATH must name the player executable and ILVAR_BUILD_DIR this build"
#endif

namespace
{
// Runs of one example over one user folder, each to the autopilot's quit.
std::vector<PlayerRun> PlayExample(const std::string& name, const std::string& folder, int runs)
{
    std::vector<PlayerRun> played;
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_examples_");
    if (userFolder.empty())
        return played;
    for (int i = 0; i < runs; ++i)
        played.push_back(RunCommand("ILVAR_" + name + "_AUTOPLAY=1 XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " +
                                    ILVAR_PLAYER_PATH + " --data " ILVAR_BUILD_DIR "/" + folder + " --headless"));
    DeleteFileOrDirectory(userFolder);
    return played;
}

void ExpectLines(const PlayerRun& run, const std::vector<std::string>& lines)
{
    EXPECT_EQ(run.status, 0) << run.output;
    for (const std::string& line : lines)
        EXPECT_NE(run.output.find(line), std::string::npos) << "missing: " << line << "\n" << run.output;
}

// A UDP port nobody on this machine holds now (the system's pick, let go again); 0 when none.
int UnusedUdpPort()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(address);
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

// The text from the start of the line holding the mark to the line's end; "" when there is none.
std::string LineWith(const std::string& output, const std::string& mark, size_t from = 0)
{
    const size_t at = output.find(mark, from);
    if (at == std::string::npos)
        return std::string();
    const size_t start = output.rfind('\n', at);
    const size_t end = output.find('\n', at);
    return output.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? std::string::npos : end - (start + 1));
}
} // namespace

// Strokes and a bucket fill into a texture, saved as a PNG and loaded back by the next start.
TEST(ExampleGames, ThePainterSavesItsPictureAndTheNextStartLoadsIt)
{
    const std::vector<PlayerRun> runs = PlayExample("PAINTER", "PainterData", 2);
    ASSERT_EQ(runs.size(), 2u);
    const std::string readBack = "read back True (256 x 256), 0 pixels differ\n";
    ExpectLines(runs[0], {"Painter: start, a new canvas\n", readBack, "Painter: done\n"});
    ExpectLines(runs[1], {"Painter: start, loaded the saved picture\n", readBack, "Painter: done\n"});
}

// Notes written in the immediate-mode GUI's windows and text areas, saved and read back.
TEST(ExampleGames, TheNotebookKeepsItsNotes)
{
    const std::vector<PlayerRun> runs = PlayExample("NOTEBOOK", "NotebookData", 1);
    ASSERT_EQ(runs.size(), 1u);
    ExpectLines(runs[0], {"Notebook: 6 notes written, 5 windows open\n", "Notebook: saved True, 6 notes read back, the same\n", "Notebook: done\n"});
}

// A round of taps reported to the game services' local back end; the next start finds its score.
TEST(ExampleGames, TheLeadersTableKeepsTheRoundsOfEarlierStarts)
{
    const std::vector<PlayerRun> runs = PlayExample("LEADERS", "LeadersData", 2);
    ASSERT_EQ(runs.size(), 2u);
    for (const PlayerRun& run : runs)
    {
        ExpectLines(run, {"Leaders: Signed in as Tapper\n", "Leaders: 3 achievement descriptions\n"});
        int answered = -1, asked = -2;
        const size_t done = run.output.find("Leaders: done, ");
        ASSERT_NE(done, std::string::npos) << run.output;
        ASSERT_EQ(std::sscanf(run.output.c_str() + done, "Leaders: done, %d of %d requests answered", &answered, &asked), 2) << run.output;
        EXPECT_EQ(answered, asked) << run.output;
    }
    EXPECT_NE(runs[0].output.find("Leaders: table of all time of 0: No scores of all time yet\n"), std::string::npos) << runs[0].output;
    EXPECT_NE(runs[1].output.find(", rounds 2, "), std::string::npos) << runs[1].output;
}

// The legacy animation component played from the puppet's buttons to the clip that removes it.
TEST(ExampleGames, ThePuppetPlaysThroughToItsVanishing)
{
    const std::vector<PlayerRun> runs = PlayExample("PUPPET", "PuppetData", 1);
    ASSERT_EQ(runs.size(), 1u);
    ExpectLines(runs[0], {"Puppet: pressed Walk ", "Puppet: event Step 1 at frame ", "Puppet: event Vanish at frame ",
                          "Puppet: event AfterVanish at frame ", "Puppet: puppet gone, events - "});
}

// Two laps of the car on its wheel colliders, with the barrier, the flag's cloth and the skid marks.
TEST(ExampleGames, TheRacerDrivesTwoLaps)
{
    const std::vector<PlayerRun> runs = PlayExample("RACER", "RacerData", 1);
    ASSERT_EQ(runs.size(), 1u);
    ExpectLines(runs[0], {"Racer: lap 1 in ", "Racer: lap 2 in ", "Racer: flag whole, ", "Racer: dust 0 particles left; "});
    float first = 0.0f, second = 0.0f;
    const size_t laps = runs[0].output.find("Racer: laps ");
    ASSERT_NE(laps, std::string::npos) << runs[0].output;
    ASSERT_EQ(std::sscanf(runs[0].output.c_str() + laps, "Racer: laps %f %f", &first, &second), 2) << runs[0].output;
    EXPECT_GT(first, 5.0f) << runs[0].output;
    EXPECT_GT(second, 5.0f) << runs[0].output;
}

// Music streamed from disc, taps on the beat, the listener pause that holds the music's time.
TEST(ExampleGames, TheRhythmGamePausesItsMusicAndCountsTheBeats)
{
    const std::vector<PlayerRun> runs = PlayExample("RHYTHM", "RhythmData", 1);
    ASSERT_EQ(runs.size(), 1u);
    ExpectLines(runs[0], {"Rhythm: music 4.000 s, 88200 samples at 22050 Hz, 1 channel(s)\n", ", the music moved 0.000 s\n", "Rhythm: hits "});
}

// The turret's stream of shots at the crates, in the autopilot's short run: every crate hit, the
// shots in flight level over a sweep (the game objects and the managed heap with them), every shot
// gone at the end, and the screenshot taken.
TEST(ExampleGames, TheArenasShotsHitEveryCrateAndAreAllGoneAfterTheStream)
{
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_examples_");
    ASSERT_FALSE(userFolder.empty());
    const PlayerRun run = RunCommand("ILVAR_ARENA_AUTOPLAY=short XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " +
                                     ILVAR_PLAYER_PATH + " --data " ILVAR_BUILD_DIR "/ArenaData --headless");
    const bool captured = IsFileCreated(userFolder + "/ilvar/Documents/arena.png");
    DeleteFileOrDirectory(userFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(captured) << run.output;
    int fired = 0, flying = 0, hits = 0, crates = 0, heapStart = 0, heapEnd = 0, objectsStart = 0, objectsEnd = 0;
    const size_t stream = run.output.find("Arena: fired ");
    ASSERT_NE(stream, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + stream, "Arena: fired %d, flying %d, hits %d on %d crates, heap %d KB -> %d KB, game objects %d -> %d",
                          &fired, &flying, &hits, &crates, &heapStart, &heapEnd, &objectsStart, &objectsEnd),
              8)
        << run.output;
    // 300 a second for the 200 frames (at 30 a second) of the stream, give or take a frame.
    EXPECT_GE(fired, 1990) << run.output;
    EXPECT_LE(fired, 2010) << run.output;
    EXPECT_EQ(crates, 5) << run.output;
    EXPECT_GT(hits, fired / 2) << run.output;
    EXPECT_LE(hits + flying, fired) << run.output;
    EXPECT_NEAR(objectsEnd, objectsStart, 30) << run.output;
    EXPECT_LT(heapEnd, heapStart + 256) << run.output;
    int leftFlying = -1, objectsLeft = -1;
    const size_t done = run.output.find("Arena: done, ");
    ASSERT_NE(done, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + done, "Arena: done, flying %d, game objects %d", &leftFlying, &objectsLeft), 2) << run.output;
    EXPECT_EQ(leftFlying, 0) << run.output;
    // What is left is the scene without its shots.
    EXPECT_EQ(objectsLeft, objectsEnd - flying) << run.output;
}

// The duel over the network, both sides autoplayed: the content fetched from a web server of the
// test's own (the example's table picture and bundle, and settings of a quick match: a faster ball
// and two goals, which the log shows taking the built-in values' place), the host serving, the
// guest joining, leaving after the first goal and joining again to the latest score, both to the
// match's end and out with status 0.
TEST(ExampleGames, TheDuelsHostAndGuestPlayAMatchOverTheNetwork)
{
    const std::string content = endtoend::MakeTemporaryFolder("ilvar_duel_content_");
    const std::string hostFolder = endtoend::MakeTemporaryFolder("ilvar_duel_host_");
    const std::string guestFolder = endtoend::MakeTemporaryFolder("ilvar_duel_guest_");
    ASSERT_FALSE(content.empty() || hostFolder.empty() || guestFolder.empty());
    for (const char* name : {"table.png", "extra.ilvarweb"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, std::string(ILVAR_BUILD_DIR "/DuelData/Content/") + name)) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), content + "/" + name)) << name;
    }
    const std::string settings = "# A quick match\nballSpeed=12\ngoalsToWin=2\ngreeting=Welcome to the test duel!\n";
    ASSERT_TRUE(WriteBytesToFile(settings.data(), settings.size(), content + "/settings.txt"));

    BackgroundRun server("python3 -u -m http.server 0 --bind 127.0.0.1 --directory " + content);
    const std::string serving = server.WaitForLine("Serving HTTP on", 30);
    const size_t portAt = serving.find(" port ");
    ASSERT_NE(portAt, std::string::npos) << server.OutputSoFar();
    const std::string contentUrl = "http://127.0.0.1:" + std::to_string(std::atoi(serving.c_str() + portAt + 6)) + "/";
    const int gamePort = UnusedUdpPort();
    ASSERT_GT(gamePort, 0);

    auto side = [&](const char* role, const std::string& userFolder) {
        return "env -u DISPLAY DUEL_ROLE=" + std::string(role) + " DUEL_AUTOPLAY=1 DUEL_PORT=" + std::to_string(gamePort) +
               " DUEL_CONTENT=" + contentUrl + " XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " +
               ILVAR_PLAYER_PATH + " --data " ILVAR_BUILD_DIR "/DuelData --headless";
    };
    BackgroundRun host(side("host", hostFolder));
    const std::string hosting = host.WaitForLine("Duel: hosting on port ", 120);
    ASSERT_NE(hosting.find(": NoError"), std::string::npos) << host.OutputSoFar();
    BackgroundRun guest(side("guest", guestFolder));
    const PlayerRun guestRun = guest.Finish(240);
    const PlayerRun hostRun = host.Finish(60);
    DeleteFileOrDirectory(content);
    DeleteFileOrDirectory(hostFolder);
    DeleteFileOrDirectory(guestFolder);

    const std::vector<std::string> fetched = {"Duel: content fetched; ball speed 12, goals to win 2\n",
                                              "Duel: banner Banner placed from the bundle\n"};
    std::vector<std::string> hostLines = fetched, guestLines = fetched;
    // The host sees the guest come, go and come again; the guest is taken in twice.
    hostLines.insert(hostLines.end(), {"Duel: player 1 joined\n", "Duel: player 1 left\n", "Duel: player 2 joined\n",
                                       "Duel: match over, ", "Duel: player 2 left\n"});
    guestLines.insert(guestLines.end(), {"Duel: joined as player 1 (join 1)\n", "Duel: leaving after the first goal\n",
                                         "Duel: joined as player 2 (join 2)\n", "Duel: match over, ", "Duel: autoplay done after 2 joins\n"});
    ExpectLines(hostRun, hostLines);
    ExpectLines(guestRun, guestLines);
    // Both sides count the same goals, and each score reaches the guest with both paddles there.
    const std::string overOnHost = LineWith(hostRun.output, "Duel: match over, ");
    EXPECT_EQ(overOnHost, LineWith(guestRun.output, "Duel: match over, ")) << guestRun.output;
    EXPECT_TRUE(overOnHost == "Duel: match over, Red wins!" || overOnHost == "Duel: match over, Blue wins!") << overOnHost;
    for (size_t at = guestRun.output.find("Duel: score "); at != std::string::npos; at = guestRun.output.find("Duel: score ", at + 1))
    {
        const std::string score = LineWith(guestRun.output, "Duel: score ", at);
        EXPECT_NE(score.find(" on the guest, 2 paddles"), std::string::npos) << score;
    }
    // The guest that joins again is told the score it left at (the host keeps only the latest).
    const size_t left = guestRun.output.find("Duel: leaving after the first goal");
    const size_t rejoined = guestRun.output.find("(join 2)");
    ASSERT_TRUE(left != std::string::npos && rejoined != std::string::npos) << guestRun.output;
    const std::string firstGoal = LineWith(guestRun.output, "Duel: score ");
    const std::string toldAgain = LineWith(guestRun.output, "Duel: score ", rejoined);
    EXPECT_LT(guestRun.output.find("Duel: score "), left);
    EXPECT_EQ(toldAgain, firstGoal) << guestRun.output;
}
