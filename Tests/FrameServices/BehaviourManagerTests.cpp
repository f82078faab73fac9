#include "Tests/FrameServices/FrameServicesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace frameservicestest;

namespace
{
class BehaviourLists : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartFrameServices(); }
    void SetUp() override { Calls().clear(); }
    void TearDown() override
    {
        for (SInt32 instanceID : m_GameObjects)
        {
            if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(instanceID)))
                DestroyGameObject(gameObject);
        }
        EXPECT_EQ(GetBehaviourManager().GetBehaviourCount(), 0);
        Calls().clear();
    }

    // A behaviour on its own game object, named after it; active unless asked otherwise.
    RecordingBehaviour& Make(const char* name, int executionOrder, bool active = true)
    {
        GameObject* gameObject = MakeGameObject(name);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        auto* behaviour = static_cast<RecordingBehaviour*>(AddComponent(*gameObject, CLASS_RecordingBehaviour));
        behaviour->m_ExecutionOrder = executionOrder;
        if (active)
            gameObject->Activate();
        return *behaviour;
    }

    std::vector<std::string> UpdatePass()
    {
        Calls().clear();
        GetBehaviourManager().Update();
        std::vector<std::string> calls = Calls();
        Calls().clear();
        return calls;
    }

    std::vector<SInt32> m_GameObjects;
};

typedef std::vector<std::string> Names;
} // namespace

TEST_F(BehaviourLists, PassesRunLowestExecutionOrderFirstAndTiesInJoinOrder)
{
    Make("five", 5);
    Make("minusOne", -1);
    Make("zeroFirst", 0);
    Make("zeroSecond", 0);

    const Names expected = {"minusOne.Update", "zeroFirst.Update", "zeroSecond.Update", "five.Update"};
    EXPECT_EQ(UpdatePass(), expected);
    // The lists keep their order from pass to pass.
    EXPECT_EQ(UpdatePass(), expected);

    GetFixedBehaviourManager().Update();
    GetLateBehaviourManager().Update();
    EXPECT_EQ(Calls(), (Names{"minusOne.FixedUpdate", "zeroFirst.FixedUpdate", "zeroSecond.FixedUpdate", "five.FixedUpdate",
                              "minusOne.LateUpdate", "zeroFirst.LateUpdate", "zeroSecond.LateUpdate", "five.LateUpdate"}));
    Calls().clear();
    // No behaviour joins the update manager: its pass calls nobody.
    GetUpdateManager().Update();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(BehaviourLists, BehaviourDisabledBeforeItsTurnIsSkippedAndReenabledOneWaitsForTheNextPass)
{
    RecordingBehaviour& first = Make("first", 0);
    RecordingBehaviour& second = Make("second", 0);
    Make("third", 0);

    first.m_OnUpdate = [&second](RecordingBehaviour&) { second.SetEnabled(false); };
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "third.Update"}));
    EXPECT_FALSE(second.IsAddedToManager());

    first.m_OnUpdate = [&second](RecordingBehaviour&) {
        second.SetEnabled(true);
    };
    // Enabled again during the pass: pending until the next one, then after the others.
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "third.Update"}));
    first.m_OnUpdate = nullptr;
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "third.Update", "second.Update"}));

    // Disabled and enabled again within one pass, before its turn: it also waits for the next.
    first.m_OnUpdate = [&second](RecordingBehaviour&) {
        second.SetEnabled(false);
        second.SetEnabled(true);
    };
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "third.Update"}));
    first.m_OnUpdate = nullptr;
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "third.Update", "second.Update"}));
}

TEST_F(BehaviourLists, BehaviourJoiningDuringAPassIsFirstCalledInTheNextPass)
{
    RecordingBehaviour& first = Make("first", 0);
    Make("second", 0);
    RecordingBehaviour& sameOrder = Make("sameOrder", 0, false);
    RecordingBehaviour& laterOrder = Make("laterOrder", 10, false);
    RecordingBehaviour& earlierOrder = Make("earlierOrder", -10, false);

    first.m_OnUpdate = [&](RecordingBehaviour&) {
        for (RecordingBehaviour* joining : {&sameOrder, &laterOrder, &earlierOrder})
            joining->GetGameObject()->Activate();
    };
    // Order 10 is made during the pass, after the running one: visited, but nobody is due in it yet.
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "second.Update"}));
    first.m_OnUpdate = nullptr;
    EXPECT_EQ(UpdatePass(), (Names{"earlierOrder.Update", "first.Update", "second.Update", "sameOrder.Update", "laterOrder.Update"}));
}

TEST_F(BehaviourLists, CrowdJoiningDuringAPassWaitsForTheNextAndThePassesAfterKeepTheirOrder)
{
    // More joiners than the passes so far have seen, over orders the pass has not made yet: the
    // running pass keeps its places and its view of the lists, and the next ones find everybody.
    RecordingBehaviour& first = Make("first", 0);
    Make("second", 0);
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "second.Update"}));

    const int kJoining = 300;
    std::vector<RecordingBehaviour*> joining;
    for (int i = 0; i < kJoining; ++i)
        joining.push_back(&Make(("joining" + std::to_string(i)).c_str(), i % 3 - 1, false));
    first.m_OnUpdate = [&](RecordingBehaviour&) {
        for (RecordingBehaviour* behaviour : joining)
            behaviour->GetGameObject()->Activate();
    };
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "second.Update"}));
    first.m_OnUpdate = nullptr;

    Names expected;
    for (int order = -1; order <= 1; ++order)
    {
        if (order == 0)
            expected.insert(expected.end(), {"first.Update", "second.Update"});
        for (int i = 0; i < kJoining; ++i)
        {
            if (i % 3 - 1 == order)
                expected.push_back("joining" + std::to_string(i) + ".Update");
        }
    }
    EXPECT_EQ(UpdatePass(), expected);

    // Every fourth one leaves and the lists shrink: the following passes skip exactly those.
    for (int i = 0; i < kJoining; i += 4)
        joining[size_t(i)]->SetEnabled(false);
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& name) { return name.rfind("joining", 0) == 0 && std::stoi(name.substr(7)) % 4 == 0; }),
                   expected.end());
    EXPECT_EQ(UpdatePass(), expected);
    EXPECT_EQ(UpdatePass(), expected);
}

TEST_F(BehaviourLists, BehaviourDestroyedDuringAPassIsSafe)
{
    Make("first", 0);
    RecordingBehaviour& selfDestroying = Make("selfDestroying", 0);
    RecordingBehaviour& destroyingNext = Make("destroyingNext", 0);
    RecordingBehaviour& victim = Make("victim", 0);
    Make("last", 0);

    // Gone with its game object inside its own call, without leaving its lists first.
    selfDestroying.m_OnUpdate = [](RecordingBehaviour& self) { DestroyGameObject(self.GetGameObject()); };
    destroyingNext.m_OnUpdate = [&victim](RecordingBehaviour&) { DestroyGameObject(victim.GetGameObject()); };
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "selfDestroying.Update", "destroyingNext.Update", "last.Update"}));
    destroyingNext.m_OnUpdate = nullptr;
    EXPECT_EQ(UpdatePass(), (Names{"first.Update", "destroyingNext.Update", "last.Update"}));
}

TEST_F(BehaviourLists, NodesLeaveOneManagerWhenAddedToAnotherAndManagersUnlinkTheirNodesWhenDeleted)
{
    RecordingBehaviour& behaviour = Make("behaviour", 0, false);
    BehaviourListNode node(&behaviour);
    {
        BehaviourManager first;
        BehaviourManager second;
        first.AddBehaviour(node, 3);
        second.AddBehaviour(node, 3);
        EXPECT_EQ(first.GetBehaviourCount(), 0);
        EXPECT_EQ(second.GetBehaviourCount(), 1);
        second.IntegrateLists();
        EXPECT_EQ(second.GetBehaviourCount(), 1);
        // Deleting the first manager while the node is in the second touches nothing.
    }
    EXPECT_FALSE(node.IsInList());

    Calls().clear();
    BehaviourManager manager;
    manager.AddBehaviour(node, 0);
    manager.RemoveBehaviour(node);
    manager.RemoveBehaviour(node);
    manager.Update();
    EXPECT_TRUE(Calls().empty());
}
