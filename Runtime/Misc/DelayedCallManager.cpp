#include "Runtime/Misc/DelayedCallManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <cmath>
#include <limits>
#include <new>
#include <utility>
#include <vector>

namespace
{
const int kNodeBubbleSize = 32768;

MemoryPool* gNodePool = nullptr;

// The map needs a strict order of its keys: a due time that is not a number is never due.
float OrderableTime(float time)
{
    return std::isnan(time) ? std::numeric_limits<float>::infinity() : time;
}

struct ActiveTime
{
    double time;
    int frame;
};

// Without a time manager the clock stands at 0.
ActiveTime ReadActiveTime()
{
    const TimeManager* timeManager = GetTimeManagerPtr();
    if (timeManager == nullptr)
        return {0.0, 0};
    return {timeManager->GetCurTime(), timeManager->GetFrameCount()};
}
} // namespace

// The pool is made with the size of the first request, which is the map's node size, and kept for
// the life of the process. A node's size is a multiple of its alignment, so a pool block of that
// size (aligned to the largest power of two up to 16 that divides it) suits it. A heap block of the
// node size, handed out only when the pool cannot grow, simply joins the pool when it comes back.
void* AllocateDelayedCallNode(size_t size)
{
    if (gNodePool == nullptr)
        gNodePool = new MemoryPool("mempoolalloc", int(size), kNodeBubbleSize, kMemPoolAlloc);
    if (size_t(gNodePool->GetBlockSize()) == size)
    {
        if (void* block = gNodePool->Allocate())
            return block;
    }
    return ::operator new(size);
}

void FreeDelayedCallNode(void* block, size_t size)
{
    if (gNodePool != nullptr && size_t(gNodePool->GetBlockSize()) == size)
        gNodePool->Deallocate(block);
    else
        ::operator delete(block);
}

template<class TransferFunction>
void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(DelayedCallManager)
IMPLEMENT_OBJECT_SERIALIZE(DelayedCallManager)

DelayedCallManager::~DelayedCallManager()
{
    ClearAll();
}

void DelayedCallManager::Insert(float dueTime, const Callback& callback)
{
    // A multimap inserts after the entries with an equal key.
    m_CallObjects.insert(Container::value_type(OrderableTime(dueTime), callback));
}

void DelayedCallManager::CallDelayed(DelayedCall* callback, PPtr<Object> object, float delay, void* userData,
                                     float repeatRate, CleanupUserData* cleanup, int mode)
{
    const ActiveTime now = ReadActiveTime();
    Callback entry;
    entry.frame = (mode & kWaitForNextFrame) != 0 ? now.frame + 1 : -1;
    entry.repeatRate = repeatRate;
    entry.repeat = repeatRate != 0.0f;
    entry.userData = userData;
    entry.call = callback;
    entry.cleanup = cleanup;
    entry.objectID = object.GetInstanceID();
    entry.mode = mode;
    entry.timeStamp = m_UpdateCounter;
    // A repeating entry's runs count from the time it was made at the earliest: from a delay of
    // -100000 or -infinity it would otherwise catch up on every run it "missed" in one pass, or
    // run in every pass for ever.
    entry.scheduled = entry.repeat && delay <= 0.0f ? float(now.time) : float(now.time + double(delay));
    // A delay of exactly 0 is due at once, even to a pass that reads the same clock.
    if (delay == 0.0f)
        delay = -1.0f;
    if (entry.repeat && delay < 0.0f)
        delay = -1.0f;
    Insert(float(now.time + double(delay)), entry);
}

void DelayedCallManager::EraseWithCleanup(Container::iterator entry)
{
    if (entry == m_NextIterator)
        ++m_NextIterator;
    CleanupUserData* cleanup = entry->second.cleanup;
    void* userData = entry->second.userData;
    m_CallObjects.erase(entry);
    if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

void DelayedCallManager::EraseMatching(SInt32 objectID, DelayedCall* callbackA, DelayedCall* callbackB,
                                       ShouldCancelCall* predicate, void* predicateData)
{
    // Unlink first, clean up afterwards: a clean-up may then add or erase entries freely.
    std::vector<std::pair<CleanupUserData*, void*>> cleanups;
    Container::iterator entry = m_CallObjects.begin();
    while (entry != m_CallObjects.end())
    {
        Container::iterator following = std::next(entry);
        const Callback& call = entry->second;
        if (call.objectID == objectID && (call.call == callbackA || (callbackB != nullptr && call.call == callbackB)) &&
            (predicate == nullptr || predicate(call.userData, predicateData)))
        {
            if (call.cleanup != nullptr && call.userData != nullptr)
                cleanups.emplace_back(call.cleanup, call.userData);
            if (entry == m_NextIterator)
                m_NextIterator = following;
            m_CallObjects.erase(entry);
        }
        entry = following;
    }
    for (const auto& cleanup : cleanups)
        cleanup.first(cleanup.second);
}

void DelayedCallManager::CancelCallDelayed(SInt32 objectID, DelayedCall* callback, ShouldCancelCall* predicate,
                                           void* predicateData)
{
    EraseMatching(objectID, callback, nullptr, predicate, predicateData);
}

void DelayedCallManager::CancelAllCallDelayed(SInt32 objectID, DelayedCall* callbackA, DelayedCall* callbackB)
{
    EraseMatching(objectID, callbackA, callbackB, nullptr, nullptr);
}

bool DelayedCallManager::HasDelayedCall(SInt32 objectID, DelayedCall* callback, ShouldCancelCall* predicate,
                                        void* predicateData) const
{
    for (const auto& entry : m_CallObjects)
    {
        const Callback& call = entry.second;
        if (call.objectID == objectID && call.call == callback &&
            (predicate == nullptr || predicate(call.userData, predicateData)))
            return true;
    }
    return false;
}

void DelayedCallManager::Update(int passBit)
{
    const ActiveTime now = ReadActiveTime();
    const float time = float(now.time);
    ++m_UpdateCounter;

    Container::iterator entry = m_CallObjects.begin();
    while (entry != m_CallObjects.end() && entry->first <= time)
    {
        m_NextIterator = std::next(entry);
        Callback call = entry->second;
        if ((call.mode & passBit) == 0 || call.timeStamp == m_UpdateCounter || now.frame < call.frame)
        {
            entry = m_NextIterator;
            continue;
        }

        Object* object = Object::IDToPointer(call.objectID);
        if (object == nullptr)
        {
            EraseWithCleanup(entry);
            entry = m_NextIterator;
            continue;
        }

        if (call.repeat)
        {
            const float dueTime = call.scheduled;
            const float nextDueTime = OrderableTime(dueTime + call.repeatRate);
            call.scheduled = nextDueTime;
            if ((call.mode & kWaitForNextFrame) != 0)
                call.frame = now.frame + 1;
            // A due time that no longer grows (a rate below the float precision of a large game
            // time, or a negative rate) never catches up: two such entries due at one time would
            // each be reinserted behind the other for ever. The entry waits for the next pass.
            const bool advances = nextDueTime > dueTime;
            if (!advances)
                call.timeStamp = m_UpdateCounter;
            m_CallObjects.erase(entry);
            Container::iterator inserted = m_CallObjects.insert(Container::value_type(nextDueTime, call));
            // Catching up: a copy due before the walk's next entry is visited first.
            if (advances && (m_NextIterator == m_CallObjects.end() || nextDueTime < m_NextIterator->first))
                m_NextIterator = inserted;
            call.call(object, call.userData);
        }
        else
        {
            m_CallObjects.erase(entry);
            call.call(object, call.userData);
            if (call.cleanup != nullptr && call.userData != nullptr)
                call.cleanup(call.userData);
        }
        entry = m_NextIterator;
    }
    m_NextIterator = m_CallObjects.end();
}

void DelayedCallManager::ClearAll()
{
    // A clean-up may schedule or cancel entries; take them one at a time until none is left.
    while (!m_CallObjects.empty())
    {
        Container::iterator entry = m_CallObjects.begin();
        CleanupUserData* cleanup = entry->second.cleanup;
        void* userData = entry->second.userData;
        m_CallObjects.erase(entry);
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
    }
    m_NextIterator = m_CallObjects.end();
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return dynamic_cast<DelayedCallManager*>(GetManagerSlot(ManagerContext::kDelayedCallManager));
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

namespace
{
void DestroyDelayedObject(Object* object, void*)
{
    DestroyObjectChecked(object);
}
} // namespace

void DestroyObjectDelayed(Object* object, float delay)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CallDelayed(&DestroyDelayedObject, PPtr<Object>(object), delay, nullptr, 0.0f, nullptr,
                             DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate);
}
