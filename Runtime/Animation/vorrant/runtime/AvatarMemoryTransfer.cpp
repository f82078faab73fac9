// The memory tree written as one relocatable blob in this host's record layout: each record is
// copied into a block of its own size and alignment, field by field at the field's own offset, and
// each offset pointer holds the distance from itself to its target's block.

#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"

#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"

#include <type_traits>

namespace vorrant
{
namespace animation
{
namespace
{
// Fields are found by their addresses inside their record, and an offset pointer's offset is its
// first word.
static_assert(std::is_standard_layout_v<OffsetPtr<float>> && sizeof(OffsetPtr<float>) == 2 * sizeof(intptr_t));
// The root is asserted at 16 because a copy of the blob is used in place at a 16-aligned address;
// standard layout keeps the distance from a record's start to each member fixed, which the copied
// blob depends on.
static_assert(std::is_standard_layout_v<AvatarMemory> && alignof(AvatarMemory) == 16);
static_assert(std::is_standard_layout_v<ControllerMemory> && std::is_standard_layout_v<BlendingState>);
static_assert(std::is_standard_layout_v<statemachine::StateMachineMemory> && std::is_standard_layout_v<statemachine::StateMemory>);
static_assert(std::is_standard_layout_v<ValueArray> && std::is_standard_layout_v<ValueArrayConstant>);
static_assert(std::is_standard_layout_v<skeleton::SkeletonPose> && std::is_standard_layout_v<skeleton::SkeletonMask>);
// Pointer and Array begin their blocks with alignof(T), so these types each ask for a 16-aligned
// block and stay aligned inside a blob that is itself 16-aligned.
static_assert(alignof(BlendingState) == 16 && alignof(human::HumanPose) == 16 && alignof(skeleton::SkeletonPose) == 16);

// Walks the tree depth first. Each Write overload expects the block of its record, or of the
// record that embeds it, to be open already: Pointer and Array open it for their targets, and
// TransferAvatarMemory opens the root's. Fields are located by address, so every callback takes
// its record by reference; a local copy would lie outside the open block.
class HostTree
{
public:
    explicit HostTree(BlobWriter& writer) : m_Writer(writer) {}

    // For a member that is a C array, T is deduced as the array type, so sizeof(T) covers all of
    // its elements and one call copies them.
    template<class T>
    void Field(const T& field, const char* name)
    {
        m_Writer.WriteHostField(&field, sizeof(T), name);
    }

    // The pointer field belongs to the block that is still open, so it is written before the
    // target's block begins. The target is then written completely, nested targets included,
    // before the caller goes on with its next field. A null target gets a null pointer and no
    // block. No list of visited targets is kept here, so one reached through two pointers is
    // walked twice.
    template<class T, class Write>
    void Pointer(const OffsetPtr<T>& field, const char* name, Write write)
    {
        const T* target = field.Get();
        m_Writer.WriteHostPointer(&field, target != nullptr, alignof(T), name);
        if (target == nullptr)
            return;
        m_Writer.LogFieldName("data");
        m_Writer.BeginHostBlock(target, sizeof(T), alignof(T));
        write(*target);
        m_Writer.EndHostBlock();
    }

    // All elements share one block: three 4-byte elements make a block of 12 bytes. A null array
    // and a count of 0 are written alike, as a null pointer without a block, so an array that is
    // allocated but empty comes out null.
    template<class T, class Write>
    void Array(const OffsetPtr<T>& field, UInt32 count, const char* name, Write write)
    {
        const T* elements = field.Get();
        const bool any = elements != nullptr && count != 0;
        m_Writer.WriteHostPointer(&field, any, alignof(T), name);
        if (!any)
            return;
        m_Writer.LogFieldName("data");
        m_Writer.BeginHostBlock(elements, sizeof(T) * count, alignof(T));
        // When the elements are offset pointers or records that hold some, their targets' blocks
        // are begun and ended while this array's block is still open.
        for (UInt32 i = 0; i < count; ++i)
            write(elements[i]);
        m_Writer.EndHostBlock();
    }

    // An array of plain values, copied whole.
    template<class T>
    void Values(const OffsetPtr<T>& field, UInt32 count, const char* name)
    {
        // Only for element types without offset pointers inside. Such a pointer copied as plain
        // bytes would keep its distance from the source tree; those arrays go through Array with a
        // callback that calls Pointer.
        Array(field, count, name, [this](const T& value) { Field(value, "data"); });
    }

    // Each count sizes the array after it. With m_BoolCount 3 and m_IntCount 0, the bools get a
    // block of three and m_IntValues becomes a null pointer.
    void Write(const ValueArray& values)
    {
        Field(values.m_BoolCount, "m_BoolCount");
        Values(values.m_BoolValues, values.m_BoolCount, "m_BoolValues");
        Field(values.m_IntCount, "m_IntCount");
        Values(values.m_IntValues, values.m_IntCount, "m_IntValues");
        Field(values.m_FloatCount, "m_FloatCount");
        Values(values.m_FloatValues, values.m_FloatCount, "m_FloatValues");
        Field(values.m_VectorCount, "m_VectorCount");
        Values(values.m_VectorValues, values.m_VectorCount, "m_VectorValues");
    }

    // The count and data pointer sit in an embedded m_ValueArray, which is written member by
    // member because its data pointer has to be redirected to a new block.
    void Write(const ValueArrayConstant& constant)
    {
        Field(constant.m_ValueArray.m_Count, "m_Count");
        Array(constant.m_ValueArray.m_Data, constant.m_ValueArray.m_Count, "m_ValueArray", [this](const ValueConstant& value) {
            Field(value.m_ID, "m_ID");
            Field(value.m_TypeID, "m_TypeID");
            Field(value.m_Type, "m_Type");
            Field(value.m_Index, "m_Index");
        });
    }

    // The layer masks belong to the animator, not to the controller memory, but their elements are
    // written out here too, so the copied tree does not lean on the animator's masks.
    void Write(const skeleton::SkeletonMask& mask)
    {
        Field(mask.m_Data.m_Count, "m_Count");
        Array(mask.m_Data.m_Data, mask.m_Data.m_Count, "m_Data", [this](const skeleton::SkeletonMaskElement& element) {
            Field(element.m_Index, "m_Index");
            Field(element.m_Weight, "m_Weight");
        });
    }

    void Write(const skeleton::SkeletonPose& pose)
    {
        Field(pose.m_X.m_Count, "m_Count");
        Values(pose.m_X.m_Data, pose.m_X.m_Count, "m_X");
    }

    // No block is begun here: both hands are embedded in HumanPose, so their fields land in the
    // block of the pose that is being written.
    void Write(const human::HandPose& hand)
    {
        Field(hand.m_GrabX, "m_GrabX");
        Field(hand.m_DoFArray, "m_DoFArray");
        Field(hand.m_Override, "m_Override");
        Field(hand.m_CloseOpen, "m_CloseOpen");
        Field(hand.m_InOut, "m_InOut");
        Field(hand.m_Grab, "m_Grab");
    }

    void Write(const human::HumanPose& pose)
    {
        Field(pose.m_RootX, "m_RootX");
        Field(pose.m_LookAtPosition, "m_LookAtPosition");
        Field(pose.m_LookAtWeight, "m_LookAtWeight");
        // The goals are embedded as well, so only the name is logged and each goal's fields go to
        // their own offsets in the pose's block.
        m_Writer.LogFieldName("m_GoalArray");
        for (UInt32 i = 0; i < human::kHumanGoalCount; ++i)
        {
            Field(pose.m_GoalArray[i].m_X, "m_X");
            Field(pose.m_GoalArray[i].m_WeightT, "m_WeightT");
            Field(pose.m_GoalArray[i].m_WeightR, "m_WeightR");
        }
        m_Writer.LogFieldName("m_LeftHandPose");
        Write(pose.m_LeftHandPose);
        m_Writer.LogFieldName("m_RightHandPose");
        Write(pose.m_RightHandPose);
        Field(pose.m_DoFArray, "m_DoFArray");
    }

    void Write(const BlendingState& state)
    {
        Pointer(state.m_Pose, "m_Pose", [this](const human::HumanPose& pose) { Write(pose); });
        Pointer(state.m_SkeletonPose, "m_SkeletonPose", [this](const skeleton::SkeletonPose& pose) { Write(pose); });
        // One flag word per node of the layer's pose.
        const skeleton::SkeletonPose* pose = state.m_SkeletonPose.Get();
        // The state stores no count for these flags, so it is taken from the pose. Without a pose
        // the count is 0 and the flags are written as a null pointer, even if the array exists.
        Values(state.m_SkeletonPoseMask, pose != nullptr ? pose->m_X.m_Count : 0, "m_SkeletonPoseMask");
        Field(state.m_DX, "m_DX");
        Field(state.m_TargetX, "m_TargetX");
        Field(state.m_PrevLeftFootX, "m_PrevLeftFootX");
        Field(state.m_PrevRightFootX, "m_PrevRightFootX");
        Field(state.m_GravityWeight, "m_GravityWeight");
        Field(state.m_BlendFactor, "m_BlendFactor");
        Pointer(state.m_AdditionalValueConstant, "m_AdditionalValueConstant", [this](const ValueArrayConstant& c) { Write(c); });
        Pointer(state.m_AdditionalValue, "m_AdditionalValue", [this](const ValueArray& values) { Write(values); });
        // The count is read from the source record, so it may be written after the array it sizes.
        // The order of calls does not move a field, since each goes to its own offset.
        Values(state.m_AdditionalValueIndexArray, state.m_AdditionalValueCount, "m_AdditionalValueIndexArray");
        Field(state.m_AdditionalValueCount, "m_AdditionalValueCount");
    }

    void Write(const statemachine::StateMachineMemory& machine)
    {
        Field(machine.m_MotionSetCount, "m_MotionSetCount");
        Values(machine.m_MotionSetAutoWeightArray, machine.m_MotionSetCount, "m_MotionSetAutoWeightArray");
        Field(machine.m_StateMemoryCount, "m_StateMemoryCount");
        // Two levels: one block holds the array of offset pointers, and each non-null entry gets a
        // block for its state. Four entries with one null give a block of four pointers and three
        // state blocks.
        Array(machine.m_StateMemoryArray, machine.m_StateMemoryCount, "m_StateMemoryArray",
              [this](const OffsetPtr<statemachine::StateMemory>& state) {
                  Pointer(state, "data", [this](const statemachine::StateMemory& memory) {
                      Field(memory.m_PreviousTime, "m_PreviousTime");
                      Field(memory.m_Duration, "m_Duration");
                  });
              });
        Pointer(machine.m_ValuesConstant, "m_ValuesConstant", [this](const ValueArrayConstant& c) { Write(c); });
        Field(machine.m_CurrentStateIndex, "m_CurrentStateIndex");
        Field(machine.m_NextStateIndex, "m_NextStateIndex");
        Field(machine.m_TransitionId, "m_TransitionId");
        Field(machine.m_TransitionTime, "m_TransitionTime");
        Field(machine.m_TransitionDuration, "m_TransitionDuration");
        Field(machine.m_TransitionOffset, "m_TransitionOffset");
        Field(machine.m_InInterruptedTransition, "m_InInterruptedTransition");
        Field(machine.m_InTransition, "m_InTransition");
    }

    // m_HumanLayerCount sizes the blending states, the layer weights and the layer masks alike, so
    // these three arrays must all have one entry per layer.
    void Write(const ControllerMemory& memory)
    {
        Field(memory.m_StateMachineCount, "m_StateMachineCount");
        Array(memory.m_StateMachineMemory, memory.m_StateMachineCount, "m_StateMachineMemory",
              [this](const OffsetPtr<statemachine::StateMachineMemory>& machine) {
                  Pointer(machine, "data", [this](const statemachine::StateMachineMemory& m) { Write(m); });
              });
        Field(memory.m_HumanLayerCount, "m_HumanLayerCount");
        // The blending states lie side by side in a single block rather than behind pointers of
        // their own; only what each state points to gets further blocks.
        Array(memory.m_InteruptedTransitionsBlendingStateArray, memory.m_HumanLayerCount, "m_InteruptedTransitionsBlendingStateArray",
              [this](const BlendingState& state) { Write(state); });
        Values(memory.m_LayerWeights, memory.m_HumanLayerCount, "m_LayerWeights");
        // A null mask entry has a meaning of its own, that the layer keeps every node, and it
        // stays null in the blob.
        Array(memory.m_LayerSkeletonMask, memory.m_HumanLayerCount, "m_LayerSkeletonMask",
              [this](const OffsetPtr<skeleton::SkeletonMask>& mask) {
                  Pointer(mask, "data", [this](const skeleton::SkeletonMask& m) { Write(m); });
              });
        Field(memory.m_AdditionalCount, "m_AdditionalCount");
        Values(memory.m_IsAdditionalArray, memory.m_AdditionalCount, "m_IsAdditionalArray");
        Pointer(memory.m_Values, "m_Values", [this](const ValueArray& values) { Write(values); });
    }

    // The whole controller tree is written inside the first call, before the root's own frames and
    // pivot.
    void Write(const AvatarMemory& memory)
    {
        Pointer(memory.m_ControllerMemory, "m_ControllerMemory", [this](const ControllerMemory& m) { Write(m); });
        Field(memory.m_AvatarX, "m_AvatarX");
        Field(memory.m_LeftFootX, "m_LeftFootX");
        Field(memory.m_RightFootX, "m_RightFootX");
        Field(memory.m_Pivot, "m_Pivot");
        Field(memory.m_PivotWeight, "m_PivotWeight");
        Field(memory.m_FirstEval, "m_FirstEval");
    }

private:
    // Held by reference, so the writer must outlive this object.
    BlobWriter& m_Writer;
};
} // namespace

// Nothing points to the root, so its block is begun directly instead of through Pointer. It stays
// open for the whole walk, and every other block is nested within it.
void TransferAvatarMemory(BlobWriter& writer, const AvatarMemory& memory)
{
    HostTree tree(writer);
    writer.LogFieldName("Base");
    writer.BeginHostBlock(&memory, sizeof(AvatarMemory), alignof(AvatarMemory));
    tree.Write(memory);
    writer.EndHostBlock();
}
} // namespace animation
} // namespace vorrant
