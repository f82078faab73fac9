#include "Runtime/Mono/Coroutine.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_set>

namespace
{
// Resumes in the pass after Update of a later frame: not in the frame of the yield.
const int kNextFrameMode = DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame;

// The first field of the managed yield instructions and handles: a pointer (Coroutine,
// AsyncOperation, WWW) or the wait in seconds (WaitForSeconds).
template<class T>
T FirstField(ScriptingObjectPtr object)
{
    T value;
    memcpy(&value, reinterpret_cast<char*>(object) + kManagedObjectHeaderSize, sizeof(T));
    return value;
}

ScriptingClassPtr Common(int slot)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(slot) : nullptr;
}

bool IsOfCommonClass(MonoClass* klass, int slot)
{
    ScriptingClassPtr common = Common(slot);
    return common != nullptr && IsScriptingSubclassOf(klass, common);
}

// Takes a reference for the delayed call that will resume the coroutine.
void ScheduleResume(Coroutine* coroutine, float delay, int mode)
{
    DelayedCallManager* calls = GetDelayedCallManagerPtr();
    if (calls == nullptr)
        return;
    ++coroutine->refCount;
    calls->CallDelayed(&Coroutine::ContinueCoroutine, PPtr<Object>(coroutine->behaviour), delay, coroutine, 0.0f, &Coroutine::Release, mode);
}

// The records a managed Coroutine object refers to. The scripting runtime runs no finalizers at
// exit, so its shut-down frees those left (ReleaseCoroutinesHeldByManaged). Main thread only.
std::unordered_set<Coroutine*>& RecordsHeldByManaged()
{
    static std::unordered_set<Coroutine*> records;
    return records;
}

// Set once the shut-down freed them: a finalizer after it (the runtime's own clean-up at process
// end) finds nothing to release. Read on the finalizer's thread.
std::atomic<bool> gManagedReleasesEnded{false};

void ReleaseFromManagedOnMainThread(void* record)
{
    if (gManagedReleasesEnded.load())
        return;
    Coroutine::ReleaseFromManaged(static_cast<Coroutine*>(record));
}

// A coroutine's first step runs inside the StartCoroutine that starts it, so a coroutine that starts
// a coroutine in its first step nests the runtime's invoke in the native stack once more each time.
// This is the stack a start leaves for the step and what it calls: below it, thousands of levels
// deep, the next start would overflow the stack, which ends the process.
const std::uintptr_t kStackKeptForAStep = 256 * 1024;

// The lowest address of the calling thread's stack (it grows down), 0 when unknown.
std::uintptr_t StackLowestAddress()
{
    thread_local std::uintptr_t lowest = 0;
    thread_local bool known = false;
    if (!known)
    {
        known = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* address = nullptr;
            size_t size = 0;
            if (pthread_attr_getstack(&attributes, &address, &size) == 0)
                lowest = reinterpret_cast<std::uintptr_t>(address);
            pthread_attr_destroy(&attributes);
        }
    }
    return lowest;
}

bool StackTooShortForAStep()
{
    const std::uintptr_t lowest = StackLowestAddress();
    const std::uintptr_t here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    return lowest != 0 && here > lowest && here - lowest < kStackKeptForAStep;
}

int InstanceIDOf(const MonoBehaviour* behaviour)
{
    return behaviour != nullptr ? behaviour->GetInstanceID() : 0;
}
} // namespace

Coroutine* GetCoroutineFromManaged(ScriptingObjectPtr managedCoroutine)
{
    return managedCoroutine != nullptr ? FirstField<Coroutine*>(managedCoroutine) : nullptr;
}

namespace
{
// One step of the coroutine. When that step finished it, the coroutine that waited for it, taken
// off it with the reference of its wait; otherwise null.
Coroutine* StepOnce(Coroutine* coroutine)
{
    ++coroutine->refCount;
    ScriptingInvocationNoArgs step(coroutine->moveNext);
    step.object = coroutine->enumerator;
    step.logContext = coroutine->behaviour;
    ScriptingObjectPtr exception = nullptr;
    const bool moved = step.InvokeReturningBool(&exception);

    const int32_t count = coroutine->refCount;
    Coroutine::Release(coroutine);
    // That release finished the record: nothing of it may be touched any more.
    if (count == 1)
        return nullptr;
    if (exception != nullptr)
        return nullptr;
    if (moved)
    {
        if (coroutine->behaviour != nullptr)
            Coroutine::ProcessCurrent(coroutine);
        return nullptr;
    }
    Coroutine* waiter = coroutine->waiter;
    if (waiter != nullptr)
    {
        waiter->waitingFor = nullptr;
        coroutine->waiter = nullptr;
    }
    return waiter;
}
} // namespace

void Coroutine::Run(Coroutine* coroutine)
{
    // A finished coroutine resumes its waiter, which may finish and resume its own: the chain is
    // walked in a loop, as a recursion a chain of many thousands would overflow the stack.
    Coroutine* waiter = StepOnce(coroutine);
    while (waiter != nullptr)
    {
        Coroutine* resumed = waiter;
        waiter = resumed->behaviour != nullptr ? StepOnce(resumed) : nullptr;
        Release(resumed);
    }
}

void Coroutine::ProcessCurrent(Coroutine* coroutine)
{
    ScriptingInvocationNoArgs current(coroutine->current);
    current.object = coroutine->enumerator;
    current.logContext = coroutine->behaviour;
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr yielded = current.Invoke(&exception);
    if (exception != nullptr)
        return;
    if (yielded == nullptr)
    {
        ScheduleResume(coroutine, 0.0f, kNextFrameMode);
        return;
    }
    ProcessYieldValue(coroutine, yielded);
}

void Coroutine::ProcessYieldValue(Coroutine* coroutine, ScriptingObjectPtr yielded)
{
    MonoClass* klass = mono_object_get_class(yielded);
    if (IsOfCommonClass(klass, kCommonWaitForSeconds))
    {
        // A wait that is not a number would never end: it is refused and the coroutine goes on in
        // the next frame, as after a wait of 0. An infinite wait is a wait for ever, as asked.
        float seconds = FirstField<float>(yielded);
        if (std::isnan(seconds))
        {
            LogMessage("WaitForSeconds: NaN is not a finite value and is ignored.", 0, "", 0, kScriptingWarning, InstanceIDOf(coroutine->behaviour), 0);
            seconds = 0.0f;
        }
        ScheduleResume(coroutine, seconds, kNextFrameMode);
        return;
    }
    if (IsOfCommonClass(klass, kCommonWaitForFixedUpdate))
    {
        ScheduleResume(coroutine, 0.0f, DelayedCallManager::kRunFixedFrameRate);
        return;
    }
    if (IsOfCommonClass(klass, kCommonWaitForEndOfFrame))
    {
        ScheduleResume(coroutine, 0.0f, DelayedCallManager::kEndOfFrame);
        return;
    }
    if (IsOfCommonClass(klass, kCommonCoroutine))
    {
        Coroutine* other = GetCoroutineFromManaged(yielded);
        if (other == nullptr)
        {
            ScheduleResume(coroutine, 0.0f, kNextFrameMode);
            return;
        }
        if (other->finished)
        {
            ContinueCoroutine(coroutine->behaviour, coroutine);
            return;
        }
        if (other->waiter != nullptr)
        {
            LogStringObject("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                            InstanceIDOf(coroutine->behaviour));
            return;
        }
        ++coroutine->refCount;
        other->waiter = coroutine;
        coroutine->waitingFor = other;
        return;
    }
    if (IsOfCommonClass(klass, kCommonWWW))
    {
        if (WWW* download = FirstField<WWW*>(yielded))
        {
            ++coroutine->refCount;
            download->CallWhenDone(coroutine->behaviour, &ContinueAfterDownload, coroutine, &Release);
            return;
        }
    }
    if (IsOfCommonClass(klass, kCommonAsyncOperation))
    {
        AsyncOperation* operation = FirstField<AsyncOperation*>(yielded);
        if (operation != nullptr)
        {
            if (operation->IsDone())
            {
                ScheduleResume(coroutine, 0.0f, kNextFrameMode);
                return;
            }
            if (operation->HasCoroutineCallback())
            {
                ErrorStringObject("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.",
                                  InstanceIDOf(coroutine->behaviour));
                ScheduleResume(coroutine, 0.0f, kNextFrameMode);
                return;
            }
            ++coroutine->refCount;
            operation->SetCoroutineCallback(&ContinueCoroutine, coroutine->behaviour, coroutine, &Release);
            // An operation yielded before has resumed the coroutine already: its reference goes.
            if (AsyncOperation* previous = coroutine->asyncOperation)
                previous->Release();
            coroutine->asyncOperation = operation;
            operation->Retain();
            return;
        }
    }
    ScheduleResume(coroutine, 0.0f, kNextFrameMode);
}

void Coroutine::ContinueCoroutine(Object* object, void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (object == nullptr || object != coroutine->behaviour)
    {
        ErrorString("Coroutine continue failure");
        return;
    }
    Run(coroutine);
}

void Coroutine::ContinueAfterDownload(Object* object, void* userData)
{
    // A coroutine stopped while it waited is dropped by the watch's clean-up.
    if (static_cast<Coroutine*>(userData)->behaviour == nullptr)
        return;
    ContinueCoroutine(object, userData);
}

void Coroutine::Release(void* userData)
{
    Coroutine* coroutine = static_cast<Coroutine*>(userData);
    if (--coroutine->refCount > 0)
        return;
    coroutine->finished = true;
    if (Coroutine* waiter = coroutine->waiter)
    {
        // The waiter never resumes: it loses its wait, and its reference for it.
        coroutine->waiter = nullptr;
        waiter->waitingFor = nullptr;
        Release(waiter);
    }
    if (coroutine->waitingFor != nullptr)
    {
        coroutine->waitingFor->waiter = nullptr;
        coroutine->waitingFor = nullptr;
    }
    coroutine->link.RemoveFromList();
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        coroutine->asyncOperation = nullptr;
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    FreeGCHandle(coroutine->enumeratorHandle);
    coroutine->enumeratorHandle = 0;
    coroutine->enumerator = nullptr;
    if (coroutine->heldByManaged == 0)
        delete coroutine;
}

void Coroutine::ReleaseFromManaged(Coroutine* coroutine)
{
    if (coroutine == nullptr || coroutine->heldByManaged == 0)
        return;
    RecordsHeldByManaged().erase(coroutine);
    if (coroutine->refCount != 0)
    {
        coroutine->heldByManaged = 0;
        return;
    }
    if (coroutine->IsInList())
    {
        ErrorString("coroutine->IsInList()");
        coroutine->link.RemoveFromList();
    }
    delete coroutine;
}

bool Coroutine::CompareMethodName(void* callUserData, void* cancelUserData)
{
    const Coroutine* coroutine = static_cast<const Coroutine*>(callUserData);
    return coroutine->startMethod != nullptr && strcmp(GetMethodName(coroutine->startMethod), static_cast<const char*>(cancelUserData)) == 0;
}

void ReleaseCoroutinesHeldByManaged()
{
    RunQueuedMainThreadReleases();
    gManagedReleasesEnded.store(true);
    std::unordered_set<Coroutine*> records;
    records.swap(RecordsHeldByManaged());
    for (Coroutine* coroutine : records)
    {
        // A record still running goes with its last holder, as if its handle had been finalized.
        coroutine->heldByManaged = 0;
        if (coroutine->refCount != 0)
            continue;
        coroutine->link.RemoveFromList();
        delete coroutine;
    }
}

void QueueManagedCoroutineRelease(ScriptingObjectPtr managedCoroutine)
{
    if (gManagedReleasesEnded.load())
        return;
    Coroutine* coroutine = GetCoroutineFromManaged(managedCoroutine);
    if (coroutine == nullptr)
        return;
    // The handle gives up its record: nothing can reach it through the managed object any more.
    Coroutine* none = nullptr;
    memcpy(reinterpret_cast<char*>(managedCoroutine) + kManagedObjectHeaderSize, &none, sizeof(none));
    QueueMainThreadRelease(&ReleaseFromManagedOnMainThread, coroutine);
}

// ---- MonoBehaviour's coroutine operations ----

Coroutine* MonoBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethodPtr method)
{
    RunQueuedMainThreadReleases();
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    if (manager != nullptr && enumerator != nullptr)
    {
        ScriptingMethodLookup& methods = manager->GetScriptingMethodRegistry();
        if (ScriptingMethodPtr declared = manager->GetCommonMethod(kCommonIEnumeratorMoveNext))
            moveNext = methods.GetVirtualMethod(enumerator, declared);
        if (ScriptingMethodPtr declared = manager->GetCommonMethod(kCommonIEnumeratorCurrent))
            current = methods.GetVirtualMethod(enumerator, declared);
    }
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            LogStringObject(Format("Coroutine '%s' couldn't be started!", GetMethodName(method)), GetInstanceID());
        else
            LogStringObject("Coroutine couldn't be started!", GetInstanceID());
        return nullptr;
    }
    if (StackTooShortForAStep())
    {
        ErrorStringObject("Coroutine couldn't be started: coroutines started in the first steps of the coroutines that start them are nested too deep.",
                          GetInstanceID());
        return nullptr;
    }

    Coroutine* coroutine = new Coroutine();
    coroutine->enumerator = enumerator;
    coroutine->enumeratorHandle = CreatePinnedGCHandle(enumerator);
    coroutine->startMethod = method;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->behaviour = this;
    coroutine->refCount = 1;
    m_Coroutines.PushBack(coroutine->link);

    Coroutine::Run(coroutine);
    const int32_t count = coroutine->refCount;
    Coroutine::Release(coroutine);
    return count < 2 ? nullptr : coroutine;
}

ScriptingObjectPtr MonoBehaviour::CreateManagedCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr managed = CreateManagedObject(Common(kCommonCoroutine));
    if (managed == nullptr)
        return nullptr;
    coroutine->heldByManaged = 1;
    RecordsHeldByManaged().insert(coroutine);
    memcpy(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize, &coroutine, sizeof(coroutine));
    return managed;
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineManaged(ScriptingObjectPtr enumerator)
{
    if (!IsGameObjectActive())
    {
        ErrorStringObject(Format("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()), GetInstanceID());
        return nullptr;
    }
    return CreateManagedCoroutine(CreateCoroutine(enumerator, nullptr));
}

Coroutine* MonoBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr value)
{
    if (!IsGameObjectActive())
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName()), GetInstanceID());
        return nullptr;
    }
    ScriptingMethodPtr method = FindMethod(name);
    if (method == nullptr)
    {
        ErrorStringObject(Format("Coroutine '%s' couldn't be started!", name), GetInstanceID());
        return nullptr;
    }
    return InvokeMethodOrCoroutineChecked(method, value);
}

ScriptingObjectPtr MonoBehaviour::StartCoroutineByNameManaged(const char* name, ScriptingObjectPtr value)
{
    return CreateManagedCoroutine(StartCoroutineByName(name, value));
}

Coroutine* MonoBehaviour::StartCoroutineChecked(ScriptingMethodPtr method, ScriptingObjectPtr returned)
{
    ScriptingClassPtr enumeratorClass = Common(kCommonIEnumerator);
    if (returned == nullptr || enumeratorClass == nullptr || GetMethodReturnClass(method) != enumeratorClass)
        return nullptr;
    return CreateCoroutine(returned, method);
}

void MonoBehaviour::StopCoroutine(const char* name)
{
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine, &Coroutine::CompareMethodName, const_cast<char*>(name));
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmpty())
        return;
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->CancelAllCallDelayed(GetInstanceID(), &Coroutine::ContinueCoroutine);
    while (!m_Coroutines.IsEmpty())
    {
        Coroutine* coroutine = m_Coroutines.Front().GetData();
        coroutine->link.RemoveFromList();
        coroutine->behaviour = nullptr;
        if (Coroutine* awaited = coroutine->waitingFor)
        {
            awaited->waiter = nullptr;
            coroutine->waitingFor = nullptr;
            Coroutine::Release(coroutine);
        }
        else if (coroutine->asyncOperation != nullptr)
            Coroutine::Release(coroutine);
    }
}
