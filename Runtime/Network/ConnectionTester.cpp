/*
 * Runs one reachability test at a time against a remote tester and keeps the outcome as a status
 * number. RunTest chooses the test and connects, StartTest sends the request once the connection
 * stands, and Update must be called repeatedly to read the answers and apply the timeout.
 * m_TestKind is 0 when idle, 1 for the NAT test and 2 for the public-address test. Every ending
 * goes through Finish, which stores the status and shuts the peer down.
 */
#include "Runtime/Network/ConnectionTester.h"

#include "Platform/NetKit/BitStream.h"
#include "Runtime/Network/NetworkManager.h"

#include <chrono>

using netkit::BitStream;
using netkit::Packet;

namespace
{
// A tester that accepts and never answers would otherwise leave the test running for good.
double gTimeoutSeconds = 60;

// Seconds on the system clock; the callers use only the difference between two readings.
double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
} // namespace

ConnectionTester::ConnectionTester(const netkit::SystemAddress& testerAddress) : m_Address(testerAddress) {}

ConnectionTester::~ConnectionTester() { m_Peer.Shutdown(0); }

// Drops any test in progress without a result: the status returns to -1 and the next RunTest
// starts the peer again for the new address.
void ConnectionTester::SetAddress(const netkit::SystemAddress& address)
{
    m_Address = address;
    m_Status = -1;
    m_TestKind = 0;
    m_Peer.Shutdown(200);
}

// With the kind back at 0, Update returns this status without reading packets, until RunTest
// starts another test.
void ConnectionTester::Finish(int status)
{
    m_Status = status;
    m_TestKind = 0;
    m_Peer.Shutdown(200);
}

// The public test has no success message from the tester; this call is what turns it into 2.
void ConnectionTester::ReachedGamePort() { Finish(2); }

void ConnectionTester::SetTimeoutForTests(double seconds) { gTimeoutSeconds = seconds; }

int ConnectionTester::RunTest(bool natTest, NetworkManager& manager)
{
    // After an error, new tests are held off until more than 60 seconds have passed since the
    // failed one started. A test that failed after 10 seconds therefore keeps returning -2 for
    // another 50.
    if (m_Status == -2)
    {
        if (WallSeconds() - m_StartTime <= 60)
            return -2;
        m_StartTime = WallSeconds();
        m_Status = -1;
    }
    // A test already running is left alone, so a caller may poll with RunTest.
    if (m_TestKind != 0)
        return -1;
    if (!m_Peer.IsActive() && !m_Peer.Startup(2, 1, 0))
    {
        manager.NetworkError("Failed to initialize network connection before NAT test.");
        return -2;
    }
    m_StartTime = WallSeconds();
    const std::string where = m_Address.ToString();
    // Without a public address the NAT test runs even if the caller did not ask for it.
    if (!netkit::HavePublicAddress(m_Interfaces) || natTest)
    {
        if (!m_Peer.IsConnected(m_Address))
        {
            manager.NetworkInfo("Connecting to connection tester at %s", where.c_str());
            if (!m_Peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, ""))
            {
                manager.NetworkError("Failed to connect to connection tester during NAT test.");
                return -2;
            }
        }
        // The kind must be set before StartTest, which picks its message by it. If the connection
        // is still being made, the accepted packet in Update calls StartTest later.
        m_Status = -1;
        m_TestKind = 1;
        // Already connected: the test starts at once.
        if (m_Peer.IsConnected(m_Address))
            StartTest(manager);
        return -1;
    }
    manager.NetworkInfo("Starting public address connection test.");
    // The tester has to connect back to a listening game, so without a server the test ends at
    // once with 4.
    if (!manager.IsServer())
    {
        Finish(4);
        return 4;
    }
    if (!m_Peer.Connect(m_Address.ToString(false).c_str(), m_Address.port, ""))
    {
        manager.NetworkError("Failed to connect the connection tester.");
        return -2;
    }
    m_Status = -1;
    m_TestKind = 2;
    return -1;
}

void ConnectionTester::StartTest(NetworkManager& manager)
{
    BitStream out;
    if (m_TestKind == 1)
    {
        manager.NetworkInfo("Starting NAT connection test.");
        out.Write(uint8_t(ID_NAT_TYPE_DETECTION_REQUEST));
        netkit::SystemAddress local;
        // Zero is sent when the local address cannot be parsed, so the request keeps its layout.
        if (!local.SetHost(netkit::GetLocalIP(m_Address.ToString(false).c_str()).c_str()))
            local.binaryAddress = 0;
        out.Write(local.binaryAddress);
        out.Write(uint16_t(m_Peer.GetPort()));
    }
    else if (m_TestKind == 2)
    {
        out.Write(uint8_t(ID_CONNECTION_TESTER_REQUEST));
        out.Write(int32_t(manager.GetPort()));
        manager.NetworkInfo("Connection Tester requesting test on external IP and port %d", manager.GetPort());
    }
    else
        return;
    m_Peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, m_Address, false);
}

int ConnectionTester::Update(NetworkManager& manager)
{
    // Checked before the packets, so a tester that stays silent still brings the test to an end.
    if (m_TestKind != 0 && WallSeconds() - m_StartTime > gTimeoutSeconds)
    {
        manager.NetworkError("Timeout during connection test");
        Finish(-2);
        return m_Status;
    }
    if (!m_Peer.IsActive() || m_TestKind == 0)
        return m_Status;
    while (Packet* p = m_Peer.Receive())
    {
        // An empty packet counts as id 0, so its data is not touched.
        const uint8_t id = p->length() > 0 ? p->data[0] : 0;
        const std::string from = p->systemAddress.ToString();
        switch (id)
        {
            case netkit::ID_CONNECTION_REQUEST_ACCEPTED: StartTest(manager); break;
            case netkit::ID_ALREADY_CONNECTED:
                manager.NetworkInfo("Already connected to connection tester, attempting to trigger new test.");
                StartTest(manager);
                break;
            case netkit::ID_CONNECTION_ATTEMPT_FAILED:
                manager.NetworkInfo("Failed to connect to connection tester at %s", from.c_str());
                Finish(-2);
                break;
            case netkit::ID_NO_FREE_INCOMING_CONNECTIONS:
                manager.NetworkError("The connection tester is not accepting new connections, test finished.");
                Finish(-2);
                break;
            case netkit::ID_DISCONNECTION_NOTIFICATION:
                manager.NetworkInfo("Disconnected from connection tester.");
                Finish(-2);
                break;
            case netkit::ID_CONNECTION_LOST:
                manager.NetworkError("Lost connection to connection tester.");
                Finish(-2);
                break;
            case netkit::ID_CONNECTION_BANNED:
                manager.NetworkInfo("The connection tester has banned this connection.");
                Finish(-2);
                break;
            case ID_NAT_TYPE_DETECTION_RESULT:
            {
                // Indexed by the NAT type in the packet's second byte: type 3, port restricted,
                // gives status 5. A missing byte becomes -1 and is refused along with anything
                // above 4.
                static const int kResults[] = {2, 7, 8, 5, 6};
                const int type = p->length() > 1 ? p->data[1] : -1;
                if (type >= 0 && type <= 4)
                    Finish(kResults[type]);
                else
                {
                    manager.NetworkError("Connection Tester returned invalid NAT type.");
                    Finish(-2);
                }
                break;
            }
            case ID_NAT_TYPE_DETECTION_PROBE:
            {
                // Only the tester's own address is pinged, at the port it names.
                uint16_t port = 0;
                BitStream in(p->data.data(), p->length());
                uint8_t skipped = 0;
                // The first read steps over the message id so that the second one lands on the
                // port.
                if (m_TestKind == 1 && p->systemAddress == m_Address && in.Read(skipped) && in.Read(port) && port != 0)
                    m_Peer.Ping(m_Address.ToString(false).c_str(), port);
                break;
            }
            case ID_CONNECTION_TESTER_PORT_BLOCKED: Finish(3); break;
            default: manager.NetworkInfo("Received invalid message type %d from connection tester at %s", int(id), from.c_str()); break;
        }
        m_Peer.DeallocatePacket(p);
        // A case above may have called Finish and shut the peer down, so the loop must not receive
        // from it again.
        if (!m_Peer.IsActive())
            break;
    }
    return m_Status;
}
