// The renderer component and LOD groups over real game objects, a camera and the render manager's
// frame, with a box renderer of the test's own.

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Camera/CameraTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <list>
#include <vector>

// Builds small scenes from two components of its own, one that supplies a hand-set bounding box
// and one that counts visibility messages, and checks what the scene, the cameras and the LOD
// manager make of them. The fixture's helpers create and activate game objects, and Frame() then
// plays a frame over them in the player loop's order. A renderer has no scene node until the
// update list has been run, so tests that look at nodes or visibility call UpdateAllRenderers() or
// Frame() first. Results come back through the visibility logs, recorded events and getters, and
// LODGroupTest adds level setup and console capture on top.
enum RendererTestClassIDs
{
    CLASS_BoxRenderer = 7,
    CLASS_VisibilityListener = 10,
};

namespace
{
// Draws a box of the given extents around its transform's origin.
class BoxRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(BoxRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    BoxRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int, const ChannelAssigns&) override {}
    // The extent is a half-size around the origin: the default 0.5 gives a box of side 1, which at
    // x = 2 spans 1.5 to 2.5.
    void UpdateLocalAABB() override { m_TransformInfo.localAABB = AABB(Vector3f::zero, extent); }
    void SetExtent(const Vector3f& value)
    {
        extent = value;
        // Comes after the store, so a recomputation reads the new extent. Without it
        // GetWorldAABB() could go on returning the box of the old one.
        BoundsChanged();
    }
    Vector3f extent{0.5f, 0.5f, 0.5f};
};

template<class TransferFunction>
void BoxRenderer::Transfer(TransferFunction& transfer)
{
    // Writes the base class's fields and not extent, so a renderer that is read back keeps the
    // extent it had. The spliced stream in the serialization test also relies on nothing of this
    // class following the base fields.
    Super::Transfer(transfer);
}

// Counts the visibility messages its game object gets and runs the test's actions on them.
struct VisibilityLog
{
    int visible = 0;
    int invisible = 0;
    int willRender = 0;
    // Optional actions: an empty one is skipped. They run after their counter has gone up, so an
    // action already sees the current message counted.
    std::function<void()> onVisible;
    std::function<void()> onWillRender;
};

// Forwards messages to a log that lives outside the component, so the counts can still be read
// after the component is destroyed.
class VisibilityListener : public Component
{
    REGISTER_DERIVED_CLASS(VisibilityListener, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    VisibilityListener(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}
    // Asks for "OnWillRenderObject" (bit 4 of the game object's mask).
    int QueryMessageMask() override { return 1 << 4; }
    // Runs as the class's init function. The handlers are registered under this class's ID, which
    // is what makes the downcast of the receiver in them valid.
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(VisibilityListener), kOnBecameVisible, &OnVisible, 0);
        GameObject::RegisterMessageHandler(ClassID(VisibilityListener), kOnBecameInvisible, &OnInvisible, 0);
        GameObject::RegisterMessageHandler(ClassID(VisibilityListener), kOnWillRenderObject, &OnWillRender, 0);
    }
    static void OnVisible(Object* receiver, int, MessageData&)
    {
        // Holds the log itself and not the receiver, because the action below may destroy objects.
        // The log belongs to the fixture and stays valid whatever the action destroys.
        VisibilityLog& log = *static_cast<VisibilityListener*>(receiver)->log;
        ++log.visible;
        if (log.onVisible)
            log.onVisible();
    }
    static void OnInvisible(Object* receiver, int, MessageData&) { ++static_cast<VisibilityListener*>(receiver)->log->invisible; }
    static void OnWillRender(Object* receiver, int, MessageData&)
    {
        VisibilityLog& log = *static_cast<VisibilityListener*>(receiver)->log;
        ++log.willRender;
        if (log.onWillRender)
            log.onWillRender();
    }
    // Borrowed, and dereferenced by the handlers without a null check, so it has to be set before
    // the game object can receive a message.
    VisibilityLog* log = nullptr;
};

template<class TransferFunction>
void VisibilityListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
} // namespace

IMPLEMENT_CLASS(BoxRenderer)
IMPLEMENT_OBJECT_SERIALIZE(BoxRenderer)
IMPLEMENT_CLASS_WITH_INIT(VisibilityListener, &VisibilityListener::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(VisibilityListener)

namespace
{
void RegisterRendererTestClasses()
{
    RegisterClass_Camera();
    RegisterClass_RenderManager();
    RegisterClass_Renderer();
    RegisterClass_Pipeline();
    RegisterClass_LODGroup();
    RegisterClass_BoxRenderer();
    RegisterClass_VisibilityListener();
}

// Appends the event code to the vector given as user data to AddEvent(), so a test can check order
// and repeats as well as counts.
void RecordEvent(void* userData, Object*, int code)
{
    static_cast<std::vector<int>*>(userData)->push_back(code);
}

class RendererTest : public ::testing::Test
{
protected:
    // Runs once per test suite, not per test. LODGroupTest inherits it, so a run of both suites
    // calls it twice in one process.
    static void SetUpTestSuite() { StartClassesForCameraTests(&RegisterRendererTestClasses); }
    void SetUp() override
    {
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        // Published before a test makes its first component, so that code looking up the render
        // manager through the context finds this one.
        SetManagerSlot(ManagerContext::kRenderManager, manager);
    }
    void TearDown() override
    {
        // Game objects go first, while the manager and the scene their renderers are registered
        // with still exist. The slot is cleared before the manager is destroyed so that it never
        // points at a dead object, and the scene goes last.
        for (GameObject* gameObject : made)
            DestroyGameObjectHierarchy(*gameObject);
        SetManagerSlot(ManagerContext::kRenderManager, nullptr);
        DestroySingleObject(manager);
        DestroyRendererScene();
    }

    // Returns the object without activating it, so that callers can attach and set up components
    // first. It is recorded for TearDown, which destroys it.
    GameObject& MakeObject(const char* name, const Vector3f& position)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        gameObject->Reset();
        gameObject->SetName(name);
        AddComponent(*gameObject, ClassID(Transform));
        TransformOf(*gameObject).SetPosition(position);
        made.push_back(gameObject);
        return *gameObject;
    }
    // Needs an object from MakeObject(), which has a transform from the start; the pointer is not
    // checked.
    static Transform& TransformOf(GameObject& gameObject) { return *static_cast<Transform*>(gameObject.GetTransformComponent()); }

    // A box renderer with a listener writing to log; the camera at the origin looks down +z.
    BoxRenderer& MakeRenderer(const char* name, const Vector3f& position, VisibilityLog* log = nullptr)
    {
        GameObject& gameObject = MakeObject(name, position);
        BoxRenderer& renderer = *static_cast<BoxRenderer*>(AddComponent(gameObject, ClassID(BoxRenderer)));
        if (log != nullptr)
            static_cast<VisibilityListener*>(AddComponent(gameObject, ClassID(VisibilityListener)))->log = log;
        // Activation comes last: by now the listener has its log, and the renderer is attached and
        // can be queued for the scene.
        gameObject.Activate();
        return renderer;
    }
    Camera& MakeCamera()
    {
        GameObject& gameObject = MakeObject("camera", Vector3f::zero);
        Camera& camera = *static_cast<Camera*>(AddComponent(gameObject, ClassID(Camera)));
        gameObject.Activate();
        return camera;
    }
    // One frame as the player loop runs it: ageing, the renderer update list, the cameras.
    void Frame()
    {
        // Ageing has to come before the cameras mark what they see. It closes the previous frame,
        // which is why a renderer that drops out of view gets its became-invisible message one
        // frame later.
        GetRendererScene().AgeVisibility();
        // Gives queued renderers their scene nodes before culling, so an object activated since
        // the last frame can be seen in this one.
        manager->UpdateAllRenderers();
        manager->RenderCameras();
    }

    // Listeners write to their log until their game object is gone, in TearDown.
    VisibilityLog& NewLog() { return logs.emplace_back(); }

    RenderManager* manager = nullptr;
    // Raw pointers in creation order, which one test indexes into. Tests may destroy components,
    // but not these game objects, since TearDown destroys them through this list.
    std::vector<GameObject*> made;
    // A list and not a vector: NewLog() hands out references that listeners keep as pointers, and
    // adding another element to a list does not move the earlier ones.
    std::list<VisibilityLog> logs;
};
} // namespace

TEST_F(RendererTest, ClassesDefaultsAndTheOneMaterialSlotOfANewComponent)
{
    // Renderer is an abstract base, so creating it by ID gives null, while its class name can
    // still be looked up.
    EXPECT_EQ(Object::CreateByClassID(ClassID(Renderer)), nullptr);
    EXPECT_EQ(Object::ClassIDToString(ClassID(Renderer)), "Renderer");
    Object* pipeline = Object::CreateByClassID(ClassID(Pipeline));
    ASSERT_NE(pipeline, nullptr);
    EXPECT_EQ(pipeline->GetClassID(), 17);
    EXPECT_EQ(Object::GetSuperClassID(ClassID(Pipeline)), ClassID(Component));
    // Created without a game object, so it is not in the fixture's list and has to be destroyed
    // here.
    DestroySingleObject(pipeline);

    BoxRenderer& renderer = MakeRenderer("box", Vector3f(0, 0, 10));
    ASSERT_EQ(renderer.GetMaterialCount(), 1);
    // The slot exists but is empty: instance ID 0 is the null reference.
    EXPECT_EQ(renderer.GetMaterial(0).GetInstanceID(), 0);
    EXPECT_TRUE(renderer.GetEnabled());
    EXPECT_TRUE(renderer.GetVisible());
    EXPECT_FALSE(renderer.IsVisibleInScene());
    // Activation puts it on the update list; it joins the scene at the next pre-render step.
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    EXPECT_TRUE(renderer.IsInUpdateList());
    manager->UpdateAllRenderers();
    EXPECT_FALSE(renderer.IsInUpdateList());
    // TearDown destroys the scene after each test, so the first renderer to join gets handle 0.
    ASSERT_EQ(renderer.GetSceneHandle(), 0);
    EXPECT_EQ(GetRendererScene().GetNode(0).renderer, static_cast<BaseRenderer*>(&renderer));
    EXPECT_EQ(&renderer.GetRenderingTransform(), &TransformOf(*renderer.GetGameObject()));
}

TEST_F(RendererTest, SubsetIndicesMoveTheRenderingTransformAndFollowTheMaterialCount)
{
    BoxRenderer& renderer = MakeRenderer("batched", Vector3f(0, 0, 10));
    Transform& own = TransformOf(*renderer.GetGameObject());
    renderer.SetMaterialCount(2);
    // With no subset set explicitly, a slot uses the subset of its own number.
    EXPECT_EQ(renderer.GetSubsetIndex(1), 1);

    renderer.SetSubsetIndex(0, 5);
    // Setting one index makes the whole list explicit: slot 0 takes 5 and slot 1 keeps its default
    // 1. From here the renderer no longer draws with its own transform.
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{5, 1}));
    Transform& identity = renderer.GetRenderingTransform();
    EXPECT_NE(&identity, &own);
    EXPECT_EQ(identity.GetHideFlags(), 13);
    EXPECT_EQ(identity.GetPosition(), Vector3f::zero);

    GameObject& root = MakeObject("root", Vector3f(1, 2, 3));
    renderer.SetStaticBatchRoot(PPtr<Transform>(&TransformOf(root)));
    EXPECT_EQ(&renderer.GetRenderingTransform(), &TransformOf(root));
    EXPECT_EQ(renderer.GetLocalToWorldMatrix().GetPosition(), Vector3f(1, 2, 3));

    renderer.SetMaterialCount(4);
    // Growing from 2 to 4 slots keeps the existing entries 5 and 1 and gives the new slots their
    // own numbers, 2 and 3.
    EXPECT_EQ(renderer.GetSubsetIndices(), (std::vector<UInt32>{5, 1, 2, 3}));
    renderer.ClearSubsetIndices();
    EXPECT_EQ(&renderer.GetRenderingTransform(), &own);
    EXPECT_EQ(renderer.GetSubsetIndex(3), 3);
}

TEST_F(RendererTest, VisibilityFollowsCamerasAndEnablingOverFrames)
{
    MakeCamera();
    VisibilityLog& log = NewLog();
    BoxRenderer& renderer = MakeRenderer("seen", Vector3f(0, 0, 10), &log);
    std::vector<int> events;
    renderer.AddEvent(&RecordEvent, &events);

    Frame();
    EXPECT_EQ(log.visible, 1);
    EXPECT_EQ(log.willRender, 1);
    EXPECT_TRUE(renderer.IsVisibleInScene());
    EXPECT_EQ(events, (std::vector<int>{kBecameVisibleEvent}));

    // Disabling leaves the scene at once; enabling goes through the update list.
    renderer.SetEnabled(false);
    EXPECT_EQ(log.invisible, 1);
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    // Disabling records the invisible event twice while the message above was counted once, so
    // event counts and message counts cannot be compared one to one.
    EXPECT_EQ(events, (std::vector<int>{kBecameVisibleEvent, kBecameInvisibleEvent, kBecameInvisibleEvent}));
    renderer.SetEnabled(true);
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    EXPECT_TRUE(renderer.IsInUpdateList());
    Frame();
    EXPECT_EQ(log.visible, 2);

    // Behind the camera: not seen in this frame, became-invisible at the start of the next.
    TransformOf(*renderer.GetGameObject()).SetPosition(Vector3f(0, 0, -10));
    Frame();
    // Still the 1 from disabling earlier; the message for leaving the view raises it to 2 in the
    // next frame.
    EXPECT_EQ(log.invisible, 1);
    Frame();
    EXPECT_EQ(log.invisible, 2);
    EXPECT_FALSE(renderer.IsVisibleInScene());

    // Deactivating the game object leaves the scene and the list.
    renderer.GetGameObject()->Deactivate(0);
    EXPECT_EQ(renderer.GetSceneHandle(), -1);
    EXPECT_FALSE(renderer.IsInUpdateList());
    // The vector is local to this test while the renderer lives until TearDown, so the callback
    // must be gone before the vector is. It is removed with the same function and user data it was
    // added with.
    renderer.RemoveEvent(&RecordEvent, &events);
}

TEST_F(RendererTest, ScaleKindsSplitTheWorldMatrix)
{
    // With no scale or a uniform one the local box stays unscaled and the inverse scale is 1 /
    // scale, as in 1 / 2 = 0.5. A non-uniform scale is moved into the local box, 0.5 * (1, 2, 3) =
    // (0.5, 1, 1.5), and the inverse scale is 1. The world extent is 0.5 * scale in all three
    // cases.
    struct Case
    {
        Vector3f scale;
        float invScale;
        Vector3f localExtent;
        Vector3f worldExtent;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 1), 1.0f, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(0.5f, 0.5f, 0.5f)},
        {Vector3f(2, 2, 2), 0.5f, Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1, 1, 1)},
        {Vector3f(1, 2, 3), 1.0f, Vector3f(0.5f, 1.0f, 1.5f), Vector3f(0.5f, 1.0f, 1.5f)},
    };
    for (const Case& c : cases)
    {
        BoxRenderer& renderer = MakeRenderer("scaled", Vector3f(0, 0, 10));
        TransformOf(*renderer.GetGameObject()).SetLocalScale(c.scale);
        AABB world;
        renderer.GetWorldAABB(world);
        EXPECT_FLOAT_EQ(renderer.GetInverseScale(), c.invScale);
        EXPECT_EQ(renderer.GetLocalAABB().GetExtent(), c.localExtent);
        EXPECT_EQ(world.GetExtent(), c.worldExtent);
        EXPECT_EQ(world.GetCenter(), Vector3f(0, 0, 10));
        // A bounds change alone still applies the whole scale to the fresh local box.
        renderer.SetExtent(Vector3f(1, 1, 1));
        renderer.GetWorldAABB(world);
        // The half-size went from 0.5 to 1, so the world box doubles: for scale (1, 2, 3) from
        // (0.5, 1, 1.5) to (1, 2, 3).
        EXPECT_EQ(world.GetExtent(), c.worldExtent * 2.0f);
    }
}

TEST_F(RendererTest, LightProbePositionAndGameObjectBounds)
{
    BoxRenderer& renderer = MakeRenderer("probe", Vector3f(1, 2, 3));
    EXPECT_EQ(renderer.GetLightProbeInterpolationPosition(), Vector3f(1, 2, 3));
    const AABB nodeBounds(Vector3f(4, 5, 6), Vector3f(1, 1, 1));
    // Bounds passed in by the caller take the place of the renderer's own: their centre is
    // returned, not the renderer's position.
    EXPECT_EQ(renderer.GetLightProbeInterpolationPosition(&nodeBounds), Vector3f(4, 5, 6));
    renderer.SetExtent(Vector3f(std::numeric_limits<float>::infinity(), 1, 1));
    // An infinite box has no usable centre, so the result is the origin and not a non-finite
    // position.
    EXPECT_EQ(renderer.GetLightProbeInterpolationPosition(), Vector3f::zero);
    GameObject& anchor = MakeObject("anchor", Vector3f(7, 8, 9));
    renderer.SetLightProbeAnchor(PPtr<Transform>(&TransformOf(anchor)));
    // The box is still infinite here: an anchor gives its own position and does not depend on the
    // bounds.
    EXPECT_EQ(renderer.GetLightProbeInterpolationPosition(), Vector3f(7, 8, 9));

    // World and local bounds: the visible renderer; else the mesh filter's mesh; else none.
    renderer.SetExtent(Vector3f(1, 1, 1));
    GameObject& gameObject = *renderer.GetGameObject();
    TransformOf(gameObject).SetLocalScale(Vector3f(2, 2, 2));
    AABB bounds;
    EXPECT_TRUE(CalculateWorldBounds(gameObject, bounds));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(2, 2, 2));
    EXPECT_TRUE(CalculateLocalBounds(gameObject, bounds));
    EXPECT_EQ(bounds.GetCenter(), Vector3f::zero);
    // The local box leaves out the object's scale of 2, which doubled the world extent above.
    EXPECT_EQ(bounds.GetExtent(), Vector3f(1, 1, 1));

    renderer.SetVisible(false);
    // A hidden renderer does not count, and no mesh filter function is installed yet. The call
    // fails and also resets the box, so the earlier bounds do not linger in it.
    EXPECT_FALSE(CalculateWorldBounds(gameObject, bounds));
    EXPECT_EQ(bounds.GetExtent(), Vector3f::zero);
    SetMeshFilterBoundsFunction([](GameObject&, AABB& mesh) {
        mesh = AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f));
        return true;
    });
    EXPECT_TRUE(CalculateWorldBounds(gameObject, bounds));
    // The mesh box goes through the object's transform: (1, 2, 3) + 2 * (0, 1, 0) = (1, 4, 3), and
    // the extent becomes 2 * 0.5 = 1.
    EXPECT_EQ(bounds.GetCenter(), Vector3f(1, 4, 3));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(1, 1, 1));
    EXPECT_TRUE(CalculateLocalBounds(gameObject, bounds));
    EXPECT_EQ(bounds.GetCenter(), Vector3f(0, 1, 0));
    // The function is set globally and not on this object, so it has to be cleared or later tests
    // would get bounds from it.
    SetMeshFilterBoundsFunction(nullptr);
}

namespace
{
std::vector<UInt8> Write(Renderer& renderer)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    renderer.TransferWrite(writer);
    // Closes the cached stream before the bytes are handed back.
    writer.GetCache().CompleteWriting();
    return bytes;
}

// Fills in the serialized fields and does no more. Bringing the subsets into line with the
// materials is left to CompleteLoad(), which the caller runs itself.
void Read(Renderer& renderer, const std::vector<UInt8>& bytes)
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    renderer.TransferRead(reader);
    reader.GetCache().EndRead();
}

// Has no game object, so TearDown does not know of it and the caller must destroy it. Setting one
// subset makes the list explicit and therefore part of the stream: (2, 4) gives {4, 1} and (3, 4)
// gives {4, 1, 2}.
BoxRenderer& MakeDetachedRenderer(int materials, int firstSubset)
{
    BoxRenderer& renderer = *static_cast<BoxRenderer*>(Object::CreateByClassID(ClassID(BoxRenderer)));
    renderer.SetMaterialCount(materials);
    renderer.SetSubsetIndex(0, firstSubset);
    return renderer;
}
} // namespace

TEST_F(RendererTest, SerializedFieldsRoundTripAndSubsetsSyncAtLoad)
{
    BoxRenderer& two = MakeDetachedRenderer(2, 4);
    two.SetLightmapIndex(3);
    two.SetLightmapTilingOffset(Vector4f(2, 2, 0.5f, 0.25f));
    two.SetCastShadows(false);
    two.SetUseLightProbes(true);
    two.SetEnabled(false);
    const std::vector<UInt8> twoBytes = Write(two);

    // Starts with no materials, so the count of 2 checked below can only come from the stream.
    BoxRenderer& target = MakeDetachedRenderer(0, 0);
    Read(target, twoBytes);
    EXPECT_FALSE(target.GetEnabled());
    EXPECT_FALSE(target.GetCastShadows());
    EXPECT_TRUE(target.GetReceiveShadows());
    EXPECT_EQ(target.GetLightmapIndex(), 3);
    EXPECT_EQ(target.GetLightmapTilingOffset(), Vector4f(2, 2, 0.5f, 0.25f));
    EXPECT_TRUE(target.GetUseLightProbes());
    EXPECT_EQ(target.GetMaterialCount(), 2);
    EXPECT_EQ(target.GetSubsetIndices(), (std::vector<UInt32>{4, 1}));

    // A file with three material slots and two subset entries: the material array of a
    // three-slot renderer followed by the rest of the two-slot one. The load syncs the subsets.
    BoxRenderer& three = MakeDetachedRenderer(3, 4);
    // The same settings as the two-slot renderer, so that the two streams differ just in the
    // materials and the subsets. The splice below depends on that.
    three.SetLightmapIndex(3);
    three.SetLightmapTilingOffset(Vector4f(2, 2, 0.5f, 0.25f));
    three.SetCastShadows(false);
    three.SetUseLightProbes(true);
    three.SetEnabled(false);
    const std::vector<UInt8> threeBytes = Write(three);
    size_t countAt = 0;
    // The streams first differ at the material count, 2 against 3. With the low byte stored first,
    // countAt is where that 4-byte count begins. The index stays in range for both, as the
    // two-slot stream is the shorter.
    while (countAt < twoBytes.size() && twoBytes[countAt] == threeBytes[countAt])
        ++countAt;
    // One more material reference and one more subset entry (4 bytes).
    const size_t referenceSize = threeBytes.size() - twoBytes.size() - 4;
    // Front part: everything up to the count, the 4-byte count of 3, and three references.
    std::vector<UInt8> mixed(threeBytes.begin(), threeBytes.begin() + long(countAt + 4 + 3 * referenceSize));
    // Back part: the two-slot stream from just after its second reference, which brings in the
    // subset list with two entries.
    mixed.insert(mixed.end(), twoBytes.begin() + long(countAt + 4 + 2 * referenceSize), twoBytes.end());
    Read(target, mixed);
    ASSERT_EQ(target.GetMaterialCount(), 3);
    // Reading alone leaves the mismatch of three materials and two subsets in place, which shows
    // that the next call is what repairs it.
    ASSERT_EQ(target.GetSubsetIndices().size(), 2u);
    target.CompleteLoad(0);
    EXPECT_EQ(target.GetSubsetIndices(), (std::vector<UInt32>{4, 1, 2}));
    EXPECT_FALSE(target.IsInUpdateList());

    DestroySingleObject(&two);
    DestroySingleObject(&three);
    DestroySingleObject(&target);
}

TEST_F(RendererTest, RenderersDestroyedDuringCullingAreNeverTouchedAgain)
{
    MakeCamera();
    VisibilityLog& firstLog = NewLog();
    VisibilityLog& secondLog = NewLog();
    BoxRenderer& first = MakeRenderer("first", Vector3f(0, 0, 10), &firstLog);
    MakeRenderer("second", Vector3f(0, 0, 12), &secondLog);
    BoxRenderer& third = MakeRenderer("third", Vector3f(0, 0, 14));
    // Creation order is camera, first, second, third, so index 2 is the second renderer's object.
    // Making another object earlier in this test would shift it.
    GameObject* secondObject = made[2];
    GameObject* thirdObject = third.GetGameObject();

    // The first renderer's will-render callback destroys the second one (visible, later in the
    // list) while the scene is locked; the second's own callback must not run.
    firstLog.onWillRender = [&] {
        if (secondObject != nullptr)
            DestroyObjectChecked(secondObject->QueryComponent<BoxRenderer>());
        // Makes the action work once: later calls find null and skip the destroy. The component
        // alone is destroyed, and its game object stays for TearDown.
        secondObject = nullptr;
    };
    Frame();
    EXPECT_EQ(firstLog.willRender, 1);
    EXPECT_EQ(secondLog.willRender, 0);
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 2);
    firstLog.onWillRender = nullptr;

    // Became-visible of a re-enabled renderer destroys another visible one.
    first.SetEnabled(false);
    // Switching off and on makes the renderer enter the scene anew, so the next frame sends
    // became-visible a second time and triggers the action.
    first.SetEnabled(true);
    firstLog.onVisible = [&] {
        if (thirdObject != nullptr)
            DestroyObjectChecked(thirdObject->QueryComponent<BoxRenderer>());
        thirdObject = nullptr;
    };
    Frame();
    EXPECT_EQ(firstLog.visible, 2);
    EXPECT_EQ(GetRendererScene().GetNodeCount(), 1);
    // One more frame ages the visibility recorded while the third renderer was being destroyed,
    // where a leftover pointer to it would be used.
    Frame();
    // The 1 comes from SetEnabled(false) above; the renderer has stayed in view since.
    EXPECT_EQ(firstLog.invisible, 1);
}

// ---- LOD groups ----

namespace
{
// Adds LOD group setup to the renderer fixture, with a console capture that is new for each test
// and lets it look for logged warnings and errors.
class LODGroupTest : public RendererTest
{
protected:
    LODGroup& MakeGroup(const char* name, const std::vector<std::vector<BoxRenderer*>>& levels, bool active = true)
    {
        GameObject& gameObject = MakeObject(name, Vector3f::zero);
        LODGroup& group = *static_cast<LODGroup*>(AddComponent(gameObject, ClassID(LODGroup)));
        std::vector<LODGroup::LOD> lods(levels.size());
        for (size_t i = 0; i < levels.size(); ++i)
        {
            // Heights fall from level to level, 0.5, 0.25, then about 0.167, so a later level
            // applies at a smaller size on screen.
            lods[i].screenRelativeHeight = 0.5f / float(i + 1);
            for (BoxRenderer* renderer : levels[i])
                lods[i].renderers.push_back(LODGroup::LODRenderer{PPtr<Renderer>(renderer)});
        }
        // Set before activation, so the group already has its renderers when it becomes active and
        // links them.
        group.SetLODs(lods);
        if (active)
            gameObject.Activate();
        return group;
    }
    // Needs a renderer that is in the scene: before the update list has run the handle is -1,
    // which is no valid node.
    static const RendererSceneNode& NodeOf(const Renderer& renderer) { return GetRendererScene().GetNode(renderer.GetSceneHandle()); }
    ConsoleCapture console;
};
} // namespace

TEST_F(LODGroupTest, DefaultLevelsAndLinkingRenderersToNodes)
{
    GameObject& bare = MakeObject("bare", Vector3f::zero);
    LODGroup& defaults = *static_cast<LODGroup*>(AddComponent(bare, ClassID(LODGroup)));
    ASSERT_EQ(defaults.GetLODCount(), 3);
    EXPECT_FLOAT_EQ(defaults.GetLOD(0).screenRelativeHeight, 0.6f);
    EXPECT_FLOAT_EQ(defaults.GetLOD(1).screenRelativeHeight, 0.3f);
    EXPECT_FLOAT_EQ(defaults.GetLOD(2).screenRelativeHeight, 0.1f);

    BoxRenderer& both = MakeRenderer("both", Vector3f(0, 0, 10));
    BoxRenderer& far = MakeRenderer("far", Vector3f(0, 0, 10));
    // Gives both renderers their nodes now, so that NodeOf() can be used on them without running a
    // frame.
    manager->UpdateAllRenderers();
    LODGroup& group = MakeGroup("group", {{&both}, {&both, &far}});
    // Active groups count from 1, because 0 in a node means that it belongs to no group.
    ASSERT_GE(group.GetLODGroupIndex(), 1);
    EXPECT_EQ(both.GetLODGroup(), &group);
    EXPECT_EQ(NodeOf(both).lodGroupIndex, group.GetLODGroupIndex());
    // Bit i stands for level i: levels 0 and 1 give 1 + 2 = 3, and level 1 alone gives 2.
    EXPECT_EQ(NodeOf(both).lodMask, 3u);
    EXPECT_EQ(NodeOf(far).lodMask, 2u);

    // A second group claiming a linked renderer warns and leaves it with the first.
    LODGroup& other = MakeGroup("other", {{&far}});
    EXPECT_NE(console.Text().find("Renderer 'far' is registered with more than one LODGroup ('other' and 'group')."), std::string::npos);
    EXPECT_EQ(far.GetLODGroup(), &group);

    // Removing the first group renumbers the other; the links clear on deactivation.
    const int firstIndex = group.GetLODGroupIndex();
    group.GetGameObject()->Deactivate(0);
    EXPECT_EQ(group.GetLODGroupIndex(), -1);
    EXPECT_EQ(both.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(both).lodGroupIndex, 0);
    EXPECT_EQ(NodeOf(both).lodMask, 0u);
    // The other group moves into the freed index, so a group's index has to be read again after
    // another group is removed.
    EXPECT_EQ(other.GetLODGroupIndex(), firstIndex);
    EXPECT_EQ(GetLODManager().GetGroup(firstIndex).lodGroup, &other);
}

TEST_F(LODGroupTest, DisabledGroupsCullAllAndForcingShowsOneLevel)
{
    Camera& camera = MakeCamera();
    VisibilityLog& nearLog = NewLog();
    VisibilityLog& farLog = NewLog();
    BoxRenderer& nearRenderer = MakeRenderer("near", Vector3f(0, 0, 10), &nearLog);
    BoxRenderer& farRenderer = MakeRenderer("far", Vector3f(0, 0, 10), &farLog);
    LODGroup& group = MakeGroup("group", {{&nearRenderer}, {&farRenderer}, {}});
    Frame();
    // Both renderers stand in the same place, so the level chosen is what decides which of them is
    // seen.
    EXPECT_EQ(nearLog.visible, 1);
    EXPECT_EQ(farLog.visible, 0);

    group.ForceLOD(1);
    // Forcing level 1 stores the mask 1 << 1 = 2. Passing -1 below clears it to 0, which hands the
    // choice back to the normal selection.
    EXPECT_EQ(GetLODManager().GetGroup(group.GetLODGroupIndex()).forceLODLevelMask, 2u);
    Frame();
    EXPECT_EQ(farLog.visible, 1);
    EXPECT_EQ(camera.GetVisibleList().size(), 1u);
    EXPECT_FLOAT_EQ(camera.GetVisibleList()[0].lodFade, kNotFadingLODFadeValue);
    group.ForceLOD(-1);
    EXPECT_EQ(GetLODManager().GetGroup(group.GetLODGroupIndex()).forceLODLevelMask, 0u);
    // The group has levels 0 to 2, the last one empty, so 3 is the first index out of range and is
    // reported.
    group.ForceLOD(3);
    EXPECT_NE(console.Text().find("SetLODs: Attempting to force a LOD outside the number available LODs"), std::string::npos);

    group.SetEnabled(false);
    // A disabled group has index 0, unlike a deactivated one, which has -1. Its renderers are then
    // culled, as the empty visible list shows.
    EXPECT_EQ(group.GetLODGroupIndex(), 0);
    Frame();
    EXPECT_TRUE(camera.GetVisibleList().empty());
}

TEST_F(LODGroupTest, RecalculateBoundsFitsTheRenderers)
{
    LODGroup& empty = MakeGroup("empty", {});
    empty.SetSize(5.0f);
    empty.SetLocalReferencePoint(Vector3f(1, 1, 1));
    empty.RecalculateBounds();
    // With no renderers to fit, the size and the reference point go back to defaults; the 5 and
    // (1, 1, 1) set before are not kept.
    EXPECT_EQ(empty.GetLocalReferencePoint(), Vector3f::zero);
    EXPECT_FLOAT_EQ(empty.GetSize(), 1.0f);

    BoxRenderer& a = MakeRenderer("a", Vector3f(2, 0, 0));
    BoxRenderer& b = MakeRenderer("b", Vector3f(-2, 0, 0));
    LODGroup& group = MakeGroup("group", {{&a}, {&b}});
    TransformOf(*group.GetGameObject()).SetLocalScale(Vector3f(2, 2, 2));
    group.RecalculateBounds();
    // The boxes span x -2.5 .. 2.5 in the world: in the group's local space (scale 2) the size is
    // 2.5, so that the world size is 5 again.
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f::zero);
    EXPECT_FLOAT_EQ(group.GetSize(), 2.5f);
    // The switch distance is the world size divided by the level's height: 5 / 0.5 = 10. The scale
    // was set after activation, so this also shows that the manager's copy was brought up to date.
    EXPECT_FLOAT_EQ(GetLODManager().GetGroup(group.GetLODGroupIndex()).distances[0], 5.0f / 0.5f);

    // A destroyed renderer leaves the group's links.
    DestroyObjectChecked(&b);
    // Two renderers were linked; the entry for the destroyed one is dropped, and the group does
    // not keep a pointer to it.
    EXPECT_EQ(group.GetLinkedRenderers().size(), 1u);
}
