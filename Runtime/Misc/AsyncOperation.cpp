#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/BaseClasses/Object.h"

void AsyncOperation::Retain()
{
    m_ReferenceCount.fetch_add(1, std::memory_order_relaxed);
}

void AsyncOperation::Release()
{
    // acq_rel: every write another holder made before its release is visible to the deleting thread.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::SetCoroutineCallback(CoroutineCallback* callback, Object* owner, void* userData, CoroutineCleanup* cleanup)
{
    m_CoroutineCallback = callback;
    m_CoroutineOwner = owner != nullptr ? owner->GetInstanceID() : 0;
    m_CoroutineUserData = userData;
    m_CoroutineCleanup = cleanup;
}

void AsyncOperation::InvokeCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Cleared before the calls: a callback that yields this operation again sets a fresh link.
    CoroutineCallback* callback = m_CoroutineCallback;
    CoroutineCleanup* cleanup = m_CoroutineCleanup;
    void* userData = m_CoroutineUserData;
    const SInt32 ownerID = m_CoroutineOwner;
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);

    // Only a live owner: a destroyed behaviour is not read back from its file to resume a coroutine.
    if (Object* owner = ownerID != 0 ? Object::IDToPointer(ownerID) : nullptr)
        callback(owner, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::DiscardCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    CoroutineCleanup* cleanup = m_CoroutineCleanup;
    void* userData = m_CoroutineUserData;
    SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}
