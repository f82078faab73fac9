// DEPS: ilvar_databuilder
// An Avatar and an AnimatorController read from arbitrary bytes, then used the ways animators use
// loaded constants: every skeleton node's parent pose, the human maps and bone indices, every
// state, transition, condition, blend-tree node and leaf, the value slots; then written again.
// Counts, indices and the stored sizes all come from the input.
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/databuilder/DataBuilder.h"
#include "Tools/databuilder/ObjectFields.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace vorrant;

namespace
{
// Turns each input into a byte stream, loads it into a fresh object and follows that object's
// indices from array to array, storing what it reads in gSink, before the object is written and
// destroyed. The two JSON texts describe small valid objects; Build encodes each once per process,
// and a patched input starts from a copy of those bytes. The walks test for negative or missing
// entries but do not compare indices with array counts, so they depend on loading to leave only
// indices that fit.
const char kAvatar[] = R"({"m_Name": "A", "m_AvatarSize": 512, "m_Avatar": {
  "m_Skeleton": {"data": {"m_Node": [[-1, -1], [0, 0], [1, -1]], "m_ID": [1, 2, 3], "m_AxesArray": [{"m_Length": 1, "m_Type": 3}]}},
  "m_SkeletonPose": {"data": {"m_X": [[[0,0,0,0],[0,0,0,1],[1,1,1,1]], [[0,1,0,0],[0,0,0,1],[1,1,1,1]], [[0,1,0,0],[0,0,0,1],[1,1,1,1]]]}},
  "m_RootMotionBoneIndex": 0},
  "m_TOS": [[1, "Root"], [2, "Hips"]]})";

// One layer, one machine and one state, whose transition leads back to state 0. The first
// blend-tree node has nodes 1 and 2 as children, and their clip IDs 7 and 8 are the ones in the
// leaf list, so every loop in UseController except the 2D blend branch has something to visit.
const char kController[] = R"({"m_Name": "C", "m_Controller": {
  "m_HumanLayerArray": [{"data": {"m_StateMachineIndex": 0, "m_StateMachineMotionSetIndex": 0, "m_SkeletonMask": {"data": {"m_Data": [[0, 1]]}}, "m_IKPass": true}}],
  "m_StateMachineArray": [{"data": {"m_StateConstantArray": [{"data": {
      "m_TransitionConstantArray": [{"data": {"m_ConditionConstantArray": [{"data": {"m_ConditionMode": 1, "m_EventID": 9}}], "m_DestinationState": 0, "m_Atomic": true}}],
      "m_BlendTreeConstantIndexArray": [0], "m_LeafInfoArray": [{"m_IDArray": [7, 8], "m_IndexOffset": 0}],
      "m_BlendTreeConstantArray": [{"data": {"m_NodeArray": [
          {"data": {"m_BlendType": 0, "m_BlendEventID": 9, "m_BlendEventYID": 4294967295, "m_ChildIndices": [1, 2], "m_Blend1dData": {"data": {"m_ChildThresholdArray": [0, 1]}}, "m_ClipID": 4294967295}},
          {"data": {"m_BlendEventID": 4294967295, "m_BlendEventYID": 4294967295, "m_ClipID": 7, "m_Duration": 1}},
          {"data": {"m_BlendEventID": 4294967295, "m_BlendEventYID": 4294967295, "m_ClipID": 8, "m_Duration": 1}}],
        "m_BlendEventArrayConstant": {"data": {"m_ValueArray": [[9, 0, 1, 0]]}}}}],
      "m_Speed": 1, "m_IKOnFeet": true}}],
    "m_DefaultState": 0, "m_MotionSetCount": 1}}],
  "m_Values": {"data": {"m_ValueArray": [[9, 0, 1, 0], [10, 0, 4, 0]]}},
  "m_DefaultValues": {"data": {"m_BoolValues": [true], "m_FloatValues": [0.5]}}},
  "m_TOS": [[7, "Walk"]]})";

// MergeFields needs a resolver, but neither description refers to another object, so refusing
// every lookup is enough.
class NoReferences final : public databuilder::ReferenceResolver
{
public:
    bool Resolve(const nlohmann::json&, SInt32&, SInt32&, std::string&) override { return false; }
    int ClassOf(SInt32, SInt32) override { return -1; }
};

// Reset follows creation at once, so both Build and ReadInto start from an object in its reset
// state. The caller owns the result and ends it with DestroySingleObject.
Object* NewObject(int classID)
{
    Object* object = Object::CreateByClassID(classID);
    object->Reset();
    return object;
}

std::vector<UInt8> Write(Object& object)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    object.TransferWrite(writer);
    // The cached writer has to be completed before the vector is returned, as the transfer goes
    // through its cache and not straight into the vector.
    writer.GetCache().CompleteWriting();
    return bytes;
}

// Gets a valid stream without a hand-written binary: a reset object supplies the type tree and
// default bytes, these become JSON, the description is laid over them, and the result is encoded
// by the same tree. Fields the description leaves out thus keep their defaults.
std::vector<UInt8> Build(int classID, const char* description)
{
    Object* object = NewObject(classID);
    TypeTree tree;
    std::vector<UInt8> defaults;
    databuilder::DescribeObject(*object, tree, defaults);
    DestroySingleObject(object);
    nlohmann::json values;
    std::string error;
    NoReferences references;
    std::vector<UInt8> bytes;
    // The order matters, since each step works on what the one before it left in values, and the
    // first failure skips the rest. The descriptions are constants, so a failure is an error in
    // this program and not a property of the input, hence the abort.
    if (!databuilder::DecodeFields(tree, defaults, values, error) ||
        !databuilder::MergeFields(tree, nlohmann::json::parse(description), values, references, error) ||
        !databuilder::EncodeFields(tree, values, bytes, error))
        abort();
    return bytes;
}

// Volatile makes every store count, so the compiler can't drop the indexed reads that feed it;
// without that the walks could be optimised away.
volatile float gSink;

// One node number indexes the node, pose and ID arrays together, so the pose and the IDs must
// cover at least GetNodeCount() entries.
void WalkSkeleton(const skeleton::Skeleton& skeleton, const skeleton::SkeletonPose& pose)
{
    for (UInt32 i = 0; i < skeleton.GetNodeCount(); ++i)
    {
        const SInt32 parent = skeleton.m_Node[i].m_ParentId;
        const math::xform& own = pose.m_X[i];
        // A negative parent marks a root, which adds 0 for the missing pose. For node 2 of
        // kAvatar, whose parent is node 1, the sum is 0 + 1 + 3 = 4.
        gSink = own.t.x + (parent >= 0 ? pose.m_X[UInt32(parent)].t.y : 0.0f) + float(skeleton.m_ID.Get()[i]);
        // A negative axes index means the node has none; cast to unsigned without this test, -1
        // would become 4294967295.
        if (skeleton.m_Node[i].m_AxesId >= 0)
            gSink = skeleton.m_AxesArray[UInt32(skeleton.m_Node[i].m_AxesId)].m_Length;
    }
}

void UseAvatar(Avatar& avatar)
{
    animation::AvatarConstant* constant = avatar.GetAsset();
    if (constant == nullptr)
        return;
    WalkSkeleton(*constant->m_Skeleton.Get(), *constant->m_SkeletonPose.Get());
    if (constant->m_RootMotionBoneIndex >= 0)
        gSink = constant->m_SkeletonPose.Get()->m_X[UInt32(constant->m_RootMotionBoneIndex)].t.z;
    human::Human* human = constant->m_Human.Get();
    const skeleton::Skeleton& humanSkeleton = *human->m_Skeleton.Get();
    WalkSkeleton(humanSkeleton, *human->m_SkeletonPose.Get());
    // Each human node maps to a node of the avatar's full skeleton, so the index goes into the
    // avatar's pose and not the human one. There is no test for negative entries here, unlike the
    // root motion bone above.
    for (UInt32 i = 0; i < humanSkeleton.GetNodeCount(); ++i)
        gSink = constant->m_SkeletonPose.Get()->m_X[UInt32(constant->m_HumanSkeletonIndexArray[i])].s.x;
    // Starting at -1 also asks for a bone number below zero. A negative answer means there is no
    // node to read.
    for (int bone = -1; bone <= 54; ++bone)
    {
        const SInt32 node = avatar.GetBoneSkeletonIndex(bone);
        if (node >= 0)
            gSink = human->m_SkeletonPose.Get()->m_X[UInt32(node)].q.w;
    }
    // The setters run after the walks and before the caller writes the avatar, so the second write
    // sees the object as they leave it.
    for (int muscle = -1; muscle <= 92; ++muscle)
        avatar.SetMuscleMinMax(muscle, -30.0f, 30.0f);
    for (int parameter = -1; parameter <= 7; ++parameter)
        avatar.SetParameter(parameter, 0.25f);
}

// Null defaults are allowed: blend-tree event arrays come without any, and then the entries are
// only stepped through.
void UseValues(const animation::ValueArrayConstant& values, const animation::ValueArray* defaults)
{
    for (UInt32 i = 0; i < values.m_ValueArray.m_Count; ++i)
    {
        const animation::ValueConstant& value = values.m_ValueArray[i];
        if (defaults == nullptr)
            continue;
        // The type picks the array and the index counts within that array alone, so a float and a
        // bool may both have index 0. Types not listed read nothing.
        switch (value.m_Type)
        {
            case animation::kFloatType: gSink = defaults->m_FloatValues.Get()[value.m_Index]; break;
            case animation::kInt32Type: gSink = float(defaults->m_IntValues.Get()[value.m_Index]); break;
            case animation::kBoolType: gSink = defaults->m_BoolValues.Get()[value.m_Index] ? 1.0f : 0.0f; break;
            case animation::kVectorType: gSink = defaults->m_VectorValues.Get()[value.m_Index].x; break;
            default: break;
        }
    }
}

void UseController(AnimatorController& controller)
{
    animation::ControllerConstant* constant = controller.GetAsset();
    if (constant == nullptr)
        return;
    UseValues(*constant->m_Values.Get(), constant->m_DefaultValues.Get());
    for (UInt32 l = 0; l < constant->m_HumanLayerArray.m_Count; ++l)
    {
        const animation::HumanLayerConstant& layer = *constant->m_HumanLayerArray[l].Get();
        const statemachine::StateMachineConstant& machine = *constant->m_StateMachineArray[layer.m_StateMachineIndex].Get();
        // The layer's motion set number later selects both the leaf list and the blend tree in
        // every state of the machine.
        const UInt32 set = layer.m_StateMachineMotionSetIndex;
        gSink = float(controller.StringFromID(layer.m_Binding).size());
        const UInt32 states = machine.m_StateConstantArray.m_Count;
        // A machine without states has no default state to read, whatever number is stored for it.
        if (states != 0)
            gSink = machine.m_StateConstantArray[machine.m_DefaultState].Get()->m_Speed;
        for (UInt32 s = 0; s < states; ++s)
        {
            const statemachine::StateConstant& state = *machine.m_StateConstantArray[s].Get();
            for (UInt32 t = 0; t < state.m_TransitionConstantArray.m_Count; ++t)
            {
                const statemachine::TransitionConstant& transition = *state.m_TransitionConstantArray[t].Get();
                // The destination is an index into the states of this same machine.
                gSink = machine.m_StateConstantArray[transition.m_DestinationState].Get()->m_CycleOffset;
                for (UInt32 c = 0; c < transition.m_ConditionConstantArray.m_Count; ++c)
                    gSink = transition.m_ConditionConstantArray[c].Get()->m_EventThreshold;
            }
            const statemachine::LeafInfoConstant& leaves = state.m_LeafInfoArray.Get()[set];
            for (UInt32 i = 0; i < leaves.m_IDArray.m_Count; ++i)
                gSink = float(leaves.m_IDArray[i] + leaves.m_IndexOffset);
            // The leaf list is read before this test, so a state with no tree for the motion set
            // still has its leaves visited.
            const SInt32 treeIndex = state.m_BlendTreeConstantIndexArray[set];
            if (treeIndex < 0)
                continue;
            const animation::BlendTreeConstant& tree = *state.m_BlendTreeConstantArray[UInt32(treeIndex)].Get();
            UseValues(*tree.m_BlendEventArrayConstant.Get(), nullptr);
            // The nodes are visited as a flat list and children are looked up one level deep, so
            // child indices that form a cycle can't keep the walk from ending.
            for (UInt32 n = 0; n < tree.m_NodeArray.m_Count; ++n)
            {
                const animation::BlendTreeNodeConstant& node = *tree.m_NodeArray[n].Get();
                const UInt32 children = node.m_ChildIndices.m_Count;
                for (UInt32 c = 0; c < children; ++c)
                {
                    gSink = tree.m_NodeArray[node.m_ChildIndices[c]].Get()->m_Duration;
                    // Type 0 reads the 1D thresholds and every other type the 2D data. Nodes
                    // without children never get here, so neither block is touched for them.
                    if (node.m_BlendType == 0)
                        gSink = node.m_Blend1dData.Get()->m_ChildThresholdArray[c];
                    else
                    {
                        const animation::Blend2dDataConstant& data = *node.m_Blend2dData.Get();
                        // The pair arrays are square, children by children, with row c starting at
                        // c * children. With 3 children and c = 2 the reads are entries 6 and 8,
                        // the latter being the last of 9.
                        gSink = data.m_ChildPositionArray[c].x + data.m_ChildMagnitudeArray[c] + data.m_ChildPairVectorArray[c * children].y +
                                data.m_ChildPairAvgMagInvArray[c * children + c];
                        const animation::MotionNeighborList& neighbors = data.m_ChildNeighborListArray[c];
                        // Neighbours are child numbers too, so they index the same magnitude array
                        // as c.
                        for (UInt32 k = 0; k < neighbors.m_NeighborArray.m_Count; ++k)
                            gSink = data.m_ChildMagnitudeArray[neighbors.m_NeighborArray[k]];
                    }
                }
            }
        }
    }
}

// The cast is unchecked, so classID must be the class of T. CompleteLoad has to follow the
// transfer and come before any use of the constants. The caller owns the object.
template<class T>
T* ReadInto(int classID, const std::vector<UInt8>& bytes)
{
    T* object = static_cast<T*>(NewObject(classID));
    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    object->TransferRead(reader);
    reader.GetCache().EndRead();
    object->CompleteLoad(0);
    return object;
}
} // namespace


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The object model must be running before Build creates objects by class ID, so this static
    // stands ahead of the two streams. All three are set up on the first call, even when that
    // input is empty.
    static const bool started = [] {
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        databuilder::StartObjectModel(nullptr);
        return true;
    }();
    (void)started;
    static const std::vector<UInt8> avatarBytes = Build(ClassID(Avatar), kAvatar);
    static const std::vector<UInt8> controllerBytes = Build(ClassID(AnimatorController), kController);
    if (size < 1)
        return 0;

    // First byte bit 0 clear: the rest is the stream. Set: the rest patches a valid stream, three
    // bytes per edit (16-bit offset, value); bit 1 then also cuts it at the next byte's length.
    // Bit 2 picks the controller instead of the avatar.
    const bool controller = (data[0] & 4) != 0;
    std::vector<UInt8> bytes;
    if ((data[0] & 1) == 0)
        bytes.assign(data + 1, data + size);
    else
    {
        // This is a copy, so edits made for one input never reach the next.
        bytes = controller ? controllerBytes : avatarBytes;
        size_t at = 1;
        if ((data[0] & 2) != 0 && size > 1)
        {
            // The byte says how much to take off the end, and the remainder keeps at least one
            // byte. From 1000 bytes a value of 40 leaves 960; from 100 bytes a value of 250 takes
            // off 50.
            bytes.resize(bytes.size() - data[1] % bytes.size());
            at = 2;
        }
        // The offset is low byte first and wraps at the stream's length: bytes 16 and 2 give 528,
        // which lands on 28 in a stream of 500. One or two bytes left over at the end are ignored.
        for (; at + 3 <= size && !bytes.empty(); at += 3)
            bytes[(size_t(data[at]) | size_t(data[at + 1]) << 8) % bytes.size()] = data[at + 2];
    }

    if (controller)
    {
        AnimatorController* object = ReadInto<AnimatorController>(ClassID(AnimatorController), bytes);
        UseController(*object);
        (void)Write(*object);
        DestroySingleObject(object);
    }
    else
    {
        Avatar* object = ReadInto<Avatar>(ClassID(Avatar), bytes);
        UseAvatar(*object);
        (void)Write(*object);
        // Destroying the object in the same call keeps objects from piling up over many inputs in
        // one process.
        DestroySingleObject(object);
    }
    return 0;
}
