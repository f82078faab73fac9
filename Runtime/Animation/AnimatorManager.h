#pragma once
// The two lists of animators the frame loop walks: m_Animators, updated with the frame's delta time
// around the legacy animation update, and m_PhysicsAnimators, updated inside each fixed step. An
// animator is in at most one of them and its list index field always equals its position there;
// removal moves the last animator into the gap. One manager per process, made when the Animator
// class initializes and gone after its clean-up. Main thread only.

#include <vector>

class Animator;
struct PlayerServices;

class AnimatorManager
{
public:
    AnimatorManager() = default;
    // The animators still listed are told they are in no list any more.
    ~AnimatorManager();
    AnimatorManager(const AnimatorManager&) = delete;
    AnimatorManager& operator=(const AnimatorManager&) = delete;

    // Lists an enabled animator of an active game object with an avatar and a controller; the
    // caller guarantees it is not listed yet.
    void AddAnimator(Animator& animator);
    // Out of whichever list holds it.
    void RemoveAnimator(Animator& animator);

    // The four frame entries: nothing for an empty list or a delta time of exactly 0.
    void FixedUpdateStates();
    void FixedUpdateOutput();
    void UpdateStates();
    void UpdateOutput();

    const std::vector<Animator*>& GetAnimators() const { return m_Animators; }
    const std::vector<Animator*>& GetPhysicsAnimators() const { return m_PhysicsAnimators; }

private:
    std::vector<Animator*> m_Animators;
    std::vector<Animator*> m_PhysicsAnimators;
};

// Null outside the Animator class's life.
AnimatorManager* GetAnimatorManager();
void CreateAnimatorManager();
void DestroyAnimatorManager();

// The frame loop's animator entries: pass 0 the states, pass 1 the output, of the fixed step and of
// the frame; each runs only while the manager exists.
void InstallAnimatorServices(PlayerServices& services);
