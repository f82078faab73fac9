#pragma once
// The engine's download object: one HTTP or HTTPS request (a GET, or a POST with a body and extra
// headers), its received bytes, progress, response headers and error text, shared by reference
// count between the scripts' managed object, coroutines waiting for it, and the engine's own
// requests. When the bytes form a web archive the download also feeds a web stream as they arrive.
//
// The reference count may change on any thread; everything else is main thread only. The platform
// download (iPhoneWWW) receives its bytes from the URL-loading layer when the host pumps it.

#include "Runtime/Serialize/WebArchive.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class AudioClip;
class IlvarWebStream;
class Object;

class WWW
{
public:
    // Header name to value, sent in name order.
    typedef std::map<std::string, std::string> WWWHeaders;

    // A platform download with one reference for the caller, its request started. postData may be
    // null with postLength -1; a request without a body of at least one byte is a GET and sends no
    // extra headers. The flag is not used here (callers pass 1).
    static WWW* Create(const char* url, const char* postData, int postLength, const WWWHeaders& headers, bool flag = true,
                       bool cached = false, int cacheVersion = 0, uint32_t crc = 0);

    void AddRef();
    // The object deletes itself when the last reference goes.
    void Release();
    int GetReferenceCount() const { return m_RefCount.load(); }
    // The clip made from this download's bytes (it holds a reference to the download while set).
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    void SetAudioClip(AudioClip* clip) { m_AudioClip = clip; }

    // ---- The virtual operations, in slot order ----
    virtual const uint8_t* GetData() = 0;
    virtual const uint8_t* GetPartialData() const = 0;
    virtual int GetSize() = 0;
    virtual int GetPartialSize() const = 0;
    // Seconds still to go; 0 once finished.
    virtual double GetETA() const = 0;
    virtual void LockPartialData() {}
    virtual void UnlockPartialData() {}
    // Aborts a running download.
    virtual void Cancel() = 0;
    // Received over expected bytes; 0 while no length was announced.
    virtual float GetProgress() const = 0;
    virtual float GetUploadProgress() const = 0;
    // Null while there is no error.
    virtual const char* GetError() = 0;
    // A hook without a caller.
    virtual void SetOptionalInteger(int) {}
    virtual const char* GetUrl() const = 0;
    virtual std::string GetResponseHeaders();
    // The platform download has all its bytes (or ended). Also known as HasDownloadedOrMayBlock.
    virtual bool IsDataReady() const = 0;
    // With a web stream: waits for its worker and completes it. Also known as BlockUntilDone.
    virtual void FinishStream();
    // 1: access allowed.
    virtual int GetSecurityPolicy() const { return 1; }
    // 1 a plain platform download, 2 a cached download.
    virtual int GetType() const = 0;
    virtual IlvarWebStream* GetWebStream() const { return m_WebStream; }
    // With a web stream, whether it writes into the download cache; else the cached flag. Also known
    // as IsCachingDownload.
    virtual bool IsCached() const;
    // Priority kind (0 lowest, 1 below normal, 2 normal, 4 highest) of the web stream's thread.
    virtual void SetThreadPriority(int priority);
    // The last kind set (2 until then).
    int GetThreadPriority() const { return m_ThreadPriority; }
    virtual ~WWW();
    // The platform transfer ended. Also known as UpdateDone.
    virtual bool IsDownloadFinished() const = 0;
    // The announced length when known, else the web stream's complete size once its header was
    // read, else 0 (this base answers the web stream's part).
    virtual uint32_t GetEstimatedSize() const;

    // The names another layer of the engine uses for four of the slots above.
    bool HasDownloadedOrMayBlock() const { return IsDataReady(); }
    void BlockUntilDone() { FinishStream(); }
    bool IsCachingDownload() const { return IsCached(); }
    bool UpdateDone() const { return IsDownloadFinished(); }

    // With a web stream whether the stream is done, otherwise IsDownloadFinished.
    bool IsDone() const;

    typedef void DoneCallback(Object* object, void* userData);
    typedef void CleanupCallback(void* userData);
    // Holds a reference and checks once per frame, from the next frame on, in the pass after the
    // Update list (the object's delayed calls; none without an object): once done, calls
    // callback(object, userData) once and cancels itself. Cancelling, or the object's destruction,
    // releases the reference and calls cleanup(userData) when given.
    void CallWhenDone(Object* object, DoneCallback* callback, void* userData, CleanupCallback* cleanup);

    // After each received chunk (done false) and at the end of the transfer, successful or not
    // (done true). The first bytes that parse as a web archive header make the download's web
    // stream, which then gets every byte; done gives it its final bytes.
    void FeedWebStream(bool done);

protected:
    WWW(bool cached, int cacheVersion, uint32_t crc);

    IlvarWebStream* m_WebStream = nullptr;
    bool m_StreamExamined = false;
    // Until the stream is examined: what the last header parse waited for, and the bytes received
    // when it ran.
    WebArchiveHeaderNeed m_HeaderNeed;
    size_t m_HeaderExamined = 0;
    int32_t m_BytesFed = 0;
    AudioClip* m_AudioClip = nullptr;
    bool m_Cached = false;
    int32_t m_CacheVersion = 0;
    uint32_t m_CRC = 0;
    int32_t m_ThreadPriority = 2;
    std::string m_HeaderText;

private:
    std::atomic<int32_t> m_RefCount{1};
};

// The URL without a user name and password before its host, for console lines.
std::string StripURLCredentials(const std::string& url);

// Seconds until the expected size arrives at the rate since startTime (seconds since start-up):
// remaining bytes (0 when none) over bytes per second, measured over at least 0.1 s.
double EstimateDownloadETA(uint32_t size, uint32_t estimatedSize, double startTime);
