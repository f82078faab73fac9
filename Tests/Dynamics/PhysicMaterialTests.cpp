// Physic materials over the recording kit, and the memory stream of cooked data.

#include "Tests/Dynamics/PhysicsTestSupport.h"

#include "Runtime/Dynamics/MemoryStream.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <vector>

namespace
{
// Checks physic materials against a kit that records the calls it receives, then the byte stream
// that carries cooked data. A material keeps its own fields and pushes them to a kit material
// found by index, so the tests set a field and read the kit's description back. Index 0 is the
// scene's default material, which copies from whichever material is assigned to it. The stream
// tests use no fixture and need no kit.
class PhysicMaterials : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        EnsurePhysicsClasses(TestKit::Recording);
        PhysicsFixture::SetUp();
        // Drops the calls recorded during set-up, so a test counts those it causes itself.
        RecordingKit().ClearCalls();
    }
    // Reads the kit's side of a material in the main scene, which can differ from the component's
    // fields. An unknown index fails the test but still returns a default description.
    static KitMaterialDesc KitDesc(int index)
    {
        KitMaterialDesc desc;
        EXPECT_TRUE(RecordingKit().GetMaterialDesc(GetMainScene(), UInt16(index), desc));
        return desc;
    }
};

TEST_F(PhysicMaterials, NewMaterialsRubAtFourTenthsAndDoNotBounce)
{
    PhysicMaterial& material = MakeMaterial("Plain");
    EXPECT_EQ(material.GetDynamicFriction(), 0.4f);
    EXPECT_EQ(material.GetStaticFriction(), 0.4f);
    EXPECT_EQ(material.GetBounciness(), 0.0f);
    EXPECT_EQ(material.GetFrictionCombine(), 0);
    EXPECT_EQ(material.GetBounceCombine(), 0);
    const KitMaterialDesc desc = KitDesc(material.GetMaterialIndex());
    EXPECT_EQ(desc.dynamicFriction, 0.4f);
    EXPECT_EQ(desc.staticFriction, 0.4f);
    EXPECT_EQ(desc.flags & kKitMaterialAnisotropic, 0u);
    // A second completion reloads the same kit material.
    const int index = material.GetMaterialIndex();
    // Making the material already created a kit material; clearing that call lets the check below
    // prove that completion did not create another.
    RecordingKit().ClearCalls();
    material.CompleteLoad(0);
    EXPECT_EQ(material.GetMaterialIndex(), index);
    EXPECT_TRUE(RecordingKit().CallsStartingWith("CreateMaterial").empty());
    EXPECT_EQ(RecordingKit().CallsStartingWith("LoadMaterialFromDesc").size(), 1u);
}

// The limit is on the vector's length and includes 0.1 itself. A direction that passes is
// normalised for the kit: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A shorter one switches
// anisotropy off and sends a zero direction.
TEST_F(PhysicMaterials, AnisotropyNeedsADirectionOfAtLeastATenth)
{
    PhysicMaterial& material = MakeMaterial("Grain");
    const struct { Vector3f direction; bool on; KitVec3 kitDirection; } cases[] = {
        {Vector3f(0.0999f, 0, 0), false, KitVec3{0, 0, 0}},
        {Vector3f(0.1f, 0, 0), true, KitVec3{1, 0, 0}},
        {Vector3f(0, 3, 4), true, KitVec3{0, 0.6f, 0.8f}},
        {Vector3f(0, 0, 0), false, KitVec3{0, 0, 0}},
    };
    // One material goes through all the cases in order, so the last one also shows that a zero
    // direction turns anisotropy off again.
    for (const auto& c : cases)
    {
        material.SetFrictionDirection2(c.direction);
        const KitMaterialDesc desc = KitDesc(material.GetMaterialIndex());
        EXPECT_EQ((desc.flags & kKitMaterialAnisotropic) != 0, c.on) << c.direction.x;
        EXPECT_EQ(desc.dirOfAnisotropy, c.kitDirection) << c.direction.x;
    }
}

TEST_F(PhysicMaterials, TheDefaultMaterialFollowsAllSettersButTheFrictions)
{
    PhysicMaterial& material = MakeMaterial("Ground");
    material.SetBounciness(0.75f);
    // The bounciness set earlier is copied at this point, before any setter runs on the assigned
    // material.
    m_Manager->SetDefaultMaterial(&material);
    EXPECT_EQ(KitDesc(0).restitution, 0.75f);
    material.SetDynamicFriction(0.9f);
    material.SetStaticFriction(0.8f);
    // The friction setters leave the default material at 0.4. The combine setter that follows
    // sends the whole description, and the waiting 0.9 and 0.8 arrive with it, so this check has
    // to come before that call.
    EXPECT_EQ(KitDesc(0).dynamicFriction, 0.4f);
    material.SetFrictionCombine(kKitCombineMax);
    EXPECT_EQ(KitDesc(0).dynamicFriction, 0.9f);
    EXPECT_EQ(KitDesc(0).staticFriction, 0.8f);
    EXPECT_EQ(KitDesc(0).frictionCombineMode, int(kKitCombineMax));
    // The field keeps a script's bounciness; a completion clamps it for the kit.
    material.SetBounciness(1.5f);
    material.CompleteLoad(0);
    EXPECT_EQ(material.GetBounciness(), 1.5f);
    EXPECT_EQ(KitDesc(material.GetMaterialIndex()).restitution, 1.0f);
}

TEST_F(PhysicMaterials, CollidersGetTheirOwnNamedCopies)
{
    PhysicMaterial& shared = MakeMaterial("Rubber");
    shared.SetBounciness(0.7f);
    shared.SetBounceCombine(kKitCombineMultiply);
    GameObject& a = Make("A");
    GameObject& b = Make("B");
    BoxCollider& first = Add<BoxCollider>(a);
    BoxCollider& second = Add<BoxCollider>(b);
    PhysicMaterial* copyA = PhysicMaterial::InstanceForCollider(&shared, &first);
    PhysicMaterial* copyB = PhysicMaterial::InstanceForCollider(&shared, &second);
    // These copies do not come from MakeMaterial, so their IDs are recorded by hand for the
    // fixture.
    m_Made.push_back(copyA->GetInstanceID());
    m_Made.push_back(copyB->GetInstanceID());
    EXPECT_NE(copyA, copyB);
    EXPECT_STREQ(copyA->GetName(), "Rubber (Instance)");
    EXPECT_EQ(copyA->GetBounciness(), 0.7f);
    EXPECT_EQ(copyA->GetBounceCombine(), int(kKitCombineMultiply));
    EXPECT_TRUE(copyA->HasKitMaterial());
    EXPECT_NE(copyA->GetMaterialIndex(), shared.GetMaterialIndex());
    // A copy handed back to the collider it was made for is returned as it is, so repeated
    // requests do not pile up copies.
    EXPECT_EQ(PhysicMaterial::InstanceForCollider(copyA, &first), copyA);
    // For another collider the copy counts as a source like any other: it is copied again, and the
    // suffix is added a second time.
    PhysicMaterial* again = PhysicMaterial::InstanceForCollider(copyA, &second);
    m_Made.push_back(again->GetInstanceID());
    EXPECT_STREQ(again->GetName(), "Rubber (Instance) (Instance)");
    // Without a source the copy starts from default values, hence the friction of 0.4.
    PhysicMaterial* fresh = PhysicMaterial::InstanceForCollider(nullptr, &first);
    m_Made.push_back(fresh->GetInstanceID());
    EXPECT_STREQ(fresh->GetName(), "Default (Instance)");
    EXPECT_EQ(fresh->GetDynamicFriction(), 0.4f);
}

TEST_F(PhysicMaterials, FieldsRoundTripAndOldDataNamesBouncinessBouncyness)
{
    PhysicMaterial& material = MakeMaterial("Ice");
    material.SetDynamicFriction(0.05f);
    material.SetBounciness(0.25f);
    material.SetFrictionCombine(kKitCombineMin);
    material.SetFrictionDirection2(Vector3f(0, 0, 2));
    material.SetStaticFriction2(0.3f);
    const std::vector<UInt8> bytes = Write(material);
    PhysicMaterial& other = MakeMaterial("Other");
    // The target has a name and values of its own, so matching fields prove that reading replaced
    // them.
    Read(other, bytes);
    EXPECT_STREQ(other.GetName(), "Ice");
    EXPECT_EQ(other.GetDynamicFriction(), 0.05f);
    EXPECT_EQ(other.GetBounciness(), 0.25f);
    EXPECT_EQ(other.GetFrictionCombine(), int(kKitCombineMin));
    EXPECT_EQ(other.GetFrictionDirection2(), Vector3f(0, 0, 2));
    EXPECT_EQ(other.GetStaticFriction2(), 0.3f);
    const auto& renames = TransferNameConversions::Get().m_FieldRenames;
    // The table is keyed by class and current field name, and its value holds the older names
    // accepted for that field.
    const auto rename = renames.find(std::make_pair("PhysicMaterial", "bounciness"));
    ASSERT_NE(rename, renames.end());
    EXPECT_EQ(rename->second.count("bouncyness"), 1u);
}

// The stream grows as soon as a store would reach its capacity, not just pass it: 4096 bytes into
// 4096 grow it to 8192. Growth adds 4096 bytes, or twice the store when that is larger than a
// page, so 4097 bytes into an empty stream give 8194.
TEST(MemoryStream, GrowsByAPageForSmallStoresAndTwiceTheSizeForLargeOnes)
{
    const struct { uint32_t initial; uint32_t store; uint32_t capacity; } cases[] = {
        {0, 1, 4096}, {0, 4096, 4096}, {0, 4097, 8194}, {4096, 4095, 4096}, {4096, 4096, 8192}, {100, 99, 100},
    };
    for (const auto& c : cases)
    {
        MemoryStream stream(nullptr, c.initial);
        std::vector<uint8_t> bytes(c.store, 0xAB);
        stream.StoreBuffer(bytes.data(), c.store);
        EXPECT_EQ(stream.GetCapacity(), c.capacity) << c.initial << " " << c.store;
        EXPECT_EQ(stream.GetBytesWritten(), c.store);
        EXPECT_TRUE(stream.OwnsBuffer());
    }
}

TEST(MemoryStream, ReadsBackWhatWasStoredAndNothingBeyond)
{
    MemoryStream stream(nullptr, 0);
    stream.StoreByte(7).StoreWord(0x1234).StoreDword(0xDEADBEEF).StoreFloat(2.5f).StoreDouble(-1.25);
    // 1 + 2 + 4 + 4 + 8 bytes, with no padding between values.
    EXPECT_EQ(stream.GetBytesWritten(), 19u);
    EXPECT_EQ(stream.ReadByte(), 7);
    EXPECT_EQ(stream.ReadWord(), 0x1234);
    EXPECT_EQ(stream.ReadDword(), 0xDEADBEEFu);
    EXPECT_EQ(stream.ReadFloat(), 2.5f);
    EXPECT_EQ(stream.ReadDouble(), -1.25);
    // The buffer holds 4096 bytes, but only 19 were stored.
    EXPECT_EQ(stream.ReadDword(), 0u);
    // A read that does not fit returns zero and leaves the position where it was.
    EXPECT_EQ(stream.GetReadPosition(), 19u);

    uint8_t wrapped[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    MemoryStream view(wrapped, sizeof(wrapped));
    EXPECT_FALSE(view.OwnsBuffer());
    view.SetReadPosition(4);
    // Bytes 5, 6, 7, 8 are read with the lowest first. Wrapped bytes are readable without having
    // been stored through the stream.
    EXPECT_EQ(view.ReadDword(), 0x08070605u);
    // Two bytes remain and four are asked for, so this read fails as a whole instead of returning
    // half a value.
    view.SetReadPosition(view.GetCapacity() - 2);
    EXPECT_EQ(view.ReadDword(), 0u);
    EXPECT_EQ(view.GetReadPosition(), 6u);
    // Stores write into the wrapped bytes until the stream grows out of them.
    view.StoreWord(0xFFFF);
    EXPECT_EQ(wrapped[0], 0xFF);
    // The first store takes the total from 2 to 6 bytes and still fits; the second reaches 8, the
    // full capacity, and moves the stream to a buffer of its own. The 0xFF checked last shows that
    // the earlier bytes moved with it.
    view.StoreDword(0).StoreWord(0);
    EXPECT_TRUE(view.OwnsBuffer());
    EXPECT_EQ(view.GetCapacity(), 8u + 4096u);
    EXPECT_EQ(view.GetBuffer()[0], 0xFF);
}
} // namespace
