#include "Runtime/Misc/iPhoneWWW.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
// The text with each "%" and two hexadecimal digits replaced by the byte they give; any other "%"
// stays as it is.
std::string PercentDecoded(const std::string& text)
{
    auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '%' && i + 2 < text.size() && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0)
        {
            decoded += char(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        }
        else
            decoded += text[i];
    }
    return decoded;
}

// The largest body a download holds in memory (see SetDownloadBodyLimit); main thread.
uint32_t gBodyLimit = kDownloadBodyLimitBytes;

std::string DescribeBytes(uint64_t bytes)
{
    if (bytes >= 1024 * 1024 * 1024 && bytes % (1024 * 1024 * 1024) == 0)
        return Format("%llu GB", static_cast<unsigned long long>(bytes >> 30));
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return Format("%llu MB", static_cast<unsigned long long>(bytes >> 20));
    return Format("%llu bytes", static_cast<unsigned long long>(bytes));
}

bool IsSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// A server's bytes (a header field, a reason that quotes one) as text: UTF-8 as they came, any other
// bytes (HTTP allows Latin-1 in values) read as Latin-1. Scripts get the header text and the error as
// one string each, which a single byte that is not UTF-8 would otherwise empty whole.
std::string ServerText(const std::string& bytes)
{
    std::vector<uint16_t> units(bytes.size());
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bytes.data());
    uint16_t* target = units.data();
    if (ConvertUTF8toUTF16(&source, source + bytes.size(), &target, target + units.size(), kUTFStrictConversion) == kUTFConversionOK)
        return bytes;
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes)
    {
        const uint8_t c = uint8_t(byte);
        if (c < 0x80)
            text += char(c);
        else
        {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}
} // namespace

// The connection's delegate: what the transfer delivered so far. Main thread only.
class ConnectionDelegate : public URLConnectionDelegate
{
public:
    ConnectionDelegate() : data(static_cast<uint8_t*>(calloc(2, 1))), startTime(GetTimeSinceStartup()) {}
    ~ConnectionDelegate() override { free(data); }

    void DidReceiveResponse(URLConnection& connection, const URLResponse& response) override;
    void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) override;
    void DidSendBodyData(URLConnection& connection, int64_t written, int64_t expected) override;
    void DidFinishLoading(URLConnection& connection) override;
    void DidFailWithError(URLConnection& connection, const std::string& description) override;

    bool finished = false;
    bool uploadFinished = false;
    bool aborted = false;
    uint8_t* data = nullptr;
    bool hasError = false;
    std::string error;
    double eta = std::numeric_limits<double>::infinity();
    uint32_t estimated_size = 0;
    uint32_t alloc_size = 2;
    uint32_t size = 0;
    float uploadProgress = 0.0f;
    // Seconds since start-up.
    double startTime = 0.0;
    std::string header;
    iPhoneWWW* www = nullptr;
    // Guards data, alloc_size and size against readers of the partial data on other threads.
    std::recursive_mutex partialLock;

    // The body held so far goes: a failed download's body is never read.
    void FreeBody()
    {
        std::lock_guard<std::recursive_mutex> guard(partialLock);
        if (uint8_t* smallest = static_cast<uint8_t*>(realloc(data, 2)))
            data = smallest;
        alloc_size = 2;
        size = 0;
    }

private:
    void Fail(URLConnection& connection, const std::string& message)
    {
        ErrorString(message);
        hasError = true;
        error = message;
        finished = true;
        connection.Cancel();
        // A web stream gets its end too: it reports the short archive instead of waiting.
        if (www != nullptr)
            www->FeedWebStream(true);
    }
};

void ConnectionDelegate::DidReceiveResponse(URLConnection& connection, const URLResponse& response)
{
    for (const auto& field : response.headers)
        header += ServerText(field.first) + ": " + ServerText(field.second) + "\n";
    // An error status is the download's error; its body is still read, so that a script can read
    // a service's error text (it feeds no web stream).
    if (!IsSuccessStatus(response.statusCode))
    {
        hasError = true;
        error = Format("%d %s", response.statusCode, GetHTTPStatusText(response.statusCode));
    }
    uploadFinished = true;
    if (response.expectedContentLength > 0)
    {
        // A length the download could never hold is refused before a byte of the body is read.
        const uint64_t announced = uint64_t(response.expectedContentLength);
        if (announced > gBodyLimit)
        {
            Fail(connection, Format("WWW: the answer's length (%llu bytes) is more than the %s a download holds",
                                    static_cast<unsigned long long>(announced), DescribeBytes(gBodyLimit).c_str()));
            return;
        }
        estimated_size = uint32_t(announced);
    }
}

void ConnectionDelegate::DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length)
{
    if (www == nullptr)
    {
        connection.Cancel();
        return;
    }
    if (length == 0)
        return;
    std::unique_lock<std::recursive_mutex> guard(partialLock);
    const uint64_t needed = uint64_t(size) + length;
    if (needed > gBodyLimit)
    {
        guard.unlock();
        FreeBody();
        Fail(connection, Format("WWW: the answer's body passes the %s a download holds", DescribeBytes(gBodyLimit).c_str()));
        return;
    }
    if (needed > alloc_size)
    {
        const uint64_t announced = www->GetEstimatedSize();
        uint64_t capacity = announced >= uint64_t(alloc_size) + length ? announced : uint64_t(double(alloc_size) * 1.5 + double(length));
        capacity = std::min<uint64_t>(std::max(capacity, needed), gBodyLimit);
        uint8_t* grown = static_cast<uint8_t*>(realloc(data, size_t(capacity)));
        if (grown == nullptr)
        {
            guard.unlock();
            FreeBody();
            Fail(connection, "WWW: out of memory");
            return;
        }
        data = grown;
        alloc_size = uint32_t(capacity);
    }
    memcpy(data + size, bytes, length);
    size += uint32_t(length);
    guard.unlock();
    eta = EstimateDownloadETA(size, estimated_size, startTime);
    if (!hasError)
        www->FeedWebStream(false);
    if (aborted)
        connection.Cancel();
}

void ConnectionDelegate::DidSendBodyData(URLConnection&, int64_t written, int64_t expected)
{
    uploadProgress = float(written) / float(expected);
}

void ConnectionDelegate::DidFinishLoading(URLConnection&)
{
    finished = true;
    if (www != nullptr && !hasError)
        www->FeedWebStream(true);
}

void ConnectionDelegate::DidFailWithError(URLConnection&, const std::string& description)
{
    hasError = true;
    error = ServerText(description);
    finished = true;
    // A web stream gets its end too: it reports the short archive instead of waiting.
    if (www != nullptr)
        www->FeedWebStream(true);
}

WWW* WWW::Create(const char* url, const char* postData, int postLength, const WWWHeaders& headers, bool, bool cached,
                 int cacheVersion, uint32_t crc)
{
    return new iPhoneWWW(url, postData, postLength, headers, cached, cacheVersion, crc);
}

iPhoneWWW::iPhoneWWW(const char* url, const char* postData, int postLength, const WWWHeaders& headers, bool cached,
                     int cacheVersion, uint32_t crc)
    : WWW(cached, cacheVersion, crc), m_Delegate(std::make_shared<ConnectionDelegate>())
{
    m_Delegate->www = this;
    m_URL = url != nullptr ? url : "";

    URLRequest request;
    const size_t scheme = m_URL.find("://");
    if (scheme != std::string::npos)
    {
        const size_t authority = scheme + 3;
        const size_t authorityEnd = std::min(m_URL.find_first_of("/?#", authority), m_URL.size());
        // The host follows the last "@" of the authority (as StripURLCredentials reads it): a
        // password may hold one.
        const size_t at = m_URL.rfind('@', authorityEnd - 1);
        if (at != std::string::npos && at >= authority)
        {
            const std::string credentials = m_URL.substr(authority, at - authority);
            const size_t colon = credentials.find(':');
            request.hasCredential = true;
            // Written percent-encoded in a URL (an "@" of a mail address as "%40", a ":" as "%3A"),
            // they are sent as they read.
            request.user = PercentDecoded(credentials.substr(0, colon));
            request.password = colon == std::string::npos ? std::string() : PercentDecoded(credentials.substr(colon + 1));
            m_URL.erase(authority, at + 1 - authority);
        }
    }
    request.url = m_URL;
    // Only a request without a body (-1) is a GET: an empty body is an empty POST.
    if (postLength >= 0)
    {
        request.post = true;
        if (postData != nullptr && postLength > 0)
            request.body.assign(postData, size_t(postLength));
        request.headers.emplace_back("Content-Length", Format("%d", int(request.body.size())));
    }
    // The script's headers go with every method (a signed GET carries its signature in one).
    for (const auto& header : headers)
    {
        if (StrICmp(header.first, "Content-Length") == 0)
            continue;
        if (!IsSendableURLHeader(header.first, header.second))
        {
            ErrorString(Format("WWW: the header \"%s\" is not sent: a header's name holds no colon and neither part a line break",
                               header.first.c_str()));
            continue;
        }
        request.headers.push_back(header);
    }
    // A download that cannot start ends at once with the reason (null is never a silent request).
    if (m_URL.empty())
    {
        m_Delegate->hasError = true;
        m_Delegate->error = "WWW: no URL to download (the URL is null or empty)";
        m_Delegate->finished = true;
        return;
    }
    m_Connection = URLConnection::Start(request, m_Delegate);
    if (m_Connection == nullptr)
    {
        m_Delegate->hasError = true;
        m_Delegate->error = "WWW: the download of " + m_URL + " could not start";
        m_Delegate->finished = true;
    }
}

iPhoneWWW::~iPhoneWWW()
{
    m_Delegate->www = nullptr;
    // The connection may hold the delegate a while longer (until its next event): the body goes now.
    m_Delegate->FreeBody();
}

const uint8_t* iPhoneWWW::GetData()
{
    return m_Delegate->data;
}

const uint8_t* iPhoneWWW::GetPartialData() const
{
    return m_Delegate->data;
}

int iPhoneWWW::GetSize()
{
    return int(m_Delegate->size);
}

void iPhoneWWW::LockPartialData()
{
    m_Delegate->partialLock.lock();
}

void iPhoneWWW::UnlockPartialData()
{
    m_Delegate->partialLock.unlock();
}

int iPhoneWWW::GetPartialSize() const
{
    return int(m_Delegate->size);
}

double iPhoneWWW::GetETA() const
{
    return m_Delegate->finished ? 0.0 : m_Delegate->eta;
}

void iPhoneWWW::Cancel()
{
    if (m_Delegate->finished)
        return;
    m_Delegate->aborted = true;
    if (m_Connection != nullptr)
        m_Connection->Cancel();
}

float iPhoneWWW::GetProgress() const
{
    return m_Delegate->estimated_size == 0 ? 0.0f : float(m_Delegate->size) / float(m_Delegate->estimated_size);
}

float iPhoneWWW::GetUploadProgress() const
{
    return m_Delegate->uploadFinished ? 1.0f : m_Delegate->uploadProgress;
}

const char* iPhoneWWW::GetError()
{
    if (m_Delegate->hasError)
        return m_Delegate->error.c_str();
    // A web archive that arrived whole but could not be read (its CRC, its directory...).
    return m_WebStream != nullptr && m_WebStream->HasError() ? m_WebStream->GetError().c_str() : nullptr;
}

const char* iPhoneWWW::GetUrl() const
{
    return m_URL.c_str();
}

std::string iPhoneWWW::GetResponseHeaders()
{
    return m_Delegate->header;
}

bool iPhoneWWW::IsDataReady() const
{
    return m_Delegate->finished;
}

bool iPhoneWWW::IsDownloadFinished() const
{
    return m_Delegate->finished;
}

uint32_t iPhoneWWW::GetEstimatedSize() const
{
    return m_Delegate->estimated_size != 0 ? m_Delegate->estimated_size : WWW::GetEstimatedSize();
}

uint32_t iPhoneWWW::GetCapacity() const
{
    return m_Delegate->alloc_size;
}

void SetDownloadBodyLimit(uint32_t bytes)
{
    gBodyLimit = bytes != 0 ? bytes : kDownloadBodyLimitBytes;
}
