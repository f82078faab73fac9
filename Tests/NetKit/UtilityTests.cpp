#include "Platform/NetKit/NetworkUtility.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace netkit;

namespace
{
uint32_t Addr(const char* text)
{
    in_addr a;
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}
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
long ShortSend(int, const uint8_t*, size_t n) { return long(n) - 1; }
long FakeReceive(int, uint8_t*, size_t n) { return long(n); }
long TimeoutReceive(int, uint8_t*, size_t) { return -1; }
void FakeClose(int) {}
} // namespace

TEST(NetworkUtility, PingEndsDoneInEveryPath)
{
    PingSockets ok{FakeOpen, FakeTimeout, FakeConnect, FakeSend, FakeReceive, FakeClose};
    struct Case { const char* name; PingSockets sockets; const char* address; int time; };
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
        if (c.time == 0)
            EXPECT_GE(record->GetTime(), 0) << c.name;
        else
            EXPECT_EQ(record->GetTime(), -1) << c.name;
        record->Release();
    }
}

TEST(NetworkUtility, PingToLoopbackGivesATime)
{
    int probe = socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    if (probe < 0)
        GTEST_SKIP() << "ICMP datagram sockets are not permitted here (ping_group_range)";
    close(probe);
    PingTime* record = new PingTime("127.0.0.1");
    record->Retain();
    PingWorker(record);
    EXPECT_TRUE(record->IsDone());
    EXPECT_GE(record->GetTime(), 0);
    record->Release();
    EXPECT_EQ(GetLocalIP("127.0.0.1"), "127.0.0.1");
}
