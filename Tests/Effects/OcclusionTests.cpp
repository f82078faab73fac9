// Occlusion data: the kit's checked reader and its portal query over blocks baked here, and the
// renderer scene bound to a scene's settings: static nodes in object order with placeholders,
// portals closing and opening gates, removal, and rebinding when scenes change.
#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

namespace
{
// Bakes a two-room occlusion block and uses it at two levels: handed straight to the kit's reader,
// and loaded through scene settings into the renderer scene. The fixture's Load fills a settings
// object, puts it in the manager slot and prepares the renderer scene; Sees then culls with the
// camera and looks for one renderer in the visible list. The user id of a baked object is its
// position in the renderer table, so table order and bake order have to agree. The settings
// pointer is shared between Load, the tests and TearDown, which destroys whatever it still points
// at.
struct Box
{
    float minimum[3];
    float maximum[3];
};

// Two rooms along +z: A (the camera's, z 0..10) and B (z 10..20), joined by one gate at z = 10.
// Object 0 stands in A, object 1 in B, object 2 in A; the gate's user id is gateUser.
std::vector<uint8_t> TwoRooms(int32_t gateUser, bool final = false)
{
    // Cells come first because gates and objects name their rooms by the indices AddCell returns.
    // Room A starts at z = -1, so the fixture's camera at z = 1 stands inside it. The gate box is
    // a thin slab from z = 9.9 to 10.1 that straddles the wall the rooms share.
    occlusion::Baker baker;
    const Box a{{-10, -10, -1}, {10, 10, 10}}, b{{-10, -10, 10}, {10, 10, 20}}, gate{{-1, -1, 9.9f}, {1, 1, 10.1f}};
    const int roomA = baker.AddCell(a.minimum, a.maximum);
    const int roomB = baker.AddCell(b.minimum, b.maximum);
    baker.AddGate(roomA, roomB, gateUser, gate.minimum, gate.maximum);
    const Box inA{{-1, -1, 4}, {1, 1, 6}}, inB{{-1, -1, 14}, {1, 1, 16}};
    baker.AddObject(roomA, 0, inA.minimum, inA.maximum);
    baker.AddObject(roomB, 1, inB.minimum, inB.maximum);
    baker.AddObject(roomA, 2, inA.minimum, inA.maximum);
    baker.SetResultsFinal(final);
    return baker.Bake();
}

// Overwrites four bytes in place, lowest byte first, whatever the host's byte order: the value 9
// becomes 09 00 00 00. The caller must keep at + 3 inside the vector, since nothing grows or
// checks it.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = uint8_t(value >> (8 * i));
}

class OcclusionTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before the camera is used.
        EffectsTest::SetUp();
        if (IsSkipped())
            return;
        camera->SetFar(100);
        TransformOf(*camera->GetGameObject()).SetPosition(Vector3f(0, 0, 1));
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there may be no device and nothing to
        // take apart.
        if (device != nullptr)
        {
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            made.clear();
            if (settings != nullptr)
            {
                // The slot is emptied before the settings are destroyed, so the manager context is
                // not left with a dangling pointer.
                SetManagerSlot(ManagerContext::kSceneSettings, nullptr);
                DestroySingleObject(settings);
            }
            // Preparing again with no settings in the slot drops the static nodes of this test, so
            // they do not carry over into the next one.
            GetRendererScene().InvalidateOcclusion();
            GetRendererScene().PrepareOcclusionIfNeeded();
        }
        EffectsTest::TearDown();
    }
    LineRenderer& MakeLine(float z)
    {
        LineRenderer& line = *Make({"Transform", "LineRenderer"}).QueryComponent<LineRenderer>();
        line.SetPosition(0, Vector3f(0, 0, z));
        line.SetPosition(1, Vector3f(0.5f, 0, z));
        return line;
    }
    // Scene settings over the block, with the renderer and portal tables; bound at once.
    SceneSettings& Load(const std::vector<uint8_t>& block, std::vector<Renderer*> renderers, std::vector<OcclusionPortal*> portals)
    {
        // This replaces the member without destroying an earlier settings object. A test that
        // loads twice must keep the first pointer and destroy it itself.
        settings = static_cast<SceneSettings*>(Object::CreateByClassID(ClassID(SceneSettings)));
        settings->SetOcclusionData(std::vector<UInt8>(block.begin(), block.end()));
        // The push order fixes the slots: the renderer at position 1 answers to baked object 1. A
        // null entry is pushed too, so that later entries keep their positions.
        for (Renderer* renderer : renderers)
            settings->GetRenderers().push_back(PPtr<Renderer>(renderer));
        for (OcclusionPortal* portal : portals)
            settings->GetPortals().push_back(PPtr<OcclusionPortal>(portal));
        SetManagerSlot(ManagerContext::kSceneSettings, settings);
        settings->CompleteLoad(0);
        // Pending renderer changes are flushed first, so that the preparation works on up-to-date
        // renderers.
        Renderer::UpdateRenderersOnList();
        GetRendererScene().PrepareOcclusionIfNeeded();
        return *settings;
    }
    // Tells whether the renderer survives a cull with occlusion culling on. Pending renderer
    // changes are flushed first, so a test may change a line or a portal and ask at once. Each
    // call replaces the camera's visible list, which tests may read afterwards.
    bool Sees(const Renderer& renderer)
    {
        Renderer::UpdateRenderersOnList();
        camera->Cull(true, true);
        const VisibleList& visible = camera->GetVisibleList();
        return std::any_of(visible.begin(), visible.end(), [&](const VisibleItem& item) { return item.renderer == &renderer; });
    }
    SceneSettings* settings = nullptr;
};
} // namespace

TEST(OcclusionKit, TheReaderRefusesInconsistentBlocks)
{
    // The untouched block must load first; otherwise the refusals below could pass for a reason
    // other than the damage done. It also shows that ids and bytes come back as baked: gate 0
    // carries 7, object 1 carries 1.
    const std::vector<uint8_t> good = TwoRooms(7);
    occlusion::Data* data = occlusion::CreateData(good.data(), good.size());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(occlusion::GetObjectCount(*data), 3u);
    EXPECT_EQ(occlusion::GetObjectUserId(*data, 1), 1);
    EXPECT_EQ(occlusion::GetGateCount(*data), 1u);
    EXPECT_EQ(occlusion::GetGateUserId(*data, 0), 7);
    EXPECT_EQ(occlusion::GetGateVectorSize(*data), 4u);
    EXPECT_EQ(occlusion::GetDataSize(*data), good.size());
    EXPECT_EQ(std::memcmp(occlusion::GetDataBytes(*data), good.data(), good.size()), 0);
    occlusion::DestroyData(data);

    struct Case { const char* what; std::function<void(std::vector<uint8_t>&)> spoil; };
    // Offsets follow the block's layout: a 20-byte header, two cells of 24 bytes, one gate of 36,
    // then the objects. The gate therefore starts at 68 and its patched cell index lies at 72; the
    // first object starts at 104 and its cell index lies at 108. With two cells the valid indices
    // are 0 and 1, so 2 is the nearest bad one. A change to the format or to the number of cells
    // in TwoRooms moves these offsets.
    const Case cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
        {"truncated", [](std::vector<uint8_t>& b) { b.pop_back(); }},
        {"trailing byte", [](std::vector<uint8_t>& b) { b.push_back(0); }},
        {"no cells", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0); }},
        {"huge object count", [](std::vector<uint8_t>& b) { PutU32(b, 12, 0xFFFFFFFFu); }},
        {"gate to a missing cell", [](std::vector<uint8_t>& b) { PutU32(b, 20 + 2 * 24 + 4, 2); }},
        {"object in a missing cell", [](std::vector<uint8_t>& b) { PutU32(b, 20 + 2 * 24 + 36 + 4, 9); }},
        {"unknown flags", [](std::vector<uint8_t>& b) { PutU32(b, 16, 2); }},
        {"NaN bounds", [](std::vector<uint8_t>& b) { PutU32(b, 20, 0x7FC00000u); }},
    };
    for (const Case& c : cases)
    {
        // Every case starts from a fresh copy of the good block, so each refusal comes from a
        // single defect.
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        EXPECT_EQ(occlusion::CreateData(bytes.data(), bytes.size()), nullptr) << c.what;
    }
}

TEST_F(OcclusionTest, AClosedPortalHidesTheOtherRoomAndOpeningItShowsIt)
{
    LineRenderer& near = MakeLine(5);
    LineRenderer& behind = MakeLine(15);
    LineRenderer& also = MakeLine(5);
    OcclusionPortal& portal = *Make({"Transform", "OcclusionPortal"}).QueryComponent<OcclusionPortal>();
    // The portal is closed before anything is bound, so the first check on the far room proves
    // that binding takes over a portal's present state, not just later changes.
    portal.SetOpen(false);
    Load(TwoRooms(3), {&near, &behind, &also}, {&portal});
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(scene.GetStaticObjectCount(), 3);
    EXPECT_EQ(scene.GetNode(0).renderer, static_cast<BaseRenderer*>(&near));
    EXPECT_EQ(scene.GetNode(1).renderer, static_cast<BaseRenderer*>(&behind));
    EXPECT_EQ(near.GetSceneHandle(), 0);
    EXPECT_EQ(behind.GetSceneHandle(), 1);
    // The gate was baked with user id 3, yet the index is 0: the portal's place in the settings'
    // table counts here, not that id.
    EXPECT_EQ(portal.GetPortalIndex(), 0);

    EXPECT_TRUE(Sees(near));
    EXPECT_FALSE(Sees(behind)) << "behind the closed portal";
    portal.SetOpen(true);
    EXPECT_TRUE(Sees(behind));
    portal.SetOpen(false);
    EXPECT_FALSE(Sees(behind));
    // Deactivating a closed portal opens its gate.
    portal.GetGameObject()->Deactivate(0);
    EXPECT_TRUE(Sees(behind));
    // Without occlusion culling the camera sees through.
    portal.GetGameObject()->Activate();
    portal.SetOpen(false);
    EXPECT_FALSE(Sees(behind));
    // The second argument turns occlusion culling off. The portal is still closed, so all three
    // lines being listed shows that the gate alone was hiding the far one.
    camera->Cull(true, false);
    EXPECT_EQ(camera->GetVisibleList().size(), 3u);

    LogMessages log;
    // With one gate, 0 is the only valid index, so 1 is the first one past the end; it must be
    // logged once rather than used.
    scene.SetPortalOpen(1, true);
    EXPECT_EQ(log.Count("Invalid portal index"), 1);
}

TEST_F(OcclusionTest, StaticSlotsStayAlignedAndRemovalLeavesANullSlot)
{
    LineRenderer& first = MakeLine(5);
    LineRenderer& dynamicLine = MakeLine(6);
    LineRenderer& last = MakeLine(5);
    // Object 1's renderer is missing from the table: a placeholder holds its slot.
    Load(TwoRooms(9), {&first, nullptr, &last}, {});
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(scene.GetStaticObjectCount(), 3);
    EXPECT_EQ(scene.GetNode(1).renderer, nullptr);
    EXPECT_EQ(scene.GetNode(2).renderer, static_cast<BaseRenderer*>(&last));
    // Slots 0 to 2 belong to the baked objects, the empty one included, so a renderer that is not
    // in the table cannot get a handle below 3.
    EXPECT_GE(dynamicLine.GetSceneHandle(), 3) << "dynamic nodes follow the static ones";
    EXPECT_TRUE(Sees(dynamicLine));
    EXPECT_TRUE(Sees(last));
    // A removed static node keeps its slot, empty; culling skips it.
    first.SetEnabled(false);
    // The count must not shrink: moving the last node into slot 0 would leave baked object 2
    // pointing at the wrong slot.
    ASSERT_EQ(scene.GetStaticObjectCount(), 3);
    EXPECT_EQ(scene.GetNode(0).renderer, nullptr);
    EXPECT_FALSE(Sees(first));
    EXPECT_TRUE(Sees(last));
    for (const VisibleItem& item : camera->GetVisibleList())
        EXPECT_NE(item.renderer, nullptr);
}

TEST_F(OcclusionTest, EmptyOrInvalidDataCullsByTheFrustumAndANewSceneRebinds)
{
    LineRenderer& behind = MakeLine(15);
    LogMessages log;
    // An empty block counts as having no occlusion data, not as an error: nothing is logged, no
    // static slots are made, and the line at z = 15 is found by the frustum alone.
    SceneSettings& empty = Load({}, {&behind}, {});
    EXPECT_EQ(empty.GetOcclusionData(), nullptr);
    EXPECT_EQ(GetRendererScene().GetStaticObjectCount(), 0);
    EXPECT_TRUE(Sees(behind));
    EXPECT_TRUE(log.All().empty());

    // The stream form: the block written is the block read; a spoilt block reads as none.
    LineRenderer& near = MakeLine(5);
    // The next Load overwrites the member, so the first settings object is kept here and destroyed
    // by hand further down.
    SceneSettings* first = settings;
    // The near line is listed twice on purpose. A renderer can hold one slot, so its second entry
    // becomes a placeholder, which the end of this test relies on.
    Load(TwoRooms(3), {&near, &behind, &near}, {});
    EXPECT_EQ(GetRendererScene().GetOcclusionData(), settings->GetOcclusionData());
    std::vector<UInt8> bytes = WriteObjectBytes(*settings);
    SceneSettings* copy = static_cast<SceneSettings*>(Object::CreateByClassID(ClassID(SceneSettings)));
    ReadObjectBytes(*copy, bytes);
    ASSERT_NE(copy->GetOcclusionData(), nullptr);
    EXPECT_EQ(occlusion::GetDataSize(*copy->GetOcclusionData()), TwoRooms(3).size());
    // The copy holds good data from the read before, so this also shows that a refused block
    // clears the old data instead of leaving it in place.
    bytes[4] ^= 0xFF;
    ReadObjectBytes(*copy, bytes);
    EXPECT_EQ(copy->GetOcclusionData(), nullptr);
    DestroySingleObject(copy);

    // Destroying the bound scene's settings drops the binding before the data goes.
    DestroySingleObject(settings);
    // TearDown destroys whatever this member points at, so it must be null once the object is
    // gone.
    settings = nullptr;
    EXPECT_EQ(GetRendererScene().GetOcclusionData(), nullptr);
    EXPECT_EQ(GetRendererScene().GetStaticObjectCount(), 0);
    SetManagerSlot(ManagerContext::kSceneSettings, nullptr);
    DestroySingleObject(first);

    // The placeholder kept for the repeated entry is still last while no data is bound: a renderer
    // leaving before the next preparation takes it into its slot and leaves no pointer behind.
    RendererScene& scene = GetRendererScene();
    ASSERT_GT(scene.GetNodeCount(), 0);
    EXPECT_EQ(scene.GetNode(scene.GetNodeCount() - 1).renderer, nullptr);
    // The line is disabled with no cull or preparation in between, because a preparation would
    // rebuild the nodes and the case would be lost. The loop then looks through all nodes for a
    // pointer to it.
    near.SetEnabled(false);
    for (int i = 0; i < scene.GetNodeCount(); ++i)
        EXPECT_NE(scene.GetNode(i).renderer, static_cast<BaseRenderer*>(&near)) << "node " << i;
    EXPECT_TRUE(Sees(behind));
}

TEST_F(OcclusionTest, AreasResetTheirVolumeAndReadTheFormerResolutionName)
{
    OcclusionArea& area = *Make({"Transform", "OcclusionArea"}).QueryComponent<OcclusionArea>();
    EXPECT_EQ(area.GetSize(), Vector3f(1, 1, 1));
    EXPECT_EQ(area.GetCenter(), Vector3f(0, 0, 0));
    const TransferNameConversions::FieldRenames& renames = TransferNameConversions::Get().m_FieldRenames;
    // The table is keyed by class and current field name and holds the set of former names, so
    // data written with m_Resolution can still be read into m_TargetResolution.
    auto found = renames.find(std::make_pair("OcclusionArea", "m_TargetResolution"));
    ASSERT_NE(found, renames.end());
    EXPECT_EQ(found->second.count("m_Resolution"), 1u);
}
