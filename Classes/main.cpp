// Process entry of the player: `ilvar-player --data DIR [--frames N] [--headless]`. Until the
// platform shell exists this is the host: it starts the engine in its order, runs one PlayerLoop per
// frame-timer tick (60 / interval frames per second) and quits cleanly. Exit status 0 after a clean
// quit or the given number of frames, 1 when start-up fails.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
struct PlayerOptions
{
    std::string dataFolder;
    // -1: until quit.
    long frames = -1;
    bool headless = false;
};

// Frames between two ticks of the frame timer that stands in for the display link.
int gFrameInterval = 2;

void SetFrameInterval(int interval)
{
    gFrameInterval = interval < 1 ? 1 : interval;
}

// The display link's rate at start: 30 frames per second for a rate of 0 or less, at most 60.
int InitialFrameInterval()
{
    int rate = GetTargetFrameRate();
    if (rate <= 0)
        rate = 30;
    if (rate > 60)
        rate = 60;
    const int interval = 60 / rate;
    return interval < 1 ? 1 : interval;
}

bool ParseOptions(int argc, char** argv, PlayerOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--data") == 0 && i + 1 < argc)
            options.dataFolder = argv[++i];
        else if (std::strcmp(argument, "--frames") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            const long frames = std::strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || frames < 0)
                return false;
            options.frames = frames;
        }
        else if (std::strcmp(argument, "--headless") == 0)
            options.headless = true;
        else
            return false;
    }
    return !options.dataFolder.empty();
}

std::string AbsoluteFolder(const std::string& folder)
{
    if (IsAbsolutePath(folder))
        return folder;
    char current[PATH_MAX];
    if (getcwd(current, sizeof(current)) == nullptr)
        return folder;
    return AppendPathName(current, folder);
}

// The engine start; false after the failure's line was printed.
bool InitPlayerApplication(const std::string& dataFolder)
{
    // The scripting runtime joins here once it is part of the engine.
    const std::string bundlePath = DeleteLastPathNameComponent(dataFolder);
    // Areas above the engine's own class list register their classes as modules.
    AddModuleClassRegistration(&RegisterDynamicsClasses);
    if (!PlayerInitEngineNoGraphics(dataFolder, bundlePath))
    {
        ConsolePrintf("   engine intialization failed\n");
        return false;
    }
    // No context (no GL library, no display): the player runs without drawing.
    InitializeGfxDevice();
    if (!PlayerInitEngineGraphics())
    {
        ConsolePrintf("   gfx intialization failed\n");
        return false;
    }
    return true;
}

// One frame; true when the player is to quit.
bool RunPlayerLoop()
{
    if (GetPlayerPause() != kPlayerRunning)
        return false;
    PlayerLoop(false, true, nullptr);
    InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->ShouldQuit();
}

void TerminatePlayerApplication()
{
    PlayerCleanup(true, true);
    ShutdownHostGfxDevice();
    RunShutdownCallbacks();
}
} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--version") == 0)
        {
            ConsolePrintf("ilvar-player %s\n", ILVAR_VERSION_STRING);
            return 0;
        }
    }
    PlayerOptions options;
    if (!ParseOptions(argc, argv, options))
    {
        ConsolePrintf("usage: ilvar-player --data DIR [--frames N] [--headless]\n");
        return 1;
    }

    RuntimeStaticInitialize();
    SetCommandLine(argc, argv);

    PlayerServices services = GetPlayerServices();
    services.setDisplayLinkFrameInterval = &SetFrameInterval;
    SetPlayerServices(services);

    if (!InitPlayerApplication(AbsoluteFolder(options.dataFolder)))
        return 1;
    LoadFirstScene();

    SetFrameInterval(InitialFrameInterval());
    long framesRun = 0;
    bool quit = false;
    // Two frames run before the first tick.
    for (int i = 0; i < 2 && !quit && framesRun != options.frames; ++i, ++framesRun)
        quit = RunPlayerLoop();

    auto nextTick = std::chrono::steady_clock::now();
    while (!quit && framesRun != options.frames)
    {
        nextTick += std::chrono::microseconds(1000000 * gFrameInterval / 60);
        std::this_thread::sleep_until(nextTick);
        quit = RunPlayerLoop();
        ++framesRun;
    }

    TerminatePlayerApplication();
    RuntimeStaticCleanup();
    return 0;
}
