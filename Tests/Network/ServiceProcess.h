#pragma once
// The network services program (Tools/netservices) run for a test: one service by its flag on a
// system-chosen loopback port, ended with the test or by its own time limit.
#include "Tests/Common/PlayerProcess.h"

#include <memory>
#include <string>

#if !defined(ILVAR_NETSERVICES_PATH)
#error "ILVAR_NETSERVICES_PATH must name the services program"
#endif

namespace peertest
{
struct Service
{
    std::unique_ptr<BackgroundRun> run;
    uint16_t port = 0;

    // flag: "--facilitator", "--proxy", "--tester" or "--master-server"; false when it did not listen.
    bool Start(const std::string& flag, const std::string& options = "", int seconds = 60)
    {
        run = std::make_unique<BackgroundRun>(std::string(ILVAR_NETSERVICES_PATH) + " " + flag + " --port 0 --exit-with-parent --seconds " +
                                              std::to_string(seconds) + " " + options);
        const std::string line = run->WaitForLine("PORT ", 10);
        if (line.empty())
            return false;
        port = static_cast<uint16_t>(std::stoi(line.substr(line.find("PORT ") + 5)));
        return true;
    }
    // The first line of its output holding text, waiting at most seconds.
    std::string WaitLine(const std::string& text, double seconds = 10) { return run->WaitForLine(text, seconds); }
};
} // namespace peertest
