// ilvar-netservices: one network service per process, chosen by its flag.
//   --facilitator | --proxy | --tester | --master-server
//   [--port N] [--connections N] [--password TEXT] [--relay-ports FIRST:COUNT] [--seconds S]
//   [--exit-with-parent]
#include "Tools/netservices/Services.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
// Returns the exit status 2, so main can print the help and leave with a single return at each bad
// argument.
int Usage()
{
    std::fprintf(stderr, "usage: ilvar-netservices --facilitator | --proxy | --tester | --master-server\n"
                         "       [--port N] [--connections N] [--password TEXT] [--relay-ports FIRST:COUNT] [--seconds S]\n"
                         "       [--exit-with-parent]\n");
    return 2;
}

// Accepts decimal text only when strtol consumes all of it and the value lies in low..high, both
// included. On failure out keeps its old value.
bool Number(const char* text, long low, long high, long& out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Empty text leaves end at text, and "80x" stops at the x, so both fail. A number too big for
    // long comes back as the type's limit, which the callers' ranges exclude.
    if (end == text || *end != '\0' || v < low || v > high)
        return false;
    out = v;
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    using namespace netservices;
    int (*service)(const Options&) = nullptr;
    uint16_t defaultPort = 0;
    bool portGiven = false;
    Options options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        long v = 0;
        const struct { const char* flag; int (*run)(const Options&); uint16_t port; } kServices[] = {
            {"--facilitator", RunFacilitator, kFacilitatorPort},
            {"--proxy", RunProxy, kProxyPort},
            {"--tester", RunTester, kTesterPort},
            {"--master-server", RunMasterServer, kMasterServerPort},
        };
        bool chosen = false;
        for (const auto& s : kServices)
            if (a == s.flag)
            {
                // Repeating the same flag is refused too, since service is already set.
                if (service)
                    return Usage(); // one service a process
                service = s.run, defaultPort = s.port, chosen = true;
            }
        if (chosen)
            continue;
        // The && order matters: ++i consumes the value only once the flag has matched and a value
        // exists. A missing or bad value falls through to the final else and prints the usage.
        if (a == "--port" && hasValue && Number(argv[++i], 0, 65535, v))
            options.port = uint16_t(v), portGiven = true;
        else if (a == "--connections" && hasValue && Number(argv[++i], 1, 4096, v))
            options.connections = int(v);
        else if (a == "--exit-with-parent")
        {
            // A supervisor's child: ends (as on SIGTERM) when the process that started it ends.
            if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() == 1)
                return 0;
        }
        else if (a == "--password" && hasValue)
            options.password = argv[++i];
        else if (a == "--seconds" && hasValue && Number(argv[++i], 1, 100000000, v))
            options.seconds = double(v);
        else if (a == "--relay-ports" && hasValue)
        {
            const std::string range = argv[++i];
            const size_t colon = range.find(':');
            long first = 0, count = 0;
            // The npos test must come first, as both substr calls rely on a real colon. The sum is
            // one past the last port: 65000:536 ends at 65535 and passes, 65000:537 does not.
            if (colon == std::string::npos || !Number(range.substr(0, colon).c_str(), 1, 65535, first) ||
                !Number(range.substr(colon + 1).c_str(), 0, 65535, count) || first + count > 65536)
                return Usage();
            options.relayFirst = int(first), options.relayCount = int(count);
        }
        else
            return Usage();
    }
    if (!service)
        return Usage();
    // Applied after the loop so flags may come in any order; an explicit --port 0 is kept.
    if (!portGiven)
        options.port = defaultPort;
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    return service(options);
}
