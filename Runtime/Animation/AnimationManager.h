#pragma once
// The global manager (class 71, slot 8) that drives the Animation components: one list of those
// that animate physics, one of all others. The components link and unlink themselves.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/LinkedList.h"

class Animation;

class AnimationManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(AnimationManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef List<Animation> AnimationList;

    AnimationManager(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
    ~AnimationManager() override;

    AnimationList& GetList() { return m_Animations; }
    AnimationList& GetFixedList() { return m_FixedAnimations; }

private:
    AnimationList m_Animations;
    AnimationList m_FixedAnimations;
};

// The manager of slot 8, or null.
AnimationManager* GetAnimationManagerPtr();

int RegisterClass_AnimationManager();
