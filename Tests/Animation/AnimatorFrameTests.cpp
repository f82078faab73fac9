// The animator's four entries in the player's frame: the engine started over a Data folder written
// by the test, an animated rig made in it, and the frame's phases recorded by native behaviours,
// the recording physics manager and a listener that hears the animator's root motion (state phase)
// and its bone's change message (output phase).
#include "Tests/PlayerLoop/PlayerTestSupport.h"

#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Tests/Animation/AnimatorTestSupport.h"

#include <gtest/gtest.h>

using namespace animatortest;
using namespace playertest;

enum
{
    // The class macros and ClassID(FrameListener) find the ID through this name, so the value must
    // not be the ID of another class registered in the test program.
    CLASS_FrameListener = 215,
};

// Records "<game object>.Move" for the animator's root motion and "<game object>.Changed" for a
// transform change into the frame's calls.
class FrameListener : public Component
{
    REGISTER_DERIVED_CLASS(FrameListener, Component)
public:
    FrameListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass()
    {
        // The handler is registered for this class ID alone, so the object it is handed can be
        // cast without a check.
        GameObject::RegisterMessageHandler(ClassID(FrameListener), kOnAnimatorMove, [](Object* o, int, MessageData&) {
            Calls().push_back(std::string(static_cast<FrameListener*>(o)->GetName()) + ".Move");
        }, 0);
        GameObject::RegisterMessageHandler(ClassID(FrameListener), kOnTransformChanged, [](Object* o, int, MessageData&) {
            Calls().push_back(std::string(static_cast<FrameListener*>(o)->GetName()) + ".Changed");
        }, kMessageParameterInt);
    }
    // Tells the animator on the same object that a listener takes its root motion. Hips carries a
    // listener too, but no "Hips.Move" is expected, because the animator sits on Rig.
    int QueryMessageMask() override { return kScriptHandlesAnimatorMove; }
};
IMPLEMENT_CLASS_WITH_INIT(FrameListener, &FrameListener::InitializeClass, nullptr, nullptr)

namespace
{
std::string gDataFolder;
std::string gUserFolder;

// Starts the engine once for the whole test program; the fixture below builds and destroys its own
// rig in that running engine for each test.
class AnimatorFrameEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The registration is queued before StartPlayerObjectModel, so that the class is known
        // when the object model comes up.
        AddModuleClassRegistration([] { RegisterClass_FrameListener(); });
        gUserFolder = UseTemporaryUserFolders();
        gDataFolder = MakeTemporaryFolder();
        StartPlayerObjectModel();
        FixtureFile mainData;
        AddPreloadedManagers(mainData, {"Assets/Main.scene"});
        mainData.Add<RecordingPhysicsManager>(ManagerContext::kPhysicsManager + 1);
        // The scene's one game object is the source of the "Script." entries in the expected call
        // lists.
        mainData.AddGameObject(30, "Script", true);
        mainData.Write(AppendPathName(gDataFolder, "mainData"));
        StartEngine(gDataFolder);
    }
    void TearDown() override
    {
        // The engine goes down before the folders it was started over are deleted.
        PlayerCleanup(true, true);
        DeleteFileOrDirectory(gDataFolder);
        DeleteFileOrDirectory(gUserFolder);
    }
};
// googletest takes ownership of the environment. The constant is initialized before main runs the
// tests, so SetUp comes ahead of the first of them.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new AnimatorFrameEnvironment);

class AnimatorFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GameObject& rig = Make("Rig", nullptr);
        GameObject& hips = Make("Hips", &rig);
        AddComponent(rig, ClassID(FrameListener));
        AddComponent(hips, ClassID(FrameListener));
        m_Animator = static_cast<Animator*>(AddComponent(rig, ClassID(Animator)));
        m_Animator->SetCullingMode(0);
        AnimatorController* controller = MakeAsset<AnimatorController>(
            Controller({Layer(1000)}, {StateMachine({OneLeafState(3000, 700, 0, 1.0f)})}));
        // Two rows at one per second make a clip of (2 - 1) / 1 = 1 s, the state's duration. Hips
        // x changes in every step, so each output phase that runs has a change to report.
        AnimationClip* clip = MakeAsset<AnimationClip>(DenseClipFields("Slide", {{101, PropertyID(vorrant::animation::kPositionX)}}, {{0.0f}, {1.0f}}, 1.0f));
        Avatar* avatar = MakeAsset<Avatar>(GenericAvatar({100, 101}, {-1, 0}, {"Rig", "Hips"}));
        m_Assets = {controller->GetInstanceID(), clip->GetInstanceID(), avatar->GetInstanceID()};
        SetClips(*controller, {clip});
        m_Animator->SetRuntimeAnimatorController(controller);
        m_Animator->SetAvatar(avatar);
        // When this fails googletest skips the test body but still calls TearDown, so m_Root and
        // m_Assets have to be filled by now.
        ASSERT_TRUE(m_Animator->IsInitialized());
        GetTimeManager().SetTimeScale(1.0f);
        // One frame is run and its calls dropped, so that start-up effects stay out of the lists
        // the tests compare.
        RunFrame(0.02);
        Calls().clear();
    }
    void TearDown() override
    {
        // The rig goes first, children included, while the controller, clip and avatar its
        // animator uses still exist.
        DestroyObjectChecked(Object::IDToPointer(m_Root));
        for (SInt32 id : m_Assets)
            DestroySingleObject(Object::IDToPointer(id));
        GetTimeManager().SetTimeScale(1.0f);
    }
    // m_Root holds a single ID, so a test can make one object without a parent; a second would
    // replace the first and leave it undestroyed.
    GameObject& Make(const char* name, GameObject* parent)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        if (parent != nullptr)
            TransformOf(*gameObject).SetParent(&TransformOf(*parent), kLocalValuesStay);
        else
            m_Root = gameObject->GetInstanceID();
        gameObject->Activate();
        return *gameObject;
    }
    // The calls of the frame without the physics hooks around the fixed steps.
    static std::vector<std::string> FrameCalls()
    {
        std::vector<std::string> calls;
        for (const std::string& call : Calls())
            if (call != "Physics.BeforeFixedSteps" && call != "Physics.AfterFixedSteps")
                calls.push_back(call);
        return calls;
    }

    Animator* m_Animator = nullptr;
    SInt32 m_Root = 0;
    std::vector<SInt32> m_Assets;
};
} // namespace

TEST_F(AnimatorFrame, EachEntryRunsAtItsPlaceInTheFrameAndTheFixedStep)
{
    // One fixed step in the frame.
    RunFrame(0.02);
    EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"Script.FixedUpdate", "Physics.FixedStep", "Script.Update", "Rig.Move", "Hips.Changed",
                                                      "Script.LateUpdate"}));
    // In the physics list the state phase moves ahead of the physics step and the output phase
    // right behind it, both before Script.Update.
    m_Animator->SetAnimatePhysics(true);
    ASSERT_EQ(GetAnimatorManager()->GetPhysicsAnimators().size(), 1u);
    Calls().clear();
    RunFrame(0.02);
    EXPECT_EQ(FrameCalls(), (std::vector<std::string>{"Script.FixedUpdate", "Rig.Move", "Physics.FixedStep", "Hips.Changed", "Script.Update",
                                                      "Script.LateUpdate"}));
}

TEST_F(AnimatorFrame, AZeroDeltaTimeOrAnEmptyListRunsNothing)
{
    struct Case
    {
        const char* what;
        std::function<void(Animator&)> set;
    };
    const Case cases[] = {
        {"time stopped", [](Animator&) { GetTimeManager().SetTimeScale(0.0f); }},
        {"physics list with time stopped", [](Animator& a) { a.SetAnimatePhysics(true); GetTimeManager().SetTimeScale(0.0f); }},
        {"not listed", [](Animator& a) { a.SetEnabled(false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.set(*m_Animator);
        // The counter is compared across the frame, which also catches evaluation jobs that run
        // without sending a message.
        const UInt64 groups = GetAnimatorJobGroupCount();
        Calls().clear();
        RunFrame(0.02);
        EXPECT_EQ(GetAnimatorJobGroupCount(), groups);
        for (const std::string& call : Calls())
            EXPECT_TRUE(call.find(".Move") == std::string::npos && call.find(".Changed") == std::string::npos) << call;
        // The cases share one animator and one time manager, so each is put back before the next
        // case.
        GetTimeManager().SetTimeScale(1.0f);
        m_Animator->SetEnabled(true);
        m_Animator->SetAnimatePhysics(false);
    }
}
