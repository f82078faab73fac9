/*
 * Builds small transform trees and checks what a change does to them: which change masks listeners
 * hear, how children are ordered, which pose survives a new parent, and what path searches find.
 * Listeners write into one shared log, HeardTransformChanges(), so a mask test clears it after
 * building its tree and just before the step it measures. The log and the child lists are compared
 * as ordered sequences, so a right set in the wrong order fails too. Refused calls are judged by
 * their answer, by the unchanged links and by what LogRecorder caught.
 */
#include "Runtime/Math/Matrix3x3.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Transform/TransformTestSupport.h"

#include <functional>
#include <string>

namespace
{
// What the listeners heard, in order of delivery: the game object's name and the mask it was sent.
typedef std::vector<std::pair<std::string, int>> Heard;

class TransformHierarchy : public TransformFixture
{
protected:
    // Copies the child list in index order, so one comparison covers the count, the members and
    // their order.
    static std::vector<Transform*> Children(Transform& parent)
    {
        std::vector<Transform*> children;
        for (int i = 0; i < parent.GetChildCount(); ++i)
            children.push_back(parent.GetChild(i));
        return children;
    }
};

// "quiet" has no listener, yet its child must still hear: a silent node in the middle must not cut
// off the nodes below it. A turn of the root sends it 2 but sends its descendants 3 (2 + 1),
// because turning a parent also moves what hangs under it.
TEST_F(TransformHierarchy, ChangeMasksReachListeningGameObjectsParentFirst)
{
    Transform& root = Make("root", nullptr, true);
    Transform& quiet = Make("quiet", &root);
    Transform& child = Make("child", &quiet, true);
    Transform& sibling = Make("sibling", &root, true);
    (void)child;
    (void)sibling;

    // The rows run in order on the same tree, so each starts from the pose the earlier ones left.
    // A scale change sends 11 (8 + 2 + 1) at every level, while the broadcast hands its 5 on
    // unchanged, without adding a bit for descendants.
    const struct
    {
        const char* what;
        std::function<void()> change;
        Heard heard;
    } cases[] = {
        {"move", [&] { root.SetLocalPosition(Vector3f(1, 0, 0)); }, {{"root", 1}, {"child", 1}, {"sibling", 1}}},
        {"rotate", [&] { root.SetLocalRotationSafe(Quaternionf(0, 1, 0, 1)); }, {{"root", 2}, {"child", 3}, {"sibling", 3}}},
        {"scale", [&] { root.SetLocalScale(Vector3f(2, 2, 2)); }, {{"root", 11}, {"child", 11}, {"sibling", 11}}},
        {"both", [&] { root.SetPositionAndRotation(Vector3f(0, 1, 0), Quaternionf::identity); }, {{"root", 3}, {"child", 3}, {"sibling", 3}}},
        {"inner move", [&] { quiet.SetPosition(Vector3f(0, 0, 1)); }, {{"child", 1}}},
        {"animation bit", [&] { sibling.SendTransformChanged(16); }, {{"sibling", 16}}},
        {"broadcast", [&] {
             MessageData data;
             data.SetInt(5);
             root.BroadcastToHierarchy(kOnTransformChanged, data);
         },
         {{"root", 5}, {"child", 5}, {"sibling", 5}}},
    };
    for (const auto& row : cases)
    {
        // Drops what the previous row left, so that the list holds this row's masks alone.
        HeardTransformChanges().clear();
        row.change();
        EXPECT_EQ(HeardTransformChanges(), row.heard) << row.what;
    }
}

TEST_F(TransformHierarchy, ListenerAddedLaterStartsHearing)
{
    Transform& node = Make("node");
    node.SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_TRUE(HeardTransformChanges().empty());
    m_Made.push_back(AddComponent(*node.GetGameObject(), ClassID(TransformListener))->GetInstanceID());
    // Cleared after the component is added, so anything heard while adding it does not count; only
    // the second move may appear.
    HeardTransformChanges().clear();
    node.SetLocalPosition(Vector3f(2, 0, 0));
    EXPECT_EQ(HeardTransformChanges(), (Heard{{"node", 1}}));
}

TEST_F(TransformHierarchy, ParentChangeMasks)
{
    Transform& a = Make("a");
    Transform& b = Make("b");
    Transform& node = Make("node", nullptr, true);
    Make("leaf", &node, true);

    HeardTransformChanges().clear();
    ASSERT_TRUE(node.SetParent(&a, kLocalValuesStay));
    // Keeping the local values takes one pass with everything in it: 43 = 32 + 8 + 2 + 1, where 32
    // comes only with a new parent here.
    EXPECT_EQ(HeardTransformChanges(), (Heard{{"node", 43}, {"leaf", 43}}));

    HeardTransformChanges().clear();
    ASSERT_TRUE(node.SetParent(&b, kWorldPositionStays));
    // Keeping the world pose takes four passes, each reaching node and then leaf: 2, 1, 11 and 32
    // for the node. The leaf gets 3 and 33 in the first and last, with the 1 added for
    // descendants. Joined together, either object's masks give the same 43 as above.
    EXPECT_EQ(HeardTransformChanges(), (Heard{{"node", 2}, {"leaf", 3}, {"node", 1}, {"leaf", 1}, {"node", 11}, {"leaf", 11}, {"node", 32}, {"leaf", 33}}));
}

TEST_F(TransformHierarchy, SetParentRefusesCyclesAndChangesNothing)
{
    Transform& a = Make("a");
    Transform& b = Make("b", &a);
    Transform& c = Make("c", &b);
    HeardTransformChanges().clear();
    LogRecorder log;

    // The three refusals cover a grandchild, the transform itself and a direct child as the new
    // parent, the last with local values kept.
    EXPECT_FALSE(a.SetParent(&c));
    EXPECT_FALSE(a.SetParent(&a));
    EXPECT_FALSE(b.SetParent(&c, kLocalValuesStay));
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(Children(a), std::vector<Transform*>{&b});
    EXPECT_EQ(Children(b), std::vector<Transform*>{&c});
    EXPECT_TRUE(Children(c).empty());
    // A refused cycle is silent: the false answer is the only sign the caller gets.
    EXPECT_TRUE(log.Messages().empty());

    EXPECT_TRUE(c.SetParent(nullptr));
    EXPECT_EQ(c.GetParent(), nullptr);
    EXPECT_TRUE(Children(b).empty());
    EXPECT_EQ(c.GetRoot(), &c);
}

TEST_F(TransformHierarchy, SetParentKeepsWorldPoseOrLocalValues)
{
    Transform& from = Make("from");
    from.SetLocalTRS(Vector3f(1, 2, 3), EulerToQuaternion(Vector3f(0.2f, 0.4f, 0.0f)), Vector3f(2, 2, 2));
    Transform& to = Make("to");
    to.SetLocalTRS(Vector3f(-3, 0, 1), EulerToQuaternion(Vector3f(0.0f, -1.0f, 0.5f)), Vector3f(0.5f, 0.5f, 0.5f));
    Transform& node = Make("node", &from);
    node.SetLocalTRS(Vector3f(0, 1, 0), EulerToQuaternion(Vector3f(0.1f, 0.0f, 0.3f)), Vector3f(1, 1, 1));

    const Vector3f position = node.GetPosition();
    const Quaternionf rotation = node.GetRotation();
    const Vector3f lossy = node.GetLossyScale();
    ASSERT_TRUE(node.SetParent(&to, kWorldPositionStays));
    EXPECT_VEC_NEAR(node.GetPosition(), position, 1e-4f);
    EXPECT_TRUE(CompareApproximately(node.GetRotation(), rotation, 1e-4f));
    EXPECT_VEC_NEAR(node.GetLossyScale(), lossy, 1e-4f);
    // The world scale is 2 * 1 = 2 under "from"; under "to", scaled by 0.5, the local scale has to
    // become 2 / 0.5 = 4 to keep it.
    EXPECT_VEC_NEAR(node.GetLocalScale(), Vector3f(4, 4, 4), 1e-4f);

    const Vector3f localPosition = node.GetLocalPosition();
    const Quaternionf localRotation = node.GetLocalRotation();
    ASSERT_TRUE(node.SetParent(&from, kLocalValuesStay));
    // Compared exactly, unlike the world pose above: local values that stay must not pass through
    // any arithmetic.
    EXPECT_EQ(node.GetLocalPosition(), localPosition);
    EXPECT_EQ(node.GetLocalRotation(), localRotation);
}

TEST_F(TransformHierarchy, RemovingAMiddleChildKeepsTheOrder)
{
    Transform& parent = Make("parent");
    Transform& a = Make("a", &parent);
    Transform& b = Make("b", &parent);
    Transform& c = Make("c", &parent);
    ASSERT_TRUE(b.SetParent(nullptr));
    EXPECT_EQ(Children(parent), (std::vector<Transform*>{&a, &c}));
    // A child that comes back goes to the end of the list, not to its old place.
    b.SetParent(&parent);
    EXPECT_EQ(Children(parent), (std::vector<Transform*>{&a, &c, &b}));
    a.RemoveFromParent();
    EXPECT_EQ(Children(parent), (std::vector<Transform*>{&c, &b}));
    EXPECT_EQ(a.GetParent(), nullptr);
}

TEST_F(TransformHierarchy, NewParentRefreshesTheActiveState)
{
    Transform& inactive = Make("inactive");
    inactive.GetGameObject()->Deactivate();
    Transform& node = Make("node");
    Transform& leaf = Make("leaf", &node);
    ASSERT_TRUE(leaf.GetGameObject()->IsActive());
    ASSERT_TRUE(node.SetParent(&inactive));
    EXPECT_FALSE(node.GetGameObject()->IsActive());
    EXPECT_FALSE(leaf.GetGameObject()->IsActive());
    ASSERT_TRUE(node.SetParent(nullptr));
    // The leaf was inactive only through its ancestors, so detaching the node is enough to bring
    // it back.
    EXPECT_TRUE(leaf.GetGameObject()->IsActive());
}

TEST_F(TransformHierarchy, SetParentIsRefusedDuringDeactivation)
{
    Transform& parent = Make("parent");
    Transform& node = Make("node", &parent, true);
    // The listener on the node tries to reparent this transform from inside the deactivation. The
    // answer starts at -1, so the 0 expected below proves that the attempt was made and refused,
    // not skipped.
    TransformListener::ReparentOnDeactivate() = &node;
    TransformListener::ReparentAnswer() = -1;
    LogRecorder log;
    parent.GetGameObject()->Deactivate();
    // The pointer is static and outlives this test; left set, a later deactivation would try the
    // reparenting again.
    TransformListener::ReparentOnDeactivate() = nullptr;
    EXPECT_EQ(TransformListener::ReparentAnswer(), 0);
    EXPECT_EQ(log.Count("Cannot change GameObject hierarchy while activating or deactivating the parent."), 1);
    EXPECT_EQ(node.GetParent(), &parent);
}

TEST_F(TransformHierarchy, ResetAndCompleteLoadSendTheirMasks)
{
    Transform& node = Make("node", nullptr, true);
    HeardTransformChanges().clear();
    node.Reset();
    node.CompleteLoad(4);
    node.CompleteLoad(3);
    node.CompleteLoad(8);
    // Four calls leave three entries, so at least one of them must send nothing.
    EXPECT_EQ(HeardTransformChanges(), (Heard{{"node", 43}, {"node", 11}, {"node", 11}}));
}

TEST_F(TransformHierarchy, FindByPathBacktracksAndClimbs)
{
    Transform& root = Make("root");
    Transform& first = Make("a", &root);
    Transform& second = Make("a", &root);
    Transform& target = Make("b", &second);
    Make(".", &target);

    // Both children of the root are named "a" and only the second has a "b": "a" answers the
    // first, while "a/b" has to back out of it and try the second. A child named "." is matched as
    // an ordinary name. Climbing above the root fails, and a leading slash starts at the top,
    // where the root's own name must come first.
    const struct
    {
        Transform* from;
        const char* path;
        Transform* found;
    } cases[] = {
        {&root, "a", &first},
        {&root, "a/b", &target},
        {&root, "a/b/.", target.GetChild(0)},
        {&root, "a/c", nullptr},
        {&root, "", nullptr},
        {&target, "..", &second},
        {&target, "../..", &root},
        {&root, "..", nullptr},
        {&root, "../a", nullptr},
        {&first, "../a/b", &target},
        {&root, "a/../a/b/..", &second},
        {&first, "/root/a/b", &target},
        {&first, "/a/b", nullptr},
    };
    for (const auto& row : cases)
        EXPECT_EQ(row.from->FindByPath(row.path), row.found) << row.path;
}

TEST_F(TransformHierarchy, FindActiveTransformWithPathMatchesWholeNamesAndRoots)
{
    Transform& player = Make("Player");
    Transform& camera = Make("Camera", &player);
    Transform& playerCamera = Make("PlayerCamera");
    Transform& hidden = Make("Hidden");
    Make("Gun", &hidden);
    hidden.GetGameObject()->Deactivate();

    // Without a leading slash a path may start at any depth, so "Camera" finds the nested one;
    // with it the first name must be a root, so "/Camera" finds nothing. "Gun" cannot be reached
    // because its parent is inactive.
    const struct
    {
        const char* path;
        Transform* found;
    } cases[] = {
        {"Player", &player},
        {"/Player", &player},
        {"Player/Camera", &camera},
        {"Camera", &camera},
        {"/Camera", nullptr},
        {"/Player/Camera", &camera},
        {"PlayerCamera", &playerCamera},
        {"Hidden/Gun", nullptr},
        {"", nullptr},
        {"/", nullptr},
    };
    for (const auto& row : cases)
        EXPECT_EQ(FindActiveTransformWithPath(row.path), row.found) << row.path;
}

TEST_F(TransformHierarchy, FindByPathWithManyClimbsEndsQuickly)
{
    // Two children share every name: without remembering failed searches each "a/.." pair would
    // double the work (2^200 tries here).
    Transform& root = Make("root");
    Transform& a = Make("a", &root);
    Make("a", &root);
    Transform& x = Make("x", &a);
    std::string missing;
    for (int i = 0; i < 200; ++i)
        missing += "a/../";
    EXPECT_EQ(root.FindByPath(missing + "zzz"), nullptr);
    // The same long prefix with an ending that exists: remembered failures must not hide a real
    // match.
    EXPECT_EQ(root.FindByPath(missing + "a/x"), &x);

    // Nesting stops at 2000 levels.
    std::string deep;
    for (int i = 0; i < 1100; ++i)
        deep += "a/../";
    // 1100 pairs make 2200 steps, past the limit, so the search gives up although "x" is there;
    // the 200 pairs above make only 400.
    EXPECT_EQ(root.FindByPath(deep + "a/x"), nullptr);
}
} // namespace
