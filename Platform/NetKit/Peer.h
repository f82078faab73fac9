#pragma once
// The net kit's peer: one UDP host (ENet, one channel) run on a layer thread of its own; the caller's
// thread talks to it through locked queues, so every call here may come from any one thread (the
// engine's main thread). Packets handed out by Receive start with a one-byte identifier:
//   14 our connection request was accepted, 15 the attempt failed, 16 already connected,
//   17 a new incoming connection, 18 the server is full, 19 disconnected by the other side,
//   20 connection lost, 23 wrong password, 27 timestamped (8 bytes of time in this peer's clock,
//   then the real identifier), 28 pong (8 bytes: round trip in ms), anything else the sender's bytes.
// The kit's own events carry Packet::fromTransport; a remote peer's data whose identifier (first byte,
// or the one behind a timestamp) is one of the kit's event identifiers is dropped and counted, so no
// peer can forge a connect, disconnect, refusal or pong.
// Connecting runs our handshake: both sides swap 64-bit GUIDs, the addresses they see and their
// clocks; a password-protected server sends a nonce that the client answers with an HMAC-SHA-256 of
// the password over it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace netkit
{
class BitStream;

// An IPv4 endpoint: the binary address in network byte order, the port, and a transport index.
// Unassigned is all ones; empty is binary address 0.
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    static SystemAddress Unassigned() { return SystemAddress(); }
    bool IsUnassigned() const { return binaryAddress == 0xFFFFFFFFu && port == 0xFFFF; }
    // Dotted address, and ":port" when asked.
    std::string ToString(bool withPort = true) const;
    // A dotted IPv4 address or a host name (resolved); false when it cannot be resolved.
    bool SetHost(const char* host);
    bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const SystemAddress& o) const { return !(*this == o); }
};

struct PeerGUID
{
    uint64_t g = 0;
    std::string ToString() const { return std::to_string(g); }
    bool operator==(const PeerGUID& o) const { return g == o.g; }
};

struct Packet
{
    std::vector<uint8_t> data;
    SystemAddress systemAddress;
    PeerGUID guid;
    // Made by the kit itself (connection events, refusals, pongs), never a remote peer's bytes.
    bool fromTransport = false;
    size_t length() const { return data.size(); }
};

enum PacketPriority { HIGH_PRIORITY, MEDIUM_PRIORITY, LOW_PRIORITY };
enum PacketReliability { UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_ORDERED, RELIABLE_SEQUENCED };

// Identifiers the kit itself produces or reads.
enum KitMessage : uint8_t
{
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
};

// The identifiers of the kit's own events (14–23, 26, 28): only the kit hands them out.
inline bool IsTransportIdentifier(uint8_t id) { return (id >= 14 && id <= 23) || id == 26 || id == 28; }
// A remote peer's refusal of our connection the kit hands on as it is (18, 21, 22, 23); any other
// byte there becomes 15, the attempt failed.
inline bool IsRefusalIdentifier(uint8_t id) { return id == 18 || id == 21 || id == 22 || id == 23; }

class Peer;

// What a registered RPC receives. input and the bits stay valid for the call only.
struct RPCParameters
{
    const uint8_t* input = nullptr;
    size_t numberOfBitsOfData = 0;
    SystemAddress sender;
    uint64_t remoteTimestamp = 0; // ms in this peer's clock; 0 when the call carried none
    const char* functionName = "";
    Peer* recipient = nullptr;
};
using RPCFunction = void (*)(RPCParameters*);

class Peer
{
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Binds one socket to port (0 = any) and starts the layer thread. False when the socket or the
    // thread cannot be made (or the peer is already running).
    bool Startup(int maxConnections, int updateIntervalMs, uint16_t port);
    // Tells every connection good-bye and waits up to waitMs for the notices to leave. Queued packets
    // are dropped.
    void Shutdown(uint32_t waitMs);
    bool IsActive() const;

    // Starts connecting; the outcome arrives as a packet (14, 15, 16, 18, 23). False on bad
    // parameters (not running, unresolved host, port 0).
    bool Connect(const char* host, uint16_t port, const std::string& password, int attempts = 12, int intervalMs = 500);
    bool IsConnected(const SystemAddress& address) const;
    void CloseConnection(const SystemAddress& address, bool sendNotification);
    // An unconnected ping; a peer running there answers with a pong (28).
    bool Ping(const char* host, uint16_t port);

    // The next packet, or null. Give it back with DeallocatePacket.
    Packet* Receive();
    // Data packets dropped since the peer was made because their identifier belongs to the kit's events.
    uint64_t GetDroppedTransportIdentifiers() const;
    // Connections closed because their handshake had not finished 10 s (SetHandshakeTimeout) after
    // the transport connected, and requests whose sender left them unacknowledged as long: a peer
    // that connects and never answers holds no slot for good, and an attempt of ours to a server that
    // never answers fails (15).
    uint64_t GetTimedOutHandshakes() const;
    void SetHandshakeTimeout(uint32_t milliseconds);
    // Incoming connections closed before their time-out because a new request found every slot in
    // use: the oldest one still unacknowledged or in its handshake gives way to it.
    uint64_t GetDisplacedHandshakes() const;
    // An address that gave 5 wrong passwords (SetPasswordFailureLimit) within 10 s of its first has
    // its further attempts refused (23) unread until those 10 s are over; counted here.
    uint64_t GetThrottledPasswordAttempts() const;
    void SetPasswordFailureLimit(int failures, uint32_t windowMilliseconds);
    // A connection whose data waiting to be received passes 16 MiB (SetQueueLimit) is dropped: the
    // owner gets 20 (lost) behind what it sent, and the other side is disconnected. Counted here.
    uint64_t GetOverflowedConnections() const;
    void SetQueueLimit(size_t bytesPerConnection);
    void DeallocatePacket(Packet* packet);

    // Sends the stream's whole bytes. Broadcast sends to every connection except address.
    bool Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, int channel,
        const SystemAddress& address, bool broadcast);
    bool Send(const uint8_t* data, size_t length, PacketPriority priority, PacketReliability reliability, int channel,
        const SystemAddress& address, bool broadcast);

    void RegisterRPC(const std::string& name, RPCFunction function);
    void UnregisterRPC(const std::string& name);
    // Calls name on the target with the parameter bits; with a timestamp (ms of this peer's clock) the
    // receiver gets it in its own clock. A proxy header byte other than 0 wraps the call for a proxy:
    // header, finalTarget's inverted address and port, then the call; it is sent to target.
    bool RPC(const std::string& name, const BitStream* parameters, PacketPriority priority, PacketReliability reliability,
        int channel, const SystemAddress& target, bool broadcast, const uint64_t* timestamp, uint8_t proxyHeader = 0,
        const SystemAddress& finalTarget = SystemAddress());
    // Runs the RPC of a received packet whose identifier is 11 (after any 27 prefix). Returns an error
    // text, or empty when the call was made.
    std::string HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender);

    void SetIncomingPassword(const std::string& password);
    std::string GetIncomingPassword() const;
    void SetMaximumIncomingConnections(int count);
    int GetMaximumIncomingConnections() const;

    // The bound port (0 while not running).
    uint16_t GetPort() const;
    SystemAddress GetInternalID() const;
    // This peer as the given connection sees it (the first connection's view when unassigned).
    SystemAddress GetExternalID(const SystemAddress& target = SystemAddress()) const;
    PeerGUID GetMyGUID() const;
    // Tests: this peer's GUID instead of a drawn one, before anything asks for it (false after).
    bool SetGUIDForTests(PeerGUID guid);
    PeerGUID GetGuidFromSystemAddress(const SystemAddress& address) const;
    // Round trip in ms, -1 when not connected.
    int GetLastPing(const SystemAddress& address) const;
    int GetAveragePing(const SystemAddress& address) const;

    void SetSecure(bool secure);
    bool IsSecure() const;

    // This peer's clock in ms.
    static uint64_t GetTime();

    struct Impl;

private:
    std::unique_ptr<Impl> m_Impl;
};
} // namespace netkit
