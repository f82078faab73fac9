// The animator's runtime: the records made from its avatar and controller constants, the binding of
// the avatar skeleton's nodes to the transforms below the animator by name, the layers' skeleton
// masks, and the binding of every leaf clip to the skeleton and to the curve-driven parameters.
// Main thread, never while a list update has jobs in flight.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/vorrant/animation/HumanoidLeaf.h"
#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// The source lines of the binding's messages.
const int kBindingNotValidLine = 1417;
const int kBindingFailedLine = 1432;
const int kTransformMissingLine = 1441;

// The clip's muscle clip when the animator can use it: it has curves, and every table that indexes
// its curves stays inside them (the curve indices of the frame readers and of the additional
// curves, the loop values of a loop-blended clip, and a binding with a float per curve). Anything
// else counts as a clip without animator data.
const ClipMuscleConstant* UsableMuscleClip(AnimationClip* clip)
{
    // Accepts a null clip, so BindLeafClips can pass list entries without testing them first. A
    // null result means the leaf keeps its slot but gets no records.
    if (clip == nullptr)
        return nullptr;
    ClipMuscleConstant* muscle = clip->GetMuscleClip();
    if (muscle == nullptr)
        return nullptr;
    const Clip* data = muscle->m_Clip.Get();
    // The count is widened to a signed 64-bit value so the range tests below compare signed
    // numbers. Against an unsigned count, an index of -1 would turn into a huge value and fail.
    const SInt64 curves = SInt64(muscle->GetCurveCount());
    if (data == nullptr || curves == 0)
        return nullptr;
    for (UInt32 i = 0; i < kClipIndexCount; ++i)
    {
        // An index of -1 is let through here as an entry without a curve. With 5 curves, -1 to 4
        // pass, while -2 or 5 rejects the whole clip.
        const SInt64 index = muscle->m_IndexArray[i];
        if (index < -1 || index >= curves)
            return nullptr;
    }
    const BlobArray<SInt32>& additional = muscle->m_AdditionalCurveIndexArray;
    if (additional.m_Count != 0 && additional.Get() == nullptr)
        return nullptr;
    for (UInt32 i = 0; i < additional.m_Count; ++i)
    {
        // Stricter than the index array above: -1 is refused too, because BindLeafClips uses these
        // values directly as subscripts into the binding's value array.
        if (additional[i] < 0 || additional[i] >= curves)
            return nullptr;
    }
    // The loop values are required only of a clip that blends its loop. Without that flag a short
    // or absent delta array does not matter.
    if (muscle->m_LoopBlend && (SInt64(muscle->m_ValueArrayDelta.m_Count) < curves || muscle->m_ValueArrayDelta.Get() == nullptr))
        return nullptr;
    const ValueArrayConstant* binding = data->m_Binding.Get();
    if (binding == nullptr || SInt64(binding->m_ValueArray.m_Count) < curves || binding->m_ValueArray.Get() == nullptr)
        return nullptr;
    SInt64 floats = 0;
    // Only float entries count towards the total. With 3 curves, a binding of 4 entries of which 2
    // are floats passes the size test above but is refused here.
    for (UInt32 i = 0; i < binding->m_ValueArray.m_Count; ++i)
        floats += binding->m_ValueArray[i].m_Type == kFloatType ? 1 : 0;
    return floats >= curves ? muscle : nullptr;
}

// The transform component (0-2 translation, 4-7 rotation, 8-10 scale) a curve's type ID animates,
// or -1.
SInt32 ComponentOfType(UInt32 typeID)
{
    // Number 3 is left out so that rotation starts at 4 and scale at 8. The fourth type in the
    // sequence, i = 3, therefore gives component 4 and the eighth, i = 7, gives 8.
    static const SInt32 kComponents[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10};
    for (UInt32 i = 0; i < 10; ++i)
    {
        // Relies on the ten name constants from kPositionX onwards being consecutive and in the
        // same order as kComponents. Inserting or reordering one of them would send curves to the
        // wrong component.
        if (GetNameID(kPositionX + i) == typeID)
            return kComponents[i];
    }
    return -1;
}

// True when the node is one of those the avatar's human skeleton maps to. It is a linear scan run
// for each bound curve of a humanoid avatar, and the caller passes only nodes that were found,
// never a negative one.
bool IsHumanNode(const AvatarConstant& avatar, SInt32 node)
{
    for (UInt32 i = 0; i < avatar.m_HumanSkeletonIndexArray.m_Count; ++i)
    {
        if (avatar.m_HumanSkeletonIndexArray[i] == node)
            return true;
    }
    return false;
}
} // namespace

// Depth-first search below root, which is not itself tested. A child is compared before its own
// descendants, and its whole subtree is searched before the next sibling. When names repeat, the
// first match in that order wins: with children A and B, and another B under A, the result is the
// B under A.
Transform* FindTransformByName(Transform& root, const std::string& name)
{
    for (int i = 0; i < root.GetChildCount(); ++i)
    {
        Transform* child = root.GetChild(i);
        if (child == nullptr)
            continue;
        // A child without a game object cannot match, but the search still goes on into its
        // children.
        if (GameObject* gameObject = child->GetGameObject(); gameObject != nullptr && name == gameObject->GetName())
            return child;
        if (Transform* found = FindTransformByName(*child, name))
            return found;
    }
    return nullptr;
}

// Rebuilds all runtime records from the current avatar and controller. It works in stages and
// returns at the first one that cannot be completed, leaving what was made so far in the members,
// where the next ClearRuntime finds it. The order matters: avatar records first, then the
// controller workspace inside the avatar workspace, then the controller runtime that writes into
// both.
void Animator::Initialize()
{
    ClearRuntime();
    // Frames recorded with the old records would not fit the new ones.
    m_Recorder.Reset();
    Avatar* avatar = m_Avatar;
    if (avatar == nullptr)
        return;
    const AvatarConstant* constant = avatar->GetAsset();
    // The skeleton is bound before anything is allocated, so a failed binding leaves no records
    // behind and no user node registered.
    if (constant == nullptr || !BindSkeleton())
        return;
    avatar->GetUsers().AddUser(m_AvatarUserNode);

    m_AvatarConstant = constant;
    m_AvatarMemory = CreateAvatarMemory(constant, m_Allocator);
    m_AvatarInput = CreateAvatarInput(constant, m_Allocator);
    m_AvatarWorkspace = CreateAvatarWorkspace(*constant, m_Allocator);
    m_AvatarOutput = CreateAvatarOutput(*constant, m_Allocator);
    // Records that were created before one failed stay in their members and are released by the
    // next ClearRuntime.
    if (m_AvatarMemory == nullptr || m_AvatarInput == nullptr || m_AvatarWorkspace == nullptr || m_AvatarOutput == nullptr)
        return;

    RuntimeAnimatorController* controller = m_Controller;
    // An animator with an avatar but no controller stops here and keeps its avatar records, with
    // no leaf clips or controller memory.
    if (controller == nullptr)
        return;
    m_ControllerConstant = controller->GetAsset();
    if (m_ControllerConstant == nullptr)
        return;
    // This pass only warns. Unusable clips stay in the controller's list, because BindLeafClips
    // matches clips to leaves by position. Null entries are passed over silently.
    for (const PPtr<AnimationClip>& entry : controller->GetAnimationClips())
    {
        AnimationClip* clip = entry;
        if (clip != nullptr && UsableMuscleClip(clip) == nullptr)
            LogWarning(Format("Animatorcontroller failed to load AnimationClip %s", clip->GetName()));
    }
    controller->GetAnimatorUsers().AddUser(m_ControllerUserNode);
    // Must exist before CreateControllerRuntime runs, since BindLeafClips stores each leaf's
    // output in this workspace and gives up when it is null.
    m_AvatarWorkspace->m_ControllerWorkspace = CreateControllerWorkspace(*m_ControllerConstant, *constant, m_Allocator);
    if (m_AvatarWorkspace->m_ControllerWorkspace == nullptr)
        return;
    CreateControllerRuntime();

    // Seeds the avatar's own position and rotation from where the transform is now, so the first
    // evaluation starts from the object's current placement.
    if (Transform* transform = GetOwnTransform())
    {
        const Vector3f position = transform->GetPosition();
        const Quaternionf rotation = transform->GetRotation();
        m_AvatarMemory->m_AvatarX.t = math::float4(position.x, position.y, position.z, 0.0f);
        m_AvatarMemory->m_AvatarX.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
    }
    UpdateCulling();
}

// Fills two parallel arrays: entry k of m_BoundTransforms is the transform for the skeleton node
// in entry k of m_BoundSkeletonIndices. Returns false with both arrays empty when the avatar data
// or the animator's transform is missing, or when a node's ID has no name. A named node without a
// transform is only logged and skipped.
bool Animator::BindSkeleton()
{
    // Swapping with a temporary also gives the memory back, which clear() would not have to do.
    std::vector<PPtr<Transform>>().swap(m_BoundTransforms);
    std::vector<SInt32>().swap(m_BoundSkeletonIndices);
    Avatar* avatar = m_Avatar;
    const AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    Transform* own = GetOwnTransform();
    if (constant == nullptr || own == nullptr)
    {
        LogMessage("Avatar binding is not valid", 0, __FILE__, kBindingNotValidLine, kError, GetInstanceID());
        return false;
    }
    const Avatar::TOSMap& names = avatar->GetTOS();
    const skeleton::Skeleton& skeleton = *constant->m_Skeleton.Get();
    // Node 0 is the animator's own transform whatever its name is, which is why the loop starts at
    // 1 and the name search covers only what lies below.
    m_BoundTransforms.push_back(PPtr<Transform>(own));
    m_BoundSkeletonIndices.push_back(0);
    for (UInt32 i = 1; i < skeleton.GetNodeCount(); ++i)
    {
        const std::string& name = TOSLookup(names, skeleton.m_ID.Get()[i]);
        if (name.empty())
        {
            // A node without a name means the avatar's data does not fit together, so the entries
            // bound so far are dropped instead of leaving a partial binding.
            LogMessage("Binding Skeleton to Avatar failed", 0, __FILE__, kBindingFailedLine, kError, GetInstanceID());
            std::vector<PPtr<Transform>>().swap(m_BoundTransforms);
            std::vector<SInt32>().swap(m_BoundSkeletonIndices);
            return false;
        }
        if (Transform* found = FindTransformByName(*own, name))
        {
            // Both arrays grow together and only on a match, so they can be shorter than the
            // skeleton. If node 1 of nodes 0 to 2 has no transform, the indices are 0 and 2, and
            // position in the array is not the node number.
            m_BoundTransforms.push_back(PPtr<Transform>(found));
            m_BoundSkeletonIndices.push_back(SInt32(i));
        }
        else
            LogMessage(Format("[vorrant]: BindSkeleton: cannot find Transform '%s'", name.c_str()), 0, __FILE__, kTransformMissingLine, kLog, 0);
    }
    return true;
}

// Replaces the leaf tables and the controller memory, resolves the layers' skeleton masks to node
// indices, then binds the clips. It needs m_AvatarMemory, m_AvatarWorkspace and both constants to
// be set, which Initialize ensures.
void Animator::CreateControllerRuntime()
{
    // The old leaf records and masks are reached through the old tables and controller memory, so
    // they must go before those pointers are overwritten below.
    DestroyLeafClips();
    DestroyLayerSkeletonMasks();
    const ControllerConstant& controller = *m_ControllerConstant;
    const AvatarConstant& avatar = *m_AvatarConstant;
    m_LeafClipTable = CreateLeafClipTable(controller, m_Allocator);
    m_LeafMemoryTable = CreateLeafMemoryTable(controller, m_Allocator);
    DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    m_ControllerMemory = CreateControllerMemory(controller, avatar, m_Allocator);
    if (m_ControllerMemory == nullptr)
        return;

    const skeleton::Skeleton& skeleton = *avatar.m_Skeleton.Get();
    OffsetPtr<skeleton::SkeletonMask>* masks = m_ControllerMemory->m_LayerSkeletonMask.Get();
    for (UInt32 layer = 0; masks != nullptr && layer < controller.m_HumanLayerArray.m_Count; ++layer)
    {
        const skeleton::SkeletonMask* mask = controller.m_HumanLayerArray[layer].Get()->m_SkeletonMask.Get();
        if (mask == nullptr)
            continue;
        std::vector<skeleton::SkeletonMaskElement> pairs;
        bool keepsAll = true;
        for (UInt32 e = 0; e < mask->m_Data.m_Count; ++e)
        {
            const skeleton::SkeletonMaskElement& element = mask->m_Data[e];
            // A mask element names its node by ID, and ID 0 stands for the root node. Elements
            // naming a node this skeleton lacks are dropped.
            const SInt32 node = element.m_Index == 0 ? 0 : skeleton::SkeletonFindNode(skeleton, element.m_Index);
            if (node < 0)
                continue;
            pairs.push_back({UInt32(node), element.m_Weight});
            keepsAll = keepsAll && element.m_Weight >= 1.0f;
        }
        // A mask that keeps every node at full weight is no mask.
        if (keepsAll && pairs.size() == skeleton.GetNodeCount())
            pairs.clear();
        if (!pairs.empty())
            masks[layer].Set(skeleton::CreateSkeletonMask(UInt32(pairs.size()), pairs.data(), m_Allocator));
    }
    m_AvatarMemory->m_ControllerMemory.Set(m_ControllerMemory);
    BindLeafClips();
}

// Walks layers, states and leaves in step with the controller's flat clip list, creating each
// leaf's output and memory and binding its curves to nodes and parameters. The tables are indexed
// by layer and by a leaf number that runs on through all states of the layer.
void Animator::BindLeafClips()
{
    const ControllerConstant& controller = *m_ControllerConstant;
    const AvatarConstant& avatar = *m_AvatarConstant;
    ControllerWorkspace* workspace = m_AvatarWorkspace->m_ControllerWorkspace;
    const bool humanoid = IsHumanoidAvatar(avatar);
    const skeleton::Skeleton& skeleton = *avatar.m_Skeleton.Get();

    m_LayerCount = controller.m_HumanLayerArray.m_Count;
    m_LayerLeafCounts = m_LayerCount != 0 ? static_cast<UInt32*>(m_Allocator.Allocate(m_LayerCount * sizeof(UInt32), alignof(UInt32))) : nullptr;
    // Also taken by a controller without layers, where no count array is allocated. Count and
    // array are reset together because DestroyLeafClips uses one as the length of the other.
    if (m_LayerLeafCounts == nullptr || m_LeafClipTable == nullptr || m_LeafMemoryTable == nullptr || workspace == nullptr)
    {
        m_Allocator.Deallocate(m_LayerLeafCounts);
        m_LayerLeafCounts = nullptr;
        m_LayerCount = 0;
        return;
    }
    std::memset(m_LayerLeafCounts, 0, m_LayerCount * sizeof(UInt32));

    RuntimeAnimatorController* asset = m_Controller;
    asset->RegisterClipUsers();
    const RuntimeAnimatorController::AnimationClipVector& clips = asset->GetAnimationClips();
    // Position in the flat clip list, shared by all layers. If layer 0 has states with 1 and 2
    // leaves, it takes clips 0 to 2 and the next layer starts at clip 3.
    size_t cursor = 0;
    for (UInt32 layer = 0; layer < m_LayerCount && cursor < clips.size(); ++layer)
    {
        const HumanLayerConstant& layerConstant = *controller.m_HumanLayerArray[layer].Get();
        // A layer without a state machine of its own takes no clips, so the cursor stays where it
        // is for the next layer.
        if (layerConstant.m_StateMachineIndex >= controller.m_StateMachineArray.m_Count)
            continue;
        const statemachine::StateMachineConstant& machine = *controller.m_StateMachineArray[layerConstant.m_StateMachineIndex].Get();
        const UInt32 motionSet = layerConstant.m_StateMachineMotionSetIndex;
        const bool wantsReference = LeafWantsReferencePose(layerConstant, avatar);
        const skeleton::Skeleton* referenceSkeleton = LeafReferenceSkeleton(layerConstant, avatar);
        const bool additive = layerConstant.m_LayerBlendingMode == 1;
        UInt32 leaf = 0;
        for (UInt32 s = 0; s < machine.m_StateConstantArray.m_Count && cursor < clips.size(); ++s)
        {
            const statemachine::StateConstant& state = *machine.m_StateConstantArray[s].Get();
            // The layer's motion set picks which of the state's leaf lists applies, so layers
            // sharing one state machine can play different clips.
            const statemachine::LeafInfoConstant& info = state.m_LeafInfoArray.Get()[motionSet];
            for (UInt32 j = 0; j < info.m_IDArray.m_Count && cursor < clips.size(); ++j)
            {
                // The cursor moves on for each leaf, whether its clip is usable or not. Skipping
                // unusable ones would shift all later clips onto the wrong leaves.
                AnimationClip* clip = clips[cursor++];
                const ClipMuscleConstant* muscle = UsableMuscleClip(clip);
                if (muscle != nullptr)
                {
                    // The entry points into the clip's own muscle data, so it is valid only as
                    // long as that data is.
                    m_LeafClipTable->m_LayerEntries[layer][leaf] = LeafClipEntry{muscle, clip->GetMuscleClipSize()};
                    LeafOutput* output = CreateLeafOutput(*muscle, m_Allocator);
                    LeafMemory* memory = CreateLeafMemory(*muscle, wantsReference, referenceSkeleton, m_Allocator);
                    workspace->m_LeafOutputs[layer][leaf] = output;
                    m_LeafMemoryTable->m_LayerEntries[layer][leaf] = memory;

                    // Transform curves onto skeleton nodes.
                    const ValueArrayConstant& binding = *muscle->m_Clip.Get()->m_Binding.Get();
                    ClipMemory* clipMemory = memory != nullptr ? memory->m_ClipMemory : nullptr;
                    bool animatesHuman = false;
                    // Without clip memory there is nowhere to store bindings, so the count becomes
                    // 0 and the loop is skipped.
                    const UInt32 curves = clipMemory != nullptr ? clipMemory->m_GenericBindingCount : 0;
                    for (UInt32 c = 0; c < curves && c < binding.m_ValueArray.m_Count; ++c)
                    {
                        const ValueConstant& value = binding.m_ValueArray[c];
                        const SInt32 component = ComponentOfType(value.m_TypeID);
                        const SInt32 node = value.m_ID == 0 ? 0 : skeleton::SkeletonFindNode(skeleton, value.m_ID);
                        if (component < 0 || node < 0)
                            continue;
                        // Tells which node and component curve c drives. A curve of the third
                        // position type on node 5 is stored as {5, 2}, and one of the first
                        // rotation type as {5, 4}.
                        clipMemory->m_GenericBindings[c] = GenericBinding{node, component};
                        // Remembered rather than reported at once, so a clip gives a single
                        // warning below however many human nodes it animates.
                        animatesHuman = animatesHuman || (humanoid && IsHumanNode(avatar, node));
                    }

                    // Parameters driven by the clip's additional curves.
                    bool* curveDriven = m_ControllerMemory->m_IsAdditionalArray.Get();
                    for (UInt32 a = 0; curveDriven != nullptr && a < muscle->m_AdditionalCurveIndexArray.m_Count; ++a)
                    {
                        // Additional curves are matched to controller parameters by name ID. A
                        // curve without a matching parameter marks nothing. The subscript is in
                        // range because UsableMuscleClip checked it.
                        const SInt32 index = FindValueIndex(controller.m_Values.Get(), binding.m_ValueArray[UInt32(muscle->m_AdditionalCurveIndexArray[a])].m_ID);
                        if (index >= 0)
                            curveDriven[index] = true;
                    }

                    // An additive layer adds to the clip's pose at time 0.
                    if (additive && memory != nullptr && output != nullptr)
                    {
                        LeafInput input;
                        input.m_TargetTime = 1.0f;
                        EvaluateLeafClip(*muscle, input, *output, *memory);
                        if (memory->m_ReferenceSkeletonPose != nullptr && clipMemory != nullptr)
                        {
                            // The flags and the poses passed below are scratch space in the
                            // workspace shared by all leaves, so marks left by the previous leaf
                            // are cleared first.
                            UInt32* flags = m_AvatarWorkspace->m_NodeFlags;
                            if (flags != nullptr)
                                std::memset(flags, 0, skeleton.GetNodeCount() * sizeof(UInt32));
                            BindClipToSkeletonPose(avatar, *memory->m_ReferenceSkeletonPose, *m_AvatarWorkspace->m_AvatarSkeletonPose0, flags,
                                                   *m_AvatarWorkspace->m_AvatarSkeletonPose1, *m_AvatarWorkspace->m_AvatarSkeletonPose2,
                                                   *avatar.m_SkeletonPose.Get(), *muscle, *output, clipMemory->m_GenericBindings,
                                                   clipMemory->m_GenericBindingCount);
                        }
                        if (humanoid && memory->m_ReferencePose != nullptr)
                            human::HumanPoseCopy(*memory->m_ReferencePose, output->m_Pose, false);
                    }

                    if (animatesHuman)
                        LogWarning(Format("Human Animator [%s], has a generic AnimationClip [%s],  with animation on human transforms, animation on those "
                                          "transforms will be discarded",
                                          GetName(), clip->GetName()));
                    // Only a warning: the leaf keeps the records made above.
                    if (!humanoid && clip->GetAnimationType() == kAnimationTypeHuman)
                        LogWarning(Format("Generic Animator [%s] has a human AnimationClip [%s] that cannot be applied on non-human Animator", GetName(),
                                          clip->GetName()));
                }
                // Counted for unusable clips too, so leaf numbers match the state machine's.
                // Storing the count at each step keeps it equal to the slots visited so far, which
                // is the range DestroyLeafClips walks.
                ++leaf;
                m_LayerLeafCounts[layer] = leaf;
            }
        }
    }
}

// Frees the output and memory of each counted leaf, then the tables that held them. The outputs
// hang from the controller workspace and the memories from the leaf memory table, so both must
// still exist when this runs. Freed slots and members are set to null, which lets it run again
// without freeing anything twice.
void Animator::DestroyLeafClips()
{
    if (m_LeafMemoryTable != nullptr)
    {
        ControllerWorkspace* workspace = m_AvatarWorkspace != nullptr ? m_AvatarWorkspace->m_ControllerWorkspace : nullptr;
        for (UInt32 layer = 0; layer < m_LayerCount && m_LayerLeafCounts != nullptr; ++layer)
        {
            for (UInt32 leaf = 0; leaf < m_LayerLeafCounts[layer]; ++leaf)
            {
                if (workspace != nullptr && workspace->m_LeafOutputs != nullptr && workspace->m_LeafOutputs[layer] != nullptr)
                {
                    DestroyLeafOutput(workspace->m_LeafOutputs[layer][leaf], m_Allocator);
                    workspace->m_LeafOutputs[layer][leaf] = nullptr;
                }
                if (m_LeafMemoryTable->m_LayerEntries != nullptr && m_LeafMemoryTable->m_LayerEntries[layer] != nullptr)
                {
                    DestroyLeafMemory(m_LeafMemoryTable->m_LayerEntries[layer][leaf], m_Allocator);
                    m_LeafMemoryTable->m_LayerEntries[layer][leaf] = nullptr;
                }
            }
        }
    }
    // The tables go last because the loop above reads the leaf memories through them.
    DestroyLeafClipTable(m_LeafClipTable, m_Allocator);
    DestroyLeafMemoryTable(m_LeafMemoryTable, m_Allocator);
    m_Allocator.Deallocate(m_LayerLeafCounts);
    m_LeafClipTable = nullptr;
    m_LeafMemoryTable = nullptr;
    m_LayerLeafCounts = nullptr;
}

// Over the memory's own layer count: masks are made before the leaf binding counts the layers, so
// a binding that stopped early still frees them.
void Animator::DestroyLayerSkeletonMasks()
{
    if (m_ControllerMemory == nullptr)
        return;
    OffsetPtr<skeleton::SkeletonMask>* masks = m_ControllerMemory->m_LayerSkeletonMask.Get();
    const UInt32 layers = m_ControllerMemory->m_HumanLayerCount;
    for (UInt32 layer = 0; masks != nullptr && layer < layers; ++layer)
    {
        skeleton::DestroySkeletonMask(masks[layer].Get(), m_Allocator);
        // Cleared so that a second call, such as ClearRuntime after CreateControllerRuntime, does
        // not free the same mask again.
        masks[layer].Set(nullptr);
    }
}

// Releases everything Initialize made and returns the members to their empty state. What is held
// inside a record is released before the record itself.
void Animator::ClearRuntime()
{
    // These two calls come first because they reach their data through the controller workspace
    // and the controller memory, which are destroyed below.
    DestroyLeafClips();
    DestroyLayerSkeletonMasks();
    DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
    DestroyControllerMemory(m_ControllerMemory, m_Allocator);
    DestroyAvatarInput(m_AvatarInput, m_Allocator);
    DestroyAvatarOutput(m_AvatarOutput, m_Allocator);
    if (m_AvatarWorkspace != nullptr)
    {
        // The controller workspace is reached only through the avatar workspace, so it has to be
        // destroyed before it.
        DestroyControllerWorkspace(m_AvatarWorkspace->m_ControllerWorkspace, m_Allocator);
        DestroyAvatarWorkspace(m_AvatarWorkspace, m_Allocator);
    }
    ClearCullingRenderers();
    m_ControllerMemory = nullptr;
    m_AvatarInput = nullptr;
    m_AvatarOutput = nullptr;
    m_AvatarMemory = nullptr;
    m_AvatarWorkspace = nullptr;
    // The constants belong to the avatar and controller assets, so only the pointers are dropped.
    m_AvatarConstant = nullptr;
    m_ControllerConstant = nullptr;
    // Reset only now, since DestroyLeafClips above still needed the count for its loop.
    m_LayerCount = 0;
    m_AvatarUserNode.Clear();
    m_ControllerUserNode.Clear();
}
