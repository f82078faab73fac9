/*
 * Steps the Animation components once per pass. The installed service hook finds the manager,
 * whose update chooses the fixed-step or the ordinary list and gives every component it reaches
 * the same time. The chosen list is first moved aside and its nodes are returned one by one, so
 * components can link and unlink themselves while updates run.
 */
#include "Runtime/Animation/AnimationManager.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

AnimationManager::~AnimationManager()
{
    m_Animations.Clear();
    m_FixedAnimations.Clear();
}

void AnimationManager::Update()
{
    TimeManager* time = GetTimeManagerPtr();
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    AnimationList& list = time != nullptr && time->IsInFixedStep() ? m_FixedAnimations : m_Animations;
    // Each component goes back to the list before its update: one that leaves the list during
    // another's update is skipped, one that joins waits for the next pass.
    AnimationList pending;
    pending.AppendAllFrom(list);
    while (!pending.IsEmpty())
    {
        ListNode<Animation>& node = pending.Front();
        // The push also takes the node out of pending, which is what ends the loop.
        list.PushBack(node);
        node.GetData()->UpdateAnimation(now);
    }
}

void InstallAnimationServices(PlayerServices& services)
{
    services.animationUpdate = [] {
        // Looked up at every call, so the hook does nothing while the slot is empty.
        if (AnimationManager* manager = GetAnimationManagerPtr())
            manager->Update();
    };
    InstallAnimatorServices(services);
}

template<class TransferFunction>
void AnimationManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

AnimationManager* GetAnimationManagerPtr()
{
    return dynamic_cast<AnimationManager*>(GetManagerSlot(ManagerContext::kAnimationManager));
}

IMPLEMENT_CLASS(AnimationManager)
IMPLEMENT_OBJECT_SERIALIZE(AnimationManager)
