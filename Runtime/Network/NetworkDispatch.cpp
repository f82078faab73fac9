// Message dispatch: every packet the transport hands out, acted on only in the role and from the
// sender it is sent in.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"

#include "Runtime/Utilities/Format.h"

#include <algorithm>

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;
using namespace networkinternal;

namespace
{
// Gives the role as the subject of the refusal line in ProcessPacket, so a client's line ends "a
// client does not take it from that sender". Any value other than the two roles reads as not
// connected.
const char* RoleText(int peerType) { return peerType == kServer ? "a server" : peerType == kClient ? "a client" : "a peer not connected"; }
} // namespace

// With a proxy in use, relayed traffic arrives under the proxy's address, so that address counts
// as the server too. MayAct uses this to accept calls and state, and ProcessPacket to decide
// whether a closed connection ends the session.
bool NetworkManager::IsOurServer(const SystemAddress& address) const
{
    // Before a join m_ServerAddress may itself be unassigned. Without this check an unassigned
    // sender would compare equal to it and pass as our server.
    if (address.IsUnassigned())
        return false;
    return address == m_ServerAddress || (m_UseProxy && !m_ProxyAddress.IsUnassigned() && address == m_ProxyAddress);
}

// Decides from role and sender alone and changes nothing. The id is a separate argument because in
// a timestamped packet it is not the first byte; ProcessPacket has already dug it out. A new
// message that only one side may send needs a case here, since the default lets it through.
bool NetworkManager::MayAct(uint8_t id, const Packet& packet) const
{
    const SystemAddress& from = packet.systemAddress;
    // The transport's events come from the transport only.
    if (netkit::IsTransportIdentifier(id))
        return packet.fromTransport;
    // True only while a proxy is both switched on and known, so the proxy cases below refuse
    // everything once m_UseProxy is off, even from the remembered address.
    const bool proxy = m_UseProxy && !m_ProxyAddress.IsUnassigned() && from == m_ProxyAddress;
    switch (id)
    {
    // Calls and state: a server takes them from its players, a client from its server.
    case netkit::ID_RPC:
    case ID_STATE_UPDATE:
    case ID_STATE_INITIAL:
        // GetPlayerID gives -1 for an address that is not a player, so a connection that is still
        // waiting to join cannot send calls or state.
        if (m_PeerType == kServer)
            return GetPlayerID(from) != -1;
        return m_PeerType == kClient && IsOurServer(from);
    // The server's answer to our join: once, while joining, from the server we asked (or its proxy).
    case ID_CLIENT_INIT:
        // The peer type is still kDisconnected while a join is under way, so a second answer is
        // refused once we have become a client. With a proxy in use only the proxy may deliver the
        // answer, and without one only the server address itself.
        return m_PeerType == kDisconnected && m_Peer.IsActive() && !m_ServerAddress.IsUnassigned() &&
               (m_UseProxy ? proxy : from == m_ServerAddress);
    case ID_REMOVE_RPCS:
        return m_PeerType == kServer && GetPlayerID(from) != -1;
    // A join request: to a server, from a connection that is not one of its services.
    case ID_REQUEST_CLIENT_INIT:
        return m_PeerType == kServer && !proxy && !IsFacilitator(from) && !(m_ConnectionTester && from == m_ConnectionTesterAddress);
    case ID_PROXY_RELAYED_MESSAGE:
    case ID_PROXY_SERVER_INIT:
        return m_PeerType == kServer && proxy;
    case ID_PROXY_PASSWORD_CHALLENGE:
    case ID_PROXY_PASSWORD_REFUSED:
        // Tests for "not a server" rather than "client", because a password exchange takes place
        // during the join, when the peer is still kDisconnected.
        return m_PeerType != kServer && proxy;
    case netkit::ID_NAT_TARGET_NOT_CONNECTED:
    case netkit::ID_NAT_TARGET_CONNECTION_LOST:
        return IsFacilitator(from);
    // Made by the punch-through plug-in, never taken from the network, where a peer could steer the
    // join to itself.
    case netkit::ID_NAT_PUNCHTHROUGH_FAILED:
    case netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // Compares the address of the packet object, not its contents. The packet must therefore
        // reach this check by reference from wherever m_NatResult was set; a copy made on the way
        // would be refused.
        return &packet == m_NatResult;
    default:
        return true; // the switch below reports what nobody handles
    }
}

// Handles one packet in a fixed order: find the id, drop forged transport events, offer the packet
// to the master server interface and the punch-through plug-in, ask MayAct, then switch on the id.
// The first two consumers see packets before MayAct does, so its rules do not cover what they
// take. The handlers in the switch rely on MayAct having settled role and sender.
void NetworkManager::ProcessPacket(Packet& packet)
{
    const uint8_t* d = packet.data.data();
    size_t n = packet.length();
    if (n == 0)
        return;
    // A timestamped message carries its real id after one id byte and eight bytes of time, at
    // index 9. The length must exceed 9 for that byte to exist; a shorter packet keeps the
    // timestamp id.
    uint8_t id = d[0];
    if (id == netkit::ID_TIMESTAMP && n > 9)
        id = d[9];
    const SystemAddress& from = packet.systemAddress;
    // MayAct has the same rule, but this check must come first: it keeps a forged event away from
    // the master server interface and the plug-in, and counts it apart from ordinary refusals.
    if (netkit::IsTransportIdentifier(id) && !packet.fromTransport)
    {
        ++m_DroppedTransportMessages;
        PeerError(from, "Dropped a message from %s that carries the transport's event identifier %d", from.ToString().c_str(), id);
        return;
    }
    // The host registration's traffic shares this peer.
    if (MasterServerInterface* master = MasterServerInterface::Get(); master && master->IsMasterServerAddress(from))
    {
        master->ProcessPacket(packet);
        return;
    }
    // Path messages count only from our facilitator: anyone else could aim our punches anywhere.
    if (m_NatPunchthrough && (id != netkit::ID_NAT_OPEN_PATH || IsFacilitator(from)) && m_NatPunchthrough->OnReceive(packet))
        return;
    // Formatted once, and kept in a local so that the c_str() pointers passed to the log calls
    // stay valid for the whole switch.
    std::string fromText = from.ToString();
    if (!MayAct(id, packet))
    {
        ++m_RefusedMessages;
        PeerError(from, "Ignored message %d from %s: %s does not take it from that sender", id, fromText.c_str(), RoleText(m_PeerType));
        return;
    }
    switch (id)
    {
    // Taken and ignored without a report; without this case it would end in the unhandled message
    // at the bottom.
    case 1: return;
    case netkit::ID_NAT_TARGET_NOT_CONNECTED:
        NetworkError("NAT target %s not connected to NAT facilitator %s\n", std::to_string(m_NATTargetGUID).c_str(),
            m_FacilitatorAddress.ToString().c_str());
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_NAT_TARGET_CONNECTION_LOST:
        NetworkError("Connection to target %s lost\n", std::to_string(m_NATTargetGUID).c_str());
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_NAT_PUNCHTHROUGH_FAILED:
        if (n > 1 && (d[1] & 0x80))
        {
            NetworkError("Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str());
            // Only the side that started the attempt is told its connect failed. The receiving
            // side had asked for nothing, so it just logs.
            SendMessage("OnFailedToConnect", id);
        }
        else
            NetworkError("Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str());
        return;
    case netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        // A nonzero second byte means we opened the path and must now connect through it.
        // Otherwise the other side does the connecting and we only log.
        if (n > 1 && d[1] != 0)
        {
            NetworkInfo("Successfully performed NAT punchthrough to %s\n", fromText.c_str());
            // The punched address replaces whatever was stored, because the later answer to our
            // join is accepted only from m_ServerAddress. Connecting here leads to
            // ID_CONNECTION_REQUEST_ACCEPTED, where the join request is sent.
            m_ServerAddress = from;
            const std::string host = from.ToString(false);
            if (!m_Peer.Connect(host.c_str(), from.port, m_ServerPassword, 12, 500))
                NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        }
        else
            NetworkInfo("Successfully accepted NAT punchthrough connection from %s\n", fromText.c_str());
        return;
    case netkit::ID_RPC:
    {
        std::string error = m_Peer.HandleRPCPacket(d, n, from);
        // An empty string means the call was handled. The text goes through "%s" rather than
        // serving as the format itself, so a percent sign in it is printed and not interpreted.
        if (!error.empty())
            PeerError(from, "%s", error.c_str());
        return;
    }
    case netkit::ID_CONNECTION_REQUEST_ACCEPTED:
    {
        // An accepted connection may lead to the facilitator, the proxy or a game server, and each
        // needs a different next step. The two services are ruled out first, since whatever
        // remains is treated by a non-server as the server to join.
        if (IsFacilitator(from))
        {
            NetworkInfo("Connected to facilitator at %s\n", fromText.c_str());
            // A joining peer connects to the facilitator only as a step towards its target, so the
            // punch starts as soon as that link is up. A server has nothing to start here.
            if (m_DoNAT && m_PeerType != kServer && m_NatPunchthrough)
            {
                NetworkInfo("Doing NAT punch through to %s using %s\n", std::to_string(m_NATTargetGUID).c_str(), fromText.c_str());
                m_NatPunchthrough->OpenNAT(netkit::PeerGUID{m_NATTargetGUID}, from);
            }
            return;
        }
        if (!m_ProxyAddress.IsUnassigned() && from == m_ProxyAddress)
        {
            BitStream out;
            if (m_PeerType == kServer)
            {
                if (!m_UseProxy)
                {
                    NetworkError("Connected to proxy server but proxy support not enabled.");
                    return;
                }
                // Asks the proxy for a relay port. Its answer comes back under the same id and is
                // read in the ID_PROXY_SERVER_INIT case below.
                out.Write(uint8_t(ID_PROXY_SERVER_INIT));
                out.Write(int32_t(1));
                NetworkInfo("Sending init req. to proxy server at %s", fromText.c_str());
                if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false))
                    NetworkError("Failed to send server init to proxy server.");
                return;
            }
            out.Write(uint8_t(ID_PROXY_CLIENT_INIT));
            out.Write(int32_t(1));
            // The proxy learns from this which server to relay to, so m_ServerAddress must already
            // hold the real target here, not the proxy.
            WriteEngineAddress(out, m_ServerAddress);
            // The password bit stays clear: a password-protected server checks its proof itself (137/138).
            out.WriteBit(false);
            out.WriteBit(false); // NAT punch-through
            out.Write(int32_t(1));
            // The wait for an answer is counted from this moment, not from when connecting began.
            // With the clock at 10000 and a timeout of 5000, the deadline is 15000.
            m_JoinDeadline = netkit::Peer::GetTime() + m_JoinTimeoutMs;
            NetworkInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
            if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false))
                NetworkError("Failed to send client init to server.");
            return;
        }
        // Without this return a server would overwrite m_ServerAddress and send a join request to
        // whoever accepted its connection.
        if (m_PeerType == kServer)
        {
            NetworkInfo("Connected to %s, which is none of this server's services", fromText.c_str());
            return;
        }
        BitStream out;
        out.Write(uint8_t(ID_REQUEST_CLIENT_INIT));
        out.Write(int32_t(1));
        // Stores the address that really accepted us, since MayAct compares the sender of
        // ID_CLIENT_INIT with it.
        m_ServerAddress = from;
        m_JoinDeadline = netkit::Peer::GetTime() + m_JoinTimeoutMs;
        if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false))
            NetworkError("Failed to send client init to server.");
        NetworkInfo("Connected to %s\n", fromText.c_str());
        return;
    }
    // This and the following failures pass their own message id to OnFailedToConnect, which lets
    // the receiver tell the reasons apart.
    case netkit::ID_CONNECTION_ATTEMPT_FAILED:
        NetworkError("The connection request to %s failed. Are you sure the server can be connected to?", fromText.c_str());
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_ALREADY_CONNECTED:
        NetworkError("Failed to connect to %s because this system is already connected. This can occur when the network connection is disconnected too quickly for the remote system to receive the disconnect notification, for example when using Network.Disconnect(0).", fromText.c_str());
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_NO_FREE_INCOMING_CONNECTIONS:
        NetworkError("The system we attempted to connect to is not accepting new connections.");
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_RSA_PUBLIC_KEY_MISMATCH:
        NetworkError("We preset an RSA public key which does not match what the system we connected to is using.");
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_CONNECTION_BANNED:
        NetworkError("We are banned from the system we attempted to connect to.");
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_INVALID_PASSWORD:
        // Both branches report the same id; only the log tells whether the proxy's or the game
        // server's password was wrong.
        if (!m_ProxyAddress.IsUnassigned() && from == m_ProxyAddress)
        {
            NetworkError("The proxy server is using a password and has refused our connection because we did not set it correctly.");
            SendMessage("OnFailedToConnect", id);
            return;
        }
        NetworkError("The remote system is using a password and has refused our connection because we did not set the correct password.");
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_MODIFIED_PACKET:
        // One for each forged frame: a peer sending them without end is told once a while.
        PeerError(from, "A packet has been tampered with in transit.");
        return;
    case netkit::ID_NEW_INCOMING_CONNECTION:
        // Must come before the role check and the pending list: a peer that is not a server would
        // log the probe as an error, and a server would wait for it to join.
        if (m_ConnectionTester && from == m_ConnectionTesterAddress)
        {
            // The tester reached the game port.
            m_ConnectionTester->ReachedGamePort();
            m_ConnectionTesterStatus = 2;
            m_Peer.CloseConnection(from, false);
            return;
        }
        if (m_PeerType != kServer)
        {
            m_Peer.CloseConnection(from, true);
            NetworkError("New incoming connection but not a server.");
            return;
        }
        // An address gets at most one pending entry, so a repeated event neither adds another nor
        // extends the first deadline. An address that is already a player gets none.
        NetworkInfo("New connection established (%s)", fromText.c_str());
        // It has this long to ask to join (131); the transport bounds how many wait at once.
        if (GetPlayerID(from) == -1 &&
            std::none_of(m_PendingJoins.begin(), m_PendingJoins.end(), [&](const PendingJoin& j) { return j.address == from; }))
            m_PendingJoins.push_back({from, netkit::Peer::GetTime() + m_JoinTimeoutMs});
        return;
    case netkit::ID_DISCONNECTION_NOTIFICATION:
    case netkit::ID_CONNECTION_LOST:
        if (m_ConnectionTester && from == m_ConnectionTesterAddress)
            return;
        // A server that has moved to another facilitator loses the old link in due course. Caught
        // here, that loss neither starts a reconnect nor counts as a client leaving.
        if (!m_OldFacilitatorAddress.IsUnassigned() && from == m_OldFacilitatorAddress && m_PeerType == kServer)
            return;
        if (IsFacilitator(from))
        {
            // Only a server goes on needing the facilitator, so that later clients can punch
            // through to it. Others let the link go without a word.
            if (m_PeerType == kServer)
            {
                if (ConnectToFacilitator())
                    LogMessage("Connection lost to NAT facilitator, reconnecting.\n", 0, __FILE__, __LINE__, kLog);
                else
                    NetworkError("Failed to reconnect to NAT facilitator at %s\n", fromText.c_str());
            }
            return;
        }
        if (!m_ProxyAddress.IsUnassigned() && from == m_ProxyAddress && (m_UseProxy || m_PeerType == kServer))
        {
            NetworkLog("Lost connection to proxy server at %s", fromText.c_str());
            // For a client the proxy is its only path to the server, so losing it ends the
            // session. A server carries on and merely logs it.
            if (m_PeerType != kServer)
                ServerDisconnected(id);
            return;
        }
        if (m_PeerType == kServer)
        {
            // The player ID is looked up for the log before ClientDisconnected runs. It shows as
            // -1 for a connection that closed without having joined.
            NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", GetPlayerID(from), fromText.c_str());
            ClientDisconnected(from);
        }
        else if (IsOurServer(from))
        {
            LogMessage("The server has disconnected from the client. Most likely the server has shut down.", 0, __FILE__, __LINE__, kLog);
            ServerDisconnected(id);
        }
        else
            NetworkInfo("Connection to %s, which is not our server, closed", fromText.c_str());
        return;
    case netkit::ID_PONG:
    {
        // The first accepted pong ends the search, so answers arriving later from the other pinged
        // addresses stop here.
        if (!m_PingingNATTargets)
            return;
        // Only an address we pinged may steer the connection.
        bool pinged = false;
        for (const SystemAddress& a : m_PingedAddresses)
            pinged |= a == from;
        if (!pinged)
            return;
        LogMessage(Format("Received pong from %s", fromText.c_str()), 0, __FILE__, __LINE__, kLog);
        // The search state is cleared before ConnectStep, so another pong cannot start a second
        // connection to a different address.
        m_PingingNATTargets = false;
        m_PingedAddresses.clear();
        m_TargetLookups.clear();
        int result;
        ConnectStep(from, m_PingRemotePort, m_ServerPassword, result);
        return;
    }
    case ID_STATE_UPDATE:
    case ID_STATE_INITIAL:
    {
        // The stream covers the whole packet from its first byte, so MsgStateUpdate also gets the
        // timestamp prefix, if there is one, and the id that tells an update from an initial
        // state.
        BitStream in(d, n);
        MsgStateUpdate(in, from);
        return;
    }
    case ID_CLIENT_INIT: MsgClientInit(packet); return;
    case ID_REMOVE_RPCS: MsgRemoveRPCs(packet); return;
    case ID_REQUEST_CLIENT_INIT: ClientConnectionRequested(packet); return;
    case ID_PROXY_RELAYED_MESSAGE: ProxyRelayedMessage(packet); return;
    case ID_PROXY_SERVER_INIT:
    {
        BitStream in(d, n);
        uint8_t skip;
        int32_t version = 0;
        uint16_t port = 0;
        in.Read(skip);
        // A packet too short for both fields is treated like a reported port of 0, so it takes the
        // failure branch below instead of using a half-read value.
        if (!in.Read(version) || !in.Read(port))
            port = 0;
        NetworkLog("Proxy version %d", version);
        if (port != 0)
        {
            m_RelayPort = port;
            NetworkLog("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
            // OnServerInitialized is sent on success and on failure alike; the number separates
            // them, -2 for a working relay and -1 for none.
            SendMessage("OnServerInitialized", -2);
        }
        else
        {
            NetworkLog("Failed to initialize relay service from proxy server. No available ports reported.");
            SendMessage("OnServerInitialized", -1);
        }
        return;
    }
    case ID_PROXY_PASSWORD_CHALLENGE: ProxyPasswordChallenge(packet); return;
    case ID_PROXY_PASSWORD_REFUSED:
        // The join has been answered, so its deadline no longer applies.
        m_JoinDeadline = 0;
        NetworkError("The remote system is using a password and has refused our connection because we did not set the correct password.");
        m_Peer.CloseConnection(from, true);
        // Reports the direct connection's password id instead of the proxy's own, so a wrong
        // password looks the same to the receiver with or without a proxy.
        SendMessage("OnFailedToConnect", netkit::ID_INVALID_PASSWORD);
        return;
    default:
        break;
    }
    // Each handled case returns, so only an id without a case gets here. A new case that ends in
    // break would be reported as unhandled.
    PeerError(from, "Unhandled message %d from %s", id, fromText.c_str());
}

