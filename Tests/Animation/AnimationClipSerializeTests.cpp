// The stored form of clips: the type tree, pinned bytes of small clips, round trips, compressed
// rotation curves, reference remapping, and streams that lie about their counts.

#include "Runtime/Animation/CompressedAnimationCurve.h"
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Tests/Animation/ClipTestSupport.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>

using cliptest::MakeCurve;
using cliptest::NewClip;

namespace
{
// Expected stream bytes, built field by field as the layout gives them.
struct Bytes
{
    // Holds the stream from its first byte. Each method appends here and returns *this, so a chain
    // of calls reads in stored order, and align() can take the size so far as the stream offset.
    std::vector<UInt8> b;

    Bytes& i32(SInt32 v)
    {
        // Shifting the value, not copying its memory, puts the low byte first on any host: 134
        // becomes 86 00 00 00 in hexadecimal. Going through UInt32 keeps negative values well
        // defined, so -1 becomes four FF bytes.
        for (int i = 0; i < 4; ++i)
            b.push_back(UInt8(UInt32(v) >> (8 * i)));
        return *this;
    }
    Bytes& f32(float v)
    {
        UInt32 bits;
        // Copies the bit pattern, so the expected bytes are those of the float itself: 1.0f is
        // 0x3F800000 and ends up as 00 00 80 3F. A NaN or an infinity passes through the same way,
        // which the odd key times further down need.
        std::memcpy(&bits, &v, 4);
        return i32(SInt32(bits));
    }
    Bytes& u8(UInt8 v)
    {
        b.push_back(v);
        return *this;
    }
    Bytes& raw(std::initializer_list<UInt8> bytes)
    {
        b.insert(b.end(), bytes);
        return *this;
    }
    Bytes& align()
    {
        // Pads to the next multiple of four counted from the start of b, and adds nothing when the
        // size is one already. A single flag byte at an aligned offset therefore takes four bytes
        // in the stream.
        while (b.size() % 4 != 0)
            b.push_back(0);
        return *this;
    }
    Bytes& str(const std::string& s)
    {
        // The stored length leaves out the padding: "C" gives 01 00 00 00 43 00 00 00, eight bytes
        // in all. An empty string is four zero bytes, since there is nothing to pad.
        i32(SInt32(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return align();
    }
    Bytes& floats(std::initializer_list<float> values)
    {
        for (float v : values)
            f32(v);
        return *this;
    }
    // One xform at rest: four zeros for t, then 0, 0, 0, 1, then four ones. These 12 floats make
    // the 48 bytes that the type tree test gives for an xform node.
    Bytes& identity() { return floats({0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1}); }
    Bytes& zeros(int count)
    {
        for (int i = 0; i < count; ++i)
            f32(0.0f);
        return *this;
    }
    // A new muscle clip constant with its Clip of zeros.
    Bytes& defaultMuscleClip()
    {
        // The calls below must keep the field order that the type tree test lists for
        // ClipMuscleConstant. This line covers the first three fields of m_DeltaPose: m_RootX,
        // m_LookAtPosition and m_LookAtWeight.
        identity().zeros(8);
        i32(4);
        // The four goals: a transform and two floats each, 48 + 8 = 56 bytes, the size the type
        // tree gives for HumanGoal.
        for (int i = 0; i < 4; ++i)
            identity().zeros(2);
        // Each hand pose is a transform, an array of 20 floats behind its count, and four more
        // floats: 48 + 4 + 80 + 16 = 148 bytes. Arrays of fixed length store their count too.
        for (int hand = 0; hand < 2; ++hand)
            identity().i32(20).zeros(20).zeros(4);
        i32(52).zeros(52);
        // The five transforms from m_StartX to m_MotionStopX; the four zeros after them are
        // m_AverageSpeed.
        for (int i = 0; i < 5; ++i)
            identity();
        zeros(4);
        i32(0).i32(0);                             // streamed clip: no data, no curves
        i32(0).i32(0).f32(0).f32(0).i32(0);        // dense clip
        i32(0);                                    // binding: no values
        // The six floats from m_StartTime to m_AverageAngularSpeed. The single 1 is m_StopTime,
        // which a new constant sets to one second.
        floats({0, 1, 0, 0, 0, 0});
        i32(134);
        // An entry of -1 stands in each of the 134 slots of m_IndexArray, so a clip without curves
        // still stores 536 bytes here. The two zero counts that follow are
        // m_AdditionalCurveIndexArray and m_ValueArrayDelta.
        for (int i = 0; i < 134; ++i)
            i32(-1);
        i32(0).i32(0);
        // The nine bools are stored without padding between them, and the one that is set is the
        // seventh, m_KeepOriginalPositionY. Aligning after the last adds three bytes, which brings
        // the whole constant to 1688.
        raw({0, 0, 0, 0, 0, 0, 1, 0, 0});
        return align();
    }
    // The clip fields from the sample rate to the events' count, for a clip of default settings.
    Bytes& defaultTail(int eventCount)
    {
        // Sample rate, wrap mode, six floats of bounds, and a stored muscle clip size of 0. The
        // size stays 0 although the constant follows it, because it is the value the clip holds
        // and not a length counted while writing.
        f32(60.0f).i32(0).zeros(6).i32(0);
        defaultMuscleClip();
        return i32(eventCount);
    }
};

// Writes a node and its subtree as text, one line per node and two spaces of indent per level.
// Meta flags of 0, version 1 and sizes that are not positive are left out, so a line shows just
// what departs from the plain case. The expected texts below depend on this exact format, down to
// the line break after the last node.
std::string Dump(const TypeTree& node, int depth)
{
    std::ostringstream out;
    out << std::string(size_t(depth) * 2, ' ') << node.m_Name.c_str() << " " << node.m_Type.c_str();
    if (node.m_MetaFlag != 0)
        out << " 0x" << std::hex << node.m_MetaFlag << std::dec;
    if (node.m_Version != 1)
        out << " v" << node.m_Version;
    if (node.m_ByteSize > 0)
        out << " " << node.m_ByteSize;
    out << "\n";
    for (const TypeTree& child : node.m_Children)
        out << Dump(child, depth + 1);
    return out.str();
}

// Finds a direct child by its field name, without going deeper, and returns null if there is none.
// The pointer leads into the tree and lasts as long as the tree does.
const TypeTree* Child(const TypeTree& node, const char* name)
{
    for (const TypeTree& child : node.m_Children)
    {
        if (std::strcmp(child.m_Name.c_str(), name) == 0)
            return &child;
    }
    return nullptr;
}

// Counts from zero and stops at the last child: index 5 in a list of two gives the second. The
// list must hold at least one child, because size() - 1 wraps round for an empty one. Since a
// large index does not fail, callers have to check the number of children themselves.
const TypeTree& Nth(const TypeTree::TypeTreeList& list, size_t index)
{
    auto it = list.begin();
    std::advance(it, std::min(index, list.size() - 1));
    return *it;
}

// The element node of a "vector" (or "staticvector") field.
const TypeTree& Element(const TypeTree& vector)
{
    // A vector node has one child, the Array node, whose children are "size" and then "data". The
    // inner index 0 picks the Array and the outer index 1 picks "data".
    return Nth(Nth(vector.m_Children, 0).m_Children, 1);
}

std::vector<float> KeyTimes(const AnimationCurveQuat& curve)
{
    std::vector<float> times;
    for (const auto& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// Owns each clip that its tests make through Clip() or ReadBack() and destroys them in TearDown,
// so a test must not destroy one itself. The object model has to be started before the first clip
// is made.
class ClipSerializeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cliptest::StartObjectModel();
        cliptest::InstallRecordingHook();
    }
    void TearDown() override
    {
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
    }
    AnimationClip* Clip(const char* name)
    {
        // The clip is recorded as soon as it exists, so it is destroyed even when an ASSERT leaves
        // the test early.
        m_Clips.push_back(NewClip(name));
        return m_Clips.back();
    }
    // Read into a fresh clip, with its load completion as the loader runs it.
    AnimationClip* ReadBack(const std::vector<UInt8>& bytes, size_t size = size_t(-1))
    {
        // The clip starts with an empty name, so a name seen after the read came from the stream.
        // A size below that of the vector gives the reader a stream cut off at that point.
        // CompleteLoad has to come after the read, when the curves are in place.
        AnimationClip* clip = Clip("");
        ReadObjectBytes(*clip, bytes, 0, size);
        clip->CompleteLoad(0);
        return clip;
    }

    std::vector<AnimationClip*> m_Clips;
};

TEST_F(ClipSerializeTest, TheTypeTreeFollowsTheFieldTable)
{
    TypeTree root;
    TypeTreeBuilder builder(root, 0);
    Clip("Walk")->TransferTypeTree(builder);
    EXPECT_EQ(std::string(root.m_Name.c_str()), "Base");
    EXPECT_EQ(std::string(root.m_Type.c_str()), "AnimationClip");
    EXPECT_EQ(root.m_Version, 3);

    // One row per field in stored order. A null element marks a field that is not a list, for
    // which the Array and data checks are skipped.
    struct Field
    {
        const char* name;
        const char* type;
        UInt32 metaFlags; // without the alignment bits
        const char* element;
    };
    const Field fields[] = {
        {"m_Name", "string", 1, "char"},
        {"m_AnimationType", "int", 0, nullptr},
        {"m_Compressed", "bool", 16, nullptr},
        {"m_RotationCurves", "vector", 1, "QuaternionCurve"},
        {"m_CompressedRotationCurves", "vector", 1, "CompressedAnimationCurve"},
        {"m_PositionCurves", "vector", 1, "Vector3Curve"},
        {"m_ScaleCurves", "vector", 1, "Vector3Curve"},
        {"m_FloatCurves", "vector", 1, "FloatCurve"},
        {"m_SampleRate", "float", 0, nullptr},
        {"m_WrapMode", "int", 0, nullptr},
        {"m_Bounds", "AABB", 0, nullptr},
        {"m_MuscleClipSize", "UInt32", 0, nullptr},
        {"m_MuscleClip", "ClipMuscleConstant", 0, nullptr},
        {"m_Events", "vector", 1, "AnimationEvent"},
    };
    // This has to stop the test on a mismatch: Nth() clamps its index, so with a field missing the
    // loop would compare the last node again instead of failing clearly.
    ASSERT_EQ(root.m_Children.size(), std::size(fields));
    for (size_t i = 0; i < std::size(fields); ++i)
    {
        const TypeTree& node = Nth(root.m_Children, i);
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(std::string(node.m_Name.c_str()), fields[i].name);
        EXPECT_EQ(std::string(node.m_Type.c_str()), fields[i].type);
        // The alignment bits are masked out because they depend on what a field contains. They are
        // covered by the check on the bool below and by the full dumps.
        EXPECT_EQ(node.m_MetaFlag & ~UInt32(MetaFlagAlignAfter | MetaFlagChildAligns), fields[i].metaFlags);
        if (fields[i].element != nullptr)
        {
            EXPECT_EQ(std::string(Nth(node.m_Children, 0).m_Type.c_str()), "Array");
            EXPECT_EQ(std::string(Element(node).m_Name.c_str()), "data");
            EXPECT_EQ(std::string(Element(node).m_Type.c_str()), fields[i].element);
        }
    }
    // The bool is followed by alignment.
    EXPECT_NE(Nth(root.m_Children, 2).m_MetaFlag & MetaFlagAlignAfter, 0u);

    // Indices into root.m_Children follow the table above: 3 is m_RotationCurves, 4 the compressed
    // ones, 7 the float curves, 12 the muscle clip and 13 the events. The Keyframe size of 52 is a
    // time of 4 bytes plus three quaternions of 16.
    const std::string rotation = Dump(Element(Nth(root.m_Children, 3)), 0);
    EXPECT_EQ(rotation, R"(data QuaternionCurve 0x8001
  curve AnimationCurve 0x1 v2
    m_Curve vector 0x1
      Array Array 0x1
        size SInt32 0x1 4
        data Keyframe 0x1 52
          time float 0x1 4
          value Quaternionf 0x200001 16
            x float 0x200001 4
            y float 0x200001 4
            z float 0x200001 4
            w float 0x200001 4
          inSlope Quaternionf 0x200001 16
            x float 0x200001 4
            y float 0x200001 4
            z float 0x200001 4
            w float 0x200001 4
          outSlope Quaternionf 0x200001 16
            x float 0x200001 4
            y float 0x200001 4
            z float 0x200001 4
            w float 0x200001 4
    m_PreInfinity int 0x1 4
    m_PostInfinity int 0x1 4
  path string 0xc001
    Array Array 0x4001
      size SInt32 0x1 4
      data char 0x1 1
)");
    // The three packed vectors differ in their fields. m_Values has no m_BitSize, as its items
    // have a fixed width, and m_Range and m_Start belong to m_Slopes alone. The pinned bytes of
    // the compressed clip follow the same pattern.
    const std::string compressed = Dump(Element(Nth(root.m_Children, 4)), 0);
    EXPECT_EQ(compressed, R"(data CompressedAnimationCurve 0x8001
  m_Path string 0xc001
    Array Array 0x4001
      size SInt32 0x1 4
      data char 0x1 1
  m_Times PackedBitVector 0x8001
    m_NumItems unsigned int 0x1 4
    m_Data vector 0x4001
      Array Array 0x1
        size SInt32 0x1 4
        data UInt8 0x1 1
    m_BitSize UInt8 0x4001 1
  m_Values PackedBitVector 0x8001
    m_NumItems unsigned int 0x1 4
    m_Data vector 0x4001
      Array Array 0x1
        size SInt32 0x1 4
        data UInt8 0x1 1
  m_Slopes PackedBitVector 0x8001
    m_NumItems unsigned int 0x1 4
    m_Range float 0x1 4
    m_Start float 0x1 4
    m_Data vector 0x4001
      Array Array 0x1
        size SInt32 0x1 4
        data UInt8 0x1 1
    m_BitSize UInt8 0x4001 1
  m_PreInfinity int 0x1 4
  m_PostInfinity int 0x1 4
)");
    // The float curve and the event are searched for fragments and not compared whole. The line
    // breaks inside a fragment still pin which fields stand next to each other and in which order.
    const std::string floatCurve = Dump(Element(Nth(root.m_Children, 7)), 0);
    EXPECT_NE(floatCurve.find("  attribute string 0xc001\n"), std::string::npos) << floatCurve;
    EXPECT_NE(floatCurve.find("  classID int 0x1 4\n  script PPtr<MonoScript> 0x1 8\n    m_FileID SInt32 0x1 4\n    m_PathID SInt32 0x1 4\n"),
              std::string::npos)
        << floatCurve;
    const std::string event = Dump(Element(Nth(root.m_Children, 13)), 0);
    EXPECT_NE(event.find("  objectReferenceParameter PPtr<Object> 0x1 8\n"), std::string::npos) << event;
    EXPECT_NE(event.find("  floatParameter float 0x1 4\n  intParameter int 0x1 4\n  messageOptions int 0x1 4\n"), std::string::npos) << event;

    // The blob: its fields in order, meta flags 0, offsets as their targets' fields under "data".
    const TypeTree& muscle = Nth(root.m_Children, 12);
    // Joins the fields as "name:type " so that one comparison covers their names, types and order.
    std::string names;
    for (const TypeTree& child : muscle.m_Children)
        names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    EXPECT_EQ(names, "m_DeltaPose:HumanPose m_StartX:xform m_LeftFootStartX:xform m_RightFootStartX:xform m_MotionStartX:xform "
                     "m_MotionStopX:xform m_AverageSpeed:float4 m_Clip:OffsetPtr m_StartTime:float m_StopTime:float "
                     "m_OrientationOffsetY:float m_Level:float m_CycleOffset:float m_AverageAngularSpeed:float m_IndexArray:staticvector "
                     "m_AdditionalCurveIndexArray:vector m_ValueArrayDelta:vector m_Mirror:bool m_LoopBlend:bool "
                     "m_LoopBlendOrientation:bool m_LoopBlendPositionY:bool m_LoopBlendPositionXZ:bool m_KeepOriginalOrientation:bool "
                     "m_KeepOriginalPositionY:bool m_KeepOriginalPositionXZ:bool m_HeightFromFeet:bool ");
    EXPECT_NE(muscle.m_Children.back().m_MetaFlag & MetaFlagAlignAfter, 0u);
    EXPECT_EQ(Dump(*Child(muscle, "m_Clip"), 0), R"(m_Clip OffsetPtr
  data Clip
    m_StreamedClip StreamedClip
      data vector
        Array Array
          size SInt32 4
          data UInt32 4
      curveCount UInt32 4
    m_DenseClip DenseClip
      m_FrameCount int 4
      m_CurveCount UInt32 4
      m_SampleRate float 4
      m_BeginTime float 4
      m_SampleArray vector
        Array Array
          size SInt32 4
          data float 4
    m_Binding OffsetPtr
      data ValueArrayConstant
        m_ValueArray vector
          Array Array
            size SInt32 4
            data ValueConstant 16
              m_ID UInt32 4
              m_TypeID UInt32 4
              m_Type UInt32 4
              m_Index UInt32 4
)");
    EXPECT_EQ(Dump(*Child(muscle, "m_IndexArray"), 0), "m_IndexArray staticvector\n  Array Array\n    size SInt32 4\n    data SInt32 4\n");
    EXPECT_EQ(std::string(Element(*Child(muscle, "m_ValueArrayDelta")).m_Type.c_str()), "ValueDelta");
    EXPECT_EQ(std::string(Element(*Child(muscle, "m_AdditionalCurveIndexArray")).m_Type.c_str()), "SInt32");
    const TypeTree& pose = Nth(muscle.m_Children, 0);
    names.clear();
    for (const TypeTree& child : pose.m_Children)
        names += std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str() + " ";
    EXPECT_EQ(names, "m_RootX:xform m_LookAtPosition:float4 m_LookAtWeight:float4 m_GoalArray:staticvector m_LeftHandPose:HandPose "
                     "m_RightHandPose:HandPose m_DoFArray:staticvector ");
    // A find() result of 0 means the dump begins with the text, so the rest of the subtree is left
    // open.
    EXPECT_EQ(Dump(Element(*Child(pose, "m_GoalArray")), 0).find("data HumanGoal 56\n  m_X xform 48\n    t float4 16\n      x float 4\n"), 0u);
    EXPECT_EQ(Dump(*Child(pose, "m_LeftHandPose"), 0).find("m_LeftHandPose HandPose\n  m_GrabX xform 48\n"), 0u);
}

TEST_F(ClipSerializeTest, ASmallClipWritesPinnedBytes)
{
    AnimationClip* clip = Clip("C");
    // After the name, type and flag come five empty lists: rotation, compressed rotation,
    // position, scale and float curves. The first 36 bytes are thus 8 + 4 + 4 + 20, and the tail
    // starts with the sample rate.
    EXPECT_EQ(WriteObjectBytes(*clip), Bytes().str("C").i32(1).u8(0).align().i32(0).i32(0).i32(0).i32(0).i32(0).defaultTail(0).b);
    // Writing made the clip a default muscle clip, which holds no curves.
    ASSERT_NE(clip->GetMuscleClipConstant(), nullptr);
    EXPECT_EQ(clip->GetMuscleClip(), nullptr);

    AnimationClip* keyed = Clip("K");
    const AnimationCurve x = MakeCurve({{0.5f, 2.0f}});
    keyed->SetCurve("A", ClassID(Transform), 0, "m_LocalPosition.x", &x);
    keyed->SetCurve("B", 23, 44, "m_Intensity", &x);
    AnimationEvent event;
    event.time = 0.25f;
    event.functionName = "Step";
    event.data = "left";
    event.objectReferenceParameter.SetInstanceID(12);
    event.floatParameter = 1.5f;
    event.intParameter = 3;
    event.messageOptions = 1;
    keyed->AddEvent(event);
    Bytes expected;
    expected.str("K").i32(1).u8(0).align().i32(0).i32(0);
    // One position record with one key. The key has ten floats: the time 0.5, the value (2, 0, 0)
    // with the two channels that were not set at zero, and two slopes of three zeros. Then come
    // the two infinity modes and the path.
    expected.i32(1).i32(1).floats({0.5f, 2, 0, 0, 0, 0, 0, 0, 0, 0}).i32(2).i32(2).str("A");
    expected.i32(0);
    // A float key has four floats: time, value and two slopes. The attribute is stored before the
    // path, then the class ID. The script reference takes two integers, with the instance ID 44 in
    // m_FileID and 0 in m_PathID.
    expected.i32(1).i32(1).floats({0.5f, 2, 0, 0}).i32(2).i32(2).str("m_Intensity").str("B").i32(23).i32(44).i32(0);
    expected.f32(60.0f).i32(0).zeros(6).i32(0).defaultMuscleClip();
    // One event in field order: time, function name, data string, object reference as 12 and 0,
    // float, integer and message options. An event has no field for its animation state in the
    // stream.
    expected.i32(1).f32(0.25f).str("Step").str("left").i32(12).i32(0).f32(1.5f).i32(3).i32(1);
    EXPECT_EQ(WriteObjectBytes(*keyed), expected.b);
}

TEST_F(ClipSerializeTest, AnUncompressedClipRoundTripsByteForByteIntoListsOfExactCapacity)
{
    AnimationClip* clip = Clip("Run");
    clip->SetSampleRate(24.0f);
    clip->SetWrapMode(WrapLoop);
    clip->SetAnimationType(2);
    clip->SetBounds(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)));
    const AnimationCurve a = MakeCurve({{0.0f, 1.0f}, {0.53f, -2.0f}, {1.0f, 0.25f}});
    // The two rotation channels share a path and so end up in one quaternion record, while
    // position and scale get a record each. That is why a single rotation curve is expected after
    // the read.
    for (const char* attribute : {"m_LocalRotation.x", "m_LocalRotation.w", "m_LocalPosition.z", "m_LocalScale.y"})
        clip->SetCurve("Hips/Spine", ClassID(Transform), 0, attribute, &a);
    clip->SetCurve("", 114, 9, "speed", &a);
    clip->SetCurve("", 23, 0, "m_Range", &a);
    AnimationEvent event;
    event.functionName = "Hit";
    clip->AddEvent(event);
    clip->AddEvent(event);

    const std::vector<UInt8> first = WriteObjectBytes(*clip);
    AnimationClip* back = ReadBack(first);
    EXPECT_STREQ(back->GetName(), "Run");
    EXPECT_EQ(back->GetSampleRate(), 24.0f);
    EXPECT_EQ(back->GetWrapMode(), WrapLoop);
    EXPECT_EQ(back->GetAnimationType(), 2);
    EXPECT_EQ(back->GetBounds(), clip->GetBounds());
    ASSERT_EQ(back->GetRotationCurves().size(), 1u);
    EXPECT_EQ(back->GetRotationCurves()[0].curve.GetKeys().size(), 3u);
    // Capacity equal to the size shows that the list was reserved from the stored count and did
    // not grow key by key.
    EXPECT_EQ(back->GetRotationCurves()[0].curve.GetKeys().capacity(), 3u);
    // The exact comparison holds because uncompressed times are stored as plain floats. With
    // compression the time would come back in hundredths.
    EXPECT_EQ(back->GetRotationCurves()[0].curve.GetKey(1).time, 0.53f);
    EXPECT_EQ(back->GetFloatCurves().size(), 2u);
    EXPECT_EQ(back->GetFloatCurves().capacity(), 2u);
    EXPECT_EQ(back->GetFloatCurves()[0].script.GetInstanceID(), 9);
    EXPECT_EQ(back->GetEvents().capacity(), 2u);
    EXPECT_EQ(back->GetEvents()[1].animationState, nullptr);
    EXPECT_EQ(back->GetRange(), std::make_pair(0.0f, 1.0f));
    // Comparing the bytes of a second write also covers the fields that have no check of their own
    // above, such as the slopes, paths and scale curves.
    EXPECT_EQ(WriteObjectBytes(*back), first);

    // A second read into the same clip grows the lists to the stored counts again.
    AnimationClip* shorter = Clip("Short");
    const std::vector<UInt8> shortBytes = WriteObjectBytes(*shorter);
    // Reading the clip without curves over a full one has to replace the old lists, not add to
    // them, and their memory goes too: the float curve capacity drops to 0.
    ReadObjectBytes(*back, shortBytes);
    EXPECT_TRUE(back->GetRotationCurves().empty());
    EXPECT_EQ(back->GetFloatCurves().capacity(), 0u);
    ReadObjectBytes(*back, first);
    EXPECT_EQ(back->GetFloatCurves().capacity(), 2u);
    EXPECT_EQ(WriteObjectBytes(*back), first);
}

TEST_F(ClipSerializeTest, ACompressedClipWritesPackedRotationCurvesAndReadsThemBack)
{
    AnimationClip* clip = Clip("Z");
    clip->SetCompressed(true);
    clip->GetRotationCurves().push_back(cliptest::MakeRotation("R", {0.0f, 0.5f, 1.0f}));
    Bytes expected;
    // With the flag set, the plain rotation list is written with a count of 0 and the curves go
    // into the compressed list after it.
    expected.str("Z").i32(1).u8(1).align().i32(0);
    expected.i32(1).str("R");
    // Times are stored as steps from the key before, in hundredths. The largest step, 50, needs 6
    // bits, so three items take 18 bits and fill 3 bytes. Read as one little-endian number,
    // 0x032C80 splits from the low end into 0, 50 and 50. The bit size follows the padded data.
    expected.i32(3).i32(3).raw({0x80, 0x2C, 0x03}).align().u8(6).align();            // times 0, 50, 50 in 6 bits
    // Three rotations at 4 bytes each. The keys hold the same rotation, so the same four bytes
    // appear three times, and no bit size is stored after them.
    expected.i32(3).i32(12).raw({0xFB, 0xF7, 0xDF, 0x7F, 0xFB, 0xF7, 0xDF, 0x7F, 0xFB, 0xF7, 0xDF, 0x7F}).align();
    // Three keys with four slope components give 12 items, and at 6 bits each they take 72 bits,
    // or 9 bytes. The slopes are all zero, so start, range and data are zero too.
    expected.i32(12).f32(0).f32(0).i32(9).raw({0, 0, 0, 0, 0, 0, 0, 0, 0}).align().u8(6).align(); // one slope list
    expected.i32(2).i32(2);
    expected.i32(0).i32(0).i32(0).defaultTail(0);
    const std::vector<UInt8> bytes = WriteObjectBytes(*clip);
    EXPECT_EQ(bytes, expected.b);
    // The clip keeps its curves uncompressed.
    EXPECT_EQ(clip->GetRotationCurves().size(), 1u);

    AnimationClip* back = ReadBack(bytes);
    EXPECT_TRUE(back->GetCompressed());
    ASSERT_EQ(back->GetRotationCurves().size(), 1u);
    const QuaternionCurve& record = back->GetRotationCurves()[0];
    EXPECT_EQ(record.path, "R");
    EXPECT_EQ(KeyTimes(record.curve), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    for (const auto& key : record.curve.GetKeys())
    {
        // Packing rounds the components, so they are compared within a tolerance, while the times
        // fall on whole hundredths and can be compared exactly.
        EXPECT_NEAR(key.value.x, 0.0f, 2e-3f);
        EXPECT_NEAR(key.value.w, 1.0f, 1e-5f);
        EXPECT_EQ(key.inSlope.x, 0.0f);
    }
    EXPECT_EQ(back->GetRange(), std::make_pair(0.0f, 1.0f));
}

TEST_F(ClipSerializeTest, CompressionQuantisesTimesWarnsOnNegativeKeysAndKeepsEmptyCurves)
{
    AnimationClip* clip = Clip("Neg");
    clip->SetCompressed(true);
    // The records cover one case each: a negative first key with three keys, a negative key
    // followed by a time between two hundredths, a single key between two hundredths, and a curve
    // without keys.
    clip->GetRotationCurves().push_back(cliptest::MakeRotation("a", {-0.5f, 0.5f, 1.0f}));
    clip->GetRotationCurves().push_back(cliptest::MakeRotation("b", {-0.25f, 0.123f}));
    clip->GetRotationCurves().push_back(cliptest::MakeRotation("c", {0.531f}));
    clip->GetRotationCurves().push_back(QuaternionCurve());
    // Out-slopes differing on one key store both slope lists.
    KeyframeTpl<Quaternionf> key(2.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0.5f, 0, 0, 0));
    clip->GetRotationCurves()[2].curve.AddKey(key);

    const std::string warning = "Animation Clip Neg contains negative time keys. This may cause your animation to look wrong, as negative "
                                "time keys are not supported in compressed animation clips!";
    std::vector<CompressedAnimationCurve> compressed;
    {
        LogRecorder log;
        clip->CompressRotationCurves(compressed);
        // Two curves hold negative keys, yet one message is expected: the warning is given once
        // per call and not once per curve. Comparing the whole list also rules out other messages.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{warning});
    }
    ASSERT_EQ(compressed.size(), 4u);
    // Two keys with four components and two slope lists give 2 * 4 * 2 = 16 items. The first curve
    // has three keys with equal in- and out-slopes and stores one list, 3 * 4 = 12.
    EXPECT_EQ(compressed[2].m_Slopes.m_NumItems, 16u);
    EXPECT_EQ(compressed[0].m_Slopes.m_NumItems, 12u);
    const CompressedAnimationCurve& empty = compressed[3];
    EXPECT_EQ(empty.m_Times.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Times.m_BitSize, 0);
    EXPECT_EQ(empty.m_Values.m_NumItems, 0u);
    EXPECT_EQ(empty.m_Slopes.m_NumItems, 0u);
    // With no slopes to look at, the start is plus infinity and the range minus infinity, as a
    // minimum of plus infinity and a maximum of minus infinity give. A reader has to leave such a
    // curve empty and not compute with these values.
    EXPECT_EQ(empty.m_Slopes.m_Start, std::numeric_limits<float>::infinity());
    EXPECT_EQ(empty.m_Slopes.m_Range, -std::numeric_limits<float>::infinity());

    std::vector<UInt8> bytes;
    {
        LogRecorder log;
        bytes = WriteObjectBytes(*clip);
        EXPECT_EQ(log.Count(warning), 1) << "one entry per write";
    }
    AnimationClip* back = ReadBack(bytes);
    ASSERT_EQ(back->GetRotationCurves().size(), 4u);
    // The negative first key is moved to 0 while the later keys keep their own times, so the curve
    // is not shifted as a whole.
    EXPECT_EQ(KeyTimes(back->GetRotationCurves()[0].curve), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(KeyTimes(back->GetRotationCurves()[1].curve), (std::vector<float>{0.0f, 0.12f}));
    EXPECT_EQ(back->GetRotationCurves()[3].curve.GetKeyCount(), 0);
    // The slopes run from 0 to 0.5, and 6 bits split that into 63 steps of about 0.008, well
    // within the tolerance of 0.02.
    EXPECT_NEAR(back->GetRotationCurves()[2].curve.GetKey(1).outSlope.x, 0.5f, 0.02f);

    // A decoded time need not encode to the same hundredth again: 0.531 comes back as 0.53, which
    // re-encodes as 52 hundredths.
    EXPECT_EQ(KeyTimes(back->GetRotationCurves()[2].curve)[0], 0.53f);
    {
        LogRecorder quiet;
        AnimationClip* again = ReadBack(WriteObjectBytes(*back));
        // The float nearest to 0.53 lies slightly below it, so cutting off the fraction of its
        // hundredths leaves 52. A clip that is read and written repeatedly can therefore drift,
        // and its bytes need not stay the same.
        EXPECT_EQ(KeyTimes(again->GetRotationCurves()[2].curve)[0], 0.52f);
    }
}

TEST_F(ClipSerializeTest, TheRemapPassVisitsScriptsThenEventObjects)
{
    // Records each ID it is asked about and answers with the ID plus 1000. The order of the visits
    // and the writing back of the answers can then be checked apart.
    struct Recorder : GenerateIDFunctor
    {
        SInt32 GenerateInstanceID(SInt32 oldInstanceID, TransferMetaFlags) override
        {
            seen.push_back(oldInstanceID);
            return oldInstanceID + 1000;
        }
        std::vector<SInt32> seen;
    };
    AnimationClip* clip = Clip("Refs");
    const AnimationCurve a = MakeCurve({{0.0f, 1.0f}});
    // The two float curves differ in their script alone, which is enough to keep them as separate
    // records. The rotation curve added after them has no script reference, so it must not show up
    // in the list of visits.
    clip->SetCurve("", 114, 5, "speed", &a);
    clip->SetCurve("", 114, 6, "speed", &a);
    clip->SetCurve("", ClassID(Transform), 0, "m_LocalRotation.x", &a);
    AnimationEvent event;
    event.objectReferenceParameter.SetInstanceID(7);
    clip->AddEvent(event);
    Recorder recorder;
    RemapPPtrTransfer remap(0, true);
    remap.SetGenerateIDFunctor(&recorder);
    clip->TransferRemap(remap);
    EXPECT_EQ(recorder.seen, (std::vector<SInt32>{5, 6, 7}));
    EXPECT_EQ(clip->GetFloatCurves()[1].script.GetInstanceID(), 1006);
    EXPECT_EQ(clip->GetEvents()[0].objectReferenceParameter.GetInstanceID(), 1007);
}

// Streams that lie: every count is checked against the bytes left, compressed data before decoding.
TEST_F(ClipSerializeTest, CorruptStreamsLoadWhatTheyHoldAndNothingMore)
{
    AnimationClip* source = Clip("Bad");
    source->SetCompressed(true);
    source->GetRotationCurves().push_back(cliptest::MakeRotation("r", {0.0f, 1.0f}));
    const AnimationCurve a = MakeCurve({{0.0f, 1.0f}, {1.0f, 2.0f}});
    source->SetCurve("p", ClassID(Transform), 0, "m_LocalPosition.x", &a);
    const std::vector<UInt8> good = WriteObjectBytes(*source);
    // Offsets into the good stream.
    const size_t rotationCount = 16;                 // name "Bad", type, flag
    const size_t timesCount = rotationCount + 8 + 8; // compressed count, path "r"
    const size_t timesDataCount = timesCount + 4;
    const size_t timesBitSize = timesDataCount + 8;
    const size_t valuesDataCount = timesBitSize + 8;
    // Searched for and not added up, since the slopes lie in between. The search starts past
    // offset 92, so that a similar pattern within the compressed curve is not taken for the
    // position list. A result of 0 means nothing was found.
    const size_t positionKeyCount = [&] {
        size_t at = 0;
        for (size_t i = 0; i + 4 <= good.size(); ++i)
        {
            // The position list: count 1, then key count 2, then key time 0.
            if (good[i] == 1 && good[i + 4] == 2 && i > valuesDataCount + 40)
            {
                at = i + 4;
                break;
            }
        }
        return at;
    }();
    // Checks the offsets against known values before anything is overwritten: two keys, and a bit
    // size of 7 because the largest step is 100. If the layout changes, the test stops here and
    // does not corrupt some other field.
    ASSERT_EQ(good[timesCount], 2);
    ASSERT_EQ(good[timesBitSize], 7);
    ASSERT_NE(positionKeyCount, 0u);

    struct Case
    {
        const char* what;
        size_t at;
        UInt32 value;
        bool inconsistent;
    };
    // In the "short m_Data" case one byte is left for 14 bits of times. The padding still ends at
    // the same offset, so the fields after it are read from their right places and the mismatch
    // shows up between the counts alone. "short m_Values" claims one rotation for two times.
    const Case cases[] = {
        {"a key count past the stream", positionKeyCount, 0x7FFFFFFF, false},
        {"a bit size of 40", timesBitSize, 40, true},
        {"short m_Data", timesDataCount, 1, true},
        {"short m_Values", valuesDataCount - 4, 1, true},
        {"a curve count past the stream", rotationCount + 4, 0x10000000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<UInt8> bytes = good;
        // The bit size is a single byte, so it is set on its own. The case is recognised by its
        // value of 40, so another case with that value would also write one byte. The other values
        // are written as four bytes, low byte first.
        if (c.value == 40)
            bytes[c.at] = 40;
        else
        {
            for (int i = 0; i < 4; ++i)
                bytes[c.at + size_t(i)] = UInt8(c.value >> (8 * i));
        }
        LogRecorder log;
        AnimationClip* clip = ReadBack(bytes);
        const std::string inconsistent = "AnimationClip 'Bad': compressed rotation curve 'r' has inconsistent item counts and was loaded empty";
        EXPECT_EQ(log.Count(inconsistent), c.inconsistent ? 1 : 0);
        if (c.inconsistent)
        {
            // An inconsistent curve keeps its record and path but loses its keys, so the number of
            // rotation curves stays at 1.
            ASSERT_EQ(clip->GetRotationCurves().size(), 1u);
            EXPECT_EQ(clip->GetRotationCurves()[0].curve.GetKeyCount(), 0);
        }
        for (const Vector3Curve& record : clip->GetPositionCurves())
            EXPECT_LE(record.curve.GetKeyCount(), 2);
    }

    // Truncated anywhere: no read goes past the end.
    for (size_t size : {size_t(3), size_t(20), timesBitSize, positionKeyCount + 6, good.size() - 700, good.size() - 1})
    {
        LogRecorder log;
        ReadBack(good, size);
    }
}

// Keys as a file may hold them: out of order, at NaN or infinite times, with any mode code. Every
// evaluation stays on the key array.
TEST(CurveFromFile, KeysOutOfOrderOrAtOddTimesEvaluateWithinTheKeys)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The sets cover descending times, NaN in the middle and at the front, an infinity at either
    // end, and equal times before a smaller one. A search that assumes sorted keys gets no valid
    // order from any of them.
    const std::vector<std::vector<float>> keySets = {{1, 0.5f, 0}, {0, nan, 1}, {nan, 0}, {0, inf}, {-inf, 0, 1}, {2, 2, 1}};
    for (const std::vector<float>& times : keySets)
    {
        for (SInt32 mode : {0, 1, 2, 3, -1})
        {
            Bytes bytes;
            bytes.i32(SInt32(times.size()));
            // One key per time, with the value 1 and two zero slopes, in the same four-float form
            // as a key in a clip.
            for (float time : times)
                bytes.floats({time, 1, 0, 0});
            bytes.i32(mode).i32(mode);
            AnimationCurve curve;
            MemoryCacheReader cacher(bytes.b);
            StreamReader reader;
            reader.GetCache().InitRead(cacher, 0, bytes.b.size());
            reader.Transfer(curve, "curve");
            // The read must end exactly at the last byte, which shows that odd times and unknown
            // modes do not change how much is consumed.
            EXPECT_EQ(reader.GetCache().EndRead(), bytes.b.size());
            ASSERT_EQ(curve.GetKeyCount(), int(times.size()));
            // The times fall before, between and after the keys, and include NaN and both
            // infinities. Results are discarded, since such keys define no value to compare with.
            for (float t : {-3.0f, -0.1f, 0.3f, 0.75f, 2.0f, 7.0f, nan, inf, -inf})
            {
                (void)curve.Evaluate(t);
                (void)curve.EvaluateClamped(t);
            }
        }
    }
}

TEST_F(ClipSerializeTest, AHugeStoredMuscleClipSizeReservesNoMoreThanTheStreamHolds)
{
    AnimationClip* source = Clip("Huge");
    std::vector<UInt8> bytes = WriteObjectBytes(*source);
    // "m_MuscleClipSize" follows the bounds.
    const size_t sizeAt = 16 + 20 + 4 + 4 + 24;
    ASSERT_EQ(bytes[sizeAt], 0);
    bytes[sizeAt] = 0xFF;
    bytes[sizeAt + 1] = 0xFF;
    bytes[sizeAt + 2] = 0xFF;
    bytes[sizeAt + 3] = 0xFF;
    AnimationClip* clip = ReadBack(bytes);
    EXPECT_EQ(clip->GetMuscleClipSize(), 0xFFFFFFFFu);
    const vorrant::memory::ChainedAllocator::Block* block = clip->GetClipAllocator().GetFirstBlock();
    ASSERT_NE(block, nullptr);
    // The stored size is about 4 GB, so the first block must be limited by the bytes the stream
    // has. The clip still reports the stored size, and its muscle clip is read in full.
    EXPECT_LE(block->capacity, bytes.size());
    ASSERT_NE(clip->GetMuscleClipConstant(), nullptr);
    EXPECT_EQ(clip->GetMuscleClipConstant()->m_StopTime, 1.0f);
    // The next write stores the value read.
    const std::vector<UInt8> again = WriteObjectBytes(*clip);
    EXPECT_EQ(again, bytes);

    // A size within the stream is reserved as it is: one block of exactly that size first.
    bytes[sizeAt] = 0x58;
    bytes[sizeAt + 1] = 0x02;
    bytes[sizeAt + 2] = 0;
    bytes[sizeAt + 3] = 0;
    clip = ReadBack(bytes);
    block = clip->GetClipAllocator().GetFirstBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->capacity, 600u);
    EXPECT_EQ(clip->GetMuscleClipSize(), 600u);
}
} // namespace
