// A playing movie on the headless shell's screen: its frame drawn over the paused player, centred
// on the movie's background colour by its scaling mode, read back from the main drawable.

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/Services/MoviePlayback.h"
#include "Classes/UI/ViewControllers.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Tests/Shell/ShellTestSupport.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Plays a generated red clip through the shell and checks where its frame lands on screen and
// which orientations its view controller accepts. SetUp builds a temporary bundle holding the
// clip, and each test launches the controller, starts the player on that bundle and asks for the
// movie. The request only queues the movie: PumpMoviePlayback has to run before there is a frame
// to present or a controller to query. TearDown stops playback before the shell goes down, then
// deletes the bundle.
class MovieScreenTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be checked again
        // here.
        if (IsSkipped())
            return;
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char folder[] = "/tmp/ilvar-movie-screen-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        bundle = folder;
        mkdir((bundle + "/Data").c_str(), 0755);
        mkdir((bundle + "/Data/Raw").c_str(), 0755);
        // Red, 4:3.
        const std::string command = std::string(ILVAR_FFMPEG_TOOL) + " -loglevel error -y -f lavfi -i color=c=red:s=64x48:r=10:d=1 " +
                                    "-c:v mpeg2video -q:v 2 -f mpegts " + bundle + "/Data/Raw/red.ts";
        ASSERT_EQ(std::system(command.c_str()), 0);
        SetMovieWaitForTests(10.0);
    }
    void TearDown() override
    {
        StopMovie();
        SetMovieWaitForTests(0.0);
        ShellTest::TearDown();
        // TearDown also runs after a skipped or failed SetUp, when no folder may have been made
        // and the name is still empty.
        if (!bundle.empty())
            std::system(("rm -rf " + bundle).c_str());
    }
    // A pixel of the main drawable, (x, y) from the bottom left, each channel "hi" (235 and up),
    // "lo" (20 and below) or "mid": the decoder's colours are near, not exact.
    std::string Pixel(int x, int y)
    {
        IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
        // glReadPixels reads the framebuffer bound in the current context, so the context comes
        // first, then the binding, then the read.
        MakeShellGLContextCurrent(surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        auto level = [](unsigned char v) { return std::string(v >= 235 ? "hi" : v <= 20 ? "lo" : "mid"); };
        return level(rgba[0]) + " " + level(rgba[1]) + " " + level(rgba[2]);
    }
    std::string bundle;
};

TEST_F(MovieScreenTest, AnAspectFitMovieSitsMidScreenOnItsBackground)
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(bundle));
    // Green shares no bright channel with the red clip, so a pixel tells frame from background.
    const uint8_t green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(PlayFullScreenMovie("red.ts", green, 0, 1));
    PumpMoviePlayback();
    ASSERT_TRUE(PresentMovieFrame());
    // 320 x 480 points, portrait: the movie fills the width, 240 high, from 120 to 360.
    EXPECT_EQ(Pixel(160, 240), "hi lo lo") << "red mid-screen";
    EXPECT_EQ(Pixel(160, 440), "lo hi lo") << "the background above";
    EXPECT_EQ(Pixel(160, 40), "lo hi lo") << "the background below";
    EXPECT_EQ(Pixel(5, 240), "hi lo lo") << "the full width";
}
TEST_F(MovieScreenTest, TheMovieControllerTurnsOnlyAsTheRequestedOrientationAllows)
{
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_TRUE(InitPlayerApplication(bundle));
    ScreenManager* screen = GetScreenManagerPtr();
    ASSERT_NE(screen, nullptr);
    const uint8_t black[4] = {0, 0, 0, 255};
    ASSERT_TRUE(PlayFullScreenMovie("red.ts", black, 0, 1));
    EXPECT_EQ(GetPresentedVideoViewController(), nullptr) << "it starts on the next turn";
    PumpMoviePlayback();
    IlvarVideoViewController* movie = GetPresentedVideoViewController();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(IlvarVideoViewController::IsInitialized());
    EXPECT_NE(movie->GetMoviePlayer(), nullptr);
    EXPECT_NE(movie->GetContentURL().find("/Data/Raw/red.ts"), std::string::npos);

    struct Case
    {
        int requested;
        // One bit per orientation, 1 shifted left by its number: requested 3 gives 8, requested 4
        // gives 16. Requested 0 is expected to give 2, as portrait does.
        int mask;
        int turnsTo;
        bool turns;
    };
    const Case cases[] = {
        {1, 2, 1, true}, {1, 2, 3, false}, {3, 8, 3, true}, {4, 16, 1, false}, {0, 2, 2, false},
    };
    for (const Case& c : cases)
    {
        screen->SetRequestedOrientation(c.requested);
        EXPECT_EQ(movie->supportedInterfaceOrientations(), c.mask) << c.requested;
        EXPECT_EQ(movie->shouldAutorotateToInterfaceOrientation(c.turnsTo), c.turns) << c.requested << " to " << c.turnsTo;
    }
    // Under autorotation the allowed orientations: portrait and landscape left here.
    screen->SetRequestedOrientation(5);
    // All four flags are set, so none keeps an earlier value. Flags 1 and 8 stand for orientations
    // 1 and 4, hence the mask 2 | 16 below.
    for (int bit : {1, 2, 4, 8})
        screen->SetAllowedAutorotation(bit, bit == 1 || bit == 8);
    EXPECT_EQ(movie->supportedInterfaceOrientations(), 2 | 16);
    EXPECT_TRUE(movie->shouldAutorotateToInterfaceOrientation(4));
    EXPECT_FALSE(movie->shouldAutorotateToInterfaceOrientation(3));

    StopMovie();
    EXPECT_EQ(GetPresentedVideoViewController(), nullptr);
}
} // namespace
