#pragma once
// The global manager (class 71, slot 8) that drives the Animation components: one list of those
// that animate physics, one of all others. The components link and unlink themselves.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/LinkedList.h"

class Animation;
struct PlayerServices;

class AnimationManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AnimationManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef List<Animation> AnimationList;

    AnimationManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    ~AnimationManager() override;

    // The per-frame hook: the animate-physics list inside a fixed step, the other list otherwise,
    // each component updated once at the time manager's current time, in list order.
    void Update();
    void PerFrameUpdate() override { Update(); }

    AnimationList& GetList() { return m_Animations; }
    AnimationList& GetFixedList() { return m_FixedAnimations; }

private:
    AnimationList m_Animations;
    AnimationList m_FixedAnimations;
};

// The manager of slot 8, or null.
AnimationManager* GetAnimationManagerPtr();

int RegisterClass_AnimationManager();

// The frame loop's animation step: the manager of slot 8 updates (nothing without one).
void InstallAnimationServices(PlayerServices& services);
