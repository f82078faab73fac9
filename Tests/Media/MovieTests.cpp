// Full-screen movies: where a script's path plays from, the player paused while a movie plays and
// resumed after, the frames decoded at their times, cancel-on-touch only after the first half
// second, a source that cannot be opened, and decoder libraries the loader refuses.

#include "Classes/Services/MoviePlayback.h"
#include "Classes/ShellGlue.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Media/MovieDecoder.h"
#include "Platform/Shell/ShellEvents.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cmath>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
double gNow = 0.0;
double TestClock()
{
    return gNow;
}

const std::string& Bundle()
{
    static const std::string bundle = "/tmp/ilvar-movies-" + std::to_string(getpid());
    return bundle;
}

// A one-second 64 x 48 movie of one colour at 10 frames a second (another size, starting at a
// later second, to be joined after another).
std::string MakeMovie(const std::string& path, const char* colour, const char* size = "64x48", int startSecond = 0)
{
    const std::string command = std::string(ILVAR_FFMPEG_TOOL) + " -loglevel error -y -f lavfi -i color=c=" + colour + ":s=" + size +
                                ":r=10:d=1 -c:v mpeg2video -q:v 2 -f mpegts -output_ts_offset " + std::to_string(startSecond) + " " + path;
    return std::system(command.c_str()) == 0 ? path : std::string();
}

// The same with a 440 Hz tone at 22050 frames a second, mono.
std::string MakeMovieWithSound(const std::string& path)
{
    const std::string command = std::string(ILVAR_FFMPEG_TOOL) + " -loglevel error -y -f lavfi -i color=c=green:s=64x48:r=10:d=1 " +
                                "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=1 -c:v mpeg2video -q:v 2 -c:a mp2 -ac 1 " +
                                "-shortest -f mpegts " + path;
    return std::system(command.c_str()) == 0 ? path : std::string();
}

class Movies : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        mkdir(Bundle().c_str(), 0755);
        mkdir((Bundle() + "/Data").c_str(), 0755);
        mkdir((Bundle() + "/Data/Raw").c_str(), 0755);
        mkdir((Bundle() + "/Movies").c_str(), 0755);
        MakeMovie(Bundle() + "/Data/Raw/red.ts", "red");
        MakeMovie(Bundle() + "/Movies/blue.ts", "blue");
        MakeMovieWithSound(Bundle() + "/Data/Raw/tone.ts");
        // A red second at 64 x 48 then a blue one at 32 x 24 (joined clips, or a web stream that
        // changes its quality).
        const std::string smaller = MakeMovie(Bundle() + "/smaller.ts", "blue", "32x24", 1);
        if (!smaller.empty())
            std::system(("cat " + Bundle() + "/Data/Raw/red.ts " + smaller + " > " + Bundle() + "/Data/Raw/resized.ts").c_str());
    }
    static void TearDownTestSuite()
    {
        std::system(("rm -rf " + Bundle()).c_str());
    }
    void SetUp() override
    {
        ASSERT_EQ(access((Bundle() + "/Data/Raw/red.ts").c_str(), R_OK), 0) << "ffmpeg made the movies";
        ASSERT_EQ(access((Bundle() + "/Movies/blue.ts").c_str(), R_OK), 0);
        SetMovieFolders(Bundle(), "");
        SetMovieClockForTests(&TestClock);
        SetMovieWaitForTests(10.0);
        gNow = 100.0;
    }
    void TearDown() override
    {
        StopMovie();
        SetMovieClockForTests(nullptr);
        SetMovieWaitForTests(0.0);
    }
    const uint8_t kBlack[4] = {0, 0, 0, 255};
};

// The colour of the frame's middle pixel, "r g b" rounded to tens.
std::string MiddleColour()
{
    MovieFrameView view;
    if (!GetMovieFrame(view) || view.pixels == nullptr || view.pixels->empty())
        return "none";
    const size_t at = (size_t(view.height / 2) * size_t(view.width) + size_t(view.width / 2)) * 4;
    auto ten = [](uint8_t v) { return std::to_string((v + 5) / 10 * 10); };
    return ten((*view.pixels)[at]) + " " + ten((*view.pixels)[at + 1]) + " " + ten((*view.pixels)[at + 2]);
}

TEST_F(Movies, PathsResolveBelowTheBundleAndRaw)
{
    const std::pair<const char*, std::string> cases[] = {
        {"red.ts", Bundle() + "/Data/Raw/red.ts"},
        {"/Movies/blue.ts", Bundle() + "/Movies/blue.ts"},
        {"http://127.0.0.1:1/a/../b.ts", "http://127.0.0.1:1/a/../b.ts"},
        {"../secret.ts", ""},
        {"a/../../b.ts", ""},
        {"/Movies/../../etc/passwd", ""},
    };
    for (const auto& [path, resolved] : cases)
        EXPECT_EQ(ResolveMoviePath(path), resolved) << path;
    SetMovieFolders(Bundle(), "/elsewhere");
    EXPECT_EQ(ResolveMoviePath("red.ts"), "/elsewhere/Raw/red.ts") << "a --data folder holds Raw";
    EXPECT_FALSE(PlayFullScreenMovie("../red.ts", kBlack, 0, 1));
    EXPECT_FALSE(IsMoviePlaying());
}

TEST_F(Movies, PlayOverThePausedPlayerAndEndAtTheLastFrame)
{
    const std::pair<const char*, const char*> cases[] = {{"red.ts", "250 0 0"}, {"/Movies/blue.ts", "0 0 250"}};
    for (const auto& [path, colour] : cases)
    {
        ASSERT_TRUE(PlayFullScreenMovie(path, kBlack, 0, 1)) << path;
        EXPECT_EQ(GetApplicationPauseState(), 2) << "paused while it plays";
        EXPECT_FALSE(PlayFullScreenMovie(path, kBlack, 0, 1)) << "a second request is ignored";
        EXPECT_EQ(MiddleColour(), "none") << "it starts on the next turn";
        PumpMoviePlayback();
        EXPECT_EQ(MiddleColour(), colour) << path;
        gNow += 0.55;
        PumpMoviePlayback();
        EXPECT_TRUE(IsMoviePlaying()) << path;
        gNow += 1.0;
        PumpMoviePlayback();
        EXPECT_FALSE(IsMoviePlaying()) << "past its last frame: " << path;
        EXPECT_EQ(GetApplicationPauseState(), 0) << "the player resumes";
    }
}

// Each frame is shown at its own size: from the change on, the movie went on showing its last
// frame of the first size.
TEST_F(Movies, AMovieWhosePictureChangesSizeShowsEachFrameAtItsOwn)
{
    ASSERT_TRUE(PlayFullScreenMovie("resized.ts", kBlack, 0, 1));
    PumpMoviePlayback();
    MovieFrameView view;
    ASSERT_TRUE(GetMovieFrame(view));
    EXPECT_EQ(view.width, 64);
    EXPECT_EQ(MiddleColour(), "250 0 0");
    gNow += 1.5;
    PumpMoviePlayback();
    ASSERT_TRUE(GetMovieFrame(view));
    EXPECT_EQ(view.width, 32);
    EXPECT_EQ(view.height, 24);
    ASSERT_EQ(view.pixels->size(), 32u * 24u * 4u);
    EXPECT_EQ(MiddleColour(), "0 0 250");
}

TEST_F(Movies, CancelOnTouchWaitsHalfASecond)
{
    ASSERT_TRUE(PlayFullScreenMovie("red.ts", kBlack, 2, 1));
    PumpMoviePlayback();
    gNow += 0.4;
    EXPECT_TRUE(HandleMovieTouch());
    EXPECT_TRUE(IsMoviePlaying()) << "too early to cancel";
    gNow += 0.2;
    EXPECT_TRUE(HandleMovieTouch());
    EXPECT_FALSE(IsMoviePlaying()) << "cancelled";
    EXPECT_EQ(GetApplicationPauseState(), 0);
    EXPECT_FALSE(HandleMovieTouch()) << "no movie, the touch goes on";

    ASSERT_TRUE(PlayFullScreenMovie("red.ts", kBlack, 0, 1));
    PumpMoviePlayback();
    gNow += 0.6;
    HandleMovieTouch();
    EXPECT_TRUE(IsMoviePlaying()) << "full controls: a touch does not cancel";
}

// Each logs why, naming the file. A picture past the largest any video level allows (a few
// hundred kilobytes of H.264 at 8192 x 8192 took 2.8 GB to play) is refused before decoding.
TEST_F(Movies, ASourceThatCannotPlayIsNamedAndResumesThePlayer)
{
    const std::string raw = Bundle() + "/Data/Raw/";
    ASSERT_TRUE(WriteBytesToFile("", 0, raw + "empty.mp4"));
    const std::string huge = std::string(ILVAR_FFMPEG_TOOL) + " -loglevel error -y -f lavfi -i color=c=red:s=8200x4360:r=10:d=0.1 ";
    ASSERT_EQ(std::system((huge + "-c:v libx264 -preset ultrafast " + raw + "huge.mp4").c_str()), 0);
    // A transport stream tells its size only once the probe decodes a picture, which it refuses.
    ASSERT_EQ(std::system((huge + "-c:v mpeg2video -q:v 31 -f mpegts " + raw + "huge.ts").c_str()), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"missing.ts", "cannot open"},
        {"empty.mp4", "cannot open"},
        {"huge.mp4", "is 8200 x 4360 pixels, larger than a movie's largest (8192 x 4352)"},
        {"huge.ts", "cannot decode the video of"},
    };
    for (const auto& [name, reason] : cases)
    {
        ConsoleCapture console;
        ASSERT_TRUE(PlayFullScreenMovie(name, kBlack, 0, 1));
        EXPECT_EQ(GetApplicationPauseState(), 2);
        PumpMoviePlayback();
        EXPECT_FALSE(IsMoviePlaying()) << name;
        EXPECT_EQ(GetApplicationPauseState(), 0) << name;
        const std::string text = console.Text();
        EXPECT_NE(text.find("The movie could not be played: "), std::string::npos) << name << ": " << text;
        EXPECT_NE(text.find(raw + name), std::string::npos) << name << ": " << text;
        EXPECT_NE(text.find(reason), std::string::npos) << name << ": " << text;
    }
}

// A process of its own, started with an empty file first on the library path in place of FFmpeg's
// utility library: the reason is logged once, and each movie fails to open and resumes the player.
TEST(MovieLibraries, ALibraryTheLoaderRefusesIsLoggedOnceAndEachMovieResumesThePlayer)
{
    char folder[] = "/tmp/ilvar_movielib_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ASSERT_TRUE(WriteBytesToFile("", 0, AppendPathName(folder, ILVAR_AVUTIL_LIBRARY)));
    const char* previous = std::getenv("LD_LIBRARY_PATH");
    const std::string kept = previous != nullptr ? previous : "";
    setenv("LD_LIBRARY_PATH", folder, 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint8_t black[4] = {0, 0, 0, 255};
    EXPECT_EXIT(
        {
            ConsoleCapture console;
            SetMovieFolders(folder, "");
            SetMovieClockForTests(&TestClock);
            SetMovieWaitForTests(10.0);
            int resumed = 0;
            for (int i = 0; i < 2; ++i)
            {
                PlayFullScreenMovie("red.ts", black, 0, 1);
                PumpMoviePlayback();
                resumed += !IsMoviePlaying() && GetApplicationPauseState() == 0;
            }
            const std::string text = console.Text();
            std::fprintf(stderr, "resumed %d, entries %d\n%s", resumed, console.EntryCount(), text.c_str());
            DeleteFileOrDirectory(folder); // the child's own; its loader reads the parent's
            // The libraries' reason once, and each movie's own failure.
            std::exit(resumed == 2 && console.EntryCount() == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "resumed 2, entries 3\n.*libavutil\\.so\\.[0-9]+: file too short\\): movies and movie cameras cannot be opened");
    if (previous != nullptr)
        setenv("LD_LIBRARY_PATH", kept.c_str(), 1);
    else
        unsetenv("LD_LIBRARY_PATH");
    DeleteFileOrDirectory(folder);
}

TEST(MoviePlacement, FollowsTheScalingMode)
{
    // A 4:3 movie of 64 x 48 on a portrait screen of 320 x 480 points.
    const struct
    {
        int mode;
        float width, height;
    } cases[] = {{0, 64, 48}, {1, 320, 240}, {2, 640, 480}, {3, 320, 480}};
    for (const auto& c : cases)
    {
        float width = 0.0f;
        float height = 0.0f;
        ASSERT_TRUE(GetMoviePlacement(64, 48, c.mode, 320.0f, 480.0f, width, height));
        EXPECT_FLOAT_EQ(width, c.width) << "mode " << c.mode;
        EXPECT_FLOAT_EQ(height, c.height) << "mode " << c.mode;
    }
    float width = 0.0f;
    float height = 0.0f;
    EXPECT_FALSE(GetMoviePlacement(0, 48, 1, 320.0f, 480.0f, width, height));
}

TEST_F(Movies, StreamsFromAURL)
{
    TestHTTPServer server(nlohmann::json{{"/red.ts", {{"body_file", Bundle() + "/Data/Raw/red.ts"}}}});
    ASSERT_TRUE(server.IsRunning());
    ASSERT_TRUE(PlayFullScreenMovie(server.URL("/red.ts"), kBlack, 3, 3));
    PumpMoviePlayback();
    EXPECT_EQ(MiddleColour(), "250 0 0");
    MovieFrameView view;
    ASSERT_TRUE(GetMovieFrame(view));
    EXPECT_EQ(view.scalingMode, 3);
    EXPECT_EQ(view.controlStyle, 0) << "hidden controls";
    StopMovie();
    EXPECT_EQ(server.Requests().size(), 1u);
}

// What a web source opens in turn is the server's to name: a playlist's segments on the web play,
// one naming a local file is refused (the server would have the player read, or wait on, any path).
TEST_F(Movies, AWebPlaylistPlaysWebSegmentsButNoLocalFile)
{
    const auto playlist = [](const std::string& segment) {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + segment + "\n#EXT-X-ENDLIST\n";
    };
    TestHTTPServer server(nlohmann::json{{"/red.ts", {{"body_file", Bundle() + "/Data/Raw/red.ts"}}},
                                         {"/web.m3u8", {{"body", playlist("red.ts")}}},
                                         {"/local.m3u8", {{"body", playlist("file://" + Bundle() + "/Movies/blue.ts")}}}});
    ASSERT_TRUE(server.IsRunning());
    const struct
    {
        const char* path;
        bool opens;
    } cases[] = {{"/web.m3u8", true}, {"/local.m3u8", false}};
    for (const auto& c : cases)
    {
        MovieDecoder decoder;
        std::string error;
        EXPECT_EQ(decoder.Open(server.URL(c.path), error), c.opens) << c.path << ": " << error;
    }
    ASSERT_TRUE(PlayFullScreenMovie(server.URL("/web.m3u8"), kBlack, 3, 3));
    PumpMoviePlayback();
    EXPECT_EQ(MiddleColour(), "250 0 0");
    StopMovie();
}
} // namespace

namespace
{
AudioKitSystem* gSoundSystem = nullptr;

float Loudest(const std::vector<float>& samples)
{
    float loudest = 0.0f;
    for (float sample : samples)
        loudest = std::max(loudest, std::fabs(sample));
    return loudest;
}
} // namespace

TEST_F(Movies, TheSoundTrackDecodesToStereoAndPlaysOnTheAudioSystemBesideThePause)
{
    MovieDecoder decoder;
    std::string error;
    ASSERT_TRUE(decoder.Open(Bundle() + "/Data/Raw/tone.ts", error)) << error;
    ASSERT_TRUE(decoder.HasAudio());
    EXPECT_EQ(decoder.GetAudioSampleRate(), 22050);
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    double time = 0.0;
    while (decoder.NextFrame(rgba, width, height, time) && decoder.GetBufferedAudioFrames() < 4096)
    {
    }
    std::vector<float> sound(4096 * 2);
    ASSERT_EQ(decoder.ReadAudio(sound.data(), 4096), 4096u);
    EXPECT_GT(Loudest(sound), 0.05f) << "the tone (the source is at an eighth of full scale)";
    EXPECT_NEAR(sound[1000 * 2], sound[1000 * 2 + 1], 1e-6f) << "mono on both sides";
    MovieDecoder silent;
    ASSERT_TRUE(silent.Open(Bundle() + "/Data/Raw/red.ts", error)) << error;
    EXPECT_FALSE(silent.HasAudio());

    // Through the player: the sound's channel plays while the player is paused.
    AudioKitSystem system;
    system.SetOutputType(kAudioKitOutputNoSound);
    system.SetSoftwareFormat(22050, 2);
    system.SetDSPBufferSize(512, 4);
    ASSERT_EQ(system.Init(8), kAudioKitOK);
    system.SetCapture(true);
    gSoundSystem = &system;
    SetMovieSoundSystem([] { return gSoundSystem; });
    ASSERT_TRUE(PlayFullScreenMovie("tone.ts", kBlack, 0, 1));
    PumpMoviePlayback();
    ASSERT_TRUE(IsMoviePlaying());
    EXPECT_TRUE(IsMovieSoundPlaying());
    // The decoder keeps ahead of the mixer as the frames come due.
    float loudest = 0.0f;
    for (int step = 0; step < 200 && loudest < 0.05f; ++step)
    {
        gNow += 0.01;
        PumpMoviePlayback();
        system.TakeCapture();
        system.Step(220);
        loudest = std::max(loudest, Loudest(system.TakeCapture()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(loudest, 0.05f) << "the tone reached the mix";
    StopMovie();
    EXPECT_FALSE(IsMovieSoundPlaying());
    SetMovieSoundSystem(nullptr);
    gSoundSystem = nullptr;
}

namespace
{
// A web server on 127.0.0.1 that answers every request with a header announcing a large movie,
// then one byte a second until it is stopped.
class TricklingServer
{
public:
    TricklingServer()
    {
        m_Listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(m_Listener, 4) != 0 ||
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_Port = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~TricklingServer()
    {
        m_Stop = true;
        shutdown(m_Listener, SHUT_RDWR);
        if (m_Thread.joinable())
            m_Thread.join();
        close(m_Listener);
    }
    std::string URL() const { return "http://127.0.0.1:" + std::to_string(m_Port) + "/slow.ts"; }

private:
    void Serve()
    {
        const int client = accept(m_Listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[4096];
        (void)!recv(client, request, sizeof(request), 0);
        const std::string header = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nContent-Length: 1000000\r\n\r\n";
        (void)!send(client, header.data(), header.size(), MSG_NOSIGNAL);
        while (!m_Stop)
        {
            if (send(client, "G", 1, MSG_NOSIGNAL) != 1)
                break;
            for (int i = 0; i < 10 && !m_Stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        close(client);
    }

    int m_Listener = -1;
    int m_Port = 0;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};
} // namespace

// The source opens on the movie's own thread: the turns of the loop go on while it trickles, and the
// player's quit gives it up at once.
TEST_F(Movies, ASourceThatTricklesHoldsNeitherTheTurnsNorTheQuit)
{
    TricklingServer server;
    SetMovieWaitForTests(0.0);
    ASSERT_TRUE(PlayFullScreenMovie(server.URL(), kBlack, 0, 1));
    const auto start = std::chrono::steady_clock::now();
    double slowest = 0.0;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500))
    {
        const auto before = std::chrono::steady_clock::now();
        PumpMoviePlayback();
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    EXPECT_LT(slowest, 0.1) << "a turn waited for the source";
    EXPECT_TRUE(IsMoviePlaying()) << "still opening";

    InstallTerminationSignalHandler();
    raise(SIGTERM);
    const auto quit = std::chrono::steady_clock::now();
    while (IsMoviePlaying() && std::chrono::steady_clock::now() - quit < std::chrono::seconds(3))
    {
        PumpMoviePlayback();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    ClearTerminationRequest();
    EXPECT_FALSE(IsMoviePlaying()) << "the quit interrupted the source";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count(), 2.0);
    EXPECT_EQ(GetApplicationPauseState(), 0);
}

TEST_F(Movies, OnlyFilesAndWebSourcesOpen)
{
    MovieDecoder decoder;
    std::string error;
    EXPECT_FALSE(decoder.Open("pipe:0", error));
    EXPECT_FALSE(decoder.Open("concat:" + Bundle() + "/Data/Raw/red.ts|" + Bundle() + "/Movies/blue.ts", error));
    EXPECT_TRUE(decoder.Open("file://" + Bundle() + "/Data/Raw/red.ts", error)) << error;
    // A named pipe or a folder of a movie's name is refused at once: the file protocol's open
    // would wait on the pipe beyond any time-out.
    const std::string pipe = Bundle() + "/Data/Raw/pipe.ts";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    for (const std::string& name : {pipe, "file:" + pipe, Bundle() + "/Data/Raw"})
    {
        EXPECT_FALSE(decoder.Open(name, error)) << name;
        EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    }
    unlink(pipe.c_str());
}

