#include "Platform/URLLoading/URLConnection.h"

#include "Platform/URLLoading/CurlFunctions.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace
{
// The platform's request time-out: a connection that cannot be made, or a transfer that moves no
// byte, for this long fails.
const long kIdleTimeoutSeconds = 60;
const long kMaximumRedirects = 16;
// The header and trailer lines of one transfer's answers (redirects and challenges included) that
// are read; the library keeps every trailer field it passes on, so a server sending them without
// end would otherwise fill the memory until the time-out.
const uint64_t kMaximumHeaderBytes = 1024 * 1024;
// How long the transfer thread sleeps in the multi handle's poll when nothing wakes it.
const int kPollMilliseconds = 1000;
// Body bytes of one connection that wait for the main thread's pump: past this the transfer stops
// reading until the pump has handed them on (a main thread held up by a load, a server faster than
// the frames), so that a fast answer never piles up in memory ahead of its delegate.
const uint64_t kMaximumQueuedBodyBytes = 32 * 1024 * 1024;

enum EventType
{
    kEventResponse,
    kEventData,
    kEventSentBody,
    kEventFinished,
    kEventFailed,
};

struct Event
{
    std::shared_ptr<URLConnection> connection;
    EventType type = kEventData;
    URLResponse response;
    // The chunk, or the failure's description.
    std::string bytes;
    int64_t written = 0;
    int64_t expected = 0;
};

// The CA file of SetURLLoadingCAFile; main thread.
std::string gCAFile;

std::string TrimBlanks(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    const size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

// Header names and codings compared with ASCII case folding; strcasecmp folds by the user's locale,
// which under Turkish rules keeps "I" from matching "i" ("TRANSFER-ENCODING").
bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
    {
        const char ca = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] - 'A' + 'a') : a[i];
        const char cb = b[i] >= 'A' && b[i] <= 'Z' ? char(b[i] - 'A' + 'a') : b[i];
        if (ca != cb)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string LowerCaseASCII(const std::string& text)
{
    std::string lower = text;
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return lower;
}

// The first coding of a Transfer-Encoding value other than chunked; empty when there is none.
std::string UnaskedTransferCoding(const std::string& value)
{
    size_t begin = 0;
    while (begin <= value.size())
    {
        size_t end = value.find(',', begin);
        if (end == std::string::npos)
            end = value.size();
        const std::string coding = TrimBlanks(value.substr(begin, end - begin));
        if (!coding.empty() && !EqualsIgnoringCase(coding, "chunked"))
            return coding;
        begin = end + 1;
    }
    return std::string();
}
} // namespace

// What the transfer thread keeps of one connection. Transfer thread only, but for `cancelled`.
struct URLConnection::Transfer
{
    std::shared_ptr<URLConnection> owner;
    URLRequest request;
    std::string caFile;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // The header fields since the last status line: those of the final response once data arrives.
    URLHeaderList headers;
    // Each field's place in headers by its name in ASCII lower case: a repeated name joins its
    // field without a walk through the others (an answer may bring tens of thousands of names).
    std::unordered_map<std::string, size_t> fieldIndex;
    bool responsePosted = false;
    // The blank line after the header fields of the last status line came: later lines are trailers.
    bool headerEnded = false;
    uint64_t headerBytes = 0;
    // Why a callback stopped the transfer, when it did.
    std::string failure;
    curl_off_t lastUploaded = -1;
    // Body bytes handed on, to hold against the announced length when the transfer ends.
    uint64_t received = 0;
};

class URLLoader
{
public:
    // Made with the first connection: a host that never loads a URL starts no transfer thread.
    static URLLoader& Get()
    {
        static URLLoader loader;
        return loader;
    }
    static bool Exists() { return s_Created.load(); }

    // Without the library every connection fails with the reason it could not be opened.
    URLLoader() : m_Curl(Curl())
    {
        if (m_Curl != nullptr)
        {
            m_Curl->global_init(CURL_GLOBAL_DEFAULT);
            m_Multi = m_Curl->multi_init();
            m_Thread = std::thread([this] { Run(); });
        }
        s_Created.store(true);
    }

    ~URLLoader()
    {
        if (m_Curl != nullptr)
        {
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Stop = true;
            }
            m_Curl->multi_wakeup(m_Multi);
            m_Thread.join();
            m_Curl->multi_cleanup(m_Multi);
            m_Curl->global_cleanup();
        }
        s_Created.store(false);
    }

    // ---- Main thread ----

    void Add(const std::shared_ptr<URLConnection>& connection, const URLRequest& request)
    {
        m_Running.push_back(connection);
        if (m_Curl == nullptr)
        {
            Event event;
            event.connection = connection;
            event.type = kEventFailed;
            event.bytes = CurlLoadError();
            Post(std::move(event));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Adds.push_back({connection, request, gCAFile});
        }
        m_Curl->multi_wakeup(m_Multi);
    }

    void Cancel(const std::shared_ptr<URLConnection>& connection)
    {
        connection->m_Cancelled.store(true);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Cancels.push_back(connection);
        }
        if (m_Curl != nullptr)
            m_Curl->multi_wakeup(m_Multi);
        Forget(*connection);
    }

    void Forget(URLConnection& connection)
    {
        connection.m_Running = false;
        m_Running.erase(std::remove_if(m_Running.begin(), m_Running.end(),
                                       [&connection](const std::shared_ptr<URLConnection>& c) { return c.get() == &connection; }),
                        m_Running.end());
    }

    void Pump()
    {
        std::deque<Event> events;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            events.swap(m_Events);
        }
        for (Event& event : events)
        {
            URLConnection& connection = *event.connection;
            if (!connection.m_Running)
                continue;
            // The delegate may cancel the connection, dropping the layer's reference, from inside.
            std::shared_ptr<URLConnectionDelegate> delegate = connection.m_Delegate;
            switch (event.type)
            {
            case kEventResponse:
                delegate->DidReceiveResponse(connection, event.response);
                break;
            case kEventData:
                ResumeWhenDrained(connection, event.bytes.size());
                delegate->DidReceiveData(connection, reinterpret_cast<const uint8_t*>(event.bytes.data()), event.bytes.size());
                break;
            case kEventSentBody:
                delegate->DidSendBodyData(connection, event.written, event.expected);
                break;
            case kEventFinished:
                Forget(connection);
                connection.m_Delegate.reset();
                delegate->DidFinishLoading(connection);
                break;
            case kEventFailed:
                Forget(connection);
                connection.m_Delegate.reset();
                delegate->DidFailWithError(connection, event.bytes);
                break;
            }
        }
    }

    int RunningCount() const { return int(m_Running.size()); }

    // The chunk is handed on: a transfer held for the pump goes on once half its bound is left.
    void ResumeWhenDrained(URLConnection& connection, size_t handed)
    {
        const uint64_t left = connection.m_QueuedBytes.fetch_sub(handed) - handed;
        if (left > kMaximumQueuedBodyBytes / 2 || !connection.m_Paused.exchange(false))
            return;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Resumes.push_back(connection.shared_from_this());
        }
        m_Curl->multi_wakeup(m_Multi);
    }

private:
    struct Addition
    {
        std::shared_ptr<URLConnection> connection;
        URLRequest request;
        std::string caFile;
    };

    // ---- Transfer thread ----

    void Run()
    {
        for (;;)
        {
            std::vector<Addition> adds;
            std::vector<std::shared_ptr<URLConnection>> cancels;
            std::vector<std::shared_ptr<URLConnection>> resumes;
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (m_Stop)
                    break;
                adds.swap(m_Adds);
                cancels.swap(m_Cancels);
                resumes.swap(m_Resumes);
            }
            for (Addition& add : adds)
                Begin(add);
            for (const std::shared_ptr<URLConnection>& connection : cancels)
            {
                if (connection->m_Transfer != nullptr)
                    End(connection->m_Transfer);
            }
            for (const std::shared_ptr<URLConnection>& connection : resumes)
            {
                if (connection->m_Transfer != nullptr)
                    m_Curl->easy_pause(connection->m_Transfer->easy, CURLPAUSE_CONT);
            }
            int running = 0;
            m_Curl->multi_perform(m_Multi, &running);
            int left = 0;
            while (CURLMsg* message = m_Curl->multi_info_read(m_Multi, &left))
            {
                if (message->msg != CURLMSG_DONE)
                    continue;
                URLConnection::Transfer* transfer = nullptr;
                m_Curl->easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
                Complete(transfer, message->data.result);
            }
            m_Curl->multi_poll(m_Multi, nullptr, 0, kPollMilliseconds, nullptr);
        }
        while (!m_Transfers.empty())
            End(*m_Transfers.begin());
    }

    void Begin(Addition& add)
    {
        auto* transfer = new URLConnection::Transfer();
        transfer->owner = add.connection;
        transfer->request = std::move(add.request);
        transfer->caFile = std::move(add.caFile);
        const URLRequest& request = transfer->request;
        CURL* easy = m_Curl->easy_init();
        transfer->easy = easy;
        m_Curl->easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        m_Curl->easy_setopt(easy, CURLOPT_PRIVATE, transfer);
        m_Curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // A transfer ended while its host name is still being looked up leaves the look-up's thread
        // to finish on its own: the library would otherwise wait for it, holding this thread (every
        // other download, and the player's exit) for as long as the name server takes to answer.
        m_Curl->easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
        m_Curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
        m_Curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        m_Curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        m_Curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        m_Curl->easy_setopt(easy, CURLOPT_MAXREDIRS, kMaximumRedirects);
        // Credentials stay with the first host and port (curl's default, stated here).
        m_Curl->easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
        m_Curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        m_Curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!transfer->caFile.empty())
            m_Curl->easy_setopt(easy, CURLOPT_CAINFO, transfer->caFile.c_str());
        m_Curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kIdleTimeoutSeconds);
        m_Curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        m_Curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kIdleTimeoutSeconds);
        m_Curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
        m_Curl->easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
        m_Curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnWrite);
        m_Curl->easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
        m_Curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        m_Curl->easy_setopt(easy, CURLOPT_XFERINFODATA, transfer);
        m_Curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        if (request.hasCredential)
        {
            m_Curl->easy_setopt(easy, CURLOPT_USERNAME, request.user.c_str());
            m_Curl->easy_setopt(easy, CURLOPT_PASSWORD, request.password.c_str());
            m_Curl->easy_setopt(easy, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
        }
        if (request.post)
        {
            m_Curl->easy_setopt(easy, CURLOPT_POST, 1L);
            m_Curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
            m_Curl->easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        }
        // The headers go with every method: a GET's may carry its signature.
        for (const auto& header : request.headers)
        {
            if (!IsSendableURLHeader(header.first, header.second))
                continue;
            // "Name;" sends an empty value; "Name:" would only drop curl's own header.
            const std::string line = header.second.empty() ? header.first + ";" : header.first + ": " + header.second;
            transfer->headerList = m_Curl->slist_append(transfer->headerList, line.c_str());
        }
        if (request.post)
        {
            // The body goes out at once, without waiting for an interim "100 Continue".
            transfer->headerList = m_Curl->slist_append(transfer->headerList, "Expect:");
        }
        if (transfer->headerList != nullptr)
            m_Curl->easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
        add.connection->m_Transfer = transfer;
        m_Transfers.insert(transfer);
        m_Curl->multi_add_handle(m_Multi, easy);
    }

    void Complete(URLConnection::Transfer* transfer, CURLcode result)
    {
        if (!transfer->owner->m_Cancelled.load())
        {
            // A connection closed before the announced length arrived is a cut transfer, also when
            // the length is one the library could not read (past 2^63) and so did not hold it to.
            if (result == CURLE_OK && EndedShort(*transfer))
                result = CURLE_PARTIAL_FILE;
            // The library takes a connection closed inside the header for the answer's end.
            if (result == CURLE_OK && !transfer->headerEnded)
            {
                result = CURLE_PARTIAL_FILE;
                transfer->failure = "the server closed the connection before the end of its answer's header";
            }
            if (result == CURLE_OK)
            {
                if (!transfer->responsePosted)
                    PostResponse(*transfer);
                PostEvent(*transfer, kEventFinished);
            }
            else
            {
                Event event;
                event.connection = transfer->owner;
                event.type = kEventFailed;
                event.bytes = transfer->errorBuffer[0] != '\0' ? transfer->errorBuffer : m_Curl->easy_strerror(result);
                if (!transfer->failure.empty())
                    event.bytes = transfer->failure;
                // The library's code for a header line past its limit is the one for memory.
                if (result == CURLE_OUT_OF_MEMORY && !transfer->responsePosted)
                    event.bytes = "the server's answer has a header line longer than the 100 KB that are read";
                Post(std::move(event));
            }
        }
        End(transfer);
    }

    // True when the final response announced a body length (decimal, saturating) that the bytes
    // received fall short of. Bodiless answers (1xx, 204, 304) and chunked bodies announce none.
    bool EndedShort(const URLConnection::Transfer& transfer) const
    {
        long status = 0;
        m_Curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200 || status == 204 || status == 304)
            return false;
        const std::string* announced = nullptr;
        for (const auto& field : transfer.headers)
        {
            if (EqualsIgnoringCase(field.first, "Transfer-Encoding"))
                return false;
            if (EqualsIgnoringCase(field.first, "Content-Length"))
                announced = &field.second;
        }
        if (announced == nullptr || announced->empty())
            return false;
        uint64_t length = 0;
        for (char c : *announced)
        {
            if (c < '0' || c > '9')
                return false;
            const uint64_t digit = uint64_t(c - '0');
            length = length > (UINT64_MAX - digit) / 10 ? UINT64_MAX : length * 10 + digit;
        }
        return transfer.received < length;
    }

    // Closes the transfer (a transfer cut short closes its connection) and frees it.
    void End(URLConnection::Transfer* transfer)
    {
        m_Curl->multi_remove_handle(m_Multi, transfer->easy);
        m_Curl->easy_cleanup(transfer->easy);
        m_Curl->slist_free_all(transfer->headerList);
        transfer->owner->m_Transfer = nullptr;
        m_Transfers.erase(transfer);
        delete transfer;
    }

    void Post(Event&& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(std::move(event));
    }

    void PostEvent(URLConnection::Transfer& transfer, EventType type)
    {
        Event event;
        event.connection = transfer.owner;
        event.type = type;
        Post(std::move(event));
    }

    void PostResponse(URLConnection::Transfer& transfer)
    {
        transfer.responsePosted = true;
        Event event;
        event.connection = transfer.owner;
        event.type = kEventResponse;
        long status = 0;
        m_Curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_off_t length = -1;
        m_Curl->easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        event.response.statusCode = int(status);
        event.response.expectedContentLength = length;
        event.response.headers = transfer.headers;
        Post(std::move(event));
    }

    static size_t OnHeader(char* buffer, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<URLConnection::Transfer*>(user);
        const size_t length = size * count;
        const std::string line(buffer, length);
        // The library limits each answer's header but keeps every trailer field it passes on: the
        // lines of all the transfer's answers together are bounded here.
        transfer->headerBytes += length;
        if (transfer->headerBytes > kMaximumHeaderBytes)
        {
            transfer->failure = "the server's answer has more header lines and trailer fields than the 1 MB that are read";
            return 0;
        }
        if (line.compare(0, 5, "HTTP/") == 0)
        {
            if (!transfer->responsePosted)
            {
                transfer->headers.clear();
                transfer->fieldIndex.clear();
            }
            transfer->headerEnded = false;
            return length;
        }
        // Trailer fields after a chunked body are not the answer's header.
        if (transfer->headerEnded)
            return length;
        if (line == "\r\n" || line == "\n")
        {
            transfer->headerEnded = true;
            // A success is the final answer (the library follows only redirections and answers only
            // challenges): its response goes out now, so that the delegate judges the header before
            // a byte of the body arrives, or when none ever does.
            long status = 0;
            URLLoader& loader = Get();
            loader.m_Curl->easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
            if (!transfer->responsePosted && status >= 200 && status <= 299)
                loader.PostResponse(*transfer);
            return length;
        }
        if (transfer->responsePosted)
            return length;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            return length;
        const std::string name = TrimBlanks(line.substr(0, colon));
        const std::string value = TrimBlanks(line.substr(colon + 1));
        if (name.empty())
            return length;
        // The library undoes any transfer coding it is sent, asked for or not: one other than chunked
        // (which no request of ours asks for) could unpack a small answer into gigabytes.
        if (EqualsIgnoringCase(name, "Transfer-Encoding"))
        {
            const std::string coding = UnaskedTransferCoding(value);
            if (!coding.empty())
            {
                transfer->failure = "the server's answer uses a transfer coding that was not asked for: " + coding;
                return 0;
            }
        }
        const auto placed = transfer->fieldIndex.emplace(LowerCaseASCII(name), transfer->headers.size());
        if (!placed.second)
        {
            transfer->headers[placed.first->second].second += ", " + value;
            return length;
        }
        transfer->headers.emplace_back(name, value);
        return length;
    }

    static size_t OnWrite(char* bytes, size_t size, size_t count, void* user)
    {
        auto* transfer = static_cast<URLConnection::Transfer*>(user);
        const size_t length = size * count;
        // A short count makes curl stop the transfer.
        if (transfer->owner->m_Cancelled.load())
            return 0;
        URLLoader& loader = Get();
        if (!transfer->responsePosted)
            loader.PostResponse(*transfer);
        if (length == 0)
            return 0;
        // The library hands the same bytes again once the pump has asked for the transfer to go on.
        URLConnection& connection = *transfer->owner;
        if (connection.m_QueuedBytes.load() >= kMaximumQueuedBodyBytes)
        {
            connection.m_Paused.store(true);
            // The pump may have drained everything in between: then it would never ask.
            if (connection.m_QueuedBytes.load() >= kMaximumQueuedBodyBytes / 2)
                return CURL_WRITEFUNC_PAUSE;
            connection.m_Paused.store(false);
        }
        connection.m_QueuedBytes.fetch_add(length);
        transfer->received += length;
        Event event;
        event.connection = transfer->owner;
        event.type = kEventData;
        event.bytes.assign(bytes, length);
        loader.Post(std::move(event));
        return length;
    }

    static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded)
    {
        auto* transfer = static_cast<URLConnection::Transfer*>(user);
        if (transfer->owner->m_Cancelled.load())
            return 1;
        if (transfer->request.post && uploadTotal > 0 && uploaded != transfer->lastUploaded)
        {
            transfer->lastUploaded = uploaded;
            Event event;
            event.connection = transfer->owner;
            event.type = kEventSentBody;
            event.written = uploaded;
            event.expected = uploadTotal;
            Get().Post(std::move(event));
        }
        return 0;
    }

    static std::atomic<bool> s_Created;

    const CurlFunctions* const m_Curl;
    CURLM* m_Multi = nullptr;
    std::thread m_Thread;
    std::mutex m_Mutex;
    bool m_Stop = false;
    std::vector<Addition> m_Adds;
    std::vector<std::shared_ptr<URLConnection>> m_Cancels;
    std::vector<std::shared_ptr<URLConnection>> m_Resumes;
    std::deque<Event> m_Events;
    // Transfer thread only.
    std::set<URLConnection::Transfer*> m_Transfers;
    // Main thread only: started, neither ended nor cancelled.
    std::vector<std::shared_ptr<URLConnection>> m_Running;
};

std::atomic<bool> URLLoader::s_Created{false};

std::shared_ptr<URLConnection> URLConnection::Start(const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate)
{
    std::shared_ptr<URLConnection> connection(new URLConnection());
    connection->m_Delegate = std::move(delegate);
    connection->m_Running = true;
    URLLoader::Get().Add(connection, request);
    return connection;
}

URLConnection::~URLConnection() = default;

void URLConnection::Cancel()
{
    if (!m_Running)
        return;
    // The layer's reference may be the last one; this one keeps the connection until Cancel returns.
    std::shared_ptr<URLConnection> self = shared_from_this();
    URLLoader::Get().Cancel(self);
    m_Delegate.reset();
}

bool URLConnection::IsRunning() const
{
    return m_Running;
}

bool IsSendableURLHeader(const std::string& name, const std::string& value)
{
    if (name.empty() || name.find_first_of(":\r\n") != std::string::npos)
        return false;
    return value.find_first_of("\r\n") == std::string::npos;
}

void PumpURLConnections()
{
    if (URLLoader::Exists())
        URLLoader::Get().Pump();
}

bool PumpURLConnectionsUntilIdle(double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;)
    {
        PumpURLConnections();
        if (GetRunningURLConnectionCount() == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int GetRunningURLConnectionCount()
{
    return URLLoader::Exists() ? URLLoader::Get().RunningCount() : 0;
}

void SetURLLoadingCAFile(const std::string& path)
{
    gCAFile = path;
}

const char* GetHTTPStatusText(int statusCode)
{
    static const struct
    {
        int code;
        const char* text;
    } kTexts[] = {
        {100, "continue"},
        {101, "switching protocols"},
        {200, "no error"},
        {201, "created"},
        {202, "accepted"},
        {203, "non-authoritative information"},
        {204, "no content"},
        {205, "reset content"},
        {206, "partial content"},
        {300, "multiple choices"},
        {301, "moved permanently"},
        {302, "found"},
        {303, "see other"},
        {304, "not modified"},
        {305, "needs proxy"},
        {307, "redirected"},
        {308, "permanent redirect"},
        {400, "bad request"},
        {401, "unauthorized"},
        {402, "payment required"},
        {403, "forbidden"},
        {404, "not found"},
        {405, "method not allowed"},
        {406, "unacceptable"},
        {407, "proxy authentication required"},
        {408, "request timed out"},
        {409, "conflict"},
        {410, "no longer exists"},
        {411, "length required"},
        {412, "precondition failed"},
        {413, "request too large"},
        {414, "requested URL too long"},
        {415, "unsupported media type"},
        {416, "requested range not satisfiable"},
        {417, "expectation failed"},
        {429, "too many requests"},
        {500, "internal server error"},
        {501, "unimplemented"},
        {502, "bad gateway"},
        {503, "service unavailable"},
        {504, "gateway timed out"},
        {505, "unsupported version"},
    };
    for (const auto& entry : kTexts)
    {
        if (entry.code == statusCode)
            return entry.text;
    }
    switch (statusCode / 100)
    {
    case 1: return "informational";
    case 2: return "success";
    case 3: return "redirected";
    case 4: return "client error";
    case 5: return "server error";
    default: return "server error";
    }
}
