// State machine evaluation: transition conditions and exit times, the transition search and its
// interruption rules, running and ending transitions, state times (speed, forced time), leaf lists,
// automatic motion set weights, the machine's records with their failure paths, and the after-load
// pass. Machines are made directly in a chained allocator.

#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;
using namespace vorrant::statemachine;

namespace
{
// Parameters of every fixture: six bools, one int, one float; kMissing is in no constant.
const UInt32 kBool = 1;  // kBool + i for bool i
// Bool i has the ID kBool + i, so the bools take IDs 1 to 6 and stay clear of kInt and kFloat.
// Adding bools is fine as long as the last ID remains below 20.
const UInt32 kBoolCount = 6;
const UInt32 kInt = 20;
const UInt32 kFloat = 21;
const UInt32 kMissing = 99;

// Copies the values into storage taken from the allocator and points the array at it. T is deduced
// from the array when the values are a braced list, which is why calls such as Fill(allocator,
// ids, {1u, 2u}) compile without naming the type.
template<class T>
void Fill(memory::Allocator& allocator, BlobArray<T>& array, const std::vector<T>& values)
{
    array.m_Count = UInt32(values.size());
    T* elements = CreateBlobArray<T>(allocator, values.size(), 4);
    for (size_t i = 0; i < values.size(); ++i)
        elements[i] = values[i];
    array.m_Data.Set(elements);
}

// Does the same for arrays of offset pointers. The targets must already exist, and each pointer is
// set in its final slot instead of being built elsewhere and copied in, because an offset pointer
// finds its target from its own position.
template<class T>
void FillPointers(memory::Allocator& allocator, BlobArray<OffsetPtr<T>>& array, const std::vector<T*>& targets)
{
    array.m_Count = UInt32(targets.size());
    OffsetPtr<T>* pointers = CreateBlobArray<OffsetPtr<T>>(allocator, targets.size(), 4);
    for (size_t i = 0; i < targets.size(); ++i)
        pointers[i].Set(targets[i]);
    array.m_Data.Set(pointers);
}

// Written as a braced list in field order: mode, parameter ID, threshold, exit time. An exit time
// condition therefore carries two zeros before its time, as in {kConditionModeExitTime, 0, 0,
// 0.9f}, and a bool condition needs just its mode and ID.
struct ConditionDesc
{
    UInt32 mode;
    UInt32 event = 0;
    float threshold = 0.0f;
    float exitTime = 0.0f;
};

struct TransitionDesc
{
    // Index into the machine's list of states, so it depends on the order in which the states are
    // passed to Machine().
    UInt32 destination;
    std::vector<ConditionDesc> conditions = {};
    // Measured in the normalized time of the source state, not in seconds: 0.5 out of a 2 s state
    // lasts 1 s.
    float duration = 1.0f;
    // Normalized time at which the destination starts, before the time already run past an exit
    // time is added.
    float offset = 0.0f;
    // An atomic transition cannot be interrupted. That is the default here, so tests about
    // interruption must pass false.
    bool atomic = true;
};

// One leaf per motion set (clip 100 + 10 × state + motion set) of the given duration in seconds;
// a motion set listed in noMotion has no tree.
struct StateDesc
{
    // The sign matters: a negative duration plays the leaf reversed, while the state's length is
    // the absolute value.
    float duration = 1.0f;
    std::vector<TransitionDesc> transitions = {};
    float speed = 1.0f;
    std::vector<UInt32> noMotion = {};
};

// Counts live allocations and can refuse the n-th one.
class StateMachineAllocator final : public memory::Allocator
{
public:
    // A refused call still counts in made but not in live, so live is the number of blocks
    // actually handed out and not yet returned.
    void* Allocate(size_t size, size_t alignment) override
    {
        if (++made == refuseAt)
            return nullptr;
        ++live;
        return ::operator new(size, std::align_val_t(std::max<size_t>(alignment, 16)));
    }
    void Deallocate(void* address) override
    {
        --live;
        ::operator delete(address, std::align_val_t(16));
    }
    void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}
    int made = 0;
    int live = 0;
    // The count is raised before it is compared, so the first allocation is number 1 and the
    // initial -1 refuses none.
    int refuseAt = -1;
};

// Builds one machine constant and its parameter list. Everything made here lives in the chained
// allocator and goes away with the builder, so the builder must outlive each reference and each
// Runner made from it. There is one machine record per builder: a second call to Machine() or
// Finish() refills the same record.
struct MachineBuilder
{
    // Must stay the first member, since the initializers of the two records below allocate from
    // it. The block size also matters to the after-load test, which needs the whole constant in a
    // single block.
    memory::ChainedAllocator allocator{1u << 16};
    StateMachineConstant* machine = CreateBlobRecord<StateMachineConstant>(allocator, 4);
    ValueArrayConstant* parameters = CreateBlobRecord<ValueArrayConstant>(allocator, 4);

    // The last field of each value is its index among the values of its own type. The bools take 0
    // to 5, while the int and the float both take 0 in their own arrays, which is why tests write
    // m_IntValues[0] and m_FloatValues[0].
    MachineBuilder()
    {
        std::vector<ValueConstant> values;
        for (UInt32 i = 0; i < kBoolCount; ++i)
            values.push_back(ValueConstant{kBool + i, 0, kBoolType, i});
        values.push_back(ValueConstant{kInt, 0, kInt32Type, 0});
        values.push_back(ValueConstant{kFloat, 0, kFloatType, 0});
        Fill(allocator, parameters->m_ValueArray, values);
    }

    // Returns a transition that belongs to no state yet. State() and Finish() link it into a list,
    // while RunTransition() evaluates it on its own.
    TransitionConstant* Transition(const TransitionDesc& desc)
    {
        TransitionConstant* transition = CreateBlobRecord<TransitionConstant>(allocator, 4);
        std::vector<ConditionConstant*> conditions;
        for (const ConditionDesc& c : desc.conditions)
        {
            ConditionConstant* condition = CreateBlobRecord<ConditionConstant>(allocator, 4);
            *condition = ConditionConstant{c.mode, c.event, c.threshold, c.exitTime};
            conditions.push_back(condition);
        }
        FillPointers(allocator, transition->m_ConditionConstantArray, conditions);
        transition->m_DestinationState = desc.destination;
        transition->m_TransitionDuration = desc.duration;
        transition->m_TransitionOffset = desc.offset;
        transition->m_Atomic = desc.atomic;
        return transition;
    }

    // The only node has no children, so it is root and leaf at once and plays with its full
    // weight.
    BlendTreeConstant* SingleLeaf(UInt32 clip, float duration)
    {
        BlendTreeConstant* tree = CreateBlobRecord<BlendTreeConstant>(allocator, 4);
        BlendTreeNodeConstant* node = CreateBlobRecord<BlendTreeNodeConstant>(allocator, 4);
        node->m_ClipID = clip;
        node->m_Duration = duration;
        FillPointers(allocator, tree->m_NodeArray, std::vector<BlendTreeNodeConstant*>{node});
        return tree;
    }

    // A 1D tree over clips 100 and 101 at thresholds 0 and 1, driven by kFloat.
    BlendTreeConstant* TwoLeaves()
    {
        BlendTreeConstant* tree = CreateBlobRecord<BlendTreeConstant>(allocator, 4);
        BlendTreeNodeConstant* root = CreateBlobRecord<BlendTreeNodeConstant>(allocator, 4);
        root->m_BlendEventID = kFloat;
        // Child indices are positions in the tree's node array. The root must therefore be node 0
        // and the two leaves nodes 1 and 2, in the order they are pushed below.
        Fill(allocator, root->m_ChildIndices, {1u, 2u});
        Blend1dDataConstant* data = CreateBlobRecord<Blend1dDataConstant>(allocator, 4);
        Fill(allocator, data->m_ChildThresholdArray, {0.0f, 1.0f});
        root->m_Blend1dData.Set(data);
        std::vector<BlendTreeNodeConstant*> nodes{root};
        for (UInt32 i = 0; i < 2; ++i)
        {
            BlendTreeNodeConstant* leaf = CreateBlobRecord<BlendTreeNodeConstant>(allocator, 4);
            leaf->m_ClipID = 100 + i;
            leaf->m_Duration = 1.0f;
            nodes.push_back(leaf);
        }
        FillPointers(allocator, tree->m_NodeArray, nodes);
        // The tree has its own parameter list, apart from the machine's. The two are matched by ID
        // when the tree is evaluated, so the kFloat entry here has to be found again among the
        // machine's parameters.
        ValueArrayConstant* events = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
        Fill(allocator, events->m_ValueArray, {ValueConstant{kFloat, 0, kFloatType, 0}});
        tree->m_BlendEventArrayConstant.Set(events);
        return tree;
    }

    // A state whose motion sets all use the tree, with the leaf IDs and offset given.
    StateConstant* StateWithTree(BlendTreeConstant* tree, UInt32 motionSets, const std::vector<UInt32>& ids, UInt32 offset)
    {
        StateConstant* state = CreateBlobRecord<StateConstant>(allocator, 4);
        FillPointers(allocator, state->m_BlendTreeConstantArray, std::vector<BlendTreeConstant*>{tree});
        // Each motion set holds index 0 and so shares the single tree, unlike in State(), where
        // each set with motion has a tree of its own.
        Fill(allocator, state->m_BlendTreeConstantIndexArray, std::vector<SInt32>(motionSets, 0));
        LeafInfoConstant* leaves = CreateBlobArray<LeafInfoConstant>(allocator, motionSets, 4);
        for (UInt32 m = 0; m < motionSets; ++m)
        {
            Fill(allocator, leaves[m].m_IDArray, ids);
            leaves[m].m_IndexOffset = offset;
        }
        state->m_LeafInfoArray.Set(leaves);
        return state;
    }

    // Builds a state whose tree list holds only the trees that exist, with one index per motion
    // set leading into it. With two motion sets and noMotion {0}, the list has one tree and the
    // indices are {-1, 0}, where -1 marks the set without motion.
    StateConstant* State(UInt32 index, const StateDesc& desc, UInt32 motionSets)
    {
        StateConstant* state = CreateBlobRecord<StateConstant>(allocator, 4);
        std::vector<TransitionConstant*> transitions;
        for (const TransitionDesc& t : desc.transitions)
            transitions.push_back(Transition(t));
        FillPointers(allocator, state->m_TransitionConstantArray, transitions);
        std::vector<BlendTreeConstant*> trees;
        std::vector<SInt32> treeIndices;
        LeafInfoConstant* leaves = motionSets == 0 ? nullptr : CreateBlobArray<LeafInfoConstant>(allocator, motionSets, 4);
        for (UInt32 m = 0; m < motionSets; ++m)
        {
            const bool none = std::find(desc.noMotion.begin(), desc.noMotion.end(), m) != desc.noMotion.end();
            const UInt32 clip = 100 + 10 * index + m;
            treeIndices.push_back(none ? -1 : SInt32(trees.size()));
            if (!none)
                trees.push_back(SingleLeaf(clip, desc.duration));
            // The leaf IDs are filled in for a set without motion too, so the leaf array can be
            // indexed by motion set without gaps.
            Fill(allocator, leaves[m].m_IDArray, {clip});
            // With one leaf per set, the offset makes the reported leaf index equal to the state's
            // index. Tests use this to tell which state a leaf came from: 0 for state 0, 1 for
            // state 1.
            leaves[m].m_IndexOffset = index;
        }
        FillPointers(allocator, state->m_BlendTreeConstantArray, trees);
        Fill(allocator, state->m_BlendTreeConstantIndexArray, treeIndices);
        state->m_LeafInfoArray.Set(leaves);
        state->m_Speed = desc.speed;
        return state;
    }

    // States are made in list order, so a position in the list is the index that transitions and
    // defaultState refer to.
    StateMachineConstant& Machine(const std::vector<StateDesc>& states, const std::vector<TransitionDesc>& anyState = {},
                                  UInt32 motionSets = 1, UInt32 defaultState = 0)
    {
        std::vector<StateConstant*> made;
        for (UInt32 i = 0; i < states.size(); ++i)
            made.push_back(State(i, states[i], motionSets));
        return Finish(made, anyState, motionSets, defaultState);
    }

    // Links finished states into the machine and adds the any-state transitions. Tests that build
    // a state by hand, for instance through StateWithTree(), call this directly in place of
    // Machine().
    StateMachineConstant& Finish(const std::vector<StateConstant*>& states, const std::vector<TransitionDesc>& anyState, UInt32 motionSets,
                                 UInt32 defaultState = 0)
    {
        FillPointers(allocator, machine->m_StateConstantArray, states);
        std::vector<TransitionConstant*> transitions;
        for (const TransitionDesc& t : anyState)
            transitions.push_back(Transition(t));
        FillPointers(allocator, machine->m_AnyStateTransitionConstantArray, transitions);
        machine->m_MotionSetCount = motionSets;
        machine->m_DefaultState = defaultState;
        return *machine;
    }
};

// The records of one machine on a counting allocator, with the parameters' values.
struct Runner
{
    // Held by reference, so the builder that owns the machine has to be declared before the runner
    // and destroyed after it.
    const StateMachineConstant& constant;
    StateMachineAllocator records;
    ValueArray* values;
    StateMachineMemory* memory;
    StateMachineWorkspace* workspace;
    StateMachineOutput* output;

    // Capacity is the number of leaves each blend tree output has room for; the default of 4
    // covers the two-leaf tree.
    Runner(MachineBuilder& builder, const StateMachineConstant& machine, UInt32 capacity = 4)
        : constant(machine)
    {
        values = CreateValueArray(builder.parameters, records);
        memory = CreateStateMachineMemory(machine, records);
        workspace = CreateStateMachineWorkspace(machine, capacity, records);
        output = CreateStateMachineOutput(machine, capacity, records);
        // Creating the memory leaves this pointer null. It has to be set before the first step,
        // because parameter IDs are looked up through it.
        memory->m_ValuesConstant.Set(builder.parameters);
    }
    // Destroys the four records and then checks that nothing is left allocated, so each test that
    // uses a runner also checks for leaks.
    ~Runner()
    {
        DestroyStateMachineOutput(output, records);
        DestroyStateMachineWorkspace(workspace, records);
        DestroyStateMachineMemory(memory, records);
        DestroyValueArray(values, records);
        EXPECT_EQ(records.live, 0);
    }
    void SetBool(UInt32 i, bool value) { values->m_BoolValues.Get()[i] = value; }
    // State times and the running transition are kept in the memory record, so successive calls
    // continue from one another. The time argument counts only when force is set.
    void Step(float deltaTime, bool force = false, float time = 0.0f)
    {
        StateMachineInput input{deltaTime, values, force, time};
        EvaluateStateMachine(constant, input, *output, *memory, *workspace);
    }
    StateMemory& State(UInt32 i) { return *memory->m_StateMemoryArray.Get()[i].Get(); }
    // Looks the array up again on each call. When a transition ends, the arrays of the current and
    // the next state are swapped, so a reference kept across a Step() may describe the other state
    // afterwards.
    const MotionSetOutput& Current(UInt32 m = 0) const { return output->m_Current.m_MotionSetOutputArray[m]; }
    const MotionSetOutput& Next(UInt32 m = 0) const { return output->m_Next.m_MotionSetOutputArray[m]; }
    float AutoWeight(UInt32 m) const { return memory->m_MotionSetAutoWeightArray.Get()[m]; }
};

// Evaluates one transition without a machine around it, from the previous to the current
// normalized state time. Values may be null when the conditions are exit times only, since those
// read no parameter. The output starts zeroed, so a field that stays unwritten reads 0.
TransitionOutput RunTransition(MachineBuilder& builder, const TransitionDesc& desc, const ValueArray* values, float previous, float current)
{
    const TransitionConstant* transition = builder.Transition(desc);
    const TransitionInput input{values, current, 1.0f, current, previous};
    TransitionOutput output{};
    EvaluateTransition(*transition, input, output, builder.parameters);
    return output;
}
} // namespace

TEST(VorrantStateMachine, ExitTimeFiresWhenPassedThisStep)
{
    const struct
    {
        float exitTime, previous, current;
        bool fires;
        // Normalized time run past the exit time, for the rows that fire. In the first row the
        // time wraps to 0.05, which is 0.15 beyond 0.9 of the cycle before; in the fifth, 1.3 lies
        // 0.1 beyond 0.2 of the current cycle.
        float k;
    } cases[] = {
        {0.9f, 1.85f, 2.05f, true, 0.15f},  // wrapped: tested against the previous cycle
        {0.5f, 0.5f, 0.6f, false, 0},       // the previous time must be below the exit time
        {0.5f, 0.45f, 0.6f, true, 0.1f},
        {0.5f, 0.1f, 0.4f, false, 0},
        {0.2f, 0.9f, 1.3f, true, 0.1f},     // wrapped: tested against the current cycle
        {0.5f, 3.45f, 3.5f, true, 0.0f},    // exactly at the exit time
    };
    MachineBuilder builder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.exitTime << " from " << c.previous << " to " << c.current);
        TransitionDesc desc{1, {{kConditionModeExitTime, 0, 0, c.exitTime}}, 0.5f, 0.25f};
        const TransitionOutput out = RunTransition(builder, desc, nullptr, c.previous, c.current);
        EXPECT_EQ(out.m_DoTransition, c.fires);
        // Duration and offset are checked for each row, so they must be reported even when the
        // transition does not fire.
        EXPECT_FLOAT_EQ(out.m_TransitionDuration, 0.5f);
        EXPECT_FLOAT_EQ(out.m_TransitionOffset, 0.25f);
        if (c.fires)
        {
            // The overshoot carries over to both sides. For k = 0.15 the transition begins at 0.15
            // / 0.5 = 0.3 of its length and the destination at 0.15 + 0.25 = 0.4, so a long step
            // does not delay the blend.
            EXPECT_NEAR(out.m_TransitionStartTime, c.k / 0.5f, 1e-5f);
            EXPECT_NEAR(out.m_NextStateStartTime, c.k + 0.25f, 1e-5f);
        }
    }
}

TEST(VorrantStateMachine, TransitionsOfNoDurationCompleteAtOnce)
{
    // k = 0 over a duration of 0 was NaN; k > 0 over a negative duration ran backwards.
    MachineBuilder builder;
    for (float duration : {0.0f, -1.0f})
    {
        // The first time lands exactly on the exit time, giving k = 0, and the second runs 0.1
        // past it.
        for (float current : {0.5f, 0.6f})
        {
            SCOPED_TRACE(testing::Message() << duration << " " << current);
            TransitionDesc desc{1, {{kConditionModeExitTime, 0, 0, 0.5f}}, duration};
            const TransitionOutput out = RunTransition(builder, desc, nullptr, 0.4f, current);
            ASSERT_TRUE(out.m_DoTransition);
            // A start time of 1 means the transition is already complete. The comparison is exact
            // because the value must not come out of a division by the duration.
            EXPECT_EQ(out.m_TransitionStartTime, 1.0f);
        }
    }

    // A running transition of no duration ends on the next step instead of blending NaN.
    const StateMachineConstant& machine =
        builder.Machine({{1.0f, {{1, {{kConditionModeIf, kBool}}, 0.0f}}}, {}});
    Runner run(builder, machine);
    run.SetBool(0, true);
    run.Step(0.1f);
    // A bool condition measures no overshoot, so this transition starts at 0 even though it has no
    // length. It exists for one step with the source at full weight and is ended by the next one.
    EXPECT_TRUE(run.memory->m_InTransition);
    EXPECT_EQ(run.output->m_BlendFactor, 0.0f);
    run.Step(0.1f);
    EXPECT_FALSE(run.memory->m_InTransition);
    EXPECT_EQ(run.memory->m_CurrentStateIndex, 1u);
    EXPECT_EQ(run.output->m_BlendFactor, 0.0f);
}

TEST(VorrantStateMachine, ParameterConditions)
{
    const struct
    {
        std::vector<ConditionDesc> conditions;
        // The rows use bool 0 true, bool 1 false, the int at 3 and the float at 0.5. The row with
        // 3 less than 3.5 shows that an int is compared with the unrounded threshold. A missing
        // parameter fails both If and IfNot, so it does not count as false, and several conditions
        // must all hold.
        bool fires;
    } cases[] = {
        {{}, false},  // no conditions never fires
        {{{kConditionModeEquals, kInt, 3.0f}}, true},
        {{{kConditionModeGreater, kInt, 3.0f}}, false},
        {{{kConditionModeGreater, kInt, 2.5f}}, true},
        {{{kConditionModeLess, kInt, 3.5f}}, true},
        {{{kConditionModeNotEqual, kInt, 3.0f}}, false},
        {{{kConditionModeNotEqual, kInt, 4.0f}}, true},
        {{{kConditionModeGreater, kFloat, 0.25f}}, true},
        {{{kConditionModeLess, kFloat, 0.25f}}, false},
        {{{kConditionModeEquals, kFloat, 0.5f}}, false},  // equality is for ints
        {{{kConditionModeIf, kBool}}, true},
        {{{kConditionModeIf, kBool + 1}}, false},
        {{{kConditionModeIfNot, kBool + 1}}, true},
        {{{kConditionModeIfNot, kBool}}, false},
        {{{kConditionModeGreater, kBool, -1.0f}}, false},  // not a number
        {{{kConditionModeIf, kInt}}, false},               // not a bool
        {{{8, kBool}}, false},                             // unknown code
        {{{kConditionModeIf, kMissing}}, false},
        {{{kConditionModeIfNot, kMissing}}, false},
        {{{kConditionModeGreater, kMissing, -1.0f}}, false},
        {{{kConditionModeLess, kMissing, 1.0f}}, false},
        {{{kConditionModeNotEqual, kMissing, 1.0f}}, false},
        {{{kConditionModeIf, kBool}, {kConditionModeEquals, kInt, 3.0f}}, true},
        {{{kConditionModeIf, kBool}, {kConditionModeIf, kBool + 1}}, false},
        {{{kConditionModeIf, kBool + 1}, {kConditionModeIf, kBool}}, false},
    };
    MachineBuilder builder;
    StateMachineAllocator records;
    ValueArray* values = CreateValueArray(builder.parameters, records);
    // Only bool 0 is written. The rows on kBool + 1 rely on the other bools reading false in a
    // newly created value array.
    values->m_BoolValues.Get()[0] = true;
    values->m_IntValues.Get()[0] = 3;
    values->m_FloatValues.Get()[0] = 0.5f;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(i);
        const TransitionOutput out = RunTransition(builder, TransitionDesc{1, cases[i].conditions}, values, 0.0f, 0.1f);
        EXPECT_EQ(out.m_DoTransition, cases[i].fires);
        // Without an exit time condition there is no overshoot to carry over, so the start time
        // stays 0 whether or not the transition fires.
        EXPECT_EQ(out.m_TransitionStartTime, 0.0f);
    }
    DestroyValueArray(values, records);
    EXPECT_EQ(records.live, 0);
}

TEST(VorrantStateMachine, TransitionRunsForItsPartOfTheSourceStateAndEnds)
{
    // Two motion sets: the source plays only set 0, the destination only set 1.
    MachineBuilder builder;
    const StateMachineConstant& machine = builder.Machine(
        {{2.0f, {{1, {{kConditionModeIf, kBool}}, 0.5f, 0.0f}}, 1.0f, {1}}, {1.0f, {}, 1.0f, {0}}}, {}, 2);
    Runner run(builder, machine);
    run.SetBool(0, true);

    // The transition starts in this step and stays at 0, while both states already advance by the
    // full 0.5 s.
    run.Step(0.5f);
    EXPECT_TRUE(run.memory->m_InTransition);
    EXPECT_FALSE(run.memory->m_InInterruptedTransition);
    EXPECT_EQ(run.memory->m_TransitionId, 0u);
    EXPECT_EQ(run.memory->m_NextStateIndex, 1u);
    EXPECT_EQ(run.memory->m_TransitionTime, 0.0f);
    EXPECT_FLOAT_EQ(run.output->m_Current.m_StateTime, 0.25f);  // 0.5 s of a 2 s state
    EXPECT_FLOAT_EQ(run.output->m_Next.m_StateTime, 0.5f);      // the destination's own length
    ASSERT_EQ(run.Current(0).m_Count, 1u);
    EXPECT_EQ(run.Current(0).m_LeafIndexArray[0], 0);
    ASSERT_EQ(run.Next(1).m_Count, 1u);
    EXPECT_EQ(run.Next(1).m_LeafIndexArray[0], 1);
    // A set's weight is the share of the blend held by states that have motion in it. Set 0 is
    // played by the source alone and gets 1 minus the blend factor; set 1 is played by the
    // destination alone and gets the blend factor.
    EXPECT_EQ(run.AutoWeight(0), 1.0f);
    EXPECT_EQ(run.AutoWeight(1), 0.0f);

    // The step is 0.25 of the 2 s source state, and 0.25 of a duration of 0.5 brings the
    // transition to 0.5.
    run.Step(0.5f);
    EXPECT_TRUE(run.memory->m_InTransition);
    EXPECT_FLOAT_EQ(run.memory->m_TransitionTime, 0.5f);
    EXPECT_FLOAT_EQ(run.output->m_BlendFactor, 0.5f);
    EXPECT_FLOAT_EQ(run.AutoWeight(0), 0.5f);
    EXPECT_FLOAT_EQ(run.AutoWeight(1), 0.5f);

    // Another 0.5 brings the transition to 1, which ends it within this step: the destination
    // becomes the current state and the transition's time and duration go back to 0.
    run.Step(0.5f);
    EXPECT_FALSE(run.memory->m_InTransition);
    EXPECT_EQ(run.memory->m_CurrentStateIndex, 1u);
    EXPECT_EQ(run.memory->m_TransitionTime, 0.0f);
    EXPECT_EQ(run.memory->m_TransitionDuration, 0.0f);
    EXPECT_EQ(run.output->m_BlendFactor, 0.0f);
    // The destination keeps its running time through the change, three steps of 0.5 in its 1 s
    // length. State times are not wrapped to one cycle.
    EXPECT_FLOAT_EQ(run.output->m_Current.m_StateTime, 1.5f);
    EXPECT_EQ(run.Current(0).m_Count, 0u);
    ASSERT_EQ(run.Current(1).m_Count, 1u);
    EXPECT_EQ(run.Current(1).m_LeafIndexArray[0], 1);
    EXPECT_EQ(run.Next(0).m_Count, 0u);
    EXPECT_EQ(run.AutoWeight(0), 0.0f);
    EXPECT_EQ(run.AutoWeight(1), 1.0f);

    // Idle in the destination afterwards: the output's arrays were swapped, not lost.
    run.Step(0.5f);
    EXPECT_FALSE(run.memory->m_InTransition);
    EXPECT_EQ(run.Current(1).m_Count, 1u);
    EXPECT_EQ(run.AutoWeight(1), 1.0f);
}

TEST(VorrantStateMachine, ExitTimeTransitionStartsPartWay)
{
    MachineBuilder builder;
    const StateMachineConstant& machine =
        builder.Machine({{1.0f, {{1, {{kConditionModeExitTime, 0, 0, 0.9f}}, 0.5f, 0.25f}}}, {}});
    Runner run(builder, machine);
    // Places the state at 0.85 directly instead of stepping it there, so that the single step
    // below crosses the exit time, from 0.85 to 0.95.
    run.State(0).m_PreviousTime = 0.85f;
    run.Step(0.1f);
    ASSERT_TRUE(run.memory->m_InTransition);
    EXPECT_NEAR(run.memory->m_TransitionTime, 0.1f, 1e-5f);  // 0.05 of a 0.5 transition
    EXPECT_NEAR(run.output->m_BlendFactor, 0.1f, 1e-5f);
    EXPECT_FLOAT_EQ(run.memory->m_TransitionOffset, 0.25f);
    // The destination starts at k + offset and advances by the step.
    EXPECT_NEAR(run.output->m_Next.m_PreviousStateTime, 0.3f, 1e-5f);
    EXPECT_NEAR(run.output->m_Next.m_StateTime, 0.4f, 1e-5f);
}

TEST(VorrantStateMachine, TransitionSearchWhileATransitionRuns)
{
    // State 0 has transitions 0–3 (on bools 0–3) and the machine any-state transitions 0–1 (on
    // bools 4–5), none atomic unless asked. One transition is started, then only the candidate's bool
    // is set.
    const UInt32 kAny = kAnyStateTransitionBase;
    const struct
    {
        // IDs below kAny index the source state's own list and the others the any-state list. The
        // search goes through any-state transitions first, then the state's own, and a running
        // transition gives way only to one that comes before it in that order. Own transition 2
        // thus yields to both any-state ones and to 0 and 1, but not to itself or to 3.
        UInt32 running, candidate;
        bool atomic, fires;
    } cases[] = {
        {kAny + 1, kAny + 0, false, true},
        {kAny + 1, kAny + 1, false, false},
        {kAny + 1, 0, false, false},
        {2, 0, false, true},
        {2, 1, false, true},
        {2, 2, false, false},
        {2, 3, false, false},
        {2, kAny + 0, false, true},
        {2, kAny + 1, false, true},
        {2, kAny + 0, true, false},
        {kAny + 1, kAny + 0, true, false},
    };
    // Maps a transition ID to the bool that drives it: own transition t to bool t, and any-state
    // transition n to bool 4 + n.
    const auto boolOf = [](UInt32 id) { return id >= kAnyStateTransitionBase ? 4 + id - kAnyStateTransitionBase : id; };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "running " << c.running << ", candidate " << c.candidate << (c.atomic ? ", atomic" : ""));
        MachineBuilder builder;
        std::vector<TransitionDesc> own;
        // A duration of 10 keeps the transition far from its end during the two short steps. Own
        // transitions lead to state 1 and any-state ones to state 2, so the next state's index
        // shows which list the transition came from.
        for (UInt32 t = 0; t < 4; ++t)
            own.push_back(TransitionDesc{1, {{kConditionModeIf, kBool + t}}, 10.0f, 0.0f, c.atomic});
        std::vector<TransitionDesc> any;
        for (UInt32 t = 0; t < 2; ++t)
            any.push_back(TransitionDesc{2, {{kConditionModeIf, kBool + 4 + t}}, 10.0f, 0.0f, c.atomic});
        const StateMachineConstant& machine = builder.Machine({{1.0f, own}, {}, {}}, any);
        Runner run(builder, machine);
        run.SetBool(boolOf(c.running), true);
        run.Step(0.1f);
        ASSERT_TRUE(run.memory->m_InTransition);
        ASSERT_EQ(run.memory->m_TransitionId, c.running);
        EXPECT_EQ(IsTransitionAtomic(machine, *run.memory), c.atomic);

        // Leaves the candidate as the only transition whose condition holds. The running one must
        // carry on without its bool, since conditions matter only for starting.
        run.SetBool(boolOf(c.running), false);
        run.SetBool(boolOf(c.candidate), true);
        run.Step(0.1f);
        EXPECT_TRUE(run.memory->m_InTransition);
        EXPECT_EQ(run.memory->m_TransitionId, c.fires ? c.candidate : c.running);
        EXPECT_EQ(run.memory->m_InInterruptedTransition, c.fires);
        // An interruption replaces the destination and the transition ID, while the source state
        // stays current.
        EXPECT_EQ(run.memory->m_CurrentStateIndex, 0u);
        EXPECT_EQ(run.memory->m_NextStateIndex, (c.fires ? c.candidate : c.running) >= kAny ? 2u : 1u);
        // Started idle, a transition stays at its start time for that step; one that interrupts runs
        // from it in its first step already.
        EXPECT_NEAR(run.memory->m_TransitionTime, 0.01f, 1e-6f);
    }
}

TEST(VorrantStateMachine, AnyStateTransitionsComeFirstAndMayLeadBack)
{
    MachineBuilder builder;
    const StateMachineConstant& machine =
        builder.Machine({{1.0f, {{1, {{kConditionModeIf, kBool}}}}}, {}},
                        {{1, {{kConditionModeIf, kBool + 1}}}, {0, {{kConditionModeIf, kBool}}, 0.5f, 0.1f}});
    Runner run(builder, machine);
    // Bool 0 satisfies both the state's own transition and the second any-state one, while the
    // first any-state transition waits on bool 1. The expected ID shows that the any-state list
    // wins and that its failing entry is passed over.
    run.SetBool(0, true);
    run.State(0).m_PreviousTime = 0.7f;
    run.Step(0.1f);
    EXPECT_EQ(run.memory->m_TransitionId, kAnyStateTransitionBase + 1);
    EXPECT_EQ(run.memory->m_NextStateIndex, 0u);
    EXPECT_EQ(GetTransitionConstant(machine, *machine.m_StateConstantArray[0].Get(), kAnyStateTransitionBase + 1),
              machine.m_AnyStateTransitionConstantArray[1].Get());
    EXPECT_EQ(GetTransitionConstant(machine, *machine.m_StateConstantArray[0].Get(), 0),
              machine.m_StateConstantArray[0].Get()->m_TransitionConstantArray[0].Get());
    // An index just past the end gives null in either list: the state has one transition of its
    // own and the machine has two for any state.
    EXPECT_EQ(GetTransitionConstant(machine, *machine.m_StateConstantArray[0].Get(), 1), nullptr);
    EXPECT_EQ(GetTransitionConstant(machine, *machine.m_StateConstantArray[0].Get(), kAnyStateTransitionBase + 2), nullptr);
    // Into itself: the state restarts at the offset as the next state.
    EXPECT_NEAR(run.output->m_Current.m_StateTime, 0.8f, 1e-6f);
    // The next state starts at the offset 0.1 and advances by 0.1, while the same state as the
    // current one goes on from 0.7 to 0.8.
    EXPECT_NEAR(run.output->m_Next.m_StateTime, 0.2f, 1e-6f);
}

TEST(VorrantStateMachine, StateTimeSpeedAndForcedTime)
{
    const struct
    {
        float speed, leafDuration, deltaTime;
        bool force;
        float forced;
        // A normal step advances by delta time × |speed| / |leaf duration|, so speed 2 over a 2 s
        // leaf for 0.5 s gives 0.5. A forced time is taken as it is, and the previous time is
        // worked out backwards without the speed: 0.3 - 0.4 / 2 = 0.1 in the last row.
        float time, previous;
        // Leaves are reversed when exactly one of speed and leaf duration is negative; two
        // negative signs cancel out.
        bool reverse;
    } cases[] = {
        {1.0f, 1.0f, 0.25f, false, 0, 0.25f, 0.0f, false},
        {-1.0f, 1.0f, 0.25f, false, 0, 0.25f, 0.0f, true},  // time runs forward, leaves reversed
        {-1.0f, -1.0f, 0.25f, false, 0, 0.25f, 0.0f, false},
        {1.0f, -2.0f, 0.5f, false, 0, 0.25f, 0.0f, true},
        {2.0f, 2.0f, 0.5f, false, 0, 0.5f, 0.0f, false},
        {1.0f, 1.0f, 0.1f, true, 0.3f, 0.3f, 0.2f, false},
        {3.0f, 2.0f, 0.4f, true, 0.3f, 0.3f, 0.1f, false},  // forced: speed unused
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << ", leaf " << c.leafDuration << (c.force ? ", forced" : ""));
        MachineBuilder builder;
        StateDesc state{c.leafDuration};
        state.speed = c.speed;
        const StateMachineConstant& machine = builder.Machine({state});
        Runner run(builder, machine);
        run.Step(c.deltaTime, c.force, c.forced);
        EXPECT_NEAR(run.output->m_Current.m_StateTime, c.time, 1e-6f);
        EXPECT_NEAR(run.output->m_Current.m_PreviousStateTime, c.previous, 1e-6f);
        EXPECT_NEAR(run.State(0).m_PreviousTime, c.time, 1e-6f);
        // The stored duration is the length of the motion alone: the sign is dropped and the speed
        // is not divided in.
        EXPECT_FLOAT_EQ(run.State(0).m_Duration, std::fabs(c.leafDuration));
        ASSERT_EQ(run.Current().m_Count, 1u);
        EXPECT_EQ(run.Current().m_ReverseArray[0], c.reverse);
        EXPECT_EQ(run.Current().m_WeightArray[0], 1.0f);
    }

    // A state without motion counts the delta time as normalized time.
    MachineBuilder builder;
    const StateMachineConstant& machine = builder.Machine({{1.0f, {}, 1.0f, {0}}});
    Runner run(builder, machine);
    run.Step(0.2f);
    EXPECT_FLOAT_EQ(run.output->m_Current.m_StateTime, 0.2f);
    EXPECT_EQ(run.State(0).m_Duration, 0.0f);
    EXPECT_EQ(run.Current().m_Count, 0u);
    EXPECT_EQ(run.AutoWeight(0), 0.0f);
}

TEST(VorrantStateMachine, LeavesAreMatchedForwardThroughTheStateLeafIDs)
{
    const struct
    {
        std::vector<UInt32> ids;
        float x;
        bool mirror;
        // The index is the offset 5 plus the place of the leaf's ID in the state's list, so with
        // {101, 100} leaf 100 is found at place 1 and gives 6. In the last row only 101 has
        // weight, and the weightless leaf is left out of the output.
        std::vector<SInt32> leafIndices;
        // Weights are not rescaled when a leaf is dropped: the leaf that remains keeps its 0.75.
        std::vector<float> weights;
    } cases[] = {
        {{100, 101}, 0.25f, false, {5, 6}, {0.75f, 0.25f}},
        {{101, 100}, 0.25f, false, {6}, {0.75f}},  // 101 is looked for after 100's place
        {{101}, 0.25f, true, {}, {}},              // 100 missing ends the search
        {{100, 101}, 1.0f, true, {6}, {1.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ids.size() << " ids at " << c.x);
        MachineBuilder builder;
        StateConstant* state = builder.StateWithTree(builder.TwoLeaves(), 1, c.ids, 5);
        state->m_Mirror = c.mirror;
        state->m_CycleOffset = 0.5f;
        const StateMachineConstant& machine = builder.Finish({state}, {}, 1);
        Runner run(builder, machine);
        run.values->m_FloatValues.Get()[0] = c.x;
        run.Step(0.1f);
        const MotionSetOutput& set = run.Current();
        ASSERT_EQ(set.m_Count, c.leafIndices.size());
        for (UInt32 i = 0; i < set.m_Count; ++i)
        {
            EXPECT_EQ(set.m_LeafIndexArray[i], c.leafIndices[i]);
            EXPECT_FLOAT_EQ(set.m_WeightArray[i], c.weights[i]);
            EXPECT_EQ(set.m_MirrorArray[i], c.mirror);
            EXPECT_FLOAT_EQ(set.m_CycleOffsetArray[i], 0.5f);
        }
    }

    // A tree parameter the machine lacks reads 0.
    MachineBuilder builder;
    // A parameter list holding just one bool, so the tree's kFloat has no entry to match.
    ValueArrayConstant* few = CreateBlobRecord<ValueArrayConstant>(builder.allocator, 4);
    Fill(builder.allocator, few->m_ValueArray, {ValueConstant{kBool, 0, kBoolType, 0}});
    const StateMachineConstant& machine = builder.Finish({builder.StateWithTree(builder.TwoLeaves(), 1, {100, 101}, 0)}, {}, 1);
    Runner run(builder, machine);
    run.memory->m_ValuesConstant.Set(few);
    // The values still come from the full list, so the 1 is really there. Were it read, the tree
    // would choose leaf index 1; the 0 expected below shows that the lookup goes by ID through the
    // list set in the memory.
    run.values->m_FloatValues.Get()[0] = 1.0f;
    run.Step(0.1f);
    ASSERT_EQ(run.Current().m_Count, 1u);
    EXPECT_EQ(run.Current().m_LeafIndexArray[0], 0);
}

TEST(VorrantStateMachine, MachineWithoutStatesGivesZeroWeights)
{
    MachineBuilder builder;
    const StateMachineConstant& machine = builder.Machine({}, {}, 2);
    Runner run(builder, machine);
    EXPECT_EQ(run.memory->m_StateMemoryArray.Get(), nullptr);
    // Values other than zero are planted in the weights and the blend factor, so the zeros below
    // must have been written by the step and are not left over from creation.
    run.memory->m_MotionSetAutoWeightArray.Get()[0] = 7.0f;
    run.memory->m_MotionSetAutoWeightArray.Get()[1] = 7.0f;
    run.output->m_BlendFactor = 3.0f;
    run.Step(0.1f);
    EXPECT_EQ(run.AutoWeight(0), 0.0f);
    EXPECT_EQ(run.AutoWeight(1), 0.0f);
    EXPECT_EQ(run.output->m_BlendFactor, 0.0f);
    EXPECT_EQ(run.Current(1).m_Count, 0u);
    // The memory's current state index names no state in this machine, so the query has to answer
    // without looking one up.
    EXPECT_FALSE(IsTransitionAtomic(machine, *run.memory));
}

TEST(VorrantStateMachine, RecordsStartAtTheDefaultStateAndAreSizedFromTheConstant)
{
    MachineBuilder builder;
    // The states differ so that each branch of the sizing is seen: the first has a transition with
    // two conditions, the second has no motion in set 1, and the third, which is the default, has
    // no transitions.
    const StateMachineConstant& machine =
        builder.Machine({{1.0f, {{1, {{kConditionModeIf, kBool}, {kConditionModeIf, kBool + 1}}}}}, {1.0f, {}, 1.0f, {1}}, {}},
                        {{0, {{kConditionModeIf, kBool}}}}, 2, 2);
    StateMachineAllocator records;
    StateMachineMemory* memory = CreateStateMachineMemory(machine, records);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->m_CurrentStateIndex, 2u);
    EXPECT_EQ(memory->m_StateMemoryCount, 3u);
    EXPECT_EQ(memory->m_MotionSetCount, 2u);
    EXPECT_FALSE(memory->m_InTransition);
    EXPECT_FALSE(memory->m_InInterruptedTransition);
    // The parameter list is not part of the machine constant, so the caller has to supply it, as
    // Runner does.
    EXPECT_EQ(memory->m_ValuesConstant.Get(), nullptr);
    EXPECT_EQ(memory->m_StateMemoryArray.Get()[1].Get()->m_PreviousTime, 0.0f);

    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(machine, 3, records);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->m_StateCount, 3u);
    EXPECT_EQ(workspace->m_AnyStateTransitionCount, 1u);
    EXPECT_EQ(workspace->m_AnyStateTransitionWorkspaceArray[0].m_ConditionCount, 1u);
    const StateWorkspace& first = *workspace->m_StateWorkspaceArray[0];
    EXPECT_EQ(first.m_TransitionCount, 1u);
    EXPECT_EQ(first.m_TransitionWorkspaceArray[0].m_ConditionCount, 2u);
    EXPECT_EQ(first.m_BlendTreeOutputArray[1]->m_Capacity, 3u);
    const StateWorkspace& second = *workspace->m_StateWorkspaceArray[1];
    EXPECT_EQ(second.m_TransitionWorkspaceArray, nullptr);
    EXPECT_NE(second.m_BlendTreeMemoryArray[0], nullptr);
    // A set without motion keeps its slot but gets a null blend tree memory, output and workspace.
    // The arrays can thus be indexed by motion set directly, and a reader has to check for null.
    EXPECT_EQ(second.m_BlendTreeMemoryArray[1], nullptr);
    EXPECT_EQ(second.m_BlendTreeOutputArray[1], nullptr);
    EXPECT_EQ(second.m_BlendTreeWorkspaceArray[1], nullptr);

    StateMachineOutput* output = CreateStateMachineOutput(machine, 3, records);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->m_MotionSetCount, 2u);
    // Each side needs arrays of its own, because both are filled during a transition and are
    // swapped when it ends.
    EXPECT_NE(output->m_Current.m_MotionSetOutputArray, output->m_Next.m_MotionSetOutputArray);
    EXPECT_EQ(output->m_Next.m_MotionSetOutputArray[1].m_Count, 0u);
    EXPECT_NE(output->m_Next.m_MotionSetOutputArray[1].m_CycleOffsetArray, nullptr);

    DestroyStateMachineOutput(output, records);
    DestroyStateMachineWorkspace(workspace, records);
    DestroyStateMachineMemory(memory, records);
    EXPECT_EQ(records.live, 0);
    // Each destroy function has to accept null and do nothing.
    DestroyStateMachineOutput(nullptr, records);
    DestroyStateMachineWorkspace(nullptr, records);
    DestroyStateWorkspace(nullptr, records);
    DestroyStateMachineMemory(nullptr, records);
}

// Covers the failure paths of the three create functions. Whichever allocation is refused, the
// function must return null and give back all it had obtained so far, including blocks obtained
// after the refusal if it carries on.
TEST(VorrantStateMachine, EveryRefusedAllocationLeavesNothingAllocated)
{
    MachineBuilder builder;
    const StateMachineConstant& machine =
        builder.Machine({{1.0f, {{1, {{kConditionModeIf, kBool}}}}}, {1.0f, {}, 1.0f, {1}}, {}}, {{0, {{kConditionModeIf, kBool}}}}, 2);
    enum Record { kMemory, kWorkspace, kOutput };
    for (Record record : {kMemory, kWorkspace, kOutput})
    {
        // The allocations of a whole record, then each of them refused in turn.
        StateMachineAllocator counter;
        void* made = record == kMemory      ? static_cast<void*>(CreateStateMachineMemory(machine, counter))
                     : record == kWorkspace ? static_cast<void*>(CreateStateMachineWorkspace(machine, 2, counter))
                                            : static_cast<void*>(CreateStateMachineOutput(machine, 2, counter));
        ASSERT_NE(made, nullptr);
        // The count is taken before anything else uses this allocator, so it is exactly the number
        // of allocations for one complete record. As creation depends only on the machine and the
        // capacity, the same count holds for the refusing runs below.
        const int total = counter.made;
        // Starts at 1 to match the allocator's numbering and includes the total, so the last
        // allocation is refused as well. A new allocator is used each time to start both counters
        // from 0.
        for (int refuse = 1; refuse <= total; ++refuse)
        {
            SCOPED_TRACE(testing::Message() << "record " << record << ", refused " << refuse << " of " << total);
            StateMachineAllocator allocator;
            allocator.refuseAt = refuse;
            const void* result = record == kMemory      ? static_cast<void*>(CreateStateMachineMemory(machine, allocator))
                                 : record == kWorkspace ? static_cast<void*>(CreateStateMachineWorkspace(machine, 2, allocator))
                                                        : static_cast<void*>(CreateStateMachineOutput(machine, 2, allocator));
            EXPECT_EQ(result, nullptr);
            EXPECT_EQ(allocator.live, 0);
        }
        // The record was held as a plain void pointer, so it is cast back to its own type here and
        // goes back to the allocator that made it.
        if (record == kMemory)
            DestroyStateMachineMemory(static_cast<StateMachineMemory*>(made), counter);
        else if (record == kWorkspace)
            DestroyStateMachineWorkspace(static_cast<StateMachineWorkspace*>(made), counter);
        else
            DestroyStateMachineOutput(static_cast<StateMachineOutput*>(made), counter);
        EXPECT_EQ(counter.live, 0);
    }
}

TEST(VorrantStateMachine, AfterLoadResolvesStatesTransitionsAndConditionsOnly)
{
    MachineBuilder builder;
    builder.Machine({{1.0f, {{1, {{kConditionModeIf, kBool}, {kConditionModeExitTime, 0, 0, 0.5f}}}, {0, {}}}}, {1.0f, {{0, {{kConditionModeIf, kBool}}}}}},
                    {{1, {{kConditionModeIf, kBool + 1}}}});
    // The whole constant copied elsewhere: every resolved word still names the original.
    const memory::ChainedAllocator::Block* block = builder.allocator.GetFirstBlock();
    // The copy below is one memcpy, which keeps the distances between the records only if they all
    // lie in the same block.
    ASSERT_EQ(block->next, nullptr);
    const size_t used = size_t(builder.allocator.GetPosition() - block->data);
    // The 16 extra bytes leave room to round the start up to a multiple of 16. A buffer starting 8
    // past such a multiple is moved on by 8, and the used bytes still fit.
    std::unique_ptr<char[]> storage(new char[used + 16]);
    char* copy = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(storage.get()) + 15) & ~uintptr_t(15));
    std::memcpy(copy, block->data, used);
    // The machine sits at the same distance from the start of the copy as it did in the block.
    StateMachineConstant& moved = *reinterpret_cast<StateMachineConstant*>(copy + (reinterpret_cast<char*>(builder.machine) - block->data));

    StateMachineConstantAfterLoad(moved);
    // Get() follows the offset within the copy, while GetResolved() reads the stored word. The two
    // agree only once the pass has rewritten that word, so the loops below compare them for each
    // array and for each pointer inside it.
    EXPECT_EQ(moved.m_StateConstantArray.m_Data.GetResolved(), moved.m_StateConstantArray.Get());
    for (UInt32 s = 0; s < moved.m_StateConstantArray.m_Count; ++s)
    {
        EXPECT_EQ(moved.m_StateConstantArray[s].GetResolved(), moved.m_StateConstantArray[s].Get());
        const StateConstant& state = *moved.m_StateConstantArray[s].Get();
        EXPECT_EQ(state.m_TransitionConstantArray.m_Data.GetResolved(), state.m_TransitionConstantArray.Get());
        for (UInt32 t = 0; t < state.m_TransitionConstantArray.m_Count; ++t)
        {
            const TransitionConstant& transition = *state.m_TransitionConstantArray[t].Get();
            EXPECT_EQ(state.m_TransitionConstantArray[t].GetResolved(), &transition);
            for (UInt32 c = 0; c < transition.m_ConditionConstantArray.m_Count; ++c)
                EXPECT_EQ(transition.m_ConditionConstantArray[c].GetResolved(), transition.m_ConditionConstantArray[c].Get());
        }
    }
    // Any-state transitions keep their words.
    const BlobArray<OffsetPtr<TransitionConstant>>& any = moved.m_AnyStateTransitionConstantArray;
    // These words still point into the builder's block, since the pass leaves this list alone,
    // from the array down to the conditions of its transitions. The builder has to be alive for
    // the comparison.
    EXPECT_EQ(any.m_Data.GetResolved(), builder.machine->m_AnyStateTransitionConstantArray.Get());
    EXPECT_EQ(any[0].GetResolved(), builder.machine->m_AnyStateTransitionConstantArray[0].Get());
    EXPECT_EQ(any[0].Get()->m_ConditionConstantArray[0].GetResolved(),
              builder.machine->m_AnyStateTransitionConstantArray[0].Get()->m_ConditionConstantArray[0].Get());
}
