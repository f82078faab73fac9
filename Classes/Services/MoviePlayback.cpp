#include "Classes/Services/MoviePlayback.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Media/MovieDecoder.h"
#include "Platform/Shell/ShellEvents.h"
#include "Platform/Shell/ShellImage.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
// A source that has not opened in this time (seconds) fails: a server that trickles its answer
// never holds the movie (or the player's quit) longer.
const double kOpenSeconds = 10.0;
// A playing source that gives no frame for this long ends the movie.
const double kStallSeconds = 10.0;
// Frames decoded ahead of the clock.
const size_t kFramesAhead = 3;

double SteadyNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The movie's own thread: opens the source, then decodes frames ahead of the clock into a short
// queue, waiting while it is full. Every blocking step of the decoder asks Interrupted, which gives
// up on a stop, on the player's quit, and past the time limits. The main thread only takes frames.
class MovieReader
{
public:
    struct Opened
    {
        bool hasAudio = false;
        int audioRate = 0;
        double duration = 0.0;
    };

    explicit MovieReader(const std::string& url) : m_URL(url)
    {
        m_Decoder.SetInterrupt(&Interrupted, this);
        m_Deadline = SteadyNow() + kOpenSeconds;
        m_Thread = std::thread([this] { Run(); });
    }

    ~MovieReader()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_StopRequested = true;
        m_Changed.notify_all();
        m_Thread.join();
    }

    // Main thread. False while the source is opening; then true with failed set and the reason,
    // or with what the source holds.
    bool OpenResult(bool& failed, std::string& error, Opened& opened)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_OpenDone)
            return false;
        failed = !m_OpenOK;
        error = m_Error;
        opened = m_Opened;
        return true;
    }

    // The decoder, for its sound (ReadAudio takes any thread); once the source is open.
    MovieDecoder* Decoder() { return &m_Decoder; }

    // Main thread. The last frame due at `elapsed` into pixels, with its size (true when there was
    // one); ended is set once no frame is left to come.
    bool TakeDue(double elapsed, std::vector<uint8_t>& pixels, int& width, int& height, bool& ended)
    {
        bool took = false;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            while (!m_Frames.empty() && m_Frames.front().time <= elapsed)
            {
                pixels.swap(m_Frames.front().pixels);
                width = m_Frames.front().width;
                height = m_Frames.front().height;
                m_Frames.pop_front();
                took = true;
            }
            ended = m_Ended && m_Frames.empty();
        }
        if (took)
            m_Changed.notify_all();
        return took;
    }

    // Whether a frame waits (the first frame starts the clock).
    bool HasFrame()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return !m_Frames.empty();
    }

    // Whether a frame waits that is not due yet at `elapsed`.
    bool HasFrameAfter(double elapsed)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return !m_Frames.empty() && m_Frames.front().time > elapsed;
    }

    // Tests: waits (at most the seconds) until the source has opened or failed and a frame later
    // than `elapsed` is queued or none is left to come.
    void WaitFor(double elapsed, double seconds)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
            return m_Ended || (m_OpenDone && !m_OpenOK) || (!m_Frames.empty() && m_Frames.back().time > elapsed) ||
                   (m_OpenDone && m_Frames.size() >= kFramesAhead);
        });
    }

private:
    struct Frame
    {
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        double time = 0.0;
    };

    static int Interrupted(void* opaque)
    {
        MovieReader* reader = static_cast<MovieReader*>(opaque);
        if (reader->m_StopRequested.load() || IsTerminationRequested())
            return 1;
        if (SteadyNow() > reader->m_Deadline.load())
        {
            reader->m_TimedOut = true;
            return 1;
        }
        return 0;
    }

    void Run()
    {
        std::string error;
        const bool ok = m_Decoder.Open(m_URL, error);
        if (!ok && m_TimedOut.load())
            error = "cannot open " + m_URL + ": no answer within " + std::to_string(int(kOpenSeconds)) + " seconds";
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_OpenDone = true;
            m_OpenOK = ok;
            m_Error = error;
            if (ok)
            {
                m_Opened.hasAudio = m_Decoder.HasAudio();
                m_Opened.audioRate = m_Decoder.GetAudioSampleRate();
                m_Opened.duration = m_Decoder.GetDuration();
            }
            m_Ended = !ok;
        }
        m_Changed.notify_all();
        while (ok)
        {
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                m_Changed.wait(lock, [this] { return m_Stop || m_Frames.size() < kFramesAhead; });
                if (m_Stop)
                    return;
            }
            m_Deadline = SteadyNow() + kStallSeconds;
            Frame frame;
            const bool got = m_Decoder.NextFrame(frame.pixels, frame.width, frame.height, frame.time);
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                if (got)
                    m_Frames.push_back(std::move(frame));
                else
                    m_Ended = true;
            }
            m_Changed.notify_all();
            if (!got)
                return;
        }
    }

    const std::string m_URL;
    MovieDecoder m_Decoder;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    // m_Stop under the mutex for the waits; m_StopRequested for the decoder's interrupt.
    bool m_Stop = false;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<double> m_Deadline{0.0};
    std::atomic<bool> m_TimedOut{false};
    bool m_OpenDone = false;
    bool m_OpenOK = false;
    std::string m_Error;
    Opened m_Opened;
    std::deque<Frame> m_Frames;
    bool m_Ended = false;
};

struct MoviePlayerContext
{
    std::string url;
    uint8_t color[4] = {0, 0, 0, 255};
    int controlStyle = 2;
    int scalingMode = 1;
    bool cancelOnTouch = false;
    bool started = false;
    // The clock runs from the first frame.
    bool playing = false;
    double startTime = 0.0;
    MovieReader::Opened opened;
    std::unique_ptr<MovieReader> reader;
    // The presented movie controller over the reader's decoder, made once the source opened.
    std::unique_ptr<IlvarVideoViewController> controller;
    // The frame shown and its own size (the source's may change part way).
    std::vector<uint8_t> current;
    int currentWidth = 0;
    int currentHeight = 0;
    bool hasFrame = false;
    // The sound, streamed from the decoder on the audio system's stream thread.
    AudioKitSystem* soundSystem = nullptr;
    AudioKitSound* sound = nullptr;
    AudioKitChannelHandle channel;
};

std::string gBundlePath;
std::string gDataFolder;
std::unique_ptr<MoviePlayerContext> gMovie;
double (*gClock)() = nullptr;
AudioKitSystem* (*gSoundSystemSource)() = nullptr;
double gWaitForTests = 0.0;
// The decoder the sound's reader takes from; set while the sound exists (its release waits for
// the reader, so the decoder outlives every read).
std::atomic<MovieDecoder*> gSoundDecoder{nullptr};

int ReadMovieSound(AudioKitSound*, void* data, unsigned length)
{
    float* out = static_cast<float*>(data);
    const size_t frames = length / (2 * sizeof(float));
    MovieDecoder* decoder = gSoundDecoder.load();
    const size_t got = decoder != nullptr ? decoder->ReadAudio(out, frames) : 0;
    // Decoding behind: silence until it catches up.
    std::fill(out + got * 2, out + frames * 2, 0.0f);
    return 0;
}

void StartSound(MoviePlayerContext& movie)
{
    AudioKitSystem* system = gSoundSystemSource != nullptr ? gSoundSystemSource() : nullptr;
    MovieDecoder* decoder = movie.reader ? movie.reader->Decoder() : nullptr;
    if (system == nullptr || !system->IsInitialized() || decoder == nullptr || !movie.opened.hasAudio)
        return;
    const int rate = movie.opened.audioRate;
    // A stream as long as the movie (an hour when it does not say), within the kit's limit.
    const double seconds = movie.opened.duration > 0.0 ? movie.opened.duration + 2.0 : 3600.0;
    const double limit = double(0x7FFFFFF0u / (2 * sizeof(float)));
    const unsigned frames = unsigned(std::min(limit, seconds * rate));
    AudioKitCreateInfo info;
    info.channels = 2;
    info.defaultFrequency = rate;
    info.format = kAudioKitFormatPCMFloat;
    info.length = frames * unsigned(2 * sizeof(float));
    info.pcmReadCallback = &ReadMovieSound;
    gSoundDecoder = decoder;
    AudioKitSound* sound = nullptr;
    if (system->CreateSound(nullptr, kAudioKitModeOpenUser | kAudioKitModeCreateStream | kAudioKitModeLoopOff | kAudioKitMode2D, &info, &sound) !=
        kAudioKitOK)
    {
        gSoundDecoder = nullptr;
        WarningString("The movie's sound cannot be played: " + movie.url);
        return;
    }
    // On the system itself, not through an audio source: the player's pause stops sources only.
    if (system->PlaySound(sound, false, &movie.channel) != kAudioKitOK)
    {
        system->ReleaseSound(sound);
        gSoundDecoder = nullptr;
        WarningString("The movie's sound cannot be played: " + movie.url);
        return;
    }
    movie.soundSystem = system;
    movie.sound = sound;
}

void StopSound(MoviePlayerContext& movie)
{
    if (movie.sound == nullptr)
        return;
    movie.soundSystem->Stop(movie.channel);
    movie.soundSystem->ReleaseSound(movie.sound);
    movie.sound = nullptr;
    gSoundDecoder = nullptr;
}

double Now()
{
    if (gClock != nullptr)
        return gClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool HasParentComponent(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size())
    {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part == "..")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// Script control modes to platform control styles: full, embedded, none (cancel on touch), none.
int ControlStyle(int controlMode)
{
    switch (controlMode)
    {
    case 0: return 2;
    case 1: return 1;
    default: return 0;
    }
}

void Finish()
{
    if (!gMovie)
        return;
    // The sound first: its reader takes from the decoder.
    StopSound(*gMovie);
    gMovie.reset();
    SetApplicationPaused(false);
}

// Once the source answered: the controller and the sound, or the failure.
bool TakeOpenResult(MoviePlayerContext& movie)
{
    bool failed = false;
    std::string error;
    if (!movie.reader->OpenResult(failed, error, movie.opened))
        return false;
    if (failed)
    {
        ErrorString("The movie could not be played: " + error);
        Finish();
        return true;
    }
    IlvarVideoViewController::Initialize();
    movie.controller = std::make_unique<IlvarVideoViewController>(movie.url, movie.reader->Decoder());
    SetPresentedVideoViewController(movie.controller.get());
    return true;
}
} // namespace

void SetMovieFolders(const std::string& bundlePath, const std::string& dataFolder)
{
    gBundlePath = bundlePath;
    gDataFolder = dataFolder.empty() ? bundlePath + "/Data" : dataFolder;
}

std::string ResolveMoviePath(const std::string& path)
{
    if (path.find("://") != std::string::npos)
        return path;
    if (HasParentComponent(path))
        return std::string();
    if (!path.empty() && path[0] == '/')
        return gBundlePath + path;
    return (gDataFolder.empty() ? gBundlePath + "/Data" : gDataFolder) + "/Raw/" + path;
}

bool PlayFullScreenMovie(const std::string& path, const uint8_t color[4], int controlMode, int scalingMode)
{
    if (gMovie || path.empty())
        return false;
    const std::string url = ResolveMoviePath(path);
    if (url.empty())
    {
        ErrorString("A movie path may not leave its folder: " + path);
        return false;
    }
    KeyboardHide();
    auto movie = std::make_unique<MoviePlayerContext>();
    movie->url = url;
    for (int i = 0; i < 4; ++i)
        movie->color[i] = color[i];
    movie->controlStyle = ControlStyle(controlMode);
    movie->scalingMode = scalingMode >= 0 && scalingMode <= 3 ? scalingMode : 1;
    movie->cancelOnTouch = controlMode == 2;
    gMovie = std::move(movie);
    SetApplicationPaused(true);
    return true;
}

bool IsMoviePlaying()
{
    return gMovie != nullptr;
}

void PumpMoviePlayback()
{
    if (!gMovie)
        return;
    MoviePlayerContext& movie = *gMovie;
    if (!movie.started)
    {
        // Opening and decoding run on the reader's thread: a slow source holds neither the frame
        // loop nor the player's quit.
        movie.started = true;
        movie.reader = std::make_unique<MovieReader>(movie.url);
    }
    if (!movie.controller)
    {
        if (gWaitForTests > 0.0)
            movie.reader->WaitFor(0.0, gWaitForTests);
        if (!TakeOpenResult(movie) || !gMovie)
            return;
    }
    if (!movie.playing)
    {
        if (gWaitForTests > 0.0)
            movie.reader->WaitFor(0.0, gWaitForTests);
        bool ended = false;
        if (!movie.reader->HasFrame())
        {
            movie.reader->TakeDue(0.0, movie.current, movie.currentWidth, movie.currentHeight, ended);
            if (ended)
            {
                ErrorString("The movie has no frame to show: " + movie.url);
                Finish();
            }
            return;
        }
        movie.playing = true;
        movie.startTime = Now();
        StartSound(movie);
    }
    const double elapsed = Now() - movie.startTime;
    bool ended = false;
    const double waitUntil = SteadyNow() + gWaitForTests;
    for (;;)
    {
        if (gWaitForTests > 0.0)
            movie.reader->WaitFor(elapsed, std::max(0.0, waitUntil - SteadyNow()));
        if (movie.reader->TakeDue(elapsed, movie.current, movie.currentWidth, movie.currentHeight, ended))
            movie.hasFrame = true;
        // A test's turn takes every frame due by its clock, however far the reader is behind: a
        // frame the reader queued meanwhile that is due already is taken on the next round.
        if (ended || gWaitForTests <= 0.0 || movie.reader->HasFrameAfter(elapsed) || SteadyNow() >= waitUntil)
            break;
    }
    if (ended)
        Finish();
}

bool HandleMovieTouch()
{
    if (!gMovie)
        return false;
    if (gMovie->cancelOnTouch && gMovie->playing && Now() - gMovie->startTime >= 0.5)
        Finish();
    return true;
}

void StopMovie()
{
    Finish();
}

bool GetMovieFrame(MovieFrameView& view)
{
    if (!gMovie)
        return false;
    view = MovieFrameView();
    if (gMovie->hasFrame)
    {
        view.width = gMovie->currentWidth;
        view.height = gMovie->currentHeight;
        view.pixels = &gMovie->current;
    }
    for (int i = 0; i < 4; ++i)
        view.color[i] = gMovie->color[i];
    view.scalingMode = gMovie->scalingMode;
    view.controlStyle = gMovie->controlStyle;
    return true;
}

void SetMovieClockForTests(double (*clock)())
{
    gClock = clock;
}

void SetMovieWaitForTests(double seconds)
{
    gWaitForTests = seconds;
}

void SetMovieSoundSystem(AudioKitSystem* (*source)())
{
    gSoundSystemSource = source;
}

bool IsMovieSoundPlaying()
{
    return gMovie && gMovie->sound != nullptr;
}

bool GetMoviePlacement(int movieWidth, int movieHeight, int scalingMode, float screenWidth, float screenHeight, float& width, float& height)
{
    if (movieWidth <= 0 || movieHeight <= 0 || screenWidth <= 0.0f || screenHeight <= 0.0f)
        return false;
    const float across = screenWidth / float(movieWidth);
    const float down = screenHeight / float(movieHeight);
    switch (scalingMode)
    {
    case 0:
        width = float(movieWidth);
        height = float(movieHeight);
        break;
    case 2:
        width = float(movieWidth) * std::max(across, down);
        height = float(movieHeight) * std::max(across, down);
        break;
    case 3:
        width = screenWidth;
        height = screenHeight;
        break;
    default:
        width = float(movieWidth) * std::min(across, down);
        height = float(movieHeight) * std::min(across, down);
        break;
    }
    return true;
}

bool PresentMovieFrame()
{
    MovieFrameView view;
    if (!GetMovieFrame(view) || view.pixels == nullptr || view.pixels->empty())
        return false;
    DisplayConnection* main = DisplayManager::Instance() != nullptr ? DisplayManager::Instance()->mainDisplay() : nullptr;
    const ShellScreen* screen = GetMainShellScreen();
    if (main == nullptr || screen == nullptr)
        return false;
    ShellImagePlacement placement;
    placement.screenWidth = screen->width;
    placement.screenHeight = screen->height;
    if (!GetMoviePlacement(view.width, view.height, view.scalingMode, placement.screenWidth, placement.screenHeight, placement.width,
                           placement.height))
        return false;
    for (int i = 0; i < 4; ++i)
        placement.clearColor[i] = float(view.color[i]) / 255.0f;
    ShellImage image;
    image.width = view.width;
    image.height = view.height;
    image.pixels.assign(view.pixels->begin(), view.pixels->end());
    if (!PresentShellImage(&main->surface, image, placement))
        return false;
    // The drawing went around the graphics device's record of the GL state.
    if (IsGfxDevice())
        GetGfxDevice().InvalidateState();
    return true;
}
