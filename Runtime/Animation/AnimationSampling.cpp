// The Animation component's frame: advancing its states, working off the play queue, binding the
// clips' curves and writing one blended value into every bound target.

#include "Runtime/Animation/Animation.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
const int kSampledTransformClassID = 4;
const float kSampleWeight = 0.0001f;
// One bit per state in the 32-bit samplerWord of a record, so this cannot grow without widening
// that mask.
const int kMaxActiveStates = 32;
const int kAnimatePhysicsChangeBit = 16;
// Just above the sampling threshold (the decimal 0.0001001 would round one bit lower).
const float kStoppedStateWeight = std::bit_cast<float>(UInt32(0x38D1ECC8u));

// Scratch arrays of the update and the blend: on the stack while small, else on the heap.
template<class T>
class ScratchArray
{
public:
    // The elements start uninitialised on either path, so callers write an element before they
    // read it. With 4-byte floats, 492 elements still fit the local buffer (1968 + 15 = 1983,
    // below 1984) and 493 go to the heap.
    explicit ScratchArray(size_t count)
    {
        if (count * sizeof(T) + 15 < sizeof(m_Local))
            m_Data = reinterpret_cast<T*>(m_Local);
        else
        {
            m_Heap.reset(new T[count]);
            m_Data = m_Heap.get();
        }
    }
    T* Get() { return m_Data; }
    T& operator[](size_t index) { return m_Data[index]; }

private:
    alignas(16) unsigned char m_Local[1984];
    std::unique_ptr<T[]> m_Heap;
    T* m_Data = nullptr;
};

// Additive states are left out here and in the layer weights; BlendAdditive applies them on top of
// the finished blend.
bool ContributesToBlend(const AnimationState& state)
{
    return state.IsSampled() && state.GetBlendMode() == AnimationState::kBlend;
}

// A record's index in m_BoundCurves is also its slot in every state's curve array. The range check
// covers a state whose array is shorter than the record table; it simply has no curve there.
bool HasCurve(const AnimationState& state, size_t record)
{
    return int(record) < state.GetCurveCount() && state.GetCurves()[record] != nullptr;
}

bool IsFiniteRotation(const Quaternionf& q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }

// A sum of almost no length has no direction and becomes identity instead of being divided by
// nearly zero. A NaN length fails the comparison and passes through as NaN, so callers still test
// the result with IsFiniteRotation.
Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float length = Magnitude(q);
    if (length < 0.00001f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return q / length;
}

// Common prefix by bytes, then the longer name is the greater.
bool NameGreater(const std::string& a, const std::string& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int order = std::memcmp(a.data(), b.data(), common);
    if (order != 0)
        return order > 0;
    return a.size() > b.size();
}
} // namespace

// ---- The frame ----

void Animation::UpdateAnimation(double time)
{
    // An event callback may call back into this component; the nested update returns at once,
    // which leaves the walk index and the stopped list to the outer one.
    if (m_Updating)
        return;
    m_Updating = true;
    // The loop runs over a copy of the set, so a change to m_SyncedLayers during the pass cannot
    // invalidate its iterator.
    for (int layer : std::set<int>(m_SyncedLayers))
        SyncLayerSpeeds(layer);

    bool needsSample = false;
    m_StoppedStates.clear();
    // The index is a member rather than a local so that removing a state during a callback can
    // correct it, and the size is read again on every turn for the same reason.
    for (m_WalkIndex = 0; m_WalkIndex < int(m_States.size()); ++m_WalkIndex)
    {
        AnimationState* state = m_States[size_t(m_WalkIndex)];
        if (state->GetEnabled())
        {
            const bool stopped = state->UpdateTime(time, *this);
            // Removed by one of its own event callbacks: the walk already stepped back.
            if (std::find(m_DetachedStates.begin(), m_DetachedStates.end(), state) != m_DetachedStates.end())
                continue;
            if (stopped && !state->HasFlag(AnimationState::kRemoveAtNextUpdate))
                m_StoppedStates.push_back(state);
        }
        if (state->IsSampled())
            needsSample = true;
        // The state's flags are taken over before it may be destroyed below; otherwise a pending
        // rebind would be lost with it.
        m_DirtyFlags |= state->GetDirty();
        state->SetDirty(0);
        if (state->HasFlag(AnimationState::kRemoveAtNextUpdate))
        {
            DestroyState(size_t(m_WalkIndex));
            // The cached active list may still point to the destroyed state. A count of 0 makes
            // UpdateActiveStates rebuild that list and the masks before anything reads them.
            m_DirtyFlags |= kLayersDirtyMask;
            m_ActiveStateCount = 0;
        }
    }
    m_WalkIndex = -1;

    // Runs after all states have advanced, so the remaining times it compares are those of this
    // frame. A fade it starts is sampled in the same frame.
    if (ProcessQueue())
        needsSample = true;

    if (!m_StoppedStates.empty())
    {
        // The states that stopped themselves this frame are sampled once more at the time they had,
        // with a weight that counts only where nothing else plays.
        std::vector<AnimationState*> stopped;
        // The loop that prepares the states and the one that restores them must visit the same
        // states, so both use a local list that callbacks cannot reach.
        stopped.swap(m_StoppedStates);
        for (AnimationState* state : stopped)
        {
            state->SwapTimeWithSaved();
            state->SetSavedWeight(state->GetWeight());
            // Alone, a weight of about 0.0001001 passes the 0.0001 test in CalculateLayerWeights
            // and is normalised to 1, so the final pose is written in full. Beside a state of
            // weight 1 in the same layer it comes to about 0.0001 and is hardly visible.
            state->SetWeight(kStoppedStateWeight);
            state->SetFlag(AnimationState::kEnabled, true);
        }
        // This one sample also covers the states that are still running, so the needsSample branch
        // is not taken as well.
        SampleInternal();
        for (AnimationState* state : stopped)
        {
            state->SwapTimeWithSaved();
            state->SetWeight(state->GetSavedWeight());
            state->SetFlag(AnimationState::kEnabled, false);
        }
    }
    else if (needsSample)
    {
        SampleInternal();
    }
    m_Updating = false;
    // States removed during the walk stay allocated until here, because UpdateTime may still be
    // running on one and the walk compares its pointer with the detached list.
    FreeDetachedStates();
}

// Writes the pose for the times the states have now. Unlike UpdateAnimation it advances no time,
// starts no queued state and gives stopped states no last sample.
void Animation::Sample()
{
    bool needsSample = false;
    for (AnimationState* state : m_States)
    {
        if (state->IsSampled())
            needsSample = true;
        m_DirtyFlags |= state->GetDirty();
        state->SetDirty(0);
    }
    if (needsSample)
        SampleInternal();
}

void Animation::SyncLayerSpeeds(int layer)
{
    float total = 0.0f;
    float speedSum = 0.0f;
    float timeSum = 0.0f;
    for (AnimationState* state : m_States)
    {
        // A state without length would give the whole layer a NaN speed.
        if (!state->GetEnabled() || state->GetLayer() != layer || state->GetLength() == 0.0f)
            continue;
        const float w = std::max(state->GetWeight(), 0.0f);
        const float length = state->GetLength();
        total += w;
        speedSum += w * (state->GetSpeed() / length);
        timeSum += w * float(state->GetUnwrappedTime() / length);
    }
    // Written as a negation so that a NaN total returns too, before it can reach the speeds and
    // times.
    if (!(total > 0.0001f))
        return;
    for (AnimationState* state : m_States)
    {
        // Must be the same filter as in the first loop, or states that were not averaged would be
        // given the average.
        if (!state->GetEnabled() || state->GetLayer() != layer || state->GetLength() == 0.0f)
            continue;
        state->SetPlaybackSpeed(state->GetLength() * speedSum / total);
        state->SetTime(state->GetLength() * timeSum / total);
    }
}

// Starts each queued state once its fade is at least as long as the longest time left among the
// enabled states, of its layer or of all layers by scope. With 0.25 left, a fade of 0.3 starts now
// and one of 0.2 waits.
bool Animation::ProcessQueue()
{
    const float inf = std::numeric_limits<float>::infinity();
    // A negative value means not computed yet; compute never leaves one, since it starts from 0.
    // With nothing enabled the threshold is therefore 0 and an entry with a fade of 0 or more
    // starts at once.
    float remainingAll = -1.0f;
    float remainingLayer = -1.0f;
    int cachedLayer = 0;
    bool started = false;
    auto compute = [&](int layer) {
        remainingAll = 0.0f;
        remainingLayer = 0.0f;
        for (AnimationState* state : m_States)
        {
            if (!state->GetEnabled())
                continue;
            const int mode = state->GetWrapMode();
            // Time left is counted in the state's own time, without regard to its speed. The other
            // wrap modes never run out, so a finite fade waits for as long as such a state is
            // enabled in its scope.
            const float remaining = mode == WrapDefault || mode == WrapOnce ? float(state->GetLength() - state->GetUnwrappedTime()) : inf;
            remainingAll = std::max(remainingAll, remaining);
            if (state->GetLayer() == layer)
                remainingLayer = std::max(remainingLayer, remaining);
        }
        cachedLayer = layer;
    };
    for (size_t i = 0; i < m_QueuedStates.size();)
    {
        // A copy, because the entry is erased from the queue before its values are passed to
        // CrossFadeState.
        const QueuedState entry = m_QueuedStates[i];
        float threshold;
        if (entry.scope == kAllLayers)
        {
            if (remainingAll < 0.0f)
                compute(entry.state->GetLayer());
            threshold = remainingAll;
        }
        else
        {
            if (remainingLayer < 0.0f || entry.state->GetLayer() != cachedLayer)
                compute(entry.state->GetLayer());
            threshold = remainingLayer;
        }
        if (entry.fadeLength >= threshold)
        {
            m_QueuedStates.erase(m_QueuedStates.begin() + std::ptrdiff_t(i));
            CrossFadeState(*entry.state, entry.fadeLength, entry.scope, false);
            // The state just started may have time left of its own, so later entries must be
            // measured against fresh values. The index stays, as the next entry has moved into
            // this place.
            remainingAll = -1.0f;
            remainingLayer = -1.0f;
            started = true;
        }
        else
        {
            ++i;
        }
    }
    return started;
}

// ---- Sampling ----

void Animation::SampleInternal()
{
    // Callbacks of later states may have changed the clips of states walked before them.
    for (AnimationState* state : m_States)
    {
        m_DirtyFlags |= state->GetDirty();
        state->SetDirty(0);
    }
    // The order from here on matters: stale targets must be found before anything is written
    // through their pointers, and finding one requests the rebuild that follows.
    ValidateBindings();
    if ((m_DirtyFlags & kRebindDirtyMask) != 0)
        RebuildBindings();
    // Sorting after the rebuild is harmless to the curve slots, which go by record and not by the
    // position of the state. The layer weights do need the sorted order.
    if ((m_DirtyFlags & kLayersDirtyMask) != 0)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    if (!UpdateActiveStates())
        BlendGeneral();
    else if (m_ActiveStateCount > 0)
        BlendMasked();
    // Additive states add to the value in the target, so the blend has to be written first; the
    // transforms are told last, when their values are final.
    BlendAdditive();
    NotifyTransforms();
}

void Animation::ValidateBindings()
{
    // Every record's target, each distinct one looked up once.
    for (const BoundTarget& target : m_BoundTargets)
    {
        // A record holds a raw pointer into its target. If the instance ID no longer leads to the
        // same object, that pointer may dangle, so all the tables are dropped and a rebind is
        // requested.
        if (Object::IDToPointer(target.instanceID) != target.object)
        {
            m_BoundCurves.clear();
            m_BoundMaterials.clear();
            m_BoundTargets.clear();
            m_DirtyFlags |= kRebindDirtyMask;
            // Returning is required here and not merely quicker: the vector this loop walks has
            // just been cleared.
            return;
        }
    }
}

// Works in two passes over the clips. The first gathers the curve IDs and has the binder resolve
// them to records; the second looks each curve up again and stores its pointer in the state's slot
// for that record. Curves of different clips with the same ID thus meet in one record and are
// blended.
void Animation::RebuildBindings()
{
    CurveIDLookup ids;
    for (AnimationState* state : m_States)
    {
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr)
            continue;
        auto addTransformCurves = [&ids](auto& curves, const char* attribute) {
            for (auto& record : curves)
            {
                // A hash of 0 stands for not computed; the result is kept in the clip's record, so
                // later rebuilds and the second pass reuse it.
                if (record.pathHash == 0)
                    record.pathHash = ComputeCurveIDHash(record.path.c_str(), kSampledTransformClassID, attribute);
                ids.Insert(CurveID(record.path.c_str(), kSampledTransformClassID, attribute, nullptr, record.pathHash));
            }
        };
        addTransformCurves(clip->GetRotationCurves(), "m_LocalRotation");
        addTransformCurves(clip->GetPositionCurves(), "m_LocalPosition");
        addTransformCurves(clip->GetScaleCurves(), "m_LocalScale");
        for (FloatCurve& record : clip->GetFloatCurves())
        {
            if (record.pathHash == 0)
                record.pathHash = ComputeCurveIDHash(record.path.c_str(), record.classID, record.attribute.c_str());
            ids.Insert(CurveID(record.path.c_str(), record.classID, record.attribute.c_str(), record.script, record.pathHash));
        }
    }

    GameObject* go = GetGameObject();
    Transform* root = go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    if (root != nullptr)
        AnimationBinder::Get().BindCurves(ids, *root, m_BoundCurves, m_BoundMaterials, m_AnimatedTransforms, m_TransformChangeMask);
    else
    {
        m_BoundCurves.clear();
        m_BoundMaterials.clear();
        m_AnimatedTransforms.clear();
        m_TransformChangeMask = 0;
    }

    m_BoundTargets.clear();
    for (const BoundCurve& record : m_BoundCurves)
        m_BoundTargets.push_back(BoundTarget{record.targetInstanceID, record.targetObject});
    // std::unique drops only neighbouring duplicates, hence the sort. A transform with animated
    // position, rotation and scale has three records but leaves a single entry to validate.
    std::sort(m_BoundTargets.begin(), m_BoundTargets.end(),
              [](const BoundTarget& a, const BoundTarget& b) { return a.instanceID != b.instanceID ? a.instanceID < b.instanceID : a.object < b.object; });
    m_BoundTargets.erase(std::unique(m_BoundTargets.begin(), m_BoundTargets.end(),
                                     [](const BoundTarget& a, const BoundTarget& b) { return a.instanceID == b.instanceID && a.object == b.object; }),
                         m_BoundTargets.end());

    const int count = int(m_BoundCurves.size());
    for (AnimationState* state : m_States)
    {
        // Done before the clip is tested, so a state without a clip also matches the size of the
        // new record table.
        state->AllocateCurves(count);
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || count == 0)
            continue;
        AnimationState::CurvePtr* slots = state->GetCurves();
        auto placeTransformCurves = [&](auto& curves, const char* attribute) {
            for (auto& record : curves)
            {
                // Curves with fewer than two keys get no slot, so the state does not take part in
                // that record. BlendAdditive depends on this when it reads key 0 without checking.
                if (record.curve.GetKeyCount() < 2)
                    continue;
                const int index = ids.Find(CurveID(record.path.c_str(), kSampledTransformClassID, attribute, nullptr, record.pathHash));
                if (index < 0)
                    continue;
                Transform* target = static_cast<Transform*>(m_BoundCurves[size_t(index)].targetObject);
                if (target == nullptr || !state->ShouldMixTransform(*target))
                    continue;
                // The slot points into the clip's own curve record, so it holds only while the
                // clip's curve lists stay as they are; a change to them has to raise the rebind
                // flag.
                slots[index] = &record.curve;
            }
        };
        placeTransformCurves(clip->GetRotationCurves(), "m_LocalRotation");
        placeTransformCurves(clip->GetPositionCurves(), "m_LocalPosition");
        placeTransformCurves(clip->GetScaleCurves(), "m_LocalScale");
        for (FloatCurve& record : clip->GetFloatCurves())
        {
            // Float curves need two keys as well, but are not put through the ShouldMixTransform
            // test.
            if (record.curve.GetKeyCount() < 2)
                continue;
            const int index = ids.Find(CurveID(record.path.c_str(), record.classID, record.attribute.c_str(), record.script, record.pathHash));
            if (index >= 0)
                slots[index] = &record.curve;
        }
    }
    // The new records have no masks yet; a count of 0 has UpdateActiveStates compute them.
    m_ActiveStateCount = 0;
    m_DirtyFlags &= ~kRebindDirtyMask;
}

// Puts higher layers first, which CalculateLayerWeights relies on to serve them first and to find
// each layer as one unbroken run. Within a layer the greater name leads, and the stable sort keeps
// equal names in their order.
void Animation::SortStates()
{
    std::stable_sort(m_States.begin(), m_States.end(), [](const AnimationState* a, const AnimationState* b) {
        if (a->GetLayer() != b->GetLayer())
            return a->GetLayer() > b->GetLayer();
        return NameGreater(a->GetName(), b->GetName());
    });
    m_DirtyFlags &= ~kLayersDirtyMask;
    m_ActiveStateCount = 0;
}

// Collects the states that take part in the blend and, when that list has changed, gives every
// record a mask of the slots that have a curve for it. Returns false if the slots fill up before
// all states were visited, which selects BlendGeneral.
bool Animation::UpdateActiveStates()
{
    AnimationState* slots[kMaxActiveStates];
    int count = 0;
    size_t i = 0;
    for (; i < m_States.size() && count < kMaxActiveStates; ++i)
    {
        if (ContributesToBlend(*m_States[i]))
            slots[count++] = m_States[i];
    }
    if (count == kMaxActiveStates && i < m_States.size())
    {
        // The general blend; the masks are recomputed when the masked one comes back.
        m_ActiveStateCount = -1;
        return false;
    }
    bool changed = count != m_ActiveStateCount;
    for (int slot = 0; slot < count && !changed; ++slot)
        changed = slots[slot] != m_ActiveStates[slot];
    // Masks depend on this list and on the curve slots. RebuildBindings resets the count whenever
    // it refills the slots, so an unchanged list means the masks still hold.
    if (!changed)
        return true;
    std::copy(slots, slots + count, m_ActiveStates);
    m_ActiveStateCount = count;
    for (size_t record = 0; record < m_BoundCurves.size(); ++record)
    {
        UInt32 mask = 0;
        for (int slot = 0; slot < count; ++slot)
        {
            if (HasCurve(*m_ActiveStates[slot], record))
                mask |= 1u << slot;
        }
        // With curves in slots 0 and 2 the mask is binary 101, or 5; a mask of 0 leaves the record
        // out of the blend.
        m_BoundCurves[record].samplerWord = mask;
    }
    return true;
}

// Shares a total weight of 1 among the selected states, highest layer first. Take one state of
// weight 0.25 above a layer with two of weight 1: the upper keeps 0.25 and leaves 0.75, which the
// lower layer's sum of 2 scales by 0.375, giving 0.25, 0.375 and 0.375.
void Animation::CalculateLayerWeights(AnimationState* const* states, const bool* selection, int count, float* weights)
{
    ScratchArray<int> groupOf(size_t(std::max(count, 1)));
    ScratchArray<float> groupSum(size_t(std::max(count, 1)));
    int groups = 0;
    int previousLayer = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!selection[i])
        {
            weights[i] = 0.0f;
            groupOf[size_t(i)] = -1;
            continue;
        }
        const int layer = states[i]->GetLayer();
        // The test for no groups is needed because previousLayer starts at 0, which is also a
        // valid layer.
        if (groups == 0 || layer != previousLayer)
            groupSum[size_t(groups++)] = 0.0f;
        previousLayer = layer;
        groupOf[size_t(i)] = groups - 1;
        weights[i] = states[i]->GetWeight();
        groupSum[size_t(groups - 1)] += weights[i];
    }
    float remaining = 1.0f;
    for (int g = 0; g < groups; ++g)
    {
        // Kept in a local because the next line overwrites the array element, while the share left
        // for lower layers still depends on the sum. A sum above 1 is scaled down; one below 1
        // passes the rest on.
        const float sum = groupSum[size_t(g)];
        // The group's sum makes way for its scale.
        groupSum[size_t(g)] = remaining / std::max(sum, 1.0f);
        remaining = std::max(remaining * (1.0f - sum), 0.0f);
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (groupOf[size_t(i)] >= 0)
            weights[i] *= groupSum[size_t(groupOf[size_t(i)])];
        total += weights[i];
    }
    // Weights that do not add up to 1 are stretched to do so: a lone state at 0.5 ends with 1. A
    // total of 0.0001 or less gives zeros instead of magnifying noise.
    for (int i = 0; i < count; ++i)
        weights[i] = total > 0.0001f ? weights[i] / total : 0.0f;
}

// Writes one record from the states with a weight and a curve for it. Float, bool and blend-shape
// targets tell their object once the records of that object are written (lastNotified carries the
// pending one; the caller tells the last).
void Animation::WriteRecord(size_t record, AnimationState* const* states, const float* weights, int count, Object*& lastNotified)
{
    BoundCurve& bound = m_BoundCurves[record];
    const int kind = bound.GetKind();
    switch (kind)
    {
    case kBindTransformRotation:
    {
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
        {
            if (weights[i] == 0.0f || !HasCurve(*states[i], record))
                continue;
            Quaternionf q = static_cast<AnimationCurveQuat*>(states[i]->GetCurves()[record])->EvaluateClamped(states[i]->GetTime());
            // q and -q are the same rotation but would cancel in a sum, so each sample is turned
            // to the side of the sum so far. The first meets a zero sum, has a dot product of 0
            // and stays as it is.
            if (Dot(q, sum) < 0.0f)
                q = q * -1.0f;
            sum = sum + q * weights[i];
        }
        const Quaternionf rotation = NormalizeOrIdentity(sum);
        if (IsFiniteRotation(rotation))
            *static_cast<Quaternionf*>(bound.targetPtr) = rotation;
        break;
    }
    case kBindTransformPosition:
    case kBindTransformScale:
    {
        Vector3f sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
        {
            if (weights[i] == 0.0f || !HasCurve(*states[i], record))
                continue;
            sum += static_cast<AnimationCurveVec3*>(states[i]->GetCurves()[record])->EvaluateClamped(states[i]->GetTime()) * weights[i];
        }
        // A curve key or a state's time that is not finite samples to NaN: the transform keeps
        // what it had (its own setters refuse such values; this write goes past them).
        if (!IsFinite(sum))
            break;
        *static_cast<Vector3f*>(bound.targetPtr) = sum;
        // The value was written straight into the transform, so the scale type derived from it
        // must be brought up to date here.
        if (kind == kBindTransformScale)
            static_cast<Transform*>(bound.targetObject)->RecalculateScaleType();
        break;
    }
    default:
    {
        float sum = 0.0f;
        for (int i = 0; i < count; ++i)
        {
            if (weights[i] == 0.0f || !HasCurve(*states[i], record))
                continue;
            sum += static_cast<AnimationCurve*>(states[i]->GetCurves()[record])->EvaluateClamped(states[i]->GetTime()) * weights[i];
        }
        if (!std::isfinite(sum))
            break;
        if (kind == kBindFloat || kind == kBindBool || kind == kBindBlendShape)
        {
            // For a bool target even a small share switches it on: a curve at 1 with weight 0.01
            // sums to 0.01, which is above 0.001.
            if (kind == kBindFloat)
                *static_cast<float*>(bound.targetPtr) = sum;
            else if (kind == kBindBool)
                *static_cast<UInt8*>(bound.targetPtr) = (sum > 0.001f || sum < -0.001f) ? 1 : 0;
            else
                static_cast<SkinnedMeshRenderer*>(bound.targetPtr)->SetBlendShapeWeight(GetBoundBlendShapeIndex(bound.targetType), sum);
            // For records in the order A, A, B, object A is told after the first write to B, and B
            // by the caller after the loop. Records of one object must be adjacent for it to be
            // told just once.
            if (lastNotified != nullptr && lastNotified != bound.targetObject)
                lastNotified->CompleteLoad(0);
            lastNotified = bound.targetObject;
            break;
        }
        // For the material kinds targetPtr is no address but an index into m_BoundMaterials, so it
        // must not be dereferenced. The range checks make a stale or missing entry skip the write.
        const size_t position = size_t(reinterpret_cast<intptr_t>(bound.targetPtr));
        if (position >= m_BoundMaterials.size())
            break;
        const MaterialTarget& target = m_BoundMaterials[position];
        if (target.renderer == nullptr || target.materialIndex < 0 || target.materialIndex >= target.renderer->GetMaterialCount())
            break;
        Material* material = target.renderer->GetInstantiatedMaterial(target.materialIndex);
        if (material == nullptr)
            break;
        // targetType packs the property name ID and, for vector and texture placement values, the
        // channel; for blend shapes the same field holds the shape index.
        FastPropertyName name;
        name.index = GetBoundPropertyNameID(bound.targetType);
        const int channel = GetBoundChannel(bound.targetType);
        if (kind == kBindMaterialFloat)
            material->SetFloat(name, sum);
        else if (kind == kBindMaterialVectorComponent)
            material->SetColorComponent(name, channel, sum);
        else if (kind == kBindMaterialTextureRotation)
            material->SetTextureRotation(name, sum);
        else if (kind == kBindMaterialTextureScaleOffset)
            material->SetTexturePlacementComponent(name, channel, sum);
        break;
    }
    }
}

void Animation::BlendMasked()
{
    float weights[kMaxActiveStates];
    bool selection[kMaxActiveStates];
    UInt32 previousMask = 0;
    bool haveWeights = false;
    Object* lastNotified = nullptr;
    for (size_t record = 0; record < m_BoundCurves.size(); ++record)
    {
        const UInt32 mask = m_BoundCurves[record].samplerWord;
        // A record without a contributing curve is not written at all, so its target keeps its
        // value.
        if (mask == 0 || m_BoundCurves[record].GetKind() == kUnbound)
            continue;
        // Weights depend only on which states are selected, so consecutive records with the same
        // mask share one calculation.
        if (!haveWeights || mask != previousMask)
        {
            for (int slot = 0; slot < m_ActiveStateCount; ++slot)
                selection[slot] = (mask & (1u << slot)) != 0;
            CalculateLayerWeights(m_ActiveStates, selection, m_ActiveStateCount, weights);
            previousMask = mask;
            haveWeights = true;
        }
        WriteRecord(record, m_ActiveStates, weights, m_ActiveStateCount, lastNotified);
    }
    if (lastNotified != nullptr)
        lastNotified->CompleteLoad(0);
}

// The slower path for more states than the masks can hold. It tests every state for every record
// and recalculates the weights each time, but applies the same rules as BlendMasked.
void Animation::BlendGeneral()
{
    const size_t count = m_States.size();
    ScratchArray<float> weights(count);
    ScratchArray<bool> selection(count);
    Object* lastNotified = nullptr;
    for (size_t record = 0; record < m_BoundCurves.size(); ++record)
    {
        if (m_BoundCurves[record].GetKind() == kUnbound)
            continue;
        bool any = false;
        for (size_t i = 0; i < count; ++i)
        {
            selection[i] = ContributesToBlend(*m_States[i]) && HasCurve(*m_States[i], record);
            any = any || selection[i];
        }
        if (!any)
            continue;
        CalculateLayerWeights(m_States.data(), selection.Get(), int(count), weights.Get());
        WriteRecord(record, m_States.data(), weights.Get(), int(count), lastNotified);
    }
    if (lastNotified != nullptr)
        lastNotified->CompleteLoad(0);
}

// Adds each additive state's change since its first key to the value in the target. The weights
// are clamped to 0 to 1 one by one and not shared between layers. Only transform records are
// handled; float, blend-shape and material records stay as they are.
void Animation::BlendAdditive()
{
    ScratchArray<AnimationState*> additive(std::max<size_t>(m_States.size(), 1));
    int count = 0;
    for (AnimationState* state : m_States)
    {
        if (state->IsSampled() && state->GetBlendMode() == AnimationState::kAdditive)
            additive[size_t(count++)] = state;
    }
    if (count == 0)
        return;
    for (size_t record = 0; record < m_BoundCurves.size(); ++record)
    {
        BoundCurve& bound = m_BoundCurves[record];
        const int kind = bound.GetKind();
        if (kind == kBindTransformRotation)
        {
            Quaternionf result = *static_cast<Quaternionf*>(bound.targetPtr);
            bool written = false;
            for (int i = 0; i < count; ++i)
            {
                AnimationState& state = *additive[size_t(i)];
                if (!HasCurve(state, record))
                    continue;
                AnimationCurveQuat& curve = *static_cast<AnimationCurveQuat*>(state.GetCurves()[record]);
                const float w = std::min(std::max(state.GetWeight(), 0.0f), 1.0f);
                // The rotation from the first key to the current sample, in the first key's own
                // frame; this is why it is multiplied on the right of the result below.
                Quaternionf d = Conjugate(curve.GetKey(0).value) * curve.EvaluateClamped(state.GetTime());
                // Of the two signs for the same rotation, the one with positive w is nearer to
                // identity, so scaling by the weight follows the shorter arc.
                if (d.w < 0.0f)
                    d = d * -1.0f;
                // Interpolates from identity to d: weight 0 gives identity and weight 1 gives d.
                // For 90 degrees about z at weight 0.5, z is 0.354 and w is 0.854, which
                // normalises to 45 degrees.
                const Quaternionf p = NormalizeOrIdentity(Quaternionf(d.x * w, d.y * w, d.z * w, 1.0f + (d.w - 1.0f) * w));
                result = result * p;
                written = true;
            }
            if (written && IsFiniteRotation(NormalizeOrIdentity(result)))
                *static_cast<Quaternionf*>(bound.targetPtr) = NormalizeOrIdentity(result);
        }
        else if (kind == kBindTransformPosition || kind == kBindTransformScale)
        {
            Vector3f result = *static_cast<Vector3f*>(bound.targetPtr);
            bool written = false;
            for (int i = 0; i < count; ++i)
            {
                AnimationState& state = *additive[size_t(i)];
                if (!HasCurve(state, record))
                    continue;
                AnimationCurveVec3& curve = *static_cast<AnimationCurveVec3*>(state.GetCurves()[record]);
                const float w = std::min(std::max(state.GetWeight(), 0.0f), 1.0f);
                // With a first key of 1, a sample of 3 and weight 0.5 this adds 1. Scale is
                // treated the same way, as a difference and not as a factor.
                result += (curve.EvaluateClamped(state.GetTime()) - curve.GetKey(0).value) * w;
                written = true;
            }
            if (!written || !IsFinite(result))
                continue;
            *static_cast<Vector3f*>(bound.targetPtr) = result;
            if (kind == kBindTransformScale)
                static_cast<Transform*>(bound.targetObject)->RecalculateScaleType();
        }
    }
}

// The blends write into the transforms directly, so nothing has announced the changes until now.
// Every animated transform receives the same mask, with an extra bit when the component animates
// physics.
void Animation::NotifyTransforms()
{
    const int mask = m_TransformChangeMask | (m_AnimatePhysics ? kAnimatePhysicsChangeBit : 0);
    for (Transform* transform : m_AnimatedTransforms)
        transform->SendTransformChanged(mask);
}
