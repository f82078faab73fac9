// The animator fixtures' fields (AnimatorFixtures.h).

#include "Tests/Animation/AnimatorFixtures.h"

namespace animatortest
{
// Builds the JSON that stands in for serialized avatar, clip and controller assets, so tests can
// make small rigs and state machines in memory. The functions share no state: each returns a fresh
// value, and the larger ones nest the smaller. An avatar repeats the identity transform for each
// bone. A controller is put together from the inside out: leaf tree, state, state machine, then a
// layer list beside the machine list. Cross-references are plain array indices, so the order in
// which a caller passes bones, curves, states and parameters decides what they point to.
json IdentityX()
{
    return json::parse("[[0, 0, 0, 0], [0, 0, 0, 1], [1, 1, 1, 1]]");
}

// The three vectors run in parallel and are indexed by the length of ids, so parents and names
// must be at least that long. A parent is a node index, and every bone gets an identity pose.
json GenericAvatar(const std::vector<UInt32>& ids, const std::vector<int>& parents, const std::vector<std::string>& names, int rootMotionBone)
{
    json nodes = json::array(), pose = json::array(), table = json::array();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        nodes.push_back({parents[i], -1});
        pose.push_back(IdentityX());
        // A bone with an empty name keeps its node, pose and ID but gets no m_TOS entry, so its ID
        // cannot be turned back into a name.
        if (!names[i].empty())
            table.push_back({ids[i], names[i]});
    }
    return {{"m_Name", "Rig"},
            {"m_Avatar",
             {{"m_Skeleton", {{"data", {{"m_Node", nodes}, {"m_ID", json(ids)}, {"m_AxesArray", json::array()}}}}},
              {"m_SkeletonPose", {{"data", {{"m_X", pose}}}}},
              {"m_RootMotionBoneIndex", rootMotionBone},
              {"m_RootMotionBoneX", IdentityX()}}},
            {"m_TOS", table}};
}

// Builds two straight chains: an avatar skeleton of 20 nodes and a human skeleton of 19, where
// each node's parent is the one before it. The extra avatar node is the root, which takes
// rootName; the others are called N1 to N19.
json HumanoidAvatar(const std::string& rootName)
{
    const UInt32 none = kNoID;
    auto chain = [](int count, int axesNode) {
        json nodes = json::array(), ids = json::array();
        for (int i = 0; i < count; ++i)
        {
            // Node 0 gets parent -1. Only the node equal to axesNode points at axes entry 0;
            // passing -1 matches no node, which suits a chain whose axes array stays empty.
            nodes.push_back({i - 1, i == axesNode ? 0 : -1});
            ids.push_back(100 + i);
        }
        return json{{"m_Node", nodes}, {"m_ID", ids}, {"m_AxesArray", json::array()}};
    };
    auto pose = [](int count) {
        json poses = json::array();
        for (int i = 0; i < count; ++i)
            poses.push_back(IdentityX());
        return json{{"m_X", poses}};
    };
    // Node 8 is the one human node with axes, so the array filled in next needs exactly one entry,
    // at index 0.
    json human = chain(19, 8);
    human["m_AxesArray"] = json::array({json::object({{"m_PreQ", {0, 0, 0, 1}},
                                                      {"m_PostQ", {0, 0, 0, 1}},
                                                      {"m_Sgn", {1, 1, 1, 1}},
                                                      {"m_Limit", {{"m_Min", {-0.5, -0.5, -0.5, 0}}, {"m_Max", {0.5, 0.5, 0.5, 0}}}},
                                                      {"m_Length", 0.3},
                                                      {"m_Type", 3}})});
    json boneIndex = json::array(), rightHand = json::array(), noHand = json::array(), map = json::array(), masses = json::array(),
         colliders = json::array(), names = json::array();
    for (int bone = 0; bone < 24; ++bone)
    {
        // Bones 0 to 18 map to the human node of the same number; bones 19 to 23 are absent and
        // hold -1. The masses still cover all 24 slots and add up to 1.
        boneIndex.push_back(bone < 19 ? bone : -1);
        masses.push_back(1.0 / 24);
        colliders.push_back(-1);
    }
    for (int i = 0; i < 15; ++i)
    {
        // The right hand has a single mapped bone, on the last human node, 18. The left hand has
        // none, which matches the m_HasLeftHand and m_HasRightHand flags below.
        rightHand.push_back(i == 0 ? 18 : -1);
        noHand.push_back(-1);
    }
    // Human node i sits on avatar node i + 1, skipping the root, so human node 18 is avatar node
    // 19. Both chains number their IDs from 100, so this index map, not equal IDs, links them.
    for (int i = 0; i < 19; ++i)
        map.push_back(i + 1);
    for (int i = 0; i < 20; ++i)
        names.push_back(json::array({100 + i, i == 0 ? rootName : "N" + std::to_string(i)}));
    (void)none;
    return {{"m_Name", "Humanoid"},
            {"m_AvatarSize", 4096},
            {"m_Avatar",
             {{"m_Skeleton", {{"data", chain(20, -1)}}},
              {"m_SkeletonPose", {{"data", pose(20)}}},
              {"m_Human",
               {{"data",
                 {{"m_RootX", IdentityX()},
                  {"m_Skeleton", {{"data", human}}},
                  {"m_SkeletonPose", {{"data", pose(19)}}},
                  {"m_LeftHand", {{"data", {{"m_HandBoneIndex", noHand}}}}},
                  {"m_RightHand", {{"data", {{"m_HandBoneIndex", rightHand}}}}},
                  {"m_Handles", json::array()},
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
              {"m_RootMotionBoneX", IdentityX()}}},
            {"m_TOS", names}};
}

json DenseClipFields(const std::string& name, const std::vector<CurveBinding>& curves, const std::vector<std::vector<float>>& rows,
                     float sampleRate, const json& extra, int animationType)
{
    json samples = json::array(), binding = json::array();
    // Samples are flattened frame by frame, so each row needs one value per curve, in curve order.
    // With two curves, rows {1, 2} and {3, 4} become 1, 2, 3, 4, and curve c of frame f is at f *
    // 2 + c.
    for (const auto& row : rows)
        for (float v : row)
            samples.push_back(v);
    for (size_t c = 0; c < curves.size(); ++c)
        binding.push_back({curves[c].path, curves[c].type, 1, c});
    // The last row lies on the stop time, so 31 rows at 30 samples per second last 30 / 30 = 1
    // second. With zero or one row the length is fixed at 1, which also keeps the unsigned
    // subtraction from wrapping.
    json muscle = {{"m_StartTime", 0.0},
                   {"m_StopTime", rows.size() > 1 ? double(rows.size() - 1) / sampleRate : 1.0},
                   {"m_Clip",
                    {{"data",
                      {{"m_DenseClip",
                        {{"m_FrameCount", rows.size()},
                         {"m_CurveCount", curves.size()},
                         {"m_SampleRate", sampleRate},
                         {"m_BeginTime", 0.0},
                         {"m_SampleArray", samples}}},
                       {"m_Binding", {{"data", {{"m_ValueArray", binding}}}}}}}}}};
    // Runs last so that extra can replace the defaults above as well as add keys. Replacement is
    // whole-key: an m_Clip in extra drops all the samples and bindings. A null extra adds nothing.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        muscle[it.key()] = it.value();
    return {{"m_Name", name}, {"m_AnimationType", animationType}, {"m_SampleRate", sampleRate}, {"m_MuscleClip", muscle}};
}

json OneLeafTree(UInt32 clipID, float duration)
{
    json leaf = {{"data",
                  {{"m_BlendType", 0},
                   {"m_BlendEventID", kNoID},
                   {"m_BlendEventYID", kNoID},
                   {"m_ChildIndices", json::array()},
                   {"m_ClipID", clipID},
                   {"m_Duration", duration}}}};
    return {{"data", {{"m_NodeArray", json::array({leaf})}, {"m_BlendEventArrayConstant", {{"data", {{"m_ValueArray", json::array()}}}}}}}};
}

// The transition ID is derived from the destination, 501 for destination 1, so two transitions to
// the same destination share an ID.
json ExitTransition(UInt32 destination, float exitTime, float duration)
{
    json condition = {{"data", {{"m_ConditionMode", 5}, {"m_EventID", 0}, {"m_EventThreshold", 0.0}, {"m_ExitTime", exitTime}}}};
    return {{"data",
             {{"m_ConditionConstantArray", json::array({condition})},
              {"m_DestinationState", destination},
              {"m_ID", 500 + destination},
              {"m_UserID", 0},
              {"m_TransitionDuration", duration},
              {"m_TransitionOffset", 0.0},
              {"m_Atomic", true}}}};
}

// The clip ID goes into both the leaf info and the tree's leaf, so the two agree. The state's only
// motion set uses tree 0, in line with the m_MotionSetCount of 1 in StateMachine.
json OneLeafState(UInt32 id, UInt32 clipID, UInt32 leafOffset, float duration, const json& transitions, bool loop, bool ikOnFeet)
{
    return {{"data",
             {{"m_TransitionConstantArray", transitions},
              {"m_BlendTreeConstantIndexArray", json::array({0})},
              {"m_LeafInfoArray", json::array({json::object({{"m_IDArray", json::array({clipID})}, {"m_IndexOffset", leafOffset}})})},
              {"m_BlendTreeConstantArray", json::array({OneLeafTree(clipID, duration)})},
              {"m_ID", id},
              {"m_TagID", 0},
              {"m_Speed", 1.0},
              {"m_CycleOffset", 0.0},
              {"m_IKOnFeet", ikOnFeet},
              {"m_Loop", loop},
              {"m_Mirror", false}}}};
}

// The machine starts in the first state of the vector, so pass the intended start state first and
// at least one state.
json StateMachine(const std::vector<json>& states)
{
    return {{"data",
             {{"m_StateConstantArray", json(states)},
              {"m_AnyStateTransitionConstantArray", json::array()},
              {"m_DefaultState", 0},
              {"m_MotionSetCount", 1}}}};
}

// Every layer refers to machine 0 and motion set 0, so layers built here share the first machine
// given to Controller unless the caller edits the result.
json Layer(UInt32 nameID, bool ikPass, int blending, const json& mask)
{
    json layer = {{"m_StateMachineIndex", 0},
                  {"m_StateMachineMotionSetIndex", 0},
                  {"m_BodyMask", json::array({kNoID, 0x07FFFFFF})},
                  {"m_Binding", nameID},
                  {"(int&)m_LayerBlendingMode", blending},
                  {"m_IKPass", ikPass}};
    // A null mask leaves the m_SkeletonMask key out altogether instead of writing an empty mask.
    if (!mask.is_null())
        layer["m_SkeletonMask"] = {{"data", {{"m_Data", mask}}}};
    return {{"data", layer}};
}

json Controller(const std::vector<json>& layers, const std::vector<json>& machines, const std::vector<std::pair<UInt32, float>>& floats)
{
    json values = json::array(), defaults = json::array();
    for (size_t i = 0; i < floats.size(); ++i)
    {
        // The last element is the parameter's slot in m_FloatValues, so both arrays must grow in
        // step. Parameters {7, 0.5} and {9, 2} give slots 0 and 1, with defaults 0.5 and 2.
        values.push_back({floats[i].first, 0, 1, i});
        defaults.push_back(floats[i].second);
    }
    return {{"m_Name", "Controller"},
            {"m_Controller",
             {{"m_HumanLayerArray", json(layers)},
              {"m_StateMachineArray", json(machines)},
              {"m_Values", {{"data", {{"m_ValueArray", values}}}}},
              {"m_DefaultValues",
               {{"data", {{"m_BoolValues", json::array()}, {"m_IntValues", json::array()}, {"m_FloatValues", defaults}, {"m_VectorValues", json::array()}}}}}}},
            {"m_TOS", json::array()}};
}
} // namespace animatortest
