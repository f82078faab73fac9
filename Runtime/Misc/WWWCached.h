#pragma once
// The download of an asset bundle by (URL, version, CRC) that uses the network only when the
// download cache does not hold that version: it first loads the archive from the cache, downloads
// it into the cache when it is missing or damaged and loads the fresh copy, and falls back to a plain
// download when caching fails. Its data is only reachable as an asset bundle. Main thread.

#include "Runtime/Misc/WWW.h"

#include <string>

class AssetBundle;
class AsyncCachedIlvarWebStream;

class WWWCached : public WWW
{
public:
    // Starts the cache load when caching is enabled, else a plain download.
    WWWCached(const char* url, int version, uint32_t crc);

    // The data accessors refuse: "WWWCached data can only be accessed using the assetBundle property!".
    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override;
    int GetSize() override;
    int GetPartialSize() const override;
    double GetETA() const override;
    // Cancels the download; a cache load whose bundle was not handed out is waited for and its bundle
    // unloaded with its objects.
    void Cancel() override;
    float GetProgress() const override;
    float GetUploadProgress() const override { return 0.0f; }
    const char* GetError() override;
    const char* GetUrl() const override { return m_URL.c_str(); }
    bool IsDataReady() const override;
    // Until done: the inner download's own wait, the preload manager's step for a cache load, and the
    // URL-loading layer's events for a download started meanwhile.
    void FinishStream() override;
    int GetType() const override { return 2; }
    IlvarWebStream* GetWebStream() const override { return nullptr; }
    bool IsCached() const override { return false; }
    void SetThreadPriority(int priority) override;
    ~WWWCached() override;
    // Advances the steps above; true once the result is known.
    bool IsDownloadFinished() const override;

    // Waits until done; the bundle of the plain download or of the cache load.
    AssetBundle* GetAssetBundle();

private:
    bool Update();
    void StartDownload(bool cache);
    void StartCacheLoad();

    std::string m_URL;
    bool m_LoadingFromCache = false;
    bool m_Done = false;
    WWW* m_Download = nullptr;
    std::string m_Error;
    AsyncCachedIlvarWebStream* m_CacheLoad = nullptr;
    bool m_BundleTaken = false;
};
