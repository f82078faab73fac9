// Cloth over the recording kit: parameter validation, the mesh data and buffers, the random
// acceleration, the pause counter, the interactive cloth's rebuilds and attachments, and the render
// data after tears written through the receive buffers.

#include "Tests/Dynamics/ClothTestSupport.h"

#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Misc/LevelLoading.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Fixture over the recording kit, which keeps the calls and descriptors it is handed, so a test
// drives a cloth component and then reads back what reached the kit. A component gets its kit
// cloth when a mesh is set on it, and a structural change replaces that kit cloth, so handles and
// descriptor references taken earlier must not be used after a rebuild.
class Cloths : public ClothFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Recording);
        ClothFixture::SetUp();
        // Drops whatever the base set-up recorded, so a test may compare call counts with absolute
        // numbers from its first line.
        RecordingKit().ClearCalls();
    }
    // Looks the descriptor up by the cloth's current handle on each call, so after a rebuild it
    // gives the new kit cloth's values. The result is dereferenced at once, so the cloth must have
    // a kit cloth. Later setters show up here too, not just the values at creation.
    const KitClothDesc& Desc(const Cloth& cloth) { return *RecordingKit().GetClothDesc(cloth.GetKitCloth()); }
    UInt32 Flags(const Cloth& cloth) { return RecordingKit().GetFlags(cloth.GetKitCloth()); }
    // Callers keep the opening parenthesis in the prefix: "CreateCloth(" must not also match the
    // "CreateClothMesh(" calls.
    size_t Count(const char* prefix) { return RecordingKit().CallsStartingWith(prefix).size(); }
    InteractiveCloth& LiveCloth(int cells = 3, const ClothMeshOptions& options = ClothMeshOptions())
    {
        GameObject& gameObject = Make("Cloth");
        InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
        // Setting the mesh is what creates the kit cloth. The default of 3 cells gives 4 x 4 = 16
        // vertices and 18 triangles, numbers that later tests count on.
        cloth.SetMesh(&Grid(cells, options));
        EXPECT_FALSE(cloth.GetKitCloth().IsNull());
        return cloth;
    }
};

// What a plain xorshift-128 from the cloth generator's state draws next, as a unit value.
struct Xorshift
{
    // These four words are filled by copying the first 16 bytes of the level's generator state
    // over the object, so their order matters and no other field may be added before or among
    // them.
    UInt32 x, y, z, w;
    explicit Xorshift(const LevelRandomState& state) { std::memcpy(this, &state, 16); }
    float Unit()
    {
        const UInt32 t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        // The bit pattern is the float just above 2^-23. The low 23 bits of w run from 0 to
        // 8388607, and with this scale the largest product rounds to exactly 1, so the unit value
        // covers 0 to 1 with both ends included.
        UInt32 bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, 4);
        return float(w & 0x7FFFFF) * scale;
    }
};

TEST_F(Cloths, ParametersAreValidatedReplacedAndReachTheKit)
{
    InteractiveCloth& cloth = LiveCloth();
    struct Case
    {
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value;
        const char* message;  // null: none
        // What the getter returns afterwards. A value out of bounds is replaced by the bound
        // itself, even where the message excludes that bound: a thickness of 0 is reported as
        // having to be greater than 0 and is still stored as 0.
        float stored;
    };
    // The cases run in order on one cloth, and some depend on those before them: the NaN thickness
    // expects the 3 stored two thickness cases earlier in the list, and the NaN damping expects
    // 0.25. The last case puts damping back to 0.25 for the checks after the loop.
    const Case cases[] = {
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 1.5f, "value must be smaller than or equal to 1", 1.0f},
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -0.1f, "value must be greater than or equal to 0", 0.0f},
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, "value must be greater than 0", 0.0f},
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 2.0f, "value must be smaller than or equal to 1", 1.0f},
        {&Cloth::SetThickness, &Cloth::GetThickness, 0.0f, "value must be greater than 0", 0.0f},
        {&Cloth::SetThickness, &Cloth::GetThickness, 3.0f, nullptr, 3.0f},
        {&Cloth::SetDamping, &Cloth::GetDamping, -1.0f, "value must be greater than or equal to 0", 0.0f},
        {&Cloth::SetDamping, &Cloth::GetDamping, 0.25f, nullptr, 0.25f},
        // Non-finite values the bounds cannot clamp keep the value before them.
        {&Cloth::SetThickness, &Cloth::GetThickness, std::numeric_limits<float>::quiet_NaN(), "Invalid parameter because it was infinity or nan.", 3.0f},
        {&Cloth::SetThickness, &Cloth::GetThickness, std::numeric_limits<float>::infinity(), "Invalid parameter because it was infinity or nan.", 3.0f},
        {&Cloth::SetDamping, &Cloth::GetDamping, std::numeric_limits<float>::quiet_NaN(), "Invalid parameter because it was infinity or nan.", 0.25f},
        {&Cloth::SetDamping, &Cloth::GetDamping, std::numeric_limits<float>::infinity(), "value must be smaller than or equal to 1", 1.0f},
        {&Cloth::SetDamping, &Cloth::GetDamping, 0.25f, nullptr, 0.25f},
    };
    for (const Case& c : cases)
    {
        // A fresh capture for each case, so a message from an earlier case can neither satisfy
        // this one nor spoil the count of 0.
        ConsoleCapture capture;
        (cloth.*c.set)(c.value);
        EXPECT_EQ((cloth.*c.get)(), c.stored) << c.value;
        if (c.message)
            EXPECT_NE(capture.Text().find(c.message), std::string::npos) << c.value << capture.Text();
        else
            EXPECT_EQ(capture.EntryCount(), 0) << c.value;
    }
    // Bending above 0 sets the kit's bending flag, 0 (after a refused -0.1) clears it.
    cloth.SetBendingStiffness(0.5f);
    EXPECT_TRUE(Flags(cloth) & kClothBending);
    EXPECT_EQ(Desc(cloth).bendingStiffness, 0.5f);
    {
        ConsoleCapture capture;
        cloth.SetBendingStiffness(-0.1f);
    }
    EXPECT_FALSE(Flags(cloth) & kClothBending);
    // Damping was left at 0.25 by the last case, so its flag must survive the change to the
    // bending flag.
    EXPECT_TRUE(Flags(cloth) & kClothDamping);
    EXPECT_EQ(Desc(cloth).thickness, 3.0f);
    // One thickness setter feeds two kit values, the cloth's own thickness and the one for self
    // collision.
    EXPECT_EQ(Desc(cloth).selfCollisionThickness, 3.0f);
    cloth.SetUseGravity(false);
    cloth.SetSelfCollision(true);
    // Masking both flags and comparing with one of them checks two things at once: gravity is
    // cleared and self collision is set.
    EXPECT_EQ(Flags(cloth) & (kClothGravity | kClothSelfCollision), UInt32(kClothSelfCollision));

    // An unchanged value marks nothing.
    cloth.FixedUpdate();
    // The fixed update consumes the changed mark left by the setters above. Without it the
    // following checks could not tell a new mark from an old one.
    EXPECT_FALSE(cloth.GetParametersChanged());
    cloth.SetDamping(0.25f);
    cloth.SetExternalAcceleration(Vector3f(0, 0, 0));
    EXPECT_FALSE(cloth.GetParametersChanged());
    cloth.SetDamping(0.5f);
    EXPECT_TRUE(cloth.GetParametersChanged());
}

// A 2 x 2 grid has 9 distinct positions, so the simulation has 9 vertices however the mesh repeats
// them. Copying the last quad's corners makes 13 mesh vertices, and quads with their own corners
// make 16. Those larger counts appear in the render data only when welded vertices differ in what
// is drawn.
TEST_F(Cloths, RenderVerticesAreSharedUnlessWeldedVerticesDifferInUvUv2OrColour)
{
    struct Case
    {
        ClothMeshOptions options;
        bool split;
    };
    ClothMeshOptions same;
    same.duplicateLastQuad = true;
    same.colours = true;
    ClothMeshOptions uvDiffers = same;
    uvDiffers.tailUvDiffers = true;
    ClothMeshOptions ownQuads;
    ownQuads.separateQuads = true;
    // Without uv the colours, 0, 40, 80 and 120 in red for the four quads, are the only channel
    // left that can force the split.
    ownQuads.uv = false;
    ownQuads.colourPerQuad = true;
    const Case cases[] = {{ClothMeshOptions(), false}, {same, false}, {uvDiffers, true}, {ownQuads, true}};
    for (const Case& c : cases)
    {
        InteractiveCloth& cloth = LiveCloth(2, c.options);
        EXPECT_EQ(cloth.GetSimulationVertexCount(), 9u);
        EXPECT_EQ(cloth.UsesSplitRenderVertices(), c.split);
        // A shared cloth draws the simulation's vertices directly and keeps no map, so an empty
        // map goes with the unsplit case.
        EXPECT_EQ(cloth.GetRenderToSimulationMap().empty(), !c.split);
        const UInt32 meshVertices = static_cast<Mesh*>(cloth.GetMeshReference())->GetVertexCount();
        EXPECT_EQ(cloth.GetRenderVertexCount(), c.split ? meshVertices : 9u);
        EXPECT_EQ(cloth.GetCurrentVertices().size(), c.split ? meshVertices : 9u);
    }
}

TEST_F(Cloths, AMeshWithoutNormalsWarnsOnceAndSimulatesWithZeroNormals)
{
    ClothMeshOptions options;
    options.normals = false;
    GameObject& gameObject = Make("Cloth");
    InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
    Mesh& mesh = Grid(2, options);
    // Capturing starts after the mesh is built, so the single entry expected below comes from
    // setting it on the cloth.
    ConsoleCapture capture;
    cloth.SetMesh(&mesh);
    EXPECT_EQ(capture.EntryCount(), 1);
    EXPECT_NE(capture.Text().find("Cloth simulation requires normals!"), std::string::npos);
    ASSERT_FALSE(cloth.GetKitCloth().IsNull());
    for (const Vector3f& normal : cloth.GetSimulationNormals())
        EXPECT_EQ(normal, Vector3f(0, 0, 0));
}

TEST_F(Cloths, AMeshWithoutTrianglesFailsCookingAndMakesNoKitCloth)
{
    GameObject& gameObject = Make("Cloth");
    InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
    Mesh& mesh = NewMesh();
    const Vector3f points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three positions and no indices: the mesh has vertices to simulate but nothing to cook into
    // triangles.
    mesh.SetVertices(points, 3);
    ConsoleCapture capture;
    cloth.SetMesh(&mesh);
    EXPECT_NE(capture.Text().find("Failed cooking cloth"), std::string::npos) << capture.Text();
    EXPECT_TRUE(cloth.GetKitCloth().IsNull());
    // The kit is asked once and the failure is final, with no second attempt. The component stays
    // without a kit cloth.
    EXPECT_EQ(RecordingKit().CallsStartingWith("CreateCloth(").size(), 1u);
}

TEST_F(Cloths, TheTearFactorSizesTheBuffersAndMakesTheKitClothTearable)
{
    InteractiveCloth& plain = LiveCloth(3);
    // A cloth that cannot tear gets room for its 16 vertices and no more, and no parent array,
    // since no vertex can be split off another.
    EXPECT_EQ(Desc(plain).meshData.maxVertices, 16u);
    EXPECT_EQ(Desc(plain).meshData.parentIndices, nullptr);
    EXPECT_FALSE(Desc(plain).flags & kClothTearable);

    GameObject& gameObject = Make("Tearable");
    InteractiveCloth& tearable = Add<InteractiveCloth>(gameObject);
    // The factor is set before the mesh so that the first kit cloth is already made with the
    // larger buffers.
    tearable.SetTearFactor(0.1f);
    tearable.SetMesh(&Grid(3));
    ASSERT_FALSE(tearable.GetKitCloth().IsNull());
    const KitClothDesc& desc = Desc(tearable);
    EXPECT_EQ(desc.meshData.maxVertices, 32u);
    // A 3 x 3 grid has 18 triangles, so 54 indices, and tearing doubles the room for both vertices
    // and indices: 16 becomes 32 and 54 becomes 108.
    EXPECT_EQ(desc.meshData.maxIndices, 2u * 54u);
    EXPECT_EQ(desc.meshData.maxParentIndices, 32u);
    // The kit's factor is one more than the component's: 0.1 is sent as 1.1.
    EXPECT_FLOAT_EQ(desc.tearFactor, 1.1f);
    EXPECT_TRUE(desc.flags & kClothTearable);
    // The array has the size of the whole buffer, 32, not of the 16 vertices in use. Code that
    // walks it must take the live count from GetSimulationVertexCount.
    EXPECT_EQ(tearable.GetSimulationVertices().size(), 32u);
    // The cloth mesh is always cooked tearable.
    EXPECT_EQ(RecordingKit().CallsStartingWith("CreateClothMesh(16, 18, 258)").size(), 2u);
}

TEST_F(Cloths, TheAccelerationAddsARandomPartFromTheClothGenerator)
{
    InteractiveCloth& cloth = LiveCloth();
    cloth.SetExternalAcceleration(Vector3f(0, -1, 0));
    cloth.SetRandomAcceleration(Vector3f(1, 0, 0));
    for (int step = 0; step < 20; ++step)
    {
        // The state is copied before each update, so the prediction starts from the very numbers
        // the cloth is about to draw. The first draw belongs to x.
        Xorshift expected(GetLevelRandomGenerator(0));
        const float ux = expected.Unit();
        cloth.FixedUpdate();
        const KitVec3 a = RecordingKit().GetExternalAcceleration(cloth.GetKitCloth());
        // The draw blends between plus and minus the random acceleration: ux = 0 gives 1, ux =
        // 0.25 gives 0.5 and ux = 1 gives -1. The y and z parts of the random acceleration are 0,
        // so those axes keep the external value.
        EXPECT_FLOAT_EQ(a.x, 1.0f * (1.0f - ux) - 1.0f * ux);
        EXPECT_GE(a.x, -1.0f);
        EXPECT_LE(a.x, 1.0f);
        EXPECT_EQ(a.y, -1.0f);
        EXPECT_EQ(a.z, 0.0f);
    }
    cloth.SetExternalAcceleration(Vector3f(0, 0, 0));
    cloth.SetRandomAcceleration(Vector3f(0, 0, 0));
    Xorshift expected(GetLevelRandomGenerator(0));
    // Three draws are expected, one for each axis, even though the random acceleration is now
    // zero. Skipping them would shift the sequence for whatever else draws from this generator.
    for (int draw = 0; draw < 3; ++draw)
        expected.Unit();
    cloth.FixedUpdate();
    EXPECT_EQ(RecordingKit().GetExternalAcceleration(cloth.GetKitCloth()), (KitVec3{0.0f, 0.0f, 0.0f}));
    Xorshift after(GetLevelRandomGenerator(0));
    // Compares the whole 16-byte state, which shows that exactly three numbers were drawn, not
    // merely that the acceleration came out as zero.
    EXPECT_EQ(std::memcmp(&after, &expected, 16), 0);
}

TEST_F(Cloths, DisablingPausesAndEnablingResumesOnlyWhatThePauseSlept)
{
    InteractiveCloth& cloth = LiveCloth();
    // The kit's call texts write a handle as # and its index, so this string ties a recorded call
    // to this cloth.
    const std::string handle = "#" + std::to_string(cloth.GetKitCloth().index);
    RecordingKit().ClearCalls();
    cloth.SetEnabled(false);
    EXPECT_EQ(Count("PutToSleep("), 1u);
    EXPECT_TRUE(cloth.GetPausedAsleep());
    EXPECT_EQ(Flags(cloth) & (kClothStatic | kClothNoCollision), UInt32(kClothStatic | kClothNoCollision));
    cloth.SetEnabled(true);
    EXPECT_EQ(RecordingKit().CallsStartingWith("WakeUp(").back(), "WakeUp(" + handle + ", 0.4)");
    // The wake counter is the float just below 0.4. The recorded text rounds it to 0.4 and cannot
    // show the difference, so the constant is checked on its own.
    EXPECT_EQ(kClothWakeCounter, std::nextafter(0.4f, 0.0f));
    EXPECT_EQ(Flags(cloth) & (kClothStatic | kClothNoCollision), 0u);

    // A cloth the kit had already put to sleep is not woken by the resume, but its flags clear.
    RecordingKit().PutToSleep(cloth.GetKitCloth());
    RecordingKit().ClearCalls();
    cloth.SetEnabled(false);
    // The pause remembers whether it was the one to put the cloth to sleep. Here the cloth was
    // asleep before, so the mark stays false and the resume must leave it sleeping.
    EXPECT_FALSE(cloth.GetPausedAsleep());
    cloth.SetEnabled(true);
    EXPECT_EQ(Count("WakeUp("), 0u);
    EXPECT_EQ(Flags(cloth) & (kClothStatic | kClothNoCollision), 0u);
}

TEST_F(Cloths, AForceOnAPausedClothAppliesWithoutWakingIt)
{
    InteractiveCloth& cloth = LiveCloth();
    cloth.AdjustPauseCount(true);
    RecordingKit().ClearCalls();
    // The component takes the force first and the position second, while the kit call records the
    // position first. The text expected below therefore has the two vectors swapped.
    cloth.AddForceAtPosition(Vector3f(0, 5, 0), Vector3f(1, 0, 1), 2.0f, 0);
    EXPECT_EQ(Count("WakeUp("), 0u);
    ASSERT_EQ(Count("AddDirectedForceAtPos("), 1u);
    EXPECT_NE(RecordingKit().CallsStartingWith("AddDirectedForceAtPos(")[0].find("(1, 0, 1), (0, 5, 0), 2, 0"), std::string::npos);
    // Takes back the one pause from above, so the second force meets a running cloth and does wake
    // it.
    cloth.AdjustPauseCount(false);
    RecordingKit().ClearCalls();
    cloth.AddForceAtPosition(Vector3f(0, 5, 0), Vector3f(1, 0, 1), 2.0f, 1);
    EXPECT_EQ(Count("WakeUp("), 1u);
}

TEST_F(Cloths, StructuralChangesRebuildTheKitClothAndOthersGoToItDirectly)
{
    InteractiveCloth& cloth = LiveCloth();
    RecordingKit().ClearCalls();
    {
        ConsoleCapture capture;
        // Density 0 is reported but still stored, and because it differs from what the kit cloth
        // was made with, it costs one rebuild.
        cloth.SetDensity(0.0f);
        EXPECT_NE(capture.Text().find("value must be greater than 0"), std::string::npos);
    }
    EXPECT_EQ(Count("CreateCloth("), 1u);
    EXPECT_EQ(Desc(cloth).density, 0.0f);
    cloth.SetDensity(0.0f);  // the kit cloth already has it
    EXPECT_EQ(Count("CreateCloth("), 1u);

    RecordingKit().ClearCalls();
    // Going from 0 to a positive factor makes the cloth tearable, which needs other buffers and so
    // a rebuild. Going from 1 to 2 keeps it tearable and just sends the value, as 3. Returning to
    // 0 rebuilds again, which is why the count goes 1, 1, 2 without being cleared between.
    cloth.SetTearFactor(1.0f);
    EXPECT_EQ(Count("CreateCloth("), 1u);
    EXPECT_TRUE(Flags(cloth) & kClothTearable);
    EXPECT_EQ(Desc(cloth).tearFactor, 2.0f);
    cloth.SetTearFactor(2.0f);
    EXPECT_EQ(Count("CreateCloth("), 1u);
    EXPECT_EQ(RecordingKit().CallsStartingWith("SetClothValue(").back().substr(0, 13), "SetClothValue");
    EXPECT_EQ(Desc(cloth).tearFactor, 3.0f);
    cloth.SetTearFactor(0.0f);
    EXPECT_EQ(Count("CreateCloth("), 2u);
    EXPECT_FALSE(Flags(cloth) & kClothTearable);
}

TEST_F(Cloths, PressureOnATornClothClearsItsFlagAndARebuildIsNotTorn)
{
    InteractiveCloth& cloth = LiveCloth();
    // Tearing comes before pressure here: this change rebuilds the kit cloth, and the pressure
    // flag is then checked on the new one.
    cloth.SetTearFactor(1.0f);
    cloth.SetPressure(2.0f);
    EXPECT_TRUE(Flags(cloth) & kClothPressure);
    // The kit reports one torn-off vertex.
    cloth.SetVertexCountWord(cloth.GetSimulationVertexCount() + 1);
    // The update compares the reported vertex count, 17, with the 16 it knew, marks the cloth as
    // torn and takes the pressure flag away.
    cloth.FixedUpdate();
    EXPECT_TRUE(cloth.GetIsTeared());
    EXPECT_FALSE(Flags(cloth) & kClothPressure);
    // A torn cloth keeps the new pressure without turning the flag on. The stored value takes
    // effect at the rebuild below, which starts again from the untorn mesh.
    cloth.SetPressure(3.0f);
    EXPECT_FALSE(Flags(cloth) & kClothPressure);
    cloth.SetTearFactor(0.0f);  // rebuilds
    EXPECT_FALSE(cloth.GetIsTeared());
    EXPECT_TRUE(Flags(cloth) & kClothPressure);
}

TEST_F(Cloths, AttachmentsFollowTheirTearFactorAndColliderState)
{
    GameObject& anchor = Make("Anchor");
    BoxCollider& box = Add<BoxCollider>(anchor);
    GameObject& hidden = Make("Hidden");
    BoxCollider& inactive = Add<BoxCollider>(hidden);
    hidden.Deactivate();

    GameObject& gameObject = Make("Cloth");
    InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
    ClothAttachment serialized;
    serialized.m_Collider = &box;
    serialized.m_Tearable = true;
    // The attachment is put straight into the serialized list while there is no kit cloth yet, so
    // it is the creation by SetMesh that has to apply it.
    cloth.m_AttachedColliders.push_back(serialized);
    cloth.SetMesh(&Grid(2));
    ASSERT_FALSE(cloth.GetKitCloth().IsNull());
    EXPECT_EQ(Desc(cloth).attachmentTearFactor, 1.5f);
    EXPECT_EQ(Count("AttachToShape("), 1u);
    // The number closing the call tells attachments apart: the tearable serialized one ends in 2,
    // and the script attachment made further down, with only its last argument true, ends in 1.
    EXPECT_NE(RecordingKit().CallsStartingWith("AttachToShape(")[0].find(", 2)"), std::string::npos);

    RecordingKit().ClearCalls();
    // A factor of 0 is stored in the component but not passed on, so the kit keeps the 1.5 from
    // creation.
    cloth.SetAttachmentTearFactor(0.0f);
    EXPECT_EQ(cloth.GetAttachmentTearFactor(), 0.0f);
    EXPECT_EQ(Count("SetClothValue("), 0u);
    // Neither a collider on a deactivated object nor a null one may reach the kit, in attaching
    // or, for the inactive one, in detaching.
    cloth.AttachToCollider(&inactive, false, true);
    cloth.DetachFromCollider(&inactive);
    cloth.AttachToCollider(nullptr, false, false);
    EXPECT_EQ(Count("AttachToShape("), 0u);
    EXPECT_EQ(Count("DetachFromShape("), 0u);

    // A script attachment is lost at the rebuild; the serialized one is made again.
    cloth.AttachToCollider(&box, false, true);
    EXPECT_EQ(RecordingKit().CallsStartingWith("AttachToShape(").back().substr(RecordingKit().CallsStartingWith("AttachToShape(").back().size() - 3), " 1)");
    RecordingKit().ClearCalls();
    // A density change forces the rebuild. The single attachment after it ends in 2, so it is the
    // serialized one and not the script's.
    cloth.SetDensity(2.0f);
    ASSERT_EQ(Count("AttachToShape("), 1u);
    EXPECT_NE(RecordingKit().CallsStartingWith("AttachToShape(")[0].find(", 2)"), std::string::npos);
}

TEST_F(Cloths, TornVerticesTakeTheirParentsAttributesAndTornCornersMove)
{
    for (bool split : {false, true})
    {
        ClothMeshOptions options;
        options.separateQuads = split;
        // Corners welded together carry different uv in this case, for instance 1 in one quad and
        // 0 in its neighbour, which is what forces split render vertices.
        options.uvPerQuad = split;
        options.colours = true;
        options.tangents = true;
        GameObject& gameObject = Make("Cloth");
        InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
        // Must be above 0: it gives the buffers room for a vertex beyond the mesh's own and
        // provides the parent array that is written below.
        cloth.SetTearFactor(1.0f);
        cloth.SetMesh(&Grid(2, options));
        ASSERT_FALSE(cloth.GetKitCloth().IsNull());
        ASSERT_EQ(cloth.UsesSplitRenderVertices(), split);
        const UInt32 n = cloth.GetSimulationVertexCount();
        const UInt32 renderBefore = cloth.GetRenderVertexCount();
        // The kit tore the last triangle's first corner off for the triangles of the last quad that
        // use it: a new vertex n with that parent.
        const KitClothReceiveBuffers& out = Desc(cloth).meshData;
        UInt16* indices = static_cast<UInt16*>(out.indices);
        const UInt32 parent = indices[cloth.GetIndexCursor() - 3];
        UInt16* parents = static_cast<UInt16*>(out.parentIndices);
        ASSERT_NE(parents, nullptr);
        parents[n] = UInt16(parent);
        const UInt32 indexCount = cloth.GetIndexCursor();
        // Just the last quad's six indices are redirected. Other quads that use the parent keep
        // it, so the parent and the new vertex are both in use afterwards, as after a real tear.
        for (UInt32 k = indexCount - 6; k < indexCount; ++k)
            if (indices[k] == parent)
                indices[k] = UInt16(n);
        *out.numVertices = n + 1;
        *out.numIndices = indexCount;
        // One unit below its parent, so a render vertex that still followed the parent would fail
        // the position check at the end.
        static_cast<Vector3f*>(out.positions)[n] = cloth.GetSimulationVertices()[parent] + Vector3f(0, -1, 0);

        // Copied by value before the update, since the update changes the render arrays it comes
        // from.
        const Vector2f uvOfParent = cloth.GetUV()[parent];
        cloth.UpdateRenderData();
        EXPECT_TRUE(cloth.GetIsTeared());
        EXPECT_EQ(cloth.GetSimulationVertexCount(), n + 1);
        EXPECT_EQ(cloth.GetRenderVertexCount(), renderBefore + 1);
        // The new render vertex goes at the end of the render arrays. Unsplit, that is the
        // simulation index n, 9 for this grid. Split, the 16 corners come first, so it is 16.
        const UInt32 made = split ? renderBefore : n;
        // The parent is a simulation index, and it also names a render vertex only while the two
        // numberings are the same, so the attributes are compared in the unsplit case alone.
        if (!split)
        {
            EXPECT_EQ(cloth.GetUV()[made], uvOfParent);
            EXPECT_EQ(cloth.GetColors()[made], cloth.GetColors()[parent]);
            EXPECT_EQ(cloth.GetTangents()[made], cloth.GetTangents()[parent]);
        }
        // Every drawn corner of the last quad that the kit moved to the torn vertex draws it now.
        for (UInt32 k = indexCount - 6; k < indexCount; ++k)
            if (indices[k] == n)
            {
                EXPECT_EQ(cloth.GetCurrentIndices()[k], made) << split;
                EXPECT_EQ(cloth.GetCurrentVertices()[made], cloth.GetSimulationVertices()[n]) << split;
            }
    }
}

class SkinnedCloths : public Cloths
{
protected:
    void TearDown() override
    {
        // The processor count outlives a test, so it is put back to 0 here and a resized scene
        // table does not carry over to the next one.
        SetClothProcessorCount(0);
        Cloths::TearDown();
    }
    // A skinned cloth on a renderer of a 9 x 9 grid: 100 unique vertices.
    SkinnedCloth& Skinned(int cells = 9, SkinnedMeshRenderer** rendererOut = nullptr)
    {
        GameObject& gameObject = Make("Cape");
        SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
        renderer.SetMesh(&Grid(cells));
        if (rendererOut)
            *rendererOut = &renderer;
        // The cloth comes last because adding it builds the kit cloth from the mesh that the
        // renderer already holds.
        SkinnedCloth& cloth = Add<SkinnedCloth>(gameObject);
        return cloth;
    }
    // Late updates of the given frame time; the first recorded distance of each.
    std::vector<float> Fade(SkinnedCloth& cloth, int frames, float delta)
    {
        TestClock::deltaTime = delta;
        std::vector<float> distances;
        for (int i = 0; i < frames; ++i)
        {
            // Cleared before each frame, so a frame that sends nothing shows up as -1 instead of
            // repeating the distance of the frame before.
            RecordingKit().ClearCalls();
            cloth.LateUpdate();
            const std::vector<std::string> calls = RecordingKit().CallsStartingWith("SetConstrainCoefficients(");
            distances.push_back(calls.empty() ? -1.0f : std::stof(calls.back().substr(calls.back().find(", ") + 2)));
        }
        return distances;
    }
    void ResizeClothTable(unsigned processors)
    {
        // The count alone does not resize the table, so the scene is recreated after it. Tests
        // call this before they make any cloth.
        SetClothProcessorCount(processors);
        m_Manager->RecreateSceneIfEmpty();
    }
};

TEST_F(SkinnedCloths, ANewClothGetsOneDefaultRecordPerUniqueVertexInAClothScene)
{
    SkinnedMeshRenderer* renderer = nullptr;
    SkinnedCloth& cloth = Skinned(9, &renderer);
    ASSERT_FALSE(cloth.GetKitCloth().IsNull());
    EXPECT_EQ(renderer->GetCloth(), &cloth);
    ASSERT_EQ(cloth.GetCoefficients().size(), 100u);
    for (const ClothConstrainCoefficients& c : cloth.GetCoefficients())
    {
        EXPECT_EQ(c.maxDistance, 0.05f);
        EXPECT_EQ(c.maxDistanceBias, 0.0f);
        EXPECT_EQ(c.collisionSphereRadius, 0.5f);
        EXPECT_EQ(c.collisionSphereDistance, 0.0f);
    }
    EXPECT_TRUE(Flags(cloth) & kClothNoCollision);
    EXPECT_FALSE(cloth.GetClothScene() == GetMainScene());
    EXPECT_EQ(cloth.GetClothScene(), GetClothSceneSlot(0));
    // Unlike an unsplit interactive cloth, a skinned one keeps its map, with one entry for each of
    // the 100 render vertices.
    EXPECT_TRUE(cloth.UsesSplitRenderVertices() == false && cloth.GetRenderToSimulationMap().size() == 100u);
}

TEST_F(SkinnedCloths, EnablingFadesTheDistancesInAndAFadeOutEndsDisabled)
{
    SkinnedCloth& cloth = Skinned();
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    EXPECT_EQ(cloth.GetCurrentWeight(), 0.0f);
    // The fade in takes 0.1 s, so ten frames of 0.01 s raise the distance in steps of 0.005 up to
    // the default 0.05. The eleventh frame is there to show that sending stops.
    const std::vector<float> in = Fade(cloth, 11, 0.01f);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(in[size_t(i)], 0.05f * float(i + 1) / 10.0f, 1e-5f) << i;
    EXPECT_EQ(cloth.GetCurrentWeight(), 1.0f);
    EXPECT_EQ(in[10], -1.0f);  // at the target nothing more is sent

    cloth.SetEnabledFading(false, 0.5f);
    // 49 frames make 0.49 s of the 0.5 s fade, so the cloth must still be enabled. The two frames
    // after it cross the end with one to spare for rounding in the summed weight.
    Fade(cloth, 49, 0.01f);
    EXPECT_TRUE(cloth.GetEnabled());
    Fade(cloth, 2, 0.01f);
    EXPECT_FALSE(cloth.GetEnabled());
    EXPECT_EQ(cloth.GetCurrentWeight(), 0.0f);

    // Fading in a disabled cloth enables it; a fade time of 0 jumps.
    cloth.SetEnabledFading(true, 0.0f);
    EXPECT_TRUE(cloth.GetEnabled());
    const std::vector<float> jump = Fade(cloth, 1, 0.01f);
    EXPECT_EQ(jump[0], 0.05f);
}

TEST_F(SkinnedCloths, OnlyTheFirstDataSetsPositionsAndAnotherMeshRebuilds)
{
    SkinnedMeshRenderer* renderer = nullptr;
    SkinnedCloth& cloth = Skinned(9, &renderer);
    std::vector<Vector3f> skinned(100, Vector3f(0, 1, 0));
    RecordingKit().ClearCalls();
    // The stride of 12 bytes is that of tightly packed Vector3f. The null second argument means no
    // normals are given, so none are sent to the kit.
    cloth.ReceiveSkinnedVertices(skinned.data(), nullptr, nullptr, 12);
    cloth.ReceiveSkinnedVertices(skinned.data(), nullptr, nullptr, 12);
    EXPECT_EQ(Count("SetPositions("), 1u);
    EXPECT_EQ(Count("SetConstrainPositions("), 2u);
    EXPECT_EQ(Count("SetConstrainNormals("), 0u);
    EXPECT_EQ(cloth.GetSimulationVertices()[5], Vector3f(0, 1, 0));

    // The cloth is not told of the new mesh. It finds out when the next skinned vertices arrive,
    // so these must already have the new mesh's 5 x 5 = 25 entries.
    renderer->SetMesh(&Grid(4));
    std::vector<Vector3f> smaller(25, Vector3f(0, 2, 0));
    RecordingKit().ClearCalls();
    cloth.ReceiveSkinnedVertices(smaller.data(), smaller.data(), nullptr, 12);
    EXPECT_EQ(Count("CreateCloth("), 1u);
    EXPECT_EQ(cloth.GetCoefficients().size(), 25u);
    EXPECT_EQ(Count("SetConstrainNormals("), 1u);
}

TEST_F(SkinnedCloths, WithoutARendererOrAKitClothNothingIsReachedOrWrittenBack)
{
    // As a file without the renderer gives it: attached past the component requirements.
    GameObject& gameObject = Make("Bare");
    SkinnedCloth& bare = *static_cast<SkinnedCloth*>(Object::CreateByClassID(ClassID(SkinnedCloth)));
    m_Made.push_back(bare.GetInstanceID());
    gameObject.AttachComponent(&bare);
    bare.Reset();
    bare.CompleteLoad(4);
    ASSERT_EQ(gameObject.QueryComponent<SkinnedMeshRenderer>(), nullptr);
    EXPECT_TRUE(bare.GetKitCloth().IsNull());
    // These calls have no result to compare: the point is that they return normally with neither a
    // renderer nor a kit cloth.
    bare.SetEnabled(false);
    bare.SetEnabled(true);
    bare.LateUpdate();
    bare.WriteBackSimulatedVertices();

    RecordingKit().SetRefuseCloths(true);
    SkinnedMeshRenderer* renderer = nullptr;
    SkinnedCloth& refused = Skinned(9, &renderer);
    EXPECT_TRUE(refused.GetKitCloth().IsNull());
    EXPECT_EQ(RecordingKit().GetReferenceCount(KitClothMesh{}), 0u);
    std::vector<Vector3f> skinned(100, Vector3f(0, 1, 0));
    // A copy to compare with after the write-back: without a kit cloth the renderer's vertices
    // must come through unchanged.
    const std::vector<Vector3f> before = skinned;
    RecordingKit().ClearCalls();
    refused.ReceiveSkinnedVertices(skinned.data(), nullptr, nullptr, 12);
    refused.WriteBackSimulatedVertices();
    EXPECT_EQ(Count("SetPositions("), 0u);
    EXPECT_EQ(Count("SetConstrainPositions("), 0u);
    EXPECT_EQ(skinned, before);
    // The mesh check still runs: a later mesh rebuilds it, now accepted.
    RecordingKit().SetRefuseCloths(false);
    renderer->SetMesh(&Grid(4));
    std::vector<Vector3f> smaller(25, Vector3f(0, 2, 0));
    refused.ReceiveSkinnedVertices(smaller.data(), nullptr, nullptr, 12);
    EXPECT_FALSE(refused.GetKitCloth().IsNull());
}

TEST_F(SkinnedCloths, TheClothSceneTableFollowsTheProcessorCount)
{
    // One processor gets a single scene and two get 8. The table stops growing at 32, so 16
    // processors give no more than 8 do.
    const std::pair<unsigned, size_t> cases[] = {{1, 1}, {2, 8}, {8, 32}, {16, 32}};
    for (const auto& [processors, slots] : cases)
    {
        ResizeClothTable(processors);
        EXPECT_EQ(GetClothSceneSlotCount(), slots) << processors;
    }
}

TEST_F(SkinnedCloths, ANewClothJoinsTheSceneWithFewestParticlesAndEmptyScenesGo)
{
    ResizeClothTable(2);
    ASSERT_EQ(GetClothSceneSlotCount(), 8u);
    // Empty scenes are taken first, in order; sizes 9 x 9 down to 2 x 2 grids.
    std::vector<SkinnedCloth*> cloths;
    // The grids hold 100, 81, 64, 49, 36, 25, 16 and 9 vertices, so the last slot ends up with the
    // fewest particles and the one before it with the next fewest.
    for (int i = 0; i < 8; ++i)
    {
        cloths.push_back(&Skinned(9 - i));
        EXPECT_EQ(cloths.back()->GetClothScene(), GetClothSceneSlot(size_t(i))) << i;
    }
    // Its 16 particles bring slot 7 to 25, which leaves slot 6 with its 16 as the smallest for the
    // tenth cloth.
    SkinnedCloth& ninth = Skinned(3);
    EXPECT_EQ(ninth.GetClothScene(), GetClothSceneSlot(7));  // 9 particles, the fewest
    SkinnedCloth& tenth = Skinned(3);
    EXPECT_EQ(tenth.GetClothScene(), GetClothSceneSlot(6));  // 16 beats 9 + 16

    // The handle is saved now because the slot is empty after the update, and the recorded release
    // can then be found only by this index.
    const KitScene first = GetClothSceneSlot(0);
    cloths[0]->GetGameObject()->Deactivate(3);
    EXPECT_EQ(RecordingKit().GetClothCount(first), 0u);
    // Deactivating takes the cloth out of its scene but leaves the scene in place. It is this
    // update that releases it and clears the slot.
    m_Manager->UpdateCloth();
    EXPECT_TRUE(GetClothSceneSlot(0).IsNull());
    EXPECT_EQ(RecordingKit().CallsStartingWith("ReleaseScene(#" + std::to_string(first.index) + ")").size(), 1u);
    // The others were stepped once each, with the smoothed frame time.
    EXPECT_EQ(Count("Simulate("), 7u);
}

TEST_F(SkinnedCloths, TheRendererPausesItsClothWhileInvisible)
{
    SkinnedMeshRenderer* renderer = nullptr;
    SkinnedCloth& cloth = Skinned(4, &renderer);
    // Becoming invisible adds one pause, which puts the kit cloth to sleep. The count has to
    // return to 0 before the cloth runs again, and must not drop below 0 when there is nothing to
    // take back.
    renderer->BecameInvisible();
    EXPECT_EQ(cloth.GetPauseCount(), 1);
    EXPECT_TRUE(RecordingKit().IsSleeping(cloth.GetKitCloth()));
    renderer->BecameVisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
    EXPECT_FALSE(RecordingKit().IsSleeping(cloth.GetKitCloth()));
    // Visible again without a pause outstanding: nothing to take back.
    renderer->BecameVisible();
    EXPECT_EQ(cloth.GetPauseCount(), 0);
}

TEST_F(Cloths, TheFieldsRoundTripThroughTheirSerializedForm)
{
    GameObject& gameObject = Make("Cloth");
    GameObject& anchor = Make("Anchor");
    BoxCollider& box = Add<BoxCollider>(anchor);
    InteractiveCloth& cloth = Add<InteractiveCloth>(gameObject);
    cloth.SetBendingStiffness(0.25f);
    cloth.SetThickness(0.5f);
    cloth.SetSelfCollision(true);
    cloth.SetRandomAcceleration(Vector3f(1, 2, 3));
    cloth.SetFriction(0.75f);
    cloth.SetTearFactor(2.0f);
    cloth.SetMesh(&Grid(2));
    ClothAttachment attachment;
    attachment.m_Collider = &box;
    attachment.m_TwoWayInteraction = true;
    // Added after the mesh was set, so it does not reach the kit here. It is in the list purely to
    // be written out.
    cloth.m_AttachedColliders.push_back(attachment);

    GameObject& other = Make("Copy");
    InteractiveCloth& copy = Add<InteractiveCloth>(other);
    Read(copy, Write(cloth));
    EXPECT_EQ(copy.GetBendingStiffness(), 0.25f);
    EXPECT_EQ(copy.GetThickness(), 0.5f);
    EXPECT_TRUE(copy.GetSelfCollision());
    EXPECT_EQ(copy.GetRandomAcceleration(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetFriction(), 0.75f);
    EXPECT_EQ(copy.GetTearFactor(), 2.0f);
    EXPECT_EQ(copy.GetMeshReference(), cloth.GetMeshReference());
    ASSERT_EQ(copy.m_AttachedColliders.size(), 1u);
    EXPECT_EQ(copy.m_AttachedColliders[0].m_Collider.GetInstanceID(), box.GetInstanceID());
    EXPECT_TRUE(copy.m_AttachedColliders[0].m_TwoWayInteraction);
    // The two attachment flags are set differently, so a read that swapped them would be caught.
    EXPECT_FALSE(copy.m_AttachedColliders[0].m_Tearable);

    GameObject& caped = Make("Caped");
    SkinnedCloth& skinned = Add<SkinnedCloth>(caped);
    skinned.SetWorldVelocityScale(2.0f);
    GameObject& caped2 = Make("Caped copy");
    SkinnedCloth& skinnedCopy = Add<SkinnedCloth>(caped2);
    Read(skinnedCopy, Write(skinned));
    EXPECT_EQ(skinnedCopy.GetWorldVelocityScale(), 2.0f);
    // This scale was not set on the source, so the copy must show the default of 1 beside the
    // changed velocity scale.
    EXPECT_EQ(skinnedCopy.GetWorldAccelerationScale(), 1.0f);
}
} // namespace
