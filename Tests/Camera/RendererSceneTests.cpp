// The renderer scene over frame sequences, culling filters, level-of-detail selection, one-frame
// renderers and the camera utilities, with a renderer class of the test's own.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A unit box that stands in for a real renderer. It counts the visibility notifications it gets
// and can run a hook inside each, which lets a test change the scene in the middle of a cull or of
// ageing. GetMaterial gives an empty reference and Render draws nothing, so only the scene's
// bookkeeping is under test.
class SceneRenderer : public BaseRenderer
{
public:
    explicit SceneRenderer(const Vector3f& center, int layer = 0) : BaseRenderer(kRendererMesh), center(center), layer(layer) {}
    void Render(int, const ChannelAssigns&) override {}
    void UpdateTransformInfo() override
    {
        // The second argument is a half size, so a centre of (0, 0, -10) gives a world box from z
        // -10.5 to -9.5.
        m_TransformInfo.localAABB = AABB(Vector3f::zero, Vector3f(0.5f, 0.5f, 0.5f));
        m_TransformInfo.worldMatrix.SetTranslate(center);
        TransformAABBByMatrix(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix, m_TransformInfo.worldAABB);
    }
    void RendererBecameVisible() override
    {
        BaseRenderer::RendererBecameVisible();
        ++becameVisible;
        // The hook runs after the base call and the count, so it may remove the renderer from the
        // scene without upsetting either.
        if (onVisible)
            onVisible();
    }
    void RendererBecameInvisible() override
    {
        BaseRenderer::RendererBecameInvisible();
        ++becameInvisible;
        if (onInvisible)
            onInvisible();
    }
    int GetLayer() const override { return layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return PPtr<Material>(); }
    // The scene calls this when it moves a node to another slot, which keeps handle usable after
    // other renderers are removed.
    void SetSceneHandle(int h) override { handle = h; }

    // A locked scene refuses the renderer, and handle is then -1.
    void Join() { handle = GetRendererScene().AddRenderer(this); }
    void Move(const Vector3f& to)
    {
        center = to;
        // There are two flags to raise: this one is the renderer's own, and SetDirty marks its
        // node so that the next cull reads the bounds again.
        m_TransformDirty = true;
        GetRendererScene().SetDirty(handle);
    }

    Vector3f center;
    int layer;
    int handle = -1;
    int becameVisible = 0;
    int becameInvisible = 0;
    std::function<void()> onVisible;
    std::function<void()> onInvisible;
};

// A camera at the origin looking down -z, 90 degrees, near 1, far 100.
CullingSetup MakeSetup(UInt32 mask = ~0u)
{
    CullingSetup setup;
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    // With the camera at the origin and no rotation the view matrix is the identity, so the
    // projection alone takes world to clip space. At 90 degrees and aspect 1 the frustum is as
    // wide to each side as it is deep: at z -50 it reaches x -50 to 50.
    setup.worldToClip = projection;
    ExtractProjectionPlanes(projection, setup.planes);
    setup.planeCount = 6;
    setup.cullingMask = mask;
    setup.lodFieldOfView = 90.0f;
    return setup;
}

int KeepAll(void* userData, const RendererSceneNode& node, const AABB&)
{
    // userData must be the vector that Cull passes. Nodes arrive here after the scene's own
    // filters, so the vector holds exactly the ones that got through.
    static_cast<std::vector<const BaseRenderer*>*>(userData)->push_back(node.renderer);
    return 1;
}

// Takes the setup by value, so a test can pass MakeSetup() directly or reuse its own setup for the
// next cull. The last argument, null here, is where a camera's own list of one-frame renderers
// would go.
std::vector<const BaseRenderer*> Cull(CullingSetup setup)
{
    std::vector<const BaseRenderer*> seen;
    CullRendererScene(setup, KeepAll, &seen, nullptr);
    return seen;
}

class RendererSceneTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The scene and the level-of-detail manager are shared by the whole process. Dropping both
        // after each test is what lets every test count on handles starting at 0 and groups at 1.
        DestroyRendererScene();
        CleanupLODManager();
    }
    ConsoleCapture console;
};
} // namespace

TEST(BaseRendererTest, LightmapIndexStoresAByteAndRefusesOutOfRangeValues)
{
    struct Case
    {
        int set;
        int read;
        bool hasIndex;
        bool lightmapped;
        bool logs;
    };
    // 254 is the odd one: it counts as an index but not as lightmapped. -1 means no index and is
    // accepted quietly, while 256 and -2 read back as -1 too but log.
    const Case cases[] = {
        {-1, -1, false, false, false},
        {0, 0, true, true, false},
        {253, 253, true, true, false},
        {254, 254, true, false, false},
        {256, -1, false, false, true},
        {-2, -1, false, false, true},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        SceneRenderer r(Vector3f::zero);
        // A valid index goes in first, so that a refused value is seen to clear it: after 256 the
        // index reads -1 and not the earlier 3.
        r.SetLightmapIndex(3);
        r.SetLightmapIndex(c.set);
        EXPECT_EQ(r.GetLightmapIndex(), c.read) << c.set;
        EXPECT_EQ(r.HasLightmapIndex(), c.hasIndex) << c.set;
        EXPECT_EQ(r.IsLightmapped(), c.lightmapped) << c.set;
        EXPECT_EQ(console.Text().find("Lightmap index must be less than 256") != std::string::npos, c.logs) << c.set;
    }
}

TEST_F(RendererSceneTest, BecameVisibleOnceForTwoCamerasAndInvisibleAtTheStartOfTheFrameAfterAMiss)
{
    SceneRenderer r(Vector3f(0, 0, -10));
    r.Join();
    RendererScene& scene = GetRendererScene();

    // Frame 1: two cameras see it.
    scene.AgeVisibility();
    EXPECT_EQ(Cull(MakeSetup()).size(), 1u);
    EXPECT_EQ(Cull(MakeSetup()).size(), 1u);
    // The second camera found the node already visible, so only the first cull notified.
    EXPECT_EQ(r.becameVisible, 1);
    EXPECT_TRUE(r.IsVisibleByCamera());

    // Frame 2: no camera sees it; nothing yet.
    scene.AgeVisibility();
    // A mask of 0 excludes every layer, which makes this a camera that runs but sees nothing.
    EXPECT_EQ(Cull(MakeSetup(0)).size(), 0u);
    EXPECT_EQ(r.becameInvisible, 0);

    // Frame 3 starts: became invisible.
    scene.AgeVisibility();
    // Ageing looks back at the frame that just ended. The call that opened frame 2 still found the
    // sighting from frame 1; this one finds none, because frame 2 passed without any.
    EXPECT_EQ(r.becameInvisible, 1);
    EXPECT_FALSE(r.IsVisibleByCamera());

    // Seen again: a second became-visible.
    Cull(MakeSetup());
    EXPECT_EQ(r.becameVisible, 2);
}

TEST_F(RendererSceneTest, ARemovalDuringAgeingStillAgesTheNodeMovedIntoTheSlot)
{
    SceneRenderer first(Vector3f(0, 0, -10));
    SceneRenderer last(Vector3f(0, 0, -12));
    first.Join();
    last.Join();
    RendererScene& scene = GetRendererScene();
    Cull(MakeSetup());
    // This ageing follows a frame that saw both renderers, so it notifies nobody. The next one is
    // the first to send became-invisible.
    scene.AgeVisibility();
    // Ageing is not locked: the first renderer's callback removes it, moving the last into slot 0.
    first.onInvisible = [&] { scene.RemoveRenderer(first.handle); };
    scene.AgeVisibility();
    EXPECT_EQ(first.becameInvisible, 1);
    // The removal took effect at once and moved the last node from slot 1 to slot 0 while the walk
    // stood there. The walk has to look at slot 0 again before going on, or this renderer would
    // never hear that it became invisible.
    EXPECT_EQ(last.handle, 0);
    EXPECT_EQ(last.becameInvisible, 1);
}

TEST_F(RendererSceneTest, RemovalInsideBecameVisibleIsDeferredAndSkippedUntilApplied)
{
    SceneRenderer a(Vector3f(0, 0, -10));
    SceneRenderer b(Vector3f(1, 0, -10));
    a.Join();
    b.Join();
    RendererScene& scene = GetRendererScene();
    // The cull holds the scene locked while it notifies. RemoveRenderer therefore returns the
    // renderer as usual but only marks its node, since moving nodes now would disturb the running
    // walk.
    a.onVisible = [&] { EXPECT_EQ(scene.RemoveRenderer(a.handle), &a); };

    scene.AgeVisibility();
    // The node had already passed when its callback asked for removal, so this cull still reports
    // both renderers.
    EXPECT_EQ(Cull(MakeSetup()).size(), 2u);
    EXPECT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(scene.GetNode(0).pendingRemoval, 1);
    // A later camera of the same frame skips the pending node.
    const std::vector<const BaseRenderer*> second = Cull(MakeSetup());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], &b);

    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 1);
    // Applying the removal takes out slot 0 and moves b there from slot 1, telling it the new
    // handle.
    EXPECT_EQ(b.handle, 0);
    EXPECT_EQ(scene.GetNode(0).renderer, &b);
}

TEST_F(RendererSceneTest, RemovingAMiddleNodeMovesTheLastKeepingItsVisibility)
{
    SceneRenderer a(Vector3f(0, 0, -10)), b(Vector3f(0, 0, -20)), c(Vector3f(0, 0, -30));
    a.Join();
    b.Join();
    c.Join();
    RendererScene& scene = GetRendererScene();
    scene.AgeVisibility();
    Cull(MakeSetup());
    EXPECT_EQ(c.becameVisible, 1);

    // The last node fills the gap: c goes from slot 2 to slot 1, and its bounds and visibility
    // must go with it. A stale box would cull it in the wrong place, and a lost visibility would
    // notify it a second time.
    EXPECT_EQ(scene.RemoveRenderer(b.handle), &b);
    EXPECT_EQ(c.handle, 1);
    EXPECT_EQ(scene.GetNode(1).renderer, &c);
    EXPECT_EQ(scene.GetBounds(1).GetCenter(), Vector3f(0, 0, -30));

    // Still visible next frame: no second notification for the moved node.
    scene.AgeVisibility();
    Cull(MakeSetup());
    EXPECT_EQ(c.becameVisible, 1);

    // Removing the last node only shrinks.
    EXPECT_EQ(scene.RemoveRenderer(c.handle), &c);
    EXPECT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(a.handle, 0);
}

TEST_F(RendererSceneTest, LockedSceneRefusesAdditionsAndInvalidHandlesLog)
{
    RendererScene& scene = GetRendererScene();
    SceneRenderer r(Vector3f::zero);
    scene.SetLocked(true);
    // Only the return value tells the caller of the refusal. The same call succeeds with handle 0
    // once the lock is off.
    EXPECT_EQ(scene.AddRenderer(&r), -1);
    scene.SetLocked(false);
    EXPECT_EQ(scene.AddRenderer(&r), 0);
    EXPECT_EQ(scene.RemoveRenderer(5), nullptr);
    EXPECT_EQ(scene.RemoveRenderer(-1), nullptr);
    const std::string text = console.Text();
    const size_t first = text.find("Invalid SceneHandle");
    ASSERT_NE(first, std::string::npos);
    // Searching on from just past the first match proves that both bad handles logged, 5 beyond
    // the single node and -1 below zero.
    EXPECT_NE(text.find("Invalid SceneHandle", first + 1), std::string::npos);
    EXPECT_EQ(scene.GetNodeCount(), 1);
}

TEST_F(RendererSceneTest, ARendererDestroyedWhilePendingIsNeverTouchedAgain)
{
    RendererScene& scene = GetRendererScene();
    auto* doomed = new SceneRenderer(Vector3f(0, 0, -10));
    SceneRenderer other(Vector3f(0, 0, -12));
    doomed->Join();
    other.Join();
    scene.AgeVisibility();
    Cull(MakeSetup());
    // The lock makes the removal below a deferred one, so the node outlives its renderer.
    // ForgetRenderer has to follow RemoveRenderer and come before the delete, because it makes the
    // scene let go of the pointer.
    scene.SetLocked(true);
    scene.RemoveRenderer(doomed->handle);
    scene.ForgetRenderer(doomed->handle);
    delete doomed;
    scene.SetLocked(false);
    // Ageing and culling skip the node; applying removes it.
    scene.AgeVisibility();
    // The second ageing is the one that would send became-invisible to a renderer seen only in the
    // first frame, so a pointer kept by mistake would be used here.
    scene.AgeVisibility();
    EXPECT_EQ(Cull(MakeSetup()).size(), 1u);
    // Unlocking alone does not remove pending nodes; that takes this call, which moves the other
    // renderer into slot 0.
    scene.ApplyPendingRemovals();
    EXPECT_EQ(scene.GetNodeCount(), 1);
    EXPECT_EQ(other.handle, 0);
}

TEST_F(RendererSceneTest, DirtyBoundsAreReadBeforeTheNextCull)
{
    SceneRenderer r(Vector3f(0, 0, -10));
    r.Join();
    EXPECT_EQ(Cull(MakeSetup()).size(), 1u);
    r.Move(Vector3f(0, 0, 10)); // behind the camera
    EXPECT_EQ(Cull(MakeSetup()).size(), 0u);
    // The cull read the new box itself and cleared the flag, so the test needs no update call
    // between the move and the cull.
    EXPECT_EQ(GetRendererScene().GetNode(0).dirty, 0);
}

namespace
{
// An animation culled by its own box, with the calls it got.
class BoxAnimation : public AnimationCullingOwner
{
public:
    void GetCullingWorldAABB(AABB& result) override { result = AABB(center, Vector3f(0.5f, 0.5f, 0.5f)); }
    int GetCullingLayer() const override { return layer; }
    void SetCullingVisible(bool visible) override
    {
        calls.push_back(visible);
        // The call is recorded before the hook runs, so an animation that leaves the list inside
        // the hook still shows the call that made it leave.
        if (onCall)
            onCall();
    }
    // The link into the scene's list lives inside the animation, which is why RemoveFromList on it
    // is enough to leave.
    AnimationCullingEntry entry;
    Vector3f center{0.0f, 0.0f, -10.0f};
    int layer = 0;
    std::vector<bool> calls;
    std::function<void()> onCall;
};
} // namespace

TEST_F(RendererSceneTest, AnimationsCulledByTheirOwnBoxesOverFrames)
{
    RendererScene& scene = GetRendererScene();
    BoxAnimation seen;
    BoxAnimation hidden;
    hidden.layer = 3;
    BoxAnimation leaving;
    scene.AddCulledAnimation(seen.entry, seen);
    scene.AddCulledAnimation(hidden.entry, hidden);
    scene.AddCulledAnimation(leaving.entry, leaving);
    // The third leaves the list from its first call; the walk goes on with the others.
    leaving.onCall = [&] { leaving.entry.node.RemoveFromList(); };

    // Two cameras in one frame: visible once. Layer 3 is outside the mask.
    Cull(MakeSetup(~0u & ~(1u << 3)));
    Cull(MakeSetup(~0u & ~(1u << 3)));
    EXPECT_EQ(seen.calls, std::vector<bool>{true});
    EXPECT_TRUE(hidden.calls.empty());
    EXPECT_EQ(leaving.calls, std::vector<bool>{true});
    // Ageing after a frame that saw it says nothing; after one that did not it says not visible.
    scene.AgeVisibility();
    EXPECT_EQ(seen.calls, std::vector<bool>{true});
    // An animation that no camera has seen is told so at the first ageing, without having been
    // told it was visible before.
    EXPECT_EQ(hidden.calls, std::vector<bool>{false});
    // Behind the camera now, so the next cull misses it and the ageing after that sends the single
    // false.
    seen.center = Vector3f(0.0f, 0.0f, 10.0f);
    Cull(MakeSetup());
    scene.AgeVisibility();
    EXPECT_EQ(seen.calls, (std::vector<bool>{true, false}));
    // Nothing came after its first call, because it took itself off the list.
    EXPECT_EQ(leaving.calls, std::vector<bool>{true});
}

TEST_F(RendererSceneTest, LayerMaskAndLayerDistances)
{
    // Both renderers lie inside the frustum, on layer 3, at depths 10 and 60. Whatever drops one
    // of them below is therefore the layer mask or the layer distance, not the camera's own
    // planes.
    SceneRenderer near(Vector3f(0, 0, -10), 3);
    SceneRenderer far(Vector3f(0, 0, -60), 3);
    near.Join();
    far.Join();

    EXPECT_EQ(Cull(MakeSetup(~(1u << 3))).size(), 0u);

    // Planar: the far plane moved to the layer's distance (the camera fills 0 with the far clip).
    CullingSetup planar = MakeSetup();
    planar.layerCullMode = kLayerCullPlanar;
    for (float& d : planar.layerCullDistances)
        d = 100.0f;
    EXPECT_EQ(Cull(planar).size(), 2u);
    // A distance of 30 falls between the two depths, so only the renderer at 60 is lost.
    planar.layerCullDistances[3] = 30.0f;
    EXPECT_EQ(Cull(planar).size(), 1u);

    // Spherical: 0 disables distance culling for the layer.
    CullingSetup spherical = MakeSetup();
    spherical.layerCullMode = kLayerCullSpherical;
    EXPECT_EQ(Cull(spherical).size(), 2u);
    // Here the distance is measured from the camera position instead of along its view axis. Both
    // renderers sit on the axis, so 30 separates them just as before.
    spherical.layerCullDistances[3] = 30.0f;
    EXPECT_EQ(Cull(spherical).size(), 1u);
}

// The scene's cull keeps a node exactly when IsBoundsVisible passes its box, for the camera's six
// planes and with up to four extra planes, boxes straddling every plane included.
TEST_F(RendererSceneTest, NodesPassTheCullExactlyWhenTheirBoxesAreVisible)
{
    std::vector<std::unique_ptr<SceneRenderer>> renderers;
    // A fixed seed makes the boxes repeat from run to run, so a failure can be reproduced. The
    // unsigned arithmetic wraps by definition.
    UInt32 seed = 7u;
    auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, so 16 higher ones are used. They scale
        // to 0 to 1, then shift to be centred on zero: a range of 160 gives -80 to 80.
        return (float((seed >> 8) & 0xFFFF) / 65535.0f - 0.5f) * range;
    };
    for (int i = 0; i < 300; ++i)
    {
        // Depths run from -110 to 110, so there are boxes behind the camera and beyond the far
        // plane at -100 as well as inside.
        renderers.push_back(std::make_unique<SceneRenderer>(Vector3f(next(160.0f), next(160.0f), next(220.0f))));
        renderers.back()->Join();
    }
    for (int planeCount : {6, 7, 9, 10})
    {
        CullingSetup setup = MakeSetup();
        setup.planeCount = planeCount;
        for (int p = 6; p < planeCount; ++p)
        {
            // Through the frustum: 20 units on the far side of a point halfway down it.
            setup.planes[p].normal = NormalizeSafe(Vector3f(next(2.0f), next(2.0f), next(2.0f)));
            // For the normal (0, 0, 1) the dot product is -50 and the distance 70: the plane lies
            // at z -70 and keeps what is nearer to the camera, with the point at z -50 exactly 20
            // units inside.
            setup.planes[p].distance = 20.0f - Dot(setup.planes[p].normal, Vector3f(0, 0, -50));
        }
        const std::vector<const BaseRenderer*> seen = Cull(setup);
        size_t expected = 0;
        for (const std::unique_ptr<SceneRenderer>& renderer : renderers)
        {
            AABB box;
            renderer->GetWorldAABB(box);
            // The expected answer comes from testing this one box alone, so it does not depend on
            // how the scene walks its nodes.
            const bool visible = IsBoundsVisible(setup, box);
            expected += visible ? 1 : 0;
            EXPECT_EQ(std::find(seen.begin(), seen.end(), renderer.get()) != seen.end(), visible)
                << planeCount << " planes, box at " << renderer->center.x << " " << renderer->center.y << " " << renderer->center.z;
        }
        // The loop above compares each renderer in both directions; the count adds that none was
        // reported twice.
        EXPECT_EQ(seen.size(), expected) << planeCount << " planes";
        // With nothing visible, or everything, the comparison would prove little, so both extremes
        // fail the test.
        EXPECT_GT(expected, 0u) << planeCount << " planes";
        EXPECT_LT(expected, renderers.size()) << planeCount << " planes";
    }
}

// A renderer under a parent scaled past the float range has a world box that is not finite, which
// passed every plane test (and was drawn, lit and batched with a NaN matrix): it is culled, and
// passes again once its box is finite.
TEST_F(RendererSceneTest, NodesWhoseBoxesAreNotFiniteAreCulled)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SceneRenderer seen(Vector3f(0, 0, -10));
    seen.Join();
    std::vector<std::unique_ptr<SceneRenderer>> lost;
    // Comparisons with NaN are false, so a test that rejects a box for being behind a plane lets
    // it through. The third position has a NaN in x alone and an ordinary depth, which shows that
    // one bad component is enough.
    for (const Vector3f& at : {Vector3f(nan, nan, inf), Vector3f(0, 0, -inf), Vector3f(nan, 0, -10)})
    {
        lost.push_back(std::make_unique<SceneRenderer>(at));
        lost.back()->Join();
    }
    EXPECT_EQ(Cull(MakeSetup()), (std::vector<const BaseRenderer*>{&seen}));
    // Only this renderer gets a finite box again, so it joins the first one and makes two.
    lost[2]->Move(Vector3f(1, 0, -10));
    EXPECT_EQ(Cull(MakeSetup()).size(), 2u);
    EXPECT_EQ(console.EntryCount(), 0) << console.Text();
}

namespace
{
// A group at the origin of world size 1 with the given level heights.
int AddGroup(const std::vector<float>& heights, float transition = 0.0f)
{
    // At world size 1 a level ends at view size 1 / height, so 0.25 ends at 4. The index returned
    // for the first group is 1, since 0 is reserved.
    return GetLODManager().AddLODGroup(nullptr, Vector3f::zero, 1.0f, heights.data(), static_cast<int>(heights.size()),
                                       transition);
}

// Bit n of the result stands for level n, and 0 means the group is culled. The group sits at the
// origin, so moving the viewpoint along z sets the distance. The call also leaves behind the fades
// that GetFade and GetLODFade read, so it must come before them.
UInt8 MaskAt(int group, float distance, bool ortho = false, float orthoSize = 1.0f)
{
    CullingSetup setup = MakeSetup();
    setup.lodPosition = Vector3f(0, 0, distance);
    setup.isOrthographic = ortho;
    setup.lodOrthoSize = orthoSize;
    return GetLODManager().CalculateLODMasks(setup)[group];
}
} // namespace

TEST_F(RendererSceneTest, LODLevelsBySizeOnScreen)
{
    // Field of view 90: view size 2 per unit of distance; level distances 1/0.6, 1/0.3, 1/0.1.
    const int g = AddGroup({0.6f, 0.3f, 0.1f});
    EXPECT_EQ(g, 1);
    struct Case
    {
        float distance;
        UInt8 mask;
    };
    // Twice the distance is compared with the level ends 1.67, 3.33 and 10: 0.5 gives 1 and level
    // 0, 1 gives 2 and level 1, 2 gives 4 and level 2, and 6 gives 12, past the last level.
    const Case cases[] = {{0.5f, 1}, {1.0f, 2}, {2.0f, 4}, {6.0f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MaskAt(g, c.distance), c.mask) << c.distance;
    // Orthographic views never cull by distance: only the view size counts (2 * size).
    EXPECT_EQ(MaskAt(g, 1000.0f, true, 0.1f), 1);
    // Size 4 gives a view size of 8, between 3.33 and 10, hence level 2. Size 6 gives 12 and culls
    // the group.
    EXPECT_EQ(MaskAt(g, 1000.0f, true, 4.0f), 4);
    EXPECT_EQ(MaskAt(g, 1000.0f, true, 6.0f), 0);

    // Bias 2 keeps a level until the group is half as high as its threshold.
    GetLODManager().SetLODBias(2.0f);
    // The view size of 2 is halved to 1 by the bias, which is below 1.67, so level 0 holds where
    // level 1 was chosen before.
    EXPECT_EQ(MaskAt(g, 1.0f), 1);
    // The bias belongs to the manager, not the group, so it is put back before the next checks.
    // The maximum level is restored below for the same reason.
    GetLODManager().SetLODBias(1.0f);

    // Maximum level 2: levels 0 and 1 are never chosen; a two-level group has none left.
    const int two = AddGroup({0.6f, 0.3f});
    GetLODManager().SetMaximumLODLevel(2);
    EXPECT_EQ(MaskAt(g, 0.5f), 4);
    EXPECT_EQ(MaskAt(two, 0.5f), 0);
    GetLODManager().SetMaximumLODLevel(0);

    // A forced level regardless of distance, at fade 1.
    GetLODManager().SetForceLODMask(g, 1u << 1);
    EXPECT_EQ(MaskAt(g, 1000.0f), 2);
    EXPECT_EQ(GetLODManager().GetFade(g), 1.0f);
    // The stored fade of 1 is not handed to renderers as such: a level shown alone reports the
    // not-fading value instead.
    EXPECT_FLOAT_EQ(GetLODManager().GetLODFade(g, 1u << 1), kNotFadingLODFadeValue);
}

TEST_F(RendererSceneTest, LODTransitionFadesSumToOne)
{
    const int g = AddGroup({0.5f, 0.25f}, 0.1f);
    // Level 0 ends at distance 2 (view size 2 * 1); the band is 1/0.4 - 1/0.5 = 0.5 wide.
    EXPECT_EQ(MaskAt(g, 0.9f), 3);
    const float current = GetLODManager().GetLODFade(g, 1);
    const float next = GetLODManager().GetLODFade(g, 2);
    EXPECT_NEAR(current + next, 1.0f, 1e-5f);
    EXPECT_NEAR(current, 0.4f, 1e-4f);
    // Outside the band: one level, no fade for its renderers.
    EXPECT_EQ(MaskAt(g, 0.5f), 1);
    EXPECT_FLOAT_EQ(GetLODManager().GetLODFade(g, 1), kNotFadingLODFadeValue);
    EXPECT_FLOAT_EQ(GetLODManager().GetLODFade(0, 0), kNotFadingLODFadeValue);
}

TEST_F(RendererSceneTest, LODMasksFilterNodesAndGroupZeroCullsAll)
{
    const int g = AddGroup({0.6f, 0.3f});
    // All three share one place in view, so the frustum passes them alike and only the level masks
    // can tell them apart.
    SceneRenderer high(Vector3f(0, 0, -10)), low(Vector3f(0, 0, -10)), disabledGroup(Vector3f(0, 0, -10));
    high.Join();
    low.Join();
    disabledGroup.Join();
    RendererScene& scene = GetRendererScene();
    scene.GetNode(high.handle).lodGroupIndex = g;
    scene.GetNode(high.handle).lodMask = 1;
    scene.GetNode(low.handle).lodGroupIndex = g;
    scene.GetNode(low.handle).lodMask = 2;
    // A disabled group registers as index 0, whose mask stays 0.
    scene.GetNode(disabledGroup.handle).lodGroupIndex = 0;
    scene.GetNode(disabledGroup.handle).lodMask = 1;
    CullingSetup setup = MakeSetup();
    // Distance 0.5 gives a view size of 1, under the first level's end at 1.67, so the group's
    // mask is 1. That meets the mask of high and not that of low. The culling planes do not depend
    // on this position.
    setup.lodPosition = Vector3f(0, 0, 0.5f);
    const std::vector<const BaseRenderer*> seen = Cull(setup);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], &high);
}

TEST_F(RendererSceneTest, LODGroupRemovalMovesTheLastRecord)
{
    int movedTo = -1;
    // The callback is a plain function pointer, so the lambda may capture nothing and reaches the
    // local through this static.
    static int* sMovedTo;
    sMovedTo = &movedTo;
    SetLODGroupIndexMovedFunction([](LODGroup*, int index) { *sMovedTo = index; });
    AddGroup({0.5f});
    // The owner only has to be a recognisable, non-null pointer. There is no LODGroup behind it,
    // and the callback ignores the argument.
    auto* owner = reinterpret_cast<LODGroup*>(&movedTo);
    const float heights[] = {0.25f};
    GetLODManager().AddLODGroup(owner, Vector3f::zero, 1.0f, heights, 1, 0.0f);
    GetLODManager().RemoveLODGroup(1);
    // The owner's group was at index 2. Removing index 1 moves it there, and the owner has to be
    // told or it would go on using the old index.
    EXPECT_EQ(movedTo, 1);
    // The reserved group 0 and the one that moved.
    EXPECT_EQ(GetLODManager().GetGroupCount(), 2);
    EXPECT_FLOAT_EQ(GetLODManager().GetGroup(1).distances[0], 4.0f);
    // The function outlives the test while the local it writes to does not, so it has to be taken
    // out here.
    SetLODGroupIndexMovedFunction(nullptr);
}

TEST_F(RendererSceneTest, OneFrameRenderers)
{
    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 2));
    scaled.SetPosition(Vector3f(0, 0, -10));
    IntermediateRenderer* r = IntermediateRenderer::Create(scaled, nullptr, AABB(Vector3f::zero, Vector3f::one),
                                                           PPtr<Material>(), 40, true, true, -1);
    // Layer 40 is outside the 32 that a mask can hold, so it becomes layer 0 with mask 1. The
    // submesh index of -1 likewise becomes 0.
    EXPECT_EQ(r->GetLayer(), 0);
    EXPECT_EQ(r->GetLayerMask(), 1u);
    EXPECT_EQ(r->GetSubmeshIndex(), 0);
    EXPECT_FLOAT_EQ(r->GetInverseScale(), 0.5f);
    EXPECT_EQ(r->GetTransformType(), 1);
    EXPECT_EQ(r->GetWorldAABBCached().GetExtent(), Vector3f(2, 2, 2));
    // Without a list the renderer joins the scene's own and every camera can see it. Those in
    // cameraList take part only in a cull that is given that list, hence one result below and then
    // two.
    AddIntermediateRenderer(r, nullptr);

    std::vector<IntermediateRenderer*> cameraList;
    AddIntermediateRenderer(IntermediateRenderer::Create(Matrix4x4f::identity, nullptr, AABB(Vector3f(0, 0, -5), Vector3f::one),
                                                         PPtr<Material>(), 0, true, true, 0),
                            &cameraList);
    EXPECT_EQ(Cull(MakeSetup()).size(), 1u);
    std::vector<const BaseRenderer*> seen;
    CullingSetup setup = MakeSetup();
    CullRendererScene(setup, KeepAll, &seen, &cameraList);
    EXPECT_EQ(seen.size(), 2u);
    // Both went to layer 0, which this mask leaves out.
    EXPECT_EQ(Cull(MakeSetup(~1u)).size(), 0u);

    ClearIntermediateRenderers(cameraList);
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_TRUE(cameraList.empty());
    EXPECT_EQ(Cull(MakeSetup()).size(), 0u);
}

namespace
{
// The sender is a plain function pointer, so each test puts its lambda here and SendWillRender
// forwards to it. It must be set before a cull sends anything, because calling an empty
// std::function throws.
std::function<void(BaseRenderer*)> gWillRender;
void SendWillRender(BaseRenderer* r)
{
    gWillRender(r);
}
} // namespace

TEST_F(RendererSceneTest, CullerCopiesTransformDataAndDispatchesWillRenderUnderTheLock)
{
    SceneRenderer a(Vector3f(0, 0, -10)), b(Vector3f(0, 0, -20)), c(Vector3f(0, 0, -30));
    a.Join();
    b.Join();
    c.Join();
    RendererScene& scene = GetRendererScene();
    // Only nodes with this flag are dispatched, so of three visible renderers just one is told.
    scene.GetNode(a.handle).wantsWillRender = 1;
    SetWillRenderObjectSender(&SendWillRender);
    Culler culler;
    VisibleList visible;
    std::vector<BaseRenderer*> told;
    int addedDuringLock = 0;
    gWillRender = [&](BaseRenderer* r) {
        told.push_back(r);
        // This renderer dies when the callback returns. The refused addition means the scene never
        // holds a pointer to it.
        SceneRenderer late(Vector3f::zero);
        addedDuringLock = scene.AddRenderer(&late);
        // A script destroys another visible renderer: its item is nulled in place.
        scene.RemoveRenderer(b.handle);
        scene.ForgetRenderer(b.handle);
        // The removal is deferred and the scene has let go of its pointer, but the culler's
        // visible list holds one of its own, which this call clears.
        ForgetRendererInAllCullers(&b);
    };
    CullingSetup setup = MakeSetup();
    culler.Cull(setup, nullptr, visible);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], &a);
    EXPECT_EQ(addedDuringLock, -1);
    // The list keeps its length and order, with a null where b was. Code that walks a visible list
    // has to check for that.
    ASSERT_EQ(visible.size(), 3u);
    EXPECT_EQ(visible[0].renderer, &a);
    EXPECT_EQ(visible[0].worldMatrix.GetPosition(), Vector3f(0, 0, -10));
    EXPECT_EQ(visible[0].worldAABB.GetExtent(), Vector3f(0.5f, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(visible[0].lodFade, kNotFadingLODFadeValue);
    EXPECT_EQ(visible[1].renderer, nullptr);
    EXPECT_EQ(visible[2].renderer, &c);
    scene.ApplyPendingRemovals();
    // The cull left b's node pending, and applying the removal moves c from slot 2 to slot 1.
    EXPECT_EQ(scene.GetNodeCount(), 2);
    EXPECT_EQ(c.handle, 1);

    // Mask 0: an empty list (the camera empties it before each cull), no will-render.
    told.clear();
    visible.clear();
    CullingSetup none = MakeSetup(0);
    culler.Cull(none, nullptr, visible);
    EXPECT_TRUE(visible.empty());
    EXPECT_TRUE(told.empty());
    SetWillRenderObjectSender(nullptr);
}

TEST_F(RendererSceneTest, CullerRefusesRecursionAndReportsFlushesDuringACull)
{
    SceneRenderer a(Vector3f(0, 0, -10));
    a.Join();
    GetRendererScene().GetNode(a.handle).wantsWillRender = 1;
    SetWillRenderObjectSender(&SendWillRender);
    Culler culler;
    VisibleList visible;
    VisibleList inner;
    // Starts at a value the flush cannot produce, so reading 0 afterwards also proves that the
    // callback ran.
    size_t sizeAfterFlush = 99;
    gWillRender = [&](BaseRenderer*) {
        CullingSetup again = MakeSetup();
        // The outer cull of the same culler is still on the stack, so this one is refused with a
        // message and inner stays empty.
        culler.Cull(again, nullptr, inner);
        // Empties the outer cull's list while it is being built, and logs because that cull has
        // not finished.
        culler.Flush();
        sizeAfterFlush = visible.size();
    };
    CullingSetup setup = MakeSetup();
    culler.Cull(setup, nullptr, visible);
    const std::string text = console.Text();
    EXPECT_NE(text.find("Recursive culling with the same camera is not possible"), std::string::npos);
    EXPECT_NE(text.find("Flushing Culler but we havent completed rendering. Are you setting material.shader inside of a "
                        "Render call?"),
              std::string::npos);
    EXPECT_EQ(sizeAfterFlush, 0u);
    EXPECT_TRUE(inner.empty());
    // The refused inner cull and the flush must leave the in-progress state balanced, or later
    // flushes would log as well.
    EXPECT_FALSE(IsRenderingInProgress());
    SetWillRenderObjectSender(nullptr);

    // Outside any cull: a quiet flush.
    GetRendererScene().AgeVisibility();
    visible.clear();
    culler.Cull(setup, nullptr, visible);
    // A second capture, because the fixture's one already holds the message from the flush above.
    ConsoleCapture quiet;
    FlushAllCullers();
    EXPECT_TRUE(visible.empty());
    EXPECT_EQ(quiet.Text().find("Flushing"), std::string::npos);
    // The renderer was in view of the cull just before, yet its visibility reads 0 after the
    // flush.
    EXPECT_EQ(GetRendererScene().GetVisibility(0), 0);
}

TEST(CameraUtilTest, RoundingAndFlipping)
{
    // Position and size are rounded separately, halves upwards: -0.5 becomes 0 and 3.5 becomes 4.
    // Rounding the edges instead would turn -1.2 and 2.3 into -1 and 2, a height of 3.
    const RectInt r = RoundToRectInt(Rectf(-0.5f, -1.2f, 10.4f, 3.5f));
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, -1);
    EXPECT_EQ(r.width, 10u);
    EXPECT_EQ(r.height, 4u);

    struct Case
    {
        int y;
        unsigned height;
        int flippedY;
        unsigned flippedHeight;
    };
    // Screen 100 high.
    const Case cases[] = {{10, 20, 70, 20}, {-10, 30, 80, 30}, {90, 20, 0, 10}};
    for (const Case& c : cases)
    {
        RectInt rect;
        rect.y = c.y;
        rect.height = c.height;
        FlipRectForScreen(rect, 100);
        EXPECT_EQ(rect.y, c.flippedY) << c.y;
        EXPECT_EQ(rect.height, c.flippedHeight) << c.y;
    }
}

TEST(CameraUtilTest, ProjectionAndUnprojection)
{
    const Rectf viewport(0, 0, 200, 100);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 2.0f, 0.3f, 1000.0f);
    Matrix4x4f view = Matrix4x4f::identity; // camera at the origin looking down -z
    Matrix4x4f worldToClip = projection * view;
    Matrix4x4f clipToWorld;
    Matrix4x4f::InvertGeneral(worldToClip, clipToWorld);
    const Matrix4x4f& cameraToWorld = Matrix4x4f::identity;

    Vector3f screen;
    ASSERT_TRUE(CameraProject(Vector3f(0, 0, -10), cameraToWorld, worldToClip, viewport, screen));
    EXPECT_NEAR(screen.x, 100.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 50.0f, 1e-3f);
    // The third component is the distance along the view axis in world units, not a depth buffer
    // value.
    EXPECT_NEAR(screen.z, 10.0f, 1e-4f);
    Vector3f world;
    ASSERT_TRUE(CameraUnProject(Vector3f(150, 75, 20), cameraToWorld, clipToWorld, viewport, world));
    ASSERT_TRUE(CameraProject(world, cameraToWorld, worldToClip, viewport, screen));
    EXPECT_NEAR(screen.x, 150.0f, 1e-2f);
    EXPECT_NEAR(screen.y, 75.0f, 1e-2f);
    // The given depth of 20 comes back as z -20, since the camera looks down -z.
    EXPECT_NEAR(world.z, -20.0f, 1e-3f);

    // A point on the camera plane: w = 0.
    EXPECT_FALSE(CameraProject(Vector3f(1, 1, 0), cameraToWorld, worldToClip, viewport, screen));
    // On failure the output is zeroed, not left at the values of the previous call.
    EXPECT_EQ(screen, Vector3f::zero);

    // Orthographic: moved along the view axis, x and y unchanged by depth.
    Matrix4x4f ortho;
    ortho.SetOrtho(-10, 10, -5, 5, 0.3f, 1000.0f);
    Matrix4x4f orthoInverse;
    Matrix4x4f::InvertGeneral(ortho, orthoInverse);
    ASSERT_TRUE(CameraUnProject(Vector3f(150, 75, 7), cameraToWorld, orthoInverse, viewport, world));
    // The view is 20 units across 200 pixels, so 150 lies 50 pixels right of the centre, or 5
    // units. Vertically 10 units cover 100 pixels, and 75 gives 2.5.
    EXPECT_NEAR(world.x, 5.0f, 1e-3f);
    EXPECT_NEAR(world.y, 2.5f, 1e-3f);
    EXPECT_NEAR(world.z, -7.0f, 1e-3f);
}

TEST(CameraUtilTest, PlanesOfAClipMatrixPointInside)
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 1.0f, 100.0f);
    Plane planes[kPlaneFrustumNum];
    ExtractProjectionPlanes(projection, planes);
    EXPECT_NEAR(planes[kPlaneFrustumNear].GetDistanceToPoint(Vector3f(0, 0, -1)), 0.0f, 1e-4f);
    EXPECT_NEAR(planes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, -100)), 0.0f, 1e-2f);
    for (const Plane& p : planes)
    {
        // A point in the middle of the frustum is in front of all the planes only if every normal
        // points inwards.
        EXPECT_TRUE(p.IsInFront(Vector3f(0, 0, -50)));
        // Unit normals are what make the plane distances above come out in world units.
        EXPECT_NEAR(Magnitude(p.normal), 1.0f, 1e-5f);
    }
    // At depth 50 the left side is at x -50, so -60 is outside.
    EXPECT_FALSE(planes[kPlaneFrustumLeft].IsInFront(Vector3f(-60, 0, -50)));
}

class LODFadeTest : public GLES20DeviceTest
{
};

TEST_F(LODFadeTest, TheFadeKeywordIsOffOnlyForTheNotFadingValue)
{
    const ShaderKeyword keyword = ShaderKeywords::GetKeywordIndex("ENABLE_LOD_FADE");
    // 0 and 1 are ordinary fades and keep the keyword on, as does 0.9989 right beside the special
    // value. That value comes last, so the keyword is on beforehand and must really be switched
    // off.
    for (float fade : {0.5f, 0.0f, 0.9989f, 1.0f, 0.999f})
    {
        SetupObjectLODFade(GetGfxDevice(), fade, 0.25f);
        // Both sides are floats, so the comparison is exact; against the double 0.999 it would
        // never be equal.
        EXPECT_EQ(gShaderKeywords.IsEnabled(keyword), fade != 0.999f) << fade;
        const Vector4f& v = GetGfxDevice().GetBuiltinParamValues().GetInstanceVectorParam();
        // The fade and the third argument reach the device whatever the keyword's state, the
        // not-fading value included.
        EXPECT_EQ(v.z, fade);
        EXPECT_EQ(v.w, 0.25f);
    }
}
