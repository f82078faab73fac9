#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"

TransferMetaFlagStack::TransferMetaFlagStack()
{
    m_Stack.reserve(4);
    m_Stack.push_back(0);
}

void TransferMetaFlagStack::Push(TransferMetaFlags flags)
{
    m_Current |= flags;
    m_Stack.push_back(m_Current);
}

void TransferMetaFlagStack::Pop()
{
    // The bottom word stays: an unbalanced Pop is a fault of the class routine, not a crash.
    if (m_Stack.size() > 1)
        m_Stack.pop_back();
    m_Current = m_Stack.back();
}

void RemapPPtrTransfer::VisitInstanceID(SInt32& instanceID)
{
    if (m_Functor == nullptr)
        return;
    const SInt32 newID = m_Functor->GenerateInstanceID(instanceID, GetMetaFlags());
    if (m_WriteBack)
        instanceID = newID;
}
