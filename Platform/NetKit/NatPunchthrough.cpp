/*
 * Runs the client side of a NAT punch-through as two lists with deadlines: requests a facilitator
 * has yet to answer, and attempts whose path is being pinged. OpenNAT adds a request, OnReceive
 * turns an open-path message into an attempt and a pong into a success, and Update fails whatever
 * ran out of time. Outcomes wait in m_Results until PopResult hands them over. The owner has to
 * pass its received packets to OnReceive and call Update regularly, because pings and time-outs
 * happen nowhere else.
 */
#include "Platform/NetKit/NatPunchthrough.h"

#include "Platform/NetKit/BitStream.h"

namespace netkit
{
bool NatPunchthroughClient::OpenNAT(PeerGUID target, const SystemAddress& facilitator)
{
    BitStream out;
    out.Write(uint8_t(ID_NAT_PUNCHTHROUGH_REQUEST));
    out.Write(uint64_t(target.g));
    if (!m_Peer.Send(out, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false))
        return false;
    // A facilitator that takes the request and never answers must not leave the join waiting for good.
    for (Request& r : m_Requests)
        if (r.target == target && r.facilitator == facilitator)
            return r.deadline = Peer::GetTime() + m_TimeoutMs, true;
    m_Requests.push_back({target, facilitator, Peer::GetTime() + m_TimeoutMs});
    return true;
}

bool NatPunchthroughClient::OnReceive(const Packet& packet)
{
    if (packet.data.empty())
        return false;
    if (packet.data[0] == ID_NAT_TARGET_NOT_CONNECTED || packet.data[0] == ID_NAT_TARGET_CONNECTION_LOST)
    {
        // The refusal's body is not read, so the sender alone decides: each request to this
        // facilitator goes. No result is queued, since returning false leaves the packet itself to
        // tell the owner.
        for (size_t i = 0; i < m_Requests.size();)
            if (m_Requests[i].facilitator == packet.systemAddress)
                m_Requests.erase(m_Requests.begin() + long(i));
            else
                ++i;
        return false;
    }
    if (packet.data[0] == ID_NAT_OPEN_PATH)
    {
        BitStream in(packet.data.data(), packet.length());
        uint8_t id, initiator;
        uint64_t guid;
        uint32_t address;
        uint16_t port;
        in.Read(id);
        // A short message or port 0 counts as taken but starts no attempt; the request then stays
        // until its deadline fails it.
        if (!in.Read(guid) || !in.Read(address) || !in.Read(port) || !in.Read(initiator) || port == 0)
            return true;
        Attempt a;
        a.other.g = guid;
        a.address.binaryAddress = address;
        a.address.port = port;
        a.initiator = initiator != 0;
        for (size_t i = 0; i < m_Requests.size();)
            if (m_Requests[i].target == a.other && m_Requests[i].facilitator == packet.systemAddress)
                m_Requests.erase(m_Requests.begin() + long(i));
            else
                ++i;
        const uint64_t now = Peer::GetTime();
        a.deadline = now + m_TimeoutMs;
        a.nextPing = now;
        // One attempt per address: a repeated message restarts the attempt, so a single pong
        // cannot yield two results.
        for (Attempt& old : m_Attempts)
            if (old.address == a.address)
                return old = a, true;
        m_Attempts.push_back(a);
        return true;
    }
    if (packet.data[0] == ID_PONG)
        for (size_t i = 0; i < m_Attempts.size(); ++i)
            if (m_Attempts[i].address == packet.systemAddress)
            {
                Packet result;
                result.data = {uint8_t(ID_NAT_PUNCHTHROUGH_SUCCEEDED), uint8_t(m_Attempts[i].initiator ? 1 : 0)};
                result.systemAddress = m_Attempts[i].address;
                result.guid = m_Attempts[i].other;
                m_Results.push_back(result);
                m_Attempts.erase(m_Attempts.begin() + i);
                return true;
            }
    return false;
}

void NatPunchthroughClient::Update()
{
    const uint64_t now = Peer::GetTime();
    for (size_t i = 0; i < m_Requests.size();)
    {
        if (now < m_Requests[i].deadline)
        {
            ++i;
            continue;
        }
        Packet result;
        // We sent the request, so the initiator bit, the top one of the byte, is set.
        result.data = {uint8_t(ID_NAT_PUNCHTHROUGH_FAILED), uint8_t(0x80)};
        result.systemAddress = m_Requests[i].facilitator;
        result.guid = m_Requests[i].target;
        m_Results.push_back(result);
        m_Requests.erase(m_Requests.begin() + long(i));
    }
    for (size_t i = 0; i < m_Attempts.size();)
    {
        Attempt& a = m_Attempts[i];
        if (now >= a.deadline)
        {
            Packet result;
            result.data = {uint8_t(ID_NAT_PUNCHTHROUGH_FAILED), uint8_t(a.initiator ? 0x80 : 0)};
            result.systemAddress = a.address;
            result.guid = a.other;
            m_Results.push_back(result);
            m_Attempts.erase(m_Attempts.begin() + i);
            continue;
        }
        if (now >= a.nextPing)
        {
            const std::string host = a.address.ToString(false);
            m_Peer.Ping(host.c_str(), a.address.port);
            // At most one ping every 100 ms, so an attempt with the default 4000 ms sends about
            // 40.
            a.nextPing = now + 100;
        }
        ++i;
    }
}

bool NatPunchthroughClient::PopResult(Packet& result)
{
    if (m_Results.empty())
        return false;
    result = std::move(m_Results.front());
    m_Results.pop_front();
    return true;
}
} // namespace netkit
