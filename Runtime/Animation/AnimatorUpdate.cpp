// The animator's frame: the list update that runs the per-animator steps over a list of animators
// (the job steps as one job group each, the rest on the calling thread between groups), and the
// steps themselves: the input, the state machines and layers, root motion onto the transform, a
// physics body or a script, the human pose and IK passes, and the pose written into the bound
// transforms.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"
#include "Runtime/Animation/vorrant/evaluation/HumanPass.h"
#include "Runtime/Animation/vorrant/evaluation/LayerEvaluation.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/RootMotionData.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <atomic>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Running totals that order no other data, so relaxed access is enough. The IK count is raised
// from inside jobs and must be atomic.
std::atomic<UInt64> gJobGroups{0};
std::atomic<UInt64> gIKPasses{0};

// Bits of a node's flag word that mark a component animated this frame: translation 0x7000,
// rotation 0xF0000, scale 0x700000.
const UInt32 kPositionBits = 0x7000u;
const UInt32 kRotationBits = 0xF0000u;
const UInt32 kScaleBits = 0x700000u;
// Position, rotation and scale changed.
const int kPoseChangeMask = 11;

Vector3f ToVector(const math::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Copies the components without normalizing; callers normalize first where the source may not have
// unit length.
Quaternionf ToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// An animator of the list as the update holds it: by instance ID, with the records it had when
// collected. A script or handler running between two steps may destroy, clear or rebuild it; the
// later steps then leave it out.
struct HeldAnimator
{
    SInt32 instanceID;
    // Set to null once the entry is dropped, which keeps it out of all later steps of the same
    // update.
    Animator* animator;
    // Compared against the animator's current memory; a different pointer means the tree was
    // rebuilt or replaced since collection.
    AvatarMemory* avatarMemory;
    ControllerMemory* controllerMemory;
};

// The class must match exactly, so an ID that now belongs to another kind of object gives null.
Animator* ResolveAnimator(SInt32 instanceID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->GetClassID() == ClassID(Animator) ? static_cast<Animator*>(object) : nullptr;
}

HeldAnimator Hold(Animator& animator)
{
    return HeldAnimator{animator.GetInstanceID(), &animator, animator.GetAvatarMemory(), animator.GetControllerMemory()};
}

// The ID lookup comes first because the raw pointer may dangle; only when the lookup returns that
// same pointer is it dereferenced.
bool IsStillHeld(const HeldAnimator& held)
{
    if (held.animator == nullptr || Object::IDToPointer(held.instanceID) != held.animator)
        return false;
    return held.avatarMemory != nullptr && held.animator->GetAvatarMemory() == held.avatarMemory &&
           held.animator->GetControllerMemory() == held.controllerMemory;
}

ControllerWorkspace* WorkspaceOf(const Animator& animator)
{
    AvatarWorkspace* workspace = animator.GetAvatarWorkspace();
    return workspace != nullptr ? workspace->m_ControllerWorkspace : nullptr;
}

// Turns a member function into the plain function pointer the scheduler takes. The step is a
// template argument, so userData is free to carry the animator.
template<void (Animator::*Step)()>
int32_t RunStep(void* userData)
{
    (static_cast<Animator*>(userData)->*Step)();
    return 0;
}

// One job per animator still held, then the wait (the calling thread helps). Without a free group
// the jobs run here, one after the other.
void RunJobGroup(std::vector<HeldAnimator>& animators, JobScheduler::JobFunction function)
{
    // Counts groups asked for, including empty ones and those that end up running on the calling
    // thread.
    gJobGroups.fetch_add(1, std::memory_order_relaxed);
    std::vector<Animator*> jobs;
    jobs.reserve(animators.size());
    for (HeldAnimator& held : animators)
    {
        if (IsStillHeld(held))
            jobs.push_back(held.animator);
        else
            held.animator = nullptr;
    }
    JobScheduler& scheduler = GetJobScheduler();
    const JobScheduler::JobGroupID group = scheduler.BeginGroup(int(jobs.size()));
    if (group < 0)
    {
        for (Animator* animator : jobs)
            function(animator);
        return;
    }
    for (Animator* animator : jobs)
    {
        // A job the scheduler does not take runs on this thread right away, so no animator misses
        // the step.
        if (!scheduler.SubmitJob(group, function, animator, nullptr))
            function(animator);
    }
    scheduler.WaitForGroup(group);
}

// For each animator still held, in order.
template<class Function>
void ForEachHeld(std::vector<HeldAnimator>& animators, Function function)
{
    // Each entry is checked just before its own call, because the function may run scripts that
    // destroy an animator further down the list.
    for (HeldAnimator& held : animators)
    {
        if (IsStillHeld(held))
            function(*held.animator);
        else
            held.animator = nullptr;
    }
}
} // namespace

UInt64 GetAnimatorJobGroupCount()
{
    return gJobGroups.load(std::memory_order_relaxed);
}

UInt64 GetAnimatorIKPassCount()
{
    return gIKPasses.load(std::memory_order_relaxed);
}

// The state pass prepares the input, evaluates in jobs and applies root motion. The output pass
// evaluates human poses, runs IK and writes the transforms, once for the base pose and then once
// per layer. Each RunJobGroup waits for its jobs, so a step finishes for the whole list before the
// next one starts. Messages and notifications are sent on the calling thread between groups, and
// the held entries are checked again after them.
void Animator::UpdateAnimators(Animator* const* list, UInt32 count, float deltaTime, bool updateStates, bool writeOutput)
{
    // The list itself may change under the scripts called below: keep its animators by ID.
    std::vector<SInt32> instanceIDs;
    instanceIDs.reserve(count);
    for (UInt32 i = 0; i < count; ++i)
        instanceIDs.push_back(list[i]->GetInstanceID());

    if (updateStates)
    {
        std::vector<HeldAnimator> ready;
        ready.reserve(count);
        for (SInt32 instanceID : instanceIDs)
        {
            Animator* animator = ResolveAnimator(instanceID);
            if (animator != nullptr && animator->EnsureInitialized())
                ready.push_back(Hold(*animator));
        }
        // A seek of the recorder replaces the memory tree: hold the animator with its new one.
        ForEachHeld(ready, [deltaTime](Animator& animator) { animator.PrepareInput(deltaTime); });
        // With the old pointer IsStillHeld would fail, and an animator that had just sought would
        // be left out of its own evaluation.
        for (HeldAnimator& held : ready)
            if (held.animator != nullptr)
                held = Hold(*held.animator);
        RunJobGroup(ready, &RunStep<&Animator::UpdateStatesJob>);
        ForEachHeld(ready, [](Animator& animator) { animator.ApplyRootMotion(); });
    }

    if (!writeOutput)
        return;

    std::vector<HeldAnimator> evaluated;
    std::vector<HeldAnimator> humans;
    evaluated.reserve(count);
    humans.reserve(count);
    int maxLayers = 0;
    for (SInt32 instanceID : instanceIDs)
    {
        Animator* animator = ResolveAnimator(instanceID);
        // Visibility is tested only here, so a hidden animator still advances its states and root
        // motion but gets no pose written and records no frame.
        if (animator == nullptr || !animator->EnsureInitialized() || !animator->m_Visible)
            continue;
        ControllerWorkspace* workspace = WorkspaceOf(*animator);
        if (workspace == nullptr)
            continue;
        evaluated.push_back(Hold(*animator));
        maxLayers = std::max(maxLayers, animator->GetLayerCount());
        if (animator->IsHumanoid())
        {
            humans.push_back(Hold(*animator));
            // Lets the first IK pass run for every human, whatever its layers ask for.
            workspace->m_IKPassFlag = true;
        }
        workspace->m_WriteTransformsFlag = true;
    }

    // Clearing the flag marks the pose as delivered. It keeps the last write, which goes over
    // humans and others alike, from writing and notifying the humans again.
    auto notifyHumans = [](Animator& animator) {
        ControllerWorkspace* workspace = WorkspaceOf(animator);
        if (workspace != nullptr && workspace->m_WriteTransformsFlag)
        {
            animator.NotifyTransformsChanged();
            workspace->m_WriteTransformsFlag = false;
        }
    };
    // The humans' transforms are written before the first IK callback, so scripts find the current
    // pose in them.
    RunJobGroup(humans, &RunStep<&Animator::EvaluateHumanPoseJob>);
    RunJobGroup(humans, &RunStep<&Animator::IKPassJob>);
    RunJobGroup(humans, &RunStep<&Animator::WriteTransformsJob>);
    ForEachHeld(humans, notifyHumans);
    // Layers run in step across all humans, since each layer's IK builds on the output of the one
    // before. An animator with fewer layers than maxLayers gets pass false and sits the round out:
    // with one human layer, layer 2 fails the 2 < 1 test.
    for (int layer = 0; layer < maxLayers; ++layer)
    {
        for (HeldAnimator& held : humans)
        {
            if (!IsStillHeld(held))
            {
                held.animator = nullptr;
                continue;
            }
            Animator& animator = *held.animator;
            const ControllerConstant* controller = animator.m_ControllerConstant;
            const bool pass = controller != nullptr && UInt32(layer) < controller->m_HumanLayerArray.m_Count &&
                              controller->m_HumanLayerArray[UInt32(layer)].Get()->m_IKPass;
            // The callback precedes this layer's IK jobs, so what it sets on the animator is in
            // place when they run.
            if (pass)
                animator.SendAnimatorIK(layer);
            // The callback may have destroyed or rebuilt the animator.
            if (!IsStillHeld(held))
            {
                held.animator = nullptr;
                continue;
            }
            if (ControllerWorkspace* workspace = WorkspaceOf(animator))
            {
                workspace->m_IKPassFlag = pass;
                workspace->m_WriteTransformsFlag = pass;
            }
        }
        RunJobGroup(humans, &RunStep<&Animator::IKPassJob>);
        RunJobGroup(humans, &RunStep<&Animator::WriteTransformsJob>);
        ForEachHeld(humans, notifyHumans);
    }
    // In effect this writes the animators that are not human; the humans' flags were cleared by
    // their last notification.
    RunJobGroup(evaluated, &RunStep<&Animator::WriteTransformsJob>);
    ForEachHeld(evaluated, [deltaTime](Animator& animator) {
        ControllerWorkspace* workspace = WorkspaceOf(animator);
        if (workspace != nullptr && workspace->m_WriteTransformsFlag)
            animator.NotifyTransformsChanged();
        // Recording comes last, so the snapshot holds the memory as this update leaves it, with
        // m_FirstEval not yet cleared by the lines below.
        animator.RecordStep(deltaTime);
        if (deltaTime != 0.0f && animator.m_AvatarMemory != nullptr)
            animator.m_AvatarMemory->m_FirstEval = false;
    });
}

// Picks the time step for the coming evaluation. Forward it is deltaTime * m_Speed. In playback,
// or when recording backwards, it is what remains between the restored snapshot and the wanted
// time. At speed -1, with the recorder at 1.0 and a deltaTime of 0.02, the seek goes to 0.98; if
// the snapshot found is from 0.96, the evaluation covers 0.02.
void Animator::PrepareInput(float deltaTime)
{
    if (m_AvatarInput == nullptr)
        return;
    const bool seeking = m_RecorderMode == kRecorderRecord && m_Speed < 0.0f;
    // Recording backwards restores earlier frames instead of evaluating forward.
    if (seeking)
        SeekRecorder(m_Recorder.GetCurrentTime() + deltaTime * m_Speed);
    else
        m_AvatarInput->m_DeltaTime = deltaTime * m_Speed;
    if (m_RecorderMode == kRecorderPlayback || seeking)
    {
        m_AvatarInput->m_DeltaTime = m_PlaybackDeltaTime;
        // The remainder is used once. Further playback frames without a new seek evaluate with 0
        // and hold the pose.
        m_PlaybackDeltaTime = 0.0f;
    }
    m_AvatarInput->m_ForceStateTime = m_ForceStateTime;
    // A one-shot request: the flag is handed to one evaluation and then cleared.
    m_ForceStateTime = false;
    m_AvatarInput->m_StateTime = m_ForcedStateTime;
}

// Evaluates the state machines before the layers, then derives this frame's root step from the
// output. It runs as a job and only stores the deltas; ApplyRootMotion puts them on the object
// later, on the calling thread.
void Animator::UpdateStatesJob()
{
    m_DeltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf::identity;
    const AvatarConstant& avatar = *m_AvatarConstant;
    AvatarInput& input = *m_AvatarInput;
    AvatarOutput& output = *m_AvatarOutput;
    AvatarMemory& memory = *m_AvatarMemory;
    AvatarWorkspace& workspace = *m_AvatarWorkspace;
    EvaluateStateMachines(avatar, input, output, memory, workspace, m_ControllerConstant);
    EvaluateLayers(avatar, input, output, memory, workspace, m_ControllerConstant, *m_LeafClipTable, *m_LeafMemoryTable);

    // Read before UpdateAvatarX is given the memory, so the step is turned by the orientation the
    // frame began with.
    const math::float4 q = math::Normalize(memory.m_AvatarX.q);
    const bool humanoid = IsHumanoidAvatar(avatar);
    float scale = 1.0f;
    if (humanoid)
    {
        // Human motion is scaled by the avatar's own factor: with 0.9 a root step of (0, 0, 1)
        // becomes 0.9 along z before rotation. The target is scaled in place, so this may happen
        // only once per evaluation; the target position below reads the scaled value.
        scale = avatar.m_Human.Get()->m_Scale;
        output.m_TargetX.t = output.m_TargetX.t * scale;
        ApplyTargetMatching(m_MatchComplete);
        // Cleared after the call, so a completion request reaches a single evaluation.
        m_MatchComplete = false;
    }
    math::float4 move = output.m_DX.t * scale;
    move.w = 0.0f;
    m_DeltaPosition = ToVector(math::QuatRotate(q, move));
    m_DeltaRotation = ToQuaternion(math::Normalize(output.m_DX.q));

    UpdateAvatarX(avatar, input, output, memory, workspace);

    if (humanoid)
    {
        const math::xform& avatarX = memory.m_AvatarX;
        // Avatar space to world: rotate by the avatar's orientation, then add its position, both
        // as they stand after UpdateAvatarX.
        m_TargetPosition = ToVector(avatarX.t + math::QuatRotate(avatarX.q, output.m_TargetX.t));
        m_TargetRotation = ToQuaternion(math::Normalize(math::QuatMul(avatarX.q, output.m_TargetX.q)));
        m_PivotPosition = ToVector(avatarX.t + math::QuatRotate(avatarX.q, memory.m_Pivot));
    }
}

// Moves the object by one of three routes: straight to the restored pose in playback, through the
// script that handles the move, or by the built-in motion. It must run on the calling thread
// because the last two send messages.
void Animator::ApplyRootMotion()
{
    Transform* transform = GetOwnTransform();
    GameObject* gameObject = GetGameObject();
    if (transform == nullptr || gameObject == nullptr)
        return;
    const math::xform* avatarX = m_AvatarMemory != nullptr ? &m_AvatarMemory->m_AvatarX : nullptr;
    if (m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f))
    {
        // Snapshots hold absolute positions, so the transform is placed directly and neither
        // scripts nor other components are asked.
        transform->SetPositionAndRotation(avatarX != nullptr ? ToVector(avatarX->t) : Vector3f(0.0f, 0.0f, 0.0f),
                                          avatarX != nullptr ? ToQuaternion(math::Normalize(avatarX->q)) : Quaternionf::identity);
        return;
    }

    // Fetched before the message, since afterwards this object may no longer exist. The check
    // below compares addresses without touching any member.
    const SInt32 instanceID = GetInstanceID();
    // A handling script replaces the built-in motion entirely, even when m_ApplyRootMotion is set.
    if ((gameObject->GetSupportedMessages() & kScriptHandlesAnimatorMove) != 0)
        SendMessage(kOnAnimatorMove);
    else if (m_ApplyRootMotion)
        ApplyBuiltinRootMotion();
    // A script may have destroyed the animator or its game object.
    if (Object::IDToPointer(instanceID) != this || m_AvatarMemory == nullptr)
        return;
    // Fetched again because the handler may have changed the game object.
    if ((transform = GetOwnTransform()) == nullptr)
        return;
    // The next evaluation starts from where the object really is.
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    // If nobody applied the motion, this puts the evaluated position back to the unmoved
    // transform, so discarded steps do not add up over the frames. It also takes in collisions and
    // moves made by scripts.
    m_AvatarMemory->m_AvatarX.t = math::float4(position.x, position.y, position.z, 0.0f);
    m_AvatarMemory->m_AvatarX.q = math::float4(rotation.x, rotation.y, rotation.z, rotation.w);
}

// Offers the motion to the object's other components first; a receiver that moves the object
// itself sets didApply, and only otherwise is the transform placed here. The data lives on this
// stack frame, so receivers must not keep the pointer.
void Animator::ApplyBuiltinRootMotion()
{
    const math::xform* avatarX = m_AvatarMemory != nullptr ? &m_AvatarMemory->m_AvatarX : nullptr;
    RootMotionData motion;
    motion.deltaPosition = m_DeltaPosition;
    motion.targetRotation = avatarX != nullptr ? ToQuaternion(math::Normalize(avatarX->q)) : Quaternionf::identity;
    motion.gravityWeight = IsInitialized() ? m_AvatarOutput->m_GravityWeight : 0.0f;
    motion.didApply = false;
    MessageData data;
    data.SetPointer(&motion, kMessageParameterNavigationData);
    const SInt32 instanceID = GetInstanceID();
    SendMessage(kOnAnimatorMoveBuiltin, data);
    if (motion.didApply || Object::IDToPointer(instanceID) != this || m_AvatarMemory == nullptr)
        return;
    if (Transform* transform = GetOwnTransform())
        transform->SetPositionAndRotation(ToVector(m_AvatarMemory->m_AvatarX.t), ToQuaternion(math::Normalize(m_AvatarMemory->m_AvatarX.q)));
}

void Animator::EvaluateHumanPoseJob()
{
    if (IsHumanoidAvatar(*m_AvatarConstant))
        EvaluateHumanPose(*m_AvatarConstant, *m_AvatarInput, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace, m_ControllerConstant);
}

// Runs for the first pass and for each layer that asked for IK; the flag set between the groups
// decides. The solved human pose is then converted to the skeleton pose, which WriteTransformsJob
// reads.
void Animator::IKPassJob()
{
    ControllerWorkspace* workspace = WorkspaceOf(*this);
    if (workspace == nullptr || !workspace->m_IKPassFlag)
        return;
    gIKPasses.fetch_add(1, std::memory_order_relaxed);
    EvaluateIKPass(*m_AvatarConstant, *m_AvatarInput, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace, m_ControllerConstant);
    WriteHumanSkeletonPose(*m_AvatarConstant, *m_AvatarInput, *m_AvatarOutput, *m_AvatarMemory, *m_AvatarWorkspace, m_ControllerConstant);
}

// Writes through raw addresses, which sends no change message; NotifyTransformsChanged does that
// later on the calling thread. Components whose bits are clear keep their value: flags of 0x1000
// write the position alone.
void WritePoseToTransform(Transform& transform, const math::xform& x, UInt32 nodeFlags)
{
    if ((nodeFlags & kPositionBits) != 0)
        *transform.GetLocalPositionAddress() = ToVector(x.t);
    if ((nodeFlags & kRotationBits) != 0)
        *transform.GetLocalRotationAddress() = ToQuaternion(math::Normalize(x.q));
    if ((nodeFlags & kScaleBits) != 0)
    {
        *transform.GetLocalScaleAddress() = ToVector(x.s);
        // The raw write leaves the transform's cached scale type behind, so it is worked out again
        // here.
        transform.RecalculateScaleType();
    }
}

// Copies the skeleton pose into the bound transforms. The two binding arrays run in parallel, and
// entry 0 is skipped, so a single binding leaves nothing to write.
void Animator::WriteTransformsJob()
{
    ControllerWorkspace* workspace = WorkspaceOf(*this);
    if (workspace == nullptr || !workspace->m_WriteTransformsFlag || m_BoundTransforms.size() <= 1)
        return;
    const UInt32* flags = m_AvatarWorkspace->m_NodeFlags;
    const skeleton::SkeletonPose* pose = m_AvatarOutput->m_SkeletonPose;
    if (flags == nullptr || pose == nullptr)
        return;
    for (size_t k = 1; k < m_BoundTransforms.size(); ++k)
    {
        const SInt32 node = m_BoundSkeletonIndices[k];
        // A binding without a skeleton node, or one past the end of this pose, is left alone.
        if (node < 0 || UInt32(node) >= pose->m_X.m_Count)
            continue;
        const UInt32 nodeFlags = flags[node];
        // Nodes no animation touched keep whatever scripts or the scene gave them.
        if ((nodeFlags & skeleton::kNodeAnimatedMask) == 0)
            continue;
        // No object is made or destroyed while a group runs: the unlocked lookup is safe.
        Object* object = Object::IDToPointerNoLock(m_BoundTransforms[k].GetInstanceID());
        if (object == nullptr || !Object::IsDerivedFrom(object->GetClassID(), ClassID(Transform)))
            continue;
        WritePoseToTransform(*static_cast<Transform*>(object), pose->m_X[UInt32(node)], nodeFlags);
    }
}

// Starts at the children, as the animator's own transform is moved by ApplyRootMotion through its
// ordinary setter.
void Animator::NotifyTransformsChanged()
{
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        if (Transform* child = transform->GetChild(i))
            child->SendTransformChanged(kPoseChangeMask);
    }
}

void Animator::SendAnimatorIK(int layer)
{
    GameObject* gameObject = GetGameObject();
    // The supported-message mask spares objects without an IK handler the cost of a send for every
    // layer.
    if (gameObject == nullptr || (gameObject->GetSupportedMessages() & kScriptHandlesAnimatorIK) == 0)
        return;
    MessageData data;
    data.SetInt(layer);
    SendMessage(kOnAnimatorIK, data);
}

