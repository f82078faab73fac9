#pragma once
// A name server of a child's own for the network suites: the child's resolver asks only it, through
// a resolver configuration bound over /etc/resolv.conf in a mount namespace of the child's. It
// answers the address queries for names beginning "slow" with 127.0.0.1 after a delay, and never
// answers any other query (one look-up then fails after the configuration's time-out, 2 seconds
// unless the caller gives another).
// Needs root.
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sched.h>
#include <stdlib.h>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace peertest
{
inline void AnswerSlowNames(int fd, int delayMs)
{
    for (;;)
    {
        uint8_t query[512];
        sockaddr_in from{};
        socklen_t length = sizeof(from);
        const ssize_t n = recvfrom(fd, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 17 || query[12] < 4 || std::memcmp(query + 13, "slow", 4) != 0)
            continue;
        size_t end = 12;
        while (end < size_t(n) && query[end] != 0)
            end += query[end] + 1u;
        end += 5; // the root label, the type and the class
        if (end > size_t(n))
            continue;
        std::vector<uint8_t> answer(query, query + end);
        const bool address = answer[end - 4] == 0 && answer[end - 3] == 1;
        answer[2] = 0x81, answer[3] = 0x80;
        answer[6] = 0, answer[7] = address ? 1 : 0;
        answer[8] = answer[9] = answer[10] = answer[11] = 0;
        if (address)
            answer.insert(answer.end(), {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1});
        // Each query waits on its own: the delay is not summed over queries asked together.
        std::thread([fd, delayMs, answer, from, length] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            sendto(fd, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), length);
        }).detach();
    }
}

// Makes the name server on address (a loopback address no other test uses) the only one this child
// asks; "" when done, else why it could not be.
inline std::string UseSlowNameServer(const char* address, int delayMs, int timeoutSeconds = 2)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no mount namespace: ") + std::strerror(errno);
    const int server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    inet_pton(AF_INET, address, &a.sin_addr);
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return std::string("no name server socket: ") + std::strerror(errno);
    char path[] = "/tmp/ilvar-resolv-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string("no temporary file: ") + std::strerror(errno);
    const std::string conf = std::string("nameserver ") + address + "\noptions timeout:" + std::to_string(timeoutSeconds) + " attempts:1\n";
    const bool written = write(fd, conf.data(), conf.size()) == ssize_t(conf.size());
    close(fd);
    const bool bound = written && mount(path, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0;
    const std::string why = bound ? "" : std::string("cannot bind the resolver configuration: ") + std::strerror(errno);
    unlink(path);
    if (why.empty())
        std::thread(AnswerSlowNames, server, delayMs).detach();
    return why;
}
// In a child: UseSlowNameServer, or its reason reported as "SKIP <why>" (false then).
inline bool ReportedSlowNameServer(const char* address, int delayMs, void (*report)(const std::string&))
{
    const std::string why = UseSlowNameServer(address, delayMs);
    if (!why.empty())
        report("SKIP " + why);
    return why.empty();
}

// How long a call held its caller, as a report says it: " at once" under 200 ms.
inline std::string HeldFor(std::chrono::steady_clock::duration held)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(held).count();
    return ms < 200 ? " at once" : " after " + std::to_string(ms) + " ms";
}

// The same for a call begun at start.
inline std::string HeldFor(std::chrono::steady_clock::time_point start) { return HeldFor(std::chrono::steady_clock::now() - start); }
} // namespace peertest
