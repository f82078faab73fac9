#pragma once
// The native record of one running coroutine: a script method that returned an IEnumerator, stepped
// by MoveNext, resumed at the frame's fixed points according to what each step yields. Records are
// reference counted by their holders (the starter during the first step, each running step, each
// pending resumption); the last release finishes the record and deletes it, unless a managed
// Coroutine object still refers to it, whose finalizer then deletes it.
//
// Main thread only; the managed Coroutine's finalizer hands its release to the main thread
// (MainThreadReleases.h).

#include "Runtime/Misc/LinkedList.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

class AsyncOperation;
class MonoBehaviour;
class Object;

struct Coroutine
{
    Coroutine() : link(this) {}
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;

    // Membership in the behaviour's coroutine list.
    ListNode<Coroutine> link;
    ScriptingObjectPtr enumerator = nullptr;
    // Pins the enumerator while the record holds it.
    uint32_t enumeratorHandle = 0;
    // The script method whose call made the enumerator; null when started from an enumerator.
    ScriptingMethodPtr startMethod = nullptr;
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    // Null once stopped: such a record never runs another step.
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 0;
    // Set while a managed Coroutine object refers to the record.
    int32_t heldByManaged = 0;
    bool finished = false;
    // The one coroutine waiting for this one to finish, and the one this one waits for.
    Coroutine* waiter = nullptr;
    Coroutine* waitingFor = nullptr;
    // Holds one reference on the operation.
    AsyncOperation* asyncOperation = nullptr;

    bool IsInList() const { return link.IsInList(); }

    // One step.
    static void Run(Coroutine* coroutine);
    static void ProcessCurrent(Coroutine* coroutine);
    static void ProcessYieldValue(Coroutine* coroutine, ScriptingObjectPtr yielded);
    // The resumption every resumer is given, with the behaviour as object and the record as data.
    static void ContinueCoroutine(Object* object, void* userData);
    // A yielded download's resumption: as ContinueCoroutine, nothing once the coroutine was stopped.
    static void ContinueAfterDownload(Object* object, void* userData);
    // The clean-up every resumer is given: drops one reference.
    static void Release(void* userData);
    // From the managed Coroutine's finalizer (on the main thread).
    static void ReleaseFromManaged(Coroutine* coroutine);
    // The stop-by-name predicate: the record was started from a method of that name.
    static bool CompareMethodName(void* callUserData, void* cancelUserData);
};

// The record a managed Coroutine object refers to (its first field), or null.
Coroutine* GetCoroutineFromManaged(ScriptingObjectPtr managedCoroutine);


// The managed Coroutine's finalizer: its record's ReleaseFromManaged, on the main thread. Any thread.
void QueueManagedCoroutineRelease(ScriptingObjectPtr managedCoroutine);

// The scripting runtime's shut-down (it runs no finalizers at exit): frees every record a managed
// Coroutine object still refers to, as those objects' finalizers would; finalizers after it
// release nothing. Main thread.
void ReleaseCoroutinesHeldByManaged();
