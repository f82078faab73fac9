/*
 * Connects script calls on WWW and Caching to the engine. A managed WWW object keeps a pointer to
 * its native download in its first field: the two creating calls store it, the other instance
 * calls fetch it through one accessor that throws once it is gone, and destruction takes it out
 * and queues the release for the main thread. Before content is handed over, the calls variously
 * test whether the request is a cached one, whether the security policy allows access and whether
 * the download has finished. The Caching calls pass on to the caching manager or its active cache.
 */
#include "Runtime/ExportGenerated/WWWBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Misc/WWWCached.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace
{
namespace WWWBindings
{
// Text of the null reference exception, used for a disposed object as well as for a null one.
const char kDisposedMessage[] = "WWW class has already been disposed.";
// Logged as an error, not thrown: the refused call then returns null or does nothing.
const char kCachedRefusal[] = "WWWCached data can only be accessed using the assetBundle property!";
// Text of the security exception, shared by CheckPolicy and GetURL.
const char kNoPolicy[] = "No valid crossdomain policy available to allow access";
// The kind a cached request answers.
const int kCachedRequestType = 2;
// The security policy's answer that lets scripts have the data.
const int kAccessAllowed = 1;

// The managed object's first field, cleared by the finalizer's thread.
std::atomic<WWW*>& DownloadField(ScriptingObjectPtr managed)
{
    // The managed side declares a single pointer-sized field, so a larger atomic would reach into
    // whatever follows it in the object.
    static_assert(sizeof(std::atomic<WWW*>) == sizeof(void*), "the field is one pointer");
    // Skips the object header to reach the first field, so the pointer must stay the first field
    // of the managed class. There is no null check here; callers test the object before they come.
    return *reinterpret_cast<std::atomic<WWW*>*>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize);
}

// Gives a borrowed reference and adds no count. It stays usable during a main-thread call because
// DestroyWWW, even from the finalizer's thread, only queues the release for the main thread.
WWW& Self(ScriptingObjectPtr self)
{
    // The acquire load pairs with the exchange in StoreDownload, so the download's contents are
    // visible to whoever sees the pointer. A null object and an emptied field take the same path
    // to the exception.
    WWW* download = self != nullptr ? DownloadField(self).load(std::memory_order_acquire) : nullptr;
    if (download == nullptr)
        ThrowNullReference(kDisposedMessage);
    return *download;
}

// A cached request's data is only reachable as its asset bundle: logged, and true.
bool RefuseCached(const WWW& download)
{
    if (download.GetType() != kCachedRequestType)
        return false;
    ErrorString(kCachedRefusal);
    return true;
}

// Anything but the one allowing answer counts as a refusal.
bool PolicyAllows(const WWW& download)
{
    return download.GetSecurityPolicy() == kAccessAllowed;
}

// For calls that must stop on a refusal. The texture calls ask PolicyAllows instead and hand out a
// texture whose pixels scripts cannot read.
void CheckPolicy(const WWW& download)
{
    if (!PolicyAllows(download))
        ThrowSecurityException(kNoPolicy);
}

// Takes a void pointer because that is the form QueueMainThreadRelease is given here. It drops one
// reference, the one the managed field held.
void ReleaseDownload(void* download)
{
    static_cast<WWW*>(download)->Release();
}

// Pairs (0, 1), (2, 3) ... of the array while the name's index is below length - 1; a later pair
// of the same name wins.
WWW::WWWHeaders HeaderTable(ScriptingArrayPtr headers)
{
    WWW::WWWHeaders table;
    const size_t length = GetScriptingArrayLength(headers);
    // Written as i + 1 < length because length - 1 would wrap around for an empty array of
    // unsigned length. With five entries the pairs (0, 1) and (2, 3) are read and the lone name at
    // 4 is ignored.
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        ScriptingStringPtr name = reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(headers, i));
        ScriptingStringPtr value = reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(headers, i + 1));
        table[ManagedStringToString(name)] = ManagedStringToString(value);
    }
    return table;
}

// Takes over the caller's reference in every case: it goes into the field or is released here.
void StoreDownload(ScriptingObjectPtr self, WWW* download)
{
    if (self == nullptr)
    {
        // Without an object there is no field to own the download, so it would leak if it were not
        // released.
        if (download != nullptr)
            download->Release();
        return;
    }
    // The exchange swaps in one step, so a download from an earlier initialization of the same
    // object is released exactly once.
    if (WWW* previous = DownloadField(self).exchange(download, std::memory_order_acq_rel))
        previous->Release();
}

void WWW_CUSTOM_InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData, ScriptingArrayPtr headers)
{
    const std::string address = ManagedStringToString(url);
    const size_t postLength = GetScriptingArrayLength(postData);
    // Points into the managed array itself, not to a copy.
    const char* post = postData != nullptr ? static_cast<const char*>(GetScriptingArrayStart(postData, 1)) : nullptr;
    // A length of -1 means that there is no post data, while an empty array gives 0; the two must
    // stay distinct. GetURL passes the same null and -1 for its plain request.
    WWW* download = WWW::Create(address.c_str(), post, postData != nullptr ? int(postLength) : -1, HeaderTable(headers));
    StoreDownload(self, download);
}

// The request through the download cache.
void WWW_CUSTOM__ctor(ScriptingObjectPtr self, ScriptingStringPtr url, int version, unsigned int crc)
{
    const std::string address = ManagedStringToString(url);
    // A cached request is identified by address and version and has no post data or headers,
    // unlike one made by InitWWW.
    StoreDownload(self, new WWWCached(address.c_str(), version, crc));
}

// Dispose (cancel set, main thread) and the finalizer (cancel clear, the collector's thread: the
// release waits for the main thread).
void WWW_CUSTOM_DestroyWWW(ScriptingObjectPtr self, ManagedBoolArgument cancel)
{
    if (self == nullptr)
        return;
    // Dispose and the finalizer may both get here. The exchange lets just one of them see the
    // pointer, so the download is queued once; from then on Self throws for this object.
    WWW* download = DownloadField(self).exchange(nullptr, std::memory_order_acq_rel);
    if (download == nullptr)
        return;
    // Cancel has to come before the queueing: afterwards the reference belongs to the queue and
    // the download may already be gone.
    if (IsManagedTrue(cancel))
        download->Cancel();
    QueueMainThreadRelease(&ReleaseDownload, download);
}

ScriptingStringPtr WWW_Get_Custom_PropResponseHeadersString(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(Self(self).GetResponseHeaders());
}

// The policy is checked before completion, so a refused download throws even while it is running.
// An allowed but unfinished one gives an empty array, not null; null is the answer for cached
// requests.
ScriptingArrayPtr WWW_Get_Custom_PropBytes(ScriptingObjectPtr self)
{
    WWW& download = Self(self);
    if (RefuseCached(download))
        return nullptr;
    CheckPolicy(download);
    if (!download.IsDone())
        return CreateManagedByteArray(nullptr, 0);
    return CreateManagedByteArray(download.GetData(), size_t(download.GetSize()));
}

// Reports 0 until the end, so a partial size is not shown to scripts as if it were final.
int WWW_Get_Custom_PropSize(ScriptingObjectPtr self)
{
    WWW& download = Self(self);
    return download.IsDone() ? download.GetSize() : 0;
}

// A null string tells the script that there is no error; it is distinct from an empty message.
ScriptingStringPtr WWW_Get_Custom_PropError(ScriptingObjectPtr self)
{
    const char* error = Self(self).GetError();
    return error != nullptr ? CreateManagedString(error) : nullptr;
}

// A new texture from the downloaded image; before the end (or for undecodable data) the image
// loader's placeholder. A download the security policy refuses gives a texture scripts cannot read.
ScriptingObjectPtr WWW_CUSTOM_GetTexture(ScriptingObjectPtr self, ManagedBoolArgument markNonReadable)
{
    WWW& download = Self(self);
    if (RefuseCached(download))
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->CompleteLoad(4);
    // Asked once, so that the pointer and the size passed below agree even if the download
    // finishes in between.
    const bool done = download.IsDone();
    LoadMemoryBufferIntoTexture(*texture, done ? download.GetData() : nullptr, done ? size_t(download.GetSize()) : 0, 0,
                                IsManagedTrue(markNonReadable));
    // Comes after the load and can only take readability away, so a script that passes false for
    // markNonReadable does not get it back.
    if (!PolicyAllows(download))
        texture->SetIsReadable(false);
    return GetManagedWrapper(texture);
}

// Hands the download itself to the clip, not its bytes, and does not ask whether it has finished.
ScriptingObjectPtr WWW_CUSTOM_GetAudioClip(ScriptingObjectPtr self, ManagedBoolArgument threeD, ManagedBoolArgument stream, int audioType)
{
    WWW& download = Self(self);
    if (RefuseCached(download))
        return nullptr;
    // Null where the audio classes are not registered (a host without the audio module).
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    // Set before the stream is attached, so SetFromWebStream already finds the wanted mode on the
    // clip.
    clip->m_3D = IsManagedTrue(threeD);
    if (!clip->SetFromWebStream(&download, IsManagedTrue(stream), audioType))
    {
        // The clip has no managed wrapper yet, so nothing else would destroy it after a failure.
        DestroySingleObject(clip);
        return nullptr;
    }
    return GetManagedWrapper(clip);
}

// The downloaded image replaces the texture's: a compressed texture keeps asking for compression
// (the loader converts when the device cannot compress), any other takes the decoded format.
void WWW_CUSTOM_LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr textureObject)
{
    WWW& download = Self(self);
    if (RefuseCached(download))
        return;
    // Converted before the completion test, so a missing texture raises its exception even while
    // the download is still running.
    Texture2D& texture = ScriptingObjectToReference<Texture2D>(textureObject);
    // An unfinished download leaves the texture as it was; GetTexture in the same state gives the
    // placeholder.
    if (!download.IsDone())
        return;
    const int format = texture.GetTextureFormat();
    // Read from the texture before the load replaces its image. A DXT5 texture passes 1 to the
    // loader, one in a format outside these three passes 0.
    const bool compressed = format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
    LoadMemoryBufferIntoTexture(texture, download.GetData(), size_t(download.GetSize()), compressed ? 1 : 0, false);
    if (!PolicyAllows(download))
        texture.SetIsReadable(false);
}

ManagedBoolResult WWW_Get_Custom_PropIsDone(ScriptingObjectPtr self)
{
    return ToManagedBool(Self(self).IsDone());
}

// The data as text when the download has finished at once, else the empty string.
ScriptingStringPtr WWW_CUSTOM_GetURL(ScriptingStringPtr url)
{
    WWW* download = nullptr;
    {
        // The inner block ends the native string's life before the security exception below can be
        // thrown.
        const std::string address = ManagedStringToString(url);
        download = WWW::Create(address.c_str(), nullptr, -1, WWW::WWWHeaders());
    }
    if (download == nullptr)
        return CreateManagedString("");
    if (!PolicyAllows(*download))
    {
        // Released by hand before the throw, as no managed object owns this download and the line
        // after the throw is not reached.
        download->Release();
        ThrowSecurityException(kNoPolicy);
    }
    // Nothing here waits, so a download still running gives the empty string. The size is passed
    // along, so the data need not end in a zero byte.
    ScriptingStringPtr text = download->IsDone() ? CreateManagedString(reinterpret_cast<const char*>(download->GetData()), size_t(download->GetSize()))
                                                 : CreateManagedString("");
    // Only after the text has been made, because the data belongs to the download.
    download->Release();
    return text;
}

float WWW_Get_Custom_PropProgress(ScriptingObjectPtr self)
{
    return Self(self).GetProgress();
}

float WWW_Get_Custom_PropUploadProgress(ScriptingObjectPtr self)
{
    return Self(self).GetUploadProgress();
}

// Does no loading: it writes a log line at most. Completion is asked before the policy, the
// reverse of get_bytes, so an unfinished download returns quietly even where access is refused.
void WWW_CUSTOM_LoadIlvarWeb(ScriptingObjectPtr self)
{
    WWW& download = Self(self);
    if (!download.IsDone())
        return;
    CheckPolicy(download);
    LogString(Format("Requested loading ilvar web file %s. This will only be loaded in the web player.", download.GetUrl()));
}

// The audio module's answer comes first: without streaming of "ogg" nothing else is asked.
ScriptingObjectPtr WWW_Get_Custom_PropOggVorbis(ScriptingObjectPtr self)
{
    const PlayerServices& services = GetPlayerServices();
    // This comes before Self, so on a host without ogg streaming even a disposed object gets the
    // logged error and null instead of an exception.
    if (services.canStreamAudioType == nullptr || !services.canStreamAudioType("ogg"))
    {
        ErrorString("Streaming of 'ogg' on this platform is not supported");
        return nullptr;
    }
    WWW& download = Self(self);
    // RefuseCached stands first and logs, so a cached request is reported even before it has
    // finished.
    if (RefuseCached(download) || !download.IsDone())
        return nullptr;
    AudioClip* clip = static_cast<AudioClip*>(Object::CreateByClassID(ClassID(AudioClip)));
    if (clip == nullptr)
        return nullptr;
    clip->Reset();
    clip->SetName(GetLastPathNameComponent(download.GetUrl()).c_str());
    // A negative size is raised to 0, since converting -1 to size_t would give an enormous length.
    if (!clip->SetFromOggVorbisBytes(download.GetData(), size_t(std::max(0, download.GetSize()))))
    {
        DestroySingleObject(clip);
        return nullptr;
    }
    return GetManagedWrapper(clip);
}

ScriptingStringPtr WWW_Get_Custom_PropUrl(ScriptingObjectPtr self)
{
    return CreateManagedString(Self(self).GetUrl());
}

// A cached request's bundle comes through the cache, a plain one's from its web stream.
ScriptingObjectPtr WWW_Get_Custom_PropAssetBundle(ScriptingObjectPtr self)
{
    // There is no RefuseCached here: this is the one property through which a cached request gives
    // its content.
    WWW& download = Self(self);
    if (!download.IsDone())
        return nullptr;
    return GetManagedWrapper(ExtractAssetBundleFromWWW(download));
}

int WWW_Get_Custom_PropThreadPriority(ScriptingObjectPtr self)
{
    return Self(self).GetThreadPriority();
}

void WWW_Set_Custom_PropThreadPriority(ScriptingObjectPtr self, int priority)
{
    Self(self).SetThreadPriority(priority);
}
} // namespace WWWBindings
} // namespace

namespace
{
namespace WWWBindings
{
// Adjacent string literals are joined, so NAME must be a literal: "get_url" becomes
// "IlvarEngine.WWW::get_url".
#define ILVAR_WWW_CALL(NAME, FUNCTION) {"IlvarEngine.WWW::" NAME, InternalCallEntry<&FUNCTION>()}

// DestroyWWW is written out because it needs the any-thread entry, as the finalizer calls it from
// the collector's thread. The other calls use the ordinary entry.
const InternalCall kWWWBindings[] = {
    ILVAR_WWW_CALL(".ctor", WWW_CUSTOM__ctor),
    ILVAR_WWW_CALL("InitWWW", WWW_CUSTOM_InitWWW),
    {"IlvarEngine.WWW::DestroyWWW", AnyThreadInternalCallEntry<&WWW_CUSTOM_DestroyWWW>()},
    ILVAR_WWW_CALL("get_responseHeadersString", WWW_Get_Custom_PropResponseHeadersString),
    ILVAR_WWW_CALL("get_bytes", WWW_Get_Custom_PropBytes),
    ILVAR_WWW_CALL("get_size", WWW_Get_Custom_PropSize),
    ILVAR_WWW_CALL("get_error", WWW_Get_Custom_PropError),
    ILVAR_WWW_CALL("GetTexture", WWW_CUSTOM_GetTexture),
    ILVAR_WWW_CALL("GetAudioClip", WWW_CUSTOM_GetAudioClip),
    ILVAR_WWW_CALL("LoadImageIntoTexture", WWW_CUSTOM_LoadImageIntoTexture),
    ILVAR_WWW_CALL("get_isDone", WWW_Get_Custom_PropIsDone),
    ILVAR_WWW_CALL("GetURL", WWW_CUSTOM_GetURL),
    ILVAR_WWW_CALL("get_progress", WWW_Get_Custom_PropProgress),
    ILVAR_WWW_CALL("get_uploadProgress", WWW_Get_Custom_PropUploadProgress),
    ILVAR_WWW_CALL("LoadIlvarWeb", WWW_CUSTOM_LoadIlvarWeb),
    ILVAR_WWW_CALL("get_oggVorbis", WWW_Get_Custom_PropOggVorbis),
    ILVAR_WWW_CALL("get_url", WWW_Get_Custom_PropUrl),
    ILVAR_WWW_CALL("get_assetBundle", WWW_Get_Custom_PropAssetBundle),
    ILVAR_WWW_CALL("get_threadPriority", WWW_Get_Custom_PropThreadPriority),
    ILVAR_WWW_CALL("set_threadPriority", WWW_Set_Custom_PropThreadPriority),
};

#undef ILVAR_WWW_CALL

// ---- Caching ----

// A managed CacheIndex value: (name, bytes used, expiration time), three words.
struct ManagedCacheIndex
{
    // A managed reference inside a value type; it is written through StoreManagedReference and not
    // by plain assignment.
    ScriptingStringPtr name;
    int32_t bytesUsed;
    int32_t expires;
};
// 8 bytes of pointer and twice 4 bytes make 16, which holds for 64-bit pointers. The array is
// filled through this struct, so a different size would shift every element after the first.
static_assert(sizeof(ManagedCacheIndex) == 16, "CacheIndex layout");

// Looked up on each call, so the space, delay and ready properties follow a change of the active
// cache at once.
Cache& ActiveCache()
{
    return GetCachingManager().GetActiveCache();
}

std::string URLText(ScriptingStringPtr url)
{
    return ManagedStringToString(url);
}

ManagedBoolResult Caching_CUSTOM_CleanCache()
{
    return ToManagedBool(GetCachingManager().CleanCache());
}

ManagedBoolResult Caching_CUSTOM_CleanNamedCache(ScriptingStringPtr name)
{
    return ToManagedBool(CleanNamedCache(ManagedStringToString(name)));
}

// Single entries cannot be deleted on this player.
ManagedBoolResult Caching_CUSTOM_DeleteFromCache(ScriptingStringPtr)
{
    return ToManagedBool(false);
}

// Answers -1 for every address. The unnamed parameter stays because the signature has to match the
// managed declaration.
int Caching_CUSTOM_GetVersionFromCache(ScriptingStringPtr)
{
    return -1;
}

ManagedBoolResult Caching_CUSTOM_IsVersionCached(ScriptingStringPtr url, int version)
{
    return ToManagedBool(GetCachingManager().IsVersionCached(URLText(url), version));
}

ManagedBoolResult Caching_CUSTOM_MarkAsUsed(ScriptingStringPtr url, int version)
{
    return ToManagedBool(GetCachingManager().MarkAsUsed(URLText(url), version));
}

ScriptingArrayPtr Caching_Get_Custom_PropIndex()
{
    const std::vector<std::unique_ptr<Cache>>& caches = GetCachingManager().GetCacheList();
    // One element for each cache; with no caches the script gets an empty array and the loop does
    // not run.
    ScriptingArrayPtr index = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonCacheIndex), caches.size());
    // The elements are values stored inline, so they are filled in place. The pointer is kept
    // while the loop creates strings, which relies on the array not moving during those
    // allocations.
    ManagedCacheIndex* values = static_cast<ManagedCacheIndex*>(GetScriptingArrayStart(index, sizeof(ManagedCacheIndex)));
    for (size_t i = 0; i < caches.size(); ++i)
    {
        StoreManagedReference(&values[i].name, reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(caches[i]->GetName())));
        values[i].bytesUsed = int32_t(caches[i]->GetBytesUsed());
        values[i].expires = caches[i]->GetExpirationTime();
    }
    return index;
}

// Serves both get_spaceFree and get_spaceAvailable.
long long Caching_Get_Custom_PropSpaceFree()
{
    return ActiveCache().GetBytesFree();
}

long long Caching_Get_Custom_PropMaximumAvailableDiskSpace()
{
    return ActiveCache().GetMaximumBytes();
}

void Caching_Set_Custom_PropMaximumAvailableDiskSpace(long long bytes)
{
    ActiveCache().SetMaximumBytes(bytes);
}

// Serves both get_spaceOccupied and get_spaceUsed.
long long Caching_Get_Custom_PropSpaceOccupied()
{
    return ActiveCache().GetBytesUsed();
}

int Caching_Get_Custom_PropExpirationDelay()
{
    return ActiveCache().GetExpirationDelay();
}

// Above 150 days the cache logs the limit and keeps it.
void Caching_Set_Custom_PropExpirationDelay(int seconds)
{
    ActiveCache().SetExpirationDelay(seconds);
}

// A setting of the caching manager as a whole, whereas get_ready asks the active cache.
ManagedBoolResult Caching_Get_Custom_PropEnabled()
{
    return ToManagedBool(GetCachingManager().GetEnabled());
}

void Caching_Set_Custom_PropEnabled(ManagedBoolArgument enabled)
{
    GetCachingManager().SetEnabled(IsManagedTrue(enabled));
}

ManagedBoolResult Caching_Get_Custom_PropReady()
{
    return ToManagedBool(ActiveCache().IsReady());
}

void Caching_CUSTOM_SetNoBackupFlag(ScriptingStringPtr url, int version)
{
    GetCachingManager().SetNoBackupFlag(URLText(url), version);
}

void Caching_CUSTOM_ResetNoBackupFlag(ScriptingStringPtr url, int version)
{
    GetCachingManager().ResetNoBackupFlag(URLText(url), version);
}

// Joins literals like the WWW macro above, with the Caching class as prefix.
#define ILVAR_CACHING_CALL(NAME, FUNCTION) {"IlvarEngine.Caching::" NAME, InternalCallEntry<&FUNCTION>()}

// Two pairs of names share a function, so a change to the free or occupied space getter affects
// both of its names.
const InternalCall kCachingBindings[] = {
    ILVAR_CACHING_CALL("CleanCache", Caching_CUSTOM_CleanCache),
    ILVAR_CACHING_CALL("CleanNamedCache", Caching_CUSTOM_CleanNamedCache),
    ILVAR_CACHING_CALL("DeleteFromCache", Caching_CUSTOM_DeleteFromCache),
    ILVAR_CACHING_CALL("GetVersionFromCache", Caching_CUSTOM_GetVersionFromCache),
    ILVAR_CACHING_CALL("IsVersionCached", Caching_CUSTOM_IsVersionCached),
    ILVAR_CACHING_CALL("MarkAsUsed", Caching_CUSTOM_MarkAsUsed),
    ILVAR_CACHING_CALL("get_index", Caching_Get_Custom_PropIndex),
    ILVAR_CACHING_CALL("get_spaceFree", Caching_Get_Custom_PropSpaceFree),
    ILVAR_CACHING_CALL("get_spaceAvailable", Caching_Get_Custom_PropSpaceFree),
    ILVAR_CACHING_CALL("get_maximumAvailableDiskSpace", Caching_Get_Custom_PropMaximumAvailableDiskSpace),
    ILVAR_CACHING_CALL("set_maximumAvailableDiskSpace", Caching_Set_Custom_PropMaximumAvailableDiskSpace),
    ILVAR_CACHING_CALL("get_spaceOccupied", Caching_Get_Custom_PropSpaceOccupied),
    ILVAR_CACHING_CALL("get_spaceUsed", Caching_Get_Custom_PropSpaceOccupied),
    ILVAR_CACHING_CALL("get_expirationDelay", Caching_Get_Custom_PropExpirationDelay),
    ILVAR_CACHING_CALL("set_expirationDelay", Caching_Set_Custom_PropExpirationDelay),
    ILVAR_CACHING_CALL("get_enabled", Caching_Get_Custom_PropEnabled),
    ILVAR_CACHING_CALL("set_enabled", Caching_Set_Custom_PropEnabled),
    ILVAR_CACHING_CALL("get_ready", Caching_Get_Custom_PropReady),
    ILVAR_CACHING_CALL("SetNoBackupFlag", Caching_CUSTOM_SetNoBackupFlag),
    ILVAR_CACHING_CALL("ResetNoBackupFlag", Caching_CUSTOM_ResetNoBackupFlag),
};

#undef ILVAR_CACHING_CALL
} // namespace WWWBindings
} // namespace

InternalCallTable GetWWWBindings()
{
    return InternalCallTable(WWWBindings::kWWWBindings);
}

InternalCallTable GetCachingBindings()
{
    return InternalCallTable(WWWBindings::kCachingBindings);
}
