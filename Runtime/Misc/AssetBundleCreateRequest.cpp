/*
 * The constructor, Perform and IntegrateMainThread work in that order on one stream. After a bad
 * header there is no stream and the request is never queued, which is why the two later steps use
 * m_Stream unchecked. The result is kept as an instance ID instead of a pointer, so GetAssetBundle
 * looks the object up on each call and gives null before integration or after a failed extraction.
 */
#include "Runtime/Misc/AssetBundleCreateRequest.h"

#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Utilities/LogAssert.h"

AssetBundleCreateRequest::AssetBundleCreateRequest(const UInt8* bytes, size_t length)
{
    WebArchiveHeader header;
    const int result = ParseWebArchiveHeader(header, bytes, bytes + length);
    if (result != kWebArchiveHeaderParsed)
    {
        ErrorString(result == kWebArchiveHeaderInvalid ? "Error parsing asset bundle" : "Asset bundle is incomplete");
        SetProgress(1.0f);
        SetDone();
        return;
    }
    m_Stream = new IlvarWebStream(nullptr, 0, 0);
    m_Stream->SetThreadPriority(GetPreloadManager().GetThreadPriority());
    m_Stream->Retain();
    m_Stream->FeedDownloadedData(bytes, length, true);
    GetPreloadManager().AddToQueue(this);
}

AssetBundleCreateRequest::~AssetBundleCreateRequest()
{
    // Null after a refused header. An extracted bundle holds its own reference, so its files stay
    // readable once the request is gone.
    if (m_Stream != nullptr)
        m_Stream->Release();
}

float AssetBundleCreateRequest::GetProgress() const
{
    if (m_Stream == nullptr)
        return 1.0f;
    m_Stream->UpdateLevels();
    const float progress = m_Stream->GetProgress();
    const_cast<AssetBundleCreateRequest*>(this)->SetProgress(progress);
    return progress;
}

void AssetBundleCreateRequest::Perform()
{
    m_Stream->WaitUntilProcessed();
}

void AssetBundleCreateRequest::IntegrateMainThread()
{
    AssetBundle* bundle = ExtractAssetBundle(m_Stream, "<unknown>");
    m_AssetBundleInstanceID = bundle != nullptr ? bundle->GetInstanceID() : 0;
    // SetDone's release store is the barrier: whoever sees the operation done sees the ID.
    SetDone();
}

AssetBundle* AssetBundleCreateRequest::GetAssetBundle() const
{
    return InstanceIDToAssetBundle(m_AssetBundleInstanceID);
}
