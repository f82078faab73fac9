// Avatar and controller assets: their streams written by the data builder and read back, byte for
// byte; type trees; the avatar's queries and script operations; the controller's names, clip users
// and notices; and the check of loaded constants, refusing damaged fixtures one bad field at a time.

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tools/databuilder/ObjectFields.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

using nlohmann::json;
using namespace vorrant;

// Gives the test class an ID under the name that ClassID(AssetUser) uses. The number must not be
// that of another registered class.
enum AnimatorAssetTestClassIDs
{
    CLASS_AssetUser = 16,
};

// Stands in for an animator: links into the assets' user lists and counts what it hears.
class AssetUser : public NamedObject
{
    REGISTER_DERIVED_CLASS(AssetUser, NamedObject)
public:
    AssetUser(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // Handlers are registered once for the class, and each one casts the receiving object back to
    // AssetUser to raise that object's own counter. Three separate counters let a test see which
    // kind of message arrived, not just that one did.
    static void InitializeClass()
    {
        GameObject::RegisterMessageHandler(ClassID(AssetUser), kOnDidModifyAvatar, [](Object* o, int, MessageData&) {
            ++static_cast<AssetUser*>(o)->avatarNotices; }, 0);
        GameObject::RegisterMessageHandler(ClassID(AssetUser), kOnDidModifyAnimatorController, [](Object* o, int, MessageData&) {
            ++static_cast<AssetUser*>(o)->controllerNotices; }, 0);
        GameObject::RegisterMessageHandler(ClassID(AssetUser), kOnDidModifyMotion, [](Object* o, int, MessageData&) {
            ++static_cast<AssetUser*>(o)->motionNotices; }, 0);
    }

    int avatarNotices = 0;
    int controllerNotices = 0;
    int motionNotices = 0;
    // The list links the node itself, so a node can be in one user list at a time. Avatar and
    // controller therefore have a node each, and both are made with this object as the one to
    // notify.
    UserListNode avatarNode{this};
    UserListNode controllerNode{this};
};
IMPLEMENT_CLASS_WITH_INIT(AssetUser, &AssetUser::InitializeClass, nullptr, nullptr)

namespace
{
// Fixtures name no objects.
class NoReferences final : public databuilder::ReferenceResolver
{
public:
    // Fails with a message instead of resolving to nothing, so a fixture that names an object by
    // mistake shows up as an error in Build.
    bool Resolve(const json&, SInt32&, SInt32&, std::string& error) override
    {
        error = "no references in these fixtures";
        return false;
    }
    int ClassOf(SInt32, SInt32) override { return -1; }
};

// An identity frame as three groups of four: zeros, the unit quaternion with w = 1, and a scale of
// ones.
const json kX = json::parse("[[0, 0, 0, 0], [0, 0, 0, 1], [1, 1, 1, 1]]");
// The unsigned form of -1. In the stream the two have the same four bytes, so it also serves for
// the signed "no parent" and "no axes" values in the pinned bytes.
const UInt32 kNone = 0xFFFFFFFFu;

// A skeleton where node i hangs from node i - 1, so the root has parent -1 and parents come before
// their children, as the loaded constant requires. Chain(3) gives the nodes [-1, -1], [0, -1], [1,
// -1] and the IDs 100 to 102. The default firstAxesNode of -1 matches no node; a given node gets
// axes entry 0, and the caller must then fill m_AxesArray.
json Chain(int count, int firstAxesNode = -1)
{
    json nodes = json::array();
    json ids = json::array();
    for (int i = 0; i < count; ++i)
    {
        nodes.push_back({i - 1, i == firstAxesNode ? 0 : -1});
        ids.push_back(100 + i);
    }
    // json::array() is written out because an empty pair of braces would make null and not an
    // empty list.
    return {{"m_Node", nodes}, {"m_ID", ids}, {"m_AxesArray", json::array()}};
}

// One identity frame per node; the count has to equal that of the skeleton the pose goes with, or
// the avatar is refused.
json Pose(int count)
{
    json poses = json::array();
    for (int i = 0; i < count; ++i)
        poses.push_back(kX);
    return {{"m_X", poses}};
}

json GenericAvatar()
{
    // m_Human is left out, so the builder keeps the class's default human without nodes, and that
    // makes the avatar generic. The name table is a list of [ID, name] pairs; as the first item of
    // a pair is a number, the JSON library keeps it as a list and does not turn it into an object.
    return {{"m_Name", "Generic"},
            {"m_Avatar",
             {{"m_Skeleton", {{"data", Chain(3)}}},
              {"m_SkeletonPose", {{"data", Pose(3)}}},
              {"m_RootMotionBoneIndex", 0},
              {"m_RootMotionBoneX", kX}}},
            {"m_TOS", {{100, "Root"}, {101, "Hips"}, {102, "Spine"}}}};
}

// 20 avatar nodes, 19 human nodes (bone b on node b for b < 19), node 8 with limits, a right hand.
json HumanoidAvatar()
{
    json human = Chain(19, 8);
    // The single axes entry belongs to node 8, with limits of 0.5 either way on x, y and z. The
    // muscle tests change one of these lanes and check that the others stay.
    human["m_AxesArray"] = json::array({{{"m_PreQ", {0, 0, 0, 1}},
                                         {"m_PostQ", {0, 0, 0, 1}},
                                         {"m_Sgn", {1, 1, 1, 1}},
                                         {"m_Limit", {{"m_Min", {-0.5, -0.5, -0.5, 0}}, {"m_Max", {0.5, 0.5, 0.5, 0}}}},
                                         {"m_Length", 0.3},
                                         {"m_Type", 3}}});
    // 24 body bones: the first 19 sit on the human node of the same number, the last five are
    // absent with -1.
    json boneIndex = json::array();
    for (int bone = 0; bone < 24; ++bone)
        boneIndex.push_back(bone < 19 ? bone : -1);
    // 15 hand slots, of which only the first is filled, with node 18, the last of the 19 human
    // nodes. That is enough to tell a right-hand lookup from a missing one.
    json rightHand = json::array();
    for (int i = 0; i < 15; ++i)
        rightHand.push_back(i == 0 ? 18 : -1);
    json none = json::array();
    for (int i = 0; i < 15; ++i)
        none.push_back(-1);
    // Human node i lies on avatar node i + 1, so the values run from 1 to 19, just inside the
    // 20-node skeleton, and avatar node 0 has no human node. The shift by one also tells the two
    // numberings apart: GetBoneSkeletonIndex(8) is expected to be 8, not 9, so it answers with
    // human nodes.
    json map = json::array();
    for (int i = 0; i < 19; ++i)
        map.push_back(i + 1);
    json masses = json::array();
    json colliders = json::array();
    for (int bone = 0; bone < 24; ++bone)
    {
        // Equal shares that add up to 1 over the 24 bones, and no collider on any of them.
        masses.push_back(1.0 / 24);
        colliders.push_back(-1);
    }
    return {{"m_Name", "Humanoid"},
            {"m_AvatarSize", 4096},
            {"m_Avatar",
             {{"m_Skeleton", {{"data", Chain(20)}}},
              {"m_SkeletonPose", {{"data", Pose(20)}}},
              {"m_Human",
               {{"data",
                 {{"m_RootX", kX},
                  {"m_Skeleton", {{"data", human}}},
                  {"m_SkeletonPose", {{"data", Pose(19)}}},
                  {"m_LeftHand", {{"data", {{"m_HandBoneIndex", none}}}}},
                  {"m_RightHand", {{"data", {{"m_HandBoneIndex", rightHand}}}}},
                  {"m_Handles", json::array({{{"m_X", kX}, {"m_ParentHumanIndex", 8}, {"m_ID", 7}}})},
                  {"m_HumanBoneIndex", boneIndex},
                  {"m_HumanBoneMass", masses},
                  {"m_ColliderIndex", colliders},
                  {"m_Scale", 1.25},
                  {"m_ArmTwist", 0.5},
                  {"m_ForeArmTwist", 0.5},
                  {"m_UpperLegTwist", 0.5},
                  {"m_LegTwist", 0.5},
                  {"m_ArmStretch", 0.05},
                  {"m_LegStretch", 0.05},
                  {"m_FeetSpacing", 0},
                  {"m_HasLeftHand", false},
                  {"m_HasRightHand", true}}}}},
              {"m_HumanSkeletonIndexArray", map},
              {"m_RootMotionBoneIndex", 1},
              {"m_RootMotionBoneX", kX}}},
            {"m_TOS", {{100, "Root"}, {101, "Hips"}}}};
}

// A blend tree node without children that plays one clip. The clip ID is what the owning state
// lists in its leaf info.
json Leaf(UInt32 clip)
{
    return {{"data",
             {{"m_BlendType", 0},
              {"m_BlendEventID", kNone},
              {"m_BlendEventYID", kNone},
              {"m_ChildIndices", json::array()},
              {"m_ClipID", clip},
              {"m_Duration", 1.0}}}};
}

// Two states (the first with a transition on a condition and a 1D blend tree of two leaves) and
// three parameters: a float, an int and a bool.
json TwoStateController()
{
    // The children are positions in m_NodeArray, with node 0 being this root, so 1 and 2 are the
    // two leaves. A 1D node needs one threshold per child, here 0 and 1, and blends on the value
    // with ID 2001, the float parameter.
    json root = {{"data",
                  {{"m_BlendType", 0},
                   {"m_BlendEventID", 2001},
                   {"m_BlendEventYID", kNone},
                   {"m_ChildIndices", {1, 2}},
                   {"m_Blend1dData", {{"data", {{"m_ChildThresholdArray", {0.0, 1.0}}}}}},
                   {"m_ClipID", kNone},
                   {"m_Duration", 0}}}};
    // The tree's own value list repeats parameter 2001. The last number of an entry is its
    // position among the values of its type; 0 is the one place there is, as the controller has a
    // single float.
    json tree = {{"data",
                  {{"m_NodeArray", {root, Leaf(7), Leaf(8)}},
                   {"m_BlendEventArrayConstant", {{"data", {{"m_ValueArray", {{2001, 0, 1, 0}}}}}}}}}};
    json condition = {{"data", {{"m_ConditionMode", 3}, {"m_EventID", 2001}, {"m_EventThreshold", 0.25}, {"m_ExitTime", 0}}}};
    // Leads to state 1, the "Run" state: destinations are positions in the machine's state array.
    json transition = {{"data",
                        {{"m_ConditionConstantArray", {condition}},
                         {"m_DestinationState", 1},
                         {"m_ID", 5},
                         {"m_UserID", 0},
                         {"m_TransitionDuration", 0.25},
                         {"m_TransitionOffset", 0},
                         {"m_Atomic", true}}}};
    json idle = {{"data",
                  {{"m_TransitionConstantArray", {transition}},
                   {"m_BlendTreeConstantIndexArray", {0}},
                   {"m_LeafInfoArray", json::array({{{"m_IDArray", {7, 8}}, {"m_IndexOffset", 0}}})},
                   {"m_BlendTreeConstantArray", {tree}},
                   {"m_ID", 3001},
                   {"m_TagID", 0},
                   {"m_Speed", 1.0},
                   {"m_CycleOffset", 0},
                   {"m_IKOnFeet", true},
                   {"m_Loop", true},
                   {"m_Mirror", false}}}};
    // A state without motion: tree index -1, no trees and an empty leaf list. Its offset of 2
    // follows the first state's two leaves and is still accepted, although 3 is not.
    json run = {{"data",
                 {{"m_TransitionConstantArray", json::array()},
                  {"m_BlendTreeConstantIndexArray", {-1}},
                  {"m_LeafInfoArray", json::array({{{"m_IDArray", json::array()}, {"m_IndexOffset", 2}}})},
                  {"m_BlendTreeConstantArray", json::array()},
                  {"m_ID", 3002},
                  {"m_TagID", 0},
                  {"m_Speed", -1.0},
                  {"m_CycleOffset", 0},
                  {"m_IKOnFeet", false},
                  {"m_Loop", false},
                  {"m_Mirror", true}}}};
    // One motion set, so each state must have one tree index and one leaf info entry. The damaged
    // fixtures break these counts one at a time.
    json machine = {{"data",
                     {{"m_StateConstantArray", {idle, run}},
                      {"m_AnyStateTransitionConstantArray", json::array()},
                      {"m_DefaultState", 0},
                      {"m_MotionSetCount", 1}}}};
    // The key "(int&)m_LayerBlendingMode" is spelled that way on purpose: it is the field's
    // literal name in the type tree, and the fixture's keys have to match the tree's names.
    json layer = {{"data",
                   {{"m_StateMachineIndex", 0},
                    {"m_StateMachineMotionSetIndex", 0},
                    {"m_BodyMask", {kNone, 0x07FFFFFF}},
                    {"m_SkeletonMask", {{"data", {{"m_Data", json::array({{3, 1.0}})}}}}},
                    {"m_Binding", 1001},
                    {"(int&)m_LayerBlendingMode", 1},
                    {"m_IKPass", false}}}};
    // Each entry of m_ValueArray ends with its position within its own type. The float, the int
    // and the bool are thus all at 0, not at 0, 1, 2, and the default values hold exactly one of
    // each to match.
    return {{"m_Name", "Controller"},
            {"m_Controller",
             {{"m_HumanLayerArray", {layer}},
              {"m_StateMachineArray", {machine}},
              {"m_Values", {{"data", {{"m_ValueArray", {{2001, 0, 1, 0}, {2002, 0, 3, 0}, {2003, 0, 4, 0}}}}}}},
              {"m_DefaultValues",
               {{"data",
                 {{"m_BoolValues", {true}}, {"m_IntValues", {3}}, {"m_FloatValues", {0.5}}, {"m_VectorValues", json::array()}}}}}}},
            {"m_TOS", {{1001, "Base Layer"}, {3001, "Idle"}, {3002, "Run"}}}};
}

// Reset puts the class's default values in place, so Build and Read both start from the same known
// object.
Object* NewObject(int classID)
{
    Object* object = Object::CreateByClassID(classID);
    object->Reset();
    return object;
}

// The stream the data builder makes from the fields, over the class's default object.
std::vector<UInt8> Build(int classID, const json& fields)
{
    // The default object supplies the type tree and the default bytes. These are decoded to JSON,
    // the fixture's fields are laid over them, and the result is encoded again, so a fixture has
    // to name only what differs from the defaults. The object itself is not needed after its
    // description has been taken.
    Object* object = NewObject(classID);
    TypeTree tree;
    std::vector<UInt8> defaults;
    databuilder::DescribeObject(*object, tree, defaults);
    DestroySingleObject(object);
    json values;
    std::string error;
    EXPECT_TRUE(databuilder::DecodeFields(tree, defaults, values, error)) << error;
    NoReferences references;
    // The references object answers lookups of other objects with an error, so fixtures passed
    // here must not refer to any.
    EXPECT_TRUE(databuilder::MergeFields(tree, fields, values, references, error)) << error;
    std::vector<UInt8> bytes;
    EXPECT_TRUE(databuilder::EncodeFields(tree, values, bytes, error)) << error;
    return bytes;
}

std::vector<UInt8> Write(Object& object)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    object.TransferWrite(writer);
    // The writer works through a cache, so the bytes are to be used only after the write has been
    // completed.
    writer.GetCache().CompleteWriting();
    return bytes;
}

// T sets the type of the returned pointer and the class ID decides what is created. Read<Object>
// with an explicit ID lets one loop handle avatars and controllers alike; otherwise the ID comes
// from T. The load completion is not called here, so tests that need it call CompleteLoad
// themselves.
template<class T>
T* Read(const std::vector<UInt8>& bytes, int classID = T::GetClassIDStatic())
{
    T* object = static_cast<T*>(NewObject(classID));
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    object->TransferRead(reader);
    reader.GetCache().EndRead();
    return object;
}

// Every node as "path type", with " align" where an align follows it.
void Flatten(const TypeTree& node, const std::string& path, std::vector<std::string>& lines)
{
    // The root has no path before it and gives just its name; a child adds a slash and its own
    // name. The avatar's root becomes "Base Avatar" and its constant "Base/m_Avatar
    // AvatarConstant". Parents are listed before their children, in stream order.
    const std::string here = path.empty() ? std::string(node.m_Name.c_str()) : path + "/" + node.m_Name.c_str();
    lines.push_back(here + " " + node.m_Type.c_str() + ((node.m_MetaFlag & MetaFlagAlignAfter) != 0 ? " align" : ""));
    for (const TypeTree& child : node.m_Children)
        Flatten(child, here, lines);
}

std::vector<std::string> Lines(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree);
    std::vector<std::string> lines;
    Flatten(tree, "", lines);
    return lines;
}

// The whole line has to match, so a field followed by an align is found only when " align" is
// asked for as well.
bool Has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class AnimatorAssets : public ::testing::Test
{
protected:
    // Runs once for the suite and registers AssetUser along with the engine's classes, since the
    // class has to be known before an object of it can be created.
    static void SetUpTestSuite() { databuilder::StartObjectModel([] { RegisterClass_AssetUser(); }); }
    void TearDown() override
    {
        // The list is gathered in full before the first object is destroyed, so the destruction
        // does not disturb the search. Tests may therefore leave their objects behind.
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
        for (Object* object : objects)
            DestroySingleObject(object);
    }
};
} // namespace

TEST_F(AnimatorAssets, BuiltStreamsReadAndWriteBackByteForByte)
{
    const std::pair<int, json> fixtures[] = {
        {ClassID(Avatar), GenericAvatar()}, {ClassID(Avatar), HumanoidAvatar()}, {ClassID(AnimatorController), TwoStateController()}};
    for (const auto& [classID, fields] : fixtures)
    {
        SCOPED_TRACE(fields["m_Name"].get<std::string>());
        const std::vector<UInt8> built = Build(classID, fields);
        // Recording starts after the build, so a message here can come only from reading the
        // stream.
        LogRecorder log;
        Object* first = Read<Object>(built, classID);
        EXPECT_TRUE(log.Messages().empty());
        const std::vector<UInt8> written = Write(*first);
        EXPECT_EQ(written, built);
        // The second round reads what the object itself wrote, not the builder's bytes, so the
        // class's writing and reading are also checked against each other.
        Object* second = Read<Object>(written, classID);
        EXPECT_EQ(Write(*second), built);
    }
}

TEST_F(AnimatorAssets, AGenericAvatarsBytesArePinned)
{
    // Name, size 0, then the constant: three nodes (parent, axes), their IDs, no axes; three
    // identity poses; the default human (no nodes, hands of -1, 24 indices, masses, colliders);
    // no map; root-motion node 0 with an identity frame; then the name table.
    std::vector<UInt8> expected;
    // Writes the lowest byte first, so 24 becomes 18 00 00 00 in hex.
    auto word = [&](UInt32 value) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(UInt8(value >> (8 * i)));
    };
    auto real = [&](float value) {
        UInt32 bits;
        std::memcpy(&bits, &value, 4);
        word(bits);
    };
    auto identity = [&] {
        for (float v : {0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f, 1.f})
            real(v);
    };
    // A length, the characters without a terminator, then zeros up to a multiple of four.
    // "Generic" has 7 characters, so after the 4-byte length the text ends at byte 11 and one zero
    // follows.
    auto text = [&](const char* s) {
        word(UInt32(strlen(s)));
        for (const char* c = s; *c; ++c)
            expected.push_back(UInt8(*c));
        while (expected.size() % 4 != 0)
            expected.push_back(0);
    };
    text("Generic");
    word(0);
    word(3);
    // Two words per node, parent and axes: the root has neither, node 1 hangs from 0 and node 2
    // from 1, none with axes.
    for (UInt32 v : {kNone, kNone, 0u, kNone, 1u, kNone})
        word(v);
    word(3);
    for (UInt32 v : {100u, 101u, 102u})
        word(v);
    word(0);
    word(3);
    identity();
    identity();
    identity();
    // From here up to the map count comes the default human, which the fixture does not mention. A
    // change of the class's defaults therefore shows up in this test.
    identity();  // human root
    word(0);     // human skeleton
    word(0);
    word(0);
    word(0);     // human pose
    for (int hand = 0; hand < 2; ++hand)
    {
        word(15);
        for (int i = 0; i < 15; ++i)
            word(kNone);
    }
    word(0);  // handles
    word(0);  // colliders
    word(24);
    for (int i = 0; i < 24; ++i)
        word(kNone);
    word(24);
    // Taken from the function and not pinned as numbers, so the test fixes their place and count
    // but follows the default table.
    for (UInt32 bone = 0; bone < 24; ++bone)
        real(human::DefaultHumanBoneMass(bone));
    word(24);
    for (int i = 0; i < 24; ++i)
        word(kNone);
    // The human's floats in stream order: the scale, four twists of 0.5, two stretches of 0.05 and
    // the feet spacing.
    for (float v : {1.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.05f, 0.05f, 0.0f})
        real(v);
    // The two hand flags take a byte each and the align after the second adds two more, so the map
    // count starts on a multiple of four again.
    expected.insert(expected.end(), {0, 0, 0, 0});  // two bools, padding
    word(0);  // map
    word(0);  // root-motion node
    identity();
    word(3);
    for (auto [id, name] : {std::pair<UInt32, const char*>{100, "Root"}, {101, "Hips"}, {102, "Spine"}})
    {
        word(id);
        text(name);
    }
    EXPECT_EQ(Build(ClassID(Avatar), GenericAvatar()), expected);
}

TEST_F(AnimatorAssets, TypeTreesNameTheBlobFields)
{
    Avatar* avatar = static_cast<Avatar*>(NewObject(ClassID(Avatar)));
    // A default object is enough: the tree describes the element of an array even when the array
    // is empty.
    const std::vector<std::string> lines = Lines(*avatar);
    for (const char* line : {
             "Base Avatar",
             "Base/m_AvatarSize UInt32",
             "Base/m_Avatar AvatarConstant",
             "Base/m_Avatar/m_Skeleton OffsetPtr",
             "Base/m_Avatar/m_Skeleton/data Skeleton",
             "Base/m_Avatar/m_Skeleton/data/m_Node vector",
             "Base/m_Avatar/m_Skeleton/data/m_Node/Array/size SInt32",
             "Base/m_Avatar/m_Skeleton/data/m_Node/Array/data/m_ParentId SInt32",
             "Base/m_Avatar/m_Skeleton/data/m_ID/Array/data UInt32",
             "Base/m_Avatar/m_Skeleton/data/m_AxesArray/Array/data/m_Limit/m_Max/w float",
             "Base/m_Avatar/m_SkeletonPose/data/m_X/Array/data xform",
             "Base/m_Avatar/m_SkeletonPose/data/m_X/Array/data/q float4",
             "Base/m_Avatar/m_Human/data/m_RightHand/data/m_HandBoneIndex staticvector",
             "Base/m_Avatar/m_Human/data/m_RightHand/data/m_HandBoneIndex/Array/data SInt32",
             "Base/m_Avatar/m_Human/data/m_Handles/Array/data/m_ID UInt32",
             "Base/m_Avatar/m_Human/data/m_ColliderArray/Array/data/m_MaxLimitZ float",
             "Base/m_Avatar/m_Human/data/m_HumanBoneMass/Array/data float",
             "Base/m_Avatar/m_Human/data/m_HasRightHand bool align",
             "Base/m_Avatar/m_HumanSkeletonIndexArray/Array/data SInt32",
             "Base/m_Avatar/m_RootMotionBoneX xform",
             "Base/m_TOS map",
             "Base/m_TOS/Array/data pair",
             "Base/m_TOS/Array/data/first UInt32",
             "Base/m_TOS/Array/data/second string",
         })
        EXPECT_TRUE(Has(lines, line)) << line;

    AnimatorController* controller = static_cast<AnimatorController*>(NewObject(ClassID(AnimatorController)));
    const std::vector<std::string> concrete = Lines(*controller);
    // Each array adds "Array/data" to a path and each OffsetPtr another "data", so an array of
    // offset pointers gives "Array/data/data". The prefixes below stack these up from the machine
    // to the state and on to the blend tree node.
    const std::string layer = "Base/m_Controller/m_HumanLayerArray/Array/data/data";
    const std::string state = "Base/m_Controller/m_StateMachineArray/Array/data/data/m_StateConstantArray/Array/data/data";
    const std::string node = state + "/m_BlendTreeConstantArray/Array/data/data/m_NodeArray/Array/data/data";
    for (const std::string& line : std::vector<std::string>{
             "Base AnimatorController",
             "Base/m_ControllerSize UInt32",
             "Base/m_Controller ControllerConstant",
             "Base/m_Controller/m_HumanLayerArray/Array/data OffsetPtr",
             layer + " HumanLayerConstant",
             layer + "/m_BodyMask/word1 UInt32",
             layer + "/m_SkeletonMask/data/m_Data/Array/data/m_Weight float",
             layer + "/(int&)m_LayerBlendingMode int",
             layer + "/m_IKPass bool align",
             state + " StateConstant",
             state + "/m_LeafInfoArray/Array/data LeafInfoConstant",
             state + "/m_LeafInfoArray/Array/data/m_IndexOffset UInt32",
             state + "/m_Mirror bool align",
             state + "/m_TransitionConstantArray/Array/data/data/m_ConditionConstantArray/Array/data/data/m_ExitTime float",
             node + "/m_Blend1dData/data Blend2dDataConstant",
             node + "/m_Blend1dData/data/m_ChildThresholdArray/Array/data float",
             node + "/m_Blend2dData/data/m_ChildPositionArray/Array/data Vector2f",
             node + "/m_Blend2dData/data/m_ChildNeighborListArray/Array/data MotionNeighborList",
             "Base/m_Controller/m_Values/data/m_ValueArray/Array/data/m_Index UInt32",
             "Base/m_Controller/m_DefaultValues/data/m_BoolValues/Array/data bool",
             "Base/m_Controller/m_DefaultValues/data/m_VectorValues/Array/data float4",
             "Base/m_TOS/Array/data/first UInt32",
             "Base/m_AnimationClips/Array/data PPtr<AnimationClip>",
         })
        EXPECT_TRUE(Has(concrete, line)) << line;
    // A blend tree node has no cycle offset; the field belongs to the state.
    EXPECT_FALSE(Has(concrete, node + "/m_CycleOffset float"));

    // The base class's tree: the same but for the root type name and the final align.
    TypeTree baseTree;
    TypeTreeBuilder builder(baseTree, 0, controller, int(sizeof(AnimatorController)));
    builder.OpenNode("Base", "RuntimeAnimatorController", controller, kNoTransferMetaFlags);
    // The qualified call runs the base class's transfer on the same object. The root node is
    // opened by hand because the usual generator would use the derived class and its name.
    controller->RuntimeAnimatorController::Transfer(builder);
    builder.CloseNode();
    std::vector<std::string> base;
    Flatten(baseTree, "", base);
    // The expected lines are made from the concrete class's tree with the two known differences
    // applied, so that a field added to one tree and not to the other is caught.
    std::vector<std::string> expected = concrete;
    expected[0] = "Base RuntimeAnimatorController";
    ASSERT_FALSE(expected.empty());
    const std::string last = "Base/m_AnimationClips vector";
    const auto lastAt = std::find(expected.begin(), expected.end(), last + " align");
    ASSERT_NE(lastAt, expected.end());
    *lastAt = last;
    EXPECT_EQ(base, expected);
}

TEST_F(AnimatorAssets, AvatarQueriesAndScriptOperations)
{
    Avatar* generic = Read<Avatar>(Build(ClassID(Avatar), GenericAvatar()));
    EXPECT_TRUE(generic->IsValid());
    EXPECT_FALSE(generic->IsHuman());
    // Runs one past the bone range at both ends, -1 and 54, so the bounds are checked as well as
    // the 54 bones in between.
    for (int bone = -1; bone <= 54; ++bone)
        EXPECT_EQ(generic->GetBoneSkeletonIndex(bone), -1) << bone;
    EXPECT_EQ(TOSLookup(generic->GetTOS(), 101), "Hips");
    EXPECT_EQ(TOSLookup(generic->GetTOS(), 5), "");

    // No node: not valid, and the setters leave the constant alone.
    Avatar* empty = static_cast<Avatar*>(NewObject(ClassID(Avatar)));
    (void)Write(*empty);
    // After the write above the avatar has a constant, but one without nodes. That separates "no
    // constant" from "constant without a skeleton", and the latter must not count as valid either.
    ASSERT_NE(empty->GetConstant(), nullptr);
    EXPECT_FALSE(empty->IsValid());
    empty->SetParameter(6, 0.2f);
    empty->SetMuscleMinMax(4, -90.0f, 90.0f);
    EXPECT_EQ(empty->GetConstant()->m_Human.Get()->m_FeetSpacing, 0.0f);

    Avatar* humanoid = Read<Avatar>(Build(ClassID(Avatar), HumanoidAvatar()));
    ASSERT_TRUE(humanoid->IsHuman());
    // Points into the avatar's own constant, so what the setters change below can be read through
    // it directly.
    human::Human* human = humanoid->GetAsset()->m_Human.Get();
    // Bones are numbered through body and hands: 0 to 23 the body, 24 to 38 the left hand, 39 to
    // 53 the right. 39 is thus slot 0 of the right hand, on node 18; 24 is the absent left hand,
    // and 54 is past the end.
    EXPECT_EQ(humanoid->GetBoneSkeletonIndex(8), 8);
    EXPECT_EQ(humanoid->GetBoneSkeletonIndex(39), 18);
    EXPECT_EQ(humanoid->GetBoneSkeletonIndex(24), -1);
    EXPECT_EQ(humanoid->GetBoneSkeletonIndex(54), -1);

    // Parameter 6 is the feet spacing and 0 the arm twist. 7 and -1 lie just outside the range and
    // must change nothing.
    humanoid->SetParameter(6, 0.2f);
    EXPECT_EQ(human->m_FeetSpacing, 0.2f);
    for (int parameter : {7, -1})
        humanoid->SetParameter(parameter, 9.0f);
    EXPECT_EQ(human->m_ArmTwist, 0.5f);
    EXPECT_EQ(human->m_FeetSpacing, 0.2f);
    humanoid->SetParameter(0, 0.25f);
    EXPECT_EQ(human->m_ArmTwist, 0.25f);

    // Muscle 4 drives axis 1 of bone 8 (node 8, axes 0): lane y only.
    skeleton::Limit& limit = human->m_Skeleton.Get()->m_AxesArray[0].m_Limit;
    humanoid->SetMuscleMinMax(4, -90.0f, 90.0f);
    // The setter takes degrees and the limit holds radians: 90 degrees is about 1.5707963. The x
    // and z lanes keep their 0.5.
    EXPECT_NEAR(limit.m_Min.y, -1.5707963f, 1e-6f);
    EXPECT_NEAR(limit.m_Max.y, 1.5707963f, 1e-6f);
    EXPECT_EQ(limit.m_Min.x, -0.5f);
    EXPECT_EQ(limit.m_Max.z, 0.5f);
    // Left-hand muscle 52 without a left hand, a muscle out of range, a bone without limits.
    const skeleton::Limit before = limit;
    for (int muscle : {52, 92, -1, 0})
        humanoid->SetMuscleMinMax(muscle, -10.0f, 10.0f);
    EXPECT_EQ(limit.m_Min, before.m_Min);
    EXPECT_EQ(limit.m_Max, before.m_Max);
    // Left-hand muscles start at 52 on bone 24, and the right hand's follow 20 later: 52 + 20 =
    // 72, on bone 39. 91 is the last muscle and 53 the last bone; bone 54 has no muscle.
    EXPECT_EQ(MuscleToBone(52), 24);
    EXPECT_EQ(MuscleToBone(91), 53);
    EXPECT_EQ(BoneAxisToMuscle(39, 2), 72);
    EXPECT_EQ(BoneAxisToMuscle(54, 0), -1);
}

TEST_F(AnimatorAssets, ControllersAnswerNamesAndPassClipChangesOn)
{
    AnimatorController* controller = Read<AnimatorController>(Build(ClassID(AnimatorController), TwoStateController()));
    ASSERT_NE(controller->GetAsset(), nullptr);
    EXPECT_EQ(controller->StringFromID(3002), "Run");
    EXPECT_EQ(controller->StringFromID(9), "");
    const animation::ControllerConstant* constant = controller->GetAsset();
    // Steps through the offset pointers one by one: machine 0, then its state 0. The values
    // compared are the fixture's: the second leaf's clip ID 8, the int default 3 and the layer's
    // blending mode 1.
    const statemachine::StateConstant* idle = constant->m_StateMachineArray[0].Get()->m_StateConstantArray[0].Get();
    EXPECT_EQ(idle->m_LeafInfoArray.Get()[0].m_IDArray[1], 8u);
    EXPECT_EQ(constant->m_DefaultValues.Get()->m_IntValues.Get()[0], 3);
    EXPECT_EQ(constant->m_HumanLayerArray[0].Get()->m_LayerBlendingMode, 1);

    // After the load pass, the layers' and machines' resolved addresses are their targets.
    controller->CompleteLoad(0);
    // Get works out the address from the stored offset, while GetResolved hands back an address
    // that the load completion has put there, so the second must not be relied on before
    // CompleteLoad.
    EXPECT_EQ(constant->m_HumanLayerArray[0].GetResolved(), constant->m_HumanLayerArray[0].Get());
    EXPECT_EQ(constant->m_StateMachineArray.m_Data.GetResolved(), constant->m_StateMachineArray.Get());
}

TEST_F(AnimatorAssets, UsersHearLoadsChangesAndClipChanges)
{
    AssetUser* first = static_cast<AssetUser*>(NewObject(ClassID(AssetUser)));
    AssetUser* second = static_cast<AssetUser*>(NewObject(ClassID(AssetUser)));

    // An avatar without a constant still tells its users.
    Avatar* avatar = static_cast<Avatar*>(NewObject(ClassID(Avatar)));
    // The counts add up through the whole test. The load completion gives the first notice and
    // destroying the avatar the second; the destruction also unlinks the node, which leaves it
    // free for another list.
    avatar->GetUsers().AddUser(first->avatarNode);
    avatar->CompleteLoad(0);
    EXPECT_EQ(first->avatarNotices, 1);
    DestroySingleObject(avatar);
    EXPECT_EQ(first->avatarNotices, 2);
    EXPECT_FALSE(first->avatarNode.IsConnected());

    // A controller without a constant tells its users and leaves the clip users alone.
    AnimationClip* clip = static_cast<AnimationClip*>(NewObject(ClassID(AnimationClip)));
    AnimatorController* empty = static_cast<AnimatorController*>(NewObject(ClassID(AnimatorController)));
    empty->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    empty->GetAnimatorUsers().AddUser(first->controllerNode);
    empty->CompleteLoad(0);
    EXPECT_EQ(first->controllerNotices, 1);
    // The clip is in the controller's list, yet without a constant the load completion does not
    // link the controller to it.
    EXPECT_EQ(empty->GetClipUsers().GetSize(), 0u);
    DestroySingleObject(empty);
    EXPECT_EQ(first->controllerNotices, 2);

    // A clip's change reaches every animator user of a loaded controller, as the controller's own
    // message.
    AnimatorController* controller = Read<AnimatorController>(Build(ClassID(AnimatorController), TwoStateController()));
    // The clip has to be in the list before CompleteLoad, as that is when the controller links
    // itself to its clips.
    controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
    // The node can be used again because destroying the previous controller released it. That is
    // also why the first user's count goes on from 2 to 3, while the second user starts at 1.
    controller->GetAnimatorUsers().AddUser(first->controllerNode);
    controller->GetAnimatorUsers().AddUser(second->controllerNode);
    controller->CompleteLoad(0);
    EXPECT_EQ(first->controllerNotices, 3);
    EXPECT_EQ(second->controllerNotices, 1);
    EXPECT_EQ(controller->GetClipUsers().GetSize(), 1u);
    clip->ClearCurves();
    EXPECT_EQ(first->controllerNotices, 4);
    EXPECT_EQ(second->controllerNotices, 2);
    // The users are not told about the clip itself: the controller takes the clip's message and
    // sends out its own, so the motion counters stay at 0.
    EXPECT_EQ(first->motionNotices + second->motionNotices, 0);

    // A clip that is gone is not linked; once one is there again, registering links it.
    const SInt32 clipID = clip->GetInstanceID();
    DestroySingleObject(clip);
    // The clip's end is also passed on as a change, and the link to it is gone with it.
    // Registering while no clip exists under that ID must leave the list empty and not fail.
    EXPECT_EQ(second->controllerNotices, 3);
    EXPECT_EQ(controller->GetClipUsers().GetSize(), 0u);
    controller->RegisterClipUsers();
    EXPECT_EQ(controller->GetClipUsers().GetSize(), 0u);
    AnimationClip* reloaded = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip), clipID));
    ASSERT_NE(reloaded, nullptr);
    reloaded->Reset();
    // Registering sends no notice by itself: the count goes from 3 to 4 with the ClearCurves that
    // follows.
    controller->RegisterClipUsers();
    EXPECT_EQ(controller->GetClipUsers().GetSize(), 1u);
    reloaded->ClearCurves();
    EXPECT_EQ(second->controllerNotices, 4);
}

// One bad field per fixture: each is refused with one error naming the asset and the field, and
// keeps no constant; the undamaged fixtures (and a machine without states) load.
TEST_F(AnimatorAssets, DamagedConstantsAreRefusedAtTheirFirstBadField)
{
    typedef std::function<void(json&)> Damage;
    // A row builds a fresh fixture, damages one spot and names the field that the error must give.
    // Taking the fixture as a function keeps the damage of one row out of the next.
    struct Row
    {
        int classID;
        std::function<json()> fixture;
        Damage damage;
        const char* field;  // null: loads
    };
    // These return references into the fixture, so an assignment through them changes the fixture
    // in place. The explicit "-> json&" is needed: without it the lambdas would return copies and
    // the damage would be lost.
    auto avatar = [](json& f) -> json& { return f["m_Avatar"]; };
    auto human = [](json& f) -> json& { return f["m_Avatar"]["m_Human"]["data"]; };
    auto machine = [](json& f) -> json& { return f["m_Controller"]["m_StateMachineArray"][0]["data"]; };
    auto state = [machine](json& f, int i) -> json& { return machine(f)["m_StateConstantArray"][size_t(i)]["data"]; };
    auto node = [state](json& f, int i) -> json& { return state(f, 0)["m_BlendTreeConstantArray"][0]["data"]["m_NodeArray"][size_t(i)]["data"]; };
    const std::string sm = "m_StateMachineArray[0]";
    const std::string s0 = sm + ".m_StateConstantArray[0]";
    const std::string tree = s0 + ".m_BlendTreeConstantArray[0]";
    // Rows refer to these texts by position and keep plain pointers to them, so the array has to
    // outlive the rows. A text put in the middle shifts the numbers of those after it, and the
    // rows must follow.
    const std::string fields[] = {
        "m_Skeleton.m_Node[0].m_ParentId",
        "m_Skeleton.m_Node[2].m_ParentId",
        "m_Human.m_Skeleton.m_Node[3].m_ParentId",
        "m_Human.m_Skeleton.m_Node[8].m_AxesId",
        "m_Skeleton.m_ID",
        "m_SkeletonPose.m_X",
        "m_Human.m_SkeletonPose.m_X",
        "m_HumanSkeletonIndexArray[4]",
        "m_HumanSkeletonIndexArray",
        "m_RootMotionBoneIndex",
        "m_Human.m_HumanBoneIndex[20]",
        "m_Human.m_HumanBoneIndex[10]",
        "m_Human.m_RightHand.m_HandBoneIndex[0]",
        "m_HumanLayerArray[0].m_StateMachineIndex",
        "m_HumanLayerArray[0].m_StateMachineMotionSetIndex",
        sm + ".m_DefaultState",
        s0 + ".m_TransitionConstantArray[0].m_DestinationState",
        s0 + ".m_BlendTreeConstantIndexArray[0]",
        sm + ".m_StateConstantArray[1].m_BlendTreeConstantIndexArray",
        sm + ".m_StateConstantArray[1].m_LeafInfoArray[0].m_IndexOffset",
        tree + ".m_NodeArray[0].m_ChildIndices[0]",
        tree + ".m_NodeArray[0].m_ChildIndices[1]",
        tree + ".m_NodeArray[0].m_Blend1dData.m_ChildThresholdArray",
        tree + ".m_NodeArray[0].m_Blend2dData.m_ChildPositionArray",
        tree + ".m_NodeArray[0].m_BlendType",
        tree + ".m_BlendEventArrayConstant.m_ValueArray[0].m_Index",
        "m_Values.m_ValueArray[1].m_Index",
        "m_DefaultValues.m_FloatValues",
        "m_DefaultValues.m_BoolValues",
        s0 + ".m_LeafInfoArray",
    };
    // The bad values sit right at a limit. A parent must come before its child, so node 2 with
    // parent 2 fails; the root alone has parent -1, so human node 3 may not have it. Bone 20 may
    // be absent but not on node 19 of 19 nodes, while bone 10 may not be absent. A child index
    // must lie after its own node and inside the array: of three nodes, node 0 may have neither 0
    // nor 3.
    const Row rows[] = {
        {ClassID(Avatar), GenericAvatar, [&](json& f) { avatar(f)["m_Skeleton"]["data"]["m_Node"][0][0] = 0; }, fields[0].c_str()},
        {ClassID(Avatar), GenericAvatar, [&](json& f) { avatar(f)["m_Skeleton"]["data"]["m_Node"][2][0] = 2; }, fields[1].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { human(f)["m_Skeleton"]["data"]["m_Node"][3][0] = -1; }, fields[2].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { human(f)["m_Skeleton"]["data"]["m_Node"][8][1] = 1; }, fields[3].c_str()},
        {ClassID(Avatar), GenericAvatar, [&](json& f) { avatar(f)["m_Skeleton"]["data"]["m_ID"] = {1, 2}; }, fields[4].c_str()},
        {ClassID(Avatar), GenericAvatar, [&](json& f) { avatar(f)["m_SkeletonPose"]["data"] = Pose(2); }, fields[5].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { human(f)["m_SkeletonPose"]["data"] = Pose(20); }, fields[6].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { avatar(f)["m_HumanSkeletonIndexArray"][4] = 20; }, fields[7].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { avatar(f)["m_HumanSkeletonIndexArray"].erase(0); }, fields[8].c_str()},
        {ClassID(Avatar), GenericAvatar, [&](json& f) { avatar(f)["m_RootMotionBoneIndex"] = 3; }, fields[9].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { human(f)["m_HumanBoneIndex"][20] = 19; }, fields[10].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { human(f)["m_HumanBoneIndex"][10] = -1; }, fields[11].c_str()},
        {ClassID(Avatar), HumanoidAvatar, [&](json& f) { human(f)["m_RightHand"]["data"]["m_HandBoneIndex"][0] = 40; }, fields[12].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { f["m_Controller"]["m_HumanLayerArray"][0]["data"]["m_StateMachineIndex"] = 1; }, fields[13].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { f["m_Controller"]["m_HumanLayerArray"][0]["data"]["m_StateMachineMotionSetIndex"] = 1; }, fields[14].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { machine(f)["m_DefaultState"] = 2; }, fields[15].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { state(f, 0)["m_TransitionConstantArray"][0]["data"]["m_DestinationState"] = 2; }, fields[16].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { state(f, 0)["m_BlendTreeConstantIndexArray"][0] = 1; },
         fields[17].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) {
             // Both arrays grow to two, so they agree with each other and differ from the
             // machine's single motion set. Growing the index array alone would leave two wrong
             // counts in one fixture.
             state(f, 1)["m_BlendTreeConstantIndexArray"] = {-1, -1};
             state(f, 1)["m_LeafInfoArray"].push_back({{"m_IDArray", json::array()}, {"m_IndexOffset", 0}});
         },
         fields[18].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { state(f, 1)["m_LeafInfoArray"][0]["m_IndexOffset"] = 3; },
         fields[19].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { node(f, 0)["m_ChildIndices"] = {0, 2}; }, fields[20].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { node(f, 0)["m_ChildIndices"] = {1, 3}; }, fields[21].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { node(f, 0)["m_Blend1dData"]["data"]["m_ChildThresholdArray"] = {0.0}; }, fields[22].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { node(f, 0)["m_BlendType"] = 2; }, fields[23].c_str()},
        {ClassID(AnimatorController), TwoStateController, [&](json& f) { node(f, 0)["m_BlendType"] = 4; }, fields[24].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { state(f, 0)["m_BlendTreeConstantArray"][0]["data"]["m_BlendEventArrayConstant"]["data"]["m_ValueArray"][0][3] = 1; },
         fields[25].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { f["m_Controller"]["m_Values"]["data"]["m_ValueArray"][1][3] = 1; }, fields[26].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { f["m_Controller"]["m_DefaultValues"]["data"]["m_FloatValues"] = {0.5, 1.0}; }, fields[27].c_str()},
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { f["m_Controller"]["m_DefaultValues"]["data"]["m_BoolValues"] = json::array(); }, fields[28].c_str()},
        // The leaf infos' repeated count differs from the motion sets'.
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) { state(f, 0)["m_LeafInfoArray"].push_back({{"m_IDArray", json::array()}, {"m_IndexOffset", 0}}); },
         fields[29].c_str()},
        {ClassID(Avatar), GenericAvatar, [](json&) {}, nullptr},
        {ClassID(Avatar), HumanoidAvatar, [](json&) {}, nullptr},
        {ClassID(AnimatorController), TwoStateController, [](json&) {}, nullptr},
        // A machine without states keeps any default state.
        {ClassID(AnimatorController), TwoStateController,
         [&](json& f) {
             // 5 would be out of range in a machine that has states. With none there is nothing
             // for the default state to point at, and the constant is accepted.
             machine(f)["m_StateConstantArray"] = json::array();
             machine(f)["m_DefaultState"] = 5;
         },
         nullptr},
    };
    for (const Row& row : rows)
    {
        json fields = row.fixture();
        row.damage(fields);
        const std::string name = fields["m_Name"];
        // The trace names the damaged field, so a failure can be told apart from the other rows;
        // undamaged rows show the asset's name.
        SCOPED_TRACE(row.field != nullptr ? row.field : name + " undamaged");
        const std::vector<UInt8> bytes = Build(row.classID, fields);
        // Starts after Build, so the messages compared below are those of the read.
        LogRecorder log;
        Object* object = Read<Object>(bytes, row.classID);
        const bool isAvatar = row.classID == ClassID(Avatar);
        // The two classes offer their constant under different names; for both, null means that it
        // was refused.
        const bool kept = isAvatar ? static_cast<Avatar*>(object)->GetConstant() != nullptr
                                   : static_cast<AnimatorController*>(object)->GetAsset() != nullptr;
        if (row.field == nullptr)
        {
            EXPECT_TRUE(kept);
            EXPECT_TRUE(log.Messages().empty());
        }
        else
        {
            EXPECT_FALSE(kept);
            const std::string expected = std::string(isAvatar ? "Avatar" : "AnimatorController") + " '" + name + "' has an invalid constant (" +
                                         row.field + ") and is not used";
            // Compared as a whole list: one message with this exact text. A second message about a
            // later field would fail, so the check has to stop at the first bad one.
            EXPECT_EQ(log.Messages(), std::vector<std::string>{expected});
            if (isAvatar)
            {
                EXPECT_FALSE(static_cast<Avatar*>(object)->IsValid());
            }
        }
        // Destroyed per row, so the next one starts without leftovers.
        DestroySingleObject(object);
    }
}

// The stored size reserves one block on a first read, never more than the stream holds; size 0
// reads into ordinary blocks.
TEST_F(AnimatorAssets, StoredSizesOnlyReserveWhatTheStreamCanHold)
{
    json sized = HumanoidAvatar();
    sized["m_AvatarSize"] = 2048;
    Avatar* humanoid = Read<Avatar>(Build(ClassID(Avatar), sized));
    ASSERT_TRUE(humanoid->IsHuman());
    // The stored 2048 is less than the stream's length, so it is taken as the size of the first
    // block.
    EXPECT_EQ(humanoid->GetAllocator().GetFirstBlock()->capacity, 2048u);

    json generic = GenericAvatar();
    Avatar* plain = Read<Avatar>(Build(ClassID(Avatar), generic));
    // Without a stored size the first block has the usual 0x1000 bytes.
    EXPECT_EQ(plain->GetAllocator().GetFirstBlock()->capacity, 0x1000u);

    // A stored size close to 2 GB with a stream of ordinary length. The size must not be believed:
    // the block may not be larger than the bytes at hand, and the avatar still loads.
    generic["m_AvatarSize"] = 0x7FFFFFFF;
    const std::vector<UInt8> bytes = Build(ClassID(Avatar), generic);
    Avatar* capped = Read<Avatar>(bytes);
    EXPECT_TRUE(capped->IsValid());
    EXPECT_LE(capped->GetAllocator().GetFirstBlock()->capacity, bytes.size());

    AnimatorController* controller = Read<AnimatorController>(Build(ClassID(AnimatorController), TwoStateController()));
    ASSERT_NE(controller->GetAsset(), nullptr);
    EXPECT_EQ(controller->GetAllocator().GetFirstBlock()->capacity, 0x1000u);
}

// A name table stored with a repeated key keeps the first name; written back, keys ascend.
TEST_F(AnimatorAssets, NameTablesKeepTheFirstOfARepeatedKey)
{
    json fields = GenericAvatar();
    // The builder writes the pairs as they are given, out of order and with 102 twice; sorting and
    // dropping the repeat are left to the reading.
    fields["m_TOS"] = {{102, "Spine"}, {100, "Root"}, {102, "Other"}};
    const std::vector<UInt8> built = Build(ClassID(Avatar), fields);
    Avatar* avatar = Read<Avatar>(built);
    ASSERT_EQ(avatar->GetTOS().size(), 2u);
    EXPECT_EQ(TOSLookup(avatar->GetTOS(), 102), "Spine");
    const std::vector<UInt8> written = Write(*avatar);
    // The written bytes are decoded again with the type tree, because the loaded map could not
    // show in which order its keys were stored.
    json values;
    TypeTree tree;
    GenerateTypeTree(*avatar, tree);
    std::string error;
    ASSERT_TRUE(databuilder::DecodeFields(tree, written, values, error)) << error;
    // The map's value holds its "Array" node's elements, each [key, name].
    const json& table = values.back()[0];
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0][0], 100);
    EXPECT_EQ(table[1][0], 102);
}

// Assets the data builder writes into a Data folder load through the persistent manager: the
// controller's clip reference resolves and its load completion links the clip.
TEST_F(AnimatorAssets, DataFoldersLoadAvatarsAndControllersWithTheirClips)
{
    json controller = TwoStateController();
    // The number is the clip's local ID in the file described below; the builder turns it into a
    // reference to that object. This fixture does not go through Build, so a reference is allowed
    // here.
    controller["m_AnimationClips"] = {2};
    const json description = {{"files",
                               {{{"path", "sharedassets0.assets"},
                                 {"objects",
                                  {{{"class", "AnimationClip"}, {"local", 2}, {"fields", {{"m_Name", "Walk"}}}},
                                   {{"class", "AnimatorController"}, {"local", 3}, {"fields", controller}},
                                   {{"class", "Avatar"}, {"local", 4}, {"fields", HumanoidAvatar()}}}}}}}};
    DataFolder data;
    // The folder must be written before it is opened, as the objects are loaded from its files.
    BuildInto(description.dump(), data.Folder());
    data.Open();
    // The clip is loaded first, so that the controller's load completion finds it.
    ASSERT_NE(data.LoadAs<AnimationClip>("sharedassets0.assets", 2), nullptr);
    AnimatorController* loaded = data.LoadAs<AnimatorController>("sharedassets0.assets", 3);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetAsset(), nullptr);
    ASSERT_EQ(loaded->GetAnimationClips().size(), 1u);
    // The reference stored as local ID 2 has become the instance ID under which the clip was
    // loaded.
    EXPECT_EQ(loaded->GetAnimationClips()[0].GetInstanceID(), data.InstanceID("sharedassets0.assets", 2));
    EXPECT_EQ(loaded->StringFromID(1001), "Base Layer");
    // The link is made by the load completion, which the persistent manager calls here; in the
    // other tests CompleteLoad is called by hand.
    EXPECT_EQ(loaded->GetClipUsers().GetSize(), 1u);
    Avatar* avatar = data.LoadAs<Avatar>("sharedassets0.assets", 4);
    ASSERT_NE(avatar, nullptr);
    EXPECT_TRUE(avatar->IsHuman());
    // The same answer as for the avatar read from memory in AvatarQueriesAndScriptOperations: the
    // first right-hand bone on node 18.
    EXPECT_EQ(avatar->GetBoneSkeletonIndex(39), 18);
    data.Close();
}
