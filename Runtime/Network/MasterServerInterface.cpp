/*
 * Registers the running game with a master server as a row of typed cells, and fetches the list of
 * other hosts. Registration travels over the network manager's peer, while host list queries use
 * m_Peer. Either request may have to wait for a name lookup or a connection; a flag then remembers
 * it, and FinishLookup or ProcessPacket makes the call again from the stored game type, name and
 * comment. NetworkUpdate has to run regularly, since it polls the lookup, sends changed rows and
 * reads m_Peer's packets.
 */
#include "Runtime/Network/MasterServerInterface.h"

#include "Platform/NetKit/NetworkUtility.h"
#include "Platform/NetKit/StringCompressor.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cstring>

using netkit::BitStream;
using netkit::Packet;
using netkit::SystemAddress;

namespace
{
// Filled by the constructor and emptied by the destructor, so that Get can find an interface when
// the manager slot is empty.
std::vector<MasterServerInterface*> gLiveInterfaces;

void Error(const std::string& text) { LogMessage(text, 0, __FILE__, __LINE__, kError); }

// Without a network manager there is no debug level to ask, and the line is logged. Detail does
// the opposite and stays silent.
void Info(const std::string& text)
{
    NetworkManager* m = NetworkManager::Get();
    if (!m || m->GetDebugLevel() >= 1)
        LogMessage(text, 0, __FILE__, __LINE__, kLog);
}

void Detail(const std::string& text)
{
    NetworkManager* m = NetworkManager::Get();
    if (m && m->GetDebugLevel() >= 2)
        LogMessage(text, 0, __FILE__, __LINE__, kLog);
}

HostCell Number(const char* column, double value)
{
    HostCell c;
    c.column = column;
    c.type = HostCell::kNumber;
    c.number = value;
    return c;
}

HostCell Text(const char* column, const std::string& value)
{
    HostCell c;
    c.column = column;
    c.type = HostCell::kText;
    c.text = value;
    return c;
}

// An address as the master server's messages carry it: the four bytes inverted, then the port.
// One redirect sends us on to the master server that serves; a chain longer than this is a loop.
const int kMaximumRedirectsInARow = 8;

// The complement restores the address in host order and htonl puts it in network order: a value
// read as 0x80FFFFFE becomes 0x7F000001, which is 127.0.0.1. On a short read the address is left
// untouched.
bool ReadInvertedAddress(BitStream& in, SystemAddress& address)
{
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!in.Read(inverted) || !in.Read(port))
        return false;
    address.binaryAddress = htonl(~inverted);
    address.port = port;
    return true;
}
} // namespace

// Writes the column name, a type byte and then the value: the 64 bits of a number, an encoded
// string, or a 32-bit length with that many bytes. Read takes them in the same order, so the two
// must change together.
void HostCell::Write(BitStream& stream) const
{
    netkit::EncodeString(column, stream);
    stream.Write(uint8_t(type));
    if (type == kNumber)
    {
        uint64_t bits;
        std::memcpy(&bits, &number, sizeof(bits));
        stream.Write(bits);
    }
    else if (type == kText)
        netkit::EncodeString(text, stream);
    else
    {
        stream.Write(uint32_t(bytes.size()));
        stream.WriteBytes(bytes.data(), bytes.size());
    }
}

// On false the cell may be half filled and the stream stands somewhere inside it, so the caller
// cannot go on to the next cell.
bool HostCell::Read(BitStream& stream)
{
    uint8_t t = 0;
    // The type is checked against the last known one before the cast, so Type never holds a value
    // outside the enum.
    if (!netkit::DecodeString(stream, column) || !stream.Read(t) || t > kBytes)
        return false;
    type = Type(t);
    if (type == kNumber)
    {
        uint64_t bits = 0;
        if (!stream.Read(bits))
            return false;
        std::memcpy(&number, &bits, sizeof(number));
        return true;
    }
    if (type == kText)
        return netkit::DecodeString(stream, text);
    uint32_t length = 0;
    // The length is compared with what the packet still holds before the resize, so a false length
    // cannot cause a huge allocation. Widening it first matters where size_t has 64 bits:
    // 0x20000000 times 8 would wrap to 0 in 32 bits and pass.
    if (!stream.Read(length) || size_t(length) * 8 > stream.GetNumberOfUnreadBits())
        return false;
    bytes.resize(length);
    return stream.ReadBytes(bytes.data(), bytes.size());
}

template<class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(MasterServerInterface)
IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

MasterServerInterface::MasterServerInterface(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    gLiveInterfaces.push_back(this);
    // The idle rule in NetworkUpdate counts from here until the first query is made.
    m_LastQueryTime = Now();
}

MasterServerInterface::~MasterServerInterface()
{
    m_Peer.Shutdown(0);
    gLiveInterfaces.erase(std::remove(gLiveInterfaces.begin(), gLiveInterfaces.end(), this), gLiveInterfaces.end());
}

// The manager slot wins; otherwise the most recently constructed interface still alive is
// returned, or null if there is none.
MasterServerInterface* MasterServerInterface::Get()
{
    if (Object* slot = GetManagerSlot(ManagerContext::kMasterServerInterface))
        return static_cast<MasterServerInterface*>(slot);
    return gLiveInterfaces.empty() ? nullptr : gLiveInterfaces.back();
}

MasterServerInterface* GetMasterServerInterface() { return MasterServerInterface::Get(); }

// A steady clock, so setting the system time does not disturb the intervals measured with it.
double MasterServerInterface::Now() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A sink, when set, takes the place of the broadcast. Without one, a name matching neither of the
// first two goes out as the disconnected message, so a new event needs its own branch here.
void MasterServerInterface::SendMessage(const char* message, int argument)
{
    if (m_MessageSink)
    {
        m_MessageSink(message, argument);
        return;
    }
    MessageIdentifier* id = std::strcmp(message, "OnMasterServerEvent") == 0                ? &kOnMasterServerEvent
                            : std::strcmp(message, "OnFailedToConnectToMasterServer") == 0 ? &kOnFailedToConnectToMasterServer
                                                                                           : &kOnDisconnectedFromMasterServer;
    MessageData data;
    data.SetInt(argument);
    BroadcastToAllGameObjects(*id, data);
}

// True only when m_Address is ready to use. False covers both a lookup still under way and a
// failure, so callers ask m_Lookup.IsRunning() to learn whether it is worth remembering the
// request.
bool MasterServerInterface::ResolveAddress()
{
    if (!m_Address.IsUnassigned())
        return true;
    if (m_Lookup.IsRunning())
        return false;
    // If the lookup cannot be started, the text falls through to SetHost below, which reports the
    // error if it fails too.
    if (netkit::HostLookup::IsName(m_AddressText) && m_Lookup.Start(m_AddressText))
        return false;
    SystemAddress address;
    if (m_AddressText.empty() || !address.SetHost(m_AddressText.c_str()))
    {
        Error("Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to you.");
        return false;
    }
    address.port = uint16_t(m_Port);
    m_Address = address;
    return true;
}

void MasterServerInterface::FinishLookup()
{
    SystemAddress address;
    const netkit::HostLookup::Result found = m_Lookup.Poll(address.binaryAddress);
    if (found == netkit::HostLookup::kPending || found == netkit::HostLookup::kIdle)
        return;
    // The flags are copied and cleared before the result is examined, so a failed lookup drops the
    // waiting requests instead of leaving them to a later one.
    const bool query = m_QueryAfterLookup, registration = m_RegisterAfterLookup;
    m_QueryAfterLookup = m_RegisterAfterLookup = false;
    if (found == netkit::HostLookup::kFailed)
    {
        Error("Cannot resolve master server address, you must be connected to the internet before using it or set the address to something accessible to you.");
        return;
    }
    address.port = uint16_t(m_Port);
    address.systemIndex = 0;
    // With the address assigned, ResolveAddress succeeds at once in the calls below and no second
    // lookup is started.
    m_Address = address;
    if (registration)
        RegisterHost(m_GameType, m_GameName, m_Comment);
    if (query)
        QueryHostList(m_GameType);
}

bool MasterServerInterface::IsMasterServerAddress(const SystemAddress& address) const
{
    return !m_Address.IsUnassigned() && address == m_Address;
}

// Returns true only if the game's peer is already connected to the master server. Otherwise it
// begins whatever is needed next, a lookup or a connection, and the caller must give up for now;
// the registration is repeated when that step completes.
bool MasterServerInterface::CheckConnection()
{
    NetworkManager* m = NetworkManager::Get();
    if (!m)
        return false;
    if (!ResolveAddress())
    {
        // Remembered only while a lookup runs, since FinishLookup is what reads the flag.
        m_RegisterAfterLookup = m_Lookup.IsRunning();
        return false;
    }
    netkit::Peer& game = m->GetPeer();
    if (game.IsActive() && game.IsConnected(m_Address))
        return true;
    if (!game.Connect(m_Address.ToString(false).c_str(), m_Address.port, ""))
    {
        Error("Internal error while attempting to connect to master server\n");
        SendMessage("OnFailedToConnectToMasterServer", -5);
        return false;
    }
    Info(Format("Attempting to connect to master server at %s:%d", m_Address.ToString(false).c_str(), int(m_Address.port)));
    // While this is set RegisterHost ignores calls and NetworkUpdate sends no updates. The
    // accepted packet clears it and registers.
    m_PendingRegistration = true;
    return false;
}

// Builds the row afresh and returns true only if it differs from the one kept. SendHostUpdate
// relies on this to stay quiet when nothing has changed, while RegisterHost ignores the result and
// sends the row regardless.
bool MasterServerInterface::UpdateHostCells()
{
    NetworkManager* m = NetworkManager::Get();
    if (!m)
        return false;
    char ips[netkit::kMaxIPs][netkit::kIPEntryBytes] = {};
    const int count = netkit::GetIPs(ips);
    if (count == 0)
        Error("Could not retrieve internal IP address. Host registration failed.");
    // Unless the server is dedicated, the hosting player is counted too: 3 connected players and a
    // limit of 8 are sent as 4 and 9.
    const int extra = m_DedicatedServer ? 0 : 1;
    std::vector<HostCell> cells;
    // The order of the cells matters: the log line in RegisterHost picks out players, limit and
    // password by the indices 2, 3 and 4.
    cells.push_back(Number("NAT", m->GetUseNat() ? 1 : 0));
    cells.push_back(Text("Game name", m_GameName));
    cells.push_back(Number("Connected players", double(m->GetPlayers().size() + size_t(extra))));
    cells.push_back(Number("Player limit", double(m->GetMaxConnections() + extra)));
    cells.push_back(Number("Password protected", m->GetIncomingPassword().empty() ? 0 : 1));
    HostCell addresses;
    addresses.column = "IP address";
    addresses.type = HostCell::kBytes;
    // Each address keeps its full fixed-size entry, padding included, so the entries can be told
    // apart by position alone.
    for (int i = 0; i < count; ++i)
        addresses.bytes.insert(addresses.bytes.end(), ips[i], ips[i] + netkit::kIPEntryBytes);
    cells.push_back(addresses);
    cells.push_back(Number("Port", m->GetPort()));
    cells.push_back(Text("Comment", m_Comment));
    if (cells == m_HostCells)
        return false;
    m_HostCells = cells;
    return true;
}

namespace
{
// Serves both registration and update. A row id of -1 writes a 0 bit and no id; any other writes a
// 1 bit followed by the id. The cell count takes one byte, so a row can carry at most 255 cells.
void WriteRowUpdate(BitStream& out, const std::string& table, int rowID, const std::vector<HostCell>& cells)
{
    out.Write(uint8_t(ID_DATABASE_UPDATE_ROW));
    netkit::EncodeString(table, out);
    netkit::EncodeString("", out);
    out.Write(uint8_t(1));
    out.WriteBit(rowID != -1);
    if (rowID != -1)
        out.Write(uint32_t(rowID));
    out.Write(uint8_t(cells.size()));
    for (const HostCell& c : cells)
        c.Write(out);
}
} // namespace

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment)
{
    // Calls that come too soon are dropped without an event. After a registration at second 100,
    // one at 101.5 does nothing and one at 102 goes through.
    if (m_PendingRegistration || Now() - m_LastRegistrationTime < 2.0)
        return;
    NetworkManager* m = NetworkManager::Get();
    if (gameType.empty())
    {
        Error("Empty game type given during host registration, aborting");
        SendMessage("OnMasterServerEvent", kRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        Error("Empty game name given during host registration, aborting");
        SendMessage("OnMasterServerEvent", kRegistrationFailedGameName);
        return;
    }
    if (!m || m->GetPort() == 0)
    {
        Error("It's not possible to register a host until it is running.");
        SendMessage("OnMasterServerEvent", kRegistrationFailedNoServer);
        return;
    }
    // Stored before the connection is checked, because the repeated call after a lookup or a
    // connection takes its arguments from these fields.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    if (!CheckConnection())
        return;
    UpdateHostCells();
    m_LastRegistrationTime = Now();
    BitStream out;
    // Passing -1 asks for a new row, even if an identifier from an earlier registration is still
    // held.
    WriteRowUpdate(out, m_GameType, -1, m_HostCells);
    m->GetPeer().Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
    // From here on NetworkUpdate sends the row again when it changes.
    m_Registered = true;
    Detail(Format("Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, \"%s\"", m->GetUseNat() ? "" : "non-",
        m_GameName.c_str(), int(m_HostCells[2].number), int(m_HostCells[3].number),
        m_HostCells[4].number != 0 ? "password protected" : "not password protected", m_Comment.c_str()));
}

void MasterServerInterface::SendHostUpdate()
{
    // The connection is tested first on purpose. UpdateHostCells stores the new cells as it
    // compares them, so running it without a connection would mark a change as known that was
    // never sent.
    if (!CheckConnection() || !UpdateHostCells())
        return;
    NetworkManager* m = NetworkManager::Get();
    // The time moves only when a row is sent. If the cells were unchanged, the interval stays
    // expired and a later change goes out at the next check.
    m_LastRegistrationTime = Now();
    BitStream out;
    WriteRowUpdate(out, m_GameType, m_HostIdentifier, m_HostCells);
    m->GetPeer().Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
    if (m_HostIdentifier == -1)
        Info("Sent new host update to master server");
    else
        Info(Format("Sent host update to master server with identifier %d", m_HostIdentifier));
    m_Registered = true;
}

// The removal is sent only over a connection that already stands; none is opened for it. The local
// registration is forgotten in either case, which also stops the periodic updates.
void MasterServerInterface::UnregisterHost()
{
    NetworkManager* m = NetworkManager::Get();
    if (m && !m_Address.IsUnassigned() && m->GetPeer().IsActive() && m->GetPeer().IsConnected(m_Address))
    {
        BitStream out;
        out.Write(uint8_t(ID_DATABASE_REMOVE_ROW));
        netkit::EncodeString(m_GameType, out);
        netkit::EncodeString("", out);
        out.Write(uint32_t(m_HostIdentifier));
        m->GetPeer().Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
    }
    m_HostIdentifier = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_Registered = false;
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Refreshed even when the call returns early, so a game that keeps asking keeps the query peer
    // from being closed as idle.
    m_LastQueryTime = Now();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        Error("Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // Kept for the repeated call after a lookup or connection, and copied by ReadHostList into
    // each host it lists. Registration uses the same field.
    m_GameType = gameType;
    if (!ResolveAddress())
    {
        m_QueryAfterLookup = m_Lookup.IsRunning();
        return;
    }
    // An open connection is used again, and the request goes out without setting the pending flag.
    if (m_Peer.IsActive() && m_Peer.IsConnected(m_Address))
    {
        BitStream out;
        out.Write(uint8_t(ID_DATABASE_QUERY_REQUEST));
        netkit::EncodeString(m_GameType, out);
        netkit::EncodeString("", out);
        m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
        return;
    }
    if (!m_Peer.IsActive() && !m_Peer.Startup(1, 30, 0))
    {
        SendMessage("OnFailedToConnectToMasterServer", -2);
        return;
    }
    if (!m_Peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, ""))
    {
        Error("Internal error while attempting to connect to master server.");
        SendMessage("OnFailedToConnectToMasterServer", -3);
    }
    // The accepted packet clears this and calls QueryHostList again, which then finds the
    // connection open and sends the request.
    m_PendingQuery = true;
}

void MasterServerInterface::ResetQueryPeer() { m_Peer.Shutdown(200); }

void MasterServerInterface::NetworkUpdate()
{
    if (m_Lookup.IsRunning())
        FinishLookup();
    const double now = Now();
    // A rate of zero or less turns the periodic updates off, and names shorter than two bytes are
    // not sent. With a rate of 10, a row is looked at again once more than 10 seconds have passed
    // since the last send.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastRegistrationTime > m_UpdateRate && m_GameName.size() >= 2 && !m_PendingRegistration)
        SendHostUpdate();
    if (!m_Peer.IsActive())
        return;
    // The query peer is closed when 20 seconds pass without a query, unless this game is
    // registered or waiting to be.
    if (!m_Registered && !m_PendingRegistration && now - m_LastQueryTime > 20)
    {
        m_Peer.Shutdown(50);
        return;
    }
    while (Packet* p = m_Peer.Receive())
    {
        if (p->length() > 0)
            ProcessPacket(*p);
        m_Peer.DeallocatePacket(p);
    }
}

// Replaces the host list with the rows of a reply. The old list goes first, so an unreadable reply
// leaves it empty, while one cut short keeps the rows completed before the break.
void MasterServerInterface::ReadHostList(BitStream& in)
{
    m_HostList.clear();
    uint32_t rows = 0;
    if (!in.Read(rows))
        return;
    // Told once for the whole list: a reply of a million one-byte rows is not a million errors.
    uint32_t malformed = 0, badAddresses = 0;
    double badAddressBytes = 0;
    // The row count comes from the packet and nothing is reserved for it; the first failed read
    // ends the loop, so a false count costs no more than the data present.
    for (uint32_t r = 0; r < rows; ++r)
    {
        uint8_t count = 0;
        if (!in.Read(count))
            break;
        std::vector<HostCell> cells(count);
        bool read = true;
        for (HostCell& c : cells)
            if (!(read = c.Read(in)))
                break;
        // A cell that cannot be read leaves no way to find the next row, so the whole reply ends
        // here. A row that was read in full but lacks a value is only skipped, further down.
        if (!read)
            break;
        // Columns 4-12: NAT, name, players, limit, password, addresses, port, comment, GUID.
        auto cell = [&](size_t i) -> const HostCell* { return i < cells.size() ? &cells[i] : nullptr; };
        // The helper gives null past the end of a short row. Name, addresses, port and GUID must
        // be present, while the other columns fall back to 0, false or an empty text.
        const HostCell* name = cell(5);
        const HostCell* addresses = cell(9);
        const HostCell* port = cell(10);
        const HostCell* guid = cell(12);
        // A cell sent with the wrong type leaves its text or bytes empty, so this test turns it
        // away as well.
        if (!name || name->text.empty() || !addresses || addresses->bytes.empty() || !port || port->number == 0 || !guid || guid->text.empty())
        {
            ++malformed;
            continue;
        }
        HostData host;
        host.useNat = cell(4) ? int(cell(4)->number) : 0;
        host.gameType = m_GameType;
        host.gameName = name->text;
        host.connectedPlayers = cell(6) ? int(cell(6)->number) : 0;
        host.playerLimit = cell(7) ? int(cell(7)->number) : 0;
        host.passwordProtected = cell(8) && cell(8)->number != 0;
        // Each address takes 16 bytes: 48 bytes hold three, while 40 cannot be divided. Such a
        // host is still listed, but without any address.
        if (addresses->bytes.size() % 16 != 0)
        {
            if (badAddresses++ == 0)
                badAddressBytes = double(addresses->bytes.size());
        }
        else
            for (size_t at = 0; at < addresses->bytes.size() && addresses->bytes[at] != 0; at += 16)
            {
                const char* text = reinterpret_cast<const char*>(&addresses->bytes[at]);
                // The length is capped at 15, so an entry without a terminator does not run into
                // the next one. The loop stops at the first entry that begins with a zero byte.
                host.ip.emplace_back(text, strnlen(text, 15));
            }
        host.port = int(port->number);
        host.comment = cell(11) ? cell(11)->text : std::string();
        host.guid = guid->text;
        m_HostList.push_back(host);
    }
    if (malformed > 0)
        Error(Format("Received malformed data in the host list from the master server (%u of %u rows left out)\n", malformed, rows));
    if (badAddresses > 0)
        Error(Format("Malformed data inside IP information packet. Size was %f", badAddressBytes) +
              (badAddresses > 1 ? Format(" (%u rows)", badAddresses) : std::string()));
}

// Acts on one message by its first byte. Several cases call back into RegisterHost, SendHostUpdate
// or QueryHostList, so the flags those methods test have to be put right before the call.
void MasterServerInterface::ProcessPacket(Packet& packet)
{
    BitStream in(packet.data.data(), packet.length());
    uint8_t id = 0;
    in.Read(id);
    const std::string from = packet.systemAddress.ToString();
    NetworkManager* m = NetworkManager::Get();
    switch (id)
    {
        case netkit::ID_CONNECTION_REQUEST_ACCEPTED:
            Info(Format("Connected to master server at %s", from.c_str()));
            if (m_PendingRegistration)
            {
                // RegisterHost returns early while the flag is set or within 2 seconds of the last
                // registration. Clearing the one and moving the other far into the past lets this
                // repeated call through.
                m_PendingRegistration = false;
                m_LastRegistrationTime = -1000;
                RegisterHost(m_GameType, m_GameName, m_Comment);
            }
            if (m_PendingQuery)
            {
                // Cleared first, because QueryHostList does nothing while it is set.
                m_PendingQuery = false;
                QueryHostList(m_GameType);
            }
            return;
        case netkit::ID_CONNECTION_ATTEMPT_FAILED:
            Error(Format("Failed to connect to master server at %s", from.c_str()));
            // The script receives the message id as its error number; failures found on this side
            // are sent as negative numbers instead.
            SendMessage("OnFailedToConnectToMasterServer", id);
            m_PendingRegistration = false;
            m_Registered = false;
            return;
        case netkit::ID_ALREADY_CONNECTED:
            Error("Already connected to the master server, the server probably hasn't cleaned up because of an abrupt disconnection.");
            SendMessage("OnFailedToConnectToMasterServer", id);
            m_PendingQuery = false;
            return;
        case netkit::ID_DISCONNECTION_NOTIFICATION:
            Info("Disconnected from master server");
            SendMessage("OnDisconnectedFromMasterServer", id);
            m_PendingQuery = false;
            return;
        case netkit::ID_CONNECTION_LOST:
            if (m && m->IsServer())
            {
                Info("Lost connection to master server, reconnecting and resending host info");
                // With both flags down, SendHostUpdate finds the connection gone and
                // CheckConnection opens a new one, setting the pending flag again. The accepted
                // packet then registers the host anew.
                m_PendingRegistration = false;
                m_Registered = false;
                SendHostUpdate();
                return;
            }
            Error("Connection with master server lost");
            SendMessage("OnDisconnectedFromMasterServer", id);
            m_PendingQuery = false;
            return;
        case netkit::ID_CONNECTION_BANNED:
            Error("Temporarily banned from the master server");
            SendMessage("OnFailedToConnectToMasterServer", id);
            return;
        case ID_DATABASE_QUERY_REPLY:
            // A real answer ends the chain of redirects, so only those that follow one another
            // directly count towards the limit.
            m_RedirectsInARow = 0;
            Info("Incoming host list query response from master server.");
            ReadHostList(in);
            SendMessage("OnMasterServerEvent", kHostListReceived);
            return;
        // Told once a while, like every line a master server's messages write to the log.
        case ID_DATABASE_UNKNOWN_TABLE:
            m ? m->PeerError(packet.systemAddress, "Unkown game type") : Error("Unkown game type");
            return;
        case ID_DATABASE_INCORRECT_PASSWORD:
            m ? m->PeerError(packet.systemAddress, "Incorrect master server password") : Error("Incorrect master server password");
            return;
        case ID_MASTERSERVER_HOST_ID:
        {
            uint32_t identifier = 0;
            if (!in.Read(identifier))
                return;
            m_RedirectsInARow = 0;
            Info(Format("Received identifier %u from master server", identifier));
            SendMessage("OnMasterServerEvent", kRegistrationSucceeded);
            // Later updates and the removal name the row by this number. Until it arrives, updates
            // go out with -1, as new rows.
            m_HostIdentifier = int(identifier);
            return;
        }
        case ID_MASTERSERVER_REDIRECT:
        {
            SystemAddress master, facilitator;
            // Both addresses must be read before anything changes, so a message cut short leaves
            // the present master server in place.
            if (!ReadInvertedAddress(in, master) || !ReadInvertedAddress(in, facilitator))
                return;
            // Counted before the comparison: eight redirects in a row are followed and the ninth
            // is refused.
            if (++m_RedirectsInARow > kMaximumRedirectsInARow)
            {
                // Following on would reconnect for ever (and a client's reconnection waits each time).
                Error(Format("The master server at %s redirected %d times in a row without answering; the redirect to %s is not followed",
                    from.c_str(), kMaximumRedirectsInARow, master.ToString().c_str()));
                m_RedirectsInARow = 0;
                m_PendingRegistration = false;
                m_PendingQuery = false;
                SendMessage("OnFailedToConnectToMasterServer", netkit::ID_CONNECTION_ATTEMPT_FAILED);
                return;
            }
            // Copied because m_Address is overwritten before the connection to the old server is
            // closed.
            const SystemAddress old = m_Address;
            if (m)
                m->ChangeFacilitatorAddress(facilitator);
            m_Address = master;
            // The text and the port are kept in step with the address, since ResolveAddress and
            // FinishLookup build the address from them.
            m_AddressText = master.ToString(false);
            m_Port = master.port;
            m_PendingRegistration = false;
            m_Registered = false;
            if (m && m->IsServer())
            {
                m->GetPeer().CloseConnection(old, true);
                Info(Format("Redirecting master server host updates to %s", master.ToString().c_str()));
                Info(Format("Changing facilitator location to %s", facilitator.ToString().c_str()));
                // The new address has no connection yet, so this call starts one, and the
                // registration follows when it is accepted.
                SendHostUpdate();
            }
            else
            {
                Info(Format("Redirecting master server host list queries to %s", master.ToString().c_str()));
                Info(Format("Changing facilitator location to %s", facilitator.ToString().c_str()));
                // The peer still belongs to the old server; shutting it down lets the query start
                // it again and connect to the new one.
                ResetQueryPeer();
                QueryHostList(m_GameType);
            }
            return;
        }
        case ID_MASTERSERVER_MSG:
        {
            int32_t length = 0;
            // The text must be inside the packet.
            if (!in.Read(length) || length <= 0 || size_t(length) * 8 > in.GetNumberOfUnreadBits())
                return;
            std::string text(size_t(length), '\0');
            in.ReadBytes(text.data(), text.size());
            if (m)
                m->PeerNotice(packet.systemAddress, "Message from master server: %s", text.c_str());
            else
                LogMessage("Message from master server: " + text, 0, __FILE__, __LINE__, kLog);
            return;
        }
        default:
            // Told once a while for a master server that keeps sending them.
            if (m)
                m->PeerError(packet.systemAddress, "Unknown message from master server (%s) %d", from.c_str(), int(id));
            else
                Error(Format("Unknown message from master server (%s) %d", from.c_str(), int(id)));
            return;
    }
}

// Puts the interface back to its starting state so that another run does not inherit this one's
// server, game or pending requests. Cancelling the lookup and clearing its two flags keeps a late
// result from setting the address or repeating a request.
void MasterServerInterface::NetworkOnApplicationQuit()
{
    m_Peer.Shutdown(100);
    m_HostList.clear();
    m_AddressText.clear();
    m_Address = SystemAddress::Unassigned();
    m_Port = 23466;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = m_PendingQuery = m_Registered = false;
    m_Lookup.Cancel();
    m_QueryAfterLookup = m_RegisterAfterLookup = false;
    m_RedirectsInARow = 0;
    m_HostIdentifier = -1;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}
