// The duel example's players (its own Data folder, headless, its autoplay) against what a hostile
// content server and a hostile guest send: the match is played by the game's own rules all the same.
#include "Tests/Common/PlayerProcess.h"
#include "Tests/Common/SilentPort.h"
#include "Tests/Network/PeerChild.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <string>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DUEL_DATA_DIR)
#error "ILVAR_PLAYER_PATH and ILVAR_DUEL_DATA_DIR must name the player and the duel's Data folder"
#endif

using nlohmann::json;
using namespace peertest;

namespace
{
// A first goal on two busy processors comes within seconds, a match within about 40 s.
const double kMatchSeconds = 240.0;

// A UDP port of 127.0.0.1 free a moment ago, for the host to serve on.
uint16_t FreePort()
{
    SilentPort port;
    return port.port;
}

// The command of one side of the duel, headless, under a user folder of its own.
std::string DuelSide(const char* role, uint16_t port, const std::string& content, const std::string& userFolder)
{
    return "env -u DISPLAY XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " DUEL_ROLE=" + role +
           " DUEL_AUTOPLAY=1 DUEL_PORT=" + std::to_string(port) + " DUEL_CONTENT=" + content + " " + ILVAR_PLAYER_PATH +
           " --data " + ILVAR_DUEL_DATA_DIR;
}

// A user folder of the side's own for the test's length.
struct UserFolder
{
    explicit UserFolder(const char* name) : path("/tmp/ilvar-duel-" + std::to_string(getpid()) + "-" + name)
    {
        RunCommand("rm -rf " + path + " && mkdir -p " + path);
    }
    ~UserFolder() { RunCommand("rm -rf " + path); }
    const std::string path;
};
} // namespace

// The content server's settings are values a match cannot be played with (a speed that is not a
// number, no goals to win, a greeting of 2 MB), its picture and bundle noise: each side names the
// settings it refused, keeps its built-in ones and plays on. The speed made the ball stand at NaN and
// the goals ended the match before its first serve, both sides waiting for ever: a first goal scored
// on each side, the match still on, shows neither. (A match played to its end, both sides quitting,
// is the example's own test, test_example_duel.)
TEST(DuelExample, AHostileContentServersSettingsAreRefusedAndTheMatchIsPlayed)
{
    const std::string settings = "ballSpeed=NaN\ngoalsToWin=-1\ngreeting=" + std::string(2000000, 'A') + "\n";
    TestHTTPServer content(json{{"/settings.txt", {{"body", settings}}},
                                {"/table.png", {{"body", std::string(5000, '\x7f')}}},
                                {"/extra.ilvarweb", {{"body", "IlvarWeb" + std::string(3000, '\x01')}}}});
    ASSERT_TRUE(content.IsRunning());
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    const UserFolder hostFolder("host"), guestFolder("guest");
    BackgroundRun host(DuelSide("host", port, content.URL("/"), hostFolder.path));
    const std::string refused = "Duel: content missing: the setting ballSpeed=NaN refused, the setting goalsToWin=-1 refused, "
                                "the setting greeting=AAAAAAAAAAAAAAAAAAAA... (2000000 characters) refused; ball speed 6, goals to win 3";
    ASSERT_NE(host.WaitForLine(refused, 60), "") << host.Finish(1).output;
    ASSERT_NE(host.WaitForLine("Duel: hosting on port", 30), "");
    BackgroundRun guest(DuelSide("guest", port, content.URL("/"), guestFolder.path));
    EXPECT_NE(guest.WaitForLine(refused, 60), "");
    const std::string hostGoal = host.WaitForLine("Duel: score host", kMatchSeconds);
    const std::string guestGoal = guest.WaitForLine("Duel: score host", kMatchSeconds);
    EXPECT_NE(hostGoal, "") << host.OutputSoFar();
    EXPECT_NE(guestGoal, "") << guest.OutputSoFar();
    // A first goal of three leaves the match on.
    EXPECT_EQ(host.OutputSoFar().find("match over"), std::string::npos) << host.OutputSoFar();
    EXPECT_EQ(guest.OutputSoFar().find("match over"), std::string::npos) << guest.OutputSoFar();
}

// A guest calling the host's score RPC itself (its own score, enough to win) is refused by the host,
// which keeps its own count: the call ended the match on the host as the guest said.
TEST(DuelExample, AGuestsForgedScoreIsRefusedByTheHost)
{
    const uint16_t port = FreePort();
    ASSERT_NE(port, 0);
    // No content server: the built-in settings.
    const SilentPort noContent(SOCK_STREAM);
    const UserFolder hostFolder("forged");
    BackgroundRun host(DuelSide("host", port, "http://127.0.0.1:" + std::to_string(noContent.port) + "/", hostFolder.path));
    ASSERT_NE(host.WaitForLine("Duel: hosting on port", 60), "") << host.Finish(1).output;

    Child guest;
    guest.Start([port] {
        NetworkManager m;
        Attach(m);
        m.RegisterRPCName("Scored");
        if (m.Connect("127.0.0.1", port, 0, "") != 0)
            return;
        Pump(m, 20, {}, [&m] { return m.IsClient(); });
        if (!m.IsClient())
            return;
        Report("JOINED");
        // To the host alone, and buffered for everyone: host 0, guest 99.
        for (int mode : {0, 6})
        {
            BitStream call;
            NetworkViewID::Scene(1).Write(call);
            const uint8_t bits = uint8_t(mode);
            call.WriteBits(&bits, 3);
            call.Write(int32_t(0));
            call.Write(int32_t(99));
            m.PerformRPC("Scored", mode, call, NetworkViewID::Scene(1), 0);
        }
        Report("SENT");
        Pump(m, 3);
        m.Disconnect(200, true);
    });
    ASSERT_NE(guest.WaitLine("JOINED", 30), "");
    ASSERT_NE(guest.WaitLine("SENT", 10), "");
    EXPECT_NE(host.WaitForLine("Duel: a score from player 1 refused: only the host scores", 30), "");
    EXPECT_NE(host.WaitForLine("Duel: player 1 left", 30), "");
    const PlayerRun run = host.Finish(0.5);
    EXPECT_EQ(run.output.find("Duel: score host 0 guest 99"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("match over"), std::string::npos) << run.output;
}
