#pragma once
// A cached load: an operation of the preload manager that opens an archive already unpacked in the
// download cache. On the loading thread it checks the files' CRC, registers them with the persistent
// manager and finds or makes their asset bundle; on the main thread it completes the bundle.

#include "Runtime/Misc/PreloadManager.h"

#include <atomic>
#include <string>

class AssetBundle;

class AsyncCachedIlvarWebStream : public PreloadManagerOperation
{
public:
    AsyncCachedIlvarWebStream(const std::string& url, int version, UInt32 crc);

    void Perform() override;
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() override { return true; }

    // The bundle's instance ID once integrated; 0 when the load failed. Main thread, once done.
    SInt32 GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }
    // Empty without an error; "Could not read __info file." when the version is not cached.
    const std::string& GetError() const { return m_Error; }
    // A file of the archive was already loaded from another bundle.
    bool HasNameClash() const { return m_NameClash; }

protected:
    ~AsyncCachedIlvarWebStream() override;

private:
    // Loading thread.
    void LoadFromCache();

    SInt32 m_AssetBundleInstanceID = 0;
    AssetBundle* m_AssetBundle = nullptr;
    std::string m_URL;
    std::string m_Error;
    int m_Version;
    UInt32 m_CRC;
    bool m_NameClash = false;
};
