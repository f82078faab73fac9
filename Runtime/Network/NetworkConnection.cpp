// Connection and roles: starting as a server or a client, the proxy and facilitator connections, a
// client's join (the server's answer 129 and its player record), leaving, and the relayed clients'
// password proof.
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkView.h"

#include "Runtime/Utilities/Format.h"
#include "Platform/Crypto/CryptoLibrary.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <limits>

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;
using namespace networkinternal;

// InitializeServer, Connect and ConnectToGUID call this first, so each attempt starts with no
// role, players, lookups or passwords of the one before. Whatever an attempt needs must therefore
// be set after this call. The NAT setting is not touched here, which is why ConnectToGUID can set
// it beforehand.
void NetworkManager::Disconnect(int timeoutMs, bool resetSecurity)
{
    if (MasterServerInterface* master = MasterServerInterface::Get())
    {
        // Has to come before the peer's shutdown: the registration rides on the game's own peer,
        // and after Shutdown nothing could be sent to remove the row.
        master->UnregisterHost();
        master->ResetQueryPeer();
    }
    m_Peer.Shutdown(timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 0);
    FlushRepeatedErrors(true);
    // Sent while the old role and the player list still stand, so a handler can look at both. A
    // peer that never became server or client gets no message.
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendMessage("OnDisconnectedFromServer", netkit::ID_DISCONNECTION_NOTIFICATION);
    // InitializeServer passes false, so that the security and the incoming password the game set
    // before starting the server last through this reset. The client paths pass true.
    if (resetSecurity)
    {
        m_Peer.SetSecure(false);
        m_Peer.SetIncomingPassword("");
    }
    m_Players.clear();
    m_PeerType = kDisconnected;
    m_MessageQueueRunning = true;
    m_SendingEnabled = 0;
    m_CurrentLevelPrefix = 0;
    m_RPCBuffer.clear();
    m_BufferedByPlayer.clear();
    m_BufferedFromClients = BufferQuota();
    m_PendingJoins.clear();
    m_JoinDeadline = 0;
    // A lookup left running would otherwise finish after the disconnect, and FinishHostLookup
    // would open the connection that was just given up.
    m_HostLookup.Cancel();
    m_TargetLookups.clear();
    m_LookupPassword.clear();
    m_ServerAddress = SystemAddress::Unassigned();
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_NextSendTime = -1;
    m_PingingNATTargets = false;
    m_PingedAddresses.clear();
    m_UsedPlayerSlots.clear();
    m_ProxyChallenges.clear();
    m_ProxyPasswordFailures.clear();
    m_RelayPort = 0;
    // Slots are handed out from 0 again after this, so what the views hold by player must go
    // together with the slot table.
    for (NetworkView* view : m_AllNetworkViews)
        view->ForgetPlayers();
}

// Only a bad argument or a peer that does not start is returned as an error. A facilitator or
// proxy that cannot be resolved or reached is logged, and the call still returns kNoError.
int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    // The peer starts with room for two connections beyond the players': a count with no room left
    // for them in an int is refused, not wrapped round.
    if (connections < 0 || connections > std::numeric_limits<int>::max() - 2 || listenPort < 0 || listenPort > 65535 ||
        !m_Peer.Startup(connections + 2, 1, static_cast<uint16_t>(listenPort)))
    {
        NetworkError("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    // The limit for incoming connections leaves out the two extra places: with 32 players the peer
    // has room for 34 but lets in 32, so outgoing connections such as those to the facilitator and
    // the proxy still find room.
    m_Peer.SetMaximumIncomingConnections(connections);
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;
    // View IDs are given out in batches of 50. The server draws its own batch, as player 0, from
    // the same allocator that AcceptClient later uses for the clients.
    m_NetworkViewIDAllocator.Initialize(50, m_MinimumAllocatableViewIDs, 0, -1);
    m_NetworkViewIDAllocator.AddBatch(m_NetworkViewIDAllocator.AllocateBatch(0));
    m_PeerType = kServer;
    NetworkInfo("Running as server. Player ID is 0.");
    SetUseNat(useNat);
    if (useNat)
    {
        // The first request takes an address that is already known and asks no name server. Only
        // when that gives no live connection does the second one resolve the host on this thread.
        SystemAddress facilitator = GetFacilitatorAddress(false);
        if (facilitator.IsUnassigned() || !m_Peer.IsConnected(facilitator))
        {
            facilitator = GetFacilitatorAddress(true);
            if (facilitator.IsUnassigned())
                NetworkError("Cannot resolve facilitator address, make sure you are connected to the internet before connecting to a server with NAT punchthrough enabled");
            else if (!ConnectToFacilitator())
                NetworkError("Failed to connect to NAT facilitator\n");
        }
    }
    if (m_UseProxy)
    {
        // "OnServerInitialized" follows the proxy's answer (136).
        if (!ResolveProxyAddress())
            NetworkError("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        std::string host = m_ProxyAddress.ToString(false);
        if (m_ProxyAddress.IsUnassigned() || !m_Peer.Connect(host.c_str(), m_ProxyAddress.port, m_ProxyPassword, 12, 500))
            NetworkError("Failed to connect to proxy server at %s.", m_ProxyAddress.ToString().c_str());
        return kNoError;
    }
    SendMessage("OnServerInitialized", 0);
    return kNoError;
}

// Does nothing when the setting stays the same, so a repeated call keeps the punchthrough client
// and whatever it has under way. The client works on m_Peer and is created anew each time NAT is
// switched on.
void NetworkManager::SetUseNat(bool use)
{
    if (use == m_DoNAT)
        return;
    if (use)
    {
        m_NatPunchthrough = std::make_unique<netkit::NatPunchthroughClient>(m_Peer);
        m_NatPunchthrough->SetTimeoutMs(m_NatTimeoutMs);
    }
    else
        m_NatPunchthrough.reset();
    m_DoNAT = use;
}

namespace
{
// A lookup's answer as an address on port; false while it runs, when it failed or none runs.
bool LookedUp(netkit::HostLookup& lookup, int port, SystemAddress& address)
{
    SystemAddress found;
    if (lookup.Poll(found.binaryAddress) != netkit::HostLookup::kFound)
        return false;
    found.systemIndex = 0;
    found.port = static_cast<uint16_t>(port);
    // Written only on success: a caller's address keeps its value while the lookup runs or when it
    // fails.
    address = found;
    return true;
}
} // namespace

// Collects the answers of the lookups that the host setters start. The port is read here and not
// at the start, so a port changed while the lookup ran is the one used.
void NetworkManager::FinishServiceLookups()
{
    if (m_FacilitatorLookup.IsRunning())
        LookedUp(m_FacilitatorLookup, m_FacilitatorPort, m_FacilitatorAddress);
    if (m_ProxyLookup.IsRunning())
        LookedUp(m_ProxyLookup, m_ProxyPort, m_ProxyAddress);
    // The order of the conditions matters: LookedUp stores the tester's address even when no
    // tester exists yet, and only an existing tester is then told of it.
    if (m_TesterLookup.IsRunning() && LookedUp(m_TesterLookup, m_ConnectionTesterPort, m_ConnectionTesterAddress) && m_ConnectionTester)
        m_ConnectionTester->SetAddress(m_ConnectionTesterAddress);
}

// With resolve false this returns what is known by now, perhaps unassigned, and does not wait.
// With resolve true a lookup still running is dropped and the host is asked for on this thread. A
// failure leaves the address unassigned, so the next such call tries again.
SystemAddress NetworkManager::GetFacilitatorAddress(bool resolve)
{
    if (m_FacilitatorLookup.IsRunning())
    {
        FinishServiceLookups();
        if (resolve)
            m_FacilitatorLookup.Cancel();
    }
    if (resolve && m_FacilitatorAddress.IsUnassigned() && !m_FacilitatorHost.empty())
    {
        SystemAddress a;
        if (a.SetHost(m_FacilitatorHost.c_str()))
        {
            a.port = static_cast<uint16_t>(m_FacilitatorPort);
            m_FacilitatorAddress = a;
        }
    }
    return m_FacilitatorAddress;
}

// A host name is looked up in the background. A dotted address, or a name whose lookup cannot
// start, is resolved at once. The old address is cleared first because GetFacilitatorAddress
// resolves only when none is known.
void NetworkManager::SetFacilitatorHost(const std::string& host)
{
    m_FacilitatorHost = host;
    m_FacilitatorAddress = SystemAddress::Unassigned();
    m_FacilitatorLookup.Cancel();
    if (!netkit::HostLookup::IsName(host) || !m_FacilitatorLookup.Start(host))
        GetFacilitatorAddress(true);
}

// Changes the stored address only: an open connection to the facilitator stays on its old port. A
// lookup still running picks up the new port when it finishes.
void NetworkManager::SetFacilitatorPort(int port)
{
    m_FacilitatorPort = port;
    if (!m_FacilitatorAddress.IsUnassigned())
        m_FacilitatorAddress.port = static_cast<uint16_t>(port);
}

bool NetworkManager::IsFacilitator(const SystemAddress& address) const
{
    // Without the first test, an unassigned address would count as the facilitator as long as none
    // is known.
    return !m_FacilitatorAddress.IsUnassigned() && address == m_FacilitatorAddress;
}

// Expects the address to be resolved already. True means that the connection attempt was started,
// not that the facilitator has answered.
bool NetworkManager::ConnectToFacilitator()
{
    const std::string host = m_FacilitatorAddress.ToString(false);
    return !m_FacilitatorAddress.IsUnassigned() && m_FacilitatorAddress.port != 0 &&
           m_Peer.Connect(host.c_str(), m_FacilitatorAddress.port, "", 12, 500);
}

// Starts only the connection to the facilitator; the target's GUID is kept in m_NATTargetGUID and
// nothing is sent to the target from here. kNoError therefore says nothing yet about reaching the
// server.
int NetworkManager::ConnectToGUID(uint64_t guid, int listenPort, const std::string& password)
{
    SetUseNat(true);
    Disconnect(200, true);
    if (listenPort < 0 || listenPort > 65535 || !m_Peer.Startup(2, 1, static_cast<uint16_t>(listenPort)))
    {
        NetworkError("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    GetFacilitatorAddress(true);
    if (!ConnectToFacilitator())
    {
        NetworkError("Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
        return kCreateSocketOrThreadFailure;
    }
    NetworkInfo("Sent connect request to facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
    // Set after Disconnect, which clears m_ServerPassword.
    if (!password.empty())
        m_ServerPassword = password;
    m_NATTargetGUID = guid;
    return kNoError;
}

void NetworkManager::ChangeFacilitatorAddress(const SystemAddress& address)
{
    // The answer of a lookup still running would otherwise overwrite the address given here.
    m_FacilitatorLookup.Cancel();
    // Read before the old connection is closed, as it decides whether to connect to the new
    // address at all: a facilitator that was not in use is only replaced.
    const bool wasConnected = !m_FacilitatorAddress.IsUnassigned() && m_Peer.IsConnected(m_FacilitatorAddress);
    if (!m_FacilitatorAddress.IsUnassigned())
        m_Peer.CloseConnection(m_FacilitatorAddress, true);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (wasConnected && !ConnectToFacilitator())
        NetworkError("Internal problem connecting to new facilitator address");
}

// True when m_ProxyAddress can be used. A background lookup that has its answer is made use of;
// one still running is dropped, and the host is resolved on this thread instead, since the caller
// wants to connect now.
bool NetworkManager::ResolveProxyAddress()
{
    if (m_ProxyLookup.IsRunning())
    {
        FinishServiceLookups();
        m_ProxyLookup.Cancel();
    }
    // Found once for the host set (SetProxyHost forgets it): each connection through the proxy would
    // otherwise ask the name server again on the main thread.
    if (!m_ProxyAddress.IsUnassigned())
        return true;
    SystemAddress a;
    if (m_ProxyHost.empty() || !a.SetHost(m_ProxyHost.c_str()))
    {
        m_ProxyAddress = SystemAddress::Unassigned();
        return false;
    }
    a.port = static_cast<uint16_t>(m_ProxyPort);
    m_ProxyAddress = a;
    return true;
}

// Works as SetFacilitatorHost does: names in the background, the rest at once. Clearing the
// address is what makes ResolveProxyAddress ask again for the new host.
void NetworkManager::SetProxyHost(const std::string& host)
{
    m_ProxyHost = host;
    m_ProxyAddress = SystemAddress::Unassigned();
    m_ProxyLookup.Cancel();
    if (!netkit::HostLookup::IsName(host) || !m_ProxyLookup.Start(host))
        ResolveProxyAddress();
}

void NetworkManager::SetProxyPort(int port)
{
    m_ProxyPort = port;
    if (!m_ProxyAddress.IsUnassigned())
        m_ProxyAddress.port = static_cast<uint16_t>(port);
}

// The shared end of a connect: Connect comes here directly with a dotted address, FinishHostLookup
// once a name is found. The peer must already be started. A result of kNoError means the request
// went out; the client has joined only when MsgClientInit accepts the server's answer.
void NetworkManager::ConnectStep(const SystemAddress& address, int remotePort, const std::string& password, int& result)
{
    // A connect by address uses no punchthrough, so a NAT client left by an earlier ConnectToGUID
    // is dropped.
    SetUseNat(false);
    if (m_UseProxy)
    {
        if (!ResolveProxyAddress())
            NetworkError("Cannot resolve proxy address, make sure you are connected to the internet before connecting to a server.");
        std::string proxyHost = m_ProxyAddress.ToString(false);
        if (m_ProxyAddress.IsUnassigned() || remotePort <= 0 || remotePort > 65535 ||
            !m_Peer.Connect(proxyHost.c_str(), m_ProxyAddress.port, m_ProxyPassword, 12, 500))
        {
            NetworkError("Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
            result = kCreateSocketOrThreadFailure;
            return;
        }
        NetworkInfo("Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
        // The transport connects to the proxy here, so the real server's address and port are only
        // remembered. ProxyPasswordChallenge puts them into its reply to name the server it is
        // meant for.
        m_ServerAddress = address;
        m_ServerAddress.port = static_cast<uint16_t>(remotePort);
        // Kept for the server's challenge: the password never goes to the proxy.
        if (!password.empty())
            m_ServerPassword = password;
        result = kNoError;
        return;
    }
    std::string host = address.ToString(false);
    if (remotePort <= 0 || remotePort > 65535 ||
        !m_Peer.Connect(host.c_str(), static_cast<uint16_t>(remotePort), password, 12, 500))
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        result = kIncorrectParameters;
        return;
    }
    NetworkInfo("Running as client. No player ID set yet.");
    result = kNoError;
}

// A dotted address gives its result at once. For a host name kNoError means only that the lookup
// has started, and a later failure arrives as the message "OnFailedToConnect". Callers have to
// handle both.
int NetworkManager::Connect(const std::string& address, int remotePort, int listenPort, const std::string& password)
{
    Disconnect(200, true);
    if (listenPort < 0 || listenPort > 65535 || !m_Peer.Startup(2, 1, static_cast<uint16_t>(listenPort)))
    {
        NetworkError("Failed to initialize network connection before connecting.");
        return kCreateSocketOrThreadFailure;
    }
    SystemAddress target;
    int result = kIncorrectParameters;
    if (netkit::HostLookup::IsName(address))
    {
        // A name that cannot be looked up without a thread is refused as one that does not resolve.
        if (m_HostLookup.Start(address))
        {
            // Kept for FinishHostLookup. The listen port need not be kept, as the peer is already
            // started on it.
            m_LookupRemotePort = remotePort;
            m_LookupPassword = password;
            return kNoError;
        }
    }
    else if (!address.empty() && target.SetHost(address.c_str()))
    {
        ConnectStep(target, remotePort, password, result);
        return result;
    }
    NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
    return kIncorrectParameters;
}

// Pings the named targets of ConnectToAddresses as their lookups finish. An entry that is done is
// erased without moving the index, because the next one slides into its place: with pending,
// found, pending, the second is removed, the third is then polled at index 1, and two remain.
void NetworkManager::FinishTargetLookups()
{
    for (size_t i = 0; i < m_TargetLookups.size();)
    {
        SystemAddress a;
        const netkit::HostLookup::Result found = m_TargetLookups[i].Poll(a.binaryAddress);
        if (found == netkit::HostLookup::kPending)
        {
            ++i;
            continue;
        }
        m_TargetLookups.erase(m_TargetLookups.begin() + long(i));
        a.systemIndex = 0;
        a.port = static_cast<uint16_t>(m_PingRemotePort);
        const std::string dotted = a.ToString(false);
        // An answer that comes after the pinging has ended is dropped. An address is recorded only
        // when its ping was sent.
        if (found == netkit::HostLookup::kFound && m_PingingNATTargets && m_Peer.Ping(dotted.c_str(), a.port))
            m_PingedAddresses.push_back(a);
    }
}

void NetworkManager::FinishHostLookup()
{
    SystemAddress target;
    const netkit::HostLookup::Result found = m_HostLookup.Poll(target.binaryAddress);
    if (found == netkit::HostLookup::kPending || found == netkit::HostLookup::kIdle)
        return;
    // Starts as a failure so that a name that was not found also ends in "OnFailedToConnect"
    // below.
    int result = kIncorrectParameters;
    if (found == netkit::HostLookup::kFound)
        ConnectStep(target, m_LookupRemotePort, m_LookupPassword, result);
    else
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
    // Cleared before the message goes out: a handler may call Connect again, and the password
    // stored for that new attempt must not be wiped.
    m_LookupPassword.clear();
    if (result != kNoError)
        SendMessage("OnFailedToConnect", result);
}

// A single address goes to Connect. Several are pinged, and those pinged are collected in
// m_PingedAddresses; no connection is opened here. kNoError then means that the pinging has begun.
int NetworkManager::ConnectToAddresses(const std::vector<std::string>& addresses, int remotePort, int listenPort, const std::string& password)
{
    if (addresses.empty())
    {
        NetworkError("Empty host IP list given in Connect\n");
        return kEmptyConnectTarget;
    }
    if (addresses.size() == 1)
        return Connect(addresses[0], remotePort, listenPort, password);
    if (!password.empty())
        m_ServerPassword = password;
    m_PingedAddresses.clear();
    for (const std::string& entry : addresses)
    {
        if (entry.empty())
            continue;
        // The peer is started at the first entry that is not empty; later entries find it active.
        // A peer that was already running is kept with the port it has.
        if (!m_Peer.IsActive() && (listenPort < 0 || listenPort > 65535 || !m_Peer.Startup(2, 1, static_cast<uint16_t>(listenPort))))
        {
            NetworkError("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        SystemAddress a;
        const bool portValid = remotePort > 0 && remotePort <= 65535;
        if (portValid && netkit::HostLookup::IsName(entry))
        {
            // Pinged once found (FinishTargetLookups); one that cannot be looked up is left out.
            m_TargetLookups.emplace_back();
            if (!m_TargetLookups.back().Start(entry))
                m_TargetLookups.pop_back();
        }
        else if (portValid && a.SetHost(entry.c_str()) && m_Peer.Ping(entry.c_str(), static_cast<uint16_t>(remotePort)))
        {
            a.port = static_cast<uint16_t>(remotePort);
            m_PingedAddresses.push_back(a);
        }
        // Set even when this entry could not be pinged. The start time is taken again for each
        // entry, so the wait counts from the last one.
        m_PingingNATTargets = true;
        m_PingStartTime = WallClockSeconds();
    }
    // FinishTargetLookups gives this port to the names found later. Lookups are started only for a
    // port from 1 to 65535, so its cast to 16 bits loses nothing.
    m_PingRemotePort = remotePort;
    return kNoError;
}

// Closes the transport's connection only. The player's record stays in m_Players; taking it out is
// the work of ClientDisconnected.
void NetworkManager::CloseConnection(int playerID, bool sendNotification)
{
    for (const PlayerRecord& p : m_Players)
        if (p.playerID == playerID)
        {
            m_Peer.CloseConnection(p.address, sendNotification);
            return;
        }
    NetworkError("Couldn't close connection because the player is not connected.");
}

void NetworkManager::InitializeSecurity()
{
    if (m_Peer.IsActive())
    {
        NetworkError("You may not be connected when initializing security layer.");
        return;
    }
    // Meant to be called before InitializeServer, which keeps the setting. Connect and
    // ConnectToGUID switch it off again through Disconnect.
    m_Peer.SetSecure(true);
}

// A count of -1 closes the server to newcomers at its present size: with 5 players the limit
// becomes 5. m_MaxConnections is kept as well because relayed joins are checked against it and not
// by the transport.
void NetworkManager::SetMaxConnections(int count)
{
    if (count == -1)
        count = static_cast<int>(m_Players.size());
    m_Peer.SetMaximumIncomingConnections(count);
    m_MaxConnections = count;
}

void WriteEngineAddress(BitStream& stream, const SystemAddress& address)
{
    stream.Write(uint32_t(~ntohl(address.binaryAddress)));
    stream.Write(uint16_t(address.port));
}

bool ReadEngineAddress(BitStream& stream, SystemAddress& address)
{
    uint32_t inverted;
    uint16_t port;
    if (!stream.Read(inverted) || !stream.Read(port))
        return false;
    // Reset only after both reads succeeded: a stream that is too short leaves the caller's
    // address as it was, and on success no other field keeps an old value.
    address = SystemAddress();
    address.binaryAddress = htonl(~inverted);
    address.port = port;
    return true;
}

namespace
{
// As the transport takes its own password: five wrong proofs an address within ten seconds.
const int kPasswordFailures = 5;
// Counted from an address's first wrong proof and not extended by later ones. With failures at 0,
// 2, 4, 6 and 8 seconds, a proof at 9 seconds is refused; just after 10 seconds the count starts
// again.
const uint64_t kPasswordFailureWindowMs = 10000;
const size_t kPasswordFailureAddresses = 4096;
const size_t kOpenProxyChallenges = 1024;
} // namespace

// HMAC-SHA256 with the password as key over the 16-byte nonce. The server computes it to check and
// the client to prove, so both must do it alike. The caller provides 32 bytes at out.
void networkinternal::ProxyPasswordMAC(const std::string& password, const uint8_t* nonce, uint8_t* out)
{
    unsigned len = 32;
    crypto::HMAC(crypto::EVP_sha256(), password.data(), static_cast<int>(password.size()), nonce, 16, out, &len);
}

// Wraps a message in an envelope: one byte of ID, six bytes naming the client, then the message
// itself. True means that it was handed to the transport for the proxy.
bool NetworkManager::SendThroughProxy(const BitStream& message, const SystemAddress& client)
{
    BitStream out;
    out.Write(uint8_t(ID_PROXY_SERVER_MESSAGE));
    WriteEngineAddress(out, client);
    out.WriteBytes(message.GetData(), message.GetNumberOfBytesUsed());
    return m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
}

// Unwraps a message that the proxy passes on and handles it as if the client had sent it directly,
// with the client's address as sender. Inside the switch, return means the message was dealt with,
// while break leads to the "Unhandled" error at the end.
void NetworkManager::ProxyRelayedMessage(Packet& packet)
{
    // Only the proxy this server uses relays to it.
    if (m_PeerType != kServer || !m_UseProxy || (packet.systemAddress != m_ProxyAddress && !m_ProxyAddress.IsUnassigned()))
    {
        NetworkError("Unhandled message %d from %s", ID_PROXY_RELAYED_MESSAGE, packet.systemAddress.ToString().c_str());
        return;
    }
    m_ProxyAddress = packet.systemAddress;
    const uint8_t* d = packet.data.data();
    const size_t n = packet.length();
    BitStream in(d, n);
    uint8_t skip;
    SystemAddress client;
    in.Read(skip);
    // One byte of ID and six of address come first, so eight bytes is the least that leaves an
    // inner message with an ID to read.
    if (n < 8 || !ReadEngineAddress(in, client))
    {
        NetworkError("Unhandled relayed message %d from %s", -1, packet.systemAddress.ToString().c_str());
        return;
    }
    const uint8_t* inner = d + 7;
    const size_t innerLength = n - 7;
    // A message that starts with a timestamp has its real ID at offset 9, so it needs at least ten
    // bytes. A shorter one keeps ID_TIMESTAMP as its ID and ends up as unhandled.
    const uint8_t innerID = inner[0] == netkit::ID_TIMESTAMP && innerLength > 9 ? inner[9] : inner[0];
    const std::string clientText = client.ToString();
    switch (innerID)
    {
    case netkit::ID_RPC:
    {
        // Only joined clients call; the server's own RPC table would otherwise run for anyone.
        if (GetPlayerID(client) == -1)
            break;
        std::string error = m_Peer.HandleRPCPacket(inner, innerLength, client);
        if (!error.empty())
            NetworkError("Error receiving proxy RPC: %s", error.c_str());
        return;
    }
    case netkit::ID_DISCONNECTION_NOTIFICATION:
    {
        m_ProxyChallenges.erase(std::remove_if(m_ProxyChallenges.begin(), m_ProxyChallenges.end(),
                                    [&](const ProxyChallenge& c) { return c.client == client; }),
            m_ProxyChallenges.end());
        // A client may leave while its password challenge is still open. It has no player record
        // then, and ClientDisconnected would report it as an error.
        if (GetPlayerID(client) == -1)
            return;
        NetworkInfo("A proxied client has disconnected from this server. Player ID %d, IP %s", GetPlayerID(client), clientText.c_str());
        ClientDisconnected(client);
        return;
    }
    case ID_STATE_UPDATE:
    case ID_STATE_INITIAL:
    {
        NetworkLog("State update from client %s, through proxy", clientText.c_str());
        BitStream state(inner, innerLength);
        MsgStateUpdate(state, client);
        return;
    }
    case ID_REQUEST_CLIENT_INIT:
    {
        BitStream request(inner, innerLength);
        int32_t version = 0;
        request.Read(skip);
        request.Read(version);
        NetworkLog("Proxy version %d", version);
        if (GetPlayerID(client) != -1)
            return;
        // The transport counts only direct connections: relayed ones are held to the same limit here.
        if (m_Players.size() >= size_t(std::max(m_MaxConnections, 0)))
        {
            ++m_RefusedMessages;
            PeerError(SystemAddress::Unassigned(), "Refused the relayed join of %s: the server has %d players, its limit", clientText.c_str(),
                int(m_Players.size()));
            return;
        }
        if (GetIncomingPassword().empty())
        {
            AcceptClient(client, std::string(), version, &packet.systemAddress);
            return;
        }
        // The proxy only relays: the client proves the password to us without sending it.
        ProxyChallenge challenge;
        challenge.client = client;
        challenge.version = version;
        challenge.deadline = netkit::Peer::GetTime() + 5000;
        // Each challenge needs its own random nonce, so that a proof fits one challenge only;
        // without random bytes the join is given up.
        if (crypto::RAND_bytes(challenge.nonce, sizeof(challenge.nonce)) != 1)
        {
            NetworkError("Failed to create a password challenge for proxied client %s", clientText.c_str());
            return;
        }
        // A client has at most one open challenge, its latest. The old one goes before the limit
        // is tested, so at 1024 open challenges a client that asks again is still served.
        m_ProxyChallenges.erase(std::remove_if(m_ProxyChallenges.begin(), m_ProxyChallenges.end(),
                                    [&](const ProxyChallenge& c) { return c.client == client; }),
            m_ProxyChallenges.end());
        // Relayed addresses cost the proxy nothing to make up: the challenges open at once are bounded.
        if (m_ProxyChallenges.size() >= kOpenProxyChallenges)
        {
            ++m_RefusedMessages;
            PeerError(SystemAddress::Unassigned(), "Refused the relayed join of %s: %d password challenges are open already", clientText.c_str(),
                int(m_ProxyChallenges.size()));
            return;
        }
        m_ProxyChallenges.push_back(challenge);
        BitStream out;
        out.Write(uint8_t(ID_PROXY_PASSWORD_CHALLENGE));
        out.WriteBytes(challenge.nonce, sizeof(challenge.nonce));
        if (!SendThroughProxy(out, client))
            NetworkError("Failed to send initialization message to new client");
        return;
    }
    case ID_REMOVE_RPCS:
    {
        if (GetPlayerID(client) == -1)
            break;
        // MsgRemoveRPCs takes a whole packet, so one is built with the client as its sender; the
        // original names the proxy.
        Packet removal;
        removal.data.assign(inner, inner + innerLength);
        removal.systemAddress = client;
        MsgRemoveRPCs(removal);
        return;
    }
    case ID_PROXY_PASSWORD_PROOF:
    {
        auto it = std::find_if(m_ProxyChallenges.begin(), m_ProxyChallenges.end(), [&](const ProxyChallenge& c) { return c.client == client; });
        if (it == m_ProxyChallenges.end())
            return;
        // Copied, then erased before the proof is looked at: each challenge allows one try, and a
        // client that was wrong has to ask to join again for a new nonce.
        ProxyChallenge challenge = *it;
        m_ProxyChallenges.erase(it);
        const uint64_t now = netkit::Peer::GetTime();
        // Counted by IP address without the port, so a new connection from another port carries on
        // the same count.
        auto failures = m_ProxyPasswordFailures.find(client.binaryAddress);
        if (failures != m_ProxyPasswordFailures.end() && now - failures->second.since > kPasswordFailureWindowMs)
        {
            m_ProxyPasswordFailures.erase(failures);
            failures = m_ProxyPasswordFailures.end();
        }
        // The proof message is 33 bytes, the ID and the 32 bytes of the MAC. CRYPTO_memcmp takes
        // equally long wherever the first difference lies. After five counted failures the proof
        // is not compared at all, so even a right one is refused until the window has passed.
        uint8_t expected[32];
        ProxyPasswordMAC(GetIncomingPassword(), challenge.nonce, expected);
        if (failures != m_ProxyPasswordFailures.end() && failures->second.count >= kPasswordFailures)
            PeerError(client, "Proxied client %s gave too many wrong passwords lately: its proof is refused unread", clientText.c_str());
        else if (innerLength == 33 && crypto::CRYPTO_memcmp(expected, inner + 1, 32) == 0)
        {
            AcceptClient(client, std::string(), challenge.version, &packet.systemAddress);
            return;
        }
        else
        {
            NetworkInfo("Proxied client %s gave a wrong password", clientText.c_str());
            if (failures == m_ProxyPasswordFailures.end())
            {
                // Entries past their window are swept out only when the table is full, so an
                // ordinary failure does not walk the whole map.
                if (m_ProxyPasswordFailures.size() >= kPasswordFailureAddresses)
                    for (auto f = m_ProxyPasswordFailures.begin(); f != m_ProxyPasswordFailures.end();)
                        f = now - f->second.since > kPasswordFailureWindowMs ? m_ProxyPasswordFailures.erase(f) : std::next(f);
                if (m_ProxyPasswordFailures.size() < kPasswordFailureAddresses)
                    failures = m_ProxyPasswordFailures.emplace(client.binaryAddress, ProxyPasswordFailures{now, 0}).first;
            }
            if (failures != m_ProxyPasswordFailures.end())
                ++failures->second.count;
        }
        // Both a wrong proof and one refused unread end here, and the client gets the same answer
        // for either.
        BitStream out;
        out.Write(uint8_t(ID_PROXY_PASSWORD_REFUSED));
        SendThroughProxy(out, client);
        return;
    }
    default: break;
    }
    NetworkError("Unhandled relayed message %d from %s", innerID, clientText.c_str());
}

// Refuses the clients that did not answer their challenge in time, so that they are told instead
// of left waiting. This does not count as a wrong password. The refusal is sent before the erase
// because it needs the entry's address.
void NetworkManager::ExpireProxyChallenges()
{
    const uint64_t now = netkit::Peer::GetTime();
    for (size_t i = 0; i < m_ProxyChallenges.size();)
    {
        if (m_ProxyChallenges[i].deadline > now)
        {
            ++i;
            continue;
        }
        BitStream out;
        out.Write(uint8_t(ID_PROXY_PASSWORD_REFUSED));
        SendThroughProxy(out, m_ProxyChallenges[i].client);
        m_ProxyChallenges.erase(m_ProxyChallenges.begin() + i);
    }
}

// The client's side of the password check. A challenge is 17 bytes, the ID and the 16-byte nonce;
// any other length is ignored. The reply names the server and then carries the 33 bytes that the
// server's proof case expects.
void NetworkManager::ProxyPasswordChallenge(Packet& packet)
{
    if (packet.length() != 17)
        return;
    BitStream out;
    out.Write(uint8_t(ID_PROXY_CLIENT_MESSAGE));
    WriteEngineAddress(out, m_ServerAddress);
    uint8_t proof[32];
    ProxyPasswordMAC(m_ServerPassword, packet.data.data() + 1, proof);
    out.Write(uint8_t(ID_PROXY_PASSWORD_PROOF));
    out.WriteBytes(proof, sizeof(proof));
    if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, packet.systemAddress, false))
        NetworkError("Failed to send client init to server.");
}

// Takes the lowest free slot, or adds one when all are in use: with slots 0 and 2 taken it returns
// 1, with 0 and 1 taken it returns 2. Slots are reused, unlike player IDs, so the views first
// clear what they kept for the slot's last holder.
int NetworkManager::GetUnusedPlayerSlot()
{
    for (size_t i = 0; i < m_UsedPlayerSlots.size(); ++i)
        if (!m_UsedPlayerSlots[i])
        {
            m_UsedPlayerSlots[i] = true;
            for (NetworkView* view : m_AllNetworkViews)
                view->ClearStateForSlot(int(i));
            return static_cast<int>(i);
        }
    m_UsedPlayerSlots.push_back(true);
    for (NetworkView* view : m_AllNetworkViews)
        view->ClearStateForSlot(int(m_UsedPlayerSlots.size() - 1));
    return static_cast<int>(m_UsedPlayerSlots.size() - 1);
}

void NetworkManager::ClientConnectionRequested(Packet& packet)
{
    if (m_PeerType != kServer)
        return;
    // A repeated request from a joined address would add the same player twice.
    if (GetPlayerID(packet.systemAddress) != -1)
        return;
    // The client has asked to join, so its deadline is lifted; otherwise ExpireJoins would later
    // close the connection of a joined player.
    m_PendingJoins.erase(std::remove_if(m_PendingJoins.begin(), m_PendingJoins.end(),
                             [&](const PendingJoin& j) { return j.address == packet.systemAddress; }),
        m_PendingJoins.end());
    BitStream in(packet.data.data(), packet.length());
    uint8_t id;
    int32_t version = 0;
    in.Read(id);
    in.Read(version);
    AcceptClient(packet.systemAddress, packet.guid.ToString(), version, nullptr);
}

// Both kinds of join end here: via is null for a direct client and the proxy's address for a
// relayed one. The refusals come before a player ID, slot or batch is taken, so a refused join
// uses up nothing.
void NetworkManager::AcceptClient(const SystemAddress& address, const std::string& guid, int version, const SystemAddress* via)
{
    const int batchSize = m_NetworkViewIDAllocator.GetBatchSize();
    // Rounds up to whole batches, at least one. With batches of 50, a minimum of 100 IDs gives 99
    // / 50 + 1 = 2 batches, 101 gives 3, and 0 gives 1.
    const int batchCount = m_MinimumAllocatableViewIDs < 1 ? 1 : (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    // Joins that come and go use up the view-ID space (a departed player's batches are never given
    // again): past its end a new player could not number anything.
    if (!m_NetworkViewIDAllocator.CanAllocateBatches(size_t(batchCount)))
    {
        PeerError(SystemAddress::Unassigned(), "Refused the join of %s: the view ID space is used up", address.ToString().c_str());
        // Only a direct client has a connection of its own to close; closing for a relayed one
        // would concern the proxy's connection, which others share.
        if (!via)
            m_Peer.CloseConnection(address, true);
        return;
    }
    // Tested again although the request was already checked: other players may have joined while
    // this client was proving its password.
    if (via && m_Players.size() >= size_t(std::max(m_MaxConnections, 0)))
    {
        ++m_RefusedMessages;
        PeerError(SystemAddress::Unassigned(), "Refused the relayed join of %s: the server has %d players, its limit", address.ToString().c_str(),
            int(m_Players.size()));
        return;
    }
    // Counts up from 1 and is not given out again while the server runs, so a late message about a
    // departed player cannot be taken for a newer one.
    int playerID = ++m_HighestPlayerID;
    NetworkLog("Network protocol version %d connected", version);
    PlayerRecord record;
    record.playerID = playerID;
    record.playerSlot = GetUnusedPlayerSlot();
    record.address = address;
    record.guid = guid;
    record.relayed = via != nullptr;
    if (via)
        NetworkInfo("Registering new proxied client %s", address.ToString().c_str());
    m_Players.push_back(record);

    BitStream out;
    if (via)
    {
        out.Write(uint8_t(ID_PROXY_SERVER_MESSAGE));
        WriteEngineAddress(out, address);
    }
    // MsgClientInit reads these fields in this order and refuses a first number other than 1 or a
    // server ID other than 0. The two must change together.
    out.Write(uint8_t(ID_CLIENT_INIT));
    out.Write(int32_t(1));
    out.Write(int32_t(m_PlayerID));
    out.Write(int32_t(playerID));
    out.Write(int32_t(batchSize));
    out.Write(int32_t(batchCount));
    for (int i = 0; i < batchCount; ++i)
        out.Write(int32_t(m_NetworkViewIDAllocator.AllocateBatch(playerID)));
    m_Players.back().viewIDBatches = batchCount;
    NetworkLog("Allocated %d batches of size %d for player %d", batchCount, batchSize, playerID);
    if (m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, via ? *via : address, false))
        NetworkInfo("Sent initalization to player %d", playerID);
    else
        NetworkError("Failed to send initialization message to new client");
    // Sent after the initialization, which gives the client its ID and view-ID batches.
    SendRPCBuffer(m_Players.back());
    // Comes last because a handler may change m_Players, after which back() need not be this
    // player.
    SendMessage("OnPlayerConnected", playerID);
}

void NetworkManager::MsgClientInit(Packet& packet)
{
    BitStream in(packet.data.data(), packet.length());
    uint8_t id;
    int32_t one, serverID, ownID, batchSize, batchCount;
    in.Read(id);
    // A message that is too short makes ok false, and the fields are then not looked at. The
    // batches must fit in what is left at 32 bits each: 3 batches need 96 bits. Nothing of the
    // client's state changes before all these tests have passed.
    bool ok = in.Read(one) && in.Read(serverID) && in.Read(ownID) && in.Read(batchSize) && in.Read(batchCount);
    // The client divides by the batch size, and the batches must all be in the message.
    // Player IDs: the server is 0, clients from 1; batch indices are never negative.
    if (!ok || one != 1 || serverID != 0 || ownID < 1 || batchSize < 1 || batchCount < 0 ||
        size_t(batchCount) > in.GetNumberOfUnreadBits() / 32)
    {
        PeerError(packet.systemAddress, "Received an invalid client initialization from %s", packet.systemAddress.ToString().c_str());
        m_Peer.CloseConnection(packet.systemAddress, true);
        return;
    }
    m_PlayerID = ownID;
    m_NetworkViewIDAllocator.Initialize(batchSize, m_MinimumAllocatableViewIDs, serverID, ownID);
    for (int i = 0; i < batchCount; ++i)
    {
        int32_t batch;
        in.Read(batch);
        if (batch > 0)
            m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(static_cast<uint32_t>(batch));
    }
    // A client's list holds one record, the server's, under the address this message came from.
    // Through a proxy that is the proxy's address, so what is sent to the server goes there.
    PlayerRecord server;
    server.playerID = serverID;
    server.playerSlot = 0;
    server.address = packet.systemAddress;
    m_Players.clear();
    m_Players.push_back(server);
    if (m_UseProxy)
        m_ServerAddress = packet.systemAddress;
    m_PeerType = kClient;
    m_SendingEnabled = 0xFFFFFFFFu;
    m_JoinDeadline = 0;
    // Sent once role, player ID and sending are set, so a handler can already act as a joined
    // client.
    SendMessage("OnConnectedToServer");
    NetworkInfo("Set player ID to %d\n", ownID);
}

void NetworkManager::ClientDisconnected(const SystemAddress& address)
{
    // Compared with the size after the removal, this tells whether the address was still waiting
    // to join.
    const size_t pending = m_PendingJoins.size();
    m_PendingJoins.erase(std::remove_if(m_PendingJoins.begin(), m_PendingJoins.end(), [&](const PendingJoin& j) { return j.address == address; }),
        m_PendingJoins.end());
    // A connection that left before it asked to join was never a player.
    if (m_PendingJoins.size() != pending && GetPlayerID(address) == -1)
        return;
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address != address)
            continue;
        // The record stays in the list, marked, while the handler runs, so the game can still look
        // the player up by its ID.
        m_Players[i].isDisconnecting = true;
        int playerID = m_Players[i].playerID;
        SendMessage("OnPlayerDisconnected", playerID);
        // The message may have changed the list: find the record again.
        for (size_t k = 0; k < m_Players.size(); ++k)
            if (m_Players[k].playerID == playerID)
            {
                // Only frees the slot. What the views hold for it is cleared when
                // GetUnusedPlayerSlot gives it to the next player.
                int slot = m_Players[k].playerSlot;
                if (slot >= 0 && size_t(slot) < m_UsedPlayerSlots.size())
                    m_UsedPlayerSlots[slot] = false;
                m_Players.erase(m_Players.begin() + k);
                break;
            }
        return;
    }
    NetworkError("A client which was not in the connected player list disconnected. ???");
}

// Watches both ends of a join: on a server the connections that have not asked to join, on a
// client its own wait for the server's answer.
void NetworkManager::ExpireJoins()
{
    const uint64_t now = netkit::Peer::GetTime();
    for (size_t i = 0; i < m_PendingJoins.size();)
    {
        if (now < m_PendingJoins[i].deadline)
        {
            ++i;
            continue;
        }
        // Copied because the entry is erased before the address is used for the report and the
        // close.
        const SystemAddress address = m_PendingJoins[i].address;
        m_PendingJoins.erase(m_PendingJoins.begin() + long(i));
        ++m_TimedOutJoins;
        // Counted as one kind whoever the peers are: a storm of silent connections logs once a window.
        PeerError(SystemAddress::Unassigned(), "Closed the connection of %s: it did not ask to join within %d ms of connecting",
            address.ToString().c_str(), int(m_JoinTimeoutMs));
        m_Peer.CloseConnection(address, true);
    }
    // A deadline of 0 means that no answer is awaited. The role stays kDisconnected until
    // MsgClientInit, so a client that did join is not reported here.
    if (m_JoinDeadline != 0 && now >= m_JoinDeadline && m_PeerType == kDisconnected)
    {
        m_JoinDeadline = 0;
        ++m_TimedOutJoins;
        NetworkError("The server %s did not answer the join request within %d ms", m_ServerAddress.ToString().c_str(), int(m_JoinTimeoutMs));
        // Through a proxy the open connection is the one to the proxy, and m_ServerAddress only
        // names the server behind it.
        m_Peer.CloseConnection(m_UseProxy ? m_ProxyAddress : m_ServerAddress, true);
        SendMessage("OnFailedToConnect", netkit::ID_CONNECTION_ATTEMPT_FAILED);
    }
}

// For a connection that ended from the other side. The handler still sees the old role and player
// list. The peer is not shut down here; the next Disconnect clears the rest and, with the role
// already reset, does not send the message a second time.
void NetworkManager::ServerDisconnected(int reason)
{
    m_JoinDeadline = 0;
    SendMessage("OnDisconnectedFromServer", reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

