// Script field serialization of C# scripts: which fields are stored and how, arrays and lists by
// element family, references, corrupt counts, and a scene written by the data builder.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tools/databuilder/ScriptComponentLayout.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace scripttest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
// The initialiser matters, not the value: it calls InstallEnvironment during static
// initialisation, so the environment exists before the tests of this file run.
const bool kInstalled = InstallEnvironment();

// The engine part of a script component's type tree: m_GameObject, m_Enabled, m_Script, m_Name.
const size_t kEnginePartFields = 4;

// The tests look at one component from two sides. TreeOf, NodesOf, Child and ElementOf show which
// fields are laid out and under which type names, while the byte helpers show what a write stores
// and a read brings back. SetField and ArrayOf put managed references into an instance before it
// is written.
class ScriptFields : public World
{
protected:
    // A script component of the class without a game object (it neither awakes nor enables).
    MonoBehaviour& Detached(const char* className)
    {
        // SetScript comes after Reset, and the managed instance is expected right after it. The
        // check is an EXPECT, so a class that gives no instance is reported by name and the caller
        // still gets its component.
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::CreateByClassID(ClassID(MonoBehaviour)));
        behaviour->Reset();
        behaviour->SetScript(PPtr<MonoScript>(&ScriptFor(className)));
        EXPECT_NE(behaviour->GetInstance(), nullptr) << className;
        return *behaviour;
    }

    static void TreeOf(MonoBehaviour& behaviour, TypeTree& tree) { GenerateTypeTree(behaviour, tree, 0); }

    // Turns the direct children of a node into "name:type" strings in stored order, so that one
    // list comparison checks names, types and order together. Grandchildren are not visited; the
    // tests reach them by calling this again on a child.
    static std::vector<std::string> NodesOf(const TypeTree& node, size_t skip = 0)
    {
        std::vector<std::string> nodes;
        size_t index = 0;
        for (const TypeTree& child : node.m_Children)
        {
            // The index is compared before it is raised: with skip 4 the children 0 to 3 are
            // dropped and child 4 is the first one listed. A skip as large as the number of
            // children gives an empty list.
            if (index++ >= skip)
                nodes.push_back(std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str());
        }
        return nodes;
    }

    // Depends on the engine part being exactly kEnginePartFields nodes long. One engine field more
    // would appear as the first script field in the expected lists, so the constant has to follow
    // any change there.
    static std::vector<std::string> ScriptFieldNodes(MonoBehaviour& behaviour)
    {
        TypeTree tree;
        TreeOf(behaviour, tree);
        return NodesOf(tree, kEnginePartFields);
    }

    // Returns the first direct child of that name, or null. The pointer leads into the tree's own
    // child list, so it is good only while that TypeTree lives unchanged.
    static const TypeTree* Child(const TypeTree& node, const char* name)
    {
        for (const TypeTree& child : node.m_Children)
        {
            if (child.m_Name == name)
                return &child;
        }
        return nullptr;
    }

    // The "data" element of an array field's node.
    static const TypeTree* ElementOf(const TypeTree& field)
    {
        // Two levels lie between a field and its element type: the field's node, its "Array"
        // child, and the "data" child of that. A field without an "Array" child, such as a plain
        // int, gives null.
        const TypeTree* array = Child(field, "Array");
        return array != nullptr ? Child(*array, "data") : nullptr;
    }

    // For reference fields only: mono_field_set_value takes the object pointer itself for a
    // reference, but a pointer to the value for a value type. A failed assertion here leaves just
    // this helper, and the calling test goes on.
    static void SetField(MonoBehaviour& behaviour, const char* name, MonoObject* value)
    {
        MonoObject* instance = behaviour.GetInstance();
        MonoClassField* field = mono_class_get_field_from_name(mono_object_get_class(instance), name);
        ASSERT_NE(field, nullptr) << name;
        mono_field_set_value(instance, field, value);
    }

    // A managed array with one element. The element goes in through mono_array_setref and not by a
    // plain store, because the garbage collector has to learn of the new reference. Callers cast
    // the result to MonoObject, which holds because a managed array is an object.
    static MonoArray* ArrayOf(MonoClass* elementClass, MonoObject* element)
    {
        MonoArray* array = mono_array_new(mono_domain_get(), elementClass, 1);
        mono_array_setref(array, 0, element);
        return array;
    }
};
} // namespace

TEST_F(ScriptFields, FieldsAreSelectedByAccessAttributesAndModifiers)
{
    struct Case
    {
        const char* className;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"FieldSelection", {"publicField:int", "serializedPrivate:int"}},
        {"PrivateVariables", {"protectedField:int", "privateField:int"}},
        // Base classes first; MonoBehaviour's own fields never.
        {"DerivedFields", {"baseValue:int", "derivedValue:int"}},
    };
    // The whole list is compared in order, so a field that should have been left out fails the
    // case just as a missing one does.
    for (const Case& c : cases)
        EXPECT_THAT(ScriptFieldNodes(Detached(c.className)), ElementsAreArray(c.fields)) << c.className;
}

TEST_F(ScriptFields, EachSupportedTypeHasItsEncodingAndTheOthersAreAbsent)
{
    LogRecorder log;
    MonoBehaviour& encodings = Detached("Encodings");
    TypeTree tree;
    TreeOf(encodings, tree);
    EXPECT_THAT(NodesOf(tree, kEnginePartFields),
                ElementsAre("flag:UInt8", "small:UInt8", "number:int", "ratio:float", "precise:double", "text:string", "v2:Vector2f", "v3:Vector3f",
                            "v4:Vector4f", "rotation:Quaternionf", "rect:Rectf", "matrix:Matrix4x4f", "bounds:AABB", "color:ColorRGBA", "color32:ColorRGBA",
                            "mask:BitField", "byteEnum:UInt8", "intEnum:int", "curve:AnimationCurve", "gradient:GradientNEW", "offset:RectOffset",
                            "style:GUIStyle", "owner:PPtr<$GameObject>", "receiver:PPtr<$Receiver>"));
    // An enum of an unsupported size costs its own field only: shortEnum has no node in the list
    // above, the fields around it stay, and the message comes exactly once.
    EXPECT_EQ(log.Count("Unsupported enum type: shortEnum"), 1);

    // The mask 0x900 joins the bits 0x800 and 0x100. The flag field must carry both, while the int
    // masked the same way leaves 0x800 alone.
    EXPECT_EQ(Child(tree, "flag")->m_MetaFlag & 0x900u, 0x900u);
    EXPECT_EQ(Child(tree, "number")->m_MetaFlag & 0x900u, 0x800u);
    const TypeTree* v3 = Child(tree, "v3");
    // Bit 0x200000 is expected on the vector's own node and on its member x as well, so marking
    // just the outer node would not be enough.
    EXPECT_NE(v3->m_MetaFlag & 0x200000u, 0u);
    EXPECT_NE(Child(*v3, "x")->m_MetaFlag & 0x200000u, 0u);
    EXPECT_EQ(Child(tree, "rect")->m_Version, 2);
    EXPECT_EQ(Child(tree, "mask")->m_Version, 2);
    EXPECT_THAT(NodesOf(*Child(tree, "color32")), ElementsAre("rgba:UInt32"));
    EXPECT_THAT(NodesOf(*Child(tree, "bounds")), ElementsAre("m_Center:Vector3f", "m_Extent:Vector3f"));
    EXPECT_THAT(NodesOf(*Child(tree, "curve")), ElementsAre("m_Curve:vector", "m_PreInfinity:int", "m_PostInfinity:int"));
    EXPECT_EQ(NodesOf(*Child(tree, "style")).size(), 26u);

    // What is written reads back into another instance and writes the same bytes again.
    const std::vector<UInt8> bytes = WriteObjectBytes(encodings);
    MonoBehaviour& copy = Detached("Encodings");
    // The returned count must equal the size of the input. A reader whose layout differs from the
    // writer's would stop short of the end or run past it, even if the values it did read looked
    // right.
    EXPECT_EQ(ReadObjectBytes(copy, bytes), bytes.size());
    EXPECT_EQ(WriteObjectBytes(copy), bytes);
}

TEST_F(ScriptFields, ACurveWrittenFromScriptReachesTheStoredBytes)
{
    MonoBehaviour& behaviour = Detached("CurveField");
    const std::vector<UInt8> bytes = WriteObjectBytes(behaviour);
    // The key count, then the keys sorted by time, four floats each.
    const SInt32 count = 2;
    // Two keys of four floats: 0, 1, 0, 2 and then 2, 3, 2, 0. The first float of each is the
    // time, so the key at 0 stands before the key at 2.
    const float keys[8] = {0.0f, 1.0f, 0.0f, 2.0f, 2.0f, 3.0f, 2.0f, 0.0f};
    std::vector<UInt8> expected(sizeof(count) + sizeof(keys));
    std::memcpy(expected.data(), &count, sizeof(count));
    std::memcpy(expected.data() + sizeof(count), keys, sizeof(keys));
    // The expected run is 4 bytes of count and 32 bytes of keys, 36 in all. It is searched for in
    // the whole stream, so the test does not depend on how many bytes the fields before the curve
    // take.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());
}

TEST_F(ScriptFields, NestedClassesAreFollowedToDepthEight)
{
    TypeTree tree;
    TreeOf(Detached("Deep"), tree);
    const TypeTree* level = Child(tree, "root");
    // Each turn checks one level and steps into its "next" child. At depth 1 the node is Level1
    // with next:Level2, and at depth 7 it is Level7 with next:Level8, so the loop ends with level
    // on the Level8 node.
    for (int depth = 1; depth <= 7; ++depth)
    {
        ASSERT_NE(level, nullptr) << depth;
        EXPECT_EQ(level->m_Type, ("Level" + std::to_string(depth)).c_str());
        EXPECT_THAT(NodesOf(*level), ElementsAre("v:int", "next:Level" + std::to_string(depth + 1), "after:int")) << depth;
        level = Child(*level, "next");
    }
    // Walked at depth 8: the first nested-class field and everything after it are cut.
    ASSERT_NE(level, nullptr);
    // Level8 keeps "v" but loses both "next" and "after". The cut therefore also drops a plain int
    // that merely follows the nested field, although the levels above keep theirs.
    EXPECT_THAT(NodesOf(*level), ElementsAre("v:int"));

    TypeTree selfReference;
    TreeOf(Detached("SelfReference"), selfReference);
    // A class that refers to itself still gives a finite tree: the nested node shows its int and
    // no further level of itself.
    EXPECT_THAT(NodesOf(*Child(selfReference, "node")), ElementsAre("a:int"));
}

TEST_F(ScriptFields, ANullNestedObjectIsCreatedByTheWrite)
{
    MonoBehaviour& behaviour = Detached("NullNested");
    Call(behaviour, "ReportNested");
    // The bytes are dropped because the call is made for its side effect. Writing changes the
    // managed instance: the same script method reports null before it and an object holding 9
    // after it.
    WriteObjectBytes(behaviour);
    Call(behaviour, "ReportNested");
    EXPECT_THAT(TraceTexts(), ElementsAre("null", "set 9"));
}

TEST_F(ScriptFields, ArraysAndListsByElementFamily)
{
    LogRecorder log;
    MonoBehaviour& arrays = Detached("Arrays");
    TypeTree tree;
    TreeOf(arrays, tree);
    // Arrays of the nested class and lists of it carry the class name Level9 as the type of the
    // field's node, where the other families say "vector". The "Array" and "data" levels below are
    // still there for "items", as the loop further down shows.
    EXPECT_THAT(NodesOf(tree, kEnginePartFields),
                ElementsAre("numbers:vector", "names:vector", "points:vector", "weights:vector", "flags:vector", "raw:vector", "choices:vector",
                            "items:Level9", "itemList:Level9", "offsets:vector", "styles:vector", "receivers:vector"));
    // An array of an unsupported enum is left out like a single field of that type: badChoices has
    // a message and no node.
    EXPECT_EQ(log.Count("Unsupported enum type: badChoices"), 1);
    const struct
    {
        const char* field;
        const char* element;
    } elements[] = {{"numbers", "int"},       {"names", "string"},          {"points", "Vector3f"}, {"weights", "float"},
                    {"flags", "UInt8"},       {"raw", "UInt8"},             {"choices", "int"},     {"items", "Generic Mono"},
                    {"offsets", "RectOffset"}, {"styles", "GUIStyle"}, {"receivers", "PPtr<$Receiver>"}};
    for (const auto& e : elements)
    {
        const TypeTree* element = ElementOf(*Child(tree, e.field));
        ASSERT_NE(element, nullptr) << e.field;
        EXPECT_EQ(element->m_Type, e.element) << e.field;
    }
    // A bool array differs from a byte array only by the vector node's flag.
    EXPECT_EQ(Child(tree, "flags")->m_MetaFlag & 0x100u, 0x100u);
    EXPECT_EQ(Child(tree, "raw")->m_MetaFlag & 0x100u, 0u);
    EXPECT_THAT(NodesOf(*ElementOf(*Child(tree, "items"))), ElementsAre("v:int"));

    const std::vector<UInt8> bytes = WriteObjectBytes(arrays);
    // The report is taken after the write and still shows a null name, null offsets and null
    // styles, so writing these leaves the source's nulls in place. A nested object of a script
    // class is treated differently, see ANullNestedObjectIsCreatedByTheWrite.
    Call(arrays, "Report");
    const std::vector<std::string> written = TraceTexts();
    ClearTrace();
    MonoBehaviour& copy = Detached("Arrays");
    // A new instance of the class starts with the same values as the source, which was not filled
    // by the test either. Without this call a read that stored nothing could still produce the
    // expected report.
    Call(copy, "Clear");
    EXPECT_EQ(ReadObjectBytes(copy, bytes), bytes.size());
    Call(copy, "Report");
    // Null strings come back empty, null styles and offsets as default objects.
    EXPECT_THAT(written, ElementsAre("numbers 1,2,3", "names 'a',null,'c'", "points 1 2", "weights 2 0.5", "flags TrueFalseTrue", "raw 78",
                                     "choices Y", "items 2 made", "itemList 0", "offsets null styles null"));
    EXPECT_THAT(TraceTexts(), ElementsAre("numbers 1,2,3", "names 'a','','c'", "points 1 2", "weights 2 0.5", "flags TrueFalseTrue", "raw 78",
                                          "choices Y", "items 2 made", "itemList 0", "offsets made styles made"));
    // The copy now holds an empty string and default objects where the source held nulls, yet its
    // bytes are the same. Null and default share one encoding, so the difference is lost with the
    // first write.
    EXPECT_EQ(WriteObjectBytes(copy), bytes);
}

TEST_F(ScriptFields, EmptyAndNullArraysWriteTheSameBytes)
{
    MonoBehaviour& behaviour = Detached("EmptyOrNull");
    Call(behaviour, "MakeEmpty");
    const std::vector<UInt8> empty = WriteObjectBytes(behaviour);
    Call(behaviour, "MakeNull");
    const std::vector<UInt8> null = WriteObjectBytes(behaviour);
    EXPECT_EQ(empty, null);

    MonoBehaviour& copy = Detached("EmptyOrNull");
    // The bytes of the null array are read, and the copy reports a length of 0 and not null: after
    // a read the two states cannot be told apart.
    ReadObjectBytes(copy, null);
    Call(copy, "Report");
    EXPECT_THAT(TraceTexts(), ElementsAre("length 0 after 9"));
}

TEST_F(ScriptFields, ReferencesOfTheWrongTypeOrToDestroyedObjectsReadBackNull)
{
    GameObject* owner = MakeGameObject("Owner");
    MonoBehaviour* receiver = AddScript(*owner, "Receiver");
    ASSERT_NE(receiver, nullptr);
    // Kept as a number because owner may not be dereferenced once the game object is destroyed,
    // while the ID is still needed to destroy it and for the search at the end.
    const SInt32 ownerID = owner->GetInstanceID();
    MonoBehaviour& source = Detached("RefToReceiver");
    SetField(source, "target", receiver->GetInstance());
    SetField(source, "owner", GetManagedWrapper(owner));
    SetField(source, "targets", reinterpret_cast<MonoObject*>(ArrayOf(TestClass("Receiver"), receiver->GetInstance())));
    const std::vector<UInt8> bytes = WriteObjectBytes(source);

    // The same bytes under the reader's own script (the stream names the script the component gets).
    const auto readAndReport = [&](const char* className) {
        // Each call patches a fresh copy, so a replacement made for one class does not carry over
        // to the next. For RefToReceiver itself the patch writes the same ID back.
        std::vector<UInt8> renamed = bytes;
        const SInt32 written = ScriptFor("RefToReceiver").GetInstanceID();
        const SInt32 reading = ScriptFor(className).GetInstanceID();
        // Finds the first place where the four bytes of the script's instance ID occur. The engine
        // part with m_Script comes before the script fields, so the script reference is met before
        // any field's value.
        auto at = std::search(renamed.begin(), renamed.end(), reinterpret_cast<const UInt8*>(&written), reinterpret_cast<const UInt8*>(&written) + 4);
        ASSERT_NE(at, renamed.end());
        // An ID is replaced by another of the same four bytes, so what follows keeps its position
        // in the stream.
        memcpy(&*at, &reading, sizeof(reading));
        MonoBehaviour& reader = Detached(className);
        ReadObjectBytes(reader, renamed);
        Call(reader, "Report");
    };
    ClearTrace();
    readAndReport("RefToReceiver");
    // A reference of another class than the field's is stored as null: the field could not hold it.
    readAndReport("RefToLifeCycle");
    // The receiver is a component of the owner and goes with it. The next read uses unchanged
    // bytes, yet the target, the owner and the array's element all come back null, because the IDs
    // no longer lead to an object.
    DestroyGameObject(ownerID);
    readAndReport("RefToReceiver");
    EXPECT_THAT(TraceTexts(), ElementsAre("target set owner set targets set", "target null owner set targets null", "target null owner null targets null"));

    // The destroyed game object's wrapper still holds its instance ID, and is written with it.
    const std::vector<UInt8> again = WriteObjectBytes(source);
    EXPECT_NE(std::search(again.begin(), again.end(), reinterpret_cast<const UInt8*>(&ownerID), reinterpret_cast<const UInt8*>(&ownerID) + 4),
              again.end());
}

namespace
{
// Records every reference it is handed and replaces one instance ID by another.
class RecordingRemapper : public GenerateIDFunctor
{
public:
    // The returned ID takes the place of the one handed in, so a reference that should stay as it
    // is must be answered with its own ID. The visit is recorded before the replacement and thus
    // shows the old ID.
    SInt32 GenerateInstanceID(SInt32 oldInstanceID, TransferMetaFlags metaFlags) override
    {
        visits.push_back({oldInstanceID, metaFlags});
        return oldInstanceID == from ? to : oldInstanceID;
    }

    // While from and to are both 0 nothing is altered, since an ID of 0 is answered with 0.
    SInt32 from = 0;
    SInt32 to = 0;
    std::vector<std::pair<SInt32, TransferMetaFlags>> visits;
};

// Reads the reference out of the managed instance and not out of a stream, which shows that a
// replacement has really reached the script's field. For a reference field mono_field_get_value
// stores the object pointer, hence the address of value.
SInt32 ReferencedID(MonoBehaviour& behaviour, const char* field)
{
    MonoObject* instance = behaviour.GetInstance();
    MonoObject* value = nullptr;
    mono_field_get_value(instance, mono_class_get_field_from_name(mono_object_get_class(instance), field), &value);
    return GetInstanceIDFromManagedObject(value);
}
} // namespace

TEST_F(ScriptFields, TheReferenceVisitSeesAndReplacesScriptReferences)
{
    GameObject* owner = MakeGameObject("Owner");
    MonoBehaviour* first = AddScript(*owner, "Receiver");
    // The replacement has the same class as the original, so the field can hold it. A reference of
    // another class would come back null and hide whether the ID was replaced.
    MonoBehaviour* second = AddScript(*owner, "Receiver");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    MonoBehaviour& source = Detached("RefToReceiver");
    SetField(source, "target", first->GetInstance());
    SetField(source, "owner", GetManagedWrapper(owner));
    SetField(source, "targets", reinterpret_cast<MonoObject*>(ArrayOf(TestClass("Receiver"), first->GetInstance())));

    RecordingRemapper remapper;
    remapper.from = first->GetInstanceID();
    remapper.to = second->GetInstanceID();
    RemapPPtrTransfer transfer(0, true);
    transfer.SetGenerateIDFunctor(&remapper);
    source.TransferRemap(transfer);

    // The engine part (game object, script), then the three script references, flagged 0x800.
    ASSERT_EQ(remapper.visits.size(), 5u);
    EXPECT_EQ(remapper.visits[2].first, first->GetInstanceID());
    EXPECT_EQ(remapper.visits[3].first, owner->GetInstanceID());
    EXPECT_EQ(remapper.visits[4].first, first->GetInstanceID());
    for (size_t i = 2; i < remapper.visits.size(); ++i)
        EXPECT_NE(remapper.visits[i].second & 0x800u, 0u) << i;
    EXPECT_EQ(ReferencedID(source, "target"), second->GetInstanceID());
    // The owner was visited too, but its ID differs from the remapper's "from", so it has to come
    // through unchanged.
    EXPECT_EQ(ReferencedID(source, "owner"), owner->GetInstanceID());
    // The script asset reference is applied again: the instance stayed.
    EXPECT_NE(source.GetInstance(), nullptr);
}

TEST_F(ScriptFields, ACorruptArrayCountYieldsAnEmptyArrayAndMarksTheRead)
{
    MonoBehaviour& behaviour = Detached("Counted");
    std::vector<UInt8> bytes = WriteObjectBytes(behaviour);
    // The count 3 followed by the elements 1, 2, 3. Searching for all 16 bytes finds the array
    // itself and not some other 3 in the stream.
    const SInt32 pattern[4] = {3, 1, 2, 3};
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const UInt8*>(pattern), reinterpret_cast<const UInt8*>(pattern) + sizeof(pattern));
    ASSERT_NE(at, bytes.end());
    // As a signed number this is 2147483632. It is positive, so a test for negative counts alone
    // would let it pass, and at four bytes per element it asks for far more than the stream holds.
    // Just the count is overwritten; the three elements stay behind it.
    const SInt32 corrupt = 0x7FFFFFF0;
    memcpy(&*at, &corrupt, sizeof(corrupt));

    MonoBehaviour& copy = Detached("Counted");
    LogRecorder log;
    MemoryCacheReader cacher(bytes);
    // The reader is set up by hand because the test has to ask its cache for the out-of-bounds
    // mark after the transfer and before EndRead.
    StreamReader reader(0);
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    copy.TransferRead(reader);
    EXPECT_TRUE(reader.GetCache().IsOutOfBounds());
    reader.GetCache().EndRead();
    EXPECT_GE(log.Count("is corrupted!"), 1);
    Call(copy, "Report");
    // The copy began with the class's own three elements, the same that were found in the first
    // write. A length of 0 therefore means that the failed read replaced the array and did not
    // leave the old one standing.
    EXPECT_THAT(TraceTexts(), ElementsAre("length 0"));
}

TEST_F(ScriptFields, ASceneFromTheDataBuilderLoadsWithItsScriptValues)
{
    // Comes before the build, which has script fields to lay out for its MonoBehaviour objects.
    // The last line of the test sets the hook for that class back to null, so later builds do not
    // inherit it.
    databuilder::InstallScriptComponentLayout();
    const std::string folder = MakeTemporaryFolder();
    // A bare number in a reference field is a local ID in the same file, and a file and local pair
    // points into another file. The two behaviours name each other as partner (6 and 3). The
    // second one leaves out count, speed, spawn, target and nested on purpose.
    BuildInto(R"({"files": [
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "SceneData", "m_ClassName": "SceneData", "m_Namespace": "ScriptTests",
                                                        "m_AssemblyName": "IlvarScriptComponentTests.dll"}}
      ]},
      {"path": "level0", "objects": [
        {"class": "GameObject", "local": 1, "fields": {"m_Name": "Spawner", "m_Component": [2, 3], "m_IsActive": true}},
        {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}},
        {"class": "MonoBehaviour", "local": 3, "fields": {"m_GameObject": 1, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1},
          "count": 3, "speed": 2.5, "title": "first", "spawn": [1, 2, 3], "waves": [5, 10, 20], "tags": ["a", "b"],
          "target": 1, "partner": 6, "nested": {"v": 42}}},
        {"class": "GameObject", "local": 4, "fields": {"m_Name": "Other", "m_Component": [5, 6], "m_IsActive": true}},
        {"class": "Transform", "local": 5, "fields": {"m_GameObject": 4}},
        {"class": "MonoBehaviour", "local": 6, "fields": {"m_GameObject": 4, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1},
          "title": "second", "waves": [], "tags": ["c"], "partner": 3}}
      ]}
    ]})", folder);

    const std::string previousBase = GetBaseFolder();
    SetBaseFolder(folder);
    {
        // The inner scope ends the manager's life while its folder still exists and is still the
        // base folder. Restoring the base folder and deleting the files come after it.
        PathNamePersistentManager manager(2);
        MonoScript* script = dynamic_cast<MonoScript*>(InstanceIDToObject(manager.GetInstanceID("sharedassets0.assets", 1)));
        ASSERT_NE(script, nullptr);
        // The script asset stores names only. A class here means that the assembly, namespace and
        // class name from the file were resolved to a loaded managed class.
        ASSERT_NE(script->GetClass(), nullptr);
        MonoBehaviour* first = dynamic_cast<MonoBehaviour*>(InstanceIDToObject(manager.GetInstanceID("level0", 3)));
        MonoBehaviour* second = dynamic_cast<MonoBehaviour*>(InstanceIDToObject(manager.GetInstanceID("level0", 6)));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ClearTrace();
        Call(*first, "Report");
        Call(*second, "Report");
        // Fields left out of the second object read as 0 or null, with spawn still three elements
        // long. Its nested value is 9 and not 0. The empty waves list prints nothing, which leaves
        // two blanks before "tags".
        EXPECT_THAT(TraceTexts(), ElementsAre("first: 3 2.5 'first' 1,2,3", "first waves 5,10,20 tags a,b", "first target set partner second nested 42",
                                              "second: 0 0 'second' 0,0,0", "second waves  tags c", "second target null partner first nested 9"));

        // Everything read goes before its persistent manager.
        std::set<SInt32> ids;
        manager.CollectLoadedInstanceIDsOfFile("level0", ids);
        for (SInt32 id : ids)
        {
            // Game objects go first and take their components with them. IDs of components already
            // gone give a null pointer, and dynamic_cast of null is null, so they are passed over.
            if (dynamic_cast<GameObject*>(Object::IDToPointer(id)) != nullptr)
                DestroyGameObject(id);
        }
        // The set is cleared and collected again because the loop above destroyed objects whose
        // IDs it still holds. Whatever of the file is left is then destroyed one by one.
        ids.clear();
        manager.CollectLoadedInstanceIDsOfFile("level0", ids);
        for (SInt32 id : ids)
            DestroySingleObject(Object::IDToPointer(id));
        // The script came from sharedassets0.assets, so it is not among the IDs collected for
        // level0 and needs its own call.
        DestroySingleObject(script);
    }
    SetBaseFolder(previousBase);
    DeleteFileOrDirectory(folder);
    databuilder::SetInstanceLayoutHook(ClassID(MonoBehaviour), nullptr);
}
