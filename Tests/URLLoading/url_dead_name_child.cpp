// A process of the URL-loading tests whose resolver asks only a name server that never answers (the
// look-up of a name fails after 30 s): a connection to such a name, cancelled, must hold neither a
// later connection nor the process's exit. Run by WWWTests with the URL of a loopback server; prints
// what it saw as lines. Needs root for its mount namespace ("LATER SKIP <why>" otherwise).
//
//   url_dead_name_child URL
#include "Platform/URLLoading/URLConnection.h"
#include "Tests/Network/NameServer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

namespace
{
// The name server's silence lasts this long for each look-up (the resolver's longest time-out).
const int kLookUpSeconds = 30;
// How long the later connection is waited for: well inside the look-up's time.
const double kWaitSeconds = 20.0;

class Recorder : public URLConnectionDelegate
{
public:
    void DidReceiveResponse(URLConnection&, const URLResponse&) override {}
    void DidReceiveData(URLConnection&, const uint8_t* bytes, size_t length) override { body.append(reinterpret_cast<const char*>(bytes), length); }
    void DidFinishLoading(URLConnection&) override { ended = "finished"; }
    void DidFailWithError(URLConnection&, const std::string& description) override { ended = "failed: " + description; }

    std::string body;
    std::string ended;
};

std::shared_ptr<URLConnection> Start(const std::string& url, const std::shared_ptr<Recorder>& recorder)
{
    URLRequest request;
    request.url = url;
    return URLConnection::Start(request, recorder);
}

void PumpFor(double seconds, const std::shared_ptr<Recorder>& until = nullptr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline && (until == nullptr || until->ended.empty()))
    {
        PumpURLConnections();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string why = peertest::UseSlowNameServer("127.83.44.31", 0, kLookUpSeconds);
    if (!why.empty())
    {
        Say("LATER SKIP " + why);
        return 0;
    }
    // A download of a name nobody answers, given up on while its look-up waits.
    auto silent = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> lookingUp = Start("http://silent.test./", silent);
    PumpFor(0.3);
    lookingUp->Cancel();
    auto later = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> next = Start(argv[1], later);
    PumpFor(kWaitSeconds, later);
    Say("LATER " + (later->ended.empty() ? std::string("still waiting") : later->ended + " " + later->body));
    // The process ends while another look-up waits: the transfer thread closes it on the way out.
    auto pending = std::make_shared<Recorder>();
    std::shared_ptr<URLConnection> atExit = Start("http://silent.test./", pending);
    PumpFor(0.3);
    Say("EXITING");
    return 0;
}
