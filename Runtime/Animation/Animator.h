#pragma once
// The animator component (class 95): plays an animator controller on an avatar. This is its
// component side (serialized fields, recorder modes, warnings, the operations scripts call) in front
// of a runtime that has not landed: every animator answers as one that is not initialized yet, so
// getters give their neutral values and setters change nothing. A test probe stands where the
// runtime will: it sees what the operations hand on and answers chosen parameters. Main thread.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <map>
#include <string>
#include <vector>

class Avatar;
class RuntimeAnimatorController;
class Transform;

// What a layer's current or next state reports, as scripts receive it.
struct AnimatorStateInfo
{
    int nameHash = 0;
    float normalizedTime = 0.0f;
    float length = 0.0f;
    int tagHash = 0;
    int loop = 0;
};

struct AnimatorTransitionInfo
{
    int nameHash = 0;
    int userNameHash = 0;
    float normalizedTime = 0.0f;
};

// Target matching's pull per position axis and on the rotation.
struct MatchTargetWeightMask
{
    Vector3f positionXYZWeight{0.0f, 0.0f, 0.0f};
    float rotationWeight = 0.0f;
};

// One clip of a state's blend.
struct AnimationClipWeight
{
    int clipInstanceID = 0;
    float weight = 0.0f;
};

// Stands in for the animator runtime in tests: while installed, animators count as initialized for
// their parameters, which answer from this table (a missing hash: no such parameter), and every
// value an operation hands on is recorded under the operation's name.
struct AnimatorRuntimeProbe
{
    struct Parameter
    {
        int code = 0;
        float floatValue = 0.0f;
        int intValue = 0;
        bool boolValue = false;
        Vector3f vectorValue{0.0f, 0.0f, 0.0f};
        Quaternionf quaternionValue{0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct Call
    {
        std::string operation;
        std::vector<float> values;
    };
    std::map<int, Parameter> parameters;
    std::vector<Call> calls;
};
void SetAnimatorRuntimeProbe(AnimatorRuntimeProbe* probe);

class Animator : public Behaviour
{
    REGISTER_DERIVED_CLASS(Animator, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The answers of parameter access.
    enum ParameterError
    {
        kParameterOK = 0,
        kParameterMismatchType = 1,
        kParameterDoesNotExist = 2,
        kAnimatorNotInitialized = 3,
        kParameterIsControlledByCurve = 4,
    };
    enum RecorderMode
    {
        kRecorderNormal = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2,
    };

    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animator() override;

    // Builds the name-hash table and the change handlers.
    static void InitializeClass();
    // The CRC-32 of the bytes (0 for none), as a signed hash.
    static int StringToHash(const char* bytes, size_t length);

    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // Runtime records: bound when avatar and controller are set (not before the runtime lands).
    bool IsInitialized() const;
    void Initialize();
    void ClearRuntime();

    // Parameters by name hash.
    int GetFloatByID(int id, float& value);
    int GetBoolByID(int id, bool& value);
    int GetIntegerByID(int id, int& value);
    int GetVectorByID(int id, Vector3f& value);
    int GetQuaternionByID(int id, Quaternionf& value);
    int SetFloatByID(int id, float value);
    int SetFloatDampByID(int id, float value, float dampTime, float deltaTime);
    int SetBoolByID(int id, bool value);
    int SetIntegerByID(int id, int value);
    int SetVectorByID(int id, const Vector3f& value);
    int SetQuaternionByID(int id, const Quaternionf& value);
    int GetParameterCurveState(int id);
    void ReportParameterError(int code, const std::string& name);
    void ReportParameterErrorByHash(int code, int id);
    // A warning with this animator as context, only while logWarnings is on.
    void Warn(const std::string& message);

    // Avatar and root.
    bool IsHuman() const;
    float GetHumanScale() const;
    Vector3f GetDeltaPosition() const { return m_DeltaPosition; }
    Quaternionf GetDeltaRotation() const { return m_DeltaRotation; }
    Vector3f GetRootPosition() const;
    void SetRootPosition(const Vector3f& position);
    Quaternionf GetRootRotation() const;
    void SetRootRotation(const Quaternionf& rotation);
    Vector3f GetBodyPosition() const;
    void SetBodyPosition(const Vector3f& position);
    Quaternionf GetBodyRotation() const;
    void SetBodyRotation(const Quaternionf& rotation);
    float GetGravityWeight() const;
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    bool GetStabilizeFeet() const;
    void SetStabilizeFeet(bool stabilize);
    float GetFeetPivotActive() const;
    void SetFeetPivotActive(float value);
    bool GetLayersAffectMassCenter() const;
    void SetLayersAffectMassCenter(bool value);
    float GetLeftFeetBottomHeight() const;
    float GetRightFeetBottomHeight() const;
    float GetPivotWeight() const;
    Vector3f GetPivotPosition() const { return m_PivotPosition; }

    // IK goals 0-3 and look-at.
    Vector3f GetGoalPosition(int goal);
    void SetGoalPosition(int goal, const Vector3f& position);
    Quaternionf GetGoalRotation(int goal);
    void SetGoalRotation(int goal, const Quaternionf& rotation);
    float GetGoalWeightPosition(int goal);
    void SetGoalWeightPosition(int goal, float weight);
    float GetGoalWeightRotation(int goal);
    void SetGoalWeightRotation(int goal, float weight);
    void SetLookAtPosition(const Vector3f& position);
    void SetLookAtClampWeight(float weight);
    void SetLookAtBodyWeight(float weight);
    void SetLookAtHeadWeight(float weight);
    void SetLookAtEyesWeight(float weight);

    // Layers and states.
    int GetLayerCount() const;
    std::string GetLayerName(int layer) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);
    bool GetAnimatorStateInfo(int layer, bool current, AnimatorStateInfo& info) const;
    bool GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const;
    bool GetAnimationClipState(int layer, bool current, std::vector<AnimationClipWeight>& clips) const;
    bool IsInTransition(int layer) const;
    void ForceStateNormalizedTime(float normalizedTime);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);

    // Target matching: body parts 0-5.
    void MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetBodyPart, const MatchTargetWeightMask& mask, float startNormalizedTime,
                     float targetNormalizedTime);
    void InterruptMatchTarget(bool complete);
    bool IsMatchingTarget() const { return m_MatchStartTime >= 0.0f; }
    void SetTarget(int targetBodyPart, float targetNormalizedTime);
    Vector3f GetTargetPosition() const { return m_TargetPosition; }
    Quaternionf GetTargetRotation() const { return m_TargetRotation; }

    // Bound transforms.
    bool IsBoneTransform(Transform& transform) const;
    Transform* GetBoneTransform(int humanBone) const;

    int GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int mode);

    // Recorder.
    void StartPlayback();
    void StopPlayback();
    float GetPlaybackTime();
    void SetPlaybackTime(float time);
    void StartRecording(int frameCount);
    void StopRecording();
    float GetRecorderStartTime() const;
    float GetRecorderStopTime() const;
    int GetRecorderMode() const { return m_RecorderMode; }

    // Assets.
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    // Takes only animator controllers (class 91 and derived); anything else, null included, is ignored.
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);

    bool IsInManagerList() const { return m_ListIndex != -1 || m_PhysicsListIndex != -1; }
    bool GetLogWarnings() const { return m_LogWarnings; }
    void SetLogWarnings(bool logWarnings) { m_LogWarnings = logWarnings; }

private:
    void UpdateListMembership();
    void UpdateCulling();

    SInt32 m_ListIndex = -1;
    SInt32 m_PhysicsListIndex = -1;
    bool m_Visible = false;
    SInt32 m_CullingMode = 1;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    Vector3f m_DeltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_DeltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_PivotPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_TargetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_TargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float m_MatchStartTime = -1.0f;
    bool m_MatchComplete = false;
    bool m_ApplyRootMotion = true;
    bool m_AnimatePhysics = false;
    float m_Speed = 1.0f;
    bool m_ForceStateTime = false;
    float m_ForcedStateTime = 0.0f;
    bool m_LogWarnings = true;
    SInt32 m_RecorderMode = kRecorderNormal;
    float m_PlaybackTime = 0.0f;
};

int RegisterClass_Animator();
