/*
 * Tests the scripting side of the network in one process: the internal call table, the layout of
 * managed structs, and managed test classes that run against a real manager. The StateRelay
 * functions are internal calls that those scripts use in place of a remote peer: they pack one
 * view and unpack into another, run a received RPC, or feed a host list reply. They are handed to
 * the test host during static initialisation, before a test runs. Tests that need a manager call
 * Manager() first, and all of them share the one instance it makes, so settings left on it carry
 * over to later tests.
 */
#include "Platform/NetKit/BitStream.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <map>
#include <string>

namespace
{
// Packs the first view's observed state as the send pass would (delta against its last record when
// delta is set) and hands it to the second view as received; whether anything was written.
ManagedBoolResult StateRelay_Pass(ScriptingObjectPtr from, ScriptingObjectPtr to, int messageType)
{
    NetworkView& source = ScriptingObjectToReference<NetworkView>(from);
    NetworkView& target = ScriptingObjectToReference<NetworkView>(to);
    // Kept between calls and shared by whatever views are passed, so a delta pass only makes sense
    // after an initial pass of the same source view.
    static std::vector<uint8_t> lastSent;
    std::vector<uint8_t> record;
    netkit::BitStream stream;
    const bool initial = messageType == ID_STATE_INITIAL;
    // An initial pass gets no earlier record and packs the state in full; a delta pass compares
    // with the record the last completed pass left.
    bool written = source.PackState(stream, &record, initial ? nullptr : lastSent.data(), initial ? 0 : lastSent.size(), messageType);
    // A delta with nothing to write ends here, before lastSent is replaced, so the next delta
    // still compares with the state last delivered. An initial pass goes on regardless.
    if (!written && !initial)
        return ToManagedBool(false);
    lastSent = record;
    uint8_t id;
    uint64_t time;
    NetworkViewID viewID;
    // Steps over the header PackState wrote (an identifier, the 8-byte time, a second identifier,
    // the view ID), since ReceiveState takes the stream from the state itself. The values are
    // dropped: the ID read is the source's, while info below must name the target.
    stream.Read(id), stream.Read(time), stream.Read(id), viewID.Read(stream);
    NetworkMessageInfo info;
    info.viewID = target.GetViewID();
    target.ReceiveState(stream, info, messageType);
    return ToManagedBool(written);
}

// Hands the view a call of name as a peer at 127.0.0.1:port would send it: the argument bytes as they
// are, behind the view ID and the mode (all).
void StateRelay_Receive(ScriptingObjectPtr to, ScriptingStringPtr name, ScriptingArrayPtr bytes, int port)
{
    NetworkView& view = ScriptingObjectToReference<NetworkView>(to);
    netkit::BitStream stream;
    const size_t count = GetScriptingArrayLength(bytes);
    stream.WriteBytes(static_cast<const uint8_t*>(GetScriptingArrayStart(bytes, 1)), count);
    netkit::SystemAddress sender;
    sender.SetHost("127.0.0.1");
    sender.port = static_cast<uint16_t>(port);
    InvokeRPC(*view.GetGameObject(), ManagedStringToString(name), stream, sender, view.GetViewID(), 1.0, view);
}

// Hands the master-server client a reply of one row ("Arena", 2 of 8 players, two addresses, port
// 25001, no comment, GUID "77").
void StateRelay_FeedHostList()
{
    auto number = [](const char* column, double v) { HostCell c; c.column = column; c.number = v; return c; };
    auto text = [](const char* column, const std::string& v) { HostCell c; c.column = column; c.type = HostCell::kText; c.text = v; return c; };
    std::vector<HostCell> row = {number("Row ID", 1), text("System address", "127.0.0.1"), number("System port", 1), number("Last update", 0),
        number("NAT", 1), text("Game name", "Arena"), number("Connected players", 2), number("Player limit", 8),
        number("Password protected", 1)};
    HostCell ips;
    ips.column = "IP address";
    ips.type = HostCell::kBytes;
    ips.bytes.assign(32, 0);
    std::memcpy(ips.bytes.data(), "10.0.0.5", 8);
    std::memcpy(ips.bytes.data() + 16, "192.168.1.9", 11);
    row.push_back(ips);
    row.push_back(number("Port", 25001));
    row.push_back(text("Comment", ""));
    row.push_back(text("GUID", "77"));
    netkit::BitStream reply;
    reply.Write(uint8_t(ID_DATABASE_QUERY_REPLY));
    reply.Write(uint32_t(1));
    // The column count goes in one byte ahead of the cells, here 13: nine from the initialiser,
    // then the IP addresses, port, comment and GUID.
    reply.Write(uint8_t(row.size()));
    for (const HostCell& c : row)
        c.Write(reply);
    netkit::Packet packet;
    packet.data.assign(reply.GetData(), reply.GetData() + reply.GetNumberOfBytesUsed());
    // The empty sink is set before the packet is processed, so a message raised by the reply goes
    // nowhere. It stays in place afterwards.
    GetMasterServerInterface()->SetMessageSink([](const char*, int) {});
    GetMasterServerInterface()->ProcessPacket(packet);
}

const InternalCall kStateRelayCalls[] = {
    {"IlvarTests.StateRelay::Pass", InternalCallEntry<&StateRelay_Pass>()},
    {"IlvarTests.StateRelay::FeedHostList", InternalCallEntry<&StateRelay_FeedHostList>()},
    {"IlvarTests.StateRelay::Receive", InternalCallEntry<&StateRelay_Receive>()},
};

// The comma operator drops the call's result and yields true; the constant exists only so that its
// initialiser runs the installation. The table above must come first, as initialisation follows
// the order in the file.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarNetworkTests.dll", {InternalCallTable(kStateRelayCalls)}, [] { RegisterClass_NetworkView(); }), true);

// The scripts reach the manager of this process.
NetworkManager& Manager()
{
    // Made on the first call and never deleted, so both objects last until the process ends,
    // whichever test comes first.
    static NetworkManager* manager = new NetworkManager();
    static MasterServerInterface* master = new MasterServerInterface();
    (void)master;
    return *manager;
}
} // namespace

// The network's 114 calls register as one run, class by class, each class's in its declaration order.
TEST(NetworkScripting, The114NamesRegisterInOrder)
{
    // The counts add up to the total: 9 + 5 + 5 + 12 + 58 + 11 + 13 + 1 = 114.
    const std::pair<const char*, size_t> kClasses[] = {{"NetworkPlayer", 9}, {"NetworkViewID", 5}, {"Ping", 5},       {"NetworkView", 12},
                                                       {"Network", 58},       {"BitStream", 11},    {"MasterServer", 13}, {"NetworkMessageInfo", 1}};
    std::vector<std::string> declared;
    for (const auto& [className, count] : kClasses)
    {
        const std::vector<std::string> names = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(names.size(), count) << className;
        declared.insert(declared.end(), names.begin(), names.end());
    }
    ASSERT_EQ(declared.size(), 114u);
    std::vector<std::string> registered;
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
        {
            ++bound[call.name];
            // Collecting starts at the first declared name and then takes whatever follows until
            // the lengths match. A foreign or misplaced call inside the run therefore shifts the
            // list and fails the comparison.
            if (registered.empty() ? call.name == declared.front() : registered.size() < declared.size())
                registered.push_back(call.name);
        }
    EXPECT_EQ(registered, declared);
    // bound counts over all tables, so a name registered twice gives 2; one that is absent gives
    // 0, because the map's operator[] adds it.
    for (const std::string& name : declared)
        EXPECT_EQ(bound[name], 1) << name;
    const char* kNames[] = {"IlvarEngine.NetworkPlayer::Internal_GetIPAddress", "IlvarEngine.NetworkViewID::get_unassigned",
                            "IlvarEngine.Network::Internal_InitializeServerDeprecated", "IlvarEngine.Network::Internal_ConnectToSingleIP",
                            "IlvarEngine.Network::get_peerType", "IlvarEngine.NetworkMessageInfo::NullNetworkView"};
    for (const char* name : kNames)
        EXPECT_EQ(bound[name], 1) << name;
}

TEST(NetworkScripting, ManagedValueLayouts)
{
    EXPECT_EQ(MonoTestHost::ManagedValueSize("NetworkPlayer"), 4);
    EXPECT_EQ(MonoTestHost::ManagedValueSize("NetworkViewID"), 12);
    // m_Sender fills the 4 bytes from 8, which puts m_ViewID at 8 + 4 = 12.
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("NetworkMessageInfo", "m_Sender"), 8);
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("NetworkMessageInfo", "m_ViewID"), 12);
}

TEST(NetworkScripting, ScriptsServeAndLeave)
{
    Manager();
    MonoTestHost::RunManagedTests("NetworkScriptingTests");
}

TEST(NetworkScripting, ValueTypes)
{
    Manager();
    MonoTestHost::RunManagedTests("NetworkValueTests");
}

TEST(NetworkScripting, ScriptsPackTheirOwnState)
{
    Manager();
    MonoTestHost::RunManagedTests("ScriptStateTests");
}

TEST(NetworkScripting, APublicAddressIsOneOnAnInterfaceThatIsUp)
{
    netkit::InterfaceEntry e;
    e.name = "eth0";
    e.up = e.hasAddress = e.ipv4 = true;
    e.address = htonl(0xCB007105); // 203.0.113.5
    std::vector<netkit::InterfaceEntry> interfaces{e};
    Manager().SetInterfacesForTests(&interfaces);
    MonoTestHost::RunManagedTests("PublicAddressTests");
    // Changes the entry in place without setting the interfaces again: the manager holds a pointer
    // to this vector. 192.168.x.x is a private range, so the same interface now counts the other
    // way.
    interfaces[0].address = htonl(0xC0A80105); // 192.168.1.5
    MonoTestHost::RunManagedTests("PrivateAddressTests");
    // The manager outlives this test and the vector does not, so the pointer must be taken back
    // before returning.
    Manager().SetInterfacesForTests(nullptr);
}

TEST(NetworkScripting, ViewsSendAndRunRPCs)
{
    Manager();
    MonoTestHost::RunManagedTests("NetworkViewTests");
}

namespace
{
// The transport's answer to a call of name carrying an empty view ID payload.
std::string CallByName(NetworkManager& m, const std::string& name)
{
    netkit::BitStream rpc;
    rpc.Write(uint8_t(netkit::ID_RPC));
    // The name's length goes in one byte, so a name can have at most 255 characters.
    rpc.Write(uint8_t(name.size()));
    rpc.WriteBytes(name.data(), name.size());
    rpc.Write(uint32_t(0));
    netkit::SystemAddress from;
    // Handed straight to the peer's handler, with no connection needed. An empty result means the
    // name was found; otherwise it is the error text.
    return m.GetPeer().HandleRPCPacket(rpc.GetData(), rpc.GetNumberOfBytesUsed(), from);
}
} // namespace

TEST(NetworkScripting, MethodsWithTheRPCAttributeAreRegisteredByName)
{
    NetworkManager& m = Manager();
    ScriptingClassPtr holder = GetScriptingManager().GetScriptingTypeRegistry().GetType("IlvarTests", "RPCHolder");
    ASSERT_NE(holder, nullptr);
    // Building the script cache of a class is what registers its RPC methods. The cache is
    // released at once, so the checks below also show that the names outlast it.
    MonoScriptCache* cache = MonoScriptCache::Create(holder, nullptr);
    ASSERT_NE(cache, nullptr);
    cache->Release();
    EXPECT_EQ(CallByName(m, "TakeScore"), "");
    EXPECT_EQ(CallByName(m, "NotAnRPC"), "Unregistered RPC function 'NotAnRPC' called");
    NetworkManager later;
    EXPECT_EQ(CallByName(later, "TakeScore"), "") << "a manager made later knows the name too";
}
