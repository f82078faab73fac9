#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/ConnectionTester.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkView.h"

#include "Platform/NetKit/NetworkUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdarg>
#include <ctime>
#include <set>
#include <thread>

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;

namespace
{
// Live managers in construction order; outside the manager table the newest one serves.
std::vector<NetworkManager*> gLiveManagers;

const char* kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
const char* kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";

void LogLine(const std::string& text, bool error)
{
    LogMessage(text, 0, __FILE__, __LINE__, error ? kError : kLog);
}

int64_t WallClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// Script RPC names seen so far (the scripting host reports each once per script class).
std::set<std::string>& ScriptRPCNames()
{
    static std::set<std::string> names;
    return names;
}
} // namespace

namespace
{
MessageIdentifier* ScriptMessage(const char* name)
{
    struct Entry { const char* name; MessageIdentifier* message; };
    static const Entry kMessages[] = {
        {"OnServerInitialized", &kOnServerInitialized}, {"OnPlayerConnected", &kOnPlayerConnected},
        {"OnConnectedToServer", &kOnConnectedToServer}, {"OnPlayerDisconnected", &kOnPlayerDisconnected},
        {"OnDisconnectedFromServer", &kOnDisconnectedFromServer}, {"OnFailedToConnect", &kOnFailedToConnect},
    };
    for (const Entry& e : kMessages)
        if (std::strcmp(e.name, name) == 0)
            return e.message;
    return nullptr;
}
} // namespace

void NetworkManager::SendMessage(const char* message)
{
    if (m_MessageSink)
        m_MessageSink(message, false, 0);
    else if (MessageIdentifier* id = ScriptMessage(message))
        BroadcastToAllGameObjects(*id);
}

void NetworkManager::SendMessage(const char* message, int argument)
{
    if (m_MessageSink)
    {
        m_MessageSink(message, true, argument);
        return;
    }
    if (MessageIdentifier* id = ScriptMessage(message))
    {
        MessageData data;
        data.SetInt(argument);
        BroadcastToAllGameObjects(*id, data);
    }
}

NetworkManager* NetworkManager::Get()
{
    if (Object* slot = GetManagerSlot(ManagerContext::kNetworkManager))
        return static_cast<NetworkManager*>(slot);
    return gLiveManagers.empty() ? nullptr : gLiveManagers.back();
}

template<class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

IMPLEMENT_CLASS(NetworkManager)
IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

void NetworkManager::NetworkError(const char* format, ...) const
{
    if (m_DebugLevel < 0)
        return;
    va_list args;
    va_start(args, format);
    LogLine(VFormat(format, args), true);
    va_end(args);
}

void NetworkManager::NetworkInfo(const char* format, ...) const
{
    if (m_DebugLevel < 1)
        return;
    va_list args;
    va_start(args, format);
    LogLine(VFormat(format, args), false);
    va_end(args);
}

void NetworkManager::NetworkLog(const char* format, ...) const
{
    if (m_DebugLevel < 2)
        return;
    va_list args;
    va_start(args, format);
    LogLine(VFormat(format, args), false);
    va_end(args);
}

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    gLiveManagers.push_back(this);
    m_Peer.RegisterRPC(kRPCNetworkInstantiate, RPCNetworkInstantiate);
    m_Peer.RegisterRPC(kRPCReceiveViewIDBatch, RPCReceiveViewIDBatch);
    m_Peer.RegisterRPC(kRPCRequestViewIDBatch, RPCRequestViewIDBatch);
    m_Peer.RegisterRPC(kRPCNetworkDestroy, RPCNetworkDestroy);
    for (const std::string& name : ScriptRPCNames())
        RegisterRPCName(name);
    m_MinimumAllocatableViewIDs = 100;
    Disconnect(0, true);
}

NetworkManager::~NetworkManager()
{
    WaitForPingThread();
    for (netkit::PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    m_Peer.Shutdown(0);
    gLiveManagers.erase(std::remove(gLiveManagers.begin(), gLiveManagers.end(), this), gLiveManagers.end());
}

void NetworkManager::Disconnect(int timeoutMs, bool resetSecurity)
{
    if (MasterServerInterface* master = MasterServerInterface::Get())
    {
        master->UnregisterHost();
        master->ResetQueryPeer();
    }
    m_Peer.Shutdown(timeoutMs > 0 ? static_cast<uint32_t>(timeoutMs) : 0);
    if (m_PeerType == kServer || m_PeerType == kClient)
        SendMessage("OnDisconnectedFromServer", netkit::ID_DISCONNECTION_NOTIFICATION);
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
    m_ServerAddress = SystemAddress::Unassigned();
    m_ServerPassword.clear();
    m_PlayerID = -1;
    m_HighestPlayerID = 0;
    m_LastSendTime = -1;
    m_PingingNATTargets = false;
    m_PingedAddresses.clear();
    m_UsedPlayerSlots.clear();
    m_ProxyChallenges.clear();
    m_RelayPort = 0;
    for (NetworkView* view : m_AllNetworkViews)
        view->ForgetPlayers();
}

int NetworkManager::InitializeServer(int connections, int listenPort, bool useNat)
{
    Disconnect(200, false);
    m_MaxConnections = connections;
    if (connections < 0 || listenPort < 0 || listenPort > 65535 ||
        !m_Peer.Startup(connections + 2, 1, static_cast<uint16_t>(listenPort)))
    {
        NetworkError("Failed to initialize network interface. Is the listen port already in use?");
        return kCreateSocketOrThreadFailure;
    }
    m_Peer.SetMaximumIncomingConnections(connections);
    m_PlayerID = 0;
    m_HighestPlayerID = 0;
    m_SendingEnabled = 0xFFFFFFFFu;
    m_NetworkViewIDAllocator.Initialize(50, m_MinimumAllocatableViewIDs, 0, -1);
    m_NetworkViewIDAllocator.AddBatch(m_NetworkViewIDAllocator.AllocateBatch(0));
    m_PeerType = kServer;
    NetworkInfo("Running as server. Player ID is 0.");
    SetUseNat(useNat);
    if (useNat)
    {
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

SystemAddress NetworkManager::GetFacilitatorAddress(bool resolve)
{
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

void NetworkManager::SetFacilitatorHost(const std::string& host)
{
    m_FacilitatorHost = host;
    m_FacilitatorAddress = SystemAddress::Unassigned();
    GetFacilitatorAddress(true);
}

void NetworkManager::SetFacilitatorPort(int port)
{
    m_FacilitatorPort = port;
    if (!m_FacilitatorAddress.IsUnassigned())
        m_FacilitatorAddress.port = static_cast<uint16_t>(port);
}

bool NetworkManager::IsFacilitator(const SystemAddress& address) const
{
    return !m_FacilitatorAddress.IsUnassigned() && address == m_FacilitatorAddress;
}

bool NetworkManager::ConnectToFacilitator()
{
    const std::string host = m_FacilitatorAddress.ToString(false);
    return !m_FacilitatorAddress.IsUnassigned() && m_FacilitatorAddress.port != 0 &&
           m_Peer.Connect(host.c_str(), m_FacilitatorAddress.port, "", 12, 500);
}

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
    if (!password.empty())
        m_ServerPassword = password;
    m_NATTargetGUID = guid;
    return kNoError;
}

void NetworkManager::ChangeFacilitatorAddress(const SystemAddress& address)
{
    const bool wasConnected = !m_FacilitatorAddress.IsUnassigned() && m_Peer.IsConnected(m_FacilitatorAddress);
    if (!m_FacilitatorAddress.IsUnassigned())
        m_Peer.CloseConnection(m_FacilitatorAddress, true);
    m_OldFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (wasConnected && !ConnectToFacilitator())
        NetworkError("Internal problem connecting to new facilitator address");
}

bool NetworkManager::ResolveProxyAddress()
{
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

void NetworkManager::SetProxyHost(const std::string& host)
{
    m_ProxyHost = host;
    ResolveProxyAddress();
}

void NetworkManager::SetProxyPort(int port)
{
    m_ProxyPort = port;
    if (!m_ProxyAddress.IsUnassigned())
        m_ProxyAddress.port = static_cast<uint16_t>(port);
}

void NetworkManager::ConnectStep(const SystemAddress& address, int remotePort, const std::string& password, int& result)
{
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
    if (address.empty() || !target.SetHost(address.c_str()))
    {
        NetworkError("Failed to connect. This is caused by an incorrect parameters, internal error or too many existing connections.");
        return kIncorrectParameters;
    }
    ConnectStep(target, remotePort, password, result);
    return result;
}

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
        if (!m_Peer.IsActive() && (listenPort < 0 || listenPort > 65535 || !m_Peer.Startup(2, 1, static_cast<uint16_t>(listenPort))))
        {
            NetworkError("Failed to initialize network connection before connecting.");
            return kCreateSocketOrThreadFailure;
        }
        SystemAddress a;
        if (remotePort > 0 && remotePort <= 65535 && a.SetHost(entry.c_str()) && m_Peer.Ping(entry.c_str(), static_cast<uint16_t>(remotePort)))
        {
            a.port = static_cast<uint16_t>(remotePort);
            m_PingedAddresses.push_back(a);
        }
        m_PingingNATTargets = true;
        m_PingStartTime = WallClockSeconds();
    }
    m_PingRemotePort = remotePort;
    return kNoError;
}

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
    m_Peer.SetSecure(true);
}

void NetworkManager::SetMaxConnections(int count)
{
    if (count == -1)
        count = static_cast<int>(m_Players.size());
    m_Peer.SetMaximumIncomingConnections(count);
    m_MaxConnections = count;
}

void NetworkManager::SetConnectionTesterAddress(const std::string& host, int port)
{
    m_ConnectionTesterHost = host;
    m_ConnectionTesterPort = port;
    m_ConnectionTesterAddress = SystemAddress::Unassigned();
    if (!m_ConnectionTesterAddress.SetHost(host.c_str()))
        m_ConnectionTesterAddress = SystemAddress::Unassigned();
    else
        m_ConnectionTesterAddress.port = uint16_t(port);
    if (!m_ConnectionTester)
    {
        m_ConnectionTester = std::make_unique<ConnectionTester>(m_ConnectionTesterAddress);
        m_ConnectionTester->SetInterfaces(m_TestInterfaces);
    }
    m_ConnectionTester->SetAddress(m_ConnectionTesterAddress);
    m_ConnectionTesterStatus = -1;
}

void NetworkManager::SetInterfacesForTests(const std::vector<netkit::InterfaceEntry>* interfaces)
{
    m_TestInterfaces = interfaces;
    if (m_ConnectionTester)
        m_ConnectionTester->SetInterfaces(interfaces);
}

int NetworkManager::TestConnection(bool natTest, bool force)
{
    if (m_ConnectionTesterStatus != -1 && !force)
        return m_ConnectionTesterStatus;
    if (!m_ConnectionTester)
    {
        SystemAddress address;
        if (m_ConnectionTesterHost.empty() || !address.SetHost(m_ConnectionTesterHost.c_str()))
        {
            NetworkError("Cannot resolve connection tester address, you must be connected to the internet before performing this or set the address to something accessible to you.");
            return -2;
        }
        address.port = uint16_t(m_ConnectionTesterPort);
        m_ConnectionTesterAddress = address;
        m_ConnectionTester = std::make_unique<ConnectionTester>(address);
        m_ConnectionTester->SetInterfaces(m_TestInterfaces);
    }
    m_ConnectionTesterStatus = m_ConnectionTester->RunTest(natTest, *this);
    return m_ConnectionTesterStatus;
}

void NetworkManager::StartPing(netkit::PingTime* ping)
{
    if (m_PingThread.joinable())
        m_PingThread.join();
    m_PingRunning = true;
    // The worker releases the reference it is handed.
    m_PingThread = std::thread([this, ping] {
        netkit::PingWorker(ping);
        m_PingRunning = false;
    });
}

void NetworkManager::EnqueuePing(netkit::PingTime* ping)
{
    if (!ping)
        return;
    ping->Retain();
    if (m_PingRunning)
        m_PingQueue.push_back(ping);
    else
        StartPing(ping);
}

void NetworkManager::WaitForPingThread()
{
    if (m_PingThread.joinable())
        m_PingThread.join();
    m_PingRunning = false;
}

void NetworkManager::NetworkUpdate()
{
    if (!m_PingQueue.empty() && !m_PingRunning)
    {
        netkit::PingTime* next = m_PingQueue.front();
        m_PingQueue.pop_front();
        StartPing(next);
    }
    Packet* packet = m_MessageQueueRunning ? m_Peer.Receive() : nullptr;
    if (m_PingingNATTargets && WallClockSeconds() - m_PingStartTime > 5)
    {
        m_PingingNATTargets = false;
        m_PingedAddresses.clear();
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        SendMessage("OnFailedToConnect", kInternalDirectConnectFailed);
    }
    while (packet)
    {
        if (packet->length() > 0)
            ProcessPacket(*packet);
        m_Peer.DeallocatePacket(packet);
        if (!m_MessageQueueRunning)
            break;
        packet = m_Peer.Receive();
    }
    if (m_ConnectionTester)
        m_ConnectionTesterStatus = m_ConnectionTester->Update(*this);
    if (!m_ProxyChallenges.empty())
        ExpireProxyChallenges();
    if (m_NatPunchthrough)
    {
        m_NatPunchthrough->Update();
        Packet result;
        while (m_NatPunchthrough && m_NatPunchthrough->PopResult(result))
        {
            m_NatResult = &result;
            ProcessPacket(result);
            m_NatResult = nullptr;
        }
    }
    if (!m_Peer.IsActive() || m_Players.empty() || m_Sendrate <= 0)
        return;
    const double now = double(netkit::Peer::GetTime()) / 1000.0;
    if (m_LastSendTime >= 0 && now - m_LastSendTime <= 1.0 / m_Sendrate)
        return;
    m_LastSendTime = now;
    // A view's send may enable or destroy views through scripts: walk a copy.
    const std::vector<NetworkView*> views = m_SyncViews;
    const SystemAddress own = GetOwnAddress();
    for (NetworkView* view : views)
    {
        if (std::find(m_SyncViews.begin(), m_SyncViews.end(), view) == m_SyncViews.end())
            continue;
        if (!GetSendingEnabled(view->GetGroup()))
            continue;
        if (m_PeerType == kClient)
        {
            if (view->GetOwnerAddress() == own)
                view->SendState(m_ServerAddress, false);
        }
        else if (m_PeerType == kServer)
            view->SendStateToAllButOwner();
    }
}

void NetworkManager::NetworkOnApplicationQuit(bool quitRequested)
{
    if (!quitRequested)
        return;
    Disconnect(100, true);
    m_MinimumAllocatableViewIDs = 100;
    m_MaxConnections = 0;
    m_ConnectionTester.reset();
    m_ConnectionTesterStatus = -1;
    m_ConnectionTesterHost.clear();
    m_ConnectionTesterPort = 10737;
    m_ConnectionTesterAddress = SystemAddress::Unassigned();
    WaitForPingThread();
    SetUseNat(false);
    m_FacilitatorHost.clear();
    m_FacilitatorPort = 50005;
    m_FacilitatorAddress = SystemAddress::Unassigned();
    m_ConnectionTesterAddress = SystemAddress::Unassigned();
    m_ProxyHost.clear();
    m_ProxyPort = 10746;
    m_ProxyAddress = SystemAddress::Unassigned();
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

void NetworkManager::ProcessPacket(Packet& packet)
{
    const uint8_t* d = packet.data.data();
    size_t n = packet.length();
    uint8_t id = d[0];
    if (id == netkit::ID_TIMESTAMP && n > 9)
        id = d[9];
    const SystemAddress& from = packet.systemAddress;
    // The host registration's traffic shares this peer.
    if (MasterServerInterface* master = MasterServerInterface::Get(); master && master->IsMasterServerAddress(from))
    {
        master->ProcessPacket(packet);
        return;
    }
    // Path messages count only from our facilitator: anyone else could aim our punches anywhere.
    if (m_NatPunchthrough && (id != netkit::ID_NAT_OPEN_PATH || IsFacilitator(from)) && m_NatPunchthrough->OnReceive(packet))
        return;
    std::string fromText = from.ToString();
    switch (id)
    {
    case 1: return;
    case netkit::ID_NAT_TARGET_NOT_CONNECTED:
        if (!IsFacilitator(from))
            break;
        NetworkError("NAT target %s not connected to NAT facilitator %s\n", std::to_string(m_NATTargetGUID).c_str(),
            m_FacilitatorAddress.ToString().c_str());
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_NAT_TARGET_CONNECTION_LOST:
        if (!IsFacilitator(from))
            break;
        NetworkError("Connection to target %s lost\n", std::to_string(m_NATTargetGUID).c_str());
        SendMessage("OnFailedToConnect", id);
        return;
    case netkit::ID_NAT_PUNCHTHROUGH_FAILED:
        // Made by the plug-in, never taken from the network, where a peer could steer the join to itself.
        if (&packet != m_NatResult)
            break;
        if (n > 1 && (d[1] & 0x80))
        {
            NetworkError("Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str());
            SendMessage("OnFailedToConnect", id);
        }
        else
            NetworkError("Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str());
        return;
    case netkit::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        if (&packet != m_NatResult)
            break;
        if (n > 1 && d[1] != 0)
        {
            NetworkInfo("Successfully performed NAT punchthrough to %s\n", fromText.c_str());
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
        if (!error.empty())
            NetworkError("%s", error.c_str());
        return;
    }
    case netkit::ID_CONNECTION_REQUEST_ACCEPTED:
    {
        if (IsFacilitator(from))
        {
            NetworkInfo("Connected to facilitator at %s\n", fromText.c_str());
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
                out.Write(uint8_t(ID_PROXY_SERVER_INIT));
                out.Write(int32_t(1));
                NetworkInfo("Sending init req. to proxy server at %s", fromText.c_str());
                if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false))
                    NetworkError("Failed to send server init to proxy server.");
                return;
            }
            out.Write(uint8_t(ID_PROXY_CLIENT_INIT));
            out.Write(int32_t(1));
            WriteEngineAddress(out, m_ServerAddress);
            // The password bit stays clear: a password-protected server checks its proof itself (137/138).
            out.WriteBit(false);
            out.WriteBit(false); // NAT punch-through
            out.Write(int32_t(1));
            NetworkInfo("Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
            if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false))
                NetworkError("Failed to send client init to server.");
            return;
        }
        BitStream out;
        out.Write(uint8_t(ID_REQUEST_CLIENT_INIT));
        out.Write(int32_t(1));
        m_ServerAddress = from;
        if (!m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, from, false))
            NetworkError("Failed to send client init to server.");
        NetworkInfo("Connected to %s\n", fromText.c_str());
        return;
    }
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
        NetworkError("A packet has been tampered with in transit.");
        return;
    case netkit::ID_NEW_INCOMING_CONNECTION:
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
        NetworkInfo("New connection established (%s)", fromText.c_str());
        return;
    case netkit::ID_DISCONNECTION_NOTIFICATION:
    case netkit::ID_CONNECTION_LOST:
        if (m_ConnectionTester && from == m_ConnectionTesterAddress)
            return;
        if (!m_OldFacilitatorAddress.IsUnassigned() && from == m_OldFacilitatorAddress && m_PeerType == kServer)
            return;
        if (IsFacilitator(from))
        {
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
            if (m_PeerType != kServer)
                ServerDisconnected(id);
            return;
        }
        if (m_PeerType == kServer)
        {
            NetworkInfo("A client has disconnected from this server. Player ID %d, IP %s", GetPlayerID(from), fromText.c_str());
            ClientDisconnected(from);
        }
        else
        {
            LogMessage("The server has disconnected from the client. Most likely the server has shut down.", 0, __FILE__, __LINE__, kLog);
            ServerDisconnected(id);
        }
        return;
    case netkit::ID_PONG:
    {
        if (!m_PingingNATTargets)
            return;
        // Only an address we pinged may steer the connection.
        bool pinged = false;
        for (const SystemAddress& a : m_PingedAddresses)
            pinged |= a == from;
        if (!pinged)
            return;
        LogMessage(Format("Received pong from %s", fromText.c_str()), 0, __FILE__, __LINE__, kLog);
        m_PingingNATTargets = false;
        m_PingedAddresses.clear();
        int result;
        ConnectStep(from, m_PingRemotePort, m_ServerPassword, result);
        return;
    }
    case ID_STATE_UPDATE:
    case ID_STATE_INITIAL:
    {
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
        if (m_PeerType != kServer || !m_UseProxy || from != m_ProxyAddress)
            break;
        BitStream in(d, n);
        uint8_t skip;
        int32_t version = 0;
        uint16_t port = 0;
        in.Read(skip);
        if (!in.Read(version) || !in.Read(port))
            port = 0;
        NetworkLog("Proxy version %d", version);
        if (port != 0)
        {
            m_RelayPort = port;
            NetworkLog("Successfully initialized relay service from proxy server. Using port %u.", unsigned(port));
            SendMessage("OnServerInitialized", -2);
        }
        else
        {
            NetworkLog("Failed to initialize relay service from proxy server. No available ports reported.");
            SendMessage("OnServerInitialized", -1);
        }
        return;
    }
    case ID_PROXY_PASSWORD_CHALLENGE:
        if (m_UseProxy && from == m_ProxyAddress && m_PeerType != kServer)
        {
            ProxyPasswordChallenge(packet);
            return;
        }
        break;
    case ID_PROXY_PASSWORD_REFUSED:
        if (m_UseProxy && from == m_ProxyAddress && m_PeerType != kServer)
        {
            NetworkError("The remote system is using a password and has refused our connection because we did not set the correct password.");
            m_Peer.CloseConnection(from, true);
            SendMessage("OnFailedToConnect", netkit::ID_INVALID_PASSWORD);
            return;
        }
        break;
    default:
        break;
    }
    NetworkError("Unhandled message %d from %s", id, fromText.c_str());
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
    address = SystemAddress();
    address.binaryAddress = htonl(~inverted);
    address.port = port;
    return true;
}

namespace
{
void ProxyPasswordMAC(const std::string& password, const uint8_t* nonce, uint8_t* out)
{
    unsigned len = 32;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), nonce, 16, out, &len);
}
} // namespace

bool NetworkManager::SendThroughProxy(const BitStream& message, const SystemAddress& client)
{
    BitStream out;
    out.Write(uint8_t(ID_PROXY_SERVER_MESSAGE));
    WriteEngineAddress(out, client);
    out.WriteBytes(message.GetData(), message.GetNumberOfBytesUsed());
    return m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false);
}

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
    if (n < 8 || !ReadEngineAddress(in, client))
    {
        NetworkError("Unhandled relayed message %d from %s", -1, packet.systemAddress.ToString().c_str());
        return;
    }
    const uint8_t* inner = d + 7;
    const size_t innerLength = n - 7;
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
        if (RAND_bytes(challenge.nonce, sizeof(challenge.nonce)) != 1)
        {
            NetworkError("Failed to create a password challenge for proxied client %s", clientText.c_str());
            return;
        }
        m_ProxyChallenges.erase(std::remove_if(m_ProxyChallenges.begin(), m_ProxyChallenges.end(),
                                    [&](const ProxyChallenge& c) { return c.client == client; }),
            m_ProxyChallenges.end());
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
        ProxyChallenge challenge = *it;
        m_ProxyChallenges.erase(it);
        uint8_t expected[32];
        ProxyPasswordMAC(GetIncomingPassword(), challenge.nonce, expected);
        if (innerLength == 33 && CRYPTO_memcmp(expected, inner + 1, 32) == 0)
        {
            AcceptClient(client, std::string(), challenge.version, &packet.systemAddress);
            return;
        }
        NetworkInfo("Proxied client %s gave a wrong password", clientText.c_str());
        BitStream out;
        out.Write(uint8_t(ID_PROXY_PASSWORD_REFUSED));
        SendThroughProxy(out, client);
        return;
    }
    default: break;
    }
    NetworkError("Unhandled relayed message %d from %s", innerID, clientText.c_str());
}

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
    BitStream in(packet.data.data(), packet.length());
    uint8_t id;
    int32_t version = 0;
    in.Read(id);
    in.Read(version);
    AcceptClient(packet.systemAddress, packet.guid.ToString(), version, nullptr);
}

void NetworkManager::AcceptClient(const SystemAddress& address, const std::string& guid, int version, const SystemAddress* via)
{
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

    int batchSize = m_NetworkViewIDAllocator.GetBatchSize();
    int batchCount = m_MinimumAllocatableViewIDs < 1 ? 1 : (m_MinimumAllocatableViewIDs - 1) / batchSize + 1;
    BitStream out;
    if (via)
    {
        out.Write(uint8_t(ID_PROXY_SERVER_MESSAGE));
        WriteEngineAddress(out, address);
    }
    out.Write(uint8_t(ID_CLIENT_INIT));
    out.Write(int32_t(1));
    out.Write(int32_t(m_PlayerID));
    out.Write(int32_t(playerID));
    out.Write(int32_t(batchSize));
    out.Write(int32_t(batchCount));
    for (int i = 0; i < batchCount; ++i)
        out.Write(int32_t(m_NetworkViewIDAllocator.AllocateBatch(playerID)));
    NetworkLog("Allocated %d batches of size %d for player %d", batchCount, batchSize, playerID);
    if (m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, via ? *via : address, false))
        NetworkInfo("Sent initalization to player %d", playerID);
    else
        NetworkError("Failed to send initialization message to new client");
    SendRPCBuffer(m_Players.back());
    SendMessage("OnPlayerConnected", playerID);
}

void NetworkManager::MsgClientInit(Packet& packet)
{
    BitStream in(packet.data.data(), packet.length());
    uint8_t id;
    int32_t one, serverID, ownID, batchSize, batchCount;
    in.Read(id);
    bool ok = in.Read(one) && in.Read(serverID) && in.Read(ownID) && in.Read(batchSize) && in.Read(batchCount);
    // The client divides by the batch size, and the batches must all be in the message.
    if (!ok || batchSize < 1 || batchCount < 0 || size_t(batchCount) > in.GetNumberOfUnreadBits() / 32)
    {
        NetworkError("Received an invalid client initialization from %s", packet.systemAddress.ToString().c_str());
        m_Peer.CloseConnection(packet.systemAddress, true);
        return;
    }
    m_PlayerID = ownID;
    m_NetworkViewIDAllocator.Initialize(batchSize, m_MinimumAllocatableViewIDs, serverID, ownID);
    for (int i = 0; i < batchCount; ++i)
    {
        int32_t batch;
        in.Read(batch);
        m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(static_cast<uint32_t>(batch));
    }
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
    SendMessage("OnConnectedToServer");
    NetworkInfo("Set player ID to %d\n", ownID);
}

void NetworkManager::ClientDisconnected(const SystemAddress& address)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address != address)
            continue;
        m_Players[i].isDisconnecting = true;
        int playerID = m_Players[i].playerID;
        SendMessage("OnPlayerDisconnected", playerID);
        // The message may have changed the list: find the record again.
        for (size_t k = 0; k < m_Players.size(); ++k)
            if (m_Players[k].playerID == playerID)
            {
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

void NetworkManager::ServerDisconnected(int reason)
{
    SendMessage("OnDisconnectedFromServer", reason);
    m_PeerType = kDisconnected;
    m_Players.clear();
}

int NetworkManager::GetPlayerID(const SystemAddress& address) const
{
    for (const PlayerRecord& p : m_Players)
        if (p.address == address)
            return p.playerID;
    return -1;
}

SystemAddress NetworkManager::GetPlayerAddress(int playerID) const
{
    for (const PlayerRecord& p : m_Players)
        if (p.playerID == playerID)
            return p.address;
    return SystemAddress::Unassigned();
}

PlayerRecord* NetworkManager::GetPlayerRecord(int playerID)
{
    for (PlayerRecord& p : m_Players)
        if (p.playerID == playerID)
            return &p;
    return nullptr;
}

std::vector<int> NetworkManager::GetConnections() const
{
    std::vector<int> ids;
    for (const PlayerRecord& p : m_Players)
        ids.push_back(p.playerID);
    return ids;
}

std::string NetworkManager::GetPlayerIPText(int playerID) const
{
    // Player -2 is the relay clients reach this server through.
    if (playerID == -2 && m_PeerType == kServer && m_UseProxy)
        return m_ProxyAddress.IsUnassigned() ? std::string() : m_ProxyAddress.ToString(false);
    if (playerID == m_PlayerID && m_PlayerID != -1)
        return netkit::GetLocalIP(m_LocalIPProbe.c_str());
    SystemAddress a = GetPlayerAddress(playerID);
    return a.IsUnassigned() ? std::string() : a.ToString(false);
}

int NetworkManager::GetPlayerPortNumber(int playerID) const
{
    if (playerID == -2 && m_PeerType == kServer && m_UseProxy)
        return m_RelayPort;
    if (playerID == m_PlayerID && m_PlayerID != -1)
        return m_Peer.GetPort();
    SystemAddress a = GetPlayerAddress(playerID);
    return a.IsUnassigned() ? 0 : a.port;
}

std::string NetworkManager::GetPlayerGUIDText(int playerID) const
{
    if (playerID == -2 && m_PeerType == kServer && m_UseProxy)
        return m_Peer.GetGuidFromSystemAddress(m_ProxyAddress).ToString();
    if (playerID == m_PlayerID && m_PlayerID != -1)
        return m_Peer.GetMyGUID().ToString();
    for (const PlayerRecord& p : m_Players)
        if (p.playerID == playerID)
            return p.guid.empty() ? m_Peer.GetGuidFromSystemAddress(p.address).ToString() : p.guid;
    return "0";
}

std::string NetworkManager::GetLocalIPText() const { return netkit::GetLocalIP(m_LocalIPProbe.c_str()); }

std::string NetworkManager::GetExternalIPText() const
{
    const SystemAddress a = GetOwnAddress();
    return a.IsUnassigned() ? std::string() : a.ToString(false);
}

int NetworkManager::GetExternalPort() const
{
    const SystemAddress a = GetOwnAddress();
    return a.IsUnassigned() ? 0 : a.port;
}

int NetworkManager::GetLastPing(int playerID) const { return m_Peer.GetLastPing(GetPlayerAddress(playerID)); }
int NetworkManager::GetAveragePing(int playerID) const { return m_Peer.GetAveragePing(GetPlayerAddress(playerID)); }
bool NetworkManager::HavePublicAddress() const { return netkit::HavePublicAddress(m_TestInterfaces); }

void NetworkManager::SetReceivingEnabled(int playerID, int group, bool enabled)
{
    PlayerRecord* p = GetPlayerRecord(playerID);
    if (!p)
    {
        NetworkError("SetReceivingEnabled failed because the player is not connected.");
        return;
    }
    unsigned g = static_cast<unsigned>(group) & 0xFFu;
    if (g >= 32)
        return;
    if (enabled)
        p->maskReceivingGroups |= 1u << g;
    else
        p->maskReceivingGroups &= ~(1u << g);
}

void NetworkManager::SetSendingEnabled(int playerID, int group, bool enabled)
{
    PlayerRecord* p = GetPlayerRecord(playerID);
    if (!p)
    {
        NetworkError("SetSendingEnabled failed because the player is not connected.");
        return;
    }
    unsigned g = static_cast<unsigned>(group) & 0xFFu;
    if (enabled)
        NetworkInfo("Enabling sending group %d for player %d", group, playerID);
    else
        NetworkInfo("Disabling sending group %d for player %d", group, playerID);
    if (g >= 32)
        return;
    if (enabled)
        p->maskSendingGroups |= 1u << g;
    else
        p->maskSendingGroups &= ~(1u << g);
}

void NetworkManager::SetSendingEnabled(int group, bool enabled)
{
    unsigned g = static_cast<unsigned>(group) & 0xFFu;
    if (g >= 32)
        return;
    if (enabled)
        m_SendingEnabled |= 1u << g;
    else
        m_SendingEnabled &= ~(1u << g);
}

bool NetworkManager::GetSendingEnabled(int group) const { return GroupBit(m_SendingEnabled, group); }

bool NetworkManager::MayReceiveGroup(const SystemAddress& address, int group) const
{
    for (const PlayerRecord& p : m_Players)
        if (p.address == address)
            return GroupBit(p.maskReceivingGroups, group);
    return false;
}

bool NetworkManager::MaySendGroup(const SystemAddress& address, int group) const
{
    for (const PlayerRecord& p : m_Players)
        if (p.address == address)
            return GroupBit(p.maskSendingGroups, group);
    NetworkInfo("NetworkPlayer instance not found for address %s, probably not connected", address.ToString().c_str());
    return false;
}

// ---- RPCs ----

void NetworkManager::RegisterRPC(const std::string& name, netkit::RPCFunction function) { m_Peer.RegisterRPC(name, function); }

void NetworkManager::RegisterRPCName(const std::string& name) { RegisterRPC(name, ReceiveRPC); }

void NetworkManager::RegisterScriptRPCName(const char* name)
{
    if (!name || !*name)
        return;
    ScriptRPCNames().insert(name);
    if (NetworkManager* m = Get())
        m->RegisterRPCName(name);
}

void NetworkManager::PerformRPC(const std::string& name, int mode, BitStream& parameters, NetworkViewID viewID, uint32_t group)
{
    uint64_t now = netkit::Peer::GetTime();
    if (m_PeerType == kServer)
    {
        BroadcastRPC(name, &parameters, netkit::HIGH_PRIORITY, SystemAddress::Unassigned(), &now, group);
        NetworkInfo("Sent RPC call '%s' to all connected clients\n", name.c_str());
        if (mode & 4)
            AddRPC(name, m_PlayerID, viewID, group, parameters);
    }
    else if (m_PeerType == kClient && m_UseProxy)
    {
        if (!MaySendGroup(m_ServerAddress, static_cast<int>(group)))
            return;
        NetworkLog("Performing proxied RPC '%s' to server %s", name.c_str(), m_ServerAddress.ToString().c_str());
        if (!m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, &now,
                ID_PROXY_CLIENT_MESSAGE, m_ServerAddress))
            NetworkError("Couldn't send proxied RPC function '%s' to proxy server\n", name.c_str());
    }
    else if (m_PeerType == kClient)
    {
        if (!m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false, &now))
            NetworkError("Couldn't send RPC function '%s' to server\n", name.c_str());
    }
}

void NetworkManager::PerformRPCSpecificTarget(const std::string& name, PlayerRecord* target, BitStream& parameters, uint32_t group)
{
    if (!target || !MaySendGroup(target->address, static_cast<int>(group)))
        return;
    uint64_t now = netkit::Peer::GetTime();
    bool sent;
    if (m_PeerType == kServer && target->relayed)
    {
        NetworkLog("Server sending specific target RPC '%s' to %s", name.c_str(), target->address.ToString().c_str());
        sent = m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, &now,
            ID_PROXY_SERVER_MESSAGE, target->address);
    }
    else if (m_PeerType == kClient && m_UseProxy)
    {
        NetworkLog("Client sending specific target RPC '%s' to %s", name.c_str(), target->address.ToString().c_str());
        sent = m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, &now,
            ID_PROXY_CLIENT_MESSAGE, target->address);
    }
    else
        sent = m_Peer.RPC(name, &parameters, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, target->address, false, &now);
    if (!sent)
        NetworkError("Couldn't send RPC function '%s'\n", name.c_str());
}

bool NetworkManager::SendRPCToPlayer(const std::string& name, const BitStream* parameters, netkit::PacketPriority priority,
    const SystemAddress& address, bool relayed, const uint64_t* timestamp)
{
    if (relayed)
        return m_Peer.RPC(name, parameters, priority, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress, false, timestamp,
            ID_PROXY_SERVER_MESSAGE, address);
    return m_Peer.RPC(name, parameters, priority, netkit::RELIABLE_ORDERED, 0, address, false, timestamp);
}

void NetworkManager::BroadcastRPC(const std::string& name, const BitStream* parameters, netkit::PacketPriority priority,
    const SystemAddress& except, const uint64_t* timestamp, uint32_t group)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        const PlayerRecord& p = m_Players[i];
        if (p.address == except || !GroupBit(p.maskSendingGroups, static_cast<int>(group)) || p.isDisconnecting)
            continue;
        SystemAddress target = p.address;
        const bool relayed = p.relayed;
        if (!SendRPCToPlayer(name, parameters, priority, target, relayed, timestamp))
            NetworkError(relayed ? "Couldn't send RPC function '%s' through proxy\n" : "Couldn't send RPC function '%s'\n", name.c_str());
    }
}

void NetworkManager::RelayRPC(const std::string& name, int mode, NetworkViewID viewID, uint32_t group, uint64_t timestamp,
    const SystemAddress& sender, BitStream* parameters)
{
    NetworkLog("Relay RPC - name: %s - mode %d - sender %s", name.c_str(), mode & 3, sender.ToString().c_str());
    if (m_PeerType != kServer)
        return;
    int m = mode & 7;
    if (m == 1 || m == 2 || m == 5 || m == 6)
        BroadcastRPC(name, parameters, netkit::HIGH_PRIORITY, sender, &timestamp, group);
    if (mode & 4)
        AddRPC(name, GetPlayerID(sender), viewID, group, *parameters);
}

void NetworkManager::PerformRPCRelaySpecificTarget(const std::string& name, BitStream* parameters, int playerID)
{
    PlayerRecord* target = GetPlayerRecord(playerID);
    if (!target)
    {
        NetworkError("Couldn't relay RPC call '%s' because the player %d is not connected", name.c_str(), playerID);
        return;
    }
    uint64_t now = netkit::Peer::GetTime();
    if (target->relayed)
        NetworkLog("Server sending proxied relay specific target RPC '%s' to %s", name.c_str(), target->address.ToString().c_str());
    if (!SendRPCToPlayer(name, parameters, netkit::HIGH_PRIORITY, target->address, target->relayed, &now))
        NetworkError("Couldn't relay RPC call '%s'", name.c_str());
}

void NetworkManager::AddRPC(const std::string& name, int playerID, NetworkViewID viewID, uint32_t group, BitStream& parameters)
{
    m_RPCBuffer.emplace_back();
    BufferedRPC& rpc = m_RPCBuffer.back();
    rpc.name = name;
    rpc.viewID = viewID;
    rpc.playerID = playerID;
    rpc.group = static_cast<int>(group);
    rpc.stream = BitStream(parameters.GetData(), parameters.GetNumberOfBytesUsed(), parameters.GetNumberOfBitsUsed());
    NetworkInfo("Added RPC '%s' to buffer.", name.c_str());
}

void NetworkManager::SendRPCBuffer(PlayerRecord& player)
{
    uint64_t now = netkit::Peer::GetTime();
    for (BufferedRPC& rpc : m_RPCBuffer)
        if (!SendRPCToPlayer(rpc.name, &rpc.stream, netkit::HIGH_PRIORITY, player.address, player.relayed, &now))
            NetworkError(player.relayed ? "Couldn't send buffered RPCs to proxied client" : "Couldn't send buffered RPCs to client");
}

void NetworkManager::RemoveRPCs(int playerID, NetworkViewID viewID, uint32_t groupMask)
{
    if (m_PeerType == kClient)
    {
        m_BitStream.Reset();
        if (m_UseProxy)
        {
            m_BitStream.Write(uint8_t(ID_PROXY_CLIENT_MESSAGE));
            WriteEngineAddress(m_BitStream, m_ServerAddress);
        }
        m_BitStream.Write(uint8_t(ID_REMOVE_RPCS));
        m_BitStream.Write(int32_t(playerID));
        viewID.Write(m_BitStream);
        m_BitStream.Write(groupMask);
        if (m_Peer.Send(m_BitStream, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress, false))
            NetworkInfo("Sent remove RPCs player command to server");
        else
            NetworkError("Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        bool match = GroupBit(groupMask, it->group) && (viewID.IsUnassigned() || it->viewID == viewID) &&
                     (playerID == -1 || it->playerID == playerID);
        if (!match)
        {
            ++it;
            continue;
        }
        NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
            it->viewID.ToString().c_str(), it->playerID, it->group);
        it = m_RPCBuffer.erase(it);
        ++removed;
    }
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::MsgRemoveRPCs(Packet& packet)
{
    if (m_PeerType != kServer)
        return;
    BitStream in(packet.data.data(), packet.length());
    uint8_t id;
    int32_t playerID, mask;
    NetworkViewID viewID;
    in.Read(id);
    if (!in.Read(playerID) || !viewID.Read(in) || !in.Read(mask))
    {
        NetworkError("Received an invalid remove RPCs command from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    // A client may only remove what it buffered, or what was sent for a view it owns.
    int sender = GetPlayerID(packet.systemAddress);
    if (sender == -1)
        return;
    int removed = 0;
    for (auto it = m_RPCBuffer.begin(); it != m_RPCBuffer.end();)
    {
        bool match = GroupBit(uint32_t(mask), it->group) && (viewID.IsUnassigned() || it->viewID == viewID) &&
                     (playerID == -1 || it->playerID == playerID);
        bool allowed = it->playerID == sender || GetOwnerOfViewID(it->viewID) == sender;
        if (!match || !allowed)
        {
            ++it;
            continue;
        }
        NetworkInfo("RPC %s with %s, player ID %d and group %d, removed from RPC buffer.", it->name.c_str(),
            it->viewID.ToString().c_str(), it->playerID, it->group);
        it = m_RPCBuffer.erase(it);
        ++removed;
    }
    NetworkInfo("%d RPC function were removed with RemoveRPC", removed);
}

void NetworkManager::ReceiveRPC(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m)
        return;
    BitStream in(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    NetworkViewID viewID;
    uint8_t mode = 0;
    if (!viewID.Read(in) || !in.ReadBits(&mode, 3))
    {
        m->NetworkError("Failed to invoke arriving RPC method because the parameters didn't match the function declaration. '%s' of '%s'.", p->functionName, viewID.ToString().c_str());
        return;
    }
    m->NetworkLog("Received RPC '%s'- mode %d - sender %s", p->functionName, mode & 3, p->sender.ToString().c_str());
    if ((mode & 3) == 3)
    {
        bool relay = false;
        if (!in.ReadBit(relay))
            return;
        if (relay)
        {
            int32_t target;
            if (!in.Read(target))
                return;
            m->NetworkLog("Relay RPC to specifc target - player ID %d", target);
            BitStream out;
            viewID.Write(out);
            out.WriteBits(&mode, 3);
            out.Write0();
            out.WriteUnreadFrom(in);
            m->PerformRPCRelaySpecificTarget(p->functionName, &out, target);
            return;
        }
    }
    // Tests route received calls to a hook of theirs instead of to views (group 0).
    if (m->m_InvokeHook)
    {
        if (!m->MayReceiveGroup(p->sender, 0))
        {
            m->NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", p->functionName);
            return;
        }
        BitStream whole(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
        m->RelayRPC(p->functionName, mode, viewID, 0, p->remoteTimestamp, p->sender, &whole);
        ReceivedRPC call;
        call.name = p->functionName;
        call.viewID = viewID;
        call.mode = mode;
        call.sender = p->sender;
        call.timestamp = double(p->remoteTimestamp) / 1000.0;
        call.arguments = &in;
        m->m_InvokeHook(call);
        return;
    }
    NetworkView* view = m->ViewIDToNetworkView(viewID);
    if (!view)
    {
        m->NetworkError("Could't invoke RPC function '%s' because the networkView '%s' doesn't exist", p->functionName, viewID.ToString().c_str());
        return;
    }
    const int group = view->GetGroup();
    if (!m->MayReceiveGroup(p->sender, group))
    {
        m->NetworkInfo("RPC %s is ignored since the group of the network view is disabled.", p->functionName);
        return;
    }
    // The relay copies the whole payload (view ID and mode included): the next receiver reads it again.
    BitStream whole(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    m->RelayRPC(p->functionName, mode, viewID, uint32_t(group), p->remoteTimestamp, p->sender, &whole);
    // The relay may have run scripts' messages; the view must still be there.
    view = m->ViewIDToNetworkView(viewID);
    if (view && view->GetGameObject())
        InvokeRPC(*view->GetGameObject(), p->functionName, in, p->sender, viewID, double(p->remoteTimestamp) / 1000.0, *view);
}

// ---- network views ----

void NetworkManager::AddNetworkView(NetworkView* view)
{
    if (std::find(m_AllNetworkViews.begin(), m_AllNetworkViews.end(), view) == m_AllNetworkViews.end())
        m_AllNetworkViews.push_back(view);
}

void NetworkManager::RemoveNetworkView(NetworkView* view)
{
    m_AllNetworkViews.erase(std::remove(m_AllNetworkViews.begin(), m_AllNetworkViews.end(), view), m_AllNetworkViews.end());
}

void NetworkManager::AddUpdateView(NetworkView* view, bool synchronized)
{
    RemoveUpdateView(view);
    (synchronized ? m_SyncViews : m_NonSyncViews).push_back(view);
}

void NetworkManager::RemoveUpdateView(NetworkView* view)
{
    m_SyncViews.erase(std::remove(m_SyncViews.begin(), m_SyncViews.end(), view), m_SyncViews.end());
    m_NonSyncViews.erase(std::remove(m_NonSyncViews.begin(), m_NonSyncViews.end(), view), m_NonSyncViews.end());
}

NetworkView* NetworkManager::ViewIDToNetworkView(NetworkViewID id) const
{
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    LogLine(Format("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str()), true);
    return nullptr;
}

NetworkViewID NetworkManager::GetUnusedSceneViewID() const
{
    uint32_t highest = 0;
    for (NetworkView* view : m_AllNetworkViews)
        if (view->GetViewID().IsSceneID())
            highest = std::max(highest, view->GetViewID().m_ID);
    return NetworkViewID::Scene(highest + 1, 0);
}

NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView* view, NetworkViewID id)
{
    bool valid = id.IsSceneID() && id.m_ID != 0;
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* other : *list)
            if (valid && other != view && other->GetViewID() == id)
                valid = false;
    if (valid)
        return id;
    LogLine(Format("Fixing invalid scene view ID %s", id.ToString().c_str()), false);
    return GetUnusedSceneViewID();
}

void NetworkManager::MsgStateUpdate(BitStream& in, const SystemAddress& sender)
{
    uint8_t id = 0;
    double timestamp = -1.0;
    in.Read(id);
    if (id == netkit::ID_TIMESTAMP)
    {
        uint64_t time = 0;
        if (!in.Read(time) || !in.Read(id))
            return;
        timestamp = double(time) / 1000.0;
    }
    NetworkViewID viewID;
    if (!viewID.Read(in))
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    NetworkView* view = ViewIDToNetworkView(viewID);
    if (!view)
    {
        NetworkError("Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    const int senderID = GetPlayerID(sender);
    if (senderID == -1 || !MayReceiveGroup(sender, view->GetGroup()))
    {
        NetworkInfo("Received state update for view '%s' and ignored it because the channel %d is disabled.\n", viewID.ToString().c_str(),
            view->GetGroup());
        return;
    }
    if (m_PeerType == kClient)
    {
        if (!IsNoOwner(view->GetOwnerAddress()) && view->GetOwnerAddress() == GetOwnAddress())
        {
            NetworkError("State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        const SystemAddress& expected = m_UseProxy ? m_ProxyAddress : m_ServerAddress;
        if (sender != expected)
        {
            NetworkError("State update was received from someone else than the server. Packet was ignored. Sender was %s", sender.ToString().c_str());
            return;
        }
    }
    else if (m_PeerType == kServer && GetOwnerOfViewID(viewID) != senderID)
    {
        // Only the owner moves its objects.
        NetworkError("State update for view ID %s from player %d, who does not own it. Packet was ignored.", viewID.ToString().c_str(), senderID);
        return;
    }
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = senderID;
    info.viewID = viewID;
    view->ReceiveState(in, info, id);
}

// ---- view IDs ----

NetworkViewID NetworkManager::AllocateViewID()
{
    int n = m_NetworkViewIDAllocator.ShouldRequestMoreBatches();
    if (m_PeerType == kClient && n > 0)
    {
        m_NetworkViewIDAllocator.AddPendingRequests(n);
        for (int i = 0; i < n; ++i)
            if (!(m_UseProxy ? m_Peer.RPC(kRPCRequestViewIDBatch, nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ProxyAddress,
                                   false, nullptr, ID_PROXY_CLIENT_MESSAGE, m_ServerAddress)
                             : m_Peer.RPC(kRPCRequestViewIDBatch, nullptr, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_ServerAddress,
                                   false, nullptr)))
                NetworkError("Failed to request view id batch");
    }
    else if (m_PeerType == kServer && n > 0)
    {
        for (int i = 0; i < n; ++i)
            m_NetworkViewIDAllocator.AddBatch(m_NetworkViewIDAllocator.AllocateBatch(m_PlayerID));
    }
    NetworkViewID id = m_NetworkViewIDAllocator.AllocateViewID();
    if (id.IsUnassigned())
    {
        NetworkError("Failed to allocate view id because no NetworkView's were available to allocate from. You should increase the minimum client NetworkViewID count.");
        return id;
    }
    NetworkInfo("Allocating view ID %s.\n", id.ToString().c_str());
    return id;
}

bool NetworkManager::WasViewIdAllocatedByMe(NetworkViewID id) const { return m_NetworkViewIDAllocator.FindOwner(id) == m_PlayerID; }

int NetworkManager::GetOwnerOfViewID(NetworkViewID id) const { return m_NetworkViewIDAllocator.FindOwner(id); }

void NetworkManager::SetMinimumAllocatableViewIDs(int count)
{
    m_MinimumAllocatableViewIDs = count;
    m_NetworkViewIDAllocator.SetMinimumAvailable(count);
}

void NetworkManager::RPCRequestViewIDBatch(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m || m->m_PeerType != kServer)
        return;
    int player = m->GetPlayerID(p->sender);
    if (player == -1)
    {
        m->NetworkError("Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    uint32_t batch = m->m_NetworkViewIDAllocator.AllocateBatch(player);
    BitStream out;
    out.Write(int32_t(batch));
    const PlayerRecord* record = m->GetPlayerRecord(player);
    if (m->SendRPCToPlayer(kRPCReceiveViewIDBatch, &out, netkit::HIGH_PRIORITY, p->sender, record && record->relayed, nullptr))
        m->NetworkLog("Sent batch %d of size %d to %d\n", int(batch), m->m_NetworkViewIDAllocator.GetBatchSize(), player);
    else
        m->NetworkError("Failed to send RPC batch to client!");
}

void NetworkManager::RPCReceiveViewIDBatch(netkit::RPCParameters* p)
{
    NetworkManager* m = Get();
    if (!m)
        return;
    BitStream in(p->input, (p->numberOfBitsOfData + 7) / 8, p->numberOfBitsOfData);
    int32_t batch;
    if (!in.Read(batch) || p->sender != m->m_ServerAddress || batch < 0)
    {
        m->NetworkError("Failed receiving RPC batch index");
        return;
    }
    m->m_NetworkViewIDAllocator.FeedAvailableBatchOnClient(static_cast<uint32_t>(batch));
    m->m_NetworkViewIDAllocator.ReceivedPendingRequest();
}
