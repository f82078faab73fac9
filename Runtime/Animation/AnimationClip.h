#pragma once
// An animation clip (class 74): keyframe curves for the local rotation, position and scale of the
// transforms found by path below the animated object, curves for any other float property of any
// component, events that call script methods at given times, and the animator runtime's compiled
// form of the clip (the muscle clip), which lives in the clip's own chained allocator.
//
// Every change tells the clip's users ("OnDidModifyMotion"), forgets the cached time range and
// calls the process-wide state hook, which rebinds the legacy states playing the clip. In files the
// rotation curves may be stored compressed. Main thread.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Animation/IlvarVorrantAllocator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Misc/LinkedList.h"

#include <string>
#include <utility>
#include <vector>

class AnimationState;
class MonoScript;
struct CompressedAnimationCurve;
namespace vorrant
{
namespace animation
{
struct ClipMuscleConstant;
}
} // namespace vorrant

// Which player a clip is made for: legacy clips play only on the Animation component; human clips
// are humanoid for the animator; every other value is a generic animator clip.
enum AnimationType
{
    kAnimationTypeLegacy = 1,
    kAnimationTypeGeneric = 2,
    kAnimationTypeHuman = 3,
};

// The curve records. pathHash caches the binding's hash of the curve identifier; 0 until the
// component's binding stores it.
struct QuaternionCurve
{
    std::string path;
    AnimationCurveQuat curve;
    UInt32 pathHash = 0;

    static const char* GetTypeString() { return "QuaternionCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};

struct Vector3Curve
{
    std::string path;
    AnimationCurveVec3 curve;
    UInt32 pathHash = 0;

    static const char* GetTypeString() { return "Vector3Curve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
        transfer.Align();
    }
};

struct FloatCurve
{
    std::string path;
    std::string attribute;
    int classID = 0;
    // The script class when classID is a script component's, else none.
    PPtr<MonoScript> script;
    AnimationCurve curve;
    UInt32 pathHash = 0;

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(attribute, "attribute");
        transfer.Align();
        transfer.Transfer(path, "path");
        transfer.Align();
        transfer.Transfer(classID, "classID");
        transfer.TransferWithTypeString(script, "script", "PPtr<MonoScript>");
    }
};

struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    // The string parameter.
    std::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int intParameter = 0;
    int messageOptions = 0;
    // The state firing the event, during dispatch only; never stored.
    AnimationState* animationState = nullptr;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Align();
        transfer.Transfer(data, "data");
        transfer.Align();
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};

class AnimationClip : public Motion
{
    REGISTER_DERIVED_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<QuaternionCurve> QuaternionCurves;
    typedef std::vector<Vector3Curve> Vector3Curves;
    typedef std::vector<FloatCurve> FloatCurves;
    typedef std::vector<AnimationEvent> Events;
    typedef List<AnimationState> AnimationStateList;
    // Called with the clip after every change (null from its destructor) and the list of the
    // states playing it.
    typedef void DidModifyClipCallback(AnimationClip* clip, AnimationStateList& states);

    AnimationClip(MemLabelIdentifier label, ObjectCreationMode mode);
    // The hook with null, the users' message, then the muscle clip's memory goes.
    ~AnimationClip() override;

    static void InitializeClass();
    static void SetDidModifyClipCallback(DidModifyClipCallback* callback);
    static DidModifyClipCallback* GetDidModifyClipCallback();

    // After a load or a run-time creation: the change notification.
    void CompleteLoad(int mode) override;

    // Sets (curve given) or removes (null) one curve. classID -1 means the caller's type is not a
    // component. A transform's local rotation, position and scale ("m_LocalRotation.x", ...) go to
    // one vector or rotation record per path, a channel at a time; removal takes the whole property.
    void SetCurve(const std::string& path, int classID, SInt32 scriptInstanceID, const std::string& attribute, const AnimationCurve* curve);
    // Empties every curve list; the events stay.
    void ClearCurves();
    // Sign-continuous rotation keys; the time range and the users are left alone.
    void EnsureQuaternionContinuity();
    // A copy before the first event of a time not less than its own.
    void AddEvent(const AnimationEvent& event);

    // (start, stop): the span of every key and event, (0, 1) without either; computed on demand.
    std::pair<float, float> GetRange();
    // The scripting length: the stop of the range.
    float GetLength() { return GetRange().second; }
    bool IsHumanMotion() const { return m_AnimationType == kAnimationTypeHuman; }
    // The muscle clip when it holds at least one curve, else null.
    vorrant::animation::ClipMuscleConstant* GetMuscleClip();
    // The muscle clip whatever it holds (null before the clip was first written or read).
    vorrant::animation::ClipMuscleConstant* GetMuscleClipConstant() const { return m_MuscleClip; }
    UInt32 GetMuscleClipSize() const { return m_MuscleClipSize; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    int GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int mode) { m_WrapMode = mode; }
    const AABB& GetBounds() const { return m_Bounds; }
    void SetBounds(const AABB& bounds) { m_Bounds = bounds; }
    bool GetCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    int GetAnimationType() const { return m_AnimationType; }
    void SetAnimationType(int type) { m_AnimationType = type; }

    // The lists, read in place by the binding, sampling and event code.
    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    Events& GetEvents() { return m_Events; }
    AnimationStateList& GetAnimationStates() { return m_AnimationStates; }
    vorrant::memory::ChainedAllocator& GetClipAllocator() { return m_ClipAllocator; }
    IlvarVorrantAllocator& GetRuntimeAllocator() { return m_RuntimeAllocator; }

    // The file forms of the rotation curves: one compressed curve each (logging once per call when
    // a curve starts at a negative time), and back.
    void CompressRotationCurves(std::vector<CompressedAnimationCurve>& out);
    void DecompressRotationCurves(const std::vector<CompressedAnimationCurve>& in);

private:
    // Users' message, range forgotten, state hook.
    void NotifyChanged();
    // The hook of the muscle clip in every transfer: the reservation, the clip allocator as the
    // records' allocator, a default constant when there is none yet.
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);

    AnimationStateList m_AnimationStates;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    int m_WrapMode = WrapDefault;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    Events m_Events;
    int m_AnimationType = kAnimationTypeLegacy;
    vorrant::memory::ChainedAllocator m_ClipAllocator{0x1000};
    vorrant::animation::ClipMuscleConstant* m_MuscleClip = nullptr;
    UInt32 m_MuscleClipSize = 0;
    IlvarVorrantAllocator m_RuntimeAllocator;
    std::pair<float, float> m_CachedRange{0.0f, 0.0f};
    AABB m_Bounds;
};

// Fills destination with the part [min(t1, t2), max(t1, t2)] of source's curves, re-based to start
// at 0 and clamped at both ends; with addLoopFrame each curve gains a key one frame after the end
// repeating its first value.
void CopyClipTimeRange(AnimationClip& source, AnimationClip& destination, float t1, float t2, bool addLoopFrame);

int RegisterClass_AnimationClip();
