// The per-animator records of the animator runtime: the memory tree, input, output, workspaces,
// leaf tables and leaf records, made and freed in the animator's order on an allocator that records
// every block, their sizes from the constants and their initial values. Constants are made directly
// in a chained allocator.

#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Fills a blob array in place: the count, then a 16-aligned copy of the values, then the pointer
// to it. The array must already sit in its final record, because an OffsetPtr holds a distance
// from its own address. The returned pointer lets a caller change elements afterwards.
template<class T>
T* Array(memory::Allocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
{
    array.m_Count = UInt32(values.size());
    T* elements = CreateBlobArray<T>(allocator, values.size(), 16);
    for (size_t i = 0; i < values.size(); ++i)
        elements[i] = values[i];
    array.m_Data.Set(elements);
    return elements;
}

// The same for arrays of pointers. Each slot is set after the slot array has its address, since
// the stored distance is measured from the slot itself. Building the slots elsewhere and copying
// their bytes over would leave them pointing at the wrong place.
template<class T>
void Pointers(memory::Allocator& allocator, BlobArray<OffsetPtr<T>>& array, const std::vector<T*>& targets)
{
    array.m_Count = UInt32(targets.size());
    OffsetPtr<T>* pointers = CreateBlobArray<OffsetPtr<T>>(allocator, targets.size(), 4);
    for (size_t i = 0; i < targets.size(); ++i)
        pointers[i].Set(targets[i]);
    array.m_Data.Set(pointers);
}

// Records every block: its size and alignment as announced and as asked; frees of blocks it did not
// make (a constant) or made twice are counted.
class RecordingAllocator final : public memory::Allocator
{
public:
    // An allocation has to follow a RecordAllocation call with the same size and alignment. Only
    // the latest announcement is remembered, so nothing else may be announced between the two
    // calls.
    void* Allocate(size_t size, size_t alignment) override
    {
        EXPECT_EQ(size, m_AnnouncedSize) << "allocation not announced";
        EXPECT_EQ(alignment, m_AnnouncedAlignment);
        // Blocks are aligned to at least 16 whatever was asked: a request for 1, 4 or 8 also lands
        // on a 16-byte boundary. The address therefore says nothing about the request, which is
        // why the tests read m_Alignment instead.
        void* block = ::operator new(size, std::align_val_t(std::max<size_t>(alignment, 16)));
        m_Live[block] = size;
        // Entries stay after a free. When the heap hands out the same address again the entry is
        // overwritten, so a lookup gives the request of the newest block there.
        m_Alignment[block] = alignment;
        m_Bytes += size;
        ++m_Blocks;
        return block;
    }
    // An address that is not a live block is counted and otherwise left alone, so a wrong free
    // shows up as a failed count and not as heap damage. Null is never a key of the map and would
    // be counted too.
    void Deallocate(void* address) override
    {
        auto found = m_Live.find(address);
        if (found == m_Live.end())
        {
            ++m_ForeignFrees;
            return;
        }
        // The size is read from the entry before the erase, which invalidates the iterator.
        m_Bytes -= found->second;
        m_Live.erase(found);
        ::operator delete(address, std::align_val_t(16));
    }
    // First half of the pair that Allocate checks. The type name is compared letter for letter
    // with the literal below, so its spelling is part of what the tests expect.
    void RecordAllocation(size_t size, size_t, size_t alignment, const char* typeName, const char*, int) override
    {
        EXPECT_STREQ(typeName, "unknow");
        m_AnnouncedSize = size;
        m_AnnouncedAlignment = alignment;
    }
    // True only for the start address of a live block. A pointer to a later element of an array
    // gives false.
    bool Owns(const void* address) const { return m_Live.count(const_cast<void*>(address)) != 0; }

    // Start address and size of the blocks not yet freed. Empty means that everything made on this
    // allocator was given back.
    std::map<void*, size_t> m_Live;
    std::map<const void*, size_t> m_Alignment;  // as asked, of every block ever made
    size_t m_Bytes = 0;
    // Counts allocations and never goes down, unlike m_Bytes, which follows the live blocks.
    size_t m_Blocks = 0;
    int m_ForeignFrees = 0;
    size_t m_AnnouncedSize = 0;
    size_t m_AnnouncedAlignment = 0;
};

// Builds the constants the runtime records are sized from. What the builders return lives in the
// allocator below, so a Fixture has to outlive the records made from it: RecordSet's destructor
// still reads the controller to find its leaf counts.
struct Fixture
{
    memory::ChainedAllocator constants{1u << 16};

    skeleton::Skeleton* Skeleton(UInt32 nodes)
    {
        skeleton::Skeleton* skeleton = CreateBlobRecord<skeleton::Skeleton>(constants, 4);
        std::vector<skeleton::Node> list(nodes);
        std::vector<UInt32> ids;
        for (UInt32 i = 0; i < nodes; ++i)
        {
            // The nodes form one chain: for four nodes the parents are -1, 0, 1 and 2, with node 0
            // as the root.
            list[i].m_ParentId = SInt32(i) - 1;
            ids.push_back(1000 + i);
        }
        Array(constants, skeleton->m_Node, list);
        skeleton->m_ID.Set(nodes == 0 ? nullptr : CreateBlobArray<UInt32>(constants, nodes, 4));
        return skeleton;
    }

    // A human with a skeleton of humanNodes (none: a generic avatar's human).
    AvatarConstant* Avatar(UInt32 nodes, UInt32 humanNodes)
    {
        AvatarConstant* avatar = CreateBlobRecord<AvatarConstant>(constants, 16);
        avatar->m_Skeleton.Set(Skeleton(nodes));
        // The human record is made even for zero human nodes. What makes an avatar generic here is
        // an empty human skeleton, not a null human.
        human::Human* human = CreateBlobRecord<human::Human>(constants, 16);
        human->m_Skeleton.Set(Skeleton(humanNodes));
        avatar->m_Human.Set(human);
        return avatar;
    }

    // A 1D blend tree over `leaves` leaves (clip IDs from firstClip), or a single leaf for 1.
    animation::BlendTreeConstant* Tree(UInt32 leaves, UInt32 firstClip)
    {
        // For three leaves the node array is root, leaf 0, leaf 1, leaf 2, with child indices 1,
        // 2, 3 and thresholds 0, 1, 2. For one leaf it is that leaf alone, at index 0, with no
        // blend data.
        BlendTreeConstant* tree = CreateBlobRecord<BlendTreeConstant>(constants, 4);
        std::vector<BlendTreeNodeConstant*> nodes;
        if (leaves > 1)
        {
            BlendTreeNodeConstant* root = CreateBlobRecord<BlendTreeNodeConstant>(constants, 4);
            std::vector<UInt32> children;
            std::vector<float> thresholds;
            for (UInt32 i = 0; i < leaves; ++i)
            {
                // Child indices count from the node array's start, where the root takes place 0,
                // hence the one added.
                children.push_back(i + 1);
                thresholds.push_back(float(i));
            }
            Array(constants, root->m_ChildIndices, children);
            Blend1dDataConstant* data = CreateBlobRecord<Blend1dDataConstant>(constants, 4);
            Array(constants, data->m_ChildThresholdArray, thresholds);
            root->m_Blend1dData.Set(data);
            nodes.push_back(root);
        }
        for (UInt32 i = 0; i < leaves; ++i)
        {
            BlendTreeNodeConstant* leaf = CreateBlobRecord<BlendTreeNodeConstant>(constants, 4);
            leaf->m_ClipID = firstClip + i;
            leaf->m_Duration = 1.0f;
            nodes.push_back(leaf);
        }
        // The pointer array is sized from the list, so it is made only after the root and the
        // leaves are in it.
        Pointers(constants, tree->m_NodeArray, nodes);
        return tree;
    }

    // One state per entry, with a tree of that many leaves in each of the motion sets.
    statemachine::StateMachineConstant* Machine(const std::vector<UInt32>& stateLeaves, UInt32 motionSets = 1)
    {
        // Lays the leaves of all states out in one run. For the entries {1, 3}, state 0 starts at
        // offset 0 and state 1 at offset 1, four leaves in all. An empty list gives a machine
        // without states.
        statemachine::StateMachineConstant* machine = CreateBlobRecord<statemachine::StateMachineConstant>(constants, 4);
        std::vector<statemachine::StateConstant*> states;
        UInt32 offset = 0;
        for (UInt32 s = 0; s < stateLeaves.size(); ++s)
        {
            statemachine::StateConstant* state = CreateBlobRecord<statemachine::StateConstant>(constants, 4);
            // Each state has a single tree, and the zeros of the index array below make all its
            // motion sets use it. Clip IDs start at ten times the state number: three leaves in
            // state 1 get 10, 11 and 12. More than ten leaves in a state would run into the next
            // state's IDs.
            Pointers(constants, state->m_BlendTreeConstantArray, std::vector<BlendTreeConstant*>{Tree(stateLeaves[s], 10 * s)});
            Array(constants, state->m_BlendTreeConstantIndexArray, std::vector<SInt32>(motionSets, 0));
            statemachine::LeafInfoConstant* leaves = CreateBlobArray<statemachine::LeafInfoConstant>(constants, motionSets, 4);
            // The leaf info repeats the tree's clip IDs for each motion set. These IDs must match
            // those given to Tree above.
            for (UInt32 m = 0; m < motionSets; ++m)
            {
                std::vector<UInt32> ids;
                for (UInt32 i = 0; i < stateLeaves[s]; ++i)
                    ids.push_back(10 * s + i);
                Array(constants, leaves[m].m_IDArray, ids);
                // The motion sets of one state share an offset because they share the tree. The
                // offset moves on once per state, after this loop, so two sets of two leaves still
                // take up two places and not four.
                leaves[m].m_IndexOffset = offset;
            }
            offset += stateLeaves[s];
            state->m_LeafInfoArray.Set(leaves);
            states.push_back(state);
        }
        Pointers(constants, machine->m_StateConstantArray, states);
        machine->m_MotionSetCount = motionSets;
        return machine;
    }

    // One layer as the tests write it: {1, 0} runs machine 1 in mode 0.
    struct LayerDesc
    {
        // Index into the machine list given to Controller. Several layers may name the same
        // machine.
        UInt32 machine;
        // Mode 1 is the additive one: in InitialValues only the layer with 1 gets reference poses.
        SInt32 blendingMode;
    };

    // Parameters: one float (ID 1, default 2.5) and one bool (ID 2, default true), unless none.
    ControllerConstant* Controller(const std::vector<statemachine::StateMachineConstant*>& machines, const std::vector<LayerDesc>& layers,
                                   bool values = true)
    {
        // The machine index is stored as given and not checked against the list, so a controller
        // can be built with layers but no machines, as EmptyCountsGiveNullArrays does.
        ControllerConstant* controller = CreateBlobRecord<ControllerConstant>(constants, 4);
        Pointers(constants, controller->m_StateMachineArray, machines);
        std::vector<HumanLayerConstant*> made;
        for (const LayerDesc& desc : layers)
        {
            HumanLayerConstant* layer = CreateBlobRecord<HumanLayerConstant>(constants, 4);
            layer->m_StateMachineIndex = desc.machine;
            layer->m_LayerBlendingMode = desc.blendingMode;
            made.push_back(layer);
        }
        Pointers(constants, controller->m_HumanLayerArray, made);
        // The parameter record is made even when there are no values. It then describes nothing,
        // and the controller's pointer to it is still set.
        ValueArrayConstant* parameters = CreateBlobRecord<ValueArrayConstant>(constants, 4);
        // The last number of each entry counts within its type. The float and the bool are each
        // the first of their kind, so both have 0, while the two floats in Clip have 0 and 1.
        if (values)
            Array(constants, parameters->m_ValueArray, {ValueConstant{1, 0, kFloatType, 0}, ValueConstant{2, 0, kBoolType, 0}});
        controller->m_Values.Set(parameters);
        // The default array takes its counts from the parameter list, so the list has to be filled
        // first. Here that gives one float and one bool.
        ValueArray* defaults = CreateValueArray(parameters, constants);
        if (values)
        {
            // Written only when the parameters exist, because without them there is no element 0.
            // Neither value is the zero a cleared array would hold, so a test can tell copied
            // defaults from untouched memory.
            defaults->m_FloatValues.Get()[0] = 2.5f;
            defaults->m_BoolValues.Get()[0] = true;
        }
        controller->m_DefaultValues.Set(defaults);
        return controller;
    }

    // A clip of two dense float curves bound to IDs 1 and 7.
    ClipMuscleConstant* Clip()
    {
        // The smallest clip that still gives the leaf records something to size: a muscle record,
        // its clip and a binding of two floats.
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(constants);
        animation::Clip* clip = CreateBlobRecord<animation::Clip>(constants, 4);
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = 2;
        clip->m_DenseClip.m_SampleRate = 30.0f;
        // Two frames of two curves need four samples, so the counts above and this list have to
        // change together.
        Array(constants, clip->m_DenseClip.m_SampleArray, {0.0f, 1.0f, 2.0f, 3.0f});
        ValueArrayConstant* binding = CreateBlobRecord<ValueArrayConstant>(constants, 4);
        // ID 1 is also the controller's float parameter, while ID 7 matches none of its
        // parameters. The two entries are what the leaf memory's binding count of 2 and the leaf
        // output's float count of 2 come from.
        Array(constants, binding->m_ValueArray, {ValueConstant{1, 0, kFloatType, 0}, ValueConstant{7, 0, kFloatType, 1}});
        clip->m_Binding.Set(binding);
        muscle->m_Clip.Set(clip);
        return muscle;
    }
};

bool IsIdentity(const math::xform& x)
{
    // Exact comparison, no tolerance. A default xform has zero translation, the rotation 0, 0, 0,
    // 1 and a scale of ones, so memory that was merely cleared to zero does not pass.
    return x == math::xform();
}

// Everything one animator owns, made and freed in the animator's order.
struct RecordSet
{
    // Held by reference, so the allocator, controller and avatar must stay alive until the
    // destructor has run.
    RecordingAllocator& allocator;
    const ControllerConstant& controller;
    const AvatarConstant& avatar;
    AvatarMemory* memory = nullptr;
    AvatarInput* input = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    // Owned separately from memory, which only points to it once the constructor links them. That
    // is why the destructor frees both.
    ControllerMemory* controllerMemory = nullptr;
    LeafClipTable* clips = nullptr;
    LeafMemoryTable* leafMemories = nullptr;
    // The masks belong to this list. The layer slots of the controller memory only refer to them.
    std::vector<skeleton::SkeletonMask*> masks;

    // Makes the containers first and the leaf records last, because the leaves are stored in slots
    // of the controller workspace and of the two tables. The clip is only referred to and must
    // outlive the set.
    RecordSet(RecordingAllocator& recording, const ControllerConstant& c, const AvatarConstant& a, ClipMuscleConstant& clip)
        : allocator(recording), controller(c), avatar(a)
    {
        memory = CreateAvatarMemory(&avatar, allocator);
        input = CreateAvatarInput(&avatar, allocator);
        workspace = CreateAvatarWorkspace(avatar, allocator);
        output = CreateAvatarOutput(avatar, allocator);
        // A new avatar workspace has no controller workspace. It has to be attached here, before
        // the leaf loop goes through it.
        workspace->m_ControllerWorkspace = CreateControllerWorkspace(controller, avatar, allocator);
        clips = CreateLeafClipTable(controller, allocator);
        leafMemories = CreateLeafMemoryTable(controller, allocator);
        controllerMemory = CreateControllerMemory(controller, avatar, allocator);
        // A mask on every layer: the controller memory must not free them.
        const skeleton::SkeletonMaskElement element{0, 1.0f};
        // One mask per layer, with a single element of index 0 and weight 1. The slots of a new
        // controller memory are null until this loop sets them.
        for (UInt32 i = 0; i < controller.m_HumanLayerArray.m_Count; ++i)
        {
            masks.push_back(skeleton::CreateSkeletonMask(1, &element, allocator));
            controllerMemory->m_LayerSkeletonMask.Get()[i].Set(masks.back());
        }
        // From here the controller memory can be reached from the avatar memory, which is the root
        // that TransferAvatarMemory is given.
        memory->m_ControllerMemory.Set(controllerMemory);
        // Every leaf bound to the one clip.
        for (UInt32 layer = 0; layer < controller.m_HumanLayerArray.m_Count; ++layer)
        {
            const HumanLayerConstant& constant = *controller.m_HumanLayerArray[layer].Get();
            // The leaf count must bound every access to a layer's slots, since a layer without
            // leaves has a null array. With a count of 0 the loop never touches it.
            for (UInt32 leaf = 0; leaf < GetLayerLeafCount(controller, layer); ++leaf)
            {
                workspace->m_ControllerWorkspace->m_LeafOutputs[layer][leaf] = CreateLeafOutput(clip, allocator);
                // The layer and the avatar decide which reference poses the leaf gets. A layer
                // that is not additive gets none, so its leaf memory is smaller.
                leafMemories->m_LayerEntries[layer][leaf] = CreateLeafMemory(clip, LeafWantsReferencePose(constant, avatar),
                                                                             LeafReferenceSkeleton(constant, avatar), allocator);
                clips->m_LayerEntries[layer][leaf] = LeafClipEntry{&clip, 64};
            }
        }
    }

    // Frees from the leaves inwards. The tables and workspaces hold bare pointers to the leaf
    // records, so the records have to go while the slots can still be read.
    ~RecordSet()
    {
        // Taken from the avatar workspace up front, and freed before it further down. In the other
        // order the pointer would have to be read from a freed record.
        ControllerWorkspace* controllerWorkspace = workspace->m_ControllerWorkspace;
        for (UInt32 layer = 0; layer < controller.m_HumanLayerArray.m_Count; ++layer)
        {
            for (UInt32 leaf = 0; leaf < GetLayerLeafCount(controller, layer); ++leaf)
            {
                DestroyLeafOutput(controllerWorkspace->m_LeafOutputs[layer][leaf], allocator);
                DestroyLeafMemory(leafMemories->m_LayerEntries[layer][leaf], allocator);
            }
        }
        // The slots still hold the addresses of freed leaf records here. Destroying a table
        // releases the table only; freeing its entries again would raise m_ForeignFrees.
        DestroyLeafClipTable(clips, allocator);
        DestroyLeafMemoryTable(leafMemories, allocator);
        // Done while the layer slots of the controller memory still point at the masks. If
        // destroying the controller memory freed them too, the allocator would count a foreign
        // free for each.
        for (skeleton::SkeletonMask* mask : masks)
            skeleton::DestroySkeletonMask(mask, allocator);
        // The avatar memory goes first and leaves the controller memory behind it alone, so the
        // next call is the one that releases it.
        DestroyAvatarMemory(memory, allocator);
        DestroyControllerMemory(controllerMemory, allocator);
        DestroyAvatarInput(input, allocator);
        DestroyAvatarOutput(output, allocator);
        // The blending workspace, outputs and state workspaces go with this call; the test frees
        // none of them by itself.
        DestroyControllerWorkspace(controllerWorkspace, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
    }
};
} // namespace

TEST(VorrantRuntimeRecords, EveryRecordIsMadeAndFreedInTheAnimatorsOrder)
{
    // Three human nodes or none. This changes which poses are made, so both sets of blocks have to
    // balance.
    for (bool humanoid : {true, false})
    {
        SCOPED_TRACE(humanoid ? "humanoid" : "generic");
        Fixture fixture;
        const AvatarConstant& avatar = *fixture.Avatar(4, humanoid ? 3 : 0);
        // Layers 0 and 2 run the same machine, and machine 1 has two motion sets. Records kept per
        // layer and records kept per machine therefore differ in number, three against two.
        const ControllerConstant& controller =
            *fixture.Controller({fixture.Machine({1, 3}), fixture.Machine({2}, 2)}, {{0, 1}, {1, 0}, {0, 0}});
        ClipMuscleConstant& clip = *fixture.Clip();
        RecordingAllocator allocator;
        {
            // The inner scope ends the records' life before the totals are checked.
            RecordSet records(allocator, controller, avatar, clip);
            // A lower bound and not the exact number. It keeps the zero totals below from passing
            // on a run that allocated next to nothing.
            EXPECT_GT(allocator.m_Blocks, 50u);
            // Records holding vectors are asked 16-aligned, those holding pointers at least as their
            // own alignment (the 4 of the record tables would load them misaligned).
            EXPECT_EQ(allocator.m_Alignment[records.output], 16u);
            EXPECT_EQ(allocator.m_Alignment[records.controllerMemory->m_InteruptedTransitionsBlendingStateArray.Get()], 16u);
            EXPECT_EQ(allocator.m_Alignment[records.controllerMemory], alignof(ControllerMemory));
            EXPECT_EQ(allocator.m_Alignment[records.controllerMemory->m_StateMachineMemory.Get()], alignof(void*));
            EXPECT_EQ(allocator.m_Alignment[records.workspace->m_ControllerWorkspace], alignof(void*));
            EXPECT_EQ(allocator.m_Alignment[records.leafMemories->m_LayerEntries[0][0]], alignof(void*));
            EXPECT_EQ(allocator.m_Alignment[records.controllerMemory->m_IsAdditionalArray.Get()], 1u);
            // Layer 2 shares its machine with layer 0 but has leaf slots and leaf outputs of its
            // own.
            EXPECT_TRUE(allocator.Owns(records.workspace->m_ControllerWorkspace->m_LeafOutputs[2][0]));
        }
        EXPECT_EQ(allocator.m_Bytes, 0u);
        EXPECT_TRUE(allocator.m_Live.empty());
        // The clip, controller and avatar come from the fixture's allocator, so a destroy that
        // freed one of them through this allocator would be counted here.
        EXPECT_EQ(allocator.m_ForeignFrees, 0);
    }
}

TEST(VorrantRuntimeRecords, SizesComeFromTheConstants)
{
    Fixture fixture;
    const AvatarConstant& avatar = *fixture.Avatar(4, 3);
    // Layer 1 runs a machine without states: no leaves.
    const ControllerConstant& controller =
        *fixture.Controller({fixture.Machine({1, 3}), fixture.Machine({})}, {{0, 1}, {1, 0}});
    RecordingAllocator allocator;
    // Each maker is called directly here and no leaf records are added, so the slots can be seen
    // as they are created.
    ControllerWorkspace* workspace = CreateControllerWorkspace(controller, avatar, allocator);
    LeafClipTable* clips = CreateLeafClipTable(controller, allocator);
    LeafMemoryTable* memories = CreateLeafMemoryTable(controller, allocator);
    ControllerMemory* memory = CreateControllerMemory(controller, avatar, allocator);

    // One leaf in state 0 plus three in state 1.
    EXPECT_EQ(GetLayerLeafCount(controller, 0), 4u);
    EXPECT_EQ(GetLayerLeafCount(controller, 1), 0u);
    EXPECT_NE(workspace->m_LeafOutputs[0], nullptr);
    // The slot array is there but its entries start null. The caller fills them, as RecordSet
    // does.
    EXPECT_EQ(workspace->m_LeafOutputs[0][3], nullptr);
    // A layer without leaves gets a null array instead of an empty one, and the two tables below
    // follow the same rule.
    EXPECT_EQ(workspace->m_LeafOutputs[1], nullptr);
    EXPECT_EQ(clips->m_LayerEntries[1], nullptr);
    EXPECT_EQ(memories->m_LayerEntries[1], nullptr);
    EXPECT_EQ(clips->m_LayerEntries[0][3].m_Clip, nullptr);
    EXPECT_EQ(clips->m_LayerCount, 2u);
    EXPECT_EQ(memories->m_LayerCount, 2u);
    // A 1D tree blends two leaves at once: current and next state together four.
    EXPECT_EQ(workspace->m_BlendingWorkspace->m_Count, 4u);
    EXPECT_EQ(workspace->m_StateMachineOutput[0]->m_Current.m_MotionSetOutputArray[0].m_LeafIndexArray != nullptr, true);
    // The tree of state 1 has four nodes, the root and its three leaves, and the expected capacity
    // is 4 as well.
    EXPECT_EQ(workspace->m_StateMachineWorkspace[0]->m_StateWorkspaceArray[1]->m_BlendTreeOutputArray[0]->m_Capacity, 4u);
    EXPECT_EQ(workspace->m_StateMachineCount, 2u);
    EXPECT_EQ(workspace->m_LayerCount, 2u);
    EXPECT_NE(workspace->m_ValueScratch, nullptr);
    EXPECT_EQ(workspace->m_Values->m_FloatCount, 1u);
    const BlendingWorkspace& blending = *workspace->m_BlendingWorkspace;
    for (UInt32 k = 0; k < blending.m_Count; ++k)
    {
        // Starts null, while the skeleton poses and masks checked next are already allocated for
        // each slot.
        EXPECT_EQ(blending.m_PoseArray[k], nullptr);
        // Four is the avatar skeleton's node count. The human skeleton has three, so mixing up the
        // two would show here.
        EXPECT_EQ(blending.m_SkeletonPoseArray[k]->m_X.m_Count, 4u);
        EXPECT_NE(blending.m_SkeletonPoseMaskArray[k], nullptr);
        EXPECT_TRUE(IsIdentity(blending.m_DXArray[k]) && IsIdentity(blending.m_TargetXArray[k]));
        EXPECT_TRUE(IsIdentity(blending.m_PrevLeftFootXArray[k]) && IsIdentity(blending.m_PrevRightFootXArray[k]));
        EXPECT_EQ(blending.m_GravityWeightArray[k], 0.0f);
        EXPECT_EQ(blending.m_BlendFactorArray[k], 0.0f);
        // The additional value slots start empty as well: no constant, no values, no indices and a
        // count of 0.
        EXPECT_EQ(blending.m_AdditionalValueConstantArray[k], nullptr);
        EXPECT_EQ(blending.m_AdditionalValueArray[k], nullptr);
        EXPECT_EQ(blending.m_AdditionalValueIndexArrays[k], nullptr);
        EXPECT_EQ(blending.m_AdditionalValueCountArray[k], 0u);
    }
    // Layer 1 is the one whose machine has no states. It still has a complete blending state,
    // because these are made per layer.
    const BlendingState& state = memory->m_InteruptedTransitionsBlendingStateArray.Get()[1];
    EXPECT_EQ(state.m_SkeletonPose.Get()->m_X.m_Count, 4u);
    EXPECT_NE(state.m_SkeletonPoseMask.Get(), nullptr);
    // Two entries for the controller's two parameters, one float and one bool, counted together.
    // The value array itself keeps a count per type, so its bool count is 1.
    EXPECT_EQ(state.m_AdditionalValueCount, 2u);
    EXPECT_NE(state.m_AdditionalValueIndexArray.Get(), nullptr);
    EXPECT_EQ(state.m_AdditionalValue.Get()->m_BoolCount, 1u);
    EXPECT_EQ(memory->m_AdditionalCount, 2u);
    EXPECT_FALSE(memory->m_IsAdditionalArray.Get()[1]);
    // The machine without states has its memory, with no state memories.
    EXPECT_EQ(memory->m_StateMachineMemory.Get()[1].Get()->m_StateMemoryArray.Get(), nullptr);

    // Leaf records were never made, so the tables and the workspace can go straight away. With
    // leaves in the slots those would have to be freed first.
    DestroyControllerMemory(memory, allocator);
    DestroyLeafMemoryTable(memories, allocator);
    DestroyLeafClipTable(clips, allocator);
    DestroyControllerWorkspace(workspace, allocator);
    EXPECT_TRUE(allocator.m_Live.empty());
}

TEST(VorrantRuntimeRecords, EmptyCountsGiveNullArrays)
{
    // The blending count is twice the most leaves that one state blends at once. A single leaf
    // gives 2 and a 1D tree of three gives 4, since only two of its leaves blend. Without machines
    // it is still 2.
    const struct
    {
        const char* name;
        bool values;
        bool machines;
        // Leaves of the second state; the first always has one. Not used when the case has no
        // machines.
        UInt32 widestTree;
        UInt32 blendingCount;
    } cases[] = {
        {"no values", false, true, 1, 2},
        {"no state machines", true, false, 0, 2},
        {"single leaves", true, true, 1, 2},
        {"two of three leaves", true, true, 3, 4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        const AvatarConstant& avatar = *fixture.Avatar(2, 0);
        std::vector<statemachine::StateMachineConstant*> machines;
        if (c.machines)
            machines.push_back(fixture.Machine({1, c.widestTree}));
        // Without machines both layers still carry machine index 0, which then matches nothing in
        // the list. The leaf count expected for them is 0.
        const ControllerConstant& controller = *fixture.Controller(machines, {{0, 0}, {0, 1}}, c.values);
        EXPECT_EQ(GetBlendingCount(controller), c.blendingCount);
        RecordingAllocator allocator;
        ControllerMemory* memory = CreateControllerMemory(controller, avatar, allocator);
        ControllerWorkspace* workspace = CreateControllerWorkspace(controller, avatar, allocator);
        // Comparing the two booleans checks both directions: the pointer is null without values
        // and set with them.
        EXPECT_EQ(memory->m_IsAdditionalArray.Get() == nullptr, !c.values);
        EXPECT_EQ(memory->m_InteruptedTransitionsBlendingStateArray.Get()[0].m_AdditionalValueIndexArray.Get() == nullptr, !c.values);
        EXPECT_EQ(workspace->m_ValueScratch == nullptr, !c.values);
        EXPECT_EQ(memory->m_StateMachineMemory.Get() == nullptr, !c.machines);
        EXPECT_EQ(workspace->m_StateMachineOutput == nullptr, !c.machines);
        EXPECT_EQ(workspace->m_BlendingWorkspace->m_Count, c.blendingCount);
        // By case the totals are 2, 0, 2 and 4, the same for both layers because they run the same
        // machine.
        for (UInt32 layer = 0; layer < 2; ++layer)
            EXPECT_EQ(GetLayerLeafCount(controller, layer), c.machines ? 1 + c.widestTree : 0);
        DestroyControllerWorkspace(workspace, allocator);
        DestroyControllerMemory(memory, allocator);
        EXPECT_TRUE(allocator.m_Live.empty());
    }
}

TEST(VorrantRuntimeRecords, InitialValues)
{
    Fixture fixture;
    const ControllerConstant& controller = *fixture.Controller({fixture.Machine({1, 1})}, {{0, 1}, {0, 0}});
    // Has to happen before the controller memory is made, which takes its current state from here.
    // State 1 is used because 0 would look the same as a cleared field. The record is the
    // fixture's own, so it can be written.
    const_cast<statemachine::StateMachineConstant*>(controller.m_StateMachineArray[0].Get())->m_DefaultState = 1;
    ClipMuscleConstant& clip = *fixture.Clip();
    RecordingAllocator allocator;

    // The input and the avatar memory can both be made without an avatar.
    AvatarInput* input = CreateAvatarInput(nullptr, allocator);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetTime, 1.0f);
    EXPECT_EQ(input->m_FeetPivotActive, 1.0f);
    EXPECT_FALSE(input->m_ForceStateTime || input->m_StabilizeFeet || input->m_LayersAffectMassCenter);
    EXPECT_EQ(input->m_DeltaTime, 0.0f);

    AvatarMemory* memory = CreateAvatarMemory(nullptr, allocator);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_TRUE(IsIdentity(memory->m_AvatarX) && IsIdentity(memory->m_LeftFootX) && IsIdentity(memory->m_RightFootX));
    EXPECT_EQ(memory->m_Pivot, math::float4());
    // The link to the controller memory is left for the caller to set.
    EXPECT_EQ(memory->m_ControllerMemory.Get(), nullptr);

    for (bool humanoid : {true, false})
    {
        SCOPED_TRACE(humanoid ? "humanoid" : "generic");
        const AvatarConstant& avatar = *fixture.Avatar(3, humanoid ? 2 : 0);
        ControllerMemory* controllerMemory = CreateControllerMemory(controller, avatar, allocator);
        const statemachine::StateMachineMemory& machine = *controllerMemory->m_StateMachineMemory.Get()[0].Get();
        EXPECT_EQ(machine.m_CurrentStateIndex, 1u);
        EXPECT_FALSE(machine.m_InTransition);
        for (UInt32 layer = 0; layer < 2; ++layer)
        {
            EXPECT_EQ(controllerMemory->m_LayerWeights.Get()[layer], 0.0f);
            // No mask until the owner sets one, since the controller memory does not make or free
            // masks.
            EXPECT_EQ(controllerMemory->m_LayerSkeletonMask.Get()[layer].Get(), nullptr);
            const BlendingState& state = controllerMemory->m_InteruptedTransitionsBlendingStateArray.Get()[layer];
            EXPECT_TRUE(IsIdentity(state.m_Pose.Get()->m_RootX));
            EXPECT_TRUE(IsIdentity(state.m_DX) && IsIdentity(state.m_TargetX));
            // Null although the additional values themselves are allocated. The constant is only
            // referred to, and whoever uses the state sets it.
            EXPECT_EQ(state.m_AdditionalValueConstant.Get(), nullptr);
        }
        // The current values start as a copy of the controller's defaults, 2.5 and true, and not
        // as zeros.
        EXPECT_EQ(controllerMemory->m_Values.Get()->m_FloatValues.Get()[0], 2.5f);
        EXPECT_TRUE(controllerMemory->m_Values.Get()->m_BoolValues.Get()[0]);

        AvatarWorkspace* workspace = CreateAvatarWorkspace(avatar, allocator);
        // The human poses exist only when the human skeleton has nodes. Code that uses this
        // workspace has to expect null for a generic avatar.
        EXPECT_EQ(workspace->m_HumanSkeletonPose0 != nullptr, humanoid);
        EXPECT_EQ(workspace->m_HumanSkeletonPose2 != nullptr, humanoid);
        // Sized by the avatar skeleton's three nodes, whether or not there is a human.
        EXPECT_EQ(workspace->m_AvatarSkeletonPose1->m_X.m_Count, 3u);
        EXPECT_NE(workspace->m_NodeFlags, nullptr);
        EXPECT_TRUE(IsIdentity(workspace->m_PredictedAvatarX));
        EXPECT_EQ(workspace->m_ControllerWorkspace, nullptr);
        EXPECT_FALSE(workspace->m_IKRequested);

        AvatarOutput* output = CreateAvatarOutput(avatar, allocator);
        EXPECT_EQ(output->m_SkeletonPose->m_X.m_Count, 3u);
        // The last of the three nodes, so the whole array has to be set to identity and not just
        // its first element.
        EXPECT_TRUE(IsIdentity(output->m_SkeletonPose->m_X[2]));
        EXPECT_TRUE(IsIdentity(output->m_DX) && IsIdentity(output->m_TargetX));
        EXPECT_EQ(output->m_GravityWeight, 0.0f);

        // Reference poses only on additive layers, the human one only on a human avatar.
        for (UInt32 layer = 0; layer < 2; ++layer)
        {
            const HumanLayerConstant& constant = *controller.m_HumanLayerArray[layer].Get();
            // Layer 0 is additive and layer 1 is not. The additive layer gets both reference poses
            // on the humanoid avatar and only the skeleton one on the generic avatar; the other
            // layer gets neither.
            LeafMemory* leaf = CreateLeafMemory(clip, LeafWantsReferencePose(constant, avatar), LeafReferenceSkeleton(constant, avatar), allocator);
            EXPECT_EQ(leaf->m_ReferencePose != nullptr, layer == 0 && humanoid);
            EXPECT_EQ(leaf->m_ReferenceSkeletonPose != nullptr, layer == 0);
            EXPECT_EQ(leaf->m_ClipMemory->m_GenericBindingCount, 2u);
            DestroyLeafMemory(leaf, allocator);
        }
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyControllerMemory(controllerMemory, allocator);
    }

    // Depends on the clip alone, so one check outside the avatar loop is enough.
    LeafOutput* leaf = CreateLeafOutput(clip, allocator);
    EXPECT_EQ(leaf->m_ClipOutput->m_Values->m_FloatCount, 2u);
    EXPECT_TRUE(IsIdentity(leaf->m_X0) && IsIdentity(leaf->m_X3) && IsIdentity(leaf->m_X6));
    EXPECT_EQ(leaf->m_NormalizedTime, 0.0f);
    EXPECT_TRUE(IsIdentity(leaf->m_Pose.m_GoalArray[3].m_X));
    DestroyLeafOutput(leaf, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarInput(input, allocator);
    EXPECT_TRUE(allocator.m_Live.empty());
    // Read before the null calls below, because this allocator would count a null address passed
    // to Deallocate as a foreign free.
    EXPECT_EQ(allocator.m_ForeignFrees, 0);

    // Destroys accept null.
    DestroyAvatarMemory(nullptr, allocator);
    DestroyControllerMemory(nullptr, allocator);
    DestroyAvatarWorkspace(nullptr, allocator);
    DestroyControllerWorkspace(nullptr, allocator);
    // Called directly only here. Elsewhere the blending workspace is freed as part of the
    // controller workspace.
    DestroyBlendingWorkspace(nullptr, allocator);
    DestroyLeafClipTable(nullptr, allocator);
    DestroyLeafMemoryTable(nullptr, allocator);
    DestroyLeafMemory(nullptr, allocator);
    DestroyLeafOutput(nullptr, allocator);
    DestroyAvatarOutput(nullptr, allocator);
    DestroyAvatarInput(nullptr, allocator);
}

namespace
{
// Whether the address lies in [begin, begin + size).
struct Range
{
    // The first byte of the copied blob. The tests use a Range to show that a restored pointer
    // leads into the copy and not back to the live tree.
    const char* begin;
    size_t size;
    bool Holds(const void* address) const
    {
        const char* at = static_cast<const char*>(address);
        // The end is excluded. Only the one address is tested, so callers pass the start of a
        // record or array.
        return at >= begin && at < begin + size;
    }
};

// Compares count elements byte by byte, which suits types without padding; floats must match bit
// for bit. Two null pointers count as equal and skip the range check.
template<class T>
void ExpectValues(const T* live, const T* copy, UInt32 count, const Range& range)
{
    // A failed ASSERT leaves only this helper. The calling function goes on and reports its
    // remaining differences.
    ASSERT_EQ(live == nullptr, copy == nullptr);
    if (live == nullptr)
        return;
    EXPECT_TRUE(range.Holds(copy));
    EXPECT_EQ(std::memcmp(live, copy, sizeof(T) * count), 0);
}

// Field by field: a goal's record has padding that the blob leaves zero.
void ExpectSame(const human::HumanPose* live, const human::HumanPose* copy, const Range& range)
{
    ASSERT_EQ(live == nullptr, copy == nullptr);
    if (live == nullptr)
        return;
    EXPECT_TRUE(range.Holds(copy));
    EXPECT_EQ(copy->m_RootX, live->m_RootX);
    EXPECT_EQ(copy->m_LookAtPosition, live->m_LookAtPosition);
    EXPECT_EQ(copy->m_LookAtWeight, live->m_LookAtWeight);
    for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
    {
        EXPECT_EQ(copy->m_GoalArray[g].m_X, live->m_GoalArray[g].m_X);
        EXPECT_EQ(copy->m_GoalArray[g].m_WeightT, live->m_GoalArray[g].m_WeightT);
        EXPECT_EQ(copy->m_GoalArray[g].m_WeightR, live->m_GoalArray[g].m_WeightR);
    }
    // Member pointers run the same checks on both hands, so a field added to the hand pose needs
    // one new line here and not two.
    for (const auto hand : {&human::HumanPose::m_LeftHandPose, &human::HumanPose::m_RightHandPose})
    {
        const human::HandPose& a = live->*hand;
        const human::HandPose& b = copy->*hand;
        EXPECT_EQ(b.m_GrabX, a.m_GrabX);
        // The size is that of the whole array, so every degree of freedom of the hand is compared.
        EXPECT_EQ(std::memcmp(&b.m_DoFArray, &a.m_DoFArray, sizeof a.m_DoFArray), 0);
        EXPECT_EQ(b.m_Override, a.m_Override);
        EXPECT_EQ(b.m_CloseOpen, a.m_CloseOpen);
        EXPECT_EQ(b.m_InOut, a.m_InOut);
        EXPECT_EQ(b.m_Grab, a.m_Grab);
    }
    EXPECT_EQ(std::memcmp(&copy->m_DoFArray, &live->m_DoFArray, sizeof live->m_DoFArray), 0);
}

void ExpectSame(const ValueArray* live, const ValueArray* copy, const Range& range)
{
    ASSERT_EQ(live == nullptr, copy == nullptr);
    if (live == nullptr)
        return;
    EXPECT_TRUE(range.Holds(copy));
    EXPECT_EQ(copy->m_BoolCount, live->m_BoolCount);
    EXPECT_EQ(copy->m_IntCount, live->m_IntCount);
    EXPECT_EQ(copy->m_FloatCount, live->m_FloatCount);
    EXPECT_EQ(copy->m_VectorCount, live->m_VectorCount);
    // The lengths come from the live record. The counts above are compared with EXPECT, which does
    // not stop the function.
    ExpectValues(live->m_BoolValues.Get(), copy->m_BoolValues.Get(), live->m_BoolCount, range);
    ExpectValues(live->m_IntValues.Get(), copy->m_IntValues.Get(), live->m_IntCount, range);
    ExpectValues(live->m_FloatValues.Get(), copy->m_FloatValues.Get(), live->m_FloatCount, range);
    ExpectValues(live->m_VectorValues.Get(), copy->m_VectorValues.Get(), live->m_VectorCount, range);
}

void ExpectSame(const ValueArrayConstant* live, const ValueArrayConstant* copy, const Range& range)
{
    ASSERT_EQ(live == nullptr, copy == nullptr);
    if (live == nullptr)
        return;
    // The live pointer may lead to a constant of the controller, outside the memory tree. The
    // writer has to bring that record into the blob, so the copy's pointer must land inside the
    // range.
    EXPECT_TRUE(range.Holds(copy));
    // Must be fatal, since the count is the length used to read both arrays on the next line.
    ASSERT_EQ(copy->m_ValueArray.m_Count, live->m_ValueArray.m_Count);
    ExpectValues(live->m_ValueArray.Get(), copy->m_ValueArray.Get(), live->m_ValueArray.m_Count, range);
}

// Walks the live tree and its copy side by side. Counts are asserted before they serve as loop
// bounds, because the same index is used on both sides and a shorter copy would be read past its
// end.
void ExpectSameTree(const AvatarMemory& live, const AvatarMemory& copy, const Range& range)
{
    EXPECT_EQ(copy.m_AvatarX, live.m_AvatarX);
    EXPECT_EQ(copy.m_LeftFootX, live.m_LeftFootX);
    EXPECT_EQ(copy.m_RightFootX, live.m_RightFootX);
    EXPECT_EQ(copy.m_Pivot, live.m_Pivot);
    EXPECT_EQ(copy.m_PivotWeight, live.m_PivotWeight);
    EXPECT_EQ(copy.m_FirstEval, live.m_FirstEval);
    const ControllerMemory& a = *live.m_ControllerMemory.Get();
    const ControllerMemory* bp = copy.m_ControllerMemory.Get();
    // Checked before the pointer is followed, so a wrong offset ends the walk here and does not
    // read stray memory. The state machine memories below get the same treatment.
    ASSERT_TRUE(range.Holds(bp));
    const ControllerMemory& b = *bp;
    ASSERT_EQ(b.m_StateMachineCount, a.m_StateMachineCount);
    ASSERT_EQ(b.m_HumanLayerCount, a.m_HumanLayerCount);
    ASSERT_EQ(b.m_AdditionalCount, a.m_AdditionalCount);
    for (UInt32 j = 0; j < a.m_StateMachineCount; ++j)
    {
        const statemachine::StateMachineMemory& x = *a.m_StateMachineMemory.Get()[j].Get();
        const statemachine::StateMachineMemory* yp = b.m_StateMachineMemory.Get()[j].Get();
        ASSERT_TRUE(range.Holds(yp));
        const statemachine::StateMachineMemory& y = *yp;
        EXPECT_EQ(y.m_CurrentStateIndex, x.m_CurrentStateIndex);
        EXPECT_EQ(y.m_NextStateIndex, x.m_NextStateIndex);
        EXPECT_EQ(y.m_TransitionId, x.m_TransitionId);
        EXPECT_EQ(y.m_TransitionTime, x.m_TransitionTime);
        EXPECT_EQ(y.m_TransitionDuration, x.m_TransitionDuration);
        EXPECT_EQ(y.m_TransitionOffset, x.m_TransitionOffset);
        EXPECT_EQ(y.m_InInterruptedTransition, x.m_InInterruptedTransition);
        EXPECT_EQ(y.m_InTransition, x.m_InTransition);
        ASSERT_EQ(y.m_MotionSetCount, x.m_MotionSetCount);
        ExpectValues(x.m_MotionSetAutoWeightArray.Get(), y.m_MotionSetAutoWeightArray.Get(), x.m_MotionSetCount, range);
        ASSERT_EQ(y.m_StateMemoryCount, x.m_StateMemoryCount);
        // A state memory has no inner pointers to follow, so each one is compared as a single
        // plain record.
        for (UInt32 s = 0; s < x.m_StateMemoryCount; ++s)
            ExpectValues(x.m_StateMemoryArray.Get()[s].Get(), y.m_StateMemoryArray.Get()[s].Get(), 1, range);
        ExpectSame(x.m_ValuesConstant.Get(), y.m_ValuesConstant.Get(), range);
    }
    ExpectValues(a.m_LayerWeights.Get(), b.m_LayerWeights.Get(), a.m_HumanLayerCount, range);
    ExpectValues(a.m_IsAdditionalArray.Get(), b.m_IsAdditionalArray.Get(), a.m_AdditionalCount, range);
    ExpectSame(a.m_Values.Get(), b.m_Values.Get(), range);
    for (UInt32 i = 0; i < a.m_HumanLayerCount; ++i)
    {
        // The layer masks are not owned by the tree, yet their contents are written with it. A
        // null slot has to stay null.
        const skeleton::SkeletonMask* mask = a.m_LayerSkeletonMask.Get()[i].Get();
        const skeleton::SkeletonMask* copied = b.m_LayerSkeletonMask.Get()[i].Get();
        ASSERT_EQ(mask == nullptr, copied == nullptr);
        if (mask != nullptr)
        {
            ASSERT_EQ(copied->m_Data.m_Count, mask->m_Data.m_Count);
            ExpectValues(mask->m_Data.Get(), copied->m_Data.Get(), mask->m_Data.m_Count, range);
        }
        const BlendingState& x = a.m_InteruptedTransitionsBlendingStateArray.Get()[i];
        const BlendingState& y = b.m_InteruptedTransitionsBlendingStateArray.Get()[i];
        EXPECT_TRUE(range.Holds(&y));
        ExpectSame(x.m_Pose.Get(), y.m_Pose.Get(), range);
        const skeleton::SkeletonPose* pose = x.m_SkeletonPose.Get();
        ASSERT_EQ(y.m_SkeletonPose.Get()->m_X.m_Count, pose->m_X.m_Count);
        ExpectValues(pose->m_X.Get(), y.m_SkeletonPose.Get()->m_X.Get(), pose->m_X.m_Count, range);
        // The mask has no count of its own. Its length is the number of xforms in the skeleton
        // pose beside it.
        ExpectValues(x.m_SkeletonPoseMask.Get(), y.m_SkeletonPoseMask.Get(), pose->m_X.m_Count, range);
        EXPECT_EQ(y.m_DX, x.m_DX);
        EXPECT_EQ(y.m_TargetX, x.m_TargetX);
        EXPECT_EQ(y.m_PrevLeftFootX, x.m_PrevLeftFootX);
        EXPECT_EQ(y.m_PrevRightFootX, x.m_PrevRightFootX);
        EXPECT_EQ(y.m_GravityWeight, x.m_GravityWeight);
        EXPECT_EQ(y.m_BlendFactor, x.m_BlendFactor);
        ExpectSame(x.m_AdditionalValueConstant.Get(), y.m_AdditionalValueConstant.Get(), range);
        ExpectSame(x.m_AdditionalValue.Get(), y.m_AdditionalValue.Get(), range);
        ASSERT_EQ(y.m_AdditionalValueCount, x.m_AdditionalValueCount);
        ExpectValues(x.m_AdditionalValueIndexArray.Get(), y.m_AdditionalValueIndexArray.Get(), x.m_AdditionalValueCount, range);
    }
}
} // namespace

TEST(VorrantRuntimeRecords, TheMemoryTreeIsOneRelocatableBlob)
{
    Fixture fixture;
    const AvatarConstant& avatar = *fixture.Avatar(3, 2);
    // The second machine has two motion sets, so its weight array holds two entries while the
    // first machine's holds one.
    const ControllerConstant& controller =
        *fixture.Controller({fixture.Machine({1, 3}), fixture.Machine({2}, 2)}, {{0, 1}, {1, 0}});
    ClipMuscleConstant& clip = *fixture.Clip();
    RecordingAllocator allocator;
    // Held by pointer so that the live tree can be freed halfway through the test.
    auto records = std::make_unique<RecordSet>(allocator, controller, avatar, clip);

    // Distinct values everywhere, and the value constants referred to.
    AvatarMemory& memory = *records->memory;
    ControllerMemory& tree = *records->controllerMemory;
    memory.m_AvatarX.t = math::float4(1, 2, 3, 0);
    memory.m_Pivot = math::float4(4, 5, 6, 7);
    memory.m_PivotWeight = 0.25f;
    memory.m_FirstEval = false;
    tree.m_LayerWeights.Get()[1] = 0.75f;
    tree.m_IsAdditionalArray.Get()[1] = true;
    tree.m_Values.Get()->m_FloatValues.Get()[0] = 9.5f;
    for (UInt32 j = 0; j < tree.m_StateMachineCount; ++j)
    {
        statemachine::StateMachineMemory& machine = *tree.m_StateMachineMemory.Get()[j].Get();
        // Points from the tree into the fixture's constants. The writer follows it like any other
        // pointer, so the blob ends up with its own copy.
        machine.m_ValuesConstant.Set(controller.m_Values.Get());
        machine.m_InTransition = true;
        machine.m_TransitionTime = 0.5f + float(j);
        machine.m_NextStateIndex = j;
        machine.m_MotionSetAutoWeightArray.Get()[0] = 0.125f * float(j + 1);
        // Gives 3.5 for machine 0 and 4.5 for machine 1; the second is looked up again after the
        // live tree is gone.
        machine.m_StateMemoryArray.Get()[0].Get()->m_PreviousTime = 3.5f + float(j);
    }
    for (UInt32 i = 0; i < tree.m_HumanLayerCount; ++i)
    {
        BlendingState& state = tree.m_InteruptedTransitionsBlendingStateArray.Get()[i];
        state.m_Pose.Get()->m_DoFArray[7] = 0.5f + float(i);
        state.m_Pose.Get()->m_GoalArray[2].m_WeightR = 0.3f;
        state.m_SkeletonPose.Get()->m_X[2].t.x = 8.0f + float(i);
        // Each word differs by node and by layer, so a swapped or repeated element would be
        // noticed. Layer 1, node 2 gets the base value plus 12.
        for (UInt32 n = 0; n < 3; ++n)
            state.m_SkeletonPoseMask.Get()[n] = 0x1000000u + n + 10 * i;
        state.m_DX.q = math::float4(0, 1, 0, 0);
        state.m_GravityWeight = 0.6f;
        state.m_AdditionalValueConstant.Set(controller.m_Values.Get());
        state.m_AdditionalValueIndexArray.Get()[0] = -1;
        state.m_AdditionalValueIndexArray.Get()[1] = SInt32(i);
        state.m_AdditionalValue.Get()->m_BoolValues.Get()[0] = true;
    }

    std::vector<UInt8> blob;
    std::vector<const char*> names;
    {
        // The host layout is required because the bytes are read below through the program's own
        // structs. The writer's scope ends before the blob is used.
        BlobWriter writer(blob, BlobWriter::HostLayout());
        writer.SetFieldNameLog(&names);
        TransferAvatarMemory(writer, memory);
    }
    // The copy is read as an AvatarMemory from its first byte, so the blob has to hold at least
    // that record.
    ASSERT_GE(blob.size(), sizeof(AvatarMemory));
    std::unique_ptr<char[]> storage(new char[blob.size() + 16]);
    // Rounds the start up to a multiple of 16, which the records with vectors need. An address
    // ending in 8 moves up by 8, and the largest move is 15, which the 16 spare bytes cover.
    char* copy = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage.get()) + 15) & ~uintptr_t(15));
    std::memcpy(copy, blob.data(), blob.size());
    const Range range{copy, blob.size()};
    // Swapping with an empty vector releases the blob's memory. From here the data exists only at
    // its new address, so the pointers in it have to work without being adjusted.
    std::vector<UInt8>().swap(blob);
    const AvatarMemory& restored = *reinterpret_cast<const AvatarMemory*>(copy);
    ExpectSameTree(memory, restored, range);

    // The copy stands alone: the live tree changed, then freed, leaves it as written.
    tree.m_LayerWeights.Get()[1] = 0.0f;
    // Frees the live tree, so the references memory and tree must not be used after this line.
    records.reset();
    EXPECT_TRUE(allocator.m_Live.empty());
    const ControllerMemory& copied = *restored.m_ControllerMemory.Get();
    EXPECT_EQ(copied.m_LayerWeights.Get()[1], 0.75f);
    EXPECT_EQ(copied.m_StateMachineMemory.Get()[1].Get()->m_StateMemoryArray.Get()[0].Get()->m_PreviousTime, 4.5f);
    EXPECT_EQ(copied.m_InteruptedTransitionsBlendingStateArray.Get()[1].m_SkeletonPoseMask.Get()[2], 0x1000000u + 12);
    // The second parameter is the bool with ID 2. The constant was outside the tree, so finding it
    // here shows that it was written along.
    EXPECT_EQ(copied.m_InteruptedTransitionsBlendingStateArray.Get()[0].m_AdditionalValueConstant.Get()->m_ValueArray[1].m_ID, 2u);
    // The weight that RecordSet gave each mask. The mask itself was freed by the reset.
    EXPECT_EQ(copied.m_LayerSkeletonMask.Get()[0].Get()->m_Data[0].m_Weight, 1.0f);

    // The field names, in the order of the records' tables.
    ASSERT_GE(names.size(), 5u);
    // Names are logged in the order of writing, and a pointer's target follows the pointer at
    // once. The controller memory's first field therefore comes before the root's remaining
    // fields, and the root's last field closes the list.
    EXPECT_STREQ(names[0], "Base");
    EXPECT_STREQ(names[1], "m_ControllerMemory");
    EXPECT_STREQ(names[2], "data");
    EXPECT_STREQ(names[3], "m_StateMachineCount");
    EXPECT_STREQ(names.back(), "m_FirstEval");
    // Checks only that each name occurs somewhere. Order and repetition are not checked, and a
    // name missing from this list goes unnoticed.
    const char* expected[] = {"m_AvatarX", "m_LeftFootX", "m_RightFootX", "m_Pivot", "m_PivotWeight", "m_HumanLayerCount",
                              "m_InteruptedTransitionsBlendingStateArray", "m_LayerWeights", "m_LayerSkeletonMask", "m_AdditionalCount",
                              "m_IsAdditionalArray", "m_Values", "m_BoolCount", "m_BoolValues", "m_IntCount", "m_IntValues",
                              "m_FloatCount", "m_FloatValues", "m_VectorCount", "m_VectorValues", "m_Count", "m_Data", "m_Index",
                              "m_Weight", "m_Pose", "m_SkeletonPose", "m_SkeletonPoseMask", "m_DX", "m_TargetX", "m_PrevLeftFootX",
                              "m_PrevRightFootX", "m_GravityWeight", "m_BlendFactor", "m_AdditionalValueConstant", "m_AdditionalValue",
                              "m_AdditionalValueIndexArray", "m_AdditionalValueCount", "m_ValueArray", "m_ID", "m_TypeID", "m_Type",
                              "m_RootX", "m_LookAtPosition", "m_LookAtWeight", "m_GoalArray", "m_X", "m_WeightT", "m_WeightR",
                              "m_LeftHandPose", "m_RightHandPose", "m_GrabX", "m_DoFArray", "m_Override", "m_CloseOpen", "m_InOut",
                              "m_Grab", "m_MotionSetCount", "m_MotionSetAutoWeightArray", "m_StateMemoryCount", "m_StateMemoryArray",
                              "m_ValuesConstant", "m_CurrentStateIndex", "m_NextStateIndex", "m_TransitionId", "m_TransitionTime",
                              "m_TransitionDuration", "m_TransitionOffset", "m_InInterruptedTransition", "m_InTransition",
                              "m_PreviousTime", "m_Duration"};
    for (const char* name : expected)
        EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const char* n) { return std::strcmp(n, name) == 0; })) << name;
}

namespace
{
// A record with both offset-pointer forms: to an array of flag words counted by a field, and to a
// pose.
struct PoseHolder
{
    // Serves as a field of the record and as the length of m_Flags, so it must be set before the
    // transfer.
    UInt32 m_Count = 0;
    OffsetPtr<UInt32> m_Flags;
    OffsetPtr<skeleton::SkeletonPose> m_Pose;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This one call writes the count and then the pointer, which is why the count has no
        // transfer of its own. The order of the calls is the order of the bytes checked in the
        // test below.
        TransferBlobArray(transfer, m_Count, m_Flags, "m_Flags");
        transfer.Transfer(m_Pose, "m_Pose");
    }
};

// Reads four bytes at any offset, through memcpy because the offset need not be aligned. With
// swapped set the bytes are reversed, 0x01020304 becoming 0x04030201, so that expected values can
// be written in host order.
UInt32 Word(const std::vector<UInt8>& blob, size_t at, bool swapped)
{
    UInt32 value;
    std::memcpy(&value, blob.data() + at, 4);
    return swapped ? (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24) : value;
}
} // namespace

TEST(VorrantRuntimeRecords, ValueRecordsOnTheTargetLayoutWriter)
{
    Fixture fixture;
    skeleton::Skeleton& skeleton = *fixture.Skeleton(2);
    RecordingAllocator allocator;
    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(skeleton, allocator);
    pose->m_X[1].t = math::float4(1, 2, 3, 0);
    UInt32 flags[3] = {7, 8, 9};
    PoseHolder holder;
    holder.m_Count = 3;
    // The pointers store distances from fields of holder to the local array and to the pose.
    // Holder must not be copied elsewhere as raw bytes after this.
    holder.m_Flags.Set(flags);
    holder.m_Pose.Set(pose);

    // Covers both pointer widths, 4 and 8 bytes, and both byte orders. The byte-swapped case uses
    // 4-byte pointers, so reading one word always gives the whole offset or its low half.
    const struct
    {
        int platform;
        bool swap;
        size_t pointer;  // bytes of one pointer field
    } cases[] = {{-2, false, 8}, {0, false, 4}, {24, false, 8}, {0, true, 4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "platform " << c.platform << (c.swap ? " swapped" : ""));
        // An xform alone: 48 bytes, t, q, s.
        std::vector<UInt8> single;
        {
            BlobWriter writer(single, c.swap ? UInt32(TransferFlagSwapEndian) : 0u, c.platform);
            math::xform x;
            x.t.y = 2.0f;
            writer.Transfer(x, "Base");
        }
        // Twelve floats of four bytes, four each for t, q and s.
        ASSERT_EQ(single.size(), 48u);
        const float two = 2.0f;
        UInt32 twoBits;
        // The blob is compared word by word, so the expected float is turned into its bit pattern
        // first.
        std::memcpy(&twoBits, &two, 4);
        EXPECT_EQ(Word(single, 4, c.swap), twoBits);

        // Count, flag pointer, pose pointer; the flags; the pose (count and xform pointer, 16 bytes);
        // its xforms, 16-aligned.
        std::vector<UInt8> blob;
        {
            BlobWriter writer(blob, c.swap ? UInt32(TransferFlagSwapEndian) : 0u, c.platform);
            writer.Transfer(holder, "Base");
        }
        // 12 bytes with small pointers and 20 with large ones. An 8-byte pointer follows the
        // 4-byte count directly, without padding between them.
        const size_t holderSize = 4 + 2 * c.pointer;
        const size_t flagsAt = holderSize;
        // The flags end at 24 or at 32, and rounding up to 16 gives 32 in both cases. The xforms
        // then start at 48, and the whole blob is 144 bytes.
        const size_t poseAt = BlobLayout::RoundUp(flagsAt + 12, 16);
        const size_t xformsAt = poseAt + 16;
        ASSERT_EQ(blob.size(), xformsAt + 2 * 48);
        EXPECT_EQ(Word(blob, 0, c.swap), 3u);
        // An offset counts from its own field and not from the start of the blob. The flags
        // pointer at byte 4 holds 8 with small pointers (12 - 4) and 16 with large ones (20 - 4).
        EXPECT_EQ(Word(blob, 4, c.swap), flagsAt - 4);
        // The second pointer is at byte 8 or 12, so the distance to the pose at 32 is 24 or 20.
        EXPECT_EQ(Word(blob, 4 + c.pointer, c.swap), poseAt - (4 + c.pointer));
        EXPECT_EQ(Word(blob, flagsAt + 8, c.swap), 9u);
        EXPECT_EQ(Word(blob, poseAt, c.swap), 2u);
        // The same rule one level down: the pointer at 36 reaches the xforms at 48 with an offset
        // of 12.
        EXPECT_EQ(Word(blob, poseAt + 4, c.swap), xformsAt - (poseAt + 4));
        // Byte 100: 48 for the start of the xforms, 48 for node 0 and 4 to pass t.x.
        EXPECT_EQ(Word(blob, xformsAt + 48 + 4, c.swap), twoBits);  // node 1's t.y
        const float one = 1.0f;
        UInt32 oneBits;
        std::memcpy(&oneBits, &one, 4);
        // Node 0 was never changed, so this word and its q.w below show the identity rotation in
        // the order x, y, z, w.
        EXPECT_EQ(Word(blob, xformsAt + 4 * 4, c.swap), 0u);            // node 0's q.x
        // Float 12 is the first of node 1, so the xforms lie next to each other without a gap.
        EXPECT_EQ(Word(blob, xformsAt + 12 * 4, c.swap), oneBits);      // node 1's t.x
        EXPECT_EQ(Word(blob, xformsAt + 7 * 4, c.swap), oneBits);       // node 0's q.w
        EXPECT_EQ(Word(blob, xformsAt + 48 + 11 * 4, c.swap), oneBits); // node 1's s.w
    }
    // Only the pose came from the recording allocator. The flags are a local array and the
    // skeleton belongs to the fixture.
    skeleton::DestroySkeletonPose(pose, allocator);
    EXPECT_TRUE(allocator.m_Live.empty());
}
