// Clips the data builder writes, read back through a persistent manager: fields by their serialized
// names (also the former "m_UseCompression"), curves and events, and the references they hold.
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// One file with two clips (2 and 3), an Animation component (4) and a mesh (5). References between
// them are local numbers: the event points at clip 3, and the component lists itself as its
// default clip and again among its clips, to test how a reference to the wrong class reads.
const char kDescription[] = R"({"files": [
  {"path": "sharedassets0.assets", "objects": [
    {"class": "AnimationClip", "local": 2, "fields": {"m_Name": "Wave", "m_SampleRate": 30, "m_WrapMode": 2,
      "m_PositionCurves": [{"path": "Arm", "curve": {"m_Curve": [
        {"time": 0, "value": [0, 1, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]},
        {"time": 1.5, "value": [0, 2, 0], "inSlope": [0, 0, 0], "outSlope": [0, 0, 0]}],
        "m_PreInfinity": 2, "m_PostInfinity": 2}}],
      "m_FloatCurves": [{"path": "", "attribute": "m_Intensity", "classID": 108, "curve": {"m_Curve": [
        {"time": 0.25, "value": 1, "inSlope": 0, "outSlope": 0}], "m_PreInfinity": 2, "m_PostInfinity": 2}}],
      "m_Events": [{"time": 2, "functionName": "Wave", "data": "hello", "objectReferenceParameter": 3, "intParameter": 4}]}},
    {"class": "AnimationClip", "local": 3, "fields": {"m_Name": "Old", "m_UseCompression": true}},
    {"class": "Animation", "local": 4, "fields": {"m_PlayFixedFrameRate": true, "m_Animation": 4, "m_Animations": [2, 4, 3],
      "m_WrapMode": 2, "m_PlayAutomatically": false, "m_CullingType": 3,
      "m_UserAABB": {"m_Center": {"x": 1, "y": 2, "z": 3}, "m_Extent": {"x": 4, "y": 5, "z": 6}}}},
    {"class": "Mesh", "local": 5, "fields": {"m_Name": "Shapes", "m_Shapes": [{}, {}, {}]}}
  ]}
]})";

// The data folder is built once for the whole suite, then opened before each case and closed after
// it, so every case loads its objects through a newly opened folder.
class AnimationClipData : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        databuilder::StartObjectModel(nullptr);
        s_Data = new DataFolder();
        BuildInto(kDescription, s_Data->Folder());
    }
    static void TearDownTestSuite()
    {
        // Cleared as well as deleted, so the pointer never dangles between runs of the suite; the
        // next set-up makes a new folder.
        delete s_Data;
        s_Data = nullptr;
    }
    void SetUp() override { s_Data->Open(); }
    void TearDown() override { s_Data->Close(); }

    // A pointer, so that the folder is made only after the object model has started and not during
    // static initialization.
    static DataFolder* s_Data;
};

DataFolder* AnimationClipData::s_Data = nullptr;

TEST_F(AnimationClipData, DescribedClipsLoadWithTheirCurvesEventsAndRange)
{
    AnimationClip* clip = s_Data->LoadAs<AnimationClip>("sharedassets0.assets", 2);
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Wave");
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);
    EXPECT_EQ(clip->GetWrapMode(), 2);
    ASSERT_EQ(clip->GetPositionCurves().size(), 1u);
    EXPECT_EQ(clip->GetPositionCurves()[0].path, "Arm");
    // 1.5 is the time of the last key, so the result is that key's value with no interpolation
    // involved.
    EXPECT_EQ(clip->GetPositionCurves()[0].curve.EvaluateClamped(1.5f), Vector3f(0, 2, 0));
    ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
    EXPECT_EQ(clip->GetFloatCurves()[0].classID, 108);
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    // The event's time of 2 lies past the last key at 1.5, so it is the event that sets the end of
    // the range checked below.
    const AnimationEvent& event = clip->GetEvents()[0];
    EXPECT_EQ(event.functionName, "Wave");
    EXPECT_EQ(event.data, "hello");
    EXPECT_EQ(event.intParameter, 4);
    // The event's object is the file's local 3, resolved to its instance.
    EXPECT_EQ(event.objectReferenceParameter.GetInstanceID(), s_Data->InstanceID("sharedassets0.assets", 3));
    // The load completion forgot the range: it spans the keys and the event.
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 2.0f));
    // The description gives no muscle data, yet the constant exists with a stop time of 1, which
    // is unrelated to the range's end of 2. No muscle clip comes with it.
    ASSERT_NE(clip->GetMuscleClipConstant(), nullptr);
    EXPECT_EQ(clip->GetMuscleClip(), nullptr);
    EXPECT_EQ(clip->GetMuscleClipConstant()->m_StopTime, 1.0f);

    AnimationClip* old = s_Data->LoadAs<AnimationClip>("sharedassets0.assets", 3);
    ASSERT_NE(old, nullptr);
    EXPECT_TRUE(old->GetCompressed());
    // This clip has neither keys nor events, and its range is then 0 to 1.
    EXPECT_EQ(old->GetRange(), std::make_pair(0.0f, 1.0f));
}
TEST_F(AnimationClipData, AnimationReadsTheFormerNameAndOnlyClipsAsClips)
{
    Animation* animation = s_Data->LoadAs<Animation>("sharedassets0.assets", 4);
    ASSERT_NE(animation, nullptr);
    // The description wrote this flag as "m_PlayFixedFrameRate", the former name.
    EXPECT_TRUE(animation->GetAnimatePhysics());
    EXPECT_FALSE(animation->GetPlayAutomatically());
    EXPECT_EQ(animation->GetWrapMode(), 2);
    EXPECT_EQ(animation->GetCullingType(), 3);
    EXPECT_EQ(animation->GetUserAABB(), AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    // The entry naming the component itself is no clip: it reads as null but still counts.
    EXPECT_EQ(animation->GetClipCount(), 3);
    // The default clip was given as local 4, the component itself, so it reads as null too.
    EXPECT_EQ(animation->GetClip(), nullptr);
    EXPECT_EQ(static_cast<AnimationClip*>(animation->GetClips()[1]), nullptr);
    // Entries keep their positions around the null one, and loading clip 2 again returns the very
    // object the list refers to.
    EXPECT_EQ(static_cast<AnimationClip*>(animation->GetClips()[0]), s_Data->LoadAs<AnimationClip>("sharedassets0.assets", 2));
}
// A skinned renderer whose mesh has three blend shapes: indexes below three bind, others log.
TEST_F(AnimationClipData, BlendShapeCurvesBindBelowTheShapeCount)
{
    Mesh* mesh = s_Data->LoadAs<Mesh>("sharedassets0.assets", 5);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetBlendShapes().size(), 3u);
    // The name matters: the logged message ends with it. This object is also the binding root,
    // hence the empty path in the identifiers below.
    GameObject* go = CreateGameObject("Face", {"Transform"});
    SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*go, ClassID(SkinnedMeshRenderer)));
    ASSERT_NE(renderer, nullptr);
    renderer->SetMesh(PPtr<Mesh>(mesh));
    // Setting the mesh gives the renderer one weight per blend shape.
    ASSERT_EQ(renderer->GetBlendShapeWeights().size(), 3u);
    Transform& root = *static_cast<Transform*>(go->GetTransformComponent());
    auto id = [](const char* attribute) { return CurveID("", 137, attribute, nullptr, ComputeCurveIDHash("", 137, attribute)); };

    BoundCurve bound;
    ASSERT_TRUE(AnimationBinder::Get().BindCurve(id("blendShapeWeights[2]"), root, bound));
    EXPECT_EQ(bound.GetKind(), kBindBlendShape);
    // The index is packed into the bound type and read back from there; 2 is the last one that
    // three shapes allow.
    EXPECT_EQ(GetBoundBlendShapeIndex(bound.targetType), 2);
    EXPECT_EQ(bound.targetPtr, renderer);
    // Capturing starts after the successful bind, so the text can only come from the refused
    // index.
    ConsoleCapture console;
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(id("blendShapeWeights[5]"), root, bound));
    EXPECT_NE(console.Text().find("BlendShape curve index (5) on AnimationClip is higher than total BlendShape count (3) on renderer 'Face'"),
              std::string::npos);
    // Only the object made here is destroyed; the mesh was loaded from the data folder. This
    // happens before TearDown closes that folder.
    DestroyGameObjectHierarchy(*go);
}
} // namespace
