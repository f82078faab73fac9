// The plugin bindings' screenshot routine in the player: it waits for the capture the player writes
// and ends once the file is complete.

#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

TEST(PluginScreenshot, TheRoutineEndsOnceThePlayersCaptureIsComplete)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar-shot-data-");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar-shot-user-");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(endtoend::OneScriptScene("PluginScreenshot", "0.2, 0.4, 0.8, 1"), folder, ILVAR_MANAGED_DIR));
    // These two go in on top of what BuildDataFolder wrote, so the copy comes after it and before
    // the player starts.
    for (const char* name : {"PluginBindings.dll", "QN4RestKit.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(AppendPathName(folder, "Managed"), name))) << name;
    }

    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t line = run.output.find("Routine ended: captured True, ");
    ASSERT_NE(line, std::string::npos) << run.output;
    const size_t at = run.output.find(", at ", line);
    const size_t end = run.output.find('\n', at);
    // Skips the five characters of ", at " and stops at the line's end. The search began at the
    // routine's own line, so an earlier ", at " in the log is not taken.
    const std::string path = run.output.substr(at + 5, end - at - 5);
    EXPECT_EQ(path.rfind(userFolder, 0), 0u) << "below the user folder: " << path;
    std::string png;
    ASSERT_TRUE(ReadStringFromFile(&png, path)) << path;
    // A PNG file opens with one non-text byte, then these three letters.
    EXPECT_EQ(png.substr(1, 3), "PNG");
    // The log gives the size the script saw; had the routine ended too early, it would be smaller
    // than the finished file's.
    EXPECT_NE(run.output.find(", " + std::to_string(png.size()) + " bytes, "), std::string::npos) << "the whole file: " << run.output.substr(line, end - line);

    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}
