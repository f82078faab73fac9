// A clip played by an Animation component in the player: a data-builder scene whose component plays
// its default clip automatically, run headless at a capture frame rate, with a C# behaviour that
// prints the animated position after each frame's animation.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The mover's clip: x rises linearly from 0 to 2 over two seconds and loops; y stays 1.
const char kScene[] = R"({"files": [{"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "AnimationManager", "local": 9},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "AnimationClip", "local": 40, "fields": {"m_Name": "Slide", "m_SampleRate": 30, "m_WrapMode": 2,
      "m_PositionCurves": [{"path": "", "curve": {"m_Curve": [
        {"time": 0, "value": [0, 1, 0], "inSlope": [1, 0, 0], "outSlope": [1, 0, 0]},
        {"time": 2, "value": [2, 1, 0], "inSlope": [1, 0, 0], "outSlope": [1, 0, 0]}], "m_PreInfinity": 2, "m_PostInfinity": 2}}]}},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Mover", "m_Component": [21, 22, 23], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [5, 5, 5]}},
    {"class": "Animation", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_Animation": 40, "m_Animations": [40],
      "m_PlayAutomatically": true, "m_CullingType": 0}},
    {"class": "MonoBehaviour", "local": 23, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "AnimatedPosition", "m_ClassName": "AnimatedPosition",
      "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";

using endtoend::Sample;
} // namespace

TEST(AnimationPlayback, TheClipMovesTheTransformAtTheFrameTimes)
{
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(endtoend::PlayScene(kScene, "ilvar_animplay_", "100", ILVAR_MANAGED_DIR, ILVAR_PLAYER_PATH, run));
    EXPECT_EQ(0, run.status) << run.output;

    std::vector<Sample> samples;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
    {
        Sample sample;
        if (std::sscanf(line.c_str(), "Animated at %lf: %lf %lf", &sample.time, &sample.x, &sample.y) == 3)
            samples.push_back(sample);
    }
    ASSERT_EQ(30u, samples.size()) << run.output;
    // The clip started with the scene; from then on every frame shows the curve at the frame's time,
    // across the loop point too.
    const double start = samples.front().time - samples.front().x;
    int wrapped = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double expected = std::fmod(samples[i].time - start, 2.0);
        EXPECT_NEAR(expected, samples[i].x, 1e-4) << "frame " << i << " at " << samples[i].time;
        EXPECT_NEAR(1.0, samples[i].y, 1e-6) << "frame " << i;
        if (i > 0)
        {
            EXPECT_NEAR(0.1, samples[i].time - samples[i - 1].time, 1e-4) << "frame " << i;
            wrapped += samples[i].x < samples[i - 1].x ? 1 : 0;
        }
    }
    EXPECT_GE(wrapped, 1);
    EXPECT_NEAR(0.0, start, 0.2);
}
