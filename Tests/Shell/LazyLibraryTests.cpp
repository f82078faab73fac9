// The window, sound-device, network, decoder and movie libraries are opened by their layers when first
// asked for, never by a headless start: a process of its own, so that nothing else opened them.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Media/MovieDecoder.h"
#include "Platform/Shell/ShellAudioDevice.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Tests/Common/OncePerProcess.h"

#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kMovieLibraries[] = {"libavutil.so", "libavcodec.so", "libavformat.so", "libswscale.so", "libswresample.so"};
const char* const kLibraries[] = {"libSDL2-2.0.so", "libcurl.so",     "libvorbisfile.so", "libmpg123.so",  "libxmp.so",
                                  "libavutil.so",   "libavcodec.so",  "libavformat.so",   "libswscale.so", "libswresample.so"};

bool IsLoaded(const char* name)
{
    struct Search
    {
        const char* name;
        bool found;
    } search = {name, false};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && strstr(info->dlpi_name, s->name) != nullptr)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

class Failure : public URLConnectionDelegate
{
public:
    void DidReceiveResponse(URLConnection&, const URLResponse&) override {}
    void DidReceiveData(URLConnection&, const uint8_t*, size_t) override {}
    void DidFinishLoading(URLConnection&) override { finished = true; }
    void DidFailWithError(URLConnection&, const std::string& description) override { error = description; }
    bool finished = false;
    std::string error;
};

TEST(LazyLibraries, HeadlessStartOpensNoneThenEachLayerOpensItsOwnOnFirstUse)
{
    ILVAR_SKIP_WHEN_RUN_BEFORE_IN_THIS_PROCESS("the first run opened the libraries, which stay loaded");
    ShellPlatformOptions options;
    options.headless = true;
    if (!OpenShellPlatform(options))
        GTEST_SKIP() << "EGL cannot make an offscreen context on this machine";
    std::vector<ShellEvent> events;
    PumpShellEvents(events);
    StartShellTextInput();
    StopShellTextInput();
    PumpURLConnections();
    for (const char* library : kLibraries)
        EXPECT_FALSE(IsLoaded(library)) << library;
    CloseShellPlatform();

    // The sound device's count opens SDL (its dummy driver here).
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ShellAudioDevice::GetOutputDeviceCount();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(IsLoaded("libSDL2-2.0.so"));

    // A connection opens curl, and fails as curl reports it (nothing listens on port 1).
    auto delegate = std::make_shared<Failure>();
    URLRequest request;
    request.url = "http://127.0.0.1:1/";
    URLConnection::Start(request, delegate);
    EXPECT_TRUE(IsLoaded("libcurl.so"));
    EXPECT_TRUE(PumpURLConnectionsUntilIdle(30.0));
    EXPECT_FALSE(delegate->finished);
    EXPECT_FALSE(delegate->error.empty());

    // Each decoder opens its library with its first image, and still refuses one that is not its
    // format.
    const unsigned char garbage[64] = {1, 2, 3, 4};
    AudioKitPCM pcm;
    int type = 0;
    EXPECT_EQ(AudioKitDecodeOggVorbis(garbage, sizeof(garbage), pcm), kAudioKitFormat);
    EXPECT_EQ(AudioKitDecodeMpeg(garbage, sizeof(garbage), pcm), kAudioKitFormat);
    EXPECT_EQ(AudioKitDecodeTracker(garbage, sizeof(garbage), pcm, &type), kAudioKitFormat);
    for (const char* library : {"libvorbisfile.so", "libmpg123.so", "libxmp.so"})
        EXPECT_TRUE(IsLoaded(library)) << library;

    // A movie opens FFmpeg, and fails as FFmpeg reports a missing file (last: FFmpeg's own
    // dependencies include the decoders' libraries).
    MovieDecoder movie;
    std::string error;
    EXPECT_FALSE(movie.Open("/nonexistent/ilvar_lazy_movie.ts", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    for (const char* library : kMovieLibraries)
        EXPECT_TRUE(IsLoaded(library)) << library;
}
} // namespace
