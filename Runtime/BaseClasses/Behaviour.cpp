/*
 * Keeps a behaviour's update-list membership in step with its own enabled flag and its game
 * object's active state. Loading, deactivation and SetEnabled all end in UpdateEnabledState, which
 * calls the enter or leave hook only when membership changes. Class initialization and clean-up
 * are forwarded to manager callbacks supplied from outside.
 */
#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

template<class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", 0x101);
    transfer.Align();
}

namespace
{
ClassCallback* gCreateBehaviourManagers = nullptr;
ClassCallback* gDestroyBehaviourManagers = nullptr;

// Reads the pointer when the pass runs, so the callback may be set after the class macro has taken
// this function's address.
void InitializeBehaviourClass()
{
    if (gCreateBehaviourManagers != nullptr)
        gCreateBehaviourManagers();
}

void CleanupBehaviourClass()
{
    if (gDestroyBehaviourManagers != nullptr)
        gDestroyBehaviourManagers();
}
} // namespace

void SetBehaviourManagerLifetime(ClassCallback* create, ClassCallback* destroy)
{
    gCreateBehaviourManagers = create;
    gDestroyBehaviourManagers = destroy;
}

IMPLEMENT_CLASS_FULL(Behaviour, nullptr, true, &InitializeBehaviourClass, nullptr, &CleanupBehaviourClass)
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)

void Behaviour::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    UpdateEnabledState(IsActive());
}

void Behaviour::Deactivate(int mode)
{
    Super::Deactivate(mode);
    UpdateEnabledState(false);
}

void Behaviour::SetEnabled(bool enabled)
{
    if (GetEnabled() == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsActive());
}

void Behaviour::UpdateEnabledState(bool active)
{
    // The flag is written before the virtual call: a list hook may ask for it.
    if (active)
    {
        if (m_IsAdded == GetEnabled())
            return;
        m_IsAdded = GetEnabled();
        if (m_IsAdded)
            EnterUpdateList();
        else
            LeaveUpdateList();
        return;
    }
    // The enabled flag is left alone here, so an enabled behaviour re-enters its lists at the next
    // call with active true.
    if (!m_IsAdded)
        return;
    m_IsAdded = false;
    LeaveUpdateList();
}
