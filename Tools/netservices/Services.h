#pragma once
// The network services a game's settings point at, one per process: the NAT facilitator, the relay
// proxy, the connection tester and the master server. Each listens on one net-kit peer, prints
// "<service> listening PORT <n>" once it does, one line per notable event after that, and runs until
// SIGINT or SIGTERM (or the time limit given). Every message is checked against its sender before it
// is acted on; the services trust nothing but the transport's own events.
#include "Platform/NetKit/BitStream.h"
#include "Platform/NetKit/Peer.h"

#include <cstdint>
#include <string>

namespace netservices
{
struct Options
{
    uint16_t port = 0;
    int connections = 64;
    std::string password; // the proxy's and the master server's transport password
    double seconds = 0; // 0: until a signal
    // The proxy's relay ports: first and count (count 0: none to give).
    int relayFirst = 40000;
    int relayCount = 100;
};

// Default ports, as the game's settings have them.
inline constexpr uint16_t kFacilitatorPort = 50005;
inline constexpr uint16_t kProxyPort = 10746;
inline constexpr uint16_t kTesterPort = 10737;
inline constexpr uint16_t kMasterServerPort = 23466;

// Exit statuses: 0 after a signal or the time limit, 1 when the port cannot be had.
int RunFacilitator(const Options& options);
int RunProxy(const Options& options);
int RunTester(const Options& options);
int RunMasterServer(const Options& options);

// One line on standard output, flushed.
void Say(const std::string& line);
// False once a signal came or the time limit passed.
bool Running();
// Starts the peer on the options' port and connection count, or says why not.
bool Listen(netkit::Peer& peer, const Options& options, const char* service);
// An address field of the engine's messages: the binary address with every bit inverted, the port.
void WriteInvertedAddress(netkit::BitStream& s, const netkit::SystemAddress& a);
bool ReadInvertedAddress(netkit::BitStream& s, netkit::SystemAddress& a);
// Sends a whole stream, reliable and ordered.
void SendTo(netkit::Peer& peer, const netkit::BitStream& out, const netkit::SystemAddress& to);
} // namespace netservices
