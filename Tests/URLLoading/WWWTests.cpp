// Downloads through WWW and the URL-loading layer against the scripted loopback server: what the
// server receives, what the download reports while and after the bytes arrive, credentials,
// redirects, certificates, cancelling and releasing.

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Misc/iPhoneWWW.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/Common/TurkishCharacterTypes.h"
#include "Tests/Common/WaitFor.h"
#include "Tests/FrameServices/FrameServicesTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <utility>

using nlohmann::json;

namespace
{
const double kTimeoutSeconds = 20.0;

// Pumps the layer until the condition holds; false after the time-out.
bool PumpUntil(const std::function<bool()>& condition, double seconds = kTimeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        PumpURLConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct Download
{
    explicit Download(const std::string& url, const char* body = nullptr, int length = -1, const WWW::WWWHeaders& headers = {})
        : www(WWW::Create(url.c_str(), body, length, headers))
    {
    }
    ~Download()
    {
        if (www != nullptr)
            www->Release();
    }
    bool Finish(double t = kTimeoutSeconds) { return PumpUntil([this] { return www->IsDone(); }, t); }
    std::string Bytes() { return std::string(reinterpret_cast<const char*>(www->GetData()), size_t(www->GetSize())); }
    std::string Error() { return www->GetError() != nullptr ? www->GetError() : "<none>"; }
    uint32_t Capacity() { return static_cast<iPhoneWWW*>(www)->GetCapacity(); }

    WWW* www;
};

class WWWTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetURLLoadingCAFile(std::string());
        EXPECT_TRUE(PumpURLConnectionsUntilIdle(kTimeoutSeconds));
    }
};

std::vector<std::string> HeaderNames(const ReceivedRequest& request)
{
    std::vector<std::string> names;
    for (const auto& header : request.headers)
        names.push_back(header.first);
    return names;
}

TEST_F(WWWTest, APostCarriesItsLengthAndTheHeadersInNameOrder)
{
    TestHTTPServer server(json{{"/post", {{"body", "thanks"}}}});
    ASSERT_TRUE(server.IsRunning());
    const std::string body("a=1&b=\0two", 10);
    LogRecorder log;
    // A header that would add lines of its own to the request is not sent.
    Download download(server.URL("/post"), body.data(), int(body.size()),
                      {{"X-Zeta", "last"}, {"Content-Type", "text/plain"}, {"X-Alpha", "first"}, {"X-Split", "a\r\nInjected: 1"}});
    EXPECT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(download.www->GetUploadProgress(), 0.0f);
    ASSERT_TRUE(download.Finish());
    EXPECT_EQ(download.Error(), "<none>");
    EXPECT_EQ(download.Bytes(), "thanks");
    EXPECT_EQ(download.www->GetUploadProgress(), 1.0f);
    EXPECT_EQ(download.www->GetProgress(), 1.0f);
    EXPECT_EQ(download.www->GetETA(), 0.0);

    const std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[0].Header("Content-Length"), "10");
    std::vector<std::string> ours;
    for (const std::string& name : HeaderNames(requests[0]))
    {
        if (name == "Content-Length" || name.compare(0, 2, "X-") == 0 || name == "Content-Type")
            ours.push_back(name);
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"Content-Length", "Content-Type", "X-Alpha", "X-Zeta"}));
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/plain");
    EXPECT_FALSE(requests[0].HasHeader("Injected"));
}

TEST_F(WWWTest, OnlyARequestWithoutABodyIsAGetAndEveryMethodSendsTheHeaders)
{
    TestHTTPServer server(json{{"/get", {{"body", "plain"}, {"headers", {{"X-Reply", "yes"}}}}}});
    ASSERT_TRUE(server.IsRunning());
    const WWW::WWWHeaders headers = {{"X-Signature", "1"}};
    {
        Download none(server.URL("/get"), nullptr, -1, headers);
        Download empty(server.URL("/get"), "ignored", 0, headers);
        ASSERT_TRUE(none.Finish());
        ASSERT_TRUE(empty.Finish());
        EXPECT_EQ(none.Bytes(), "plain");
        EXPECT_NE(none.www->GetResponseHeaders().find("X-Reply: yes\n"), std::string::npos);
    }
    // The two run at once: the server may have received either first.
    std::vector<ReceivedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    if (requests[0].method != "GET")
        std::swap(requests[0], requests[1]);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
    EXPECT_EQ(requests[1].method, "POST") << "an empty body is an empty POST";
    EXPECT_EQ(requests[1].Header("Content-Length"), "0");
    for (const ReceivedRequest& request : requests)
        EXPECT_EQ(request.Header("X-Signature"), "1") << request.method;
}

TEST_F(WWWTest, AnErrorStatusEndsTheDownloadWithItsCodeAndTextAndKeepsTheBody)
{
    const struct
    {
        int status;
        const char* error;
    } cases[] = {
        {404, "404 not found"},
        {500, "500 internal server error"},
        {418, "418 client error"},
    };
    for (const auto& c : cases)
    {
        TestHTTPServer server(json{{"/x", {{"status", c.status}, {"body", "{\"error\": \"the service's own text\"}"}}}});
        ASSERT_TRUE(server.IsRunning());
        Download download(server.URL("/x"));
        ASSERT_TRUE(download.Finish()) << c.status;
        EXPECT_EQ(download.Error(), c.error);
        EXPECT_TRUE(download.www->IsDataReady());
        EXPECT_EQ(download.Bytes(), "{\"error\": \"the service's own text\"}") << "the body a script reads: " << c.status;
        EXPECT_NE(download.www->GetData(), nullptr);
        EXPECT_EQ(GetRunningURLConnectionCount(), 0);
    }
}

TEST_F(WWWTest, ADownloadWithoutAURLEndsAtOnceWithAnError)
{
    for (const char* url : {static_cast<const char*>(nullptr), ""})
    {
        WWW* www = WWW::Create(url, nullptr, -1, {});
        EXPECT_TRUE(www->IsDone());
        ASSERT_NE(www->GetError(), nullptr);
        EXPECT_NE(std::string(www->GetError()).find("no URL"), std::string::npos) << www->GetError();
        www->Cancel();
        www->Release();
    }
}

TEST_F(WWWTest, AHeaderLineTooLongToReadIsNamedAsSuch)
{
    TestHTTPServer server(json{{"/big", {{"headers", {{"X-Big", std::string(110000, 'a')}}}, {"body", "x"}}}});
    ASSERT_TRUE(server.IsRunning());
    Download download(server.URL("/big"));
    ASSERT_TRUE(download.Finish());
    EXPECT_NE(download.Error().find("header line longer than"), std::string::npos) << download.Error();
}

TEST_F(WWWTest, WithoutAnAnnouncedLengthProgressStaysZeroAndTheEstimateInfiniteUntilBytesArrive)
{
    TestHTTPServer server(json{{"/chunked", {{"chunked", true}, {"body_size", 3000}, {"chunk", 1000}, {"delay", 0.2}}},
                               {"/known", {{"body_size", 3000}, {"chunk", 1000}, {"delay", 0.2}}}});
    ASSERT_TRUE(server.IsRunning());

    Download chunked(server.URL("/chunked"));
    EXPECT_TRUE(std::isinf(chunked.www->GetETA()));
    EXPECT_EQ(chunked.www->GetProgress(), 0.0f);
    ASSERT_TRUE(PumpUntil([&] { return chunked.www->GetSize() > 0; }));
    EXPECT_EQ(chunked.www->GetProgress(), 0.0f);
    EXPECT_EQ(chunked.www->GetEstimatedSize(), 0u);
    EXPECT_EQ(chunked.www->GetETA(), 0.0);
    ASSERT_TRUE(chunked.Finish());
    EXPECT_EQ(chunked.www->GetSize(), 3000);
    EXPECT_EQ(chunked.www->GetProgress(), 0.0f);

    Download known(server.URL("/known"));
    ASSERT_TRUE(PumpUntil([&] { return known.www->GetSize() > 0; }));
    if (!known.www->IsDone())
    {
        EXPECT_GT(known.www->GetProgress(), 0.0f);
        EXPECT_LT(known.www->GetProgress(), 1.0f);
        EXPECT_GT(known.www->GetETA(), 0.0);
    }
    ASSERT_TRUE(known.Finish());
    EXPECT_EQ(known.www->GetProgress(), 1.0f);
}

TEST_F(WWWTest, TheReceiveBufferGrowsToTheAnnouncedLengthElseByHalfPlusTheChunk)
{
    TestHTTPServer server(json{{"/known", {{"body_size", 3000}, {"chunk", 1000}, {"delay", 0.3}}},
                               {"/unknown", {{"chunked", true}, {"body_size", 3000}, {"chunk", 1000}, {"delay", 0.3}}}});
    ASSERT_TRUE(server.IsRunning());
    Download known(server.URL("/known"));
    Download unknown(server.URL("/unknown"));
    ASSERT_TRUE(PumpUntil([&] { return known.www->GetSize() > 0 && unknown.www->GetSize() > 0; }));
    EXPECT_EQ(known.www->GetSize(), 1000);
    EXPECT_EQ(known.Capacity(), 3000u);
    EXPECT_EQ(unknown.www->GetSize(), 1000);
    EXPECT_EQ(unknown.Capacity(), 2u * 3 / 2 + 1000);
    ASSERT_TRUE(PumpUntil([&] { return unknown.www->GetSize() > 1000; }));
    EXPECT_EQ(unknown.Capacity(), uint32_t(1003 * 1.5 + 1000));
    ASSERT_TRUE(known.Finish());
    ASSERT_TRUE(unknown.Finish());
    EXPECT_EQ(known.Capacity(), 3000u);
    EXPECT_EQ(known.Bytes(), std::string(3000, 'x'));
    EXPECT_EQ(unknown.Bytes(), std::string(3000, 'x'));
}

// A body the download cannot hold fails it: an announced length past the limit at the header, before
// a byte is read; a body that passes the limit (no length, or chunks without end) as it does, the
// body held so far freed and the server left at once. A body of the limit exactly arrives whole.
TEST_F(WWWTest, ABodyPastTheLimitOfWhatADownloadHoldsFailsIt)
{
    const uint32_t limit = 1024 * 1024;
    const std::string filler(4096, 'x');
    const std::string endlessChunks = "1000\r\n" + filler + "\r\n";
    const struct
    {
        const char* name;
        json route;
        uint32_t limit; // 0: the engine's own
        const char* error; // null: none
    } cases[] = {
        {"an announced 2^62", {{"length", false}, {"headers", {{"Content-Length", "4611686018427387904"}}}, {"stall_after", 0}, {"body_size", 10}},
         limit, "WWW: the answer's length (4611686018427387904 bytes) is more than the 1 MB a download holds"},
        {"an announced 3 GB", {{"length", false}, {"headers", {{"Content-Length", "3000000000"}}}, {"stall_after", 0}, {"body_size", 10}}, 0,
         "WWW: the answer's length (3000000000 bytes) is more than the 1 GB a download holds"},
        {"one byte past the limit", {{"body_size", limit + 1}, {"stall_after", 0}}, limit, "WWW: the answer's length (1048577 bytes) is more than the 1 MB a download holds"},
        {"no length and no end", {{"raw", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"}, {"raw_repeat", filler}}, limit,
         "WWW: the answer's body passes the 1 MB a download holds"},
        {"chunks without end", {{"raw", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"}, {"raw_repeat", endlessChunks}}, limit,
         "WWW: the answer's body passes the 1 MB a download holds"},
        {"the limit exactly", {{"body_size", limit}}, limit, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetDownloadBodyLimit(c.limit);
        TestHTTPServer server(json{{"/r", c.route}});
        ASSERT_TRUE(server.IsRunning());
        LogRecorder log;
        Download download(server.URL("/r"));
        ASSERT_TRUE(download.Finish(10.0));
        if (c.error == nullptr)
        {
            EXPECT_EQ(download.Error(), "<none>");
            EXPECT_EQ(download.www->GetSize(), int(limit));
            continue;
        }
        EXPECT_EQ(download.Error(), c.error);
        EXPECT_EQ(log.Count(c.error), 1);
        EXPECT_EQ(download.www->GetSize(), 0);
        EXPECT_LE(download.Capacity(), 2u);
        EXPECT_EQ(GetRunningURLConnectionCount(), 0);
        // The server sees the client go within moments, not at its 20 s.
        EXPECT_TRUE(PumpUntil([&] { return !server.ClosedAfterSeconds("/r").empty(); }, 10.0));
    }
    SetDownloadBodyLimit(0);
}

// While the main thread does not pump (a long load), a fast answer waits in the server's socket, not
// in memory: the first pump after the stall finds at most the layer's bound (32 MB) queued.
TEST_F(WWWTest, AHeldUpMainThreadFindsNoMoreThanTheQueuesBoundWaiting)
{
    const std::string filler(65536, 'x');
    TestHTTPServer server(json{{"/r", {{"raw", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"}, {"raw_repeat", filler}}}});
    ASSERT_TRUE(server.IsRunning());
    Download download(server.URL("/r"));
    ASSERT_TRUE(PumpUntil([&] { return download.www->GetSize() > 0; }));
    // What the pumps so far handed on (on a busy machine, megabytes) is not part of the queue.
    const int handedOn = download.www->GetSize();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    PumpURLConnections();
    EXPECT_GT(download.www->GetSize() - handedOn, 1 << 20);
    EXPECT_LE(download.www->GetSize() - handedOn, (32 << 20) + (1 << 20));
    // Pumped again, it goes on.
    const int before = download.www->GetSize();
    EXPECT_TRUE(PumpUntil([&] { return download.www->GetSize() > before + (8 << 20); }));
    download.www->Cancel();
}

// A connection that closes before the announced length has arrived ends the download with the
// transport's error, also when the length is past what the transport itself reads (2^63 and more).
TEST_F(WWWTest, ATransferEndingBeforeItsAnnouncedLengthFails)
{
    const struct
    {
        const char* length;
        const char* error; // null: any error
    } cases[] = {
        {"9223372036854775808", "Transferred a partial file"},
        {"99999999999999999999999", "Transferred a partial file"},
        {"6000", nullptr},
    };
    for (const auto& c : cases)
    {
        TestHTTPServer server(json{{"/cut", {{"length", false}, {"headers", {{"Content-Length", c.length}}}, {"body_size", 5000}}},
                                   {"/whole", {{"length", false}, {"headers", {{"Content-Length", "5000"}}}, {"body_size", 5000}}}});
        ASSERT_TRUE(server.IsRunning());
        Download cut(server.URL("/cut"));
        ASSERT_TRUE(cut.Finish()) << c.length;
        if (c.error != nullptr)
            EXPECT_EQ(cut.Error(), c.error) << c.length;
        else
            EXPECT_NE(cut.Error(), "<none>") << c.length;
        // Exactly the announced length, then the close: a success.
        Download whole(server.URL("/whole"));
        ASSERT_TRUE(whole.Finish());
        EXPECT_EQ(whole.Error(), "<none>");
        EXPECT_EQ(whole.www->GetSize(), 5000);
    }
}

// Hostile answers end the download with an error that names them, in well under the time-out: trailer
// fields after a chunked body without end (the transport keeps each one), a header the server never
// ends, a transfer coding nobody asked for (100 MB packed into 100 KB), a redirect to a local file. A
// body followed by a few trailer fields, and a chunked body, still arrive whole.
TEST_F(WWWTest, HostileAnswersEndTheDownloadWithAnError)
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string tooManyTrailers = "more header lines and trailer fields than the 1 MB";
    const struct
    {
        const char* name;
        json route;
        const char* error; // null: none
        const char* body;
    } cases[] = {
        {"endless trailer fields", {{"raw", chunked + "0\r\n"}, {"raw_repeat", "X-Trailer: b\r\n"}}, tooManyTrailers.c_str(), ""},
        {"endless trailer fields after a body", {{"raw", chunked + "5\r\nhello\r\n0\r\n"}, {"raw_repeat", "X-Trailer: b\r\n"}},
         tooManyTrailers.c_str(), "hello"},
        {"a few trailer fields", {{"raw", chunked + "5\r\nhello\r\n0\r\nX-One: 1\r\nX-Two: 2\r\n\r\n"}}, nullptr, "hello"},
        {"chunked named twice", {{"raw", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, Chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}}, nullptr,
         "hello"},
        {"a header cut off", {{"raw", "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n"}}, "before the end of its answer's header", ""},
        {"a status line alone", {{"raw", "HTTP/1.1 200 OK\r\n"}}, "before the end of its answer's header", ""},
        {"an unasked transfer coding", {{"raw", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"}, {"raw_gzip_zeros", 100 << 20}},
         "transfer coding that was not asked for: gzip", ""},
        {"redirect to a local file", {{"redirect", "file:///etc/passwd"}}, "Protocol \"file\" not supported", ""},
    };
    for (const auto& c : cases)
    {
        TestHTTPServer server(json{{"/r", c.route}});
        ASSERT_TRUE(server.IsRunning());
        Download download(server.URL("/r"));
        ASSERT_TRUE(download.Finish(5.0)) << c.name;
        if (c.error == nullptr)
            EXPECT_EQ(download.Error(), "<none>") << c.name;
        else
            EXPECT_NE(download.Error().find(c.error), std::string::npos) << c.name << ": " << download.Error();
        EXPECT_EQ(download.Bytes(), c.body) << c.name;
        EXPECT_EQ(download.www->GetResponseHeaders().find("X-"), std::string::npos) << c.name;
    }
}

// An answer of twenty thousand header fields (near the 300 KB the library reads of one answer's
// header) arrives whole, each field once, a name repeated in another case joined into its first
// field; the fields were matched against each other one by one, a second of the transfer thread's
// time (every download's) for each such answer.
TEST_F(WWWTest, AnAnswerOfManyHeaderFieldsKeepsEachOnce)
{
    const int kFields = 20000;
    std::string answer = "HTTP/1.1 200 OK\r\nSet-Cookie: a\r\n";
    for (int i = 0; i < kFields; ++i)
        answer += "X-" + std::to_string(i) + ": v\r\n";
    answer += "set-cookie: b\r\nX-7: w\r\nContent-Length: 2\r\n\r\nok";
    TestHTTPServer server(json{{"/r", {{"raw", answer}}}});
    ASSERT_TRUE(server.IsRunning());
    Download download(server.URL("/r"));
    ASSERT_TRUE(download.Finish());
    EXPECT_EQ(download.Error(), "<none>");
    EXPECT_EQ(download.Bytes(), "ok");
    const std::string headers = download.www->GetResponseHeaders();
    int fields = 0;
    for (size_t at = headers.find("\nX-"); at != std::string::npos; at = headers.find("\nX-", at + 1))
        ++fields;
    EXPECT_EQ(fields, kFields);
    EXPECT_EQ(headers.rfind("Set-Cookie: a, b\nX-0: v\n", 0), 0u) << headers.substr(0, 100);
    EXPECT_NE(headers.find("\nX-7: v, w\n"), std::string::npos);
    EXPECT_NE(headers.find("\nContent-Length: 2\n"), std::string::npos);
}

// Header names are matched the same on a Turkish system, whose C library keeps "I" from lowering to
// "i": an unasked coding under an upper-case name is still refused, a chunked body still arrives.
TEST_F(WWWTest, TransferCodingsAreReadUnderTurkishCharacterTypes)
{
    TurkishCharacterTypes turkish;
    if (!turkish.Active())
        GTEST_SKIP() << "no tr_TR.UTF-8 locale and none can be compiled";
    const struct
    {
        const char* name;
        json route;
        const char* error; // null: none
        const char* body;
    } cases[] = {
        {"an unasked coding", {{"raw", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: gzip\r\n\r\n"}, {"raw_gzip_zeros", 1 << 20}},
         "transfer coding that was not asked for: gzip", ""},
        {"chunked", {{"raw", "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}}, nullptr, "hello"},
    };
    for (const auto& c : cases)
    {
        TestHTTPServer server(json{{"/r", c.route}});
        ASSERT_TRUE(server.IsRunning());
        Download download(server.URL("/r"));
        ASSERT_TRUE(download.Finish(5.0)) << c.name;
        if (c.error == nullptr)
            EXPECT_EQ(download.Error(), "<none>") << c.name;
        else
            EXPECT_NE(download.Error().find(c.error), std::string::npos) << c.name << ": " << download.Error();
        // Compared whole, reported by size: an unpacked body is a megabyte of zeros.
        EXPECT_TRUE(download.Bytes() == c.body) << c.name << ": " << download.Bytes().size() << " bytes";
    }
}

TEST_F(WWWTest, CredentialsLeaveTheURLAndAnswerTheChallenge)
{
    TestHTTPServer server(json{{"/secret", {{"auth", "ann:s3cret"}, {"body", "inside"}}}, {"/a@b", {{"body", "at"}}},
                               {"/at-secret", {{"auth", "ann:p@ss"}, {"body", "inside too"}}},
                               {"/mail-secret", {{"auth", "ann@example.com:p:ss%"}, {"body", "inside mail"}}}});
    ASSERT_TRUE(server.IsRunning());
    const std::string host = "127.0.0.1:" + std::to_string(server.Port());

    Download right("http://ann:s3cret@" + host + "/secret");
    EXPECT_EQ(std::string(right.www->GetUrl()), "http://" + host + "/secret");
    ASSERT_TRUE(right.Finish());
    EXPECT_EQ(right.Error(), "<none>");
    EXPECT_EQ(right.Bytes(), "inside");

    // The host follows the last "@" before the path: a password may hold one.
    Download at("http://ann:p@ss@" + host + "/at-secret");
    EXPECT_EQ(std::string(at.www->GetUrl()), "http://" + host + "/at-secret");
    ASSERT_TRUE(at.Finish());
    EXPECT_EQ(at.Error(), "<none>");
    EXPECT_EQ(at.Bytes(), "inside too");

    // Written percent-encoded, as a URL writes an "@" or a ":" of them; a "%" of no two digits stays.
    Download encoded("http://ann%40example.com:p%3ass%@" + host + "/mail-secret");
    EXPECT_EQ(std::string(encoded.www->GetUrl()), "http://" + host + "/mail-secret");
    ASSERT_TRUE(encoded.Finish());
    EXPECT_EQ(encoded.Error(), "<none>");
    EXPECT_EQ(encoded.Bytes(), "inside mail");

    Download wrong("http://ann:guess@" + host + "/secret");
    ASSERT_TRUE(wrong.Finish());
    EXPECT_EQ(wrong.Error(), "401 unauthorized");

    Download none("http://" + host + "/secret");
    ASSERT_TRUE(none.Finish());
    EXPECT_EQ(none.Error(), "401 unauthorized");

    // An "@" after the host is part of the path or query.
    const std::string atInPath = "http://" + host + "/a@b?c=d@e";
    Download path(atInPath);
    EXPECT_EQ(std::string(path.www->GetUrl()), atInPath);
    ASSERT_TRUE(path.Finish());
    EXPECT_EQ(path.Bytes(), "at");

    int answered = 0;
    for (const ReceivedRequest& request : server.Requests())
    {
        if (request.path == "/a@b?c=d@e")
        {
            EXPECT_FALSE(request.HasHeader("Authorization"));
        }
        if (request.Header("Authorization") == "Basic YW5uOnMzY3JldA==")
            ++answered;
    }
    EXPECT_EQ(answered, 1);
}

TEST_F(WWWTest, CredentialsAreNotSentToTheHostOfARedirect)
{
    TestHTTPServer elsewhere(json{{"/landing", {{"body", "landed"}}}}, false, "127.0.0.2");
    ASSERT_TRUE(elsewhere.IsRunning());
    TestHTTPServer first(json{{"/go", {{"auth", "ann:s3cret"}, {"redirect", elsewhere.URL("/landing")}}}});
    ASSERT_TRUE(first.IsRunning());
    Download download("http://ann:s3cret@127.0.0.1:" + std::to_string(first.Port()) + "/go");
    ASSERT_TRUE(download.Finish());
    EXPECT_EQ(download.Error(), "<none>");
    EXPECT_EQ(download.Bytes(), "landed");
    const std::vector<ReceivedRequest> landed = elsewhere.Requests();
    ASSERT_EQ(landed.size(), 1u);
    EXPECT_FALSE(landed[0].HasHeader("Authorization"));
}

TEST_F(WWWTest, AnUntrustedCertificateFailsUntilTheTestCAIsTrusted)
{
    TestHTTPServer server(json{{"/tls", {{"body", "private"}}}}, true);
    ASSERT_TRUE(server.IsRunning());
    {
        Download untrusted(server.URL("/tls"));
        ASSERT_TRUE(untrusted.Finish());
        EXPECT_NE(untrusted.www->GetError(), nullptr);
        EXPECT_NE(untrusted.Error(), "");
        EXPECT_EQ(untrusted.www->GetSize(), 0);
    }
    SetURLLoadingCAFile(TestHTTPServer::CertificateFile());
    Download trusted(server.URL("/tls"));
    ASSERT_TRUE(trusted.Finish());
    EXPECT_EQ(trusted.Error(), "<none>");
    EXPECT_EQ(trusted.Bytes(), "private");
}

TEST_F(WWWTest, AFailedConnectionReportsThePlatformsText)
{
    // A port nothing listens on: the server's own, once it is gone.
    int port = 0;
    {
        TestHTTPServer server(json::object());
        ASSERT_TRUE(server.IsRunning());
        port = server.Port();
    }
    Download download("http://127.0.0.1:" + std::to_string(port) + "/none");
    ASSERT_TRUE(download.Finish());
    EXPECT_NE(download.www->GetError(), nullptr);
    EXPECT_EQ(download.www->GetSize(), 0);
}

TEST_F(WWWTest, CancelClosesAStalledTransferAtOnceAndTheDownloadNeverFinishes)
{
    TestHTTPServer server(json{{"/stall", {{"body_size", 100000}, {"chunk", 1000}, {"stall_after", 1000}}}, {"/small", {{"body", "done"}}}});
    ASSERT_TRUE(server.IsRunning());
    Download stalled(server.URL("/stall"));
    ASSERT_TRUE(PumpUntil([&] { return stalled.www->GetSize() == 1000; }));
    stalled.www->Cancel();
    EXPECT_EQ(GetRunningURLConnectionCount(), 0);
    ASSERT_TRUE(WaitFor([&] { return !server.ClosedAfterSeconds("/stall").empty(); }, kTimeoutSeconds));
    EXPECT_LT(server.ClosedAfterSeconds("/stall")[0], 10.0);
    PumpURLConnections();
    EXPECT_FALSE(stalled.www->IsDone());
    EXPECT_EQ(stalled.www->GetError(), nullptr);
    EXPECT_EQ(stalled.Bytes(), std::string(1000, 'x'));

    // A finished download stays as it was.
    Download finished(server.URL("/small"));
    ASSERT_TRUE(finished.Finish());
    finished.www->Cancel();
    EXPECT_TRUE(finished.www->IsDone());
    EXPECT_EQ(finished.Error(), "<none>");
    EXPECT_EQ(finished.Bytes(), "done");
}

// A download given up on while its host name is looked up (a name server that never answers) holds
// nothing: a later download of the same process arrives at once, and the process ends while another
// look-up still waits. The transfer thread used to wait for the look-up, up to the resolver's
// time-out (here 30 s), with every other download, and the exit, behind it.
TEST_F(WWWTest, ALookUpGivenUpOnHoldsNeitherTheOtherDownloadsNorTheExit)
{
    TestHTTPServer server(json{{"/a", {{"body", "payload"}}}});
    ASSERT_TRUE(server.IsRunning());
    BackgroundRun child(std::string(ILVAR_URL_DEAD_NAME_CHILD) + " " + server.URL("/a"));
    const std::string later = child.WaitForLine("LATER ", 25.0);
    if (later.rfind("LATER SKIP ", 0) == 0)
        GTEST_SKIP() << later;
    EXPECT_EQ(later, "LATER finished payload");
    EXPECT_NE(child.WaitForLine("EXITING", 5.0), "");
    // Well inside the look-up's 30 s.
    EXPECT_EQ(child.Finish(15.0).status, 0);
}

TEST_F(WWWTest, AReleasedDownloadsNextEventCancelsItsConnection)
{
    TestHTTPServer server(json{{"/slow", {{"body_size", 40000}, {"chunk", 1000}, {"delay", 0.1}}}});
    ASSERT_TRUE(server.IsRunning());
    WWW* www = WWW::Create(server.URL("/slow").c_str(), nullptr, -1, {});
    ASSERT_TRUE(PumpUntil([&] { return www->GetSize() > 0; }));
    www->Release();
    EXPECT_EQ(GetRunningURLConnectionCount(), 1);
    EXPECT_TRUE(PumpURLConnectionsUntilIdle(kTimeoutSeconds));
    EXPECT_TRUE(WaitFor([&] { return !server.ClosedAfterSeconds("/slow").empty(); }, kTimeoutSeconds));
}

// ---- Waiting for a download in the frame ----

int gDoneCalls = 0;
int gCleanups = 0;

void CountDone(Object*, void*)
{
    ++gDoneCalls;
}

void CountCleanup(void*)
{
    ++gCleanups;
}

TEST_F(WWWTest, CallWhenDoneCallsOnceInALaterFrameThenCleansUp)
{
    using namespace frameservicestest;
    FrameLoopHarness loop;
    GameObject* owner = MakeGameObject("owner");
    TestHTTPServer server(json{{"/a", {{"body", "payload"}}}});
    ASSERT_TRUE(server.IsRunning());
    gDoneCalls = gCleanups = 0;
    Download download(server.URL("/a"));
    download.www->CallWhenDone(owner, &CountDone, nullptr, &CountCleanup);
    EXPECT_EQ(download.www->GetReferenceCount(), 2);
    ASSERT_TRUE(PumpUntil([&] {
        loop.RunFrame(0.02);
        return gCleanups > 0;
    }));
    EXPECT_EQ(gDoneCalls, 1);
    EXPECT_EQ(gCleanups, 1);
    EXPECT_EQ(download.www->GetReferenceCount(), 1);
    for (int i = 0; i < 3; ++i)
        loop.RunFrame(0.02);
    EXPECT_EQ(gDoneCalls, 1);

    // The owner's destruction before the end cleans up without a call.
    TestHTTPServer slow(json{{"/s", {{"body_size", 2000}, {"chunk", 1000}, {"delay", 0.5}}}});
    Download pending(slow.URL("/s"));
    pending.www->CallWhenDone(owner, &CountDone, nullptr, &CountCleanup);
    loop.RunFrame(0.02);
    DestroyObjectChecked(owner);
    loop.RunFrame(0.02);
    EXPECT_EQ(gCleanups, 2);
    EXPECT_EQ(gDoneCalls, 1);
    EXPECT_EQ(pending.www->GetReferenceCount(), 1);
    ASSERT_TRUE(pending.Finish());
}

TEST(HTTPStatusTexts, KnownCodesHaveTheirOwnTextOthersTheirClasss)
{
    const struct
    {
        int code;
        const char* text;
    } cases[] = {{200, "no error"}, {301, "moved permanently"}, {401, "unauthorized"}, {404, "not found"},
                 {503, "service unavailable"}, {299, "success"}, {399, "redirected"}, {499, "client error"},
                 {599, "server error"}, {199, "informational"}};
    for (const auto& c : cases)
        EXPECT_STREQ(GetHTTPStatusText(c.code), c.text) << c.code;
}
} // namespace
