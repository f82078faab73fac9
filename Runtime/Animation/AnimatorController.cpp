/*
 * Takes a controller asset through loading, change and destruction, and keeps its animators
 * informed. Transfer reads the constant into the object's own allocator and drops it if its check
 * fails; CompleteLoad must follow, to refresh what was kept, link the clips and message the
 * animators. A modified clip later comes back through those links as kOnDidModifyMotion and goes
 * out to the same animators. Since the constant lives in m_Allocator, pointer and allocator are
 * cleared together.
 */
#include "Runtime/Animation/AnimatorController.h"

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/BlobAssetTransfer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
void OnDidModifyMotion(Object* receiver, int, MessageData&)
{
    static_cast<RuntimeAnimatorController*>(receiver)->GetAnimatorUsers().SendMessage(kOnDidModifyAnimatorController);
}
} // namespace

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
}

RuntimeAnimatorController::~RuntimeAnimatorController()
{
    // Sent before the lists are cleared, since an emptied list would reach no animator.
    m_AnimatorUsers.SendMessage(kOnDidModifyAnimatorController);
    m_AnimatorUsers.Clear();
    m_ClipUsers.Clear();
    m_TOS.clear();
    m_AnimationClips.clear();
    m_Controller = nullptr;
    m_Allocator.Reset();
}

void RuntimeAnimatorController::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(RuntimeAnimatorController), kOnDidModifyMotion, &OnDidModifyMotion, 0);
}

void RuntimeAnimatorController::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (m_Controller != nullptr)
    {
        vorrant::animation::ControllerConstantAfterLoad(*m_Controller);
        RegisterClipUsers();
    }
    m_AnimatorUsers.SendMessage(kOnDidModifyAnimatorController);
}

const std::string& RuntimeAnimatorController::StringFromID(UInt32 id) const
{
    return TOSLookup(m_TOS, id);
}

void RuntimeAnimatorController::RegisterClipUsers()
{
    m_ClipUsers.Clear();
    for (const PPtr<AnimationClip>& reference : m_AnimationClips)
    {
        // An entry that resolves to no object, or to one that is not a clip, is skipped, so
        // changes to it do not reach this controller until the clips are registered again.
        if (AnimationClip* clip = dynamic_cast<AnimationClip*>(Object::IDToPointer(reference.GetInstanceID())))
            clip->GetUsers().AddUser(m_ClipUsers);
    }
}

template<class TransferFunction>
void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferBlobConstant(transfer, m_Allocator, m_Controller, m_ControllerSize, "m_ControllerSize", "m_Controller");
    TransferNameTable(transfer, m_TOS);
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    // Only a read can bring in a bad constant, so the other transfer kinds skip the check.
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        if (m_Controller == nullptr)
            return;
        const std::string fault = vorrant::animation::CheckControllerConstant(*m_Controller);
        if (fault.empty())
            return;
        ErrorStringObject(Format("%s '%s' has an invalid constant (%s) and is not used", GetClassName().c_str(), GetName(), fault.c_str()),
                          GetInstanceID());
        // The pointer goes first because Reset frees the memory it points into. CompleteLoad then
        // finds null and skips the refresh and the clip links, yet still messages the animators.
        m_Controller = nullptr;
        m_Allocator.Reset();
    }
}

template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
}

IMPLEMENT_CLASS_FULL(RuntimeAnimatorController, nullptr, true, &RuntimeAnimatorController::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
IMPLEMENT_CLASS(AnimatorController)
IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)
