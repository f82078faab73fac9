// Punch-through and the connection tester behind real address translation. Network namespaces linked
// by veth pairs: the server and the client each sit behind a router namespace whose nftables
// masquerade keeps the source port, or with "random" picks a new one for every flow; the facilitator
// and the tester (the services program's) sit on the routers' common segment. Needs root (or user namespaces), iproute2 and nft;
// skips with a note otherwise. The namespaces belong to processes of this test and vanish with them,
// their rules and links with them.
#include "Runtime/Network/ConnectionTester.h"
#include "Tests/Network/PeerChild.h"
#include "Tests/Network/ServiceProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>

using namespace peertest;

namespace
{
bool Shell(const std::string& command, std::string& failed)
{
    if (std::system((command + " >/dev/null 2>&1").c_str()) == 0)
        return true;
    failed = command;
    return false;
}

std::string In(pid_t holder, const std::string& command) { return "nsenter --net=/proc/" + std::to_string(holder) + "/ns/net " + command; }

// A process that only holds a network namespace of its own until it is killed (or the lab ends).
pid_t HoldNamespace()
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0)
    {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        char ok = unshare(CLONE_NEWNET) == 0 ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1 || !ok)
            _exit(1);
        for (;;)
            pause();
    }
    close(ready[1]);
    char ok = 0;
    const bool started = pid > 0 && read(ready[0], &ok, 1) == 1 && ok;
    close(ready[0]);
    if (!started && pid > 0)
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

bool Enter(pid_t holder)
{
    const int fd = open(("/proc/" + std::to_string(holder) + "/ns/net").c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0)
        close(fd);
    return entered;
}

// This process's own network namespace (and, without root, a user namespace mapping it to root).
std::string LeaveTheHostNetwork()
{
    if (geteuid() != 0)
    {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER) != 0)
            return std::string("no user namespaces: ") + std::strerror(errno);
        auto put = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0)
                close(fd);
            return ok;
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map this user to root in a user namespace";
    }
    if (unshare(CLONE_NEWNET) != 0)
        return std::string("no network namespaces: ") + std::strerror(errno);
    return "";
}

// Addresses: the common segment 192.0.2.1 (to router A) and 198.51.100.1 (to router B); the server
// 10.71.1.2 behind A (192.0.2.2), the client 10.71.2.2 behind B (198.51.100.2).
const char* const kSegmentForServer = "192.0.2.1";
const char* const kSegmentForClient = "198.51.100.1";

struct Lab
{
    pid_t routerA = -1, routerB = -1, server = -1, client = -1;

    // The topology, or the reason it cannot be had here.
    std::string Build(const std::string& masquerade)
    {
        std::string failed;
        if (!Shell("ip -V", failed) || !Shell("nft --version", failed) || !Shell("nsenter --version", failed))
            return "missing tool: " + failed;
        routerA = HoldNamespace(), routerB = HoldNamespace(), server = HoldNamespace(), client = HoldNamespace();
        if (routerA < 0 || routerB < 0 || server < 0 || client < 0)
            return "cannot make network namespaces";
        auto router = [&](pid_t r, pid_t inside, const std::string& link, const std::string& outer, const std::string& segment, const std::string& inner) {
            const std::string nat = "nft 'add rule ip nat post oifname \"out\" masquerade" + masquerade + "'";
            return Shell("ip link add " + link + " type veth peer name out netns " + std::to_string(r), failed) &&
                   Shell("ip addr add " + segment + "/24 dev " + link, failed) && Shell("ip link set " + link + " up", failed) &&
                   Shell(In(r, "ip link add in type veth peer name eth0 netns " + std::to_string(inside)), failed) &&
                   Shell(In(r, "ip addr add " + outer + "/24 dev out"), failed) && Shell(In(r, "ip addr add " + inner + ".1/24 dev in"), failed) &&
                   Shell(In(r, "ip link set lo up"), failed) && Shell(In(r, "ip link set out up"), failed) && Shell(In(r, "ip link set in up"), failed) &&
                   Shell(In(r, "ip route add default via " + segment), failed) &&
                   Shell(In(r, "sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'"), failed) && Shell(In(r, "nft add table ip nat"), failed) &&
                   Shell(In(r, "nft add chain ip nat post '{ type nat hook postrouting priority 100 ; }'"), failed) && Shell(In(r, nat), failed) &&
                   // As a home router's firewall: what nobody inside asked for is dropped, and leaves no
                   // connection-tracking entry that would make the masquerade move a later flow's port.
                   Shell(In(r, "nft add table ip filter"), failed) &&
                   Shell(In(r, "nft add chain ip filter input '{ type filter hook input priority 0 ; }'"), failed) &&
                   Shell(In(r, "nft 'add rule ip filter input iifname \"out\" ct state new drop'"), failed) &&
                   Shell(In(inside, "ip addr add " + inner + ".2/24 dev eth0"), failed) && Shell(In(inside, "ip link set lo up"), failed) &&
                   Shell(In(inside, "ip link set eth0 up"), failed) && Shell(In(inside, "ip route add default via " + inner + ".1"), failed);
        };
        if (!Shell("ip link set lo up", failed) || !Shell("sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'", failed) ||
            !router(routerA, server, "sega", "192.0.2.2", kSegmentForServer, "10.71.1") ||
            !router(routerB, client, "segb", "198.51.100.2", kSegmentForClient, "10.71.2"))
            return "cannot build the topology: " + failed;
        return "";
    }
    ~Lab()
    {
        for (pid_t pid : {client, server, routerB, routerA})
            if (pid > 0)
            {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
    }
};

// Runs the lab in a child of its own and hands back its report: "SKIP reason", or each peer's lines
// prefixed "S " (server) and "C " (client) and the tester's verdict "T ", then "DONE".
void RunLab(const std::string& masquerade)
{
    const std::string away = LeaveTheHostNetwork();
    if (!away.empty())
    {
        Report("SKIP " + away);
        return;
    }
    Lab lab;
    const std::string note = lab.Build(masquerade);
    if (!note.empty())
    {
        Report("SKIP " + note);
        return;
    }
    Service facilitator, tester;
    Child server, client;
    if (!facilitator.Start("--facilitator", "", 30) || !tester.Start("--tester", "", 30))
        return;
    const int facilitatorPort = facilitator.port, testerPort = tester.port;
    server.Start([&lab, facilitatorPort] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!Enter(lab.server))
            return;
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        m.SetFacilitatorHost(kSegmentForServer);
        m.SetFacilitatorPort(facilitatorPort);
        if (m.InitializeServer(4, 0, true) != 0)
            return;
        Report("GUID " + m.GetPeer().GetMyGUID().ToString());
        Pump(m, 20);
    });
    const std::string guid = server.WaitLine("GUID ");
    if (guid.empty() || server.WaitLine("LOG Connected to facilitator at").empty())
        return;
    client.Start([&lab, facilitatorPort, testerPort, target = std::stoull(guid.substr(5))] {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (!Enter(lab.client))
            return;
        NetworkManager m;
        Attach(m);
        m.SetDebugLevel(1);
        m.SetConnectionTesterAddress(kSegmentForClient, testerPort);
        int status = m.TestConnection(true, true);
        Pump(m, 8, {}, [&] { return (status = m.TestConnection(true, false)) != -1; });
        Report("TESTER " + std::to_string(status));
        m.SetFacilitatorHost(kSegmentForClient);
        m.SetFacilitatorPort(facilitatorPort);
        bool finished = false;
        m.SetMessageSink([&finished](const char* message, bool hasArgument, int argument) {
            Report(std::string("MSG ") + message + (hasArgument ? " " + std::to_string(argument) : ""));
            finished |= std::strcmp(message, "OnConnectedToServer") == 0 || std::strcmp(message, "OnFailedToConnect") == 0;
        });
        Report("CONNECT " + std::to_string(m.ConnectToGUID(target, 0, "")));
        Pump(m, 10, {}, [&finished] { return finished; });
        Pump(m, 0.5);
    });
    client.WaitLine("EXIT", 25);
    server.WaitLine("MSG OnPlayerConnected", 1);
    for (const auto& [prefix, child] : {std::pair<const char*, Child*>{"S ", &server}, {"C ", &client}})
        for (const std::string& line : child->lines)
            Report(prefix + line);
    Report("T " + tester.WaitLine("NAT type", 0.1));
    Report("DONE");
}

bool Has(const Child& lab, const std::string& prefix)
{
    for (const std::string& l : lab.lines)
        if (l.rfind(prefix, 0) == 0)
            return true;
    return false;
}
} // namespace

TEST(NetworkRealNat, PunchThroughJoinsBehindAPortKeepingNatAndFailsBehindARandomOne)
{
    const struct
    {
        const char* name;
        const char* masquerade;
        bool joins;
        const char* tester; // the client's connection-test result
    } kCases[] = {
        {"port kept", "", true, "C TESTER 5"},           // port-restricted NAT
        {"random ports", " random", false, "C TESTER 6"}, // symmetric NAT
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        Child lab;
        lab.Start([&c] { RunLab(c.masquerade); });
        const bool done = !lab.WaitLine("DONE", 60).empty();
        for (const std::string& l : lab.lines)
            if (l.rfind("SKIP ", 0) == 0)
                GTEST_SKIP() << "no real NAT here (" << l.substr(5) << ")";
        ASSERT_TRUE(done);
        EXPECT_TRUE(Has(lab, c.tester)) << "the tester finds the NAT";
        EXPECT_TRUE(Has(lab, "C CONNECT 0"));
        if (c.joins)
        {
            EXPECT_TRUE(Has(lab, "C LOG Successfully performed NAT punchthrough to 192.0.2.2:"));
            EXPECT_TRUE(Has(lab, "C MSG OnConnectedToServer"));
            EXPECT_TRUE(Has(lab, "S MSG OnPlayerConnected 1"));
        }
        else
        {
            EXPECT_TRUE(Has(lab, "C MSG OnFailedToConnect 73"));
            EXPECT_TRUE(Has(lab, "C ERR Initiating NAT punchthrough attempt to target "));
            EXPECT_FALSE(Has(lab, "C MSG OnConnectedToServer"));
        }
        if (HasFailure())
            for (const std::string& l : lab.lines)
                std::printf("%s\n", l.c_str());
    }
}
