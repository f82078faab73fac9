#pragma once
// NAT punch-through client, a plug-in over a Peer. The client asks the facilitator it is connected to
// for a path to a GUID; the facilitator answers 69 (target not connected) or 71 (target lost), or
// tells both sides each other's address as it sees it. Each side then sends unconnected pings from
// the game socket to the other's address, which opens its own NAT's mapping; the first pong proves the
// path. Results come out as packets for the peer's owner:
//   74 [initiator byte]  path open; the sender address is the other side's
//   73 [1 bit initiator] no pong before the time-out, or no answer of the facilitator to our request
//      in that time (its sender then the facilitator); the GUID is the other side's
// Messages with the facilitator (integers most significant byte first):
//   70 client → facilitator: uint64 target GUID
//   72 facilitator → both: uint64 the other side's GUID, uint32 its address (network order), uint16
//      its port, uint8 1 on the side that asked
// Main thread only (the peer's caller thread).
#include "Platform/NetKit/Peer.h"

#include <deque>
#include <vector>

namespace netkit
{
enum NatMessage : uint8_t
{
    ID_NAT_PUNCHTHROUGH_REQUEST = 70,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_TARGET_CONNECTION_LOST = 71,
    ID_NAT_OPEN_PATH = 72,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
};

class NatPunchthroughClient
{
public:
    explicit NatPunchthroughClient(Peer& peer) : m_Peer(peer) {}
    // Asks the facilitator (a connection of the peer) for a path to target.
    bool OpenNAT(PeerGUID target, const SystemAddress& facilitator);
    // Takes the packets that belong to the exchange (72, and pongs of an attempt); true when taken.
    // The facilitator's refusals (69, 71) end our request to it and are left for the owner.
    bool OnReceive(const Packet& packet);
    // Pings the attempts, ends the timed-out ones.
    void Update();
    // The next result packet, or false.
    bool PopResult(Packet& result);
    void SetTimeoutMs(uint64_t ms) { m_TimeoutMs = ms; }

private:
    struct Attempt
    {
        PeerGUID other;
        SystemAddress address;
        bool initiator = false;
        uint64_t deadline = 0;
        uint64_t nextPing = 0;
    };
    Peer& m_Peer;
    std::vector<Attempt> m_Attempts;
    // Requests the facilitator has not answered yet.
    struct Request
    {
        PeerGUID target;
        SystemAddress facilitator;
        uint64_t deadline = 0;
    };
    std::vector<Request> m_Requests;
    std::deque<Packet> m_Results;
    uint64_t m_TimeoutMs = 4000;
};
} // namespace netkit
