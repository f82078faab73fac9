// Binding curve identifiers to a live hierarchy: transform channels and the moved-transform list,
// fields through the type tree, material properties, blend-shape indexes and the compaction of
// the identifier set.

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

namespace
{
// Each case gets a fresh chain of Root, Arm and Hand, and binds curve identifiers against it from
// the root. Paths are relative to that root: "" is the root itself, "Arm/Hand" the hand. The class
// numbers in the identifiers say what a curve drives: 4 a transform, 21 a material property, 25
// any renderer, 137 a skinned renderer.
class Binder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The cases create these renderers and the mesh by class ID, so their classes are
        // registered before any object is made.
        objectmodeltest::StartObjectModel([] {
            RegisterClass_MeshRenderer();
            RegisterClass_Mesh();
            RegisterClass_SkinnedMeshRenderer();
        });
        // Parents come first, since Make attaches the new object to one that already exists.
        root = &Make("Root", nullptr);
        arm = &Make("Arm", root);
        hand = &Make("Hand", arm);
    }
    // Destroying the root takes the arm, the hand and the components a case added with it. An
    // object outside the hierarchy, such as a mesh, has to be destroyed by the case that made it.
    void TearDown() override { DestroyGameObjectHierarchy(*root); }

    // The order matters: the Transform is added before the parenting, because TransformOf
    // dereferences it unchecked, and the object is activated last, once it is named and in its
    // place in the hierarchy.
    GameObject& Make(const char* name, GameObject* parent)
    {
        GameObject* go = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        go->Reset();
        go->SetName(name);
        AddComponent(*go, ClassID(Transform));
        if (parent != nullptr)
            TransformOf(*go).SetParent(&TransformOf(*parent));
        go->Activate();
        return *go;
    }
    static Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.GetTransformComponent()); }
    // The hash is computed from the same three parts the identifier holds, so an identifier built
    // anew for Find matches the one inserted earlier.
    static CurveID Id(const char* path, int classID, const char* attribute)
    {
        return CurveID(path, classID, attribute, nullptr, ComputeCurveIDHash(path, classID, attribute));
    }

    struct Result
    {
        std::vector<BoundCurve> bound;
        std::vector<MaterialTarget> materials;
        std::vector<Transform*> moved;
        // Starts at a value no case expects, so a mask of 0 can only have been written by the
        // binder.
        int mask = -1;
    };
    // The lookup is taken by reference because binding changes it: identifiers that fail are
    // removed. The result starts empty on every call, so one lookup can be bound again after more
    // identifiers were added.
    Result Bind(CurveIDLookup& ids)
    {
        Result result;
        AnimationBinder::Get().BindCurves(ids, TransformOf(*root), result.bound, result.materials, result.moved, result.mask);
        return result;
    }

    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    GameObject* hand = nullptr;
};

// Three binds over the same chain: the hand alone, all three objects, then arm and hand. The mask
// gathers the channels of every bound curve, while the moved list keeps a transform only if none
// of its ancestors moves too.
TEST_F(Binder, TransformChannelsMarkAndReportTopmostMovedTransforms)
{
    CurveIDLookup ids;
    ids.Insert(Id("Arm/Hand", 4, "m_LocalPosition"));
    Result one = Bind(ids);
    ASSERT_EQ(1u, one.bound.size());
    EXPECT_EQ(kBindTransformPosition, one.bound[0].GetKind());
    // A whole channel binds straight to the transform's own storage, so the target pointer is the
    // address of the local position.
    EXPECT_EQ(TransformOf(*hand).GetLocalPositionAddress(), one.bound[0].targetPtr);
    EXPECT_EQ(&TransformOf(*hand), one.bound[0].targetObject);
    EXPECT_EQ(TransformOf(*hand).GetInstanceID(), one.bound[0].targetInstanceID);
    EXPECT_EQ(kAnimatedPosition, one.mask);
    ASSERT_EQ(1u, one.moved.size());
    EXPECT_EQ(&TransformOf(*hand), one.moved[0]);

    // These join the hand's curve in the same lookup. Bound curves follow insertion order, so the
    // rotation is at index 1 and the scale at index 2.
    ids.Insert(Id("Arm", 4, "m_LocalRotation"));
    ids.Insert(Id("", 4, "m_LocalScale"));
    Result two = Bind(ids);
    EXPECT_EQ(kAnimatedPosition | kAnimatedRotation | kAnimatedScale, two.mask);
    EXPECT_EQ(kBindTransformRotation, two.bound[1].GetKind());
    EXPECT_EQ(kBindTransformScale, two.bound[2].GetKind());
    EXPECT_EQ(TransformOf(*root).GetLocalScaleAddress(), two.bound[2].targetPtr);
    // Arm and hand both lie under the root, whose scale is animated, so three moved transforms
    // reduce to one entry.
    ASSERT_EQ(1u, two.moved.size());
    EXPECT_EQ(&TransformOf(*root), two.moved[0]);

    // Without the root's scale the arm is the topmost.
    CurveIDLookup armAndHand;
    armAndHand.Insert(Id("Arm/Hand", 4, "m_LocalPosition"));
    armAndHand.Insert(Id("Arm", 4, "m_LocalRotation"));
    Result three = Bind(armAndHand);
    ASSERT_EQ(1u, three.moved.size());
    EXPECT_EQ(&TransformOf(*arm), three.moved[0]);
}

TEST_F(Binder, FieldThroughTypeTreeMarksWithoutMaskBit)
{
    CurveIDLookup ids;
    // The ".x" suffix makes this a single float and not the whole position channel, so it is found
    // as a field through the type tree. The arm still counts as moved, but the mask, which covers
    // whole channels, stays 0.
    ids.Insert(Id("Arm", 4, "m_LocalPosition.x"));
    Result result = Bind(ids);
    ASSERT_EQ(1u, result.bound.size());
    EXPECT_EQ(kBindFloat, result.bound[0].GetKind());
    EXPECT_EQ(&TransformOf(*arm).GetLocalPositionAddress()->x, result.bound[0].targetPtr);
    EXPECT_EQ(0, result.mask);
    ASSERT_EQ(1u, result.moved.size());
    EXPECT_EQ(&TransformOf(*arm), result.moved[0]);
}

TEST_F(Binder, MaterialAttributes)
{
    AddComponent(*hand, ClassID(MeshRenderer));
    // One attribute and what it must decode to. A kind of -1 marks an attribute that must not
    // bind, and the row's other values are then unused.
    struct Case
    {
        const char* attribute;
        int kind;
        int channel;
        const char* name;
        int materialIndex;
    };
    // A "[n]." prefix picks the material and its absence means 0. Colour suffixes r, g, b, a give
    // channels 0 to 3. A texture's scale and offset share one vector, scale x and y at 0 and 1,
    // offset x and y at 2 and 3, so "_MainTex.offset.y" is channel 3.
    const Case cases[] = {
        {"[1]._Color.a", kBindMaterialVectorComponent, 3, "_Color", 1},
        {"_Color.r", kBindMaterialVectorComponent, 0, "_Color", 0},
        {"_Color.g", kBindMaterialVectorComponent, 1, "_Color", 0},
        {"_Color.b", kBindMaterialVectorComponent, 2, "_Color", 0},
        {"_MainTex.offset.y", kBindMaterialTextureScaleOffset, 3, "_MainTex", 0},
        {"_MainTex.offset.x", kBindMaterialTextureScaleOffset, 2, "_MainTex", 0},
        {"_MainTex.scale.x", kBindMaterialTextureScaleOffset, 0, "_MainTex", 0},
        {"_MainTex.scale.y", kBindMaterialTextureScaleOffset, 1, "_MainTex", 0},
        {"_MainTex.rotation", kBindMaterialTextureRotation, 0, "_MainTex", 0},
        {"_Cutoff", kBindMaterialFloat, 0, "_Cutoff", 0},
        {"[2]._Cutoff", kBindMaterialFloat, 0, "_Cutoff", 2},
        {"_Color.q", -1, 0, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        BoundCurve bound;
        bool ok = AnimationBinder::Get().BindCurve(Id("Arm/Hand", 21, c.attribute), TransformOf(*root), bound);
        if (c.kind < 0)
        {
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(c.kind, bound.GetKind());
        EXPECT_EQ(c.channel, GetBoundChannel(bound.targetType));
        // The bound type has room for only the low 24 bits of the name's index, so the expected
        // index is masked the same way before comparing.
        EXPECT_EQ(FastPropertyName(c.name).index & 0xFFFFFF, GetBoundPropertyNameID(bound.targetType));
        // For a material curve the target pointer is no address: it carries the material index as
        // a number, 2 for "[2]._Cutoff", and must not be dereferenced.
        EXPECT_EQ(c.materialIndex, int(reinterpret_cast<intptr_t>(bound.targetPtr)));
        // The identifier says class 21, yet the target object is the renderer, found here through
        // its base class 25.
        EXPECT_EQ(hand->FindComponentDerivedFrom(25), bound.targetObject);
    }
    BoundCurve bound;
    // Without the dot after the bracket the prefix is malformed, and the curve is refused instead
    // of falling back to material 0.
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm/Hand", 21, "[1]_Color"), TransformOf(*root), bound));
    // No renderer on the arm.
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm", 21, "_Cutoff"), TransformOf(*root), bound));
}

// The second of four identifiers fails. The survivors close the gap in order: "_Color.g" moves
// from index 2 to 1 and "[1]._Color.g" from 3 to 2, so an index in the lookup still names the same
// curve in the bound list.
TEST_F(Binder, MaterialCurvesShareTargetsAndFailuresCompact)
{
    Renderer* renderer = static_cast<Renderer*>(AddComponent(*hand, ClassID(MeshRenderer)));
    CurveIDLookup ids;
    ids.Insert(Id("Arm/Hand", 21, "_Color.r"));
    ids.Insert(Id("Missing", 4, "m_LocalPosition"));
    ids.Insert(Id("Arm/Hand", 21, "_Color.g"));
    ids.Insert(Id("Arm/Hand", 21, "[1]._Color.g"));
    Result result = Bind(ids);
    ASSERT_EQ(3u, result.bound.size());
    // Red and green of material 0 share one target, as renderer and material index are equal;
    // material 1 of the same renderer needs a second.
    ASSERT_EQ(2u, result.materials.size());
    EXPECT_EQ(0, result.materials[0].materialIndex);
    EXPECT_EQ(renderer, result.materials[0].renderer);
    EXPECT_EQ(1, result.materials[1].materialIndex);
    EXPECT_EQ(reinterpret_cast<void*>(0), result.bound[0].targetPtr);
    EXPECT_EQ(reinterpret_cast<void*>(0), result.bound[1].targetPtr);
    EXPECT_EQ(reinterpret_cast<void*>(1), result.bound[2].targetPtr);
    ASSERT_EQ(3, ids.size());
    EXPECT_EQ(-1, ids.Find(Id("Missing", 4, "m_LocalPosition")));
    EXPECT_EQ(1, ids.Find(Id("Arm/Hand", 21, "_Color.g")));
    EXPECT_EQ(2, ids.Find(Id("Arm/Hand", 21, "[1]._Color.g")));
    // Material curves move no transform.
    EXPECT_TRUE(result.moved.empty());

    // When nothing binds, the lookup itself ends up empty.
    CurveIDLookup none;
    none.Insert(Id("Missing", 4, "m_LocalPosition"));
    Result empty = Bind(none);
    EXPECT_TRUE(empty.bound.empty());
    EXPECT_EQ(0, none.size());
}

TEST_F(Binder, GenericFieldTypes)
{
    AddComponent(*arm, ClassID(MeshRenderer));
    BoundCurve bound;
    Transform& rootTransform = TransformOf(*root);
    // The renderer's enabled byte binds as a bool, its class tree is kept.
    ASSERT_TRUE(AnimationBinder::Get().BindCurve(Id("Arm", 25, "m_Enabled"), rootTransform, bound));
    EXPECT_EQ(kBindBool, bound.GetKind());
    Component* renderer = arm->FindComponentDerivedFrom(25);
    // The field lies inside the renderer, so its address cannot come before the object's start;
    // the exact offset is left open.
    EXPECT_GE(static_cast<char*>(bound.targetPtr), reinterpret_cast<char*>(renderer));
    // An int field binds nothing; neither does an unknown one.
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm", 25, "m_LightmapIndex"), rootTransform, bound));
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm", 25, "m_NoSuchField"), rootTransform, bound));
    // A class the hierarchy does not hold.
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm", 137, "m_Enabled"), rootTransform, bound));
}

TEST_F(Binder, BlendShapeIndexPastTheRendererLogsAndBindsNothing)
{
    // No mesh is set, so the renderer has no blend shapes and even a small index is past the end.
    AddComponent(*hand, ClassID(SkinnedMeshRenderer));
    ConsoleCapture console;
    BoundCurve bound;
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm/Hand", 137, "blendShapeWeights[5]"), TransformOf(*root), bound));
    EXPECT_NE(std::string::npos,
              console.Text().find("BlendShape curve index (5) on AnimationClip is higher than total BlendShape count (0) on renderer 'Hand'"));
    // A negative index is refused as well.
    EXPECT_FALSE(AnimationBinder::Get().BindCurve(Id("Arm/Hand", 137, "blendShapeWeights[-1]"), TransformOf(*root), bound));
}

// On a renderer whose mesh has three blend shapes: indexes 0 to 2 bind (the index above the kind's
// four bits), 3 and beyond log the count and bind nothing.
TEST_F(Binder, BlendShapeIndexesBindBelowTheMeshsShapeCount)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    // Three default shapes are enough, since the binder's limit is their number.
    ASSERT_TRUE(mesh->SetBlendShapes(std::vector<MeshBlendShape>(3), {}));
    SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(AddComponent(*hand, ClassID(SkinnedMeshRenderer)));
    renderer->SetMesh(PPtr<Mesh>(mesh));
    // The index is expected inside the bound type when the row binds, and in the logged message
    // when it does not.
    const struct
    {
        const char* attribute;
        bool binds;
        int index;
    } kCases[] = {
        {"blendShapeWeights[0]", true, 0},
        {"blendShapeWeights[2]", true, 2},
        {"blendShapeWeights[3]", false, 3},
        {"blendShapeWeights[5]", false, 5},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.attribute);
        // A new capture for each row keeps one row's message from counting for the next.
        ConsoleCapture console;
        BoundCurve bound;
        EXPECT_EQ(c.binds, AnimationBinder::Get().BindCurve(Id("Arm/Hand", 137, c.attribute), TransformOf(*root), bound));
        if (c.binds)
        {
            // The kind fills the low four bits and the index sits above them: index 2 adds 2 << 4,
            // or 32, to the kind.
            EXPECT_EQ(UInt32(kBindBlendShape) | (UInt32(c.index) << 4), bound.targetType);
            // The target is the renderer itself, not the address of a weight.
            EXPECT_EQ(static_cast<void*>(renderer), bound.targetPtr);
            EXPECT_EQ(0, console.EntryCount());
        }
        else
            EXPECT_NE(std::string::npos, console.Text().find("BlendShape curve index (" + std::to_string(c.index) +
                                                             ") on AnimationClip is higher than total BlendShape count (3) on renderer 'Hand'"));
    }
    // The mesh is detached before it is destroyed, because the renderer lives on until TearDown.
    renderer->SetMesh(PPtr<Mesh>());
    DestroySingleObject(mesh);
}

TEST(CurveIDHash, ElfHashAndReservedValues)
{
    EXPECT_EQ(0u, ElfHash(""));
    EXPECT_EQ(UInt32('a'), ElfHash("a"));
    // Each character shifts the hash left by four bits and is then added: 'a' is 97, so "ab" gives
    // 97 * 16 + 98 = 1650.
    EXPECT_EQ(UInt32(('a' << 4) + 'b'), ElfHash("ab"));
    // Equal hashes of path and attribute cancel out, leaving the class ID; 0 and 1 become 2.
    EXPECT_EQ(2u, ComputeCurveIDHash("x", 0, "x"));
    EXPECT_EQ(2u, ComputeCurveIDHash("x", 1, "x"));
    EXPECT_EQ(4u, ComputeCurveIDHash("x", 4, "x"));
}
} // namespace
