// Animation clips as scripts and the legacy component use them: curve edits, events, the time range,
// the change notices and their order, and cutting a time range out of a clip.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Tests/Animation/ClipTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using cliptest::MakeCurve;
using cliptest::NewClip;

namespace
{
// Gives each test a new clip called "Walk" together with empty notice logs. The logs are shared by
// the whole program, so what an earlier test left in them would otherwise count here.
class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cliptest::StartObjectModel();
        cliptest::InstallRecordingHook();
        m_Clip = NewClip("Walk");
        // Cleared after the clip is made, so that anything logged during its creation is not
        // counted as a notice of the test.
        ClipUser::Log().clear();
        cliptest::gHookClips.clear();
    }
    void TearDown() override
    {
        // A test that destroys the clip itself has to set m_Clip to null, or it would be destroyed
        // a second time here.
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
    }

    AnimationClip* m_Clip = nullptr;
};

TEST_F(AnimationClipTest, ANewClipIsALegacyOneSecondClipAt60FramesPerSecond)
{
    EXPECT_EQ(m_Clip->GetClassID(), ClassID(AnimationClip));
    EXPECT_TRUE(Object::IsDerivedFrom(ClassID(AnimationClip), ClassID(Motion)));
    EXPECT_TRUE(Object::IsDerivedFrom(ClassID(Motion), ClassID(NamedObject)));
    // Motion is a base class that cannot be created on its own, so asking for one by class ID
    // gives null.
    EXPECT_EQ(Object::CreateByClassID(ClassID(Motion)), nullptr);
    EXPECT_EQ(m_Clip->GetSampleRate(), 60.0f);
    EXPECT_EQ(m_Clip->GetWrapMode(), 0);
    EXPECT_FALSE(m_Clip->GetCompressed());
    EXPECT_EQ(m_Clip->GetAnimationType(), 1);
    EXPECT_FALSE(m_Clip->IsHumanMotion());
    EXPECT_TRUE(m_Clip->GetRotationCurves().empty() && m_Clip->GetPositionCurves().empty() && m_Clip->GetScaleCurves().empty() &&
                m_Clip->GetFloatCurves().empty() && m_Clip->GetEvents().empty());
    // Without keys or events the range is one second long and not empty, so the length of a new
    // clip is 1 and not 0.
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(m_Clip->GetLength(), 1.0f);
    EXPECT_EQ(m_Clip->GetMuscleClip(), nullptr);
    EXPECT_EQ(m_Clip->GetMuscleClipSize(), 0u);
    EXPECT_EQ(m_Clip->GetRuntimeAllocator().GetLabel(), m_Clip->GetMemoryLabel());
    EXPECT_EQ(m_Clip->GetClipAllocator().GetBlockSize(), 0x1000u);
}

TEST_F(AnimationClipTest, TransformCurvesFillOneRecordPerPathAChannelAtATime)
{
    const AnimationCurve up = MakeCurve({{0.0f, 1.0f}, {1.0f, 3.0f}});
    const AnimationCurve side = MakeCurve({{0.0f, 5.0f}, {1.0f, 6.0f}});
    // The y channel is set first and x second, on the same path. The second call has to fill in
    // the existing record: key 1 then holds x = 6 and y = 3, with z left at 0.
    m_Clip->SetCurve("", ClassID(Transform), 0, "m_LocalPosition.y", &up);
    m_Clip->SetCurve("", ClassID(Transform), 0, "m_LocalPosition.x", &side);
    ASSERT_EQ(m_Clip->GetPositionCurves().size(), 1u);
    Vector3Curve& position = m_Clip->GetPositionCurves()[0];
    EXPECT_EQ(position.path, "");
    EXPECT_EQ(position.pathHash, 0u);
    ASSERT_EQ(position.curve.GetKeyCount(), 2);
    EXPECT_EQ(position.curve.GetKey(1).value, Vector3f(6.0f, 3.0f, 0.0f));

    // The scripting name works as the serialized one; the channel is the last letter after any prefix.
    const AnimationCurve w = MakeCurve({{0.0f, 1.0f}});
    m_Clip->SetCurve("Arm", ClassID(Transform), 0, "localRotation.w", &w);
    m_Clip->SetCurve("Arm", ClassID(Transform), 0, "m_LocalRotationFoo.x", &up);
    ASSERT_EQ(m_Clip->GetRotationCurves().size(), 1u);
    const AnimationCurveQuat& rotation = m_Clip->GetRotationCurves()[0].curve;
    // The w curve has one key at 0 and the x curve has keys at 0 and 1. The second call adds the
    // missing key and leaves w = 1 in the first one, so setting a channel keeps what the others
    // hold.
    ASSERT_EQ(rotation.GetKeyCount(), 2);
    EXPECT_EQ(rotation.GetKey(0).value.w, 1.0f);
    EXPECT_EQ(rotation.GetKey(0).value.x, 1.0f);
    EXPECT_EQ(rotation.GetKey(1).value.x, 3.0f);
    // Four edits give four entries. No user watches the clip here, so each edit logs the hook and
    // no "message".
    EXPECT_EQ(ClipUser::Log(), std::vector<std::string>(4, "hook"));
}

TEST_F(AnimationClipTest, RefusedCurveEditsLogTheirTextAndNotifyOnlyWhereTheyChangedSomething)
{
    const AnimationCurve curve = MakeCurve({{0.0f, 1.0f}, {1.0f, 2.0f}});
    // Gives "Leg" one record of each transform kind, so the removals below meet an existing curve
    // and are refused because of the channel, not because nothing is there.
    m_Clip->SetCurve("Leg", ClassID(Transform), 0, "m_LocalRotation.x", &curve);
    m_Clip->SetCurve("Leg", ClassID(Transform), 0, "m_LocalPosition.x", &curve);
    m_Clip->SetCurve("Leg", ClassID(Transform), 0, "m_LocalScale.x", &curve);
    ClipUser::Log().clear();

    // With withCurve false the call passes a null curve, which asks for a removal. The last field
    // tells whether the edit still reaches the hook although it logged an error.
    struct Case
    {
        const char* path;
        const char* attribute;
        int classID;
        bool withCurve;
        const char* message;
        bool notifies;
    };
    // The first case notifies because the record for the new path is added before the channel
    // letter is found to be invalid. In the refused removals the message repeats the attribute as
    // it was passed but names the whole property in its serialized form, even for "localScale.z".
    // The class ID -1 is refused with and without a curve.
    const Case cases[] = {
        {"New", "m_LocalScale.q", ClassID(Transform), true, "Can't assign curve because m_LocalScale.q is not a valid Transform property.", true},
        {"Leg", "m_LocalRotation.x", ClassID(Transform), false,
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve with m_LocalRotation.",
         false},
        {"Leg", "m_LocalPosition.y", ClassID(Transform), false,
         "Can't remove individual position animation curve m_LocalPosition.y you must remove the entire animation curve with m_LocalPosition.",
         false},
        {"Leg", "localScale.z", ClassID(Transform), false,
         "Can't remove individual scale animation curve localScale.z you must remove the entire animation curve with m_LocalScale.", false},
        {"Leg", "m_Intensity", -1, true, "Can't assign curve because the type does not inherit from Component.", false},
        {"Leg", "m_Intensity", -1, false, "Can't assign curve because the type does not inherit from Component.", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        LogRecorder log;
        ClipUser::Log().clear();
        m_Clip->SetCurve(c.path, c.classID, 0, c.attribute, c.withCurve ? &curve : nullptr);
        // Compares the full list, so a second message would fail the test as well.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(ClipUser::Log().size(), c.notifies ? 1u : 0u);
    }
    // The invalid channel left an empty scale record for the new path; the removals kept theirs.
    ASSERT_EQ(m_Clip->GetScaleCurves().size(), 2u);
    EXPECT_EQ(m_Clip->GetScaleCurves()[1].path, "New");
    EXPECT_EQ(m_Clip->GetScaleCurves()[1].curve.GetKeyCount(), 0);
    EXPECT_EQ(m_Clip->GetRotationCurves().size(), 1u);
    EXPECT_EQ(m_Clip->GetPositionCurves().size(), 1u);

    // Whole properties go; missing ones are silent.
    LogRecorder log;
    ClipUser::Log().clear();
    m_Clip->SetCurve("Leg", ClassID(Transform), 0, "m_LocalRotation", nullptr);
    m_Clip->SetCurve("Leg", ClassID(Transform), 0, "localPosition", nullptr);
    EXPECT_TRUE(m_Clip->GetRotationCurves().empty());
    EXPECT_TRUE(m_Clip->GetPositionCurves().empty());
    m_Clip->SetCurve("Leg", ClassID(Transform), 0, "m_LocalRotation", nullptr);
    m_Clip->SetCurve("Nowhere", 23, 0, "m_Intensity", nullptr);
    EXPECT_TRUE(log.Messages().empty());
    // Four removals, two notices: those that found a curve notify, and those that found nothing
    // neither notify nor log.
    EXPECT_EQ(ClipUser::Log().size(), 2u);
}

TEST_F(AnimationClipTest, FloatCurvesAreKeyedByClassPathAttributeAndScript)
{
    const AnimationCurve a = MakeCurve({{0.0f, 1.0f}, {2.0f, 1.0f}});
    const AnimationCurve b = MakeCurve({{0.0f, 7.0f}});
    m_Clip->SetCurve("Body", 114, 100, "speed", &a);
    m_Clip->SetCurve("Body", 114, 102, "speed", &a);
    // Class, path, attribute and script match the first call, so its curve is replaced where it
    // stands and no fourth record appears. The key count of 1 at index 0 shows that the new curve
    // is in place.
    m_Clip->SetCurve("Body", 114, 100, "speed", &b);
    // A transform attribute that names no transform property is an ordinary float curve.
    m_Clip->SetCurve("Body", ClassID(Transform), 0, "m_Other", &a);
    ASSERT_EQ(m_Clip->GetFloatCurves().size(), 3u);
    EXPECT_EQ(m_Clip->GetFloatCurves()[0].curve.GetKeyCount(), 1);
    EXPECT_EQ(m_Clip->GetFloatCurves()[1].script.GetInstanceID(), 102);
    EXPECT_EQ(m_Clip->GetFloatCurves()[2].classID, ClassID(Transform));

    m_Clip->SetCurve("Body", 114, 100, "speed", nullptr);
    ASSERT_EQ(m_Clip->GetFloatCurves().size(), 2u);
    // Removing the first record moves the others up without changing their order, so script 102 is
    // now at index 0. Indices and references into the list do not outlast a removal.
    EXPECT_EQ(m_Clip->GetFloatCurves()[0].script.GetInstanceID(), 102);
    // The curves that are left have keys at 0 and 2, and the range is taken from those.
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(0.0f, 2.0f));
}

TEST_F(AnimationClipTest, EventsKeepTimeOrderAndTheRangeSpansKeysAndEvents)
{
    AnimationEvent event;
    event.time = 1.0f;
    event.functionName = "First";
    m_Clip->AddEvent(event);
    event.time = 0.5f;
    event.functionName = "Half";
    m_Clip->AddEvent(event);
    // An event at a time already in use is put before the one that is there, so "Second" comes
    // ahead of "First". Code that relies on the order of insertion for equal times gets the
    // reverse.
    event.time = 1.0f;
    event.functionName = "Second";
    m_Clip->AddEvent(event);
    ASSERT_EQ(m_Clip->GetEvents().size(), 3u);
    EXPECT_EQ(m_Clip->GetEvents()[0].functionName, "Half");
    EXPECT_EQ(m_Clip->GetEvents()[1].functionName, "Second");
    EXPECT_EQ(m_Clip->GetEvents()[2].functionName, "First");

    AnimationClip* single = NewClip("Single");
    event.time = 3.0f;
    single->AddEvent(event);
    // One event gives a range that starts and ends at 3. The length is the end of the range and
    // not its extent, so it is 3 here, and 5 for the keys from 2 to 5 below.
    EXPECT_EQ(single->GetRange(), std::make_pair(3.0f, 3.0f));
    EXPECT_EQ(single->GetLength(), 3.0f);

    const AnimationCurve keys = MakeCurve({{2.0f, 0.0f}, {5.0f, 1.0f}});
    single->ClearCurves();
    AnimationClip* keyed = NewClip("Keyed");
    keyed->SetCurve("", 23, 0, "m_Intensity", &keys);
    EXPECT_EQ(keyed->GetRange(), std::make_pair(2.0f, 5.0f));
    EXPECT_EQ(keyed->GetLength(), 5.0f);

    // Clearing the curves keeps the events: the range is theirs alone.
    keyed->AddEvent(event);
    keyed->ClearCurves();
    EXPECT_TRUE(keyed->GetFloatCurves().empty());
    EXPECT_EQ(keyed->GetEvents().size(), 1u);
    EXPECT_EQ(keyed->GetRange(), std::make_pair(3.0f, 3.0f));
    DestroySingleObject(single);
    DestroySingleObject(keyed);
}

TEST_F(AnimationClipTest, NoticesReachTheUsersBeforeTheRangeIsForgottenAndTheHookLast)
{
    ClipUser* user = static_cast<ClipUser*>(Object::CreateByClassID(ClassID(ClipUser)));
    user->Watch(*m_Clip);
    // Asking for the range now stores it in the clip. Without this call the user would have no
    // earlier range to see when the message arrives.
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(0.0f, 1.0f));
    cliptest::gHookClips.clear();

    const AnimationCurve keys = MakeCurve({{2.0f, 0.0f}, {4.0f, 1.0f}});
    m_Clip->SetCurve("", 23, 0, "m_Intensity", &keys);
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message", "hook"}));
    // The user saw the range still cached; after the notice it is recomputed.
    EXPECT_EQ(user->m_RangeAtMessage, std::make_pair(0.0f, 1.0f));
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(2.0f, 4.0f));
    EXPECT_EQ(cliptest::gHookClips, std::vector<AnimationClip*>{m_Clip});
    EXPECT_TRUE(m_Clip->GetAnimationStates().IsEmpty());

    // Continuity: the hook alone, the range kept.
    ClipUser::Log().clear();
    // Adding to the list directly sends no notice, so the clip does not learn of the new keys. The
    // range it reports stays at 2 to 4 although a key at 0 now exists.
    m_Clip->GetRotationCurves().push_back(cliptest::MakeRotation("", {0.0f, 1.0f}));
    m_Clip->EnsureQuaternionContinuity();
    EXPECT_EQ(ClipUser::Log(), std::vector<std::string>{"hook"});
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(2.0f, 4.0f));

    // The load completion notifies like an edit.
    ClipUser::Log().clear();
    m_Clip->CompleteLoad(0);
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"message", "hook"}));
    // The notice makes the clip work out its range again, and now the rotation keys from 0 to 1
    // count along with the float keys from 2 to 4.
    EXPECT_EQ(m_Clip->GetRange(), std::make_pair(0.0f, 4.0f));

    // Destruction: the hook with null, then the message while the blocks are still there.
    m_Clip->GetClipAllocator().Allocate(16, 4);
    // A state still playing the clip: its link is detached.
    ListNode<AnimationState> playing;
    m_Clip->GetAnimationStates().PushBack(playing);
    ClipUser::Log().clear();
    cliptest::gHookClips.clear();
    DestroySingleObject(m_Clip);
    // Keeps TearDown from destroying the clip again.
    m_Clip = nullptr;
    EXPECT_EQ(ClipUser::Log(), (std::vector<std::string>{"hook null", "message"}));
    EXPECT_EQ(cliptest::gHookClips, std::vector<AnimationClip*>{nullptr});
    EXPECT_TRUE(user->m_BlocksAtMessage);
    // The clip unlinks its users and its states when it goes, so neither node is left pointing
    // into freed memory. The user itself lives on and is destroyed by the test.
    EXPECT_FALSE(user->m_Node.IsConnected());
    EXPECT_FALSE(playing.IsInList());
    DestroySingleObject(user);
}

TEST(CopyClipTimeRange, CutsFramesTenToThirtyWithALoopFrame)
{
    cliptest::StartObjectModel();
    AnimationClip* source = NewClip("Source");
    source->SetSampleRate(30.0f);
    AnimationCurve ramp;
    // The slope of 30 makes the value equal to the frame number at 30 frames per second, so frame
    // 10 has the value 10 and results can be read off directly.
    ramp.AddKey(Keyframe(0.0f, 0.0f, 30.0f, 30.0f));
    ramp.AddKey(Keyframe(1.0f, 30.0f, 30.0f, 30.0f));
    source->SetCurve("Hip", ClassID(Transform), 0, "m_LocalPosition.x", &ramp);
    source->SetCurve("Hip", ClassID(Transform), 0, "m_LocalRotation.w", &ramp);
    source->SetCurve("Hip", 23, 0, "m_Intensity", &ramp);
    const AnimationCurve single = MakeCurve({{0.5f, 1.0f}});
    source->SetCurve("Hip", ClassID(Transform), 0, "m_LocalScale.x", &single);
    // Set by hand to a number that does not come from the path, to show that the copy takes over
    // the stored hash and does not compute a new one.
    source->GetFloatCurves()[0].pathHash = 77;

    AnimationClip* destination = NewClip("Part");
    // The end time comes before the start time in the arguments: 1.0 is frame 30 and 0.3333 is
    // frame 10. The last argument asks for the extra loop frame.
    CopyClipTimeRange(*source, *destination, 30.0f / 30.0f, 10.0f / 30.0f, true);
    // The one-key scale curve is dropped.
    EXPECT_TRUE(destination->GetScaleCurves().empty());
    ASSERT_EQ(destination->GetPositionCurves().size(), 1u);
    ASSERT_EQ(destination->GetRotationCurves().size(), 1u);
    ASSERT_EQ(destination->GetFloatCurves().size(), 1u);
    const FloatCurve& intensity = destination->GetFloatCurves()[0];
    EXPECT_EQ(intensity.path, "Hip");
    EXPECT_EQ(intensity.attribute, "m_Intensity");
    EXPECT_EQ(intensity.classID, 23);
    EXPECT_EQ(intensity.pathHash, 77u);
    const AnimationCurve& cut = intensity.curve;
    // At least the start, the end and the loop key must be there, as the checks below index from
    // both ends.
    ASSERT_GE(cut.GetKeyCount(), 3);
    EXPECT_EQ(cut.GetKey(0).time, 0.0f);
    EXPECT_NEAR(cut.GetKey(0).value, 10.0f, 1e-3f);
    // Times are moved so that the cut starts at 0, which puts its end at 1.0 - 0.3333 = 0.6667.
    // The loop key follows one source frame later, 0.6667 + 1/30 = 0.7, and repeats the first
    // value exactly. At the default rate of 60 it would be at 0.6833.
    EXPECT_NEAR(cut.GetKey(cut.GetKeyCount() - 2).time, 0.6667f, 1e-4f);
    EXPECT_NEAR(cut.GetKey(cut.GetKeyCount() - 1).time, 0.7f, 1e-5f);
    EXPECT_EQ(cut.GetKey(cut.GetKeyCount() - 1).value, cut.GetKey(0).value);
    EXPECT_EQ(cut.GetPreWrapMode(), 8);
    EXPECT_EQ(cut.GetPostWrapMode(), 8);
    const AnimationCurveVec3& position = destination->GetPositionCurves()[0].curve;
    EXPECT_NEAR(position.GetKey(position.GetKeyCount() - 1).time, 0.7f, 1e-5f);
    EXPECT_EQ(position.GetKey(position.GetKeyCount() - 1).value, position.GetKey(0).value);
    const AnimationCurveQuat& rotation = destination->GetRotationCurves()[0].curve;
    EXPECT_EQ(rotation.GetKey(rotation.GetKeyCount() - 1).value.w, rotation.GetKey(0).value.w);
    EXPECT_EQ(rotation.GetPostWrapMode(), 8);
    DestroySingleObject(source);
    DestroySingleObject(destination);
}

TEST(AnimationClipClass, OlderDataStoringUseCompressionIsARegisteredRename)
{
    cliptest::StartObjectModel();
    const TransferNameConversions::FieldRenames& renames = TransferNameConversions::Get().m_FieldRenames;
    // The table is looked up by class name and current field name, and the entry holds the older
    // names. The check against end() must stop the test, because the next line uses the entry.
    const auto rename = renames.find(std::make_pair("AnimationClip", "m_Compressed"));
    ASSERT_NE(rename, renames.end());
    EXPECT_EQ(rename->second.count("m_UseCompression"), 1u);
}
} // namespace
