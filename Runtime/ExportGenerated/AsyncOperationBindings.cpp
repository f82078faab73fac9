/*
 * Ties managed AsyncOperation objects to native operations and manages the reference each managed
 * object holds. CreateManagedAsyncOperation counts the reference in a shared table and stores the
 * pointer in the object; property calls read that pointer back. The finalizer removes it on
 * another thread and queues the release for the main thread. At shut-down
 * ReleaseAsyncOperationsHeldByManaged releases what is still counted, and later finalizers leave
 * the references alone.
 */
#include "Runtime/ExportGenerated/AsyncOperationBindings.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <unordered_map>

namespace
{
namespace AsyncOperationBindings
{
// The managed object's first field, written by the finalizer's thread and read by the main one.
std::atomic<AsyncOperation*>& OperationField(ScriptingObjectPtr managed)
{
    static_assert(sizeof(std::atomic<AsyncOperation*>) == sizeof(void*), "the field is one pointer");
    return *reinterpret_cast<std::atomic<AsyncOperation*>*>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize);
}

// Raises for a null object and for one whose field is empty. The acquire load pairs with the
// release store made at creation, so a reader that sees the pointer also sees the operation behind
// it.
AsyncOperation& Self(ScriptingObjectPtr self)
{
    AsyncOperation* operation = self != nullptr ? OperationField(self).load(std::memory_order_acquire) : nullptr;
    if (operation == nullptr)
        ThrowNullReferenceForMissingObject();
    return *operation;
}

// Gives Release the plain function shape that the main thread queue takes.
void ReleaseOperation(void* operation)
{
    static_cast<AsyncOperation*>(operation)->Release();
}

// The references managed operations hold, by operation (one an object). The scripting runtime runs
// no finalizers at exit: its shut-down releases those left (a quit while a level still loads).
struct HeldByManaged
{
    // Guards both the table and the ended flag, so a finalizer sees them change together.
    Mutex mutex;
    std::unordered_map<AsyncOperation*, int> references;
    // Set once at shut-down and not cleared again.
    bool ended = false;
};

// Allocated once and deliberately not deleted, so a finalizer that runs during process exit does
// not meet a destroyed mutex or table.
HeldByManaged& Held()
{
    static HeldByManaged* held = new HeldByManaged();
    return *held;
}

// The finalizer: runs on the collector's thread, so the release waits for the main thread.
void AsyncOperation_CUSTOM_InternalDestroy(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    // Takes the pointer out and empties the field in one step. A second call finds null and
    // returns, so one object cannot give up its reference twice.
    AsyncOperation* operation = OperationField(self).exchange(nullptr, std::memory_order_acq_rel);
    if (operation == nullptr)
        return;
    HeldByManaged& held = Held();
    {
        Mutex::AutoLock lock(held.mutex);
        // After the shut-down the references it held are released already.
        if (held.ended)
            return;
        auto found = held.references.find(operation);
        // Two managed objects may hold the same operation: the count then goes from 2 to 1 and the
        // entry stays, and the next finalizer takes it to 0 and erases it.
        if (found != held.references.end() && --found->second == 0)
            held.references.erase(found);
    }
    // Queued after the lock is gone. From here the queue, not the table, owes this release.
    QueueMainThreadRelease(&ReleaseOperation, operation);
}

ManagedBoolResult AsyncOperation_Get_Custom_PropIsDone(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).IsDone());
}

float AsyncOperation_Get_Custom_PropProgress(ScriptingObjectPtr self)
{
    return Self(self).GetProgress();
}

int AsyncOperation_Get_Custom_PropPriority(ScriptingObjectPtr self)
{
    return Self(self).GetPriority();
}

void AsyncOperation_Set_Custom_PropPriority(ScriptingObjectPtr self, int priority)
{
    AsyncOperation& operation = Self(self);
    // A negative value is reported and replaced, not refused: -5 logs an error and sets 0.
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    operation.SetPriority(priority);
}

ManagedBoolResult AsyncOperation_Get_Custom_PropAllowSceneActivation(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).GetAllowSceneActivation());
}

void AsyncOperation_Set_Custom_PropAllowSceneActivation(ScriptingObjectPtr self, ManagedBoolArgument allow)
{
    Self(self).SetAllowSceneActivation(IsManagedTrue(allow));
}

// InternalDestroy alone uses the any-thread entry, because the collector's thread calls it. The
// other calls keep the ordinary entry.
const InternalCall kAsyncOperationBindings[] = {
    {"IlvarEngine.AsyncOperation::InternalDestroy", AnyThreadInternalCallEntry<&AsyncOperation_CUSTOM_InternalDestroy>()},
    {"IlvarEngine.AsyncOperation::get_isDone", InternalCallEntry<&AsyncOperation_Get_Custom_PropIsDone>()},
    {"IlvarEngine.AsyncOperation::get_progress", InternalCallEntry<&AsyncOperation_Get_Custom_PropProgress>()},
    {"IlvarEngine.AsyncOperation::get_priority", InternalCallEntry<&AsyncOperation_Get_Custom_PropPriority>()},
    {"IlvarEngine.AsyncOperation::set_priority", InternalCallEntry<&AsyncOperation_Set_Custom_PropPriority>()},
    {"IlvarEngine.AsyncOperation::get_allowSceneActivation", InternalCallEntry<&AsyncOperation_Get_Custom_PropAllowSceneActivation>()},
    {"IlvarEngine.AsyncOperation::set_allowSceneActivation", InternalCallEntry<&AsyncOperation_Set_Custom_PropAllowSceneActivation>()},
};
} // namespace AsyncOperationBindings
} // namespace

InternalCallTable GetAsyncOperationBindings()
{
    return InternalCallTable(AsyncOperationBindings::kAsyncOperationBindings);
}

// Takes over one reference from the caller in every case. It passes to the managed object, or is
// released when the manager, the class or the object is missing, so the caller must not release it
// after a null result.
ScriptingObjectPtr CreateManagedAsyncOperation(AsyncOperation* operation, int commonClassSlot)
{
    if (operation == nullptr)
        return nullptr;
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingClassPtr klass = manager != nullptr ? manager->GetCommonClass(commonClassSlot) : nullptr;
    ScriptingObjectPtr managed = klass != nullptr ? CreateManagedObject(klass) : nullptr;
    if (managed == nullptr)
    {
        operation->Release();
        return nullptr;
    }
    {
        // Counted before the pointer is stored below, so an object with a filled field has its
        // reference in the table.
        AsyncOperationBindings::HeldByManaged& held = AsyncOperationBindings::Held();
        Mutex::AutoLock lock(held.mutex);
        ++held.references[operation];
    }
    AsyncOperationBindings::OperationField(managed).store(operation, std::memory_order_release);
    return managed;
}

void ReleaseAsyncOperationsHeldByManaged()
{
    // Drains the queue first: those references have left the table already and would not be found
    // below.
    RunQueuedMainThreadReleases();
    std::unordered_map<AsyncOperation*, int> references;
    {
        AsyncOperationBindings::HeldByManaged& held = AsyncOperationBindings::Held();
        Mutex::AutoLock lock(held.mutex);
        // The flag and the swap happen under one lock. A finalizer gets in either before, and
        // removes its own count, or after, and returns without queueing, so no reference is
        // released by both sides.
        held.ended = true;
        references.swap(held.references);
    }
    // Runs on the local copy with the lock free, since Release can run other code. An operation
    // held by 2 managed objects is released twice.
    for (const auto& entry : references)
        for (int i = 0; i < entry.second; ++i)
            entry.first->Release();
}

// Returns a borrowed pointer without adding a reference, and null where Self would raise. The
// caller decides what a missing operation means.
AsyncOperation* GetAsyncOperationFromManaged(ScriptingObjectPtr managed)
{
    return managed != nullptr ? AsyncOperationBindings::OperationField(managed).load(std::memory_order_acquire) : nullptr;
}
