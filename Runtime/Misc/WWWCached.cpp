#include "Runtime/Misc/WWWCached.h"

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/AsyncCachedIlvarWebStream.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kDataRefused[] = "WWWCached data can only be accessed using the assetBundle property!";
// Seconds between the checks of a blocking wait.
const double kWaitInterval = 0.05;
} // namespace

WWWCached::WWWCached(const char* url, int version, uint32_t crc) : WWW(false, version, crc), m_URL(url != nullptr ? url : "")
{
    if (GetCachingManager().GetEnabled())
        StartCacheLoad();
    else
        StartDownload(false);
}

WWWCached::~WWWCached()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    if (m_Download != nullptr)
        m_Download->Release();
}

void WWWCached::StartCacheLoad()
{
    if (m_CacheLoad != nullptr)
        m_CacheLoad->Release();
    m_CacheLoad = GetCachingManager().LoadCached(m_URL, m_CacheVersion, m_CRC);
}

void WWWCached::StartDownload(bool cache)
{
    if (m_Download != nullptr)
        m_Download->Release();
    ConsolePrintf("starting www download: %s\n", StripURLCredentials(m_URL).c_str());
    m_Download = WWW::Create(m_URL.c_str(), nullptr, -1, WWWHeaders(), true, cache, m_CacheVersion, m_CRC);
    m_Download->SetThreadPriority(m_ThreadPriority);
}

const uint8_t* WWWCached::GetData()
{
    ErrorString(kDataRefused);
    return nullptr;
}

const uint8_t* WWWCached::GetPartialData() const
{
    ErrorString(kDataRefused);
    return nullptr;
}

int WWWCached::GetSize()
{
    ErrorString(kDataRefused);
    return 0;
}

int WWWCached::GetPartialSize() const
{
    ErrorString(kDataRefused);
    return 0;
}

double WWWCached::GetETA() const
{
    if (m_LoadingFromCache || (m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetAssetBundleInstanceID() != 0))
        return 0.0;
    return m_Download != nullptr ? m_Download->GetETA() : 0.0;
}

float WWWCached::GetProgress() const
{
    if (m_LoadingFromCache || (m_CacheLoad != nullptr && m_CacheLoad->IsDone() && m_CacheLoad->GetAssetBundleInstanceID() != 0))
        return 1.0f;
    return m_Download != nullptr ? m_Download->GetProgress() : 0.0f;
}

const char* WWWCached::GetError()
{
    if (!m_Error.empty())
        return m_Error.c_str();
    return m_Download != nullptr ? m_Download->GetError() : nullptr;
}

bool WWWCached::IsDataReady() const
{
    const char* error = const_cast<WWWCached*>(this)->GetError();
    if (error != nullptr)
    {
        ErrorString(Format("You are trying to load data from a www stream which had the following error when downloading.\n%s", error));
        return false;
    }
    return m_Download != nullptr ? m_Download->HasDownloadedOrMayBlock() : true;
}

void WWWCached::SetThreadPriority(int priority)
{
    m_ThreadPriority = priority;
    if (m_Download != nullptr)
        m_Download->SetThreadPriority(priority);
}

bool WWWCached::IsDownloadFinished() const
{
    return const_cast<WWWCached*>(this)->Update();
}

bool WWWCached::Update()
{
    if (m_Done)
        return true;
    if (m_Download != nullptr)
    {
        if (!m_Download->IsDone())
            return false;
        const bool caching = m_Download->IsCachingDownload();
        const char* error = m_Download->GetError();
        if (caching && error == nullptr)
        {
            // The archive is in the cache now: its fresh copy is what loads.
            m_LoadingFromCache = true;
            ConsolePrintf("loading from cache: %s\n", StripURLCredentials(m_URL).c_str());
            StartCacheLoad();
            m_Download->Release();
            m_Download = nullptr;
            return false;
        }
        IlvarWebStream* stream = m_Download->GetWebStream();
        if (caching && stream != nullptr && stream->HasError())
        {
            StartDownload(false);
            return false;
        }
        // A download that lost its cache URL on the way ends here too, its data in the download;
        // one that holds no asset bundle ends with that error (its data is refused anyway).
        if (!caching && error == nullptr && stream != nullptr)
            return true;
        if (error == nullptr)
            error = "";
        m_Error = *error != '\0' ? std::string(error) : Format("The download of '%s' is not an asset bundle", StripURLCredentials(m_URL).c_str());
        m_Done = true;
        m_Download->Release();
        m_Download = nullptr;
        return false;
    }
    if (m_CacheLoad != nullptr && m_CacheLoad->IsDone())
    {
        if (const SInt32 instanceID = m_CacheLoad->GetAssetBundleInstanceID())
        {
            AssetBundle* bundle = InstanceIDToAssetBundle(instanceID);
            if (bundle == nullptr)
                return true;
            const char* refusal = nullptr;
            if (!CheckAssetBundleScriptCompatibility(*bundle))
                refusal = "The asset bundle '%s' couldn't be loaded because it references scripts that are not compatible with the currently loaded ones. Rebuild the AssetBundle to fix this error.";
            else if (!CheckAssetBundleClassCompatibility(*bundle))
                refusal = "The asset bundle '%s' couldn't be loaded because it contains run-time classes of incompatible version. Rebuild the AssetBundle to fix this error.";
            if (refusal == nullptr)
                return true;
            // A refused bundle goes as a directly loaded one does: nothing of it stays loaded to
            // clash with a later load of its files, and the download hands out no bundle.
            m_Error = Format(refusal, StripURLCredentials(m_URL).c_str());
            m_Done = true;
            UnloadAssetBundle(*bundle, true);
            m_CacheLoad->Release();
            m_CacheLoad = nullptr;
            return false;
        }
        if (m_CacheLoad->HasNameClash())
        {
            m_Error = m_CacheLoad->GetError();
            m_Done = true;
        }
        else if (m_LoadingFromCache)
            StartDownload(false);
        else
            StartDownload(GetCachingManager().GetActiveCache().IsReady());
        m_CacheLoad->Release();
        m_CacheLoad = nullptr;
        return false;
    }
    return false;
}

void WWWCached::FinishStream()
{
    while (!IsDone())
    {
        if (m_Download != nullptr)
        {
            m_Download->BlockUntilDone();
            // A download started while waiting gets its events here.
            PumpURLConnections();
        }
        if (m_CacheLoad != nullptr)
            GetPreloadManager().UpdatePerFrame();
        Thread::Sleep(kWaitInterval);
    }
}

AssetBundle* WWWCached::GetAssetBundle()
{
    BlockUntilDone();
    if (m_Download != nullptr && !m_Download->IsCachingDownload())
        return ExtractAssetBundleFromWWW(*m_Download);
    if (m_CacheLoad != nullptr)
    {
        m_BundleTaken = true;
        return InstanceIDToAssetBundle(m_CacheLoad->GetAssetBundleInstanceID());
    }
    return nullptr;
}

void WWWCached::Cancel()
{
    if (m_Download != nullptr)
        m_Download->Cancel();
    if (m_CacheLoad != nullptr && !m_BundleTaken)
    {
        while (!m_CacheLoad->IsDone())
        {
            GetPreloadManager().UpdatePerFrame();
            Thread::Sleep(kWaitInterval);
        }
        if (m_CacheLoad->GetAssetBundleInstanceID() != 0)
        {
            if (AssetBundle* bundle = GetAssetBundle())
                UnloadAssetBundle(*bundle, true);
        }
    }
    m_Done = true;
}
