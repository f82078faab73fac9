#pragma once
// Own addresses, private ranges, name resolution and the ICMP echo ping. POSIX sockets and the
// system's interface list sit behind small seams the tests replace.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace netkit
{
const int kMaxIPs = 10;
const size_t kIPEntryBytes = 16;

// One interface as the system lists it.
struct InterfaceEntry
{
    std::string name;
    bool up = false;
    bool hasAddress = false;
    bool ipv4 = false;
    uint32_t address = 0; // network byte order
};
// The system's list (getifaddrs); false when it cannot be read.
bool ReadSystemInterfaces(std::vector<InterfaceEntry>& out);

// Fills up to 10 entries of 16 bytes (NUL-terminated dotted text), skipping loopback, interfaces that
// are down, without an address or not IPv4. Returns the count. interfaces null: the system's list.
int GetIPs(char (&ips)[kMaxIPs][kIPEntryBytes], const std::vector<InterfaceEntry>* interfaces = nullptr);
// False for 10.0.0.1–10.255.255.254, 169.254.0.1–169.254.255.254, 172.16.0.1–172.31.255.254,
// 192.168.0.1–192.168.255.254 and 127.0.0.1. Address in network byte order.
bool IsPublicIP(uint32_t address);
// True when any listed address is public.
bool HavePublicAddress(const std::vector<InterfaceEntry>* interfaces = nullptr);
// The address the system routes outside traffic from, found by connecting a UDP socket to the probe
// address (nothing is sent); falls back to the first GetIPs entry, then "0.0.0.0".
std::string GetLocalIP(const char* probeAddress = "192.0.2.1");
// The first IPv4 address of host (network byte order), or 0 with error logged.
uint32_t ResolveAddress(const char* host, const char* error);

// A host name looked up on a thread of its own, so that a slow or dead name server holds only that
// thread. Main thread only. Dropping a lookup (Cancel, Start again, the destructor) leaves its thread
// to end on its own; its answer is then never read.
class HostLookup
{
public:
    enum Result { kIdle, kPending, kFound, kFailed };
    // Whether the text needs a name server: not empty and not a dotted IPv4 address.
    static bool IsName(const std::string& host);
    // Starts looking host up (dropping a lookup of this object's still running); false when no
    // thread could be started, or 16 lookups of the process still wait for the name server.
    bool Start(const std::string& host);
    // kPending while the lookup runs; kFound (address in network byte order) or kFailed once, when it
    // has ended; kIdle afterwards and when none was started.
    Result Poll(uint32_t& address);
    bool IsRunning() const { return m_State != nullptr; }
    void Cancel() { m_State.reset(); }

private:
    struct State;
    std::shared_ptr<State> m_State;
};

// The 64-byte ICMP echo request: type 8, code 0, checksum, identifier 0, sequence 0, 55 × 'X', 0.
void BuildEchoRequest(uint8_t (&packet)[64]);
uint16_t InternetChecksum(const uint8_t* data, size_t length);

// One ping's shared record; every field under the lock.
class PingTime
{
public:
    explicit PingTime(const std::string& address) : m_Address(address) {}
    void Retain();
    // Frees the record when the count drops to 0.
    void Release();
    int GetTime() const;
    bool IsDone() const;
    std::string GetAddress() const;
    void Finish(int time, bool done);
    // Why the ping failed or how it measured, for the log ("" when an echo answered).
    std::string GetNote() const;
    void SetNote(const std::string& note);

private:
    ~PingTime() = default;
    mutable std::mutex m_Mutex;
    std::string m_Address;
    int m_Time = -1;
    bool m_Done = false;
    int m_RefCount = 1;
    std::string m_Note;
};

// The socket calls of one ping (the tests substitute failures).
struct PingSockets
{
    int (*open)() = nullptr; // an ICMP datagram socket, or < 1
    bool (*setTimeout)(int fd, int seconds) = nullptr;
    bool (*connect)(int fd, uint32_t address) = nullptr;
    long (*send)(int fd, const uint8_t* data, size_t length) = nullptr;
    long (*receive)(int fd, uint8_t* data, size_t length) = nullptr;
    void (*close)(int fd) = nullptr;
    // The probe when the ICMP socket is refused: a UDP socket connected to the host's port. Null: no
    // probe, the ping fails with the reason.
    int (*openProbe)() = nullptr;
    bool (*connectProbe)(int fd, uint32_t address, uint16_t port) = nullptr;
};
// The UDP echo port the probe is sent to.
const uint16_t kEchoPort = 7;
const PingSockets& SystemPingSockets();

// The ping thread's body: one echo, a 1-second receive time-out. When the system refuses the ICMP
// socket (unprivileged ICMP is off: net.ipv4.ping_group_range), one UDP datagram to the host's echo
// port measures the round trip instead: an echo or the host's "port unreachable" both come back
// from the host. Any failure ends the ping done with time -1 (so scripts never wait forever) and the
// reason in the note. Releases the worker's reference.
void PingWorker(PingTime* record, const PingSockets& sockets = SystemPingSockets());
} // namespace netkit
