// The data builder's example games, each played headless by its own autopilot in the player to its
// end, as `ILVAR_DEMO=<name> bash scripts/run` plays it: what the autopilot reports at its end, and
// what a second start over the same user folder finds of the first one's saves.
#include "Runtime/Utilities/File.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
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
