/*
 * Checks address filtering, echo packet layout and the ping worker of the network utilities. The
 * worker runs on the calling thread, first with a table of fake socket functions that fail one
 * step at a time, then with real sockets. For a kernel whose ping settings the test controls, a
 * forked child enters its own namespaces, pings there and sends three integers back through a
 * pipe. Ping records are reference counted, so a test keeps its own reference until it has read
 * the results.
 */
#include "Platform/NetKit/NetworkUtility.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace netkit;

namespace
{
// Gives the address in network byte order, as inet_pton stores it. The text must be a valid dotted
// quad, since the conversion result is not checked.
uint32_t Addr(const char* text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}
// Builds an entry that meets the conditions for being listed, so a test can clear one flag and
// know which condition dropped it.
InterfaceEntry Up(const char* name, const char* address)
{
    InterfaceEntry e;
    e.name = name;
    e.up = e.hasAddress = e.ipv4 = true;
    e.address = Addr(address);
    return e;
}
} // namespace

TEST(NetworkUtility, InterfaceListSkipsLoopbackDownAndNonIPv4AndStopsAtTen)
{
    InterfaceEntry down = Up("eth1", "10.0.0.9");
    down.up = false;
    InterfaceEntry v6 = Up("eth2", "1.2.3.4");
    v6.ipv4 = false;
    InterfaceEntry none = Up("eth3", "1.2.3.5");
    none.hasAddress = false;
    std::vector<InterfaceEntry> wifi = {Up("lo", "127.0.0.1"), down, v6, none, Up("wlan0", "192.168.1.20")};
    char ips[kMaxIPs][kIPEntryBytes];
    ASSERT_EQ(GetIPs(ips, &wifi), 1);
    EXPECT_STREQ(ips[0], "192.168.1.20");
    EXPECT_FALSE(HavePublicAddress(&wifi));

    std::vector<InterfaceEntry> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(Up("eth", ("10.1.0." + std::to_string(i + 1)).c_str()));
    ASSERT_EQ(GetIPs(ips, &many), 10);
    EXPECT_STREQ(ips[9], "10.1.0.10");

    std::vector<InterfaceEntry> mixed = {Up("eth0", "8.8.4.4"), Up("eth1", "10.0.0.2")};
    EXPECT_TRUE(HavePublicAddress(&mixed)) << "any public entry counts, not only the last";
}

TEST(NetworkUtility, PrivateRangesExcludeTheirEnds)
{
    struct Case { const char* address; bool isPublic; };
    const Case cases[] = {
        {"172.31.255.254", false}, {"172.32.0.1", true}, {"172.16.0.0", true}, {"169.254.0.1", false},
        {"10.255.255.255", true}, {"10.0.0.1", false}, {"10.0.0.0", true}, {"192.168.0.0", true},
        {"192.168.255.254", false}, {"127.0.0.1", false}, {"127.0.0.2", true}, {"8.8.8.8", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPublicIP(Addr(c.address)), c.isPublic) << c.address;
}

TEST(NetworkUtility, EchoRequestBytesAndChecksum)
{
    uint8_t packet[64];
    BuildEchoRequest(packet);
    // Type 8, code 0, checksum, then zero identifier and sequence. The 16-bit words 0x0800, 27
    // times 0x5858 and a final 0x5800 add up to 0x9B148; folding the carry gives 0xB151, whose
    // complement is 0x4EAE.
    const uint8_t head[8] = {8, 0, 0x4E, 0xAE, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(packet, packet + 8), std::vector<uint8_t>(head, head + 8));
    for (int i = 8; i < 63; ++i)
        ASSERT_EQ(packet[i], 'X') << i;
    EXPECT_EQ(packet[63], 0);
    EXPECT_EQ(InternetChecksum(packet, 64), 0) << "a packet with its checksum sums to zero";
}

namespace
{
int gOpened = 0;
int FakeOpen() { return ++gOpened, 5; }
int FailOpen() { return -1; }
bool FakeTimeout(int, int) { return true; }
bool FailTimeout(int, int) { return false; }
bool FakeConnect(int, uint32_t) { return true; }
bool FailConnect(int, uint32_t) { return false; }
long FakeSend(int, const uint8_t*, size_t n) { return long(n); }
// Reports one byte fewer than asked, 63 for a 64-byte packet, which the worker has to treat as a
// failed send.
long ShortSend(int, const uint8_t*, size_t n) { return long(n) - 1; }
long FakeReceive(int, uint8_t*, size_t n) { return long(n); }
long TimeoutReceive(int, uint8_t*, size_t) { return -1; }
void FakeClose(int) {}
} // namespace

TEST(NetworkUtility, PingEndsDoneInEveryPath)
{
    PingSockets ok{FakeOpen, FakeTimeout, FakeConnect, FakeSend, FakeReceive, FakeClose};
    struct Case { const char* name; PingSockets sockets; const char* address; int time; };
    // Each variant is a copy of the working table with one function replaced, so the ping gets as
    // far as that step and fails there.
    PingSockets noSocket = ok, noOption = ok, noConnect = ok, shortSend = ok, timeout = ok;
    noSocket.open = FailOpen;
    noOption.setTimeout = FailTimeout;
    noConnect.connect = FailConnect;
    shortSend.send = ShortSend;
    timeout.receive = TimeoutReceive;
    const Case cases[] = {
        {"answered", ok, "127.0.0.1", 0}, {"no socket", noSocket, "127.0.0.1", -1},
        {"no option", noOption, "127.0.0.1", -1}, {"no connect", noConnect, "127.0.0.1", -1},
        {"short send", shortSend, "127.0.0.1", -1}, {"time-out", timeout, "127.0.0.1", -1},
        {"empty address", ok, "", -1}, {"bad address", ok, "not-an-ip", -1},
    };
    for (const Case& c : cases)
    {
        PingTime* record = new PingTime(c.address);
        record->Retain(); // the worker's reference
        PingWorker(record, c.sockets);
        EXPECT_TRUE(record->IsDone()) << c.name;
        // A time of 0 in the table stands for any non-negative round trip, while -1 is compared
        // exactly.
        if (c.time == 0)
            EXPECT_GE(record->GetTime(), 0) << c.name;
        else
            EXPECT_EQ(record->GetTime(), -1) << c.name;
        record->Release();
    }
}

namespace
{
bool WriteFile(const char* path, const std::string& text)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return false;
    bool ok = std::fputs(text.c_str(), f) >= 0;
    // The text is buffered, so a refusal by a /proc file may surface only at fclose. Closing comes
    // first in the condition so that the file is closed even when fputs failed.
    return std::fclose(f) == 0 && ok;
}

// In a child: a user and network namespace of its own (as `unshare -rn`), ICMP datagram sockets
// allowed for group 0, loopback up, and echo answers on or off. Exit code 0 when set up.
int EnterPingNamespace(bool answerEchoes)
{
    // Both IDs are read before unshare, because inside the new user namespace they are unmapped
    // until the map files are written.
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
        return 10;
    // Without privileges the kernel refuses a gid_map write until setgroups is denied, so this has
    // to come first.
    WriteFile("/proc/self/setgroups", "deny");
    // With uid 1000 the line is "0 1000 1": ID 0 inside stands for 1000 outside, for a single ID.
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
        return 11;
    // The range is inclusive, so "0 0" admits just group 0, which the process now has through the
    // map.
    if (!WriteFile("/proc/sys/net/ipv4/ping_group_range", "0 0"))
        return 12;
    WriteFile("/proc/sys/net/ipv4/icmp_echo_ignore_all", answerEchoes ? "0" : "1");
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ioctl(fd, SIOCGIFFLAGS, &ifr) != 0)
        return 13;
    ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP | IFF_RUNNING);
    bool up = ioctl(fd, SIOCSIFFLAGS, &ifr) == 0;
    close(fd);
    return up ? 0 : 14;
}

// Runs one ping in a fresh namespace; writes "setup time done" to the pipe.
std::vector<int> PingInNamespace(const char* address, bool answerEchoes)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        // A time of -2 means the ping was not run, as opposed to -1 for a ping that failed.
        int result[3] = {EnterPingNamespace(answerEchoes), -2, 0};
        if (result[0] == 0)
        {
            PingTime* record = new PingTime(address);
            record->Retain();
            PingWorker(record);
            result[1] = record->GetTime();
            result[2] = record->IsDone();
            record->Release();
        }
        if (write(fds[1], result, sizeof(result)) != sizeof(result))
            _exit(2);
        // _exit skips the exit handlers and stdio buffers inherited from the test process, which
        // would otherwise run or be flushed twice.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies without reporting ends the poll at
    // once and read returns 0, instead of the full ten seconds passing.
    close(fds[1]);
    int result[3] = {-1, -2, 0};
    pollfd p{fds[0], POLLIN, 0};
    bool got = poll(&p, 1, 10000) > 0 && read(fds[0], result, sizeof(result)) == sizeof(result);
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!got)
        return {};
    return {result[0], result[1], result[2]};
}
} // namespace

TEST(NetworkUtility, PingInsideANetworkNamespace)
{
    std::vector<int> answered = PingInNamespace("127.0.0.1", true);
    ASSERT_EQ(answered.size(), 3u) << "the ping child did not report within its deadline";
    // The first run also finds out whether namespaces can be set up here; codes 10 to 14 tell
    // which step failed.
    if (answered[0] != 0)
        GTEST_SKIP() << "no user and network namespace here (setup step " << answered[0] << ")";
    EXPECT_GE(answered[1], 0) << "a round trip in ms";
    EXPECT_EQ(answered[2], 1);

    auto start = std::chrono::steady_clock::now();
    std::vector<int> silent = PingInNamespace("127.0.0.1", false);
    ASSERT_EQ(silent.size(), 3u);
    EXPECT_EQ(silent[1], -1) << "no answer within the time-out";
    EXPECT_EQ(silent[2], 1) << "done after the time-out";
    // The elapsed time includes the fork and setup, so only a lower bound is checked, set a little
    // under the one-second time-out.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

    // The fresh namespace has only its loopback, so there is no route to this documentation
    // address and the ping has to fail.
    std::vector<int> unreachable = PingInNamespace("192.0.2.1", true);
    ASSERT_EQ(unreachable.size(), 3u);
    EXPECT_EQ(unreachable[1], -1);
    EXPECT_EQ(unreachable[2], 1);
}

namespace
{
// EACCES is what the kernel gives a group outside ping_group_range; its message text is the
// "Permission denied" looked for in the notes.
int RefusedOpen()
{
    errno = EACCES;
    return -1;
}
int ProbeOpen() { return 4; }
// Accepts the echo port alone, so a probe aimed at another port would fail the measured cases.
bool ProbeConnect(int, uint32_t, uint16_t port) { return port == kEchoPort; }
// A connected UDP socket reports an ICMP port unreachable as ECONNREFUSED, which proves that the
// host replied and so counts as a round trip.
long RefusedReceive(int, uint8_t*, size_t)
{
    errno = ECONNREFUSED;
    return -1;
}
// EAGAIN is how a receive time-out shows up, meaning that nothing came back.
long SilentReceive(int, uint8_t*, size_t)
{
    errno = EAGAIN;
    return -1;
}
} // namespace

// A refused ICMP socket (the default ping_group_range) is said in the note and the round trip taken
// by the UDP probe: an echo or the host's refusal both answer, silence does not.
TEST(NetworkUtility, ARefusedICMPSocketIsSaidAndTheProbeMeasures)
{
    PingSockets refused{RefusedOpen, FakeTimeout, FakeConnect, FakeSend, FakeReceive, FakeClose};
    PingSockets echoed = refused, unreachable = refused, silent = refused;
    // The refused table itself is left without probe functions and serves as the "no probe" case.
    for (PingSockets* s : {&echoed, &unreachable, &silent})
        s->openProbe = ProbeOpen, s->connectProbe = ProbeConnect;
    unreachable.receive = RefusedReceive;
    silent.receive = SilentReceive;
    struct Case { const char* name; PingSockets sockets; bool measured; const char* note; };
    const Case cases[] = {
        {"no probe", refused, false, "refused the ICMP socket"},
        {"echoed", echoed, true, "measured by a UDP probe to its echo port"},
        {"port unreachable", unreachable, true, "measured by a UDP probe to its echo port"},
        {"silent", silent, false, "no answer within a second"},
    };
    for (const Case& c : cases)
    {
        PingTime* record = new PingTime("127.0.0.1");
        record->Retain();
        PingWorker(record, c.sockets);
        EXPECT_TRUE(record->IsDone()) << c.name;
        EXPECT_EQ(record->GetTime() >= 0, c.measured) << c.name;
        EXPECT_NE(record->GetNote().find(c.note), std::string::npos) << c.name << ": " << record->GetNote();
        // The cause of the refusal has to stay in the note even when the probe went on to measure
        // a time.
        EXPECT_NE(record->GetNote().find("Permission denied"), std::string::npos) << c.name << ": " << record->GetNote();
        record->Release();
    }

    // This kernel's own sockets: the loopback answers either way, and the note says how.
    PingTime* record = new PingTime("127.0.0.1");
    record->Retain();
    PingWorker(record);
    EXPECT_GE(record->GetTime(), 0) << record->GetNote();
    // Opening the same kind of socket here tells which way the worker had to go: if it is refused,
    // the note must mention the probe.
    const int icmp = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (icmp < 0)
        EXPECT_NE(record->GetNote().find("UDP probe"), std::string::npos) << record->GetNote();
    else
        close(icmp);
    record->Release();
}

TEST(NetworkUtility, LocalIPFollowsTheProbeRoute)
{
    EXPECT_EQ(GetLocalIP("127.0.0.1"), "127.0.0.1");
}
