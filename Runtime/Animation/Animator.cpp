/*
 * Manages an animator's lifetime, its place in the manager's update lists, its renderer-based
 * culling, and the access scripts have to its root, body and bones. The accessors work directly on
 * runtime records built from the avatar and controller, and they answer with neutral values while
 * those records are absent. A changed asset discards the records, which are rebuilt on demand,
 * while assigning a different asset rebuilds them at once. Renderer events feed one visibility
 * flag, and its change from hidden to visible can trigger an immediate evaluation. Setters that
 * report to the test probe do so before checking the records, so a test sees the values even
 * without a runtime.
 */
#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/skeleton/PoseKernels.h"
#include "Runtime/Animation/vorrant/skeleton/SkeletonPoseHelpers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <initializer_list>

namespace
{
// The reflected CRC-32 table that names are hashed with; built when the class initializes.
UInt32 s_CRCTable[256];
// Lets StringToHash build the table itself when a name is hashed before InitializeClass has run.
bool s_CRCTableBuilt = false;

// Not owned. Whoever installs a probe must keep it alive until another one, or null, replaces it;
// null turns recording off.
AnimatorRuntimeProbe* s_Probe = nullptr;

void BuildCRCTable()
{
    // Each entry is the CRC remainder of one byte value, worked out bit by bit from the low end.
    // For 128, seven plain shifts bring c down to 1, and the eighth step finds the low bit set and
    // leaves 0xEDB88320 as the entry.
    for (UInt32 i = 0; i < 256; ++i)
    {
        UInt32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_CRCTable[i] = c;
    }
    s_CRCTableBuilt = true;
}

void Record(const char* operation, std::initializer_list<float> values)
{
    if (s_Probe != nullptr)
        s_Probe->calls.push_back({operation, std::vector<float>(values)});
}

// Shared by the avatar and controller messages. It only clears, because the records were built
// from the asset's old constants; EnsureInitialized rebuilds them when they are next needed.
void OnDidModifyAsset(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearRuntime();
}

void OnTransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(data.GetInt());
}

Vector3f ToVector(const vorrant::math::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const vorrant::math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The fourth component is set to 0, and ToVector drops it again on the way back.
vorrant::math::float4 FromVector(const Vector3f& v)
{
    return vorrant::math::float4(v.x, v.y, v.z, 0.0f);
}

vorrant::math::float4 FromQuaternion(const Quaternionf& q)
{
    return vorrant::math::float4(q.x, q.y, q.z, q.w);
}

// The source line the animator's warnings are logged with.
const int kWarningLine = 2449;
} // namespace

void SetAnimatorRuntimeProbe(AnimatorRuntimeProbe* probe)
{
    s_Probe = probe;
}

void RecordAnimatorProbeCall(const char* operation, std::initializer_list<float> values)
{
    Record(operation, values);
}

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Allocator(label), m_Recorder(label) {}

Animator::~Animator()
{
    // Clearing first unregisters this animator from the watched renderers, which hold it as a raw
    // pointer and would otherwise call into a destroyed object.
    ClearRuntime();
    // The manager may already be gone, since CleanupClass destroys it, so it is checked before the
    // list entry is removed.
    if (AnimatorManager* manager = GetAnimatorManager(); manager != nullptr && IsInManagerList())
        manager->RemoveAnimator(*this);
    m_AvatarUserNode.Clear();
    m_ControllerUserNode.Clear();
}

void Animator::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(Animator), kOnTransformChanged, &OnTransformChangedMessage, kMessageParameterInt);
    GameObject::RegisterMessageHandler(ClassID(Animator), kOnDidModifyAnimatorController, &OnDidModifyAsset, 0);
    GameObject::RegisterMessageHandler(ClassID(Animator), kOnDidModifyAvatar, &OnDidModifyAsset, 0);
    CreateAnimatorManager();
    BuildCRCTable();
}

void Animator::CleanupClass()
{
    DestroyAnimatorManager();
}

// Standard CRC-32: the register starts as all ones and is inverted at the end. The single byte "a"
// gives 0xE8B7BE43, which comes back as the negative int -390611389, so callers must not treat a
// negative hash as an error. Null or empty input gives 0.
int Animator::StringToHash(const char* bytes, size_t length)
{
    if (bytes == nullptr || length == 0)
        return 0;
    if (!s_CRCTableBuilt)
        BuildCRCTable();
    UInt32 crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < length; ++i)
        crc = s_CRCTable[(crc ^ UInt8(bytes[i])) & 0xFFu] ^ (crc >> 8);
    return int(crc ^ 0xFFFFFFFFu);
}

// The order of these calls is the serialized layout, so moving or inserting a field changes how
// stored data is read.
template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    // The member is declared with the base class RuntimeAnimatorController, but the type name
    // given to the stream is that of the concrete AnimatorController.
    transfer.TransferWithTypeString(m_Controller, "m_Controller", "PPtr<AnimatorController>");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
}

void Animator::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // An inactive object skips the cost of building its runtime here; EnsureInitialized can still
    // build it later.
    if (GameObject* go = GetGameObject(); go != nullptr && go->IsActive())
        Initialize();
    UpdateListMembership();
}

void Animator::EnterUpdateList()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->AddAnimator(*this);
}

void Animator::LeaveUpdateList()
{
    if (AnimatorManager* manager = GetAnimatorManager())
        manager->RemoveAnimator(*this);
}

// Takes a move made from outside into the avatar frame, so the records agree with the transform.
// Scale changes are not copied. Without both sides built, the message is dropped.
void Animator::OnTransformChanged(int changeMask)
{
    if (m_AvatarMemory == nullptr || m_ControllerMemory == nullptr)
        return;
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
        return;
    if ((changeMask & kPositionChanged) != 0)
        m_AvatarMemory->m_AvatarX.t = FromVector(transform->GetPosition());
    if ((changeMask & kRotationChanged) != 0)
        m_AvatarMemory->m_AvatarX.q = FromQuaternion(transform->GetRotation());
}

Transform* Animator::GetOwnTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

void Animator::UpdateListMembership()
{
    // Compares instance IDs rather than resolving the pointers, so an assigned asset counts even
    // if it cannot be resolved at this moment.
    const bool wanted = m_Controller.GetInstanceID() != 0 && m_Avatar.GetInstanceID() != 0 && IsAddedToManager();
    if (wanted && !IsInManagerList())
        EnterUpdateList();
    else if (!wanted && IsInManagerList())
        LeaveUpdateList();
}

// A failed build is tried again on every call, so callers must test the result before touching the
// records.
bool Animator::EnsureInitialized()
{
    if (m_AvatarMemory == nullptr || m_ControllerMemory == nullptr)
        Initialize();
    return m_AvatarMemory != nullptr && m_ControllerMemory != nullptr;
}

bool Animator::IsHumanoid() const
{
    return m_AvatarConstant != nullptr && vorrant::animation::IsHumanoidAvatar(*m_AvatarConstant);
}

UInt32 Animator::GetLayerLeafCount(UInt32 layer) const
{
    return m_LayerLeafCounts != nullptr && layer < m_LayerCount ? m_LayerLeafCounts[layer] : 0;
}

// ---- Culling ----

void Animator::UpdateCulling()
{
    // The old watch goes first; otherwise a renderer found again would be registered twice.
    ClearCullingRenderers();
    if (m_CullingMode == 1)
    {
        if (Transform* transform = GetOwnTransform())
            CollectRenderers(*transform);
        // Sets the flag directly instead of through SetVisible, so rebuilding the watch never
        // starts an evaluation. With no renderers below, the animator counts as invisible in this
        // mode.
        m_Visible = AnyRendererVisible();
    }
    else
        m_Visible = true;
}

void Animator::ClearCullingRenderers()
{
    // Each listed renderer carries one event registration, so both must be dropped together.
    // Swapping with an empty vector also releases the storage, which clear() would keep.
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    std::vector<Renderer*>().swap(m_CullingRenderers);
}

// Walks the whole hierarchy depth first, starting with the animator's own object, and takes what a
// single renderer query returns for each object. Inactive children are not filtered out here.
void Animator::CollectRenderers(Transform& transform)
{
    if (GameObject* gameObject = transform.GetGameObject())
    {
        if (Renderer* renderer = gameObject->QueryComponent<Renderer>())
        {
            m_CullingRenderers.push_back(renderer);
            renderer->AddEvent(&Animator::OnRendererEvent, this);
        }
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectRenderers(*child);
    }
}

void Animator::RemoveCullingRenderer(Renderer* renderer)
{
    for (size_t i = 0; i < m_CullingRenderers.size(); ++i)
    {
        if (m_CullingRenderers[i] != renderer)
            continue;
        renderer->RemoveEvent(&Animator::OnRendererEvent, this);
        // The last entry fills the gap, so order is not kept: removing A from [A, B, C] leaves [C,
        // B]. Order does not matter, as the list is only scanned for any visible renderer.
        m_CullingRenderers[i] = m_CullingRenderers.back();
        m_CullingRenderers.pop_back();
        return;
    }
}

bool Animator::AnyRendererVisible() const
{
    for (const Renderer* renderer : m_CullingRenderers)
    {
        if (renderer->IsVisibleInScene())
            return true;
    }
    return false;
}

void Animator::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    Animator& animator = *static_cast<Animator*>(userData);
    switch (eventCode)
    {
        case kBecameVisibleEvent: animator.SetVisible(true); break;
        // One renderer going out of view is not enough to hide the animator; another may still be
        // visible, so the whole list is asked.
        case kBecameInvisibleEvent: animator.SetVisible(animator.AnyRendererVisible()); break;
        case kWillDestroyEvent:
            // The dying renderer must leave the list before visibility is recomputed, or the scan
            // would still count it and the list would keep a dangling pointer.
            animator.RemoveCullingRenderer(static_cast<Renderer*>(sender));
            animator.SetVisible(animator.AnyRendererVisible());
            break;
        default: break;
    }
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible;
    m_Visible = visible;
    // Only an animator that is built already catches up here: building it now would rebuild the
    // culling watch whose event is being delivered.
    if (wasVisible || !visible || !IsWorldRunning() || m_AvatarMemory == nullptr || m_ControllerMemory == nullptr)
        return;
    // The old flag decides whether the state phase runs too. If a first evaluation was still
    // pending, states and output both run; otherwise only the output phase runs, so state time
    // does not advance a second time. The flag itself is raised for this evaluation either way.
    const bool firstEvaluation = m_AvatarMemory->m_FirstEval;
    m_AvatarMemory->m_FirstEval = true;
    TimeManager* time = GetTimeManagerPtr();
    Animator* self = this;
    UpdateAnimators(&self, 1, time != nullptr ? time->GetDeltaTime() : 0.0f, firstEvaluation, true);
}

void Animator::LogWarning(const std::string& message)
{
    if (m_LogWarnings)
        LogMessage(message, 0, __FILE__, kWarningLine, kScriptingWarning, GetInstanceID());
}

// ---- Avatar, root and body ----

bool Animator::IsHuman() const
{
    return IsInitialized() && IsHumanoid();
}

// The neutral value is 1, so code that multiplies by the scale leaves generic avatars unchanged.
float Animator::GetHumanScale() const
{
    return IsInitialized() && IsHumanoid() ? m_AvatarConstant->m_Human.Get()->m_Scale : 1.0f;
}

Vector3f Animator::GetRootPosition() const
{
    return m_AvatarMemory != nullptr ? ToVector(m_AvatarMemory->m_AvatarX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

// Changes only the avatar frame in the records; the transform is not moved here.
void Animator::SetRootPosition(const Vector3f& position)
{
    Record("SetRootPosition", {position.x, position.y, position.z});
    if (m_AvatarMemory != nullptr)
        m_AvatarMemory->m_AvatarX.t = FromVector(position);
}

Quaternionf Animator::GetRootRotation() const
{
    return m_AvatarMemory != nullptr ? ToQuaternion(m_AvatarMemory->m_AvatarX.q) : Quaternionf::identity;
}

void Animator::SetRootRotation(const Quaternionf& rotation)
{
    Record("SetRootRotation", {rotation.x, rotation.y, rotation.z, rotation.w});
    if (m_AvatarMemory != nullptr)
        m_AvatarMemory->m_AvatarX.q = FromQuaternion(rotation);
}

namespace
{
// The generic avatar's evaluated pose in avatar space, into the workspace's last scratch pose (not
// used between the IK passes, where scripts may ask for the body).
const vorrant::skeleton::SkeletonPose* GenericGlobalPose(const vorrant::animation::AvatarConstant& avatar,
                                                          const vorrant::animation::AvatarOutput& output,
                                                          vorrant::animation::AvatarWorkspace& workspace)
{
    // The result lives in the shared workspace, so it holds only until that scratch pose is next
    // written. Callers should use it at once and not keep the pointer.
    const vorrant::skeleton::Skeleton* skeleton = avatar.m_Skeleton.Get();
    vorrant::skeleton::SkeletonPose* global = workspace.m_AvatarSkeletonPose2;
    if (skeleton == nullptr || global == nullptr || output.m_SkeletonPose == nullptr)
        return nullptr;
    vorrant::skeleton::SkeletonPoseComputeGlobal(*skeleton, *output.m_SkeletonPose, *global);
    return global;
}
} // namespace

// A humanoid's body is read straight from the IK pose. For a generic avatar the global pose is
// recomputed on every call, so repeated calls in one frame each pay for it.
Vector3f Animator::GetBodyPosition() const
{
    using namespace vorrant;
    if (!IsInitialized() || m_AvatarOutput == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    if (IsHumanoid())
        return ToVector(m_AvatarOutput->m_IKPose.m_RootX.t);
    const skeleton::SkeletonPose* global = m_AvatarWorkspace != nullptr ? GenericGlobalPose(*m_AvatarConstant, *m_AvatarOutput, *m_AvatarWorkspace) : nullptr;
    if (global == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // A valid root motion bone gives the position; with a negative or out-of-range index, the mean
    // position of the skeleton's nodes is used instead.
    const SInt32 bone = m_AvatarConstant->m_RootMotionBoneIndex;
    math::float4 body = bone >= 0 && UInt32(bone) < global->m_X.m_Count
                            ? global->m_X[UInt32(bone)].t
                            : skeleton::SkeletonPoseMeanPosition(*m_AvatarConstant->m_Skeleton.Get(), *global, m_AvatarWorkspace->m_NodeFlags, -1);
    const math::xform& avatarX = m_AvatarMemory->m_AvatarX;
    // Goes from avatar space to world space by scaling, then rotating, then translating. A body at
    // (0, 1, 0) with scale 2, no rotation and the avatar at (5, 0, 0) ends up at (5, 2, 0).
    body = avatarX.t + math::QuatRotate(avatarX.q, body * avatarX.s);
    return ToVector(body);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    Record("SetBodyPosition", {position.x, position.y, position.z});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_RootX.t = FromVector(position);
}

// Unlike the position, the rotation has no mean to fall back on, so a generic avatar without a
// usable root motion bone reports identity.
Quaternionf Animator::GetBodyRotation() const
{
    using namespace vorrant;
    if (!IsInitialized() || m_AvatarOutput == nullptr)
        return Quaternionf::identity;
    if (IsHumanoid())
        return ToQuaternion(m_AvatarOutput->m_IKPose.m_RootX.q);
    const SInt32 bone = m_AvatarConstant->m_RootMotionBoneIndex;
    const skeleton::SkeletonPose* global = m_AvatarWorkspace != nullptr && bone >= 0
                                               ? GenericGlobalPose(*m_AvatarConstant, *m_AvatarOutput, *m_AvatarWorkspace)
                                               : nullptr;
    // The pose is non-null only when bone is at least 0, so the unsigned cast never sees a
    // negative index.
    if (global == nullptr || UInt32(bone) >= global->m_X.m_Count)
        return Quaternionf::identity;
    // The bone's rotation applies first and the avatar's on top of it; swapping the operands would
    // give a different orientation. Normalizing removes the drift of the product.
    return ToQuaternion(math::Normalize(math::QuatMul(m_AvatarMemory->m_AvatarX.q, global->m_X[UInt32(bone)].q)));
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    Record("SetBodyRotation", {rotation.x, rotation.y, rotation.z, rotation.w});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_RootX.q = FromQuaternion(rotation);
}

float Animator::GetGravityWeight() const
{
    return IsInitialized() && m_AvatarOutput != nullptr ? m_AvatarOutput->m_GravityWeight : 0.0f;
}

void Animator::SetApplyRootMotion(bool apply)
{
    m_ApplyRootMotion = apply;
}

void Animator::SetAnimatePhysics(bool animatePhysics)
{
    if (m_AnimatePhysics == animatePhysics)
        return;
    m_AnimatePhysics = animatePhysics;
    LeaveUpdateList();
    EnterUpdateList();
}

// The input record's flags read false and are not set without the record.
bool Animator::GetStabilizeFeet() const
{
    return m_AvatarInput != nullptr && m_AvatarInput->m_StabilizeFeet;
}

void Animator::SetStabilizeFeet(bool stabilize)
{
    Record("SetStabilizeFeet", {stabilize ? 1.0f : 0.0f});
    if (m_AvatarInput != nullptr)
        m_AvatarInput->m_StabilizeFeet = stabilize;
}

float Animator::GetFeetPivotActive() const
{
    return m_AvatarMemory != nullptr && m_AvatarInput != nullptr ? m_AvatarInput->m_FeetPivotActive : 0.0f;
}

void Animator::SetFeetPivotActive(float value)
{
    Record("SetFeetPivotActive", {value});
    if (m_AvatarMemory != nullptr && m_AvatarInput != nullptr)
        m_AvatarInput->m_FeetPivotActive = value;
}

bool Animator::GetLayersAffectMassCenter() const
{
    return m_AvatarInput != nullptr && m_AvatarInput->m_LayersAffectMassCenter;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    Record("SetLayersAffectMassCenter", {value ? 1.0f : 0.0f});
    if (m_AvatarInput != nullptr)
        m_AvatarInput->m_LayersAffectMassCenter = value;
}

// A generic avatar has no feet: 0.
float Animator::GetLeftFeetBottomHeight() const
{
    return IsInitialized() && IsHumanoid() ? vorrant::human::HumanGetFootBottomHeight(*m_AvatarConstant->m_Human.Get(), true) : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    return IsInitialized() && IsHumanoid() ? vorrant::human::HumanGetFootBottomHeight(*m_AvatarConstant->m_Human.Get(), false) : 0.0f;
}

float Animator::GetPivotWeight() const
{
    return m_AvatarMemory != nullptr ? m_AvatarMemory->m_PivotWeight : 0.0f;
}

void Animator::SetSpeed(float speed)
{
    m_Speed = speed;
}

bool Animator::IsBoneTransform(Transform& transform) const
{
    // Compares instance IDs without resolving the bound pointers. Entry 0 is the animator's own
    // transform, so that one counts as a bone as well.
    for (const PPtr<Transform>& bound : m_BoundTransforms)
    {
        if (bound.GetInstanceID() == transform.GetInstanceID())
            return true;
    }
    return false;
}

// Goes from human bone to human skeleton node, then through that node's ID to the avatar skeleton
// node, and finally to the transform bound to it. If the bone is human node 3 and its ID sits at
// avatar node 7, the answer is the transform whose bound index is 7. Any missing link gives null.
Transform* Animator::GetBoneTransform(int humanBone) const
{
    Avatar* avatar = GetAvatar();
    if (avatar == nullptr || m_AvatarConstant == nullptr)
        return nullptr;
    const SInt32 humanNode = avatar->GetBoneSkeletonIndex(humanBone);
    const vorrant::human::Human* human = m_AvatarConstant->m_Human.Get();
    const vorrant::skeleton::Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    const vorrant::skeleton::Skeleton* skeleton = m_AvatarConstant->m_Skeleton.Get();
    if (humanNode < 0 || humanSkeleton == nullptr || skeleton == nullptr || UInt32(humanNode) >= humanSkeleton->GetNodeCount())
        return nullptr;
    const SInt32 node = vorrant::skeleton::SkeletonFindNode(*skeleton, humanSkeleton->m_ID.Get()[humanNode]);
    // The two bound vectors run in parallel: entry k of one belongs to entry k of the other.
    for (size_t k = 0; k < m_BoundSkeletonIndices.size(); ++k)
    {
        if (m_BoundSkeletonIndices[k] == node)
            return m_BoundTransforms[k];
    }
    return nullptr;
}

void Animator::SetCullingMode(int mode)
{
    if (m_CullingMode == mode)
        return;
    m_CullingMode = mode;
    // On an inactive object only the mode is stored, and no renderers are watched for it yet.
    if (GameObject* go = GetGameObject(); go != nullptr && go->IsActive())
        UpdateCulling();
}

// ---- Assets ----

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    // Null is ignored, so this setter cannot take a controller away.
    if (controller == nullptr || !Object::IsDerivedFrom(controller->GetClassID(), ClassID(AnimatorController)))
        return;
    if (m_Controller.GetInstanceID() == controller->GetInstanceID())
        return;
    m_Controller = controller;
    UpdateListMembership();
    Initialize();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetAvatar(Avatar* avatar)
{
    // Null is accepted here and becomes ID 0. UpdateListMembership then takes the animator off the
    // update list, and Initialize drops the records made from the previous avatar.
    const SInt32 id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (m_Avatar.GetInstanceID() == id)
        return;
    m_Avatar.SetInstanceID(id);
    UpdateListMembership();
    Initialize();
}

IMPLEMENT_CLASS_WITH_INIT(Animator, &Animator::InitializeClass, nullptr, &Animator::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(Animator)
