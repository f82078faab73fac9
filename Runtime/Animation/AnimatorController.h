#pragma once
// Controller assets: RuntimeAnimatorController (class 93, abstract) keeps the controller's constant
// (layers, state machines, parameters and defaults) in its own chained allocator, the clips it
// plays, and the table that turns the constant's IDs back into names; AnimatorController (class 91)
// is the concrete kind and hands the constant to animators.
//
// Two user lists: the animators that use the controller (told "OnDidModifyAnimatorController" when
// it loads, changes or goes) and the links with the clips' own lists, through which a changed clip's
// "OnDidModifyMotion" reaches the controller and is passed on to the animators. A loaded constant
// is checked before it is kept, as the avatar's is. Reading may run on the loading thread;
// everything else on the main thread.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/vorrant/animation/ControllerConstant.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UsersList.h"

#include <map>
#include <string>
#include <vector>

class RuntimeAnimatorController : public NamedObject
{
    REGISTER_DERIVED_CLASS(RuntimeAnimatorController, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::vector<PPtr<AnimationClip>> AnimationClipVector;
    typedef std::map<UInt32, std::string> TOSMap;

    RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode);
    // Tells the animators once more, then the lists and the whole blob go.
    ~RuntimeAnimatorController() override;

    static void InitializeClass();

    // With a constant: the resolved addresses refreshed and the clip users registered; the
    // animators are told in every case.
    void CompleteLoad(int mode) override;

    // The constant for animators; this class gives none.
    virtual vorrant::animation::ControllerConstant* GetAsset() { return nullptr; }
    // The constant as read, whatever the class.
    vorrant::animation::ControllerConstant* GetConstant() const { return m_Controller; }
    const AnimationClipVector& GetAnimationClips() const { return m_AnimationClips; }
    AnimationClipVector& GetAnimationClips() { return m_AnimationClips; }
    // The name stored under id, or "".
    const std::string& StringFromID(UInt32 id) const;
    // Links every loaded clip of the list with the clip user list, which is emptied first.
    void RegisterClipUsers();

    TOSMap& GetTOS() { return m_TOS; }
    UsersList& GetAnimatorUsers() { return m_AnimatorUsers; }
    UsersList& GetClipUsers() { return m_ClipUsers; }
    vorrant::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    UInt32 GetControllerSize() const { return m_ControllerSize; }

private:
    vorrant::memory::ChainedAllocator m_Allocator{0x1000};
    AnimationClipVector m_AnimationClips;
    vorrant::animation::ControllerConstant* m_Controller = nullptr;
    UInt32 m_ControllerSize = 0;
    TOSMap m_TOS;
    UsersList m_ClipUsers{this};
    UsersList m_AnimatorUsers{this};
};

class AnimatorController : public RuntimeAnimatorController
{
    REGISTER_DERIVED_CLASS(AnimatorController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorController(MemLabelIdentifier label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}

    void CheckConsistency() override {}
    vorrant::animation::ControllerConstant* GetAsset() override { return GetConstant(); }
};

int RegisterClass_RuntimeAnimatorController();
int RegisterClass_AnimatorController();
