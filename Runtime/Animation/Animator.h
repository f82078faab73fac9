#pragma once
// The animator component (class 95): plays an animator controller on an avatar. It binds the
// avatar's skeleton to the transforms below it by name, builds its runtime records from the avatar
// and controller constants (lazily, again after either asset reports a change), and is run by the
// animator manager's four frame entries: the state phase (state machines, layers, root motion onto
// the transform, a physics body or a script) and the output phase (human pose, IK passes, the pose
// written into the bound transforms). Culling mode 1 skips the output phase while none of its
// renderers is visible.
//
// Parameters, layer weights and state queries act on the controller memory the evaluation reads.
// IK goals and look-at write the IK pose the output phase solves; target matching bends the root
// motion of humanoids; the recorder keeps snapshots of the memory tree for playback. A test probe
// still sees the values those operations hand on.
//
// Main thread, except the job steps (UpdateStatesJob, EvaluateHumanPoseJob, IKPassJob,
// WriteTransformsJob), which touch only this animator's records and its bound transforms' local
// fields while the main thread waits for their group.

#include "Runtime/Animation/IlvarVorrantAllocator.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UsersList.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class AnimationClip;
class Avatar;
class Renderer;
class RuntimeAnimatorController;
class Transform;
namespace vorrant
{
namespace animation
{
struct AvatarConstant;
struct AvatarInput;
struct AvatarMemory;
struct AvatarOutput;
struct AvatarWorkspace;
struct ClipMuscleConstant;
struct ControllerConstant;
struct ControllerMemory;
struct LeafClipTable;
struct LeafMemoryTable;
} // namespace animation
namespace math
{
struct xform;
struct float4;
}
} // namespace vorrant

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

// Stands in for the parts of the animator runtime not driven yet, in tests: every value an
// operation hands on is recorded under the operation's name.
struct AnimatorRuntimeProbe
{
    struct Call
    {
        std::string operation;
        std::vector<float> values;
    };
    std::vector<Call> calls;
};
void SetAnimatorRuntimeProbe(AnimatorRuntimeProbe* probe);
// Hands an operation's values to the probe, when one is installed.
void RecordAnimatorProbeCall(const char* operation, std::initializer_list<float> values);

// ---- Recorder: snapshots of an animator's memory tree ----
// One recorded update: the whole memory tree written as one block (owned), and its animation time.
struct RecordedFrame
{
    vorrant::animation::AvatarMemory* m_Memory = nullptr;
    float m_Time = 0.0f;
};

// A ring of at most kMaxFrames frames, or (capacity 0) a list growing by one frame per update.
// Main thread.
class AnimatorRecorder
{
public:
    static const SInt32 kMaxFrames = 10000;

    explicit AnimatorRecorder(MemLabelIdentifier label) : m_Allocator(label) {}
    ~AnimatorRecorder();
    AnimatorRecorder(const AnimatorRecorder&) = delete;
    AnimatorRecorder& operator=(const AnimatorRecorder&) = delete;

    // Clears, then a ring of min(frameCount, kMaxFrames) empty frames, or no limit for 0 or less.
    void Init(int frameCount);
    // Frees every snapshot and empties the list; capacity and indices stay.
    void Clear();
    // The animator initialized again: snapshots freed, a ring keeps its empty slots, a list is
    // emptied, the indices reset; a recorder never started stays so.
    void Reset();
    // Snapshots the tree after the current frame; the time is 0 for the first frame, else the
    // current frame's time plus deltaTime.
    void RecordFrame(float deltaTime, const vorrant::animation::AvatarMemory& memory);
    // The last frame recorded at or before time (the first when time lies before it) becomes the
    // current one; a new copy of its tree on copyAllocator, or null without frames.
    vorrant::animation::AvatarMemory* GetFrameAtTime(float time, float& frameTime, vorrant::memory::Allocator& copyAllocator);
    // -1 while the current index is -1.
    float GetCurrentTime() const;
    float GetStartTime() const;
    float GetStopTime() const;

    SInt32 GetFrameCapacity() const { return m_FrameCapacity; }
    SInt32 GetStartIndex() const { return m_StartIndex; }
    SInt32 GetStopIndex() const { return m_StopIndex; }
    SInt32 GetCurrentIndex() const { return m_CurrentIndex; }
    const std::vector<RecordedFrame>& GetFrames() const { return m_Frames; }
    const IlvarVorrantAllocator& GetAllocator() const { return m_Allocator; }

private:
    float TimeAt(SInt32 index) const { return index >= 0 && size_t(index) < m_Frames.size() ? m_Frames[size_t(index)].m_Time : -1.0f; }

    std::vector<RecordedFrame> m_Frames;
    SInt32 m_FrameCapacity = -1;
    SInt32 m_StartIndex = -1;
    SInt32 m_StopIndex = -1;
    SInt32 m_CurrentIndex = -1;
    IlvarVorrantAllocator m_Allocator;
};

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
        kParameterAnimatorInPlaybackMode = 5,
    };
    enum RecorderMode
    {
        kRecorderNormal = 0,
        kRecorderPlayback = 1,
        kRecorderRecord = 2,
    };

    Animator(MemLabelIdentifier label, ObjectCreationMode mode);
    // Clears the runtime and the culling watch, unlinks from the assets, leaves the lists.
    ~Animator() override;

    // The change handlers, the animator manager and the name-hash table.
    static void InitializeClass();
    // The manager goes: GetAnimatorManager is null afterwards.
    static void CleanupClass();
    // The CRC-32 of the bytes (0 for none), as a signed hash.
    static int StringToHash(const char* bytes, size_t length);

    void CompleteLoad(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    // Bit 0 (position) and bit 1 (rotation) of the mask copy the transform into the avatar frame.
    void OnTransformChanged(int changeMask);

    // ---- Runtime (built from the avatar and controller constants) ----
    // Both the avatar and the controller side built.
    bool IsInitialized() const { return m_AvatarMemory != nullptr && m_ControllerMemory != nullptr; }
    // Rebuilds the runtime from scratch; a missing or unusable asset stops it silently (a failed
    // skeleton binding is logged), leaving what was made so far.
    void Initialize();
    // Every runtime record, the culling watch and both asset links go.
    void ClearRuntime();
    // Initializes when either side is missing; true when both sides are built.
    bool EnsureInitialized();
    // The transforms bound to the avatar skeleton (entry 0: this animator's own, node 0).
    const std::vector<PPtr<Transform>>& GetBoundTransforms() const { return m_BoundTransforms; }
    const std::vector<SInt32>& GetBoundSkeletonIndices() const { return m_BoundSkeletonIndices; }
    const vorrant::animation::AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    vorrant::animation::AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    vorrant::animation::ControllerMemory* GetControllerMemory() const { return m_ControllerMemory; }
    vorrant::animation::AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarWorkspace; }
    vorrant::animation::AvatarOutput* GetAvatarOutput() const { return m_AvatarOutput; }
    vorrant::animation::LeafClipTable* GetLeafClipTable() const { return m_LeafClipTable; }
    vorrant::animation::LeafMemoryTable* GetLeafMemoryTable() const { return m_LeafMemoryTable; }
    UInt32 GetBoundLayerCount() const { return m_LayerCount; }
    // Leaves bound for the layer (0 outside the bound layers).
    UInt32 GetLayerLeafCount(UInt32 layer) const;
    const IlvarVorrantAllocator& GetRuntimeAllocator() const { return m_Allocator; }

    // ---- The list update ----
    // Runs the state phase (updateStates) and the output phase (writeOutput) over the animators.
    // The animators are held by instance ID: one destroyed, disabled into another state or
    // re-initialized by a script or handler between two steps is left out of the later steps.
    static void UpdateAnimators(Animator* const* list, UInt32 count, float deltaTime, bool updateStates, bool writeOutput);
    // The per-animator steps; the job steps run on worker threads.
    void PrepareInput(float deltaTime);
    void UpdateStatesJob();
    void ApplyRootMotion();
    void EvaluateHumanPoseJob();
    void IKPassJob();
    void WriteTransformsJob();
    void NotifyTransformsChanged();
    void SendAnimatorIK(int layer);
    void RecordStep(float deltaTime);
    // Humanoid: the avatar has a human whose skeleton has a node (false before initialization).
    bool IsHumanoid() const;
    bool GetVisible() const { return m_Visible; }

    // ---- Culling ----
    // Watches the renderers below (culling mode 1) or animates always.
    void UpdateCulling();
    // Turning visible while the world runs evaluates an initialized animator at once.
    void SetVisible(bool visible);
    bool AnyRendererVisible() const;
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }

    // A warning with this animator as context, only while logWarnings is on.
    void LogWarning(const std::string& message);

    // ---- Parameters, layers and state queries ----
    // The controller memory the avatar memory points to, the one the evaluation reads (a recorder
    // seek may point it at a restored copy); null before initialization.
    vorrant::animation::ControllerMemory* GetEvaluatedControllerMemory() const;
    // Recorder playing back, or recording while walking back: parameter sets are refused (5).
    bool IsPlayingBack() const;
    // The core parameter operations by ID; each returns its code (ParameterError). A get that fails
    // zeroes a float, integer or bool output and leaves a vector untouched.
    int SetFloat(UInt32 id, float value);
    int SetInteger(UInt32 id, SInt32 value);
    int SetBool(UInt32 id, bool value);
    int SetVector(UInt32 id, const vorrant::math::float4& value);
    int GetFloat(UInt32 id, float* value);
    int GetInteger(UInt32 id, SInt32* value);
    int GetBool(UInt32 id, bool* value);
    int GetVector(UInt32 id, vorrant::math::float4* value);
    // Moves the parameter toward value by |deltaTime| / (dampTime + |deltaTime|) of the distance;
    // a damp time of 0 or less sets it at once.
    int SetFloatDamped(UInt32 id, float value, float dampTime, float deltaTime);
    // 4 when a bound clip curve drives the parameter, 0 otherwise, 2 or 3 as for a get.
    int IsParameterControlledByCurve(UInt32 id);
    // False without a message before initialization; an index outside the layers logs "Invalid
    // Layer Index" and is false.
    bool IsValidLayer(int layer) const;

    // Parameters by name hash, as scripts call them: a vector is (x, y, z, 0) in the runtime, a
    // quaternion reads back normalized (zero stays zero).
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
    // The same as LogWarning.
    void Warn(const std::string& message) { LogWarning(message); }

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
    // For goal targets (2-5) with the goal's orientation offset.
    Quaternionf GetTargetRotation() const;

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

    // ---- IK, target matching and recorder ----
    // Restores the frame recorded at or before time and leaves the rest to evaluate.
    void SeekRecorder(float time);
    const AnimatorRecorder& GetRecorder() const { return m_Recorder; }
    float GetPlaybackDeltaTime() const { return m_PlaybackDeltaTime; }
    const vorrant::animation::AvatarInput* GetAvatarInput() const { return m_AvatarInput; }
    // -1 while no match is in progress.
    float GetMatchStartTime() const { return m_MatchStartTime; }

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
    friend class AnimatorManager;

    void UpdateListMembership();
    bool BindSkeleton();
    void CreateControllerRuntime();
    void BindLeafClips();
    void DestroyLeafClips();
    void DestroyLayerSkeletonMasks();
    void ApplyBuiltinRootMotion();
    // Bends this step's root delta toward the match target (humanoids, in the state job).
    void ApplyTargetMatching(bool complete);
    // Layer 0's current state in the controller memory the evaluation reads: its normalized time,
    // duration and loop flag; false (0, 1, not looping) without a state.
    bool GetMatchState(float& time, float& duration, bool& loop) const;
    void ClearCullingRenderers();
    void CollectRenderers(Transform& transform);
    void RemoveCullingRenderer(Renderer* renderer);
    static void OnRendererEvent(void* userData, Object* sender, int eventCode);
    Transform* GetOwnTransform() const;

    SInt32 m_ListIndex = -1;
    SInt32 m_PhysicsListIndex = -1;
    bool m_Visible = false;
    SInt32 m_CullingMode = 1;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    IlvarVorrantAllocator m_Allocator;
    const vorrant::animation::AvatarConstant* m_AvatarConstant = nullptr;
    vorrant::animation::AvatarInput* m_AvatarInput = nullptr;
    vorrant::animation::AvatarOutput* m_AvatarOutput = nullptr;
    vorrant::animation::AvatarMemory* m_AvatarMemory = nullptr;
    vorrant::animation::AvatarWorkspace* m_AvatarWorkspace = nullptr;
    const vorrant::animation::ControllerConstant* m_ControllerConstant = nullptr;
    vorrant::animation::ControllerMemory* m_ControllerMemory = nullptr;
    vorrant::animation::LeafClipTable* m_LeafClipTable = nullptr;
    vorrant::animation::LeafMemoryTable* m_LeafMemoryTable = nullptr;
    UInt32* m_LayerLeafCounts = nullptr;
    UInt32 m_LayerCount = 0;
    Vector3f m_DeltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_DeltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_PivotPosition{0.0f, 0.0f, 0.0f};
    Vector3f m_TargetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_TargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    float m_MatchStartTime = -1.0f;
    Vector3f m_MatchTargetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_MatchTargetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_MatchPositionWeight{1.0f, 1.0f, 1.0f};
    float m_MatchRotationWeight = 0.0f;
    bool m_MatchComplete = false;
    bool m_ApplyRootMotion = true;
    bool m_AnimatePhysics = false;
    float m_Speed = 1.0f;
    bool m_ForceStateTime = false;
    float m_ForcedStateTime = 0.0f;
    bool m_LogWarnings = true;
    std::vector<PPtr<Transform>> m_BoundTransforms;
    std::vector<SInt32> m_BoundSkeletonIndices;
    std::vector<Renderer*> m_CullingRenderers;
    UserListNode m_AvatarUserNode{this};
    UserListNode m_ControllerUserNode{this};
    SInt32 m_RecorderMode = kRecorderNormal;
    float m_PlaybackDeltaTime = 0.0f;
    float m_PlaybackTime = 0.0f;
    // ---- IK, target matching and recorder ----
    AnimatorRecorder m_Recorder;
};

// The first transform below root (root itself never) whose game object has exactly that name, in
// child order, depth first; null when none has.
Transform* FindTransformByName(Transform& root, const std::string& name);
// Writes an evaluated node into a transform's local fields without a change message: the position
// for flag bits 0x7000, the rotation (normalized) for 0xF0000, the scale for 0x700000 (then the
// scale kind), each whole. Any thread, on a transform no other thread touches.
void WritePoseToTransform(Transform& transform, const vorrant::math::xform& x, UInt32 nodeFlags);

// Running totals of the list updates, for tests and benchmarks: job groups run (one per job step,
// empty ones included) and IK passes solved.
UInt64 GetAnimatorJobGroupCount();
UInt64 GetAnimatorIKPassCount();

int RegisterClass_Animator();
