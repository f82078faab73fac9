#pragma once
// Calls that run on an object later (class 98, manager slot 9): after a delay in game time,
// repeatedly at a rate, not before the next frame, and only in chosen passes of the frame. The
// frame loop runs Update several times per frame, each time with one pass bit; an entry runs only
// in passes whose bit is in its mode. Entries name their object by instance ID: they never keep it
// alive, and are dropped (with their clean-up) once it is gone. Main thread only; no locks.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

#include <cstddef>
#include <functional>
#include <map>

// Blocks for the entries' map nodes, from one process-wide pool of node-sized blocks made on first
// use; other sizes come from the heap.
void* AllocateDelayedCallNode(size_t size);
void FreeDelayedCallNode(void* block, size_t size);

template<class T>
struct DelayedCallNodeAllocator
{
    typedef T value_type;
    DelayedCallNodeAllocator() = default;
    template<class U>
    DelayedCallNodeAllocator(const DelayedCallNodeAllocator<U>&) {}
    T* allocate(size_t count) { return static_cast<T*>(AllocateDelayedCallNode(count * sizeof(T))); }
    void deallocate(T* block, size_t count) { FreeDelayedCallNode(block, count * sizeof(T)); }
    template<class U>
    bool operator==(const DelayedCallNodeAllocator<U>&) const { return true; }
    template<class U>
    bool operator!=(const DelayedCallNodeAllocator<U>&) const { return false; }
};

class DelayedCallManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(DelayedCallManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef void DelayedCall(Object* object, void* userData);
    typedef void CleanupUserData(void* userData);
    // Answers whether the entry with this user data is meant by the cancel or query.
    typedef bool ShouldCancelCall(void* callUserData, void* cancelUserData);

    // Bits of an entry's mode and of the pass given to Update.
    enum
    {
        // At the end of each fixed step.
        kRunFixedFrameRate = 1,
        // Right after the Update pass, and again right after the LateUpdate pass.
        kRunDynamicFrameRate = 2,
        // After input, before the fixed steps.
        kRunStartupFrame = 4,
        // Not a pass: the entry runs no earlier than the next frame, and at most once per frame.
        kWaitForNextFrame = 8,
        // Once after the first scene or a level was loaded.
        kAfterLoadingCompleted = 16,
        // After rendering.
        kEndOfFrame = 32,
    };

    DelayedCallManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}
    // ClearAll.
    ~DelayedCallManager() override;

    // Schedules callback(object, user data) at the active game time plus the delay (a delay of
    // exactly 0 counts as -1: due at once), after every entry due at the same time. A repeating
    // entry (rate not 0) moves on by the rate after each run, counted from the time it was made
    // when its delay is 0 or less (it runs once at the start, never a burst of the runs it missed). The clean-up gets the user data when
    // the entry is done with: after a one-shot run, on cancelling, when the object is gone.
    void CallDelayed(DelayedCall* callback, PPtr<Object> object, float delay = -1.0f, void* userData = nullptr,
                     float repeatRate = 0.0f, CleanupUserData* cleanup = nullptr,
                     int mode = kRunFixedFrameRate | kRunDynamicFrameRate);
    // Erases, with clean-up, every entry of the object with the callback that the predicate (when
    // given) accepts.
    void CancelCallDelayed(SInt32 objectID, DelayedCall* callback, ShouldCancelCall* predicate = nullptr,
                           void* predicateData = nullptr);
    // Erases, with clean-up, every entry of the object whose callback is one of the two.
    void CancelAllCallDelayed(SInt32 objectID, DelayedCall* callbackA, DelayedCall* callbackB = nullptr);
    bool HasDelayedCall(SInt32 objectID, DelayedCall* callback, ShouldCancelCall* predicate = nullptr,
                        void* predicateData = nullptr) const;

    // One pass: runs the due entries whose mode has the pass bit, earliest first. Callbacks may add
    // and erase entries freely; entries made during this pass wait for a later one. Not re-entrant:
    // a pass started inside a callback ends the outer one's walk.
    void Update(int passBit);
    // Runs every entry's clean-up and frees all entries.
    void ClearAll();

    int GetEntryCount() const { return int(m_CallObjects.size()); }

private:
    struct Callback
    {
        // -1, or the frame count before which the entry does not run.
        int frame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCall* call;
        CleanupUserData* cleanup;
        SInt32 objectID;
        int mode;
        // The update counter when the entry was made.
        int timeStamp;
        // The time a repeating entry's rate counts from: its due time, except for a first run
        // brought forward to be due at once (a delay of 0 or less), which counts from the time it
        // was made.
        float scheduled;
    };
    // Keyed by due time in game seconds; equal times keep their insertion order.
    typedef std::multimap<float, Callback, std::less<float>, DelayedCallNodeAllocator<std::pair<const float, Callback>>> Container;

    void Insert(float dueTime, const Callback& callback);
    // Erases the object's entries whose callback is A or B (B when not null) and that the predicate
    // (when given) accepts; their clean-ups run once all are unlinked.
    void EraseMatching(SInt32 objectID, DelayedCall* callbackA, DelayedCall* callbackB, ShouldCancelCall* predicate,
                       void* predicateData);
    // Unlinks the entry (moving the walk's next entry on when it is this one), frees it, then runs
    // its clean-up.
    void EraseWithCleanup(Container::iterator entry);

    Container m_CallObjects;
    // The entry the running walk visits next.
    Container::iterator m_NextIterator = m_CallObjects.end();
    int m_UpdateCounter = 0;
};

// The manager in slot 9; valid once the global managers are loaded.
DelayedCallManager& GetDelayedCallManager();
// Null while the slot is empty.
DelayedCallManager* GetDelayedCallManagerPtr();

// Destroys the object through DestroyObjectChecked once the delay (seconds of game time) has passed,
// in the fixed-step and frame passes; a delay of 0 or less is due at the next such pass.
void DestroyObjectDelayed(Object* object, float delay);
