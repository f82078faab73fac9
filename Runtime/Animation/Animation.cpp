/*
 * Turns a list of legacy clips into playable states and starts, fades, queues and stops them.
 * BuildStates makes the states on first use; m_States owns them. Commands that start a state lead
 * to CrossFadeState or BlendState, which set weights and flags. A queued request plays a clone,
 * which lives in m_States and, while it waits, is also listed in m_QueuedStates. The culling mode
 * and visibility decide whether the component sits in one of the AnimationManager lists. A state
 * destroyed during an update is unlinked at once but deleted later.
 */
#include "Runtime/Animation/Animation.h"

#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializedCopy.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Editor hint carried in the type tree only.
const TransferMetaFlags kSimpleEditorMetaFlag = 0x800;
const char* kQueuedCloneSuffix = " - Queued Clone";

double CurrentTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

bool IsLegacy(const AnimationClip& clip)
{
    return clip.GetAnimationType() == kAnimationTypeLegacy;
}
} // namespace

Animation::Animation(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

Animation::~Animation()
{
    // The renderers were given this object's address for RendererEvent, so the hooks must go
    // before the object does.
    UnhookRenderers();
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    FreeDetachedStates();
    m_ActiveStateCount = 0;
    m_BoundCurves.clear();
    m_BoundMaterials.clear();
    UnregisterFromRendererScene();
    m_QueuedStates.clear();
    m_UpdateNode.RemoveFromList();
}

void Animation::InitializeClass()
{
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    AnimationClip::SetDidModifyClipCallback(&Animation::DidModifyClip);
}

void Animation::DidModifyClip(AnimationClip* clip, List<AnimationState>& states)
{
    AnimationState::DidModifyClip(clip, states);
}

// The order of the calls is the layout of the stored data, so fields can't be moved without
// changing the format. m_ClipBounds is left out, because CompleteLoad works it out again.
template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation", kSimpleEditorMetaFlag);
    transfer.Transfer(m_Animations, "m_Animations", kSimpleEditorMetaFlag);
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically", kSimpleEditorMetaFlag);
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    transfer.Transfer(m_UserAABB, "m_UserAABB");
}

void Animation::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Both registrations are dropped first, so that a repeated load doesn't hook twice and the
    // culling mode just read takes effect.
    UnhookRenderers();
    UnregisterFromRendererScene();
    if (m_CullingType == kCulling_BasedOnClipBounds)
    {
        RecalculateClipBounds();
        RegisterWithRendererScene();
    }
    else if (m_CullingType == kCulling_BasedOnUserBounds)
    {
        RegisterWithRendererScene();
    }
    else if (m_CullingType == kCulling_BasedOnRenderers && !m_States.empty())
    {
        // Without states the hooks wait for BuildStates.
        HookRenderers();
    }
    GameObject* go = GetGameObject();
    // Bit 1, 4 or 8 of mode permits the automatic start; a load with mode 2 alone doesn't play.
    if (m_PlayAutomatically && (mode & (1 | 4 | 8)) != 0 && go != nullptr && go->IsActive() && IsWorldRunning())
        PlayDefaultAnimation(kAllLayers);
}

void Animation::Deactivate(int mode)
{
    if (mode == 1)
        return;
    Stop();
    if (!m_BoundCurves.empty())
    {
        m_BoundCurves.clear();
        m_BoundMaterials.clear();
        m_BoundTargets.clear();
        // The bindings were just thrown away, so the curves must be bound again before they can
        // play.
        m_DirtyFlags |= kRebindDirtyMask;
    }
}

// Decides afresh whether the component belongs in a list: it unlinks first and links again if the
// conditions hold, so calling it twice does no harm and calling it after a change may also take
// the component out. A running world asks for an enabled, active component with states that is
// visible or not culled; otherwise an active object is enough.
void Animation::EnterUpdateList()
{
    m_UpdateNode.RemoveFromList();
    AnimationManager* manager = GetAnimationManagerPtr();
    if (manager == nullptr)
        return;
    GameObject* go = GetGameObject();
    const bool active = go != nullptr && go->IsActive();
    if (IsWorldRunning())
    {
        if (GetEnabled() && (m_Visible || m_CullingType == kCulling_Always) && active && !m_States.empty())
            (m_AnimatePhysics ? manager->GetFixedList() : manager->GetList()).PushBack(m_UpdateNode);
    }
    else if (active)
    {
        manager->GetList().PushBack(m_UpdateNode);
    }
}

void Animation::LeaveUpdateList()
{
    m_UpdateNode.RemoveFromList();
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    if (m_UpdateNode.IsInList())
    {
        if (AnimationManager* manager = GetAnimationManagerPtr())
            (m_AnimatePhysics ? manager->GetFixedList() : manager->GetList()).PushBack(m_UpdateNode);
    }
}

int Animation::GetCullingLayer() const
{
    GameObject* go = GetGameObject();
    return go != nullptr ? go->GetLayer() : 0;
}

void Animation::SetVisible(bool visible)
{
    m_Visible = visible;
    if (!IsWorldRunning())
        return;
    // Read before EnterUpdateList, which unlinks and relinks the node. Read afterwards, it
    // couldn't tell a component that has just joined, which is updated at once, from one that was
    // listed all along.
    const bool wasInList = m_UpdateNode.IsInList();
    EnterUpdateList();
    // A component inside its own update (an event made it visible) covers the span next time.
    if (m_UpdateNode.IsInList() && !wasInList && !m_Updating)
        UpdateAnimation(CurrentTime());
}

// Leaves the old mode before entering the new one, so that renderer hooks and a place in the
// renderer scene don't exist side by side.
void Animation::SetCullingType(int type)
{
    if (type == m_CullingType)
        return;
    switch (m_CullingType)
    {
    case kCulling_BasedOnRenderers:
        UnhookRenderers();
        break;
    case kCulling_BasedOnClipBounds:
    case kCulling_BasedOnUserBounds:
        UnregisterFromRendererScene();
        break;
    default:
        LeaveUpdateList();
        break;
    }
    // Must be set before the second switch: for kCulling_Always, EnterUpdateList tests it to admit
    // a component that isn't visible.
    m_CullingType = type;
    switch (type)
    {
    case kCulling_Always:
        if (!m_UpdateNode.IsInList())
            EnterUpdateList();
        break;
    case kCulling_BasedOnRenderers:
        if (!m_States.empty())
            HookRenderers();
        break;
    case kCulling_BasedOnClipBounds:
        RecalculateClipBounds();
        RegisterWithRendererScene();
        break;
    case kCulling_BasedOnUserBounds:
        RegisterWithRendererScene();
        break;
    default:
        break;
    }
}

AABB Animation::GetLocalCullingBounds() const
{
    if (m_CullingType == kCulling_BasedOnUserBounds)
        return m_UserAABB;
    if (m_CullingType == kCulling_BasedOnClipBounds)
        return m_ClipBounds;
    return AABB();
}

// The box is stored before the mode changes, so registration finds the new one. If the mode is set
// already, SetCullingType returns at once and the next GetWorldCullingBounds uses the new box.
void Animation::SetLocalBounds(const AABB& box)
{
    m_UserAABB = box;
    SetCullingType(kCulling_BasedOnUserBounds);
}

// Computed from the transform at each call, so the result follows the object. Without a transform
// the local box is returned unchanged.
AABB Animation::GetWorldCullingBounds()
{
    AABB local = GetLocalCullingBounds();
    GameObject* go = GetGameObject();
    Transform* transform = go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return local;
    Matrix4x4f matrix;
    transform->GetLocalToWorldMatrix(matrix);
    AABB world;
    TransformAABBByMatrix(local, matrix, world);
    return world;
}

void Animation::RegisterWithRendererScene()
{
    if (RendererScene* scene = GetRendererScenePtr())
        scene->AddCulledAnimation(m_CullingEntry, *this);
}

void Animation::UnregisterFromRendererScene()
{
    m_CullingEntry.node.RemoveFromList();
}

namespace
{
// Walks the hierarchy depth first, parents before children, and takes at most one renderer per
// object. It appends to the list, so the caller must clear old entries first, as HookRenderers
// does.
void CollectRenderers(Transform& transform, std::vector<Renderer*>& out)
{
    if (GameObject* go = transform.GetGameObject())
    {
        if (Component* renderer = go->FindComponentDerivedFrom(ClassID(Renderer)))
            out.push_back(static_cast<Renderer*>(renderer));
    }
    for (int i = 0; i < transform.GetChildCount(); ++i)
    {
        if (Transform* child = transform.GetChild(i))
            CollectRenderers(*child, out);
    }
}
} // namespace

void Animation::HookRenderers()
{
    UnhookRenderers();
    GameObject* go = GetGameObject();
    Transform* root = go != nullptr ? static_cast<Transform*>(go->GetTransformComponent()) : nullptr;
    if (root != nullptr)
        CollectRenderers(*root, m_CullingRenderers);
    for (Renderer* renderer : m_CullingRenderers)
        renderer->AddEvent(&Animation::RendererEvent, this);
    // The hooks tell of later changes, so the present visibility has to be read here. This can put
    // the component in the update list and run an update before the call returns.
    RecountVisibleRenderers();
}

void Animation::UnhookRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(&Animation::RendererEvent, this);
    m_CullingRenderers.clear();
}

// One visible renderer is enough. With no renderers the answer is false, which takes a component
// culled by renderers off the update list in a running world.
void Animation::RecountVisibleRenderers()
{
    bool visible = false;
    for (Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::RendererEvent(void* userData, Object* sender, int eventCode)
{
    Animation& animation = *static_cast<Animation*>(userData);
    if (eventCode == 0)
    {
        animation.SetVisible(true);
        return;
    }
    // Code 2 makes the component forget the sender, so that neither the recount nor a later
    // UnhookRenderers touches it. The last entry takes its place, since the order of the list has
    // no meaning.
    if (eventCode == 2)
    {
        std::vector<Renderer*>& renderers = animation.m_CullingRenderers;
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            if (renderers[i] == sender)
            {
                renderers[i] = renderers.back();
                renderers.pop_back();
                break;
            }
        }
    }
    animation.RecountVisibleRenderers();
}

// Also overrides states that MakeState gave their clip's own mode, and queued clones, as they are
// in m_States.
void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

void Animation::SetClips(const Animations& clips)
{
    m_Animations = clips;
}

AnimationState* Animation::MakeState(AnimationClip& clip, const std::string& name)
{
    AnimationState* state = new AnimationState();
    // A clip whose wrap mode is 0 takes the component's mode instead.
    state->Init(name, &clip, CurrentTime(), clip.GetWrapMode() != 0 ? clip.GetWrapMode() : m_WrapMode, false);
    return state;
}

// Does nothing while states exist, so callers may use it freely before touching m_States. Null and
// non-legacy clips are skipped, so a state's index can differ from its clip's index in
// m_Animations.
void Animation::BuildStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        if (!IsLegacy(*clip))
        {
            WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(), GetName()),
                                clip->GetInstanceID());
            continue;
        }
        m_States.push_back(MakeState(*clip, clip->GetName()));
    }
    // CompleteLoad and SetCullingType don't hook renderers while there are no states, so the hooks
    // are made here.
    if (m_CullingType == kCulling_BasedOnRenderers)
        HookRenderers();
    m_DirtyFlags |= kRebindDirtyMask;
    // A running world doesn't admit a component without states to the lists, so it must try again
    // now that it has some.
    EnterUpdateList();
}

// Compares the state's own name, so "Walk" finds the original and not its clone "Walk - Queued
// Clone". Among equal names the first wins.
AnimationState* Animation::GetState(const std::string& name)
{
    BuildStates();
    for (AnimationState* state : m_States)
    {
        if (state->GetName() == name)
            return state;
    }
    return nullptr;
}

AnimationState* Animation::GetStateAtIndex(int index)
{
    BuildStates();
    return index >= 0 && size_t(index) < m_States.size() ? m_States[size_t(index)] : nullptr;
}

// Queued clones are counted too.
int Animation::GetStateCount()
{
    BuildStates();
    return int(m_States.size());
}

bool Animation::IsInStates(const AnimationState& state) const
{
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

void Animation::EraseQueueEntriesOf(const AnimationState* state)
{
    m_QueuedStates.erase(std::remove_if(m_QueuedStates.begin(), m_QueuedStates.end(), [state](const QueuedState& q) { return q.state == state; }),
                         m_QueuedStates.end());
}

// Takes the state out of the queue and m_States, and makes clones that borrow its curves drop
// them, so that they don't point at freed data. States behind the erased one move down by one,
// which a loop in the caller must allow for.
void Animation::DestroyState(size_t index)
{
    AnimationState* state = m_States[index];
    EraseQueueEntriesOf(state);
    // Copies that share this state's curves keep them until the forced rebinding.
    for (AnimationState* other : m_States)
    {
        if (other != state && state->GetCurves() != nullptr && other->GetCurves() == state->GetCurves() && !other->HasFlag(AnimationState::kOwnsCurves))
        {
            other->DropCurves();
            other->SetDirty(other->GetDirty() | AnimationState::kRebind);
        }
    }
    m_States.erase(m_States.begin() + std::ptrdiff_t(index));
    m_ActiveStateCount = 0;
    // Outside an update the state can be freed at once. During one, m_WalkIndex has to follow the
    // shift: if the walk stands at 3 and state 1 goes, the state it stood on is now at 2.
    if (!m_Updating)
    {
        delete state;
        return;
    }
    // Inside the update the walk may still hold it: unlinked now, freed when the update ends.
    if (m_WalkIndex >= 0 && int(index) <= m_WalkIndex)
        --m_WalkIndex;
    m_StoppedStates.erase(std::remove(m_StoppedStates.begin(), m_StoppedStates.end(), state), m_StoppedStates.end());
    state->Detach();
    m_DetachedStates.push_back(state);
}

void Animation::FreeDetachedStates()
{
    for (AnimationState* state : m_DetachedStates)
        delete state;
    m_DetachedStates.clear();
}

void Animation::AddClip(AnimationClip& source, const std::string& name, int firstFrame, int lastFrame, bool addLoopFrame)
{
    if (!IsLegacy(source))
    {
        WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", source.GetName(), GetName()),
                            source.GetInstanceID());
        return;
    }
    const bool wholeClip = firstFrame == INT32_MIN && lastFrame == INT32_MAX && !addLoopFrame;
    AnimationClip* clip = &source;
    // The source itself is attached only when it is wanted whole and under its own name. In the
    // other cases a copy is changed, so that the source keeps its name and curves.
    if (!(wholeClip && name == source.GetName()))
    {
        clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
        CopyObjectBySerialization(source, *clip);
        clip->SetName(name.c_str());
        if (!wholeClip)
        {
            const float rate = source.GetSampleRate();
            // Frames become seconds: at a sample rate of 30, frames 30 to 60 give 1.0 to 2.0.
            CopyClipTimeRange(source, *clip, float(firstFrame) / rate, float(lastFrame) / rate, addLoopFrame);
        }
        clip->CompleteLoad(4);
    }

    bool replaced = false;
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = entry;
        if (existing != nullptr && name == existing->GetName())
        {
            entry = clip;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));

    // Without states nothing needs updating, since BuildStates will read the new list. Otherwise
    // the old state of that name is destroyed and its successor goes to the end, so state pointers
    // and indices taken earlier may no longer hold.
    if (!m_States.empty())
    {
        m_DirtyFlags |= kRebindDirtyMask;
        for (size_t i = 0; i < m_States.size(); ++i)
        {
            if (m_States[i]->GetName() == name)
            {
                DestroyState(i);
                break;
            }
        }
        m_States.push_back(MakeState(*clip, name));
    }
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecalculateClipBounds();
}

// Matches states by clip, so queued clones, which use their source's clip, go too. The overload
// that takes a name compares state names and doesn't match the clones, whose names are longer.
void Animation::RemoveClip(AnimationClip& clip)
{
    bool erased = false;
    // Runs backwards, because erasing an entry shifts those behind it.
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        if (static_cast<AnimationClip*>(m_Animations[i]) == &clip)
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            erased = true;
        }
    }
    if (!erased)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
    {
        if (m_States[i]->GetClip() == &clip)
            DestroyState(i);
    }
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecalculateClipBounds();
    m_DirtyFlags |= kRebindDirtyMask;
}

void Animation::RemoveClip(const std::string& name)
{
    bool erased = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = m_Animations[i];
        if (clip != nullptr && name == clip->GetName())
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            erased = true;
        }
    }
    if (!erased)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
    {
        if (m_States[i]->GetName() == name)
            DestroyState(i);
    }
    if (m_CullingType == kCulling_BasedOnClipBounds)
        RecalculateClipBounds();
    m_DirtyFlags |= kRebindDirtyMask;
}

void Animation::RecalculateClipBounds()
{
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f minimum(inf, inf, inf);
    Vector3f maximum(-inf, -inf, -inf);
    for (const PPtr<AnimationClip>& reference : m_Animations)
    {
        AnimationClip* clip = reference;
        if (clip == nullptr)
            continue;
        const AABB& box = clip->GetBounds();
        Vector3f low = box.GetMin();
        Vector3f high = box.GetMax();
        minimum = Vector3f(std::min(minimum.x, low.x), std::min(minimum.y, low.y), std::min(minimum.z, low.z));
        maximum = Vector3f(std::max(maximum.x, high.x), std::max(maximum.y, high.y), std::max(maximum.z, high.z));
    }
    // A value that is still infinite means that no clip gave a usable box. Otherwise the corners
    // become centre and half size: -1 and 3 give 1 and 2.
    if (minimum.x == inf || maximum.x == -inf)
        m_ClipBounds = AABB();
    else
        m_ClipBounds = AABB((minimum + maximum) * 0.5f, (maximum - minimum) * 0.5f);
}

// ---- Playback commands ----

void Animation::ReportStateNotFound(const std::string& name)
{
    ErrorStringObject(Format("The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name "
                             "'%s' or call this function only for existing animations.",
                             name.c_str(), name.c_str()),
                      GetInstanceID());
}

void Animation::ReportNotAttached(const AnimationState& state)
{
    ErrorStringObject(Format("The animation state %s could not be played because it is not attached to the animation component!\nYou have to "
                             "provide an animation state that is attached to the same animation component.",
                             state.GetName().c_str()),
                      GetInstanceID());
}

bool Animation::Play(const std::string& name, int scope)
{
    // kQueueBehind waits on the state's own layer. Other scopes start at once, as a fade of 0
    // takes the immediate branch of CrossFadeState.
    if (scope == kQueueBehind)
        CrossFadeQueued(name, 0.0f, kAfterOthers, kSameLayer);
    else
        CrossFade(name, 0.0f, scope);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, int scope)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name);
        return;
    }
    CrossFadeState(*state, fadeLength, scope, true);
}

void Animation::Blend(const std::string& name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name);
        return;
    }
    BlendState(*state, targetWeight, fadeLength);
}

// Returns the clone, not the named state. It is flagged kDestroyWhenStopped, so the pointer must
// not be kept beyond its playback.
AnimationState* Animation::CrossFadeQueued(const std::string& name, float fadeLength, int queueStart, int scope)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name);
        return nullptr;
    }
    return QueueState(*state, fadeLength, queueStart, scope);
}

AnimationState* Animation::PlayQueued(const std::string& name, int queueStart, int scope)
{
    return CrossFadeQueued(name, 0.0f, queueStart, scope);
}

// Brings one state to full weight and the others in scope to zero. With kAllLayers the layer is
// ignored; otherwise just the states on the played layer are touched. A fade of 0.3 is handed to
// Fade, while one of 0.001 or less sets the weights at once and stops the others.
void Animation::CrossFadeState(AnimationState& played, float fadeLength, int scope, bool removeQueued)
{
    const bool allLayers = (scope & kAllLayers) != 0;
    bool found = false;
    for (AnimationState* state : m_States)
    {
        if (!allLayers && state->GetLayer() != played.GetLayer())
            continue;
        if (state == &played)
        {
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->Fade(1.0f, fadeLength, false);
            else
                state->SetWeightNow(1.0f, false);
            state->SetFadeLength(fadeLength);
            found = true;
        }
        else if (fadeLength > 0.001f)
        {
            state->Fade(0.0f, fadeLength, true);
        }
        else
        {
            state->Stop();
            state->SetWeight(0.0f);
        }
    }
    // Waiting clones in scope are stopped and flagged but not deleted here, because m_States still
    // holds them.
    if (removeQueued)
    {
        for (size_t i = 0; i < m_QueuedStates.size();)
        {
            AnimationState* queued = m_QueuedStates[i].state;
            if (allLayers || queued->GetLayer() == played.GetLayer())
            {
                queued->Stop();
                queued->SetFlag(AnimationState::kDestroyWhenStopped | AnimationState::kRemoveAtNextUpdate, true);
                m_QueuedStates.erase(m_QueuedStates.begin() + std::ptrdiff_t(i));
            }
            else
            {
                ++i;
            }
        }
    }
    // The played state passes the layer test against itself, so not found means that it isn't in
    // m_States.
    if (!found)
        ReportNotAttached(played);
}

void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    // Checked before anything changes, so a state of another component is left alone. The other
    // states here keep their weights, unlike in CrossFadeState.
    if (!IsInStates(state))
    {
        ReportNotAttached(state);
        return;
    }
    state.SetEnabled(true);
    state.Fade(targetWeight, fadeLength, false);
    state.SetFadeLength(fadeLength);
}

AnimationState* Animation::CloneStateForQueue(AnimationState& source)
{
    BuildStates();
    if (!IsInStates(source))
        return nullptr;
    AnimationState* copy = new AnimationState();
    copy->Init(source.GetName() + kQueuedCloneSuffix, source.GetClip(), CurrentTime(), source.GetWrapMode(), true);
    copy->SetParentName(source.GetName());
    copy->SetLayer(source.GetLayer());
    // The clone borrows the source's curves; DestroyState cuts this tie when the source goes
    // first.
    copy->ShareCurves(source);
    m_States.push_back(copy);
    m_DirtyFlags |= kLayersDirtyMask;
    return copy;
}

AnimationState* Animation::QueueState(AnimationState& state, float fadeLength, int queueStart, int scope)
{
    AnimationState* copy = CloneStateForQueue(state);
    if (copy == nullptr)
    {
        ReportNotAttached(state);
        return nullptr;
    }
    copy->SetFlag(AnimationState::kDestroyWhenStopped, true);
    // The clone isn't in m_QueuedStates, so CrossFadeState can clear the queue without hitting it.
    // For kAfterOthers, scope and fade length are stored with the clone for its later start.
    if (queueStart != kAfterOthers)
        CrossFadeState(*copy, fadeLength, scope, true);
    else
        m_QueuedStates.push_back(QueuedState{scope, fadeLength, copy});
    return copy;
}

bool Animation::PlayDefaultAnimation(int scope)
{
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildStates();
    AnimationState* found = nullptr;
    // Looks for the clip, not its name; the first state that uses it is played.
    for (AnimationState* state : m_States)
    {
        if (state->GetClip() == clip)
        {
            found = state;
            break;
        }
    }
    if (found == nullptr)
    {
        LogStringObject("Default clip could not be found in attached animations list.", GetInstanceID());
        return false;
    }
    if (scope == kQueueBehind)
        QueueState(*found, 0.0f, kAfterOthers, kSameLayer);
    else
        CrossFadeState(*found, 0.0f, scope, true);
    return true;
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    // Waiting clones are in m_States, so the loop above has stopped them; the flags mark them for
    // removal.
    for (QueuedState& queued : m_QueuedStates)
        queued.state->SetFlag(AnimationState::kDestroyWhenStopped | AnimationState::kRemoveAtNextUpdate, true);
    m_QueuedStates.clear();
}

void Animation::Stop(const std::string& name)
{
    for (AnimationState* state : m_States)
    {
        // Stopping "Walk" also stops its clones, which carry that name as their parent name.
        if (state->GetName() == name || (state->IsClone() && state->GetParentName() == name))
            state->Stop();
    }
    for (size_t i = 0; i < m_QueuedStates.size();)
    {
        if (m_QueuedStates[i].state->GetParentName() == name)
        {
            m_QueuedStates[i].state->SetFlag(AnimationState::kRemoveAtNextUpdate, true);
            m_QueuedStates.erase(m_QueuedStates.begin() + std::ptrdiff_t(i));
        }
        else
        {
            ++i;
        }
    }
}

void Animation::Rewind()
{
    // Neither stops nor disables the state, so one that is playing goes on from the start.
    for (AnimationState* state : m_States)
        state->SetTime(0.0f);
}

void Animation::Rewind(const std::string& name)
{
    // Avoids building the states merely to set a time of 0.
    if (m_States.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0f);
}

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_States)
    {
        // Being enabled is what counts as playing, whatever the weight.
        if (state->GetEnabled())
            return true;
    }
    return false;
}

bool Animation::IsPlaying(const std::string& name)
{
    AnimationState* named = GetState(name);
    if (named != nullptr && named->GetEnabled())
        return true;
    for (AnimationState* state : m_States)
    {
        // "Walk" is also reported as playing when just a clone of it is enabled.
        if (state->IsClone() && state->GetEnabled() && state->GetParentName() == name)
            return true;
    }
    return false;
}

IMPLEMENT_CLASS_WITH_INIT(Animation, &Animation::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(Animation)
