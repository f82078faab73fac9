#pragma once
// Background work that scripts poll (done, progress), rank (priority) and wait on from a coroutine.
// Not an engine object: it has no class ID and no instance ID. Reference counted: the creator holds
// the first reference, the preload manager's queue another while the operation is queued, running or
// finished; the last Release deletes it.
//
// Threads: Retain and Release from any thread. The coroutine link (set, invoke, discard) is used on
// the main thread only.

#include "Runtime/Serialize/SerializeTypes.h"

#include <atomic>

class Object;

class AsyncOperation
{
public:
    // Run when the operation completes, with the owner object that had to stay alive.
    typedef void CoroutineCallback(Object* owner, void* userData);
    // Run after the callback, or instead of it when the operation is discarded or its owner is gone.
    typedef void CoroutineCleanup(void* userData);

    AsyncOperation() = default;
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    virtual bool IsDone() const = 0;
    // 0 to 1.
    virtual float GetProgress() const = 0;
    virtual int GetPriority() const { return 0; }
    virtual void SetPriority(int priority) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool allow) {}

    void Retain();
    // The operation must not be used by the caller afterwards: the last release deletes it.
    void Release();

    // The owner is kept as its instance ID (0 for null): the callback runs only while an object of
    // that ID is alive. All null clears the link.
    void SetCoroutineCallback(CoroutineCallback* callback, Object* owner, void* userData, CoroutineCleanup* cleanup);
    // Once: the callback (when its owner is alive), then the clean-up; afterwards no callback is set.
    void InvokeCoroutineCallback();
    // The clean-up without the callback; afterwards no callback is set.
    void DiscardCoroutineCallback();
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }

protected:
    // Deleted only through Release.
    virtual ~AsyncOperation() = default;

private:
    std::atomic<SInt32> m_ReferenceCount{1};
    CoroutineCallback* m_CoroutineCallback = nullptr;
    CoroutineCleanup* m_CoroutineCleanup = nullptr;
    void* m_CoroutineUserData = nullptr;
    SInt32 m_CoroutineOwner = 0;
};
