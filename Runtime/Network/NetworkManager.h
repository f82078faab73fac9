#pragma once
// The multiplayer manager: one peer is disconnected (0), the server (1) or a client (2) of exactly one
// server. The server is the hub: it gives out player IDs and view-ID batches, relays clients' RPCs and
// keeps the buffer of RPCs late joiners receive. Main thread only; the transport runs its own thread.
//
// Engine messages (integers most significant byte first):
//   131 ID_REQUEST_CLIENT_INIT  int32 protocol version (1)
//   129 ID_CLIENT_INIT          int32 1, server player ID, new player ID, batch size, batch count,
//                               then batch count × int32 batch index
//   130 ID_REMOVE_RPCS          int32 player ID, view ID (compact), uint32 group mask
//   132 ID_PROXY_CLIENT_INIT    int32 1, server address, password bit (always clear: see 137), NAT bit, int32 1
//   133 ID_PROXY_CLIENT_MESSAGE client → proxy: final target address, the message
//   134 ID_PROXY_SERVER_MESSAGE server → proxy: relayed client's address, the message
//   135 ID_PROXY_RELAYED_MESSAGE proxy → server: the client's address, its message
//   136 ID_PROXY_SERVER_INIT    server → proxy: int32 1; proxy → server: int32 version, uint16 relay port

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NatPunchthrough.h"
#include "Platform/NetKit/NetworkUtility.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Network/NetworkViewID.h"
#include "Runtime/Network/NetworkViewIDAllocator.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <thread>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The built-in RPCs that instantiate and destroy networked objects on every peer.
inline constexpr const char* kRPCNetworkInstantiate = "__RPCNetworkInstantiate";
inline constexpr const char* kRPCNetworkDestroy = "__RPCNetworkDestroy";

enum NetworkPeerType { kDisconnected = 0, kServer = 1, kClient = 2 };

enum NetworkMessageID : uint8_t
{
    ID_STATE_UPDATE = 127,
    ID_STATE_INITIAL = 128,
    ID_CLIENT_INIT = 129,
    ID_REMOVE_RPCS = 130,
    ID_REQUEST_CLIENT_INIT = 131,
    ID_PROXY_CLIENT_INIT = 132,
    ID_PROXY_CLIENT_MESSAGE = 133,
    ID_PROXY_SERVER_MESSAGE = 134,
    ID_PROXY_RELAYED_MESSAGE = 135,
    ID_PROXY_SERVER_INIT = 136,
    // A relayed client's proof of the game password, so the proxy never carries it:
    // 137 server → client (in 134): 16 random bytes; 138 client → server (in 133): their HMAC-SHA-256
    // keyed by the password; 139 server → client (in 134): refused, nothing further.
    ID_PROXY_PASSWORD_CHALLENGE = 137,
    ID_PROXY_PASSWORD_PROOF = 138,
    ID_PROXY_PASSWORD_REFUSED = 139,
};

// Address fields in engine messages: the binary address with every bit inverted (32 bits), then the
// port (16 bits).
void WriteEngineAddress(netkit::BitStream& stream, const netkit::SystemAddress& address);
bool ReadEngineAddress(netkit::BitStream& stream, netkit::SystemAddress& address);

// NetworkConnectionError values the manager gives.
enum
{
    kNoError = 0,
    kCreateSocketOrThreadFailure = -2,
    kIncorrectParameters = -3,
    kEmptyConnectTarget = -4,
    kInternalDirectConnectFailed = -5,
};

struct PlayerRecord
{
    int playerID = -1;
    int playerSlot = -1;
    netkit::SystemAddress address;
    uint32_t maskReceivingGroups = 0xFFFFFFFFu;
    uint32_t maskSendingGroups = 0xFFFFFFFFu;
    bool isDisconnecting = false;
    bool relayed = false;
    std::string guid;
    // View-ID batches this player holds, and its requests in the current second.
    int viewIDBatches = 0;
    uint64_t batchWindowStart = 0; // transport ms
    int batchRequestsInWindow = 0;
};

// What one player may hold and ask for: its batches in all (50,000 view IDs at the default size),
// and its batch requests a second. Requests beyond either are refused unanswered.
inline constexpr int kMaxViewIDBatchesPerPlayer = 1000;
inline constexpr int kMaxViewIDBatchRequestsPerSecond = 50;
// A peer's repeated error lines: the first is logged, the rest of this window only counted.
inline constexpr uint64_t kRepeatedErrorWindowMs = 10000;
// What the server buffers of its clients' calls: one player's own, and all clients' together (a
// departed player's calls stay until the game removes them). A buffered call past either is refused
// whole: neither run, relayed nor buffered. The server's own calls are its game's and not counted.
inline constexpr size_t kMaxBufferedRPCsPerPlayer = 4096;
inline constexpr size_t kMaxBufferedRPCBytesPerPlayer = size_t(4) << 20;
inline constexpr size_t kMaxBufferedRPCsFromClients = 32768;
inline constexpr size_t kMaxBufferedRPCBytesFromClients = size_t(32) << 20;
// A connection that has not finished joining this long after it was made is closed: on the server
// one that sent no join request (131), on a client a server that does not answer it (129).
inline constexpr uint64_t kJoinTimeoutMs = 10000;

struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int playerID = 0;
    int group = 0;
    netkit::BitStream stream;
};

// A received RPC on its way to the scripts of its view.
struct ReceivedRPC
{
    std::string name;
    NetworkViewID viewID;
    int mode = 0;
    netkit::SystemAddress sender;
    double timestamp = 0; // seconds
    netkit::BitStream* arguments = nullptr; // read position at the first argument
};

class GameObject;
class NetworkView;
class ConnectionTester;
class Transform;
struct Vector3f;
struct Quaternionf;
struct NetworkMessageInfo;

// A GUID as the prefab table stores it: four "UInt32" words "data[0]" … "data[3]".
template<>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(data.data[0], "data[0]", "UInt32");
        transfer.TransferWithTypeString(data.data[1], "data[1]", "UInt32");
        transfer.TransferWithTypeString(data.data[2], "data[2]", "UInt32");
        transfer.TransferWithTypeString(data.data[3], "data[3]", "UInt32");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 16;
};

// Global manager slot 14, registered as "NetworkManager". Serialized: m_DebugLevel, m_Sendrate,
// m_AssetToPrefab (the prefabs that may be instantiated over the network, by asset GUID).
class NetworkManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NetworkManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NetworkManager(MemLabelIdentifier label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault);
    ~NetworkManager() override;

    // The frame loop's network hook and the player's quit hook.
    void PerFrameUpdate() override { NetworkUpdate(); }
    void ApplicationQuit() override { NetworkOnApplicationQuit(true); }
    std::map<GUID, PPtr<GameObject>>& GetAssetToPrefab() { return m_AssetToPrefab; }

    // Script messages go here instead of to the game objects: name, and the argument (a player ID, a disconnection or error value)
    // when hasArgument is set.
    using MessageSink = std::function<void(const char* message, bool hasArgument, int argument)>;
    void SetMessageSink(MessageSink sink) { m_MessageSink = std::move(sink); }
    // The scripts' side of a received RPC (called after the server relayed it).
    using InvokeHook = std::function<void(const ReceivedRPC&)>;
    void SetInvokeHook(InvokeHook hook) { m_InvokeHook = std::move(hook); }

    int InitializeServer(int connections, int listenPort, bool useNat);
    int Connect(const std::string& address, int remotePort, int listenPort, const std::string& password);
    int ConnectToAddresses(const std::vector<std::string>& addresses, int remotePort, int listenPort, const std::string& password);
    void Disconnect(int timeoutMs, bool resetSecurity);
    void CloseConnection(int playerID, bool sendNotification);
    void InitializeSecurity();
    void NetworkUpdate();
    void NetworkOnApplicationQuit(bool quitRequested);

    // RPC routing and the buffer.
    void PerformRPC(const std::string& name, int mode, netkit::BitStream& parameters, NetworkViewID viewID, uint32_t group);
    void PerformRPCSpecificTarget(const std::string& name, PlayerRecord* target, netkit::BitStream& parameters, uint32_t group);
    void BroadcastRPC(const std::string& name, const netkit::BitStream* parameters, netkit::PacketPriority priority,
        const netkit::SystemAddress& except, const uint64_t* timestamp, uint32_t group);
    void RelayRPC(const std::string& name, int mode, NetworkViewID viewID, uint32_t group, uint64_t timestamp,
        const netkit::SystemAddress& sender, netkit::BitStream* parameters);
    void PerformRPCRelaySpecificTarget(const std::string& name, netkit::BitStream* parameters, int playerID);
    void AddRPC(const std::string& name, int playerID, NetworkViewID viewID, uint32_t group, netkit::BitStream& parameters);
    // Server: whether a call of this mode and size from the sender may go on; a buffered one only
    // in the buffered modes a client has (5, 6) and within the limits above. False is logged.
    bool MayBufferFrom(const netkit::SystemAddress& sender, const char* name, int mode, size_t bits);
    struct BufferQuota
    {
        size_t calls = 0;
        size_t bytes = 0;
    };
    // The clients' buffered calls: of one player, and of all of them.
    BufferQuota GetBufferedFromPlayer(int playerID) const;
    BufferQuota GetBufferedFromClients() const { return m_BufferedFromClients; }
    // Tests: smaller limits (calls and bytes of one player, then of all clients).
    void SetBufferLimitsForTests(size_t playerCalls, size_t playerBytes, size_t clientCalls, size_t clientBytes);
    void SendRPCBuffer(PlayerRecord& player);
    void RemoveRPCs(int playerID, NetworkViewID viewID, uint32_t groupMask);
    void RegisterRPC(const std::string& name, netkit::RPCFunction function);
    // Registers a script RPC name with ReceiveRPC as its handler.
    void RegisterRPCName(const std::string& name);
    // The scripting host's hook for every method carrying the RPC attribute: the name is kept for
    // every manager made later and registered with the current one. Main thread.
    static void RegisterScriptRPCName(const char* name);
    static void ReceiveRPC(netkit::RPCParameters* parameters);

    // View IDs.
    NetworkViewID AllocateViewID();
    // Server: a new batch for the player, or false (logged) when it holds or asked for too many.
    bool GrantViewIDBatch(PlayerRecord& player, uint32_t& batch);
    bool WasViewIdAllocatedByMe(NetworkViewID id) const;
    int GetOwnerOfViewID(NetworkViewID id) const;
    void SetMinimumAllocatableViewIDs(int count);
    int GetMinimumAllocatableViewIDs() const { return m_MinimumAllocatableViewIDs; }
    const NetworkViewIDAllocator& GetAllocator() const { return m_NetworkViewIDAllocator; }

    // Network views: every loaded one, and the enabled ones by synchronization.
    void AddNetworkView(NetworkView* view);
    void RemoveNetworkView(NetworkView* view);
    void AddUpdateView(NetworkView* view, bool synchronized);
    void RemoveUpdateView(NetworkView* view);
    const std::vector<NetworkView*>& GetAllNetworkViews() const { return m_AllNetworkViews; }
    // The enabled view with this ID; a miss is logged.
    NetworkView* ViewIDToNetworkView(NetworkViewID id) const;
    // The same without the log line (for lookups a remote peer's message asks for).
    NetworkView* FindNetworkView(NetworkViewID id) const;
    // The ID a scene view keeps, or a new unused scene ID when it is not a scene ID, is 0 or is taken.
    NetworkViewID ValidateSceneViewID(NetworkView* view, NetworkViewID id);
    NetworkViewID GetUnusedSceneViewID() const;
    int GetLevelPrefix() const { return m_CurrentLevelPrefix; }
    size_t GetUsedPlayerSlotCount() const { return m_UsedPlayerSlots.size(); }
    // The proxy: its host (no default host; the game sets it), port (10746), whether servers and
    // clients go through it, and the transport password of the proxy itself.
    bool GetUseProxy() const { return m_UseProxy; }
    void SetUseProxy(bool use) { m_UseProxy = use; }
    const netkit::SystemAddress& GetProxyAddress() const { return m_ProxyAddress; }
    std::string GetProxyHost() const { return m_ProxyHost; }
    void SetProxyHost(const std::string& host);
    int GetProxyPort() const { return m_ProxyPort; }
    void SetProxyPort(int port);
    std::string GetProxyPassword() const { return m_ProxyPassword; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    int GetRelayPort() const { return m_RelayPort; }

    // NAT punch-through: the plug-in is attached while NAT is on. The facilitator has no default host
    // (the game sets it); its port defaults to 50005.
    void SetUseNat(bool use);
    bool GetUseNat() const { return m_DoNAT; }
    // The facilitator address, resolving its host first when asked (unassigned when it cannot).
    netkit::SystemAddress GetFacilitatorAddress(bool resolve);
    std::string GetFacilitatorHost() const { return m_FacilitatorHost; }
    void SetFacilitatorHost(const std::string& host);
    int GetFacilitatorPort() const { return m_FacilitatorPort; }
    void SetFacilitatorPort(int port);
    // Joins the server known to the facilitator by its transport GUID: 0, or -2 when the transport
    // does not start or the facilitator cannot be asked.
    int ConnectToGUID(uint64_t guid, int listenPort, const std::string& password);
    void ChangeFacilitatorAddress(const netkit::SystemAddress& address);
    // Punch attempts, and punch requests the facilitator leaves unanswered, end after this long (ms).
    void SetNatTimeoutForTests(uint64_t ms) { m_NatTimeoutMs = ms; if (m_NatPunchthrough) m_NatPunchthrough->SetTimeoutMs(ms); }
    // Tests: a shorter join time-out than kJoinTimeoutMs.
    void SetJoinTimeoutForTests(uint64_t ms) { m_JoinTimeoutMs = ms; }
    // Connections closed because they did not finish joining in time.
    uint64_t GetTimedOutJoins() const { return m_TimedOutJoins; }
    // A state message (127/128, optionally behind 27 and its time) from sender.
    void MsgStateUpdate(netkit::BitStream& stream, const netkit::SystemAddress& sender);
    // This peer's own address as the transport reports it.
    netkit::SystemAddress GetOwnAddress() const { return m_Peer.GetExternalID(); }

    // Network instantiation and destruction. Instantiate returns the clone of the prefab (a game
    // object or one of its components) made here, or null.
    Object* Instantiate(Object& prefab, const Vector3f& position, const Quaternionf& rotation, int group);
    Object* NetworkInstantiateImpl(netkit::BitStream& stream, const netkit::SystemAddress& sender, uint64_t timestamp);
    // Counts the hierarchy's views (assign false) or gives them the IDs in order (count: IDs left;
    // -1 when a view was left without one).
    void AssignViewIDs(Transform& root, const NetworkViewID* ids, int& count, bool assign);
    void SendOnNetworkInstantiate(Transform& root, const netkit::SystemAddress& sender, uint64_t timestamp);
    // False (logged) when the view is not found or, on a client, not its own. On the server the
    // buffered instantiation of a destroyed object goes too.
    bool DestroyNetworkView(NetworkViewID id);
    // Server: removes the buffered instantiation whose first view ID is among ids; an instantiation
    // that only contains one of them stays and is logged.
    void RemoveBufferedInstantiation(const std::vector<NetworkViewID>& ids);
    void DestroyPlayerObjects(int playerID);
    void CompleteLoad(int mode) override;

    // The connection test: the cached result unless forced (-1 while it runs).
    int TestConnection(bool natTest, bool force);
    void SetConnectionTesterAddress(const std::string& host, int port);
    std::string GetConnectionTesterHost() const { return m_ConnectionTesterHost; }
    int GetConnectionTesterPort() const { return m_ConnectionTesterPort; }
    // The interface list the tests decide "public" by (null: the system's; tests inject theirs).
    void SetInterfacesForTests(const std::vector<netkit::InterfaceEntry>* interfaces);

    // Players and groups.
    int GetPlayerID(const netkit::SystemAddress& address) const;
    netkit::SystemAddress GetPlayerAddress(int playerID) const;
    PlayerRecord* GetPlayerRecord(int playerID);
    std::vector<int> GetConnections() const;
    const std::vector<PlayerRecord>& GetPlayers() const { return m_Players; }
    void SetReceivingEnabled(int playerID, int group, bool enabled);
    void SetSendingEnabled(int playerID, int group, bool enabled);
    void SetSendingEnabled(int group, bool enabled);
    bool GetSendingEnabled(int group) const;
    bool MayReceiveGroup(const netkit::SystemAddress& address, int group) const;
    bool MaySendGroup(const netkit::SystemAddress& address, int group) const;

    int GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kServer; }
    bool IsClient() const { return m_PeerType == kClient; }
    int GetPlayerID() const { return m_PlayerID; }
    int GetPort() const { return m_Peer.GetPort(); }
    double GetTime() const { return double(netkit::Peer::GetTime()) / 1000.0; }
    int GetLastPing(int playerID) const;
    int GetAveragePing(int playerID) const;
    // Whether one of this machine's addresses is public (the test interface list when one is set).
    bool HavePublicAddress() const;
    // A player's address text, port and GUID text (this peer's own for its own ID); a player without
    // record gives "", 0 and "0".
    std::string GetPlayerIPText(int playerID) const;
    int GetPlayerPortNumber(int playerID) const;
    std::string GetPlayerGUIDText(int playerID) const;
    // This peer's own address on its outgoing interface, its GUID text, and the address the first
    // remote system reported seeing it at ("" and 0 before any did).
    std::string GetLocalIPText() const;
    std::string GetLocalGUIDText() const { return m_Peer.GetMyGUID().ToString(); }
    std::string GetExternalIPText() const;
    int GetExternalPort() const;
    void SetIncomingPassword(const std::string& password) { m_Peer.SetIncomingPassword(password); }
    std::string GetIncomingPassword() const { return m_Peer.GetIncomingPassword(); }
    void SetMaxConnections(int count);
    int GetMaxConnections() const { return m_MaxConnections; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetDebugLevel(int level) { m_DebugLevel = level; }
    int GetDebugLevel() const { return m_DebugLevel; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    float GetSendRate() const { return m_Sendrate; }
    void SetLevelPrefix(int prefix) { m_CurrentLevelPrefix = prefix; }
    void SetLocalIPProbe(const std::string& address) { m_LocalIPProbe = address; }
    size_t GetRPCBufferSize() const { return m_RPCBuffer.size(); }
    const std::list<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    netkit::Peer& GetPeer() { return m_Peer; }
    const netkit::SystemAddress& GetServerAddress() const { return m_ServerAddress; }

    // Pings run one at a time on the ping thread, in the order queued; the manager holds a reference
    // to each until its worker is done with it.
    void EnqueuePing(netkit::PingTime* ping);
    bool IsPingThreadRunning() const { return m_PingRunning.load(); }
    // Blocks until the running ping is over (its receive waits at most a second).
    void WaitForPingThread();

    // The manager of manager slot 14, else the newest live one, for the transport's RPC handlers.
    static NetworkManager* Get();

    // Level-gated log lines: errors at level 0 and up, informational at 1, full detail at 2.
    void NetworkError(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // An error a remote peer's message caused: the first of its kind from that peer in a window of
    // kRepeatedErrorWindowMs is logged, the rest counted and told in one line when the window ends.
    void PeerError(const netkit::SystemAddress& from, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // The same for a message a remote peer sends to be logged (not an error).
    void PeerNotice(const netkit::SystemAddress& from, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Tells the counts of the windows that ended (all of them when asked).
    void FlushRepeatedErrors(bool all);
    void NetworkInfo(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    void NetworkLog(const char* format, ...) const __attribute__((format(printf, 2, 3)));

    // Handles one packet (public for the fuzz target and the tests).
    void ProcessPacket(netkit::Packet& packet);
    // Whether this peer, in its role, takes the message with this identifier from the packet's sender.
    bool MayAct(uint8_t id, const netkit::Packet& packet) const;
    // Packets carrying a transport event identifier that did not come from the transport (here and
    // in the peer), and messages refused for their sender or this peer's role.
    uint64_t GetDroppedTransportMessages() const { return m_DroppedTransportMessages + m_Peer.GetDroppedTransportIdentifiers(); }
    uint64_t GetRefusedMessages() const { return m_RefusedMessages; }
    // Whether the address is the server this client joined (or is joining), or its proxy.
    bool IsOurServer(const netkit::SystemAddress& address) const;

private:
    // To the sink when one is set, else to every game object's scripts.
    void SendMessage(const char* message);
    void SendMessage(const char* message, int argument);
    void ConnectStep(const netkit::SystemAddress& address, int remotePort, const std::string& password, int& result);
    // Connect with a host name: the name is looked up on a thread of its own, so that a slow or dead
    // name server never holds the frames; the update that finds the answer runs the connect step, or
    // reports the failure as Connect reported it. Connect and Disconnect drop a lookup still running.
    void FinishHostLookup();
    void ClientConnectionRequested(netkit::Packet& packet);
    // Adds the player and sends it 129; a relayed client is answered through the proxy at via.
    void AcceptClient(const netkit::SystemAddress& address, const std::string& guid, int version, const netkit::SystemAddress* via);
    // Resolves the proxy host into m_ProxyAddress; false (logged by the caller) when it cannot.
    bool ResolveProxyAddress();
    void ProxyRelayedMessage(netkit::Packet& packet);
    void ProxyPasswordChallenge(netkit::Packet& packet);
    // An RPC to one player: through the proxy (134) when the player is relayed.
    bool SendRPCToPlayer(const std::string& name, const netkit::BitStream* parameters, netkit::PacketPriority priority,
        const netkit::SystemAddress& address, bool relayed, const uint64_t* timestamp);
    // Sends an engine message to a relayed client through the proxy.
    bool SendThroughProxy(const netkit::BitStream& message, const netkit::SystemAddress& client);
    void ExpireProxyChallenges();
    bool IsFacilitator(const netkit::SystemAddress& address) const;
    bool ConnectToFacilitator();
    void MsgClientInit(netkit::Packet& packet);
    void MsgRemoveRPCs(netkit::Packet& packet);
    void EraseBufferedRPCs(int playerID, NetworkViewID viewID, uint32_t groupMask, int sender);
    // Unlinks one entry of the buffer, keeping the clients' counts; the next entry.
    std::list<BufferedRPC>::iterator EraseBufferedRPC(std::list<BufferedRPC>::iterator it);
    // Closes the connections whose join did not finish in time.
    void ExpireJoins();
    void ClientDisconnected(const netkit::SystemAddress& address);
    void ServerDisconnected(int reason);
    int GetUnusedPlayerSlot();
    static void RPCRequestViewIDBatch(netkit::RPCParameters* parameters);
    static void RPCNetworkInstantiate(netkit::RPCParameters* parameters);
    static void RPCNetworkDestroy(netkit::RPCParameters* parameters);
    void RebuildPrefabToAsset();
    static void RPCReceiveViewIDBatch(netkit::RPCParameters* parameters);
    bool ShouldIgnoreInGroup(uint32_t mask, int group) const;
    // The state send pass: at the send rate, each send time a whole interval after the last one.
    void SendStatePass();

    int m_DebugLevel = 0;
    float m_Sendrate = 15;
    std::map<GUID, PPtr<GameObject>> m_AssetToPrefab;
    std::map<int, GUID> m_PrefabToAsset; // by the prefab's instance ID
    bool m_MessageQueueRunning = true;
    double m_NextSendTime = -1; // seconds of the transport clock; -1: send at the next update
    int m_PeerType = kDisconnected;
    int m_PlayerID = -1;
    int m_HighestPlayerID = 0;
    int m_MinimumAllocatableViewIDs = 100;
    mutable netkit::Peer m_Peer;
    int m_CurrentLevelPrefix = 0;
    netkit::BitStream m_BitStream;
    netkit::SystemAddress m_ServerAddress;
    std::string m_ServerPassword;
    std::list<BufferedRPC> m_RPCBuffer;
    std::map<int, BufferQuota> m_BufferedByPlayer;
    BufferQuota m_BufferedFromClients;
    BufferQuota m_PlayerBufferLimit{kMaxBufferedRPCsPerPlayer, kMaxBufferedRPCBytesPerPlayer};
    BufferQuota m_ClientBufferLimit{kMaxBufferedRPCsFromClients, kMaxBufferedRPCBytesFromClients};
    // Server: connections made that have not asked to join yet, and when they are given up (transport ms).
    // Client: when the server's answer to our join request is given up (0: not waiting).
    struct PendingJoin
    {
        netkit::SystemAddress address;
        uint64_t deadline;
    };
    std::vector<PendingJoin> m_PendingJoins;
    uint64_t m_JoinDeadline = 0;
    uint64_t m_JoinTimeoutMs = kJoinTimeoutMs;
    uint64_t m_TimedOutJoins = 0;
    std::vector<PlayerRecord> m_Players;
    NetworkViewIDAllocator m_NetworkViewIDAllocator;
    uint32_t m_SendingEnabled = 0;
    bool m_PingingNATTargets = false;
    int64_t m_PingStartTime = 0; // wall-clock seconds
    int m_PingRemotePort = 0;
    std::vector<netkit::SystemAddress> m_PingedAddresses;
    std::vector<bool> m_UsedPlayerSlots;
    int m_MaxConnections = 0;
    // Where GetLocalIP routes its probe (nothing is sent there).
    std::string m_LocalIPProbe = "192.0.2.1";
    MessageSink m_MessageSink;
    InvokeHook m_InvokeHook;
    std::vector<NetworkView*> m_AllNetworkViews;
    std::vector<NetworkView*> m_SyncViews;
    std::vector<NetworkView*> m_NonSyncViews;
    bool m_UseProxy = false;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int m_ConnectionTesterStatus = -1;
    std::string m_ConnectionTesterHost; // no default host: the game sets it
    int m_ConnectionTesterPort = 10737;
    netkit::SystemAddress m_ConnectionTesterAddress;
    const std::vector<netkit::InterfaceEntry>* m_TestInterfaces = nullptr;
    netkit::HostLookup m_HostLookup;
    // Connect with a list: the names in it, looked up the same way; each found one is pinged then.
    std::vector<netkit::HostLookup> m_TargetLookups;
    void FinishTargetLookups();
    // The services' host names, looked up from their setters on threads of their own (the setters
    // would otherwise hold the frames for as long as the name server takes). A use that needs the
    // address before the answer came drops the lookup and looks the name up itself.
    netkit::HostLookup m_FacilitatorLookup;
    netkit::HostLookup m_ProxyLookup;
    netkit::HostLookup m_TesterLookup;
    void FinishServiceLookups();
    int m_LookupRemotePort = 0;
    std::string m_LookupPassword;
    std::thread m_PingThread;
    std::atomic<bool> m_PingRunning{false};
    std::deque<netkit::PingTime*> m_PingQueue;
    void StartPing(netkit::PingTime* ping);
    netkit::SystemAddress m_ProxyAddress;
    std::string m_ProxyHost; // no default host: the game sets it
    int m_ProxyPort = 10746;
    std::string m_ProxyPassword;
    int m_RelayPort = 0;
    // Relayed clients asked for the game password's proof, by address.
    struct ProxyChallenge
    {
        netkit::SystemAddress client;
        uint8_t nonce[16];
        uint64_t deadline; // transport ms
        int version;
    };
    std::vector<ProxyChallenge> m_ProxyChallenges;
    // Wrong proofs of relayed clients by binary address, since the first of the window: past the
    // limit a proof is refused unread, so that guessing runs at a pace however fast a client asks.
    struct ProxyPasswordFailures
    {
        uint64_t since; // transport ms
        int count;
    };
    std::map<uint32_t, ProxyPasswordFailures> m_ProxyPasswordFailures;
    bool m_DoNAT = false;
    std::unique_ptr<netkit::NatPunchthroughClient> m_NatPunchthrough;
    std::string m_FacilitatorHost; // no default host: the game sets it
    int m_FacilitatorPort = 50005;
    netkit::SystemAddress m_FacilitatorAddress;
    netkit::SystemAddress m_OldFacilitatorAddress;
    uint64_t m_NATTargetGUID = 0;
    uint64_t m_NatTimeoutMs = 4000;
    const netkit::Packet* m_NatResult = nullptr; // the plug-in's result being handled
    uint64_t m_DroppedTransportMessages = 0;
    uint64_t m_RefusedMessages = 0;
    struct RepeatedError
    {
        netkit::SystemAddress from;
        const char* format; // the kind: a literal's address
        uint64_t windowStart; // transport ms
        int suppressed;
        std::string text; // the line logged first
        bool error;
    };
    std::vector<RepeatedError> m_RepeatedErrors;
    void RepeatedLine(bool error, const netkit::SystemAddress& from, const char* format, va_list args);
    void TellSuppressed(const RepeatedError& e) const;
};

// Group tests take the group's low byte; groups of 32 or more are never enabled.
inline bool GroupBit(uint32_t mask, int group)
{
    unsigned g = static_cast<unsigned>(group) & 0xFFu;
    return g < 32 && (mask & (1u << g)) != 0;
}

int RegisterClass_NetworkManager();
