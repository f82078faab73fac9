/*
 * Decides which animators take part in the automatic update and feeds them to
 * Animator::UpdateAnimators in separate state and output passes. The service callbacks fetch the
 * manager anew at each call and pick the pass; RunList then hands over the list with the matching
 * delta time. Removal swaps, so the order of a list can change. The vector and the animator's
 * index field must change together, because RemoveAnimator finds the slot by that index alone.
 */
#include "Runtime/Animation/AnimatorManager.h"

#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerServices.h"

namespace
{
AnimatorManager* gAnimatorManager = nullptr;

void RunList(const std::vector<Animator*>& list, float deltaTime, bool updateStates, bool writeOutput)
{
    if (list.empty() || deltaTime == 0.0f)
        return;
    Animator::UpdateAnimators(list.data(), UInt32(list.size()), deltaTime, updateStates, writeOutput);
}

float FixedDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the 0 makes RunList skip the pass.
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

float FrameDeltaTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

AnimatorManager::~AnimatorManager()
{
    // A stale index would survive into the next manager, where RemoveAnimator would take out
    // whichever animator then holds that slot.
    for (Animator* animator : m_Animators)
        animator->m_ListIndex = -1;
    for (Animator* animator : m_PhysicsAnimators)
        animator->m_PhysicsListIndex = -1;
}

void AnimatorManager::AddAnimator(Animator& animator)
{
    if (!animator.GetEnabled())
        return;
    GameObject* gameObject = animator.GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    // Only the IDs are tested; whether the animator can really run is settled by EnsureInitialized
    // during the update.
    if (animator.m_Avatar.GetInstanceID() == 0 || animator.m_Controller.GetInstanceID() == 0)
        return;
    if (animator.m_AnimatePhysics)
    {
        animator.m_PhysicsListIndex = SInt32(m_PhysicsAnimators.size());
        m_PhysicsAnimators.push_back(&animator);
    }
    else
    {
        animator.m_ListIndex = SInt32(m_Animators.size());
        m_Animators.push_back(&animator);
    }
}

namespace
{
// index refers to the removed animator's own field. With A, B, C listed, removing A moves C to
// slot 0 and sets C's field to 0. When the removed animator is itself the last, the field is
// written twice, so the -1 has to come at the end.
void RemoveAt(std::vector<Animator*>& list, SInt32& index, SInt32 Animator::*field)
{
    if (index < 0 || size_t(index) >= list.size())
    {
        index = -1;
        return;
    }
    Animator* last = list.back();
    list[size_t(index)] = last;
    last->*field = index;
    list.pop_back();
    index = -1;
}
} // namespace

void AnimatorManager::RemoveAnimator(Animator& animator)
{
    if (animator.m_ListIndex != -1)
        RemoveAt(m_Animators, animator.m_ListIndex, &Animator::m_ListIndex);
    if (animator.m_PhysicsListIndex != -1)
        RemoveAt(m_PhysicsAnimators, animator.m_PhysicsListIndex, &Animator::m_PhysicsListIndex);
}

void AnimatorManager::FixedUpdateStates()
{
    RunList(m_PhysicsAnimators, FixedDeltaTime(), true, false);
}

void AnimatorManager::FixedUpdateOutput()
{
    RunList(m_PhysicsAnimators, FixedDeltaTime(), false, true);
}

void AnimatorManager::UpdateStates()
{
    RunList(m_Animators, FrameDeltaTime(), true, false);
}

void AnimatorManager::UpdateOutput()
{
    RunList(m_Animators, FrameDeltaTime(), false, true);
}

AnimatorManager* GetAnimatorManager()
{
    return gAnimatorManager;
}

void CreateAnimatorManager()
{
    delete gAnimatorManager;
    gAnimatorManager = new AnimatorManager();
}

void DestroyAnimatorManager()
{
    delete gAnimatorManager;
    gAnimatorManager = nullptr;
}

void InstallAnimatorServices(PlayerServices& services)
{
    services.animatorFixedUpdate = [](int pass) {
        if (AnimatorManager* manager = GetAnimatorManager())
            pass == 0 ? manager->FixedUpdateStates() : manager->FixedUpdateOutput();
    };
    services.animatorUpdate = [](int pass) {
        if (AnimatorManager* manager = GetAnimatorManager())
            pass == 0 ? manager->UpdateStates() : manager->UpdateOutput();
    };
}
