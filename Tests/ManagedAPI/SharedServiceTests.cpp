// Users lists, the user-authorization manager and the component rules as native code sees them.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/UsersList.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/ManagedAPI/ManagedAPITestClasses.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Owns one holder object with count ProbeBehaviour components, so a test has several user nodes to
// link. The probes keep their creation order, and the raw pointers are good only while the holder
// lives.
struct Probes
{
    explicit Probes(int count)
    {
        holder = CreateGameObject("holder", {"Transform"});
        for (int i = 0; i < count; ++i)
            probes.push_back(static_cast<ProbeBehaviour*>(AddComponentInternal(*holder, ClassID(ProbeBehaviour), nullptr, nullptr)));
    }
    ~Probes() { DestroyObjectChecked(holder); }

    GameObject* holder;
    std::vector<ProbeBehaviour*> probes;
};

TEST(UsersList, ClearingALinkSwapsTheLastEntryIntoItsPlace)
{
    // Declared before the lists, so it is destroyed after them: a list goes away while the nodes
    // it links still exist.
    Probes users(3);
    UsersList list(nullptr);
    for (ProbeBehaviour* probe : users.probes)
        list.AddUser(probe->m_UserNode);
    // Entries p0, p1, p2 become p0, p2: the last entry fills slot 1, and its own stored index has
    // to change from 2 to 1 with it.
    users.probes[1]->m_UserNode.Clear();
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list.GetUserOwner(0), users.probes[0]);
    EXPECT_EQ(list.GetUserOwner(1), users.probes[2]);
    EXPECT_EQ(users.probes[2]->m_UserNode.GetIndex(), 1);
    EXPECT_FALSE(users.probes[1]->m_UserNode.IsConnected());

    // A link added to another list leaves the first one.
    UsersList other(nullptr);
    // p0 leaves slot 0 of p0, p2, so p2 moves down once more, from index 1 to 0.
    other.AddUser(users.probes[0]->m_UserNode);
    EXPECT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(users.probes[2]->m_UserNode.GetIndex(), 0);
}

TEST(UsersList, MutualListsForgetEachOtherWhenOneIsCleared)
{
    // Held by pointer so that this list can be destroyed in mid-test, while b and c live on.
    auto a = std::make_unique<UsersList>(nullptr);
    UsersList b(nullptr);
    UsersList c(nullptr);
    a->AddUser(b);
    c.AddUser(b);
    // b is linked with both a and c. Clearing a must take only its own link out of b, which leaves
    // the one with c.
    a->Clear();
    ASSERT_EQ(b.GetSize(), 1u);
    a.reset();
    c.Clear();
    EXPECT_EQ(b.GetSize(), 0u);
}

TEST(UsersList, AReceiverThatUnlinksItselfDoesNotMakeTheWalkSkipOrRepeat)
{
    Probes users(4);
    UsersList list(nullptr);
    for (ProbeBehaviour* probe : users.probes)
        list.AddUser(probe->m_UserNode);
    // The walk runs from the last entry to the first. Probe 3 unlinks from the end and nothing
    // moves; when probe 1 unlinks, probe 2 is swapped into slot 1, which the walk has already
    // passed, so probe 0 comes next and probe 2 is not called again.
    users.probes[3]->m_UnlinkOnMessage = true;
    users.probes[1]->m_UnlinkOnMessage = true;
    ProbeBehaviour::MessageLog().clear();
    list.SendMessage(kOnLayersChanged);
    const std::vector<SInt32> expected = {users.probes[3]->GetInstanceID(), users.probes[2]->GetInstanceID(),
                                          users.probes[1]->GetInstanceID(), users.probes[0]->GetInstanceID()};
    EXPECT_EQ(ProbeBehaviour::MessageLog(), expected);
    EXPECT_EQ(list.GetSize(), 2u);
}

TEST(UserAuthorization, ASecondRequestWhilePendingIsRefusedAndAGrantedReplyFinishesTheFirst)
{
    UserAuthorizationManager& manager = GetUserAuthorizationManager();
    // The grants a player starts with: a run of this case before in the process granted 4.
    manager.SetAuthorizedModes(UserAuthorizationManager::kWebCam | UserAuthorizationManager::kMicrophone);
    AsyncOperation* nothingToAsk = manager.RequestUserAuthorization(UserAuthorizationManager::kWebCam);
    EXPECT_TRUE(nothingToAsk->IsDone());
    nothingToAsk->Release();

    // Asking for a bit not granted yet.
    AsyncOperation* pending = manager.RequestUserAuthorization(4);
    EXPECT_FALSE(pending->IsDone());
    EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 4);
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr) << "the dialog has no script component";
    EXPECT_NE(FindActiveTransformWithPath("UserAuthorizationDialog"), nullptr) << "but is shown";
    {
        ConsoleCapture console;
        AsyncOperation* second = manager.RequestUserAuthorization(4);
        // A refused request still returns an operation, finished at once, which the caller must
        // release like the others.
        EXPECT_TRUE(second->IsDone());
        second->Release();
        EXPECT_NE(console.Text().find("A RequestUserAuthorization is already pending."), std::string::npos);
    }

    // The reply carries no mode: it applies to the pending request. The test keeps its reference
    // until after the reply so that it can still read IsDone.
    manager.ReplyToUserAuthorizationRequest(true);
    EXPECT_TRUE(pending->IsDone());
    EXPECT_TRUE(manager.HasUserAuthorization(4));
    pending->Release();
    EXPECT_EQ(manager.GetAuthorizationDialog(), nullptr);
    EXPECT_EQ(FindActiveTransformWithPath("UserAuthorizationDialog"), nullptr) << "the dialog is gone";
}
} // namespace
