/*
 * Implements Peer as an ENet host served by a thread of its own. Public calls post closures to a
 * queue; the layer thread runs them, services ENet and puts packets into a second queue that
 * Receive drains. A connection passes through hello, proof and accept before data flows, and a
 * secure server adds a key exchange for sealed frames. While that thread runs, it alone touches
 * the host and the connection map; other threads read copies kept under the mutex. Startup must
 * succeed before Connect, Send or Ping, and Shutdown joins the thread before it frees the host.
 */
#include "Platform/NetKit/Peer.h"

#include "Platform/NetKit/BitStream.h"
#include "Platform/Crypto/CryptoLibrary.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace netkit
{
namespace
{
// First byte of every ENet packet between two peers of ours.
enum Frame : uint8_t
{
    kFrameHello = 0xA0, // server → client: guid, time, nonce, seen address, port
    kFrameProof = 0xA1, // client → server: guid, time, HMAC, seen address, port
    kFrameAccept = 0xA2, // server → client
    kFrameReject = 0xA3, // server → client: the identifier of the refusal
    kFrameData = 0xA4, // user bytes follow
    kFrameSealed = 0xA5, // 8-byte counter, AES-256-GCM ciphertext of the user bytes, 16-byte tag
};
const size_t kKeyBytes = 32;
const size_t kTagBytes = 16;
const size_t kNonceBytes = 16;
const size_t kProofBytes = 32;
const char kPingMagic[] = "\xFFILVping";
const char kPongMagic[] = "\xFFILVpong";
// Counts the 0xFF byte, seven letters and the literal's closing zero, which travels too. With the
// 8-byte time behind it a ping or pong is 17 bytes long.
const size_t kMagicBytes = 9;
// A connection whose handshake has not finished this long after the transport connected is closed:
// a peer that connects and never answers would otherwise hold a slot (and a client's attempt) for good.
const uint32_t kHandshakeTimeoutMs = 10000;
// Wrong passwords one address may give in a window before its further attempts are refused unread:
// guessing runs at this pace, however fast a peer reconnects.
const int kPasswordFailures = 5;
const uint32_t kPasswordFailureWindowMs = 10000;
// Addresses whose failures are remembered at once; past this the expired ones go.
const size_t kPasswordFailureAddresses = 4096;
// Data one connection may have waiting for the caller's thread (which may hold its queue for a
// level's load); a peer that floods past it is dropped.
const size_t kQueuedBytesPerConnection = size_t(16) << 20;

std::once_flag gEnetInit;

// Host and port fill separate bits, so distinct addresses get distinct keys: host 0x0100007F with
// port 7777 (0x1E61) gives 0x0100007F1E61. The host stays in network order, as SystemAddress holds
// it.
uint64_t AddressKey(uint32_t host, uint16_t port) { return (uint64_t(host) << 16) | port; }
uint64_t AddressKey(const SystemAddress& a) { return AddressKey(a.binaryAddress, a.port); }

SystemAddress FromEnet(const ENetAddress& a)
{
    SystemAddress s;
    s.binaryAddress = a.host;
    s.port = a.port;
    s.systemIndex = 0;
    return s;
}

// Integers travel most significant byte first, whatever the machine's own order; the Get functions
// below read them back the same way.
void PutU64(std::vector<uint8_t>& v, uint64_t x)
{
    for (int s = 56; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}
void PutU32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}
void PutU16(std::vector<uint8_t>& v, uint16_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}
uint64_t GetU64(const uint8_t* p)
{
    uint64_t x = 0;
    for (int i = 0; i < 8; ++i)
        x = (x << 8) | p[i];
    return x;
}
uint32_t GetU32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The password is the HMAC key and the server's nonce the message, so the password itself is not
// sent and a proof fits only the nonce it was made for.
void PasswordProof(const std::string& password, const uint8_t* nonce, uint8_t* out)
{
    unsigned int len = kProofBytes;
    crypto::HMAC(crypto::EVP_sha256(), password.data(), static_cast<int>(password.size()), nonce, kNonceBytes, out, &len);
}

// An X25519 key pair; null on failure.
EVP_PKEY* MakeKeyPair()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* ctx = crypto::EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr);
    if (ctx && crypto::EVP_PKEY_keygen_init(ctx) == 1)
        crypto::EVP_PKEY_keygen(ctx, &key);
    crypto::EVP_PKEY_CTX_free(ctx);
    return key;
}

// Accepts a null key and returns false, so callers can pass on the result of MakeKeyPair
// unchecked.
bool PublicKey(EVP_PKEY* key, uint8_t* out)
{
    size_t len = kKeyBytes;
    return key && crypto::EVP_PKEY_get_raw_public_key(key, out, &len) == 1 && len == kKeyBytes;
}

// The session key both ends derive: SHA-256 over the shared secret and the server's nonce.
bool SessionKey(EVP_PKEY* own, const uint8_t* remotePublic, const uint8_t* nonce, uint8_t* out)
{
    EVP_PKEY* remote = crypto::EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, remotePublic, kKeyBytes);
    if (!remote || !own)
    {
        crypto::EVP_PKEY_free(remote);
        return false;
    }
    uint8_t secret[kKeyBytes];
    size_t len = sizeof(secret);
    EVP_PKEY_CTX* ctx = crypto::EVP_PKEY_CTX_new(own, nullptr);
    bool ok = ctx && crypto::EVP_PKEY_derive_init(ctx) == 1 && crypto::EVP_PKEY_derive_set_peer(ctx, remote) == 1 &&
              crypto::EVP_PKEY_derive(ctx, secret, &len) == 1 && len == sizeof(secret);
    crypto::EVP_PKEY_CTX_free(ctx);
    crypto::EVP_PKEY_free(remote);
    if (!ok)
        return false;
    // Hashes 32 bytes of secret followed by 16 of nonce. Both ends must join them in this order,
    // or their keys differ and no sealed frame opens.
    uint8_t material[kKeyBytes + kNonceBytes];
    std::memcpy(material, secret, kKeyBytes);
    std::memcpy(material + kKeyBytes, nonce, kNonceBytes);
    unsigned int digestLen = kKeyBytes;
    ok = crypto::EVP_Digest(material, sizeof(material), out, &digestLen, crypto::EVP_sha256(), nullptr) == 1;
    // The secret and the buffer holding its copy are wiped so that neither lingers on the stack;
    // OPENSSL_cleanse is not optimized away as a plain memset may be.
    crypto::OPENSSL_cleanse(secret, sizeof(secret));
    crypto::OPENSSL_cleanse(material, sizeof(material));
    return ok;
}

// Nonce: direction (4 bytes: 0 client to server, 1 server to client) and the 8-byte counter.
void MakeIV(uint8_t (&iv)[12], uint32_t direction, uint64_t counter)
{
    // Both directions share one key, and GCM must not see the same IV twice under a key. The
    // direction keeps the two counters apart: direction 1 with counter 5 gives 00 00 00 01, then
    // seven zero bytes and 05.
    for (int i = 0; i < 4; ++i)
        iv[i] = uint8_t(direction >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i)
        iv[4 + i] = uint8_t(counter >> (56 - 8 * i));
}

bool Seal(const uint8_t* key, uint32_t direction, uint64_t counter, const uint8_t* plain, size_t n, std::vector<uint8_t>& out)
{
    uint8_t iv[12];
    MakeIV(iv, direction, counter);
    // Frame byte, counter, ciphertext as long as the plain text, then the tag: 10 user bytes make
    // 1 + 8 + 10 + 16 = 35.
    out.assign(1 + 8 + n + kTagBytes, 0);
    out[0] = kFrameSealed;
    for (int i = 0; i < 8; ++i)
        out[1 + i] = uint8_t(counter >> (56 - 8 * i));
    EVP_CIPHER_CTX* ctx = crypto::EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    // The cipher is chosen first without a key, because the IV length has to be set before the IV
    // is given. The tag can be read only after the final step.
    bool ok = ctx && crypto::EVP_EncryptInit_ex(ctx, crypto::EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              crypto::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              crypto::EVP_EncryptInit_ex(ctx, nullptr, nullptr, key, iv) == 1 &&
              crypto::EVP_EncryptUpdate(ctx, out.data() + 9, &len, plain, int(n)) == 1 &&
              crypto::EVP_EncryptFinal_ex(ctx, out.data() + 9 + len, &fin) == 1 &&
              crypto::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(kTagBytes), out.data() + 9 + n) == 1;
    crypto::EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// False for a forged or damaged frame.
bool Open(const uint8_t* key, uint32_t direction, const uint8_t* frame, size_t n, uint64_t& counter, std::vector<uint8_t>& plain)
{
    // The smallest frame that passes is 26 bytes, which carries one user byte; an empty body is
    // refused.
    if (n < 1 + 8 + kTagBytes + 1)
        return false;
    // The counter is sent in the clear but goes into the IV, so a changed counter makes the tag
    // check fail. Callers may use it only when this returns true.
    counter = GetU64(frame + 1);
    size_t bodyBytes = n - 9 - kTagBytes;
    uint8_t iv[12];
    MakeIV(iv, direction, counter);
    plain.assign(bodyBytes, 0);
    uint8_t tag[kTagBytes];
    std::memcpy(tag, frame + 9 + bodyBytes, kTagBytes);
    EVP_CIPHER_CTX* ctx = crypto::EVP_CIPHER_CTX_new();
    int len = 0, fin = 0;
    // The tag has to be set before the final step, which is where it is checked. The plain text is
    // already written by then, so on false the caller has to discard it.
    bool ok = ctx && crypto::EVP_DecryptInit_ex(ctx, crypto::EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              crypto::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
              crypto::EVP_DecryptInit_ex(ctx, nullptr, nullptr, key, iv) == 1 &&
              crypto::EVP_DecryptUpdate(ctx, plain.data(), &len, frame + 9, int(bodyBytes)) == 1 &&
              crypto::EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(kTagBytes), tag) == 1 &&
              crypto::EVP_DecryptFinal_ex(ctx, plain.data() + len, &fin) == 1;
    crypto::EVP_CIPHER_CTX_free(ctx);
    return ok;
}

// Flags 0 means unreliable but in order in ENet, where a late packet is dropped; the unsequenced
// flag gives up the order too. Every other reliability becomes reliable, ordered delivery.
enet_uint32 EnetFlags(PacketReliability r)
{
    switch (r)
    {
    case UNRELIABLE: return ENET_PACKET_FLAG_UNSEQUENCED;
    case UNRELIABLE_SEQUENCED: return 0;
    default: return ENET_PACKET_FLAG_RELIABLE;
    }
}
} // namespace

// One remote peer, from the first contact to the end. An outgoing connection goes from kConnecting
// to kHandshake with the server's hello and to kConnected with its accept; an incoming one starts
// in kHandshake and is connected by a good proof. kClosing follows a refusal, until the transport
// has closed.
struct Connection
{
    enum State { kConnecting, kHandshake, kConnected, kClosing };
    ENetPeer* peer = nullptr;
    SystemAddress address;
    State state = kConnecting;
    bool outgoing = false;
    int attemptsLeft = 0;
    uint32_t intervalMs = 500;
    std::string password;
    // Drawn on the incoming side only; a client uses the server's nonce straight from the hello.
    uint8_t nonce[kNonceBytes] = {};
    uint64_t guid = 0;
    int64_t clockOffset = 0; // remote clock - local clock, ms
    SystemAddress seenByRemote;
    // Cleared once the end needs no further event: the refusal was already dealt with, or we are
    // shutting down.
    bool notifyOnDisconnect = true;
    // When the transport connected (this peer's clock, ms); 0 before.
    uint64_t transportConnectedMs = 0;
    // Secure connections: the session key, the counters of each direction, our key pair while the
    // handshake runs.
    bool secure = false;
    uint8_t key[kKeyBytes] = {};
    uint64_t sendCounter = 0;
    uint64_t receiveCounter = 0; // highest counter accepted; frames at or below it are replays
    EVP_PKEY* keyPair = nullptr;

    Connection() = default;
    // A copy would free the same key pair twice, so copying is off.
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection()
    {
        crypto::EVP_PKEY_free(keyPair);
        crypto::OPENSSL_cleanse(key, sizeof(key));
    }
    // Sends user bytes (the frame starts with kFrameData), sealed on a secure connection.
    void SendData(const std::vector<uint8_t>& frame, enet_uint32 flags)
    {
        std::vector<uint8_t> sealed;
        const std::vector<uint8_t>* out = &frame;
        if (secure)
        {
            // The counter rises before use, so the first frame carries 1, above the 0 the receiver
            // starts from. The leading kFrameData byte is left out of the sealed bytes. If sealing
            // fails, nothing is sent.
            if (!Seal(key, outgoing ? 0 : 1, ++sendCounter, frame.data() + 1, frame.size() - 1, sealed))
                return;
            out = &sealed;
        }
        ENetPacket* packet = enet_packet_create(out->data(), out->size(), flags);
        // ENet owns the packet only when the send succeeds; after a failure it is still ours to
        // destroy.
        if (enet_peer_send(peer, 0, packet) != 0)
            enet_packet_destroy(packet);
    }
};

// The part above the mutex belongs to the layer thread, and Startup and Shutdown touch it only
// while that thread is not running. The maps of pings, GUIDs, offsets and seen addresses repeat
// for other threads what the connections hold.
struct Peer::Impl
{
    Peer* owner = nullptr;
    // Layer-thread state.
    ENetHost* host = nullptr;
    // A map keeps its elements in place, so a reference to one connection survives others being
    // added or removed; the handlers rely on this.
    std::map<uint64_t, Connection> connections;
    std::thread thread;
    uint32_t updateIntervalMs = 1;

    mutable std::mutex mutex; // guards everything below
    std::deque<std::function<void()>> commands;
    std::deque<Packet*> incoming;
    std::map<std::string, RPCFunction> rpcs;
    std::map<uint64_t, int> pings; // connected address → round trip
    std::map<uint64_t, uint64_t> guids; // connected address → guid
    std::map<uint64_t, int64_t> offsets; // connected address → clock offset
    std::map<uint64_t, SystemAddress> seen; // connected address → our address as it sees us
    std::string incomingPassword;
    int maxIncoming = 0;
    uint16_t boundPort = 0;
    bool running = false;
    bool secure = false;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> droppedTransportIdentifiers{0};
    std::atomic<uint64_t> timedOutHandshakes{0};
    std::atomic<uint64_t> displacedHandshakes{0};
    // Data bytes waiting in incoming by connection (guarded by mutex), and the most one may hold.
    std::map<uint64_t, size_t> queuedBytes;
    std::atomic<size_t> queueLimitBytes{kQueuedBytesPerConnection};
    std::atomic<uint64_t> overflowedConnections{0};
    std::atomic<uint32_t> handshakeTimeoutMs{kHandshakeTimeoutMs};
    // Layer thread: wrong passwords by address (binary), since the first of the window.
    struct PasswordFailures
    {
        uint64_t since = 0;
        int count = 0;
    };
    std::map<uint32_t, PasswordFailures> passwordFailures;
    std::atomic<int> passwordFailureLimit{kPasswordFailures};
    std::atomic<uint32_t> passwordFailureWindowMs{kPasswordFailureWindowMs};
    std::atomic<uint64_t> throttledPasswordAttempts{0};
    // Written before stop is set and read only after the layer thread has seen stop, so it is
    // passed on without the lock.
    uint32_t shutdownWaitMs = 0;
    // Drawn on first use (from any thread): the random source's set-up is work a peer that never
    // connects does not need.
    std::once_flag myGuidDrawn;
    uint64_t myGuid = 0;

    uint64_t MyGuid()
    {
        std::call_once(myGuidDrawn, [this] {
            uint64_t g = 0;
            // 0 is what GetGuidFromSystemAddress returns for an unknown address, so a draw of 0 is
            // repeated.
            while (g == 0)
                crypto::RAND_bytes(reinterpret_cast<unsigned char*>(&g), sizeof(g));
            myGuid = g;
        });
        return myGuid;
    }

    // The closure runs on the layer thread at its next pass, in posting order. It must capture by
    // value, since the caller has usually returned by then.
    void Post(std::function<void()> fn)
    {
        std::lock_guard<std::mutex> lock(mutex);
        commands.push_back(std::move(fn));
    }

    // The packet belongs to the queue until Receive hands it out. fromTransport marks packets the
    // kit makes itself, which Receive leaves out of the byte count. This takes the mutex, which is
    // not recursive, so the caller must not hold it.
    void Deliver(std::vector<uint8_t> data, const SystemAddress& from, uint64_t guid, bool fromTransport = false)
    {
        Packet* p = new Packet;
        p->data = std::move(data);
        p->systemAddress = from;
        p->guid.g = guid;
        p->fromTransport = fromTransport;
        std::lock_guard<std::mutex> lock(mutex);
        incoming.push_back(p);
    }
    void DeliverId(uint8_t id, const SystemAddress& from, uint64_t guid) { Deliver(std::vector<uint8_t>{id}, from, guid, true); }

    void SendFrame(ENetPeer* peer, const std::vector<uint8_t>& bytes, enet_uint32 flags)
    {
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
        if (enet_peer_send(peer, 0, packet) != 0)
            enet_packet_destroy(packet);
    }

    // Destroys the Connection, so references to it dangle afterwards and callers first copy what
    // they still need. queuedBytes is left alone, because packets of this connection may still
    // wait and Receive counts them down.
    void Forget(uint64_t key)
    {
        connections.erase(key);
        std::lock_guard<std::mutex> lock(mutex);
        pings.erase(key);
        guids.erase(key);
        offsets.erase(key);
        seen.erase(key);
    }

    // Layer thread: when the request now in each transport slot was first seen (ms, by slot index),
    // for slots that hold a request not yet acknowledged by its sender; 0 for the others.
    std::vector<uint64_t> requestSeenMs;

    void Run();
    // Closes the connections whose handshake outlived its time, and the requests left unacknowledged
    // as long; an attempt of ours fails.
    void EndStalledHandshakes();
    // A connection request from address with this connection ID (as on the wire) is about to be
    // taken: when every slot is in use, the oldest incoming connection that was never carried through
    // (a request still unacknowledged, or a transport connection still in its handshake) is closed to
    // make room. A trickle of requests left half-open would otherwise keep a server full for good.
    void MakeRoomForRequest(const ENetAddress& address, enet_uint32 connectID);
    void OnConnect(ENetEvent& ev);
    void OnDisconnect(ENetEvent& ev);
    void OnReceive(ENetEvent& ev);
    void Established(Connection& c);
};

namespace
{
// The peer served by this layer thread (ENet calls the intercept hook from its service call only).
thread_local Peer::Impl* tLayerPeer = nullptr;

// The connection ID of a datagram that asks for a new connection (ENet's connect command, which must
// come first in it), read as ENet reads it; false for any other datagram.
bool ConnectionRequest(const ENetHost* host, enet_uint32& connectID)
{
    if (host->receivedDataLength < offsetof(ENetProtocolHeader, sentTime))
        return false;
    ENetProtocolHeader header{};
    // Copied rather than cast, since the datagram may be shorter than the full header and need not
    // be aligned.
    std::memcpy(&header, host->receivedData, std::min(sizeof(header), host->receivedDataLength));
    const enet_uint16 peerID = ENET_NET_TO_HOST_16(header.peerID);
    const enet_uint16 flags = peerID & ENET_PROTOCOL_HEADER_FLAG_MASK;
    // A sender without a slot yet uses ENet's maximum peer ID. The flag and session bits share
    // that field, so they are masked off first. In a compressed datagram the command cannot be
    // read in place, so it is not examined.
    if ((peerID & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK)) != ENET_PROTOCOL_MAXIMUM_PEER_ID ||
        (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
        return false;
    // The header is 4 bytes with the sent time and 2 without; a checksum, when the host uses one,
    // adds 4 before the first command.
    size_t headerSize = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : offsetof(ENetProtocolHeader, sentTime);
    if (host->checksum)
        headerSize += sizeof(enet_uint32);
    ENetProtocolConnect command{};
    if (host->receivedDataLength < headerSize + sizeof(command))
        return false;
    std::memcpy(&command, host->receivedData + headerSize, sizeof(command));
    if ((command.header.command & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_CONNECT)
        return false;
    connectID = command.connectID;
    return true;
}

// ENet calls this for a datagram before parsing it. Returning 1 means it is dealt with, 0 leaves
// it to ENet, so pings work without any connection.
int InterceptPing(ENetHost* host, ENetEvent*)
{
    Peer::Impl* impl = tLayerPeer;
    if (!impl)
        return 0;
    enet_uint32 connectID = 0;
    if (ConnectionRequest(host, connectID))
    {
        impl->MakeRoomForRequest(host->receivedAddress, connectID);
        return 0; // ENet takes the request itself
    }
    if (host->receivedDataLength != kMagicBytes + 8)
        return 0;
    const uint8_t* data = host->receivedData;
    if (std::memcmp(data, kPingMagic, kMagicBytes) == 0)
    {
        // The pong returns the sender's 8 time bytes untouched and is as long as the ping.
        uint8_t reply[kMagicBytes + 8];
        std::memcpy(reply, kPongMagic, kMagicBytes);
        std::memcpy(reply + kMagicBytes, data + kMagicBytes, 8);
        ENetBuffer buffer{reply, sizeof(reply)};
        enet_socket_send(host->socket, &host->receivedAddress, &buffer, 1);
        return 1;
    }
    if (std::memcmp(data, kPongMagic, kMagicBytes) == 0)
    {
        // The echoed time comes from our own clock, so the difference is the round trip: sent at
        // 1000 and back at 1042 gives 42. The comparison keeps an echoed time ahead of ours from
        // wrapping to a huge value.
        uint64_t sent = GetU64(data + kMagicBytes);
        uint64_t now = Peer::GetTime();
        std::vector<uint8_t> packet{ID_PONG};
        PutU64(packet, now >= sent ? now - sent : 0);
        impl->Deliver(std::move(packet), FromEnet(host->receivedAddress), 0, true);
        return 1;
    }
    return 0;
}
} // namespace

void Peer::Impl::Established(Connection& c)
{
    c.state = Connection::kConnected;
    // Zeros restore ENet's default time-outs. The short connect interval of an outgoing attempt
    // would otherwise go on applying and drop the connection at a brief stall.
    enet_peer_timeout(c.peer, 0, 0, 0);
    uint64_t key = AddressKey(c.address);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The entry in guids is what makes IsConnected true. It is made before the event is
        // delivered, so an owner that reads the event can send at once.
        guids[key] = c.guid;
        offsets[key] = c.clockOffset;
        seen[key] = c.seenByRemote;
        pings[key] = static_cast<int>(c.peer->roundTripTime);
    }
    DeliverId(c.outgoing ? ID_CONNECTION_REQUEST_ACCEPTED : ID_NEW_INCOMING_CONNECTION, c.address, c.guid);
}

void Peer::Impl::OnConnect(ENetEvent& ev)
{
    SystemAddress from = FromEnet(ev.peer->address);
    uint64_t key = AddressKey(from);
    auto it = connections.find(key);
    if (it != connections.end() && it->second.outgoing)
    {
        it->second.transportConnectedMs = Peer::GetTime();
        return; // our own request answered: the server's hello follows
    }
    // The address already has an incoming connection, so the new transport peer is reset and the
    // existing record stays as it was.
    if (it != connections.end())
    {
        enet_peer_reset(ev.peer);
        return;
    }
    Connection& c = connections[key];
    c.peer = ev.peer;
    c.address = from;
    c.state = Connection::kHandshake;
    c.outgoing = false;
    c.transportConnectedMs = Peer::GetTime();
    // Each incoming connection gets its own nonce, which OnReceive later uses to check the proof
    // and, if secure, to derive the key.
    crypto::RAND_bytes(c.nonce, kNonceBytes);
    std::vector<uint8_t> hello{kFrameHello};
    PutU64(hello, MyGuid());
    PutU64(hello, Peer::GetTime());
    hello.insert(hello.end(), c.nonce, c.nonce + kNonceBytes);
    PutU32(hello, ntohl(from.binaryAddress));
    PutU16(hello, from.port);
    bool isSecure;
    {
        std::lock_guard<std::mutex> lock(mutex);
        isSecure = secure;
    }
    uint8_t pub[kKeyBytes];
    if (isSecure)
    {
        c.keyPair = MakeKeyPair();
        if (!PublicKey(c.keyPair, pub))
        {
            // Without a key pair a secure server does not fall back to an open connection; it
            // drops this one.
            enet_peer_reset(ev.peer);
            connections.erase(key);
            return;
        }
        c.secure = true;
    }
    // This byte tells the client whether 32 bytes of public key follow: the hello is 40 bytes long
    // without them and 72 with them.
    hello.push_back(isSecure ? 1 : 0);
    if (isSecure)
        hello.insert(hello.end(), pub, pub + kKeyBytes);
    SendFrame(ev.peer, hello, ENET_PACKET_FLAG_RELIABLE);
}

void Peer::Impl::OnDisconnect(ENetEvent& ev)
{
    SystemAddress from = FromEnet(ev.peer->address);
    uint64_t key = AddressKey(from);
    auto it = connections.find(key);
    if (it == connections.end())
        return;
    Connection& c = it->second;
    if (c.state == Connection::kConnecting && c.outgoing)
    {
        // Counts the attempt that just ended: with 3 allowed, the first two failures start another
        // and the third reports, so three are made in all.
        if (--c.attemptsLeft > 0)
        {
            ENetAddress address{from.binaryAddress, from.port};
            ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
            if (peer)
            {
                enet_peer_timeout(peer, 32, c.intervalMs, c.intervalMs);
                c.peer = peer;
                // The new transport has not connected yet. An old time left here would let
                // EndStalledHandshakes end the attempt too early.
                c.transportConnectedMs = 0;
                return;
            }
        }
        Forget(key);
        DeliverId(ID_CONNECTION_ATTEMPT_FAILED, from, 0);
        return;
    }
    // State, GUID and flag are copied because Forget destroys the connection before the event goes
    // out.
    bool wasConnected = c.state == Connection::kConnected;
    uint64_t guid = c.guid;
    bool notify = c.notifyOnDisconnect;
    Forget(key);
    // A connected peer that sent the good-bye code is reported as disconnected, any other end as
    // lost. During the handshake a code from 1 to 255 is the server's refusal, which covers the
    // case that its reject frame was not handled first.
    if (wasConnected && notify)
        DeliverId(ev.data == ID_DISCONNECTION_NOTIFICATION ? ID_DISCONNECTION_NOTIFICATION : ID_CONNECTION_LOST, from, guid);
    else if (!wasConnected && notify && ev.data != 0 && ev.data < 256) // a refusal the server sent as it closed
        DeliverId(IsRefusalIdentifier(uint8_t(ev.data)) ? uint8_t(ev.data) : uint8_t(ID_CONNECTION_ATTEMPT_FAILED), from, guid);
}

void Peer::Impl::OnReceive(ENetEvent& ev)
{
    SystemAddress from = FromEnet(ev.peer->address);
    uint64_t key = AddressKey(from);
    auto it = connections.find(key);
    const uint8_t* d = ev.packet->data;
    size_t n = ev.packet->dataLength;
    // Only peers with a record are heard. The packet is destroyed right after this method returns,
    // so anything kept from it has to be copied.
    if (it == connections.end() || n == 0)
        return;
    Connection& c = it->second;
    uint64_t now = Peer::GetTime();
    switch (d[0])
    {
    case kFrameHello:
    {
        // 40 bytes: the GUID at 1, the time at 9, the nonce at 17, our address at 33, the port at
        // 37 and the secure flag at 39.
        const size_t plainBytes = 1 + 8 + 8 + kNonceBytes + 6 + 1;
        // One hello a connection: a server repeating it would have us make a key pair and prove the
        // password for each.
        if (!c.outgoing || c.state != Connection::kConnecting || n < plainBytes)
            return;
        // Clients follow the server: a secure server's hello carries its public key.
        bool serverSecure = d[plainBytes - 1] == 1;
        if (n != plainBytes + (serverSecure ? kKeyBytes : 0))
            return;
        uint8_t ownPublic[kKeyBytes];
        if (serverSecure)
        {
            // A hello whose key was refused leaves the pair of its attempt behind.
            crypto::EVP_PKEY_free(c.keyPair);
            c.keyPair = MakeKeyPair();
            if (!PublicKey(c.keyPair, ownPublic) || !SessionKey(c.keyPair, d + plainBytes, d + 17, c.key))
                return;
            c.secure = true;
        }
        c.guid = GetU64(d + 1);
        // The unsigned difference wraps and the cast makes it signed: a remote clock at 5000
        // against ours at 8000 gives -3000. The hello's travel time is part of the error.
        c.clockOffset = static_cast<int64_t>(GetU64(d + 9) - now);
        c.seenByRemote.binaryAddress = htonl(GetU32(d + 17 + kNonceBytes));
        c.seenByRemote.port = GetU16(d + 21 + kNonceBytes);
        c.seenByRemote.systemIndex = 0;
        uint8_t proof[kProofBytes];
        PasswordProof(c.password, d + 17, proof);
        std::vector<uint8_t> reply{kFrameProof};
        PutU64(reply, MyGuid());
        PutU64(reply, now);
        reply.insert(reply.end(), proof, proof + kProofBytes);
        PutU32(reply, ntohl(from.binaryAddress));
        PutU16(reply, from.port);
        if (c.secure)
            reply.insert(reply.end(), ownPublic, ownPublic + kKeyBytes);
        SendFrame(ev.peer, reply, ENET_PACKET_FLAG_RELIABLE);
        // From here a further hello is ignored and an accept is welcome.
        c.state = Connection::kHandshake;
        return;
    }
    case kFrameProof:
    {
        // 55 bytes: the GUID at 1, the time at 9, the proof at 17, the address at 49 and the port
        // at 53. A secure connection's client adds its public key, which makes 87.
        const size_t proofBytes = 1 + 8 + 8 + kProofBytes + 6;
        if (c.outgoing || c.state != Connection::kHandshake || n != proofBytes + (c.secure ? kKeyBytes : 0))
            return;
        if (c.secure && !SessionKey(c.keyPair, d + proofBytes, c.nonce, c.key))
        {
            enet_peer_reset(ev.peer);
            Forget(key);
            return;
        }
        std::string password;
        int maxIn;
        {
            // The password and the limit are copied so that the HMAC is not computed under the
            // lock.
            std::lock_guard<std::mutex> lock(mutex);
            password = incomingPassword;
            maxIn = maxIncoming;
        }
        uint8_t expected[kProofBytes];
        PasswordProof(password, c.nonce, expected);
        uint8_t refusal = 0;
        auto failures = passwordFailures.find(from.binaryAddress);
        // The window runs from the first failure and later ones do not extend it. Once it is over
        // the count starts afresh: with the defaults, five failures block the address until more
        // than 10000 ms have passed since the first.
        if (failures != passwordFailures.end() && now - failures->second.since > passwordFailureWindowMs.load())
        {
            passwordFailures.erase(failures);
            failures = passwordFailures.end();
        }
        if (failures != passwordFailures.end() && failures->second.count >= passwordFailureLimit.load())
        {
            // Too many wrong passwords from this address lately: not even looked at.
            ++throttledPasswordAttempts;
            // The answer is the same as for a wrong password, and even a right one gets it while
            // the block lasts.
            refusal = ID_INVALID_PASSWORD;
        }
        else if (crypto::CRYPTO_memcmp(expected, d + 17, kProofBytes) != 0)
        {
            // CRYPTO_memcmp takes equally long wherever the bytes differ, so the time of the
            // answer does not show how much matched.
            refusal = ID_INVALID_PASSWORD;
            if (failures == passwordFailures.end())
            {
                // A full table first sheds its expired entries. If none has expired, the new
                // address is not recorded, but this attempt is refused all the same.
                if (passwordFailures.size() >= kPasswordFailureAddresses)
                    for (auto it = passwordFailures.begin(); it != passwordFailures.end();)
                        it = now - it->second.since > passwordFailureWindowMs.load() ? passwordFailures.erase(it) : std::next(it);
                if (passwordFailures.size() < kPasswordFailureAddresses)
                    failures = passwordFailures.emplace(from.binaryAddress, PasswordFailures{now, 0}).first;
            }
            if (failures != passwordFailures.end())
                ++failures->second.count;
        }
        else
        {
            // Only finished incoming connections take up a place; handshakes and our own outgoing
            // ones do not. The test comes after the password, so a limit of 0 turns away callers
            // with the right one too.
            int established = 0;
            for (auto& kv : connections)
                established += !kv.second.outgoing && kv.second.state == Connection::kConnected;
            if (established >= maxIn)
                refusal = ID_NO_FREE_INCOMING_CONNECTIONS;
        }
        if (refusal)
        {
            // The code goes out both as a frame and as the disconnect data, and the delayed
            // disconnect lets the queued frame leave first. In kClosing further frames of this
            // peer are ignored.
            SendFrame(ev.peer, {kFrameReject, refusal}, ENET_PACKET_FLAG_RELIABLE);
            c.state = Connection::kClosing;
            c.notifyOnDisconnect = false;
            enet_peer_disconnect_later(ev.peer, refusal);
            return;
        }
        c.guid = GetU64(d + 1);
        c.clockOffset = static_cast<int64_t>(GetU64(d + 9) - now);
        c.seenByRemote.binaryAddress = htonl(GetU32(d + 17 + kProofBytes));
        c.seenByRemote.port = GetU16(d + 21 + kProofBytes);
        c.seenByRemote.systemIndex = 0;
        // The accept is queued before the connection counts as established, so on the reliable
        // stream it precedes any reliable data for the client.
        SendFrame(ev.peer, {kFrameAccept}, ENET_PACKET_FLAG_RELIABLE);
        Established(c);
        return;
    }
    case kFrameAccept:
        // In kConnecting an accept is ignored, because without the hello there is no GUID and
        // perhaps no key yet.
        if (c.outgoing && c.state == Connection::kHandshake)
            Established(c);
        return;
    case kFrameReject:
        if (c.outgoing && c.state != Connection::kConnected && n == 2)
        {
            // The refusal is reported here, so the cleared flag keeps OnDisconnect from reporting
            // the same end again. A code that is no known refusal becomes a plain failed attempt.
            c.state = Connection::kClosing;
            c.notifyOnDisconnect = false;
            DeliverId(IsRefusalIdentifier(d[1]) ? d[1] : uint8_t(ID_CONNECTION_ATTEMPT_FAILED), from, c.guid);
        }
        return;
    case kFrameData:
    case kFrameSealed:
    {
        // The frame type must fit the connection: open data on a secure connection is dropped, as
        // is sealed data on an open one. The shortest frame has one byte after the type.
        if (c.state != Connection::kConnected || n < 2 || c.secure != (d[0] == kFrameSealed))
            return;
        std::vector<uint8_t> data;
        if (c.secure)
        {
            uint64_t counter = 0;
            // The other side's direction: a client reads what the server sealed (1).
            if (!Open(c.key, c.outgoing ? 1 : 0, d, n, counter, data) || data.empty())
            {
                // The owner is told of the damaged frame, but the connection stays open.
                DeliverId(ID_MODIFIED_PACKET, from, c.guid);
                return;
            }
            if (counter <= c.receiveCounter)
                return; // replayed
            c.receiveCounter = counter;
        }
        else
            data.assign(d + 1, d + n);
        // The kit's own events never come as a peer's data.
        const uint8_t shown = data[0] == ID_TIMESTAMP && data.size() > 9 ? data[9] : data[0];
        if (IsTransportIdentifier(shown))
        {
            ++droppedTransportIdentifiers;
            return;
        }
        // A timestamp travels in the sender's clock; hand it out in ours.
        if (data[0] == ID_TIMESTAMP && data.size() >= 9)
        {
            // With an offset of -3000 a stamp of 5000 becomes 8000 in our clock. It is rewritten
            // in place, most significant byte first, so the packet keeps its length.
            uint64_t t = GetU64(data.data() + 1) - static_cast<uint64_t>(c.clockOffset);
            for (int i = 0; i < 8; ++i)
                data[1 + i] = uint8_t(t >> (56 - 8 * i));
        }
        // The caller's thread takes what arrives at its own pace: a connection that sends faster
        // than it is read, past the limit, is dropped instead of the queue growing without end.
        {
            std::unique_lock<std::mutex> lock(mutex);
            size_t& queued = queuedBytes[key];
            if (queued + data.size() > queueLimitBytes.load())
            {
                // Forget and DeliverId take this same mutex, so it has to be released before them
                // or the thread would block itself.
                lock.unlock();
                ++overflowedConnections;
                // This call raises no disconnect event on our side, so the loss is reported by
                // hand below.
                enet_peer_disconnect_now(c.peer, 0);
                const PeerGUID guid{c.guid};
                Forget(key);
                DeliverId(ID_CONNECTION_LOST, from, guid.g);
                return;
            }
            // Counted before the packet is queued; Receive later takes off the same data.size(),
            // so the length must not change in between.
            queued += data.size();
        }
        Deliver(std::move(data), from, c.guid);
        return;
    }
    default:
        return;
    }
}

void Peer::Impl::MakeRoomForRequest(const ENetAddress& address, enet_uint32 connectID)
{
    const uint64_t now = Peer::GetTime();
    ENetPeer* oldest = nullptr;
    uint64_t oldestSince = 0;
    for (size_t i = 0; i < host->peerCount; ++i)
    {
        ENetPeer* peer = &host->peers[i];
        if (peer->state == ENET_PEER_STATE_DISCONNECTED)
            return; // room enough
        if (peer->address.host == address.host && peer->address.port == address.port && peer->connectID == connectID)
            return; // the same request again, which ENet drops
        uint64_t since = 0;
        // A request EndStalledHandshakes has not yet stamped counts as just arrived, which makes
        // it the last choice for removal.
        if (peer->state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT)
            since = i < requestSeenMs.size() && requestSeenMs[i] != 0 ? requestSeenMs[i] : now;
        else if (peer->state == ENET_PEER_STATE_CONNECTED)
        {
            auto it = connections.find(AddressKey(FromEnet(peer->address)));
            // The record must belong to this very slot, as two slots can share an address.
            // Outgoing and finished connections are passed over and never displaced.
            if (it == connections.end() || it->second.peer != peer || it->second.outgoing || it->second.state != Connection::kHandshake)
                continue;
            since = it->second.transportConnectedMs;
        }
        else
            continue;
        // On a tie the lower slot is kept as the oldest.
        if (!oldest || since < oldestSince)
            oldest = peer, oldestSince = since;
    }
    if (!oldest)
        return; // every slot holds a connection carried through, or one of ours
    const uint64_t key = AddressKey(FromEnet(oldest->address));
    auto it = connections.find(key);
    const bool handshaking = it != connections.end() && it->second.peer == oldest;
    enet_peer_disconnect_now(oldest, 0);
    // No disconnect event will follow, so the record is removed here. The owner is told nothing,
    // having never heard of this connection.
    if (handshaking)
        Forget(key);
    ++displacedHandshakes;
}

void Peer::Impl::EndStalledHandshakes()
{
    const uint64_t now = Peer::GetTime();
    const uint32_t limit = handshakeTimeoutMs.load();
    requestSeenMs.resize(host->peerCount, 0);
    for (size_t i = 0; i < host->peerCount; ++i)
    {
        ENetPeer* peer = &host->peers[i];
        // The stamp belongs to the slot, not to a peer, so it is cleared as soon as the slot
        // leaves this state. The next request there then starts with its full time.
        if (peer->state != ENET_PEER_STATE_ACKNOWLEDGING_CONNECT)
            requestSeenMs[i] = 0;
        else if (requestSeenMs[i] == 0)
            requestSeenMs[i] = now;
        else if (now - requestSeenMs[i] > limit)
        {
            enet_peer_reset(peer);
            requestSeenMs[i] = 0;
            ++timedOutHandshakes;
        }
    }
    // The keys are collected first, because Forget erases from the map this loop walks.
    std::vector<uint64_t> stalled;
    for (auto& kv : connections)
    {
        const Connection& c = kv.second;
        const bool handshaking = c.state == Connection::kHandshake || (c.outgoing && c.state == Connection::kConnecting);
        // A time of 0 means the transport has not connected; such attempts are ended by ENet's own
        // time-out and OnDisconnect, which may still retry.
        if (handshaking && c.transportConnectedMs != 0 && now - c.transportConnectedMs > limit)
            stalled.push_back(kv.first);
    }
    for (uint64_t key : stalled)
    {
        Connection& c = connections[key];
        const bool outgoing = c.outgoing;
        const SystemAddress address = c.address;
        enet_peer_disconnect_now(c.peer, 0);
        Forget(key);
        ++timedOutHandshakes;
        // Only an attempt of ours has someone waiting for its outcome; an incoming handshake ends
        // without an event.
        if (outgoing)
            DeliverId(ID_CONNECTION_ATTEMPT_FAILED, address, 0);
    }
}

void Peer::Impl::Run()
{
    tLayerPeer = this;
    auto runCommands = [this] {
        std::deque<std::function<void()>> todo;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Swapping the queue out lets the commands run without the lock, which many take
            // themselves through DeliverId or Forget. Commands posted meanwhile wait for the next
            // pass.
            todo.swap(commands);
        }
        for (auto& fn : todo)
            fn();
    };
    auto service = [this](uint32_t timeout) {
        ENetEvent ev;
        // Only this call waits, for up to the time-out; the later ones just drain events already
        // at hand. A posted command therefore waits about one update interval when the network is
        // quiet.
        int r = enet_host_service(host, &ev, timeout);
        while (r > 0)
        {
            switch (ev.type)
            {
            case ENET_EVENT_TYPE_CONNECT: OnConnect(ev); break;
            case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(ev); break;
            case ENET_EVENT_TYPE_RECEIVE:
                OnReceive(ev);
                enet_packet_destroy(ev.packet);
                break;
            default: break;
            }
            r = enet_host_check_events(host, &ev);
        }
    };
    while (!stop.load())
    {
        runCommands();
        service(updateIntervalMs);
        EndStalledHandshakes();
        // Refreshes the round trips other threads read. The lock is held to the end of the pass
        // and released before the next runCommands takes it.
        std::lock_guard<std::mutex> lock(mutex);
        for (auto& kv : connections)
            if (kv.second.state == Connection::kConnected)
                pings[kv.first] = static_cast<int>(kv.second.peer->roundTripTime);
    }
    // What was posted before the stop still runs, so a Send made just before Shutdown is handed to
    // ENet.
    runCommands();
    // Good-bye to every connection, then wait for the notices to leave.
    for (auto& kv : connections)
    {
        // OnDisconnect then clears the records without telling the owner, who asked for the end.
        kv.second.notifyOnDisconnect = false;
        enet_peer_disconnect(kv.second.peer, ID_DISCONNECTION_NOTIFICATION);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(shutdownWaitMs);
    // The flush sends the notices even when the wait is 0 and the loop below does not run. With a
    // wait, each confirmed disconnect removes its connection, and the loop ends early when none is
    // left.
    enet_host_flush(host);
    while (!connections.empty() && std::chrono::steady_clock::now() < until)
        service(1);
}

Peer::Peer() : m_Impl(new Impl)
{
    m_Impl->owner = this;
}

Peer::~Peer() { Shutdown(0); }

bool Peer::Startup(int maxConnections, int updateIntervalMs, uint16_t port)
{
    Impl& m = *m_Impl;
    if (IsActive() || maxConnections < 1)
        return false;
    bool ok = true;
    std::call_once(gEnetInit, [&ok] { ok = enet_initialize() == 0; });
    if (!ok)
        return false;
    ENetAddress address{ENET_HOST_ANY, port};
    // Incoming and outgoing connections share these slots, and everything uses a single channel.
    m.host = enet_host_create(&address, static_cast<size_t>(maxConnections), 1, 0, 0);
    if (!m.host)
        return false;
    m.host->intercept = InterceptPing;
    ENetAddress bound{};
    // With port 0 the system picks one, so the port actually bound is read back for GetPort.
    enet_socket_get_address(m.host->socket, &bound);
    m.updateIntervalMs = updateIntervalMs > 0 ? static_cast<uint32_t>(updateIntervalMs) : 1;
    // A peer that was shut down can be started again; a stop left over from then would end the new
    // thread at once.
    m.stop = false;
    {
        std::lock_guard<std::mutex> lock(m.mutex);
        m.boundPort = bound.port;
        m.running = true;
        if (m.maxIncoming == 0)
            m.maxIncoming = 0;
    }
    try
    {
        m.thread = std::thread([&m] { m.Run(); });
    }
    catch (...)
    {
        // No thread was started, so the host is freed and the peer marked inactive here; Shutdown
        // would return early without a thread to join.
        enet_host_destroy(m.host);
        m.host = nullptr;
        std::lock_guard<std::mutex> lock(m.mutex);
        m.running = false;
        return false;
    }
    return true;
}

void Peer::Shutdown(uint32_t waitMs)
{
    Impl& m = *m_Impl;
    // Without a running thread there is nothing to undo, which lets the destructor call this after
    // an explicit Shutdown.
    if (!m.thread.joinable())
        return;
    m.shutdownWaitMs = waitMs;
    m.stop = true;
    m.thread.join();
    m.connections.clear();
    enet_host_destroy(m.host);
    m.host = nullptr;
    std::lock_guard<std::mutex> lock(m.mutex);
    m.running = false;
    m.boundPort = 0;
    m.commands.clear();
    // Packets nobody received are freed here. Those already taken by Receive stay with the caller.
    for (Packet* p : m.incoming)
        delete p;
    m.incoming.clear();
    m.queuedBytes.clear();
    m.pings.clear();
    m.guids.clear();
    m.offsets.clear();
    m.seen.clear();
}

bool Peer::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->running;
}

bool Peer::Connect(const char* host, uint16_t port, const std::string& password, int attempts, int intervalMs)
{
    SystemAddress target;
    // A host given by name is looked up right here, so the calling thread may wait for the name
    // server. True means only that the attempt was queued; its outcome arrives as a packet.
    if (!IsActive() || port == 0 || !host || !target.SetHost(host))
        return false;
    target.port = port;
    Impl* m = m_Impl.get();
    uint32_t interval = intervalMs > 0 ? static_cast<uint32_t>(intervalMs) : 500;
    int tries = attempts > 0 ? attempts : 1;
    m->Post([m, target, password, interval, tries] {
        uint64_t key = AddressKey(target);
        // Any record for the address counts, even one still shaking hands or closing, so there is
        // one connection per address.
        if (m->connections.count(key))
        {
            m->DeliverId(ID_ALREADY_CONNECTED, target, m->connections[key].guid);
            return;
        }
        ENetAddress address{target.binaryAddress, target.port};
        ENetPeer* peer = enet_host_connect(m->host, &address, 1, 0);
        if (!peer)
        {
            m->DeliverId(ID_CONNECTION_ATTEMPT_FAILED, target, 0);
            return;
        }
        // With the minimum and maximum equal, ENet gives up on an unanswered request after about
        // one interval, and OnDisconnect then decides on the next attempt.
        enet_peer_timeout(peer, 32, interval, interval);
        Connection& c = m->connections[key];
        c.peer = peer;
        c.address = target;
        c.outgoing = true;
        c.state = Connection::kConnecting;
        c.attemptsLeft = tries;
        c.intervalMs = interval;
        c.password = password;
    });
    return true;
}

bool Peer::IsConnected(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->guids.count(AddressKey(address)) != 0;
}

void Peer::CloseConnection(const SystemAddress& address, bool sendNotification)
{
    Impl* m = m_Impl.get();
    if (!IsActive())
        return;
    m->Post([m, address, sendNotification] {
        auto it = m->connections.find(AddressKey(address));
        if (it == m->connections.end())
            return;
        // With a notice the other side sees an orderly good-bye. A reset sends nothing, so the
        // other side finds out only when its own time-out runs.
        if (sendNotification)
            enet_peer_disconnect(it->second.peer, ID_DISCONNECTION_NOTIFICATION);
        else
            enet_peer_reset(it->second.peer);
        // The record goes at once, so a disconnect event arriving later finds none and the owner
        // gets no event for a close it asked for.
        m->Forget(AddressKey(address));
    });
}

bool Peer::Ping(const char* host, uint16_t port)
{
    SystemAddress target;
    if (!IsActive() || !host || !target.SetHost(host))
        return false;
    Impl* m = m_Impl.get();
    m->Post([m, target, port] {
        uint8_t ping[kMagicBytes + 8];
        std::memcpy(ping, kPingMagic, kMagicBytes);
        uint64_t now = GetTime();
        for (int i = 0; i < 8; ++i)
            ping[kMagicBytes + i] = uint8_t(now >> (56 - 8 * i));
        ENetAddress address{target.binaryAddress, port};
        ENetBuffer buffer{ping, sizeof(ping)};
        // Sent through ENet's own socket, so the ping leaves from the game port and a NAT opens
        // its mapping for that port.
        enet_socket_send(m->host->socket, &address, &buffer, 1);
    });
    return true;
}

Packet* Peer::Receive()
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    if (m_Impl->incoming.empty())
        return nullptr;
    Packet* p = m_Impl->incoming.front();
    m_Impl->incoming.pop_front();
    // Only peers' data was added to the count, so only that is taken off. An entry that reaches 0
    // is erased, which keeps the map to connections with data waiting.
    if (!p->fromTransport)
    {
        auto queued = m_Impl->queuedBytes.find(AddressKey(p->systemAddress));
        if (queued != m_Impl->queuedBytes.end())
        {
            queued->second -= std::min(queued->second, p->data.size());
            if (queued->second == 0)
                m_Impl->queuedBytes.erase(queued);
        }
    }
    return p;
}

void Peer::DeallocatePacket(Packet* packet) { delete packet; }

uint64_t Peer::GetDroppedTransportIdentifiers() const { return m_Impl->droppedTransportIdentifiers.load(); }

uint64_t Peer::GetTimedOutHandshakes() const { return m_Impl->timedOutHandshakes.load(); }
uint64_t Peer::GetDisplacedHandshakes() const { return m_Impl->displacedHandshakes.load(); }

uint64_t Peer::GetThrottledPasswordAttempts() const { return m_Impl->throttledPasswordAttempts.load(); }

void Peer::SetPasswordFailureLimit(int failures, uint32_t windowMilliseconds)
{
    m_Impl->passwordFailureLimit.store(failures);
    m_Impl->passwordFailureWindowMs.store(windowMilliseconds);
}

void Peer::SetHandshakeTimeout(uint32_t milliseconds) { m_Impl->handshakeTimeoutMs.store(milliseconds); }

uint64_t Peer::GetOverflowedConnections() const { return m_Impl->overflowedConnections.load(); }

void Peer::SetQueueLimit(size_t bytesPerConnection) { m_Impl->queueLimitBytes.store(bytesPerConnection); }

bool Peer::Send(const BitStream& stream, PacketPriority priority, PacketReliability reliability, int channel,
    const SystemAddress& address, bool broadcast)
{
    return Send(stream.GetData(), stream.GetNumberOfBytesUsed(), priority, reliability, channel, address, broadcast);
}

bool Peer::Send(const uint8_t* data, size_t length, PacketPriority, PacketReliability reliability, int,
    const SystemAddress& address, bool broadcast)
{
    if (length == 0 || !IsActive())
        return false;
    // This early test uses the shared copy. The connection may still end before the closure runs,
    // so the state is checked again there and true means queued, not delivered.
    if (!broadcast && !IsConnected(address))
        return false;
    std::vector<uint8_t> frame;
    frame.reserve(length + 1);
    frame.push_back(kFrameData);
    frame.insert(frame.end(), data, data + length);
    // A timestamp goes out in our clock; the receiver moves it into its own.
    Impl* m = m_Impl.get();
    enet_uint32 flags = EnetFlags(reliability);
    m->Post([m, frame = std::move(frame), flags, address, broadcast] {
        for (auto& kv : m->connections)
        {
            Connection& c = kv.second;
            if (c.state != Connection::kConnected)
                continue;
            // In a broadcast the address names the one connection to leave out; otherwise it names
            // the only receiver.
            bool match = broadcast ? c.address != address : c.address == address;
            if (match)
                c.SendData(frame, flags);
        }
    });
    return true;
}

void Peer::RegisterRPC(const std::string& name, RPCFunction function)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->rpcs[name] = function;
}

void Peer::UnregisterRPC(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->rpcs.erase(name);
}

// RPC packet: [27, 8 bytes time]? 11, name length (1 byte), name, parameter bit count (32 bits), bytes.
bool Peer::RPC(const std::string& name, const BitStream* parameters, PacketPriority priority,
    PacketReliability reliability, int channel, const SystemAddress& target, bool broadcast, const uint64_t* timestamp,
    uint8_t proxyHeader, const SystemAddress& finalTarget)
{
    // The name's length travels in one byte, hence the limit of 255.
    if (name.empty() || name.size() > 255)
        return false;
    BitStream out;
    if (proxyHeader)
    {
        out.Write(proxyHeader);
        // The final target's address goes out in host order with all its bits inverted, followed
        // by its port.
        out.Write(~ntohl(finalTarget.binaryAddress));
        out.Write(finalTarget.port);
    }
    if (timestamp)
    {
        out.Write(uint8_t(ID_TIMESTAMP));
        out.Write(*timestamp);
    }
    out.Write(uint8_t(ID_RPC));
    out.Write(uint8_t(name.size()));
    out.WriteBytes(name.data(), name.size());
    // The count is in bits because the parameters need not end on a byte; 13 bits are sent as 2
    // bytes.
    uint32_t bits = parameters ? static_cast<uint32_t>(parameters->GetNumberOfBitsUsed()) : 0;
    out.Write(bits);
    if (parameters)
        out.WriteBytes(parameters->GetData(), parameters->GetNumberOfBytesUsed());
    return Send(out, priority, reliability, channel, target, broadcast);
}

// Returns an empty string when the function was called, otherwise the reason it was not.
std::string Peer::HandleRPCPacket(const uint8_t* data, size_t length, const SystemAddress& sender)
{
    uint64_t timestamp = 0;
    if (length >= 9 && data[0] == ID_TIMESTAMP)
    {
        timestamp = GetU64(data + 1);
        data += 9;
        length -= 9;
    }
    if (length < 2 || data[0] != ID_RPC)
        return "RPC packet is malformed";
    size_t nameLength = data[1];
    if (length < 2 + nameLength + 4)
        return "RPC packet is malformed";
    std::string name(reinterpret_cast<const char*>(data + 2), nameLength);
    uint32_t bits = GetU32(data + 2 + nameLength);
    size_t bodyBytes = length - (2 + nameLength + 4);
    // The body must match the bit count exactly: 13 bits need (13 + 7) / 8 = 2 bytes. The sum is
    // done in 64 bits so that a count near the 32-bit limit cannot wrap to a small one.
    if ((uint64_t(bits) + 7) / 8 != bodyBytes)
        return "RPC packet for '" + name + "' is malformed";
    RPCFunction fn = nullptr;
    {
        // Only the lookup is locked. The function is called without the mutex, so it may itself
        // use this peer, for example to send an answer.
        std::lock_guard<std::mutex> lock(m_Impl->mutex);
        auto it = m_Impl->rpcs.find(name);
        if (it != m_Impl->rpcs.end())
            fn = it->second;
    }
    if (!fn)
        return "Unregistered RPC function '" + name + "' called";
    RPCParameters params;
    // The input points into the caller's packet and the name into a local string, so a function
    // that needs either after it returns has to copy it.
    params.input = bodyBytes ? data + 2 + nameLength + 4 : nullptr;
    params.numberOfBitsOfData = bits;
    params.sender = sender;
    params.remoteTimestamp = timestamp;
    params.functionName = name.c_str();
    params.recipient = this;
    fn(&params);
    return std::string();
}

void Peer::SetIncomingPassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->incomingPassword = password;
}

std::string Peer::GetIncomingPassword() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->incomingPassword;
}

void Peer::SetMaximumIncomingConnections(int count)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    m_Impl->maxIncoming = count < 0 ? 0 : count;
}

int Peer::GetMaximumIncomingConnections() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->maxIncoming;
}

uint16_t Peer::GetPort() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->boundPort;
}

SystemAddress Peer::GetInternalID() const
{
    SystemAddress a;
    a.binaryAddress = htonl(INADDR_LOOPBACK);
    a.port = GetPort();
    a.systemIndex = 0;
    return a;
}

SystemAddress Peer::GetExternalID(const SystemAddress& target) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // Without a target the answer comes from the connection with the lowest address key, or is
    // unassigned when there is none.
    if (target.IsUnassigned())
        return m_Impl->seen.empty() ? SystemAddress() : m_Impl->seen.begin()->second;
    auto it = m_Impl->seen.find(AddressKey(target));
    return it == m_Impl->seen.end() ? SystemAddress() : it->second;
}

bool Peer::SetGUIDForTests(PeerGUID guid)
{
    bool set = false;
    // Shares the once-flag with MyGuid, so this works only before the first use of the GUID; later
    // calls change nothing and return false.
    std::call_once(m_Impl->myGuidDrawn, [&] {
        m_Impl->myGuid = guid.g;
        set = true;
    });
    return set;
}

PeerGUID Peer::GetMyGUID() const { return PeerGUID{m_Impl->MyGuid()}; }

PeerGUID Peer::GetGuidFromSystemAddress(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    auto it = m_Impl->guids.find(AddressKey(address));
    return PeerGUID{it == m_Impl->guids.end() ? 0 : it->second};
}

int Peer::GetLastPing(const SystemAddress& address) const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    auto it = m_Impl->pings.find(AddressKey(address));
    return it == m_Impl->pings.end() ? -1 : it->second;
}

// No average is kept; this is the same smoothed round trip ENet reports.
int Peer::GetAveragePing(const SystemAddress& address) const { return GetLastPing(address); }

void Peer::SetSecure(bool secure)
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    // OnConnect reads this for each new incoming connection, so existing ones keep their mode.
    // Outgoing connections follow the server's hello instead.
    m_Impl->secure = secure;
}

bool Peer::IsSecure() const
{
    std::lock_guard<std::mutex> lock(m_Impl->mutex);
    return m_Impl->secure;
}

uint64_t Peer::GetTime()
{
    using namespace std::chrono;
    // A steady clock never jumps back, but its origin differs between machines, so remote times
    // mean something only through a connection's clock offset.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string SystemAddress::ToString(bool withPort) const
{
    char text[INET_ADDRSTRLEN] = {};
    in_addr a;
    a.s_addr = binaryAddress;
    inet_ntop(AF_INET, &a, text, sizeof(text));
    std::string s = text;
    if (withPort)
        s += ":" + std::to_string(port);
    return s;
}

bool SystemAddress::SetHost(const char* host)
{
    in_addr a;
    // Dotted text is converted directly and needs no name server. The port is left as it was in
    // both cases, so callers set it themselves.
    if (inet_pton(AF_INET, host, &a) == 1)
    {
        binaryAddress = a.s_addr;
        systemIndex = 0;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    // On failure the address keeps its former value.
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result)
        return false;
    binaryAddress = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    systemIndex = 0;
    freeaddrinfo(result);
    return true;
}
} // namespace netkit
