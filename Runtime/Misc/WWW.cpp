/*
 * Recognises a web archive in the arriving bytes of a download, feeds it to a stream, and tells
 * callers when everything is done. FeedWebStream tries the header until it is accepted or ruled
 * out; once a stream exists it decides what done, cached and estimated size mean, and without one
 * the plain download does. CallWhenDone keeps the object alive through a delayed call that checks
 * for completion.
 */
#include "Runtime/Misc/WWW.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Serialize/WebArchive.h"

#include <algorithm>
#include <cstring>

namespace
{
// Belongs to the delayed call and is freed by CleanupWatch; it holds a reference to the WWW for as
// long. objectID is kept for the cancel call.
struct DoneWatch
{
    WWW* www;
    WWW::DoneCallback* callback;
    void* userData;
    WWW::CleanupCallback* cleanup;
    int32_t objectID;
};

// Picks out one watch by address, since several calls on the same object share CheckDone.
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

WWW::~WWW()
{
    if (m_WebStream != nullptr)
        m_WebStream->Release();
}

void WWW::AddRef()
{
    m_RefCount.fetch_add(1, std::memory_order_seq_cst);
}

void WWW::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means the last reference went.
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
        delete this;
}

std::string WWW::GetResponseHeaders()
{
    return m_HeaderText;
}

void WWW::FinishStream()
{
    if (m_WebStream != nullptr)
        m_WebStream->WaitUntilProcessed();
}

bool WWW::IsCached() const
{
    return m_WebStream != nullptr ? !m_WebStream->GetCacheURL().empty() : m_Cached;
}

void WWW::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_WebStream != nullptr)
        m_WebStream->SetThreadPriority(priority);
}

uint32_t WWW::GetEstimatedSize() const
{
    return m_WebStream != nullptr && m_WebStream->IsHeaderParsed() ? m_WebStream->GetHeader().completeFileSize : 0;
}

bool WWW::IsDone() const
{
    return m_WebStream != nullptr ? m_WebStream->IsDone() : IsDownloadFinished();
}

void WWW::CallWhenDone(Object* object, DoneCallback* callback, void* userData, CleanupCallback* cleanup)
{
    AddRef();
    auto* watch = new DoneWatch{this, callback, userData, cleanup, object != nullptr ? object->GetInstanceID() : 0};
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        // Without a manager nothing can check for completion, so the callback never runs; the
        // clean-up still does, releasing the reference and the caller's data.
        CleanupWatch(watch);
        return;
    }
    manager->CallDelayed(&CheckDone, PPtr<Object>(object), 0.0f, watch, -1.0f, &CleanupWatch,
                         DelayedCallManager::kRunDynamicFrameRate | DelayedCallManager::kWaitForNextFrame);
}

void WWW::FeedWebStream(bool done)
{
    // bytes and size are used until the unlock, so the lock spans both parsing and feeding.
    LockPartialData();
    const uint8_t* bytes = GetPartialData();
    const int size = GetPartialSize();
    if (m_WebStream == nullptr && !m_StreamExamined)
    {
        // Parsed again only once the bytes the last parse waited for are there: a text of the
        // header that ran to the end of the bytes waits for a NUL, looked for in the new bytes only.
        const size_t received = size_t(size);
        // If the last parse asked for 100 bytes and 60 are here, nothing is parsed.
        const bool ready = received >= m_HeaderNeed.bytes &&
                           (!m_HeaderNeed.terminator ||
                            (received > m_HeaderExamined && std::memchr(bytes + m_HeaderExamined, 0, received - m_HeaderExamined) != nullptr));
        m_HeaderExamined = received;
        WebArchiveHeader header;
        const int result = ready ? ParseWebArchiveHeader(header, bytes, bytes + size, &m_HeaderNeed) : int(kWebArchiveHeaderNeedsMoreData);
        if (result == kWebArchiveHeaderParsed)
        {
            m_WebStream = new IlvarWebStream(m_Cached ? GetUrl() : nullptr, m_Cached ? m_CacheVersion : 0, m_CRC);
            m_WebStream->SetThreadPriority(m_ThreadPriority);
            m_WebStream->Retain();
        }
        // A body that ends before its header is complete stays a plain download.
        if (result == kWebArchiveHeaderInvalid || result == kWebArchiveHeaderParsed || done)
            m_StreamExamined = true;
    }
    // Only bytes past m_BytesFed are passed on: 4096 fed and 6000 received give 1904. The final
    // call goes through even with none, so the stream learns that the data has ended.
    if (m_WebStream != nullptr && (size > m_BytesFed || done))
    {
        m_WebStream->FeedDownloadedData(bytes + m_BytesFed, size_t(size - m_BytesFed), done);
        m_BytesFed = size;
    }
    UnlockPartialData();
}

std::string StripURLCredentials(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const size_t authority = scheme + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?#", authority), url.size());
    // The search ends at the first slash, question mark or hash, so an at-sign in the path is left
    // alone. The last one before that point ends the credentials, and u:p@h becomes h.
    const size_t at = url.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at == std::string::npos || at < authority)
        return url;
    return url.substr(0, authority) + url.substr(at + 1);
}

double EstimateDownloadETA(uint32_t size, uint32_t estimatedSize, double startTime)
{
    const double remaining = estimatedSize > size ? double(estimatedSize - size) : 0.0;
    // The floor of 0.1 keeps the rate finite right after the start. With 200 of 1000 bytes after 2
    // seconds the rate is 100 and the answer 8.
    const double elapsed = std::max(GetTimeSinceStartup() - startTime, 0.1);
    const double rate = double(size) / elapsed;
    return remaining / rate;
}
