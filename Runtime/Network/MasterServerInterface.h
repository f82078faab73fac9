#pragma once
// The master-server client (global manager slot 15, class 155): a running server keeps a row of the
// master server's table for its game type up to date; clients ask for the rows of a game type and
// get a host list. Registration rides on the game's own peer (so the master server sees the game's
// address and port); queries go through a peer of this manager. Main thread; no serialized fields.
//
// The database plug-in's messages (ours; strings compressed, integers most significant byte first):
//   75 update row     table, password, mode (uint8), has-row-ID bit, [uint32 row ID], uint8 cell count, cells
//   76 remove row     table, password, uint32 row ID
//   77 query          table, password
//   78 query reply    uint32 row count; per row uint8 cell count and cells (4 columns of the database
//                     first: row ID, sender address, sender port, last update; then the host's eight
//                     and the master server's GUID text)
//   79 unknown table, 80 wrong password (no body)
// A cell: column name, type (0 number as float64, 1 text, 2 bytes: uint32 length and the bytes).
// The master server's own: 200 row ID (uint32), 201 redirect (two inverted addresses with ports),
// 202 text (int32 length and bytes).

#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/NetworkUtility.h"
#include "Platform/NetKit/Peer.h"
#include "Runtime/BaseClasses/GameManager.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum MasterServerMessageID : uint8_t
{
    ID_DATABASE_UPDATE_ROW = 75,
    ID_DATABASE_REMOVE_ROW = 76,
    ID_DATABASE_QUERY_REQUEST = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    ID_MASTERSERVER_HOST_ID = 200,
    ID_MASTERSERVER_REDIRECT = 201,
    ID_MASTERSERVER_MSG = 202,
};

enum MasterServerEvent
{
    kRegistrationFailedGameType = 0,
    kRegistrationFailedGameName = 1,
    kRegistrationFailedNoServer = 2,
    kRegistrationSucceeded = 3,
    kHostListReceived = 4,
};

struct HostCell
{
    enum Type : uint8_t { kNumber = 0, kText = 1, kBytes = 2 };
    std::string column;
    Type type = kNumber;
    double number = 0;
    std::string text;
    std::vector<uint8_t> bytes;

    bool operator==(const HostCell& o) const
    {
        return column == o.column && type == o.type && number == o.number && text == o.text && bytes == o.bytes;
    }
    void Write(netkit::BitStream& stream) const;
    bool Read(netkit::BitStream& stream);
};

struct HostData
{
    int useNat = 0;
    std::string gameType;
    std::string gameName;
    int connectedPlayers = 0;
    int playerLimit = 0;
    std::vector<std::string> ip;
    int port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

class MasterServerInterface : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(MasterServerInterface, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    MasterServerInterface(MemLabelIdentifier label = kMemBaseObject, ObjectCreationMode mode = kCreateObjectDefault);
    ~MasterServerInterface() override;

    void PerFrameUpdate() override { NetworkUpdate(); }
    void ApplicationQuit() override { NetworkOnApplicationQuit(); }

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void UnregisterHost();
    void SendHostUpdate();
    // True when the cells were rebuilt (something changed).
    bool UpdateHostCells();
    // True when the game peer is connected to the master server; else it starts connecting.
    bool CheckConnection();
    void QueryHostList(const std::string& gameType);
    std::vector<HostData> PollHostList() const { return m_HostList; }
    void ClearHostList() { m_HostList.clear(); }
    void ProcessPacket(netkit::Packet& packet);
    void ResetQueryPeer();
    void NetworkUpdate();
    void NetworkOnApplicationQuit();

    // The master server's address: a dotted address or host name; empty until the game sets it.
    void SetAddress(const std::string& host)
    {
        m_AddressText = host;
        m_Address = netkit::SystemAddress::Unassigned();
        m_Lookup.Cancel();
    }
    std::string GetAddress() const { return m_AddressText; }
    void SetPort(int port)
    {
        m_Port = port;
        m_Address = netkit::SystemAddress::Unassigned();
    }
    int GetPort() const { return m_Port; }
    void SetUpdateRate(int seconds) { m_UpdateRate = seconds; }
    int GetUpdateRate() const { return m_UpdateRate; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    bool GetDedicatedServer() const { return m_DedicatedServer; }
    const std::vector<HostCell>& GetHostCells() const { return m_HostCells; }
    bool IsRegistered() const { return m_Registered; }
    bool HasPendingQuery() const { return m_PendingQuery; }
    int GetHostIdentifier() const { return m_HostIdentifier; }
    // Whether a packet from this address belongs here (the game peer hands those over).
    bool IsMasterServerAddress(const netkit::SystemAddress& address) const;
    netkit::Peer& GetQueryPeer() { return m_Peer; }

    using MessageSink = std::function<void(const char* message, int argument)>;
    void SetMessageSink(MessageSink sink) { m_MessageSink = std::move(sink); }

    // The manager of slot 15, else the newest live one.
    static MasterServerInterface* Get();

private:
    // True when m_Address is known. A host name is looked up on a thread of its own (a slow or dead
    // name server never holds the frames): false while that runs; the update that finds the answer
    // goes on with the registration or query that waited for it.
    bool ResolveAddress();
    void FinishLookup();
    void SendMessage(const char* message, int argument);
    void ReadHostList(netkit::BitStream& in);
    double Now() const;

    netkit::Peer m_Peer;
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    std::string m_GameType, m_GameName, m_Comment;
    std::vector<HostData> m_HostList;
    int m_HostIdentifier = -1;
    bool m_Registered = false;
    double m_LastRegistrationTime = -1000;
    std::string m_AddressText;
    netkit::SystemAddress m_Address;
    netkit::HostLookup m_Lookup;
    // What waits for the lookup: a query of m_GameType, a registration of the host's cells.
    bool m_QueryAfterLookup = false;
    bool m_RegisterAfterLookup = false;
    int m_Port = 23466;
    int m_UpdateRate = 10;
    std::vector<HostCell> m_HostCells;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0;
    // Redirects followed since the master server last answered; a master server that only ever
    // redirects is given up on after kMaximumRedirectsInARow.
    int m_RedirectsInARow = 0;
    MessageSink m_MessageSink;
};

MasterServerInterface* GetMasterServerInterface();
int RegisterClass_MasterServerInterface();
