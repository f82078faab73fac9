// The animator's parameters and layers as scripts reach them: result codes in their order, the
// warnings, stored forms, damping; layer weights, names, state, transition and clip queries; all on
// the controller memory the evaluation reads.

#include "Tests/Animation/AnimatorTestSupport.h"

#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace animatortest;
using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Parameters: a float, an integer, a bool, a vector and a float a clip curve drives.
const UInt32 kSpeed = 2001, kCount = 2002, kJump = 2003, kAim = 2004, kDriven = 2005, kMissing = 4242;

// The rig of two nodes, Rig and Hips.
json HipsAvatar()
{
    // The parent list (-1, 0) makes Rig the root and Hips its child, the same tree MakeAnimator
    // builds from game objects.
    return GenericAvatar({kRoot, kHips}, {-1, 0}, {"Rig", "Hips"});
}

// Hips x over 1 s; with a driven curve, kDriven from 0.25 to 0.75.
json HipsClip(const std::string& name, bool drivesParameter = false)
{
    // Without the flag the clip has a single curve, so a parameter test can tell driven from plain
    // clips by the binding list alone.
    if (!drivesParameter)
        return DenseClipFields(name, {{kHips, PropertyID(kPositionX)}}, {{0.0f}, {1.0f}}, 1.0f);
    // Each key row holds one value per binding, in binding order: Hips x first, then kDriven. The
    // 1 in the index array is the position of the kDriven binding in that list.
    return DenseClipFields(name, {{kHips, PropertyID(kPositionX)}, {kDriven, 0}}, {{0.0f, 0.25f}, {1.0f, 0.75f}}, 1.0f,
                           json::object({{"m_AdditionalCurveIndexArray", json::array({1})}}));
}

// Layers over machine 0, each named; states 3000 and 3001 of one leaf each (2 s), the first passing
// to the second at normalized exit time 0.5 over a transition of half its length.
json TypedController(int layers)
{
    // In each row the third number selects the typed array and the fourth the slot within it.
    // kSpeed and kDriven share type 1, so they take float slots 0 and 1; kCount, kJump and kAim
    // each have slot 0 of their own type.
    json values = json::array({{kSpeed, 0, 1, 0}, {kCount, 0, 3, 0}, {kJump, 0, 4, 0}, {kAim, 0, 0, 0}, {kDriven, 0, 1, 1}});
    // State 3000 plays leaf 0 and state 3001 leaf 1. With a length of 2 s, an exit time of 0.5 is
    // reached 1 s after the state starts.
    json states = json::array({OneLeafState(3000, 700, 0, 2.0f, json::array({ExitTransition(1, 0.5f, 0.5f)})), OneLeafState(3001, 701, 1, 2.0f)});
    json layerList = json::array(), names = json::array();
    for (int l = 0; l < layers; ++l)
    {
        // The layers share the one machine below, so adding a layer adds two more leaves to the
        // clip list but no states.
        layerList.push_back(Layer(UInt32(1000 + l)));
        // The names are keyed by the same 1000 + l the layer was built with. Every layer past the
        // first is called "Upper", so a test that needs distinct names can use two layers at most.
        names.push_back(json::array({1000 + l, l == 0 ? "Base" : "Upper"}));
    }
    // The default arrays are indexed by the slots in the value rows: kSpeed starts at 0.5, kDriven
    // at 0.0, kCount at 3, kJump at true and kAim at (1, 2, 3, 4). Tests below compare against
    // these numbers, so changing one changes what they expect.
    return {{"m_Name", "Controller"},
            {"m_Controller",
             {{"m_HumanLayerArray", layerList},
              {"m_StateMachineArray", json::array({StateMachine({states[0], states[1]})})},
              {"m_Values", {{"data", {{"m_ValueArray", values}}}}},
              {"m_DefaultValues",
               {{"data",
                 {{"m_BoolValues", json::array({true})},
                  {"m_IntValues", json::array({3})},
                  {"m_FloatValues", json::array({0.5, 0.0})},
                  {"m_VectorValues", json::array({json::array({1, 2, 3, 4})})}}}}}}},
            {"m_TOS", names}};
}

// Builds animators for the tests and destroys what they made. Objects are tracked by instance ID,
// and a test may call MakeAnimator several times, since each call makes its own rig and its own
// assets.
class AnimatorParameters : public ::testing::Test
{
protected:
    // Runs once, before the first test of the suite, because objects and assets can be created
    // only after the object model has started.
    static void SetUpTestSuite() { databuilder::StartObjectModel([] { RegisterClass_AnimatorListener(); }); }
    void TearDown() override
    {
        // Goes backwards through creation order, so the avatar, clips and controller go before the
        // rig that uses them. Looking up the ID again skips anything that has already gone, where
        // a kept pointer would dangle.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = Object::IDToPointer(*it))
            {
                // A game object is destroyed together with its components and children, which is
                // how Hips and the animator go; an asset stands alone.
                if (GameObject* go = dynamic_cast<GameObject*>(object))
                    DestroyObjectChecked(go);
                else
                    DestroySingleObject(object);
            }
        m_Objects.clear();
    }

    // Rig / Hips with an animator on Rig; bound when clips are given (the list as given, which
    // may be shorter than the leaves).
    Animator& MakeAnimator(int layers = 1, const std::vector<json>& clipFields = {})
    {
        GameObject& rig = MakeObject("Rig");
        GameObject& hips = MakeObject("Hips");
        TransformOf(hips).SetParent(&TransformOf(rig), kLocalValuesStay);
        Animator& animator = *static_cast<Animator*>(AddComponent(rig, ClassID(Animator)));
        // An animator returned here has neither controller nor avatar. Tests use it for the
        // uninitialized case, where parameter calls give code 3.
        if (clipFields.empty())
            return animator;
        AnimatorController& controller = Asset<AnimatorController>(TypedController(layers));
        std::vector<AnimationClip*> clips;
        for (const json& fields : clipFields)
            clips.push_back(&Asset<AnimationClip>(fields));
        // Clips are matched to leaves by position, so the order in clipFields decides what each
        // state of each layer plays.
        SetClips(controller, clips);
        animator.SetRuntimeAnimatorController(&controller);
        animator.SetAvatar(&Asset<Avatar>(HipsAvatar()));
        animator.SetApplyRootMotion(false);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // stand in a function that returns a reference.
        EXPECT_TRUE(animator.IsInitialized());
        return animator;
    }
    template<class T>
    T& Asset(const json& fields)
    {
        // Recording the ID here hands the asset to TearDown; a test must not destroy it through
        // another path and go on using the reference.
        T* asset = MakeAsset<T>(fields);
        m_Objects.push_back(asset->GetInstanceID());
        return *asset;
    }
    // Sends a single animator through the batch update, so tests advance time by the same entry
    // point that takes a list of animators.
    static void Frame(Animator& animator, float deltaTime)
    {
        Animator* list[] = {&animator};
        Animator::UpdateAnimators(list, 1, deltaTime, true, true);
    }
    // The index is not checked, so it must lie within the list the animator was made with. For
    // layer l and state s that position is 2 * l + s.
    AnimationClip* ClipOf(const Animator& animator, size_t index)
    {
        return animator.GetRuntimeAnimatorController()->GetAnimationClips()[index];
    }

private:
    GameObject& MakeObject(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        gameObject->Activate();
        // Only the root is recorded, and it is recognised by its name. An object with another name
        // must be parented under the rig, as Hips is, to be destroyed in TearDown.
        if (std::string(name) == "Rig")
            m_Objects.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }

    std::vector<SInt32> m_Objects;
};

// One clip for each state of a single layer. By default the first, played by state 3000, drives
// kDriven and the second does not.
std::vector<json> TwoClips(bool driven = true)
{
    return {HipsClip("First", driven), HipsClip("Second")};
}
} // namespace

// ---- Parameters ----

TEST_F(AnimatorParameters, ResultCodesComeInTheirOrder)
{
    // Three animators cover the three situations: no controller, normally initialized, and walking
    // back through a recording.
    Animator& bare = MakeAnimator();
    Animator& animator = MakeAnimator(1, TwoClips());
    // Recording while walking back counts as playing back.
    Animator& walkingBack = MakeAnimator(1, TwoClips());
    walkingBack.StartRecording(0);
    walkingBack.SetSpeed(-1.0f);
    ASSERT_TRUE(walkingBack.IsPlayingBack());

    float f = 0.0f;
    // Several rows break two rules at once to fix which code wins. Setting kDriven as an integer
    // is both curve-driven and of the wrong type and gives 4, not 1; setting a missing parameter
    // during playback gives 5, not 2. Reads are refused for neither playback nor a curve, so those
    // rows give 0.
    const struct
    {
        const char* what;
        Animator* animator;
        std::function<int(Animator&)> call;
        int code;
    } cases[] = {
        {"no controller", &bare, [](Animator& a) { return a.SetFloat(kSpeed, 1.0f); }, 3},
        {"no controller, get", &bare, [&](Animator& a) { return a.GetFloat(kSpeed, &f); }, 3},
        {"missing", &animator, [](Animator& a) { return a.SetFloat(kMissing, 1.0f); }, 2},
        {"curve before type", &animator, [](Animator& a) { return a.SetInteger(kDriven, 1); }, 4},
        {"curve-driven float", &animator, [](Animator& a) { return a.SetFloat(kDriven, 1.0f); }, 4},
        {"curve-driven reads", &animator, [&](Animator& a) { return a.GetFloat(kDriven, &f); }, 0},
        {"float as integer", &animator, [](Animator& a) { return a.SetInteger(kSpeed, 1); }, 1},
        {"integer as bool", &animator, [](Animator& a) { bool b; return a.GetBool(kCount, &b); }, 1},
        {"vector as float", &animator, [](Animator& a) { return a.SetFloat(kAim, 1.0f); }, 1},
        {"known", &animator, [](Animator& a) { return a.SetBool(kJump, false); }, 0},
        {"curve state", &animator, [](Animator& a) { return a.IsParameterControlledByCurve(kDriven); }, 4},
        {"curve state, plain", &animator, [](Animator& a) { return a.IsParameterControlledByCurve(kCount); }, 0},
        {"curve state, missing", &animator, [](Animator& a) { return a.IsParameterControlledByCurve(kMissing); }, 2},
        {"playback before anything", &walkingBack, [](Animator& a) { return a.SetFloat(kMissing, 1.0f); }, 5},
        {"playback, known", &walkingBack, [](Animator& a) { return a.SetFloat(kSpeed, 1.0f); }, 5},
        {"playback reads", &walkingBack, [&](Animator& a) { return a.GetFloat(kSpeed, &f); }, 0},
    };
    AnimatorLog log;
    for (const auto& c : cases)
        EXPECT_EQ(c.call(*c.animator), c.code) << c.what;
    EXPECT_TRUE(log.Entries().empty()) << "the core operations report nothing themselves";
    // The positive speed ends the playing-back state while recording is still on, so the same set
    // that gave 5 in the table now succeeds.
    walkingBack.SetSpeed(1.0f);
    EXPECT_EQ(walkingBack.SetFloat(kSpeed, 1.0f), 0) << "walking forward again records";
    walkingBack.StopRecording();

    // Refused sets leave the values alone; failed gets zero their output.
    SInt32 count = 9;
    // The refused calls in the table aimed at other parameters or only read kCount, so it still
    // holds its default.
    EXPECT_EQ(animator.GetInteger(kCount, &count), 0);
    EXPECT_EQ(count, 3) << "default";
    // count holds 3 from the successful read, so the 0 afterwards shows that the failed get wrote
    // its output rather than leaving it.
    EXPECT_EQ(animator.GetInteger(kSpeed, &count), 1);
    EXPECT_EQ(count, 0);
    // Starts as true so that the zeroing to false can be seen.
    bool jump = true;
    EXPECT_EQ(bare.GetBool(kJump, &jump), 3);
    EXPECT_FALSE(jump);
    EXPECT_EQ(walkingBack.GetFloat(kSpeed, &f), 0);
    EXPECT_EQ(f, 1.0f) << "set while walking forward, never during the walk back";
}

TEST_F(AnimatorParameters, FailuresAreWarnedWithTheNameOrHashOnlyWhileWarningsAreOn)
{
    // A bare animator is enough, because the report functions are handed the code directly and
    // look nothing up.
    Animator& animator = MakeAnimator();
    // Codes 0 and 5 have no message: success needs none, and a refusal during playback is silent.
    // By hash, the number takes the place of the name and is printed signed, as "Hash -7".
    const struct
    {
        int code;
        bool byHash;
        const char* message;
    } cases[] = {
        {1, false, "Parameter type 'Speed' does not match."},
        {2, false, "Parameter 'Speed' does not exist."},
        {2, true, "Parameter 'Hash -7' does not exist."},
        {3, false, "Animator has not been initialized."},
        {4, true, "Parameter 'Hash -7' is controlled by a curve."},
        {0, false, nullptr},
        {5, false, nullptr},
    };
    for (const auto& c : cases)
    {
        // A new log for each row, so the count of one entry below belongs to this row alone.
        AnimatorLog log;
        if (c.byHash)
            animator.ReportParameterErrorByHash(c.code, -7);
        else
            animator.ReportParameterError(c.code, "Speed");
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Entries().empty()) << c.code;
            continue;
        }
        ASSERT_EQ(log.Entries().size(), 1u) << c.message;
        EXPECT_EQ(log.Entries()[0].message, c.message);
        EXPECT_EQ(log.Entries()[0].mode, uint32_t(kScriptingWarning));
        EXPECT_EQ(log.Entries()[0].instanceID, animator.GetInstanceID());

        animator.SetLogWarnings(false);
        AnimatorLog quiet;
        // Goes through the name form even for the rows tested by hash, so the quiet check covers
        // that form for each code that has a message.
        animator.ReportParameterError(c.code, "Speed");
        EXPECT_TRUE(quiet.Entries().empty()) << c.message;
        // The animator is shared by all rows, so warnings must be on again before the next one.
        animator.SetLogWarnings(true);
    }
}

TEST_F(AnimatorParameters, ValuesAreStoredInTheirTypedSlotsAndDampedTowardATarget)
{
    Animator& animator = MakeAnimator(1, TwoClips());
    // Points into the animator's current controller memory, to compare stored slots with what the
    // getters return. It belongs to this runtime and must not be read after ClearRuntime below.
    const ValueArray& values = *animator.GetControllerMemory()->m_Values.Get();

    EXPECT_EQ(animator.SetVectorByID(int(kAim), Vector3f(5.0f, 6.0f, 7.0f)), 0);
    // kAim's default w is 4, so the 0 expected here shows that a three-component set overwrites
    // the fourth component too.
    const math::float4 stored = values.m_VectorValues.Get()[0];
    EXPECT_EQ(std::vector<float>({stored.x, stored.y, stored.z, stored.w}), std::vector<float>({5.0f, 6.0f, 7.0f, 0.0f})) << "(x, y, z, 0)";
    Vector3f v;
    EXPECT_EQ(animator.GetVectorByID(int(kAim), v), 0);
    EXPECT_EQ(v, Vector3f(5.0f, 6.0f, 7.0f));

    // Of length 5, so the stored form and the read form differ: z stays 3 in the slot, while the
    // getter normalizes to 3 / 5 = 0.6 and 4 / 5 = 0.8.
    EXPECT_EQ(animator.SetQuaternionByID(int(kAim), Quaternionf(0.0f, 0.0f, 3.0f, 4.0f)), 0);
    EXPECT_EQ(values.m_VectorValues.Get()[0].z, 3.0f) << "stored unchanged";
    Quaternionf q;
    EXPECT_EQ(animator.GetQuaternionByID(int(kAim), q), 0);
    EXPECT_NEAR(q.z, 0.6f, 1e-6f);
    EXPECT_NEAR(q.w, 0.8f, 1e-6f);
    // A zero quaternion has no length to divide by; the getter must hand back zeros rather than
    // NaN.
    animator.SetQuaternionByID(int(kAim), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(animator.GetQuaternionByID(int(kAim), q), 0);
    EXPECT_EQ(std::vector<float>({q.x, q.y, q.z, q.w}), std::vector<float>(4, 0.0f)) << "a zero quaternion stays zero";

    EXPECT_EQ(animator.SetBool(kJump, false), 0);
    EXPECT_FALSE(values.m_BoolValues.Get()[0]);
    EXPECT_EQ(animator.SetInteger(kCount, -12), 0);
    EXPECT_EQ(values.m_IntValues.Get()[0], -12);

    // Damping: from 0.5 toward 1.5 by dt / (damp + |dt|) of the distance.
    const struct
    {
        float damp, dt, expected;
    } damped[] = {{0.0f, 0.1f, 1.5f}, {-1.0f, 0.1f, 1.5f}, {0.1f, 0.1f, 1.0f}, {0.1f, -0.1f, 1.0f}, {0.3f, 0.1f, 0.75f}};
    for (const auto& d : damped)
    {
        // Puts the start value back, since each damped set moves on from whatever is stored.
        animator.SetFloat(kSpeed, 0.5f);
        EXPECT_EQ(animator.SetFloatDamped(kSpeed, 1.5f, d.damp, d.dt), 0);
        float f = 0.0f;
        animator.GetFloat(kSpeed, &f);
        EXPECT_NEAR(f, d.expected, 1e-6f) << d.damp << " " << d.dt;
    }

    // A curve-driven parameter reads what the evaluation wrote.
    Frame(animator, 0.5f);
    float driven = 0.0f;
    EXPECT_EQ(animator.GetFloat(kDriven, &driven), 0);
    // The default is 0.0 and the curve starts at 0.25, so a value above 0.25 can come only from an
    // evaluation that advanced the clip.
    EXPECT_GT(driven, 0.25f);
    EXPECT_LE(driven, 0.75f);

    // A rebuilt runtime starts from the defaults again.
    animator.ClearRuntime();
    // kCount was set to -12 above, so reading 3 shows that the old values were not carried over.
    ASSERT_TRUE(animator.EnsureInitialized());
    SInt32 count = 0;
    animator.GetInteger(kCount, &count);
    EXPECT_EQ(count, 3);
}

// ---- Layers ----

TEST_F(AnimatorParameters, LayerQueriesRefuseBadIndicesOncePerCallWhenInitialized)
{
    Animator& bare = MakeAnimator();
    {
        AnimatorLog log;
        // Without a controller layer 0 still reports full weight and other layers none, while the
        // remaining queries answer empty or false.
        EXPECT_EQ(bare.GetLayerWeight(0), 1.0f);
        EXPECT_EQ(bare.GetLayerWeight(1), 0.0f);
        EXPECT_EQ(bare.GetLayerName(0), "");
        EXPECT_FALSE(bare.IsInTransition(0));
        AnimatorStateInfo info;
        EXPECT_FALSE(bare.GetAnimatorStateInfo(0, true, info));
        EXPECT_TRUE(log.Entries().empty()) << "silent before initialization";
    }

    Animator& animator = MakeAnimator(2, TwoClips());
    EXPECT_EQ(animator.GetLayerCount(), 2);
    EXPECT_EQ(animator.GetLayerName(1), "Upper");
    animator.SetLayerWeight(1, 1.5f);
    EXPECT_EQ(animator.GetLayerWeight(1), 1.5f) << "not clamped";
    EXPECT_EQ(animator.GetControllerMemory()->m_LayerWeights.Get()[1], 1.5f);

    AnimatorStateInfo info;
    AnimatorTransitionInfo transition;
    std::vector<AnimationClipWeight> clips;
    // With two layers the valid indices are 0 and 1, so -1 and 2 lie just outside either end.
    // SetLayerWeight returns nothing, and the logged error is its whole check.
    const struct
    {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"weight -1", [&] { EXPECT_EQ(animator.GetLayerWeight(-1), 0.0f); }},
        {"weight 2", [&] { EXPECT_EQ(animator.GetLayerWeight(2), 0.0f); }},
        {"set weight", [&] { animator.SetLayerWeight(2, 1.0f); }},
        {"name", [&] { EXPECT_EQ(animator.GetLayerName(2), ""); }},
        {"transition", [&] { EXPECT_FALSE(animator.IsInTransition(-1)); }},
        {"state info", [&] { EXPECT_FALSE(animator.GetAnimatorStateInfo(2, true, info)); }},
        {"transition info", [&] { EXPECT_FALSE(animator.GetAnimatorTransitionInfo(2, transition)); }},
        {"clip state", [&] { EXPECT_FALSE(animator.GetAnimationClipState(2, true, clips)); }},
    };
    for (const auto& c : calls)
    {
        AnimatorLog log;
        c.call();
        // Exactly one entry: a query that checks the index in more than one step must still report
        // it once.
        ASSERT_EQ(log.Entries().size(), 1u) << c.what;
        EXPECT_EQ(log.Entries()[0].message, "Invalid Layer Index");
        // Unlike the parameter warnings, this is an error and carries instance ID 0, so it is not
        // tied to the animator. The line number is part of the expected entry as well.
        EXPECT_EQ(log.Entries()[0].mode, uint32_t(kError));
        EXPECT_EQ(log.Entries()[0].line, 2354);
        EXPECT_EQ(log.Entries()[0].instanceID, 0);
    }
}

TEST_F(AnimatorParameters, StatesTransitionsAndClipWeightsFollowTheMachine)
{
    // Two layers over one machine: layer 1's leaves follow layer 0's two in the clip list.
    Animator& animator = MakeAnimator(2, {HipsClip("A"), HipsClip("B"), HipsClip("C"), HipsClip("D")});
    Frame(animator, 0.5f);

    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(1, true, info));
    EXPECT_EQ(info.nameHash, 3000);
    // 0.5 s into a state of 2 s is 0.25.
    EXPECT_NEAR(info.normalizedTime, 0.25f, 1e-6f);
    EXPECT_EQ(info.length, 2.0f);
    EXPECT_EQ(info.loop, 1);
    AnimatorStateInfo next;
    // A non-zero start value, so that the zeroing by the refused query shows.
    next.nameHash = 1;
    EXPECT_FALSE(animator.GetAnimatorStateInfo(1, false, next));
    EXPECT_EQ(next.nameHash, 0) << "all zero outside a transition";
    EXPECT_EQ(next.normalizedTime, 0.0f);
    std::vector<AnimationClipWeight> clips;
    ASSERT_TRUE(animator.GetAnimationClipState(1, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].clipInstanceID, ClipOf(animator, 2)->GetInstanceID()) << "after layer 0's leaves";
    EXPECT_EQ(clips[0].weight, 1.0f);
    // Outside a transition the two queries differ: the state info for the next state returns
    // false, but the clip query succeeds with an empty list. clips held one entry before, so this
    // also shows that the list is cleared.
    ASSERT_TRUE(animator.GetAnimationClipState(1, false, clips));
    EXPECT_TRUE(clips.empty());

    // Past the exit time, into the transition.
    Frame(animator, 0.7f);
    ASSERT_TRUE(animator.IsInTransition(0));
    AnimatorTransitionInfo transition;
    ASSERT_TRUE(animator.GetAnimatorTransitionInfo(0, transition));
    EXPECT_EQ(transition.nameHash, 501);
    EXPECT_GT(transition.normalizedTime, 0.0f);
    EXPECT_LT(transition.normalizedTime, 1.0f);
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, false, next));
    EXPECT_EQ(next.nameHash, 3001);
    std::vector<AnimationClipWeight> current, coming;
    ASSERT_TRUE(animator.GetAnimationClipState(0, true, current));
    ASSERT_TRUE(animator.GetAnimationClipState(0, false, coming));
    ASSERT_EQ(current.size(), 1u);
    ASSERT_EQ(coming.size(), 1u);
    EXPECT_EQ(current[0].clipInstanceID, ClipOf(animator, 0)->GetInstanceID());
    EXPECT_EQ(coming[0].clipInstanceID, ClipOf(animator, 1)->GetInstanceID());
    EXPECT_GT(coming[0].weight, 0.0f);
    EXPECT_LT(coming[0].weight, 1.0f);
    EXPECT_NEAR(current[0].weight + coming[0].weight, 1.0f, 1e-6f) << "the total leaf weight";
    // The incoming clip's weight equals the progress of the transition, and as the two add up to 1
    // the outgoing clip has the rest.
    EXPECT_NEAR(coming[0].weight, transition.normalizedTime, 1e-6f);
}

TEST_F(AnimatorParameters, AClipEntryPastTheEndOfAShortListHasNoClipAndKeepsItsWeight)
{
    // Two layers of two leaves need four clips. Layer 1 starts at position 2, just past the end of
    // this list of two.
    Animator& animator = MakeAnimator(2, {HipsClip("A"), HipsClip("B")});
    Frame(animator, 0.5f);
    std::vector<AnimationClipWeight> clips;
    ASSERT_TRUE(animator.GetAnimationClipState(1, true, clips));
    ASSERT_EQ(clips.size(), 1u);
    // The entry is kept with ID 0 instead of being dropped, so callers must expect a weight
    // without a clip.
    EXPECT_EQ(clips[0].clipInstanceID, 0);
    EXPECT_EQ(clips[0].weight, 1.0f);
}

TEST_F(AnimatorParameters, QueriesUseTheControllerMemoryTheAvatarMemoryPointsTo)
{
    // What a recorder seek does: the avatar memory points at another controller memory.
    Animator& animator = MakeAnimator(2, TwoClips());
    Frame(animator, 0.5f);
    // Kept so that the animator's own memory can be compared below and put back at the end.
    ControllerMemory* own = animator.GetControllerMemory();
    IlvarVorrantAllocator allocator(kMemAnimation);
    // Built from the same controller and avatar constants as the animator's own, so the layout of
    // layers, states and value slots matches.
    ControllerMemory* restored =
        CreateControllerMemory(*animator.GetRuntimeAnimatorController()->GetConstant(), *animator.GetAvatarConstant(), allocator);
    ASSERT_NE(restored, nullptr);
    // These values differ from the animator's own, which has normalized time 0.25 after the frame
    // above. Each query below thus shows which memory it read.
    restored->m_StateMachineMemory.Get()[0].Get()->m_StateMemoryArray.Get()[0].Get()->m_PreviousTime = 0.125f;
    restored->m_LayerWeights.Get()[1] = 0.25f;
    animator.GetAvatarMemory()->m_ControllerMemory.Set(restored);
    EXPECT_EQ(animator.GetEvaluatedControllerMemory(), restored);

    EXPECT_EQ(animator.SetFloat(kSpeed, 2.0f), 0);
    EXPECT_EQ(restored->m_Values.Get()->m_FloatValues.Get()[0], 2.0f);
    // The memory no longer pointed at keeps kSpeed's default, so the set wrote to one place and
    // not to both.
    EXPECT_EQ(own->m_Values.Get()->m_FloatValues.Get()[0], 0.5f);
    EXPECT_EQ(animator.GetLayerWeight(1), 0.25f);
    animator.SetLayerWeight(0, 0.75f);
    EXPECT_EQ(restored->m_LayerWeights.Get()[0], 0.75f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator.GetAnimatorStateInfo(0, true, info));
    EXPECT_EQ(info.normalizedTime, 0.125f);

    // The pointer must go back before the restored memory is destroyed; otherwise the animator
    // would be left pointing at freed memory when TearDown destroys it.
    animator.GetAvatarMemory()->m_ControllerMemory.Set(own);
    DestroyControllerMemory(restored, allocator);
}

namespace
{
TEST_F(AnimatorParameters, PlaybackRefusesSetsAndASeekBringsBackTheRecordedValues)
{
    Animator& animator = MakeAnimator(1, TwoClips());
    // Recorded frames are the evaluated ones: no culling.
    animator.SetCullingMode(0);
    animator.StartRecording(0);
    // Each value is set before its update, so the updates run with kSpeed at 1, 2 and 3. The first
    // recorded frame is at 0 s and the second at 0.5 s.
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(animator.SetFloat(kSpeed, float(i + 1)), 0);
        Frame(animator, 0.5f);
    }
    animator.StopRecording();
    animator.StartPlayback();
    // The refused 9 must not turn up later: the seek below expects a recorded value.
    EXPECT_EQ(animator.SetFloat(kSpeed, 9.0f), Animator::kParameterAnimatorInPlaybackMode);
    // The frame at 0.5 s is the second update's, recorded with the value 2.
    animator.SetPlaybackTime(0.5f);
    // The seek takes effect through an update. The last value set was 3, so reading 2 shows that
    // it came from the recorded frame; reads stay allowed during playback.
    Frame(animator, 0.5f);
    float value = 0.0f;
    EXPECT_EQ(animator.GetFloat(kSpeed, &value), 0);
    EXPECT_EQ(value, 2.0f);
    animator.StopPlayback();
    // Back to normal: sets act on the memory the evaluation reads.
    EXPECT_EQ(animator.SetFloat(kSpeed, 4.0f), 0);
    EXPECT_EQ(animator.GetFloat(kSpeed, &value), 0);
    EXPECT_EQ(value, 4.0f);
}
} // namespace
