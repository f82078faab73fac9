// The Animation component's frame: blending by weight and layer, additive states, the values
// written to transforms, fields and bools, state time, fading, queues, layer synchronisation and
// ordering, binding upkeep, and the AnimationManager's two lists.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Animation/ClipTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Seconds that ReadClock hands to the TimeManager as real time. It lives outside the fixture
// because the source is given as a plain function with no object. SetUp zeroes it before each
// test, and Frame in ManagerLists is what moves it; At sets the manager's time directly and leaves
// this alone.
double gClock = 0.0;
double ReadClock()
{
    return gClock;
}

Transform& TransformOf(GameObject& go)
{
    return *static_cast<Transform*>(go.GetTransformComponent());
}

// Straight lines between the keys.
AnimationCurveVec3 Line(std::initializer_list<std::pair<float, Vector3f>> keys)
{
    // Copied into a vector because an initializer_list has no operator[], and the slopes need the
    // neighbours on both sides.
    std::vector<std::pair<float, Vector3f>> list(keys);
    AnimationCurveVec3 curve;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The in tangent is the slope of the segment before the key and the out tangent that of
        // the segment after. Keys (0, 0) and (2, 2) give a slope of 1 everywhere, so the value at
        // 1 s is exactly 1. Key times must differ, since the time gap is the divisor.
        Vector3f in(0, 0, 0), out(0, 0, 0);
        if (i > 0)
            in = (list[i].second - list[i - 1].second) / (list[i].first - list[i - 1].first);
        if (i + 1 < list.size())
            out = (list[i + 1].second - list[i].second) / (list[i + 1].first - list[i].first);
        // The end keys have a segment on one side only, so the first takes its out slope as in
        // slope and the last its in slope as out slope. A lone key keeps zero for both.
        curve.AddKey(KeyframeTpl<Vector3f>(list[i].first, list[i].second, i > 0 ? in : out, i + 1 < list.size() ? out : in));
    }
    return curve;
}

using cliptest::FloatLine;

Quaternionf AboutY(float degrees)
{
    // A quaternion holds half the angle, so degrees * pi / 180 / 2 becomes degrees * pi / 360. For
    // 90 degrees, half is about 0.785 rad, and y and w are both about 0.7071.
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

// Holds a "Prop" object with the Animation component and a child "Arm" that the clips address by
// path. Tests set up states with Use and Enable, then either call Sample, which evaluates the
// states at the times they have, or At, which moves the clock and runs a whole update. Results are
// read back from the arm's transform.
class AnimationUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model comes first, since the managers, game objects and component below are
        // all created through it.
        cliptest::StartObjectModel();
        // Lets the Animation class hear of edits to clips, which matters where a test changes a
        // clip that is already in use, as ChangesDuringThePass does. TearDown takes the callback
        // out again.
        AnimationClip::SetDidModifyClipCallback(&Animation::DidModifyClip);
        time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        gClock = 0.0;
        // The clock is zeroed and hooked up before ResetTime, so the manager starts from this
        // test's 0 and not from a value left by the test before. Both managers are in their slots
        // before the component is added.
        time->SetRealtimeSource(&ReadClock);
        time->ResetTime();
        SetManagerSlot(ManagerContext::kTimeManager, time);
        manager = static_cast<AnimationManager*>(Object::CreateByClassID(ClassID(AnimationManager)));
        SetManagerSlot(ManagerContext::kAnimationManager, manager);
        go = CreateGameObject("Prop", {"Transform"});
        arm = CreateGameObject("Arm", {"Transform"});
        // Clip paths are relative to the component's object, so the arm has to be a direct child
        // of "Prop" for the path "Arm" to find it.
        TransformOf(*arm).SetParent(&TransformOf(*go));
        animation = static_cast<Animation*>(AddComponent(*go, ClassID(Animation)));
        ASSERT_NE(nullptr, animation);
    }
    void TearDown() override
    {
        // Objects go in the reverse of their dependence: game objects with their components first,
        // while the managers are still in their slots, then clips, then managers. The arm goes
        // with its parent's hierarchy.
        DestroyGameObjectHierarchy(*go);
        for (GameObject* other : others)
            DestroyGameObjectHierarchy(*other);
        // Clips are looked up by ID and not kept as pointers, so one that a test has already
        // destroyed is skipped instead of being destroyed twice.
        for (int id : clipIDs)
            if (Object* clip = Object::IDToPointer(id))
                DestroySingleObject(clip);
        AnimationClip::SetDidModifyClipCallback(nullptr);
        // The slot is emptied before the manager is destroyed, so that the context does not point
        // at a dead object in between. The time manager below follows the same order.
        SetManagerSlot(ManagerContext::kAnimationManager, nullptr);
        DestroySingleObject(manager);
        SetManagerSlot(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(time);
    }

    // Clips made here belong to the fixture: the recorded ID is what makes TearDown destroy them.
    // Clips loop unless a test asks otherwise, so that time running past the last key does not
    // stop the state.
    AnimationClip* NewClip(const char* name, int wrapMode = WrapLoop)
    {
        AnimationClip* clip = cliptest::NewClip(name);
        clip->SetWrapMode(wrapMode);
        clipIDs.push_back(clip->GetInstanceID());
        return clip;
    }
    // A clip moving "Arm" along the keys.
    AnimationClip* Moving(const char* name, std::initializer_list<std::pair<float, Vector3f>> keys, int wrapMode = WrapLoop)
    {
        AnimationClip* clip = NewClip(name, wrapMode);
        Vector3Curve record;
        record.path = "Arm";
        record.curve = Line(keys);
        clip->GetPositionCurves().push_back(record);
        return clip;
    }
    // Two equal keys one second apart, not one key: a curve with a single key is bound but not
    // sampled, as RotationsNormalizeAndOneKeyCurvesNeverWrite shows, so it would leave the arm
    // where it was. The second key also gives the clip its length of 1 s.
    AnimationClip* Holding(const char* name, Vector3f value) { return Moving(name, {{0.0f, value}, {1.0f, value}}); }
    void Use(std::vector<AnimationClip*> clips)
    {
        Animation::Animations list;
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        animation->SetClips(list);
        // One state per clip, so clips used together need different names for S to reach each of
        // them.
        ASSERT_EQ(int(clips.size()), animation->GetStateCount());
    }
    // Dereferences the lookup directly, so the name has to belong to a clip passed to Use.
    AnimationState& S(const char* name) { return *animation->GetState(name); }
    // Sets the state up directly instead of through Play, so there is no fade and no other state
    // is stopped. A weight given here is the weight that Sample sees.
    void Enable(const char* name, float weight, int layer = 0)
    {
        S(name).SetEnabled(true);
        S(name).SetWeight(weight);
        S(name).SetLayer(layer);
    }
    // Read from the transform's own storage, the same place that the tests write to when they
    // plant a value to be kept or overwritten.
    Vector3f ArmPosition() { return *TransformOf(*arm).GetLocalPositionAddress(); }
    Quaternionf ArmRotation() { return *TransformOf(*arm).GetLocalRotationAddress(); }
    // The frame clock at t, then one update of the component.
    void At(double t)
    {
        // The manager's time and the update's argument are kept equal, so code that reads the
        // clock and code that uses the argument agree. A test that wants the clock to move without
        // an update calls SetTime alone.
        time->SetTime(t);
        animation->UpdateAnimation(t);
    }

    TimeManager* time = nullptr;
    AnimationManager* manager = nullptr;
    GameObject* go = nullptr;
    GameObject* arm = nullptr;
    Animation* animation = nullptr;
    // Further game objects created by a test, with no parent under "Prop"; TearDown destroys them
    // as well.
    std::vector<GameObject*> others;
    std::vector<int> clipIDs;
};

// Compares by component with a tolerance of 1e-5, as blended weights are rounded floats; the label
// tells table rows apart.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

// Weights are shares, not absolute factors. A lone 0.2 ends as 0.2 / 0.2 = 1, and two states at 1
// get 1 / 2 each. With layers, the upper one takes its weight first: 0.25 leaves 0.75 for the
// base. A and B move along different axes, so the arm's x and y read out the two shares directly.
TEST_F(AnimationUpdate, WeightsByLayer)
{
    const struct
    {
        const char* what;
        float weightA;
        int layerA;
        float weightB;
        int layerB;
        Vector3f expected;
    } cases[] = {
        {"a lone state drives fully", 0.2f, 0, 0.0f, 0, Vector3f(1, 0, 0)},
        {"equal weights share", 1.0f, 0, 1.0f, 0, Vector3f(0.5f, 0.5f, 0)},
        {"a full upper layer leaves nothing", 1.0f, 1, 1.0f, 0, Vector3f(1, 0, 0)},
        {"a quarter upper layer leaves three quarters", 0.25f, 1, 1.0f, 0, Vector3f(0.25f, 0.75f, 0)},
    };
    Use({Holding("A", Vector3f(1, 0, 0)), Holding("B", Vector3f(0, 1, 0))});
    for (const auto& c : cases)
    {
        // Disables what the previous row enabled, so that the rows do not depend on their order.
        animation->Stop();
        Enable("A", c.weightA, c.layerA);
        // A weight of 0 in the table stands for B being left disabled, not for B enabled with no
        // weight.
        if (c.weightB > 0.0f)
            Enable("B", c.weightB, c.layerB);
        animation->Sample();
        ExpectNear(c.expected, ArmPosition(), c.what);
    }
}

// Three layers: each lower layer gets what the ones above leave, the remainder scaled by
// (1 - the layer's sum) at every layer: 0.5 on top leaves 0.5, of which the middle's 0.5 takes
// 0.25 and leaves 0.25 for the base.
TEST_F(AnimationUpdate, ThreeLayersShareWhatEachLayerAboveLeaves)
{
    Use({Holding("Top", Vector3f(1, 0, 0)), Holding("Middle", Vector3f(0, 1, 0)), Holding("Base", Vector3f(0, 0, 1))});
    Enable("Top", 0.5f, 2);
    Enable("Middle", 0.5f, 1);
    Enable("Base", 1.0f, 0);
    animation->Sample();
    ExpectNear(Vector3f(0.5f, 0.25f, 0.25f), ArmPosition(), "three layers");
}

TEST_F(AnimationUpdate, AdditiveStatesAddTheirChangeFromTheFirstKey)
{
    // Plays once because the test samples at the last key: a looping clip would wrap 1 s back to
    // 0, where the change from the first key is nothing. The first key is at x = 1 and not 0, so
    // that adding the raw value instead of the change would show.
    AnimationClip* add = Moving("Add", {{0.0f, Vector3f(1, 0, 0)}, {1.0f, Vector3f(3, 0, 0)}}, WrapOnce);
    QuaternionCurve turn;
    turn.path = "Arm";
    turn.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, AboutY(0), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    turn.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, AboutY(90), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
    add->GetRotationCurves().push_back(turn);
    Use({Holding("Base", Vector3f(0, 0, 5)), add});
    S("Add").SetBlendMode(AnimationState::kAdditive);
    // At the last key the full change is 3 - 1 = 2 in x and 90 degrees of turn. Weight 0.5 adds 1
    // to the base's (0, 0, 5) and turns by 45 degrees; weight 1.5 counts as 1 and adds 2 and 90
    // degrees.
    S("Add").SetTime(1.0f);

    const struct
    {
        float weight;
        Vector3f position;
        float degrees;
    } cases[] = {
        {0.5f, Vector3f(1, 0, 5), 45.0f},
        // Clamped to 1, never normalized against the base.
        {1.5f, Vector3f(2, 0, 5), 90.0f},
    };
    for (const auto& c : cases)
    {
        Enable("Base", 1.0f);
        Enable("Add", c.weight);
        *TransformOf(*arm).GetLocalRotationAddress() = Quaternionf(0, 0, 0, 1);
        // Base has no rotation curve, so the rotation was put back to identity first. That gives
        // the turn a known start, and the second row does not build on the first row's 45 degrees.
        animation->Sample();
        ExpectNear(c.position, ArmPosition(), "position");
        const Quaternionf expected = AboutY(c.degrees);
        // A quaternion and its negative are the same rotation, so the size of the dot product is
        // compared: 1 means equal rotations of unit length.
        EXPECT_NEAR(std::fabs(Dot(expected, ArmRotation())), 1.0f, 1e-5f) << c.degrees;
    }
}

// Half of 0 degrees and half of 90 degrees should come out as a clean 45. The plain average of the
// two quaternions is only cos(22.5 degrees), about 0.924, long, so the length check fails if the
// blend is not normalized.
TEST_F(AnimationUpdate, RotationsNormalizeAndOneKeyCurvesNeverWrite)
{
    AnimationClip* a = NewClip("A");
    AnimationClip* b = NewClip("B");
    for (auto [clip, degrees] : {std::make_pair(a, 0.0f), std::make_pair(b, 90.0f)})
    {
        QuaternionCurve record;
        record.path = "Arm";
        record.curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, AboutY(degrees), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
        record.curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, AboutY(degrees), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0)));
        clip->GetRotationCurves().push_back(record);
    }
    // A single key: bound, never sampled.
    Vector3Curve still;
    still.path = "Arm";
    still.curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(7, 7, 7), Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    a->GetPositionCurves().push_back(still);
    *TransformOf(*arm).GetLocalPositionAddress() = Vector3f(1, 2, 3);

    // The arm was placed at (1, 2, 3) just above. If the one-key curve were sampled, its (7, 7, 7)
    // would show up in the position check further down.
    Use({a, b});
    Enable("A", 1.0f);
    Enable("B", 1.0f);
    animation->Sample();
    const Quaternionf q = ArmRotation();
    EXPECT_NEAR(1.0f, Magnitude(q), 1e-6f);
    EXPECT_NEAR(1.0f, std::fabs(Dot(AboutY(45.0f), q)), 1e-5f);
    ExpectNear(Vector3f(1, 2, 3), ArmPosition(), "one key");
    // The one-key curve is bound all the same.
    EXPECT_EQ(kAnimatedRotation | kAnimatedPosition, animation->GetTransformChangeMask());
}

// One clip drives two objects: two records on the arm's probe and, through the empty path, one on
// the component's own object. The arm's two records must still lead to one load completion per
// sampling.
TEST_F(AnimationUpdate, FieldsBoolsAndTheirLoadCompletion)
{
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(AddComponent(*arm, ClassID(AnimatedProbe)));
    AnimatedProbe* second = static_cast<AnimatedProbe*>(AddComponent(*go, ClassID(AnimatedProbe)));
    ASSERT_NE(nullptr, probe);
    AnimationClip* clip = NewClip("Fields");
    AnimationCurve value = FloatLine(0.0f, 0.0f, 1.0f, 2.0f);
    clip->SetCurve("Arm", ClassID(AnimatedProbe), 0, "m_Value", &value);
    AnimationCurve flag = FloatLine(0.0f, 0.0f, 1.0f, 1.0f);
    clip->SetCurve("Arm", ClassID(AnimatedProbe), 0, "m_Flag", &flag);
    clip->SetCurve("", ClassID(AnimatedProbe), 0, "m_Value", &value);
    Use({clip});
    Enable("Fields", 1.0f);
    // Counts are taken after the setup, so that the comparison at the end covers the sampling runs
    // alone.
    const int loadsBefore = probe->m_CompleteLoads;
    const int secondBefore = second->m_CompleteLoads;
    const struct
    {
        float time;
        float value;
        bool flag;
    } cases[] = {
        {0.5f, 1.0f, true},
        // A bool is true only beyond 0.001 either way.
        {0.0005f, 0.001f, false},
        {0.002f, 0.004f, true},
    };
    int runs = 0;
    for (const auto& c : cases)
    {
        S("Fields").SetTime(c.time);
        animation->Sample();
        ++runs;
        EXPECT_NEAR(c.value, probe->m_Value, 1e-5f);
        EXPECT_NEAR(c.value, second->m_Value, 1e-5f);
        EXPECT_EQ(c.flag, probe->m_Flag) << c.time;
    }
    // Each object hears once per run of its records; transforms and others not at all.
    EXPECT_EQ(loadsBefore + runs, probe->m_CompleteLoads);
    EXPECT_EQ(secondBefore + runs, second->m_CompleteLoads);
    // Component fields were written but no transform moved, so the list of animated transforms
    // must stay empty.
    EXPECT_TRUE(animation->GetAnimatedTransforms().empty());
}

TEST_F(AnimationUpdate, MaterialPropertiesReachTheRenderersOwnMaterial)
{
    MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*arm, ClassID(MeshRenderer)));
    ASSERT_NE(nullptr, renderer);
    // The shared material is kept at hand so that the check after sampling can tell it from the
    // renderer's own.
    Material* shared = cliptest::GiveSharedMaterial(*renderer);
    AnimationClip* clip = NewClip("Glow");
    cliptest::AddMaterialCurves(*clip);
    Use({clip});
    Enable("Glow", 1.0f);
    animation->Sample();
    cliptest::ExpectOwnMaterialTookTheCurves(*renderer, shared);
}

// A skinned renderer whose mesh has three blend shapes, and its material: a clip's blend-shape
// records (two of the shapes) and material records (a colour channel and the texture rotation)
// reach the renderer's weights and its own material at every sampled time; the shape no curve
// names stays at 0 and the shared material is untouched.
TEST_F(AnimationUpdate, BlendShapeAndMaterialRecordsReachTheSkinnedRenderer)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    mesh->SetName("Face");
    std::vector<MeshBlendShape> shapes(3);
    shapes[0].name = "Smile";
    shapes[1].name = "Blink";
    shapes[2].name = "Frown";
    ASSERT_TRUE(mesh->SetBlendShapes(shapes, {}));
    SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*arm, ClassID(SkinnedMeshRenderer)));
    ASSERT_NE(nullptr, renderer);
    renderer->SetMesh(PPtr<Mesh>(mesh));
    // Taking the mesh gives the renderer one weight per shape. The curves below address weights 0
    // and 2, so this has to hold before they are bound.
    ASSERT_EQ(3u, renderer->GetBlendShapeWeights().size());
    Material* shared = cliptest::GiveSharedMaterial(*renderer);

    AnimationClip* clip = NewClip("Face");
    const struct
    {
        int classID;
        const char* attribute;
        float from, to; // over the clip's second
    } kCurves[] = {
        {ClassID(SkinnedMeshRenderer), "blendShapeWeights[0]", 0.0f, 100.0f},
        {ClassID(SkinnedMeshRenderer), "blendShapeWeights[2]", 50.0f, 30.0f},
        {ClassID(Material), "_Tint.r", 0.0f, 1.0f},
        {ClassID(Material), "_MainTex.rotation", 0.0f, 90.0f},
    };
    for (const auto& c : kCurves)
    {
        AnimationCurve curve = FloatLine(0.0f, c.from, 1.0f, c.to);
        clip->SetCurve("Arm", c.classID, 0, c.attribute, &curve);
    }
    Use({clip});
    Enable("Face", 1.0f);
    // Times within the looping clip's second (1 s wraps to 0).
    for (float t : {0.0f, 0.25f, 0.5f, 0.75f})
    {
        SCOPED_TRACE(t);
        S("Face").SetTime(t);
        animation->Sample();
        const std::vector<float>& weights = renderer->GetBlendShapeWeights();
        EXPECT_NEAR(100.0f * t, weights[0], 1e-3f);
        EXPECT_EQ(0.0f, weights[1]);
        EXPECT_NEAR(50.0f - 20.0f * t, weights[2], 1e-3f);
        // After sampling, the renderer's material is an instance of its own. It is fetched again
        // at every time, so a switch back to the shared one would be noticed.
        Material* own = static_cast<Material*>(renderer->GetMaterial(0));
        ASSERT_NE(nullptr, own);
        ASSERT_NE(shared, own);
        EXPECT_NEAR(t, own->GetColor(FastPropertyName("_Tint")).r, 1e-5f);
        const Quorsel::PropertySheet::TexEnvs& textures = own->GetProperties().GetTexEnvsMap();
        const auto found = textures.find(FastPropertyName("_MainTex"));
        ASSERT_NE(textures.end(), found);
        EXPECT_NEAR(90.0f * t, found->second.texEnv->GetRotation(), 1e-3f);
    }
    EXPECT_FALSE(shared->HasProperty(FastPropertyName("_Tint")));
    // The fixture does not track these objects, so the test destroys them. The renderer lives on
    // until TearDown, and it lets go of the mesh before the mesh is destroyed.
    DestroySingleObject(static_cast<Material*>(renderer->GetMaterial(0)));
    DestroySingleObject(shared);
    renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
}

TEST_F(AnimationUpdate, ManyActiveStatesGiveTheMaskedResult)
{
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(AddComponent(*arm, ClassID(AnimatedProbe)));
    std::vector<AnimationClip*> clips;
    std::vector<std::string> names;
    for (int i = 0; i < 34; ++i)
    {
        // Starting at 100 gives names of equal length, S100 to S133, so sorting them as text and
        // by number is the same.
        names.push_back("S" + std::to_string(100 + i));
        AnimationClip* clip = Holding(names.back().c_str(), Vector3f(float(i), 0, 0));
        AnimationCurve value = FloatLine(0.0f, float(i), 1.0f, float(i));
        clip->SetCurve("Arm", ClassID(AnimatedProbe), 0, "m_Value", &value);
        clips.push_back(clip);
    }
    Use(clips);
    // Enabled counts: 32 (masked), 34 (general), 33 (general), back to 32.
    for (int count : {32, 34, 33, 32})
    {
        animation->Stop();
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            Enable(names[size_t(i)].c_str(), 1.0f);
            sum += float(i);
        }
        animation->Sample();
        EXPECT_NEAR(sum / float(count), ArmPosition().x, 1e-4f) << count;
        EXPECT_NEAR(sum / float(count), probe->m_Value, 1e-4f) << count;
        // Up to 32 enabled states are counted; above that the component reports -1, which shows
        // which path the sampling took.
        EXPECT_EQ(count <= 32 ? count : -1, animation->GetActiveStateCount());
    }
}

TEST_F(AnimationUpdate, MovedTransformsGetOneMessageWithTheMask)
{
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(AddComponent(*arm, ClassID(AnimatedProbe)));
    Use({Holding("A", Vector3f(1, 0, 0))});
    Enable("A", 1.0f);
    // Messages received while the objects were being set up are dropped, so the count below covers
    // one sampling.
    probe->m_TransformMasks.clear();
    animation->Sample();
    ASSERT_EQ(1u, probe->m_TransformMasks.size());
    EXPECT_EQ(kAnimatedPosition, probe->m_TransformMasks[0]);
    ASSERT_EQ(1u, animation->GetAnimatedTransforms().size());
    EXPECT_EQ(&TransformOf(*arm), animation->GetAnimatedTransforms()[0]);

    // The same sampling with animatePhysics on: still one message, with 16 added to the position
    // bit in the mask.
    animation->SetAnimatePhysics(true);
    probe->m_TransformMasks.clear();
    animation->Sample();
    ASSERT_EQ(1u, probe->m_TransformMasks.size());
    EXPECT_EQ(kAnimatedPosition | 16, probe->m_TransformMasks[0]);
}

TEST_F(AnimationUpdate, ADestroyedTargetRebindsBeforeWriting)
{
    Use({Holding("A", Vector3f(1, 0, 0))});
    Enable("A", 1.0f);
    animation->Sample();
    ExpectNear(Vector3f(1, 0, 0), ArmPosition(), "bound");
    // The arm goes; a new one of that name takes its place.
    DestroyGameObjectHierarchy(*arm);
    // The old pointer is dead after the destroy, so the fixture's arm is replaced at once. The new
    // object gets the same name and parent, which makes the clip's path valid again and puts it
    // back under the hierarchy that TearDown destroys.
    arm = CreateGameObject("Arm", {"Transform"});
    TransformOf(*arm).SetParent(&TransformOf(*go));
    animation->Sample();
    ExpectNear(Vector3f(1, 0, 0), ArmPosition(), "rebound");
    ASSERT_EQ(1u, animation->GetAnimatedTransforms().size());
    // The list must name the new transform; a pointer to the destroyed one would mean that the
    // bindings were not rebuilt.
    EXPECT_EQ(&TransformOf(*arm), animation->GetAnimatedTransforms()[0]);
}

TEST_F(AnimationUpdate, OnceStopsPassingItsEndWithTheEndPose)
{
    AnimationClip* walk = Moving("Walk", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 0, 0)}}, WrapOnce);
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(AddComponent(*arm, ClassID(AnimatedProbe)));
    AnimationCurve value = FloatLine(0.0f, 0.0f, 2.0f, 1.0f);
    walk->SetCurve("Arm", ClassID(AnimatedProbe), 0, "m_Value", &value);
    Use({walk});
    // The weight the state is sampled at, seen from inside the sampling.
    std::vector<UInt32> weightBits;
    // The probe's load completion runs in the middle of sampling, after its field was written,
    // which is the one point where the test can see the weight in use. The m_Value curve above is
    // there to trigger it.
    probe->m_OnCompleteLoad = [&] { weightBits.push_back(std::bit_cast<UInt32>(S("Walk").GetWeight())); };
    At(0.0);
    animation->Play("Walk", Animation::kSameLayer);
    At(1.0);
    EXPECT_NEAR(1.0f, ArmPosition().x, 1e-5f);
    EXPECT_TRUE(S("Walk").GetEnabled());
    // Drops what the earlier updates recorded, leaving the update that passes the end at 2 s.
    weightBits.clear();
    At(2.5);
    EXPECT_FALSE(S("Walk").GetEnabled());
    EXPECT_NEAR(2.0f, ArmPosition().x, 1e-5f);
    EXPECT_EQ(0.0f, S("Walk").GetTime());
    EXPECT_EQ(0.0f, S("Walk").GetWeight());
    // One entry means that the crossing update sampled once. The weight is compared by its bits:
    // it was not 0 while the end pose was written, although the state reads 0 right afterwards.
    // With a weight of 0 the end pose would have no share to be written with.
    EXPECT_EQ((std::vector<UInt32>{0x38D1ECC8u}), weightBits);
    // Nothing plays: nothing is written.
    *TransformOf(*arm).GetLocalPositionAddress() = Vector3f(9, 9, 9);
    At(3.0);
    EXPECT_NEAR(9.0f, ArmPosition().x, 1e-5f);
}

TEST_F(AnimationUpdate, CrossFadedOnceFadesOutBeforeItsEnd)
{
    Use({Moving("Walk", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 0, 0)}}, WrapOnce)});
    At(0.0);
    // The clip lasts 2 s and the fade 0.5 s, so fading out starts at 2 - 0.5 = 1.5 s. Hence no
    // flag at 1.4, the flag and a weight under 1 at 1.6 with the state still enabled, and a stop
    // at 2.1.
    animation->CrossFade("Walk", 0.5f, Animation::kSameLayer);
    At(1.0);
    EXPECT_EQ(1.0f, S("Walk").GetWeight());
    At(1.4);
    EXPECT_FALSE(S("Walk").HasFlag(AnimationState::kAutoFadingOut));
    At(1.6);
    EXPECT_TRUE(S("Walk").HasFlag(AnimationState::kAutoFadingOut));
    EXPECT_LT(S("Walk").GetWeight(), 1.0f);
    EXPECT_TRUE(S("Walk").GetEnabled());
    At(2.1);
    EXPECT_FALSE(S("Walk").GetEnabled());
}

// A script's time and speed at the ends of the float range are finite and taken: every wrap mode
// keeps the state's time and the pose a number, frame after frame, and the clip plays as before
// once the time is set back.
TEST_F(AnimationUpdate, TimesAndSpeedsAtTheEndsOfTheFloatRangeKeepThePoseANumber)
{
    // Adding or multiplying values of this size overflows a float to infinity, and infinity minus
    // infinity gives NaN; the table is there to drive the time arithmetic into that range.
    const float kMax = std::numeric_limits<float>::max();
    const struct
    {
        int wrapMode;
        float time;
        float speed;
        double frame; // seconds
        bool events;
    } cases[] = {
        {WrapBounce, kMax, kMax, 0.5, false},  {WrapBounce, 1e38f, 1e38f, 0.5, false}, {WrapBounce, -kMax, -kMax, 0.5, false},
        {WrapBounce, 0.5f, kMax, 0.5, false},  {WrapBounce, kMax, kMax, 1.5, true},    {WrapLoop, kMax, kMax, 0.5, false},
        {WrapLoop, -kMax, -kMax, 1.5, true},   {WrapHold, kMax, kMax, 0.5, false},     {WrapOnce, -kMax, kMax, 1.5, true},
        {WrapDefault, 0.5f, kMax, 0.5, false},
    };
    ConsoleCapture console;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wrap " << c.wrapMode << " from " << c.time << " at speed " << c.speed << " in frames of "
                                        << c.frame << (c.events ? " s with an event" : " s"));
        AnimationClip* walk = Moving("Walk", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(2, 0, 0)}}, c.wrapMode);
        if (c.events)
        {
            AnimationEvent event;
            event.time = 1.0f;
            event.functionName = "Step";
            walk->AddEvent(event);
        }
        // Each row replaces the clip list with its own "Walk", so wrap mode and events do not
        // carry over. The old clips stay alive until TearDown.
        Use({walk});
        At(0.0);
        animation->Play("Walk", Animation::kSameLayer);
        S("Walk").SetWrapMode(c.wrapMode);
        // Time and speed are set after Play, so that starting the state cannot undo them.
        S("Walk").SetTime(c.time);
        S("Walk").SetSpeed(c.speed);
        for (int frame = 1; frame <= 8; ++frame)
        {
            At(frame * c.frame);
            // A state that has passed its end stops, and then the frames that follow have nothing
            // left to check.
            if (!S("Walk").GetEnabled())
                break;
            const float t = S("Walk").GetTime();
            EXPECT_TRUE(std::isfinite(t)) << "time " << t << " at frame " << frame;
            const Vector3f p = ArmPosition();
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << frame;
            // A finite number is not enough: the pose also has to lie on the curve, whose x runs
            // from 0 to 2, with a little room for rounding.
            EXPECT_GE(p.x, -1e-4f) << "frame " << frame;
            EXPECT_LE(p.x, 2.0f + 1e-4f) << "frame " << frame;
        }
        animation->Play("Walk", Animation::kSameLayer);
        // Speed 0 holds the state at the time set on the next line, so x must be 0.5 whatever the
        // frame's length. 20 s is later than the last frame of the longest rows, 8 * 1.5 = 12 s,
        // so the clock does not run backwards.
        S("Walk").SetSpeed(0.0f);
        S("Walk").SetTime(0.5f);
        At(20.0);
        EXPECT_NEAR(0.5f, ArmPosition().x, 1e-4f) << "the clip plays again";
    }
}

TEST_F(AnimationUpdate, UnknownWrapModeLogsInEveryUpdate)
{
    Use({Holding("A", Vector3f(1, 0, 0))});
    At(0.0);
    animation->Play("A", Animation::kSameLayer);
    // 3 is not a mode that the update knows. It is set on the state after Play, and the capture
    // starts after that, so the text comes from the two updates alone.
    S("A").SetWrapMode(3);
    ConsoleCapture console;
    At(0.5);
    At(0.75);
    const std::string text = console.Text();
    size_t count = 0;
    // The search goes on one character after each hit; starting at the hit itself would find the
    // same text for ever.
    for (size_t at = text.find("Unknown wrapMode"); at != std::string::npos; at = text.find("Unknown wrapMode", at + 1))
        ++count;
    EXPECT_EQ(2u, count);
    // The log is not a stop: the state's time still moves on by the frame times, to 0.75.
    EXPECT_NEAR(0.75f, S("A").GetTime(), 1e-6f);
}

TEST_F(AnimationUpdate, SyncedLayerSpeedsAndTimes)
{
    // One key at 0 makes a clip of length 0, which has no normalized time to take part in the
    // synchronisation with.
    AnimationClip* empty = Moving("Empty", {{0.0f, Vector3f(0, 0, 0)}});
    Use({Holding("One", Vector3f(1, 0, 0)), Moving("Two", {{0.0f, Vector3f(0, 0, 0)}, {2.0f, Vector3f(0, 0, 0)}}), empty});
    ASSERT_EQ(0.0f, S("Empty").GetLength());
    At(0.0);
    for (const char* name : {"One", "Two", "Empty"})
    {
        Enable(name, 0.5f);
        S(name).SetTime(0.5f);
    }
    animation->SyncLayer(0);
    // A second update at the same clock time, so no time passes and the changed times come from
    // the synchronisation alone. With lengths 1 and 2 and equal weights, the mean rate is (1/1 +
    // 1/2) / 2 = 0.75 cycles per second, giving speeds 0.75 and 1.5. The mean normalized time is
    // (0.5 + 0.25) / 2 = 0.375, giving times 0.375 and 0.75.
    At(0.0);
    EXPECT_FLOAT_EQ(0.75f, S("One").GetPlaybackSpeed());
    EXPECT_FLOAT_EQ(1.5f, S("Two").GetPlaybackSpeed());
    EXPECT_FLOAT_EQ(0.375f, S("One").GetTime());
    EXPECT_FLOAT_EQ(0.75f, S("Two").GetTime());
    // The state without length keeps its own.
    EXPECT_EQ(1.0f, S("Empty").GetPlaybackSpeed());
    // Synchronisation changes the playback speed; the speed set by scripts stays as it was.
    EXPECT_EQ(1.0f, S("One").GetSpeed());
}

TEST_F(AnimationUpdate, StatesSortByLayerThenNameDescending)
{
    Use({Holding("a", Vector3f(1, 0, 0)), Holding("b", Vector3f(1, 0, 0)), Holding("ab", Vector3f(1, 0, 0)), Holding("z", Vector3f(1, 0, 0))});
    // The layer outranks the name: "z" comes first because of its layer 1. Within layer 0 the
    // names run downwards, with "ab" above "a" as the longer of two with the same start.
    S("z").SetLayer(1);
    Enable("a", 1.0f);
    animation->Sample();
    std::vector<std::string> order;
    for (AnimationState* state : animation->GetStatesInternal())
        order.push_back(state->GetName());
    EXPECT_EQ((std::vector<std::string>{"z", "b", "ab", "a"}), order);
}

TEST_F(AnimationUpdate, QueuedCopiesPlayOneAfterTheOther)
{
    Use({Moving("Walk", {{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 0, 0)}}, WrapOnce)});
    At(0.0);
    animation->Play("Walk", Animation::kSameLayer);
    // Each call makes a separate state that waits its turn, so with the original there are three
    // states of one clip. The returned pointers are good until the copy is removed, so "first" is
    // not used after it has ended.
    AnimationState* first = animation->PlayQueued("Walk", Animation::kAfterOthers, Animation::kSameLayer);
    AnimationState* second = animation->PlayQueued("Walk", Animation::kAfterOthers, Animation::kSameLayer);
    ASSERT_NE(nullptr, second);
    At(0.5);
    EXPECT_FALSE(first->GetEnabled());
    At(1.2);
    EXPECT_FALSE(S("Walk").GetEnabled());
    EXPECT_TRUE(first->GetEnabled());
    EXPECT_FALSE(second->GetEnabled());
    ASSERT_EQ(1u, animation->GetQueuedStates().size());
    // The first copy started in the update at 1.2 with time 0, not at the moment when the original
    // reached its end, so 0.5 s later x is 0.5.
    At(1.7);
    EXPECT_NEAR(0.5f, ArmPosition().x, 1e-5f);
    // The first copy ends and goes; the second starts.
    At(2.3);
    EXPECT_TRUE(second->GetEnabled());
    EXPECT_TRUE(animation->GetQueuedStates().empty());
    At(2.4);
    // The original and the second copy are left; the finished first copy has been removed. After
    // the second ends at 3.4, only the original remains.
    EXPECT_EQ(2, animation->GetStateCount());
    At(3.4);
    At(3.5);
    EXPECT_EQ(1, animation->GetStateCount());
}

TEST_F(AnimationUpdate, ACopyStoppedWhilePlayingIsGoneAfterTheNextUpdate)
{
    Use({Holding("Idle", Vector3f(1, 0, 0))});
    At(0.0);
    ASSERT_NE(nullptr, animation->PlayQueued("Idle", Animation::kPlayNow, Animation::kSameLayer));
    At(0.1);
    ASSERT_EQ(2, animation->GetStateCount());
    // The clip loops, so the copy would not end by itself. Stopping by clip name reaches the copy,
    // and the next update removes it while the original state stays, disabled.
    animation->Stop("Idle");
    At(0.2);
    EXPECT_EQ(1, animation->GetStateCount());
    EXPECT_EQ("Idle", animation->GetStateAtIndex(0)->GetName());
}

TEST_F(AnimationUpdate, AVisibleAgainComponentCatchesUpTheWholeSpan)
{
    Use({Moving("Walk", {{0.0f, Vector3f(0, 0, 0)}, {10.0f, Vector3f(10, 0, 0)}})});
    At(0.0);
    animation->Play("Walk", Animation::kSameLayer);
    At(1.0);
    // With this culling type the component, not yet visible, leaves the update list and its state
    // stays at 1 s.
    animation->SetCullingType(Animation::kCulling_BasedOnUserBounds);
    EXPECT_FALSE(animation->IsInUpdateList());
    time->SetTime(4.0);
    // The clock went to 4 without an update, so becoming visible has to do the work itself: it
    // adds the missed 3 s at once and writes the pose, with no manager pass between.
    animation->SetCullingVisible(true);
    EXPECT_NEAR(4.0f, S("Walk").GetTime(), 1e-5f);
    EXPECT_NEAR(4.0f, ArmPosition().x, 1e-5f);
}

// ---- The manager ----

TEST_F(AnimationUpdate, ManagerHasNoFields)
{
    TypeTree tree;
    GenerateTypeTree(*manager, tree);
    EXPECT_TRUE(tree.m_Name == "Base");
    EXPECT_TRUE(tree.m_Type == "AnimationManager");
    EXPECT_TRUE(tree.m_Children.empty());
}

// Adds game objects with an Animation each and drives them through the manager's lists instead of
// calling the component directly. The component on "Prop" has no clips here.
class ManagerLists : public AnimationUpdate
{
protected:
    // A component on its own game object playing a looping clip.
    Animation& Player(const char* name, bool animatePhysics)
    {
        GameObject* owner = CreateGameObject(name, {"Transform"});
        others.push_back(owner);
        Animation* player = static_cast<Animation*>(AddComponent(*owner, ClassID(Animation)));
        // The clip addresses "Arm", which these objects do not have, so no transform is written.
        // The state's time is what shows whether the component was updated.
        player->SetClips({PPtr<AnimationClip>(Holding(name, Vector3f(1, 0, 0)))});
        player->SetAnimatePhysics(animatePhysics);
        player->Play(name, Animation::kSameLayer);
        return *player;
    }
    static float StateTime(Animation& player) { return player.GetStateAtIndex(0)->GetTime(); }
    // One frame on the clock: the fixed steps with the animate-physics list, then the frame's list.
    int Frame(double seconds)
    {
        gClock += seconds;
        time->Update();
        int steps = 0;
        while (time->StepFixedTime())
        {
            ++steps;
            manager->Update();
        }
        manager->Update();
        return steps;
    }
};

TEST_F(ManagerLists, FixedStepsUpdateOnlyTheAnimatePhysicsList)
{
    time->SetFixedDeltaTime(0.02f);
    Animation& normal = Player("Normal", false);
    Animation& physics = Player("Physics", true);
    // Two ordinary frames get both players going before the times to compare are read.
    Frame(0.02);
    Frame(0.02);
    const float physicsBefore = StateTime(physics);
    const float normalBefore = StateTime(normal);
    // Too short for a fixed step: only the frame's list moves.
    ASSERT_EQ(0, Frame(0.005));
    EXPECT_EQ(physicsBefore, StateTime(physics));
    EXPECT_GT(StateTime(normal), normalBefore);
    // 0.05 s is longer than the fixed step of 0.02 s, so at least one step falls into this frame
    // and the animate-physics player moves.
    ASSERT_GT(Frame(0.05), 0);
    EXPECT_GT(StateTime(physics), physicsBefore);
    // Fixed-step time: at most the frame's.
    EXPECT_LE(StateTime(physics), StateTime(normal) + 1e-6f);
}

TEST_F(ManagerLists, ChangesDuringThePass)
{
    Animation& first = Player("First", false);
    Animation& second = Player("Second", false);
    Animation& third = Player("Third", false);
    // The first's sampling turns on animatePhysics for itself and disables the second.
    AnimatedProbe* probe = static_cast<AnimatedProbe*>(AddComponent(*first.GetGameObject(), ClassID(AnimatedProbe)));
    AnimationClip* clip = first.GetStateAtIndex(0)->GetClip();
    AnimationCurve value = FloatLine(0.0f, 0.0f, 1.0f, 1.0f);
    clip->SetCurve("", ClassID(AnimatedProbe), 0, "m_Value", &value);
    // Runs inside the first player's update, in the middle of the manager's pass. The current
    // entry moves to the other list and the next one leaves the list, which is the hardest case
    // for a loop that follows the nodes.
    probe->m_OnCompleteLoad = [&] {
        first.SetAnimatePhysics(true);
        second.SetEnabled(false);
    };
    const int loadsBefore = probe->m_CompleteLoads;
    const float secondBefore = StateTime(second);
    time->SetTime(0.5);
    manager->Update();
    // One more load: the first player is not updated a second time after changing lists. The
    // second, disabled before its turn, keeps its time, and the third still gets its update, so
    // the pass has not lost its place.
    EXPECT_EQ(loadsBefore + 1, probe->m_CompleteLoads);
    EXPECT_EQ(secondBefore, StateTime(second));
    EXPECT_NEAR(0.5f, StateTime(third), 1e-5f);
    EXPECT_TRUE(first.GetAnimatePhysics());
    // The order of the rest is kept.
    std::vector<Animation*> order;
    for (ListNode<Animation>* node = manager->GetList().Begin(); node != manager->GetList().End(); node = node->GetNext())
        order.push_back(node->GetData());
    EXPECT_EQ((std::vector<Animation*>{&third}), order);
    ASSERT_FALSE(manager->GetFixedList().IsEmpty());
    // Switching animatePhysics on moved the component from the frame's list to the fixed one at
    // once, within the pass.
    EXPECT_EQ(&first, manager->GetFixedList().Front().GetData());
}
} // namespace
