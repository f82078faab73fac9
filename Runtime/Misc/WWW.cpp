#include "Runtime/Misc/WWW.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/DelayedCallManager.h"

#include <algorithm>

namespace
{
// What the web-archive header parse answers for the bytes so far.
enum WebArchiveHeaderResult
{
    kWebArchiveComplete = 0,
    kWebArchiveNeedsMoreData = 1,
    kNotAWebArchive = 2,
};

// Web archives are not read yet: every download is a plain one.
int ParseWebArchiveHeader(const uint8_t*, int)
{
    return kNotAWebArchive;
}

struct DoneWatch
{
    WWW* www;
    WWW::DoneCallback* callback;
    void* userData;
    WWW::CleanupCallback* cleanup;
    int32_t objectID;
};

bool IsWatch(void* callUserData, void* watch)
{
    return callUserData == watch;
}

void CheckDone(Object* object, void* userData);

void CleanupWatch(void* userData)
{
    auto* watch = static_cast<DoneWatch*>(userData);
    watch->www->Release();
    if (watch->cleanup != nullptr)
        watch->cleanup(watch->userData);
    delete watch;
}

void CheckDone(Object* object, void* userData)
{
    auto* watch = static_cast<DoneWatch*>(userData);
    if (!watch->www->IsDone())
        return;
    watch->callback(object, watch->userData);
    // Runs the clean-up, which frees the watch.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelCallDelayed(watch->objectID, &CheckDone, &IsWatch, watch);
}
} // namespace

WWW::WWW(bool cached, int cacheVersion, uint32_t crc) : m_Cached(cached), m_CacheVersion(cacheVersion), m_CRC(crc)
{
}

WWW::~WWW() = default;

void WWW::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

void WWW::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

std::string WWW::GetResponseHeaders()
{
    return m_HeaderText;
}

void WWW::FinishStream()
{
    // Web streams come with the web archives.
}

bool WWW::IsCached() const
{
    return m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
}

uint32_t WWW::GetEstimatedSize() const
{
    return 0;
}

bool WWW::IsDone() const
{
    return IsDownloadFinished();
}

void WWW::CallWhenDone(Object* object, DoneCallback* callback, void* userData, CleanupCallback* cleanup)
{
    AddRef();
    auto* watch = new DoneWatch{this, callback, userData, cleanup, object != nullptr ? object->GetInstanceID() : 0};
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        CleanupWatch(watch);
        return;
    }
    manager->CallDelayed(&CheckDone, PPtr<Object>(object), 0.0f, watch, -1.0f, &CleanupWatch,
                         DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
}

void WWW::FeedWebStream(bool done)
{
    if (!m_StreamExamined)
    {
        LockPartialData();
        const int result = ParseWebArchiveHeader(GetPartialData(), GetPartialSize());
        UnlockPartialData();
        if (result == kNotAWebArchive)
            m_StreamExamined = true;
        // A complete header would create the web stream here; more data waits for the next chunk.
    }
    if (m_WebStream != nullptr)
        m_BytesFed = GetPartialSize();
    (void)done;
}

double EstimateDownloadETA(uint32_t size, uint32_t estimatedSize, double startTime)
{
    const double remaining = estimatedSize > size ? double(estimatedSize - size) : 0.0;
    const double elapsed = std::max(GetTimeSinceStartup() - startTime, 0.1);
    const double rate = double(size) / elapsed;
    return remaining / rate;
}
