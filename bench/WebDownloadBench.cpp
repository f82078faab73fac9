// A 100 MB text body (no NUL anywhere, as JSON or HTML) downloaded from a loopback server, once by
// the curl command-line tool into /dev/null and once through WWW and the URL-loading layer, pumped
// as a host's run loop pumps it, in the same run: time_ratio is the download's time over curl's
// own total time for the same transfer (goal: 3 at most), memory_ratio the growth of the bytes the
// system heap hands out, at their peak during the download, over the body's size (goal: 1.5 at
// most; the engine's allocators sit on that heap). Both for a body whose length
// the server announces and for one that ends when the connection closes (the receive buffer then
// grows as the bytes come). The server is a child process serving the body from memory, on the
// processors the benchmark was not given (run it under taskset). The fastest
// of the repetitions counts for time, the largest peak for memory. The process is set up as the
// player's is (the system heap keeps what was freed, so its resident size says little).
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/Misc/WWW.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <sched.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

extern char** environ;

namespace
{
const size_t kBodySize = size_t(100) << 20;
// The body repeats this line.
const char kLine[] = "{\"id\": 1234567, \"name\": \"object\", \"tags\": [\"a\", \"b\"], \"ok\": true}\n";
const size_t kLineSize = sizeof(kLine) - 1;

void SendAll(int socket, const char* bytes, size_t size)
{
    while (size > 0)
    {
        const ssize_t sent = send(socket, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return;
        bytes += sent;
        size -= size_t(sent);
    }
}

// The child: answers every request on the socket with the body, with its length announced unless
// the path is "/close" (then the body ends with the connection).
[[noreturn]] void Serve(int listener)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Off the processors the measured side was given (taskset), when there are others: the server
    // is the same for both sides and should slow neither.
    cpu_set_t measured, others;
    CPU_ZERO(&others);
    if (sched_getaffinity(0, sizeof(measured), &measured) == 0)
    {
        const long count = sysconf(_SC_NPROCESSORS_ONLN);
        for (long cpu = 0; cpu < count && cpu < CPU_SETSIZE; ++cpu)
        {
            if (!CPU_ISSET(cpu, &measured))
                CPU_SET(cpu, &others);
        }
        if (CPU_COUNT(&others) > 0)
            sched_setaffinity(0, sizeof(others), &others);
    }
    std::string body;
    body.reserve(kBodySize);
    while (body.size() + kLineSize <= kBodySize)
        body.append(kLine, kLineSize);
    body.append(kLine, kBodySize - body.size());
    for (;;)
    {
        const int client = accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos)
        {
            const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        const bool announced = request.compare(0, 11, "GET /close ") != 0;
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
        if (announced)
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        head += "\r\n";
        SendAll(client, head.data(), head.size());
        SendAll(client, body.data(), body.size());
        shutdown(client, SHUT_WR);
        while (recv(client, buffer, sizeof(buffer), 0) > 0)
        {
        }
        close(client);
    }
}

struct Server
{
    pid_t child = -1;
    int port = 0;

    Server()
    {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 4) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port = ntohs(address.sin_port);
        child = fork();
        if (child == 0)
            Serve(listener);
        close(listener);
    }
    ~Server()
    {
        if (child > 0)
        {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    std::string URL(const char* path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

size_t StatusKilobytes(const char* field);

// The server, then the process set up as the player's is (the system heap's reserve, the memory
// manager's allocators), once the reserve's first part is faulted in.
Server& GetServer()
{
    static Server server;
    static bool prepared = false;
    if (!prepared)
    {
        prepared = true;
        ReserveSystemHeap(size_t(96) << 20, size_t(48) << 20);
        GetMemoryManager().ThreadInitialize();
        size_t resident = 0;
        for (int i = 0; i < 50 && StatusKilobytes("VmRSS:") != resident; ++i)
        {
            resident = StatusKilobytes("VmRSS:");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    return server;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// curl's own total time of the transfer (it starts before its connection and ends after the last
// byte); a huge value when it failed.
double CurlSeconds(const std::string& url)
{
    int output[2];
    if (pipe(output) != 0)
        return 1e30;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string program = ILVAR_CURL_PATH;
    std::string silent = "-s", discard = "-o", null = "/dev/null", format = "-w", total = "%{time_total} %{size_download}";
    std::string target = url;
    char* argv[] = {&program[0], &silent[0], &discard[0], &null[0], &format[0], &total[0], &target[0], nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string text;
    char buffer[256];
    ssize_t got;
    while ((got = read(output[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(got));
    close(output[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1e30;
    double seconds = 0.0, bytes = 0.0;
    if (std::sscanf(text.c_str(), "%lf %lf", &seconds, &bytes) != 2 || bytes != double(kBodySize))
        return 1e30;
    return seconds;
}

size_t StatusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
    {
        if (line.compare(0, length, field) == 0)
            return size_t(std::strtoull(line.c_str() + length, nullptr, 10));
    }
    return 0;
}

bool BodyIsRight(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size != kBodySize)
        return false;
    for (size_t at = 0; at < size; at += kLineSize)
    {
        const size_t n = std::min(kLineSize, size - at);
        if (std::memcmp(bytes + at, kLine, n) != 0)
            return false;
    }
    return true;
}

struct Measured
{
    double seconds = 1e30;
    // Bytes the heap's use grew by at its peak, read after each pump.
    double peakGrowth = 0.0;
    bool right = false;
};

// Bytes the system heap hands out (in use, from the heap or mapped on their own).
double HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

Measured Download(const std::string& url)
{
    Measured measured;
    const double before = HeapBytesInUse();
    double peak = before;
    const double start = Now();
    WWW* www = WWW::Create(url.c_str(), nullptr, -1, WWW::WWWHeaders());
    // As PumpURLConnectionsUntilIdle pumps, with the heap's use read after each pump.
    while (GetRunningURLConnectionCount() > 0 && Now() - start < 120.0)
    {
        PumpURLConnections();
        peak = std::max(peak, HeapBytesInUse());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    measured.seconds = Now() - start;
    measured.peakGrowth = peak - before;
    measured.right = www->IsDone() && www->GetError() == nullptr && www->GetWebStream() == nullptr &&
                     BodyIsRight(www->GetData(), size_t(www->GetSize()));
    www->Release();
    return measured;
}

void TextDownload(benchmark::State& state, const char* path)
{
    Server& server = GetServer();
    if (server.port == 0)
    {
        state.SkipWithError("no loopback server");
        return;
    }
    const std::string url = server.URL(path);
    double curl = 1e30, ours = 1e30, peak = 0.0;
    for (auto _ : state)
    {
        curl = std::min(curl, CurlSeconds(url));
        const Measured measured = Download(url);
        if (!measured.right)
        {
            state.SkipWithError("the download's bytes are not the body");
            return;
        }
        ours = std::min(ours, measured.seconds);
        peak = std::max(peak, measured.peakGrowth);
        state.SetIterationTime(measured.seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBodySize));
    state.counters["curl_ms"] = curl * 1e3;
    state.counters["download_ms"] = ours * 1e3;
    state.counters["time_ratio"] = ours / curl;
    state.counters["peak_growth_mb"] = peak / double(1 << 20);
    state.counters["memory_ratio"] = peak / double(kBodySize);
}

void AnnouncedLength(benchmark::State& state)
{
    TextDownload(state, "/length");
}

void EndedByClose(benchmark::State& state)
{
    TextDownload(state, "/close");
}
} // namespace

BENCHMARK(AnnouncedLength)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(EndedByClose)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
