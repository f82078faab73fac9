#pragma once
// Tells a game whether others can reach it: a public-address test (the tester connects back to the
// game's port) or a NAT-type test (the tester reports the kind of address translation in front of
// this peer). Runs on a peer of its own; results as the scripts see them:
//   -2 error, -1 running, 2 reachable (or no NAT), 3 public but the port is blocked, 4 public but not
//   serving, 5 port-restricted NAT, 6 symmetric NAT, 7 full-cone NAT, 8 address-restricted NAT.
// The NAT-type detection exchange is ours: 107 carries the address and port this peer's socket has on
// its own side (uint32 binary address as stored, uint16 port), so the tester can tell a translated
// source from a plain one; the tester may answer 109 with a uint16 port of its address, to which this
// peer sends one unconnected ping from the same socket (a mapping that changes per destination shows
// there); the answer is 108 with the NAT type (0 none, 1 full cone, 2 address restricted, 3 port
// restricted, 4 symmetric). Main thread.

#include "Platform/NetKit/NetworkUtility.h"
#include "Platform/NetKit/Peer.h"

#include <vector>

enum ConnectionTesterMessageID : uint8_t
{
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    ID_NAT_TYPE_DETECTION_PROBE = 109,
    ID_CONNECTION_TESTER_REQUEST = 253,
    ID_CONNECTION_TESTER_PORT_BLOCKED = 254,
};

class NetworkManager;

class ConnectionTester
{
public:
    explicit ConnectionTester(const netkit::SystemAddress& testerAddress);
    ~ConnectionTester();

    int RunTest(bool natTest, NetworkManager& manager);
    // Handles the tester's answers; the current result.
    int Update(NetworkManager& manager);
    // The tester connected back to the game port.
    void ReachedGamePort();
    void SetAddress(const netkit::SystemAddress& address);
    int GetStatus() const { return m_Status; }
    // The interface list that decides "public" (null: the system's).
    void SetInterfaces(const std::vector<netkit::InterfaceEntry>* interfaces) { m_Interfaces = interfaces; }
    // A test that has run this long without a result fails (-2): 60 seconds; tests shorten it.
    static void SetTimeoutForTests(double seconds);

private:
    void Finish(int status);
    void StartTest(NetworkManager& manager);

    int m_Status = -1;
    int m_TestKind = 0;
    netkit::Peer m_Peer;
    netkit::SystemAddress m_Address;
    double m_StartTime = 0;
    const std::vector<netkit::InterfaceEntry>* m_Interfaces = nullptr;
};
