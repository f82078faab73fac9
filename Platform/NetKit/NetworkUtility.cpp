/*
 * Answers questions about the machine's own addresses, resolves host names and measures a ping's
 * round trip. The address functions build on one another: GetIPs filters the interface list,
 * HavePublicAddress tests its entries, and GetLocalIP falls back on it when no route can be
 * probed. HostLookup runs the blocking name lookup on a detached thread and shares a locked state
 * with it, which the owner polls. PingWorker is meant for a thread too: it writes its outcome into
 * a reference-counted PingTime and makes its socket calls through a table of function pointers.
 */
#include "Platform/NetKit/NetworkUtility.h"

#include "Platform/NetKit/Peer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace netkit
{
bool ReadSystemInterfaces(std::vector<InterfaceEntry>& out)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
    {
        std::perror("Error getting interface addresses");
        return false;
    }
    for (ifaddrs* i = list; i; i = i->ifa_next)
    {
        InterfaceEntry e;
        e.name = i->ifa_name ? i->ifa_name : "";
        e.up = (i->ifa_flags & IFF_UP) != 0;
        e.hasAddress = i->ifa_addr != nullptr;
        e.ipv4 = e.hasAddress && i->ifa_addr->sa_family == AF_INET;
        if (e.ipv4)
            e.address = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
        out.push_back(e);
    }
    freeifaddrs(list);
    return true;
}

int GetIPs(char (&ips)[kMaxIPs][kIPEntryBytes], const std::vector<InterfaceEntry>* interfaces)
{
    // Zeroing the table makes the entries past the returned count read as empty strings.
    std::memset(ips, 0, sizeof(ips));
    std::vector<InterfaceEntry> system;
    if (!interfaces)
    {
        // If the system list cannot be read, it stays empty and the count comes out as 0.
        ReadSystemInterfaces(system);
        interfaces = &system;
    }
    int count = 0;
    for (const InterfaceEntry& e : *interfaces)
    {
        if (count >= kMaxIPs)
            break;
        if (!e.hasAddress || !e.up || !e.ipv4)
            continue;
        in_addr a;
        a.s_addr = e.address;
        if (!inet_ntop(AF_INET, &a, ips[count], kIPEntryBytes))
        {
            std::printf("%s: inet_ntop failed!\n", e.name.c_str());
            continue;
        }
        // The count has not moved yet, so clearing the entry lets the next interface reuse it.
        if (std::strcmp(ips[count], "127.0.0.1") == 0)
        {
            std::memset(ips[count], 0, kIPEntryBytes);
            continue;
        }
        ++count;
    }
    return count;
}

bool IsPublicIP(uint32_t address)
{
    uint32_t a = ntohl(address);
    auto inside = [a](uint32_t first, uint32_t last) { return a >= first && a <= last; };
    if (inside(0x0A000001, 0x0AFFFFFE) || inside(0xA9FE0001, 0xA9FEFFFE) || inside(0xAC100001, 0xAC1FFFFE) ||
        inside(0xC0A80001, 0xC0A8FFFE) || a == 0x7F000001)
        return false;
    return true;
}

bool HavePublicAddress(const std::vector<InterfaceEntry>* interfaces)
{
    char ips[kMaxIPs][kIPEntryBytes];
    int n = GetIPs(ips, interfaces);
    for (int i = 0; i < n; ++i)
    {
        in_addr a;
        if (inet_pton(AF_INET, ips[i], &a) == 1 && IsPublicIP(a.s_addr))
            return true;
    }
    return false;
}

std::string GetLocalIP(const char* probeAddress)
{
    int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 1)
    {
        std::perror("GetLocalIP: Error setting socket");
        return "0.0.0.0";
    }
    sockaddr_in probe{};
    probe.sin_family = AF_INET;
    probe.sin_port = htons(80);
    inet_pton(AF_INET, probeAddress, &probe.sin_addr);
    bool ok = true;
    // Connecting a UDP socket only makes the system pick a route and a source address; getsockname
    // then reads that address back.
    if (connect(fd, reinterpret_cast<sockaddr*>(&probe), sizeof(probe)) != 0)
    {
        std::perror("GetLocalIP: Error during connect");
        ok = false;
    }
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    if (ok && getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
    {
        std::perror("GetLocalIP: Error using getsockname");
        ok = false;
    }
    close(fd);
    if (ok)
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &local.sin_addr, text, sizeof(text));
        return text;
    }
    char ips[kMaxIPs][kIPEntryBytes];
    return GetIPs(ips) > 0 ? std::string(ips[0]) : std::string("0.0.0.0");
}

uint32_t ResolveAddress(const char* host, const char* error)
{
    SystemAddress a;
    if (host && *host && a.SetHost(host))
        return a.binaryAddress;
    std::fprintf(stderr, "%s\n", error);
    return 0;
}

namespace
{
// Lookups whose thread still waits for the name server, dropped ones included. A caller that starts
// one a frame against a name server that never answers would otherwise leave a thread a frame
// behind it for the whole of the resolver's time-out.
std::atomic<int> gLookupsWaiting{0};
const int kMaximumLookupsWaiting = 16;
} // namespace

// Held by the lookup object and by its thread, so it lives until both have let go and a dropped
// lookup's thread still has somewhere to write.
struct HostLookup::State
{
    std::mutex mutex;
    bool done = false;
    bool found = false;
    uint32_t address = 0;
};

bool HostLookup::IsName(const std::string& host)
{
    in_addr numeric;
    return !host.empty() && inet_pton(AF_INET, host.c_str(), &numeric) != 1;
}

bool HostLookup::Start(const std::string& host)
{
    m_State.reset();
    // fetch_add returns the count before the addition: the sixteenth caller sees 15 and goes on,
    // the seventeenth sees 16 and takes its own increment back.
    if (gLookupsWaiting.fetch_add(1) >= kMaximumLookupsWaiting)
    {
        gLookupsWaiting.fetch_sub(1);
        return false;
    }
    auto state = std::make_shared<State>();
    try
    {
        // The state and the host are captured by value because the thread may outlive the
        // HostLookup and the caller's string.
        std::thread([state, host] {
            SystemAddress a;
            const bool found = a.SetHost(host.c_str());
            gLookupsWaiting.fetch_sub(1);
            std::lock_guard<std::mutex> lock(state->mutex);
            state->found = found;
            state->address = a.binaryAddress;
            state->done = true;
        }).detach();
    }
    catch (const std::system_error&)
    {
        // The thread never ran, so its place among the waiting lookups has to be given back here.
        gLookupsWaiting.fetch_sub(1);
        return false;
    }
    // Stored only once the thread exists, so after a failed start Poll reports kIdle.
    m_State = std::move(state);
    return true;
}

HostLookup::Result HostLookup::Poll(uint32_t& address)
{
    if (!m_State)
        return kIdle;
    {
        // The inner scope ends the lock before m_State is reset, which may destroy the mutex.
        // Reading the result after it is fine, as the thread writes nothing once done is set.
        std::lock_guard<std::mutex> lock(m_State->mutex);
        if (!m_State->done)
            return kPending;
    }
    const bool found = m_State->found;
    address = m_State->address;
    m_State.reset();
    return found ? kFound : kFailed;
}

uint16_t InternetChecksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2)
    {
        uint16_t word;
        std::memcpy(&word, data + i, 2);
        sum += word;
    }
    if (length & 1)
        sum += data[length - 1];
    // Folds the carries back in twice, because the first fold can carry again: 0x1FFFF gives
    // 0x10000, then 0x10001, whose low half inverted is 0xFFFE.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t (&packet)[64])
{
    std::memset(packet, 0, sizeof(packet));
    packet[0] = 8;
    std::memset(packet + 8, 'X', 55);
    // The checksum field must still be zero while the sum is taken, so it is filled in last.
    uint16_t sum = InternetChecksum(packet, sizeof(packet));
    std::memcpy(packet + 2, &sum, 2);
}

void PingTime::Retain()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_RefCount;
}

void PingTime::Release()
{
    // The record must not be deleted while its own mutex is locked, so the decision is made under
    // the lock and carried out after it.
    bool last;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        last = --m_RefCount == 0;
    }
    if (last)
        delete this;
}

int PingTime::GetTime() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Time;
}

bool PingTime::IsDone() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Done;
}

std::string PingTime::GetAddress() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Address;
}

std::string PingTime::GetNote() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Note;
}

void PingTime::SetNote(const std::string& note)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Note = note;
}

void PingTime::Finish(int time, bool done)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Time = time;
    m_Done = done;
}

namespace
{
int SystemOpen() { return socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP); }
int SystemOpenProbe() { return socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP); }
bool SystemConnectProbe(int fd, uint32_t address, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(port);
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
}
bool SystemTimeout(int fd, int seconds)
{
    timeval tv{seconds, 0};
    return setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) == 0;
}
bool SystemConnect(int fd, uint32_t address)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    return connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
}
long SystemSend(int fd, const uint8_t* d, size_t n) { return static_cast<long>(send(fd, d, n, 0)); }
long SystemReceive(int fd, uint8_t* d, size_t n) { return static_cast<long>(recv(fd, d, n, 0)); }
void SystemClose(int fd)
{
    if (close(fd) != 0)
        std::perror("Ping: Error closing socket");
}
} // namespace

const PingSockets& SystemPingSockets()
{
    static const PingSockets sockets{
        SystemOpen, SystemTimeout, SystemConnect, SystemSend, SystemReceive, SystemClose, SystemOpenProbe, SystemConnectProbe};
    return sockets;
}

void PingWorker(PingTime* record, const PingSockets& s)
{
    record->Finish(-1, false);
    const std::string address = record->GetAddress();
    in_addr target{};
    int fd = -1;
    std::string note;
    // Each way out of the worker ends here once. The note is set before the record is marked done,
    // so whoever sees it done finds the reason too. Release comes last because it may delete the
    // record.
    auto finish = [&](int time, const std::string& why) {
        if (!why.empty())
            note += (note.empty() ? "" : "; ") + why;
        record->SetNote(note.empty() ? std::string() : "Ping " + address + ": " + note);
        if (fd >= 1)
            s.close(fd);
        record->Finish(time, true);
        record->Release();
    };
    if (address.empty())
        return finish(-1, "no address given");
    if (inet_pton(AF_INET, address.c_str(), &target) != 1)
        return finish(-1, "not an IPv4 address");
    fd = s.open();
    bool probe = false;
    if (fd < 1)
    {
        // errno is saved at once, before building the note can change it.
        const int reason = errno;
        note = std::string("the system refused the ICMP socket (") + std::strerror(reason) +
               "; unprivileged ICMP needs net.ipv4.ping_group_range to cover this process's group)";
        if (!s.openProbe || !s.connectProbe)
            return finish(-1, "");
        fd = s.openProbe();
        if (fd < 1)
            return finish(-1, "the UDP probe socket could not be made either");
        probe = true;
        note += ", measured by a UDP probe to its echo port";
    }
    if (!s.setTimeout(fd, 1))
        return finish(-1, "the receive time-out could not be set");
    if (!(probe ? s.connectProbe(fd, target.s_addr, kEchoPort) : s.connect(fd, target.s_addr)))
        return finish(-1, "could not address the host");
    uint8_t packet[64];
    BuildEchoRequest(packet);
    // The probe sends just the first 8 bytes of the echo packet; what counts is that something
    // comes back, not its content.
    const size_t length = probe ? 8 : sizeof(packet);
    const uint64_t start = Peer::GetTime();
    if (s.send(fd, packet, length) != long(length))
        return finish(-1, "the request could not be sent");
    uint8_t reply[64];
    errno = 0;
    const long got = s.receive(fd, reply, sizeof(reply));
    // Through the probe a refusal is an answer too: the host's "port unreachable" came back.
    if (got > 0 || (probe && got < 0 && errno == ECONNREFUSED))
        return finish(static_cast<int>(Peer::GetTime() - start), "");
    // A time-out and any other receive error both arrive here as a negative count and share the
    // second text.
    finish(-1, got == 0 ? "an empty answer" : "no answer within a second");
}
} // namespace netkit
