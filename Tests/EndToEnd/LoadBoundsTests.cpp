// Bounds the player keeps on what a level brings, checked by playing a level in the player: the
// level load's consistency pass repairs a camera whose far plane lies before its near plane and a
// light whose intensity is not a number (every pixel it lit would be black), and a particle
// system at an absurd playback speed still ends each frame after the per-frame cap of steps. A
// player that overruns a bound is stopped by a time limit and the failure names the bound.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The managers, a camera, the probe script's object and the given objects, in the level.
std::string Level(const std::string& objects)
{
    return R"({"files": [{"path": "mainData", "objects": [
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Probe", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})" +
           objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "LoadRepairProbe", "m_ClassName": "LoadRepairProbe",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

// The four bytes of the float in the file made a NaN; false unless the value is there exactly once.
bool ReplaceFloatWithNaN(const std::string& path, float value)
{
    std::string bytes;
    if (!ReadStringFromFile(&bytes, path))
        return false;
    char pattern[4];
    memcpy(pattern, &value, 4);
    const size_t at = bytes.find(std::string(pattern, 4));
    if (at == std::string::npos || bytes.find(std::string(pattern, 4), at + 1) != std::string::npos)
        return false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    memcpy(&bytes[at], &nan, 4);
    return WriteBytesToFile(bytes.data(), bytes.size(), path);
}

// Plays the Data folder headless for at most 20 frames within the seconds given (then the player is
// stopped, killed 5 s later when it does not end); the run's status is then 124 or 137.
PlayerRun PlayWithin(const std::string& folder, int seconds)
{
    const std::string user = endtoend::MakeTemporaryFolder("ilvar_bounds_user_");
    const PlayerRun run = RunPlayer(Format("timeout -k 5 %d %s", seconds, ILVAR_PLAYER_PATH).c_str(), user, folder, "20");
    DeleteFileOrDirectory(user);
    return run;
}

double NumberAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label);
    return at == std::string::npos ? std::nan("") : std::atof(output.c_str() + at + label.size());
}
} // namespace

TEST(LoadBounds, TheLevelLoadsConsistencyPassRepairsACameraAndALightThatDrawNothing)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_bounds_");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(Level(R"(,
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "near clip plane": 50, "far clip plane": 1}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Light", "m_Component": [31, 32], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
        {"class": "Light", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "m_Type": 2, "m_Intensity": 1234.5, "m_Range": 7}})"),
                                                      folder, ILVAR_MANAGED_DIR));
    ASSERT_TRUE(ReplaceFloatWithNaN(AppendPathName(folder, "mainData"), 1234.5f));
    const PlayerRun run = PlayWithin(folder, 60);
    DeleteFileOrDirectory(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\nCamera near 50 far 50.01\n"), std::string::npos)
        << "the consistency pass of the level load keeps the far plane beyond the near plane (50 + 0.01)\n" << run.output;
    EXPECT_NE(run.output.find("\nLight intensity 1\n"), std::string::npos)
        << "the consistency pass of the level load sets a light intensity that is not a number to 1\n" << run.output;
    EXPECT_NE(run.output.find("Light intensity is not a finite number; it is set to 1"), std::string::npos) << run.output;
}

TEST(LoadBounds, AFrameOfAParticleSystemAtAnAbsurdSpeedEndsAfterTheStepCap)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_bounds_");
    // 1e9 times a frame's time is years of system time: millions of steps of 0.03 s without the cap.
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(Level(R"(,
        {"class": "GameObject", "local": 40, "fields": {"m_Name": "Particles", "m_Component": [41, 42], "m_IsActive": true}},
        {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40}},
        {"class": "ParticleSystem", "local": 42, "fields": {"m_GameObject": 40, "lengthInSec": 5.0, "speed": 1e9, "looping": true,
          "EmissionModule": {"rate": {"scalar": 10.0}}}})"),
                                                      folder, ILVAR_MANAGED_DIR));
    const PlayerRun run = PlayWithin(folder, 60);
    DeleteFileOrDirectory(folder);
    ASSERT_TRUE(run.status != 124 && run.status != 137) << "three frames of a system at playback speed 1e9 ran for a minute: the per-frame cap of "
                                  "10000 steps (300 s of system time) did not bound them";
    ASSERT_EQ(run.status, 0) << run.output;
    const double time = NumberAfter(run.output, "\nParticle time ");
    EXPECT_TRUE(std::isfinite(time) && time >= 0.0 && time <= 5.0) << run.output;
}
