#pragma once
// The legacy clip-playing component (class 111): a clip list with one state per legacy clip, the
// bindings of the clips' curves below its game object, its culling type and the playback
// commands that set the states' flags, weights, fades and times. Advancing and sampling run in
// UpdateAnimation and Sample. Main thread.

#include "Runtime/Animation/AnimationBinder.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/AABB.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Renderer;

// The user culling box as the component stores it: the two vectors are flagged as math values.
struct AnimationUserAABB : AABB
{
    AnimationUserAABB() = default;
    AnimationUserAABB(const AABB& box) : AABB(box) {}
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Center, "m_Center", 0x200000);
        transfer.Transfer(m_Extent, "m_Extent", 0x200000);
    }
};

class Animation : public Behaviour, public AnimationCullingOwner
{
    REGISTER_DERIVED_CLASS(Animation, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum CullingType
    {
        kCulling_Always = 0,
        kCulling_BasedOnRenderers = 1,
        kCulling_BasedOnClipBounds = 2,
        kCulling_BasedOnUserBounds = 3,
    };
    enum PlayScope
    {
        kSameLayer = 0,
        kQueueBehind = 1,
        kAllLayers = 4,
    };
    enum QueueStart
    {
        kAfterOthers = 0,
        kPlayNow = 2,
    };
    enum DirtyBits
    {
        kRebindDirtyMask = 1,
        kLayersDirtyMask = 2,
    };
    struct QueuedState
    {
        int scope = 0;
        float fadeLength = 0.0f;
        AnimationState* state = nullptr;
    };
    typedef std::vector<AnimationState*> AnimationStates;
    typedef std::vector<PPtr<AnimationClip>> Animations;

    Animation(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Animation() override;

    static void InitializeClass();

    void CompleteLoad(int mode) override;
    void Deactivate(int mode) override;
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // States (built on demand).
    void BuildStates();
    AnimationState* GetState(const std::string& name);
    AnimationState* GetStateAtIndex(int index);
    int GetStateCount();
    const AnimationStates& GetStatesInternal() const { return m_States; }
    int GetClipCount() const { return int(m_Animations.size()); }
    const Animations& GetClips() const { return m_Animations; }
    void SetClips(const Animations& clips);

    void AddClip(AnimationClip& clip, const std::string& name, int firstFrame, int lastFrame, bool addLoopFrame);
    void AddClip(AnimationClip& clip) { AddClip(clip, clip.GetName(), INT32_MIN, INT32_MAX, false); }
    void RemoveClip(AnimationClip& clip);
    void RemoveClip(const std::string& name);

    AnimationClip* GetClip() const { return m_Animation; }
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    // Stores any object as the default clip; only a clip resolves through it.
    void SetClipInstanceID(SInt32 instanceID) { m_Animation.SetInstanceID(instanceID); }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool animatePhysics);
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode);
    int GetCullingType() const { return m_CullingType; }
    void SetCullingType(int type);
    void SetVisible(bool visible);
    AABB GetWorldCullingBounds();
    // The box of the culling type, untransformed (the scripting localBounds).
    AABB GetLocalCullingBounds() const;
    // Stores the user box and culls by it.
    void SetLocalBounds(const AABB& box);
    bool IsInUpdateList() const { return m_UpdateNode.IsInList(); }
    bool IsInCullingList() const { return m_CullingEntry.node.IsInList(); }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    ListNode<Animation>& GetUpdateNode() { return m_UpdateNode; }

    // The renderer scene's side (culling by clip or user bounds).
    void GetCullingWorldAABB(AABB& result) override { result = GetWorldCullingBounds(); }
    int GetCullingLayer() const override;
    void SetCullingVisible(bool visible) override { SetVisible(visible); }
    const AABB& GetUserAABB() const { return m_UserAABB; }
    void SetUserAABB(const AABB& box) { m_UserAABB = box; }
    const AABB& GetClipBounds() const { return m_ClipBounds; }
    void RecalculateClipBounds();
    bool GetVisible() const { return m_Visible; }
    int GetDirtyFlags() const { return m_DirtyFlags; }

    // Playback commands.
    bool Play(const std::string& name, int scope);
    void CrossFade(const std::string& name, float fadeLength, int scope);
    void Blend(const std::string& name, float targetWeight, float fadeLength);
    AnimationState* CrossFadeQueued(const std::string& name, float fadeLength, int queueStart, int scope);
    AnimationState* PlayQueued(const std::string& name, int queueStart, int scope);
    bool PlayDefaultAnimation(int scope);
    void CrossFadeState(AnimationState& state, float fadeLength, int scope, bool removeQueued);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    AnimationState* QueueState(AnimationState& state, float fadeLength, int queueStart, int scope);
    AnimationState* CloneStateForQueue(AnimationState& state);
    void Stop();
    void Stop(const std::string& name);
    void Rewind();
    void Rewind(const std::string& name);
    bool IsPlaying();
    bool IsPlaying(const std::string& name);
    void SyncLayer(int layer) { m_SyncedLayers.insert(layer); }
    const std::set<int>& GetSyncedLayers() const { return m_SyncedLayers; }
    const std::vector<QueuedState>& GetQueuedStates() const { return m_QueuedStates; }

    // One frame: advances the states to time (the time manager's clock), fires their events, fades,
    // starts queued copies and writes the blended pose. Sample writes the states as they are.
    void UpdateAnimation(double time);
    void Sample();
    bool IsUpdating() const { return m_Updating; }
    const std::vector<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int GetTransformChangeMask() const { return m_TransformChangeMask; }
    int GetActiveStateCount() const { return m_ActiveStateCount; }

    // Gives every enabled state of the layer the weighted playback speed and time of the layer.
    void SyncLayerSpeeds(int layer);
    // Starts the queue entries whose turn came; true when one started.
    bool ProcessQueue();
    void SortStates();
    // The weights of the selected states (selection[i]) among states, layers descending: each
    // layer takes what the layers above it left, and the result adds up to 1 (or is all 0).
    static void CalculateLayerWeights(AnimationState* const* states, const bool* selection, int count, float* weights);

    // The process-wide clip hook: rebinds the states of a changed clip.
    static void DidModifyClip(AnimationClip* clip, List<AnimationState>& states);

private:
    void HookRenderers();
    void UnhookRenderers();
    void RecountVisibleRenderers();
    void RegisterWithRendererScene();
    void UnregisterFromRendererScene();
    static void RendererEvent(void* userData, Object* sender, int eventCode);
    AnimationState* MakeState(AnimationClip& clip, const std::string& name);
    bool IsInStates(const AnimationState& state) const;
    // Erases the queue entries of a state that goes away.
    void EraseQueueEntriesOf(const AnimationState* state);
    void DestroyState(size_t index);
    // Sampling (AnimationSampling.cpp).
    void SampleInternal();
    void ValidateBindings();
    void RebuildBindings();
    bool UpdateActiveStates();
    void BlendMasked();
    void BlendGeneral();
    void BlendAdditive();
    void NotifyTransforms();
    void WriteRecord(size_t record, AnimationState* const* states, const float* weights, int count, Object*& lastNotified);
    void FreeDetachedStates();
    void ReportStateNotFound(const std::string& name);
    void ReportNotAttached(const AnimationState& state);

    PPtr<AnimationClip> m_Animation;
    Animations m_Animations;
    int m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int m_CullingType = kCulling_Always;
    AnimationUserAABB m_UserAABB;

    bool m_Visible = false;
    std::vector<Transform*> m_AnimatedTransforms;
    int m_TransformChangeMask = 0;
    std::vector<Renderer*> m_CullingRenderers;
    std::vector<BoundCurve> m_BoundCurves;
    std::vector<MaterialTarget> m_BoundMaterials;
    // The distinct targets of m_BoundCurves, checked before each sampling.
    struct BoundTarget
    {
        SInt32 instanceID;
        Object* object;
    };
    std::vector<BoundTarget> m_BoundTargets;
    AnimationStates m_States;
    AnimationState* m_ActiveStates[32] = {};
    int m_ActiveStateCount = 0;
    int m_DirtyFlags = 0;
    std::set<int> m_SyncedLayers;
    std::vector<QueuedState> m_QueuedStates;
    AABB m_ClipBounds;
    ListNode<Animation> m_UpdateNode{this};
    AnimationCullingEntry m_CullingEntry;
    // During UpdateAnimation: the index of the state being walked (-1 outside the walk), the
    // states that stopped themselves, and the states removed, freed when the update ends.
    bool m_Updating = false;
    int m_WalkIndex = -1;
    std::vector<AnimationState*> m_StoppedStates;
    std::vector<AnimationState*> m_DetachedStates;
};

int RegisterClass_Animation();
