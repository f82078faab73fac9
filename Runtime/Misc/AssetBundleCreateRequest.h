#pragma once
// An asset bundle made from a web archive in memory, as an operation of the preload manager: the
// bytes are copied into a web stream at once (the caller may drop them), the stream decodes them on
// its own thread, the loading thread waits for it, and the main thread extracts the bundle.

#include "Runtime/Misc/PreloadManager.h"

class AssetBundle;
class IlvarWebStream;

class AssetBundleCreateRequest : public PreloadManagerOperation
{
public:
    // Queued unless the header is bad ("Error parsing asset bundle", "Asset bundle is incomplete"):
    // then done at once. The caller holds the creator's reference. Main thread.
    AssetBundleCreateRequest(const UInt8* bytes, size_t length);

    // 1 without a stream; otherwise the stream's levels are updated and its progress given.
    float GetProgress() const override;
    void Perform() override;
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() override { return true; }

    // The extracted bundle (read again when it was unloaded from memory), or null.
    AssetBundle* GetAssetBundle() const;
    IlvarWebStream* GetWebStream() const { return m_Stream; }

protected:
    ~AssetBundleCreateRequest() override;

private:
    IlvarWebStream* m_Stream = nullptr;
    SInt32 m_AssetBundleInstanceID = 0;
};
