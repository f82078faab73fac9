#pragma once
// HTTP and HTTPS requests in place of the platform's URL connection. A connection runs on the
// layer's transfer thread; what happens to it (the response, each received chunk, upload progress,
// the end or the failure) is queued there and handed to its delegate on the main thread by
// PumpURLConnections, which the host's run loop calls each turn (tests call it themselves).
//
// Redirects are followed (HTTP and HTTPS only); a credential given with the request answers the
// server's authentication challenge, only for the request's own host and port, and is never kept.
// Server certificates and host names are verified against the system's CA store, or the CA file
// set for tests. An answer fails when its header never ends, when it uses a transfer coding other
// than chunked (none is asked for), or when its header lines and trailer fields pass 1 MB. Main
// thread, except where a function says otherwise.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> URLHeaderList;

struct URLRequest
{
    std::string url;
    // A POST with this body when true, a GET otherwise.
    bool post = false;
    std::string body;
    // Sent in this order after the layer's own; one that IsSendableURLHeader refuses is not sent.
    URLHeaderList headers;
    // Answers an authentication challenge of the URL's own host and port; never sent elsewhere.
    bool hasCredential = false;
    std::string user;
    std::string password;
};

struct URLResponse
{
    int statusCode = 0;
    // -1 when the server announced no length.
    int64_t expectedContentLength = -1;
    // The final response's header fields in arrival order; a name repeated is joined into one field
    // with ", ".
    URLHeaderList headers;
};

class URLConnection;

// Events of one connection, in this order: at most one response, then data chunks (none empty), and
// then either the finish or the failure. Upload progress may come before the response. After the
// connection was cancelled nothing more arrives.
class URLConnectionDelegate
{
public:
    virtual ~URLConnectionDelegate() = default;
    virtual void DidReceiveResponse(URLConnection& connection, const URLResponse& response) = 0;
    virtual void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) = 0;
    // Bytes of the body sent so far and in all.
    virtual void DidSendBodyData(URLConnection& connection, int64_t written, int64_t expected) {}
    virtual void DidFinishLoading(URLConnection& connection) = 0;
    // The platform's description of what went wrong (connection refused, certificate not trusted...).
    virtual void DidFailWithError(URLConnection& connection, const std::string& description) = 0;
};

class URLConnection : public std::enable_shared_from_this<URLConnection>
{
public:
    // Starts the transfer at once. The layer keeps the delegate until the connection ends or is
    // cancelled.
    static std::shared_ptr<URLConnection> Start(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate);

    // Closes the transfer now; no event reaches the delegate afterwards. Nothing when it ended.
    void Cancel();
    // Started and neither ended nor cancelled.
    bool IsRunning() const;

    ~URLConnection();
    URLConnection(const URLConnection&) = delete;
    URLConnection& operator=(const URLConnection&) = delete;

    struct Transfer;

private:
    URLConnection() = default;
    friend class URLLoader;

    // Main thread only.
    std::shared_ptr<URLConnectionDelegate> m_Delegate;
    bool m_Running = false;
    // Set on the main thread, read by the transfer thread.
    std::atomic<bool> m_Cancelled{false};
    // Body bytes queued for the delegate and not yet handed to it: the transfer thread adds, the
    // main thread's pump takes away. Past a bound the transfer waits for the pump.
    std::atomic<uint64_t> m_QueuedBytes{0};
    // Set by the transfer thread when it holds the transfer for the pump, cleared by the pump as it
    // asks for it to go on.
    std::atomic<bool> m_Paused{false};
    // Transfer thread only.
    Transfer* m_Transfer = nullptr;
};

// Delivers every queued event to its delegate. Delegates may start and cancel connections from
// their events; events queued meanwhile wait for the next pump.
void PumpURLConnections();
// Pumps until no connection runs or the time (seconds) has passed; true when none runs.
bool PumpURLConnectionsUntilIdle(double timeoutSeconds);
// Connections started and neither ended nor cancelled.
int GetRunningURLConnectionCount();

// The CA certificates (PEM file) that HTTPS servers must chain to, instead of the system's store;
// empty goes back to the system's. Applies to connections started afterwards.
void SetURLLoadingCAFile(const std::string& path);

// False for a header that would break the request up: a line break in either part, a colon in the
// name, an empty name.
bool IsSendableURLHeader(const std::string& name, const std::string& value);

// The platform's lower-case text for an HTTP status code ("not found" for 404); codes without one
// of their own take their class's text ("client error").
const char* GetHTTPStatusText(int statusCode);
