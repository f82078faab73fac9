#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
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
bool s_CRCTableBuilt = false;

AnimatorRuntimeProbe* s_Probe = nullptr;

void BuildCRCTable()
{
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

AnimatorRuntimeProbe::Parameter* FindParameter(int id, int& code)
{
    if (s_Probe == nullptr)
    {
        code = Animator::kAnimatorNotInitialized;
        return nullptr;
    }
    const auto found = s_Probe->parameters.find(id);
    if (found == s_Probe->parameters.end())
    {
        code = Animator::kParameterDoesNotExist;
        return nullptr;
    }
    code = found->second.code;
    return code == Animator::kParameterOK ? &found->second : nullptr;
}

bool IsValidGoal(int goal)
{
    if (goal >= 0 && goal <= 3)
        return true;
    ErrorString("Invalid Goal Index");
    return false;
}

bool IsValidTarget(int target)
{
    if (target >= 0 && target <= 5)
        return true;
    ErrorString("Invalid Target Index");
    return false;
}

void OnDidModifyAsset(Object* receiver, int, MessageData&)
{
    static_cast<Animator*>(receiver)->ClearRuntime();
}
} // namespace

void SetAnimatorRuntimeProbe(AnimatorRuntimeProbe* probe)
{
    s_Probe = probe;
}

Animator::Animator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Animator::~Animator()
{
    ClearRuntime();
}

void Animator::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(Animator), kOnDidModifyAnimatorController, &OnDidModifyAsset, 0);
    GameObject::RegisterMessageHandler(ClassID(Animator), kOnDidModifyAvatar, &OnDidModifyAsset, 0);
    BuildCRCTable();
}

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

template<class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.TransferWithTypeString(m_Controller, "m_Controller", "PPtr<AnimatorController>");
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
}

void Animator::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (GameObject* go = GetGameObject(); go != nullptr && go->IsActive())
        Initialize();
    UpdateListMembership();
}

// The animator manager's lists come with the runtime; until then no animator is listed.
void Animator::EnterUpdateList() {}
void Animator::LeaveUpdateList() {}

void Animator::UpdateListMembership()
{
    const bool wanted = m_Controller.GetInstanceID() != 0 && m_Avatar.GetInstanceID() != 0 && IsAddedToManager();
    if (wanted && !IsInManagerList())
        EnterUpdateList();
    else if (!wanted && IsInManagerList())
        LeaveUpdateList();
}

void Animator::UpdateCulling() {}

// Binding the avatar and controller into runtime records is the runtime's; no animator is
// initialized before it lands.
bool Animator::IsInitialized() const { return false; }
void Animator::Initialize() {}
void Animator::ClearRuntime() {}

// ---- Parameters ----

int Animator::GetFloatByID(int id, float& value)
{
    int code = 0;
    const AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code);
    value = parameter != nullptr ? parameter->floatValue : 0.0f;
    return code;
}

int Animator::GetBoolByID(int id, bool& value)
{
    int code = 0;
    const AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code);
    value = parameter != nullptr && parameter->boolValue;
    return code;
}

int Animator::GetIntegerByID(int id, int& value)
{
    int code = 0;
    const AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code);
    value = parameter != nullptr ? parameter->intValue : 0;
    return code;
}

int Animator::GetVectorByID(int id, Vector3f& value)
{
    int code = 0;
    if (const AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
        value = parameter->vectorValue;
    return code;
}

int Animator::GetQuaternionByID(int id, Quaternionf& value)
{
    int code = 0;
    if (const AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
    {
        const Quaternionf& q = parameter->quaternionValue;
        const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        value = length > 0.0f ? Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length) : q;
    }
    return code;
}

int Animator::SetFloatByID(int id, float value)
{
    Record("SetFloat", {float(id), value});
    int code = 0;
    if (AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
        parameter->floatValue = value;
    return code;
}

int Animator::SetFloatDampByID(int id, float value, float dampTime, float deltaTime)
{
    if (dampTime > 0.0f)
    {
        float current = 0.0f;
        GetFloatByID(id, current);
        const float delta = std::fabs(deltaTime);
        value = current + (value - current) * delta / (dampTime + delta);
    }
    return SetFloatByID(id, value);
}

int Animator::SetBoolByID(int id, bool value)
{
    Record("SetBool", {float(id), value ? 1.0f : 0.0f});
    int code = 0;
    if (AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
        parameter->boolValue = value;
    return code;
}

int Animator::SetIntegerByID(int id, int value)
{
    Record("SetInteger", {float(id), float(value)});
    int code = 0;
    if (AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
        parameter->intValue = value;
    return code;
}

int Animator::SetVectorByID(int id, const Vector3f& value)
{
    Record("SetVector", {float(id), value.x, value.y, value.z});
    int code = 0;
    if (AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
        parameter->vectorValue = value;
    return code;
}

int Animator::SetQuaternionByID(int id, const Quaternionf& value)
{
    Record("SetQuaternion", {float(id), value.x, value.y, value.z, value.w});
    int code = 0;
    if (AnimatorRuntimeProbe::Parameter* parameter = FindParameter(id, code))
        parameter->quaternionValue = value;
    return code;
}

int Animator::GetParameterCurveState(int id)
{
    int code = 0;
    FindParameter(id, code);
    if (code == kAnimatorNotInitialized || code == kParameterDoesNotExist || code == kParameterIsControlledByCurve)
        return code;
    return kParameterOK;
}

void Animator::ReportParameterError(int code, const std::string& name)
{
    switch (code)
    {
        case kParameterMismatchType: Warn(Format("Parameter type '%s' does not match.", name.c_str())); break;
        case kParameterDoesNotExist: Warn(Format("Parameter '%s' does not exist.", name.c_str())); break;
        case kAnimatorNotInitialized: Warn("Animator has not been initialized."); break;
        case kParameterIsControlledByCurve: Warn(Format("Parameter '%s' is controlled by a curve.", name.c_str())); break;
        default: break;
    }
}

void Animator::ReportParameterErrorByHash(int code, int id)
{
    ReportParameterError(code, Format("Hash %d", id));
}

void Animator::Warn(const std::string& message)
{
    if (m_LogWarnings)
        WarningStringObject(message, GetInstanceID());
}

// ---- Avatar, root and body ----

bool Animator::IsHuman() const { return false; }
float Animator::GetHumanScale() const { return 1.0f; }
Vector3f Animator::GetRootPosition() const { return Vector3f(0.0f, 0.0f, 0.0f); }
void Animator::SetRootPosition(const Vector3f& position) { Record("SetRootPosition", {position.x, position.y, position.z}); }
Quaternionf Animator::GetRootRotation() const { return Quaternionf::identity; }
void Animator::SetRootRotation(const Quaternionf& rotation) { Record("SetRootRotation", {rotation.x, rotation.y, rotation.z, rotation.w}); }
Vector3f Animator::GetBodyPosition() const { return Vector3f(0.0f, 0.0f, 0.0f); }
void Animator::SetBodyPosition(const Vector3f& position) { Record("SetBodyPosition", {position.x, position.y, position.z}); }
Quaternionf Animator::GetBodyRotation() const { return Quaternionf::identity; }
void Animator::SetBodyRotation(const Quaternionf& rotation) { Record("SetBodyRotation", {rotation.x, rotation.y, rotation.z, rotation.w}); }
float Animator::GetGravityWeight() const { return 0.0f; }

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

bool Animator::GetStabilizeFeet() const { return false; }
void Animator::SetStabilizeFeet(bool stabilize) { Record("SetStabilizeFeet", {stabilize ? 1.0f : 0.0f}); }
float Animator::GetFeetPivotActive() const { return 0.0f; }
void Animator::SetFeetPivotActive(float value) { Record("SetFeetPivotActive", {value}); }
bool Animator::GetLayersAffectMassCenter() const { return false; }
void Animator::SetLayersAffectMassCenter(bool value) { Record("SetLayersAffectMassCenter", {value ? 1.0f : 0.0f}); }
float Animator::GetLeftFeetBottomHeight() const { return 0.0f; }
float Animator::GetRightFeetBottomHeight() const { return 0.0f; }
float Animator::GetPivotWeight() const { return 0.0f; }

// ---- IK and look-at ----

Vector3f Animator::GetGoalPosition(int goal)
{
    IsValidGoal(goal);
    return Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    if (IsValidGoal(goal))
        Record("SetGoalPosition", {float(goal), position.x, position.y, position.z});
}

Quaternionf Animator::GetGoalRotation(int goal)
{
    IsValidGoal(goal);
    return Quaternionf::identity;
}

void Animator::SetGoalRotation(int goal, const Quaternionf& rotation)
{
    if (IsValidGoal(goal))
        Record("SetGoalRotation", {float(goal), rotation.x, rotation.y, rotation.z, rotation.w});
}

float Animator::GetGoalWeightPosition(int goal)
{
    IsValidGoal(goal);
    return 0.0f;
}

void Animator::SetGoalWeightPosition(int goal, float weight)
{
    if (IsValidGoal(goal))
        Record("SetGoalWeightPosition", {float(goal), weight});
}

float Animator::GetGoalWeightRotation(int goal)
{
    IsValidGoal(goal);
    return 0.0f;
}

void Animator::SetGoalWeightRotation(int goal, float weight)
{
    if (IsValidGoal(goal))
        Record("SetGoalWeightRotation", {float(goal), weight});
}

void Animator::SetLookAtPosition(const Vector3f& position) { Record("SetLookAtPosition", {position.x, position.y, position.z}); }
void Animator::SetLookAtClampWeight(float weight) { Record("SetLookAtClampWeight", {weight}); }
void Animator::SetLookAtBodyWeight(float weight) { Record("SetLookAtBodyWeight", {weight}); }
void Animator::SetLookAtHeadWeight(float weight) { Record("SetLookAtHeadWeight", {weight}); }
void Animator::SetLookAtEyesWeight(float weight) { Record("SetLookAtEyesWeight", {weight}); }

// ---- Layers and states (no layer is valid before initialization) ----

int Animator::GetLayerCount() const { return 0; }
std::string Animator::GetLayerName(int) const { return std::string(); }

float Animator::GetLayerWeight(int layer) const
{
    return layer == 0 ? 1.0f : 0.0f;
}

void Animator::SetLayerWeight(int layer, float weight) { Record("SetLayerWeight", {float(layer), weight}); }
bool Animator::GetAnimatorStateInfo(int, bool, AnimatorStateInfo&) const { return false; }
bool Animator::GetAnimatorTransitionInfo(int, AnimatorTransitionInfo&) const { return false; }

bool Animator::GetAnimationClipState(int, bool, std::vector<AnimationClipWeight>& clips) const
{
    clips.clear();
    return false;
}

bool Animator::IsInTransition(int) const { return false; }

void Animator::ForceStateNormalizedTime(float normalizedTime)
{
    m_ForceStateTime = true;
    m_ForcedStateTime = normalizedTime;
}

void Animator::SetSpeed(float speed)
{
    m_Speed = speed;
}

// ---- Target matching ----

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetBodyPart, const MatchTargetWeightMask& mask, float startNormalizedTime,
                           float targetNormalizedTime)
{
    if (!IsValidTarget(targetBodyPart))
        return;
    Record("MatchTarget", {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, float(targetBodyPart), mask.positionXYZWeight.x,
                           mask.positionXYZWeight.y, mask.positionXYZWeight.z, mask.rotationWeight, startNormalizedTime, targetNormalizedTime});
    // Matching starts only on an initialized animator that is not matching already.
}

void Animator::InterruptMatchTarget(bool complete)
{
    Record("InterruptMatchTarget", {complete ? 1.0f : 0.0f});
    if (complete)
        m_MatchComplete = true;
    else
        m_MatchStartTime = -1.0f;
}

void Animator::SetTarget(int targetBodyPart, float targetNormalizedTime)
{
    if (!IsValidTarget(targetBodyPart))
        return;
    if (IsMatchingTarget())
        ErrorString("Calling Animator::SetTarget while already Matching Target does not have any effect");
    Record("SetTarget", {float(targetBodyPart), targetNormalizedTime});
}

bool Animator::IsBoneTransform(Transform&) const { return false; }
Transform* Animator::GetBoneTransform(int) const { return nullptr; }

void Animator::SetCullingMode(int mode)
{
    if (m_CullingMode == mode)
        return;
    m_CullingMode = mode;
    if (GameObject* go = GetGameObject(); go != nullptr && go->IsActive())
        UpdateCulling();
}

// ---- Recorder ----

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
    {
        Warn("Can't call StartPlayback while in record mode. You must call StopRecording.");
        return;
    }
    m_RecorderMode = kRecorderPlayback;
}

void Animator::StopPlayback() { m_RecorderMode = kRecorderNormal; }

float Animator::GetPlaybackTime()
{
    if (m_RecorderMode != kRecorderPlayback)
    {
        Warn("Can't call GetPlaybackTime while not in playback mode. You must call StartPlayback before.");
        return -1.0f;
    }
    return m_PlaybackTime;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback)
    {
        Warn("Can't call SetPlaybackTime while not in playback mode. You must call StartPlayback before.");
        return;
    }
    // Seeking needs recorded frames; the recorder comes with the runtime.
    Record("SeekRecorder", {time});
}

void Animator::StartRecording(int frameCount)
{
    if (m_RecorderMode == kRecorderPlayback)
    {
        Warn("Can't call StartRecording while in playback mode. You must call StopPlayback.");
        return;
    }
    Record("StartRecording", {float(frameCount)});
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording() { m_RecorderMode = kRecorderNormal; }

// An empty recorder has no first and last frame.
float Animator::GetRecorderStartTime() const { return -1.0f; }
float Animator::GetRecorderStopTime() const { return -1.0f; }

// ---- Assets ----

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const
{
    return m_Controller;
}

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == nullptr || !Object::IsDerivedFrom(controller->GetClassID(), ClassID(AnimatorController)))
        return;
    if (m_Controller.GetInstanceID() == controller->GetInstanceID())
        return;
    m_Controller = controller;
    ClearRuntime();
    UpdateListMembership();
    Initialize();
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetAvatar(Avatar* avatar)
{
    const SInt32 id = avatar != nullptr ? avatar->GetInstanceID() : 0;
    if (m_Avatar.GetInstanceID() == id)
        return;
    m_Avatar.SetInstanceID(id);
    ClearRuntime();
    UpdateListMembership();
    Initialize();
}

IMPLEMENT_CLASS_WITH_INIT(Animator, &Animator::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Animator)
