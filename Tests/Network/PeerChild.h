#pragma once
// Peers as child processes for the network suites: each child runs one NetworkManager on 127.0.0.1
// (system-chosen ports) and reports its script messages, log lines and chosen packets as text lines on
// a pipe to the test; every wait has a deadline.
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Tests/Common/ObjectStreamBytes.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace peertest
{
using netkit::BitStream;

inline int gReportFd = -1;

inline void Report(const std::string& line)
{
    std::string l = line + "\n";
    if (gReportFd >= 0 && write(gReportFd, l.data(), l.size()) < 0)
        _exit(9);
}

inline void ReportLog(const std::string& message, const std::string&, int type) { Report((type == LogType_Error ? "ERR " : "LOG ") + message); }

inline std::string Hex(const std::vector<uint8_t>& d)
{
    std::string s;
    char b[3];
    for (uint8_t c : d)
    {
        std::snprintf(b, sizeof(b), "%02X", c);
        s += b;
    }
    return s;
}

// Hooks a manager's messages, log and invoked RPCs (name and first int argument) to the report.
inline void Attach(NetworkManager& m)
{
    SetLogCallback(ReportLog, true);
    m.SetMessageSink([](const char* message, bool hasArgument, int argument) {
        Report(std::string("MSG ") + message + (hasArgument ? " " + std::to_string(argument) : ""));
    });
    m.SetInvokeHook([&m](const ReceivedRPC& call) {
        int32_t arg = 0;
        call.arguments->Read(arg);
        Report("RPC " + call.name + " " + std::to_string(arg) + " from " + std::to_string(m.GetPlayerID(call.sender)));
    });
}

// Pumps packets for seconds, reporting the bytes of identifiers listed in show; stops early when done().
inline void Pump(NetworkManager& m, double seconds, std::vector<uint8_t> show = {}, std::function<bool()> done = nullptr)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until && !(done && done()))
    {
        while (netkit::Packet* p = m.GetPeer().Receive())
        {
            // A message behind a timestamp (27, 8 bytes of time) shows by its own identifier.
            const uint8_t shown = p->data.size() > 9 && p->data[0] == netkit::ID_TIMESTAMP ? p->data[9] : p->data[0];
            for (uint8_t id : show)
                if (shown == id)
                    Report("PKT " + Hex(p->data));
            m.ProcessPacket(*p);
            m.GetPeer().DeallocatePacket(p);
        }
        // Its timers, with the queue held: a packet that came after the loop above waits for it, so
        // none is handled unreported.
        const bool running = m.GetMessageQueueRunning();
        m.SetMessageQueueRunning(false);
        m.NetworkUpdate();
        m.SetMessageQueueRunning(running);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The RPC payload a view would send: view ID, 3 mode bits, one int argument.
inline BitStream Payload(NetworkViewID view, int mode, int32_t argument)
{
    BitStream s;
    view.Write(s);
    uint8_t m = static_cast<uint8_t>(mode);
    s.WriteBits(&m, 3);
    s.Write(argument);
    return s;
}

struct Child
{
    pid_t pid = -1;
    int fd = -1;
    std::string buffered;
    std::vector<std::string> lines;

    void Start(const std::function<void()>& body)
    {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            gReportFd = fds[1];
            body();
            Report("EXIT");
            _exit(0);
        }
        close(fds[1]);
        fd = fds[0];
    }
    // Reads until a line starting with prefix (returned) arrives, within seconds; "" on time-out or EOF.
    std::string WaitLine(const std::string& prefix, double seconds = 15)
    {
        for (const std::string& l : lines)
            if (l.rfind(prefix, 0) == 0)
                return l;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until)
        {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof(buf));
            if (n <= 0)
                return "";
            buffered.append(buf, size_t(n));
            size_t nl;
            bool found = false;
            std::string hit;
            while ((nl = buffered.find('\n')) != std::string::npos)
            {
                lines.push_back(buffered.substr(0, nl));
                buffered.erase(0, nl + 1);
                if (!found && lines.back().rfind(prefix, 0) == 0)
                    found = true, hit = lines.back();
            }
            if (found)
                return hit;
        }
        return "";
    }
    // Index of the first line equal to text, or -1.
    int IndexOf(const std::string& text) const
    {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == text)
                return int(i);
        return -1;
    }
    ~Child()
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (fd >= 0)
            close(fd);
    }
};

inline uint16_t PortOf(const std::string& line) { return static_cast<uint16_t>(std::stoi(line.substr(5))); }
} // namespace peertest
