// The network manager's frame: construction, its serialized settings, the log levels, the update
// that drains the transport and runs the state send pass, pings, the connection tester, and the
// players' and groups' queries. The other concerns live beside it: connection and roles
// (NetworkConnection.cpp), message dispatch (NetworkDispatch.cpp), RPC routing and the buffer
// (NetworkRPCBuffer.cpp), state messages (NetworkStateSync.cpp) and view-ID batches
// (NetworkViewIDBatches.cpp).
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkManagerInternal.h"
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

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <thread>

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;
using namespace networkinternal;

namespace
{
// Live managers in construction order; outside the manager table the newest one serves.
std::vector<NetworkManager*> gLiveManagers;

// Looks the name up by its text, since callers pass plain strings. A name missing from the table
// gives null, and both SendMessage overloads then broadcast nothing, so a new script message needs
// an entry here as well as its identifier.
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

// A sink replaces the broadcast entirely: once one is set, the game objects get nothing from here.
// The 0 passed along is only a filler, which the false flag tells the sink to ignore.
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

// The manager slot wins over the list of live managers. The result is null when the slot is empty
// and no manager lives, so callers must be ready for that.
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
    // The level is tested before the text is built, so a silenced call costs only its arguments. A
    // negative level silences the errors too.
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

void NetworkManager::PeerError(const SystemAddress& from, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RepeatedLine(true, from, format, args);
    va_end(args);
}

void NetworkManager::PeerNotice(const SystemAddress& from, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    RepeatedLine(false, from, format, args);
    va_end(args);
}

// The kind of a line is its format pointer, compared by address and not by text, together with the
// sender. Formats must therefore be literals that outlive the entry, and lines that differ only in
// their arguments count as one kind. Each path expands args at most once, as a va_list cannot be
// read a second time.
void NetworkManager::RepeatedLine(bool error, const SystemAddress& from, const char* format, va_list args)
{
    if (m_DebugLevel < 0)
        return;
    const uint64_t now = netkit::Peer::GetTime();
    for (RepeatedError& e : m_RepeatedErrors)
        if (e.format == format && e.from == from)
        {
            // With the window of 10000 ms, a line logged at 1000 hides those at 5000 and 10999,
            // which are only counted. One at 11000 is logged again and opens a new window.
            if (now - e.windowStart < kRepeatedErrorWindowMs)
            {
                ++e.suppressed;
                return;
            }
            // The count must be told before the entry is refilled, because the summary quotes the
            // text that opened the old window.
            TellSuppressed(e);
            e.text = VFormat(format, args);
            e.windowStart = now;
            e.suppressed = 0;
            LogLine(e.text, error);
            return;
        }
    RepeatedError e{from, format, now, 0, VFormat(format, args), error};
    LogLine(e.text, error);
    // Only connected peers get here, so the kinds are few; the oldest make room all the same.
    if (m_RepeatedErrors.size() >= 256)
    {
        // Entries whose window has ended go first, with their counts told. Only when all 256
        // windows are still open is the front entry dropped, so the list never holds more than
        // 256.
        FlushRepeatedErrors(false);
        if (m_RepeatedErrors.size() >= 256)
            m_RepeatedErrors.erase(m_RepeatedErrors.begin());
    }
    m_RepeatedErrors.push_back(std::move(e));
}

void NetworkManager::TellSuppressed(const RepeatedError& e) const
{
    if (e.suppressed > 0 && m_DebugLevel >= 0)
        LogLine(Format("%d more %s of the kind \"%s\" from %s", e.suppressed, e.error ? "errors" : "messages", e.text.c_str(),
                    e.from.ToString().c_str()),
            e.error);
}

// Run by the update, so that a count is told even when the peer sends nothing more of that kind.
// The destructor passes true to end the windows still open.
void NetworkManager::FlushRepeatedErrors(bool all)
{
    const uint64_t now = netkit::Peer::GetTime();
    for (size_t i = 0; i < m_RepeatedErrors.size();)
    {
        const RepeatedError& e = m_RepeatedErrors[i];
        if (!all && now - e.windowStart < kRepeatedErrorWindowMs)
        {
            ++i;
            continue;
        }
        // Told while e still refers to the entry. The erase then moves the next entry to index i,
        // which is why i stays put on this path.
        TellSuppressed(e);
        m_RepeatedErrors.erase(m_RepeatedErrors.begin() + i);
    }
}

NetworkManager::NetworkManager(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // The handlers registered below are static functions that reach a manager through Get. This
    // entry lets Get find the manager while the manager slot is empty.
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
    // This has to come before anything is torn down: the worker uses this manager through its
    // captured pointer, and destroying a std::thread that is still joinable ends the process.
    WaitForPingThread();
    // These pings were never started, so the one reference EnqueuePing took for each is still held
    // and is dropped here.
    for (netkit::PingTime* ping : m_PingQueue)
        ping->Release();
    m_PingQueue.clear();
    m_Peer.Shutdown(0);
    FlushRepeatedErrors(true);
    gLiveManagers.erase(std::remove(gLiveManagers.begin(), gLiveManagers.end(), this), gLiveManagers.end());
}

// Setting an address also forgets the last result: the status returns to -1, so the next
// TestConnection runs a test instead of giving the answer for the old address.
void NetworkManager::SetConnectionTesterAddress(const std::string& host, int port)
{
    m_ConnectionTesterHost = host;
    m_ConnectionTesterPort = port;
    m_ConnectionTesterAddress = SystemAddress::Unassigned();
    // A lookup still running belongs to the previous host, and its answer must not replace the
    // address set here.
    m_TesterLookup.Cancel();
    // A name's address is set on the tester when its answer comes.
    if (!netkit::HostLookup::IsName(host) || !m_TesterLookup.Start(host))
    {
        // Reached for a numeric address, or for a name whose lookup could not be started. The port
        // is set only on an address that was accepted; otherwise the address stays unassigned.
        if (!m_ConnectionTesterAddress.SetHost(host.c_str()))
            m_ConnectionTesterAddress = SystemAddress::Unassigned();
        else
            m_ConnectionTesterAddress.port = uint16_t(port);
    }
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

// Meant to be called repeatedly: the first call starts the test and gives its status,
// NetworkUpdate then refreshes that status, and later calls return it once it is no longer -1.
// Passing force starts a new test whatever the cached result is.
int NetworkManager::TestConnection(bool natTest, bool force)
{
    if (m_ConnectionTesterStatus != -1 && !force)
        return m_ConnectionTesterStatus;
    if (m_TesterLookup.IsRunning())
    {
        // The answer may have come since the last update, so it is collected here before the call
        // gives up for now.
        FinishServiceLookups();
        if (m_TesterLookup.IsRunning())
            return -1; // the test starts once the tester's name is known
    }
    // SetConnectionTesterAddress creates the tester, so it is absent only when no address was set
    // since construction or since the quit hook dropped it. The -2 below is returned but not
    // cached, so a later call tries again.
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

// Takes over the reference the caller holds for the manager; the worker gives it back at its end.
// Call it only while no ping is running, or the join below blocks the caller until that ping is
// over.
void NetworkManager::StartPing(netkit::PingTime* ping)
{
    // A worker that has finished still leaves its thread joinable, and assigning a new thread over
    // a joinable one ends the process.
    if (m_PingThread.joinable())
        m_PingThread.join();
    // Set before the thread exists. Were the worker to set it, a second EnqueuePing could still
    // see false and start another ping.
    m_PingRunning = true;
    // The worker releases the reference it is handed; ours keeps the note readable after it.
    ping->Retain();
    // Copied on the calling thread, because m_DebugLevel is not atomic and the worker must not
    // read it while the main thread may change it.
    const bool quiet = m_DebugLevel < 0;
    m_PingThread = std::thread([this, ping, quiet] {
        netkit::PingWorker(ping);
        const std::string note = ping->GetNote();
        if (!note.empty() && !quiet)
            LogLine(note, ping->GetTime() < 0);
        // The reference goes before the flag is cleared, so whoever sees false knows the worker
        // has finished with the ping.
        ping->Release();
        m_PingRunning = false;
    });
}

void NetworkManager::EnqueuePing(netkit::PingTime* ping)
{
    if (!ping)
        return;
    // This reference is the manager's own, so the caller may drop its reference as soon as this
    // returns, whether the ping starts now or waits in the queue.
    ping->Retain();
    if (m_PingRunning)
        m_PingQueue.push_back(ping);
    else
        StartPing(ping);
}

// Waits for the running ping only. Queued ones stay queued and are not started from here.
void NetworkManager::WaitForPingThread()
{
    if (m_PingThread.joinable())
        m_PingThread.join();
    m_PingRunning = false;
}

void NetworkManager::NetworkUpdate()
{
    // At most one queued ping starts per update, and only when the worker is idle. Its reference
    // moves from the queue to StartPing.
    if (!m_PingQueue.empty() && !m_PingRunning)
    {
        netkit::PingTime* next = m_PingQueue.front();
        m_PingQueue.pop_front();
        StartPing(next);
    }
    if (m_HostLookup.IsRunning())
        FinishHostLookup();
    if (m_FacilitatorLookup.IsRunning() || m_ProxyLookup.IsRunning() || m_TesterLookup.IsRunning())
        FinishServiceLookups();
    if (!m_TargetLookups.empty())
        FinishTargetLookups();
    // While the message queue is stopped nothing is taken from the transport. The null skips the
    // loop below, but the lookups, time-outs and the state pass still run.
    Packet* packet = m_MessageQueueRunning ? m_Peer.Receive() : nullptr;
    if (m_PingingNATTargets && WallClockSeconds() - m_PingStartTime > 5)
    {
        // The attempt is cleared before the message goes out, so a handler that connects again at
        // once does not have its new attempt wiped by these lines.
        m_PingingNATTargets = false;
        m_PingedAddresses.clear();
        m_TargetLookups.clear();
        NetworkError("Unable to connect internally to NAT target(s), no response.");
        SendMessage("OnFailedToConnect", kInternalDirectConnectFailed);
    }
    while (packet)
    {
        // An empty packet has no identifier byte to dispatch on, so it is only freed.
        if (packet->length() > 0)
            ProcessPacket(*packet);
        // Each received packet must go back to the transport, also when the loop is about to stop.
        m_Peer.DeallocatePacket(packet);
        // Handling a packet can run game code that stops the message queue. The remaining packets
        // then stay in the transport until it runs again.
        if (!m_MessageQueueRunning)
            break;
        packet = m_Peer.Receive();
    }
    if (m_ConnectionTester)
        m_ConnectionTesterStatus = m_ConnectionTester->Update(*this);
    // The deadlines are tested after the packets, so a proof or join request taken from the
    // transport in this update is handled before its sender can be timed out.
    if (!m_ProxyChallenges.empty())
        ExpireProxyChallenges();
    if (!m_PendingJoins.empty() || m_JoinDeadline != 0)
        ExpireJoins();
    if (m_NatPunchthrough)
    {
        m_NatPunchthrough->Update();
        Packet result;
        // The pointer is tested again on each turn because handling a result can run game code
        // that turns NAT off, and the plug-in is attached only while NAT is on.
        while (m_NatPunchthrough && m_NatPunchthrough->PopResult(result))
        {
            // Marks the packet as the plug-in's own result while it is handled. It points at a
            // local variable, so it must be null again before this block ends.
            m_NatResult = &result;
            ProcessPacket(result);
            m_NatResult = nullptr;
        }
    }
    if (!m_RepeatedErrors.empty())
        FlushRepeatedErrors(false);
    SendStatePass();
}

// Puts the connection settings back to their starting values, while the log level and send rate
// are left alone. The ports 10737, 50005 and 10746 repeat the member initializers in the header,
// so change both together.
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
    // A lookup left running could have its answer applied by a later update, filling in an address
    // that is cleared here.
    m_FacilitatorLookup.Cancel();
    m_ProxyLookup.Cancel();
    m_TesterLookup.Cancel();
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

// The result -1 means no such player. It is also the value m_PlayerID starts with, so test for it
// before comparing the two.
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

// The pointer leads into the m_Players vector. Adding or removing a player can invalidate it, so
// look it up again instead of keeping it.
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
    // This peer is answered for before the player list is searched. The test against -1 matters
    // while it has no ID: without it, asking for player -1 would give the local address.
    if (playerID == m_PlayerID && m_PlayerID != -1)
        return netkit::GetLocalIP(m_LocalIPProbe.c_str());
    SystemAddress a = GetPlayerAddress(playerID);
    return a.IsUnassigned() ? std::string() : a.ToString(false);
}

int NetworkManager::GetPlayerPortNumber(int playerID) const
{
    // For the relay this is the port the proxy opened for this server, not the port the proxy
    // itself is reached on.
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
    // A GUID text stored in the record wins; the transport is asked by address only when the
    // record has none.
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
    // Only the low byte counts: group 257 acts as group 1, and group -1 becomes 255, which the
    // range test then ignores.
    unsigned g = static_cast<unsigned>(group) & 0xFFu;
    // The mask has 32 bits, and shifting by 32 or more is undefined in C++. Ignoring such groups
    // agrees with GroupBit, which reports them as disabled.
    if (g >= 32)
        return;
    // Disabling group 3 on a full mask clears the bit of value 8, leaving 0xFFFFFFF7. Enabling it
    // sets that bit again and leaves the others as they are.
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

// Changes the manager-wide mask only. The masks of the single players are separate and keep their
// values.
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

// Refuses an address that belongs to no player, without a log line; MaySendGroup does the same but
// notes it at level 1.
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

// ---- network views ----

void NetworkManager::AddNetworkView(NetworkView* view)
{
    // Adding a view a second time does nothing, so the list holds each view once.
    if (std::find(m_AllNetworkViews.begin(), m_AllNetworkViews.end(), view) == m_AllNetworkViews.end())
        m_AllNetworkViews.push_back(view);
}

void NetworkManager::RemoveNetworkView(NetworkView* view)
{
    m_AllNetworkViews.erase(std::remove(m_AllNetworkViews.begin(), m_AllNetworkViews.end(), view), m_AllNetworkViews.end());
}

// Removing the view from both lists first keeps it in one list at most. Calling this again with
// the other flag therefore moves the view between them.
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

// Searches only the two update lists, so a view known solely through AddNetworkView is not found.
// Should two views share an ID, a synchronized one is met first.
NetworkView* NetworkManager::FindNetworkView(NetworkViewID id) const
{
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == id)
                return view;
    return nullptr;
}

NetworkView* NetworkManager::ViewIDToNetworkView(NetworkViewID id) const
{
    if (NetworkView* view = FindNetworkView(id))
        return view;
    // Written without a level test, so a miss shows even when a negative level silences
    // NetworkError.
    LogLine(Format("View ID %s not found during lookup. Strange behaviour may occur", id.ToString().c_str()), true);
    return nullptr;
}

// Goes through every added view, not only those in the update lists, and takes one above the
// highest scene ID. With IDs 1, 2 and 7 the result is 8, and the gap from 3 to 6 is not filled.
// With no scene views the result is 1, as 0 is not a valid ID.
NetworkViewID NetworkManager::GetUnusedSceneViewID() const
{
    uint32_t highest = 0;
    for (NetworkView* view : m_AllNetworkViews)
        if (view->GetViewID().IsSceneID())
            highest = std::max(highest, view->GetViewID().m_ID);
    return NetworkViewID::Scene(highest + 1, 0);
}

// Only returns the ID to use; the caller must store it in the view. Until it does, another call
// can hand out the same new ID, because the highest one has not changed.
NetworkViewID NetworkManager::ValidateSceneViewID(NetworkView* view, NetworkViewID id)
{
    bool valid = id.IsSceneID() && id.m_ID != 0;
    // The view itself is skipped, so one that is already in a list does not clash with its own ID.
    for (const std::vector<NetworkView*>* list : {&m_SyncViews, &m_NonSyncViews})
        for (NetworkView* other : *list)
            if (valid && other != view && other->GetViewID() == id)
                valid = false;
    if (valid)
        return id;
    LogLine(Format("Fixing invalid scene view ID %s", id.ToString().c_str()), false);
    return GetUnusedSceneViewID();
}

