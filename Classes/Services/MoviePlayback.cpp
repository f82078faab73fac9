#include "Classes/Services/MoviePlayback.h"

#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Media/MovieDecoder.h"
#include "Platform/Shell/ShellImage.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace
{
struct MoviePlayerContext
{
    std::string url;
    uint8_t color[4] = {0, 0, 0, 255};
    int controlStyle = 2;
    int scalingMode = 1;
    bool cancelOnTouch = false;
    bool started = false;
    double startTime = 0.0;
    // The presented movie controller; its player decodes the frames.
    std::unique_ptr<IlvarVideoViewController> controller;
    MovieDecoder* decoder = nullptr;
    std::vector<uint8_t> current;
    std::vector<uint8_t> next;
    double nextTime = 0.0;
    bool hasNext = false;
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
    MovieDecoder* decoder = movie.decoder;
    if (system == nullptr || !system->IsInitialized() || decoder == nullptr || !decoder->HasAudio())
        return;
    const int rate = decoder->GetAudioSampleRate();
    // A stream as long as the movie (an hour when it does not say), within the kit's limit.
    const double seconds = decoder->GetDuration() > 0.0 ? decoder->GetDuration() + 2.0 : 3600.0;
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
    StopSound(*gMovie);
    gMovie.reset();
    SetApplicationPaused(false);
}

void StartTheMovie(MoviePlayerContext& movie)
{
    movie.started = true;
    IlvarVideoViewController::Initialize();
    std::string error;
    movie.controller = std::make_unique<IlvarVideoViewController>(movie.url, error);
    if (movie.controller->GetMoviePlayer() == nullptr)
    {
        ErrorString("The movie could not be played: " + error);
        Finish();
        return;
    }
    movie.decoder = movie.controller->GetMoviePlayer();
    SetPresentedVideoViewController(movie.controller.get());
    movie.startTime = Now();
    movie.hasNext = movie.decoder->NextFrame(movie.next, movie.nextTime);
    if (movie.hasNext)
        StartSound(movie);
    if (!movie.hasNext)
    {
        ErrorString("The movie has no frame to show: " + movie.url);
        Finish();
    }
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
        StartTheMovie(movie);
        if (!gMovie)
            return;
    }
    const double elapsed = Now() - movie.startTime;
    while (movie.hasNext && movie.nextTime <= elapsed)
    {
        movie.current.swap(movie.next);
        movie.hasFrame = true;
        movie.hasNext = movie.decoder->NextFrame(movie.next, movie.nextTime);
    }
    if (!movie.hasNext)
        Finish();
}

bool HandleMovieTouch()
{
    if (!gMovie)
        return false;
    if (gMovie->cancelOnTouch && gMovie->started && Now() - gMovie->startTime >= 0.5)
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
    if (gMovie->hasFrame && gMovie->decoder)
    {
        view.width = gMovie->decoder->GetWidth();
        view.height = gMovie->decoder->GetHeight();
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
