#pragma once
// The scripted loopback server of url_test_server.py in a child process: routes given as JSON, the
// requests it received read back from its log. A certificate for 127.0.0.1, made by openssl at test
// time, serves HTTPS and is the CA file that trusts it.

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

struct ReceivedRequest
{
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The value of the first header of that name (any case), or empty.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class TestHTTPServer
{
public:
    // tls: serve HTTPS with the test certificate. bind: a loopback address.
    explicit TestHTTPServer(const nlohmann::json& routes, bool tls = false, const std::string& bind = "127.0.0.1");
    ~TestHTTPServer();
    TestHTTPServer(const TestHTTPServer&) = delete;
    TestHTTPServer& operator=(const TestHTTPServer&) = delete;

    bool IsRunning() const { return m_Port > 0; }
    int Port() const { return m_Port; }
    // "http://127.0.0.1:port" followed by the path.
    std::string URL(const std::string& path) const;
    std::vector<ReceivedRequest> Requests() const;
    // The server's "closed" events for stalled routes: the seconds each client took to go away.
    std::vector<double> ClosedAfterSeconds(const std::string& path) const;

    // The test certificate's PEM file (made once per process).
    static const std::string& CertificateFile();

private:
    std::vector<nlohmann::json> LogLines() const;

    std::string m_Folder;
    std::string m_Scheme;
    std::string m_Bind;
    pid_t m_Child = -1;
    int m_Input = -1;
    int m_Port = 0;
};
