/*
 * Holds what the services share: the stop condition, start-up, logging and the address format.
 * Listen installs the signal handlers and sets the deadline that Running then polls, so a service
 * calls it before its loop. Until then the deadline is the clock's maximum and never passes.
 */
#include "Tools/netservices/Services.h"

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>

namespace netservices
{
namespace
{
// Set from the signal handler and read by the loops, hence atomic.
std::atomic<bool> gStop{false};
std::chrono::steady_clock::time_point gUntil = std::chrono::steady_clock::time_point::max();

void OnSignal(int) { gStop = true; }
} // namespace

void Say(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool Running() { return !gStop && std::chrono::steady_clock::now() < gUntil; }

bool Listen(netkit::Peer& peer, const Options& options, const char* service)
{
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    if (options.seconds > 0)
        gUntil = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(options.seconds));
    // Room for the connections a service makes itself (the tester's connections back).
    if (!peer.Startup(options.connections + 8, 1, options.port))
    {
        std::fprintf(stderr, "%s: cannot listen on UDP port %u (in use?)\n", service, unsigned(options.port));
        return false;
    }
    // Fewer than Startup made room for: with 64 connections there are 72 places, and 8 stay free
    // for outgoing ones.
    peer.SetMaximumIncomingConnections(options.connections);
    peer.SetIncomingPassword(options.password);
    Say(std::string(service) + " listening PORT " + std::to_string(peer.GetPort()));
    return true;
}

void WriteInvertedAddress(netkit::BitStream& s, const netkit::SystemAddress& a)
{
    s.Write(uint32_t(~ntohl(a.binaryAddress)));
    s.Write(uint16_t(a.port));
}

bool ReadInvertedAddress(netkit::BitStream& s, netkit::SystemAddress& a)
{
    uint32_t inverted = 0;
    uint16_t port = 0;
    if (!s.Read(inverted) || !s.Read(port))
        return false;
    // Reached only when both fields were read, so a failed read leaves the caller's address
    // unchanged.
    a = netkit::SystemAddress();
    a.binaryAddress = htonl(~inverted);
    a.port = port;
    return true;
}

void SendTo(netkit::Peer& peer, const netkit::BitStream& out, const netkit::SystemAddress& to)
{
    peer.Send(out, netkit::HIGH_PRIORITY, netkit::RELIABLE_ORDERED, 0, to, false);
}
} // namespace netservices
