#include "Runtime/ExportGenerated/WWWBindings.h"

#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <string>

namespace
{
const char kDisposedMessage[] = "WWW class has already been disposed.";
const char kCachedRefusal[] = "WWWCached data can only be accessed using the assetBundle property!";
const char kNoPolicy[] = "No valid crossdomain policy available to allow access";
// The kind a cached request answers.
const int kCachedRequestType = 2;
// The security policy's answer that lets scripts have the data.
const int kAccessAllowed = 1;

// The managed object's first field, cleared by the finalizer's thread.
std::atomic<WWW*>& DownloadField(ScriptingObjectPtr managed)
{
    static_assert(sizeof(std::atomic<WWW*>) == sizeof(void*), "the field is one pointer");
    return *reinterpret_cast<std::atomic<WWW*>*>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize);
}

WWW& Self(ScriptingObjectPtr self)
{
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

bool PolicyAllows(const WWW& download)
{
    return download.GetSecurityPolicy() == kAccessAllowed;
}

void CheckPolicy(const WWW& download)
{
    if (!PolicyAllows(download))
        ThrowSecurityException(kNoPolicy);
}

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
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        ScriptingStringPtr name = reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(headers, i));
        ScriptingStringPtr value = reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(headers, i + 1));
        table[ManagedStringToString(name)] = ManagedStringToString(value);
    }
    return table;
}

void StoreDownload(ScriptingObjectPtr self, WWW* download)
{
    if (self == nullptr)
    {
        if (download != nullptr)
            download->Release();
        return;
    }
    if (WWW* previous = DownloadField(self).exchange(download, std::memory_order_acq_rel))
        previous->Release();
}

void WWW_CUSTOM_InitWWW(ScriptingObjectPtr self, ScriptingStringPtr url, ScriptingArrayPtr postData, ScriptingArrayPtr headers)
{
    const std::string address = ManagedStringToString(url);
    const size_t postLength = GetScriptingArrayLength(postData);
    const char* post = postData != nullptr ? static_cast<const char*>(GetScriptingArrayStart(postData, 1)) : nullptr;
    WWW* download = WWW::Create(address.c_str(), post, postData != nullptr ? int(postLength) : -1, HeaderTable(headers));
    StoreDownload(self, download);
}

// Dispose (cancel set, main thread) and the finalizer (cancel clear, the collector's thread: the
// release waits for the main thread).
void WWW_CUSTOM_DestroyWWW(ScriptingObjectPtr self, ManagedBoolArgument cancel)
{
    if (self == nullptr)
        return;
    WWW* download = DownloadField(self).exchange(nullptr, std::memory_order_acq_rel);
    if (download == nullptr)
        return;
    if (IsManagedTrue(cancel))
        download->Cancel();
    QueueMainThreadRelease(&ReleaseDownload, download);
}

ScriptingStringPtr WWW_Get_Custom_PropResponseHeadersString(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(Self(self).GetResponseHeaders());
}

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

int WWW_Get_Custom_PropSize(ScriptingObjectPtr self)
{
    WWW& download = Self(self);
    return download.IsDone() ? download.GetSize() : 0;
}

ScriptingStringPtr WWW_Get_Custom_PropError(ScriptingObjectPtr self)
{
    const char* error = Self(self).GetError();
    return error != nullptr ? CreateManagedString(error) : nullptr;
}

// Textures come with the textures' engine classes: until then the checks run and no texture is made.
ScriptingObjectPtr WWW_CUSTOM_GetTexture(ScriptingObjectPtr self, ManagedBoolArgument)
{
    WWW& download = Self(self);
    RefuseCached(download);
    return nullptr;
}

// Audio clips come with the audio module: until then the checks run and no clip is made.
ScriptingObjectPtr WWW_CUSTOM_GetAudioClip(ScriptingObjectPtr self, ManagedBoolArgument, ManagedBoolArgument, int)
{
    WWW& download = Self(self);
    RefuseCached(download);
    return nullptr;
}

void WWW_CUSTOM_LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr)
{
    WWW& download = Self(self);
    RefuseCached(download);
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
        const std::string address = ManagedStringToString(url);
        download = WWW::Create(address.c_str(), nullptr, -1, WWW::WWWHeaders());
    }
    if (download == nullptr)
        return CreateManagedString("");
    if (!PolicyAllows(*download))
    {
        download->Release();
        ThrowSecurityException(kNoPolicy);
    }
    ScriptingStringPtr text = download->IsDone() ? CreateManagedString(reinterpret_cast<const char*>(download->GetData()), size_t(download->GetSize()))
                                                 : CreateManagedString("");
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
    if (services.canStreamAudioType == nullptr || !services.canStreamAudioType("ogg"))
    {
        ErrorString("Streaming of 'ogg' on this platform is not supported");
        return nullptr;
    }
    WWW& download = Self(self);
    RefuseCached(download);
    return nullptr;
}

ScriptingStringPtr WWW_Get_Custom_PropUrl(ScriptingObjectPtr self)
{
    return CreateManagedString(Self(self).GetUrl());
}

int WWW_Get_Custom_PropThreadPriority(ScriptingObjectPtr self)
{
    return Self(self).GetThreadPriority();
}

void WWW_Set_Custom_PropThreadPriority(ScriptingObjectPtr self, int priority)
{
    Self(self).SetThreadPriority(priority);
}
} // namespace

namespace
{
#define ILVAR_WWW_CALL(NAME, FUNCTION) {"IlvarEngine.WWW::" NAME, InternalCallEntry(&FUNCTION)}

const InternalCall kWWWBindings[] = {
    ILVAR_WWW_CALL("InitWWW", WWW_CUSTOM_InitWWW),
    ILVAR_WWW_CALL("DestroyWWW", WWW_CUSTOM_DestroyWWW),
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
    ILVAR_WWW_CALL("get_threadPriority", WWW_Get_Custom_PropThreadPriority),
    ILVAR_WWW_CALL("set_threadPriority", WWW_Set_Custom_PropThreadPriority),
};

#undef ILVAR_WWW_CALL
} // namespace

InternalCallTable GetWWWBindings()
{
    return InternalCallTable(kWWWBindings);
}
