/*
 * Runs a Python HTTP or HTTPS server as a child process and reports which requests it received.
 * The constructor writes the routes into a temporary folder, starts the server and waits until it
 * prints its port, from which URL builds addresses. The query methods read the server's log file
 * afresh on each call. The destructor closes the child's input, waits for its exit and deletes the
 * folder, so the log must be read before that.
 */
#include "Tests/URLLoading/TestHTTPServer.h"

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <stdlib.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ILVAR_PYTHON3
#error "ILVAR_PYTHON3 must name the Python 3 interpreter"
#endif

extern char** environ;

namespace
{
// Applies to each wait for output and not to the whole start, since every poll begins a new
// interval.
const int kStartTimeoutMilliseconds = 20000;

std::string MakeTemporaryFolder()
{
    // mkdtemp overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ilvar-url-test-XXXXXX";
    const char* folder = mkdtemp(pattern);
    return folder != nullptr ? folder : std::string();
}

pid_t Spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t* actions)
{
    // The entries borrow the strings' memory, so the arguments must live until the spawn call
    // returns. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // posix_spawnp looks the program up in PATH and returns an error number directly, so anything
    // but 0 means that no child was started.
    if (posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), environ) != 0)
        return -1;
    return child;
}

// Blocks until the program ends and returns its exit code, or -1 if it could not be started or was
// ended by a signal.
int RunQuietly(const std::vector<std::string>& arguments)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const pid_t child = Spawn(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (child < 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct TestCertificate
{
    std::string certificate;
    std::string key;
};

const TestCertificate& Certificate()
{
    // A function-local static is initialized once, on first use, so the TLS servers of one process
    // share a certificate and plain HTTP runs never start openssl.
    static const TestCertificate made = [] {
        TestCertificate result;
        const std::string folder = MakeTemporaryFolder();
        result.certificate = folder + "/cert.pem";
        result.key = folder + "/key.pem";
        // Clients that check a numeric host compare it with the IP entries of the alternative
        // names, so the common name alone would not be enough.
        RunQuietly({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", result.key, "-out", result.certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"});
        return result;
    }();
    return made;
}
} // namespace

// Header names are case-insensitive in HTTP. If a name occurs more than once, the first value
// wins.
std::string ReceivedRequest::Header(const std::string& name) const
{
    for (const auto& header : headers)
    {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return header.second;
    }
    return std::string();
}

// Tells a missing header from one with an empty value, for which Header returns the same empty
// string.
bool ReceivedRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
    {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    }
    return false;
}

const std::string& TestHTTPServer::CertificateFile()
{
    return Certificate().certificate;
}

TestHTTPServer::TestHTTPServer(const nlohmann::json& routes, bool tls, const std::string& bind)
    : m_Scheme(tls ? "https" : "http"), m_Bind(bind)
{
    m_Folder = MakeTemporaryFolder();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the server starts.
    std::ofstream(m_Folder + "/routes.json") << routes.dump();
    std::vector<std::string> arguments = {ILVAR_PYTHON3, ILVAR_URL_TEST_SERVER, m_Folder + "/routes.json",
                                          m_Folder + "/log.jsonl", "--bind", bind};
    if (tls)
    {
        arguments.insert(arguments.end(), {"--cert", Certificate().certificate, "--key", Certificate().key});
    }
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // The child must not keep the write end of its own input, or it would not see end of file when
    // the destructor closes the parent's copy.
    posix_spawn_file_actions_addclose(&actions, input[1]);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    m_Child = Spawn(arguments, &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // With the parent's write end closed, a child that exits early makes read return 0 at once
    // instead of leaving the loop to wait for the timeout.
    close(output[1]);
    m_Input = input[1];

    std::string line;
    pollfd wait = {output[0], POLLIN, 0};
    // The port line may arrive in pieces, so text is gathered until a newline. A failed spawn, a
    // timeout, a read error or end of file also ends the loop.
    while (m_Child > 0 && line.find('\n') == std::string::npos && poll(&wait, 1, kStartTimeoutMilliseconds) > 0)
    {
        char buffer[64];
        const ssize_t got = read(output[0], buffer, sizeof(buffer));
        if (got <= 0)
            break;
        line.append(buffer, size_t(got));
    }
    close(output[0]);
    // Conversion stops at the newline; with no output at all the port is 0.
    m_Port = atoi(line.c_str());
}

TestHTTPServer::~TestHTTPServer()
{
    // Closing gives the server end of file on its input. This has to come before waitpid, which
    // blocks until the child exits.
    if (m_Input >= 0)
        close(m_Input);
    if (m_Child > 0)
    {
        int status = 0;
        waitpid(m_Child, &status, 0);
    }
    RunQuietly({"rm", "-rf", m_Folder});
}

std::string TestHTTPServer::URL(const std::string& path) const
{
    return m_Scheme + "://" + m_Bind + ":" + std::to_string(m_Port) + path;
}

std::vector<nlohmann::json> TestHTTPServer::LogLines() const
{
    std::vector<nlohmann::json> lines;
    std::ifstream log(m_Folder + "/log.jsonl");
    std::string line;
    while (std::getline(log, line))
    {
        // With exceptions turned off, a malformed line, such as one only half written, becomes a
        // discarded value that the callers filter out with is_object.
        if (!line.empty())
            lines.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return lines;
}

std::vector<ReceivedRequest> TestHTTPServer::Requests() const
{
    std::vector<ReceivedRequest> requests;
    for (const nlohmann::json& entry : LogLines())
    {
        // The log also holds other entries, such as the closed events read below; only those with
        // a method are requests.
        if (!entry.is_object() || !entry.contains("method"))
            continue;
        ReceivedRequest request;
        request.method = entry["method"];
        request.path = entry["path"];
        request.body = entry["body"];
        for (const auto& header : entry["headers"])
            request.headers.emplace_back(header[0], header[1]);
        requests.push_back(request);
    }
    return requests;
}

std::vector<double> TestHTTPServer::ClosedAfterSeconds(const std::string& path) const
{
    std::vector<double> seconds;
    for (const nlohmann::json& entry : LogLines())
    {
        // The type check must come first because value throws on anything but an object. The
        // defaults let entries without an event or path fail the comparison quietly.
        if (entry.is_object() && entry.value("event", "") == "closed" && entry.value("path", "") == path)
            seconds.push_back(entry["seconds"]);
    }
    return seconds;
}
