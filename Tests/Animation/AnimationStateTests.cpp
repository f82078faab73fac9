// Animation states: wrapping, initialisation, speed, wrap mode and stop time, fades, the halted
// event cursor, mixing transforms and what a clip's changes and destruction do to its states.

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/ClipTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Exercises AnimationState directly, without an Animation component, by calling Init on local
// states and reading back their times, fades, flags and event cursor. The fixture supplies one
// clip of length 2 and routes clip changes to the states through a static callback, which the
// tests on changed clips depend on. States link themselves to their clip, so destroying the clip
// has to detach the ones still using it. An infinite stop time is how a looping state says that it
// does not end by itself.
const float kInf = std::numeric_limits<float>::infinity();

// The keys at 0 and 2 give the clip the range 0 to 2, on which the expected times of the tests are
// based.
class States : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cliptest::StartObjectModel();
        // Installed before the tests create states, so later edits to the clip can reach them.
        AnimationClip::SetDidModifyClipCallback(&AnimationState::DidModifyClip);
        clip = cliptest::NewClip("Walk");
        AnimationCurve curve = cliptest::MakeCurve({{0.0f, 0.0f}, {2.0f, 1.0f}});
        clip->SetCurve("", 23, 0, "m_Value", &curve);
    }
    void TearDown() override
    {
        // A test that destroys the clip itself sets the pointer to null, which prevents a second
        // destruction here.
        if (clip != nullptr)
            DestroySingleObject(clip);
        // Cleared last, after the clip has gone, so the static slot does not stay set for other
        // fixtures.
        AnimationClip::SetDidModifyClipCallback(nullptr);
    }
    AnimationClip* clip = nullptr;
};

TEST(StateWrapTime, ModesAtAndOutsideTheRange)
{
    // The range starts at 1, so a fold that forgets the offset fails. Loop at 0.5 lies 0.5 before
    // the start and lands 0.5 before the end, at 2.5. Bounce at 5.5 is 4.5 past the start; a full
    // there-and-back takes 4, leaving 0.5 and thus 1.5. Exactly at the end, Loop gives the start
    // but Bounce gives the end.
    const std::pair<float, float> range(1.0f, 3.0f);
    struct Case
    {
        int mode;
        float time;
        float expected;
    };
    const Case cases[] = {
        {WrapOnce, 3.0f, 3.0f},   {WrapHold, 3.0f, 3.0f},    {WrapLoop, 3.0f, 1.0f},   {WrapBounce, 3.0f, 3.0f},
        {WrapOnce, 0.5f, 1.0f},   {WrapHold, 7.0f, 3.0f},    {WrapLoop, 3.5f, 1.5f},   {WrapLoop, 0.5f, 2.5f},
        {WrapBounce, 3.5f, 2.5f}, {WrapBounce, 5.5f, 1.5f},  {WrapDefault, 5.0f, 5.0f}, {WrapDefault, -1.0f, -1.0f},
        {WrapLoop, 2.0f, 2.0f},   {WrapBounce, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, AnimationState::WrapTime(c.time, range, c.mode)) << c.mode << " at " << c.time;

    // Times at the ends of the float range fold into the range, where the fold in float overflows.
    const std::pair<float, float> odd(1.0f, 4.0f);
    for (int mode : {WrapLoop, WrapBounce})
        for (float t : {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 1e38f})
        {
            // Only membership of the range is checked: floats this large are spaced far wider than
            // the range, so no exact phase could be expected.
            const float wrapped = AnimationState::WrapTime(t, odd, mode);
            EXPECT_TRUE(wrapped >= 1.0f && wrapped <= 4.0f) << mode << " at " << t << ": " << wrapped;
        }

    // A range without length gives its start, never NaN.
    const std::pair<float, float> point(2.0f, 2.0f);
    EXPECT_EQ(2.0f, AnimationState::WrapTime(5.0f, point, WrapLoop));
    EXPECT_EQ(2.0f, AnimationState::WrapTime(-5.0f, point, WrapBounce));
    EXPECT_EQ(2.0f, AnimationState::WrapTime(2.0f, point, WrapLoop));
}

TEST_F(States, InitAndStopTimeFollowSpeedAndWrapMode)
{
    AnimationState state;
    // A new state is disabled and has no weight, and its event cursor must search because no
    // position is known yet. The 5.0 becomes the last update time, not the playback time.
    state.Init("Walk", clip, 5.0, WrapOnce, false);
    EXPECT_EQ("Walk", state.GetName());
    EXPECT_EQ(-1, state.GetEventIndex());
    EXPECT_EQ(AnimationState::kCursorSearch, state.GetEventCursor());
    EXPECT_EQ(3, state.GetDirty());
    EXPECT_EQ(5.0, state.GetLastUpdateTime());
    EXPECT_FALSE(state.GetEnabled());
    EXPECT_EQ(0.0f, state.GetWeight());
    EXPECT_EQ(1.0f, state.GetSpeed());
    EXPECT_EQ(2.0f, state.GetLength());
    // Played once, a state stops at the end of the range it is moving towards: 2 going forward, 0
    // going backward. Looping moves the stop time to infinity with the sign of the speed.
    EXPECT_EQ(2.0f, state.GetStopTime());
    EXPECT_FALSE(state.HasFlag(AnimationState::kHasEvents));
    EXPECT_FALSE(clip->GetAnimationStates().IsEmpty());

    state.SetSpeed(-1.0f);
    EXPECT_EQ(0.0f, state.GetStopTime());
    EXPECT_EQ(-1.0f, state.GetPlaybackSpeed());
    state.SetWrapMode(WrapLoop);
    EXPECT_EQ(-kInf, state.GetStopTime());
    state.SetSpeed(2.0f);
    EXPECT_EQ(kInf, state.GetStopTime());

    state.SetNormalizedTime(0.5f);
    EXPECT_EQ(1.0f, state.GetTime());
    // The unwrapped time keeps the 5 as given, while GetTime folds it into the clip: 5 - 2 * 2 =
    // 1.
    state.SetTime(5.0f);
    EXPECT_EQ(5.0, state.GetUnwrappedTime());
    EXPECT_FLOAT_EQ(1.0f, state.GetTime());
}

TEST_F(States, Fades)
{
    AnimationState state;
    state.Init("Walk", clip, 0.0, WrapLoop, false);
    state.SetWeightNow(0.5f, false);
    // The fade time is too short to divide by, so the speed is the weight change times 100000: 0.5
    // * 100000 = 50000.
    state.Fade(1.0f, 0.001f, false);
    EXPECT_FLOAT_EQ(0.5f * 100000.0f, state.GetFadeSpeed());
    // The usual case is change over time: (0 - 0.5) / 2 = -0.25 per second.
    state.Fade(0.0f, 2.0f, true);
    EXPECT_FLOAT_EQ(-0.25f, state.GetFadeSpeed());
    EXPECT_TRUE(state.HasFlag(AnimationState::kFading));
    EXPECT_TRUE(state.HasFlag(AnimationState::kStopWhenFaded));
    // A slower fade to the same target keeps the faster speed; a faster one replaces it.
    state.Fade(0.00005f, 4.0f, false);
    EXPECT_FLOAT_EQ(-0.25f, state.GetFadeSpeed());
    EXPECT_FALSE(state.HasFlag(AnimationState::kStopWhenFaded));
    // (0 - 0.5) / 1 = -0.5 is faster than -0.25 and takes over.
    state.Fade(0.0f, 1.0f, false);
    EXPECT_FLOAT_EQ(-0.5f, state.GetFadeSpeed());
    // Nearly no change to make: finish at once.
    state.SetWeightNow(1.0f, true);
    EXPECT_FALSE(state.HasFlag(AnimationState::kFading));
    EXPECT_TRUE(state.HasFlag(AnimationState::kStopWhenFaded));
    state.Fade(1.0f, 1.0f, false);
    EXPECT_EQ(100000.0f, state.GetFadeSpeed());
    EXPECT_EQ(1.0f, state.GetFadeTarget());
}

// A halted cursor stands on the event whose callback interrupted the update. Resuming has to step
// past that event in the direction of play, or it would fire twice.
TEST_F(States, HaltedCursorResumesWithSpeed)
{
    AnimationState state;
    state.Init("Walk", clip, 0.0, WrapLoop, false);
    state.SetEventIndex(4);
    state.SetEventCursor(AnimationState::kCursorHalted);
    // Speed 0 has no direction to step in, so the cursor stays halted.
    state.SetSpeed(0.0f);
    EXPECT_EQ(AnimationState::kCursorHalted, state.GetEventCursor());
    // Running backward, the next event is the one before: index 4 becomes 3.
    state.SetSpeed(-1.0f);
    EXPECT_EQ(AnimationState::kCursorReady, state.GetEventCursor());
    EXPECT_EQ(3, state.GetEventIndex());

    // Bouncing in an odd cycle (time 2..4 runs backwards): a positive speed steps back.
    state.SetWrapMode(WrapBounce);
    // At time 3 the bounce is on its way back, so a positive speed runs down the clip and the
    // index goes from 3 to 2.
    state.SetTime(3.0f);
    state.SetEventCursor(AnimationState::kCursorHalted);
    state.SetSpeed(1.0f);
    EXPECT_EQ(2, state.GetEventIndex());
    // Not halted: a change of sign searches again.
    state.SetEventCursor(AnimationState::kCursorReady);
    // From 1 to 2 the sign is unchanged and the cursor stays valid. Going to 0 below counts as a
    // change of sign.
    state.SetSpeed(2.0f);
    EXPECT_EQ(AnimationState::kCursorReady, state.GetEventCursor());
    state.SetSpeed(0.0f);
    EXPECT_EQ(AnimationState::kCursorSearch, state.GetEventCursor());
}

// A single event and no curve gives a range from 1 to 1. Folding or counting cycles would divide
// by its zero length.
TEST_F(States, ZeroLengthRangeStaysFinite)
{
    AnimationClip* point = cliptest::NewClip("Point");
    AnimationEvent event;
    event.time = 1.0f;
    event.functionName = "Hit";
    point->AddEvent(event);
    AnimationState state;
    state.Init("Point", point, 0.0, WrapBounce, false);
    EXPECT_EQ(std::make_pair(1.0f, 1.0f), state.GetClipRange());
    state.SetTime(3.0f);
    EXPECT_EQ(1.0f, state.GetTime());
    state.SetEventIndex(0);
    state.SetEventCursor(AnimationState::kCursorHalted);
    // Without a length there is no backward half of a bounce, so a positive speed steps forward,
    // from 0 to 1.
    state.SetSpeed(1.0f);
    EXPECT_EQ(1, state.GetEventIndex());
    state.SetWrapMode(WrapLoop);
    EXPECT_EQ(1.0f, state.GetTime());
    DestroySingleObject(point);
}

// A queued copy waits disabled until its turn. Stopping it then must not mark it for removal;
// stopping it once enabled does, and also resets its time and its fade.
TEST_F(States, StopMarksOnlyPlayingCopiesForRemoval)
{
    AnimationState copy;
    copy.Init("Walk - Queued Clone", clip, 0.0, WrapOnce, true);
    copy.SetFlag(AnimationState::kDestroyWhenStopped, true);
    copy.Stop();
    EXPECT_FALSE(copy.HasFlag(AnimationState::kRemoveAtNextUpdate));
    copy.SetEnabled(true);
    copy.SetTime(1.0f);
    copy.Fade(0.0f, 1.0f, true);
    copy.Stop();
    EXPECT_TRUE(copy.HasFlag(AnimationState::kRemoveAtNextUpdate));
    EXPECT_FALSE(copy.GetEnabled());
    EXPECT_FALSE(copy.HasFlag(AnimationState::kFading));
    EXPECT_EQ(0.0, copy.GetUnwrappedTime());
    EXPECT_TRUE(copy.IsClone());
}

// With no mixing transforms the state affects any transform. Once one is added, only the listed
// transforms count, with their children if they were added recursively.
TEST_F(States, MixingTransforms)
{
    GameObject& parent = *CreateGameObject("Parent", {"Transform"});
    GameObject& childObject = *CreateGameObject("Child", {"Transform"});
    GameObject& other = *CreateGameObject("Other", {"Transform"});
    Transform& top = *static_cast<Transform*>(parent.GetTransformComponent());
    Transform& child = *static_cast<Transform*>(childObject.GetTransformComponent());
    Transform& elsewhere = *static_cast<Transform*>(other.GetTransformComponent());
    child.SetParent(&top);

    AnimationState state;
    state.Init("Walk", clip, 0.0, WrapLoop, false);
    EXPECT_TRUE(state.ShouldMixTransform(elsewhere));
    state.SetDirty(0);
    state.AddMixingTransform(&top, false);
    // Adding the same transform again is ignored, and the first, non-recursive entry stands. To
    // change the flag the transform has to be removed and added again, as happens further down.
    state.AddMixingTransform(&top, true);
    EXPECT_EQ(AnimationState::kRebind, state.GetDirty());
    ASSERT_EQ(1u, state.GetMixingTransforms().size());
    EXPECT_FALSE(state.GetMixingTransforms().begin()->second);
    EXPECT_TRUE(state.ShouldMixTransform(top));
    EXPECT_FALSE(state.ShouldMixTransform(child));
    state.RemoveMixingTransform(top);
    state.AddMixingTransform(&top, true);
    EXPECT_TRUE(state.ShouldMixTransform(child));
    EXPECT_FALSE(state.ShouldMixTransform(elsewhere));

    ConsoleCapture console;
    state.SetDirty(0);
    // Removing a transform that was not added logs the message and leaves the list alone, yet
    // still marks the state for rebinding.
    state.RemoveMixingTransform(elsewhere);
    EXPECT_NE(std::string::npos, console.Text().find("RemoveMixingTransform couldn't find transform 'Other' in a list of mixing transforms. You can "
                                                     "only remove transforms that have been added through AddMixingTransform"));
    EXPECT_EQ(AnimationState::kRebind, state.GetDirty());
    EXPECT_EQ(1u, state.GetMixingTransforms().size());

    DestroyGameObjectHierarchy(parent);
    DestroyGameObjectHierarchy(other);
}

TEST_F(States, ClipChangesAndDestructionReachStates)
{
    AnimationState a;
    AnimationState b;
    a.Init("Walk", clip, 0.0, WrapLoop, false);
    // The queued clone uses the same clip, so one change has to reach both states.
    b.Init("Walk - Queued Clone", clip, 0.0, WrapLoop, true);
    a.SetDirty(0);
    b.SetDirty(0);
    AnimationEvent event;
    // Lies past the last key at 2, so the event extends the clip and the states report a length of
    // 4.
    event.time = 4.0f;
    event.functionName = "Step";
    clip->AddEvent(event);
    EXPECT_EQ(4.0f, a.GetLength());
    EXPECT_TRUE(b.HasFlag(AnimationState::kHasEvents));
    EXPECT_EQ(AnimationState::kRebind, a.GetDirty());

    a.SetDirty(0);
    // The states outlive their clip here. They must drop the pointer and leave the clip's list, or
    // they would refer to freed memory.
    DestroySingleObject(clip);
    clip = nullptr;
    for (AnimationState* state : {&a, &b})
    {
        EXPECT_EQ(nullptr, state->GetClip());
        EXPECT_FALSE(state->HasFlag(AnimationState::kHasEvents));
        EXPECT_TRUE(state->GetDirty() & AnimationState::kRebind);
        EXPECT_FALSE(state->GetClipNode().IsInList());
    }
}

// A clone can borrow the curve array of its source. The flag tells which state owns the array and
// so has to free it.
TEST_F(States, CurveArraysOwnedOrShared)
{
    AnimationState source;
    AnimationState copy;
    source.Init("Walk", clip, 0.0, WrapLoop, false);
    copy.Init("Walk - Queued Clone", clip, 0.0, WrapLoop, true);
    source.AllocateCurves(3);
    ASSERT_NE(nullptr, source.GetCurves());
    EXPECT_EQ(nullptr, source.GetCurves()[2]);
    EXPECT_TRUE(source.HasFlag(AnimationState::kOwnsCurves));
    copy.ShareCurves(source);
    EXPECT_EQ(source.GetCurves(), copy.GetCurves());
    EXPECT_FALSE(copy.HasFlag(AnimationState::kOwnsCurves));
    // Allocating gives the copy an array of its own in place of the borrowed one, while the source
    // keeps its array.
    copy.AllocateCurves(1);
    EXPECT_NE(source.GetCurves(), copy.GetCurves());
}
} // namespace
