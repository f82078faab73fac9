/*
 * Builds controllers and clips in memory, makes the records one animator needs to play them, and
 * steps those records through time. The constructor turns a list of LayerSpec into state machines,
 * layers and clips; a derived rig then fills in the avatar constant and calls MakeRecords, which
 * sizes the records from both constants and connects them. Evaluate runs the state machines first
 * and the layers second, and Node and Parameter read the results of the main set. Constants and
 * records come from two separate allocators, and the records are destroyed one by one. A layer,
 * its specs, its clips and its table entries share the same index.
 */
#pragma once
// A small animator for the evaluation tests: a controller of one or two layers whose states play
// dense linear clips, and every record one animator owns, run through the state machine and layer
// steps as the animator's state update does.

#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"
#include "Runtime/Animation/vorrant/evaluation/LayerEvaluation.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"
#include "Tests/Animation/VorrantMathSupport.h"

#include <algorithm>
#include <vector>

namespace vorrant_test
{
using namespace vorrant;
using namespace vorrant::animation;

// Copies the values into a new blob array and points the field at it. An empty list leaves a count
// of 0 and a null pointer. The alignment is at least 4, and higher when T asks for more.
template<class T>
void Array(memory::Allocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
{
    T* data = CreateBlobArray<T>(allocator, values.size(), alignof(T) > 4 ? alignof(T) : 4);
    std::copy(values.begin(), values.end(), data);
    array.m_Count = UInt32(values.size());
    array.m_Data.Set(values.empty() ? nullptr : data);
}

// Sets the offset pointers in their final places, because an offset counts from the pointer's own
// address. The targets are not copied and must stay where they are for as long as the array is
// used.
template<class T>
void Pointers(memory::Allocator& allocator, BlobArray<OffsetPtr<T>>& array, const std::vector<T*>& targets)
{
    OffsetPtr<T>* data = CreateBlobArray<OffsetPtr<T>>(allocator, targets.size(), 8);
    for (size_t i = 0; i < targets.size(); ++i)
        data[i].Set(targets[i]);
    array.m_Count = UInt32(targets.size());
    array.m_Data.Set(targets.empty() ? nullptr : data);
}

// A curve of a clip: linear from `from` at 0 s to `to` at 1 s, bound to a node's component, to a
// parameter by ID (node -1), or on a humanoid to body muscle `component` (-2), the root frame's
// entry `component` (-3), left-hand finger muscle `component` (-4) or the motion frame's entry
// `component` (-5), or right-hand finger muscle `component` (-6).
struct Curve
{
    // Zero or above names a skeleton node; negative values select the other targets listed above.
    SInt32 node;
    SInt32 component;
    float from, to;
    // Read only when node is -1; other curves are given a made-up ID by MakeClip.
    UInt32 id = 0;
};

struct LayerSpec
{
    std::vector<Curve> curves;  // the clip of the layer's one state
    SInt32 blendingMode = 0;
    std::vector<skeleton::SkeletonMaskElement> mask;  // empty: every node
    human::HumanPoseMask bodyMask;
    bool ikOnFeet;
    // The default lets Spec build a layer from five initialisers and leave the layer with a single
    // state.
    std::vector<Curve> nextCurves = {};  // a second state's clip (leaf 1), when not empty
};

// Works on its own copy, so a spec shared between tests stays unchanged.
inline LayerSpec WithSecondState(LayerSpec spec, const std::vector<Curve>& curves)
{
    spec.nextCurves = curves;
    return spec;
}

inline LayerSpec Spec(const std::vector<Curve>& curves, SInt32 blendingMode = 0, const std::vector<skeleton::SkeletonMaskElement>& mask = {},
                      const human::HumanPoseMask& bodyMask = human::kFullHumanPoseMask, bool ikOnFeet = false)
{
    return LayerSpec{curves, blendingMode, mask, bodyMask, ikOnFeet};
}

// Everything one animator owns.
struct RecordSet
{
    AvatarMemory* memory = nullptr;
    AvatarInput* input = nullptr;
    AvatarWorkspace* workspace = nullptr;
    AvatarOutput* output = nullptr;
    ControllerMemory* controllerMemory = nullptr;
    LeafClipTable* clipTable = nullptr;
    LeafMemoryTable* leafMemories = nullptr;
    // The lists repeat leaves and masks that the tables and the controller memory also refer to;
    // DestroyRecords walks them instead of searching the per-layer slots.
    std::vector<LeafMemory*> leafMemoryList;
    std::vector<LeafOutput*> leafOutputList;
    std::vector<skeleton::SkeletonMask*> masks;
};

// The controller side of an animator and the records one animator owns: one state machine per
// layer whose state plays one dense clip (a second state with its own clip when asked), one float
// parameter (ID 1, default 0.5) that clips may drive. A derived rig sets up the avatar constant and
// then makes the records (MakeRecords(main)).
struct AnimatorRig
{
    // Must stay ahead of avatar and controller, whose initialisers already allocate from it. What
    // it hands out is not destroyed piece by piece but goes when the allocator does.
    memory::ChainedAllocator constants{1u << 16};
    // A separate allocator for the records, which are released one by one, so its counts are not
    // mixed with the controller's and clips' constants.
    vorrant_test::CountingAllocator records;
    AvatarConstant* avatar = CreateBlobRecord<AvatarConstant>(constants, 16);
    ControllerConstant* controller = CreateBlobRecord<ControllerConstant>(constants, 4);
    std::vector<ClipMuscleConstant*> clips;       // per layer, its first state's
    std::vector<ClipMuscleConstant*> secondClips;  // per layer, its second state's (or null)
    std::vector<LayerSpec> specs;

    // Must be declared before the references below, which bind to its members. They follow main as
    // it is filled; a second RecordSet is reached only through its own variable.
    RecordSet main;
    // The first record set's records, by their animator names.
    AvatarMemory*& memory = main.memory;
    AvatarInput*& input = main.input;
    AvatarWorkspace*& workspace = main.workspace;
    AvatarOutput*& output = main.output;
    ControllerMemory*& controllerMemory = main.controllerMemory;
    LeafClipTable*& clipTable = main.clipTable;
    LeafMemoryTable*& leafMemories = main.leafMemories;

    explicit AnimatorRig(const std::vector<LayerSpec>& layers) : specs(layers)
    {
        std::vector<statemachine::StateMachineConstant*> machines;
        std::vector<HumanLayerConstant*> layerConstants;
        for (UInt32 l = 0; l < layers.size(); ++l)
        {
            // Layer l plays clip ID 100 + l, and its second state, if there is one, 150 + l.
            machines.push_back(Machine(100 + l, layers[l].ikOnFeet, layers[l].nextCurves.empty() ? 1 : 2));
            HumanLayerConstant* layer = CreateBlobRecord<HumanLayerConstant>(constants, 4);
            layer->m_StateMachineIndex = l;
            layer->m_LayerBlendingMode = layers[l].blendingMode;
            layer->m_BodyMask = layers[l].bodyMask;
            layerConstants.push_back(layer);
            clips.push_back(MakeClip(layers[l].curves));
            // Pushes a null for a layer without a second state, so that both clip lists stay
            // indexed by layer.
            secondClips.push_back(layers[l].nextCurves.empty() ? nullptr : MakeClip(layers[l].nextCurves));
        }
        Pointers(constants, controller->m_StateMachineArray, machines);
        Pointers(constants, controller->m_HumanLayerArray, layerConstants);
        ValueArrayConstant* parameters = CreateBlobRecord<ValueArrayConstant>(constants, 4);
        // Declares one float parameter with ID 1, stored at index 0 of the float values. Parameter
        // reads that same index.
        Array(constants, parameters->m_ValueArray, {ValueConstant{1, 0, kFloatType, 0}});
        controller->m_Values.Set(parameters);
        ValueArray* defaultsValues = CreateValueArray(parameters, constants);
        // The default lives in a value array laid out from the parameter list, so the list must be
        // complete before the array is created.
        defaultsValues->m_FloatValues.Get()[0] = 0.5f;
        controller->m_DefaultValues.Set(defaultsValues);
    }
    // Copying is barred because the reference members of a copy would still bind to the source's
    // main, and both destructors would free the same records.
    AnimatorRig(const AnimatorRig&) = delete;
    AnimatorRig& operator=(const AnimatorRig&) = delete;

    // memory stays null until MakeRecords has run for main, so a rig that made no records is left
    // alone. Further record sets are not covered: whoever made them passes them to DestroyRecords
    // while the rig still exists.
    ~AnimatorRig()
    {
        if (main.memory != nullptr)
            DestroyRecords(main);
    }

    // Releases one set in full. The pointers in r keep their old values, so a set may pass through
    // here once; main is left to the destructor.
    void DestroyRecords(RecordSet& r)
    {
        // The controller workspace is reachable only through the avatar workspace, so its address
        // is taken while that record still exists.
        ControllerWorkspace* controllerWorkspace = r.workspace->m_ControllerWorkspace;
        for (LeafOutput* leaf : r.leafOutputList)
            DestroyLeafOutput(leaf, records);
        for (LeafMemory* leaf : r.leafMemoryList)
            DestroyLeafMemory(leaf, records);
        DestroyLeafClipTable(r.clipTable, records);
        DestroyLeafMemoryTable(r.leafMemories, records);
        for (skeleton::SkeletonMask* mask : r.masks)
            skeleton::DestroySkeletonMask(mask, records);
        DestroyAvatarMemory(r.memory, records);
        DestroyControllerMemory(r.controllerMemory, records);
        DestroyAvatarInput(r.input, records);
        DestroyAvatarOutput(r.output, records);
        DestroyControllerWorkspace(controllerWorkspace, records);
        DestroyAvatarWorkspace(r.workspace, records);
    }

    // States playing clip IDs id, id + 50 … through one-leaf trees of duration 1; leaf s is state s's.
    statemachine::StateMachineConstant* Machine(UInt32 id, bool ikOnFeet, UInt32 stateCount)
    {
        std::vector<statemachine::StateConstant*> states;
        for (UInt32 s = 0; s < stateCount; ++s)
        {
            BlendTreeNodeConstant* leaf = CreateBlobRecord<BlendTreeNodeConstant>(constants, 4);
            // State s plays id + 50 * s: for layer 0 these are clips 100 and 150. The leaf info
            // below repeats the same ID, and the two have to agree.
            leaf->m_ClipID = id + 50 * s;
            leaf->m_Duration = 1.0f;
            BlendTreeConstant* tree = CreateBlobRecord<BlendTreeConstant>(constants, 4);
            Pointers(constants, tree->m_NodeArray, std::vector<BlendTreeNodeConstant*>{leaf});
            statemachine::StateConstant* state = CreateBlobRecord<statemachine::StateConstant>(constants, 4);
            state->m_IKOnFeet = ikOnFeet;
            Pointers(constants, state->m_BlendTreeConstantArray, std::vector<BlendTreeConstant*>{tree});
            // One motion set, whose tree is number 0 in the state's tree array.
            Array(constants, state->m_BlendTreeConstantIndexArray, std::vector<SInt32>{0});
            statemachine::LeafInfoConstant* info = CreateBlobArray<statemachine::LeafInfoConstant>(constants, 1, 4);
            Array(constants, info[0].m_IDArray, std::vector<UInt32>{id + 50 * s});
            // Shifts the state's single leaf to number s within the layer. This is the index under
            // which MakeRecords stores the state's clip, memory and output.
            info[0].m_IndexOffset = s;
            state->m_LeafInfoArray.Set(info);
            states.push_back(state);
        }
        statemachine::StateMachineConstant* machine = CreateBlobRecord<statemachine::StateMachineConstant>(constants, 4);
        Pointers(constants, machine->m_StateConstantArray, states);
        machine->m_MotionSetCount = 1;
        return machine;
    }

    // Makes a dense clip of two frames at one sample per second, so time 0 reads `from`, time 1
    // reads `to`, and times between are linear. The index array then says which curve drives which
    // humanoid entry.
    ClipMuscleConstant* MakeClip(const std::vector<Curve>& curves)
    {
        ClipMuscleConstant* muscle = CreateClipMuscleConstant(constants);
        Clip* clip = CreateBlobRecord<Clip>(constants, 4);
        const UInt32 count = UInt32(curves.size());
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = count;
        clip->m_DenseClip.m_SampleRate = 1.0f;
        std::vector<float> samples;
        // Samples are stored frame by frame: first the `from` of each curve, then each `to`.
        // Curves 0 to 2 and 5 to 7 give 0, 5, 2, 7.
        for (const Curve& curve : curves)
            samples.push_back(curve.from);
        for (const Curve& curve : curves)
            samples.push_back(curve.to);
        Array(constants, clip->m_DenseClip.m_SampleArray, samples);
        ValueArrayConstant* binding = CreateBlobRecord<ValueArrayConstant>(constants, 4);
        std::vector<ValueConstant> values;
        std::vector<SInt32> additional;
        for (UInt32 c = 0; c < count; ++c)
        {
            // A parameter curve keeps its own ID, by which it is matched to the controller's
            // parameter; the others get 1000 + c, well away from ID 1. The last field is the
            // curve's number in the clip.
            values.push_back(ValueConstant{curves[c].node == -1 ? curves[c].id : 1000 + c, 0, kFloatType, c});
            if (curves[c].node == -1)
                additional.push_back(SInt32(c));
            // An entry is the start of its group plus the component. If curve 1 has node -3 and
            // component 2, then m_IndexArray[kClipRootX + 2] becomes 1. Entries nobody names keep
            // their default of -1, and curves on nodes of 0 and above match no branch.
            const UInt32 entry = UInt32(curves[c].component);
            if (curves[c].node == -2)
                muscle->m_IndexArray[kClipBodyMuscles + entry] = SInt32(c);
            else if (curves[c].node == -3)
                muscle->m_IndexArray[kClipRootX + entry] = SInt32(c);
            else if (curves[c].node == -4)
                muscle->m_IndexArray[kClipLeftHandMuscles + entry] = SInt32(c);
            else if (curves[c].node == -6)
                muscle->m_IndexArray[kClipRightHandMuscles + entry] = SInt32(c);
            else if (curves[c].node == -5)
                muscle->m_IndexArray[kClipMotionX + entry] = SInt32(c);
        }
        Array(constants, binding->m_ValueArray, values);
        clip->m_Binding.Set(binding);
        muscle->m_Clip.Set(clip);
        Array(constants, muscle->m_AdditionalCurveIndexArray, additional);
        return muscle;
    }

    // Needs the avatar constant to be finished, since the records are created from it and from the
    // controller. It can be called for several sets, which then share the constants and clips but
    // have their own state.
    void MakeRecords(RecordSet& r)
    {
        r.memory = CreateAvatarMemory(avatar, records);
        r.input = CreateAvatarInput(avatar, records);
        r.workspace = CreateAvatarWorkspace(*avatar, records);
        r.output = CreateAvatarOutput(*avatar, records);
        r.workspace->m_ControllerWorkspace = CreateControllerWorkspace(*controller, *avatar, records);
        r.clipTable = CreateLeafClipTable(*controller, records);
        r.leafMemories = CreateLeafMemoryTable(*controller, records);
        r.controllerMemory = CreateControllerMemory(*controller, *avatar, records);
        // Links the controller's memory into the avatar's memory, which is what the evaluation
        // steps are given. r keeps the direct pointer for destruction.
        r.memory->m_ControllerMemory.Set(r.controllerMemory);
        for (UInt32 l = 0; l < specs.size(); ++l)
        {
            const HumanLayerConstant& layer = *controller->m_HumanLayerArray[l].Get();
            for (UInt32 leaf = 0; leaf < 2; ++leaf)
            {
                ClipMuscleConstant* clip = leaf == 0 ? clips[l] : secondClips[l];
                // A layer with one state leaves slot 1 of the tables untouched.
                if (clip == nullptr)
                    continue;
                const std::vector<Curve>& curves = leaf == 0 ? specs[l].curves : specs[l].nextCurves;
                LeafOutput* leafOutput = CreateLeafOutput(*clip, records);
                LeafMemory* leafMemory =
                    CreateLeafMemory(*clip, LeafWantsReferencePose(layer, *avatar), LeafReferenceSkeleton(layer, *avatar), records);
                for (UInt32 c = 0; c < curves.size(); ++c)
                {
                    const Curve& curve = curves[c];
                    // Nodes of 0 and above are kept as bindings. The humanoid codes -2 to -6 are
                    // raised to -1, because those curves are found through the clip's index array
                    // and not through a skeleton node.
                    leafMemory->m_ClipMemory->m_GenericBindings[c] = GenericBinding{std::max(curve.node, SInt32(-1)), curve.component};
                    // Marks parameter 0, the only one the controller has, as driven by a clip.
                    if (curve.node == -1)
                        r.controllerMemory->m_IsAdditionalArray.Get()[0] = true;
                }
                r.workspace->m_ControllerWorkspace->m_LeafOutputs[l][leaf] = leafOutput;
                r.leafMemories->m_LayerEntries[l][leaf] = leafMemory;
                r.clipTable->m_LayerEntries[l][leaf] = LeafClipEntry{clip, 64};
                r.leafOutputList.push_back(leafOutput);
                r.leafMemoryList.push_back(leafMemory);
            }
            // With an empty mask nothing is created and the layer's mask pointer keeps the value
            // the controller memory was made with.
            if (!specs[l].mask.empty())
            {
                r.masks.push_back(skeleton::CreateSkeletonMask(UInt32(specs[l].mask.size()), specs[l].mask.data(), records));
                r.controllerMemory->m_LayerSkeletonMask.Get()[l].Set(r.masks.back());
            }
        }
    }

    void Evaluate(float deltaTime) { Evaluate(main, deltaTime); }
    // The layer step alone, over state machine outputs set by the test.
    void Mix() { EvaluateLayers(*avatar, *input, *output, *memory, *workspace, controller, *clipTable, *leafMemories); }
    // Runs the state machines before the layers, because the layer step works from the outputs
    // they leave in the set's records. Calling with a second set advances that one alone.
    void Evaluate(RecordSet& r, float deltaTime)
    {
        r.input->m_DeltaTime = deltaTime;
        EvaluateStateMachines(*avatar, *r.input, *r.output, *r.memory, *r.workspace, controller);
        EvaluateLayers(*avatar, *r.input, *r.output, *r.memory, *r.workspace, controller, *r.clipTable, *r.leafMemories);
    }

    const xform& Node(UInt32 i) const { return output->m_SkeletonPose->m_X[i]; }
    float Parameter() const { return controllerMemory->m_Values.Get()->m_FloatValues.Get()[0]; }
};
} // namespace vorrant_test
