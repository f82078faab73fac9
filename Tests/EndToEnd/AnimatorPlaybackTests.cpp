// An animator in the player: a data-builder scene with an avatar over a small hierarchy, a
// controller of two states joined by an exit-time transition and two dense clips, run headless at
// a capture frame rate. A C# behaviour prints the animated bone after each frame; a second animated
// object takes its root motion in a C# OnAnimatorMove.
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Animation/AnimatorTestSupport.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using namespace animatortest;

namespace
{
json Object(const char* className, int local, const json& fields)
{
    return {{"class", className}, {"local", local}, {"fields", fields}};
}

json WithName(json fields, const char* name)
{
    fields["m_Name"] = name;
    return fields;
}

// One animated object: game object at local, its transform local + 1, the animator local + 2, a
// script component local + 3 (the script asset scriptLocal of sharedassets0), and the child Hips at
// local + 4 and + 5.
std::vector<json> AnimatedObject(int local, const char* name, int scriptLocal, const json& animator)
{
    json fields = animator;
    fields["m_GameObject"] = local;
    fields["m_Enabled"] = 1;
    return {Object("GameObject", local, {{"m_Name", name}, {"m_Component", {local + 1, local + 2, local + 3}}, {"m_IsActive", true}}),
            Object("Transform", local + 1, {{"m_GameObject", local}, {"m_Children", {local + 5}}}),
            Object("Animator", local + 2, fields),
            Object("MonoBehaviour", local + 3, {{"m_GameObject", local}, {"m_Enabled", 1}, {"m_Script", {{"file", "sharedassets0.assets"}, {"local", scriptLocal}}}}),
            Object("GameObject", local + 4, {{"m_Name", "Hips"}, {"m_Component", {local + 5}}, {"m_IsActive", true}}),
            Object("Transform", local + 5, {{"m_GameObject", local + 4}, {"m_Father", local + 1}})};
}

std::string Scene()
{
    const UInt32 root = 100, hips = 101;
    // First clip: Hips x = t over 1 s. Second: Hips x stays 5 and y = t over 1 s.
    const json first = DenseClipFields("First", {{hips, PropertyID(vorrant::animation::kPositionX)}}, {{0.0f}, {0.5f}, {1.0f}}, 2.0f);
    const json second = DenseClipFields("Second", {{hips, PropertyID(vorrant::animation::kPositionX)}, {hips, PropertyID(vorrant::animation::kPositionY)}},
                                        {{5.0f, 0.0f}, {5.0f, 0.5f}, {5.0f, 1.0f}}, 2.0f);
    // The walker's clip moves its motion frame along x by 1 per second.
    std::vector<CurveBinding> motion = {{hips, PropertyID(vorrant::animation::kPositionX)}};
    for (UInt32 i = 0; i < 7; ++i)
        motion.push_back({0, 0});
    json indices = json::array();
    for (UInt32 i = 0; i < vorrant::animation::kClipIndexCount; ++i)
        indices.push_back(i < 7 ? int(i + 1) : -1);
    const json walk = DenseClipFields("Walk", motion, {{0, 0, 0, 0, 0, 0, 0, 1}, {1, 1, 0, 0, 0, 0, 0, 1}, {2, 2, 0, 0, 0, 0, 0, 1}}, 1.0f,
                                      json::object({{"m_IndexArray", indices}}));

    json controller = Controller({Layer(1000)}, {StateMachine({OneLeafState(3000, 700, 0, 1.0f, json::array({ExitTransition(1, 1.0f)}), false),
                                                               OneLeafState(3001, 701, 1, 1.0f, json::array(), true)})});
    controller["m_AnimationClips"] = {51, 52};
    json walkController = Controller({Layer(1000)}, {StateMachine({OneLeafState(3000, 700, 0, 2.0f)})});
    walkController["m_AnimationClips"] = {54};

    std::vector<json> objects = {
        Object("PlayerSettings", 1, json::object()),
        Object("InputManager", 2, json::object()),
        Object("MonoManager", 6, {{"m_AssemblyNames", {"IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"}}}),
        Object("RenderManager", 7, json::object()),
        Object("AnimationManager", 9, json::object()),
        Object("PhysicsManager", 11, json::object()),
        Object("BuildSettings", 12, json::object()),
        Object("QualitySettings", 13, json::object()),
        Object("Avatar", 50, GenericAvatar({root, hips}, {-1, 0}, {"Rig", "Hips"})),
        Object("AnimationClip", 51, first),
        Object("AnimationClip", 52, second),
        Object("AnimatorController", 53, controller),
        Object("AnimationClip", 54, walk),
        Object("AnimatorController", 55, WithName(walkController, "Walking")),
        Object("Avatar", 56, GenericAvatar({root, hips}, {-1, 0}, {"Walker", "Hips"}, 1)),
    };
    for (const json& o : AnimatedObject(20, "Rig", 1, {{"m_Avatar", 50}, {"m_Controller", 53}, {"m_CullingMode", 0}, {"m_ApplyRootMotion", false}}))
        objects.push_back(o);
    for (const json& o : AnimatedObject(30, "Walker", 2, {{"m_Avatar", 56}, {"m_Controller", 55}, {"m_CullingMode", 0}}))
        objects.push_back(o);
    json scripts = json::array(
        {Object("MonoScript", 1,
                {{"m_Name", "AnimatorFollower"}, {"m_ClassName", "AnimatorFollower"}, {"m_Namespace", "EndToEndTests"}, {"m_AssemblyName", "IlvarEndToEndTests.dll"}}),
         Object("MonoScript", 2,
                {{"m_Name", "RootMover"}, {"m_ClassName", "RootMover"}, {"m_Namespace", "EndToEndTests"}, {"m_AssemblyName", "IlvarEndToEndTests.dll"}})});
    json description = {{"files", json::array({json{{"path", "mainData"}, {"objects", objects}}, json{{"path", "sharedassets0.assets"}, {"objects", scripts}}})}};
    return description.dump();
}

using endtoend::Sample;
} // namespace

TEST(AnimatorPlayback, TheBoneFollowsTheFirstClipThenTheSecondAfterTheExitTime)
{
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(endtoend::PlayScene(Scene(), "ilvar_animator_", "100", ILVAR_MANAGED_DIR, ILVAR_PLAYER_PATH, run));
    EXPECT_EQ(0, run.status) << run.output;

    std::vector<Sample> samples;
    std::vector<std::pair<double, double>> moves;
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);)
    {
        Sample sample;
        std::pair<double, double> move;
        if (std::sscanf(line.c_str(), "Hips at %lf: %lf %lf", &sample.time, &sample.x, &sample.y) == 3)
            samples.push_back(sample);
        else if (std::sscanf(line.c_str(), "Root moved to %lf by %lf", &move.first, &move.second) == 2)
            moves.push_back(move);
    }
    ASSERT_EQ(30u, samples.size()) << run.output;
    // The state time starts with the first animated frame; the first clip (x = t) plays for its one
    // second, then the second one (x = 5, y = the time in it).
    const double start = samples.front().time - samples.front().x;
    int inFirst = 0, inSecond = 0;
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const double t = samples[i].time - start;
        if (samples[i].x < 4.0)
        {
            ++inFirst;
            EXPECT_LT(t, 1.0 + 1e-3) << "frame " << i;
            EXPECT_NEAR(t, samples[i].x, 1e-4) << "frame " << i;
            EXPECT_EQ(0.0, samples[i].y) << "frame " << i;
        }
        else
        {
            ++inSecond;
            EXPECT_GE(t, 1.0 - 1e-3) << "frame " << i;
            EXPECT_EQ(5.0, samples[i].x) << "frame " << i;
            // The second clip advances a frame's time per frame from the transition on and, not
            // looping, holds its last frame.
            if (inSecond == 1)
            {
                EXPECT_GT(samples[i].y, 0.0) << "frame " << i;
                EXPECT_LE(samples[i].y, 0.2 + 1e-4) << "frame " << i;
            }
            else
            {
                EXPECT_NEAR(std::min(samples[i - 1].y + 0.1, 1.0), samples[i].y, 1e-4) << "frame " << i;
            }
        }
        if (i > 0)
        {
            EXPECT_NEAR(0.1, samples[i].time - samples[i - 1].time, 1e-4) << "frame " << i;
        }
    }
    EXPECT_GE(inFirst, 8);
    EXPECT_GE(inSecond, 15);
    // The walker's script took every frame's root motion: its own moves, one unit each, and the
    // animator's delta of 0.1 s at 1 unit per second while its two-second clip plays.
    ASSERT_GE(moves.size(), 29u) << run.output;
    for (size_t i = 0; i < moves.size(); ++i)
        EXPECT_EQ(double(i + 1), moves[i].first) << "move " << i;
    EXPECT_NEAR(0.1, moves[5].second, 1e-4);
    EXPECT_EQ(0.0, moves.back().second);
    EXPECT_NEAR(0.0, start, 0.2);
}
