#pragma once
// The platform download: a WWW whose transfer runs over the URL-loading layer, with the connection's
// delegate holding the received bytes, the response headers, the error text and the progress. The
// delegate outlives the download while the connection runs; once the download is gone, the next
// event of its connection cancels the connection. Main thread only.

#include "Runtime/Misc/WWW.h"

#include <memory>
#include <string>

class ConnectionDelegate;
class URLConnection;

// The most bytes of body one download holds in memory: an answer that announces more fails at its
// header, one that brings more (no length, or chunks without end) fails as it passes it, its body
// freed. Far above any texture, clip, bundle or text a game downloads, and below what the receive
// buffer's 32-bit size and a script's byte array can hold.
const uint32_t kDownloadBodyLimitBytes = 1024u * 1024u * 1024u;

// The limit from now on is `bytes` (0: kDownloadBodyLimitBytes again); tests lower it to reach it
// cheaply. Main thread.
void SetDownloadBodyLimit(uint32_t bytes);

class iPhoneWWW : public WWW
{
public:
    // Starts the request. Credentials before the host ("scheme://user:password@host/...") leave the
    // URL and answer the server's challenge instead.
    iPhoneWWW(const char* url, const char* postData, int postLength, const WWWHeaders& headers, bool cached, int cacheVersion,
              uint32_t crc);
    ~iPhoneWWW() override;

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override;
    int GetSize() override;
    int GetPartialSize() const override;
    double GetETA() const override;
    // Stops a running transfer at once; the download then never finishes and has no error.
    void Cancel() override;
    float GetProgress() const override;
    float GetUploadProgress() const override;
    // The transfer's error, else the web stream's.
    const char* GetError() override;
    const char* GetUrl() const override;
    std::string GetResponseHeaders() override;
    bool IsDataReady() const override;
    int GetType() const override { return 1; }
    bool IsDownloadFinished() const override;
    uint32_t GetEstimatedSize() const override;
    // Held while another thread reads the partial data: the receive buffer grows and fills on the
    // main thread under the same lock.
    void LockPartialData() override;
    void UnlockPartialData() override;

    // Bytes the receive buffer has room for.
    uint32_t GetCapacity() const;

private:
    std::shared_ptr<ConnectionDelegate> m_Delegate;
    std::shared_ptr<URLConnection> m_Connection;
    std::string m_URL;
};
